#pragma once
// A channel against the stand-in server on loopback (TLS, verification on),
// with the fake clock for every time rule and a switchable online flag.
#include "config/config.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "providers/ws/ws_channel.h"
#include "providers/kx_connectivity.h"
#include "providers/server_link_hooks.h"
#include "test_server.h"
#include "ws_server.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace kxtest {

using kx::Json;
using kx::testserver::TestServer;
using kx::testserver::WsServer;

// Stands in for the message store's part in the drain: every chat message
// the channel was asked to send stays "missed" until the server's echo
// (a message with that UUID and a MessageID) arrives, and is queued again at
// each drain without a token, as the store keeps it.
class RecordingDelegate : public kx::WsChannelDelegate {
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

class WsChannelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestServer::trustTestCa();
        kx::Utils::reset();
        kx::Utils::enableLogging(true);
        if (qEnvironmentVariableIsEmpty("KX_TEST_LOG")) kx::Utils::setConsoleSink([](const QString &) {});
        kx::Clock::useFake(QDateTime::fromMSecsSinceEpoch(1765432100000LL));
        kx::Data::reset();
        server = std::make_unique<TestServer>();
        ASSERT_NE(server->listen(), 0);
        wsServer = std::make_unique<WsServer>(*server);
        kx::testserver::User me;
        me.id = QStringLiteral("0b1e1d2c-0000-4000-8000-000000000001");
        me.name = QStringLiteral("Me");
        server->state().addUser(me);
        userId = me.id;
        token = server->state().issueToken(me.id);
        kx::Data::authInfo()->token = token;
        kx::Data::authInfo()->uid = userId;
        kx::Data::user() = kx::ObjectModel::empty(userId);
        kx::Config::wsUrl = server->wsUrl();
        kx::Config::webSocketPingInterval = 0;
        channel = std::make_unique<kx::WsChannel>();
        // The connectivity watcher drives the channel as at run time.
        kx::KxConnectivity::reset();
        kx::ServerLinkHooks::reset();
        kx::ServerLinkHooks::instance().resetChannel = [this] { channel->reset(); };
        kx::ServerLinkHooks::instance().closeChannel = [this] { channel->close(); };
        connectivity = std::make_unique<kx::KxConnectivity>(&fakeNetwork);
        channel->setDelegate(&delegate);
    }

    void TearDown() override
    {
        connectivity.reset();
        kx::ServerLinkHooks::reset();
        kx::KxConnectivity::reset();
        channel.reset();
        wsServer.reset();
        server.reset();
        kx::Clock::useReal();
        kx::Config::reset();
        kx::Data::reset();
        kx::Utils::reset();
    }

    template <typename Pred>
    bool waitFor(Pred pred, int ms = 5000)
    {
        return QTest::qWaitFor(pred, ms);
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
    std::unique_ptr<TestServer> server;
    std::unique_ptr<WsServer> wsServer;
    RecordingDelegate delegate;
    std::unique_ptr<kx::WsChannel> channel;
};

} // namespace kxtest
