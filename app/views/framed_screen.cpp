/*
 * Keeps a screen's frame options and tells the frame, through frameOptionsChanged, which parts a
 * setter has replaced. Setters store first and emit last, so a slot that reads frameOptions() sees
 * the new values. The bar actions and the floating button belong to the screen but live in the
 * frame's widget tree, hence the QPointers: a replaced widget goes through drop(), and those still
 * held are deleted with the screen.
 */
#include "views/framed_screen.h"

#include "models/object_model.h"
#include "views/window_frame.h"

namespace kx {
namespace {

// Out of the frame at once; deleted once its own signal is done.
void drop(QWidget *widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

FramedScreen::FramedScreen(QWidget *parent)
    : Screen(parent)
{
    setProperty(Navigator::kFramedProperty, true);
}

FramedScreen::~FramedScreen()
{
    // They stand in the frame, not in the screen.
    for (const QPointer<QWidget> &action : m_frameOptions.appBarActions) delete action.data();
    // Widgets the frame's own destruction already took read as null here, and deleting null does
    // nothing.
    delete m_frameOptions.floatingButton.data();
}

WindowFrame *FramedScreen::frame() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *frame = qobject_cast<WindowFrame *>(w)) return frame;
    return nullptr;
}

void FramedScreen::setFrameOptions(FrameOptions options)
{
    // Compared before the move below empties `options`; a widget present in both the old and new
    // options stays alive.
    for (const QPointer<QWidget> &old : m_frameOptions.appBarActions)
        if (old && !options.appBarActions.contains(old)) drop(old);
    if (m_frameOptions.floatingButton && m_frameOptions.floatingButton != options.floatingButton)
        drop(m_frameOptions.floatingButton);
    m_frameOptions = std::move(options);
    Q_EMIT frameOptionsChanged(AllParts);
}

void FramedScreen::setTitle(const QString &title)
{
    // An unset title differs from an empty one, so a first call with an empty string still emits.
    if (m_frameOptions.title == title) return;
    m_frameOptions.title = title;
    Q_EMIT frameOptionsChanged(TitlePart);
}

void FramedScreen::setNavigationItems(const NavigationItems &items, const std::optional<QString> &drawerTitle)
{
    // Stored and emitted without comparing; leaving out `drawerTitle` clears the earlier one.
    m_frameOptions.navigationItems = items;
    m_frameOptions.drawerTitle = drawerTitle;
    Q_EMIT frameOptionsChanged(MenuPart);
}

void FramedScreen::setNavigationBadge(const QString &route, int count)
{
    // Only the first entry with this route is changed; an unknown route changes nothing and emits
    // nothing.
    for (NavigationItem &item : m_frameOptions.navigationItems) {
        if (item.route != route) continue;
        if (item.badgeCount == count) return;
        item.badgeCount = count;
        Q_EMIT frameOptionsChanged(BadgePart);
        return;
    }
}

void FramedScreen::setFrameObject(std::shared_ptr<ObjectModel> object)
{
    // Compares pointers, not contents: passing the same instance after changing its fields emits
    // nothing.
    if (m_frameOptions.object == object) return;
    m_frameOptions.object = std::move(object);
    Q_EMIT frameOptionsChanged(MenuPart);
}

void FramedScreen::setAppBarActions(const QList<QWidget *> &actions)
{
    QList<QPointer<QWidget>> kept;
    for (QWidget *action : actions) kept << action;
    for (const QPointer<QWidget> &old : m_frameOptions.appBarActions)
        if (old && !actions.contains(old.data())) drop(old);
    m_frameOptions.appBarActions = kept;
    Q_EMIT frameOptionsChanged(ActionsPart);
}

void FramedScreen::setBottomBarPage(int index)
{
    if (m_frameOptions.pageIndex == index) return;
    m_frameOptions.pageIndex = index;
    Q_EMIT frameOptionsChanged(BodyPart);
}

void FramedScreen::setBodyMargin(const std::optional<QMargins> &margin)
{
    // No margin and a margin of zeros are different values here, so going from one to the other
    // emits.
    if (m_frameOptions.margin == margin) return;
    m_frameOptions.margin = margin;
    Q_EMIT frameOptionsChanged(BodyPart);
}

} // namespace kx
