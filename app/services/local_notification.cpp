/*
 * Turns incoming chat messages into system notifications and brings a tap on one back to the right
 * screen. A message from the ChangeBus passes the filters of listenerReceiveMessage and
 * isMuteMessage, then is shown with its own JSON as payload; a tap returns that payload, which
 * gotoChatScreen parses and goConversationScreen resolves to a screen. The map from notification
 * id to conversation id links the two halves, so that opening a chat can remove its notifications.
 * The coroutines test a QPointer after their waits, since reset() may destroy the object in
 * between.
 */
#include "services/local_notification.h"

#include "helpers/data_helper.h"
#include "helpers/routes.h"
#include "helpers/utils.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/exception_text.h"
#include "platform/json.h"
#include "platform/json_input.h"
#include "platform/kavendrix_channel.h"
#include "platform/notification_service.h"
#include "providers/call/call_provider.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_server_handler.h"
#include "services/object_service.h"
#include "spawn.h"

#include <QPointer>
#include <memory>

namespace kx {
namespace {

// Messages of this body type are neither shown as notifications nor opened from a tap.
const QString kLocalNoticeCenterNotice = QStringLiteral("23784411-5f25-40de-b7b2-725791151e38");
const QString kLocalNoticeRoute = QStringLiteral("/chat_notification");
// A payload is a message map this side made; anything longer is not one.
constexpr qsizetype kLocalNoticeMaxPayload = 1 << 20;

// Two empty ids compare as equal, so callers for whom an empty id means "none" have to test for it
// themselves.
bool localNoticeSameId(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::unique_ptr<LocalNotification> &localNoticeInstance()
{
    static std::unique_ptr<LocalNotification> one;
    return one;
}

void localNoticePrint(std::exception_ptr error)
{
    Utils::logError(QStringLiteral("ConversationID: ") + exceptionText(error, 1000));
}

} // namespace

LocalNotification::LocalNotification(QObject *parent)
    : QObject(parent)
{}

LocalNotification &LocalNotification::instance()
{
    auto &one = localNoticeInstance();
    if (!one) one.reset(new LocalNotification);
    return *one;
}

void LocalNotification::reset()
{
    auto &one = localNoticeInstance();
    if (one) one->cancel();
    one.reset();
}

void LocalNotification::registerService()
{
    NotificationService &service = Registry::instance().notifications();
    service.requestPermissions();
    service.initialize();
    // Both old connections are dropped before new ones are made, so registering twice does not
    // show a message twice or open a screen twice.
    disconnect(m_tap);
    m_tap = connect(&service, &NotificationService::selected, this,
                    [this](const QString &payload) { gotoChatScreen(payload); });
    disconnect(m_listener);
    // The coroutine takes the message by value, because the signal's reference may end while it is
    // still waiting.
    m_listener = Registry::instance().bus().listen(
        &ChangeBus::messageReceived, this, [this](const MessageModel &m) { spawn(this, listenerReceiveMessage(m)); });
}

void LocalNotification::cancel()
{
    disconnect(m_listener);
    disconnect(m_tap);
    // With an empty listener handle isRegistered() reads false.
    m_listener = {};
    m_tap = {};
}

QCoro::Task<> LocalNotification::listenerReceiveMessage(MessageModel message)
{
    QPointer<LocalNotification> self(this);
    if (message.type != MessageType::Chat) co_return;
    // With no user loaded this is empty, and then a message without a sender id counts as the
    // user's own.
    const QString me = Data::user() ? Data::user()->objectID : QString();
    if (localNoticeSameId(message.senderID, me) || message.bodyTypeID == kLocalNoticeCenterNotice) co_return;
    const CallProvider &calls = CallProvider::instance();
    // In front, a message is held back only when its chat is the current one or a meeting is
    // running. In the background, a call invite outside a meeting brings the app forward in place
    // of a notification; during a meeting even an invite goes on to the mute check.
    if (Data::appInForeground()) {
        if (localNoticeSameId(message.conversationID, Data::currentConversation()) || calls.meeting()) co_return;
    } else if (!calls.meeting() && message.bodyTypeID == CallKind::TypeCallInvite) {
        // The call rings in the app's own dialog once the app is in front.
        Registry::instance().appChannel().backToForeground();
        co_return;
    }
    const bool muted = co_await isMuteMessage(message);
    // isMuteMessage also answers true when this object is gone, so either test ends the work.
    if (!self || muted) co_return;

    auto &objects = Registry::instance().objects();
    const ObjectModelPtr sender = co_await objects.getLazyObject(message.senderID);
    if (!self) co_return;
    const QString conversationId = message.conversationID;
    auto &conversations = Registry::instance().conversations();
    // A conversation not held here is loaded alongside, without delaying the notification.
    // m_loading keeps several quick messages of one conversation from each starting a load.
    if (!conversationId.isEmpty() && !conversations.getById(conversationId) && !m_loading.contains(conversationId)) {
        // Entered before the load is spawned, so that the removal at its end finds the id even if
        // the load finishes at once.
        m_loading.insert(conversationId);
        spawn(this, [](QPointer<LocalNotification> owner, QString id) -> QCoro::Task<> {
            co_await Registry::instance().conversations().serverLoadConversation(id);
            if (owner) owner->m_loading.remove(id);
        }(self, conversationId));
    }

    // The number is used up even when nothing is shown, so ids can have gaps: if the notification
    // with id 1 is not shown, the next one still gets 2.
    const int id = m_nextNotificationId++;
    const QString description = message.getMessageDescription();
    // Without a known sender the description serves as both title and body.
    const QString title = sender ? sender->name : description;
    // The whole raw message goes along, since gotoChatScreen builds its MessageModel from this
    // text alone.
    const QString payload = QString::fromStdString(message.raw.dump());
    // Only what is shown can be removed later: nothing is kept for the rest.
    if (showNotification(id, title, description, payload)) m_conversationByNotificationId.insert(id, conversationId);
}

// Muted: the sender, the conversation's object, a conversation with nothing
// unread, or the parent of the conversation's object.
QCoro::Task<bool> LocalNotification::isMuteMessage(const MessageModel &message)
{
    // The tests run one after another and the first match ends them, so the parent is looked up
    // only when sender, object and conversation have not settled it. The message reference stays
    // valid because the caller waits with its own copy.
    QPointer<LocalNotification> self(this);
    auto &objects = Registry::instance().objects();
    const QString conversationId = message.conversationID;
    const ObjectModelPtr sender = co_await objects.getLazyObject(message.senderID);
    if (!self) co_return true;
    if (sender && sender->muted == 1) co_return true;
    const ObjectModelPtr owner = co_await objects.getLazyObject(conversationId);
    if (!self) co_return true;
    if (owner && owner->muted == 1) co_return true;
    const auto conversation = Registry::instance().conversations().getById(conversationId);
    // A conversation not held here does not count as muted.
    if (conversation && conversation->unreadCount <= 0) co_return true;
    // An object that names itself as parent was already tested above.
    if (owner && !owner->parentID.isEmpty() && !localNoticeSameId(owner->parentID, owner->objectID)) {
        const ObjectModelPtr parent = co_await objects.getLazyObject(owner->parentID);
        if (!self) co_return true;
        if (parent && parent->muted == 1) co_return true;
    }
    co_return false;
}

bool LocalNotification::showNotification(int id, const QString &title, const QString &body, const QString &payload)
{
    return Registry::instance().notifications().showNotification(id, title, body, payload);
}

void LocalNotification::clearNotification(const QString &conversationId)
{
    // Without this, an empty id would match notifications of messages that carried no conversation
    // id.
    if (conversationId.isEmpty()) return;
    NotificationService &service = Registry::instance().notifications();
    // Walks the service's list rather than the map, so removing map entries inside the loop does
    // not disturb it. Entries whose notification is no longer active stay until clearAll().
    for (const int id : service.activeNotifications()) {
        const auto at = m_conversationByNotificationId.constFind(id);
        if (at == m_conversationByNotificationId.cend() || !localNoticeSameId(*at, conversationId)) continue;
        service.cancel(id);
        m_conversationByNotificationId.remove(id);
    }
}

void LocalNotification::clearAll()
{
    m_conversationByNotificationId.clear();
    Registry::instance().notifications().cancelAll();
}

QCoro::Task<> LocalNotification::goConversationScreen(QString conversationId)
{
    try {
        // Done before any lookup, so all notifications go even when no screen can be opened.
        clearAll();
        // A QPointer, because the window may be destroyed while an object is being loaded.
        QPointer<QWidget> context = Registry::instance().context();
        if (!context) co_return;
        const auto notifications = Data::notificationConversationId();
        if (notifications && localNoticeSameId(*notifications, conversationId)) {
            Routes::navigateTo(context, kLocalNoticeRoute);
            co_return;
        }
        auto &objects = Registry::instance().objects();
        // The id is tried first as an object's own id, and only then as the conversation of some
        // object. If neither fits, the notifications screen opens.
        const ObjectModelPtr object = co_await objects.getLazyObject(conversationId, false, true);
        if (!context) co_return;
        if (object) {
            co_await DataHelper::navigateToViewObjectModel(context, object, false);
            co_return;
        }
        const ObjectModelPtr owner = objects.getObjectByConversation(conversationId);
        if (!owner) {
            Routes::navigateTo(context, kLocalNoticeRoute);
        } else if (owner->reactionConversationID && localNoticeSameId(*owner->reactionConversationID, conversationId)) {
            Registry::instance().screens().openReactions(context, owner, 0);
        } else {
            co_await DataHelper::navigateToViewObjectModel(context, owner, false);
        }
    } catch (...) {
        localNoticePrint(std::current_exception());
    }
}

void LocalNotification::gotoChatScreen(const QString &payload)
{
    const CallProvider &calls = CallProvider::instance();
    // A tap during an incoming, outgoing or running call is dropped, so it does not navigate away
    // from the call.
    if (calls.incoming() || calls.calling() || calls.meeting()) return;
    // The size counts UTF-16 units: 1,048,576 still pass, one more does not.
    if (payload.isEmpty() || payload.size() > kLocalNoticeMaxPayload) return;
    try {
        const MessageModelPtr message = MessageModel::fromJson(jsoninput::parseText(payload.toUtf8()));
        if (message->bodyTypeID == kLocalNoticeCenterNotice || message->conversationID.isEmpty()) return;
        spawn(this, goConversationScreen(message->conversationID));
    } catch (...) {
        // The reader's text may quote the payload, which holds the whole
        // message: only that it could not be read is printed.
        Utils::logError(QStringLiteral("ConversationID: the notification's payload is not a message"));
    }
}

} // namespace kx
