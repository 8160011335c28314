/*
 * Connects the conversation store, the chat API and the navigator. Lookups try the cached
 * conversation first, and a server answer passes through storeDocument, which saves it before
 * handing it on. The functions that open a chat first close one already open, then find a
 * navigator and push the route. Closing screens can destroy the caller's widget, so it is held in
 * a QPointer across that step. The signed-in user, the current conversation and the route history
 * are shared state kept elsewhere.
 */
#include "helpers/chat_helper.h"
#include "registry.h"

#include "config/config.h"
#include "helpers/data_helper.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "helpers/utils.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_list.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/navigator.h"
#include "providers/api/chat_api.h"
#include "providers/ws/ws_channel.h"
#include "providers/ws/ws_messages.h"
#include "spawn.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace kx {
namespace {

ConversationService &conversations() { return Registry::instance().conversations(); }

// The result can still be null when the registry has no context either.
QWidget *orGlobal(QWidget *context) { return context ? context : Registry::instance().context(); }

// A "Document" map of a successful answer, stored and announced.
QCoro::Task<ConversationModelPtr> storeDocument(const APIResult &result)
{
    // A failed request, an answer that is not an object and a missing or malformed "Document" all
    // end in a null pointer, so callers have one case to test.
    if (!result.success || !result.data.is_object()) co_return ConversationModelPtr();
    const auto it = result.data.find("Document");
    if (it == result.data.end() || !it->is_object()) co_return ConversationModelPtr();
    auto conversation = ConversationModel::fromJson(*it);
    // Waited for, so whoever receives the conversation can already find it in the store.
    co_await conversations().save(conversation, true);
    co_return conversation;
}

} // namespace

void ChatHelper::sendClientMessageSeen(const QString &conversationID)
{
    if (conversationID.isEmpty()) return;
    // May be null: the seen event is sent for an uncached conversation too, and only the resetting
    // of the count needs the object.
    auto conversation = conversations().getById(conversationID);
    Json dataOther = Json::object();
    dataOther["TypeID"] = ss(WsKind::TypeMessageSeen);
    dataOther["SeenTime"] = Clock::nowMs();
    const bool sent = Registry::instance().channel().sendEvent(conversationID, std::nullopt, MessageEvent::Seen,
                                                               QStringLiteral("Seen"), dataOther);
    // A queued event has not reached the server: the count stays until a
    // later call goes out.
    if (!conversation || !sent) return;
    conversation->unreadCount = 0;
    spawn(conversations().save(conversation, true));
}

// The id is taken by value because the coroutine still needs it after suspending, for the log line
// among others.
QCoro::Task<ConversationModelPtr> ChatHelper::getLazyConversation(QString conversationID)
{
    try {
        if (auto cached = conversations().getById(conversationID)) co_return cached;
        const APIResult result = co_await ChatAPI().getConversation(conversationID);
        // Awaited inside the try, so an exception while parsing or saving is logged and becomes a
        // null result like a failed request. Returning the task without waiting would let it
        // escape the handler.
        co_return co_await storeDocument(result);
    } catch (const std::exception &e) {
        Utils::logError(QStringLiteral("ChatHelper: ") + conversationID + QStringLiteral(" -> error => ")
                        + QString::fromUtf8(e.what()));
        co_return ConversationModelPtr();
    }
}

// There is no handler here as in getLazyConversation: exceptions go on to the awaiting caller.
QCoro::Task<ConversationModelPtr> ChatHelper::getLazyConversationExt(QString conversationID, QString userID)
{
    // With both ids given, the cache is searched by conversation id alone, while the request
    // carries both.
    if (conversationID.isEmpty() && userID.isEmpty()) co_return ConversationModelPtr();
    ConversationModelPtr cached =
        !conversationID.isEmpty() ? conversations().getById(conversationID) : conversations().getChatP2P(userID);
    if (cached) co_return cached;
    const APIResult result = co_await ChatAPI().getConversation(conversationID, userID);
    co_return co_await storeDocument(result);
}

