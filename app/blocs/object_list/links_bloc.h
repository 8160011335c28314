#pragma once
// The state of the links page: one tab per named list (the contact list's
// groups, then "Tunnels", "Connected applications", "Files", "Shared by me",
// "Shared with me"), each loaded from the cache or page by page from the
// server, one text and tag filter for all tabs, and the row actions.
//
// Loading events are debounced by 5 ms and then switch to the latest: of a
// burst only the last one runs, and a newer one drops what an older one
// would still show.
#include "blocs/object/object_swipe_action_bloc.h"
#include "models/object_list.h"
#include "platform/bloc.h"
#include "views/screen_id.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>

namespace kx {

// One tab: a list record with its own paging state.
class LinkTabView : public ObjectList {
public:
    SCREEN screen = SCREEN::CONTACT_LIST;
    bool hasMore = true;
    qint64 loadedCount = 0;
    std::optional<qint64> createdBefore;
    std::optional<qint64> updatedBefore;

    static LinkTabView fromObjectList(SCREEN screen, const ObjectList *list);
    // The tab's cached objects in the tab's order, then the filters.
    QList<ObjectModelPtr> filter(const std::optional<QStringList> &tagIDs, const std::optional<QString> &text) const;
    ObjectList::Groups reInitObjectGroup(const QList<ObjectModelPtr> &objects, bool forceCheckContact = false) const;
    static QList<ObjectModelPtr> sortObjectList(SCREEN screen, QList<ObjectModelPtr> objects);
};

struct ObjectListEventBase {};
struct FetchObjectListEvent : ObjectListEventBase {
    bool refresh = false;
};
struct FetchMoreObjectListEvent : ObjectListEventBase {};
struct FilterObjectListEvent : ObjectListEventBase {
    QString text;
    QStringList tagIDs;
};
struct SwipeActionObjectListEvent : ObjectListEventBase {
    ActionType action = ActionType::Unknown;
    QList<ObjectModelPtr> objects;
    ObjectModelPtr object;
    QPointer<QWidget> context;
};
struct ChangeTabObjectListEvent : ObjectListEventBase {
    QString tabLabel;
};
struct ChangeViewTypeObjectListEvent : ObjectListEventBase {
    QString viewTypeID;
};

struct ObjectListState {
    enum class Kind { Initial, Loading, Loaded, Empty, Tab };
    Kind kind = Kind::Initial;
    QString objectListID;
    ObjectList::Groups groups;
    QList<ObjectModelPtr> objects;
    bool hasMore = false;
    qint64 timestamp = 0;
    QString viewTypeID;
    QString tabLabel;

    static ObjectListState of(Kind kind)
    {
        ObjectListState s;
        s.kind = kind;
        return s;
    }
    // Loaded states compare their values; the others only their kind.
    bool operator==(const ObjectListState &other) const;
};

class LinksBloc : public QObject, public Bloc<ObjectListEventBase, ObjectListState>, public ObjectSwipeActionBloc {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 5;

    explicit LinksBloc(QObject *parent = nullptr);
    ~LinksBloc() override;

    static SCREEN mapTabToScreen(const QString &label);
    static QString labelOf(SCREEN screen);
    QStringList getTabs() const;
    QStringList getSubTabs(const QString &label) const;
    std::map<QString, QList<ObjectModelPtr>> getSubTabObjectList(const QString &label) const;
    // Every tab's filtered groups, by group name, from the lists as stored; a
    // name a later tab has too is that tab's.
    std::map<QString, QList<ObjectModelPtr>> getTabObjectList() const;
    QStringList filterTags() const { return m_filterTagIDs.value_or(QStringList()); }
    QString filterText() const { return m_filterText.value_or(QString()); }
    const QString &viewTypeID() const { return m_viewTypeID; }
    // The contact tab's groups again from the stored contact list (after a
    // group was made), so that its tab is there at once.
    void reloadContactTabFromCache();
    ObjectListState fetchLocalData();
    void closeBloc();

    void objectChanged(ActionType action, const QList<ObjectModelPtr> &objects) override;
    bool showCopyPasteDialog() const override { return false; }

    SCREEN currentScreen() const { return m_currentScreen; }
    const LinkTabView *tab(SCREEN screen) const;

private:
    QCoro::Task<> fetchServerData(bool refresh, std::function<bool()> current, Emit out);
    ObjectListState loadedState(std::optional<QString> objectListID = std::nullopt) const;
    LinkTabView &tabOf(SCREEN screen);
    void localFetch();

    std::vector<std::pair<SCREEN, LinkTabView>> m_tabs; // insertion order
    QString m_viewTypeID;
    std::optional<QString> m_filterText;
    std::optional<QStringList> m_filterTagIDs;
    QString m_tabLabel;
    SCREEN m_currentScreen = SCREEN::CONTACT_LIST;
    QString m_screenId = QStringLiteral("CONTACT_LIST");
    std::shared_ptr<int> m_fetchGeneration = std::make_shared<int>(0);
    std::shared_ptr<int> m_moreGeneration = std::make_shared<int>(0);
    QMetaObject::Connection m_busConnection;
};

} // namespace kx
