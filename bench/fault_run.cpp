// The long fault run: the client's chat path (channel, message and
// conversation caches, store, chat controller) in a child process against
// the stand-in server for a day of traffic on a fake clock, with a seeded
// schedule of messages both ways, server events, malformed frames, REST
// faults (500s, bodies that are not JSON, cut and slow answers), socket cuts
// and SIGKILLs of the client followed by a restart on the same store folder;
// while the client is down the peer goes on writing to it. At the end every
// message must be stored exactly once on both sides (what came while the
// client was down already before the chat is loaded again), every store file
// must pass `PRAGMA integrity_check`, and the client's resident memory must
// be flat after warm-up.
//
//   fault_run [--messages N] [--cuts N] [--kills N] [--seed N] [--hours N] [--quick]
//
// Exit status 0 only when nothing was lost or duplicated, the stores are
// sound and memory stayed flat. The same program is the client (--driver):
// it reads commands on stdin and answers on stdout, one line each.
#include "platform/nodiscard_task.h"

#include "bench_util.h"
#include "blocs/chat/chat_bloc.h"
#include "config/config.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "server_events.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "spawn.h"
#include "test_server.h"
#include "ws_server.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

using namespace kx;
using namespace kxbench;

namespace {

const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kPeer = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kChat = QStringLiteral("c2000000-0000-4000-8000-000000000001");
constexpr qint64 kDayStart = 1765411200000LL; // a midnight, UTC
// Fake time runs at most this many ms per real ms in the client, so pings
// still meet their answers.
constexpr int kSliceMs = 1000;

const QString kSent = QStringLiteral("sent ");
const QString kLive = QStringLiteral("live");
const QString kLoaded = QStringLiteral("loaded");
const QString kReconnects = QStringLiteral("reconnects ");

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- the client

// One line per stored message of the chat: "<tag> <uuid> <messageId|-> <status> <body>".
void dumpStore(const QString &tag)
{
    for (const auto &m : Registry::instance().messages().getListMessage(kChat, true)) {
        say(QStringLiteral("%1 %2 %3 %4 %5")
                .arg(tag, m->uuid.toLower(), m->messageID.isEmpty() ? QStringLiteral("-") : m->messageID.toLower())
                .arg(int(m->status))
                .arg(m->body));
    }
    say(QStringLiteral("end ") + tag);
}

void sayState(const WsChannel &channel)
{
    say(QStringLiteral("state connected %1 unconfirmed %2 queued %3")
            .arg(channel.isConnected())
            .arg(channel.unconfirmedCount())
            .arg(channel.missedMessages().size()));
}

class Driver : public QObject {
public:
    explicit Driver(ChatBloc &bloc)
        : m_bloc(bloc)
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_bloc.chatStream().subscribe([this](const ChatEvent &e) { m_chatEvent = e; });
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readInput(); });
        m_step.setSingleShot(true);
        m_step.setInterval(1);
        QObject::connect(&m_step, &QTimer::timeout, this, [this] { next(); });
    }

