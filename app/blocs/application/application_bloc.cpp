/*
 * Reacts to app-wide events: the first load, lifecycle changes, a language change and sign-out.
 * When online, the first load fetches the configuration and then opens the socket; the update
 * check that follows decides between a RequireUpdate and a ConfigLoaded state. Lifecycle changes
 * and sign-out emit no state but work on what the registry and Data share, and sign-out ends by
 * sending the navigator to the sign-up route.
 */
#include "blocs/application/application_bloc.h"
#include "registry.h"

#include "blocs/application/app_services.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "helpers/storage_helper.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/clock.h"
#include "platform/navigator.h"
#include "providers/api/general_api.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/ws_channel.h"
#include "root_zone.h"
#include "spawn.h"
#include "services/hive_service.h"

#include <QDebug>
#include <QRegularExpression>

namespace kx {
namespace {

// 10 s after a resume: a WebSocket silent for longer than 1200 s is reset.
QCoro::Task<> checkSilenceAfterResume(const QObject *context)
{
    const bool passed = co_await delay(std::chrono::seconds(ApplicationBloc::kResumeCheckSeconds), context);
    // The wait reports false when it was cut short because its context went away; the channel is
    // then left alone.
    if (!passed) co_return;
    WsChannel &channel = Registry::instance().channel();
    const qint64 silent = channel.latestMessageReceivedFromNow();
    // Silence is measured after the wait, so a message that arrives within the ten seconds keeps
    // the socket. The bound is strict: 1200 s of silence passes, 1201 s resets.
    if (silent > ApplicationBloc::kSilentSeconds) {
        Utils::logScreen(QStringLiteral("didChangeAppLifecycleState with timeRange: ") + QString::number(silent), 4);
        channel.reset();
    }
}

} // namespace

QString appLifecycleStateName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed: return QStringLiteral("resumed");
    case AppLifecycleState::inactive: return QStringLiteral("inactive");
    case AppLifecycleState::hidden: return QStringLiteral("hidden");
    case AppLifecycleState::paused: return QStringLiteral("paused");
    case AppLifecycleState::detached: return QStringLiteral("detached");
    }
    return {};
}

QString appLifecycleStateFullName(AppLifecycleState state)
{
    return QStringLiteral("AppLifecycleState.") + appLifecycleStateName(state);
}

ApplicationState ApplicationState::configLoaded(QString locale, QStringList supportedLocales, QString theme)
{
    // Fields of the other kinds keep their defaults, so operator== finds two ConfigLoaded states
    // equal as soon as the three values given here match.
    ApplicationState s;
    s.kind = Kind::ConfigLoaded;
    s.locale = std::move(locale);
    s.supportedLocales = std::move(supportedLocales);
    s.theme = std::move(theme);
    return s;
}

ApplicationState ApplicationState::requireUpdate(bool force, bool optional)
{
    ApplicationState s;
    s.kind = Kind::RequireUpdate;
    s.force = force;
    s.optional = optional;
    return s;
}

ApplicationState ApplicationState::changeLanguage(QString locale)
{
    ApplicationState s;
    s.kind = Kind::ChangeLanguage;
    s.locale = std::move(locale);
    return s;
}

ApplicationBloc::ApplicationBloc()
    : Bloc(ApplicationState::start())
{
    on<ApplicationInitialEvent>(
        [this](const ApplicationInitialEvent &, Emit out) { return onInitial(std::move(out)); });
    on<ApplicationChangeLifecycleEvent>([this](const ApplicationChangeLifecycleEvent &e, Emit) -> QCoro::Task<> {
        try {
            co_await onLifecycle(e.state);
        } catch (...) {
            // onLifecycle has no catch of its own, so what its shutdown steps throw is reported
            // here instead of leaving the handler.
            RootZone::report(std::current_exception());
        }
    });
    onSync<ApplicationChangeLanguageEvent>([](const ApplicationChangeLanguageEvent &e, Emit out) {
        out(ApplicationState::changeLanguage(e.languageCode));
    });
    on<ApplicationSignOutEvent>(
        [this](const ApplicationSignOutEvent &e, Emit) { return onSignOut(e.isMainAccount, e.context); });
}

