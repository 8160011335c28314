/*
 * Runs video calls from signalling messages to the call screens. listenerMessageClient sorts
 * messages by kind; an invitation passes the conversation and membership checks, then becomes an
 * IncomingCall whose accept() leads to joinRoom, while decline, accept and stop messages can close
 * it. Outgoing calls start in makeCallRequest and reach joinRoom through callingAccepted. The
 * flags for incoming, pending, calling and meeting keep these paths from overlapping, so each path
 * must clear what it set. The provider can be reset during a wait, so coroutines hold a QPointer
 * and test it before touching members again.
 */
#include "providers/call/call_provider.h"

#include "helpers/utils.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "platform/toasts.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"

#include <chrono>
#include <memory>

namespace kx {
namespace {

// Owns the one provider. After reset() empties the slot, the next instance() builds a fresh
// provider, so a reference kept from before is no longer valid.
std::unique_ptr<CallProvider> &callProviderSlot()
{
    static std::unique_ptr<CallProvider> provider;
    return provider;
}

// Two empty ids do not match, so a message without a sender is never taken for the user's own.
// Case is ignored: "AB12" equals "ab12".
bool sameNonEmptyId(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isOwn(const MessageModel &message)
{
    const auto &user = Data::user();
    return user && sameNonEmptyId(message.senderID, user->objectID);
}

bool isMember(const ConversationModel &conversation, const QString &userId)
{
    for (const auto &j : conversation.joiners)
        if (sameNonEmptyId(j.joinerID, userId)) return true;
    return false;
}

// A missing key and a value that is not text both give an empty text, so callers need only one
// test.
QString callTextAt(const Json &map, const char *key)
{
    auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// The top-level "CallerID" wins; the one inside "Data" is read only when the first is missing,
// empty or not text. An empty result matches no call in closeIncomingCall.
QString callerIdOf(const MessageModel &message)
{
    const QString top = callTextAt(message.raw, "CallerID");
    if (!top.isEmpty()) return top;
    auto data = message.raw.find("Data");
    return data != message.raw.end() && data->is_object() ? callTextAt(*data, "CallerID") : QString();
}

// --- IncomingCall ---

IncomingCall::IncomingCall(ConversationModelPtr conversation, QString inviterId, CallProvider *provider)
    : QObject(provider)
    , conversation(std::move(conversation))
    , inviterId(std::move(inviterId))
    , m_provider(provider)
{}

// Starts at most one timer per call, however often it is requested, and none once the call has
// ended.
void IncomingCall::startAnswerLimit()
{
    if (m_limitStarted || !m_open) return;
    m_limitStarted = true;
    spawn(this, delay(std::chrono::milliseconds(kAnswerLimitMs), this), [this](bool passed) {
        if (passed) onAnswerLimit();
    });
}

void IncomingCall::onAnswerLimit()
{
    // The call may have been answered or closed while the timer ran, so the open state is tested
    // again; otherwise an answered call would be reported as missed.
    if (!m_open || !m_provider) return;
    m_provider->send(conversation->id, CallKind::TypeNoticeMissedCall, QStringLiteral("TypeCallMissed"), inviterId);
    finish();
}

void IncomingCall::accept()
{
    if (!m_open) return;
    // The dialog is gone before the room opens; joinRoom sends the one accept.
    QPointer<CallProvider> provider = m_provider;
    // Everything needed later is copied first, because finish() makes the provider schedule this
    // object for deletion and runs the handlers of ended().
    const auto room = conversation;
    const QString inviter = inviterId;
    finish();
    if (provider) spawn(provider.data(), provider->joinRoom(room, false, true, inviter));
}

void IncomingCall::decline()
{
    if (!m_open) return;
    if (m_provider)
        m_provider->send(conversation->id, CallKind::TypeCallDecline, QStringLiteral("TypeCallDecline"), inviterId);
    finish();
}

// Closing the dialog without a choice counts as declining, so the inviter is told.
void IncomingCall::dismiss() { decline(); }

// The one way a call ends. The open flag drops before the signal, so a handler of ended() that
// calls accept(), decline() or finish() again has no effect. No message is sent here; callers send
// theirs first.
void IncomingCall::finish()
{
    if (!m_open) return;
    m_open = false;
    Q_EMIT ended();
    if (m_provider) m_provider->incomingFinished(this);
}

CallScreens::~CallScreens() = default;

// --- CallProvider ---

CallProvider &CallProvider::instance()
{
    auto &p = callProviderSlot();
    if (!p) p.reset(new CallProvider());
    return *p;
}

void CallProvider::reset() { callProviderSlot().reset(); }

// Call events leave through here. Accept, decline, ringing and missed name the inviter as
// callerId; busy and stop pass none.
void CallProvider::send(const QString &conversationId, const QString &kind, const QString &body,
                        const std::optional<QString> &callerId)
{
    Registry::instance().channel().sendVideoCallEvent(conversationId, {}, kind, body, callerId);
}

void CallProvider::makeCallRequest(const QString &conversationId, const QString &joinerId)
{
    if (conversationId.isEmpty() && joinerId.isEmpty()) return;
    // Tested before the flag is set: without screens nothing would report back through
    // callingAccepted or callingClosed, and m_calling would stay set.
    if (!m_screens) return;
    m_calling = true;
    m_screens->showCalling(conversationId, joinerId);
}

void CallProvider::callingAccepted(ConversationModelPtr conversation)
{
    m_calling = false;
    // The other side has already accepted, so joinRoom is told not to send an accept of its own. A
    // null conversation only ends the calling state.
    if (conversation) spawn(this, joinRoom(std::move(conversation), true, false));
}

void CallProvider::callingClosed() { m_calling = false; }

QCoro::Task<> CallProvider::joinRoom(ConversationModelPtr conversation, bool pushReplacement, bool sendAccept,
                                     std::optional<QString> senderID)
{
    Utils::logError(QStringLiteral("<<< CallProvider >>> joinRoom >>  _meeting: ")
                    + (m_meeting ? QStringLiteral("true") : QStringLiteral("false")));
    if (!m_screens) {
        Utils::logError(QStringLiteral("<<< CallProvider >>> joinRoom >> no call screens"));
        co_return;
    }
    // Tested before the accept goes out, so a second join during a meeting neither sends a message
    // nor opens a room.
    if (m_meeting || !conversation) co_return;
    if (sendAccept) send(conversation->id, CallKind::TypeCallAccept, QStringLiteral("TypeCallAccept"), senderID);
    m_meeting = true;
    m_roomConversationId = conversation->id;
    QPointer<CallProvider> self = this;
    // Waits as long as the task of showRoom runs; the meeting flag and room id set above let
    // onInvite recognise the current room meanwhile.
    co_await m_screens->showRoom(conversation, pushReplacement);
    if (!self) co_return;
    self->m_meeting = false;
    self->m_roomConversationId = std::nullopt;
}

// Frees the user for new calls even if showRoom has not returned yet. The room id may stay until
// then, but onInvite reads it only together with m_meeting.
void CallProvider::roomDisconnected() { m_meeting = false; }

void CallProvider::roomConnectFailed(const QString &error)
{
    m_meeting = false;
    Utils::logError(QStringLiteral("Could not connect ") + error);
    // Tells the conversation that the call is over. A receiver closes its dialog on a stop only
    // when the sender is the inviter.
    if (m_roomConversationId && !m_roomConversationId->isEmpty())
        send(*m_roomConversationId, CallKind::TypeCallStop, QStringLiteral("TypeCallStop"), std::nullopt);
    Registry::instance().toasts().error(QStringLiteral("Could not connect ") + error);
}

QCoro::Task<> CallProvider::listenerMessageClient(MessageModel message)
{
    Utils::logDebug(QStringLiteral("listenerMessageClient ==> ")
                    + Utils::maskText(QString::fromStdString(message.raw.dump())));
    const QString kind = message.bodyTypeID;
    if (kind == CallKind::TypeCallInvite) {
        co_await onInvite(std::move(message));
    } else if (kind == CallKind::TypeCallDecline) {
        co_await onDecline(std::move(message));
    } else if (kind == CallKind::TypeCallAccept) {
        // Another device of this user took the call.
        if (isOwn(message)) closeIncomingCall(message.conversationID, callerIdOf(message));
    } else if (kind == CallKind::TypeCallStop) {
        // A stop counts only from the inviter, so the sender is compared; for the accept above,
        // the sender is this user and the inviter comes from "CallerID".
        closeIncomingCall(message.conversationID, message.senderID);
    }
}

QCoro::Task<> CallProvider::onInvite(MessageModel message)
{
    if (isOwn(message) || message.conversationID.isEmpty() || message.senderID.isEmpty()) co_return;
    QPointer<CallProvider> self = this;
    auto conversation = co_await Registry::instance().conversations().getLazyConversation(message.conversationID);
    if (!self || !conversation) co_return;
    // An invitation counts only from a member of its conversation; one
    // added since the conversation was stored is asked of the server.
    if (!isMember(*conversation, message.senderID)) {
        // Asked only when the stored joiners lack the sender: with A and B stored, an invitation
        // from C passes once the server's copy lists C. If the fetch gives nothing, the stored
        // copy stays and the second test rejects the invitation.
        auto fresh = co_await Registry::instance().conversations().serverGetConversation(conversation->id);
        if (!self) co_return;
        if (fresh) conversation = std::move(fresh);
    }
    if (!isMember(*conversation, message.senderID)) {
        Utils::logWarning(QStringLiteral("call invitation from a non-member ignored"));
        co_return;
    }
    // From here to the pending flag nothing waits, so a second invitation
    // sees the first one's flags.
    if (m_meeting && m_roomConversationId && sameNonEmptyId(*m_roomConversationId, conversation->id)) {
        // A repeated invitation to the room already open is answered with another accept, not with
        // busy, and shows no dialog.
        send(conversation->id, CallKind::TypeCallAccept, QStringLiteral("TypeCallAccept"), message.senderID);
        co_return;
    }
    // m_calling is not part of this test; during an outgoing call the invitation goes on to
    // showVideoIncomingCall, which drops it without an answer.
    if (m_incoming || m_incomingPending || m_meeting) {
        send(conversation->id, CallKind::TypeCallBusy, QStringLiteral("TypeCallBusy"), std::nullopt);
        co_return;
    }
    co_await showVideoIncomingCall(std::move(conversation), std::move(message));
}

QCoro::Task<> CallProvider::onDecline(MessageModel message)
{
    QPointer<CallProvider> self = this;
    // The user's own decline, from another device, closes the dialog at once. Someone else's
    // counts only in a two-person conversation, since in a group one member declining does not end
    // the call for the rest.
    if (!isOwn(message)) {
        auto conversation = co_await Registry::instance().conversations().getLazyConversation(message.conversationID);
        if (!self || !conversation || !conversation->isP2P()) co_return;
    }
    self->closeIncomingCall(message.conversationID, callerIdOf(message));
}

QCoro::Task<> CallProvider::showVideoIncomingCall(ConversationModelPtr conversation, MessageModel invitation)
{
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    Utils::logDebug(QStringLiteral("_showVideoIncomingCall == _incoming: ") + flag(m_incoming)
                    + QStringLiteral(" - _calling: ") + flag(m_calling) + QStringLiteral("  - _meeting: ")
                    + flag(m_meeting));
    if (m_incoming || m_incomingPending || m_calling || m_meeting) co_return;
    // Covers the wait for the caller's object, when m_incoming is not set yet; a second invitation
    // arriving then gets busy.
    m_incomingPending = true;
    QPointer<CallProvider> self = this;
    const QString sender = invitation.senderID;
    auto caller = co_await Registry::instance().objects().getLazyObject(sender);
    if (!self) co_return;
    // Cleared before the early return below, so a caller that cannot be loaded does not block
    // later invitations.
    self->m_incomingPending = false;
    if (!caller || !self->m_screens || !self->m_screens->canShowDialog()) co_return;
    self->m_incoming = true;
    // The provider is the QObject parent, so a call still open is destroyed with it; a finished
    // one goes through deleteLater.
    auto *call = new IncomingCall(conversation, sender, self);
    // Set before the screen is shown, so a call finished from within showIncoming is still
    // recognised by incomingFinished and its flag cleared.
    self->m_call = call;
    self->send(conversation->id, CallKind::TypeCallRinging, QStringLiteral("TypeCallRinging"), sender);
    self->m_screens->showIncoming(call);
}

// Both the conversation and the inviter must match, so a late message about another call leaves
// the open dialog alone. It ends through finish(), not decline(), so nothing is sent back.
void CallProvider::closeIncomingCall(const QString &conversationId, const QString &callerId)
{
    if (!m_call || !m_call->isOpen()) return;
    if (!sameNonEmptyId(m_call->conversation->id, conversationId) || !sameNonEmptyId(m_call->inviterId, callerId))
        return;
    m_call->finish();
}

void CallProvider::incomingFinished(IncomingCall *call)
{
    if (call != m_call) return;
    m_incoming = false;
    m_call = nullptr;
    // Deletion is deferred because this runs inside the call's own finish(); deleting it directly
    // would destroy an object whose methods are still on the stack.
    call->deleteLater();
}

} // namespace kx
