// ChatBloc: edit, react, pin, delete, forward, copy and save as template.
#include "blocs/chat/chat_bloc.h"

#include "blocs/chat/chat_client_events.h"
#include "blocs/chat/message_edit_screens.h"
#include "helpers/alert_helper.h"
#include "helpers/chat_helper.h"
#include "helpers/data_helper.h"
#include "helpers/token_provider.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/location_picker.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace kx {
namespace {

// Two empty ids also compare equal, so deleteMessage() tests for an empty messageID before it
// compares.
bool sameIdIgnoringCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Empty when there is no current user, so callers need no null check of their own.
QString ownUserId() { return Data::user() ? Data::user()->objectID : QString(); }

WsChannel &wsChannel() { return Registry::instance().channel(); }

namespace ClientEvents {
constexpr const char *TypePinMessage = "48378D32-58AA-418A-B9BD-2B8AC78B9BAA";
constexpr const char *TypeUnpinMessage = "4B2C4E64-0BC4-455A-9629-774CE05623C9";
constexpr const char *TypeDeleteMessage = "63F5A289-1F97-489B-B132-F0D8310B2808";
constexpr const char *TypeReactMessage = "1BAD4343-9016-406B-82A1-8FA05087BC8A";
constexpr const char *TypeForwardMessages = "2f52bcdd-518f-4bcd-a60f-5f96a0e2ed9f";
} // namespace ClientEvents

// {"Type": "Client", "AuthToken", "Event", "TypeID", then the event's own keys.
Json clientEvent(const char *event, const char *typeId)
{
    Json m = Json::object();
    m["Type"] = "Client";
    // The token is read for each event, so the map carries the one that is current when it is
    // built.
    m["AuthToken"] = ss(TokenProvider::current());
    m["Event"] = event;
    m["TypeID"] = typeId;
    return m;
}

// Tries the capitalised key first, then the lower-case one, and takes the first that holds a
// number. {"Latitude": "10.5", "latitude": 10.5} gives 10.5 from the second key, because the text
// under the first is passed over. With no number under either key the result is 0.0.
double coordinate(const Json &location, const char *upper, const char *lower)
{
    for (const char *key : {upper, lower}) {
        const Json *v = json::find(location, key);
        if (v && v->is_number()) return v->get<double>();
    }
    return 0.0;
}

} // namespace

QCoro::Task<> ChatBloc::editMessage(QWidget *context, std::shared_ptr<MessageModel> message)
{
    if (!message) co_return;
    // Each co_await below may outlast the bloc. The guard is tested after resuming, before
    // anything else is done.
    QPointer<ChatBloc> self(this);
    // Only the constant is lowered and the comparison is case-sensitive, so bodyTypeID has to be
    // in lower case to reach this branch.
    if (message->bodyTypeID == QString(MessageKinds::TypeContact).toLower()) {
        QStringList preselected;
        if (const Json *objects = json::find(message->raw, "Objects"); objects && objects->is_array())
            for (const Json &o : *objects)
                if (const Json *id = o.is_object() ? json::find(o, "ObjectID") : nullptr)
                    preselected << json::asText(*id);
        const QString title = KxLocalization::trans(context, QStringLiteral("Choose contact"));
        const auto chosen = co_await MessageEditScreens::instance().chooseObjects(context, title, preselected);
        // An empty choice counts as leaving the chooser, so a contact message cannot be emptied
        // this way.
        if (!self || chosen.empty()) co_return;
        // A copy: the cached message changes only when the server sends it back.
        Json map = message->toJson();
        Json shortMaps = Json::array();
        QStringList names;
        for (const auto &o : chosen) {
            // Skipping a null entry here keeps the object list and the names in step.
            if (!o) continue;
            shortMaps.push_back(o->toShortJson());
            names << o->name;
        }
        // The new choice replaces the whole list, it is not merged into the old one. The body
        // repeats the names: choosing Ann and Bob gives "Ann,Bob".
        map["Objects"] = std::move(shortMaps);
        map["Body"] = ss(names.join(QLatin1Char(',')));
        wsChannel().send(map);
        co_return;
    }
    if (message->bodyTypeID == QString(MessageKinds::TypeLocation).toLower()) {
        // Always holds a value, so the picker gets a starting point even when the message has no
        // Location map; that is then a default PickedLocation.
        std::optional<PickedLocation> start = PickedLocation{};
        if (const Json *location = json::find(message->raw, "Location"); location && location->is_object()) {
            start->latitude = coordinate(*location, "Latitude", "latitude");
            start->longitude = coordinate(*location, "Longitude", "longitude");
        }
        const auto picked = co_await LocationPicker::instance().pickLocation(context, start);
        if (!self || !picked) co_return;
        Json map = message->toJson();
        // Built from nothing, with capitalised keys only: other keys of the old Location map are
        // not carried over.
        Json location = Json::object();
        location["Latitude"] = picked->latitude;
        location["Longitude"] = picked->longitude;
        location["Address"] = ss(picked->address);
        map["Location"] = std::move(location);
        map["Body"] = ss(picked->address);
        wsChannel().send(map);
        co_return;
    }
    // The bloc is not used after this await, so no guard is tested here.
    co_await MessageEditScreens::instance().editMessage(context, message);
}

