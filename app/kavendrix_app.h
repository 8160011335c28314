#pragma once
// The app's start-up and the root of its user interface. appMain() brings the
// process up in a fixed order and puts the root screen KavendrixApp into the
// engine's view. The root starts and stops the process-wide watchers (the
// live location once home opens, with its indicator while it runs), turns
// the window's life (minimised or hidden, shown again, quitting) into the
// app's lifecycle, and builds the shell: theme, translations, the app's
// navigator with its route table and history, and the update dialog. It
// puts itself and its navigator into the registry while it exists.
#include "app_shell.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace kx {

class ApplicationBloc;
struct ApplicationState;
class ConnectivityService;
class KxConnectivity;
class Navigator;
class NavigatorObserver;
class UpdaterScreen;
enum class AppLifecycleState;

// Process-wide HTTP and WebSocket client settings: normal certificate
// verification for every client the app makes.
struct MyHttpOverrides {
    static void install();
};

// The start-up steps, inside the root zone. Returns the engine's view at
// once; the root screen goes into it when the local store is ready.
QWidget *appMain(const QString &dataPath);

class KavendrixApp : public QWidget, public AppShell {
    Q_OBJECT
public:
    // `connectivity`: the device's connectivity service (not owned); null
    // uses the real one.
    explicit KavendrixApp(ConnectivityService *connectivity = nullptr, QWidget *parent = nullptr);
    ~KavendrixApp() override;

    // The root while it exists.
    static KavendrixApp *instance();
    // A deprecated language subtag's preferred value ("iw" -> "he").
    static QString canonicalLanguageCode(const QString &code);
    // The application state holder above `context` (the root's).
    static ApplicationBloc *applicationBlocOf(const QWidget *context);

    ApplicationBloc &bloc() const { return *m_bloc; }
    ApplicationBloc *applicationBloc() override { return m_bloc.get(); }
    void setLocale(QWidget *context, const QString &languageCode) override;
    Navigator *navigator() const { return m_navigator; }
    UpdaterScreen *updater() const { return m_updater; }
    KxConnectivity &connectivity() const { return *m_connectivity; }
    // The language the shell shows.
    const QString &languageCode() const { return m_language; }

    // The lifecycle observer: called with every change of the app's lifecycle.
    void didChangeAppLifecycleState(AppLifecycleState state);

Q_SIGNALS:
    // The user closed the app from the forced update; the engine's entry
    // ends the event loop.
    void quitRequested();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onState(const ApplicationState &state);
    void applySettings();
    void applyLanguage(const QString &language);
    void watchWindow();
    void windowMayHaveChanged(QEvent::Type type);

    std::unique_ptr<KxConnectivity> m_connectivity;
    std::unique_ptr<ApplicationBloc> m_bloc;
    Navigator *m_navigator = nullptr;
    UpdaterScreen *m_updater = nullptr; // a child while shown
    std::unique_ptr<NavigatorObserver> m_homeWatch;
    std::unique_ptr<NavigatorObserver> m_firstPageWatch;
    QPointer<QWidget> m_watched;
    QString m_theme;
    QString m_language;
    bool m_away = false;
};

} // namespace kx
