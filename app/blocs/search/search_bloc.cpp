/*
 * Runs the object search: a new search shows its cached groups at once, then asks the server, and
 * paging adds to the result. Each request takes a ticket, and its answer counts only while that
 * ticket is current; an overtaken one comes back as an Initial state, which the handlers drop. The
 * groups, loaded ids and total are shared by a search and its pages: an answer to skip 0 resets
 * them, a later page extends them. Answered objects go into the shared cache before the groups are
 * built, since the groups look them up there.
 */
#include "blocs/search/search_bloc.h"

#include "config/config.h"
#include "helpers/utils.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_list.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "providers/api/general_api.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/application_service.h"
#include "services/message_service.h"
#include "services/object_service.h"

#include <vector>

namespace kx {
namespace {

const QString kSearchExtraGroup = QStringLiteral("Buckets");
const QString kSearchSavedFlag = QStringLiteral("SyncedSavedSearches");
constexpr const char *kSearchTypeSavedSearch = "949d62ed-e406-477f-ad26-9e5797cffcee";

// The objects of an answer's map that parse; a broken entry is skipped.
std::vector<ObjectModelPtr> searchParsedObjects(const Json *map)
{
    std::vector<ObjectModelPtr> out;
    if (!map || !map->is_object()) return out;
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (!it->is_object()) continue;
        try {
            ObjectModelPtr o = ObjectModel::fromJson(*it);
            if (o && !o->objectID.isEmpty()) out.push_back(std::move(o));
        } catch (...) {
            Utils::logWarning(QStringLiteral("SearchBloc: an object of the answer is not readable"));
        }
    }
    return out;
}

QStringList searchIdList(const Json &group)
{
    QStringList out;
    const Json *ids = json::find(group, "ObjectIDs");
    if (!ids || !ids->is_array()) return out;
    for (const Json &id : *ids)
        if (id.is_string()) out << QString::fromStdString(id.get<std::string>()).toLower();
    return out;
}

} // namespace

// --- groups and states ---

const QList<ObjectModelPtr> *SearchGroups::find(const QString &name) const
{
    for (const Group &g : groups)
        if (g.first == name) return &g.second;
    return nullptr;
}

// Appends an empty group when the name is new, which keeps the groups in order of first use. The
// returned reference must not be held across the adding of another group, since the list may move
// its elements.
QList<ObjectModelPtr> &SearchGroups::operator[](const QString &name)
{
    for (Group &g : groups)
        if (g.first == name) return g.second;
    groups.append({name, {}});
    return groups.last().second;
}

QStringList SearchGroups::names() const
{
    QStringList out;
    for (const Group &g : groups) out << g.first;
    return out;
}

SearchState SearchState::loading(bool firstPage)
{
    SearchState s;
    s.kind = Kind::Loading;
    s.firstPage = firstPage;
    return s;
}

// The serial makes two results unequal even when they hold the same groups and fall in the same
// millisecond.
bool SearchState::operator==(const SearchState &other) const
{
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::Initial: return true;
    case Kind::Loading: return firstPage == other.firstPage;
    case Kind::Result: return groups == other.groups && createdAt == other.createdAt && serial == other.serial;
    }
    return false;
}

// What one request belongs to: the search (and, for a page, the page) that
// was current when it started.
struct SearchBloc::Ticket {
    int searchEpoch = 0;
    int pageEpoch = 0;
    bool page = false;
};

// --- the holder ---

QString SearchBloc::searchListName(const SearchOption &option)
{
    // Absent domains become the word null: domains a and b with an empty query give SEARCH_a_b_,
    // and absent domains with the query x give SEARCH_null_x.
    const QString domains = option.domains ? option.domains->join(QLatin1Char('_')) : QStringLiteral("null");
    return QStringLiteral("SEARCH_") + domains + QLatin1Char('_') + option.query;
}

