/*
 * Keeps the signed-in user's conversations in a box of their own and updates them from server
 * answers and single messages. init must open the box first: until then lookups give null or
 * nothing and writes store nothing. Server answers pass through readDocument and then save; the
 * message handlers fetch the stored conversation with getById, change it and save it again. Beside
 * the box stands an index from joiner to one-to-one conversations, which save, removeById and
 * clear keep in step and getChatP2P reads.
 */
#include "services/conversation_service.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "platform/exception_text.h"

#include "config/config.h"
#include "helpers/utils.h"
#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "providers/api/chat_api.h"
#include "providers/ws/ws_channel.h"
#include "services/box_back_index.h"
#include "services/message_service.h"
#include "services/object_cache_access.h"

#include <algorithm>

namespace kx {
namespace {

// Gives an empty id when nobody is signed in. init refuses to run then, and mySeenTime and
// addLastMessage test for it before comparing, since an empty id would match a joiner or sender
// that has none.
QString myId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

// The seen time of the signed-in user's entry (the last one that is mine), 0 when none.
qint64 mySeenTime(const ConversationModel &c)
{
    const QString me = myId();
    qint64 seen = 0;
    for (const Joiner &j : c.joiners)
        if (!me.isEmpty() && j.joinerID == me) seen = j.seenTime;
    return seen;
}

// From the server, or cache first with `lazy`.
QCoro::Task<> loadMember(bool lazy, QString id)
{
    // A failure ends here as a log line, so one member that cannot be loaded does not stop the
    // loop over the others.
    try {
        ObjectCacheAccess &objects = Registry::instance().objectCache();
        // Two awaits, not one over a conditional: g++ 12 destroys a task
        // chosen by ?: twice.
        if (lazy)
            co_await objects.getLazyObject(id);
        else
            co_await objects.serverGet(id);
    } catch (...) {
        Utils::logWarning(QStringLiteral("ConversationService: member ") + id + QStringLiteral(" not loaded: ")
                          + exceptionText(std::current_exception(), 500));
    }
}

// Joiner id -> the ids of the one-to-one conversations they are in.
struct P2PJoiners {
    static QString idOf(const ConversationModel &c) { return c.id; }
    // Anything but a one-to-one conversation gives an empty list, so the index does not name
    // groups and a lookup by user id need not go through them.
    static QStringList namesOf(const ConversationModel &c)
    {
        QStringList joiners;
        if (c.isP2P())
            for (const Joiner &j : c.joiners) joiners << j.joinerID;
        return joiners;
    }
};
using P2PIndex = BoxBackIndex<ConversationModel, P2PJoiners>;

} // namespace

ChatScreenState::~ChatScreenState() = default;
bool ChatScreenState::isChatScreen() const { return false; }
QString ChatScreenState::currentConversation() const { return Data::currentConversation(); }

// --- box ---

QCoro::Task<> ConversationService::init()
{
    const QString me = myId();
    if (me.isEmpty()) throw KxException(QStringLiteral("ConversationService.init: nobody is signed in"));
    // The new box is opened before the old one is closed, so if opening throws, the service keeps
    // the box it had. If openBox gives back the box already held, the comparison below keeps it
    // open.
    auto box = co_await BoxStore::instance().openBox<ConversationModel>(QStringLiteral("conversations_") + me);
    if (m_box && m_box != box && m_box->isOpen()) co_await m_box->close();
    m_box = std::move(box);
    m_askedOnce.clear();
}

bool ConversationService::isOpen() const { return m_box && m_box->isOpen(); }

QCoro::Task<> ConversationService::clear()
{
    if (!isOpen()) co_return;
    // Only an index already built for this box is touched. It is emptied with the box, otherwise
    // it would go on naming conversations that are gone.
    if (auto *index = P2PIndex::ifBuiltFor(m_box)) index->reset();
    co_await m_box->clear();
}

// --- records ---

QCoro::Task<> ConversationService::save(ConversationModelPtr conversation, bool notifyChanged)
{
    if (!conversation || conversation->id.isEmpty()) co_return;
    if (isOpen()) {
        // The index changes before the write is awaited, so code that runs in the meantime already
        // finds the new joiners. Writing to the box without this step would leave getChatP2P with
        // old candidates.
        if (auto *index = P2PIndex::ifBuiltFor(m_box)) index->put(*conversation);
        co_await m_box->put(conversation->id, conversation);
    }
    if (notifyChanged) notifyConversationChanged(conversation);
}

QCoro::Task<> ConversationService::remove(const ConversationModel &conversation) { return removeById(conversation.id); }

QCoro::Task<> ConversationService::removeById(QString id)
{
    if (!isOpen() || id.isEmpty()) co_return;
    if (auto *index = P2PIndex::ifBuiltFor(m_box)) index->remove(id);
    co_await m_box->deleteKey(id);
}

ConversationModelPtr ConversationService::getById(const QString &id)
{
    if (!isOpen() || id.isEmpty()) return nullptr;
    return m_box->get(id);
}

void ConversationService::notifyConversationChanged(const ConversationModelPtr &conversation)
{
    Registry::instance().bus().notifyChanged(ObjectEventId::TypeConversationChanged, conversation);
}

qint64 ConversationService::getUnreadMessageCount(const QString &id)
{
    auto c = getById(id);
    return c ? c->unreadCount : 0;
}

// Asks the index for the conversations that name the user, then checks each record itself: it must
// still be stored, be one-to-one and list both the user and me. If several fit, the greatest id in
// string order wins, so the result does not depend on the order of the index; of "a1" and "b7",
// "b7" is returned.
ConversationModelPtr ConversationService::getChatP2P(const QString &userId)
{
    if (userId.isEmpty() || !isOpen()) return nullptr;
    const QString me = myId();
    ConversationModelPtr found;
    for (const QString &id : P2PIndex::of(m_box).namingRecords(userId)) {
        const ConversationModelPtr c = m_box->get(id);
        if (!c || !c->isP2P() || c->joiners.isEmpty()) continue;
        bool withUser = false, withMe = false;
        for (const Joiner &j : c->joiners) {
            withUser = withUser || j.joinerID == userId;
            withMe = withMe || j.joinerID == me;
        }
        if (withUser && withMe && (!found || c->id > found->id)) found = c;
    }
    return found;
}

std::vector<ConversationModelPtr> ConversationService::listConversation()
{
    if (!isOpen()) return {};
    return m_box->values();
}

// --- server ---

ConversationModelPtr ConversationService::readDocument(const Json &data)
{
    // The conversation sits under "Document" in the answer. An answer that is no object, lacks
    // that key or cannot be parsed gives null, and callers then stop before saving, so the stored
    // conversation stays as it was.
    const Json *document = data.is_object() ? json::find(data, "Document") : nullptr;
    if (!document || !document->is_object()) return nullptr;
    try {
        return ConversationModel::fromJson(*document);
    } catch (...) {
        Utils::logWarning(QStringLiteral("ConversationService: the conversation of the answer is not readable: ")
                          + exceptionText(std::current_exception(), 500));
        return nullptr;
    }
}

QCoro::Task<ConversationModelPtr> ConversationService::getLazyConversation(QString id)
{
    if (id.isEmpty()) co_return ConversationModelPtr();
    if (auto stored = getById(id)) co_return stored;
    co_return co_await serverGetConversation(id);
}

QCoro::Task<ConversationModelPtr> ConversationService::serverGetConversation(std::optional<QString> conversationId,
                                                                             std::optional<QString> userID)
{
    const bool byId = conversationId && !conversationId->isEmpty();
    const bool byUser = userID && !userID->isEmpty();
    if (!byId && !byUser) co_return ConversationModelPtr();
    APIResult result = co_await ChatAPI().getConversation(conversationId, userID);
    if (!result.success) co_return ConversationModelPtr();
    ConversationModelPtr conversation = readDocument(result.data);
    if (!conversation) co_return ConversationModelPtr();
    co_await save(conversation);
    // The ids are copied before the loop because it waits between members, and the joiners of the
    // shared conversation could change during a wait.
    QStringList members;
    for (const Joiner &j : conversation->joiners) members << j.joinerID;
    for (const QString &m : members) co_await loadMember(true, m);
    co_return conversation;
}

QCoro::Task<ConversationModelPtr> ConversationService::serverGetConversationOnce(QString id)
{
    if (id.isEmpty() || m_askedOnce.contains(id)) co_return ConversationModelPtr();
    // Noted before the request is awaited, so a second call for the same id that arrives meanwhile
    // gets null at once. A failed request counts as asked too; init clears the set.
    m_askedOnce.insert(id);
    co_return co_await serverGetConversation(id);
}

QCoro::Task<> ConversationService::serverLoadConversation(QString id)
{
    if (id.isEmpty()) co_return;
    APIResult result = co_await ChatAPI().getConversation(id);
    if (!result.success) co_return;
    ConversationModelPtr conversation = readDocument(result.data);
    if (!conversation) co_return;
    co_await save(conversation);
    QStringList members;
    for (const Joiner &j : conversation->joiners) members << j.joinerID;
    for (const QString &m : members)
        if (!Registry::instance().objectCache().isStored(m)) co_await loadMember(false, m);
    // save has already announced the conversation, but before its members were loaded. This second
    // announcement lets listeners pick them up, and it reads the conversation from the store again
    // because it may have changed during the waits.
    notifyConversationChanged(getById(id));
}

QCoro::Task<ConversationModelPtr> ConversationService::serverGetNotificationConversation()
{
    APIResult result = co_await ChatAPI().getConversation(QString(), Config::notificationReceiverId);
    if (!result.success) co_return ConversationModelPtr();
    ConversationModelPtr conversation = readDocument(result.data);
    if (!conversation) co_return ConversationModelPtr();
    // Set before save, so the id is already in place when save announces the conversation.
    Data::notificationConversationId() = conversation->id;
    co_await save(conversation);
    notifyConversationChanged(conversation);
    co_return conversation;
}

QCoro::Task<ConversationModelPtr>
ConversationService::getLazyConversationActionMessage(ConversationModelPtr conversation)
{
    if (!conversation) co_return conversation;
    APIResult result = co_await ChatAPI().getActionMessages(conversation->id);
    if (!result.success || !result.data.is_object()) co_return conversation;
    // Entries are gathered in a list of their own and replace the old ones only after a successful
    // answer; a failed request leaves the old ones. An answer without the list empties them, and
    // an unreadable entry is skipped while the rest are kept.
    QList<ActionMessage> entries;
    if (const Json *list = json::find(result.data, "ActionMessages"); list && list->is_array()) {
        for (const Json &entry : *list) {
            if (!entry.is_object()) continue;
            try {
                entries.append(ActionMessage::fromJson(entry));
            } catch (...) {
                Utils::logWarning(QStringLiteral("ConversationService: a quick action is skipped: ")
                                  + exceptionText(std::current_exception(), 500));
            }
        }
    }
    conversation->actionMessages = std::move(entries);
    co_await save(conversation, false);
    co_return conversation;
}

// --- changes brought by messages and events ---

QCoro::Task<> ConversationService::addLastMessage(const MessageModel &message)
{
    auto conversation = getById(message.conversationID);
    if (!conversation) co_return;
    const QString me = myId();
    const bool mine = !me.isEmpty() && message.senderID == me;
    const ChatScreenState &screen = Registry::instance().chatScreen();
    const bool onScreen =
        screen.isChatScreen() && screen.currentConversation().compare(message.conversationID, Qt::CaseInsensitive) == 0;
    // The same message delivered again is counted once.
    const bool again = !message.messageID.isEmpty() && conversation->lastMessage
                       && conversation->lastMessage->messageID == message.messageID;
    // The message must be later than my seen time to count: with a seen time of 1000, a message at
    // 1000 is not counted and one at 1001 is.
    if (!mine && !onScreen && !again && mySeenTime(*conversation) < message.unixTime) conversation->unreadCount += 1;
    conversation->lastMessage = std::make_shared<MessageModel>(message);
    co_await save(conversation, false);
}

QCoro::Task<> ConversationService::updateLastMessageSeen(const MessageModel &message)
{
    auto conversation = getById(message.conversationID);
    if (!conversation) co_return;
    // When the receipt is my own, this is the time addLastMessage later compares with, so messages
    // up to it no longer raise the unread count. The count itself is not changed here.
    for (Joiner &j : conversation->joiners)
        if (j.joinerID == message.senderID) j.seenTime = message.unixTime;
    co_await save(conversation);
}

QCoro::Task<ConversationModelPtr> ConversationService::updateMessageConversationChanged(const MessageModel &message)
{
    auto conversation = getById(message.conversationID);
    if (!conversation) co_return ConversationModelPtr();
    conversation->lastChanged = Clock::nowMs() + 100;
    QString title;
    if (const Json *t = json::find(message.raw, "Title")) {
        title = json::asText(*t);
    } else if (const Json *t2 = json::find(message.raw, "title")) {
        title = json::asText(*t2);
    }
    conversation->title = title;
    // Kept in the stored map too, so the new title survives a restart.
    if (conversation->raw && conversation->raw->is_object()) (*conversation->raw)["Title"] = ss(title);
    // The server's count replaces the one kept here; when it is absent or no integer, the local
    // count stays.
    if (const Json *unread = json::find(message.raw, "UnreadCount"))
        if (auto n = json::asInt(*unread)) conversation->unreadCount = *n;
    co_await save(conversation);
    co_return conversation;
}

QCoro::Task<> ConversationService::updatePinOrUnPinMessage(const MessageModel &message, bool pin)
{
    auto conversation = getById(message.conversationID);
    if (!conversation) co_return;
    if (pin) {
        const Json *pinned = json::find(message.raw, "PinMessage");
        // Without a readable pinned message nothing is saved or announced, and the earlier pin
        // stays.
        if (!pinned || !pinned->is_object()) co_return;
        try {
            conversation->pinMessage = MessageModel::fromJson(*pinned);
        } catch (...) {
            Utils::logWarning(QStringLiteral("ConversationService: the pinned message is not readable: ")
                              + exceptionText(std::current_exception(), 500));
            co_return;
        }
    } else {
        conversation->pinMessage.reset();
    }
    co_await save(conversation);
}

QCoro::Task<> ConversationService::deleteLastMessage(QString messageId, QString conversationId)
{
    auto conversation = getById(conversationId);
    if (!conversation || !conversation->lastMessage || conversation->lastMessage->messageID != messageId) co_return;
    const auto newest = Registry::instance().messages().getListMessage(conversationId, false, 1);
    if (newest.empty()) co_return;
    conversation->lastMessage = newest.front();
    if (conversation->unreadCount > 0) conversation->unreadCount -= 1;
    co_await save(conversation);
}

} // namespace kx
