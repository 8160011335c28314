#pragma once
// The window's frame, made once with the first framed page and kept: the side
// menu at the left (the app's navigation, the current screen's own entries,
// the object's QR code), a divider, and the app bar over the framed pages.
// Windows narrower than kPhoneLayoutBelow get the pull-out form of the menu
// instead, the bottom bar and the floating button. The navigator shows a
// framed route's page here and the frame applies the route's screen's options
// (views/framed_screen.h); the pages of routes lower in the stack stay built
// and are only hidden. A route with a screen identifier is reported to the
// server once, when it is first shown.
#include "platform/navigator.h"
#include "views/framed_screen.h"
#include "views/screen.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAbstractButton;
class QStackedWidget;
class QToolButton;

namespace kx {

class AppBottomNavigationBar;
class AppDrawer;
class KxAppBar;

class WindowFrame : public Screen, public PageFrame {
    Q_OBJECT
public:
    static constexpr int kSideMenuMin = 250;
    static constexpr int kSideMenuNarrowMax = 260;
    static constexpr int kSideMenuStandard = 304; // the width a drawer takes when it may
    static constexpr int kPhoneLayoutBelow = 600;

    explicit WindowFrame(QWidget *parent = nullptr);

    // Gives `navigator` the window's frame, made when its first framed page comes.
    static void install(Navigator *navigator);

    // The side menu's width in a window `windowWidth` wide.
    static int sideMenuWidth(int windowWidth);
    static QMargins defaultMargin() { return {16, 8, 16, 8}; }

    bool sideMenuLayout() const { return m_sideMenuLayout; }
    QWidget *sideMenu() const { return m_sideMenu; }
    AppDrawer *drawer() const { return m_drawer; }
    QWidget *scrim() const { return m_scrim; }
    KxAppBar *appBar() const { return m_appBar; }
    // Made when a route first asks for it; nullptr before.
    AppBottomNavigationBar *bottomBar() const { return m_bottomBar; }
    // The current screen's, while it shows.
    QWidget *floatingButton() const { return m_floating; }
    // The framed screen shown and its route.
    FramedScreen *currentScreen() const { return m_screen; }
    RoutePtr currentRoute() const { return m_route.lock(); }

    // The pull-out menu from the right (narrow windows; the side menu
    // otherwise, so nothing opens).
    void openEndDrawer();
    bool drawerOpen() const { return m_drawerSide != Drawer::none; }

    // What going back does: Escape, the back key (Alt+Left), the mouse's
    // back button and the bar's back arrow.
    enum class BackAction { nothing, pushHome, pop };
    static BackAction backAction(bool canPop, qsizetype historySize, const QString &currentRoute);
    // Closes the pull-out menu, else goes back.
    void handleBack();
    // Icons and menus drawn in the theme now in force.
    void applyTheme() override;

    // PageFrame
    QWidget *frameWidget() override { return this; }
    QWidget *pageParent() override;
    void adopt(QWidget *page) override;
    void showRoute(const RoutePtr &route) override;

Q_SIGNALS:
    // The side menu began or stopped standing beside the body.
    void sideMenuLayoutChanged(bool standing);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    enum class Drawer { none, start, end };
    // The current screen's options, those of `parts` (FramedScreen::Part).
    void apply(int parts);
    void applyBody();
    void reportView(const RoutePtr &route);
    void placeNarrowExtras();
    void placeLayout();
    void closeDrawer();
    bool isBackInput(const QObject *receiver, const QEvent *event) const;
    QAbstractButton *pageBackArrow() const;

    QWidget *m_sideMenu;
    AppDrawer *m_drawer;
    QWidget *m_divider;
    QWidget *m_scrim; // behind the pull-out drawer
    QWidget *m_content;
    KxAppBar *m_appBar;
    QToolButton *m_nfc;
    QToolButton *m_qr;
    QStackedWidget *m_pages;
    AppBottomNavigationBar *m_bottomBar = nullptr;
    QPointer<QWidget> m_floating;
    bool m_bottomBarWanted = false;
    QPointer<FramedScreen> m_screen;
    std::weak_ptr<Route> m_route;
    QMetaObject::Connection m_optionsWatch;
    std::vector<std::weak_ptr<Route>> m_reported;
    bool m_sideMenuLayout = true;
    Drawer m_drawerSide = Drawer::none;
};

} // namespace kx
