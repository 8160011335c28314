// The dispatcher's handlers that turn a selection into a conversation, ask
// for rights, subscribe, download, share, and open the screens and dialogs
// that carry an action on; and the public operations screens call directly.
#include "blocs/object/object_swipe_action_bloc.h"

#include "blocs/object/share_destination_data.h"
#include "helpers/alert_helper.h"
#include "helpers/chat_helper.h"
#include "helpers/data_helper.h"
#include "helpers/file_helper.h"
#include "helpers/routes.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/category_search_hierarchy.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "models/tile_board/tile_banner.h"
#include "models/tile_board/tile_view.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exception_text.h"
#include "platform/kx_exception.h"
#include "platform/location_picker.h"
#include "platform/navigator.h"
#include "platform/object_picker_seams.h"
#include "platform/view_sheets.h"
#include "providers/api/api_result.h"
#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "providers/api/general_api.h"
#include "providers/api/object_api.h"
#include "providers/call/call_provider.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_server_handler.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kx {
namespace {

// Sent with the refresh event once a new group and its objects are in the caches.
const QString kActionChatList = QStringLiteral("SCREEN.CHAT_LIST");

// Empty when no user is held, so callers can compare ids without testing for a user first.
QString actionMyId() { return Data::user() ? Data::user()->objectID : QString(); }

bool isActionConversation(const ObjectModel &o)
{
    return o.objectTypeID == ObjectTypes::ChatP2P || o.objectTypeID == ObjectTypes::Group;
}

// The members of a new group chat, in selection order, repeats kept.
QStringList actionMemberIds(const QList<ObjectModelPtr> &objects, bool call)
{
    const QString me = actionMyId();
    QStringList ids;
    for (const auto &o : objects) {
        if (o->objectTypeID == ObjectTypes::User || o->objectTypeID == ObjectTypes::UserGroup) {
            ids << o->objectID;
        } else if (isActionConversation(*o)) {
            // A selected chat adds its cached joiners, and nothing when it is not cached. My own
            // id is not filtered out here. Selecting user A and a chat of A and B gives A, A, B.
            if (auto c = Registry::instance().conversations().getById(o->objectID))
                for (const Joiner &j : c->joiners) ids << j.joinerID;
        } else if (!call) {
            // Any other object stands for its owner, provided the owner is cached, is a user and
            // is not me. A call skips such objects, so a selection of files alone gives an empty
            // list.
            ObjectModelPtr owner = Registry::instance().objects().get(o->objectOwnerID);
            if (owner && owner->objectTypeID == ObjectTypes::User && owner->objectID != me) ids << owner->objectID;
        }
    }
    return ids;
}

// Editable here: mine, or my access role lets me edit it.
bool isActionEditable(const ObjectModel &o) { return o.objectOwnerID == actionMyId() || o.isAccessRoleEditable(); }

// Gives the entry only when it is an object; a missing key, null or text all give nullptr. The
// pointer leads into `data`, which must outlive it.
const Json *actionEntry(const Json &data, const char *key)
{
    if (!data.is_object()) return nullptr;
    auto it = data.find(key);
    return it != data.end() && it->is_object() ? &*it : nullptr;
}

} // namespace

// Pops only when the long-press dialog is on top, so calling it with no such dialog, or twice in a
// row, leaves the other routes alone.
void ObjectSwipeActionBloc::closeLongPressedDialog()
{
    Navigator *navigator = Registry::instance().navigatorOf(m_context);
    if (!navigator) return;
    const RoutePtr top = navigator->currentRoute();
    if (top && top->name() == QLatin1String("longPressedDialog")) navigator->pop();
}

