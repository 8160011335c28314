// Form answers: the filled-in form goes, by its ReplyTo, into the
// conversation of the form message it answers, from the socket's signed-in
// user whatever the answer names as its submitter. A PIN the form asks for
// is checked here and never relayed or kept.
#include "endpoint_handlers.h"
#include "handler_util.h"
#include "test_server.h"
#include "ws_server.h"

#include <QDateTime>
#include <QUuid>
#include <QWebSocket>

namespace kx::testserver {
namespace {

QString formAnswerTextOf(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The conversation holding the message `messageId`, and that message.
std::pair<QString, const Json *> formMessageOf(const ServerState &st, const QString &messageId)
{
    if (messageId.isEmpty()) return {};
    for (auto it = st.messages.begin(); it != st.messages.end(); ++it) {
        if (!it.value().is_array()) continue;
        for (const Json &m : it.value())
            if (m.is_object() && formAnswerTextOf(m, "MessageID").compare(messageId, Qt::CaseInsensitive) == 0)
                return {QString::fromStdString(it.key()).toLower(), &m};
    }
    return {};
}

bool formAsksPin(const Json &form)
{
    auto it = form.find("PINConfirmation");
    return it != form.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

bool WsServer::isFormAnswer(const Json &frame)
{
    return frame.contains("SubmitUserID") && frame.contains("FormTypeID");
}

void WsServer::onFormAnswer(QWebSocket *socket, const User &user, Json frame)
{
    EndpointState &es = endpointState(m_server);
    const QString uuid = formAnswerTextOf(frame, "UUID").toLower();
    if (!uuid.isEmpty()) {
        if (auto known = m_byUuid.find(uuid); known != m_byUuid.end()) {
            ++m_duplicates;
            socket->sendTextMessage(QString::fromStdString(m_accepted[*known].message.dump()));
            return;
        }
    }
    const auto [conversationId, form] = formMessageOf(m_server.state(), formAnswerTextOf(frame, "ReplyTo"));
    if (!form || !m_server.state().isMember(conversationId, user.id)) {
        ++m_refusedFormAnswers;
        return;
    }
    // The PIN: checked against the account, counted like any wrong PIN, then dropped.
    const auto pin = frame.find("PinCode");
    const QString pinCode =
        pin != frame.end() && pin->is_string() ? QString::fromStdString(pin->get<std::string>()) : QString();
    frame.erase("PinCode");
    if (formAsksPin(*form)) {
        int &failures = es.pinFailures[user.id];
        if (failures >= EndpointState::kPinAttempts || user.pin.isEmpty() || pinCode != user.pin) {
            if (!pinCode.isEmpty()) ++failures;
            ++m_refusedFormAnswers;
            return;
        }
        failures = 0;
    }
    const QString named = formAnswerTextOf(frame, "SubmitUserID");
    if (named.compare(user.id, Qt::CaseInsensitive) != 0) ++m_forgedIds;
    frame.erase("AuthToken");
    frame.erase("Status");
    frame["SubmitUserID"] = user.id.toStdString();
    frame["SenderID"] = user.id.toStdString();
    frame["ConversationID"] = conversationId.toStdString();
    frame["MessageID"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    frame["UnixTime"] = QDateTime::currentMSecsSinceEpoch();
    // Stored and relayed as a message of that conversation.
    frame["Type"] = "Chat";
    auto &list = m_server.state().messages[conversationId.toStdString()];
    if (!list.is_array()) list = Json::array();
    list.push_back(frame);
    m_formAnswers.append(frame);
    if (!uuid.isEmpty()) {
        m_byUuid.insert(uuid, m_accepted.size());
        m_accepted.append(Accepted{uuid, formAnswerTextOf(frame, "MessageID"), user.id, frame});
    }
    const QString text = QString::fromStdString(frame.dump());
    socket->sendTextMessage(text);
    for (const auto &recipient : recipientsOf(frame, user.id)) pushToUser(recipient, text);
    Q_EMIT formAnswered(conversationId, formAnswerTextOf(frame, "MessageID"), user.id);
}

} // namespace kx::testserver
