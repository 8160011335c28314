#pragma once
// Me on the app's real WebSocket channel, routed to the call provider, and
// the other people of the call as plain WebSockets with their own tokens:
// the server stamps who sent what.
#include "../caches/cache_fixture.h"
#include "providers/call/call_provider.h"
#include "registry.h"
#include "services/object_service.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

namespace kxtest {

// A one-to-one conversation of me and Bob, and a group of the three of us.
inline const QString kP2p = QStringLiteral("c3000000-0000-4000-8000-000000000001");
inline const QString kTrio = QStringLiteral("c3000000-0000-4000-8000-000000000002");

// The message caches with the call signals handed to the provider, as at run time.
class CallCaches : public kx::MessageChannelCaches {
public:
    QCoro::Task<> callSignal(kx::MessageModel message) override
    {
        co_await kx::CallProvider::instance().listenerMessageClient(std::move(message));
    }
};

// What the provider asked of the screens. A room stays open until closeRoom().
class RecordingCallScreens : public kx::CallScreens {
public:
    bool canShow = true;
    QStringList calling;               // "conversation|joiner"
    QPointer<kx::IncomingCall> dialog; // the one shown
    int dialogsShown = 0;
    QStringList rooms; // conversation ids, "+replace" when replacing
    int roomsClosed = 0;
    QObject roomCloser; // its name changes when the room closes

    bool canShowDialog() override { return canShow; }
    void showCalling(const QString &conversationId, const QString &joinerId) override
    {
        calling << conversationId + QLatin1Char('|') + joinerId;
    }
    void showIncoming(kx::IncomingCall *call) override
    {
        dialog = call;
        ++dialogsShown;
        call->startAnswerLimit();
    }
    QCoro::Task<> showRoom(kx::ConversationModelPtr conversation, bool replace) override
    {
        rooms << conversation->id + (replace ? QStringLiteral("+replace") : QString());
        co_await qCoro(&roomCloser, &QObject::objectNameChanged);
    }
    void closeRoom() { roomCloser.setObjectName(QString::number(++roomsClosed)); }
};

// A person's device: a plain WebSocket that says who it is and keeps the
// call signals it is sent.
class Device {
public:
    Device(const QString &url, const QString &restUrl, const QString &token)
        : m_token(token)
        , m_restUrl(restUrl)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
            const Json frame = Json::parse(text.toStdString(), nullptr, false);
            if (frame.is_object() && frame.value("Event", "") == "videocall") signals_.push_back(frame);
        });
        QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this] {
            send({{"Type", "Client"}, {"TypeID", "a2a9468d-92ab-4176-b883-233ff53ddafd"}});
        });
        m_socket.open(QUrl(url));
    }

    void send(Json frame)
    {
        frame["AuthToken"] = kx::ss(m_token);
        m_socket.sendTextMessage(QString::fromStdString(frame.dump()));
    }

    // Asks the server to start a call in the conversation; true on success.
    bool callRequest(const QString &conversation)
    {
        QNetworkRequest req(QUrl(m_restUrl + QStringLiteral("9ABE6182-CE95-4D2D-92FE-106774BAC408?format=json")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        Json body = {{"Token", kx::ss(m_token)},
                     {"ReceiverID", ""},
                     {"ConversationID", kx::ss(conversation)},
                     {"Data", nullptr}};
        std::unique_ptr<QNetworkReply> reply(m_nam.post(req, QByteArray::fromStdString(body.dump())));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
        return answer.is_object() && answer.value("Success", false) == true;
    }

    // A call signal as the app builds it.
    void signal(const QString &kind, const QString &conversation, const QString &callerId = {})
    {
        Json data = {{"CallerID", callerId.isEmpty() ? Json() : Json(kx::ss(callerId))}, {"DeviceID", "dev"}};
        send({{"Type", "client"},
              {"UUID", kx::ss(QUuid::createUuid().toString(QUuid::WithoutBraces))},
              {"Event", "videocall"},
              {"TypeID", kx::ss(kind)},
              {"Body", "b"},
              {"ReplyTo", nullptr},
              {"Data", data},
              {"ConversationID", kx::ss(conversation)}});
    }

    // The kinds received, in order.
    QStringList kinds() const
    {
        QStringList out;
        for (const auto &f : signals_) out << kx::json::asText(f.value("TypeID", Json()));
        return out;
    }

    std::vector<Json> signals_;

private:
    QString m_token;
    QString m_restUrl;
    QNetworkAccessManager m_nam;
    QWebSocket m_socket;
};

class CallFixture : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        addConversation(kP2p, "p2p", {kMe, kBob});
        addConversation(kTrio, "group", {kMe, kBob, kCarol});
        for (const auto &[id, name] : {std::pair{kMe, "Me"}, {kBob, "Bob"}, {kCarol, "Carol"}})
            server->state().objects[kx::ss(id)] = {{"ObjectID", kx::ss(id)},
                                                   {"ObjectTypeID", "d3dcc4c3-45e9-4160-bed4-a36be214471d"},
                                                   {"ObjectOwnerID", kx::ss(id)},
                                                   {"Name", name},
                                                   {"Security", "public"}};
        kx::CallProvider::reset();
        kx::CallProvider::instance().setScreens(&screens);
        registry().setChannelCaches(&callCaches);
        await(kx::Registry::instance().objects().init());
        ASSERT_TRUE(connectAndWait());
        // My first frame tells the server which socket is mine.
        channel().sendWelcomeMsg();
        ASSERT_TRUE(waitFor([&] { return wsServer->welcomes().size() == 1; }));
    }

    void TearDown() override
    {
        kx::CallProvider::reset();
        CacheFixture::TearDown();
    }

    void addConversation(const QString &id, const char *type, const QStringList &members)
    {
        Json joins = Json::array();
        for (const auto &m : members)
            joins.push_back({{"JoinerID", kx::ss(m)}, {"SeenTime", 0}, {"StartTime", 0}, {"Role", "Admin"}});
        server->state().conversations[kx::ss(id)] = {{"ConversationID", kx::ss(id)},
                                                     {"Title", "Call"},
                                                     {"Type", type},
                                                     {"UnreadCount", 0},
                                                     {"UpdatedAt", kNow},
                                                     {"Joins", joins}};
    }

    std::unique_ptr<Device> device(const QString &userId)
    {
        auto d = std::make_unique<Device>(server->wsUrl(), server->restUrl(), server->state().issueToken(userId));
        const auto before = wsServer->welcomes().size();
        EXPECT_TRUE(waitFor([&] { return wsServer->welcomes().size() > before; }));
        return d;
    }

    // Signals I sent, as the server relayed them: "kind|conversation|caller"
    // (the server's invitations for my calls left out).
    QStringList mySignals() const
    {
        QStringList out;
        for (const auto &f : wsServer->callSignals()) {
            if (kx::json::asText(f.value("SenderID", Json())) != kMe
                || kx::json::asText(f.value("TypeID", Json())) == kx::CallKind::TypeCallInvite)
                continue;
            const Json data = f.value("Data", Json::object());
            out << kx::json::asText(f.value("TypeID", Json())) + QLatin1Char('|')
                       + kx::json::asText(f.value("ConversationID", Json())) + QLatin1Char('|')
                       + kx::json::asText(data.value("CallerID", Json()));
        }
        return out;
    }

    static kx::CallProvider &provider() { return kx::CallProvider::instance(); }

    CallCaches callCaches;
    RecordingCallScreens screens;
};

} // namespace kxtest
