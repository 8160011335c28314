// Start-up and memory of the real program with a warm cache.
//
// A throw-away home folder gets a signed-in user's store through the real
// services (10,000 objects, 100,000 messages in 200 conversations, the
// settings box, the identity in the preference file). The stand-in server
// runs in this process. build/kavendrix is started several times against it
// (under Xvfb when present, else offscreen; pinned to one core with taskset
// when present), beside a bare Qt window of the same size started the same
// way (bench/bare_window), and beside a plain program that shows the same
// first screen (bench/plain_home: the same conversation store read with
// SQLite, the 40 newest conversations in a plain QListView beside a plain
// list of the side menu's entries). All print the monotonic time of their
// first on-screen frame (the program: the first frame that paints home) when
// KAVENDRIX_FRAME_MARK is set; the time from the process start to it is
// reported with the ratios to the plain home and the bare window, and so are
// the steps each marks on the way ("mark <step> <µs>": main entered, the
// application object made, the app library loaded, the stores opened, home
// built, the window shown).
//
// Then the resident memory (VmRSS) of the settled program, and of one
// program over 10 rounds of pushed traffic (1,000 chat messages and some
// server events each round), after each round.
//
// Options: --runs N (timed start-ups, default 7), --rounds N (traffic rounds,
// default 10), --platform xcb|offscreen, --core N|none (default 0), --keep
// (leave the home folder and print its path).
#include "bench_util.h"
#include "config/config.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/box_store.h"
#include "platform/preferences.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/hive_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "registry.h"
#include "services/secret_store.h"
#include "server_events.h"
#include "test_server.h"
#include "ws_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace kx;
using namespace kxbench;
using kx::testserver::ServerEvent;
using kx::testserver::TestServer;
using kx::testserver::WsServer;
namespace Events = kx::testserver::ServerEvents;

