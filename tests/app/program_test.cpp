// The real program, build/kavendrix with the app library, started offscreen
// against the stand-in server in this process.
#include "app_fixture.h"

#include "models/message_model.h"
#include "platform/box_store.h"
#include "providers/api/endpoint_guid.h"
#include "providers/ws/ws_messages.h"
#include "endpoint_handlers.h"
#include "secrets_check.h"
#include "services/store_adapters.h"
#include "test_util.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <csignal>
#include <sys/stat.h>

using namespace kxtest;
using namespace kx;

namespace {

// The program against the test's server, its store, preferences and
// temporary files inside the test's folder.
QProcessEnvironment programEnvironment(const TestServer &server, const QTemporaryDir &temp)
{
    QDir().mkpath(temp.filePath("tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KAVENDRIX_SERVER", server.hostAndPort());
    env.insert("KAVENDRIX_EXTRA_CA", TestServer::caPath());
    env.insert("HOME", temp.filePath("home"));
    env.insert("XDG_CONFIG_HOME", temp.filePath("home/.config"));
    env.insert("XDG_DATA_HOME", temp.filePath("home/.local/share"));
    env.insert("XDG_DOCUMENTS_DIR", temp.filePath("home/Documents"));
    env.insert("TMPDIR", temp.filePath("tmp"));
    return env;
}

QString preferenceFile(const QTemporaryDir &temp) { return temp.filePath("home/.config/kavendrix/preferences.ini"); }

// The demo user, a contact of hers and their conversation.
const QString kProgramMira = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");
const QString kProgramTeo = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e02");
const QString kMiraAndTeo = QStringLiteral("9e6f2a10-3b4c-4d5e-8f60-718293a4b5c6");

// A member writing into a conversation from a socket of his own, one chat
// every 15 ms while started; each body is a prefix and a running number.
class ChatStream {
public:
    ChatStream(TestServer &server, const QString &user, const QString &conversation)
        : m_token(server.state().issueToken(user))
        , m_conversation(conversation)
    {
        m_timer.setInterval(15);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sendNext(); });
        QObject::connect(&m_socket, &QWebSocket::connected, [this] {
            m_socket.sendTextMessage(QString::fromStdString(Json{
                {"Type", "Client"},
                {"AuthToken", ss(m_token)},
                {"TypeID", ss(WsKind::TypeClientVersion)}}.dump()));
        });
        m_socket.open(QUrl(server.wsUrl()));
    }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void start(const QString &prefix)
    {
        m_prefix = prefix;
        m_next = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

private:
    void sendNext()
    {
        const Json chat = {{"Type", "Chat"},
                           {"AuthToken", ss(m_token)},
                           {"UUID", ss(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                           {"ConversationID", ss(m_conversation)},
                           {"TypeID", ""},
                           {"Body", ss(m_prefix + QString::number(m_next++))}};
        m_socket.sendTextMessage(QString::fromStdString(chat.dump()));
    }

    QString m_token;
    QString m_conversation;
    QString m_prefix;
    int m_next = 0;
    QTimer m_timer;
    QWebSocket m_socket;
};

// The bodies of the chat frames of a conversation the program logged as
// received (one line of the frame's JSON each).
QSet<QString> chatsLogged(const QByteArray &output, const QString &conversation)
{
    QSet<QString> out;
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype from = line.indexOf('{');
        const qsizetype to = line.lastIndexOf('}');
        if (!line.contains("<<< FINE >>>") || from < 0 || to < from) continue;
        try {
            const Json frame = json::parse(line.mid(from, to - from + 1));
            if (json::readString(frame, "Type") == QLatin1String("Chat")
                && json::readString(frame, "ConversationID") == conversation)
                out.insert(json::readString(frame, "Body"));
        } catch (const std::exception &) {
        }
    }
    return out;
}

// The program's store, as a LOCAL build places it under the test's home.
QString programStoreFolder(const QTemporaryDir &temp) { return temp.filePath("home/Documents/kavendrix"); }

// The bodies of the user's stored messages of a conversation, read from the
// store folder the program left.
QSet<QString> chatsStored(const QString &folder, const QString &user, const QString &conversation)
{
    BoxStore::reset();
    BoxStore &store = BoxStore::instance();
    store.init(folder);
    registerStoreAdapters(store);
    QSet<QString> out;
    auto box = await(store.openBox<MessageModel>(QStringLiteral("messages_") + user));
    for (const auto &m : box->values())
        if (m->conversationID == conversation) out.insert(m->body);
    BoxStore::reset();
    return out;
}

// Every token and PIN the server knows, looked for in the program's output,
// the log lines it sent to the server and every file it wrote.
QStringList secretsWritten(TestServer &server, const QTemporaryDir &temp, const QByteArray &output)
{
    KnownSecrets secrets;
    for (const auto &[token, user] : server.state().tokens) secrets.tokens << token;
    for (const auto &[id, user] : server.state().users) secrets.pins << user.pin;
    QList<QPair<QString, QByteArray>> logs{{QStringLiteral("the program's output"), output}};
    for (const auto &frame : server.wsFrames()) {
        const Json map = json::parse(frame.text);
        if (wsmsg::typeIdOf(map) == WsKind::TypeClientLog)
            logs.append({QStringLiteral("a log line sent to the server"), frame.text.toUtf8()});
    }
    return kxtest::secretsWritten(secrets, logs, {temp.filePath("home"), temp.filePath("tmp")}, preferenceFile(temp));
}

// Puts a signed-in identity of `user` where the program reads it at start.
void storeIdentity(TestServer &server, const QTemporaryDir &temp, const QString &user, const QString &name)
{
    AuthInfo stored;
    stored.uid = user;
    stored.name = name;
    stored.token = stored.tokenSignIn = server.state().issueToken(user);
    {
        // A plain-text identity under the server's key is read as it is.
        QSettings prefs(preferenceFile(temp), QSettings::IniFormat);
        prefs.setValue(QStringLiteral("CLOUD_TOKEN"), stored.toString());
    }
    // Owner-only, as the program keeps it.
    QFile::setPermissions(preferenceFile(temp), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Every folder and file under `root`, by path, with its last change.
QMap<QString, QDateTime> entriesUnder(const QString &root)
{
    QMap<QString, QDateTime> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out.insert(it.filePath(), it.fileInfo().lastModified());
    }
    return out;
}

// The demo user's identity where the program finds it at start; her id.
QString restoreDemoUser(TestServer &server, const QTemporaryDir &temp)
{
    storeIdentity(server, temp, kProgramMira, QStringLiteral("Mira Solen"));
    return kProgramMira;
}

} // namespace

TEST_F(AppFixture, ProgramStartsAgainstTheServerAndEndsCleanly)
{
    if (Config::environmentFromSetting(QStringLiteral(KX_BUILD_ENVIRONMENT)) != Environment::LOCAL)
        GTEST_SKIP() << "only a LOCAL build can be pointed at the stand-in server";
    const QString program = QStringLiteral(KX_BUILD_DIR "/kavendrix");
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    int connections = 0;
    QObject::connect(server.get(), &TestServer::wsClientConnected, [&] { ++connections; });

    QProcess p;
    QProcessEnvironment env = programEnvironment(*server, temp);
    // Keeps a picture of the first screen, then closes the window.
    env.insert("KAVENDRIX_SCREENSHOT", temp.filePath("first-screen.png"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) << "the program did not end";
    const QByteArray output = p.readAll();

    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(p.exitCode(), 0) << output.constData();
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("first-screen.png")));
    EXPECT_EQ(connections, 1) << output.constData();
    EXPECT_TRUE(welcomeStates().isEmpty());
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(EndpointGuid::General::loadServerConfig)).size(), 1);
    // Nothing escaped to the outermost handler.
    EXPECT_FALSE(output.contains("runZonedGuarded")) << output.constData();
    // Nothing is connected to a missing object, at start or at exit.
    EXPECT_FALSE(output.contains("invalid nullptr parameter")) << output.constData();
    const QStringList leaks = secretsWritten(*server, temp, output);
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString();
    QFile::remove(outputPath(QStringLiteral("program_first_screen.png")));
    QFile::copy(temp.filePath("first-screen.png"), outputPath(QStringLiteral("program_first_screen.png")));
}