QCoro::Task<> ApplicationBloc::onInitial(Emit out)
{
    try {
        // Offline, both the configuration request and the socket are skipped, and the update check
        // below works with what Config already holds.
        if (KxConnectivity::isOnline()) {
            // A failed request, or an answer the configuration cannot take,
            // leaves the configuration as it is and the load goes on.
            co_await GeneralAPI::instance().loadServerConfig();
            Registry::instance().channel().connect(false);
        }
    } catch (...) {
        RootZone::report(std::current_exception());
        co_return;
    }
    const UpdateAppInfo update = co_await isForceUpdateApp();
    // Either kind of update ends the first load here, so one run emits RequireUpdate or
    // ConfigLoaded but not both.
    if (update.force || update.optional) {
        out(ApplicationState::requireUpdate(update.force, update.optional));
        co_return;
    }
    const auto &settings = Data::userSettings();
    out(ApplicationState::configLoaded(settings->language, Config::supportedLocales,
                                       AppTheme::getThemeData(settings->theme).name));
}

QCoro::Task<> ApplicationBloc::onLifecycle(AppLifecycleState state)
{
    Utils::logScreen(QStringLiteral("didChangeAppLifecycleState ") + appLifecycleStateFullName(state), 1);
    switch (state) {
    case AppLifecycleState::detached: {
        // An account switch is in force: the sign-in's own token goes back
        // and is registered for notifications again.
        auto &auth = *Data::authInfo();
        if (auth.token != auth.tokenSignIn) {
            auth.token = auth.tokenSignIn;
            spawn(GeneralAPI::instance().updateNotificationToken());
        }
        // closeLocation stores the sharing switch as off, so it has to finish before closeAtExit
        // shuts local storage.
        co_await Registry::instance().appServices().closeLocation();
        co_await HiveService::closeAtExit();
        co_return;
    }
    case AppLifecycleState::resumed:
        Registry::instance().channel().sendWelcomeMsg(appLifecycleStateName(state));
        Data::appInForeground() = true;
        // Spawned, so the lifecycle handler returns at once instead of being held for the ten
        // seconds of the check.
        if (KxConnectivity::isOnline()) spawn(checkSilenceAfterResume(&m_waits));
        // A pending push message or accepted system call would be acted on
        // here; the desktop has neither.
        co_return;
    case AppLifecycleState::paused:
        Registry::instance().channel().sendWelcomeMsg(appLifecycleStateName(state));
        Data::appInForeground() = false;
        co_return;
    case AppLifecycleState::inactive:
    // These two flip the foreground flag without telling the server, unlike paused and resumed,
    // which also send it the state's name.
    case AppLifecycleState::hidden: Data::appInForeground() = false; co_return;
    }
}

// The order matters: what needs the leaving user's settings or token runs first, then the socket
// closes, then stored and in-memory data goes. The move to the sign-up route stands outside this
// first try, so it is attempted even when an earlier step threw.
QCoro::Task<> ApplicationBloc::onSignOut(bool isMainAccount, QPointer<QWidget> context)
{
    try {
        AppServices &h = Registry::instance().appServices();
        // Nothing of the leaving user is shared any more.
        co_await h.closeLocation();
        // The language and the accepted terms outlive the sign-out.
        co_await h.setAppLanguage(Data::userSettings()->language);
        co_await h.setUserAgreement();
        // Started with the current token, before it is cleared below.
        if (!isMainAccount) {
            // Has its own try so that a sign-out request that cannot be started does not skip the
            // clearing below.
            try {
                h.userSignOut();
            } catch (...) {
                RootZone::report(std::current_exception());
            }
        }
        // Closed ahead of the clearing, so that no message comes in over this socket while the
        // user's data is being removed.
        Registry::instance().channel().close();
        co_await h.clearApplicationData();
        Data::authInfo()->empty();
        Data::clear();
        // No push token to delete on the desktop.
        co_await StorageHelper::remove();
    } catch (...) {
        RootZone::report(std::current_exception());
    }
    // The awaits above give the widget time to be destroyed; the QPointer then yields null instead
    // of a dangling pointer.
    Navigator *navigator = Registry::instance().navigatorOf(context.data());
    if (!navigator) co_return;
    try {
        spawn(navigator, navigator->pushNamedAndRemoveUntil(QStringLiteral("/signup"), {}));
    } catch (...) {
        RootZone::report(std::current_exception());
    }
}

