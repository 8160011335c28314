/*
 * Draws the main window's top bar with its account avatar, and the simpler bar of sub-pages. The
 * main bar places its left part, avatar and actions by hand in layoutTitle(), so whatever changes
 * one of their widths has to call it again. The avatar opens the profile on a tap and the account
 * switcher on a downward swipe. The switcher and the loading ring are layers over the whole
 * window, of which one exists at a time. The sub-page bar uses ordinary layouts and either pops
 * the navigator or signals its owner.
 */
#include "views/widgets/app_bar/kx_app_bar.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/string_helper.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "spawn.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/others/icon_badge_news.h"
#include "views/widgets/others/swipe_detector.h"
#include "registry.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

// --- AppBarAccount ---

AppBarAccount::AppBarAccount(QString routeName, QWidget *parent)
    : QWidget(parent)
    , m_routeName(std::move(routeName))
{
    setObjectName(QStringLiteral("kxAppBarAccount"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The bar outlives a switch of account: it shows whoever is signed in now.
    connect(&Data::instance(), &Data::userChanged, this, &AppBarAccount::rebuild);
}

// The layer is a child of the window and not of this widget, so it would otherwise stay behind and
// cover the window.
AppBarAccount::~AppBarAccount() { removeOverlay(); }

// Replaces the avatar together with its swipe detector, for a new user as well as for a new size.
// With nobody signed in, an empty object stands in for the user.
void AppBarAccount::rebuild()
{
    delete m_swipe;
    const ObjectModelPtr user = Data::user();
    m_avatar = new ObjectAvatar(user ? user : ObjectModel::empty(QString()), m_avatarSize, false);
    m_avatar->setObjectName(QStringLiteral("kxAppBarAvatar"));
    // The avatar's own navigation is off: the swipe detector decides.
    m_avatar->setCustomTap(true);
    auto *swipe = new SwipeDetector(m_avatar, this);
    m_swipe = swipe;
    connect(swipe, &SwipeDetector::tapped, this, &AppBarAccount::navigateToProfile);
    connect(swipe, &SwipeDetector::swipedDown, this, &AppBarAccount::showSwitcher);
    layout()->addWidget(swipe);
}

void AppBarAccount::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *bar = parentWidget();
    if (!bar || bar->height() <= 0) return;
    // Half the bar's height less 5: a bar 56 high gives 23. The size depends on the bar alone, so
    // the comparison below stops the resize that a rebuild may cause from starting another one.
    const double size = bar->height() / 2.0 - 5;
    if (size > 0 && size != m_avatarSize) {
        m_avatarSize = size;
        rebuild();
    }
}

void AppBarAccount::navigateToProfile()
{
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) return;
    // The avatar is built again when the push completes, so that changes made on the profile page
    // show.
    spawn(this, navigator->pushNamed(QStringLiteral("/profile")), [this](const QVariant &) { rebuild(); });
}

// Makes an empty layer over the whole window and watches both the layer and the window. The caller
// fills it and shows it.
QWidget *AppBarAccount::makeLayer(const char *name)
{
    // Must come first: it also takes this widget's filter off the window, which would undo the
    // installation below if done afterwards.
    removeOverlay();
    QWidget *top = window();
    auto *layer = new QWidget(top);
    layer->setObjectName(QString::fromLatin1(name));
    layer->setAttribute(Qt::WA_StyledBackground);
    layer->setGeometry(top->rect());
    layer->installEventFilter(this);
    top->installEventFilter(this);
    m_overlay = layer;
    return layer;
}