SearchBloc::SearchBloc(QObject *parent)
    : QObject(parent)
    , Bloc(SearchState::initial())
    , m_option(std::make_shared<SearchOption>())
{
    on<InitialSearchEvent>([this](const InitialSearchEvent &e, Emit out) -> QCoro::Task<> {
        m_option = std::make_shared<SearchOption>(e.query);
        m_bounds.reset();
        m_skip = 0;
        m_ended = false;
        // Taken before the saved search is loaded, so a search that starts during that wait
        // outdates this one and its answer is dropped.
        const auto ticket = newTicket(false);
        showCachedResult(out);
        out(SearchState::loading(false));
        std::weak_ptr<bool> alive = lifetime();
        co_await loadSavedSearch();
        if (alive.expired()) co_return;
        SearchState result = co_await runRequest(ticket);
        // runRequest answers with an Initial state when it was overtaken or the bloc closed;
        // emitting that would replace the newer search's state.
        if (alive.expired() || result.kind != SearchState::Kind::Result) co_return;
        out(std::move(result));
    });
    on<RequestSearchEvent>([this](const RequestSearchEvent &e, Emit out) -> QCoro::Task<> {
        // The event is gone after the first wait.
        std::shared_ptr<SearchOption> option = e.option ? e.option : std::make_shared<SearchOption>();
        const std::optional<map::LatLngBounds> bounds = e.bounds;
        // Each event raises the shared counter, and after the delay only the one holding the
        // latest number goes on. Three quick events get 1, 2 and 3, and only 3 starts a search.
        const int mine = ++*m_searchDebounce;
        std::weak_ptr<int> debounce = m_searchDebounce;
        const bool passed = co_await delay(std::chrono::milliseconds(kDebounceMs), this);
        if (!passed) co_return;
        // The counter is tested first because it expires with the holder; isClosed() would
        // otherwise read a destroyed object.
        if (auto d = debounce.lock(); !d || *d != mine || isClosed()) co_return;
        // The option, the bounds and the paging state change only after the debounce, so an event
        // that is passed over leaves the running search untouched.
        m_skip = 0;
        m_ended = false;
        m_option = std::move(option);
        m_bounds = bounds;
        const auto ticket = newTicket(false);
        Registry::instance().applicationService().setSearchOption(*m_option);
        showCachedResult(out);
        out(SearchState::loading(true));
        std::weak_ptr<bool> alive = lifetime();
        SearchState result = co_await runRequest(ticket);
        if (alive.expired() || isClosed() || result.kind != SearchState::Kind::Result) co_return;
        add(ReturnResultEvent{{}, std::move(result)});
    });
    on<RequestPagingEvent>([this](const RequestPagingEvent &, Emit out) -> QCoro::Task<> {
        const int mine = ++*m_pageDebounce;
        std::weak_ptr<int> debounce = m_pageDebounce;
        const bool passed = co_await delay(std::chrono::milliseconds(kDebounceMs), this);
        if (!passed) co_return;
        if (auto d = debounce.lock(); !d || *d != mine || isClosed()) co_return;
        if (m_ended) co_return;
        // The offset is the number of distinct grouped ids loaded so far: with 20 of 45 loaded,
        // the request skips 20.
        m_skip = m_loadedIds.size();
        const auto ticket = newTicket(true);
        out(SearchState::loading(false));
        std::weak_ptr<bool> alive = lifetime();
        SearchState result = co_await runRequest(ticket);
        if (alive.expired() || isClosed() || result.kind != SearchState::Kind::Result) co_return;
        add(ReturnResultEvent{{}, std::move(result)});
    });
    onSync<ReturnResultEvent>([](const ReturnResultEvent &e, Emit out) { out(e.state); });
}

SearchBloc::~SearchBloc() { closeBloc(); }

void SearchBloc::closeBloc() { close(); }

// A page moves only the page number, a search moves both: from search 3, page 7, a new page gives
// 3 and 8, and a new search then gives 4 and 9. Comparing these with the members later tells
// whether the request is still current.
std::shared_ptr<SearchBloc::Ticket> SearchBloc::newTicket(bool page)
{
    auto ticket = std::make_shared<Ticket>();
    if (!page) ++m_searchEpoch;
    ++m_pageEpoch; // a new search also ends the paging of the old one
    ticket->searchEpoch = m_searchEpoch;
    ticket->pageEpoch = m_pageEpoch;
    ticket->page = page;
    return ticket;
}

