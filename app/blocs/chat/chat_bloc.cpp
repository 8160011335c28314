#include "blocs/chat/chat_bloc.h"

#include "config/action_type.h"
#include "helpers/chat_helper.h"
#include "helpers/utils.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "providers/api/api_result.h"
#include "providers/api/chat_api.h"
#include "providers/api/general_api.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "spawn.h"

#include <chrono>

namespace kx {
namespace {

bool sameId(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The "Documents" maps of a page answer, each marked "Sent".
std::vector<Json> pageDocuments(const APIResult &result)
{
    std::vector<Json> out;
    const Json *docs = result.data.is_object() ? json::find(result.data, "Documents") : nullptr;
    if (!docs || !docs->is_array()) return out;
    for (const Json &doc : *docs) {
        if (!doc.is_object()) continue;
        Json map = doc;
        map["Status"] = "Sent";
        out.push_back(std::move(map));
    }
    return out;
}

QString ownId() { return Data::user() ? Data::user()->objectID : QString(); }

} // namespace

QString chatEventText(ChatEvent event)
{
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
    if (!m_subject.isClosed()) dispose();
}

void ChatBloc::sinkBehavior(ChatEvent event)
{
    m_lastEvent = event;
    if (!m_subject.isClosed()) m_subject.add(event);
}

QString ChatBloc::conversationID() const { return m_conversation ? m_conversation->id : m_conversationID; }

std::vector<std::shared_ptr<MessageModel>> ChatBloc::messageList() const
{
    const QString id = conversationID();
    if (id.isEmpty()) return {};
    return MessageService::instance().getListMessage(id);
}

QCoro::Task<> ChatBloc::initialize(std::optional<QString> receiverID, std::optional<QString> conversationID,
                                   bool isLoadAllMessage, std::optional<QString> startMessageID)
{
    const QString receiver = receiverID.value_or(QString());
    const QString id = conversationID.value_or(QString());
    if (receiver.isEmpty() && id.isEmpty()) co_return;
    QPointer<ChatBloc> self(this);
    m_receiverID = receiver;
    m_conversationID = id;
    m_isLoadAllMessage = isLoadAllMessage;
    auto &conversations = ConversationService::instance();
    auto &objects = ObjectService::instance();
    if (!m_conversationID.isEmpty()) {
        m_conversation = conversations.getById(m_conversationID);
        m_object = objects.get(m_conversationID);
    }
    sinkBehavior(ChatEvent::Loading);

    if (m_conversationID.isEmpty() && !m_receiverID.isEmpty()) {
        const QStringList members{m_receiverID};
        const QString p2pType = QString(ObjectTypes::ChatP2P);
        auto created =
            co_await objects.serverCreateConversation(QString(), members, std::nullopt, std::nullopt, p2pType);
        if (!self) co_return;
        m_object = created;
        const QString contentId = created ? created->contentConversationID.value_or(QString()) : QString();
        m_conversation = conversations.getById(contentId);
    }
    if (m_conversation && !m_object) {
        const QString cid = m_conversationID;
        auto fetched = co_await objects.getLazyObject(cid, true, true);
        if (!self) co_return;
        m_object = fetched;
        m_conversation = conversations.getById(m_conversationID);
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyObjectChanged, m_object);
    }
    if (!m_conversation) {
        const QString cid = m_conversationID;
        const QString rid = m_receiverID;
        auto found = co_await ChatHelper::getLazyConversationExt(cid, rid);
        if (!self) co_return;
        m_conversation = found;
    }
    if (!m_conversation) {
        sinkBehavior(ChatEvent::None);
        co_return;
    }
    m_conversationID = m_conversation->id;
    Data::currentConversation() = m_conversationID;
    listen();
    spawn(this, loadMessageList(startMessageID));
    if (m_conversation && m_conversation->unreadCount > 0) ChatHelper::sendClientMessageSeen(m_conversationID);
    Utils::logScreen(QStringLiteral("Data.currentConversation : ") + m_conversationID, 2);
}

void ChatBloc::listen()
{
    if (m_listener) return;
    m_listener =
        Registry::instance().bus().listen(&ChangeBus::messageReceived, this, [this](const MessageModel &message) {
            auto copy = std::make_shared<MessageModel>(message);
            spawn(this, receiveMessage(copy));
        });
}

QCoro::Task<> ChatBloc::loadMessageList(std::optional<QString> startMessageID)
{
    if (m_receiverID.isEmpty() && conversationID().isEmpty()) {
        if (m_lastEvent == ChatEvent::Loading) sinkBehavior(ChatEvent::None);
        co_return;
    }
    QPointer<ChatBloc> self(this);
    if (m_lastEvent != ChatEvent::Loading) sinkBehavior(ChatEvent::Loading);
    const QString cid = conversationID();
    ChatAPI::LoadMessagesOptions options;
    options.receiverID = m_receiverID;
    options.startMessageID = startMessageID;
    if (!m_isLoadAllMessage) options.numberOfMessage = kPageSize;
    const std::optional<QString> idArg = cid;
    const APIResult result = co_await ChatAPI().loadMessages(idArg, options);
    if (!self) co_return;
    if (result.success) {
        auto &messages = MessageService::instance();
        co_await messages.clearByConversation(cid);
        if (!self) co_return;
        const auto docs = pageDocuments(result);
        for (const Json &doc : docs) {
            auto message = MessageModel::fromJson(doc);
            co_await messages.add(message);
            if (!self) co_return;
        }
        m_hasMore = docs.size() <= size_t(kPageSize);
    }
    sinkBehavior(ChatEvent::Changed);
}

QCoro::Task<bool> ChatBloc::loadMore()
{
    if (!m_hasMore) co_return false;
    QPointer<ChatBloc> self(this);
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
        m_hasMore = !page.empty() && page.size() <= size_t(kPageSize);
        co_await MessageService::instance().addAll(std::move(page));
        if (!self) co_return false;
    }
    sinkBehavior(ChatEvent::None);
    co_return m_hasMore;
}