QCoro::Task<> ObjectSwipeActionBloc::handleRouted(ObjectActionHandler handler, ActionType action,
                                                  QList<ObjectModelPtr> targets)
{
    // Single-object handlers get value(0), which is a null pointer for an empty selection, so each
    // of them tests for null first. A handler not listed here ends without doing anything.
    switch (handler) {
    case ObjectActionHandler::Call: co_await chat(true, std::move(targets)); co_return;
    case ObjectActionHandler::Chat: co_await chat(false, std::move(targets)); co_return;
    case ObjectActionHandler::Share: co_await share(std::move(targets)); co_return;
    case ObjectActionHandler::ManageAccess: manageAccess(targets.value(0)); co_return;
    case ObjectActionHandler::RequestAccess: co_await requestAccess(std::move(targets)); co_return;
    case ObjectActionHandler::Download: co_await download(std::move(targets)); co_return;
    case ObjectActionHandler::Subscribe:
        // One handler serves both directions: 1 for the Subscribe action, 0 for any other action
        // routed here.
        co_await subscribe(action == ActionType::Subscribe ? 1 : 0, std::move(targets));
        co_return;
    case ObjectActionHandler::Reactions: reactions(targets.value(0)); co_return;
    case ObjectActionHandler::Category: co_await category(targets.value(0)); co_return;
    case ObjectActionHandler::Location: co_await location(targets.value(0)); co_return;
    case ObjectActionHandler::Copy: copy(targets.value(0)); co_return;
    case ObjectActionHandler::Edit: co_await edit(targets.value(0)); co_return;
    case ObjectActionHandler::AvailableTime: co_await availableTime(targets.value(0)); co_return;
    case ObjectActionHandler::UserMoments: userMoments(targets.value(0)); co_return;
    default: co_return;
    }
}

// --- chat and call ---

QCoro::Task<> ObjectSwipeActionBloc::chat(bool call, QList<ObjectModelPtr> objects)
{
    if (objects.isEmpty()) co_return;
    QPointer<QWidget> context = m_context;
    const ObjectModelPtr first = objects.first();
    // A single object leads to a chat or call with one existing partner. A single user group does
    // not: it goes on to the group creation below, like a selection of several.
    if (objects.size() == 1 && first->objectTypeID != ObjectTypes::UserGroup) {
        if (first->objectTypeID == ObjectTypes::User) {
            closeLongPressedDialog();
            if (call)
                CallProvider::instance().makeCallRequest(QString(), first->objectID);
            else
                ChatHelper::openChatScreen(first->objectID, context);
        } else if (isActionConversation(*first)) {
            closeLongPressedDialog();
            if (call) {
                CallProvider::instance().makeCallRequest(first->objectID, QString());
            } else {
                // Completes when the chat closes again: not waited for.
                QObject *owner = context ? static_cast<QObject *>(context) : Registry::instance().navigator();
                // The task belongs to the screen, or to the navigator when there is no screen, and
                // is not started when neither exists.
                if (owner) spawn(owner, ChatHelper::openChatScreenWithID(first->objectID, context));
            }
        } else if (!call) {
            const ObjectModelPtr owner = Registry::instance().objects().get(first->objectOwnerID);
            // For other objects the chat goes to the owner. An owner who is unknown, not a user,
            // or me ends the action without a message.
            if (!owner || owner->objectTypeID != ObjectTypes::User || owner->objectID == actionMyId()) co_return;
            closeLongPressedDialog();
            ChatHelper::openChatScreen(owner->objectID, context);
        }
        co_return;
    }
    const QStringList members = actionMemberIds(objects, call);
    if (members.isEmpty()) {
        AlertHelper::showError(call ? QStringLiteral("Selected items is unavailable to call")
                                    : QStringLiteral("Selected items is unavailable to chat"));
        co_return;
    }
    // m_alive goes with this host, so the weak copy tells after a wait whether members may still
    // be used. The methods below that wait follow the same pattern.
    std::weak_ptr<bool> alive = m_alive;
    showLoading();
    const std::shared_ptr<ConversationModel> conversation = co_await createGroupChat(members);
    if (alive.expired()) co_return;
    // Comes before the null test so that a refused creation ends the busy state too.
    stopLoading();
    // If the screen went meanwhile, the new group is still stored and announced; it is just not
    // opened.
    if (!conversation || !contextShown()) {
        Utils::logDebug(QStringLiteral("conversation is null"));
        co_return;
    }
    closeLongPressedDialog();
    if (call)
        CallProvider::instance().makeCallRequest(conversation->id, QString());
    else
        ChatHelper::openChatScreenWithConversation(conversation, m_context);
}