private:
    void readInput()
    {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The run is gone: so is its client.
            m_notifier.setEnabled(false);
            QCoreApplication::exit(3);
            return;
        }
        m_input.append(buffer, qsizetype(n));
        qsizetype at;
        while ((at = m_input.indexOf('\n')) >= 0) {
            m_lines.push_back(QString::fromUtf8(m_input.left(at)));
            m_input.remove(0, at + 1);
        }
        if (!m_busy && !m_step.isActive()) m_step.start();
    }

    // One command per turn of the loop (and fake time at most kSliceMs per
    // real ms), so the sockets keep up with the clock.
    void next()
    {
        if (m_lines.empty() || m_busy) return;
        const QString line = m_lines.front();
        m_lines.pop_front();
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString command = line.left(space < 0 ? line.size() : space);
        const QString arg = space < 0 ? QString() : line.mid(space + 1);
        if (command == QLatin1String("tick")) {
            // The clock waits while a socket is being set up (real network
            // work), up to a real second, so no handshake times out only
            // because fake time outran it.
            const WsChannel &channel = Registry::instance().channel();
            if (channel.hasSocket() && !channel.isConnected() && m_held < 200) {
                ++m_held;
                m_lines.push_front(line);
                m_step.start(5);
                return;
            }
            m_held = 0;
            Clock::advance(std::chrono::milliseconds(arg.toLongLong()));
        } else if (command == QLatin1String("send")) {
            spawn(this, send(arg));
        } else if (command == QLatin1String("state")) {
            sayState(Registry::instance().channel());
        } else if (command == QLatin1String("sync")) {
            say(QStringLiteral("synced"));
        } else if (command == QLatin1String("rss")) {
            say(QStringLiteral("rss ") + QString::number(residentKb()));
        } else if (command == QLatin1String("report")) {
            m_busy = true;
            spawn(this, report());
            return;
        } else if (command == QLatin1String("quit")) {
            m_busy = true;
            spawn(this, quit());
            return;
        }
        if (!m_lines.empty()) m_step.start(1);
    }

    QCoro::Task<> send(QString body)
    {
        QPointer<Driver> self(this);
        co_await m_bloc.sendChatInputMessageText(body);
        if (!self) co_return;
        say(kSent + body);
    }

    // Once everything sent has its answer: the store as the live path left
    // it, then after the chat is loaded again from the server.
    QCoro::Task<> report()
    {
        QPointer<Driver> self(this);
        WsChannel &channel = Registry::instance().channel();
        const std::chrono::milliseconds poll(50);
        for (int i = 0; i < 1200; ++i) {
            // The chat's load (or the one tried again after a failure) has its answer stored.
            if (channel.isConnected() && channel.unconfirmedCount() == 0 && channel.missedMessages().empty()
                && m_chatEvent != ChatEvent::Loading)
                break;
            if (!channel.isConnected()) Clock::advance(std::chrono::milliseconds(kSliceMs));
            co_await QCoro::sleepFor(poll);
            if (!self) co_return;
        }
        sayState(channel);
        dumpStore(kLive);
        co_await m_bloc.loadMessageList();
        if (!self) co_return;
        dumpStore(kLoaded);
        say(kReconnects + QString::number(channel.reconnectCounter()));
        m_busy = false;
        if (!m_lines.empty()) m_step.start();
    }

    QCoro::Task<> quit()
    {
        m_bloc.dispose();
        Registry::instance().channel().close();
        co_await BoxStore::instance().close();
        QCoreApplication::exit(0);
    }

    static qint64 residentKb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

    ChatBloc &m_bloc;
    ChatEvent m_chatEvent = ChatEvent::None;
    QSocketNotifier m_notifier;
    QTimer m_step;
    QByteArray m_input;
    std::deque<QString> m_lines;
    bool m_busy = false;
    int m_held = 0;
};

