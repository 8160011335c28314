#pragma once
// How people reacted to one object: the tabs Comments, Views, Likes and
// Dislikes with their counts, like and dislike buttons in the bar, and for
// whoever manages the object's feedback the "Enable feedback" switch. The
// Views, Likes and Dislikes tabs are reactor lists: the users who reacted
// that way, one row each, earliest first, 20 a page from the server.
#include "models/object_reaction.h"
#include "views/framed_screen.h"
#include "views/lists/object_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kx {

class ConversationModel;
class KxSwitch;
class ListViewObject;
class ObjectComments;
class ObjectListTile;
class ObjectModel;
class RefreshLoading;
enum class ActionType;

namespace ReactionTypes {
inline constexpr QLatin1String View{"eec55276-78e3-47e6-b06e-3541d366caf5"};
inline constexpr QLatin1String Like{"48f0a854-dc2c-457b-a818-9cb09fa4af99"};
inline constexpr QLatin1String Dislike{"d212ebe8-329c-4a6b-ab01-8ceee8c680d4"};
} // namespace ReactionTypes

namespace ObjectReactionsPlan {

enum Tab { CommentsTab = 0, ViewsTab = 1, LikesTab = 2, DislikesTab = 3 };

// Whoever manages an object's feedback: its owner, the user whose own user
// object it is, or the owner of a channel (its cached conversation).
bool managesFeedback(const ObjectModel &object, const QString &myId, const ConversationModel *conversation);

// What the screen shows: a manager of an object with feedback off sees only
// the switch.
struct Layout {
    bool feedbackRow = false;
    bool tabs = true;
    bool reactionButtons = true;
};
Layout layout(bool manages, qint64 enableFeedback);

// Adds the reactions of users not listed yet and sorts by time, earliest first.
void repairItemList(std::vector<ObjectReaction> &items, const std::vector<ObjectReaction> &page);

} // namespace ObjectReactionsPlan

// One reactor list: its reactions, the next page's offset and whether a
// scroll to the end may ask for it. A page request holds the list until it
// answers; a reload drops what an older request answers later.
class ObjectReactorsState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    ObjectReactorsState(QString objectId, QString reactionTypeId, QObject *parent = nullptr);

    // The cached reactions at once, then the first page.
    void start();
    // The next page; with reload, the first one after emptying the list.
    QCoro::Task<> refreshList(bool reload = false);
    // The list was scrolled to its very end.
    void scrolledToEnd();
    void showLoading();
    void stopLoading();

    const QString &reactionTypeId() const { return m_type; }
    const std::vector<ObjectReaction> &items() const { return m_items; }
    qint64 skip() const { return m_skip; }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_more; }
    bool isEnded() const { return m_ended; }

Q_SIGNALS:
    void changed();

private:
    QString m_object;
    QString m_type;
    std::vector<ObjectReaction> m_items;
    qint64 m_skip = 0;
    bool m_loading = true;
    bool m_more = true;
    bool m_ended = false;
    quint64 m_generation = 0;
};

// The rows of a reactor list: the cached user object of each reaction; a
// user not cached yet gets a row once the cache has it.
class ObjectReactorsModel : public ObjectListModel {
    Q_OBJECT
public:
    explicit ObjectReactorsModel(ObjectReactorsState *state, QObject *parent = nullptr);

    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // When the user of `objectId` reacted (ms); 0 when not a row.
    qint64 reactionTime(const QString &objectId) const;

protected:
    QVariant rowData(const ObjectModel &object, int role) const override;

private:
    void sync();

    ObjectReactorsState *m_state;
    QHash<QString, qint64> m_times;
    bool m_syncing = false;
    bool m_again = false;
};

// A reactor list with its loading indicator; refreshed by F5, the refresh
// button or pulling past the top.
class ObjectReactors : public QWidget {
    Q_OBJECT
public:
    ObjectReactors(const QString &objectId, const QString &reactionTypeId, QWidget *parent = nullptr);

    ObjectReactorsState *state() const { return m_state; }
    ObjectReactorsModel *model() const { return m_model; }
    ListViewObject *list() const { return m_list; }
    RefreshLoading *refresher() const { return m_refresh; }

private:
    ObjectReactorsState *m_state;
    ObjectReactorsModel *m_model;
    ListViewObject *m_list;
    RefreshLoading *m_refresh;
};

class ObjectReactions : public FramedScreen {
    Q_OBJECT
public:
    // `object` takes the refreshed counts and EnableFeedback in place.
    ObjectReactions(std::shared_ptr<ObjectModel> object, int initialIndex, std::optional<ActionType> actionType,
                    QWidget *parent = nullptr);
    ~ObjectReactions() override;

    const std::shared_ptr<ObjectModel> &object() const { return m_object; }
    bool managesFeedback() const;
    QTabBar *tabs() const { return m_tabs; }
    QStackedWidget *pages() const { return m_pages; }
    KxSwitch *feedbackSwitch() const { return m_switch; }
    // The header's own way back: closes the screen when there is one below.
    QToolButton *backButton() const { return m_back; }
    // The object as the header's title; a tap opens it.
    ObjectListTile *header() const { return m_header; }
    QWidget *feedbackRow() const { return m_feedbackRow; }
    // In the bar only while reacting is open; null otherwise.
    QToolButton *likeButton() const { return m_like; }
    QToolButton *dislikeButton() const { return m_dislike; }
    // The list of a tab, once it was shown.
    ObjectReactors *reactors(int tab) const;
    ObjectComments *comments() const { return m_comments; }

    // What the like and dislike buttons start.
    QCoro::Task<> react(bool like);

Q_SIGNALS:
    // The object's counts changed (a like, a dislike, the comment count).
    void changed(const std::shared_ptr<kx::ObjectModel> &object);

protected:
    void retranslate() override;
    void applyTheme() override;

private:
    void rebuild();
    void showReactionButtons(bool shown);
    void paintReactionButtons();
    void showTab(int index);
    void setFeedback(bool on);
    void commentCount(int count);
    QCoro::Task<> open(std::optional<ActionType> actionType);
    QCoro::Task<> reloadCounts();

    std::shared_ptr<ObjectModel> m_object;
    QWidget *m_body;
    QToolButton *m_back;
    ObjectListTile *m_header;
    QWidget *m_feedbackRow;
    QLabel *m_notesIcon;
    KxSwitch *m_switch;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    QPointer<QToolButton> m_like;
    QPointer<QToolButton> m_dislike;
    ObjectComments *m_comments = nullptr;
    QPointer<ObjectReactors> m_lists[3];
    // A switch change waits for the server; a second one waits for it.
    int m_pendingFeedback = 0;
    // The comment thread reported its count: it wins over the server's.
    bool m_threadCounted = false;
    qint64 m_threadCount = 0; // the thread's own count, once it counted
};

} // namespace kx