QCoro::Task<std::shared_ptr<ConversationModel>> ObjectSwipeActionBloc::createGroupChat(QStringList memberIDs)
{
    const APIResult result =
        co_await ChatAPI().createConversation(QString(), QString(ObjectTypes::Group), std::move(memberIDs));
    if (!result.success) {
        showError(result);
        co_return std::shared_ptr<ConversationModel>();
    }
    // The two objects are optional and are saved when present; the conversation is required and
    // must have an id. A throw from any of these steps ends in the catch below, with whatever was
    // saved before it left in the cache.
    try {
        if (const Json *parent = actionEntry(result.data, "ParentObject"))
            co_await Registry::instance().objects().save(ObjectModel::fromJson(*parent), false);
        if (const Json *object = actionEntry(result.data, "Object"))
            co_await Registry::instance().objects().save(ObjectModel::fromJson(*object), false);
        const Json *map = actionEntry(result.data, "Conversation");
        if (!map) throw KxException(QStringLiteral("no conversation in the answer"));
        auto conversation = ConversationModel::fromJson(*map);
        if (conversation->id.isEmpty()) throw KxException(QStringLiteral("a conversation without an id"));
        // Set before saving, so the stored conversation has a change time even when the answer
        // gave none; a time from the server is kept.
        if (conversation->lastChanged == 0) conversation->lastChanged = Clock::nowMs();
        co_await Registry::instance().conversations().save(conversation);
        // Told last: a chat list that reloads on this event finds the conversation and its objects
        // already stored.
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyScreenRefresh, kActionChatList);
        co_return conversation;
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        Utils::logDebug(QStringLiteral("ObjectSwipeActionBloc._createGroupChat() ==> ERROR : ") + error);
        // The group may exist on the server, but nothing opens: say so.
        AlertHelper::showError(QStringLiteral("Malformed answer: ") + error);
    }
    co_return std::shared_ptr<ConversationModel>();
}

// --- access, subscription, download ---

void ObjectSwipeActionBloc::manageAccess(ObjectModelPtr object)
{
    if (!object) return;
    closeLongPressedDialog();
    if (!contextShown()) return;
    Registry::instance().screens().openManageAccess(m_context, object->objectID, object->objectTypeID,
                                                    object->objectOwnerID);
}

QCoro::Task<> ObjectSwipeActionBloc::requestAccess(QList<ObjectModelPtr> objects)
{
    const QString me = actionMyId();
    objects.removeIf([&me](const ObjectModelPtr &o) { return o->objectID == me || o->objectOwnerID == me; });
    if (objects.isEmpty() || !Data::user()) co_return;
    std::weak_ptr<bool> alive = m_alive;
    showLoading();
    const APIResult result =
        co_await GeneralAPI::instance().accessObjectRequest(objects, me, Data::user()->objectTypeID);
    // The busy state belongs to the host and is ended only while the host exists.
    if (!alive.expired()) stopLoading();
    if (result.success)
        AlertHelper::showSuccess(QStringLiteral("Request access sent"));
    else
        showError(result);
}

QCoro::Task<> ObjectSwipeActionBloc::subscribe(qint64 value, QList<ObjectModelPtr> objects)
{
    // Only moment buckets can be subscribed to. The rest of the selection drops out without a
    // message: two files and one bucket send one request.
    objects.removeIf([](const ObjectModelPtr &o) { return o->objectTypeID != ObjectTypes::MomentBucket; });
    if (objects.isEmpty()) {
        // Nothing was asked of the server, so nothing succeeded either.
        AlertHelper::showInfo(KxLocalization::trans(m_context, QStringLiteral("Nothing to subscribe")));
        co_return;
    }
    std::weak_ptr<bool> alive = m_alive;
    showLoading();
    std::vector<QCoro::Task<APIResult>> requests;
    // A QCoro task starts running when it is created, so the requests run side by side; the loop
    // below then collects the answers in selection order.
    for (const auto &o : objects) requests.push_back(ObjectAPI::instance().subscribeRequest(o->objectID, value));
    QList<APIResult> results;
    for (auto &request : requests) results.append(co_await std::move(request));
    if (alive.expired()) co_return;
    stopLoading();
    if (!contextShown()) co_return;
    // Each refusal is shown, and success is reported only when there was none. With three buckets
    // and one refusal the user sees one error, while the other two changes stand.
    bool refused = false;
    for (const APIResult &r : results) {
        if (r.success) continue;
        refused = true;
        showError(r);
    }
    if (!refused)
        AlertHelper::showSuccess(KxLocalization::trans(m_context, value == 1 ? QStringLiteral("Subscribe success")
                                                                             : QStringLiteral("Unsubscribe success")));
}