SearchState SearchBloc::resultState()
{
    SearchState s;
    s.kind = SearchState::Kind::Result;
    s.groups = m_groups;
    s.createdAt = Clock::nowMs();
    s.serial = ++m_serial;
    return s;
}

QCoro::Task<SearchState> SearchBloc::runRequest(std::shared_ptr<Ticket> ticket)
{
    GeneralAPI::SearchArgs args;
    // Held here: a newer search may replace the holder's option meanwhile.
    const std::shared_ptr<SearchOption> option = m_option;
    const SearchOption &o = *option;
    // A copy, since another handler may set m_skip while this request waits, and the reset below
    // must follow the offset that was sent.
    const qint64 skip = m_skip;
    args.search = o.query;
    if (o.switchOnCategory && o.category.is_object() && !o.category.empty())
        args.categoryID = QString::fromStdString(o.category.begin().key());
    if (o.switchOnAvailableTime) {
        args.start = o.startTime;
        args.end = o.endTime;
    }
    args.domains = o.domains;
    if (o.location) {
        args.latitude = o.location->latitude;
        args.longitude = o.location->longitude;
    }
    if (m_bounds) {
        args.leftLongitude = m_bounds->west;
        args.topLatitude = m_bounds->north;
        args.rightLongitude = m_bounds->east;
        args.bottomLatitude = m_bounds->south;
    }
    args.distance = o.distance;
    args.skip = skip;

    std::weak_ptr<bool> alive = lifetime();
    APIResult answer = co_await GeneralAPI::instance().searchObjectRequest(args);
    if (alive.expired() || isClosed()) co_return SearchState::initial();
    // A newer search (or, for a page, a newer page or search) took over.
    if (ticket->searchEpoch != m_searchEpoch || (ticket->page && ticket->pageEpoch != m_pageEpoch))
        co_return SearchState::initial();

    // Cleared only once the answer is in, so the groups shown from the cache last through the
    // wait.
    if (skip == 0) {
        m_loadedIds.clear();
        m_loadedSet.clear();
        m_total = 0;
        m_groups->clear();
    }
    const qsizetype loadedBefore = m_loadedIds.size();
    const Json *objects = answer.success && answer.data.is_object() ? json::find(answer.data, "Objects") : nullptr;
    const bool merged = objects && objects->is_object();
    QStringList ungrouped;
    if (merged) {
        // Every object goes into the shared cache first; the groups read it from there.
        std::vector<QCoro::Task<>> writes;
        for (const char *key : {"ParentObjects", "OwnerObjects"})
            for (ObjectModelPtr &o : searchParsedObjects(json::find(answer.data, key)))
                writes.push_back(Registry::instance().objects().save(o));
        for (ObjectModelPtr &o : searchParsedObjects(objects)) {
            const QString id = o->objectID.toLower();
            if (!ungrouped.contains(id)) ungrouped << id;
            writes.push_back(Registry::instance().objects().save(o));
        }
        // QCoro tasks start when called, so the writes are all under way before the first is
        // awaited.
        for (auto &w : writes) co_await std::move(w);
        if (alive.expired() || isClosed()) co_return SearchState::initial();
        // The writes waited too, so the ticket is tested again before the shared groups are
        // changed.
        if (ticket->searchEpoch != m_searchEpoch || (ticket->page && ticket->pageEpoch != m_pageEpoch))
            co_return SearchState::initial();

        const Json *listView = json::find(answer.data, "ListView");
        const Json *groups = listView && listView->is_object() ? json::find(*listView, "Groups") : nullptr;
        if (groups && groups->is_array()) {
            for (const Json &group : *groups) {
                if (!group.is_object()) continue;
                const Json *name = json::find(group, "Name");
                const QString groupName =
                    name && name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString();
                // A page continues the group of the same name from earlier pages; a group without
                // a name goes under the empty one.
                QList<ObjectModelPtr> &list = (*m_groups)[groupName];
                for (const QString &id : searchIdList(group)) {
                    if (ObjectModelPtr cached = Registry::instance().objects().get(id)) list << cached;
                    ungrouped.removeAll(id);
                    // An id may stand in several groups; counting it once keeps the paging offset
                    // and the comparison with the total in distinct ids.
                    if (!m_loadedSet.contains(id)) {
                        m_loadedSet.insert(id);
                        m_loadedIds << id;
                    }
                }
            }
        }
        const Json *total = listView && listView->is_object() ? json::find(*listView, "Total") : nullptr;
        m_total = total && total->is_number_integer() ? total->get<qint64>() : 0;
    }
    // Paging ends when every counted id is loaded, or when a page answered
    // brings no id not seen before (asking on would bring the same again).
    const bool noNewId = merged && m_loadedIds.size() == loadedBefore;
    // With 20 of 45 ids loaded paging goes on; at 45 it ends. A failed page adds nothing and keeps
    // the total, so the next paging event asks for the same offset again.
    m_ended = m_loadedIds.size() >= m_total || noNewId;

    // Objects of the answer that no group names go into an extra group: an answer of a, b and c
    // whose groups hold a and b leaves c there. Without any group, or with one of that name
    // already, nothing is added.
    if (!ungrouped.isEmpty() && !m_groups->isEmpty() && !m_groups->contains(kSearchExtraGroup)) {
        QList<ObjectModelPtr> extra;
        for (const QString &id : ungrouped)
            if (ObjectModelPtr cached = Registry::instance().objects().get(id)) extra << cached;
        (*m_groups)[kSearchExtraGroup] = extra;
    }
    // A failed answer keeps the stored result: it would store an empty one.
    if (merged && !o.switchOnCategory && !o.switchOnAvailableTime && !o.location && o.query.isEmpty()) {
        // The list name leaves out category, time and location, so a result narrowed by them would
        // overwrite the plain list under the same name.
        co_await saveSearchResultToLocal();
        if (alive.expired() || isClosed()) co_return SearchState::initial();
    }
    co_return resultState();
}

