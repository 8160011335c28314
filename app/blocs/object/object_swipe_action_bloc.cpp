/*
 * Applies one action, such as pinning, muting, tagging, bookmarking or deleting, to a list of
 * objects, keeping the local cache and the server in step. swipeAction is the way in: it filters
 * the input, looks the action up in a route table, picks the targets and passes them to handle,
 * which starts the matching coroutine. Toggles and bookmarks write the new value to the objects
 * and the cache first, then ask the server, and put the old values back if it refuses. Deletes
 * touch the cache only after the server has agreed. Several coroutines hold a weak_ptr to m_alive,
 * so that after a wait they can tell whether the bloc still exists before calling back into it.
 */
#include "blocs/object/object_swipe_action_bloc.h"

#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exception_text.h"
#include "providers/api/api_result.h"
#include "providers/api/object_api.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "views/widgets/others/block_options_widget.h"
#include "views/widgets/others/category_item.h"
#include "views/widgets/others/dialog_tag.h"

#include <array>

namespace kx {
namespace {

using H = ObjectActionHandler;
using S = ActionScope;

// Indexed by the numeric value of ActionType, so the entries must stand in exactly the order of
// that enum. A trailing comment names the last entry of its row only: the row ending in Like holds
// three entries, for RequestAccess, Download and Like. An action inserted into the enum needs its
// entry at the same position, or each later action takes its neighbour's route.
constexpr std::array<ObjectActionRoute, kActionTypeCount> kRoutes = {{
    {H::Nothing, S::None},                                                              // Add
    {H::Call, S::Objects},                                                              // VideoCall
    {H::Chat, S::Objects},                                                              // Chat
    {H::Share, S::Objects},                                                             // Share
    {H::ManageAccess, S::Object},                                                       // ManageAccess
    {H::RequestAccess, S::Objects}, {H::Download, S::Objects},   {H::Nothing, S::None}, // Like
    {H::Nothing, S::None},                                                              // Dislike
    {H::Nothing, S::None},                                                              // Comment
    {H::Toggle, S::Objects},                                                            // Lock
    {H::Toggle, S::Objects},                                                            // Unlock
    {H::Toggle, S::Objects},                                                            // Unmute
    {H::Toggle, S::Objects},                                                            // Mute
    {H::Bookmark, S::Objects},                                                          // BookmarkOn
    {H::Bookmark, S::Objects},                                                          // BookmarkOff
    {H::Delete, S::Objects},        {H::TagLabel, S::Objects},   {H::Nothing, S::None}, // SetViewType
    {H::Toggle, S::Objects},                                                            // Pin
    {H::Toggle, S::Objects},                                                            // UnPin
    {H::Toggle, S::Objects},                                                            // EnableFeedback
    {H::Toggle, S::Objects},                                                            // DisableFeedback
    {H::Toggle, S::Objects},                                                            // VisibleOn
    {H::Toggle, S::Objects},                                                            // VisibleOff
    {H::Nothing, S::None},                                                              // LeaveConversation
    {H::Nothing, S::None},                                                              // ChangeAvatar
    {H::Nothing, S::None},                                                              // AddMembers
    {H::Nothing, S::None},                                                              // ShareConversation
    {H::Reactions, S::Object},      {H::Nothing, S::None},                              // AddContact
    {H::Nothing, S::None},                                                              // EditName
    {H::Nothing, S::None},                                                              // EditTitle
    {H::Subscribe, S::Objects},     {H::Subscribe, S::Objects},                         // Unsubscribe
    {H::Link, S::Objects},          {H::Category, S::Object},    {H::Nothing, S::None}, // TileView
    {H::Nothing, S::None},                                                              // LinkAdd
    {H::Location, S::Object},       {H::Nothing, S::None},                              // Files
    {H::Nothing, S::None},                                                              // Unknown
    {H::Nothing, S::None},                                                              // MoveItem
    {H::Nothing, S::None},                                                              // Refresh
    {H::Nothing, S::None},                                                              // EditGeneralInfo
    {H::Nothing, S::None},                                                              // EditTileView
    {H::Nothing, S::None},                                                              // EditContent
    {H::Copy, S::Object},           {H::Edit, S::Object},        {H::Nothing, S::None}, // CreateBucket
    {H::AvailableTime, S::Object},  {H::UserMoments, S::Object}, {H::Nothing, S::None}, // NFC
    {H::Nothing, S::None},                                                              // QRCode
    {H::Nothing, S::None},                                                              // Quote
    {H::Nothing, S::None},                                                              // Resend
}};

// One state field of an object that a toggle writes.
struct Field {
    // Security and Tag are handled as text, the other four as integers. The QVariant in get and
    // set lets toggle save and restore either sort with the same code.
    enum Kind { Security, Muted, SortOrder, EnableFeedback, Visible, Tag } kind;
    QVariant get(const ObjectModel &o) const
    {
        switch (kind) {
        case Security: return o.security;
        case Muted: return o.muted;
        case SortOrder: return o.sortOrder;
        case EnableFeedback: return o.enableFeedback;
        case Visible: return o.visible;
        case Tag: return o.tag;
        }
        // Reached only if kind holds none of the listed values; the result is then an invalid
        // QVariant.
        return {};
    }
    void set(ObjectModel &o, const QVariant &v) const
    {
        switch (kind) {
        case Security: o.security = v.toString(); break;
        case Muted: o.muted = v.toLongLong(); break;
        case SortOrder: o.sortOrder = v.toLongLong(); break;
        case EnableFeedback: o.enableFeedback = v.toLongLong(); break;
        case Visible: o.visible = v.toLongLong(); break;
        case Tag: o.tag = v.toString(); break;
        }
    }
};

// Picks the field that toggle saves, overwrites and restores. TagLabel has no case of its own and
// lands in the default, so a new action routed to Toggle must be added here, or it would overwrite
// the object's tag.
Field fieldOf(ActionType action)
{
    switch (action) {
    case ActionType::Lock:
    case ActionType::Unlock: return {Field::Security};
    case ActionType::Mute:
    case ActionType::Unmute: return {Field::Muted};
    case ActionType::Pin:
    case ActionType::UnPin: return {Field::SortOrder};
    case ActionType::EnableFeedback:
    case ActionType::DisableFeedback: return {Field::EnableFeedback};
    case ActionType::VisibleOn:
    case ActionType::VisibleOff: return {Field::Visible};
    default: return {Field::Tag};
    }
}

// Whole seconds, the fraction being dropped: 5999 ms gives 5. Pin orders use this unit, while
// bookmark orders are in milliseconds.
qint64 nowSeconds() { return Clock::nowMs() / 1000; }

// Gives the value that toggle writes into the field chosen by fieldOf, so its type has to suit
// that field: text for Lock, Unlock and TagLabel, integers for the rest. Unmute, UnPin,
// DisableFeedback and VisibleOff fall to the default 0, which is the off state.
QVariant newValueOf(ActionType action, const std::optional<QString> &tag)
{
    switch (action) {
    case ActionType::Lock: return QStringLiteral("private");
    case ActionType::Unlock: return QStringLiteral("public");
    case ActionType::Pin: return nowSeconds();
    case ActionType::Mute:
    case ActionType::EnableFeedback:
    case ActionType::VisibleOn: return qint64(1);
    case ActionType::TagLabel: return tag.value_or(QString());
    default: return qint64(0);
    }
}

// Sends the request that matches the field written by toggle; its cases must stay in line with
// fieldOf and newValueOf. The arguments are taken by value so that they live in the coroutine
// frame while the request is pending.
QCoro::Task<APIResult> requestOf(ActionType action, QList<ObjectModelPtr> objects, QString tag)
{
    ObjectAPI &api = ObjectAPI::instance();
    switch (action) {
    case ActionType::Lock:
    case ActionType::Unlock: co_return co_await api.setSecurityRequest(objects, action == ActionType::Lock);
    case ActionType::Mute:
    case ActionType::Unmute: co_return co_await api.setMuteRequest(objects, action == ActionType::Mute);
    case ActionType::Pin:
    // No on/off flag is passed here, unlike the neighbouring cases. Pin and UnPin differ only
    // through the sortOrder that toggle has already written to the objects, so that write has to
    // come before this call.
    case ActionType::UnPin: co_return co_await api.setOrderRequest(objects);
    case ActionType::EnableFeedback:
    case ActionType::DisableFeedback: {
        QStringList ids;
        for (const auto &o : objects) ids << o->objectID;
        co_return co_await api.setEnableFeedbackRequest(ids, action == ActionType::EnableFeedback);
    }
    case ActionType::VisibleOn:
    case ActionType::VisibleOff:
        co_return co_await api.objectSetVisibleRequest(objects, action == ActionType::VisibleOn);
    // The tag is used in this branch alone; for the other actions toggle passes its value as text
    // and it is ignored.
    default: co_return co_await api.setCategorizeRequest(objects, tag);
    }
}

QStringList idsOf(const QList<ObjectModelPtr> &objects)
{
    QStringList ids;
    for (const auto &o : objects) ids << o->objectID;
    return ids;
}

bool isOthersPerson(const ObjectModel &o) { return o.objectTypeID == ObjectTypes::User && !o.isMyProfile(); }

// With no signed-in user, me is empty, and a bucket with a non-empty owner then counts as someone
// else's.
bool isOthersBucket(const ObjectModel &o, const QString &me)
{
    return o.objectTypeID == ObjectTypes::MomentBucket && o.objectOwnerID != me;
}

} // namespace

// An action beyond the end of the table gets a default-constructed route instead of reading
// outside the array.
ObjectActionRoute routeOf(ActionType action)
{
    const auto index = size_t(action);
    return index < kRoutes.size() ? kRoutes[index] : ObjectActionRoute{};
}

QString toString(ObjectActionEvent event)
{
    // Indexed by the event's numeric value without a range check, so the names must follow the
    // enum's order and a new event needs a name here.
    static const char *const names[] = {"Initial", "Loading", "Changed", "None", "AvatarLoading", "TileViewChanged"};
    return QStringLiteral("ObjectActionEvent.") + QLatin1String(names[int(event)]);
}

ObjectSwipeActionBloc::ObjectSwipeActionBloc() = default;

// Releasing m_alive along with the bloc is what makes expired() true in coroutines that are still
// waiting. The write to the flag shows the same to a holder of a shared copy.
ObjectSwipeActionBloc::~ObjectSwipeActionBloc() { *m_alive = false; }

// Does nothing by itself. It is called with Pin, UnPin or Delete to announce a change, and with
// Refresh when a change announced before the request has been refused.
void ObjectSwipeActionBloc::objectChanged(ActionType, const QList<ObjectModelPtr> &) {}

void ObjectSwipeActionBloc::showError(APIResult result) { AlertHelper::showError(result.getError()); }

QCoro::Task<bool> ObjectSwipeActionBloc::swipeAction(QWidget *context, ActionType action, QList<ObjectModelPtr> objects,
                                                     ObjectModelPtr object)
{
    // Null entries go first because the later steps dereference each object without a check. The
    // list must be non-empty even for actions that work on the single object only.
    objects.removeAll(nullptr);
    if (objects.isEmpty()) co_return false;
    if (!KxConnectivity::isOnline()) {
        AlertHelper::showError(QStringLiteral("Network broken"));
        co_return false;
    }
    try {
        // Kept for the dialogs opened further down the call chain, which take their parent from
        // m_context.
        m_context = context;
        const ObjectActionRoute route = routeOf(action);
        if (route.handler == ObjectActionHandler::Nothing) co_return false;
        QList<ObjectModelPtr> targets = objects;
        // Object scope replaces the whole list with the one object given separately. With three
        // objects selected and an Edit action, only that object is passed on.
        if (route.scope == ActionScope::Object) {
            if (!object) co_return false;
            targets = {object};
        }
        // Awaited inside the try block rather than handed back as a task, so an exception thrown
        // after a suspension is also caught here, shown to the user and turned into false.
        co_return co_await handle(route, action, std::move(targets));
    } catch (...) {
        AlertHelper::showError(QStringLiteral("Error: ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

// The result does not mean the same for each handler. Toggle, Bookmark and the routed handlers
// give true once they have run, even if the server refused; Delete gives the real outcome; Nothing
// and Link give false.
QCoro::Task<bool> ObjectSwipeActionBloc::handle(ObjectActionRoute route, ActionType action,
                                                QList<ObjectModelPtr> targets)
{
    switch (route.handler) {
    case ObjectActionHandler::Toggle: {
        const std::optional<QString> noTag;
        co_await toggle(action, std::move(targets), noTag);
        co_return true;
    }
    case ObjectActionHandler::Bookmark:
        co_await bookmark(action == ActionType::BookmarkOn, std::move(targets));
        co_return true;
    case ObjectActionHandler::TagLabel: {
        // Taken before the wait, since the bloc may be destroyed while the tag dialog is open. No
        // tag means the dialog was left without a choice, and nothing is changed then.
        std::weak_ptr<bool> alive = m_alive;
        const std::optional<QString> tag = co_await chooseTag();
        if (!tag || alive.expired()) co_return false;
        co_await toggle(action, std::move(targets), tag);
        co_return true;
    }
    case ObjectActionHandler::Delete: co_return co_await remove(std::move(targets));
    case ObjectActionHandler::Nothing:
    case ObjectActionHandler::Link: co_return false;
    default: co_await handleRouted(route.handler, action, std::move(targets)); co_return true;
    }
}

QCoro::Task<std::optional<QString>> ObjectSwipeActionBloc::chooseTag()
{
    auto *chooser = new DialogTag;
    QObject::connect(chooser, &DialogTag::tagSelected, chooser,
                     [chooser](const CategoryItem &tag) { closeDialog(chooser, QVariant(tag.categoryID)); });
    const DialogOptions options;
    QWidget *context = m_context;
    const QVariant picked = co_await showDialog(context, chooser, options);
    // Validity, not emptiness, separates a dismissed dialog from a choice: a category with an
    // empty ID still arrives as a valid QVariant.
    if (!picked.isValid()) co_return std::nullopt;
    co_return picked.toString();
}

QCoro::Task<std::optional<QStringList>> ObjectSwipeActionBloc::chooseRemoval(QString text)
{
    auto *options = new BlockOptionsWidget;
    // Shared between the signal handler and this coroutine, so the storage lasts as long as either
    // of them needs it.
    auto reasons = std::make_shared<std::optional<QStringList>>();
    QObject::connect(options, &BlockOptionsWidget::chosen, options,
                     [options, reasons](const QString &, const QStringList &chosen) {
                         *reasons = chosen;
                         closeDialog(options, true);
                     });
    const std::optional<bool> answer = co_await AlertHelper::showBlockDialogConfirm(m_context, text, options);
    // Covers both an explicit false and an empty optional, so a dismissed dialog counts as a
    // refusal.
    if (answer != true) co_return std::nullopt;
    co_return *reasons;
}

// Writes first and asks afterwards. If A has sortOrder 0 and B has 50, pinning at second 1000
// records [0, 50] and sets both to 1000; on a refusal A returns to 0 and B to 50.
QCoro::Task<> ObjectSwipeActionBloc::toggle(ActionType action, QList<ObjectModelPtr> objects,
                                            std::optional<QString> tag)
{
    if (objects.isEmpty()) co_return;
    const Field field = fieldOf(action);
    const QVariant value = newValueOf(action, tag);
    ObjectService &cache = Registry::instance().objects();
    QList<QVariant> previous;
    for (const auto &o : objects) {
        // The old value must be read before the write below. Entry i of previous belongs to
        // objects[i], and the rollback relies on that pairing.
        previous << field.get(*o);
        field.set(*o, value);
        co_await cache.save(o, true);
    }
    std::weak_ptr<bool> alive = m_alive;
    if (action == ActionType::Pin || action == ActionType::UnPin) objectChanged(action, objects);

    const QString tagValue = value.toString();
    APIResult result = co_await requestOf(action, objects, tagValue);
    if (result.success) {
        for (const auto &o : objects) {
            if (o->objectID.isEmpty()) continue;
            // Looked up again by ID so that the confirmed value reaches the instance now in the
            // cache, even if it is not the one the caller passed. Objects without an ID or no
            // longer cached are skipped.
            ObjectModelPtr held = Registry::instance().objects().get(o->objectID);
            if (!held) continue;
            // A pin is stamped again with the time of the reply: started at second 1000 and
            // confirmed at 1002, the cached order ends as 1002. Other actions store the value that
            // was sent.
            field.set(*held, action == ActionType::Pin ? QVariant(nowSeconds()) : value);
            co_await Registry::instance().objects().save(held, false);
        }
        co_return;
    }
    // Each object takes back its own earlier value.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        field.set(*objects[i], previous[i]);
        co_await Registry::instance().objects().save(objects[i], true);
    }
    // Only pin changes were announced before the request, so only they need a refresh after the
    // rollback.
    if (!alive.expired() && (action == ActionType::Pin || action == ActionType::UnPin))
        objectChanged(ActionType::Refresh, objects);
    showError(result);
}

// Changes the cached object only after the server has accepted, so a refusal needs no rollback. An
// empty ID returns before the loading state starts, which keeps showLoading and stopLoading
// paired.
QCoro::Task<bool> ObjectSwipeActionBloc::doSubscribe(QString objectID, qint64 value)
{
    if (objectID.isEmpty()) co_return false;
    std::weak_ptr<bool> alive = m_alive;
    showLoading();
    const APIResult result = co_await ObjectAPI::instance().subscribeRequest(objectID, value);
    if (result.success) {
        auto &objects = Registry::instance().objects();
        // An object that is not cached just skips the local update; the chat list is still told to
        // refresh.
        if (ObjectModelPtr cached = objects.get(objectID)) {
            cached->subscribe = value;
            co_await objects.save(cached, false);
            if (cached->isChatChannel()) {
                co_await Registry::instance().conversations().removeById(objectID);
                co_await objects.deleteObject(objectID);
            }
        }
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyScreenRefresh, QStringLiteral("SCREEN.CHAT_LIST"));
    } else {
        showError(result);
    }
    if (!alive.expired()) stopLoading();
    co_return result.success;
}

QCoro::Task<> ObjectSwipeActionBloc::bookmark(bool on, QList<ObjectModelPtr> objects)
{
    // Zero means not bookmarked. Otherwise the order is the current time in milliseconds plus 100,
    // so 5000 gives 5100. It is computed once, so the objects and the request carry the same
    // number.
    const qint64 value = on ? Clock::nowMs() + 100 : 0;
    QList<qint64> previous;
    for (const auto &o : objects) {
        previous << o->bookmarkOrder;
        o->bookmarkOrder = value;
        co_await Registry::instance().objects().save(o, true);
    }
    APIResult result = co_await ObjectAPI::instance().setBookmarkRequest(objects, on, value);
    if (result.success) {
        // The stored bookmark list loses the objects only once the server
        // agreed, so a refusal leaves list and values as they were.
        if (!on)
            co_await Registry::instance().objects().removeObjectInObjectList(objects, ObjectService::kBookmarkList);
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyScreenRefresh,
                                                 QStringLiteral("SCREEN.BOOKMARK_LIST"));
        co_return;
    }
    // Puts each old order back by index, relying on previous having been filled in list order.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        objects[i]->bookmarkOrder = previous[i];
        co_await Registry::instance().objects().save(objects[i], true);
    }
    showError(result);
}

// Deletes directly when the list holds only the user's own items, and goes through the reason
// dialog otherwise. The direct path announces the deletion before the request, then either clears
// the cache or, on a refusal, asks for a refresh.
QCoro::Task<bool> ObjectSwipeActionBloc::remove(QList<ObjectModelPtr> objects)
{
    const QString me = Data::user() ? Data::user()->objectID : QString();
    bool report = false;
    // One match is enough to send the whole list down the other path: two own moments and one
    // other person's profile all go to removeWithOptions together.
    for (const auto &o : objects) report = report || isOthersPerson(*o) || isOthersBucket(*o, me);
    if (report) co_return co_await removeWithOptions(std::move(objects));
    std::weak_ptr<bool> alive = m_alive;
    objectChanged(ActionType::Delete, objects);
    const QStringList ids = idsOf(objects);
    const std::optional<QStringList> noTags;
    APIResult result = co_await ObjectAPI::instance().deleteRequest(ids, noTags);
    if (!alive.expired()) closeLongPressedDialog();
    if (result.success) {
        co_await Registry::instance().objects().deleteAll(ids);
        co_return true;
    }
    if (!alive.expired()) objectChanged(ActionType::Refresh, objects);
    showError(result);
    co_return false;
}

// Asks for confirmation and reasons, then sends them with the delete request. Unlike the direct
// path, it announces the deletion only after the server has agreed, so a refusal leaves nothing to
// undo.
QCoro::Task<bool> ObjectSwipeActionBloc::removeWithOptions(QList<ObjectModelPtr> objects)
{
    bool person = false;
    for (const auto &o : objects) person = person || isOthersPerson(*o);
    // A single person in the list selects the contact wording, and the count covers everything:
    // one person and two buckets give the contact text with itemLength 3.
    const QString key =
        person ? QStringLiteral("delete_contact_confirm_text") : QStringLiteral("delete_moment_confirm_text");
    const TransArgs args{{QStringLiteral("itemLength"), QString::number(objects.size())}};
    const QString text = KxLocalization::trans(m_context, key, args);

    std::weak_ptr<bool> alive = m_alive;
    const std::optional<QStringList> reasons = co_await chooseRemoval(text);
    // Must come before closeLongPressedDialog, which acts on a bloc that may have gone while the
    // dialog was open.
    if (alive.expired()) co_return false;
    // Whether something was chosen or not.
    closeLongPressedDialog();
    if (!reasons) co_return false;

    showLoading();
    const QStringList ids = idsOf(objects);
    const std::optional<QStringList> tags = *reasons;
    APIResult result = co_await ObjectAPI::instance().deleteRequest(ids, tags);
    if (result.success) {
        QList<ObjectModelPtr> contacts = Data::contactList();
        for (const auto &o : objects) {
            o->isContact = 0;
            co_await Registry::instance().objects().save(o, false);
            if (o->objectTypeID == ObjectTypes::User)
                contacts.removeIf([&o](const ObjectModelPtr &c) { return c && c->objectID == o->objectID; });
        }
        Data::setContactList(contacts);
        // Announced before deleteAll, so the objects are still in the cache at that point.
        if (!alive.expired()) objectChanged(ActionType::Delete, objects);
        co_await Registry::instance().objects().deleteAll(ids);
    } else {
        const QString error = result.getError();
        showError(result);
        AlertHelper::showError(QStringLiteral("Block error:") + error);
    }
    // Reached on success and on refusal alike, so the loading state started above ends either way,
    // provided the bloc still exists.
    if (!alive.expired()) stopLoading();
    co_return result.success;
}

} // namespace kx
