/*
 * Provides the gtest base class for these endpoint tests. SetUp clears the process-wide kx state,
 * registers one user, starts the server and points the client's URLs at it; TearDown clears the
 * shared state again so it does not leak into the next test. The order matters: the URLs are built
 * only once listen() has succeeded, and signing in comes last. Tests then run an endpoint
 * coroutine through run() and inspect what arrived with lastBody() or endpoints().
 */
#pragma once
// The file and user endpoints against the stand-in server on loopback (TLS,
// certificate verification on): a signed-in user, the server's record of
// every request, and small readers for what it stored.
#include "config/config.h"
#include "endpoint_handlers.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "providers/api/api_provider.h"
#include "fixture_base.h"
#include "platform/system_toast.h"
#include "registry.h"
#include "test_server.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTemporaryDir>

namespace fileuser {

using kx::Json;
using kx::testserver::TestServer;

inline const QString kUserId = QStringLiteral("5d0c3b1e-8f2a-4c6d-9e7b-1a2b3c4d5e6f");

class EndpointFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestServer::trustTestCa();
        kx::Utils::reset();
        kx::Utils::setConsoleSink([](const QString &) {});
        kx::Registry::reset();
        kx::Registry::instance().setServerLink(&link);
        kx::TokenRejectedSignOut::reset();
        kx::Data::reset();
        kx::testserver::User me(kUserId, QStringLiteral("Ana"));
        me.countryCode = QStringLiteral("+49");
        me.phone = QStringLiteral("1701111111");
        server.state().addUser(me);
        // A zero result is fatal: SetUp returns here, before any URL is set, and gtest skips the
        // test body but still runs TearDown.
        ASSERT_NE(server.listen(), 0);
        kx::Config::restUrl = server.restUrl();
        kx::Config::uploadFileUrl =
            QStringLiteral("https://") + server.hostAndPort() + QStringLiteral("/CloudServer/file/");
        ASSERT_TRUE(dir.isValid());
        signIn(server.state().issueToken(kUserId));
    }
    void TearDown() override
    {
        kx::Data::reset();
        kx::APIProvider::reset();
        kx::Registry::reset();
        kx::TokenRejectedSignOut::reset();
        kx::Registry::instance().setSystemToast(nullptr);
        kx::Config::reset();
        kx::Utils::reset();
    }

    // Signed in with `token`; an empty token is signed out.
    void signIn(const QString &t, const QString &uid = kUserId)
    {
        token = t;
        auto auth = std::make_shared<kx::AuthInfo>();
        auth->uid = uid;
        auth->token = t;
        kx::Data::authInfo() = auth;
    }

    template <typename T>
    static T run(QCoro::Task<T> task)
    {
        // Spins a Qt event loop until the task finishes, so a task that never completes blocks the
        // test.
        return QCoro::waitFor(std::move(task));
    }

    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(server); }

    // The body the server last received at `guid`, without the request
    // layer's "RequestID".
    Json lastBody(const char *guid)
    {
        const auto records = server.requestsTo(QString::fromLatin1(guid));
        // Gives JSON null, which stays distinct from an empty object that was really sent.
        if (records.isEmpty()) return nullptr;
        // A copy, so the erase below leaves the server's record intact.
        Json body = records.last().body;
        if (body.is_object()) body.erase("RequestID");
        return body;
    }

    static QStringList keysOf(const Json &map)
    {
        QStringList out;
        if (map.is_object())
            for (auto it = map.begin(); it != map.end(); ++it) out << QString::fromStdString(it.key());
        return out;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // A short write counts as failure too. The failure is non-fatal, so the path is still
        // returned; f is flushed and closed on return.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << name.toStdString();
        return path;
    }

    TestServer server;
    QTemporaryDir dir;
    QString token;
    kxtest::RecordingServerLink link;
    // Aliases link's list, so it must stay declared after link.
    QStringList &serverLogs = link.logs;
};

} // namespace fileuser
