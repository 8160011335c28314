/*
 * Lets the person change the account in use, through two views: a full page of labelled rows and a
 * narrow column of avatar discs tied to the app bar's account button. Both load the owned and
 * shared accounts through a SwitchAccountBloc, turn them into entries with
 * SwitchAccountPlan::accounts and rebuild their widgets when the bloc's stream emits or a load
 * ends. A switch runs in a fixed order: the bloc switches, the change bus is told, then the
 * navigator's stack is replaced. The page asks first and locks itself while busy; the column
 * switches at once. Either view can go away while a coroutine waits, so the coroutines reach it
 * through a QPointer afterwards.
 */
#include "views/screens/settings/switch_account_screen.h"

#include "blocs/account/switch_account_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "helpers/utils.h"
#include "platform/exception_text.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/api/api_result.h"
#include "providers/api/object_api.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "spawn.h"
#include "views/screens/settings/add_business_screen.h"
#include "views/screens/settings/setting_screen.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/slidable/slide_me.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace kx {
namespace {

// Gives discs of 48 by 48; the overlay's add button and the width of its scroll area are derived
// from it too, so the column stays aligned.
constexpr int kSwitchAvatarRadius = 24;
constexpr int kSwitchRingWidth = 2;
constexpr qsizetype kSwitchErrorLength = 200;

// An account's avatar on a light grey disc of the add button's size; an owned
// account's disc carries a ring of the primary colour.
class SwitchAccountDisc : public QWidget {
public:
    SwitchAccountDisc(ObjectAvatar *avatar, bool ringed, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_ringed(ringed)
    {
        setFixedSize(2 * kSwitchAvatarRadius, 2 * kSwitchAvatarRadius);
        auto *layout = new QHBoxLayout(this);
        // 2 + 1 = 3 on each side leaves 42 of the 48 for the avatar, which matches the radius of
        // 21 that SwitchAccountContainer::rebuild() gives it. Change both together.
        const int inset = kSwitchRingWidth + 1;
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->addWidget(avatar, 0, Qt::AlignCenter);
    }
    bool ringed() const { return m_ringed; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on the outline, so half of the ring would fall outside the widget and
        // be cut off. Pulling the ellipse in by 1 on each side keeps the 2 wide ring inside the
        // 48.
        const QRectF r = QRectF(rect()).adjusted(kSwitchRingWidth / 2.0, kSwitchRingWidth / 2.0,
                                                 -kSwitchRingWidth / 2.0, -kSwitchRingWidth / 2.0);
        p.setBrush(AppTheme::avatarDisc);
        p.setPen(m_ringed ? QPen(AppTheme::primary, kSwitchRingWidth) : QPen(Qt::NoPen));
        p.drawEllipse(r);
    }

private:
    bool m_ringed;
};

// Empty when no user is set; accounts() then leaves out no account that has an id.
QString switchCurrentId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

// Compares the signed-in uid with the id of the account in use, so it is false after switching to
// another account and false without auth info.
bool switchIsMainAccount()
{
    const auto &auth = Data::authInfo();
    return auth && auth->uid == switchCurrentId();
}

QToolButton *switchAddButton(const char *name, QWidget *parent, const QColor &colour)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIcon(IconFont::icon(Icons::add, colour, SizeConfig::icon));
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return button;
}

// Replaces the whole stack by `route` ("/home" when empty).
void switchReplaceStack(Navigator *navigator, const QString &route)
{
    if (!navigator) return;
    const QString name = route.isEmpty() ? QStringLiteral("/home") : route;
    // Spawned without a view, because the replacement takes away the very screen that asked for
    // it. The caller does not wait for the new route.
    spawn(navigator->pushNamedAndRemoveUntil(name, {}));
}

} // namespace

