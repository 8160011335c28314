#pragma once
// A screen shown inside the window's frame (views/window_frame.h): it is the
// body beside the kept side menu, and hands the frame its options. The frame
// applies them while one of the screen's routes is current, and again when
// the screen changes them.
//
//   class NotesScreen : public FramedScreen {
//   public:
//       explicit NotesScreen(QWidget *parent = nullptr) : FramedScreen(parent)
//       {
//           FrameOptions options;
//           options.title = QStringLiteral("Notes");
//           options.navigationItems << clearAllItem;
//           setFrameOptions(std::move(options));
//       }
//       void navigationItemTapped(const QString &route) override { ... }
//   };
#include "platform/navigator.h"
#include "views/screen.h"
#include "views/screen_id.h"
#include "views/widgets/drawer/navigation_item.h"

#include <QMargins>
#include <QPointer>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;
class WindowFrame;

struct FrameOptions {
    std::optional<QString> title;
    bool showAppBar = true;          // false: the screen's own bar tops its body
    std::optional<QMargins> margin;  // none: 16 left and right, 8 above and below
    NavigationItems navigationItems; // the screen's own side-menu entries
    std::optional<QString> drawerTitle;
    std::shared_ptr<ObjectModel> object; // its QR code in the side menu
    std::optional<SCREEN> screen;        // none: no view report
    // The screen's bar actions; they are the screen's and go with it.
    QList<QPointer<QWidget>> appBarActions;
    // Narrow windows only:
    QPointer<QWidget> floatingButton; // at the lower right; the screen's
    bool showBottomBar = false;       // and the account's BottomMenu switch on
    int pageIndex = -999;             // the bar's marked entry; negative: none
    // An avatar before the title in the bar; none: the title alone.
    std::shared_ptr<ObjectModel> titleAvatar;
    bool titleAvatarOwner = false; // the avatar with its owner overlay
};

class FramedScreen : public Screen, public RoutedPage {
    Q_OBJECT
public:
    // Which options changed.
    enum Part {
        TitlePart = 1,
        MenuPart = 2,
        ActionsPart = 4,
        BodyPart = 8, // margin, bar, floating button, bottom bar
        AllParts = 15,
        BadgePart = 16, // only the count of some own side-menu entry
    };

    explicit FramedScreen(QWidget *parent = nullptr);
    ~FramedScreen() override;

    const FrameOptions &frameOptions() const { return m_frameOptions; }
    // The frame this screen is shown in; nullptr outside one.
    WindowFrame *frame() const;

    // Told by the navigator: a route of this screen became current (its
    // arguments say what it shows), or left the stack.
    void routeShown(const RoutePtr &route) override { Q_UNUSED(route); }
    void routeClosed(const RoutePtr &route, bool last) override
    {
        Q_UNUSED(route);
        Q_UNUSED(last);
    }
    // Told by the frame: one of the screen's own side-menu entries was tapped.
    virtual void navigationItemTapped(const QString &route) { Q_UNUSED(route); }
    // The frame's back arrow (or a back key) on this screen; true when the
    // screen went back its own way.
    virtual bool backPressed() { return false; }
    // A bottom-bar entry was tapped; false: the bar goes to the entry's route.
    virtual bool bottomBarTapped(int index)
    {
        Q_UNUSED(index);
        return false;
    }

Q_SIGNALS:
    void frameOptionsChanged(int parts);

protected:
    void setFrameOptions(FrameOptions options);
    void setTitle(const QString &title);
    void setNavigationItems(const NavigationItems &items, const std::optional<QString> &drawerTitle = std::nullopt);
    // The count of the own entry of `route`: the frame redraws that badge alone.
    void setNavigationBadge(const QString &route, int count);
    void setFrameObject(std::shared_ptr<ObjectModel> object);
    // The actions shown before that are not among `actions` are deleted.
    void setAppBarActions(const QList<QWidget *> &actions);
    void setBottomBarPage(int index);
    void setBodyMargin(const std::optional<QMargins> &margin);

private:
    FrameOptions m_frameOptions;
};

} // namespace kx