// args: store folder, REST address, WebSocket address, token, fake now (ms).
int driverMain(const QStringList &args)
{
    if (args.size() < 5) return 2;
    testserver::TestServer::trustTestCa();
    Clock::useFake(QDateTime::fromMSecsSinceEpoch(args[4].toLongLong()));
    Config::restUrl = args[1];
    Config::wsUrl = args[2];
    Data::authInfo()->token = args[3];
    Data::authInfo()->uid = kMe;
    Data::setUser(ObjectModel::empty(kMe));

    BoxStore &store = BoxStore::instance();
    store.init(args[0]);
    registerStoreAdapters(store);
    MessageChannelCaches caches;
    Registry::instance().setChannelCaches(&caches);
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    run(Registry::instance().objects().init());
    // What the last run left in the store, before the chat is loaded again.
    dumpStore(QStringLiteral("start"));

    ChatBloc bloc;
    run(bloc.initialize(std::nullopt, kChat, true));
    Registry::instance().channel().connect(true);
    Driver driver(bloc);
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

// ----------------------------------------------------------------- the run

struct Options {
    int messages = 5000;
    int cuts = 50;
    int kills = 20;
    quint32 seed = 1;
    double hours = 24;
};

struct Figures {
    int faults = 0, restFaults = 0, badFrames = 0, events = 0, cuts = 0, kills = 0, sentByMe = 0, sentByPeer = 0,
        sentWhileDown = 0;
    int lost = 0, duplicated = 0, unsound = 0;
    qint64 rssStart = 0, rssEnd = 0;
};

// The peer: a plain WebSocket that says who it is and sends chat messages.
class Peer {
public:
    Peer(const QString &url, const QString &token)
        : m_url(url)
        , m_token(token)
    {
        QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this] {
            Json hello = {
                {"Type", "Client"}, {"AuthToken", ss(m_token)}, {"TypeID", "a2a9468d-92ab-4176-b883-233ff53ddafd"}};
            m_socket.sendTextMessage(QString::fromStdString(hello.dump()));
        });
        m_socket.open(QUrl(m_url));
    }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QString &body)
    {
        Json m = {{"Type", "Chat"},
                  {"AuthToken", ss(m_token)},
                  {"UUID", ss(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                  {"ConversationID", ss(kChat)},
                  {"TypeID", ""},
                  {"Body", ss(body)}};
        m_socket.sendTextMessage(QString::fromStdString(m.dump()));
    }

private:
    QString m_url;
    QString m_token;
    QWebSocket m_socket;
};

template <typename Pred>
bool pumpUntil(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Every file of the folder that is a database (not its WAL or shared memory).
int checkStores(const QString &folder, QStringList &problems)
{
    int bad = 0;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))
            || name.endsWith(QLatin1String("-journal")))
            continue;
        sqlite3 *db = nullptr;
        QString verdict;
        if (sqlite3_open_v2(QDir(folder).filePath(name).toUtf8(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            verdict = QStringLiteral("cannot open");
        } else {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const QString row = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                    if (row != QLatin1String("ok")) verdict += row + QLatin1Char(' ');
                }
            } else {
                verdict = QString::fromUtf8(sqlite3_errmsg(db));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        if (!verdict.isEmpty()) {
            ++bad;
            problems << name + QStringLiteral(": ") + verdict;
        }
    }
    return bad;
}

class Run {
public:
    Run(const Options &o, testserver::TestServer &server, testserver::WsServer &ws, const QString &folder)
        : m_o(o)
        , m_server(server)
        , m_ws(ws)
        , m_folder(folder)
        , m_rng(o.seed)
    {
        m_token = server.state().issueToken(kMe);
    }

    int go();

private:
    bool start();
    void kill();
    void write(const QString &line)
    {
        if (m_child) m_child->write((line + QLatin1Char('\n')).toUtf8());
    }
    void onOutput();
    void onLine(const QString &line);
    // The store lines of one dump: duplicates by UUID and by body.
    void checkDump(const QString &tag, const std::vector<QStringList> &records);
    void advanceClock(qint64 ms);
    void injectFault();
    void pushEvent();
    void pushMalformed();
    qint64 childRss();
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

    Options m_o;
    testserver::TestServer &m_server;
    testserver::WsServer &m_ws;
    QString m_folder;
    std::mt19937 m_rng;
    QString m_token;
    std::unique_ptr<QProcess> m_child;
    QByteArray m_output;
    bool m_ready = false;
    qint64 m_now = kDayStart;
    std::map<QString, std::vector<QStringList>> m_dumps; // by tag, while they come
    std::set<QString> m_acked;                           // my messages the client took
    std::set<QString> m_requested;                       // my messages asked of the client
    std::set<QString> m_ackedThisRun;
    std::set<QString> m_peerBodies;
    std::set<QString> m_whileDown; // the peer's, sent while the client was not running
    bool m_reported = false;
    bool m_synced = false;
    qint64 m_rss = 0;
    int m_reconnects = 0;
    QStringList m_problems;
    Figures m_f;
};