// Owned accounts come first, then shared ones, each in the order given, without the account in
// use. With A and B owned, C shared, A signed in and B in use, the result is A as Main and C as
// Shared.
QList<SwitchAccountPlan::Entry> SwitchAccountPlan::accounts(const QList<std::shared_ptr<ObjectModel>> &owning,
                                                            const QList<std::shared_ptr<ObjectModel>> &shared,
                                                            const QString &authAccountId, const QString &currentId)
{
    QList<Entry> out;
    QStringList owned;
    for (const auto &a : owning)
        if (a) owned << a->objectID;
    // The owned ids are complete before the first call, and the kind follows from the id, not from
    // the list an account came in: a shared entry whose id is also owned counts as Owned.
    auto add = [&](const std::shared_ptr<ObjectModel> &a) {
        if (!a || a->objectID == currentId) return;
        // Main is tested first, since the signed-in account may be in the owning list as well and
        // would otherwise be taken for Owned.
        const Kind kind = a->objectID == authAccountId  ? Kind::Main
                          : owned.contains(a->objectID) ? Kind::Owned
                                                        : Kind::Shared;
        out.append({a, kind});
    };
    for (const auto &a : owning) add(a);
    for (const auto &a : shared) add(a);
    return out;
}

// An empty label means that the row gets no trailing text; rebuild() tests for that.
QString SwitchAccountPlan::label(Kind kind)
{
    switch (kind) {
    case Kind::Main: return QStringLiteral("Main");
    case Kind::Shared: return QStringLiteral("Shared");
    case Kind::Owned: return {};
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind is not handled.
    return {};
}

// --- screen ---

SwitchAccountScreen::SwitchAccountScreen(QWidget *parent)
    : FramedScreen(parent)
    , m_bloc(own(std::make_unique<SwitchAccountBloc>()))
{
    setObjectName(QStringLiteral("kxSwitchAccountScreen"));
    // Created without a parent, as it goes to the frame below as an app bar action and is not part
    // of this page's layout.
    m_add = switchAddButton("kxSwitchAccountAdd", nullptr, AppTheme::current().iconColor);
    m_add->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    connect(m_add, &QToolButton::clicked, this, [this] { addAccount(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingView(SizeConfig::progressRing, 0, 0, this);
    column->addWidget(m_loading, 0, Qt::AlignCenter);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("kxSwitchAccountScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_scroll);
    m_list->setObjectName(QStringLiteral("kxSwitchAccountList"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // Made once and reused: rebuild() moves it in and out of the layout but must not delete it.
    m_empty = new QLabel(m_list);
    m_empty->setObjectName(QStringLiteral("kxSwitchAccountEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(SizeConfig::errorMinHeight);
    m_scroll->setWidget(m_list);
    m_refresh = new RefreshLoading(m_scroll, false, Qt::AlignTop | Qt::AlignHCenter, this);
    m_refresh->setScrollArea(m_scroll);
    m_refresh->setRefreshable(true);
    column->addWidget(m_refresh, 1);
    connect(m_refresh, &RefreshLoading::refreshRequested, this, [this] { reload(); });

    FrameOptions options;
    options.title = KxLocalization::trans(this, QStringLiteral("Switch Account"));
    options.margin = QMargins();
    options.showBottomBar = true;
    options.pageIndex = -1;
    options.appBarActions << QPointer<QWidget>(m_add);
    // Decided once, when the page is built. The item's route is only a key that
    // navigationItemTapped() recognises; it is not pushed on the navigator.
    if (switchIsMainAccount()) {
        NavigationItem create;
        create.icon = Icons::add;
        create.label = KxLocalization::trans(this, QStringLiteral("Create Account"));
        create.route = QString::fromLatin1(kCreateItem);
        options.navigationItems << create;
    }
    setFrameOptions(std::move(options));

    // Watched before the first load, so that the changes of that load already reach rebuild(). The
    // value passed is ignored because rebuild() reads the stream itself.
    watch(m_bloc->stream(), [this](bool) { rebuild(); });
    retranslate();
    reload();
}

SwitchAccountScreen::~SwitchAccountScreen() = default;

void SwitchAccountScreen::retranslate() { m_empty->setText(KxLocalization::trans(this, QStringLiteral("No data"))); }

// Relies on the object name set in rebuild(), which sits on the outermost widget: the SlideMe for
// a shared account, the tile for the others. Null when the account has no row.
QWidget *SwitchAccountScreen::rowOf(const QString &accountId) const
{
    return m_list->findChild<QWidget *>(QStringLiteral("kxSwitchAccountRow:") + accountId);
}

void SwitchAccountScreen::reload() { spawn(this, load()); }

// Serves the first show, a pull, a removal and the return from adding an account. The failure flag
// is cleared first, so the loading ring can show again after an earlier error.
QCoro::Task<> SwitchAccountScreen::load()
{
    QPointer<SwitchAccountScreen> self(this);
    m_failed = false;
    QString error;
    try {
        co_await m_bloc->loadSwitchEnabledAccount();
    } catch (...) {
        // An unreadable answer leaves the holder loading: the list stops
        // waiting, says why, and a pull asks again.
        error = exceptionText(std::current_exception(), kSwitchErrorLength);
    }
    // The page may have been destroyed during the wait; from here on members are reached only
    // through `self`.
    if (!self) co_return;
    self->m_failed = !error.isEmpty();
    if (self->m_failed) {
        Utils::logError(QStringLiteral("SwitchAccountScreen: ") + error);
        AlertHelper::showError(error);
    }
    // Needed after a failure as well, or the pull would never end. The rebuild that follows is
    // what applies m_failed, which the stream knows nothing about.
    self->m_refresh->finishRefresh();
    self->rebuild();
}

// The flag makes switchTo(), removeShared() and addAccount() return early, which also covers the
// add button outside the list; disabling the list stops the rows themselves.
void SwitchAccountScreen::setBusy(bool on)
{
    m_busy = on;
    m_refresh->setLoading(on);
    m_list->setEnabled(!on);
}

void SwitchAccountScreen::rebuild()
{
    // After a failed load the stream still says loading, so the failure flag has to win or the
    // ring would turn forever.
    const bool loading = !m_failed && m_bloc->stream().value();
    m_loading->setVisible(loading);
    m_refresh->setVisible(!loading);
    const auto auth = m_bloc->authAccount();
    m_shown = SwitchAccountPlan::accounts(m_bloc->owningAccounts(), m_bloc->sharedAccounts(),
                                          auth ? auth->objectID : QString(), switchCurrentId());
    // takeAt() hands over the layout item but not its widget, so each is released separately.
    // deleteLater() lets a row finish delivering a signal that may have led here.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != m_empty) w->deleteLater();
        delete item;
    }
    // Also set while loading, but unseen then, because the whole refresh area is hidden.
    m_empty->setVisible(m_shown.isEmpty());
    if (m_shown.isEmpty()) {
        m_rows->addWidget(m_empty, 1);
        return;
    }
    for (const SwitchAccountPlan::Entry &entry : m_shown) {
        // A divider goes before each row except the first: three accounts give three rows and two
        // dividers.
        if (m_rows->count() > 0) {
            auto *divider = new QWidget(m_list);
            divider->setObjectName(QStringLiteral("kxSettingDivider"));
            divider->setAttribute(Qt::WA_StyledBackground);
            divider->setFixedHeight(1);
            m_rows->addWidget(divider);
        }
        ObjectListTileOptions options;
        options.avatarSize = 24;
        // With the tap left to this page, the tile's tapped signal below starts the switch.
        options.customTap = true;
        options.insets =
            QMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
        auto *tile = new ObjectListTile(entry.account, options);
        const QString label = SwitchAccountPlan::label(entry.kind);
        if (!label.isEmpty()) {
            auto *kind = new QLabel(label);
            kind->setObjectName(QStringLiteral("kxSwitchAccountKind"));
            tile->setTrailing(kind);
        }
        // The handlers capture their own shared pointer, so the account stays alive when a later
        // rebuild replaces m_shown.
        const std::shared_ptr<ObjectModel> account = entry.account;
        connect(tile, &ObjectListTile::tapped, this, [this, account] { switchTo(account); });
        QWidget *row = tile;
        // Only shared accounts can be removed, so only they are wrapped in a slide with a delete
        // action; the tile then lives inside the slide.
        if (entry.kind == SwitchAccountPlan::Kind::Shared) {
            auto *slide = new SlideMe(tile, m_list);
            SlideAction remove;
            remove.icon = Icons::delete_;
            remove.closeOnTap = true;
            slide->setEndActions({remove});
            connect(slide, &SlideMe::actionTriggered, this,
                    [this, account](const SlideAction &) { removeShared(account); });
            row = slide;
        } else {
            tile->setParent(m_list);
        }
        row->setObjectName(QStringLiteral("kxSwitchAccountRow:") + account->objectID);
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay at the top of the resizable scroll area.
    m_rows->addStretch(1);
}

void SwitchAccountScreen::switchTo(const std::shared_ptr<ObjectModel> &account)
{
    if (m_busy || !account) return;
    spawn(this, confirmSwitch(account));
}

// Takes the account by value: a reference could dangle once the coroutine is suspended.
QCoro::Task<> SwitchAccountScreen::confirmSwitch(std::shared_ptr<ObjectModel> account)
{
    QPointer<SwitchAccountScreen> self(this);
    const QString message = KxLocalization::trans(this, QStringLiteral("Are you sure that you want to switch to"))
                            + QLatin1Char(' ') + account->name + QLatin1Char('?');
    const QString title = KxLocalization::trans(this, QStringLiteral("Switch account"));
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, message);
    // A dialog closed without an answer gives an empty optional, which differs from true and so
    // counts as a no.
    if (!self || yes != true) co_return;
    self->setBusy(true);
    // Looked up before the switch, while the page is known to exist; used afterwards if the page
    // has gone.
    Navigator *navigator = Registry::instance().navigatorOf(self);
    const QString id = account->objectID;
    co_await self->m_bloc->switchAccount(id);
    // Told only after the switch has finished, so that listeners do not act on the previous
    // account.
    Registry::instance().bus().notifyAvatarChanged(account);
    // The busy state lasts until this screen is replaced.
    switchReplaceStack(self ? Registry::instance().navigatorOf(self) : navigator, QString::fromLatin1(kRouteName));
}

void SwitchAccountScreen::removeShared(const std::shared_ptr<ObjectModel> &account)
{
    if (m_busy || !account) return;
    spawn(this, confirmRemove(account));
}

QCoro::Task<> SwitchAccountScreen::confirmRemove(std::shared_ptr<ObjectModel> account)
{
    QPointer<SwitchAccountScreen> self(this);
    const QString message = KxLocalization::trans(this, QStringLiteral("Are you sure that you want to delete to"))
                            + QLatin1Char(' ') + account->name + QLatin1Char('?');
    const QString title = KxLocalization::trans(this, QStringLiteral("Delete account"));
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, message);
    if (!self || yes != true) co_return;
    self->setBusy(true);
    const QStringList ids{account->objectID};
    const std::optional<QStringList> noTags;
    const APIResult result = co_await ObjectAPI::instance().deleteRequest(ids, noTags);
    if (!self) co_return;
    // Released before the result is looked at, so that a refusal does not leave the page locked.
    self->setBusy(false);
    // A refusal leaves the row as it is, without a message.
    if (result.success) co_await self->load();
}

void SwitchAccountScreen::addAccount()
{
    if (m_busy) return;
    spawn(this, create());
}

// Waits until the pushed screen is closed and then reloads, whether or not an account was added
// there.
QCoro::Task<> SwitchAccountScreen::create()
{
    QPointer<SwitchAccountScreen> self(this);
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) co_return;
    const RouteSettings route{QString::fromLatin1(kAddRoute), {}};
    co_await navigator->push(new AddBusinessScreen, route);
    if (self) co_await self->load();
}

// Leads to the same path as the add button, including its check for the busy state.
void SwitchAccountScreen::navigationItemTapped(const QString &route)
{
    if (route == QLatin1String(kCreateItem)) addAccount();
}

// Goes back to the settings whatever lies below. From home, settings, this page it pops to the
// settings; from home, this page it stops at home and pushes the settings. Returns false only
// without a navigator, and true otherwise to say that the back press is dealt with.
bool SwitchAccountScreen::backPressed()
{
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) return false;
    const QString settings = QString::fromLatin1(SettingScreen::kRouteName);
    const QList<RoutePtr> routes = navigator->routes();
    // Compared by address in the predicate, so that the bottom route stops the popping whatever
    // its name. `routes` holds shared pointers and keeps that route valid meanwhile.
    const Route *first = routes.isEmpty() ? nullptr : routes.first().get();
    navigator->popUntil([&settings, first](const Route &route) {
        return route.name() == settings || route.name() == QLatin1String("/home") || &route == first;
    });
    const RoutePtr top = navigator->currentRoute();
    // Leaving always shows the settings.
    if (!top || top->name() != settings) spawn(navigator->pushNamed(settings));
    return true;
}

// --- overlay ---

SwitchAccountContainer::SwitchAccountContainer(QString routeName, AppBarAccount *account, QWidget *parent)
    : QWidget(parent)
    , m_routeName(std::move(routeName))
    , m_account(account)
    , m_bloc(std::make_unique<SwitchAccountBloc>())
{
    setObjectName(QStringLiteral("kxSwitchAccountContainer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingView(SizeConfig::iconLarge - 2 * SizeConfig::gapSmall, 0, 0, this);
    column->addWidget(m_loading, 0, Qt::AlignHCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("kxSwitchAccountAvatars"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the wheel scrolls a long column
    // Exactly one disc wide; with both scroll bars off nothing takes width from the avatars.
    m_scroll->setFixedWidth(2 * kSwitchAvatarRadius);
    auto *inner = new QWidget(m_scroll);
    inner->setObjectName(QStringLiteral("kxSwitchAccountAvatarList"));
    m_avatars = new QVBoxLayout(inner);
    m_avatars->setContentsMargins(0, SizeConfig::gapTiny, 0, SizeConfig::gapTiny);
    m_avatars->setSpacing(SizeConfig::gapSmall);
    m_scroll->setWidget(inner);
    column->addWidget(m_scroll);
    m_errorText = new QLabel(this);
    m_errorText->setObjectName(QStringLiteral("kxSwitchAccountError"));
    // The text comes from an exception, and plain format keeps any markup in it from being
    // interpreted.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setFixedWidth(SizeConfig::dialogMinWidth - 2 * SizeConfig::gapDialog);
    m_errorText->hide();
    column->addWidget(m_errorText, 0, Qt::AlignHCenter);
    m_add = switchAddButton("kxSwitchAccountOverlayAdd", this, Qt::white);
    m_add->setFixedSize(2 * kSwitchAvatarRadius, 2 * kSwitchAvatarRadius);
    connect(m_add, &QToolButton::clicked, this, [this] { addAccount(); });

    // The callback holds a QPointer, so an emission that comes after this view is gone does
    // nothing.
    m_bloc->stream().subscribe([self = QPointer<SwitchAccountContainer>(this)](const bool &) {
        if (self) self->rebuild();
    });
    // Run once before loading, so that the add button is in the column and the height is set from
    // the start.
    rebuild();
    spawn(this, load());
}

// m_bloc is not null even after a switch has begun, because doSwitch() puts a new one in place of
// the one it takes.
SwitchAccountContainer::~SwitchAccountContainer() { m_bloc->dispose(); }

QWidget *SwitchAccountContainer::avatarOf(const QString &accountId) const
{
    return findChild<QWidget *>(QStringLiteral("kxSwitchAccountAvatar:") + accountId);
}

// Works like the page's load(), except that the error text is kept in m_error and shown inside the
// column instead of in an alert.
QCoro::Task<> SwitchAccountContainer::load()
{
    QPointer<SwitchAccountContainer> self(this);
    QString error;
    try {
        co_await m_bloc->loadSwitchEnabledAccount();
    } catch (...) {
        // An unreadable answer leaves the holder loading: its text shows instead.
        error = exceptionText(std::current_exception(), kSwitchErrorLength);
    }
    if (!self) co_return;
    if (!error.isEmpty()) Utils::logError(QStringLiteral("SwitchAccountContainer: ") + error);
    // Set on success too: an empty text clears an earlier error and lets the avatars show.
    self->m_error = error;
    self->rebuild();
}

void SwitchAccountContainer::rebuild()
{
    const bool failed = !m_error.isEmpty();
    // An error overrides a stream that still says loading, and the value is read only while the
    // stream is open.
    const bool loading = !failed && !m_bloc->stream().isClosed() && m_bloc->stream().value();
    m_loading->setVisible(loading);
    m_scroll->setVisible(!loading && !failed);
    m_errorText->setVisible(failed);
    m_errorText->setText(m_error);
    const auto auth = m_bloc->authAccount();
    m_shown = SwitchAccountPlan::accounts(m_bloc->owningAccounts(), m_bloc->sharedAccounts(),
                                          auth ? auth->objectID : QString(), switchCurrentId());
    // Empties the column but spares the add button, which is created once and put back at the end.
    while (QLayoutItem *item = m_avatars->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != m_add) w->deleteLater();
        delete item;
    }
    // The ring follows ownership by id rather than the entry's kind, since the person's main
    // account has the kind Main and would lose its ring if only Owned were tested.
    QStringList owned;
    for (const auto &a : m_bloc->owningAccounts()) owned << a->objectID;
    for (const SwitchAccountPlan::Entry &entry : m_shown) {
        // 24 - 2 - 1 = 21, which leaves room for the ring and a gap of 1 inside the disc.
        auto *avatar = new ObjectAvatar(entry.account, kSwitchAvatarRadius - kSwitchRingWidth - 1, false);
        avatar->setCustomTap(true);
        // The whole disc, ring included, is the tap target.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        const std::shared_ptr<ObjectModel> account = entry.account;
        auto *disc = new SwitchAccountDisc(avatar, owned.contains(account->objectID));
        disc->setObjectName(QStringLiteral("kxSwitchAccountAvatar:") + account->objectID);
        // Carries the account's id to eventFilter(), which also uses its presence to tell a disc
        // from the window it watches.
        disc->setProperty("kxAccountId", account->objectID);
        disc->setCursor(Qt::PointingHandCursor);
        disc->installEventFilter(this);
        m_avatars->addWidget(disc, 0, Qt::AlignHCenter);
    }
    m_avatars->addWidget(m_add, 0, Qt::AlignHCenter);
    // The number of discs may have changed, so the height has to be worked out again.
    fitHeight();
}

// Sets the height of the scroll area and then lets the enclosing widgets shrink or grow with it.
// Called after each rebuild, on show and when the window is resized.
void SwitchAccountContainer::fitHeight()
{
    // As high as the avatars and the add button, at most the window less 100.
    const int most = std::max(0, (window() ? window()->height() : 500) - 100);
    const QMargins margins = m_avatars->contentsMargins();
    // Counts the add button as one more item: three avatars make four items of 48 plus spacing. In
    // a window 700 high the result is capped at 600 and the rest is reached by scrolling.
    const int content =
        m_avatars->count() * (2 * kSwitchAvatarRadius + m_avatars->spacing()) + margins.top() + margins.bottom();
    m_scroll->setFixedHeight(std::min(content, most));
    adjustSize();
    // Adjusted from the inside out, since each widget takes its size from the one it holds.
    if (parentWidget()) parentWidget()->adjustSize();
    if (QWidget *pill = parentWidget() ? parentWidget()->parentWidget() : nullptr) pill->adjustSize();
}

// False for an account without a disc, as the cast of a null pointer gives null.
bool SwitchAccountContainer::isRinged(const QString &accountId) const
{
    const auto *disc = dynamic_cast<const SwitchAccountDisc *>(avatarOf(accountId));
    return disc && disc->ringed();
}

// The real window is certain only once the view is shown, so the resize filter is installed here
// and moved if the view turns up in another window.
void SwitchAccountContainer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWidget *top = window(); top && top != m_watched) {
        if (m_watched) m_watched->removeEventFilter(this);
        m_watched = top;
        top->installEventFilter(this);
    }
    fitHeight();
}

bool SwitchAccountContainer::eventFilter(QObject *watched, QEvent *event)
{
    // The column's cap follows the window's height.
    if (watched == m_watched && event->type() == QEvent::Resize) fitHeight();
    // Discs are plain widgets without a click signal, so a tap is recognised from the mouse
    // release.
    if (event->type() == QEvent::MouseButtonRelease && watched->property("kxAccountId").isValid()) {
        const auto *release = static_cast<QMouseEvent *>(event);
        const auto *disc = static_cast<QWidget *>(watched);
        const QString id = watched->property("kxAccountId").toString();
        // The position is relative to the disc, so a press that is dragged off it and released
        // elsewhere is dropped, as with a button.
        if (release->button() == Qt::LeftButton && disc->rect().contains(release->position().toPoint()))
            for (const SwitchAccountPlan::Entry &entry : std::as_const(m_shown))
                if (entry.account->objectID == id) {
                    // Returns at once, so the loop does not go on over m_shown after the switch
                    // has been started.
                    switchTo(entry.account);
                    return true;
                }
    }
    return QWidget::eventFilter(watched, event);
}

// Unlike the page, the column asks no confirmation: a tap on a disc is enough.
void SwitchAccountContainer::switchTo(const std::shared_ptr<ObjectModel> &account)
{
    if (!account) return;
    spawn(this, doSwitch(account));
}

// Copies the route, navigator and button out of the members first, because showing the progress
// layer can destroy this view while the coroutine still runs. After that point it works on its
// locals only.
QCoro::Task<> SwitchAccountContainer::doSwitch(std::shared_ptr<ObjectModel> account)
{
    QPointer<SwitchAccountContainer> self(this);
    const QString route = m_routeName;
    Navigator *navigator = Registry::instance().navigator();
    if (!navigator) navigator = Registry::instance().navigatorOf(this);
    // The navigator may go away during the wait; the pointer is then null and switchReplaceStack()
    // does nothing.
    QPointer<Navigator> keep(navigator);
    QPointer<AppBarAccount> button(m_account);
    // The account button's progress layer replaces the overlay (and this view).
    std::unique_ptr<SwitchAccountBloc> bloc = std::move(m_bloc);
    // The running switch owns the old bloc, so it outlives the view; the new one keeps m_bloc
    // valid for rebuild() and the destructor.
    m_bloc = std::make_unique<SwitchAccountBloc>();
    if (button) button->showOverlayLoading();
    const QString id = account->objectID;
    // A failure is held back until the button's layer has been taken down, then thrown on to
    // whoever runs the task.
    std::exception_ptr failure;
    try {
        co_await bloc->switchAccount(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Skipped with the stack replacement when the switch failed, so the person stays on the
        // current route.
        Registry::instance().bus().notifyAvatarChanged(account);
        switchReplaceStack(keep, route);
    }
    // The button stays with the window's frame: its layer would outlive
    // the switch and take every click.
    if (button) button->hideOverlay();
    if (failure) std::rethrow_exception(failure);
}

// Hiding the overlay can destroy this view, so the button and the dialog's context are fetched
// beforehand and no member is used afterwards. The dialog is spawned without this view for the
// same reason.
void SwitchAccountContainer::addAccount()
{
    QPointer<AppBarAccount> account = m_account;
    QWidget *context = Registry::instance().context();
    if (account) account->hideOverlay();
    spawn(AddBusinessScreen::showDialog(context));
}

} // namespace kx