namespace {

constexpr int kContacts = 500;
constexpr int kChats = 200;     // one conversation each
constexpr int kObjects = 10000; // contacts, chats and buckets
constexpr int kMessages = 100000;
constexpr int kRoundMessages = 1000;
constexpr int kRoundObjectEvents = 20; // each: changed, online/offline, refresh
constexpr int kRoundEvents = kRoundObjectEvents * 3 + kChats / 2;
constexpr int kStartTimeoutMs = 60000;
const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");

struct Options {
    int runs = 7;
    int rounds = 10;
    QString platform; // empty: xcb when Xvfb is installed
    QString core = QStringLiteral("0");
    bool keep = false;
};

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until pred() or the timeout.
template <typename Pred>
bool waitFor(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    waitFor([&] { return t.elapsed() >= ms; }, ms + 1000);
}

// --- the data ---

QString idOf(const char *prefix, int i) { return QString::fromLatin1(prefix) + QString::number(100000000000LL + i); }
QString conversationId(int c) { return idOf("c0ffee00-0000-4000-8000-", c); }
// A chat object carries the id of its conversation, as the server makes it.
QString objectId(int i)
{
    if (i >= kContacts && i < kContacts + kChats) return conversationId(i - kContacts);
    return idOf("0b1ec700-0000-4000-8000-", i);
}
QString contactId(int i) { return objectId(i % kContacts); }

Json objectMap(int i)
{
    Json o = Json::object();
    o["ObjectID"] = ss(objectId(i));
    o["ObjectOwnerID"] = ss(kMe);
    o["ParentID"] = "";
    if (i < kContacts) {
        o["ObjectTypeID"] = ss(ObjectTypes::User);
        o["Name"] = "Contact " + std::to_string(i);
        o["Description"] = "Works on things, number " + std::to_string(i);
        o["IsContact"] = 1;
        o["OnlineStatus"] = "offline";
    } else if (i < kContacts + kChats) {
        o["ObjectTypeID"] = ss(ObjectTypes::Group);
        o["Name"] = "Chat " + std::to_string(i - kContacts);
        o["Description"] = "";
        o["ContentConversationID"] = ss(conversationId(i - kContacts));
    } else {
        o["ObjectTypeID"] = ss(ObjectTypes::Bucket);
        o["Name"] = "Bucket " + std::to_string(i);
        o["Description"] = "A bucket of things, number " + std::to_string(i) + std::string(size_t(i % 80), 'x');
        o["Latitude"] = 47.5 + i * 1e-4;
        o["Longitude"] = 8.5;
        o["Extension"] = {{"LocationAddress", "Street " + std::to_string(i)}};
    }
    o["Security"] = "private";
    o["Visible"] = 1;
    o["CreatedAt"] = 1765000000000LL + i;
    o["UpdatedAt"] = 1765000000000LL + i;
    return o;
}

Json myObject()
{
    return {{"ObjectID", ss(kMe)},
            {"ObjectTypeID", ss(ObjectTypes::User)},
            {"ObjectOwnerID", ss(kMe)},
            {"ParentID", ""},
            {"Name", "Me"},
            {"Description", "Benchmarking"},
            {"CreatedAt", 1765000000000LL},
            {"UpdatedAt", 1765000000000LL}};
}

Json conversationMap(int c)
{
    Json joins = Json::array();
    joins.push_back(
        {{"JoinerID", ss(kMe)}, {"SeenTime", 1765000000000LL}, {"StartTime", 1764000000000LL}, {"Role", "Admin"}});
    for (int k = 0; k < 2; ++k)
        joins.push_back({{"JoinerID", ss(contactId(c * 2 + k))},
                         {"SeenTime", 0},
                         {"StartTime", 1764000000000LL},
                         {"Role", "Editor"}});
    return {{"ConversationID", ss(conversationId(c))},
            {"Title", "Chat " + std::to_string(c)},
            {"Type", "group"},
            {"UnreadCount", 12},
            {"UpdatedAt", 1765000000000LL},
            {"Joins", joins}};
}

Json storedMessage(int i)
{
    const int c = i % kChats;
    Json m = Json::object();
    m["ConversationID"] = ss(conversationId(c));
    m["MessageID"] = ss(idOf("6d5e4c3b-2a19-4000-8000-", i));
    m["SenderID"] = i % 3 ? ss(contactId(c * 2 + i % 2)) : ss(kMe);
    m["ReceiverID"] = nullptr;
    m["Type"] = "Chat";
    m["Event"] = "info";
    m["Status"] = "sent";
    m["TypeID"] = "";
    m["Body"] = "A message of a chat, number " + std::to_string(i) + std::string(size_t(i % 120), 'x');
    m["UUID"] = ss(idOf("9f8e7d6c-5b4a-1000-8000-", i));
    m["UnixTime"] = 1765000000000LL + qint64(i) * 1000;
    m["UpdatedAt"] = 1765000000000LL + qint64(i) * 1000;
    return m;
}

// A chat message as the server pushes it to me.
Json pushedMessage(qint64 n)
{
    const int c = int(n % kChats);
    return {{"Type", "Chat"},
            {"MessageID", ss(idOf("7e6f5d4c-3b2a-4000-8000-", int(n)))},
            {"UUID", ss(idOf("8a7b6c5d-4e3f-1000-8000-", int(n)))},
            {"ConversationID", ss(conversationId(c))},
            {"SenderID", ss(contactId(c * 2 + int(n % 2)))},
            {"Body", "Pushed message " + std::to_string(n) + std::string(size_t(n % 150), 'y')},
            {"UnixTime", QDateTime::currentMSecsSinceEpoch()},
            {"Status", "Sent"}};
}

// The user's store and preferences in `home`, through the services the
// program itself uses; the same data on the server.
bool seed(const QString &home, TestServer &server, QString *messageBox, QString *conversationBox)
{
    const QString documents = QDir(home).filePath(QStringLiteral("Documents"));
    Preferences::setFolder(QDir(home).filePath(QStringLiteral(".config/kavendrix")));
    HiveService::configure({documents, {}, {}});
    run(HiveService::registerHive());
    Registry::wire();
    // The identity goes to the preference file below, as where no keyring answers.
    SecretStore::install(nullptr);

    const QString token = server.state().issueToken(kMe);
    auto auth = std::make_shared<AuthInfo>();
    auth->uid = kMe;
    auth->name = QStringLiteral("Me");
    auth->token = auth->tokenSignIn = token;
    Data::authInfo() = auth;
    Data::setUser(ObjectModel::fromJson(myObject()));

    ApplicationService &application = Registry::instance().applicationService();
    run(application.init());
    application.setUserSettings(application.getUserSettings());
    run(application.saveUserAuthenticate(*Data::user()));
    // The identity in clear in the preference file, as the program reads it
    // where no keyring answers.
    Preferences::setValue(ApplicationService::tokenKey(), auth->toString());
    Preferences::setValue(ApplicationService::kRestUrlKey, Config::restUrl);

    // Objects come from the server into the cache, as they do at run time.
    ObjectService &objects = Registry::instance().objects();
    run(objects.init());
    run(objects.save(Data::user()));
    for (int from = 0; from < kObjects; from += 1000) {
        QStringList ids;
        for (int i = from; i < std::min(kObjects, from + 1000); ++i) ids << objectId(i);
        if (run(objects.serverGetObjects(ids, false, false, false)).size() != ids.size()) return false;
    }
    ObjectModelList contacts, chats;
    for (int i = 0; i < kContacts + kChats; ++i) (i < kContacts ? contacts : chats).append(objects.get(objectId(i)));
    run(objects.saveObjectListToLocal(ObjectService::kContactList, contacts, {}, kMe, {}));
    run(objects.saveObjectListToLocal(ObjectService::kChatList, chats, {}, kMe, {}));

    MessageService &messages = Registry::instance().messages();
    ConversationService &conversations = Registry::instance().conversations();
    run(messages.init());
    run(conversations.init());
    MessageList batch;
    for (int i = 0; i < kMessages; ++i) {
        batch.push_back(MessageModel::fromJson(storedMessage(i)));
        if (batch.size() == 10000) run(messages.addAll(std::exchange(batch, {})));
    }
    for (int c = 0; c < kChats; ++c) run(conversations.save(ConversationModel::fromJson(conversationMap(c)), false));
    *messageBox = BoxStore::instance().boxPath(QStringLiteral("messages_") + kMe);
    *conversationBox = BoxStore::instance().boxPath(QStringLiteral("conversations_") + kMe);
    run(HiveService::close());
    return true;
}

void seedServer(TestServer &server)
{
    kx::testserver::User me(kMe, QStringLiteral("Me"));
    me.object = myObject();
    server.state().addUser(me);
    Json contacts = Json::array(), chats = Json::array();
    for (int i = 0; i < kObjects; ++i) {
        server.state().objects[ss(objectId(i))] = objectMap(i);
        if (i < kContacts)
            contacts.push_back(ss(objectId(i)));
        else if (i < kContacts + kChats)
            chats.push_back(ss(objectId(i)));
    }
    server.state().objects[ss(kMe)] = myObject();
    server.state().lists[ss(kMe)][ss(ObjectService::kContactList)] = contacts;
    server.state().lists[ss(kMe)][ss(ObjectService::kChatList)] = chats;
    for (int c = 0; c < kChats; ++c) server.state().conversations[ss(conversationId(c))] = conversationMap(c);
}

// --- the process ---

// utime + stime in clock ticks; -1 once the process is gone.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the whole line; the list starts at field 3.
    if (fields.size() < 13) return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

double rssMb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Waits until the process has used at most one tick of CPU time over
// `quietMs`; the time waited in ms, or -1.
double waitIdle(qint64 pid, int quietMs = 500, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    qint64 last = cpuTicks(pid);
    QElapsedTimer quiet;
    quiet.start();
    while (t.elapsed() < timeoutMs) {
        pause(50);
        const qint64 ticks = cpuTicks(pid);
        if (ticks < 0) return -1;
        if (ticks - last > 1) {
            last = ticks;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return double(t.elapsed() - quietMs);
        }
    }
    return -1;
}

void settle()
{
    QTimer wake; // the loop waits for events: one comes at least every 50 ms
    wake.start(50);
    pause(300);
}

class Launch {
public:
    Launch(const QString &program, const QProcessEnvironment &env, const QString &core, const QString &logPath,
           QStringList args = {})
    {
        m_log.setFileName(logPath);
        m_log.open(QIODevice::Append);
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(logPath + QStringLiteral(".out"), QIODevice::Append);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { readMarks(); });
        QString exe = program;
        const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
        if (core != QLatin1String("none") && !taskset.isEmpty()) {
            exe = taskset;
            args = QStringList{QStringLiteral("-c"), core, program} + args;
        }
        m_startUs = nowUs();
        m_process.start(exe, args);
    }
    ~Launch() { stop(); }