bool Run::start()
{
    m_child = std::make_unique<QProcess>();
    m_child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(m_child.get(), &QProcess::readyReadStandardOutput, m_child.get(), [this] { onOutput(); });
    m_ready = false;
    m_output.clear();
    m_ackedThisRun.clear();
    m_child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--driver"), m_folder, m_server.restUrl(),
                                                             m_server.wsUrl(), m_token, QString::number(m_now)});
    if (!pumpUntil([&] { return m_ready || m_child->state() == QProcess::NotRunning; }, 60000) || !m_ready) {
        m_problems << QStringLiteral("the client did not start");
        return false;
    }
    return true;
}

void Run::kill()
{
    if (!m_child) return;
    m_child->kill(); // SIGKILL
    m_child->waitForFinished(10000);
    // What it said before it died still counts (a message it took is stored).
    onOutput();
    m_child.reset();
    ++m_f.kills;
    m_f.unsound += checkStores(m_folder, m_problems);
}

void Run::onOutput()
{
    m_output += m_child->readAllStandardOutput();
    qsizetype at;
    while ((at = m_output.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_output.left(at));
        m_output.remove(0, at + 1);
        onLine(line);
    }
}

void Run::onLine(const QString &line)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString kind = line.left(space < 0 ? line.size() : space);
    const QString rest = space < 0 ? QString() : line.mid(space + 1);
    if (kind == QLatin1String("ready")) {
        m_ready = true;
    } else if (kind == QLatin1String("sent")) {
        m_acked.insert(rest);
        m_ackedThisRun.insert(rest);
    } else if (kind == QLatin1String("rss")) {
        m_rss = rest.toLongLong();
    } else if (kind == QLatin1String("synced")) {
        m_synced = true;
    } else if (kind == QLatin1String("state")) {
        std::printf("client %s\n", qPrintable(rest));
    } else if (kind == QLatin1String("reconnects")) {
        m_reconnects = rest.toInt();
        m_reported = true;
    } else if (kind == QLatin1String("end")) {
        checkDump(rest, m_dumps[rest]);
        m_dumps[rest].clear();
    } else if (kind == QLatin1String("start") || kind == QLatin1String("live") || kind == QLatin1String("loaded")) {
        // uuid, message id, status, body (the body may hold spaces).
        const QStringList parts = rest.split(QLatin1Char(' '));
        if (parts.size() >= 4) {
            QStringList record = parts.mid(0, 3);
            record << parts.mid(3).join(QLatin1Char(' '));
            m_dumps[kind].push_back(record);
        }
    }
}

void Run::checkDump(const QString &tag, const std::vector<QStringList> &records)
{
    std::map<QString, int> byUuid, byBody;
    for (const QStringList &r : records) {
        ++byUuid[r[0]];
        ++byBody[r[3]];
    }
    for (const auto &[body, n] : byBody) {
        if (n <= 1) continue;
        m_f.duplicated += n - 1;
        m_problems << QStringLiteral("%1: \"%2\" stored %3 times").arg(tag, body).arg(n);
    }
    for (const auto &[uuid, n] : byUuid)
        if (n > 1 && byBody.size() == records.size())
            m_problems << QStringLiteral("%1: UUID %2 stored %3 times").arg(tag, uuid).arg(n);
    if (tag == QLatin1String("live")) {
        // What the client took since its last start must be there, once.
        for (const QString &body : m_ackedThisRun) {
            if (byBody.count(body)) continue;
            ++m_f.lost;
            m_problems << QStringLiteral("live: my \"%1\" is missing from the store").arg(body);
        }
        // What was sent while it was down came with its loads since.
        for (const QString &body : m_whileDown) {
            if (byBody.count(body)) continue;
            ++m_f.lost;
            m_problems
                << QStringLiteral("live: \"%1\", sent while the client was down, is missing from the store").arg(body);
        }
        for (const QStringList &r : records)
            if (r[1] == QLatin1String("-"))
                m_problems << QStringLiteral("live: \"%1\" still waits for the server (status %2)").arg(r[3], r[2]);
    }
    if (tag == QLatin1String("loaded")) {
        // Everything the server holds of the chat, once.
        std::set<QString> held;
        for (const QStringList &r : records) held.insert(r[3]);
        for (const auto &a : m_ws.accepted()) {
            const QString body = json::asText(a.message["Body"]);
            if (held.count(body)) continue;
            ++m_f.lost;
            m_problems << QStringLiteral("loaded: \"%1\" of the server is missing from the store").arg(body);
        }
    }
}

