#pragma once
// The stand-in server on loopback (TLS, verification on), a fake clock and a
// fake connectivity service, the local store and preferences in a temporary
// folder, and everything the app root touches reset afterwards.
#include "blocs/application/app_services.h"
#include "fixture_base.h"
#include "helpers/navigator_history.h"
#include "kavendrix_app.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/connectivity.h"
#include "platform/first_frame.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "platform/preferences.h"
#include "providers/api/api_result.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/ws_channel.h"
#include "root_zone.h"
#include "services/hive_service.h"
#include "registry.h"

#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <vector>

namespace kxtest {

using kx::Json;
using kx::testserver::TestServer;
using kx::testserver::WsServer;

// Records the addresses that passed the launcher's gate.
class RecordingLauncher : public kx::Launcher {
public:
    explicit RecordingLauncher(QStringList &opened)
        : m_opened(opened)
    {}

protected:
    bool launch(const QUrl &url) override
    {
        m_opened << url.toString();
        return true;
    }

private:
    QStringList &m_opened;
};

// The shell's services as a test scripts them: a restored identity, the
// lock switch, the running version; every call is recorded in order.
class ScriptedAppServices : public kx::AppServices {
public:
    std::optional<kx::PackageInfo> package; // else the built one
    std::optional<kx::AuthInfo> restore;    // what loadAuthenticateDataFromLocal puts into Data
    std::optional<QString> restoreTheme;    // and the stored settings' theme
    bool locked = false;                    // touchIdPinLockScreen
    QStringList steps;                      // "language vi", "agreement", "clear with token t", ...
    std::vector<bool> locks;                // setTouchIDPinLockScreen
    QStringList stored;                     // storageAuthenticate's country code and phone

    int count(const QString &prefix) const
    {
        int n = 0;
        for (const auto &s : steps) n += s.startsWith(prefix) ? 1 : 0;
        return n;
    }

    kx::PackageInfo packageInfo() override { return package ? *package : AppServices::packageInfo(); }
    QCoro::Task<> initializeLocation() override
    {
        steps << QStringLiteral("initialize location");
        co_return;
    }
    QCoro::Task<> closeLocation() override
    {
        steps << QStringLiteral("close location");
        co_return;
    }
    QCoro::Task<> setAppLanguage(QString language) override
    {
        steps << QStringLiteral("language ") + language;
        co_return;
    }
    QCoro::Task<> setUserAgreement() override
    {
        steps << QStringLiteral("agreement");
        co_return;
    }
    QCoro::Task<> clearApplicationData() override
    {
        steps << QStringLiteral("clear with token ") + kx::Data::authInfo()->token;
        co_return;
    }
    QCoro::Task<> loadAuthenticateDataFromLocal() override
    {
        if (restore) *kx::Data::authInfo() = *restore;
        if (restoreTheme) {
            auto settings = std::make_shared<kx::UserSetting>();
            settings->theme = *restoreTheme;
            kx::Data::setUserSettings(settings);
        }
        co_return;
    }
    QCoro::Task<> loadDataAfterSignIn() override
    {
        steps << QStringLiteral("load after sign-in");
        co_return;
    }
    bool touchIdPinLockScreen() override { return locked; }
    // Data takes the identity of the answer, as the data helper does.
    QCoro::Task<> storageAuthenticate(const kx::APIResult &result, QString countryCode, QString phone) override
    {
        stored << countryCode << phone;
        steps << QStringLiteral("store");
        const auto &auth = kx::Data::authInfo();
        auth->token = kx::json::readString(result.data, "AuthToken");
        auth->tokenSignIn = auth->token;
        auth->uid = kx::json::readString(result.data, "UserID");
        kx::Data::setUser(kx::ObjectModel::empty(auth->uid));
        co_return;
    }
    void setTouchIDPinLockScreen(bool on) override { locks.push_back(on); }
};

class AppFixture : public FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        registry().setAppServices(&app);
        kx::RootZone::setPrinter([this](const QString &line) { zoneReports << line; });
        useFakeClock(1765432100000LL);
        kx::Preferences::setFolder(temp.filePath(QStringLiteral("prefs")));
        kx::HiveService::configure({temp.filePath(QStringLiteral("documents")), {}, {}});

        startServer();
        kx::testserver::User me(QStringLiteral("0b1e1d2c-0000-4000-8000-0000000000a1"), QStringLiteral("Ann"));
        server->state().addUser(me);
        userId = me.id;
        token = server->state().issueToken(me.id);
        launcher = std::make_shared<RecordingLauncher>(opened);
        kx::Registry::instance().setLauncher(launcher.get());
    }

    void TearDown() override
    {
        // Work a test left waiting for the first frame ends while the services exist.
        kx::FirstFrame::open();
        QCoreApplication::processEvents();
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::NavigatorHistory::reset();
        kx::KxLocalization::reset();
        kx::TokenRejectedSignOut::reset();
        kx::Registry::instance().setLauncher(nullptr);
        kx::HiveService::reset();
        kx::KxConnectivity::reset();
        kx::Preferences::setFolder({});
        kx::RootZone::reset();
        FixtureBase::TearDown();
    }

    // The root in a window, as the host embeds the engine's view; shown
    // unless told otherwise.
    kx::KavendrixApp *startRoot(bool shown = true)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new kx::KavendrixApp(&network, window.get());
        QObject::connect(root, &kx::KavendrixApp::quitRequested, root, [this] { ++exits; });
        layout->addWidget(root);
        if (shown) window->show();
        QCoreApplication::processEvents();
        return root;
    }

    void signIn() { *kx::Data::authInfo() = signedIn(); }

    // Ann's identity as a sign-in leaves it.
    kx::AuthInfo signedIn() const
    {
        kx::AuthInfo auth = *kx::Data::authInfo();
        auth.token = token;
        auth.tokenSignIn = token;
        auth.uid = userId;
        return auth;
    }

    // The name of the route on top of the global navigator.
    QString topRoute() const
    {
        auto *nav = kx::Registry::instance().navigator();
        return nav && nav->currentRoute() ? nav->currentRoute()->name() : QString();
    }

    // Welcome frames (client "version" events) the server received, by their lifecycle state.
    QStringList welcomeStates() const
    {
        QStringList out;
        for (const auto &f : server->wsFrames()) {
            const Json m = kx::json::parse(f.text);
            if (kx::json::readString(m, "Event") == QLatin1String("version"))
                out << kx::json::readString(m, "AppLifecycleState");
        }
        return out;
    }

    void advance(std::chrono::milliseconds by) { kx::Clock::advance(by); }

    QTemporaryDir &temp = dir;
    ScriptedAppServices app;
    kx::FakeConnectivity network;
    std::unique_ptr<QWidget> window;
    kx::KavendrixApp *root = nullptr;
    QString userId;
    QString token;
    QStringList zoneReports;
    QStringList opened;
    std::shared_ptr<RecordingLauncher> launcher;
    int exits = 0;
};

} // namespace kxtest
