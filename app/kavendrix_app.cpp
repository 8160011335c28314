#include "kavendrix_app.h"
#include "app_routes.h"
#include "registry.h"

#include "blocs/application/app_services.h"
#include "blocs/application/application_bloc.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "helpers/file_cache_manager.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/asset_bundle.h"
#include "platform/first_frame.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/api/api_provider.h"
#include "providers/call/call_provider.h"
#include "providers/kx_connectivity.h"
#include "providers/live_location.h"
#include "providers/ws/ws_channel.h"
#include "root_zone.h"
#include "spawn.h"
#include "services/dynamic_links.h"
#include "services/hive_service.h"
#include "services/listen_sharing_intent.h"
#include "views/widgets/pickers/object_pickers.h"
#include "views/widgets/pickers/recent_file_pickers.h"
#include "views/screens/call/call_screens.h"
#include "views/screen.h"
#include "views/screens/updater_screen.h"
#include "views/window_frame.h"
#include "views/widgets/others/error_view.h"
#include "views/widgets/avatar/avatar_images.h"
#include "views/widgets/map/live_location_indicator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {
namespace {

QPointer<KavendrixApp> &currentApp()
{
    static QPointer<KavendrixApp> root;
    return root;
}

// The window and the root go first, the event loop ends after: its quit is
// held until the channel has stopped and the stores are closed, so the
// frames taken before the end are written and nothing is cut off midway.
class QuitAfterStoresClose final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || m_closed) return false;
        if (!m_closing) {
            m_closing = true;
            spawn(this, closeThenQuit(this));
        }
        return true;
    }

private:
    static QCoro::Task<> closeThenQuit(QPointer<QuitAfterStoresClose> self)
    {
        co_await HiveService::closeAtExit();
        if (!self) co_return;
        self->m_closed = true;
        QCoreApplication::quit();
    }

    bool m_closing = false;
    bool m_closed = false;
};

// A page whose screen failed to build: the failure in a plain page.
QWidget *errorPage(const QString &failure)
{
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("kxErrorPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new ErrorView(failure, page));
    return page;
}

QWidget *buildRoute(const RouteSettings &settings)
{
    try {
        return AppRoutes::onGenerateRoute(settings);
    } catch (const std::exception &e) {
        return errorPage(QString::fromUtf8(e.what()));
    }
}

// Home opening means a user is signed in: live-location sharing resumes
// from its stored switch then, once the first page is on screen (starting
// the position source loads the positioning plug-ins).
class HomeWatch final : public NavigatorObserver {
public:
    explicit HomeWatch(QObject *context)
        : m_context(context)
    {}
    void didPush(const RoutePtr &route, const RoutePtr &) override { seen(route); }
    void didReplace(const RoutePtr &newRoute, const RoutePtr &) override { seen(newRoute); }

private:
    void seen(const RoutePtr &route)
    {
        if (!route || route->name() != QLatin1String("/home")) return;
        // App links and the shares the app was started with go first.
        spawn(m_context, DynamicLinks::instance().handleDynamicLinks());
        ListenSharingIntent::instance().handleInitialSharing();
        spawn(m_context, initializeLocation());
    }
    static QCoro::Task<> initializeLocation()
    {
        co_await FirstFrame::opened();
        co_await Registry::instance().appServices().initializeLocation();
    }
    QObject *m_context;
};

// Opens the start-up gate once the first page after the splash has painted:
// the network starts after the user sees that page, not before.
class FirstPageWatch final : public QObject, public NavigatorObserver {
public:
    void didPush(const RoutePtr &route, const RoutePtr &) override { seen(route); }
    void didReplace(const RoutePtr &newRoute, const RoutePtr &) override { seen(newRoute); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            watched->removeEventFilter(this);
            // Queued: the frame is flushed by the time the gate opens.
            QTimer::singleShot(0, this, [] { FirstFrame::open(); });
        }
        return false;
    }

    // Until the first page is made, and while it is shown and yet to paint,
    // its frame is still to come.
    bool frameComing() const
    {
        if (m_painted) return false;
        if (!m_page) return true;
        const QWidget *window = m_page->window();
        return window->isVisible() && !window->isMinimized();
    }

private:
    void seen(const RoutePtr &route)
    {
        if (m_painted || FirstFrame::isOpen() || !route || route->name() == QLatin1String("/")) return;
        if (m_page) m_page->removeEventFilter(this);
        m_page = route->widget();
        if (m_page) m_page->installEventFilter(this);
    }
    QPointer<QWidget> m_page;
    bool m_painted = false;
};

} // namespace

void MyHttpOverrides::install()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(conf);
}