// Only sends: neither the message nor the cache is touched here. The conversation named is the
// message's own, so the call does not depend on which one is open.
void ChatBloc::reactMessage(const MessageModel &message, const QString &reaction)
{
    Json m = clientEvent("react_message", ClientEvents::TypeReactMessage);
    m["ReactMessageID"] = ss(message.messageID);
    m["ReactType"] = ss(reaction);
    m["ReactUserID"] = ss(ownUserId());
    m["ConversationID"] = ss(message.conversationID);
    wsChannel().send(m);
}

void ChatBloc::pinMessage(const MessageModel &message, bool pin)
{
    Json m = pin ? clientEvent("pin_message", ClientEvents::TypePinMessage)
                 : clientEvent("unpin_message", ClientEvents::TypeUnpinMessage);
    // The key that holds the id changes together with Event and TypeID. Unpinning message M sends
    // "unpin_message" with UnpinMessageID set to M and no PinMessageID.
    m[pin ? "PinMessageID" : "UnpinMessageID"] = ss(message.messageID);
    m["ConversationID"] = ss(message.conversationID);
    wsChannel().send(m);
}

// Outside the unnamed namespace because chat_client_events.h declares it for other callers. It
// only builds the map; the caller sends it.
Json deleteMessageEvent(const QString &messageId, const QString &conversationId)
{
    Json m = clientEvent("delete_message", ClientEvents::TypeDeleteMessage);
    m["DeleteMessageID"] = ss(messageId);
    m["ConversationID"] = ss(conversationId);
    return m;
}

// Deals with the channel alone. Both callers remove the cached record themselves right after it.
void ChatBloc::sendDeleteOrDrop(const MessageModel &message)
{
    if (message.messageID.isEmpty()) {
        // Never reached the server: it must not go out later either.
        wsChannel().deleteMissedMessage(message);
        return;
    }
    Json m = deleteMessageEvent(message.messageID, message.conversationID);
    wsChannel().send(m);
}

QCoro::Task<> ChatBloc::deleteMessage(QWidget *context, std::shared_ptr<MessageModel> message)
{
    if (!message) co_return;
    QPointer<ChatBloc> self(this);
    const QString title = QStringLiteral("Delete");
    const QString text = QStringLiteral("Are you sure you want to delete this item?");
    const std::optional<bool> answer = co_await AlertHelper::showDialogConfirm(context, title, text);
    // A dialog closed without an answer gives no value, which differs from true just as false
    // does, so only an explicit yes goes on.
    if (!self || answer != true) co_return;
    sendDeleteOrDrop(*message);
    co_await Registry::instance().messages().remove(*message);
    if (!self) co_return;
    // Read after the awaits, from the conversation held by then. If another one was opened
    // meanwhile, the id comparison below keeps its pinned message as it is.
    const MessageModelPtr pinned = m_conversation ? m_conversation->pinMessage : nullptr;
    if (!message->messageID.isEmpty() && pinned && sameIdIgnoringCase(pinned->messageID, message->messageID))
        pinMessage(*message, false);
    sinkBehavior(ChatEvent::Changed);
}

QCoro::Task<ChatBloc::DeleteListResult> ChatBloc::deleteMessageList(std::vector<std::shared_ptr<MessageModel>> messages)
{
    QPointer<ChatBloc> self(this);
    DeleteListResult result;
    // Channel owners and admins remove posts of others too; the server checks it again.
    const bool moderator = m_conversation && m_conversation->isChannel() && m_conversation->isOwnerAndAdmin();
    // The moderator right is settled before the first await, so one rule holds for the whole list
    // even if another conversation is opened meanwhile. Null entries count neither as deleted nor
    // as skipped.
    for (const auto &message : messages) {
        if (!message) continue;
        const bool own = sameIdIgnoringCase(message->senderID, ownUserId());
        // Own messages pass whether sent or not; those of others need the moderator right and a
        // server id. Take one own unsent message, one of another user with an id and one of
        // another user without: a moderator gets 2 deleted and 1 skipped, anyone else 1 deleted
        // and 2 skipped.
        if (!own && !(moderator && !message->messageID.isEmpty())) {
            ++result.skipped;
            continue;
        }
        sendDeleteOrDrop(*message);
        co_await Registry::instance().messages().remove(*message);
        // With the bloc gone the rest of the list is left alone, and neither the event nor the
        // warning follows.
        if (!self) co_return result;
        ++result.deleted;
    }
    // Emitted once for the whole list rather than after each message.
    sinkBehavior(ChatEvent::Changed);
    if (result.skipped > 0)
        AlertHelper::showWarning(KxLocalization::transGlobal(QStringLiteral("Messages of others were not deleted")));
    co_return result;
}