void ChatHelper::popChatScreenExisting(QWidget *context)
{
    // Both signs are needed: a conversation marked as current and a chat screen in the history.
    // Otherwise the stack stays as it is.
    if (Data::currentConversation().isEmpty() || !NavigatorHistory::instance().isChatScreen()) return;
    if (Navigator *navigator = Registry::instance().navigatorOf(context))
        navigator->popUntil([](const Route &route) { return route.name() == QLatin1String("/home"); });
    // Cleared even if no navigator was found, so the closed conversation no longer counts as the
    // current one.
    Data::currentConversation().clear();
}

void ChatHelper::openChatScreenWithConversation(std::shared_ptr<ConversationModel> conversation, QWidget *context)
{
    if (!conversation) return;
    // Going back to "/home" may destroy the widget `context` belongs to; after the next line only
    // the guard may be used.
    QPointer<QWidget> guard(context);
    popChatScreenExisting(context);
    const QString me = Data::user() ? Data::user()->objectID : QString();
    // The notification conversation opens as a list, except for the user who is the configured
    // receiver of notifications; that one gets the ordinary chat.
    if (conversation->isChatNotification() && me != Config::notificationReceiverId) {
        spawn(guard, openChatScreenNotification(guard));
        return;
    }
    Navigator *navigator = Registry::instance().navigatorOf(guard);
    if (!navigator) return;
    ChatScreenArgs args;
    args.conversationID = conversation->id;
    spawn(navigator, Routes::open(navigator, Routes::chatRoute(args)));
}

QCoro::Task<> ChatHelper::openChatScreenWithID(QString conversationID, QWidget *context, bool pushReplacement,
                                               std::optional<QString> startMessageID)
{
    QPointer<QWidget> guard(orGlobal(context));
    if (!guard) co_return;
    popChatScreenExisting(guard);
    // If the caller's widget went away with the closed chat, the work continues from the
    // registry's context.
    if (!guard) guard = Registry::instance().context();
    // Only a cached conversation can be recognised as the notification one. In that case
    // startMessageID is dropped, as the list takes no start message.
    auto conversation = conversations().getById(conversationID);
    if (conversation && conversation->isChatNotification()) {
        co_await openChatScreenNotification(guard, pushReplacement);
        co_return;
    }
    Navigator *navigator = Registry::instance().navigatorOf(guard);
    if (!navigator) co_return;
    ChatScreenArgs args;
    args.conversationID = conversationID;
    args.startMessageID = startMessageID;
    co_await Routes::open(navigator, Routes::chatRoute(args), pushReplacement);
}

void ChatHelper::openChatScreen(const QString &userID, QWidget *context, bool pushReplacement)
{
    // Guards the caller's own widget, not the global fallback, because the choice of navigator
    // below depends on it. If closing the old chat destroyed it, even a replacement goes to the
    // global navigator.
    QPointer<QWidget> guard(context);
    popChatScreenExisting(orGlobal(context));
    auto conversation = conversations().getChatP2P(userID);
    ChatScreenArgs args;
    args.receiverID = userID;
    // Without a cached one-to-one conversation the screen gets the receiver alone and no
    // conversation id.
    if (conversation) args.conversationID = conversation->id;
    // Replacement happens where the caller is; anything else goes on the
    // global navigator.
    Navigator *navigator =
        pushReplacement && guard ? Registry::instance().navigatorOf(guard) : Registry::instance().navigator();
    if (!navigator) return;
    spawn(navigator, Routes::open(navigator, Routes::chatRoute(args), pushReplacement));
}

QCoro::Task<> ChatHelper::openChatScreenNotification(QWidget *context, bool pushReplacement)
{
    QPointer<QWidget> guard(context);
    popChatScreenExisting(context);
    const QString route = QStringLiteral("/chat_notification");
    // Asked after the old chat was closed, since that can change the current route.
    if (NavigatorHistory::instance().currentRouteName() == route) co_return;
    Navigator *navigator = Registry::instance().navigatorOf(guard ? guard.data() : Registry::instance().context());
    if (!navigator) co_return;
    // Not a conditional expression: the compiler would start both pushes.
    if (pushReplacement)
        co_await navigator->pushReplacementNamed(route);
    else
        co_await navigator->pushNamed(route);
}