QCoro::Task<> ObjectSwipeActionBloc::download(QList<ObjectModelPtr> objects)
{
    std::weak_ptr<bool> alive = m_alive;
    showLoading();
    for (const auto &o : objects) {
        // Other types are skipped, so a mixed selection downloads just its files, one after
        // another.
        if (o->objectTypeID != ObjectTypes::File) continue;
        // Declared inside the loop so that one file's path cannot be taken for the next one's. The
        // callback writes to it by reference, which works because the download is waited for in
        // the same scope.
        QString path;
        try {
            // The address carries the token: it goes to the download only.
            const QString url = FileAPI::instance().getFileUrl(o->objectID);
            co_await FileHelper::downloadFile(url, o->name, 0, {}, [&path](const QString &saved) { path = saved; });
        } catch (...) {
            AlertHelper::showError(QStringLiteral("download error: ") + exceptionText(std::current_exception()));
            // One failed download does not stop the files after it.
            continue;
        }
        if (path.isEmpty()) continue; // handed to the browser
        AlertHelper::showSuccess(QStringLiteral("Open file: ") + path);
        co_await FileHelper::openFile(path);
    }
    if (!alive.expired()) stopLoading();
}

QCoro::Task<bool> ObjectSwipeActionBloc::addMemberToChat(QString conversationID, QStringList userIDs)
{
    if (conversationID.isEmpty() || userIDs.isEmpty()) co_return false;
    std::weak_ptr<bool> alive = m_alive;
    APIResult result = co_await ChatAPI().inviteToConversation(conversationID, userIDs);
    std::shared_ptr<ConversationModel> answer;
    if (result.success) {
        try {
            // A success without a readable conversation is turned into a failure below, so the
            // caller gets false and the cache is not touched.
            if (const Json *document = actionEntry(result.data, "Document"))
                answer = ConversationModel::fromJson(*document);
        } catch (const std::exception &) {
            answer = nullptr;
        }
        if (!answer) result = APIResult::failure(QStringLiteral("Malformed answer: no conversation"));
    }
    if (!answer) {
        showError(result);
        co_return false;
    }
    // Stored even when the host has gone, since the server has already added the members; only the
    // report to the host depends on it.
    co_await Registry::instance().conversations().save(answer);
    if (!alive.expired())
        if (ObjectModelPtr object = Registry::instance().objects().get(conversationID)) {
            const QList<ObjectModelPtr> changed{object};
            objectChanged(ActionType::Refresh, changed);
        }
    AlertHelper::showSuccess(QStringLiteral("Add member success"));
    co_return true;
}

QCoro::Task<bool> ObjectSwipeActionBloc::leaveChat(QString conversationID)
{
    if (conversationID.isEmpty()) co_return false;
    std::weak_ptr<bool> alive = m_alive;
    showLoading();
    const APIResult result = co_await ChatAPI().leaveConversation(conversationID);
    if (result.success) {
        // Waited for before the change is announced, so listeners are not told ahead of the
        // reload. Both steps run even if the host has gone.
        co_await Registry::instance().objects().getLazyChatList(true);
        Registry::instance().bus().notifyListChanged(ObjectService::kChatList);
    } else {
        showError(result);
    }
    if (!alive.expired()) stopLoading();
    // The server's answer alone decides the result; a host that has gone does not turn a completed
    // leave into false.
    co_return result.success;
}