void ChatBloc::forwardMessages(const std::vector<std::shared_ptr<MessageModel>> &messages,
                               const std::vector<std::shared_ptr<ObjectModel>> &destinations)
{
    Json messageIds = Json::array();
    // The server knows messages by id, so those not yet confirmed are left out without notice. If
    // no message or no destination remains, nothing is sent.
    for (const auto &m : messages)
        if (m && !m->messageID.isEmpty()) messageIds.push_back(ss(m->messageID));
    Json objectIds = Json::array();
    for (const auto &o : destinations)
        if (o && !o->objectID.isEmpty()) objectIds.push_back(ss(o->objectID));
    if (messageIds.empty() || objectIds.empty()) return;
    // Not made by clientEvent(): this event has no Event key and writes its Type in lower case.
    Json m = Json::object();
    m["Type"] = "client";
    m["AuthToken"] = ss(TokenProvider::current());
    m["TypeID"] = ClientEvents::TypeForwardMessages;
    m["ForwardMessageIDs"] = std::move(messageIds);
    m["ForwardToObjectIDs"] = std::move(objectIds);
    // Connected before sending, so an answer cannot come in unheard. The connection is made at the
    // first forward and serves all later ones.
    if (!m_forwardListener)
        m_forwardListener = Registry::instance().bus().listen(
            &ChangeBus::messageReceived, this, [this](const MessageModel &message) { onForwardAnswer(message); });
    const bool written = wsChannel().send(m);
    // Nothing above sets a UUID, so it is read from the map only after send() has had it. It is
    // kept for queued forwards too, so their later answer is still reported, and lowered to match
    // the lookup in onForwardAnswer().
    m_pendingForwards.insert(json::asText(m.value("UUID", Json())).toLower());
    if (!written) AlertHelper::showInfo(KxLocalization::transGlobal(QStringLiteral("Forward queued")));
}

void ChatBloc::onForwardAnswer(const MessageModel &answer)
{
    if (answer.type != MessageType::Server || answer.event != MessageEvent::Forward_Message) return;
    // remove() tells whether the UUID was waiting. Forwards this bloc did not send are ignored,
    // and a repeated answer is not reported twice.
    if (!m_pendingForwards.remove(answer.uuid.toLower())) return;
    const Json *reached = json::find(answer.raw, "ForwardToObjectIDs");
    const Json *forwarded = json::find(answer.raw, "ForwardMessageIDs");
    // Both lists must be arrays with at least one entry. An answer that names a destination but
    // has an empty ForwardMessageIDs is reported as a failure.
    const bool done = reached && reached->is_array() && !reached->empty() && forwarded && forwarded->is_array()
                      && !forwarded->empty();
    if (done)
        AlertHelper::showSuccess(KxLocalization::transGlobal(QStringLiteral("Forward success")));
    else
        AlertHelper::showError(KxLocalization::transGlobal(QStringLiteral("Forward fail")));
}

QCoro::Task<> ChatBloc::copyMessages(std::shared_ptr<MessageModel> message, QWidget *context)
{
    if (!message) co_return;
    // The in-app clipboard gets the message itself, while the system one gets only its text. A
    // message without a body leaves the system clipboard as it was.
    auto &clipboard = Data::clipboardData();
    clipboard.type = QStringLiteral("Message");
    clipboard.value = message;
    if (!message->body.isEmpty())
        if (QClipboard *system = QGuiApplication::clipboard()) system->setText(message->body);
    DialogCopyPaste::show(context);
    co_return;
}

QCoro::Task<> ChatBloc::saveAsTemplate(QWidget *context)
{
    if (!m_object) co_return;
    QPointer<ChatBloc> self(this);
    // The widget can go while the bloc stays, so each has its own guard: self decides whether the
    // work goes on, mounted only whether something is shown.
    QPointer<QWidget> mounted(context);
    const QString name = QStringLiteral("Template ")
                         + DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name);
    // The template starts with the current user alone; the members of this chat are not taken
    // over.
    const QStringList members{ownUserId()};
    // Copied before the await, since m_object may be another object by the time it resumes.
    const auto avatarId = m_object->avatarID;
    const auto avatarIcon = m_object->avatarIcon;
    const QString type = QString(ObjectTypes::ChatTemplate);
    const Outcome<ObjectModelPtr> outcome =
        co_await Registry::instance().objects().serverCreateConversation(name, members, avatarId, avatarIcon, type);
    if (!self) co_return;
    // An error is shown but does not end the action by itself; only a missing object does.
    if (outcome.failed()) AlertHelper::showError(*outcome.error);
    const ObjectModelPtr created = outcome.value;
    if (!created) {
        if (mounted)
            AlertHelper::showError(KxLocalization::trans(mounted, QStringLiteral("Create Template fail. Error:")));
        co_return;
    }
    // The stored list is what pickers read first: it gains the template now.
    const ObjectModelList added{created};
    co_await Registry::instance().objects().addObjectInObjectList(added, ObjectService::kTemplateList);
    // Announced after the list is written, so a listener that reads it again finds the template.
    Registry::instance().bus().notifyListChanged(ObjectService::kTemplateList);
    if (!mounted) co_return;
    AlertHelper::showSuccess(KxLocalization::trans(mounted, QStringLiteral("Save as Template success")));
    // Spawned rather than awaited: this coroutine ends while the new screen opens.
    spawn(mounted.data(), ChatHelper::openChatScreenWithID(created->objectID, mounted, true));
}

} // namespace kx
