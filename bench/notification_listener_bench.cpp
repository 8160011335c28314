// 1,000 incoming chat frames for a chat that is not on screen, through the
// whole path (channel, message cache, conversation, change bus), once with
// the local-notification listener registered (shown through a recording
// service, as a phone would show them) and once without it, in alternating
// rounds. Prints the time per frame of both and their ratio.
// First, so every task type carries its "use me" mark.
#include "platform/nodiscard_task.h"

#include "bench_util.h"
#include "config/config.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/notification_service.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/local_notification.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "spawn.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kFrames = 1000;
constexpr int kRounds = 3;
const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kPeer = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kChat = QStringLiteral("c2000000-0000-4000-8000-000000000001");

std::vector<QString> framesOf(int round) { return peerChatFrames(round, kFrames, kChat, kPeer); }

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
    Json seed = twoMemberGroup(kMe, kPeer, kChat, "Bench");
    // The group's object and the sender's, as a group and a contact have
    // them: fetched once, then held.
    const auto object = [](const QString &id, const char *type, const char *name) {
        return Json{{"ObjectID", ss(id)}, {"ObjectTypeID", type}, {"ObjectOwnerID", ss(id)}, {"Name", name}};
    };
    seed["Objects"] = {{ss(kChat), object(kChat, "24c0c6ac-101b-460c-b34d-3de1163f2058", "Bench")},
                       {ss(kPeer), object(kPeer, "d3dcc4c3-45e9-4160-bed4-a36be214471d", "Peer")}};
    server.state().load(seed);
    Config::restUrl = server.restUrl();
    Config::wsUrl = server.wsUrl();
    Data::authInfo()->token = server.state().issueToken(kMe);
    Data::authInfo()->uid = kMe;
    Data::setUser(ObjectModel::empty(kMe));
    Data::appInForeground() = true;

    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    MessageChannelCaches caches;
    Registry::instance().setChannelCaches(&caches);
    FakeNotificationService shown;
    Registry::instance().setNotifications(&shown);
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    run(Registry::instance().objects().init());
    run(Registry::instance().conversations().getLazyConversation(kChat));
    run(Registry::instance().objects().getLazyObject(kPeer));
    run(Registry::instance().objects().getLazyObject(kChat));

    int delivered = 0;
    QObject counting;
    Registry::instance().bus().listen(&ChangeBus::messageReceived, &counting,
                                      [&](const MessageModel &) { ++delivered; });
    WsChannel &channel = Registry::instance().channel();
    LocalNotification &notices = LocalNotification::instance();
    double withMs = 1e300, withoutMs = 1e300;
    for (int round = 0; round < 2 * kRounds; ++round) {
        const bool listening = round % 2 == 1;
        if (listening)
            notices.registerService();
        else
            notices.cancel();
        const auto frames = framesOf(round);
        const int before = delivered;
        const int shownBefore = notices.nextNotificationId();
        QElapsedTimer t;
        t.start();
        for (const auto &f : frames) spawn(channel.onMessageReceived(f));
        // Until every frame was announced and, with the listener, taken by it.
        const auto done = [&] {
            return delivered - before >= kFrames
                   && (!listening || notices.nextNotificationId() - shownBefore >= kFrames);
        };
        while (!done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        double &best = listening ? withMs : withoutMs;
        best = std::min(best, msSince(t));
        if (!done()) std::printf("round %d did not finish\n", round);
        // Keeps the conversation counting as unread, as new messages do.
        if (auto c = Registry::instance().conversations().getById(kChat)) c->unreadCount = 1;
    }

    std::printf("\n%d incoming chat frames for a chat not on screen, best of %d rounds each\n", kFrames, kRounds);
    std::printf("%-52s %8.3f ms (%7.1f us per frame)\n", "without the notification listener", withoutMs,
                withoutMs * 1000 / kFrames);
    std::printf("%-52s %8.3f ms (%7.1f us per frame)  x%.2f\n", "with it (look-ups, mute test, shown)", withMs,
                withMs * 1000 / kFrames, withMs / withoutMs);
    std::printf("notifications shown: %zu; sender %s, group %s\n", shown.shown.size(),
                Registry::instance().objects().get(kPeer) ? "held" : "not held",
                Registry::instance().objects().get(kChat) ? "held" : "not held");
    std::printf("REST requests during the run: %lld\n", static_cast<long long>(server.requests().size()));
    LocalNotification::reset();
    Registry::reset();
    run(store.close());
    return 0;
}
