/*
 * Applies events from the server to the objects and conversations held here, announces the changes
 * on the ChangeBus and opens screens the server asks for. handleServerMessageReceived is the
 * entry; it hands the message to dispatch, which picks one branch by bodyTypeID and does nothing
 * for a kind it does not know. Where a branch both stores and announces, it waits for the store
 * first, so listeners read the new state. Most details come from the raw JSON, above all its
 * ObjectInfo map.
 */
#include "services/message_server_handler.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "platform/toasts.h"

#include "helpers/chat_helper.h"
#include "helpers/contact_utils.h"
#include "helpers/data_helper.h"
#include "helpers/routes.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/exception_text.h"
#include "platform/json.h"
#include "platform/navigator.h"
#include "providers/ws/ws_channel.h"
#include "spawn.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/object_service.h"

#include <algorithm>
#include <iterator>

namespace kx {
namespace {

namespace Events = ServerEventKinds;

ChangeBus &serverChangeBus() { return Registry::instance().bus(); }
ObjectService &objects() { return ObjectService::instance(); }

// Kept out of the coroutines: the compiler cannot keep arrays in their frames.
bool isAccessKind(const QString &kind)
{
    return std::any_of(std::begin(Events::AccessEventTypes), std::end(Events::AccessEventTypes),
                       [&](QLatin1String k) { return kind == k; });
}

bool isObjectRefreshKind(const QString &kind)
{
    return std::any_of(std::begin(Events::ObjectRefreshTypes), std::end(Events::ObjectRefreshTypes),
                       [&](QLatin1String k) { return kind == k; });
}

// The object map of the event; nullptr when there is none.
const Json *objectInfo(const MessageModel &message)
{
    // A missing ObjectInfo and one that is not a map give the same nullptr, so callers need a
    // single test. The pointer leads into message.raw and is valid only as long as the message.
    const Json *info = json::find(message.raw, "ObjectInfo");
    return info && info->is_object() ? info : nullptr;
}

// The object the event is about: ObjectInfo's id when ObjectInfo is there,
// else the message's own ObjectID. A present id that is not text throws.
QString eventObjectID(const MessageModel &message)
{
    // Once ObjectInfo is there its id decides alone: if it is empty, the message's own ObjectID is
    // not tried.
    if (const Json *info = objectInfo(message)) return json::readString(*info, "ObjectID");
    return json::readString(message.raw, "ObjectID");
}

QString lowerViewType(const MessageModel &message) { return json::readString(message.raw, "ViewTypeID").toLower(); }

} // namespace

ServerEventTargets::~ServerEventTargets() = default;

// --- dispatch ---

QCoro::Task<> MessageServerHandler::handleServerMessageReceived(MessageModel message)
{
    // Leaves before anything is read or logged.
    if (message.bodyTypeID == Events::TypeServerIgnored) co_return;
    try {
        co_await dispatch(message);
    } catch (...) {
        // One bad event must not stop the ones after it; the log keeps it.
        try {
            // Secrets are masked before the raw message is dumped. Building this text can itself
            // throw, on the dump for example, so it has its own try: an exception leaving this
            // handler would reach the caller after all.
            Utils::logError(QStringLiteral("MessageServerHandler.handleServerMessageReceived ERROR: ")
                            + exceptionText(std::current_exception(), 1000) + QStringLiteral(" ==> ")
                            + json::dump(Utils::maskSecrets(message.raw)));
        } catch (...) {
        }
    }
}

// The reference stays valid over every wait because handleServerMessageReceived waits here with
// its own copy. Work that outlasts this call, such as a spawned task or a toast's callback, must
// take a copy of the message.
QCoro::Task<> MessageServerHandler::dispatch(const MessageModel &message)
{
    const QString &kind = message.bodyTypeID;

    if (kind == Events::TypeObjectAddedToList) {
        // Without ObjectInfo there is nothing to add, and listeners are not told of a change.
        if (const Json *info = objectInfo(message)) {
            auto object = ObjectModel::fromJson(*info);
            const QString listName = json::readString(message.raw, "ListName");
            // The list's name stands beside ObjectInfo in the event, not in it, so it is set on
            // the object by hand.
            object->listName = listName;
            ObjectModelList added;
            added.append(object);
            co_await objects().addObjectInObjectList(added, listName);
            serverChangeBus().notifyChanged(kind, object);
        }
    } else if (kind == Events::TypeMessageDeleted) {
        co_await ChatHelper::updateMessageDeleted(std::make_shared<MessageModel>(message));
    } else if (kind == Events::TypeMessagePinned) {
        co_await ConversationService::instance().updatePinOrUnPinMessage(message, true);
    } else if (kind == Events::TypeMessageUnpinned) {
        co_await ConversationService::instance().updatePinOrUnPinMessage(message, false);
    } else if (kind == Events::TypeSubObjectCreated) {
        if (const Json *info = objectInfo(message)) {
            auto object = ObjectModel::fromJson(*info);
            co_await objects().saveSubObjectToParent(object);
            serverChangeBus().notifyChanged(kind, object);
        }
    } else if (kind == Events::KeyListChanged) {
        // Announced by the lists' own loads; nothing to do here.
    } else if (kind == Events::TypeConversationChanged) {
        ConversationModelPtr conversation =
            co_await ConversationService::instance().updateMessageConversationChanged(message);
        serverChangeBus().notifyChanged(kind, conversation);
    } else if (kind == Events::TypeConversationCreated) {
        const QString id = message.conversationID;
        // The chat list is reloaded only for an object already known here that is a chat and not
        // yet in the list. An event for a chat that is listed therefore causes no reload and no
        // announcement.
        if (!id.isEmpty() && objects().exist(id)) {
            ObjectModelPtr object = co_await objects().getLazyObject(id);
            // The list is tested after the wait, so a chat that was added to it meanwhile is
            // noticed.
            if (object && object->isChat() && !objects().existObjectInChatList(id)) {
                co_await objects().getLazyChatList(true);
                serverChangeBus().notifyListChanged(ObjectService::kChatList);
            }
        }
    } else if (kind == Events::TypeAvatarChanged) {
        if (const Json *info = objectInfo(message)) {
            // Looks only among the objects held here; an avatar change for an unknown object is
            // dropped without loading it.
            if (ObjectModelPtr object = objects().get(json::readString(*info, "ObjectID"))) {
                // Just the avatar is taken over. Other fields in ObjectInfo are ignored by this
                // branch.
                object->avatarID = json::optString(*info, "AvatarID");
                co_await objects().save(object, false);
                serverChangeBus().notifyChanged(kind, object);
            }
        }
    } else if (kind == Events::TypeObjectDeleted) {
        const QString id = eventObjectID(message);
        if (!id.isEmpty()) {
            ObjectModelPtr object = objects().get(id);
            // Listeners need an object to learn which one went, so for one not held here a bare
            // object with the id and the type from the message is made. This branch only announces
            // the deletion and removes nothing itself.
            if (!object) {
                object = ObjectModel::empty(id);
                object->objectTypeID = json::readString(message.raw, "ObjectTypeID");
            }
            serverChangeBus().notifyChanged(kind, object);
        }
    } else if (kind == Events::TypeObjectAnnounced) {
        const QString id = eventObjectID(message);
        // The result is not used and nothing is announced; the call is made for the look-up alone.
        if (!id.isEmpty()) co_await objects().getLazyObject(id);
    } else if (kind == Events::KeyObjectChanged) {
        const QString id = eventObjectID(message);
        if (ObjectModelPtr object = id.isEmpty() ? nullptr : objects().get(id)) {
            const Json *info = objectInfo(message);
            // An event without ObjectInfo passes an empty JSON value, and the change is still
            // announced.
            object->updateServerObjectChanged(info ? *info : Json());
            serverChangeBus().notifyChanged(kind, object);
        }
    } else if (kind == Events::TypeContactOnline || kind == Events::TypeContactOffline) {
        QString userID = json::readString(message.raw, "UserID");
        // The user may be named in either field: with an empty UserID and the Body "u7", the
        // status of "u7" is set. A user not held here is skipped.
        if (userID.isEmpty()) userID = json::readString(message.raw, "Body");
        if (ObjectModelPtr user = userID.isEmpty() ? nullptr : objects().get(userID)) {
            user->onlineStatus =
                kind == Events::TypeContactOnline ? QStringLiteral("online") : QStringLiteral("offline");
            co_await objects().save(user, false);
            serverChangeBus().notifyChanged(kind, user);
        }
    } else if (isAccessKind(kind)) {
        co_await reloadDataAccessRequest(message);
    } else if (isObjectRefreshKind(kind)) {
        // For these kinds the conversation id serves as the object's id, and the change is
        // announced as KeyObjectChanged, not under the event's own kind.
        co_await handleObjectChanged(message.conversationID);
    } else if (kind == Events::TypeRemovedFromConversation) {
        const QString id = message.conversationID;
        // Acts only when the chat is in the list, so the screens are not refreshed for a
        // conversation the list does not show. The refresh names the whole list, not one object.
        if (!id.isEmpty() && objects().existObjectInChatList(id)) {
            co_await objects().removeObjectIDInObjectList(id);
            serverChangeBus().notifyChanged(ObjectEventId::KeyScreenRefresh, ObjectService::kChatList);
        }
    } else if (kind == Events::TypeSettingsChanged) {
        const QString id = eventObjectID(message);
        const auto &me = Data::user();
        // Compared exactly, case included; settings events for other users load nothing.
        if (!id.isEmpty() && me && id == me->objectID)
            co_await ApplicationService::instance().loadUserSettingFromServer();
    } else if (kind == Events::TypeStartLiveLocation) {
        // This event only switches the tracking on; no branch here switches it off.
        Registry::instance().screens().switchLiveLocationTracking(true);
    } else if (kind == Events::TypeOpenQrScanner) {
        Routes::navigateTo(Registry::instance().context(), QStringLiteral("/qrcode"));
    } else if (kind == Events::TypeOpenNfcReader) {
        Routes::navigateTo(Registry::instance().context(), QStringLiteral("/nfc_reader"));
    } else if (kind == Events::TypeOpenObjectView) {
        co_await openObjectView(message);
    } else if (kind == Events::TypeOpenChatMessage) {
        // The window is also the owner of the spawned task, so without one nothing opens. Only the
        // conversation id is lower-cased; the message id goes on as it came.
        if (QWidget *context = Registry::instance().context())
            spawn(context, Routes::openChatMessage(context, message.conversationID.toLower(),
                                                   json::readString(message.raw, "MessageID")));
    } else if (kind == Events::TypeMergeContacts) {
        co_await ContactUtils::serverRequestMergeContacts();
    } else if (kind == Events::TypeOpenManageAccess) {
        openManageAccess(message);
    } else if (kind == Events::TypeOpenComments) {
        openComments(message);
    } else if (kind == Events::TypeTokenExpired) {
        // Spawned rather than awaited: the task waits for the user to answer a dialog, and
        // awaiting it would hold this call open until then.
        spawn(handleExpiredAuthToken());
    } else if (kind == Events::TypeServerAlert) {
        // Lower-cased so that "ERROR" and "Error" choose the same toast. A missing type, or an
        // unknown one such as "Notice", ends in the info toast.
        const QString alertType = json::readString(message.raw, "AlertType", QStringLiteral("Info")).toLower();
        const QString body = json::readString(message.raw, "Body");
        // With a callback the toast takes the system's toast service, whose
        // tap opens the event's object.
        Toasts::Callback open = [message] { spawn(openObjectView(message)); };
        // The callback owns a copy of the message, since the tap can come long after dispatch has
        // returned. It is moved in three places, but only one branch runs.
        if (alertType == QLatin1String("error"))
            Registry::instance().toasts().error(body, std::move(open));
        else if (alertType == QLatin1String("warning"))
            Registry::instance().toasts().warning(body, std::move(open));
        else
            Registry::instance().toasts().info(body, std::move(open));
    }
}

// Takes the message by value because a toast's tap can start it when the original is gone. With
// ObjectInfo the object is built from the event at once; otherwise it is looked up by ObjectID,
// and nothing opens when there is no id or no object is found.
QCoro::Task<> MessageServerHandler::openObjectView(MessageModel message)
{
    if (const Json *info = objectInfo(message)) {
        auto object = ObjectModel::fromJson(*info);
        QWidget *context = Registry::instance().context();
        spawn(context, Routes::openObject(context, object, lowerViewType(message)));
        co_return;
    }
    const QString id = json::readString(message.raw, "ObjectID");
    if (id.isEmpty()) co_return;
    const QString viewType = lowerViewType(message);
    ObjectModelPtr object = co_await objects().getLazyObject(id);
    // The navigator may have changed while the object loaded.
    QWidget *context = Registry::instance().context();
    if (object) spawn(context, Routes::openObject(context, object, viewType));
}

void MessageServerHandler::openComments(const MessageModel &message)
{
    QWidget *context = Registry::instance().context();
    const Json *info = objectInfo(message);
    // Unlike openObjectView, this does not fall back to loading by ObjectID: without ObjectInfo
    // the event is dropped.
    if (!context || !info) return;
    Registry::instance().screens().openReactions(context, ObjectModel::fromJson(*info), 0);
}

void MessageServerHandler::openManageAccess(const MessageModel &message)
{
    QWidget *context = Registry::instance().context();
    const Json *info = objectInfo(message);
    if (!context || !info) return;
    // The screen gets the three ids as plain text from ObjectInfo; no object is built or loaded
    // for it.
    Registry::instance().screens().openManageAccess(context, json::readString(*info, "ObjectID"),
                                                    json::readString(*info, "ObjectTypeID"),
                                                    json::readString(*info, "ObjectOwnerID"));
}

// Asks the server for the object instead of using the one held here, and announces the answer.
// When no object comes back, listeners hear nothing.
QCoro::Task<> MessageServerHandler::handleObjectChanged(QString objectID)
{
    if (objectID.isEmpty()) co_return;
    ObjectModelPtr object = co_await objects().serverGet(objectID);
    if (object) serverChangeBus().notifyChanged(ObjectEventId::KeyObjectChanged, object);
}

QCoro::Task<> MessageServerHandler::reloadDataAccessRequest(const MessageModel &message)
{
    const Json *item = json::find(message.raw, "AclItem");
    // Without an AclItem map there are no ids to ask for, so the event ends here.
    if (!item || !item->is_object()) co_return;
    QStringList ids;
    ids.append(json::readString(*item, "ObjectID"));
    // An access change can concern both the object and its owner, so both are fetched in one
    // request. One event can therefore lead to two announcements.
    ids.append(json::readString(*item, "ObjectOwnerID"));
    // Announced under the event's own kind, unlike in handleObjectChanged, so listeners can tell
    // which access event it was.
    const QString kind = message.bodyTypeID;
    const ObjectModelList loaded = co_await objects().serverGetObjects(ids, false, false, false);
    for (const auto &object : loaded)
        if (object) serverChangeBus().notifyChanged(kind, object);
}

// --- expired sign-in ---

QCoro::Task<> MessageServerHandler::handleExpiredAuthToken()
{
    QWidget *context = Registry::instance().context();
    if (!context) co_return;

    const bool pressed = co_await Registry::instance().screens().showExpiredSignIn(context);
    // The context is fetched again because the window may have changed while the dialog was open.
    // If the dialog ends without a press, the app is not left.
    if (pressed) DataHelper::exitApp(Registry::instance().context());
}

} // namespace kx