    // Time from the start to the first frame in ms; -1 when none came.
    double waitFirstFrame()
    {
        waitFor([&] { return (m_frameUs >= 0 && m_cpuUs >= 0) || m_process.state() == QProcess::NotRunning; },
                kStartTimeoutMs);
        return m_frameUs < 0 ? -1 : double(m_frameUs - m_startUs) / 1000.0;
    }
    double sinceStartMs(qint64 us) const { return double(us - m_startUs) / 1000.0; }
    // Processor time the program had used by its first frame, in ms; -1 when not told.
    double cpuMs() const { return m_cpuUs < 0 ? -1 : double(m_cpuUs) / 1000.0; }
    // The steps the program marked on its way to the first frame, in ms from the start.
    std::map<QByteArray, double> steps() const
    {
        std::map<QByteArray, double> out;
        for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) out[it.key()] = sinceStartMs(it.value());
        return out;
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!waitFor([&] { return m_process.state() == QProcess::NotRunning; }, 5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        readMarks();
    }

private:
    void readMarks()
    {
        const QByteArray text = m_process.readAllStandardError();
        m_log.write(text);
        m_err += text;
        qsizetype end;
        while ((end = m_err.indexOf('\n')) >= 0) {
            const QByteArray line = m_err.left(end).trimmed();
            m_err.remove(0, end + 1);
            if (line.startsWith("first frame ") && m_frameUs < 0) m_frameUs = line.mid(12).toLongLong();
            if (line.startsWith("cpu at first frame ") && m_cpuUs < 0) m_cpuUs = line.mid(19).toLongLong();
            if (line.startsWith("mark ")) {
                const qsizetype space = line.lastIndexOf(' ');
                const QByteArray step = line.mid(5, space - 5);
                if (space > 5 && !m_marks.contains(step)) m_marks.insert(step, line.mid(space + 1).toLongLong());
            }
        }
    }

