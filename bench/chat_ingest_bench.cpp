// 1,000 incoming chat frames for the open conversation, each through the
// whole path: the channel decodes it, the message cache stores it, the
// conversation gets it as its last message, the change bus announces it and
// the open chat controller takes it. Beside it, in the same run: decoding the
// same frames alone, and plain SQLite writing each frame in its own
// transaction. Prints the time per frame and the ratios (goal: within 1.5x
// one transaction per frame).
// First, so every task type carries its "use me" mark.
#include "platform/nodiscard_task.h"

#include "bench_util.h"
#include "blocs/chat/chat_bloc.h"
#include "config/config.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_codec.h"
#include "platform/box_store.h"
#include "providers/ws/ws_channel.h"
#include "providers/ws/ws_frame.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "spawn.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;

namespace {

// main() opens one conversation in a ChatBloc on top of the registry's services and a temporary
// store, and counts the bloc's Changed events. Each round pushes one batch of frames through the
// channel until that count has risen by the batch size, then decodes the same batch alone, then
// writes it through Plain. The lowest time of each path over the rounds is kept, and the ratios
// are taken between those lows.
constexpr int kFrames = 1000;
constexpr int kRounds = 3;
const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kPeer = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kChat = QStringLiteral("c2000000-0000-4000-8000-000000000001");

// Numbers carry on from round to round: round 2 holds messages 2000 to 2999. No id comes twice, so
// each frame is a new message and not an update of a stored one.
std::vector<QString> framesOf(int round) { return peerChatFrames(round, kFrames, kChat, kPeer); }

Json seed() { return twoMemberGroup(kMe, kPeer, kChat, "Bench"); }

// The SQLite baseline: one key/value table in a database file of its own. The insert is prepared
// once and reused, so a write pays for its transaction and not for parsing the INSERT again.
class Plain {
public:
    explicit Plain(const QString &path)
    {
        sqlite3_open(path.toUtf8(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        // In WAL mode, NORMAL syncs at checkpoints and not at each commit, so a transaction here
        // does not include a disk sync of its own.
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE t (key TEXT PRIMARY KEY, value BLOB)", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES (?1, ?2)", -1, &put, nullptr);
    }
    ~Plain()
    {
        // The statement goes first: sqlite3_close() refuses to close a connection that still has
        // an unfinalized statement.
        sqlite3_finalize(put);
        sqlite3_close(db);
    }
    // Parse, encode and write one frame in its own transaction.
    void write(const QString &frame)
    {
        const Json map = json::parse(frame);
        const QByteArray bytes = boxcodec::encode(map);
        const std::string key = map["MessageID"].get<std::string>();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // SQLITE_STATIC makes SQLite read the caller's memory without copying it, so `key` and
        // `bytes` must stay alive and unchanged until the step is done.
        sqlite3_bind_text(put, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(put, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        sqlite3_step(put);
        // A stepped statement must be reset before new values can be bound for the next frame.
        sqlite3_reset(put);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *put = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    testserver::TestServer::trustTestCa();
    testserver::TestServer server;
    if (server.listen() == 0) {
        std::printf("the stand-in server did not start\n");
        return 1;
    }
    server.state().load(seed());
    Config::restUrl = server.restUrl();
    Config::wsUrl = server.wsUrl();
    Data::authInfo()->token = server.state().issueToken(kMe);
    Data::authInfo()->uid = kMe;
    Data::setUser(ObjectModel::empty(kMe));

    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    MessageChannelCaches caches;
    // Handed over by pointer, so `caches` has to outlive the registry's use of it, up to
    // Registry::reset() at the end.
    Registry::instance().setChannelCaches(&caches);
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    run(Registry::instance().objects().init());

    ChatBloc bloc;
    int changed = 0;
    // Only Changed adds to the count; other events add 0.
    bloc.chatStream().subscribe([&](const ChatEvent &e) { changed += e == ChatEvent::Changed ? 1 : 0; });
    run(bloc.initialize(std::nullopt, kChat));
    // Opening the chat may report Changed by itself. Waiting for that first one, at most 10
    // seconds, keeps it out of the first round's count.
    QElapsedTimer wait;
    wait.start();
    while (changed == 0 && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    WsChannel &channel = Registry::instance().channel();
    // Larger than any real time, so the first round's std::min always replaces it.
    double ingestMs = 1e300, decodeMs = 1e300, plainMs = 1e300;
    size_t held = 0;
    Plain plain(dir.filePath(QStringLiteral("plain.db")));
    for (int round = 0; round < kRounds; ++round) {
        // Built before the timer starts, so making the JSON text is not charged to any path.
        const auto frames = framesOf(round);
        // The whole path, until the controller has taken every frame.
        const int before = changed;
        QElapsedTimer t;
        t.start();
        // Starts the whole batch without waiting for each frame to finish; the loop below lets the
        // tasks complete. It counts on one Changed per frame: with `before` at 1, the round ends
        // at 1001, or after 60 seconds.
        for (const auto &f : frames) spawn(channel.onMessageReceived(f));
        while (changed - before < kFrames && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ingestMs = std::min(ingestMs, msSince(t));
        if (changed - before < kFrames)
            std::printf("round %d: only %d frames reached the controller\n", round, changed - before);

        t.restart();
        size_t decoded = 0;
        for (const auto &f : frames) {
            WsFrame frame = WsFrame::decode(f);
            // Counting the non-empty bodies uses the decoded message and also checks the work:
            // each frame has a text, so the sum should equal kFrames.
            decoded += MessageModel::fromJson(std::move(frame.map))->body.size() ? 1 : 0;
        }
        decodeMs = std::min(decodeMs, msSince(t));
        if (decoded != size_t(kFrames)) std::printf("decoded %zu\n", decoded);

        t.restart();
        // Plain::write() parses and encodes as well, so this time covers more than the SQLite
        // calls.
        for (const auto &f : frames) plain.write(f);
        plainMs = std::min(plainMs, msSince(t));
    }
    // Read while the registry still stands, as it is reset below.
    held = Registry::instance().messages().getListMessage(kChat).size();

    std::printf("\n%d incoming chat frames for the open chat, best of %d rounds; %zu messages held\n", kFrames, kRounds,
                held);
    // Milliseconds per batch to microseconds per frame: 50 ms for 1,000 frames prints as 50.0 us.
    std::printf("%-52s %8.3f ms (%7.1f us per frame)\n", "channel -> cache -> bus -> controller", ingestMs,
                ingestMs * 1000 / kFrames);
    std::printf("%-52s %8.3f ms (%7.1f us per frame)  x%.2f\n", "decoding alone", decodeMs, decodeMs * 1000 / kFrames,
                ingestMs / decodeMs);
    std::printf("%-52s %8.3f ms (%7.1f us per frame)  x%.2f\n", "plain SQLite, one transaction per frame", plainMs,
                plainMs * 1000 / kFrames, ingestMs / plainMs);
    std::printf("budget: within 1.5x one SQLite transaction per frame\n");
    // The controller goes first, then the services, and the store they were set up on is closed
    // last.
    bloc.dispose();
    Registry::reset();
    run(store.close());
    return 0;
}