QCoro::Task<> ObjectSwipeActionBloc::handleAddContact(ObjectModelPtr object)
{
    if (!object) co_return;
    std::weak_ptr<bool> alive = m_alive;
    showLoading();
    const auto held = [&object] {
        for (const auto &c : Data::contactList())
            if (c && c->objectID == object->objectID) return true;
        return false;
    };
    // Remembers whether this call makes the entry. The contact is listed before the server answers
    // and taken out again on a refusal, but a contact that was there before must survive that
    // refusal.
    const bool added = !held();
    const QList<ObjectModelPtr> only{object};
    ObjectService &cache = Registry::instance().objects();
    if (added) {
        // contactList is changed as a copy and handed back through setContactList; the cached list
        // is then brought in line separately. The refusal branch undoes both.
        auto contacts = Data::contactList();
        contacts.append(object);
        Data::setContactList(std::move(contacts));
        co_await cache.addObjectInObjectList(only, ObjectService::kContactList);
    }
    // The host shows the contact at once, ahead of the server's answer; a refusal sends it a
    // Refresh for the same object.
    if (!alive.expired()) objectChanged(ActionType::AddContact, only);
    const Outcome<bool> outcome = co_await cache.addContact(object);
    if (outcome.failed()) {
        // The entry made for the request goes again.
        if (added) {
            auto contacts = Data::contactList();
            contacts.removeIf([&object](const ObjectModelPtr &c) { return c && c->objectID == object->objectID; });
            Data::setContactList(std::move(contacts));
            co_await cache.removeObjectInObjectList(only, ObjectService::kContactList);
            Registry::instance().bus().notifyListChanged(ObjectService::kContactList);
            if (!alive.expired()) objectChanged(ActionType::Refresh, only);
        }
        AlertHelper::showError(*outcome.error);
    } else {
        // The server's list came back: one entry per contact.
        auto contacts = Data::contactList();
        QStringList seen;
        // Keeps the first entry of each id and drops null ones: A, B, A becomes A, B. The entry
        // added above and the server's copy would otherwise both show.
        contacts.removeIf([&seen](const ObjectModelPtr &c) {
            if (!c || seen.contains(c->objectID)) return true;
            seen << c->objectID;
            return false;
        });
        Data::setContactList(std::move(contacts));
        AlertHelper::showSuccess(KxLocalization::transGlobal(QStringLiteral("Add contact success")));
    }
    if (!alive.expired()) stopLoading();
}

