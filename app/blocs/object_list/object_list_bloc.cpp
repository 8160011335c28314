/*
 * Keeps the rows of one list screen and tells its listeners when they change. Rows come from the
 * cache, from server pages or from bus changes and are gathered in m_loaded; filter() derives the
 * shown rows and groups from it, and notifyChanged() announces them. A change to m_loaded
 * therefore has to be followed by both calls, in that order. The constructor only reads the cache,
 * while initState() starts the server request and the bus listener. One page is requested at a
 * time, and dispose() stops what is still running.
 */
#include "blocs/object_list/object_list_bloc.h"

#include "helpers/data_helper.h"
#include "helpers/string_helper.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"

#include <QPointer>
#include <algorithm>

namespace kx {
namespace {

// Raised by the server-event dispatch when a conversation was made.
const QString kConversationCreatedType = QStringLiteral("f238037d-0b80-45f0-a737-6102e2253f20");

QString screenIdText(SCREEN screen) { return QStringLiteral("SCREEN.") + parseScreenId(screen); }

const QString kMyContacts = QStringLiteral("My contacts");
const QString kBuckets = QStringLiteral("Buckets");

bool contactLess(const ObjectModelPtr &a, const ObjectModelPtr &b) { return a->contactCompareTo(*b) < 0; }

} // namespace

// Looks up both objects in the cache for every comparison. If either is not cached, the two ids
// are compared as text.
void sortIdsAsContacts(QStringList &ids)
{
    ObjectService &cache = Registry::instance().objects();
    std::stable_sort(ids.begin(), ids.end(), [&cache](const QString &a, const QString &b) {
        const ObjectModelPtr oa = cache.get(a);
        const ObjectModelPtr ob = cache.get(b);
        if (!oa || !ob) return a < b;
        return oa->contactCompareTo(*ob) < 0;
    });
}

QString toString(ObjectListEvent event)
{
    // Indexed by the enum's value, so the names must stay in the order of the enum.
    static const char *const names[] = {"Initial", "Loading", "Changed", "ViewTypeChanged"};
    return QStringLiteral("ObjectListEvent.") + QLatin1String(names[int(event)]);
}

// Shows nothing yet: the cached list is read without an event, so the owner can connect before
// calling initState().
ObjectListBloc::ObjectListBloc(SCREEN screen, QObject *parent)
    : QObject(parent)
    , m_screen(screen)
    , m_listName(parseScreenId(screen))
{
    loadLocal(std::nullopt);
}

ObjectListBloc::~ObjectListBloc() { dispose(); }

// No user id, or an empty one, means the list is one's own. With an id set and nobody signed in,
// the list counts as another user's.
bool ObjectListBloc::isOtherUser() const
{
    if (!m_userID || m_userID->isEmpty()) return false;
    return !Data::user() || *m_userID != Data::user()->objectID;
}

// Starts over from the cache. Without a userID the earlier one stays; it has to be set before
// isOtherUser() is asked below.
void ObjectListBloc::loadLocal(const std::optional<QString> &userID)
{
    if (userID) m_userID = userID;
    m_objectList = Registry::instance().objects().getObjectsOfList(m_listName);
    // Another user's list never shows my cached one.
    if (isOtherUser() && m_objectList && m_objectList->userID != *m_userID) m_objectList.reset();
    m_loaded = m_objectList ? m_objectList->getObjectList() : QList<ObjectModelPtr>();
    // The filters are not applied here, so a caller that may have some set must call filter()
    // afterwards, as refreshFromCache() does.
    m_shown = m_loaded;
    m_objectListID = m_objectList ? std::optional<QString>(m_objectList->objectListID) : std::nullopt;
    m_groups = groupObjects(m_objectList ? m_objectList->groups : ObjectList::Groups(), m_shown,
                            m_screen == SCREEN::CONTACT_LIST);
    sort();
    // Counting starts at 0 again, so where pages are asked for by skip, the next one begins at the
    // top.
    m_loadedCount = 0;
    m_allLoaded = false;
    // The cursors over the objects just looked up: each look-up of 10,000 ids counts.
    m_createdBefore = m_objectList ? std::optional<qint64>(ObjectList::oldestCreatedDate(m_loaded)) : std::nullopt;
    m_updatedBefore = m_objectList ? std::optional<qint64>(ObjectList::oldestUpdatedDate(m_loaded)) : std::nullopt;
}

// Raises the cached list first, then lets the server request run alongside instead of waiting for
// it. Call it once per bloc: m_busConnection holds a single connection, the one dispose() cuts.
QCoro::Task<> ObjectListBloc::initState(bool sync, std::optional<QString> userID)
{
    loadLocal(userID);
    // Without a cached list nothing is announced, so an empty list isn't shown before the server
    // has answered.
    if (m_objectListID && !m_objectListID->isEmpty()) notifyChanged(ObjectListEvent::Changed);
    spawn(this, reload(sync));
    ChangeBus &bus = Registry::instance().bus();
    m_busConnection = bus.listen(&ChangeBus::changed, this, [this](const QString &key, const ChangeValue &value) {
        if (key.isEmpty() || std::holds_alternative<std::monostate>(value) || m_disposed) return;
        const auto *text = std::get_if<QString>(&value);
        const auto *objectPtr = std::get_if<std::shared_ptr<ObjectModel>>(&value);
        const ObjectModelPtr object = objectPtr ? *objectPtr : nullptr;
        // Searches the loaded rows, not the shown ones: a row hidden by a filter is still known
        // and must not be added twice.
        auto loaded = [this](const QString &id) {
            return std::any_of(m_loaded.begin(), m_loaded.end(),
                               [&id](const ObjectModelPtr &o) { return o->objectID == id; });
        };
        // Senders may name the list with or without the "SCREEN." prefix; both forms are accepted.
        auto isMine = [this](const QString *t) { return t && (*t == screenIdText(m_screen) || *t == m_listName); };
        if (key == ObjectEventId::KeyScreenRefresh) {
            if (isMine(text)) spawn(this, reload(true));
        } else if (key == ObjectEventId::TypeObjectAddedToList) {
            // The object's list name travels as its "ListName".
            if (object && object->listName.value_or(QString()) == m_listName && !loaded(object->objectID))
                spawn(this, reload(true));
        } else if (key == ObjectEventId::TypeSubObjectCreated) {
            // The parent is this very list, so the object can be added directly, without asking
            // the server.
            if (object && m_objectListID && object->parentID == *m_objectListID && !loaded(object->objectID)) {
                if (object->updatedAt == 0) object->updatedAt = Clock::nowMs();
                m_loaded.append(object);
                // Also puts the appended object in its sorted place, if it passes the filters at
                // all.
                filter();
                notifyChanged(ObjectListEvent::Changed);
            }
        } else if (key == ObjectEventId::TypeObjectDeleted) {
            if (!object) return;
            QList<ObjectModelPtr> contacts = Data::contactList();
            contacts.removeIf([&object](const ObjectModelPtr &c) { return c && c->objectID == object->objectID; });
            Data::setContactList(contacts);
            m_loaded.removeIf([&object](const ObjectModelPtr &o) { return o->objectID == object->objectID; });
            filter();
            notifyChanged(ObjectListEvent::Changed);
        } else if (key == ObjectEventId::KeyListChanged) {
            if (isMine(text)) refreshFromCache();
        } else if (key == kConversationCreatedType) {
            // Any such event re-reads the cache, whichever list this is; no server request is
            // made.
            refreshFromCache();
        } else if (key == ObjectEventId::KeyObjectChanged) {
            if (!object) return;
            if (loaded(object->objectID)) {
                // Other holders may share the loaded object, so it is updated in place rather than
                // replaced. When the bus delivers the same object there is nothing to copy.
                for (const auto &o : m_loaded)
                    if (o->objectID == object->objectID && o != object) o->updateInfo(*object);
            } else if ((object->isChat() && m_screen == SCREEN::CHAT_LIST)
                       || (object->objectTypeID == ObjectTypes::User && m_screen == SCREEN::CONTACT_LIST)
                       || (object->isMomentBucket() && m_screen == SCREEN::MOMENT_LIST)
                       || (object->isChatTemplate() && m_screen == SCREEN::TEMPLATE_LIST)) {
                // An unknown object is added only if its kind belongs on this screen, such as a
                // user on the contact list; others would be strangers here.
                m_loaded.append(object);
            }
            // A new name or tag can change whether the row matches and where it sorts, so both are
            // worked out again.
            filter();
            notifyChanged(ObjectListEvent::Changed);
        }
    });
    co_return;
}

void ObjectListBloc::refreshFromCache()
{
    loadLocal(std::nullopt);
    // loadLocal() leaves all rows shown, so the filters are put back before the change is
    // announced.
    filter();
    notifyChanged(ObjectListEvent::Changed);
}

// Describes the next page from the paging members. Chats and moments go by date, 50 at a time,
// since a skip count would shift when new rows arrive on top; the other lists go by count. With
// 120 contacts loaded the request skips 120, while a chat list asks for rows updated before its
// oldest one.
ObjectListOption ObjectListBloc::pageOption() const
{
    const bool moments = m_screen == SCREEN::MOMENT_LIST;
    const bool chats = m_screen == SCREEN::CHAT_LIST;
    ObjectListOption option;
    option.listName = m_listName;
    option.userID = m_userID;
    option.includeOwner = option.includeParent = option.includeContentConversation = true;
    option.skip = moments || chats ? std::nullopt : std::optional<qint64>(m_loadedCount);
    option.limit = moments || chats ? 50 : 0;
    option.sortByOrder = m_screen != SCREEN::BOOKMARK_LIST && !moments;
    option.sortByBookmark = m_screen == SCREEN::BOOKMARK_LIST;
    option.sortByUpdate = !moments;
    option.sortByCreation = moments;
    option.createdBefore = moments ? m_createdBefore : std::nullopt;
    option.updatedBefore = chats ? m_updatedBefore : std::nullopt;
    return option;
}

// Brings one page: a refresh starts at the top and replaces the rows, otherwise the next page is
// appended.
QCoro::Task<> ObjectListBloc::reload(bool refresh)
{
    if (m_disposed) co_return;
    // One page at a time: a second page would skip past what the first is
    // still bringing. A refresh asked for meanwhile runs once it is back.
    if (m_pageInFlight) {
        // Combined with "or", so a later plain request can't cancel a waiting refresh. A plain
        // request made meanwhile is dropped.
        m_refreshWaiting = m_refreshWaiting || refresh;
        co_return;
    }
    m_pageInFlight = true;
    // Paging state of this request; taken over only when the page arrives.
    const qint64 loadedCountBefore = refresh ? 0 : m_loadedCount;
    ObjectListOption option;
    {
        // pageOption() reads the members, so for a refresh they are cleared just for that call and
        // then put back. Nothing waits in between, so the cleared values are not seen elsewhere.
        const qint64 keepCount = m_loadedCount;
        const auto keepCreated = m_createdBefore;
        const auto keepUpdated = m_updatedBefore;
        if (refresh) {
            m_loadedCount = 0;
            m_createdBefore.reset();
            m_updatedBefore.reset();
        }
        option = pageOption();
        m_loadedCount = keepCount;
        m_createdBefore = keepCreated;
        m_updatedBefore = keepUpdated;
    }
    if (refresh) notifyChanged(ObjectListEvent::Loading);

    QPointer<ObjectListBloc> self(this);
    const ObjectListPtr page = co_await Registry::instance().objects().serverGetObjectsOfList(option);
    // self is tested first, since m_disposed can't be read once the bloc is destroyed.
    if (!self || m_disposed) co_return;
    // Cleared before any event is raised, so that a listener may ask for the next page right away.
    m_pageInFlight = false;

    if (!page) {
        // The shown list, the cursors and the count stay: asking again repeats this page.
        m_pageFailed = KxConnectivity::isOnline();
        // Raised on failure too, as listeners were told of the loading and need to hear that it
        // ended. The failure flag is set only while online, so being offline doesn't count as a
        // failed page.
        notifyChanged(ObjectListEvent::Changed);
    } else {
        m_pageFailed = false;
        // filter() below takes the stored groups from this page, so it has to be in place first.
        m_objectList = page;
        const QList<ObjectModelPtr> objects = page->getObjectList();
        m_createdBefore = ObjectList::oldestCreatedDate(objects);
        m_updatedBefore = ObjectList::oldestUpdatedDate(objects);
        // Cleared only now that the page is here, so the old rows stay visible during the request.
        if (refresh) m_loaded.clear();
        m_objectListID = page->objectListID;
        const qint64 n = page->objectIDs.size();
        // Only an empty page marks the end; a short one does not.
        m_allLoaded = n == 0;
        // Counts the ids the page brought, including rows already loaded, so that skip follows
        // what the server has sent: 40 before and 20 now give 60, even if 5 were known.
        m_loadedCount = loadedCountBefore + n;
        QSet<QString> have;
        for (const auto &o : m_loaded) have.insert(o->objectID);
        for (const ObjectModelPtr &o : objects)
            if (!have.contains(o->objectID)) {
                // Added at once, so an object that occurs twice within the page is also taken only
                // once.
                have.insert(o->objectID);
                m_loaded.append(o);
            }
        filter();
        notifyChanged(ObjectListEvent::Changed);
        if (m_screen == SCREEN::CHAT_LIST) {
            auto conversation = std::make_shared<ConversationModel>();
            conversation->id = m_objectListID.value_or(QString());
            Registry::instance().conversations().notifyConversationChanged(conversation);
        }
    }
    if (m_refreshWaiting) {
        // Reset before the call, or the nested reload would find it still set and run again
        // without end.
        m_refreshWaiting = false;
        co_await reload(true);
    }
}

QCoro::Task<> ObjectListBloc::loadPagingMore()
{
    // Tested before Loading is raised; otherwise a call that does nothing would leave listeners
    // waiting for a Changed event.
    if (m_allLoaded || m_pageInFlight || m_disposed) co_return;
    notifyChanged(ObjectListEvent::Loading);
    co_await reload(false);
}

void ObjectListBloc::onFilterText(const QString &text)
{
    // Trimmed and lowered once here, as matchesText() expects. Text of spaces only becomes empty
    // and lifts the filter.
    m_filterText = text.trimmed().toLower();
    filter();
    notifyChanged(ObjectListEvent::Changed);
}

void ObjectListBloc::onFilterTags(const QStringList &tagIDs)
{
    m_filterTags = tagIDs;
    filter();
    notifyChanged(ObjectListEvent::Changed);
}

void ObjectListBloc::changeViewType(const QString &viewTypeID)
{
    m_viewTypeID = viewTypeID;
    notifyChanged(ObjectListEvent::ViewTypeChanged);
}

// The text must already be lowered. Name and description are tried first; the conversation's title
// and last message are looked up only if those don't match.
bool ObjectListBloc::matchesText(const ObjectModel &object, const QString &text)
{
    if (StringHelper::containsLowered(DataHelper::getDisplayName(object.objectID, object.objectTypeID, object.name),
                                      text))
        return true;
    if (StringHelper::containsLowered(object.description, text)) return true;
    if (object.contentConversationID) {
        if (auto c = Registry::instance().conversations().getById(*object.contentConversationID)) {
            if (StringHelper::containsLowered(c->getTitle(), text)) return true;
            if (c->lastMessage && StringHelper::containsLowered(c->lastMessage->getMessageDescription(), text))
                return true;
        }
    }
    return false;
}

void ObjectListBloc::filter()
{
    // Starts from all loaded rows each time, so loosening a filter brings hidden rows back.
    m_shown = m_loaded;
    if (!m_filterText.isEmpty())
        m_shown.removeIf([this](const ObjectModelPtr &o) { return !matchesText(*o, m_filterText); });
    if (!m_filterTags.isEmpty())
        m_shown.removeIf([this](const ObjectModelPtr &o) { return !m_filterTags.contains(o->tag); });
    m_groups = groupObjects(m_objectList ? m_objectList->groups : ObjectList::Groups(), m_shown,
                            m_screen == SCREEN::CONTACT_LIST);
    sort();
}

// Keeps the shown ids of each stored group and collects the rest in a last group. Stored A [1, 2,
// 2] and B [2, 9] with 1, 2, 3 shown give A [1, 2], B [2] and a last group [3]: an id may be in
// two groups but once in each, and 9 is left out because it is not shown.
ObjectList::Groups ObjectListBloc::groupObjects(const ObjectList::Groups &stored, const QList<ObjectModelPtr> &shown,
                                                bool contactList)
{
    if (stored.isEmpty()) return {};
    // Each shown id with the last group (counted from 1) that kept it; 0: none yet.
    QHash<QString, int> keptBy;
    keptBy.reserve(shown.size());
    for (const auto &o : shown) keptBy.insert(o->objectID, 0);
    ObjectList::Groups out;
    int group = 0;
    qsizetype grouped = 0;
    for (const auto &[name, ids] : stored) {
        ++group;
        QStringList kept;
        for (const QString &id : ids) {
            const auto it = keptBy.find(id);
            // Skips ids that are not shown and repeats within this group. An id kept by an earlier
            // group has a smaller number and passes.
            if (it == keptBy.end() || *it == group) continue;
            // Counted the first time only, so that the total can be compared with the number of
            // shown ids below.
            if (*it == 0) ++grouped;
            *it = group;
            kept << id;
        }
        if (contactList) sortIdsAsContacts(kept);
        if (kept.isEmpty()) continue;
        out.append({name, kept});
    }
    // Every shown id in a group: nothing is left over to look for.
    if (grouped == keptBy.size()) return out;
    QList<ObjectModelPtr> rest;
    for (const auto &o : shown)
        if (keptBy.value(o->objectID) == 0) rest << o;
    if (rest.isEmpty()) return out;
    if (contactList) std::stable_sort(rest.begin(), rest.end(), contactLess);
    QStringList restIds;
    for (const auto &o : rest) restIds << o->objectID;
    out.append({contactList ? kMyContacts : kBuckets, restIds});
    return out;
}

// Orders only the shown rows; m_loaded keeps the order of arrival. Screens without an order of
// their own use sortCompareTo, and equal rows keep their places.
void ObjectListBloc::sort()
{
    if (m_shown.isEmpty()) return;
    int (ObjectModel::*compare)(const ObjectModel &) const = &ObjectModel::sortCompareTo;
    if (m_screen == SCREEN::CONTACT_LIST) compare = &ObjectModel::contactCompareTo;
    if (m_screen == SCREEN::MOMENT_LIST) compare = &ObjectModel::momentCompareTo;
    if (m_screen == SCREEN::BOOKMARK_LIST) compare = &ObjectModel::bookmarkCompareTo;
    std::stable_sort(m_shown.begin(), m_shown.end(),
                     [compare](const ObjectModelPtr &a, const ObjectModelPtr &b) { return ((*a).*compare)(*b) < 0; });
}

void ObjectListBloc::notifyChanged(ObjectListEvent event)
{
    if (m_events.isClosed()) return;
    // An exception from a listener is logged and goes no further, so the caller, for instance a
    // reload in progress, can finish its work.
    try {
        m_events.add(event);
        Q_EMIT eventRaised(event);
        if (m_screen == SCREEN::CHAT_LIST)
            Registry::instance().bus().notifyChanged(ObjectEventId::KeyChatListChanged, QStringLiteral("CHAT_LIST"));
    } catch (const std::exception &e) {
        qWarning().noquote() << "ObjectListBloc(" + screenIdText(m_screen) + ").notifyChanged(): ERROR: " + e.what();
    }
}

// Brings the list in line after a row action has been carried out on the given objects.
void ObjectListBloc::objectChanged(ActionType action, const QList<ObjectModelPtr> &objects)
{
    QSet<QString> ids;
    for (const auto &o : objects) ids.insert(o->objectID);
    switch (action) {
    case ActionType::Delete:
        // The rows disappear at once, without waiting for the stored list to be changed.
        m_loaded.removeIf([&ids](const ObjectModelPtr &o) { return ids.contains(o->objectID); });
        filter();
        spawn(this, Registry::instance().objects().removeObjectInObjectList(objects, m_listName));
        notifyChanged(ObjectListEvent::Changed);
        break;
    case ActionType::BookmarkOff:
    case ActionType::BookmarkOn:
        spawn(this, Registry::instance().objects().setBookmarkObject(objects, action == ActionType::BookmarkOn));
        // On the bookmark screen losing the bookmark means leaving the list, so it is read again;
        // elsewhere the row stays.
        if (action == ActionType::BookmarkOff && m_screen == SCREEN::BOOKMARK_LIST) {
            loadLocal(std::nullopt);
            filter();
        }
        notifyChanged(ObjectListEvent::Changed);
        break;
    case ActionType::Pin:
    case ActionType::UnPin: refreshFromCache(); break;
    default: {
        ChangeBus &bus = Registry::instance().bus();
        for (const auto &given : objects)
            for (const auto &o : m_loaded)
                if (o->objectID == given->objectID) {
                    // The given object may be the loaded one itself, in which case there is
                    // nothing to copy.
                    if (o != given) o->updateInfo(*given);
                    // Tells other lists holding this object. This bloc's own listener handles the
                    // same key and filters again, which is not done here.
                    bus.notifyChanged(ObjectEventId::KeyObjectChanged, o);
                }
        notifyChanged(ObjectListEvent::Changed);
    }
    }
}

void ObjectListBloc::dispose()
{
    if (m_disposed) return;
    // Set first, so that a request returning later stops at its check. The destructor calls
    // dispose() too, hence the early return on a second call.
    m_disposed = true;
    m_events.close();
    disconnect(m_busConnection);
}

} // namespace kx