void Run::advanceClock(qint64 ms)
{
    m_now += ms;
    while (ms > 0) {
        const qint64 slice = std::min<qint64>(ms, kSliceMs);
        write(QStringLiteral("tick ") + QString::number(slice));
        ms -= slice;
    }
}

void Run::injectFault()
{
    using F = testserver::TestServer::Fault;
    static const std::vector<F> kinds = {F::httpStatus(500),
                                         F::httpStatus(503, "busy"),
                                         F::of(F::Kind::NotJson),
                                         F::of(F::Kind::NotAnObject),
                                         F::of(F::Kind::SuccessNotBool),
                                         F::of(F::Kind::Cut),
                                         F::of(F::Kind::Drop),
                                         F::delay(1500)};
    m_server.addFault(kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(m_rng)]);
    ++m_f.restFaults;
    ++m_f.faults;
}

// Server events the client follows: the chat's object changed on the
// server (it reloads it, over REST that may fail), the conversation
// changed, the peer came and went.
void Run::pushEvent()
{
    using namespace testserver;
    const int pick = std::uniform_int_distribution<int>(0, 3)(m_rng);
    ServerEvent e;
    if (pick == 0) {
        e = ServerEvent(QString::fromLatin1(ServerEvents::ObjectRefresh[0]));
        e.conversationId = kChat;
    } else if (pick == 1) {
        e = ServerEvent(QString::fromLatin1(ServerEvents::ConversationChanged));
        e.conversationId = kChat;
        e.title = QStringLiteral("Team %1").arg(m_f.events);
    } else {
        e = ServerEvent(QString::fromLatin1(pick == 2 ? ServerEvents::ContactOnline : ServerEvents::ContactOffline));
        e.userId = kPeer;
    }
    if (pushServerEvent(m_ws, kMe, e) > 0) ++m_f.events;
}

void Run::pushMalformed()
{
    static const std::vector<QString> frames = {
        QStringLiteral("not json at all"),
        QStringLiteral("[1,2,3]"),
        QStringLiteral("{\"Type\":\"Chat\"}"),
        QStringLiteral("{\"Type\":\"Chat\",\"UUID\":5,\"Body\":[],\"ConversationID\":{}}"),
        QStringLiteral(
            "{\"Type\":\"Chat\",\"MessageID\":\"\",\"UUID\":\"\",\"ConversationID\":\"c2000000-0000-4000-8000-"
            "000000000001\",\"UnixTime\":\"soon\"}"),
        QStringLiteral("{\"Type\":\"Server\",\"TypeID\":null}"),
        QStringLiteral("{\"Type\":\"Client\",\"Event\":12}"),
        QStringLiteral("{\"Type\":"),
    };
    if (m_ws.pushToUser(kMe, frames[std::uniform_int_distribution<size_t>(0, frames.size() - 1)(m_rng)]) > 0) {
        ++m_f.badFrames;
        ++m_f.faults;
    }
}

qint64 Run::childRss()
{
    m_rss = 0;
    write(QStringLiteral("rss"));
    pumpUntil([&] { return m_rss != 0 || !m_child; }, 10000);
    return m_rss;
}

