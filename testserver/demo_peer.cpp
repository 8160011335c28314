#include "demo_peer.h"

#include "test_server.h"
#include "ws_server.h"

#include <QPointer>
#include <QTimer>

namespace kx::testserver {
namespace {

QString textOf(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

constexpr int kQuoteMax = 80;

} // namespace

DemoPeer::DemoPeer(TestServer &server, WsServer &ws, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_ws(ws)
{
    connect(&ws, &WsServer::chatAccepted, this, &DemoPeer::onAccepted);
}

QString DemoPeer::answerTo(const QString &body, int turn)
{
    const QString text = body.trimmed();
    if (text.isEmpty()) return QStringLiteral("Thanks, got it!");
    if (text.endsWith(QLatin1Char('?')))
        return QStringLiteral("Good question. Let me look into it and get back to you.");
    const QString quoted = text.size() > kQuoteMax ? text.left(kQuoteMax) + QStringLiteral("…") : text;
    switch (turn % 3) {
    case 0: return QStringLiteral("You said: \"%1\"").arg(quoted);
    case 1: return QStringLiteral("Sounds good to me.");
    default: return QStringLiteral("Noted: \"%1\". Talk soon!").arg(quoted);
    }
}

void DemoPeer::onAccepted(const QString &uuid)
{
    if (!m_enabled) return;
    const WsServer::Accepted *accepted = m_ws.acceptedByUuid(uuid);
    if (!accepted) return;
    const Json &message = accepted->message;
    const QString cid = textOf(message, "ConversationID").toLower();
    const auto &conversations = m_server.state().conversations;
    const auto conversation = conversations.find(cid.toStdString());
    if (cid.isEmpty() || conversation == conversations.end() || !conversation->is_object()) return;
    const QString type = textOf(*conversation, "Type");
    if (type != QLatin1String("p2p") && type != QLatin1String("group")) return;
    // The first other member without a connection answers.
    QString peer;
    const auto joins = conversation->find("Joins");
    if (joins == conversation->end() || !joins->is_array()) return;
    for (const Json &join : *joins) {
        const QString id = join.is_object() ? textOf(join, "JoinerID").toLower() : QString();
        if (id.isEmpty() || id == accepted->senderId.toLower() || m_ws.isConnected(id)) continue;
        peer = id;
        break;
    }
    if (peer.isEmpty()) return;
    const QString body = textOf(message, "TypeID").isEmpty() ? textOf(message, "Body") : QString();
    m_ws.typingAs(peer, cid, true);
    if (m_delayMs <= 0) {
        answer(peer, cid, accepted->messageId, body);
        return;
    }
    const QString messageId = accepted->messageId;
    QTimer::singleShot(m_delayMs, this, [this, peer, cid, messageId, body] {
        if (m_enabled) answer(peer, cid, messageId, body);
    });
}

void DemoPeer::answer(const QString &peerId, const QString &conversationId, const QString &messageId,
                      const QString &body)
{
    m_ws.reactAs(peerId, conversationId, messageId, QString::fromUtf8(kReaction));
    m_ws.typingAs(peerId, conversationId, false);
    Json reply = Json::object();
    reply["BodyType"] = "Text";
    reply["Body"] = answerTo(body, m_answers).toStdString();
    if (!m_ws.postAs(peerId, conversationId, std::move(reply)).is_null()) ++m_answers;
}

} // namespace kx::testserver
