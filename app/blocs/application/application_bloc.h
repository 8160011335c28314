#pragma once
// The app-level state holder: one for the life of the process, made by the
// app shell. It runs the first load (server configuration, WebSocket, update
// check), follows the app's lifecycle and language, and signs out.
#include "platform/bloc.h"
#include "platform/semver.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace kx {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// "paused"; appLifecycleStateFullName gives "AppLifecycleState.paused".
QString appLifecycleStateName(AppLifecycleState state);
QString appLifecycleStateFullName(AppLifecycleState state);

struct ApplicationEvent {};
struct ApplicationInitialEvent : ApplicationEvent {};
struct ApplicationChangeLifecycleEvent : ApplicationEvent {
    AppLifecycleState state = AppLifecycleState::resumed;
};
struct ApplicationChangeLanguageEvent : ApplicationEvent {
    QString languageCode;
};
struct ApplicationSignOutEvent : ApplicationEvent {
    bool isMainAccount = false;
    QPointer<QWidget> context; // where to navigate from; the global navigator when gone
};

struct ApplicationState {
    enum class Kind { Start, ConfigLoaded, RequireUpdate, ChangeLanguage };
    Kind kind = Kind::Start;
    QString locale;               // ConfigLoaded, ChangeLanguage
    QStringList supportedLocales; // ConfigLoaded
    QString theme;                // ConfigLoaded: the theme's name
    bool force = false;           // RequireUpdate
    bool optional = false;        // RequireUpdate

    static ApplicationState start() { return {}; }
    static ApplicationState configLoaded(QString locale, QStringList supportedLocales, QString theme);
    static ApplicationState requireUpdate(bool force, bool optional);
    static ApplicationState changeLanguage(QString locale);

    bool operator==(const ApplicationState &o) const
    {
        return kind == o.kind && locale == o.locale && supportedLocales == o.supportedLocales && theme == o.theme
               && force == o.force && optional == o.optional;
    }
};

// At most one of the two is true.
struct UpdateAppInfo {
    bool force = false;
    bool optional = false;
    bool operator==(const UpdateAppInfo &o) const { return force == o.force && optional == o.optional; }
};

class ApplicationBloc : public Bloc<ApplicationEvent, ApplicationState> {
public:
    // Seconds after a resume at which the WebSocket is looked at, and the
    // silence after which it is reset then.
    static constexpr int kResumeCheckSeconds = 10;
    static constexpr qint64 kSilentSeconds = 1200;

    ApplicationBloc();

    // The update check: never fails, a failure gives no update.
    static QCoro::Task<UpdateAppInfo> isForceUpdateApp();
    // The decision for three version texts; throws KxException on a text
    // that is not a version.
    static UpdateAppInfo decideUpdate(const QString &current, const QString &minimum, const QString &latest);
    // A version text: digits and dots (minor and patch default to 0), then
    // optional "-pre.release" and "+build". Throws KxException with "Cannot
    // parse empty string into version" or "Not a properly formatted version
    // string".
    static SemVer parseVersion(const QString &text);

private:
    QCoro::Task<> onInitial(Emit out);
    QCoro::Task<> onLifecycle(AppLifecycleState state);
    QCoro::Task<> onSignOut(bool isMainAccount, QPointer<QWidget> context);

    // The context of the resume check's wait: going with the bloc, it ends it.
    QObject m_waits;
};

} // namespace kx