QCoro::Task<> SearchBloc::saveSearchResultToLocal()
{
    ObjectModelList objects;
    ObjectList::Groups groups;
    for (const auto &[name, list] : m_groups->groups) {
        QStringList ids;
        for (const ObjectModelPtr &o : list) {
            objects << o;
            ids << o->objectID;
        }
        groups.append({name, ids});
    }
    // Read before this method's wait, while m_option is still the option of the request just
    // answered.
    const QString key = searchListName(*m_option);
    const QString userId = Data::user() ? Data::user()->objectID : QString();
    co_await Registry::instance().objects().saveObjectListToLocal(key, objects, groups, userId, key);
}

bool SearchBloc::showCachedResult(const Emit &out)
{
    const ObjectListPtr list = Registry::instance().objects().getObjectsOfList(searchListName(*m_option));
    if (!list) return false;
    for (const auto &[name, ids] : list->groups) {
        QList<ObjectModelPtr> objects;
        for (const QString &id : ids) {
            if (id.isEmpty()) continue;
            // Stored ids that the object cache does not hold are left out, but their group stays,
            // even if empty.
            if (ObjectModelPtr cached = Registry::instance().objects().get(id)) objects << cached;
        }
        (*m_groups)[name] = objects;
    }
    if (m_groups->isEmpty()) return false;
    out(resultState());
    return true;
}

QCoro::Task<> SearchBloc::loadSavedSearch()
{
    // Once the flag is set the server is not asked again; an empty or failed answer leaves it
    // unset, so the next initial search retries.
    if (Data::syncedStatus().value(kSearchSavedFlag)) co_return;
    const std::optional<MessageList> messages =
        co_await Registry::instance().messages().serverGetMessagesWithReceiverID(Config::saveSearchMessageReceiverId);
    if (!messages || messages->empty() || !messages->front()) co_return;
    Data::savedSearchConversationId() = messages->front()->conversationID;
    Data::syncedStatus()[kSearchSavedFlag] = true;
}

void SearchBloc::saveSearch(const QString &title)
{
    // Set before the option is turned into JSON below; the same title is also the text of the
    // message.
    m_option->searchTitle = title;
    WsChannel::SendMsgOptions options;
    options.dataOther["TypeID"] = kSearchTypeSavedSearch;
    options.dataOther["SearchOption"] = m_option->toJson();
    options.dataOther["Notify"] = 1;
    Registry::instance().channel().sendMsg(std::nullopt, Config::saveSearchMessageReceiverId, title, options);
}

} // namespace kx
