#pragma once
// The state of one named server list of objects (chats, bookmarks, feeds,
// chat and bucket templates, or another user's feeds): the cached list at
// once, then server pages (by cursor for chats and feeds, by skip for the
// rest), a text and tag filter, the list's groups, its order, the change
// bus, and the row actions of its screen.
//
// One page request runs at a time; a failed page keeps what is shown and
// leaves paging where it was, so asking again retries it.
#include "blocs/object/object_swipe_action_bloc.h"
#include "models/object_list.h"
#include "platform/behavior_subject.h"
#include "views/screen_id.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace kx {

// Object ids in the contact list's order (ids not in the cache by their text).
void sortIdsAsContacts(QStringList &ids);

enum class ObjectListEvent { Initial, Loading, Changed, ViewTypeChanged };
QString toString(ObjectListEvent event);

inline constexpr QLatin1String kListViewTypeID{"2b204380-27e7-46b6-8b02-5c330ef766e4"};

class ObjectListBloc : public QObject, public ObjectSwipeActionBloc {
    Q_OBJECT
public:
    explicit ObjectListBloc(SCREEN screen, QObject *parent = nullptr);
    ~ObjectListBloc() override;

    // The screen's start: the cache (for `userID`, none = me), then one
    // server page in the background (from the first when `sync`).
    QCoro::Task<> initState(bool sync = true, std::optional<QString> userID = std::nullopt);
    // One server page; `refresh` starts again from the first.
    QCoro::Task<> reload(bool refresh);
    // The next page unless all are loaded or one is already on its way.
    QCoro::Task<> loadPagingMore();

    void onFilterText(const QString &text);
    void onFilterTags(const QStringList &tagIDs);
    void changeViewType(const QString &viewTypeID);
    void notifyChanged(ObjectListEvent event);
    void dispose();

    BehaviorSubject<ObjectListEvent> &stream() { return m_events; }

    void showLoading() override { notifyChanged(ObjectListEvent::Loading); }
    void stopLoading() override { notifyChanged(ObjectListEvent::Changed); }
    void objectChanged(ActionType action, const QList<ObjectModelPtr> &objects) override;

    SCREEN screen() const { return m_screen; }
    const QString &listName() const { return m_listName; }
    const QList<ObjectModelPtr> &shownObjects() const { return m_shown; }
    const QList<ObjectModelPtr> &loadedObjects() const { return m_loaded; }
    const ObjectList::Groups &groups() const { return m_groups; }
    const QString &filterText() const { return m_filterText; }
    const QStringList &filterTags() const { return m_filterTags; }
    const QString &viewTypeID() const { return m_viewTypeID; }
    const std::optional<QString> &objectListID() const { return m_objectListID; }
    const std::optional<QString> &userID() const { return m_userID; }
    bool allLoaded() const { return m_allLoaded; }
    qint64 loadedCount() const { return m_loadedCount; }
    bool isLoadingPage() const { return m_pageInFlight; }
    // The last page failed: the shown list is the one before it.
    bool pageFailed() const { return m_pageFailed; }

    // The request of the next page (paging state as it is now).
    ObjectListOption pageOption() const;

    // Grouping over stored groups: each group keeps the shown ids it holds
    // (contacts in contact order), empty groups go, the rest follows under
    // "My contacts" (contact list) or "Buckets".
    static ObjectList::Groups groupObjects(const ObjectList::Groups &stored, const QList<ObjectModelPtr> &shown,
                                           bool contactList);
    // Whether the object matches the lower-cased filter text.
    static bool matchesText(const ObjectModel &object, const QString &text);

Q_SIGNALS:
    // Every event of the stream, for Qt receivers (the screen's model).
    void eventRaised(kx::ObjectListEvent event);

private:
    void loadLocal(const std::optional<QString> &userID);
    void filter();
    void sort();
    void refreshFromCache();
    bool isOtherUser() const;

    SCREEN m_screen;
    QString m_listName;
    BehaviorSubject<ObjectListEvent> m_events{ObjectListEvent::Initial};
    std::optional<QString> m_userID;
    QList<ObjectModelPtr> m_loaded;
    ObjectList::Groups m_groups;
    QList<ObjectModelPtr> m_shown;
    QString m_filterText;
    QStringList m_filterTags;
    qint64 m_loadedCount = 0;
    bool m_allLoaded = false;
    std::optional<QString> m_objectListID;
    std::shared_ptr<ObjectList> m_objectList;
    QString m_viewTypeID = kListViewTypeID;
    std::optional<qint64> m_createdBefore;
    std::optional<qint64> m_updatedBefore;
    bool m_pageInFlight = false;
    bool m_pageFailed = false;
    bool m_refreshWaiting = false; // a refresh asked for while a page was on its way
    bool m_disposed = false;
    QMetaObject::Connection m_busConnection;
};

} // namespace kx
