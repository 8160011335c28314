/*
 * Stores the signed-in user's chat messages in a per-user box, keeps a second box naming those the
 * server has not confirmed, and asks the server for messages on request or when a page runs short.
 * init() has to run first, as it opens both boxes. An outgoing message is stored under its UUID
 * and moves to its MessageID once update() sees one. Until then watch() may mark it as failed and
 * loadMissedMessage() may queue it again. Message loads and the watchdog hold the shared flag
 * m_alive, so that they stop after a wait if the service has gone.
 */
#include "services/message_service.h"
#include "registry.h"
#include "platform/exception_text.h"

#include "helpers/token_provider.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_codec.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "platform/time_span.h"
#include "providers/api/chat_api.h"
#include "providers/api/endpoint_guid.h"
#include "services/conversation_service.h"
#include "spawn.h"

#include <algorithm>
#include <unordered_set>

namespace kx {
namespace {

// How far back the watchdog looks among a conversation's newest records for
// the server's copy of a message still stored under its UUID.
constexpr int kEchoLookback = 100;

// The record to store: the message itself, or a copy without the token an
// outgoing map carries (the caller's map keeps it).
MessageModelPtr withoutToken(const MessageModelPtr &message)
{
    // Without a token the caller's own instance goes to the box. With one, the box gets a separate
    // copy, so the caller can still send its map with the token in it.
    if (!message->raw.is_object() || !message->raw.contains("AuthToken")) return message;
    auto copy = std::make_shared<MessageModel>(*message);
    copy->raw.erase("AuthToken");
    return copy;
}

// Message records of the object entries of a server list; an entry that is
// not a map, or not a readable message, is skipped.
MessageList readMessages(const Json &documents)
{
    MessageList out;
    if (!documents.is_array()) return out;
    for (const Json &entry : documents) {
        if (!entry.is_object()) continue;
        // Caught per entry, so one unreadable message does not cost the rest of the answer.
        try {
            out.push_back(MessageModel::fromJson(entry));
        } catch (...) {
            Utils::logWarning(QStringLiteral("MessageService: a message of the server is skipped: ")
                              + exceptionText(std::current_exception(), 500));
        }
    }
    return out;
}

} // namespace

MessageService::MessageService() = default;
// Waiting coroutines hold their own reference to the flag, so they can still read it after the
// members are gone and end without touching them.
MessageService::~MessageService() { *m_alive = false; }

// --- box ---

QCoro::Task<> MessageService::init()
{
    // Checked before anything is opened: a call with nobody signed in throws and leaves an earlier
    // box in place.
    const auto &user = Data::user();
    if (!user || user->objectID.isEmpty())
        throw KxException(QStringLiteral("MessageService.init: nobody is signed in"));
    // Home's first screen reads no message (a conversation keeps its last
    // one): the files open when a chat or the channel first uses them.
    auto box = co_await BoxStore::instance().openBox<MessageModel>(QStringLiteral("messages_") + user->objectID,
                                                                   BoxStore::Opening::onFirstUse);
    // Another account's box lets go of what it held.
    if (m_box && m_box != box && m_box->isOpen()) co_await m_box->close();
    m_box = std::move(box);
    // Messages only change through put, and a session can bring many: keep
    // in memory only those somebody still holds.
    m_box->setKeepOnlyInUse(true);
    m_unconfirmedIndex = co_await BoxStore::instance().openBox<Json>(
        QStringLiteral("messages_unconfirmed_") + user->objectID, BoxStore::Opening::onFirstUse);
    // The remembered keys belonged to the box held before, so they are dropped and the next drain
    // seeds the set anew.
    m_unconfirmed.clear();
    m_seeded = false;
}

// False before the first init() and also once the box has been closed, so callers have to ask
// again rather than remember the answer.
bool MessageService::isOpen() const { return m_box && m_box->isOpen(); }

void MessageService::requireOpen(const char *operation) const
{
    if (!isOpen())
        throw KxException(
            QStringLiteral("MessageService.%1: the message box is not open").arg(QLatin1String(operation)));
}

QCoro::Task<> MessageService::clear()
{
    if (!isOpen()) co_return;
    m_unconfirmed.clear();
    // An emptied box has no unconfirmed records, so the empty set is already complete and needs no
    // seeding.
    m_seeded = true;
    co_await m_box->clear();
    if (m_unconfirmedIndex && m_unconfirmedIndex->isOpen()) {
        co_await m_unconfirmedIndex->clear();
        // Clearing the index took the completion mark with it. It is put back because an empty
        // index is correct for an empty box; without it the next seeding would sift the whole box.
        co_await m_unconfirmedIndex->put(BoxKey(kIndexComplete), std::make_shared<Json>(true));
    }
}

QString MessageService::keyOf(const MessageModel &message)
{
    // Keys are lower case throughout, so ids that differ only in case meet in one record. With
    // neither id the result is empty, and add() and addAll() then store nothing.
    return (message.messageID.isEmpty() ? message.uuid : message.messageID).toLower();
}

// --- writes ---

QCoro::Task<> MessageService::add(MessageModelPtr message)
{
    if (!message || !isOpen()) co_return;
    const QString key = keyOf(*message);
    if (key.isEmpty()) co_return;
    // Awaited before the record is written: if the process ends between the two, a stale index key
    // remains, which the drain removes, rather than an unsent message nobody finds.
    if (message->messageID.isEmpty()) co_await noteUnconfirmed(key);
    co_await m_box->put(key, withoutToken(message));
}

QCoro::Task<> MessageService::update(MessageModelPtr message)
{
    if (!message || !isOpen()) co_return;
    // Example: UUID "A1" without a MessageID is stored under "a1". When the same message comes
    // with MessageID "M9", "a1" is deleted, "m9" is written, and "a1" then leaves the index.
    const QString uuid = message->uuid.toLower();
    const QString messageId = message->messageID.toLower();
    if (messageId.isEmpty()) {
        if (uuid.isEmpty()) co_return;
        co_await noteUnconfirmed(uuid);
        co_await m_box->put(uuid, withoutToken(message));
        co_return;
    }
    // Both go in one commit: no reader sees the message twice or not at all.
    std::optional<QCoro::Task<>> dropped;
    // When both ids are equal there is no second copy, and deleting would hit the very key about
    // to be written.
    if (!uuid.isEmpty() && uuid != messageId) dropped.emplace(m_box->deleteKey(uuid));
    // The put is started before the delete is awaited. Awaiting the delete first would let it be
    // committed alone.
    auto stored = m_box->put(messageId, withoutToken(message));
    if (dropped) co_await *dropped;
    co_await stored;
    // Comes last, so that a failed write leaves the key in the index, where the next drain checks
    // it.
    if (!uuid.isEmpty() && uuid != messageId) forgetUnconfirmed(uuid);
}

QCoro::Task<> MessageService::addAll(MessageList messages)
{
    if (!isOpen()) co_return;
    std::vector<Box<MessageModel>::Entry> entries;
    std::vector<Box<Json>::Entry> unconfirmed;
    entries.reserve(messages.size());
    for (auto &m : messages) {
        if (!m) continue;
        const QString key = keyOf(*m);
        if (key.isEmpty()) continue;
        if (m->messageID.isEmpty()) {
            // Same order as in add(), but batched: the index keys of the whole list are written
            // first, then the records.
            m_unconfirmed.insert(key);
            unconfirmed.emplace_back(key, std::make_shared<Json>(true));
        }
        entries.emplace_back(key, withoutToken(m));
    }
    if (!unconfirmed.empty() && m_unconfirmedIndex && m_unconfirmedIndex->isOpen())
        co_await m_unconfirmedIndex->putAll(std::move(unconfirmed));
    if (!entries.empty()) co_await m_box->putAll(std::move(entries));
}

QCoro::Task<> MessageService::remove(const MessageModel &message)
{
    requireOpen("remove");
    std::vector<BoxKey> keys;
    QStringList forgotten;
    // The record may lie under either id, so both keys go. They are copied out before the first
    // wait, and the caller's message is not read after it.
    for (const QString &k : {message.uuid.toLower(), message.messageID.toLower()}) {
        if (k.isEmpty()) continue;
        forgotten << k;
        keys.emplace_back(k);
    }
    if (!keys.empty()) co_await m_box->deleteAll(std::move(keys));
    // Only after the records are gone; if the deletion throws, the index still names them.
    for (const QString &k : forgotten) forgetUnconfirmed(k);
}

QCoro::Task<> MessageService::deleteList(MessageList messages)
{
    if (!isOpen()) co_return;
    std::vector<BoxKey> keys;
    // Messages without a MessageID are passed over, so this never removes one that still waits to
    // be sent.
    for (const auto &m : messages)
        if (m && !m->messageID.isEmpty()) keys.emplace_back(m->messageID.toLower());
    if (!keys.empty()) co_await m_box->deleteAll(std::move(keys));
}

QCoro::Task<> MessageService::updateStatus(const MessageModel &message, MessageStatus status)
{
    requireOpen("updateStatus");
    std::vector<Box<MessageModel>::Entry> entries;
    for (const QString &k : {message.uuid.toLower(), message.messageID.toLower()}) {
        if (k.isEmpty()) continue;
        // The stored record is changed and written back, not the message passed in, so its other
        // fields keep their stored values. A key without a record is skipped: no record is created
        // here.
        if (auto record = m_box->get(k)) {
            record->status = status;
            entries.emplace_back(k, std::move(record));
        }
    }
    if (!entries.empty()) co_await m_box->putAll(std::move(entries));
}

QCoro::Task<> MessageService::saveConversationMessage(Json maps)
{
    if (!isOpen() || !maps.is_array()) co_return;
    co_await addAll(readMessages(maps));
}

QCoro::Task<> MessageService::clearByConversation(QString conversationId, QSet<QString> keep)
{
    if (!isOpen() || conversationId.isEmpty()) co_return;
    std::vector<BoxKey> keys;
    for (const auto &m : m_box->valuesInGroup(conversationId.toLower())) {
        // Unconfirmed messages exist only here, so replacing a conversation's history must not
        // delete them.
        if (m->messageID.isEmpty()) continue;
        const QString id = m->messageID.toLower();
        // A match on either id is enough to keep the record. The ids in `keep` have to be lower
        // case already, since only the record's side is converted.
        if (!keep.contains(id) && !keep.contains(m->uuid.toLower())) keys.emplace_back(id);
    }
    if (!keys.empty()) co_await m_box->deleteAll(std::move(keys));
}

// --- send watchdog ---

void MessageService::updateSentMessageStatus(MessageModelPtr message, std::function<void()> callback)
{
    if (!message || message->type != MessageType::Chat) return;
    // Only the UUID and the time are handed on. The watchdog reads the record again after the
    // wait, so it judges the state of that moment and not the one at sending.
    spawn(watch(message->uuid.toLower(), message->unixTime, std::move(callback)));
}

QCoro::Task<> MessageService::watch(QString uuid, qint64 unixTime, std::function<void()> callback)
{
    // Copied before the wait, because the service may be destroyed during it and its members could
    // then no longer be read.
    auto alive = m_alive;
    const bool passed = co_await delay(std::chrono::milliseconds(kSendTimeoutMs), &m_waits);
    if (!passed || !*alive) co_return;
    try {
        if (!isOpen() || uuid.isEmpty()) co_return;
        // An unconfirmed message is stored under its UUID.
        MessageModelPtr record = m_box->get(uuid);
        // A record found under this key but carrying another UUID is not the watched message.
        if (!record || record->uuid.toLower() != uuid) co_return;
        // A MessageID means the server has confirmed it; any status but Sending means its outcome
        // is already settled. Either way there is nothing to time out.
        if (!record->messageID.isEmpty() || record->status != MessageStatus::Sending) co_return;
        // Whole seconds: an age of 19,999 ms gives 19 and ends here, 20,000 ms gives 20 and goes
        // on. A message whose time is later than the start of the wait is therefore left as it is.
        if (msSince(unixTime) / 1000 <= 19) co_return;
        // The server's copy is stored already (the local copy came after
        // it): the message was delivered, the stale copy goes.
        if (!record->conversationID.isEmpty()) {
            for (const auto &m : m_box->valuesInGroup(record->conversationID, kEchoLookback)) {
                // Only a record with a MessageID and the same UUID counts as the server's copy;
                // the local one, which is in this conversation too, has no MessageID and is passed
                // over.
                if (m->messageID.isEmpty() || m->uuid.toLower() != uuid) continue;
                co_await m_box->deleteKey(uuid);
                forgetUnconfirmed(uuid);
                // The callback is not run, since the message did arrive.
                co_return;
            }
        }
        co_await updateStatus(*record, MessageStatus::Error);
        // Checked again because the service may have gone while the status was being written.
        if (*alive && callback) callback();
    } catch (...) {
        // A failed check leaves the message as it is.
    }
}

// --- missed messages ---

// A key is written to the index before its record and taken out after, so
// the index holds every unconfirmed record (and perhaps some stale keys,
// checked when read). Until a full read of the box has filled it once, it
// has no completion mark and is not trusted.
QCoro::Task<> MessageService::noteUnconfirmed(const QString &key)
{
    m_unconfirmed.insert(key);
    if (m_unconfirmedIndex && m_unconfirmedIndex->isOpen())
        co_await m_unconfirmedIndex->put(BoxKey(key), std::make_shared<Json>(true));
}

void MessageService::forgetUnconfirmed(const QString &key)
{
    m_unconfirmed.erase(key);
    // The deletion is not awaited. If it never completes, the key is merely stale and a later
    // drain drops it.
    if (m_unconfirmedIndex && m_unconfirmedIndex->isOpen() && m_unconfirmedIndex->get(BoxKey(key)))
        spawn(m_unconfirmedIndex->deleteKey(BoxKey(key)));
}

void MessageService::seedUnconfirmed()
{
    m_unconfirmed.clear();
    const bool indexed = m_unconfirmedIndex && m_unconfirmedIndex->isOpen();
    const BoxKey complete(kIndexComplete);
    // With the mark present the index alone is enough and no message has to be read. The mark
    // shares the box with the keys, so it is left out of the set.
    if (indexed && m_unconfirmedIndex->get(complete)) {
        for (const BoxKey &key : m_unconfirmedIndex->keys())
            if (!(key == complete)) m_unconfirmed.insert(key.toString());
        m_seeded = true;
        return;
    }
    // Sifted by their stored bytes first: only records without a MessageID
    // text are read (a record whose bytes cannot be sifted is read too).
    const auto candidates = m_box->keysWhereBytes([](QByteArrayView bytes) {
        try {
            const auto id = boxcodec::mapText(bytes, "MessageID");
            // A missing and an empty MessageID both make the record a candidate; the full read
            // below decides.
            return !id || id->isEmpty();
        } catch (const std::exception &) {
            return true;
        }
    });
    for (const BoxKey &key : candidates)
        if (auto m = m_box->get(key); m && m->messageID.isEmpty()) m_unconfirmed.insert(key.toString());
    m_seeded = true;
    // Without an open index the set still serves this session, but nothing is kept for the next
    // one.
    if (!indexed) return;
    std::vector<Box<Json>::Entry> entries;
    for (const QString &key : m_unconfirmed) entries.emplace_back(BoxKey(key), std::make_shared<Json>(true));
    // The mark goes in the same batch as the keys it vouches for. Written on its own beforehand,
    // it could declare an incomplete index complete.
    entries.emplace_back(complete, std::make_shared<Json>(true));
    spawn(m_unconfirmedIndex->putAll(std::move(entries)));
}

void MessageService::loadMissedMessage(WsChannel *channel)
{
    if (!isOpen()) return;
    if (!channel) channel = &Registry::instance().channel();
    // Seeding waits for the first drain, so init() does not pay for it.
    if (!m_seeded) seedUnconfirmed();
    MessageList missed;
    for (auto it = m_unconfirmed.begin(); it != m_unconfirmed.end();) {
        MessageModelPtr record = m_box->get(*it);
        // The index may hold more than the truth: a key whose record is gone or has been confirmed
        // is dropped here.
        if (!record || !record->messageID.isEmpty()) {
            // The key is copied and the iterator moved on first, because forgetUnconfirmed()
            // erases the set's element and still needs the key's text afterwards.
            const QString stale = *it;
            ++it;
            forgetUnconfirmed(stale);
            continue;
        }
        // A record that does not count as missed now is not queued but stays in the set, so a
        // later drain looks at it again.
        if (record->isMissedMessage()) missed.push_back(std::move(record));
        ++it;
    }
    // Sent again in the order they were written.
    std::stable_sort(missed.begin(), missed.end(),
                     [](const MessageModelPtr &a, const MessageModelPtr &b) { return a->unixTime < b->unixTime; });
    // Stored records carry no token, so the one valid now is added to each map; with no token the
    // field is left out.
    const QString token = TokenProvider::current();
    for (const auto &record : missed) {
        Json map = Json::object();
        if (!token.isEmpty()) map["AuthToken"] = ss(token);
        for (const auto &[key, value] : record->toJson().items())
            if (key != "AuthToken") map[key] = value;
        channel->addMissedMessage(map);
    }
}

// --- server loads ---

QCoro::Task<MessageList> MessageService::storeDocuments(const Json &documents)
{
    MessageList list = readMessages(documents);
    // The list is copied but its records are shared, so the caller gets the same parsed instances
    // that were handed to addAll().
    co_await addAll(list);
    co_return list;
}

QCoro::Task<MessageList> MessageService::serverGetMessages(QString conversationId)
{
    auto alive = m_alive;
    APIResult result = co_await ChatAPI().loadMessages(conversationId);
    if (!*alive || !result.success || !result.data.is_object()) co_return MessageList{};
    const Json *documents = json::find(result.data, "Documents");
    if (!documents || !documents->is_array()) co_return MessageList{};
    // Cleared only once the answer is known to hold a list, so a failed request costs nothing.
    // Example: with m1, m2 and the unsent u1 stored, an answer of m2 and m3 leaves u1, m2 and m3,
    // and returns m2 and m3.
    co_await clearByConversation(conversationId);
    co_return co_await storeDocuments(*documents);
}

QCoro::Task<std::optional<MessageList>> MessageService::serverGetMessagesWithReceiverID(QString receiverId)
{
    auto alive = m_alive;
    ChatAPI::LoadMessagesOptions options;
    options.receiverID = receiverId;
    options.numberOfMessage = 10;
    APIResult result = co_await ChatAPI().loadMessages(QString(), options);
    if (!*alive || !result.success || !result.data.is_object()) co_return std::nullopt;
    const Json *documents = json::find(result.data, "Documents");
    if (!documents || !documents->is_array()) co_return std::nullopt;
    // The caller knows only the receiver, so the conversation to clear is taken from the answer.
    // An answer without one clears nothing, and its messages are added to those stored.
    if (const Json *conversation = json::find(result.data, "Conversation"); conversation && conversation->is_object()) {
        ConversationModelPtr c;
        try {
            c = ConversationModel::fromJson(*conversation);
        } catch (...) {
            Utils::logWarning(QStringLiteral("MessageService: the conversation of the answer is not readable: ")
                              + exceptionText(std::current_exception(), 500));
            // Left before anything is cleared or stored, so an unreadable conversation counts as a
            // failed request.
            co_return std::nullopt;
        }
        co_await clearByConversation(c->id);
    }
    MessageList stored = co_await storeDocuments(*documents);
    co_return stored;
}

// --- reads ---

MessageList MessageService::getListMessage(const QString &conversationId, bool sortAsc, int limit)
{
    // A limit of 0 is answered here with an empty list; a negative one means no limit.
    if (!isOpen() || conversationId.isEmpty() || limit == 0) return {};
    return m_box->valuesInGroup(conversationId.toLower(), limit, !sortAsc);
}

MessageList MessageService::getListMessageSince(const QString &conversationId, qint64 fromTime)
{
    if (!isOpen() || conversationId.isEmpty()) return {};
    return m_box->valuesInGroupBetween(conversationId.toLower(), fromTime, std::numeric_limits<qint64>::max());
}

MessageList MessageService::getListMessageBetween(const QString &conversationId, qint64 fromTime, qint64 beforeTime)
{
    if (!isOpen() || conversationId.isEmpty()) return {};
    return m_box->valuesInGroupBetween(conversationId.toLower(), fromTime, beforeTime);
}

MessageList MessageService::getPageFrom(const QString &conversationId, qint64 fromTime, int count)
{
    if (!isOpen() || conversationId.isEmpty() || count <= 0) return {};
    // Read from the oldest end, so `count` cuts off the newest. Example: for times 100, 150 and
    // 200, `fromTime` 100 and `count` 2 give 100 and 150.
    return m_box->valuesInGroupBetween(conversationId.toLower(), fromTime, std::numeric_limits<qint64>::max(), count,
                                       true);
}

namespace {
// The end of a page's span of times: before `beforeTime`, or all (0).
qint64 pageEnd(qint64 beforeTime) { return beforeTime > 0 ? beforeTime : std::numeric_limits<qint64>::max(); }
} // namespace

QCoro::Task<MessageList> MessageService::loadPage(QString conversationId, qint64 beforeTime, int count)
{
    auto alive = m_alive;
    MessageList page;
    if (conversationId.isEmpty() || count <= 0) co_return page;
    // Needed for the lookup in the box and again below, where fetched messages are compared with
    // this id.
    conversationId = conversationId.toLower();
    if (isOpen()) {
        // Newest first, only the records older than `beforeTime`: a page deep
        // in a long history costs what the first one does.
        page =
            m_box->valuesInGroupBetween(conversationId, std::numeric_limits<qint64>::min(), pageEnd(beforeTime), count);
    }
    if (int(page.size()) >= count) co_return page;

    ChatAPI::LoadMessagesOptions options;
    // Only the gap is asked for. Example: with `count` 50 and 30 stored, 20 are requested, older
    // than the 30th. With nothing stored the caller's own `beforeTime` is used.
    options.numberOfMessage = count - qint64(page.size());
    options.beforeTime = page.empty() ? beforeTime : page.back()->unixTime;
    options.search = QString();
    APIResult result = co_await ChatAPI().loadMessages(conversationId, options);
    // A failed request still returns what the store had, so a page shorter than `count` does not
    // prove that the history ends there.
    if (!*alive || !result.success || !result.data.is_object()) co_return page;
    const Json *documents = json::find(result.data, "Documents");
    if (!documents || !documents->is_array()) co_return page;
    MessageList fetched = co_await storeDocuments(*documents);
    std::unordered_set<QString> held;
    for (const auto &m : page) held.insert(keyOf(*m));
    // The fetched messages are appended to a page that runs newest first, so they have to be in
    // that order too.
    std::stable_sort(fetched.begin(), fetched.end(),
                     [](const MessageModelPtr &a, const MessageModelPtr &b) { return a->unixTime > b->unixTime; });
    for (auto &m : fetched) {
        // Messages beyond `count` are left off the page but have been stored already.
        if (int(page.size()) >= count) break;
        // The insert also serves as the test for duplicates: a message already on the page, or
        // twice in the answer, is left out.
        if (m->conversationID != conversationId || !held.insert(keyOf(*m)).second) continue;
        // The stored instance, so that later changes reach this page.
        MessageModelPtr stored = isOpen() ? m_box->get(keyOf(*m)) : nullptr;
        page.push_back(stored ? stored : m);
    }
    co_return page;
}

void MessageService::prefetchPage(QString conversationId, qint64 beforeTime, int count)
{
    if (conversationId.isEmpty() || count <= 0 || !isOpen()) return;
    // Group, span and count are formed as in loadPage(), and have to change together with it to
    // mean the same page.
    m_box->prefetchGroupBetween(conversationId.toLower(), std::numeric_limits<qint64>::min(), pageEnd(beforeTime),
                                count);
}

size_t MessageService::prefetchedPages() const { return m_box ? m_box->prefetchHits() : 0; }

MessageModelPtr MessageService::get(const QString &key)
{
    if (!isOpen() || key.isEmpty()) return nullptr;
    // Stored keys are lower case, so either spelling of an id finds its record.
    return m_box->get(key.toLower());
}

MessageList MessageService::messageList()
{
    if (!isOpen()) return {};
    return m_box->values();
}

QCoro::Task<Json> MessageService::getListWebResourceRequest()
{
    APIResult result = co_await APIProvider::createHttpPost(
        QString::fromLatin1(EndpointGuid::General::getListWebResourceRequest), Json::object());
    Json &resources = Data::resources();
    // Anything but an object is replaced, because the list is stored below under a field name.
    if (!resources.is_object()) resources = Json::object();
    // The earlier list is overwritten only when the answer brings a new one; otherwise it is
    // returned again, or an empty array if there is none.
    if (result.success && result.data.is_object())
        if (const Json *list = json::find(result.data, "Resources")) resources["WebSources"] = *list;
    const Json *sources = json::find(resources, "WebSources");
    co_return sources && sources->is_array() ? *sources : Json::array();
}

// --- behind the channel ---

QCoro::Task<> MessageChannelCaches::loadMissedMessages(WsChannel &channel)
{
    // Queuing is done by the time this call returns; there is nothing to wait for.
    Registry::instance().messages().loadMissedMessage(&channel);
    co_return;
}

QCoro::Task<> MessageChannelCaches::storeMessage(MessageModel &message)
{
    // The box gets its own copy, so what the channel does to its message afterwards does not
    // change the stored record.
    co_await Registry::instance().messages().update(std::make_shared<MessageModel>(message));
}

QCoro::Task<> MessageChannelCaches::addLastMessage(MessageModel &message)
{
    co_await Registry::instance().conversations().addLastMessage(message);
}

QCoro::Task<> MessageChannelCaches::updateLastMessageSeen(MessageModel &message)
{
    co_await Registry::instance().conversations().updateLastMessageSeen(message);
}

} // namespace kx