TEST_F(AppFixture, ProgramRestoresTheDemoUserAndSaysHello)
{
    if (Config::environmentFromSetting(QStringLiteral(KX_BUILD_ENVIRONMENT)) != Environment::LOCAL)
        GTEST_SKIP() << "only a LOCAL build can be pointed at the stand-in server";
    server->state().loadDir(TestServer::demoDataDir());
    const QString mira = restoreDemoUser(*server, temp);
    QStringList welcomed;
    QObject::connect(wsServer.get(), &WsServer::welcomed, [&](const QString &user) { welcomed << user; });

    QProcess p;
    p.setProcessEnvironment(programEnvironment(*server, temp));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KX_BUILD_DIR "/kavendrix"), {});
    ASSERT_TRUE(p.waitForStarted());
    const bool hello = waitFor([&] { return welcomed.contains(mira); }, 60000);
    p.kill();
    p.waitForFinished();
    const QByteArray output = p.readAll();
    EXPECT_TRUE(hello) << output.constData();
    const QStringList leaks = secretsWritten(*server, temp, output);
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString();
}

// After a signed-in start that downloads the avatars it shows, and a clean
// exit: every folder the program made is 0700 and every file it wrote 0600,
// its settings folder too, whatever the umask it was started with.
TEST_F(AppFixture, WhatTheProgramWritesIsTheOwnersAlone)
{
    if (Config::environmentFromSetting(QStringLiteral(KX_BUILD_ENVIRONMENT)) != Environment::LOCAL)
        GTEST_SKIP() << "only a LOCAL build can be pointed at the stand-in server";
    server->state().loadDir(TestServer::demoDataDir());
    kx::testserver::loadDemoFiles(*server, TestServer::demoDataDir());
    storeIdentity(*server, temp, kProgramMira, QStringLiteral("Mira Solen"));
    // The settings folder as another program would leave it.
    QFile::setPermissions(QFileInfo(preferenceFile(temp)).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
    QStringList welcomed;
    QObject::connect(wsServer.get(), &WsServer::welcomed, [&](const QString &user) { welcomed << user; });
    const QProcessEnvironment env = programEnvironment(*server, temp);
    const QMap<QString, QDateTime> before = entriesUnder(temp.path());

    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The usual umask, which leaves new files readable by others.
    p.setChildProcessModifier([] { ::umask(022); });
    p.start(QStringLiteral(KX_BUILD_DIR "/kavendrix"), {});
    ASSERT_TRUE(p.waitForStarted());
    const QString index = temp.filePath("home/.local/share/kavendrix/KLEMCache.json");
    const bool downloaded = waitFor([&] { return welcomed.contains(kProgramMira) && QFileInfo::exists(index); }, 60000);
    p.terminate(); // closes the window: the program ends as after a click on close
    ASSERT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
    const QByteArray output = p.readAll();
    ASSERT_TRUE(downloaded) << output.constData();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(p.exitCode(), 0) << output.constData();
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("home/.config/kavendrix/window.ini")));

    // The owner's, the group's and the others' bits (the "user" ones repeat the owner's).
    const auto kModes = QFileDevice::Permissions(0x7077);
    const auto folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QStringList wrong;
    QStringList checked;
    const QMap<QString, QDateTime> after = entriesUnder(temp.path());
    for (auto it = after.begin(); it != after.end(); ++it) {
        const QFileInfo info(it.key());
        const bool settingsFolder = info.absoluteFilePath() == QFileInfo(preferenceFile(temp)).absolutePath();
        // Folders the program made, files it wrote, and its settings folder found open to others.
        const bool made = !before.contains(it.key());
        const bool written = made || before.value(it.key()) != it.value();
        if (!(info.isDir() ? made || settingsFolder : written)) continue;
        const auto want = info.isDir() ? folderMode : fileMode;
        const auto got = info.permissions() & kModes;
        checked << QDir(temp.path()).relativeFilePath(it.key());
        if (got != want) wrong << QStringLiteral("%1 %2").arg(QString::number(int(got), 16), checked.last());
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
    // The settings, the data and the store folders, the window's place, the
    // file cache's index and a file it downloaded were among them.
    for (const char *path : {"home/.config/kavendrix", "home/.config/kavendrix/window.ini",
                             "home/.local/share/kavendrix/KLEMCache.json", "home/Documents/kavendrix", "tmp/KLEMCache"})
        EXPECT_TRUE(checked.contains(QLatin1String(path))) << path << " in\n" << checked.join('\n').toStdString();
    EXPECT_TRUE(checked.contains(QRegularExpression(QStringLiteral("^tmp/KLEMCache/.+\\.png$"))))
        << checked.join('\n').toStdString();
    EXPECT_TRUE(checked.contains(QRegularExpression(QStringLiteral("^home/Documents/kavendrix/.+\\.box$"))))
        << checked.join('\n').toStdString();
}