QWidget *appMain(const QString &dataPath)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("kavendrixRoot"));
    view->setWindowTitle(QStringLiteral("kavendrix"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The services hold sockets that must close while the application
    // object still exists, not from a static destructor after it.
    static const bool teardownAdded = [] {
        qAddPostRoutine([] {
            Registry::reset();
            AvatarImages::reset();
            FileCacheManager::reset();
        });
        auto *app = QCoreApplication::instance();
        app->installEventFilter(new QuitAfterStoresClose(app));
        return true;
    }();
    Q_UNUSED(teardownAdded);

    spawn(view, [](QPointer<QWidget> view, QString dataPath) -> QCoro::Task<> {
        // The TLS backend loads with the rest of the network, after the
        // first page is on screen.
        FirstFrame::arm(&MyHttpOverrides::install);
        if (!dataPath.isEmpty()) AssetBundle::setDataPath(dataPath);
        Config::loadEnvironmentVariables();
        Registry::wire();
        co_await HiveService::registerHive();
        // Push messaging and crash reporting exist on phones only; the
        // desktop starts without both.
        if (!view) co_return;
        auto *root = new KavendrixApp(nullptr, view);
        QObject::connect(root, &KavendrixApp::quitRequested, qApp, [] { QCoreApplication::exit(0); });
        view->layout()->addWidget(root);
    }(view, dataPath));
    return view;
}

KavendrixApp::KavendrixApp(ConnectivityService *connectivity, QWidget *parent)
    : QWidget(parent)
    , m_connectivity(std::make_unique<KxConnectivity>(connectivity))
{
    setObjectName(QStringLiteral("kxKavendrixApp"));
    setWindowTitle(QStringLiteral("kavendrix"));
    currentApp() = this;

    // Root start.
    // The platform's network watch loads a plugin: after the first page.
    spawn(this, [](QPointer<KxConnectivity> connectivity) -> QCoro::Task<> {
        co_await FirstFrame::opened();
        if (connectivity) co_await connectivity->initialize();
    }(m_connectivity.get()));
    AppServices &h = Registry::instance().appServices();
    RootZone::run([&] { h.registerLocalNotification(); });
    RootZone::run([&] { h.registerSharingIntent(); });
    RootZone::run([&] { h.initializeCallKit(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { didChangeAppLifecycleState(AppLifecycleState::detached); });

    // The shell. The icon fonts are added before any text is measured:
    // adding a font drops every font loaded so far.
    IconFont::ensureLoaded();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(this);
    layout->addWidget(m_navigator);
    m_navigator->setRouteFactory(buildRoute);
    // The window's frame: made with the first framed page, then kept.
    WindowFrame::install(m_navigator);
    m_navigator->addObserver(&NavigatorHistory::instance());
    m_homeWatch = std::make_unique<HomeWatch>(this);
    m_navigator->addObserver(m_homeWatch.get());
    if (!FirstFrame::isOpen()) {
        auto watch = std::make_unique<FirstPageWatch>();
        FirstFrame::setFrameComing(
            [page = QPointer<FirstPageWatch>(watch.get())] { return page && page->frameComing(); });
        m_firstPageWatch = std::move(watch);
        m_navigator->addObserver(m_firstPageWatch.get());
    }
    Registry::instance().setNavigator(m_navigator);
    Registry::instance().setShell(this);
    // Picks start with the stored files; objects are picked in their own dialog.
    static DesktopRecentFiles recentFiles;
    static DesktopObjectPicker objectPicker;
    Registry::instance().setRecentFiles(&recentFiles);
    Registry::instance().setObjectPicker(&objectPicker);
    // Whenever the position is shared, the window says so.
    connect(&LiveLocation::instance(), &LiveLocation::sharingChanged, this, [this](bool sharing) {
        if (sharing) LiveLocationIndicator::attach(window());
    });
    CallProvider::instance().setScreens(&NavigatorCallScreens::instance());
    // A token rejected before the navigator existed is acted on now.
    TokenRejectedSignOut::setHandler([] {
        ApplicationSignOutEvent signOut;
        signOut.isMainAccount = true;
        signOut.context = Registry::instance().context();
        if (ApplicationBloc *bloc = applicationBlocOf(signOut.context)) bloc->add(signOut);
    });

    applyLanguage(Data::userSettings()->language);
    // The stored settings arrive once the store is read, the server's later:
    // theme and language follow each.
    connect(&Data::instance(), &Data::settingsChanged, this, [this] { applySettings(); });
    m_bloc = std::make_unique<ApplicationBloc>();
    m_bloc->listen([this](const ApplicationState &state) { onState(state); });
    onState(m_bloc->state());
    spawn(m_navigator, m_navigator->pushNamed(QStringLiteral("/")));
    m_bloc->add(ApplicationInitialEvent{});
}

KavendrixApp::~KavendrixApp()
{
    // Root end.
    if (m_watched) m_watched->removeEventFilter(this);
    m_navigator->removeObserver(&NavigatorHistory::instance());
    m_navigator->removeObserver(m_homeWatch.get());
    if (m_firstPageWatch) m_navigator->removeObserver(m_firstPageWatch.get());
    if (Registry::instance().navigator() == m_navigator) {
        Registry::instance().setNavigator(nullptr);
        CallProvider::instance().setScreens(nullptr);
    }
    // The pages go before the stores flush: a write that completes in the
    // flush tells its listeners, and a page of a window being torn down
    // must not rebuild itself then.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    AppServices &h = Registry::instance().appServices();
    spawn(h.closeLocation());
    RootZone::run([&] { h.cancelSharingIntent(); });
    RootZone::run([&] { h.cancelLocalNotification(); });
    spawn(HiveService::closeAtExit());
    m_connectivity->dispose();

    m_bloc->close();
    TokenRejectedSignOut::setHandler({});
    if (&Registry::instance().shell() == this) Registry::instance().setShell(nullptr);
    if (currentApp() == this) currentApp() = nullptr;
}

KavendrixApp *KavendrixApp::instance() { return currentApp(); }

QString KavendrixApp::canonicalLanguageCode(const QString &code)
{
    static const QHash<QString, QString> deprecated{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return deprecated.value(code, code);
}

ApplicationBloc *KavendrixApp::applicationBlocOf(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *root = qobject_cast<const KavendrixApp *>(w)) return root->m_bloc.get();
    return currentApp() ? currentApp()->m_bloc.get() : nullptr;
}

void KavendrixApp::setLocale(QWidget *context, const QString &languageCode)
{
    QString inForce;
    if (auto l10n = KxLocalization::of(context))
        inForce = l10n->languageCode();
    else if (currentApp())
        inForce = currentApp()->m_language;
    if (canonicalLanguageCode(inForce) == languageCode) return;
    QWidget *from = Registry::instance().context();
    if (ApplicationBloc *bloc = applicationBlocOf(from ? from : context)) {
        ApplicationChangeLanguageEvent change;
        change.languageCode = languageCode;
        bloc->add(change);
    }
}

void KavendrixApp::onState(const ApplicationState &state)
{
    RootZone::run([&] {
        // Theme and language come from the settings at every state.
        applySettings();

        const bool update = state.kind == ApplicationState::Kind::RequireUpdate && (state.force || state.optional);
        // Only an answer of the update check takes the dialog away: a change
        // of language leaves a required update required.
        const bool noUpdate = state.kind == ApplicationState::Kind::ConfigLoaded
                              || (state.kind == ApplicationState::Kind::RequireUpdate && !update);
        if (update && !m_updater) {
            layout()->removeWidget(m_navigator);
            m_updater = new UpdaterScreen(m_navigator, state.force, this);
            connect(m_updater, &UpdaterScreen::closeAppRequested, this, &KavendrixApp::quitRequested);
            layout()->addWidget(m_updater);
            m_updater->show();
        } else if (noUpdate && m_updater) {
            QWidget *page = m_updater->takeChild();
            delete m_updater;
            m_updater = nullptr;
            page->setParent(this);
            layout()->addWidget(page);
            page->show();
        }
    });
}

void KavendrixApp::applySettings()
{
    const ThemeData &theme = AppTheme::getThemeData(Data::userSettings()->theme);
    if (theme.name != m_theme) {
        m_theme = theme.name;
        AppTheme::apply(theme);
    }
    applyLanguage(Data::userSettings()->language);
}

void KavendrixApp::applyLanguage(const QString &language)
{
    const QString code = KxLocalizationDelegate::isSupported(language) ? language : QStringLiteral("en");
    if (code == m_language) return;
    m_language = code;
    spawn(this, KxLocalizationDelegate::load(code), [this, code](auto loaded) {
        // A later change of language wins.
        if (m_language == code) KxLocalization::setCurrent(loaded);
    });
}

void KavendrixApp::didChangeAppLifecycleState(AppLifecycleState state)
{
    try {
        if (!Registry::instance().context()) return;
        ApplicationBloc *bloc = applicationBlocOf(Registry::instance().context());
        if (!bloc) return;
        ApplicationChangeLifecycleEvent change;
        change.state = state;
        bloc->add(change);
        if (state == AppLifecycleState::resumed && !KxConnectivity::isOnline()) m_connectivity->checkConnectivity();
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("didChangeAppLifecycleState ERROR: ") + QString::fromUtf8(e.what());
    }
}

bool KavendrixApp::event(QEvent *e)
{
    try {
        if (e->type() == QEvent::Show) watchWindow();
        return QWidget::event(e);
    } catch (...) {
        RootZone::report(std::current_exception());
        return true;
    }
}

// The window the root sits in tells the lifecycle: minimised or hidden is
// "paused", shown again is "resumed". Watched from the root's first showing
// on, so the start itself reports nothing.
void KavendrixApp::watchWindow()
{
    QWidget *w = window();
    if (w == m_watched) return;
    if (m_watched) m_watched->removeEventFilter(this);
    m_watched = w;
    w->installEventFilter(this);
}

bool KavendrixApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide || type == QEvent::Show || type == QEvent::WindowStateChange)
            RootZone::run([&] { windowMayHaveChanged(type); });
    }
    return QWidget::eventFilter(watched, event);
}

void KavendrixApp::windowMayHaveChanged(QEvent::Type type)
{
    bool away = m_away;
    if (type == QEvent::Hide)
        away = true;
    else if (type == QEvent::Show)
        away = m_watched->isMinimized();
    else
        away = m_watched->isMinimized() || !m_watched->isVisible();
    if (away == m_away) return;
    m_away = away;
    didChangeAppLifecycleState(away ? AppLifecycleState::paused : AppLifecycleState::resumed);
}

} // namespace kx
