#pragma once
// A channel against the stand-in server on loopback (TLS, verification on),
// with the fake clock for every time rule and a switchable online flag.
#include "fixture_base.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "providers/ws/ws_channel.h"
#include "providers/kx_connectivity.h"

#include <memory>

namespace kxtest {

using kx::Json;
using kx::testserver::TestServer;
using kx::testserver::WsServer;

// Stands in for the message store's part in the drain: every chat message
// the channel was asked to send stays "missed" until the server's echo
// (a message with that UUID and a MessageID) arrives, and is queued again at
// each drain without a token, as the store keeps it.
class RecordingCaches : public kx::ChannelCaches {
public:
    std::map<QString, Json> outbox; // uuid -> map without token
    QStringList stored;             // uuids handed to storeMessage, in order
    std::vector<kx::MessageStatus> storedStatus;
    QStringList lastMessages; // uuids handed to addLastMessage
    QStringList seen;         // uuids handed to updateLastMessageSeen
    QStringList callSignals;
    std::map<QString, std::shared_ptr<kx::ObjectModel>> objects;
    QStringList chatList;
    int loads = 0;
    int reloaded = 0; // maps handed back over all loads

    void track(const Json &map)
    {
        Json copy = map;
        copy.erase("AuthToken");
        copy.erase("Status");
        outbox[kx::json::readString(copy, "UUID")] = copy;
    }

    QCoro::Task<> loadMissedMessages(kx::WsChannel &channel) override
    {
        ++loads;
        reloaded += int(outbox.size());
        for (const auto &[uuid, map] : outbox) channel.addMissedMessage(map);
        co_return;
    }
    QCoro::Task<> storeMessage(kx::MessageModel &m) override
    {
        stored << m.uuid;
        storedStatus.push_back(m.status);
        if (!m.messageID.isEmpty()) outbox.erase(m.uuid);
        co_return;
    }
    QCoro::Task<> addLastMessage(kx::MessageModel &m) override
    {
        lastMessages << m.uuid;
        co_return;
    }
    QCoro::Task<std::shared_ptr<kx::ObjectModel>> cachedObject(QString id) override
    {
        auto it = objects.find(id);
        co_return it == objects.end() ? nullptr : it->second;
    }
    QCoro::Task<bool> existObjectInChatList(QString id) override { co_return chatList.contains(id); }
    QCoro::Task<> callSignal(kx::MessageModel m) override
    {
        callSignals << m.uuid;
        co_return;
    }
    QCoro::Task<> updateLastMessageSeen(kx::MessageModel &m) override
    {
        seen << m.uuid;
        co_return;
    }
};

class WsChannelFixture : public FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        useFakeClock(1765432100000LL);
        startServer();
        kx::testserver::User me;
        me.id = QStringLiteral("0b1e1d2c-0000-4000-8000-000000000001");
        me.name = QStringLiteral("Me");
        server->state().addUser(me);
        userId = me.id;
        token = server->state().issueToken(me.id);
        kx::Data::authInfo()->token = token;
        kx::Data::authInfo()->uid = userId;
        kx::Data::setUser(kx::ObjectModel::empty(userId));
        channel = std::make_unique<kx::WsChannel>();
        // The connectivity watcher drives the channel as at run time.
        kx::KxConnectivity::reset();
        registry().setChannel(channel.get());
        connectivity = std::make_unique<kx::KxConnectivity>(&fakeNetwork);
        registry().setChannelCaches(&caches);
    }

    void TearDown() override
    {
        connectivity.reset();
        kx::KxConnectivity::reset();
        registry().setChannel(nullptr);
        channel.reset();
        FixtureBase::TearDown();
    }

    bool connectAndWait(bool welcome = false)
    {
        channel->connect(welcome);
        return waitFor([&] { return channel->isConnected() && wsServer->connectionCount() == 1; });
    }

    // Through the connectivity watcher: going offline closes the channel,
    // coming back resets it.
    void setOnline(bool online)
    {
        connectivity->checkStatus(online ? kx::ConnectivityResult::wifi : kx::ConnectivityResult::none);
    }

    void advance(int ms) { kx::Clock::advance(std::chrono::milliseconds(ms)); }

    // Texts of the frames the server received from connection `client`.
    QList<Json> framesOf(int client) const
    {
        QList<Json> out;
        for (const auto &f : server->wsFrames())
            if (f.client == client) out << kx::json::parse(f.text);
        return out;
    }

    int logLinesContaining(const QString &text) const
    {
        int n = 0;
        for (const auto &r : kx::Utils::records())
            if (r.message.contains(text)) ++n;
        return n;
    }

    Json chatMap(const QString &body, const QString &uuid = {}) const
    {
        Json m = Json::object();
        m["AuthToken"] = kx::ss(token);
        m["Type"] = "Chat";
        if (!uuid.isEmpty()) m["UUID"] = kx::ss(uuid);
        m["Body"] = kx::ss(body);
        m["ReceiverID"] = "0b1e1d2c-0000-4000-8000-000000000002";
        return m;
    }

    kx::FakeConnectivity fakeNetwork;
    std::unique_ptr<kx::KxConnectivity> connectivity;
    QString userId;
    QString token;
    RecordingCaches caches;
    std::unique_ptr<kx::WsChannel> channel;
    // The context of the tests' bus connections.
    QObject listening;
};

} // namespace kxtest