void ChatHelper::openConversationViewScreen(QWidget *context, std::shared_ptr<ConversationModel> conversation)
{
    if (!conversation) return;
    if (conversation->isP2P()) {
        const QString me = Data::user() ? Data::user()->objectID : QString();
        const Joiner *other = nullptr;
        int others = 0;
        for (const Joiner &j : conversation->joiners) {
            if (j.joinerID == me) continue;
            other = &j;
            ++others;
        }
        // Exactly one other member must be found. Members {me, A} give 1 and open A; {me} gives 0
        // and {me, A, B} gives 2, and neither opens anything. `other` is therefore set from here
        // on.
        if (others != 1) return;
        auto object = Registry::instance().objects().get(other->joinerID);
        if (!object) {
            // The member is not in the object store, so a minimal user object with just its id and
            // type is enough to navigate by. The view type set below is passed on by
            // navigateToViewObjectModel for user objects.
            object = std::make_shared<ObjectModel>(other->joinerID, QString(), QString(ObjectTypes::User), QString(),
                                                   QString());
            object->viewTypeID = QString::fromLatin1(Routes::kProfileViewType);
        }
        spawn(context, DataHelper::navigateToViewObjectModel(context, object, false));
        return;
    }
    // On the next turn, as the details follow a tap that may still be handled.
    QTimer::singleShot(0, qApp, [guard = QPointer<QWidget>(context), id = conversation->id] {
        // Runs after the caller has returned: only the guard and a copy of the id are captured,
        // because the widget may be gone by then.
        Navigator *navigator = Registry::instance().navigatorOf(guard);
        if (!navigator) return;
        spawn(navigator, Routes::open(navigator, Routes::chatViewDetailRoute(id)));
    });
}

QCoro::Task<> ChatHelper::updateMessageDeleted(std::shared_ptr<MessageModel> message)
{
    if (!message) co_return;
    // The deletion arrives as a message of its own, whose raw data names the message to remove;
    // without that id there is nothing to do.
    const QString deletedId = json::asText(message->raw.value("DeletedMessageID", Json()));
    if (deletedId.isEmpty()) co_return;
    MessageService &messages = Registry::instance().messages();
    // A closed store only skips the removal. The conversation's last message is corrected below in
    // either case.
    if (messages.isOpen()) {
        if (auto stored = messages.get(deletedId)) co_await messages.remove(*stored);
    }
    co_await conversations().deleteLastMessage(deletedId, message->conversationID);
}

qint64 ChatHelper::countUnreadChatMessage()
{
    const auto list = Registry::instance().objects().getObjectsOfList(ObjectService::kChatList);
    if (!list) return 0;
    qint64 total = 0;
    for (const auto &object : list->getObjectList()) {
        // Entries of the list that are null or not chats add nothing to the total.
        if (!object || !object->isChat()) continue;
        total += conversations().getUnreadMessageCount(object->objectID);
    }
    return total;
}

qint64 ChatHelper::countUnreadNotification()
{
    const auto &id = Data::notificationConversationId();
    if (!id || id->isEmpty()) return 0;
    return conversations().getUnreadMessageCount(*id);
}

bool ChatHelper::isReadMessage(const MessageModel &message)
{
    // A conversation that is not cached, or has no unread count, makes its messages count as read
    // without looking at times.
    const auto conversation = conversations().getById(message.conversationID);
    if (!conversation || conversation->unreadCount <= 0) return true;
    const QString me = Data::user() ? Data::user()->objectID : QString();
    qint64 seen = 0;
    for (const Joiner &j : conversation->joiners)
        if (j.joinerID == me) seen = j.seenTime;
    return seen >= message.unixTime;
}

} // namespace kx