// Shows a pill over the avatar with a second avatar at its top and an empty slot below. What goes
// into the slot is left to whoever listens to switcherShown().
void AppBarAccount::showSwitcher()
{
    QWidget *layer = makeLayer("kxAccountSwitcher");
    auto *pill = new QWidget(layer);
    m_pill = pill;
    pill->setObjectName(QStringLiteral("kxAccountPill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(pill);
    column->setContentsMargins(2, 0, 2, 2);
    column->setSpacing(0);
    const ObjectModelPtr user = Data::user();
    auto *avatar = new ObjectAvatar(user ? user : ObjectModel::empty(QString()), m_avatarSize, false);
    avatar->setCustomTap(true);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *slot = new QWidget(pill);
    slot->setObjectName(QStringLiteral("kxAccountSwitchSlot"));
    new QVBoxLayout(slot);
    slot->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot);
    // The filter catches the layout requests that come when the slot is filled, so the pill is
    // fitted to its new content.
    pill->installEventFilter(this);
    placeSwitcher();
    layer->show();
    layer->raise();
    // Emitted last, when the layer is already visible and the pill has its first place.
    Q_EMIT switcherShown(slot);
}

void AppBarAccount::placeSwitcher()
{
    if (!m_pill) return;
    QWidget *top = window();
    // The position is worked out in window coordinates, since the layer covers the window from its
    // origin. Without an avatar this widget's own place is used.
    const QRect avatarRect(m_avatar ? m_avatar->mapTo(top, QPoint(0, 0)) : mapTo(top, QPoint(0, 0)),
                           m_avatar ? m_avatar->size() : size());
    m_pill->adjustSize();
    // Centred on the avatar, its top on the avatar's; inside the window.
    const int left =
        std::clamp(avatarRect.center().x() - m_pill->width() / 2 + 1, 0, std::max(0, top->width() - m_pill->width()));
    // QRect::center() rounds down, which the added 1 makes up for. An avatar 40 wide at x 180 has
    // its centre at 199, so a pill 120 wide goes to 199 - 60 + 1 = 140. The upper bound is kept at
    // 0 or more because std::clamp needs ordered bounds, even when the pill is wider than the
    // window.
    m_pill->move(left, avatarRect.top());
}

void AppBarAccount::showOverlayLoading()
{
    if (!window()) return;
    // This also removes an open switcher, so the ring takes its place.
    QWidget *layer = makeLayer("kxAccountLoading");
    auto *ring = new LoadingLayer(layer);
    ring->setGeometry(layer->rect());
    layer->show();
    layer->raise();
}

// Unlike removeOverlay(), this also builds the avatar again, so the bar shows the user as of now.
void AppBarAccount::hideOverlay()
{
    removeOverlay();
    rebuild();
}

void AppBarAccount::removeOverlay()
{
    if (m_overlay) {
        if (QWidget *top = m_overlay->parentWidget()) top->removeEventFilter(this);
        m_overlay->hide();
        // This can run inside the event filter, while the layer's own mouse event is being
        // delivered, so the layer must not be deleted at once. Hiding it makes it disappear
        // without waiting.
        m_overlay->deleteLater();
    }
    m_overlay = nullptr;
}

bool AppBarAccount::eventFilter(QObject *watched, QEvent *event)
{
    // The name check leaves the loading layer out, so a tap does not dismiss the ring.
    if (m_overlay && watched == m_overlay && m_overlay->objectName() == QLatin1String("kxAccountSwitcher")
        && event->type() == QEvent::MouseButtonRelease) {
        // A tap on the layer itself (not on the pill) closes the switcher.
        removeOverlay();
        // The release is used up here, since the layer it was meant for is on its way out.
        return true;
    }
    // The layer is in no layout, so it has to be resized along with the window by hand.
    if (m_overlay && watched == m_overlay->parentWidget() && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(m_overlay->parentWidget()->rect());
        // The window's layout moves the avatar after this event: the pill
        // follows it once that is done.
        if (m_pill) QMetaObject::invokeMethod(this, &AppBarAccount::placeSwitcher, Qt::QueuedConnection);
    }
    // The pill keeps its place on the avatar as its content grows or shrinks.
    if (m_pill && watched == m_pill && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &AppBarAccount::placeSwitcher, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// --- KxAppBar ---

KxAppBar::KxAppBar(const QString &title, const QList<QWidget *> &actions, const QString &routeName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxAppBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    // The title area keeps its 320 points by clipping, not by widening the
    // window: a narrow window may still switch to the pull-out menu.
    setMinimumWidth(0);

    m_left = new QWidget(this);
    auto *left = new QHBoxLayout(m_left);
    left->setContentsMargins(0, 0, 4, 0);
    left->setSpacing(0);
    m_back = new QToolButton(m_left);
    m_back->setObjectName(QStringLiteral("kxAppBarBack"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    // The fixed size also gives the button a known width before it is first shown, which
    // layoutTitle() relies on.
    m_back->setFixedSize(kHeight - 8, kHeight - 8);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &KxAppBar::backPressed);
    left->addWidget(m_back);
    m_menu = new QToolButton(m_left);
    m_menu->setObjectName(QStringLiteral("kxAppBarMenu"));
    m_menu->setAutoRaise(true);
    auto *menuLayout = new QHBoxLayout(m_menu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    // Needs both buttons and the menu's layout to exist, because it adds the menu icon to that
    // layout.
    applyTheme();
    m_menu->setFixedSize(kHeight - 8, kHeight - 8);
    connect(m_menu, &QToolButton::clicked, this, &KxAppBar::menuPressed);
    left->addWidget(m_menu);
    m_titleLabel = new QLabel(m_left);
    m_titleLabel->setObjectName(QStringLiteral("kxAppBarTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    // The sheet gives the title its font when polished: cut it again then.
    m_titleLabel->installEventFilter(this);
    left->addWidget(m_titleLabel, 1);

    // Created after the left part and before the actions, so where they overlap the avatar lies
    // above the title and the actions above both.
    m_account = new AppBarAccount(routeName, this);
    m_right = new QWidget(this);
    m_actions = new QHBoxLayout(m_right);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(0);

    // These two calls run layoutTitle(), which reads all the parts, so they come after everything
    // has been created.
    setTitle(title);
    setActions(actions);
}

void KxAppBar::setTitle(const QString &title)
{
    // The full title is kept here because the label may hold a shortened one; title() returns the
    // full text.
    m_title = StringHelper::capitalize(title);
    layoutTitle();
}

QString KxAppBar::title() const { return m_title; }

ObjectAvatar *KxAppBar::titleAvatar() const { return m_titleAvatar; }

// Puts an object's avatar in front of the title, or removes it when the object is null. The same
// object with the same overlay setting returns early and keeps the existing widget.
void KxAppBar::setTitleAvatar(std::shared_ptr<ObjectModel> object, bool ownerOverlay)
{
    if (m_titleAvatar && object && m_titleAvatar->property("kxOwnerOverlay").toBool() == ownerOverlay
        && m_titleAvatar->object() == object)
        return;
    auto *row = static_cast<QHBoxLayout *>(m_left->layout());
    if (m_titleAvatar) {
        delete m_titleAvatar;
        // The gap that followed the avatar goes with it.
        for (int i = 0; i < row->count(); ++i)
            if (QLayoutItem *item = row->itemAt(i); item && item->spacerItem()) delete row->takeAt(i--);
    }
    if (object) {
        m_titleAvatar = new ObjectAvatar(std::move(object), kTitleAvatarSize, ownerOverlay, m_left);
        m_titleAvatar->setObjectName(QStringLiteral("kxAppBarTitleAvatar"));
        // Remembered on the widget so that the next call can compare it with the setting asked
        // for.
        m_titleAvatar->setProperty("kxOwnerOverlay", ownerOverlay);
        m_titleAvatar->setCustomTap(true);
        // Looked up after the old avatar and its gap are gone. With the back and menu buttons at 0
        // and 1 the title is at 2, so the avatar goes to 2, the gap to 3 and the title moves to 4.
        const int at = row->indexOf(m_titleLabel);
        row->insertWidget(at, m_titleAvatar, 0, Qt::AlignVCenter);
        row->insertSpacing(at + 1, kTitleAvatarGap);
    }
    layoutTitle();
}

void KxAppBar::setActions(const QList<QWidget *> &actions)
{
    // The actions' owners keep them: those left out are only hidden here.
    while (QLayoutItem *item = m_actions->takeAt(0)) delete item;
    // An owner may have deleted its action since the last call, hence the guarded pointers.
    // Actions that are also in the new list are not hidden, which spares them a flicker.
    for (const QPointer<QWidget> &old : std::as_const(m_screenActions))
        if (old && !actions.contains(old.data())) old->hide();
    m_screenActions.clear();
    for (QWidget *action : actions) {
        m_actions->addWidget(action);
        action->show();
        m_screenActions << action;
    }
    m_right->setVisible(!actions.isEmpty());
    layoutTitle();
}

void KxAppBar::setBackShown(bool shown)
{
    // isVisibleTo() tells whether the button would show along with the bar. isVisible() would be
    // false for as long as the bar itself is not on screen.
    if (m_back->isVisibleTo(this) == shown) return;
    m_back->setVisible(shown);
    layoutTitle();
}

void KxAppBar::applyTheme()
{
    m_back->setIcon(IconFont::icon(Icons::arrow_back, AppTheme::current().iconColor, SizeConfig::icon));
    // The colour is passed to the badge icon when it is made, so the icon is replaced here.
    // Deleting the old one also takes it out of the button's layout.
    delete m_menuIcon;
    m_menuIcon = new IconBadgeNews(QStringLiteral("/chat_notification"), IconsOutlined::menu, false,
                                   AppTheme::current().iconColor, m_menu);
    m_menu->layout()->addWidget(m_menuIcon);
}

bool KxAppBar::eventFilter(QObject *watched, QEvent *event)
{
    // The label measures itself in the new font only once it has handled
    // the change itself, after this filter.
    if (watched == m_titleLabel && event->type() == QEvent::FontChange)
        QMetaObject::invokeMethod(this, &KxAppBar::layoutTitle, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void KxAppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTitle();
}

void KxAppBar::layoutTitle()
{
    // Three layers over the whole bar: menu and title at the left (at most
    // half the width less 24), the avatar in the middle, actions at the right.
    const int w = std::max(width(), kMinTitleWidth);
    const int h = height();
    // A bar 800 wide leaves 400 - 24 = 376 for the left part. If the buttons and the title avatar
    // take 100 of it, the title gets 376 - 100 - 4 = 272. The limits of 0 keep very small sizes
    // from turning negative.
    const int leftMax = std::max(0, w / 2 - 24);
    const int menuWidth = m_menu->width() + (m_back->isVisibleTo(this) ? m_back->width() : 0)
                          + (m_titleAvatar ? m_titleAvatar->sizeHint().width() + kTitleAvatarGap : 0);
    const int titleSpace = std::max(0, leftMax - menuWidth - 4);
    // Always cut from the full title and not from the label's present text, so a bar that grows
    // wider shows the lost letters again.
    m_titleLabel->setText(m_titleLabel->fontMetrics().elidedText(m_title, Qt::ElideRight, titleSpace));
    // Read after the text is set, so the left part is only as wide as the shortened title needs.
    m_left->setGeometry(0, 0, std::min(leftMax, menuWidth + 4 + m_titleLabel->sizeHint().width()), h);
    m_left->setMaximumWidth(leftMax);
    const QSize accountSize = m_account->sizeHint().expandedTo(QSize(h, h));
    // Centred on the whole bar, whatever the widths of the title and the actions.
    m_account->setGeometry((w - accountSize.width()) / 2, 0, accountSize.width(), h);
    const int rightWidth = m_right->sizeHint().width();
    m_right->setGeometry(w - rightWidth, 0, rightWidth, h);
}

// --- KxAppBarSub ---

KxAppBarSub::KxAppBarSub(const QVariant &title, QWidget *leading, bool customBack, const QList<QWidget *> &actions,
                         QWidget *bottom, QWidget *parent)
    : QWidget(parent)
{
    auto *label = new QLabel(title.isValid() ? title.toString() : QString());
    label->setTextFormat(Qt::PlainText);
    // Set before build(), which names the label only when this is present. An invalid title gives
    // an empty label.
    m_title = label;
    build(label, leading, customBack, actions, bottom);
}

// Takes a ready-made view as the title. There is no text label then, so the view keeps its own
// object name.
KxAppBarSub::KxAppBarSub(QWidget *titleView, QWidget *leading, bool customBack, const QList<QWidget *> &actions,
                         QWidget *bottom, QWidget *parent)
    : QWidget(parent)
{
    build(titleView, leading, customBack, actions, bottom);
}

QString KxAppBarSub::titleText() const { return m_title ? m_title->text() : QString(); }

// Shared by both constructors. A leading widget passed in replaces the back arrow altogether, and
// customBack then has no effect.
void KxAppBarSub::build(QWidget *titleView, QWidget *leading, bool customBack, const QList<QWidget *> &actions,
                        QWidget *bottom)
{
    setObjectName(QStringLiteral("kxAppBarSub"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *barRow = new QWidget(this);
    barRow->setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(barRow);
    row->setContentsMargins(0, 0, SizeConfig::gapSmall, 0);
    row->setSpacing(0);
    if (!leading) {
        auto *back = new QToolButton(barRow);
        back->setObjectName(QStringLiteral("kxAppBarSubBack"));
        back->setAutoRaise(true);
        back->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        back->setFixedSize(kHeight, kHeight);
        // The arrow takes the ink of the theme in force, also after a change.
        auto paintBack = [back] {
            back->setIcon(
                IconFont::icon(IconsOutlined::navigate_before, AppTheme::current().iconColor, SizeConfig::icon));
        };
        paintBack();
        // The button is the context object, so the connection ends with it and the captured
        // pointer is not used after that.
        connect(&AppTheme::changes(), &ThemeChanges::themeChanged, back, paintBack);
        connect(back, &QToolButton::clicked, this, [this, customBack] {
            if (customBack) {
                // The owner decides what going back means, for example asking about unsaved
                // changes; nothing is popped here.
                Q_EMIT navigateBefore();
                return;
            }
            // Looked up at the click and not when the bar is built, since the bar may not yet be
            // placed inside its page at that point.
            Navigator *navigator = Registry::instance().navigatorOf(this);
            // The first page of a navigator has nothing below it, so the arrow does nothing there.
            if (!navigator || !navigator->canPop()) return;
            // Taking the focus away first lets an input field handle its focus loss while the page
            // still exists.
            if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
            navigator->pop();
        });
        leading = back;
    }
    m_leading = leading;
    row->addWidget(leading);
    if (m_title) m_title->setObjectName(QStringLiteral("kxAppBarSubTitle"));
    // The stretch gives the title the free room and so pushes the actions to the right edge.
    row->addWidget(titleView, 1);
    for (QWidget *action : actions) row->addWidget(action);
    column->addWidget(barRow);
    // Only the row above has a fixed height, so the bar as a whole grows by the height of this
    // widget.
    if (bottom) column->addWidget(bottom);
}

} // namespace kx