// The program ended by a signal while a member writes to the demo user every
// 15 ms, at many moments: it exits normally, and every chat it logged as
// taken is in its store afterwards (the server counts those as delivered).
TEST_F(AppFixture, ProgramEndedBySignalKeepsEveryChatItTook)
{
    if (Config::environmentFromSetting(QStringLiteral(KX_BUILD_ENVIRONMENT)) != Environment::LOCAL)
        GTEST_SKIP() << "only a LOCAL build can be pointed at the stand-in server";
    server->state().loadDir(TestServer::demoDataDir());
    const QString mira = restoreDemoUser(*server, temp);
    int welcomes = 0;
    QObject::connect(wsServer.get(), &WsServer::welcomed, [&](const QString &user) { welcomes += user == mira; });
    ChatStream teo(*server, kProgramTeo, kMiraAndTeo);
    ASSERT_TRUE(waitFor([&] { return teo.isOpen(); }, 20000));

    QRandomGenerator rng(20261216);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QProcess p;
        p.setProcessEnvironment(programEnvironment(*server, temp));
        p.setProcessChannelMode(QProcess::MergedChannels);
        const int welcomed = welcomes;
        p.start(QStringLiteral(KX_BUILD_DIR "/kavendrix"), {});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray output;
        ASSERT_TRUE(waitFor([&] { return welcomes > welcomed; }, 60000)) << p.readAll().constData();
        teo.start(QStringLiteral("r%1-").arg(round, 2, 10, QLatin1Char('0')));
        // Ended at a random moment once it is taking them.
        ASSERT_TRUE(waitFor(
            [&] {
                output += p.readAll();
                return !chatsLogged(output, kMiraAndTeo).isEmpty();
            },
            30000));
        waitFor([] { return false; }, rng.bounded(0, 500));
        ::kill(pid_t(p.processId()), SIGTERM);
        // The chats keep coming while it ends.
        ASSERT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
        teo.stop();
        output += p.readAll();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << output.constData();
        EXPECT_EQ(p.exitCode(), 0) << output.constData();
        const QSet<QString> taken = chatsLogged(output, kMiraAndTeo);
        const QSet<QString> stored = chatsStored(programStoreFolder(temp), mira, kMiraAndTeo);
        QStringList missing;
        for (const QString &body : taken)
            if (!stored.contains(body)) missing << body;
        missing.sort();
        EXPECT_TRUE(missing.isEmpty()) << "taken, not stored: " << missing.join(' ').toStdString();
    }
}
