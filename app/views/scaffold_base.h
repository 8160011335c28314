#pragma once
// The frame of the main screens: the side menu at the left (the app's
// navigation, the screen's own entries, the object's QR code), a divider, and
// the app bar over the body. Windows narrower than kPhoneLayoutBelow get the
// pull-out form of the menu instead. A frame with a screen identifier reports
// it to the server once, when it is made.
#include "views/screen.h"
#include "views/screen_id.h"
#include "views/widgets/drawer/navigation_item.h"

#include <QMargins>
#include <QPointer>
#include <memory>
#include <functional>
#include <optional>

namespace kx {

class AppBottomNavigationBar;
class KxAppBar;
class ObjectModel;

struct ScaffoldOptions {
    std::optional<QString> title;
    bool showAppBar = true;          // a KxAppBar; a screen's own bar goes in with setReadyBar
    std::optional<QMargins> margin;  // none: 16 left and right, 8 above and below
    NavigationItems navigationItems; // the screen's own side-menu entries
    std::optional<QString> drawerTitle;
    std::shared_ptr<ObjectModel> object;
    std::optional<SCREEN> screen; // none: no view report
    QList<QWidget *> appBarActions;
    // Narrow windows only:
    QWidget *floatingButton = nullptr;           // at the lower right
    bool showBottomBar = false;                  // and the account's BottomMenu switch on
    int pageIndex = -999;                        // the bar's marked entry; negative: none
    AppBottomNavigationBar *bottomBar = nullptr; // none: one is built
    // What a tap on the built bar does (none: the bar's own navigation).
    std::function<void(int index, const QString &route)> bottomBarTap;
};

class ScaffoldBase : public Screen {
    Q_OBJECT
public:
    static constexpr int kSideMenuMin = 250;
    static constexpr int kSideMenuNarrowMax = 260;
    static constexpr int kSideMenuStandard = 304; // the width a drawer takes when it may
    static constexpr int kPhoneLayoutBelow = 600;

    ScaffoldBase(QWidget *body, ScaffoldOptions options, QWidget *parent = nullptr);

    // The side menu's width in a window `windowWidth` wide.
    static int sideMenuWidth(int windowWidth);
    static QMargins defaultMargin() { return {16, 8, 16, 8}; }

    bool sideMenuLayout() const { return m_sideMenuLayout; }
    QWidget *sideMenu() const { return m_sideMenu; }
    QWidget *scrim() const { return m_scrim; }
    KxAppBar *appBar() const { return m_appBar; }
    QWidget *body() const { return m_body; }
    // Where a body is best made: setBody then moves nothing.
    QWidget *bodyParent() const { return m_bodyBox; }
    // Where a ready bar is best made, for a frame made without a bar:
    // setReadyBar then moves nothing.
    QWidget *barParent() const { return m_content; }
    void setReadyBar(QWidget *bar);

    // What a screen that switches pages in place changes.
    void setBody(QWidget *body, const std::optional<QMargins> &margin);
    void setTitle(const QString &title);
    void setNavigationItems(const NavigationItems &items, const std::optional<QString> &drawerTitle);
    void setAppBarActions(const QList<QWidget *> &actions);

    // The pull-out menu from the right (narrow windows; the side menu
    // otherwise, so nothing opens).
    void openEndDrawer();
    bool drawerOpen() const { return m_drawer != Drawer::none; }
    AppBottomNavigationBar *bottomBar() const { return m_bottomBar; }
    QWidget *floatingButton() const { return m_options.floatingButton; }

    // What the back key does in the narrow layout.
    enum class BackAction { nothing, pushHome, pop };
    static BackAction backAction(bool canPop, qsizetype historySize, const QString &currentRoute);
    void handleBack();
    // Icons and menus drawn in the theme now in force.
    void applyTheme() override;

Q_SIGNALS:
    // One of the screen's own side-menu entries was tapped.
    void navigationItemTapped(const QString &route);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    enum class Drawer { none, start, end };
    void placeNarrowExtras();
    void reportActiveScreen();
    void rebuildSideMenu();
    QList<QWidget *> frameActions();
    void placeLayout();

    ScaffoldOptions m_options;
    QWidget *m_sideMenu;
    QWidget *m_divider;
    QWidget *m_scrim; // behind the pull-out drawer
    QWidget *m_content;
    KxAppBar *m_appBar = nullptr;
    QPointer<QWidget> m_body;
    QWidget *m_bodyBox;
    bool m_sideMenuLayout = true;
    Drawer m_drawer = Drawer::none;
    AppBottomNavigationBar *m_bottomBar = nullptr;
};

} // namespace kx