int Run::go()
{
    const int n = m_o.messages;
    // Kills fall in the first 60 % of the traffic, cuts anywhere; the last
    // stretch runs in one client, whose memory is measured after warm-up.
    std::multiset<int> killAt, cutAt;
    for (int i = 0; i < m_o.kills; ++i) killAt.insert(std::uniform_int_distribution<int>(n / 20, n * 6 / 10)(m_rng));
    for (int i = 0; i < m_o.cuts; ++i) cutAt.insert(std::uniform_int_distribution<int>(1, n - 1)(m_rng));
    const int warm = n * 7 / 10;
    const qint64 stepMs = qint64(m_o.hours * 3600 * 1000) / std::max(1, n);

    Peer peer(m_server.wsUrl(), m_server.state().issueToken(kPeer));
    if (!pumpUntil([&] { return peer.isOpen() && m_ws.welcomes().size() >= 1; }, 20000)) {
        std::printf("the peer did not connect\n");
        return 1;
    }
    if (!start()) return 1;
    // The client's first socket is up and has said who it is.
    pumpUntil([&] { return m_ws.connectionCount() >= 2; }, 20000);

    int pendingCuts = 0;
    for (int i = 0; i < n; ++i) {
        if (chance(0.5)) {
            const QString body = QStringLiteral("me-%1").arg(i, 5, 10, QLatin1Char('0'));
            m_requested.insert(body);
            write(QStringLiteral("send ") + body);
            ++m_f.sentByMe;
        } else {
            const QString body = QStringLiteral("peer-%1").arg(i, 5, 10, QLatin1Char('0'));
            m_peerBodies.insert(body);
            peer.send(body);
            ++m_f.sentByPeer;
        }
        if (chance(0.08)) pushEvent();
        if (chance(0.03)) pushMalformed();
        if (chance(0.04)) injectFault();
        // A cut that finds the client between sockets waits for the next step.
        pendingCuts += int(cutAt.count(i));
        if (pendingCuts > 0 && m_ws.cutUser(kMe) > 0) {
            --pendingCuts;
            ++m_f.cuts;
            ++m_f.faults;
        }
        // A kill at a random moment: at once, or once the client had a moment.
        for (auto k = killAt.count(i); k > 0; --k) {
            if (chance(0.5)) pumpUntil([] { return false; }, std::uniform_int_distribution<int>(1, 30)(m_rng));
            kill();
            ++m_f.faults;
            // The peer writes while the client is down; the server has them
            // all before it starts again.
            const qsizetype accepted = m_ws.accepted().size();
            const int burst = std::uniform_int_distribution<int>(1, 10)(m_rng);
            for (int j = 0; j < burst; ++j) {
                const QString body = QStringLiteral("down-%1-%2").arg(i, 5, 10, QLatin1Char('0')).arg(j);
                m_peerBodies.insert(body);
                m_whileDown.insert(body);
                peer.send(body);
                ++m_f.sentByPeer;
                ++m_f.sentWhileDown;
            }
            pumpUntil([&] { return m_ws.accepted().size() >= accepted + burst; }, 20000);
            if (!start()) return 1;
        }
        advanceClock(stepMs);
        // The client keeps up with the schedule.
        m_synced = false;
        write(QStringLiteral("sync"));
        pumpUntil([&] { return m_synced || !m_child; }, 20000);
        if (i == warm) m_f.rssStart = childRss();
        if (i % 500 == 0) {
            std::printf("  %d/%d  kills %d cuts %d faults %d\n", i, n, m_f.kills, m_f.cuts, m_f.faults);
            std::fflush(stdout);
        }
    }
    m_f.rssEnd = childRss();
    // The peer's last messages reach the server before the client is asked.
    pumpUntil([&] { return int(m_ws.accepted().size()) >= m_f.sentByPeer; }, 30000);
    m_server.clearFaults();
    // A load waiting to be tried again after a failure comes due.
    advanceClock(ChatBloc::kReloadMaxDelayMs);
    write(QStringLiteral("report"));
    if (!pumpUntil([&] { return m_reported || !m_child; }, 180000)) m_problems << QStringLiteral("no report");

    // The server's side: each of my messages the client took, once; the
    // peer's, once; none asked of the client and not taken, more than once.
    std::map<QString, int> onServer;
    for (const auto &a : m_ws.accepted()) ++onServer[json::asText(a.message["Body"])];
    for (const auto &[body, count] : onServer) {
        if (count <= 1) continue;
        m_f.duplicated += count - 1;
        m_problems << QStringLiteral("server: \"%1\" accepted %2 times").arg(body).arg(count);
    }
    for (const QString &body : m_acked) {
        if (onServer.count(body)) continue;
        ++m_f.lost;
        m_problems << QStringLiteral("server: my \"%1\" never arrived").arg(body);
    }
    for (const QString &body : m_peerBodies) {
        if (onServer.count(body)) continue;
        ++m_f.lost;
        m_problems << QStringLiteral("server: the peer's \"%1\" never arrived").arg(body);
    }
    write(QStringLiteral("quit"));
    if (m_child) {
        m_child->waitForFinished(30000);
        onOutput();
    }
    m_child.reset();
    m_f.unsound += checkStores(m_folder, m_problems);

    const int inFlight = int(m_requested.size() - m_acked.size());
    std::printf("\nfault run, seed %u, %.1f simulated hours\n", m_o.seed, m_o.hours);
    std::printf("messages        %d (mine %d, taken by the client %zu, cut off by a kill %d; peer's %d, %d of them "
                "while the client was down)\n",
                m_f.sentByMe + m_f.sentByPeer, m_f.sentByMe, m_acked.size(), inFlight, m_f.sentByPeer,
                m_f.sentWhileDown);
    std::printf("faults injected %d (REST %d, malformed frames %d, cuts %d, kills %d); server events %d\n", m_f.faults,
                m_f.restFaults, m_f.badFrames, m_f.cuts, m_f.kills, m_f.events);
    std::printf("cuts            %d\nkills           %d\n", m_f.cuts, m_f.kills);
    std::printf("channel resets in the last client %d\n", m_reconnects);
    std::printf("lost            %d\nduplicated      %d\n", m_f.lost, m_f.duplicated);
    std::printf("store files failing integrity_check %d\n", m_f.unsound);
    const bool flat = m_f.rssStart > 0 && m_f.rssEnd <= m_f.rssStart + std::max<qint64>(m_f.rssStart / 10, 8192);
    std::printf("RSS start/end   %lld / %lld kB (%s)\n", (long long)m_f.rssStart, (long long)m_f.rssEnd,
                flat ? "flat" : "GROWING");
    for (qsizetype i = 0; i < std::min<qsizetype>(m_problems.size(), 40); ++i)
        std::printf("  %s\n", qPrintable(m_problems[i]));
    if (m_problems.size() > 40) std::printf("  ... and %lld more\n", (long long)(m_problems.size() - 40));
    const bool ok = m_f.lost == 0 && m_f.duplicated == 0 && m_f.unsound == 0 && flat && m_problems.isEmpty();
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

Json seed() { return twoMemberGroup(kMe, kPeer, kChat, "Team"); }

bool parseOptions(const QStringList &args, Options &o)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&](double lo, double hi, double &out) {
            if (i + 1 >= args.size()) return false;
            bool ok = false;
            out = args[++i].toDouble(&ok);
            return ok && out >= lo && out <= hi;
        };
        double v = 0;
        if (a == QLatin1String("--quick")) {
            o.messages = 300;
            o.cuts = 6;
            o.kills = 3;
            o.hours = 1;
        } else if (a == QLatin1String("--messages") && value(10, 1e6, v)) {
            o.messages = int(v);
        } else if (a == QLatin1String("--cuts") && value(0, 1e5, v)) {
            o.cuts = int(v);
        } else if (a == QLatin1String("--kills") && value(0, 1e4, v)) {
            o.kills = int(v);
        } else if (a == QLatin1String("--seed") && value(0, 4e9, v)) {
            o.seed = quint32(v);
        } else if (a == QLatin1String("--hours") && value(0.01, 24 * 365, v)) {
            o.hours = v;
        } else {
            std::fprintf(stderr,
                         "usage: fault_run [--messages N] [--cuts N] [--kills N] [--seed N] [--hours N] [--quick]\n");
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--driver")) return driverMain(args.mid(2));

    Options o;
    if (!parseOptions(args, o)) return 2;
    QTemporaryDir dir;
    testserver::TestServer::trustTestCa();
    testserver::TestServer server;
    testserver::WsServer ws(server);
    if (server.listen() == 0) {
        std::printf("the stand-in server did not start\n");
        return 1;
    }
    server.state().load(seed());
    Run runner(o, server, ws, dir.filePath(QStringLiteral("store")));
    return runner.go();
}
