/*
 * Runs one open conversation: finds or creates it, loads its messages, applies what arrives live
 * and sends each kind of input. Messages live in the shared message store; the bloc's stream
 * carries ChatEvents that tell the screen to read it again through messageList. initialize comes
 * first, as it sets the ids and starts listening. It and leave raise m_opening, and coroutines
 * compare that number after an await so that a late answer does not touch the next conversation.
 * Pending input is kept outside the bloc, per conversation, and outlives it.
 */
#include "blocs/chat/chat_bloc.h"

#include "config/action_type.h"
#include "helpers/alert_helper.h"
#include "helpers/chat_helper.h"
#include "helpers/token_provider.h"
#include "helpers/utils.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/uuid.h"
#include "providers/api/api_result.h"
#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "providers/api/general_api.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "spawn.h"

#include <QFile>
#include <QHash>
#include <chrono>

namespace kx {
namespace {

// Ids are compared without regard to case. Two empty ids count as the same, so callers for whom
// empty means unknown must test for that first.
bool sameId(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The "Documents" maps of a page answer, each marked "Sent".
std::vector<Json> pageDocuments(const APIResult &result)
{
    std::vector<Json> out;
    const Json *docs = result.data.is_object() ? json::find(result.data, "Documents") : nullptr;
    // An answer without a list gives an empty page, not an error, and entries that are not maps
    // are dropped, so the page can be shorter than the list the server sent.
    if (!docs || !docs->is_array()) return out;
    for (const Json &doc : *docs) {
        if (!doc.is_object()) continue;
        Json map = doc;
        map["Status"] = "Sent";
        out.push_back(std::move(map));
    }
    return out;
}

// Empty while no user is set.
QString ownId() { return Data::user() ? Data::user()->objectID : QString(); }

WsChannel &channel() { return Registry::instance().channel(); }

// The pending input of every conversation, for the life of the process; a
// cleared entry keeps its key.
QHash<QString, std::optional<ChatBloc::Inputting>> &inputStore()
{
    // Shared by all blocs in the process, so a draft is still there when its chat screen is closed
    // and opened again.
    static QHash<QString, std::optional<ChatBloc::Inputting>> store;
    return store;
}

// Per file "FileID", "FileName", "FileSize", "FileLocalPath": what the
// message shows while its attachments are still local.
Json fileListToMap(const std::vector<FilePickInfo> &files)
{
    Json out = Json::array();
    for (const auto &f : files) {
        Json e = Json::object();
        // Empty for a pick that is not on the server yet. resendMessageError looks for just this,
        // an empty "FileID" beside a "FileLocalPath", to decide that files must be uploaded again.
        e["FileID"] = f.fileModel ? ss(f.fileModel->fileID) : std::string();
        e["FileName"] = ss(f.name);
        e["FileSize"] = f.size;
        e["FileLocalPath"] = ss(f.path);
        out.push_back(std::move(e));
    }
    return out;
}

QString joinNames(const std::vector<std::shared_ptr<ObjectModel>> &objects, const QString &separator)
{
    // Null entries are skipped here and in shortMaps alike, so the names in a message's body match
    // the objects it carries.
    QStringList names;
    for (const auto &o : objects)
        if (o) names << o->name;
    return names.join(separator);
}

Json shortMaps(const std::vector<std::shared_ptr<ObjectModel>> &objects)
{
    Json out = Json::array();
    for (const auto &o : objects)
        if (o) out.push_back(o->toShortJson());
    return out;
}

Json textOr(const Json &map, const char *upper, const char *lower, Json fallback)
{
    // The capitalised spelling wins when a map holds both.
    if (const Json *v = json::find(map, upper)) return *v;
    if (const Json *v = json::find(map, lower)) return *v;
    return fallback;
}

// "Location" with the coordinates under either spelling; missing ones are 0.
Json locationEntry(const Json &payload)
{
    Json loc = Json::object();
    loc["Latitude"] = textOr(payload, "Latitude", "latitude", 0);
    loc["Longitude"] = textOr(payload, "Longitude", "longitude", 0);
    loc["Address"] = textOr(payload, "Address", "address", "");
    return loc;
}

QString textAt(const Json &map, const char *key)
{
    const Json *v = map.is_object() ? json::find(map, key) : nullptr;
    // Accepts text values only: a number or a nested map under the key gives an empty text instead
    // of being converted.
    return v && v->is_string() ? json::asText(*v) : QString();
}

// The keys of an answered message that a reply carries along.
const std::vector<std::string> &replyKeys()
{
    // Works as an allow list: a key not named here, such as "AuthToken" or "Status", does not get
    // into a reply.
    static const std::vector<std::string> keys = {
        "MessageID",   "UUID",     "ConversationID", "SenderID",      "Type",
        "TypeID",      "BodyType", "Body",           "UnixTime",      "Files",
        "Photos",      "Objects",  "Location",       "Conversations", "Appointment",
        "Form",        "WebView",  "Channel",        "Calendar",      "MessageTemplateIDs",
        "ReplyMessage"};
    return keys;
}

Json fileMessageBase(const QString &conversationID, const QString &receiverID, const QString &body, bool ffmpeg)
{
    Json m = Json::object();
    m["SenderID"] = ss(ownId());
    m["event"] = "Other";
    m["ConversationID"] = ss(conversationID);
    m["ReceiverID"] = ss(receiverID);
    m["Type"] = "Chat";
    // Made on the client, so the message can be stored and tracked before the server has given it
    // a "MessageID". sendFileMessage later sends the same value with the uploaded files.
    m["UUID"] = ss(uuid::v1());
    m["TypeID"] = ss(QString(MessageKinds::TypeFiles));
    if (ffmpeg) m["TypeFfmpeg"] = 1;
    m["Seen"] = 0;
    m["Body"] = ss(body);
    m["UnixTime"] = Clock::nowMs();
    return m;
}

// What a copied message becomes when pasted here: its kind and content, a
// new identity, none of the source's sender, id or token.
Json pastedMap(const MessageModel &message, const QString &conversationID, const QString &receiverID)
{
    // Starting from the whole raw map brings along content this function does not know by name;
    // the lines below then replace or erase what belonged to the source.
    Json m = message.raw;
    m["ConversationID"] = ss(conversationID);
    m["ReceiverID"] = ss(receiverID);
    m["Type"] = "Chat";
    m["UUID"] = ss(uuid::v1());
    m["Seen"] = 0;
    m["UnixTime"] = Clock::nowMs();
    m.erase("AuthToken");
    m.erase("SenderID");
    m.erase("MessageID");
    m.erase("Status");
    m.erase("FileLocalPath");
    return m;
}

UploadOptions uploadOptions(const QString &conversationID, const QString &receiverID)
{
    UploadOptions o;
    o.conversationID = conversationID;
    o.receiverID = receiverID;
    return o;
}

} // namespace

QString chatEventText(ChatEvent event)
{
    // Stays in force for a value outside the enum, so the result is still a readable name.
    const char *name = "None";
    switch (event) {
    case ChatEvent::None: name = "None"; break;
    case ChatEvent::Loading: name = "Loading"; break;
    case ChatEvent::Changed: name = "Changed"; break;
    case ChatEvent::Typing: name = "Typing"; break;
    case ChatEvent::MessagePinned: name = "MessagePinned"; break;
    case ChatEvent::MessageUnPinned: name = "MessageUnPinned"; break;
    case ChatEvent::ReplyMessage: name = "ReplyMessage"; break;
    case ChatEvent::PreviewPhoto: name = "PreviewPhoto"; break;
    case ChatEvent::PreviewFile: name = "PreviewFile"; break;
    case ChatEvent::ClipboardObjectCopy: name = "ClipboardObjectCopy"; break;
    case ChatEvent::ClipboardFormsCopy: name = "ClipboardFormsCopy"; break;
    case ChatEvent::ClipboardMessageCopy: name = "ClipboardMessageCopy"; break;
    case ChatEvent::MaxScrollExtent: name = "MaxScrollExtent"; break;
    }
    return QStringLiteral("ChatEvent.") + QString::fromLatin1(name);
}

ChatBloc::ChatBloc() = default;

ChatBloc::~ChatBloc()
{
    // The owner may have called dispose already; the closed stream tells that the clean-up is
    // done.
    if (!m_subject.isClosed()) dispose();
}

void ChatBloc::sinkBehavior(ChatEvent event)
{
    // Remembered even after the stream is closed, because loadMessageList decides by the last
    // event whether Loading still has to be announced or ended.
    m_lastEvent = event;
    if (!m_subject.isClosed()) m_subject.add(event);
}

void ChatBloc::announceStored(const std::shared_ptr<MessageModel> &message)
{
    // The store's instance, so that what changes it later reaches the list.
    MessageModelPtr stored = Registry::instance().messages().get(MessageService::keyOf(*message));
    // A message the store does not hold is passed on as it came. The signal goes out before
    // Changed, so the listener has the message in hand when it is told to refresh.
    if (!m_subject.isClosed()) Q_EMIT messageStored(stored ? stored : message);
    sinkBehavior(ChatEvent::Changed);
}

// The id of the conversation found wins over the one asked for. Before anything is found this can
// be empty, as when a chat is opened by its receiver alone.
QString ChatBloc::conversationID() const { return m_conversation ? m_conversation->id : m_conversationID; }

std::vector<std::shared_ptr<MessageModel>> ChatBloc::messageList() const
{
    const QString id = conversationID();
    if (id.isEmpty()) return {};
    return Registry::instance().messages().getListMessage(id);
}

QCoro::Task<> ChatBloc::initialize(std::optional<QString> receiverID, std::optional<QString> conversationID,
                                   bool isLoadAllMessage, std::optional<QString> startMessageID)
{
    // Opens in stages: reset, look in the local stores, create a two-person chat if only a
    // receiver is known, fetch what is missing, then listen and load. Each stage runs only if the
    // earlier ones left a gap, so a conversation that is fully stored gets to the message load
    // without a request here.
    const QString receiver = receiverID.value_or(QString());
    const QString id = conversationID.value_or(QString());
    if (receiver.isEmpty() && id.isEmpty()) co_return;
    QPointer<ChatBloc> self(this);
    // This number marks the current opening. If A is opened as 1 and B as 2 while A still waits
    // for the server, A resumes holding 1, finds 2 in the member and stops before it overwrites B.
    const quint64 opening = ++m_opening;
    m_receiverID = receiver;
    m_conversationID = id;
    m_isLoadAllMessage = isLoadAllMessage;
    m_conversation.reset();
    m_object.reset();
    m_hasMore = true;
    m_beforeTime = 0;
    m_typingText.clear();
    m_replyMessage.reset();
    // The conversation before is left: nothing is heard until this one is found.
    if (m_listener) {
        QObject::disconnect(m_listener);
        m_listener = {};
    }
    auto &conversations = Registry::instance().conversations();
    auto &objects = Registry::instance().objects();
    if (!m_conversationID.isEmpty()) {
        m_conversation = conversations.getById(m_conversationID);
        m_object = objects.get(m_conversationID);
    }
    sinkBehavior(ChatEvent::Loading);
    if (m_conversation) {
        // The stored rows shown with Loading are painted before the server is asked anything.
        const bool passed = co_await afterPostedEvents(this);
        // self is tested before stillOn, here and after the later awaits, because stillOn reads a
        // member and the bloc may have been destroyed during the wait.
        if (!passed || !self || !stillOn(opening)) co_return;
    }

    if (m_conversationID.isEmpty() && !m_receiverID.isEmpty()) {
        const QStringList members{m_receiverID};
        const QString p2pType = QString(ObjectTypes::ChatP2P);
        const Outcome<ObjectModelPtr> outcome =
            co_await objects.serverCreateConversation(QString(), members, std::nullopt, std::nullopt, p2pType);
        if (!self || !stillOn(opening)) co_return;
        // A failed creation is shown to the user but does not end the opening: the conversation
        // stays unset and the lookup by ids further down still gets its turn.
        if (outcome.failed()) AlertHelper::showError(*outcome.error);
        const ObjectModelPtr created = outcome.value;
        m_object = created;
        const QString contentId = created ? created->contentConversationID.value_or(QString()) : QString();
        m_conversation = conversations.getById(contentId);
    }
    if (m_conversation && !m_object) {
        const QString cid = m_conversationID;
        auto fetched = co_await objects.getLazyObject(cid, true, true);
        if (!self || !stillOn(opening)) co_return;
        m_object = fetched;
        // Read again after the fetch, which may have put a newer instance in the store than the
        // one found at the start.
        m_conversation = conversations.getById(m_conversationID);
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyObjectChanged, m_object);
    }
    if (!m_conversation) {
        const QString cid = m_conversationID;
        const QString rid = m_receiverID;
        auto found = co_await ChatHelper::getLazyConversationExt(cid, rid);
        if (!self || !stillOn(opening)) co_return;
        m_conversation = found;
    }
    if (!m_conversation) {
        // Ends the Loading announced above, so a screen whose conversation could not be found does
        // not wait forever.
        sinkBehavior(ChatEvent::None);
        co_return;
    }
    // From here on the id found is the one in use, also when the chat was opened by receiver and
    // had no id until now.
    m_conversationID = m_conversation->id;
    Data::currentConversation() = m_conversationID;
    // Listening starts before the load so that messages arriving while the page is under way are
    // noticed; loadMessageList relies on this when it clears the stored rows.
    listen();
    spawn(this, loadMessageList(startMessageID));
    if (m_conversation && m_conversation->unreadCount > 0) ChatHelper::sendClientMessageSeen(m_conversationID);
    Utils::logScreen(QStringLiteral("Data.currentConversation : ") + m_conversationID, 2);
}

void ChatBloc::leave()
{
    // Makes every waiting coroutine that compares its opening number stop, without having to
    // cancel any of them.
    ++m_opening;
    const QString id = conversationID();
    // Cleared only while it still names this conversation: another chat may have been opened since
    // and set its own id.
    if (!id.isEmpty() && Data::currentConversation() == id) Data::currentConversation().clear();
    if (m_listener) {
        QObject::disconnect(m_listener);
        m_listener = {};
    }
}

void ChatBloc::listen()
{
    // A second connection would handle each incoming message twice.
    if (m_listener) return;
    m_listener =
        Registry::instance().bus().listen(&ChangeBus::messageReceived, this, [this](const MessageModel &message) {
            // While a load is under way, the ids of new messages in this conversation are noted in
            // lower case. The page may have been put together before they arrived, so clearing the
            // stored rows without this list could lose them.
            if (m_loadsOnTheirWay > 0 && message.conversationID.compare(conversationID(), Qt::CaseInsensitive) == 0) {
                if (!message.messageID.isEmpty()) m_cameMeanwhile.insert(message.messageID.toLower());
                if (!message.uuid.isEmpty()) m_cameMeanwhile.insert(message.uuid.toLower());
            }
            // The signal's reference is good only during the call, while receiveMessage may wait
            // for the server, so it works on its own copy.
            auto copy = std::make_shared<MessageModel>(message);
            spawn(this, receiveMessage(copy));
        });
}

QCoro::Task<> ChatBloc::loadMessageList(std::optional<QString> startMessageID)
{
    if (m_receiverID.isEmpty() && conversationID().isEmpty()) {
        // There is nobody to load from; a Loading still showing is ended so that the screen
        // settles.
        if (m_lastEvent == ChatEvent::Loading) sinkBehavior(ChatEvent::None);
        co_return;
    }
    QPointer<ChatBloc> self(this);
    const quint64 opening = m_opening;
    // initialize has usually announced Loading already; the test avoids sending it a second time.
    if (m_lastEvent != ChatEvent::Loading) sinkBehavior(ChatEvent::Loading);
    // Numbers the newest load, so a retry waiting in loadAgainLater can tell that a later load has
    // replaced it.
    const quint64 load = ++m_loads;
    const QString cid = conversationID();
    ChatAPI::LoadMessagesOptions options;
    options.receiverID = m_receiverID;
    options.startMessageID = startMessageID;
    if (!m_isLoadAllMessage) options.numberOfMessage = kPageSize;
    const std::optional<QString> idArg = cid;
    // Loads can overlap. The first one (count 0 to 1) empties the list of arrivals; a second (1 to
    // 2) keeps it, since the first still needs what was noted.
    if (m_loadsOnTheirWay++ == 0) m_cameMeanwhile.clear();
    const APIResult result = co_await ChatAPI().loadMessages(idArg, options);
    if (!self) co_return;
    // Counted down before the opening is compared, so the count also returns to 0 when the user
    // has moved to another conversation meanwhile.
    --m_loadsOnTheirWay;
    if (result.success) {
        m_failedLoads = 0;
        auto &messages = Registry::instance().messages();
        // Old rows go only after the server has answered, so a failed load leaves the stored
        // messages on screen. The messages noted as arrived meanwhile are handed over to be
        // spared.
        co_await messages.clearByConversation(cid, m_cameMeanwhile);
        if (!self) co_return;
        const auto docs = pageDocuments(result);
        for (const Json &doc : docs) {
            auto message = MessageModel::fromJson(doc);
            co_await messages.add(message);
            if (!self) co_return;
        }
        // The page is stored whole even when another conversation came meanwhile.
        if (!stillOn(opening)) co_return;
        m_hasMore = docs.size() <= size_t(kPageSize);
    } else {
        // The retry runs on its own while this call goes on to emit Changed, which ends Loading
        // and shows the rows already stored.
        spawn(this, loadAgainLater(load, startMessageID));
    }
    if (!stillOn(opening)) co_return;
    sinkBehavior(ChatEvent::Changed);
}

QCoro::Task<> ChatBloc::loadAgainLater(quint64 load, std::optional<QString> startMessageID)
{
    QPointer<ChatBloc> self(this);
    const quint64 opening = m_opening;
    // Offline there is nobody to ask: the wait starts again until the device is back.
    do {
        // Each round doubles the wait: kReloadDelayMs after the first failure, twice that after
        // the second, four times after the third, up to kReloadMaxDelayMs. Capping the shift at 16
        // keeps the product within 64 bits however many rounds pass. A successful load sets the
        // count back to 0.
        const int doublings = std::min(m_failedLoads++, 16);
        const qint64 wait = std::min<qint64>(qint64(kReloadDelayMs) << doublings, kReloadMaxDelayMs);
        const bool passed = co_await delay(std::chrono::milliseconds(wait), self);
        // The retry gives up when its wait was cut short, the bloc is gone or disposed, a newer
        // load has started, or another conversation is open.
        if (!passed || !self || m_subject.isClosed() || load != m_loads || !stillOn(opening)) co_return;
    } while (!KxConnectivity::isOnline());
    co_await loadMessageList(startMessageID);
}

QCoro::Task<bool> ChatBloc::loadMore()
{
    if (!m_hasMore) co_return false;
    QPointer<ChatBloc> self(this);
    const quint64 opening = m_opening;
    sinkBehavior(ChatEvent::Loading);
    const QString cid = conversationID();
    ChatAPI::LoadMessagesOptions options;
    options.receiverID = m_receiverID;
    if (m_beforeTime > 0) options.beforeTime = m_beforeTime;
    options.numberOfMessage = kPageSize;
    const std::optional<QString> idArg = cid;
    const APIResult result = co_await ChatAPI().loadMessages(idArg, options);
    if (!self) co_return false;
    if (result.success) {
        MessageList page;
        for (const Json &doc : pageDocuments(result)) page.push_back(MessageModel::fromJson(doc));
        const bool more = !page.empty() && page.size() <= size_t(kPageSize);
        // The page is stored before the opening is compared, so its messages are kept even if the
        // user has left; only the flag and the event belong to the current conversation.
        co_await Registry::instance().messages().addAll(std::move(page));
        if (!self || !stillOn(opening)) co_return false;
        m_hasMore = more;
    }
    if (!stillOn(opening)) co_return false;
    sinkBehavior(ChatEvent::None);
    // After a failed request m_hasMore is unchanged, so this still answers true and the screen can
    // ask for the same page again.
    co_return m_hasMore;
}

QCoro::Task<> ChatBloc::receiveMessage(std::shared_ptr<MessageModel> message)
{
    QPointer<ChatBloc> self(this);
    const quint64 opening = m_opening;
    // The bus announces messages of all conversations; those of others are dropped here. With no
    // id set yet, the message goes on to the lookup below.
    if (!m_conversationID.isEmpty() && !sameId(m_conversationID, message->conversationID)) co_return;
    if (!m_conversation) {
        const QString cid = message->conversationID;
        auto found = co_await ChatHelper::getLazyConversation(cid);
        if (!self || m_subject.isClosed() || !stillOn(opening)) co_return;
        bool member = false;
        if (found)
            for (const auto &joiner : found->joiners)
                if (sameId(joiner.joinerID, m_receiverID)) member = true;
        // With no conversation in hand, the message's own one is adopted only if the person this
        // chat was opened for is among its joiners; otherwise the message belongs elsewhere.
        if (!member) co_return;
        m_conversation = found;
        m_conversationID = message->conversationID;
        Data::currentConversation() = m_conversationID;
        sinkBehavior(ChatEvent::Changed);
    }
    // Whatever the sender was typing has now arrived or been overtaken; showTyping sets the text
    // anew if this message is itself a typing notice.
    m_typingText.clear();
    auto &messages = Registry::instance().messages();
    switch (message->type) {
    case MessageType::Client: {
        // Notices from the own account, for instance from another device, are not shown back to
        // the user.
        if (sameId(message->senderID, ownId())) co_return;
        if (message->event != MessageEvent::Typing) co_return;
        // Counterpart of sendTyping, which sends "typing" on start and an empty body on stop: any
        // other body ends the typing display.
        if (message->body.toLower() == QLatin1String("typing")) {
            spawn(this, showTyping(message->senderID));
        } else {
            sinkBehavior(ChatEvent::None);
        }
        co_return;
    }
    case MessageType::Chat: {
        // The channel stored it before announcing it.
        announceStored(message);
        // The receipt goes out for other people's messages alone; the own ones come back through
        // the same channel.
        if (!sameId(message->senderID, ownId())) ChatHelper::sendClientMessageSeen(m_conversationID);
        co_return;
    }
    case MessageType::Server: {
        switch (message->event) {
        case MessageEvent::Delete_Message:
            co_await messages.remove(*message);
            if (!self || !stillOn(opening)) co_return;
            sinkBehavior(ChatEvent::Changed);
            break;
        case MessageEvent::Pin_Message: {
            const Json *pin = json::find(message->raw, "PinMessage");
            // Thrown before the pinned message is touched, so a malformed notice leaves the
            // earlier pin in place.
            if (!pin || !pin->is_object()) throw KxException("PinMessage is not a map");
            if (m_conversation) m_conversation->pinMessage = MessageModel::fromJson(*pin);
            sinkBehavior(ChatEvent::MessagePinned);
            break;
        }
        case MessageEvent::Unpin_Message:
            if (m_conversation) m_conversation->pinMessage.reset();
            sinkBehavior(ChatEvent::MessageUnPinned);
            break;
        default: break;
        }
        co_return;
    }
    }
}

QCoro::Task<> ChatBloc::showTyping(QString senderID)
{
    QPointer<ChatBloc> self(this);
    const quint64 opening = m_opening;
    // A zero delay goes once through the event loop, so the typing text is set after
    // receiveMessage has finished its own work.
    const bool passed = co_await delay(std::chrono::milliseconds(0), self);
    if (!passed || !stillOn(opening)) co_return;
    auto sender = Registry::instance().objects().get(senderID);
    // Without a stored object there is no name to show, so the notice is dropped.
    if (!sender) co_return;
    m_typingText = sender->name + QStringLiteral(" typing ");
    sinkBehavior(ChatEvent::Typing);
}

// --- sending ---

std::shared_ptr<MessageModel> ChatBloc::sendMessageOther(const QString &body, const Json &dataOther,
                                                         const std::optional<QString> &type)
{
    WsChannel::SendMsgOptions options;
    options.dataOther = dataOther.is_object() ? dataOther : Json::object();
    if (type) options.type = *type;
    const QString cid = conversationID();
    auto message =
        channel().sendMsg(cid.isEmpty() ? std::nullopt : std::optional<QString>(cid), m_receiverID, body, options);
    // Storing runs on its own, so the caller gets the message back at once, possibly before the
    // store and the list have it.
    spawn(this, addMessageSending(message));
    return message;
}

QCoro::Task<> ChatBloc::addMessageSending(std::shared_ptr<MessageModel> message,
                                          std::optional<std::vector<FilePickInfo>> files)
{
    // A message already marked Sent is left alone, so its status cannot fall back to Sending.
    if (!message || message->status == MessageStatus::Sent) co_return;
    QPointer<ChatBloc> self(this);
    message->status = MessageStatus::Sending;
    if (files && !files->empty()) {
        const bool photos = message->bodyTypeID == QString(MessageKinds::TypePhotos).toLower();
        message->raw[photos ? "Photos" : "Files"] = fileListToMap(*files);
    }
    const qint64 now = Clock::nowMs();
    // Time and sender are written to the typed fields and to raw. resendMessageError builds what
    // it sends from raw, so the two must agree.
    message->unixTime = now;
    message->raw["UnixTime"] = now;
    message->senderID = ownId();
    message->raw["SenderID"] = ss(message->senderID);
    co_await Registry::instance().messages().update(message);
    if (!self) co_return;
    announceStored(message);
    // The callback can come long after this coroutine has ended, so it holds the guarded pointer
    // and does nothing once the bloc is gone.
    Registry::instance().messages().updateSentMessageStatus(message, [self] {
        if (self) self->sinkBehavior(ChatEvent::Changed);
    });
}

QCoro::Task<> ChatBloc::sendChatInputMessageText(QString text)
{
    if (text.isEmpty()) co_return;
    if (m_replyMessage) {
        // An open reply changes the route: the text goes out as an answer, and sendMessageReply
        // closes the reply afterwards.
        auto answered = m_replyMessage;
        co_await sendMessageReply(answered, text);
        co_return;
    }
    const QString cid = conversationID();
    const std::optional<QString> idArg = cid.isEmpty() ? std::nullopt : std::optional<QString>(cid);
    auto message = channel().sendMsg(idArg, m_receiverID, text);
    co_await addMessageSending(message);
}

Json ChatBloc::replyMap(MessageModel &message)
{
    const Json &full = message.toJson();
    Json out = Json::object();
    for (const auto &key : replyKeys()) {
        auto it = full.find(key);
        if (it != full.end()) out[key] = *it;
    }
    // Local paths of attachments never leave the machine.
    for (const char *list : {"Files", "Photos"}) {
        auto it = out.find(list);
        if (it == out.end() || !it->is_array()) continue;
        for (auto &entry : *it)
            if (entry.is_object()) entry.erase("FileLocalPath");
    }
    return out;
}

void ChatBloc::openReplyMessage(std::shared_ptr<MessageModel> message)
{
    m_replyMessage = std::move(message);
    // Opening and closing a reply emit the same event; what differs is whether m_replyMessage is
    // set when the screen looks.
    sinkBehavior(ChatEvent::ReplyMessage);
}

void ChatBloc::closeReplyMessage()
{
    m_replyMessage.reset();
    sinkBehavior(ChatEvent::ReplyMessage);
}

QCoro::Task<> ChatBloc::sendMessageReply(std::shared_ptr<MessageModel> message, QString text)
{
    QPointer<ChatBloc> self(this);
    const quint64 opening = m_opening;
    WsChannel::SendMsgOptions options;
    options.dataOther["ReplyMessage"] = replyMap(*message);
    const QString cid = conversationID();
    const std::optional<QString> idArg = cid.isEmpty() ? std::nullopt : std::optional<QString>(cid);
    auto sent = channel().sendMsg(idArg, m_receiverID, text, options);
    co_await addMessageSending(sent);
    // The reply is closed only if the same opening is still current, since after a switch
    // m_replyMessage could belong to another conversation.
    if (!self || !stillOn(opening)) co_return;
    m_replyMessage.reset();
    sinkBehavior(ChatEvent::ReplyMessage);
}

QCoro::Task<> ChatBloc::sendChatInputMessage(ChatInputType type, ChatInputData data, QString text)
{
    // Works in two steps. Files, clips and action messages are handled completely in the first
    // switch; the other types fill body and extra in the second and share one send at the end.
    // Data that does not fit the type ends the call without sending anything.
    if (std::holds_alternative<std::monostate>(data)) co_return;
    Json extra = Json::object();
    QString body;
    switch (type) {
    case ChatInputType::Photos:
    case ChatInputType::Files: {
        auto *files = std::get_if<std::vector<FilePickInfo>>(&data);
        if (!files || files->empty()) co_return;
        auto message = MessageModel::fromJson(fileMessageBase(conversationID(), m_receiverID, text, false));
        // The message is stored with its local paths first, so it shows in the list while the
        // upload is still running.
        co_await addMessageSending(message, *files);
        co_await uploadMultipleFiles(*files, message);
        co_return;
    }
    case ChatInputType::Ffmpeg: {
        auto *path = std::get_if<QString>(&data);
        if (!path || path->isEmpty()) co_return;
        std::vector<FilePickInfo> files{FilePickInfo::createFromFile(*path)};
        auto message =
            MessageModel::fromJson(fileMessageBase(conversationID(), m_receiverID, QString::fromLatin1("Video"), true));
        co_await addMessageSending(message, files);
        co_await uploadMultipleFiles(files, message);
        QFile trimmed(*path);
        if (trimmed.exists() && !trimmed.remove())
            Utils::logError(QString::fromLatin1("ChatBloc._sendMessageFfmpeg(): ERROR: ") + trimmed.errorString());
        co_return;
    }
    case ChatInputType::ActionMessage: {
        auto *action = std::get_if<ActionMessage>(&data);
        if (!action || !action->message || !action->message->is_object() || action->message->empty()) co_return;
        Json map = *action->message;
        // The fields that identify chat, sender and message are overwritten whatever the action's
        // map held. The map then goes straight to the channel: no row is stored or announced here.
        map["ConversationID"] = ss(conversationID());
        map["SenderID"] = ss(ownId());
        map["AuthToken"] = ss(TokenProvider::current());
        map["UnixTime"] = Clock::nowMs();
        map["UUID"] = ss(uuid::v1());
        channel().send(map);
        co_return;
    }
    default: break;
    }
    // Each pointer is null when data holds another alternative, so every case below tests the one
    // it needs before using it.
    const Json *map = std::get_if<Json>(&data);
    auto *objects = std::get_if<std::vector<std::shared_ptr<ObjectModel>>>(&data);
    std::optional<QString> messageType;
    switch (type) {
    case ChatInputType::Contact:
        if (!objects || objects->empty()) co_return;
        body = joinNames(*objects, QString::fromLatin1(","));
        extra["TypeID"] = ss(QString(MessageKinds::TypeObjects));
        extra["Objects"] = shortMaps(*objects);
        break;
    case ChatInputType::Location:
        if (!map || !map->is_object()) co_return;
        extra["TypeID"] = ss(QString(MessageKinds::TypeLocation));
        extra["Location"] = locationEntry(*map);
        // locationEntry sets "Address" in any case, at least to an empty text, so the lookup finds
        // a value; a place without an address is sent with an empty body.
        body = json::asText(extra["Location"]["Address"]);
        break;
    case ChatInputType::Conversation: {
        if (!map || !map->is_array()) co_return;
        QStringList titles;
        for (const Json &c : *map) titles << textAt(c, "Title");
        // Two entries titled "Team" and "Sales" give the body "Team, Sales"; an entry without a
        // title adds an empty name.
        body = titles.join(QString::fromLatin1(", "));
        extra["TypeID"] = ss(QString(MessageKinds::TypeConversations));
        extra["Conversations"] = *map;
        break;
    }
    case ChatInputType::Appointment:
        if (!map || !map->is_object()) co_return;
        body = textAt(*map, "Title");
        extra["TypeID"] = ss(QString(MessageKinds::TypeAppointment));
        extra["Appointment"] = *map;
        break;
    case ChatInputType::AppointmentMaker: {
        auto *question = std::get_if<QString>(&data);
        if (!question) co_return;
        body = *question;
        extra["TypeID"] = ss(QString(MessageKinds::TypeAppointmentMaker));
        extra["Body"] = ss(body);
        break;
    }
    case ChatInputType::Form:
    case ChatInputType::WebView:
    case ChatInputType::Channel:
    case ChatInputType::Calendar: {
        if (!map || !map->is_object()) co_return;
        // The caller's map becomes the message's own top-level fields. "TypeID" is set after the
        // copy, so the type chosen here wins over one in the map.
        extra = *map;
        if (type == ChatInputType::Form) {
            body = QString::fromLatin1("Form");
            extra["TypeID"] = ss(QString(MessageKinds::TypeForm));
        } else if (type == ChatInputType::WebView) {
            const Json *web = json::find(*map, "WebView");
            // The address is used as the body. The word "WebView" stands in only if the entry is
            // missing; an entry without "Url" gives an empty body.
            body = web ? textAt(*web, "Url") : QString::fromLatin1("WebView");
            extra["TypeID"] = ss(QString(MessageKinds::TypeWebView));
        } else if (type == ChatInputType::Channel) {
            body = QString::fromLatin1("Channel");
            extra["TypeID"] = ss(QString(MessageKinds::TypeChannel));
        } else {
            body = QString::fromLatin1("Calendar");
            // Only the exact text "day" selects the day view; a missing or different "ViewType" is
            // sent as a month.
            const bool day = textAt(*map, "ViewType") == QLatin1String("day");
            extra["TypeID"] = ss(QString(day ? MessageKinds::TypeCalendarDay : MessageKinds::TypeCalendarMonth));
        }
        break;
    }
    case ChatInputType::MessageTemplate: {
        if (!objects || objects->empty()) co_return;
        body = joinNames(*objects, QString::fromLatin1(","));
        Json ids = Json::array();
        for (const auto &o : *objects)
            if (o) ids.push_back(ss(o->objectID));
        extra["TypeID"] = ss(QString(MessageKinds::TypeMessageTemplates));
        extra["MessageTemplateIDs"] = std::move(ids);
        // The ids and names go out as a message of type Client instead of the type sendMsg uses by
        // default.
        messageType = QString::fromLatin1("Client");
        break;
    }
    default: {
        // Input types not named above must carry a single object, which is sent as a list of one
        // in the same form as a contact.
        auto *object = std::get_if<std::shared_ptr<ObjectModel>>(&data);
        if (!object || !*object) co_return;
        body = (*object)->name;
        extra["TypeID"] = ss(QString(MessageKinds::TypeObjects));
        Json list = Json::array();
        list.push_back((*object)->toShortJson());
        extra["Objects"] = std::move(list);
        break;
    }
    }
    sendMessageOther(body, extra, messageType);
}

void ChatBloc::sendFileMessage(MessageModel &message, Json files)
{
    Json body = Json::object();
    body["Body"] = ss(message.body);
    // An answer to a file question replies to it and carries its context.
    for (const char *key : {"ReplyTo", "Data"})
        if (const Json *value = json::find(message.raw, key)) body[key] = *value;
    // The message's own ids come first: the user may have opened another conversation during the
    // upload, and the files must still go where they were picked for.
    const QString cid = message.conversationID.isEmpty() ? conversationID() : message.conversationID;
    const QString rid = message.receiverID.isEmpty() ? m_receiverID : message.receiverID;
    channel().sendFilesList(message.uuid, cid.isEmpty() ? std::nullopt : std::optional<QString>(cid),
                            rid.isEmpty() ? std::nullopt : std::optional<QString>(rid), message.bodyTypeID, files,
                            body);
}

QCoro::Task<> ChatBloc::uploadMultipleFiles(std::vector<FilePickInfo> files, std::shared_ptr<MessageModel> message)
{
    QPointer<ChatBloc> self(this);
    message->setUploadedStatus(0);
    // Read before the first await, so all uploads are filed under the conversation that was open
    // when sending began.
    const UploadOptions options = uploadOptions(conversationID(), m_receiverID);
    // All at once; a pick already on the server answers without a request.
    std::vector<QCoro::Task<Json>> uploads;
    for (const auto &f : files) uploads.push_back(FileAPI::instance().uploadFile(f, options));
    Json uploaded = Json::array();
    // Only what this message put on the server may be deleted before it is sent again.
    Json done = Json::array();
    for (size_t i = 0; i < uploads.size(); ++i) {
        // Waiting in list order keeps uploads[i] matched with files[i], whichever finishes first.
        // A failed upload is one whose result is not a map; it is skipped and makes the count
        // below fall short.
        Json result = co_await std::move(uploads[i]);
        if (!result.is_object()) continue;
        const Json *id = files[i].fileModel ? nullptr : json::find(result, "FileID");
        if (id) done.push_back(ss(json::asText(*id)));
        uploaded.push_back(std::move(result));
    }
    if (!self) co_return;
    // All or nothing: with three new files of which two got through, nothing is sent. The message
    // is marked as failed and the two ids are kept in "OldUploadedFileIDs".
    if (!uploaded.empty() && uploaded.size() == files.size()) {
        message->raw["Files"] = uploaded;
        message->setUploadedStatus(1);
        // Stays Sending until the echo; the watchdog flags a lost one.
        co_await Registry::instance().messages().update(message);
        if (!self) co_return;
        sendFileMessage(*message, uploaded);
    } else {
        if (!done.empty()) message->raw["OldUploadedFileIDs"] = done;
        // Puts the local paths back in place of any upload results, so that resendMessageError can
        // find the files on disk again.
        message->raw["Files"] = fileListToMap(files);
        if (message->uuid.isEmpty()) {
            message->uuid = uuid::v1();
            message->raw["UUID"] = ss(message->uuid);
        }
        message->status = MessageStatus::Error;
        co_await Registry::instance().messages().update(message);
        if (!self) co_return;
        // Handed to the channel's missed messages only after the store has been updated, so both
        // hold the message with its error status and uuid.
        channel().addMissedMessage(message->toJson());
    }
    announceStored(message);
}

QCoro::Task<> ChatBloc::resendMessageError(std::shared_ptr<MessageModel> message)
{
    if (!KxConnectivity::isOnline()) {
        AlertHelper::showError(QString::fromLatin1("Network broken"));
        co_return;
    }
    QPointer<ChatBloc> self(this);
    const bool fileKind = message->bodyTypeID == QString(MessageKinds::TypeFiles).toLower()
                          || message->bodyTypeID == QString(MessageKinds::TypePhotos).toLower();
    if (fileKind) {
        const Json *list = json::find(message->raw, "Files");
        if (!list) list = json::find(message->raw, "Photos");
        std::vector<FilePickInfo> picks;
        bool missingId = false;
        bool anyLocal = false;
        if (list && list->is_array())
            for (const Json &e : *list) {
                const QString id = textAt(e, "FileID");
                // One entry without an id is enough to show that the last upload did not complete.
                if (id.isEmpty()) missingId = true;
                const QString path = textAt(e, "FileLocalPath");
                if (!path.isEmpty()) {
                    // A local path is preferred even when the entry also has an id; the id alone
                    // is used when no path is known.
                    picks.push_back(FilePickInfo::createFromFile(path));
                    anyLocal = true;
                } else if (!id.isEmpty()) {
                    // Already on the server: it goes with the message again as it is.
                    FileModel onServer;
                    onServer.fileID = id;
                    onServer.filePath = textAt(e, "FileName");
                    const Json *size = json::find(e, "FileSize");
                    onServer.size = size ? json::asInt(*size).value_or(0) : 0;
                    picks.push_back(FilePickInfo::createFromFileModel(onServer));
                }
            }
        // Uploading again needs both a file without an id and a path to read from. With one file
        // on the server and one only on disk, both become picks, but just the second causes a
        // request. If all have ids, the message is sent again as it stands.
        if (missingId && anyLocal) {
            co_await addMessageSending(message, picks);
            if (!self) co_return;
            co_await uploadMultipleFiles(picks, message);
            co_return;
        }
    }
    message->status = MessageStatus::Sending;
    message->unixTime = Clock::nowMs();
    Json map = message->raw;
    channel().send(map);
    co_await Registry::instance().messages().update(message);
    if (!self) co_return;
    // Watched again like a first send, so that a change of status found later refreshes the list.
    Registry::instance().messages().updateSentMessageStatus(message, [self] {
        if (self) self->sinkBehavior(ChatEvent::Changed);
    });
    announceStored(message);
}

void ChatBloc::sendObjectCopied(const ObjectModel &object)
{
    Json extra = Json::object();
    // An object that is a file and carries its file data is sent as a real attachment; anything
    // else, including a file without that data, goes as an object card.
    const Json *entity = object.isFile() && object.extension ? json::find(*object.extension, "fileEntity") : nullptr;
    if (entity && entity->is_object()) {
        extra["TypeID"] = ss(QString(MessageKinds::TypeFiles));
        Json files = Json::array();
        FileModel file;
        file.fileID = textAt(*entity, "FileID");
        file.filePath = textAt(*entity, "FilePath");
        // A size that is missing or not a whole number leaves the model's default in place.
        if (const Json *size = json::find(*entity, "Size"); size && size->is_number_integer())
            file.size = size->get<qint64>();
        files.push_back(file.toFileDataJson());
        extra["Files"] = std::move(files);
    } else {
        extra["TypeID"] = ss(QString(MessageKinds::TypeObjects));
        Json list = Json::array();
        list.push_back(object.toShortJson());
        extra["Objects"] = std::move(list);
    }
    sendMessageOther(object.name, extra);
}

void ChatBloc::sendMessageCopied(const MessageModel &message)
{
    // The pasted map has a new UUID and no "MessageID", so the copy is a message of its own and
    // not a second delivery of the source.
    sendMessageOther(message.body, pastedMap(message, conversationID(), m_receiverID));
}

QCoro::Task<> ChatBloc::updateMessage(std::shared_ptr<MessageModel> message)
{
    QPointer<ChatBloc> self(this);
    co_await Registry::instance().messages().update(message);
    if (!self) co_return;
    Json map = message->toJson();
    channel().send(map);
    announceStored(message);
}

bool ChatBloc::isEnableSendMessage() const
{
    // Only channels are restricted, to their owner and admins. While no conversation has been
    // found yet, sending is allowed, so a first message to a receiver is possible.
    return !(m_conversation && m_conversation->isChannel() && !m_conversation->isGroupOwnerAndAdmin());
}

bool ChatBloc::sendTyping(bool typing)
{
    return channel().sendEvent(conversationID(), m_receiverID, MessageEvent::Typing,
                               typing ? QString::fromLatin1("typing") : QString());
}

// --- pending input ---

QString ChatBloc::inputtingStoreKey() const
{
    const QString id = conversationID();
    if (!id.isEmpty()) return id;
    // Before a conversation exists the draft is filed under both people: user "u1" writing to "u2"
    // gets the key "u1_u2". The key changes to the conversation's id once that is known.
    return ownId() + QLatin1Char('_') + m_receiverID;
}

void ChatBloc::setInputting(ChatInputType type, ChatInputData data, const QString &text, std::optional<ChatEvent> event)
{
    auto &entry = inputStore()[inputtingStoreKey()];
    // Picked content is kept even without text, since the data itself is the input. For plain text
    // an empty string means there is nothing pending, so the entry is cleared.
    if (type != ChatInputType::Text)
        entry = Inputting{type, std::move(data), text};
    else if (!text.isEmpty())
        entry = Inputting{type, ChatInputData(text), text};
    else
        entry.reset();
    if (event) sinkBehavior(*event);
}

void ChatBloc::clearInputting() { inputStore()[inputtingStoreKey()].reset(); }

void ChatBloc::closePreview()
{
    clearInputting();
    sinkBehavior(ChatEvent::None);
}

std::optional<ChatInputData> ChatBloc::inputtingData() const
{
    auto it = inputStore().constFind(inputtingStoreKey());
    // Two cases count as no input: a key that was never stored, and one whose entry was cleared.
    if (it == inputStore().constEnd() || !*it) return std::nullopt;
    return (*it)->data;
}

std::optional<ChatInputType> ChatBloc::inputtingType() const
{
    auto it = inputStore().constFind(inputtingStoreKey());
    if (it == inputStore().constEnd() || !*it) return std::nullopt;
    return (*it)->type;
}

QString ChatBloc::inputtingText() const
{
    auto it = inputStore().constFind(inputtingStoreKey());
    if (it == inputStore().constEnd() || !*it) return {};
    return (*it)->text;
}

bool ChatBloc::isTyping() { return !inputStore().isEmpty(); }

// Drops the drafts of all conversations together with their keys, unlike clearInputting, which
// empties a single entry.
void ChatBloc::resetInputStore() { inputStore().clear(); }

void ChatBloc::objectChanged(ActionType action, const std::vector<std::shared_ptr<ObjectModel>> &)
{
    // Both are read again from the stores instead of from the objects passed in, so the bloc ends
    // up with the stored instances, or with none if they were removed.
    m_conversation = Registry::instance().conversations().getById(m_conversationID);
    m_object = Registry::instance().objects().get(m_conversationID);
    sinkBehavior(action == ActionType::Delete ? ChatEvent::Loading : ChatEvent::Changed);
}

void ChatBloc::dispose()
{
    const QString id = conversationID();
    if (!id.isEmpty() && Data::currentConversation() == id) Data::currentConversation().clear();
    if (m_listener) {
        QObject::disconnect(m_listener);
        m_listener = {};
    }
    // Watches belong to the screens that asked for them (ConversationWatch):
    // another screen may still show this conversation.
    m_subject.close();
}

} // namespace kx
