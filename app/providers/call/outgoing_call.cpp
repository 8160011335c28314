/*
 * Carries one outgoing call from its request to a single outcome. The constructor takes what the
 * registry already holds, load() fetches the rest and sends the call request, and onMessage()
 * turns the callees' signals into an outcome. An answer, the wait limit, a hang-up and a failed
 * request compete for m_over: the first one sets it and the later ones do nothing. Signals are
 * matched by the conversation's id, so none counts before m_conversation is known.
 */
#include "providers/call/outgoing_call.h"

#include "helpers/utils.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "providers/api/chat_api.h"
#include "providers/call/call_provider.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"

#include <QPointer>
#include <chrono>

namespace kx {

OutgoingCall::OutgoingCall(QString conversationId, QString joinerId, QObject *parent)
    : QObject(parent)
    , m_conversationId(std::move(conversationId))
    , m_joinerId(std::move(joinerId))
{
    // One subscription for the life of the call.
    Registry::instance().bus().listen(&ChangeBus::messageReceived, this,
                                      [this](const MessageModel &message) { onMessage(message); });
    // Either lookup may leave its pointer null; load() then fetches what is missing.
    if (!m_conversationId.isEmpty()) {
        m_conversation = Registry::instance().conversations().getById(m_conversationId);
        m_conversationObject = Registry::instance().objects().get(m_conversationId);
    }
    if (!m_joinerId.isEmpty()) m_joinerObject = Registry::instance().objects().get(m_joinerId);
}

QString OutgoingCall::conversationId() const { return m_conversation ? m_conversation->id : QString(); }

// The conversation's own title wins, then the conversation object's name, then the joiner's. Empty
// while none of them is loaded, so the screen has to ask again on changed().
QString OutgoingCall::callerName() const
{
    if (m_conversation) {
        const QString title = m_conversation->getTitle();
        if (!title.isEmpty()) return title;
    }
    if (m_conversationObject) return m_conversationObject->displayName();
    if (m_joinerObject) return m_joinerObject->displayName();
    return {};
}

// Never null. A call known only by its joiner shows the joiner's object, or a User placeholder
// with that id; any other call without a conversation object gets a Group placeholder, even while
// the conversation is still loading.
std::shared_ptr<ObjectModel> OutgoingCall::avatarObject() const
{
    if (m_conversationObject) return m_conversationObject;
    if (!m_conversation && !m_joinerId.isEmpty()) {
        if (m_joinerObject) return m_joinerObject;
        auto placeholder = ObjectModel::empty(m_joinerId);
        placeholder->objectTypeID = QString(ObjectTypes::User);
        return placeholder;
    }
    auto placeholder = ObjectModel::empty(m_conversation ? m_conversation->id : m_conversationId);
    placeholder->objectTypeID = QString(ObjectTypes::Group);
    return placeholder;
}

void OutgoingCall::start()
{
    if (m_started) return;
    m_started = true;
    spawn(this, load());
}

// The id is taken by value so the coroutine keeps its own copy across the waits. The call may be
// destroyed during either wait, hence the check of self after each one before a member is written.
QCoro::Task<> OutgoingCall::loadConversation(QString id)
{
    QPointer<OutgoingCall> self = this;
    auto object = co_await Registry::instance().objects().getLazyObject(id);
    if (!self) co_return;
    self->m_conversationObject = object;
    auto conversation = co_await Registry::instance().conversations().getLazyConversation(id);
    if (!self) co_return;
    self->m_conversation = conversation;
}

QCoro::Task<> OutgoingCall::load()
{
    QPointer<OutgoingCall> self = this;
    // A chat's object may be cached without its conversation: the call
    // request and the answers need the conversation.
    if (!m_conversationId.isEmpty() && (!m_conversationObject || !m_conversation)) {
        const QString id = m_conversationId;
        co_await loadConversation(id);
        if (!self) co_return;
    }
    if (!self->m_joinerId.isEmpty() && !self->m_joinerObject) {
        const QString id = self->m_joinerId;
        auto joiner = co_await Registry::instance().objects().getLazyObject(id);
        if (!self) co_return;
        self->m_joinerObject = joiner;
    }
    // Announced before the request goes out, so the screen can show the names while the server is
    // still answering.
    Q_EMIT self->changed();
    // The user may have hung up while the names were loading; a request sent now would ring the
    // callees after their stop.
    if (self->m_over) co_return;

    // Fixed before the request: it tells later whether the conversation was already known or has
    // to be learned from the answer.
    const std::optional<QString> known =
        self->m_conversation ? std::optional<QString>(self->m_conversation->id) : std::nullopt;
    const QString joiner = self->m_joinerId;
    const APIResult result = co_await ChatAPI().callLiveKitCallRequest(known, joiner);
    if (!self || self->m_over) co_return;
    if (!result.success) {
        self->end(End::RequestFailed, result.message);
        co_return;
    }
    QString id = result.data.is_object() ? json::asText(result.data.value("ConversationID", Json())) : QString();
    if (id.isEmpty() && known) id = *known;
    // A call begun with only a joiner learns its conversation here. Until this load completes,
    // onMessage() drops every signal and sendStop() addresses the joiner directly.
    if (!known && !id.isEmpty()) {
        co_await self->loadConversation(id);
        if (!self) co_return;
        Q_EMIT self->changed();
    }
}

void OutgoingCall::startWaitLimit()
{
    if (m_limitStarted) return;
    m_limitStarted = true;
    // Nothing cancels this wait when the call ends early; it runs out after 120000 ms, finds
    // m_over set and does nothing.
    spawn(this, delay(std::chrono::milliseconds(kWaitLimitMs), this), [this](bool passed) {
        if (!passed || m_over) return;
        // The stop is sent before end(), because finished() hands control to listeners that may
        // close the screen.
        sendStop(true);
        end(End::NoAnswer);
    });
}

void OutgoingCall::hangUp()
{
    if (m_over) return;
    sendStop(false);
    end(End::HungUp);
}

void OutgoingCall::sendStop(bool withCaller)
{
    auto &channel = Registry::instance().channel();
    const std::optional<QString> caller = withCaller ? std::optional<QString>(m_joinerId) : std::nullopt;
    // Without a conversation there is no id to address, so the stop goes to the joiner; this
    // covers a hang-up before the request was answered.
    if (m_conversation)
        channel.sendVideoCallEvent(m_conversation->id, {}, CallKind::TypeCallStop, QStringLiteral("TypeCallStop"),
                                   caller);
    else
        channel.sendVideoCallEvent(std::nullopt, {m_joinerId}, CallKind::TypeCallStop, QStringLiteral("TypeCallStop"),
                                   caller);
}

void OutgoingCall::end(End how, const QString &failure)
{
    if (m_over) return;
    // Set before the signal, so a listener that calls hangUp() from its handler neither sends a
    // second stop nor emits finished() again.
    m_over = true;
    Q_EMIT finished(how, failure);
}

QString OutgoingCall::joinerName() const { return m_joinerObject ? m_joinerObject->displayName() : QString(); }

void OutgoingCall::onMessage(const MessageModel &message)
{
    if (m_over || message.type != MessageType::Client || !m_conversation) return;
    const auto &user = Data::user();
    // The user's own signals must not count as an answer to the user's own call.
    if (user && message.senderID.compare(user->objectID, Qt::CaseInsensitive) == 0) return;
    if (message.conversationID.compare(m_conversation->id, Qt::CaseInsensitive) != 0) return;
    const QString &kind = message.bodyTypeID;
    // An invitation from someone else in the same conversation counts as an acceptance, so two
    // people calling each other end up in the room.
    if (kind == CallKind::TypeCallInvite || kind == CallKind::TypeCallAccept) {
        // Sets m_over directly instead of going through end(), which would also emit finished()
        // and report the answered call as ended.
        m_over = true;
        Q_EMIT accepted(m_conversation);
    } else if (kind == CallKind::TypeCallStop || kind == CallKind::TypeCallDecline) {
        // One refusal ends the call only when nobody else is left to answer: with 2 joiners it
        // ends as Declined, with 3 it keeps ringing for the others.
        if (m_conversation->isP2P() || m_conversation->joiners.size() <= 2) end(End::Declined);
    } else if (kind == CallKind::TypeCallBusy) {
        // Only a P2P call ends on busy; unlike a decline, it does not end a group call even when
        // the group has 2 joiners.
        if (!m_conversation->isP2P()) return;
        end(End::Busy);
    }
}

} // namespace kx