QCoro::Task<> ObjectSwipeActionBloc::triggerTileViewAction(QWidget *context, QString objectID, Tile tile)
{
    QPointer<QWidget> screen(context);
    std::weak_ptr<bool> alive = m_alive;
    showLoading();
    const APIResult result = co_await ObjectAPI::instance().triggerTileViewActionRequest(objectID, tile.id);
    const Json *answer = result.success ? actionEntry(result.data, "Object") : nullptr;
    if (!result.success) showError(result);
    if (answer) {
        // value() falls back only when the key is missing; a Banner that is null or text comes
        // back as it is, which is why its type is tested again below.
        const Json banner = tile.raw.is_object() ? tile.raw.value("Banner", Json::object()) : Json::object();
        try {
            const TileBanner b = TileBanner::fromJson(banner.is_object() ? banner : Json::object());
            const ObjectModelPtr object = ObjectModel::fromJson(*answer);
            // The chat opens only when the answer is a chat, the banner has a response action that
            // opens, and the screen is still there. In other cases the action has run and just the
            // busy state ends.
            if (object->isChat() && b.hasResponseAction() && b.isOpenResponseAction() && screen) {
                // This branch returns early and would miss the stopLoading at the end.
                if (!alive.expired()) stopLoading();
                if (Navigator *navigator = Registry::instance().navigatorOf(screen)) {
                    ChatScreenArgs args;
                    args.conversationID = object->objectID;
                    spawn(navigator, Routes::open(navigator, Routes::chatRoute(args)));
                }
                co_return;
            }
        } catch (const std::exception &e) {
            Utils::logWarning(QStringLiteral("A tile action's answer is unreadable: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!alive.expired()) stopLoading();
}

// --- share, publish, save as template ---

QCoro::Task<std::shared_ptr<ShareDestinationData>> ObjectSwipeActionBloc::chooseShare(QList<ObjectModelPtr> objects)
{
    ShareChooserOptions options = shareChooserOptions(ShareOpener::Share, objects.value(0), objects);
    co_return co_await Registry::instance().sheets().chooseDestinations(m_context, std::move(options));
}

// The sending steps from the publish page, unless the host went meanwhile.
QCoro::Task<> ObjectSwipeActionBloc::publishDone(std::weak_ptr<bool> alive, ObjectSwipeActionBloc *host, QWidget *page,
                                                 QList<ObjectModelPtr> objects,
                                                 std::shared_ptr<ShareDestinationData> answer, ObjectModelPtr bucket,
                                                 ObjectModelPtr templateObject)
{
    // `host` is a plain pointer, valid only while `alive` holds, and the page can call back after
    // the host has gone. Hence the test before anything else.
    if (alive.expired()) co_return;
    answer->newObject = std::move(bucket);
    answer->templateObject = std::move(templateObject);
    co_await host->sendShare(page, std::move(objects), std::move(answer), true);
}

QCoro::Task<> ObjectSwipeActionBloc::share(QList<ObjectModelPtr> objects)
{
    if (objects.isEmpty()) co_return;
    std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<ShareDestinationData> answer = co_await chooseShare(objects);
    if (!answer || alive.expired() || !contextShown()) co_return;
    const bool publish = answer->publishToMoment || answer->publishToProfile;
    // Closing the chooser with nothing picked ends here, before a busy state or a request.
    if (!answer->haveSelected() && !publish && !answer->saveAsTemplate) co_return;
    if (publish) {
        // The settings page edits this object in place of a result, and sendShare later reads the
        // same shared answer, so it must exist before the page opens.
        if (!answer->newObject) answer->newObject = ShareDestinationData::makeNewObject();
        // The page shows its own busy state while the steps run.
        PublishDone done = [alive, this, objects, answer](QWidget *page, ObjectModelPtr bucket,
                                                          ObjectModelPtr templateObject) {
            // The arguments go by value into the coroutine, whose frame then holds its own copies;
            // the steps do not depend on the page keeping this callback.
            return publishDone(alive, this, page, objects, answer, std::move(bucket), std::move(templateObject));
        };
        co_await Registry::instance().sheets().publishSettings(m_context, answer->newObject, answer->templateObject,
                                                               std::move(done));
        co_return;
    }
    // sendShare sets no busy state itself, so this path wraps it in one.
    showLoading();
    co_await sendShare(m_context, std::move(objects), answer, false);
    if (!alive.expired()) stopLoading();
}

QCoro::Task<> ObjectSwipeActionBloc::sendShare(QWidget *context, QList<ObjectModelPtr> objects,
                                               std::shared_ptr<ShareDestinationData> answer, bool replace)
{
    QPointer<QWidget> screen(context);
    std::weak_ptr<bool> alive = m_alive;
    const bool publish = answer->publishToMoment || answer->publishToProfile;
    if (answer->saveAsTemplate) {
        ObjectModelList created;
        try {
            // Templates come first, and a failure here ends the whole action, so nothing is shared
            // after a failed save.
            created = co_await Registry::instance().objects().objectSaveAsTemplate(objects);
        } catch (const KxException &e) {
            AlertHelper::showError(e.message());
            co_return;
        } catch (...) {
            AlertHelper::showError(exceptionText(std::current_exception()));
            co_return;
        }
        if (screen && !created.isEmpty()) {
            AlertHelper::showSuccess(QStringLiteral("Save as Template success"));
            // Destinations or publishing chosen too: they are carried out below.
            if (!answer->haveSelected() && !publish) {
                bool buckets = false;
                for (const auto &o : created) buckets = buckets || o->objectTypeID == ObjectTypes::BucketTemplate;
                // The route argument is 2 when at least one created object is a bucket template
                // and 0 otherwise; a mixed result therefore opens with 2.
                if (Navigator *navigator = Registry::instance().navigatorOf(screen))
                    spawn(navigator, navigator->pushReplacementNamed(QStringLiteral("/templates"), buckets ? 2 : 0));
                co_return;
            }
        }
        // Reached when the screen has gone or nothing was created. Without a destination or
        // publishing there is nothing to send.
        if (!answer->haveSelected() && !publish) co_return;
    }

    QStringList destinations;
    for (const auto &d : answer->selectedObjects())
        if (d) destinations << d->objectID;
    QStringList ids;
    for (const auto &o : objects) ids << o->objectID;
    std::optional<QString> templateId;
    // A template counts only when publishing; for a plain share its id is not sent.
    if (publish && answer->templateObject) templateId = answer->templateObject->objectID;
    // The request takes the object by reference, so there must be one even when the user entered
    // nothing. The shared pointer keeps it in place until the answer comes.
    const ObjectModelPtr info = answer->newObject ? answer->newObject : ShareDestinationData::makeNewObject();
    const APIResult result = co_await ObjectAPI::instance().shareObjects(
        ids, destinations, *info, answer->publishToMoment, answer->publishToProfile, templateId);
    if (!result.success) {
        showError(result);
        co_return;
    }
    if (!alive.expired()) closeLongPressedDialog();

    // From the publish page the next page takes its place.
    QPointer<QWidget> opener = screen;
    if (replace && screen) {
        // Chosen before the page closes, because the page cannot carry the next route once it has
        // gone. The host's screen comes first; without it the application's current context
        // serves.
        opener = alive.expired() ? nullptr : m_context.data();
        closeDialog(screen);
        if (!opener) opener = Registry::instance().context();
    }
    Navigator *navigator = opener ? Registry::instance().navigatorOf(opener) : nullptr;
    // Both helpers hand their task to the navigator, so it runs on after this method returns, and
    // do nothing without one.
    const auto goHome = [navigator] {
        if (navigator) spawn(navigator, navigator->pushReplacementNamed(QStringLiteral("/home")));
    };
    const auto open = [navigator, opener](ObjectModelPtr object) {
        if (navigator) spawn(navigator, DataHelper::navigateToViewObjectModel(opener, std::move(object), false));
    };

    const Json *made = actionEntry(result.data, "Object");
    // No new object came back, or there is nowhere to open it. A single shared object is opened
    // itself; several go to the home screen if a chat or user is among them; otherwise the screen
    // stays. A file and a user lead home, two files just show the message.
    if (!made || !opener) {
        if (opener) {
            bool people = false;
            for (const auto &o : objects) people = people || o->isChat() || o->objectTypeID == ObjectTypes::User;
            if (objects.size() == 1)
                open(objects.first());
            else if (people)
                goHome();
        }
        AlertHelper::showSuccess(QStringLiteral("Shared success"));
        co_return;
    }
    try {
        const ObjectModelPtr bucket = ObjectModel::fromJson(*made);
        // A new user group leads to the home screen; any other new object is opened, and that
        // takes the place of a success message.
        if (bucket->objectTypeID == ObjectTypes::UserGroup)
            goHome();
        else
            open(bucket);
    } catch (const std::exception &) {
        // The share itself succeeded and only the answer is unreadable, so the user is told of the
        // success.
        AlertHelper::showSuccess(QStringLiteral("Shared success"));
    }
}

// --- screens and dialogs ---

void ObjectSwipeActionBloc::reactions(ObjectModelPtr object)
{
    if (!object) return;
    closeLongPressedDialog();
    // The screen may outlive this host: its reports stop when the host goes.
    std::weak_ptr<bool> alive = m_alive;
    Registry::instance().screens().openReactions(m_context, object, 0, [alive, this](ObjectModelPtr changed) {
        if (alive.expired() || !changed) return;
        objectChanged(ActionType::Reactions, QList<ObjectModelPtr>{changed});
    });
}

namespace {

// The setters' outcome: the server's object to the host, or the refusal shown.
void actionSettled(const std::weak_ptr<bool> &alive, ObjectSwipeActionBloc *host, const Outcome<ObjectModelPtr> &out)
{
    // A refusal is shown even when the host has gone, because it needs nothing from the host.
    if (out.failed()) {
        AlertHelper::showError(*out.error);
        return;
    }
    // Must come before the host is used: the pointer may be stale once `alive` has expired.
    if (!out.value || alive.expired()) return;
    const QList<ObjectModelPtr> changed{out.value};
    host->objectChanged(ActionType::Refresh, changed);
}

QCoro::Task<> actionSetAvailableTime(std::weak_ptr<bool> alive, ObjectSwipeActionBloc *host, ObjectModelPtr object,
                                     std::optional<qint64> start, std::optional<qint64> end)
{
    // Ends the read-only case as well, since that caller passes an empty weak pointer, which
    // counts as expired.
    if (alive.expired()) co_return;
    const auto out = co_await Registry::instance().objects().setAvailableTime(object, start, end);
    // actionSettled tests `alive` again, as the host may go while the time is being stored.
    actionSettled(alive, host, out);
}

} // namespace

QCoro::Task<> ObjectSwipeActionBloc::location(ObjectModelPtr object)
{
    if (!object) co_return;
    std::weak_ptr<bool> alive = m_alive;
    QPointer<QWidget> context = m_context;
    // Someone who may not edit gets the map with the object's position, and nothing can be stored
    // from it.
    if (!isActionEditable(*object)) {
        co_await Registry::instance().sheets().showLocation(context, object->latitude, object->longitude);
        co_return;
    }
    LocationPickOptions options;
    options.title = KxLocalization::trans(context, QStringLiteral("Location"));
    options.showSwitch = true;
    // Coordinates 0, 0 stand for no location, so the picker opens with its switch off.
    options.switchedOff = object->latitude == 0 && object->longitude == 0;
    const PickedLocation start{object->latitude, object->longitude, QString()};
    const auto picked = co_await LocationPicker::instance().pickLocation(context, start, options);
    // No result means the picker was cancelled: the object keeps its location and the server is
    // not asked.
    if (!picked) co_return;
    const auto out = co_await Registry::instance().objects().setLocation(object, picked->latitude, picked->longitude,
                                                                         picked->address);
    actionSettled(alive, this, out);
}

QCoro::Task<> ObjectSwipeActionBloc::category(ObjectModelPtr object)
{
    if (!object) co_return;
    std::weak_ptr<bool> alive = m_alive;
    const bool editable = isActionEditable(*object);
    const auto picked =
        co_await Registry::instance().categoryPicker().pickCategory(m_context, object->categoryID, !editable);
    // The picker opens read-only without edit rights; should it return a choice all the same,
    // nothing is stored.
    if (!picked || !editable) co_return;
    const QString id = *picked;
    // No pick and an empty pick differ: none ended above, while an empty id goes on to be stored
    // with an empty title.
    const QString title = id.isEmpty() ? QString() : getCategoryTreeText(id, Data::searchCategories());
    const auto out = co_await Registry::instance().objects().setCategory(object, id, title);
    actionSettled(alive, this, out);
}

QCoro::Task<> ObjectSwipeActionBloc::availableTime(ObjectModelPtr object)
{
    if (!object) co_return;
    std::weak_ptr<bool> alive = m_alive;
    const bool editable = isActionEditable(*object);
    // Read-only: the page shows the span and stores nothing.
    AvailableTimeDone done = [alive, this, object, editable](std::optional<qint64> start, std::optional<qint64> end) {
        // For a read-only object the empty weak pointer makes the task end at its first test, so
        // the page still gets a task to wait for and nothing is stored.
        return actionSetAvailableTime(editable ? alive : std::weak_ptr<bool>(), this, object, start, end);
    };
    co_await Registry::instance().sheets().pickAvailableTime(m_context, object->startTime, object->endTime, !editable,
                                                             std::move(done));
}

void ObjectSwipeActionBloc::copy(ObjectModelPtr object)
{
    if (!object) return;
    // The same link goes to the system clipboard, for other programs, and into the app's own
    // clipboard next to the object itself.
    const QString link = QrCodeData::getQrCodeShareLink(object->objectID, object->objectTypeID);
    if (QClipboard *system = QGuiApplication::clipboard()) system->setText(link);
    ClipboardDataInfo &clip = Data::clipboardData();
    clip.type = QStringLiteral("Object");
    clip.value = object;
    clip.text = link;
    // The host decides: one whose showCopyPasteDialog is false fills both clipboards and shows
    // nothing.
    if (showCopyPasteDialog() && contextShown()) DialogCopyPaste::show(m_context);
}

QCoro::Task<> ObjectSwipeActionBloc::edit(ObjectModelPtr object)
{
    if (!object) co_return;
    QPointer<QWidget> context = m_context;
    bool channelManager = false;
    if (object->objectTypeID == ObjectTypes::Channel) {
        // Ownership is tested first; the conversation is looked up only for someone else's
        // channel, and one that is not cached counts as not managed by me.
        channelManager = object->objectOwnerID == actionMyId();
        if (!channelManager)
            if (auto c = Registry::instance().conversations().getById(object->objectID))
                channelManager = c->isGroupOwnerAndAdmin();
    }
    if (channelManager) {
        if (Navigator *navigator = Registry::instance().navigatorOf(context))
            spawn(navigator, Routes::open(navigator, Routes::chatViewDetailRoute(object->objectID)));
        co_return;
    }
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (navigator) spawn(navigator, Registry::instance().sheets().openObjectEdit(context, object));
}

void ObjectSwipeActionBloc::userMoments(ObjectModelPtr object)
{
    if (!object) return;
    closeLongPressedDialog();
    // Opens by the owner's id: for a moment of user A it shows the moments of A, not the selected
    // object.
    Registry::instance().sheets().openUserMoments(m_context, object->objectOwnerID);
}

} // namespace kx