    QProcess m_process;
    QHash<QByteArray, qint64> m_marks;
    QFile m_log;
    QByteArray m_err;
    qint64 m_startUs = 0;
    qint64 m_frameUs = -1;
    qint64 m_cpuUs = -1;
};

// An Xvfb of our own, or nothing.
class Xvfb {
public:
    bool start()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty()) return false;
        for (int n = 91; n < 200; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process->setStandardOutputFile(QProcess::nullDevice());
            m_process->start(exe, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1600x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (waitFor([&] { return QFileInfo::exists(socket) || m_process->state() == QProcess::NotRunning; }, 10000)
                && m_process->state() == QProcess::Running) {
                display = QStringLiteral(":%1").arg(n);
                return true;
            }
            m_process.reset();
        }
        return false;
    }
    ~Xvfb()
    {
        if (!m_process) return;
        m_process->terminate();
        m_process->waitForFinished(5000);
    }
    QString display;

private:
    std::unique_ptr<QProcess> m_process;
};

Stats statsOf(std::vector<double> v)
{
    if (v.empty()) return {-1, -1};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

qint64 countRows(const QString &path)
{
    sqlite3 *db = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(path.toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) total += it.nextFileInfo().size();
    return total;
}

Options parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--runs"))
            o.runs = std::max(1, next.toInt()), ++i;
        else if (a == QLatin1String("--rounds"))
            o.rounds = std::max(0, next.toInt()), ++i;
        else if (a == QLatin1String("--platform"))
            o.platform = next, ++i;
        else if (a == QLatin1String("--core"))
            o.core = next, ++i;
        else if (a == QLatin1String("--keep"))
            o.keep = true;
        else
            std::printf("ignored: %s\n", qPrintable(a));
    }
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    // Wakes the waits regularly.
    QTimer tick;
    tick.start(5);

    const QString binDir = QCoreApplication::applicationDirPath();
    const QString program = QDir::cleanPath(binDir + QStringLiteral("/../kavendrix"));
    const QString bare = binDir + QStringLiteral("/bare_window");
    const QString plain = binDir + QStringLiteral("/plain_home");
    for (const QString &needed : {program, bare, plain}) {
        if (!QFileInfo(needed).isExecutable()) {
            std::printf("needs %s\n", qPrintable(needed));
            return 1;
        }
    }

    // The seeding's own log lines would drown the figures.
    Utils::setConsoleSink([](const QString &) {});

    QTemporaryDir temp;
    temp.setAutoRemove(!options.keep);
    const QString home = temp.filePath(QStringLiteral("home"));
    QDir().mkpath(home);

    Config::loadEnvironmentVariables();
    if (Config::environment != Environment::LOCAL) {
        std::printf("only a LOCAL build can be pointed at the stand-in server\n");
        return 1;
    }
    TestServer::trustTestCa();
    TestServer server;
    seedServer(server);
    if (!server.listen()) {
        std::printf("the stand-in server does not listen\n");
        return 1;
    }
    WsServer ws(server);
    Config::restUrl = server.restUrl();
    Config::wsUrl = server.wsUrl();

    std::printf("seeding %d objects and %d messages in %d conversations...\n", kObjects, kMessages, kChats);
    std::fflush(stdout);
    QString messageBox, conversationBox;
    if (!seed(home, server, &messageBox, &conversationBox)) {
        std::printf("seeding failed\n");
        return 1;
    }
    const qint64 storeBytes = folderBytes(QDir(home).filePath(QStringLiteral("Documents")));

    Xvfb xvfb;
    QString platform = options.platform;
    if (platform.isEmpty())
        platform = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ? QStringLiteral("offscreen")
                                                                                    : QStringLiteral("xcb");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (platform == QLatin1String("xcb")) {
        if (!xvfb.start()) {
            std::printf("Xvfb did not start\n");
            return 1;
        }
        env.insert("DISPLAY", xvfb.display);
    }
    env.insert("QT_QPA_PLATFORM", platform);
    // The frame that shows home, not the splash before it.
    env.insert("KAVENDRIX_FRAME_MARK", "kxHomeScreen");
    env.insert("KAVENDRIX_SERVER", server.hostAndPort());
    env.insert("KAVENDRIX_EXTRA_CA", TestServer::caPath());
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    env.insert("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    env.insert("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    env.insert("XDG_DOCUMENTS_DIR", home + QStringLiteral("/Documents"));
    const QString logs = temp.filePath(QStringLiteral("logs"));
    QDir().mkpath(logs);

    bool welcomed = false;
    qint64 welcomedUs = 0;
    QObject::connect(&ws, &WsServer::welcomed, [&](const QString &user) {
        if (user != kMe || welcomed) return;
        welcomed = true;
        welcomedUs = nowUs();
    });

    const bool pinned =
        options.core != QLatin1String("none") && !QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty();
    std::printf("platform %s%s, %s; store %.1f MB\n", qPrintable(platform),
                platform == QLatin1String("xcb") ? qPrintable(QStringLiteral(" (Xvfb ") + xvfb.display + ')') : "",
                pinned ? qPrintable(QStringLiteral("pinned to core ") + options.core) : "not pinned",
                double(storeBytes) / 1048576.0);
    std::fflush(stdout);

    // Trusting the stand-in server's CA means loading every system CA at
    // start (a LOCAL-only path); a user's start has no such step. So each
    // run starts the program twice: once without the extra CA (its first
    // frame only: it cannot reach the server then) and once trusting it
    // (first frame, the server's welcome, idle, memory).
    QProcessEnvironment userEnv = env;
    userEnv.remove("KAVENDRIX_EXTRA_CA");

    // --- start-ups: one untimed round first, then the timed ones ---
    std::vector<double> bareTimes, plainTimes, userTimes, localTimes, readyTimes, settleTimes, rssAfterStart;
    std::vector<std::map<QByteArray, double>> bareSteps, plainSteps, userSteps;
    std::vector<double> bareCpu, plainCpu, userCpu;
    QStringList failures;
    for (int r = -1; r < options.runs; ++r) {
        const bool timed = r >= 0;
        double bareMs, plainMs, userMs;
        // Each start begins on a quiet machine: right after another program
        // ended, the X server is still tearing its windows down and the next
        // start's first round trips wait for it (tens of ms here).
        settle();
        {
            Launch b(bare, env, options.core, logs + QStringLiteral("/bare.log"));
            bareMs = b.waitFirstFrame();
            if (timed && bareMs >= 0) {
                bareSteps.push_back(b.steps());
                bareCpu.push_back(b.cpuMs());
            }
        }
        settle();
        {
            Launch p(plain, userEnv, options.core, logs + QStringLiteral("/plain.log"), {conversationBox});
            plainMs = p.waitFirstFrame();
            if (timed && plainMs >= 0) {
                plainSteps.push_back(p.steps());
                plainCpu.push_back(p.cpuMs());
            }
        }
        settle();
        {
            Launch u(program, userEnv, options.core, logs + QStringLiteral("/kavendrix-user.log"));
            userMs = u.waitFirstFrame();
            if (timed && userMs >= 0) {
                userSteps.push_back(u.steps());
                userCpu.push_back(u.cpuMs());
            }
        }
        welcomed = false;
        settle();
        Launch a(program, env, options.core, logs + QStringLiteral("/kavendrix.log"));
        const double localMs = a.waitFirstFrame();
        if (localMs >= 0) waitFor([&] { return welcomed || !a.running(); }, kStartTimeoutMs);
        const double idle = welcomed ? waitIdle(a.pid()) : -1;
        const double settledMs = idle >= 0 ? a.sinceStartMs(nowUs()) - 500 : -1;
        const double rss = idle >= 0 ? rssMb(a.pid()) : -1;
        a.stop();
        const std::pair<double, const char *> shown[] = {
            {bareMs, "bare window"}, {plainMs, "plain home"}, {userMs, "kavendrix"}, {localMs, "kavendrix (extra CA)"}};
        for (auto [ms, what] : shown)
            if (ms < 0) failures << QStringLiteral("run %1: %2 showed no frame").arg(r).arg(QLatin1String(what));
        if (localMs >= 0 && !welcomed) failures << QStringLiteral("run %1: no welcome").arg(r);
        if (timed) {
            if (bareMs >= 0) bareTimes.push_back(bareMs);
            if (plainMs >= 0) plainTimes.push_back(plainMs);
            if (userMs >= 0) userTimes.push_back(userMs);
            if (localMs >= 0) localTimes.push_back(localMs);
            if (welcomed) readyTimes.push_back(a.sinceStartMs(welcomedUs));
            if (idle >= 0) {
                settleTimes.push_back(settledMs);
                rssAfterStart.push_back(rss);
            }
        }
        std::printf("  %s: first frame %6.1f ms (extra CA %6.1f), plain home %6.1f ms, bare window %6.1f ms; "
                    "idle at %6.0f ms, RSS %5.1f MB\n",
                    timed ? qPrintable(QStringLiteral("run %1").arg(r + 1, 2)) : "warm-up", userMs, localMs, plainMs,
                    bareMs, settledMs, rss);
        std::fflush(stdout);
    }

    const Stats user = statsOf(userTimes), local = statsOf(localTimes), bareFrame = statsOf(bareTimes);
    const Stats plainFrame = statsOf(plainTimes);
    const Stats ready = statsOf(readyTimes), settled = statsOf(settleTimes), rss = statsOf(rssAfterStart);
    std::printf("\n%d objects, %d messages in %d conversations; %d timed start-ups\n", kObjects, kMessages, kChats,
                options.runs);
    for (const QString &f : failures) std::printf("  %s\n", qPrintable(f));
    std::printf("%-40s kavendrix %7.1f ms (median %7.1f) | plain home %6.1f ms (median %6.1f) | x%.2f\n",
                "process start to first frame", user.best, user.median, plainFrame.best, plainFrame.median,
                user.median / plainFrame.median);
    std::printf("%-40s %24s | bare Qt window %6.1f ms (median %6.1f) | x%.2f\n", "", "", bareFrame.best,
                bareFrame.median, user.median / bareFrame.median);
    const Stats cpu = statsOf(userCpu), plainCpuStats = statsOf(plainCpu), bareCpuStats = statsOf(bareCpu);
    std::printf("%-40s kavendrix %7.1f ms (median %7.1f) | plain home %6.1f ms (median %6.1f) | x%.2f\n",
                "  processor time used by then", cpu.best, cpu.median, plainCpuStats.best, plainCpuStats.median,
                cpu.median / plainCpuStats.median);
    std::printf("%-40s %24s | bare Qt window %6.1f ms (median %6.1f) | x%.2f\n", "", "", bareCpuStats.best,
                bareCpuStats.median, cpu.median / bareCpuStats.median);
    std::printf("%-40s kavendrix %7.1f ms (median %7.1f) | x%.2f\n", "  the same trusting the extra CA", local.best,
                local.median, local.median / plainFrame.median);
    std::printf("%-40s kavendrix %7.1f ms (median %7.1f)\n", "  to the server's welcome", ready.best, ready.median);
    std::printf("%-40s kavendrix %7.1f ms (median %7.1f)\n", "  to idle", settled.best, settled.median);
    std::printf("%-40s kavendrix %7.1f MB (median %7.1f)\n", "RSS once idle after start", rss.best, rss.median);
    // Where the time goes: each step's median time from the start, and what
    // it adds to the step before.
    auto printSteps = [](const char *who, const std::vector<std::map<QByteArray, double>> &runs,
                         const std::vector<double> &frames, std::initializer_list<const char *> order) {
        std::printf("  %-10s", who);
        double before = 0;
        for (const char *step : order) {
            std::vector<double> at;
            for (const auto &run : runs)
                if (auto it = run.find(step); it != run.end()) at.push_back(it->second);
            if (at.empty()) continue;
            const double median = statsOf(at).median;
            std::printf(" | %s %.1f (+%.1f)", step, median, median - before);
            before = median;
        }
        const double frame = statsOf(frames).median;
        std::printf(" | first frame %.1f (+%.1f)\n", frame, frame - before);
    };
    std::printf("where the time goes, median ms from the start (+ the step's own):\n");
    printSteps("kavendrix", userSteps, userTimes,
               {"main", "application", "app library", "stores open", "home built", "shown"});
    printSteps("plain home", plainSteps, plainTimes,
               {"main", "application", "store open", "rows read", "home built", "shown"});
    printSteps("bare", bareSteps, bareTimes, {"main", "application", "shown"});
    std::fflush(stdout);

    // --- a day of traffic on one running program ---
    if (options.rounds > 0) {
        welcomed = false;
        Launch a(program, env, options.core, logs + QStringLiteral("/kavendrix-traffic.log"));
        if (a.waitFirstFrame() < 0 || !waitFor([&] { return welcomed; }, kStartTimeoutMs) || waitIdle(a.pid()) < 0) {
            std::printf("the program did not start for the traffic rounds\n");
            return 1;
        }
        const double start = rssMb(a.pid());
        const qint64 rowsBefore = countRows(messageBox);
        std::printf("\ntraffic: %d rounds of %d chat messages and %d server events\n", options.rounds, kRoundMessages,
                    kRoundEvents);
        std::printf("  start   RSS %6.1f MB, %lld messages stored\n", start, static_cast<long long>(rowsBefore));
        qint64 n = 0;
        double previous = start;
        for (int round = 0; round < options.rounds && a.running(); ++round) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kRoundMessages; ++i, ++n) {
                ws.pushToUser(kMe, QString::fromStdString(pushedMessage(n).dump()));
                if (i % 100 == 99) QCoreApplication::processEvents();
            }
            for (int i = 0; i < kRoundObjectEvents; ++i) {
                const int k = (round * kRoundObjectEvents + i) % kContacts;
                ServerEvent changed(Events::ObjectChanged);
                changed.objectId = objectId(k);
                Json info = objectMap(k);
                info["Name"] = "Contact " + std::to_string(k) + " (" + std::to_string(round) + ")";
                changed.objectInfo = info;
                pushServerEvent(ws, kMe, changed);
                ServerEvent online(i % 2 ? Events::ContactOffline : Events::ContactOnline);
                online.userId = contactId(k);
                pushServerEvent(ws, kMe, online);
                ServerEvent refresh(Events::ObjectRefresh[0]);
                refresh.conversationId = objectId(kContacts + kChats + k);
                pushServerEvent(ws, kMe, refresh);
            }
            for (int c = 0; c < kChats / 2; ++c) {
                ServerEvent conversation(Events::ConversationChanged);
                conversation.conversationId = conversationId((round * kChats / 2 + c) % kChats);
                conversation.title = QStringLiteral("Chat %1 (%2)").arg(c).arg(round);
                conversation.unreadCount = round + 1;
                pushServerEvent(ws, kMe, conversation);
            }
            const double idle = waitIdle(a.pid());
            const double now = rssMb(a.pid());
            const qint64 rows = countRows(messageBox);
            std::printf("  round %2d: RSS %6.1f MB (%+5.1f), %lld messages stored, idle %.0f ms after the first push\n",
                        round + 1, now, now - previous, static_cast<long long>(rows),
                        idle < 0 ? -1.0 : msSince(t) - 500);
            std::fflush(stdout);
            previous = now;
        }
        std::printf("  after %d rounds: RSS %+.1f MB since the start\n", options.rounds, previous - start);
    }
    std::printf("budget: first frame within 1.3x the plain home; RSS < 150 MB and flat over the traffic\n");
    if (options.keep) std::printf("home folder and logs kept in %s\n", qPrintable(temp.path()));
    return 0;
}