SemVer ApplicationBloc::parseVersion(const QString &text)
{
    if (text.trimmed().isEmpty()) throw KxException(QStringLiteral("Cannot parse empty string into version"));
    // Three groups are captured: numbers, pre-release and build. "2.5.17-rc.1+4" gives 2, 5 and
    // 17, the pre-release parts "rc" and "1", and the build part "4".
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([\d.]+)(?:-([0-9A-Za-z\-.]+))?(?:\+([0-9A-Za-z\-.]+))?$)"));
    const auto match = pattern.match(text);
    const QString bad = QStringLiteral("Not a properly formatted version string");
    if (!match.hasMatch()) throw KxException(bad);
    const QStringList parts = match.captured(1).split(QLatin1Char('.'));
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) throw KxException(bad);
    }
    SemVer v;
    v.major = numbers[0];
    v.minor = numbers[1];
    v.patch = numbers[2];
    if (!match.captured(2).isEmpty()) v.preRelease = match.captured(2).split(QLatin1Char('.'));
    if (!match.captured(3).isEmpty()) v.build = match.captured(3).split(QLatin1Char('.'));
    return v;
}

UpdateAppInfo ApplicationBloc::decideUpdate(const QString &current, const QString &minimum, const QString &latest)
{
    // All three texts are parsed before anything is compared, so an unreadable latest version
    // throws even when the minimum alone would settle the answer.
    const SemVer now = parseVersion(current);
    const SemVer least = parseVersion(minimum);
    const SemVer newest = parseVersion(latest);
    UpdateAppInfo info;
    info.force = least > now;
    // A forced update hides the optional one. Running 2.5.17 with minimum 2.6.0 and latest 2.7.0
    // gives force alone; with minimum 2.0.0 and latest 2.6.0 it gives optional alone.
    info.optional = !info.force && now < newest;
    return info;
}

QCoro::Task<UpdateAppInfo> ApplicationBloc::isForceUpdateApp()
{
    // Without update information the check ends before the package details are copied into Config,
    // so those keep their earlier values.
    if (Config::appUpdateInfo.isEmpty()) co_return UpdateAppInfo{};
    try {
        const PackageInfo package = Registry::instance().appServices().packageInfo();
        Config::clientVersion = package.version + QLatin1Char('+') + package.buildNumber;
        Config::appName = package.appName;
        Config::packageName = package.packageName;

        const MessengerUpdateInfo info = MessengerUpdateInfo::fromJsonString(Config::appUpdateInfo);
        // Every desktop reads the Windows entries of the update information.
        const QString minimum = Config::isDesktop() ? info.windowsMinimumVersion : info.getMinimumVersion();
        const QString latest = Config::isDesktop() ? info.windowsLatestVersion : info.getLatestVersion();
        co_return decideUpdate(Config::clientVersion, minimum, latest);
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("<<<<<_isForceUpdateApp():  >>>>>.Version.parse error: ")
                                 + QString::fromUtf8(e.what());
    }
    // Reached after a caught error, such as update information or a version text that cannot be
    // parsed: start-up goes on as if there were no update.
    co_return UpdateAppInfo{};
}

} // namespace kx
