/*
 * Feeds the links page from tabs held in memory, which are filled from the object cache or from
 * server pages. Page events and changes heard on the bus end in the handlers set up in the
 * constructor, which update the current tab and emit a state. m_currentScreen picks the tab and
 * m_screenId is its list name, so the two must change together. A loaded state is made by sorting
 * and filtering the tab's objects, then grouping what is left. Code that has waited must check
 * that the bloc still lives before it touches members.
 */
#include "blocs/object_list/links_bloc.h"

#include "blocs/object_list/object_list_bloc.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/clock.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"

#include <algorithm>

namespace kx {
namespace {

// The same key is written out again in object_list_bloc.cpp, so the two must change together.
const QString kTypeConversationCreated = QStringLiteral("f238037d-0b80-45f0-a737-6102e2253f20");
const QString kContacts = QStringLiteral("Contacts");
const QString kOthers = QStringLiteral("Others");

// Read in both directions, by mapTabToScreen and labelOf. The contact list is missing because it
// is the fallback of both. getTabs repeats these labels as literals, so a label changed in one
// place only would open the contact list.
const std::pair<SCREEN, const char *> kNamedTabs[] = {
    {SCREEN::TUNNEL_LIST, "Tunnels"},      {SCREEN::APP_CONNECTS, "Connected applications"}, {SCREEN::FILES, "Files"},
    {SCREEN::SHARED_ITEM, "Shared by me"}, {SCREEN::SHARED_WITH_ME, "Shared with me"},
};

// Key of the synced mark in Data::syncedStatus(): fetchServerData sets it and the tab change reads
// it, so both must build it the same way.
QString screenText(SCREEN screen) { return QStringLiteral("SCREEN.") + parseScreenId(screen); }

} // namespace

bool ObjectListState::operator==(const ObjectListState &other) const
{
    if (kind != other.kind) return false;
    if (kind != Kind::Loaded) return true;
    // Objects compare by pointer, so one updated in place looks unchanged here; the timestamp
    // still tells apart two states built at different times.
    return objectListID == other.objectListID && groups == other.groups && objects == other.objects
           && hasMore == other.hasMore && viewTypeID == other.viewTypeID && timestamp == other.timestamp;
}

// The paging fields keep their defaults (hasMore true, loadedCount 0, no dates), so a tab rebuilt
// this way pages from the beginning again. A null list gives an empty tab that only knows its
// screen.
LinkTabView LinkTabView::fromObjectList(SCREEN screen, const ObjectList *list)
{
    LinkTabView tab;
    tab.screen = screen;
    if (list) {
        tab.listName = list->listName;
        tab.groups = list->groups;
        tab.objectIDs = list->objectIDs;
        tab.userID = list->userID;
        tab.objectListID = list->objectListID;
    }
    return tab;
}

// The sort is stable: objects that compare equal keep their stored order, so rows don't jump
// between two rebuilds. Entries must not be null, as the comparison dereferences them.
QList<ObjectModelPtr> LinkTabView::sortObjectList(SCREEN screen, QList<ObjectModelPtr> objects)
{
    auto compare = screen == SCREEN::CONTACT_LIST ? &ObjectModel::contactCompareTo : &ObjectModel::sortCompareTo;
    std::stable_sort(objects.begin(), objects.end(),
                     [compare](const ObjectModelPtr &a, const ObjectModelPtr &b) { return ((*a).*compare)(*b) < 0; });
    return objects;
}

// An object has to pass both filters. An unset or empty text or tag list means no filter, not
// "matches nothing".
QList<ObjectModelPtr> LinkTabView::filter(const std::optional<QStringList> &tagIDs,
                                          const std::optional<QString> &text) const
{
    QList<ObjectModelPtr> out = sortObjectList(screen, getObjectList());
    if (text && !text->isEmpty()) {
        // matchesText expects lowered text, so it is lowered once here instead of per object.
        const QString lower = text->toLower();
        out.removeIf([&lower](const ObjectModelPtr &o) { return !ObjectListBloc::matchesText(*o, lower); });
    }
    if (tagIDs && !tagIDs->isEmpty())
        out.removeIf([&tagIDs](const ObjectModelPtr &o) { return !tagIDs->contains(o->tag); });
    return out;
}

// Spreads the given objects over this tab's stored groups. With groups A [1, 2] and B [2, 5] and
// the objects 2, 3, the result is A [2], B [2], Others [3]: an id may stand in several groups, and
// a group with nothing left is dropped. forceCheckContact applies the stored groups on a tab other
// than the contact list too.
ObjectList::Groups LinkTabView::reInitObjectGroup(const QList<ObjectModelPtr> &objects, bool forceCheckContact) const
{
    QStringList ids;
    for (const auto &o : objects) ids << o->objectID;
    // A named tab is one group under its own label, present even when no object is left, unlike
    // the groups further down.
    if (screen != SCREEN::CONTACT_LIST && !forceCheckContact) return {{LinksBloc::labelOf(screen), ids}};
    if (groups.isEmpty()) {
        if (screen == SCREEN::CONTACT_LIST && !ids.isEmpty()) return {{kContacts, ids}};
        return {};
    }
    ObjectList::Groups out;
    QSet<QString> assigned;
    for (const auto &[name, held] : groups) {
        QStringList kept;
        for (const QString &id : ids)
            if (held.contains(id)) kept << id;
        sortIdsAsContacts(kept);
        if (kept.isEmpty()) continue;
        // Remembered across the groups, so that an id held by one of them doesn't turn up under
        // "Others" as well.
        for (const QString &id : kept) assigned.insert(id);
        out.append({name, kept});
    }
    QStringList rest;
    for (const QString &id : ids)
        if (!assigned.contains(id)) rest << id;
    if (!rest.isEmpty()) {
        sortIdsAsContacts(rest);
        out.append({kOthers, rest});
    }
    return out;
}

// Contact tabs carry the names of the user's groups, which no table can list, so a label not found
// means the contact list.
SCREEN LinksBloc::mapTabToScreen(const QString &label)
{
    for (const auto &[screen, name] : kNamedTabs)
        if (label == QLatin1String(name)) return screen;
    return SCREEN::CONTACT_LIST;
}

QString LinksBloc::labelOf(SCREEN screen)
{
    for (const auto &[s, name] : kNamedTabs)
        if (s == screen) return QString::fromLatin1(name);
    return kContacts;
}

// Fills the tabs from the cache, then connects the bus and registers the handlers. No state is
// emitted and no server is asked here; the bloc stays Initial until an event arrives.
LinksBloc::LinksBloc(QObject *parent)
    : QObject(parent)
    , Bloc(ObjectListState::of(ObjectListState::Kind::Initial))
    , m_viewTypeID(kListViewTypeID)
{
    // The contact list comes last on purpose or not, it matters: getTabObjectList writes by name
    // in this order, so a contact group named "Files" would replace the entry of the files tab.
    for (SCREEN screen : {SCREEN::TUNNEL_LIST, SCREEN::APP_CONNECTS, SCREEN::FILES, SCREEN::SHARED_ITEM,
                          SCREEN::SHARED_WITH_ME, SCREEN::CONTACT_LIST}) {
        const ObjectListPtr list = Registry::instance().objects().getObjectsOfList(parseScreenId(screen));
        m_tabs.emplace_back(screen, LinkTabView::fromObjectList(screen, list.get()));
    }
    m_busConnection = Registry::instance().bus().listen(
        &ChangeBus::changed, this, [this](const QString &key, const ChangeValue &value) {
            if (key.isEmpty() || std::holds_alternative<std::monostate>(value) || isClosed()) return;
            // The value is a variant. For a key that carries text, object stays null, which is why
            // the branches below test it.
            const auto *objectPtr = std::get_if<std::shared_ptr<ObjectModel>>(&value);
            const ObjectModelPtr object = objectPtr ? *objectPtr : nullptr;
            // Points into m_tabs and is good for this call only: a tab added later can move the
            // vector's elements.
            LinkTabView *current = nullptr;
            for (auto &[screen, t] : m_tabs)
                if (screen == m_currentScreen) current = &t;
            if (key == ObjectEventId::TypeObjectAddedToList) {
                // Asks the server only if the current tab lacks the object; an id it already holds
                // needs no fetch.
                if (object && object->listName.value_or(QString()) == m_screenId
                    && (!current || !current->any(object->objectID)))
                    add(FetchObjectListEvent{{}, true});
            } else if (key == ObjectEventId::TypeSubObjectCreated) {
                if (object && current && object->parentID == current->objectListID && !current->any(object->objectID)) {
                    // An update time of 0 means none was set, so the object gets the present time
                    // before the tab is rebuilt and sorted.
                    if (object->updatedAt == 0) object->updatedAt = Clock::nowMs();
                    current->objectIDs.append(object->objectID);
                    // Saved before localFetch, which later rebuilds the tab from the stored list
                    // and would otherwise lose the new id. The copy is a plain ObjectList: it
                    // leaves out the paging fields and stays unchanged while the save runs.
                    spawn(this, Registry::instance().objects().saveObjectList(std::make_shared<ObjectList>(*current)));
                    localFetch();
                }
            } else if (key == ObjectEventId::TypeObjectDeleted) {
                if (!object) return;
                // The shared contact list is cleaned whichever tab is open; of the tabs, only the
                // current one is edited here.
                QList<ObjectModelPtr> contacts = Data::contactList();
                contacts.removeIf([&object](const ObjectModelPtr &c) { return c && c->objectID == object->objectID; });
                Data::setContactList(contacts);
                if (current) {
                    current->objectIDs.removeAll(object->objectID);
                    spawn(this, Registry::instance().objects().saveObjectList(std::make_shared<ObjectList>(*current)));
                    localFetch();
                }
            } else if (key == ObjectEventId::KeyListChanged) {
                if (const auto *text = std::get_if<QString>(&value); text && *text == m_screenId) localFetch();
            } else if (key == kTypeConversationCreated) {
                add(FetchObjectListEvent{{}, true});
            }
        });

    // Fetches: debounced, then the latest only.
    on<FetchObjectListEvent>([this](const FetchObjectListEvent &e, Emit out) -> QCoro::Task<> {
        const bool refresh = e.refresh; // the event is gone after the first wait
        // Numbers the request. If a second event comes during the wait, the counter goes from 1 to
        // 2, and the first one wakes to find 2 instead of its own 1 and stops. Local and server
        // fetches share this counter, so either replaces the other.
        const int mine = ++*m_fetchGeneration;
        std::weak_ptr<int> generation = m_fetchGeneration;
        const bool passed = co_await delay(std::chrono::milliseconds(kDebounceMs), this);
        if (!passed) co_return;
        // Holds the counter weakly, so it can be called after the bloc is gone and then answers
        // false. fetchServerData calls it again once the reply is in.
        const std::function<bool()> current = [generation, mine] {
            auto g = generation.lock();
            return g && *g == mine;
        };
        if (!current()) co_return;
        if (refresh) {
            co_await fetchServerData(true, current, out);
        } else {
            out(fetchLocalData());
        }
    });
    on<FetchMoreObjectListEvent>([this](const FetchMoreObjectListEvent &, Emit out) -> QCoro::Task<> {
        // A counter of its own: asking for more does not cancel a running fetch, nor the other way
        // round.
        const int mine = ++*m_moreGeneration;
        std::weak_ptr<int> generation = m_moreGeneration;
        const bool passed = co_await delay(std::chrono::milliseconds(kDebounceMs), this);
        if (!passed) co_return;
        const std::function<bool()> current = [generation, mine] {
            auto g = generation.lock();
            return g && *g == mine;
        };
        if (!current()) co_return;
        // Looked up after the wait, since the tab may have changed meanwhile.
        const LinkTabView *t = tab(m_currentScreen);
        if (t && t->hasMore) co_await fetchServerData(false, current, out);
    });
    // Both filters are replaced at once, so an event with only a text clears the tags. The tab
    // itself is not fetched again.
    onSync<FilterObjectListEvent>([this](const FilterObjectListEvent &e, Emit out) {
        m_filterText = e.text;
        m_filterTagIDs = e.tagIDs;
        out(loadedState());
    });
    onSync<ChangeViewTypeObjectListEvent>([this](const ChangeViewTypeObjectListEvent &e, Emit out) {
        m_viewTypeID = e.viewTypeID;
        out(loadedState());
    });
    on<SwipeActionObjectListEvent>([this](const SwipeActionObjectListEvent &e, Emit out) -> QCoro::Task<> {
        out(ObjectListState::of(ObjectListState::Kind::Loading));
        // The action may outlast the bloc, so its life is checked before state() is read.
        std::weak_ptr<bool> alive = lifetime();
        co_await swipeAction(e.context, e.action, e.objects, e.object);
        if (alive.expired()) co_return;
        // Ends the Loading state only if nothing else has done so; a list shown by the action's
        // own refresh stays.
        if (state().kind == ObjectListState::Kind::Loading) out(ObjectListState::of(ObjectListState::Kind::Empty));
    });
    on<ChangeTabObjectListEvent>([this](const ChangeTabObjectListEvent &e, Emit out) -> QCoro::Task<> {
        m_tabLabel = e.tabLabel;
        const SCREEN chosen = mapTabToScreen(m_tabLabel);
        const bool synced = Data::syncedStatus().value(screenText(chosen));
        // Two contact groups map to the same screen, so switching between them changes only the
        // label: a Tab state is enough and the loaded objects stay.
        if (chosen == m_currentScreen && synced) {
            ObjectListState s = ObjectListState::of(ObjectListState::Kind::Tab);
            s.tabLabel = m_tabLabel;
            out(s);
            co_return;
        }
        // Set before anything is fetched, because fetchServerData and fetchLocalData read the
        // screen and list name from these members.
        m_currentScreen = chosen;
        m_screenId = parseScreenId(chosen);
        if (chosen == SCREEN::FILES) {
            out(ObjectListState::of(ObjectListState::Kind::Empty));
            co_return;
        }
        if (!synced) {
            const std::function<bool()> always = [] { return true; };
            co_await fetchServerData(true, always, out);
            co_return;
        }
        if (!tab(chosen)) {
            out(fetchLocalData());
            co_return;
        }
        out(loadedState());
    });
}

LinksBloc::~LinksBloc() { closeBloc(); }

void LinksBloc::closeBloc()
{
    // Cut off first, so that no bus change can add an event to a bloc being closed. Disconnecting
    // a connection that is already gone does no harm.
    disconnect(m_busConnection);
    close();
}

const LinkTabView *LinksBloc::tab(SCREEN screen) const
{
    for (const auto &[s, t] : m_tabs)
        if (s == screen) return &t;
    return nullptr;
}

// Adds an empty tab if there is none. That can move the vector's elements, so references from
// earlier calls must not be used afterwards.
LinkTabView &LinksBloc::tabOf(SCREEN screen)
{
    for (auto &[s, t] : m_tabs)
        if (s == screen) return t;
    m_tabs.emplace_back(screen, LinkTabView::fromObjectList(screen, nullptr));
    return m_tabs.back().second;
}

// Goes through the event queue rather than fetching directly, so a burst of bus changes ends in
// one rebuild.
void LinksBloc::localFetch() { add(FetchObjectListEvent{{}, false}); }

// Emits no state, and a list missing from the cache leaves the tab as it was. A list that is found
// also resets the tab's paging.
void LinksBloc::reloadContactTabFromCache()
{
    const ObjectListPtr list = Registry::instance().objects().getObjectsOfList(parseScreenId(SCREEN::CONTACT_LIST));
    if (list) tabOf(SCREEN::CONTACT_LIST) = LinkTabView::fromObjectList(SCREEN::CONTACT_LIST, list.get());
}

// Loads one page into the tab that is current at the call. A refresh replaces the tab's content,
// otherwise the page is added to it.
QCoro::Task<> LinksBloc::fetchServerData(bool refresh, std::function<bool()> current, Emit out)
{
    out(ObjectListState::of(ObjectListState::Kind::Loading));
    // Kept in a local because the user may switch tabs during the request, and the page belongs to
    // the tab that asked.
    const SCREEN screen = m_currentScreen;
    LinkTabView &before = tabOf(screen);
    if (refresh) {
        before.loadedCount = 0;
        before.hasMore = true;
        before.createdBefore.reset();
        before.updatedBefore.reset();
    }
    ObjectListOption option;
    option.listName = parseScreenId(screen);
    option.includeOwner = option.includeParent = option.includeContentConversation = true;
    option.skip = before.loadedCount;
    option.limit = 0;
    option.sortByOrder = true;
    option.sortByUpdate = true;
    std::weak_ptr<bool> alive = lifetime();
    const ObjectListPtr page = co_await Registry::instance().objects().serverGetObjectsOfList(option);
    if (alive.expired() || !current()) co_return;
    // Looked up again: during the wait the tab may have been rebuilt or moved, so the earlier
    // reference is no longer good.
    LinkTabView &t = tabOf(screen);
    if (!page) {
        // Not synced: the next visit asks again.
        t.hasMore = false;
        out(ObjectListState::of(ObjectListState::Kind::Empty));
        co_return;
    }
    Data::syncedStatus()[screenText(screen)] = true;
    const qint64 oldestCreated = page->getLatestObjectCreatedDate();
    const qint64 oldestUpdated = page->getLatestObjectUpdatedDate();
    bool hasMore = !page->objectIDs.isEmpty();
    // A page with the same two dates as the one before counts as a repeat and ends the paging.
    // After a refresh the dates are unset and an unset date equals none, so a first page can't be
    // taken for a repeat.
    if (t.createdBefore == oldestCreated && t.updatedBefore == oldestUpdated) hasMore = false;
    // Read before the tab is replaced, which sets its count to 0. With 40 loaded, a further page
    // of 20 gives 60, while a refresh gives 20.
    const qint64 count = refresh ? 0 : t.loadedCount;
    if (refresh)
        t = LinkTabView::fromObjectList(screen, page.get());
    else
        t.addMore(*page);
    // The paging fields are set after the replacement, which would otherwise overwrite them with
    // defaults.
    t.hasMore = hasMore;
    t.loadedCount = count + page->objectIDs.size();
    t.createdBefore = oldestCreated;
    t.updatedBefore = oldestUpdated;
    out(loadedState(page->objectListID));
}

// Replaces the current tab by the stored list and thereby resets its paging: the next request for
// more starts at skip 0.
ObjectListState LinksBloc::fetchLocalData()
{
    const ObjectListPtr list = Registry::instance().objects().getObjectsOfList(m_screenId);
    tabOf(m_currentScreen) = LinkTabView::fromObjectList(m_currentScreen, list.get());
    return loadedState(list ? list->objectListID : QString());
}

ObjectListState LinksBloc::loadedState(std::optional<QString> objectListID) const
{
    ObjectListState s = ObjectListState::of(ObjectListState::Kind::Loaded);
    if (const LinkTabView *t = tab(m_currentScreen)) {
        s.objects = t->filter(m_filterTagIDs, m_filterText);
        // Groups the filtered objects, not the tab's ids, so that groups and objects in one state
        // agree.
        s.groups = t->reInitObjectGroup(s.objects);
        s.hasMore = t->hasMore;
        s.objectListID = objectListID.value_or(t->objectListID);
    } else {
        s.objectListID = objectListID.value_or(QString());
    }
    s.timestamp = Clock::nowMs();
    s.viewTypeID = m_viewTypeID;
    return s;
}

QStringList LinksBloc::getTabs() const
{
    QStringList labels;
    if (const LinkTabView *contacts = tab(SCREEN::CONTACT_LIST)) {
        for (const auto &[name, ids] : contacts->groups) labels << name;
        if (labels.isEmpty() && !contacts->objectIDs.isEmpty()) labels << kContacts;
    }
    std::sort(labels.begin(), labels.end());
    const qsizetype groups = labels.indexOf(QStringLiteral("Groups"));
    const qsizetype subAccounts = labels.indexOf(QStringLiteral("Sub Accounts"));
    // Puts "Sub Accounts" directly before "Groups": Friends, Groups, Others, Sub Accounts becomes
    // Friends, Sub Accounts, Groups, Others.
    if (groups >= 0 && subAccounts > groups) labels.move(subAccounts, groups);
    const auto &settings = Data::userSettings();
    if (settings && settings->accountFunctions.tunnel) labels << QStringLiteral("Tunnels");
    labels << QStringLiteral("Connected applications") << QStringLiteral("Files") << QStringLiteral("Shared by me")
           << QStringLiteral("Shared with me");
    return labels;
}

// Gives the stored group names without regard to the filters, so a name may appear here that has
// no objects in getSubTabObjectList.
QStringList LinksBloc::getSubTabs(const QString &label) const
{
    QStringList out;
    if (const LinkTabView *t = tab(mapTabToScreen(label)))
        for (const auto &[name, ids] : t->groups) out << name;
    return out;
}

namespace {

// Each id's cached object, or an empty one in its place.
QList<ObjectModelPtr> cachedOrEmpty(const QStringList &ids)
{
    QList<ObjectModelPtr> objects;
    for (const QString &id : ids) {
        ObjectModelPtr o = Registry::instance().objects().get(id);
        objects << (o ? o : ObjectModel::empty(id));
    }
    return objects;
}

} // namespace

// Takes the groups from the label's tab but the objects from the current one, so the current tab's
// rows can be shown by contact group. Empty if either tab is missing.
std::map<QString, QList<ObjectModelPtr>> LinksBloc::getSubTabObjectList(const QString &label) const
{
    std::map<QString, QList<ObjectModelPtr>> out;
    const LinkTabView *grouping = tab(mapTabToScreen(label));
    const LinkTabView *current = tab(m_currentScreen);
    if (!grouping || !current) return out;
    for (const auto &[name, ids] : grouping->reInitObjectGroup(current->filter(m_filterTagIDs, m_filterText), true)) {
        out[name] = cachedOrEmpty(ids);
    }
    return out;
}

std::map<QString, QList<ObjectModelPtr>> LinksBloc::getTabObjectList() const
{
    std::map<QString, QList<ObjectModelPtr>> out;
    for (const auto &[screen, t] : m_tabs) {
        for (const auto &[name, ids] : t.reInitObjectGroup(t.filter(m_filterTagIDs, m_filterText))) {
            out[name] = cachedOrEmpty(ids);
        }
    }
    return out;
}

void LinksBloc::objectChanged(ActionType action, const QList<ObjectModelPtr> &objects)
{
    if (action == ActionType::Delete) {
        auto list = objects;
        auto name = m_screenId;
        // List and name are passed as parameters, not captured: the lambda is gone after this
        // statement, while parameters live on in the coroutine. The name is a copy, so a tab
        // switch can't redirect the removal.
        spawn(this, [](QPointer<LinksBloc> self, QList<ObjectModelPtr> gone, QString listName) -> QCoro::Task<> {
            co_await Registry::instance().objects().removeObjectInObjectList(gone, listName);
            // The refetch reads the stored list, so it waits for the removal; the pointer is null
            // if the bloc was destroyed meanwhile.
            if (self) self->localFetch();
        }(this, list, name));
        return;
    }
    if (action == ActionType::BookmarkOn || action == ActionType::BookmarkOff) {
        spawn(this, Registry::instance().objects().setBookmarkObject(objects, action == ActionType::BookmarkOn));
        return;
    }
    localFetch();
}

} // namespace kx
