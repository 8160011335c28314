#pragma once
// A feed: the objects of one user's moment list, as a list or (where the app
// has a map) on a map, with a filter, pull-to-refresh, paging and pastes.
// The signed-in user's own feed is a page of home; anyone's feed opens on
// its own route ("user_moments") in a UserMomentsScreen, with a subscribe
// toggle for another's feed and "Create bucket" for one's own.
//
// Filter text, refresh, paging and reloads after a paste or a new bucket
// each have their own short debounce: a burst of one kind runs once, and no
// kind drops another.
#include "views/framed_screen.h"
#include "views/screens/objects/object_list_page.h"

#include <QCoroTask>

class QLabel;
class QToolButton;

namespace kx {

class DebounceTimer;
class FilterField;
class ObjectMapBody;
class ObjectPasteTarget;

class MomentPage : public ObjectListPage {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 2;
    static constexpr const char *kRouteName = "user_moments";
    static constexpr const char *kCreateRouteName = "moment_add";

    // `userID` "": the signed-in user's feed on home.
    explicit MomentPage(QString userID = {}, QWidget *parent = nullptr);
    ~MomentPage() override;

    // Opens the feed of `userID` on its own route.
    static void navigateTo(QWidget *context, const QString &userID);

    const QString &userID() const { return m_userID; }
    bool isOwnFeed() const;
    // The feed's list object: the parent of a new bucket and where pastes go.
    QString destObjectID() const;
    bool isSubscribed() const;
    // A bucket needs its parent: none until the list has come.
    bool canCreateBucket() const { return !destObjectID().isEmpty(); }

    FilterField *filterField() const { return m_filter; }
    QToolButton *mapButton() const { return m_mapButton; }
    QToolButton *listButton() const { return m_listButton; }
    QToolButton *refreshButton() const { return m_refresh; }
    ObjectMapBody *mapBody() const { return m_map; }
    DebounceTimer *filterDebounce() const { return m_filterDebounce; }
    DebounceTimer *refreshDebounce() const { return m_refreshDebounce; }

    void onCreateBucket();
    void onPastedDone();
    void refresh();
    // Subscribes to another's feed, or unsubscribes; says how it went.
    QCoro::Task<> toggleSubscribe();

Q_SIGNALS:
    // The list object, the subscription or the user's record changed.
    void feedChanged();

protected:
    void showState() override;
    void requestMore() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> createBucket(QString parentID);
    void takePastes();

    QString m_userID;
    DebounceTimer *m_filterDebounce;
    DebounceTimer *m_refreshDebounce;
    DebounceTimer *m_moreDebounce;
    DebounceTimer *m_reloadDebounce;
    FilterField *m_filter;
    QToolButton *m_mapButton;
    QToolButton *m_listButton;
    QToolButton *m_refresh;
    ObjectMapBody *m_map = nullptr;
    ObjectPasteTarget *m_paste = nullptr;
    QString m_shownDest;
};

// The frame of a feed opened on its own route.
class UserMomentsScreen : public FramedScreen {
    Q_OBJECT
public:
    explicit UserMomentsScreen(const QString &userID, QWidget *parent = nullptr);

    MomentPage *page() const { return m_page; }
    QLabel *titleLabel() const { return m_title; }
    QToolButton *subscribeButton() const { return m_subscribe; }
    QToolButton *addButton() const { return m_add; }
    void navigationItemTapped(const QString &route) override;
    void applyTheme() override;

private:
    void showTitle();

    MomentPage *m_page;
    QWidget *m_avatarSlot;
    QWidget *m_avatar = nullptr;
    QLabel *m_title;
    QToolButton *m_subscribe = nullptr;
    QToolButton *m_add = nullptr;
    QToolButton *m_menu;
};

} // namespace kx
