/*
 * Gives a test a signed-in user on a local server and puts the program's global state (registry,
 * clock, config, caches) under the test's control. SetUp replaces these globals before the test
 * body and TearDown puts them back, so a derived fixture calls this SetUp before its own steps and
 * this TearDown after them. A test stores bytes with serverFile, lets the code under test fetch
 * the returned address, then checks the download count or searches a folder for a text.
 */
#pragma once
// Files end to end: the stand-in server on loopback holding files of a
// signed-in user, the shared file cache and the Downloads folder in a
// temporary folder, the fake clock, a fake launcher behind the real gate,
// granted storage, and every log line captured.
#include "config/config.h"
#include "endpoint_handlers.h"
#include "helpers/file_cache_manager.h"
#include "helpers/file_helper.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/permissions.h"
#include "providers/api/api_provider.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "test_server.h"
#include "test_util.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Googletest finds this by argument-dependent lookup, so it must stay in the global namespace
// beside QString; failed comparisons then print readable text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace filestest {

using kx::Json;
using kx::testserver::TestServer;

inline const QString kUserId = QStringLiteral("5d0c3b1e-8f2a-4c6d-9e7b-1a2b3c4d5e6f");
inline constexpr qint64 kNow = 1765432100000LL;

class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body but still run TearDown.
        ASSERT_TRUE(dir.isValid());
        TestServer::trustTestCa();
        kx::Utils::reset();
        kx::Utils::enableLogging(true);
        // The sink captures this fixture and writes into log, so it must not be called after the
        // fixture is gone.
        kx::Utils::setConsoleSink([this](const QString &line) { log << line; });
        kx::Clock::useFake(QDateTime::fromMSecsSinceEpoch(kNow));
        kx::Data::reset();
        server.state().addUser(kx::testserver::User(kUserId, QStringLiteral("Ana")));
        // A result of 0 ends SetUp here, so the address below is read from a server that is
        // listening.
        ASSERT_NE(server.listen(), 0);
        kx::Config::restUrl = server.restUrl();
        token = server.state().issueToken(kUserId);
        auto auth = std::make_shared<kx::AuthInfo>();
        auth->uid = kUserId;
        auth->token = token;
        kx::Data::authInfo() = auth;

        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders(cacheFolder(), indexFolder());
        kx::FileHelper::setDownloadsFolder(downloadsFolder());
        launcher = std::make_shared<kx::FakeLauncher>();
        // The registry takes a raw pointer; the shared_ptr member keeps the fake alive until
        // TearDown has set the entry back to null.
        kx::Registry::instance().setLauncher(launcher.get());
        permissions = std::make_shared<kx::FakePermissionService>();
        permissions->statuses[kx::DevicePermission::Storage] = kx::PermissionStatus::Granted;
        kx::Registry::instance().setPermissions(permissions.get());
    }

    void TearDown() override
    {
        // This runs before the members are destroyed, while the folder, server and fakes still
        // exist.
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders({}, {});
        kx::FileHelper::setDownloadsFolder({});
        kx::Registry::instance().setLauncher(nullptr);
        kx::Registry::instance().setPermissions(nullptr);
        kx::Data::reset();
        kx::APIProvider::reset();
        kx::Clock::useReal();
        kx::Config::reset();
        kx::Utils::reset();
    }

    QString cacheFolder() const { return dir.filePath(QStringLiteral("tmp/KLEMCache")); }
    QString indexFolder() const { return dir.filePath(QStringLiteral("support")); }
    QString indexPath() const { return dir.filePath(QStringLiteral("support/KLEMCache.json")); }
    QString downloadsFolder() const { return dir.filePath(QStringLiteral("Downloads")); }

    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(server); }
    static kx::FileCacheManager &cache() { return kx::FileCacheManager::instance(); }

    // A file the server holds for me; its download address (token inside).
    QString serverFile(const QString &id, const QByteArray &bytes, const QString &name = QStringLiteral("f.bin"),
                       const QString &type = QStringLiteral("application/octet-stream"))
    {
        kx::testserver::StoredFile f;
        // Stored under the lower-case id, as requestsFor also looks it up, so "AB" and "ab" mean
        // one file.
        f.id = id.toLower();
        f.ownerId = kUserId;
        f.name = name;
        f.contentType = type;
        f.bytes = bytes;
        endpoints().files[f.id] = f;
        return kx::FileAPI::instance().getFileUrl(id);
    }
    int requestsFor(const QString &id) { return endpoints().downloadCounts[id.toLower()]; }

    static QString fileId(int n)
    {
        // Pads n in decimal to twelve digits: fileId(2) ends in 000000000002.
        return QStringLiteral("f0000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    }

    template <typename Pred>
    static bool waitFor(Pred pred, int ms = 10000)
    {
        // Runs the event loop while it waits, so replies and coroutines can progress; returns
        // false when the time is up.
        return QTest::qWaitFor(pred, ms);
    }

    void advance(qint64 ms) { kx::Clock::advance(std::chrono::milliseconds(ms)); }

    // Every path under `root` whose name or content holds `secret`.
    static QStringList filesHolding(const QString &root, const QString &secret)
    {
        QStringList out;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            // The full path is tested first, so a root that itself contains the secret matches for
            // all its files. A file that can't be opened and has no match in its path is left out.
            if (path.contains(secret) || (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret.toUtf8())))
                out << path;
        }
        return out;
    }

    // Declared first and so destroyed last: the folder outlives the server and the fakes.
    QTemporaryDir dir;
    TestServer server;
    QString token;
    QStringList log;
    std::shared_ptr<kx::FakeLauncher> launcher;
    std::shared_ptr<kx::FakePermissionService> permissions;
};

} // namespace filestest
