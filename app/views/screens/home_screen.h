#pragma once
// The main screen after sign-in: the top-level pages (messages, favourites,
// links, feeds, search and, while logging is on, the log) in the window's
// frame, switched in place through the page notifier.
#include "models/search_option.h"
#include "views/framed_screen.h"
#include "views/screen_id.h"
#include "views/widgets/drawer/navigation_item.h"

#include <QObject>
#include <QPointer>
#include <optional>

class QVBoxLayout;

namespace kx {

class PageViewNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kFeedsPage = 3;
    using QObject::QObject;

    int currentPage() const { return m_currentPage; }
    const std::optional<SearchOption> &saveSearchOption() const { return m_saveSearchOption; }
    bool linkTabChanged() const { return m_linkTab; }
    bool isSearchOptionEmpty() const { return !m_saveSearchOption || m_saveSearchOption->isEmpty(); }

    // Opening the feeds page with new items pending marks them seen and
    // raises KeyNewMoments, so the "N" marks go.
    void setCurrentPage(int index);
    void setSaveSearchOption(const std::optional<SearchOption> &option);
    void setLinkTabChanged(bool contactsTab);

Q_SIGNALS:
    void changed();

private:
    int m_currentPage = 0;
    std::optional<SearchOption> m_saveSearchOption;
    bool m_linkTab = true;
};

// What the home screen shows for one page.
struct HomePagePlan {
    int page = 0;
    QString title; // English, translated when shown
    SCREEN screen = SCREEN::CHAT_LIST;
    bool pageMargin = true; // 16 left and right, else none
    NavigationItems items;
    enum class Action { none, add, addMenu, saveSearch, savedSearches } action = Action::none;

    static HomePagePlan of(int page, const PageViewNotifier *notifier);
    // The page list: five pages, six while logging is on.
    static int pageCount();
};

class HomeScreen : public FramedScreen {
    Q_OBJECT
public:
    explicit HomeScreen(int initialIndex = 0, QWidget *parent = nullptr);

    PageViewNotifier *notifier() const { return m_notifier; }
    QWidget *currentPageWidget() const { return m_page; }
    const HomePagePlan &plan() const { return m_plan; }
    void applyTheme() override;
    void navigationItemTapped(const QString &route) override;
    // The bar switches pages in place, without navigating.
    bool bottomBarTapped(int index) override;

private:
    void rebuild();
    QWidget *makePage(int index, QWidget *parent);
    QList<QWidget *> appBarActions();
    void addAction();
    void pushPage(QWidget *page, const QString &routeName);

    PageViewNotifier *m_notifier;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_page;
    HomePagePlan m_plan;
    int m_shownPage = -1;
};

// The home pages whose screens are not part of the app yet: one seam each.
// Each is made in the home screen, where it stays.
QWidget *makeChatListPage(QWidget *parent);
QWidget *makeBookmarksPage(QWidget *parent);
QWidget *makeLinksPage(QWidget *parent);
QWidget *makeMomentPage(QWidget *parent);
QWidget *makeSearchPage(QWidget *parent);

} // namespace kx
