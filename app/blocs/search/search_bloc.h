#pragma once
// The state behind the search page: the search option and map area turned
// into paged object searches, the answers merged page by page into named
// result groups, the default search's result kept locally so it shows before
// the answer, the saved searches loaded once per sign-in, and a new saved
// search sent as a chat message.
//
// New searches and next pages are debounced by 5 ms and then switch to the
// latest: the answer of a search or page that a newer one replaced is neither
// merged nor shown.
#include "helpers/map_math.h"
#include "models/search_option.h"
#include "platform/bloc.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace kx {

class ObjectModel;
struct APIResult;

// Group name -> objects, in the order the groups first appeared.
class SearchGroups {
public:
    using Group = std::pair<QString, QList<std::shared_ptr<ObjectModel>>>;

    QList<Group> groups;

    bool isEmpty() const { return groups.isEmpty(); }
    qsizetype size() const { return groups.size(); }
    bool contains(const QString &name) const { return find(name) != nullptr; }
    const QList<std::shared_ptr<ObjectModel>> *find(const QString &name) const;
    // The list of that name, made at the end when missing.
    QList<std::shared_ptr<ObjectModel>> &operator[](const QString &name);
    QStringList names() const;
    void clear() { groups.clear(); }
};

struct SearchEvent {};
struct InitialSearchEvent : SearchEvent {
    QString query;
};
struct RequestSearchEvent : SearchEvent {
    std::shared_ptr<SearchOption> option;
    std::optional<map::LatLngBounds> bounds;
};
struct RequestPagingEvent : SearchEvent {};

struct SearchState {
    enum class Kind { Initial, Loading, Result };
    Kind kind = Kind::Initial;
    bool firstPage = false;               // Loading: a new search starts
    std::shared_ptr<SearchGroups> groups; // Result: the holder's own map
    qint64 createdAt = 0;                 // Result: ms since the epoch
    quint64 serial = 0;                   // Result: tells two results of one millisecond apart

    static SearchState initial() { return {}; }
    static SearchState loading(bool firstPage);
    bool operator==(const SearchState &other) const;
};

struct ReturnResultEvent : SearchEvent {
    SearchState state;
};

class SearchBloc : public QObject, public Bloc<SearchEvent, SearchState> {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 5;
    static constexpr int kPageLimit = 50;

    explicit SearchBloc(QObject *parent = nullptr);
    ~SearchBloc() override;

    // The shared option: the page changes it in place and sends it back.
    const std::shared_ptr<SearchOption> &option() const { return m_option; }
    const std::optional<map::LatLngBounds> &bounds() const { return m_bounds; }
    const std::shared_ptr<SearchGroups> &groups() const { return m_groups; }
    const QStringList &loadedIds() const { return m_loadedIds; }
    qint64 skip() const { return m_skip; }
    qint64 total() const { return m_total; }
    bool ended() const { return m_ended; }

    // Sets the option's title and sends it as a saved search.
    void saveSearch(const QString &title);
    void closeBloc();

    // The local list key of a search: "SEARCH_" + domains joined by "_" (or
    // "null") + "_" + the query.
    static QString searchListName(const SearchOption &option);

private:
    struct Ticket;
    QCoro::Task<SearchState> runRequest(std::shared_ptr<Ticket> ticket);
    void mergeAnswer(APIResult &result, bool &pageBroughtNewId);
    bool showCachedResult(const Emit &out);
    QCoro::Task<> saveSearchResultToLocal();
    QCoro::Task<> loadSavedSearch();
    SearchState resultState();
    std::shared_ptr<Ticket> newTicket(bool page);

    std::shared_ptr<SearchOption> m_option;
    std::optional<map::LatLngBounds> m_bounds;
    std::shared_ptr<SearchGroups> m_groups = std::make_shared<SearchGroups>();
    QStringList m_loadedIds;
    QSet<QString> m_loadedSet;
    qint64 m_skip = 0;
    qint64 m_total = 0;
    bool m_ended = false;
    quint64 m_serial = 0;
    // Debounce counters per event kind, and the search and page now current:
    // an answer whose ticket no longer matches them is dropped.
    std::shared_ptr<int> m_searchDebounce = std::make_shared<int>(0);
    std::shared_ptr<int> m_pageDebounce = std::make_shared<int>(0);
    int m_searchEpoch = 0;
    int m_pageEpoch = 0;
};

} // namespace kx