QCoro::Task<> ChatBloc::receiveMessage(std::shared_ptr<MessageModel> message)
{
    QPointer<ChatBloc> self(this);
    if (!m_conversationID.isEmpty() && !sameId(m_conversationID, message->conversationID)) co_return;
    if (!m_conversation) {
        const QString cid = message->conversationID;
        auto found = co_await ChatHelper::getLazyConversation(cid);
        if (!self || m_subject.isClosed()) co_return;
        bool member = false;
        if (found)
            for (const auto &joiner : found->joiners)
                if (sameId(joiner.joinerID, m_receiverID)) member = true;
        if (!member) co_return;
        m_conversation = found;
        m_conversationID = message->conversationID;
        Data::currentConversation() = m_conversationID;
        sinkBehavior(ChatEvent::Changed);
    }
    m_typingText.clear();
    auto &messages = MessageService::instance();
    switch (message->type) {
    case MessageType::Client: {
        if (sameId(message->senderID, ownId())) co_return;
        if (message->event != MessageEvent::Typing) co_return;
        if (message->body.toLower() == QLatin1String("typing")) {
            spawn(this, showTyping(message->senderID));
        } else {
            sinkBehavior(ChatEvent::None);
        }
        co_return;
    }
    case MessageType::Chat: {
        message->status = MessageStatus::Sent;
        co_await messages.update(message);
        if (!self) co_return;
        sinkBehavior(ChatEvent::Changed);
        if (!sameId(message->senderID, ownId())) ChatHelper::sendClientMessageSeen(m_conversationID);
        co_return;
    }
    case MessageType::Server: {
        switch (message->event) {
        case MessageEvent::Delete_Message:
            co_await messages.remove(*message);
            if (!self) co_return;
            sinkBehavior(ChatEvent::Changed);
            break;
        case MessageEvent::Pin_Message: {
            const Json *pin = json::find(message->raw, "PinMessage");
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
    co_await delay(std::chrono::milliseconds(0));
    if (!self) co_return;
    auto sender = ObjectService::instance().get(senderID);
    if (!sender) co_return;
    m_typingText = sender->name + QStringLiteral(" typing ");
    sinkBehavior(ChatEvent::Typing);
}

void ChatBloc::objectChanged(ActionType action, const std::vector<std::shared_ptr<ObjectModel>> &)
{
    m_conversation = ConversationService::instance().getById(m_conversationID);
    m_object = ObjectService::instance().get(m_conversationID);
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
    m_subject.close();
    if (!id.isEmpty() && Data::watchedObjectIDs().removeAll(id) > 0)
        spawn([](QString objectId) -> QCoro::Task<> {
            co_await GeneralAPI::instance().objectStopWatchRequest(objectId);
        }(id));
}

} // namespace kx
