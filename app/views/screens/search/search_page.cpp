/*
 * Runs the search page: it turns edits of the option bar, tab choices, map movements and refreshes
 * into events for its SearchBloc, and shows the states that come back. One SearchOption, held by
 * shared pointer, serves the bloc and the bar alike, so it is edited in place and search() sends
 * it together with m_bounds. Answers arrive through watch() in showState(), which updates m_groups
 * and m_loading; showResults() then derives the tabs, the toggle icon and the visible body page
 * from those fields. The first search waits for the first showEvent(), so route arguments have to
 * be set before that.
 */
#include "views/screens/search/search_page.h"

#include "blocs/object/object_swipe_action_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "models/search_option.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "registry.h"
#include "spawn.h"
#include "views/lists/object_list_model.h"
#include "views/screens/objects/object_map_view.h"
#include "views/screens/search/search_option_screen.h"
#include "views/screens/search/search_saved_suggestion.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/map/object_map_body.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/others/refresh_loading.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kSearchPageNearMeIcon{0xe569, IconFamily::MaterialOutlined}; // near_me
// Both heights are fixed bands at the top of their body pages; a stretch below each takes the
// remaining room.
constexpr int kSearchPageLoadingHeight = 200;
constexpr int kSearchPageEmptyHeight = 300;

// The rows' model for this page. Only DisplayRole has a value here, the object's name; another
// role gives an invalid QVariant.
class SearchRows : public ObjectListModel {
public:
    explicit SearchRows(QObject *parent)
        : ObjectListModel(nullptr, 1, parent)
    {}

protected:
    QVariant rowData(const ObjectModel &object, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(object.name) : QVariant();
    }
};

ObjectListTileOptions searchRowOptions()
{
    ObjectListTileOptions options;
    options.showTime = true;
    options.showLastSeen = true;
    options.showSearchDistance = true;
    options.showReactionInfo = true;
    options.showAddContact = true;
    options.avatarSize = 24;
    options.showUnread = false;
    return options;
}

// The parent owns the button; the name becomes its object name, by which it can be found from
// outside.
QToolButton *searchPageButton(const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// --- SearchPagePlan ---

namespace SearchPagePlan {

// Clears the whole map, not only "s", so a second call with the same map gives an empty string. A
// null map or a missing "s" gives an empty string too.
QString takeInitSearchText(QVariantMap *arguments)
{
    if (!arguments) return {};
    const QString text = arguments->value(QStringLiteral("s")).toString();
    arguments->clear();
    return text;
}

// Tab numbers are one ahead of group numbers because "All" takes tab 0. With groups A (3 objects)
// and B (2), tab 0 gives all 5, tab 2 gives B's 2 and tab 3 gives an empty list.
QList<ObjectModelPtr> objectsOfTab(const SearchGroups &groups, int tab)
{
    QList<ObjectModelPtr> out;
    if (tab == 0) {
        for (const auto &[name, list] : groups.groups) out += list;
        return out;
    }
    if (tab < 1 || tab > groups.size()) return out;
    return groups.groups[tab - 1].second;
}

// A tab outside the groups gets the same answer as "All", no domain at all, so a selection left
// past the last tab does not restrict the search. With groups A and B, tab 2 gives {"B"}.
std::optional<QStringList> domainsOfTab(const SearchGroups &groups, int tab)
{
    if (tab < 1 || tab > groups.size()) return std::nullopt;
    return QStringList{groups.groups[tab - 1].first};
}

} // namespace SearchPagePlan

// --- SearchPage ---

SearchPage::SearchPage(QWidget *parent)
    : Screen(parent)
    , m_bloc(new SearchBloc(this))
    , m_actions(std::make_unique<ObjectActionBloc>())
    , m_trailing(new QWidget)
    , m_displayToggle(searchPageButton("kxSearchDisplayToggle", m_trailing))
    , m_nearby(searchPageButton("kxSearchNearby", m_trailing))
    , m_bar(new SearchOptionScreen(m_bloc->option(), m_trailing, this))
    , m_tabs(new QTabBar(this))
    , m_body(new QStackedWidget(this))
    , m_loadingArea(new QWidget)
    , m_spinner(new LoadingView(SizeConfig::icon, 0, 0, m_loadingArea))
    , m_noResult(new QLabel)
    , m_model(new SearchRows(this))
    , m_list(new ListViewObject(m_model, searchRowOptions()))
    , m_refresh(new RefreshLoading(m_list, false, Qt::AlignTop | Qt::AlignHCenter))
{
    // The members above are initialised in the header's order, and that order counts: m_bloc comes
    // before m_bar, which takes its option, and m_trailing before the two buttons that have it as
    // parent. m_map is made further down and is null until then.
    setObjectName(QStringLiteral("kxSearchPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapMedium - 2, SizeConfig::gapSmall, 0);
    layout->setSpacing(SizeConfig::gapTiny);
    auto *trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(0);
    trailing->addWidget(m_displayToggle);
    trailing->addWidget(m_nearby);
    layout->addWidget(m_bar);

    m_tabs->setObjectName(QStringLiteral("kxSearchTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    m_tabs->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    m_tabs->hide();
    layout->addWidget(m_tabs);
    layout->addWidget(m_body, 1);

    // The body's pages are added in a fixed order: loading, no result, list, map. showResults()
    // picks the first two by the numbers 0 and 1, so a page added before them would break that
    // choice.
    auto *loading = new QVBoxLayout(m_loadingArea);
    loading->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_loadingArea->setFixedHeight(kSearchPageLoadingHeight);
    auto *loadingPage = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    loadingColumn->addWidget(m_loadingArea);
    loadingColumn->addStretch(1);
    m_body->addWidget(loadingPage);

    m_noResult->setObjectName(QStringLiteral("kxSearchNoResult"));
    m_noResult->setTextFormat(Qt::PlainText);
    m_noResult->setAlignment(Qt::AlignCenter);
    m_noResult->setFixedHeight(kSearchPageEmptyHeight);
    auto *emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(m_noResult);
    emptyColumn->addStretch(1);
    m_body->addWidget(emptyPage);

    m_refresh->setRefreshable(true);
    m_refresh->setScrollArea(m_list->view());
    m_body->addWidget(m_refresh);
    m_map = new ObjectMapView;
    m_body->addWidget(m_map);
    connect(m_map, &ObjectMapBody::boundsReported, this,
            [this](const map::LatLngBounds &bounds) { mapBoundsReported(bounds); });

    m_list->setFeatureFlag([](const ObjectModel &o) { return ItemFeatureFlag::fromObject(o, SCREEN::SEARCH); });
    // The guard is a local, so it lives in the coroutine's frame and can still be asked after the
    // await if the page, and this lambda with it, has gone. The slid rows are closed only once the
    // action has ended.
    m_list->setActionHandler(
        [this](ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object) -> QCoro::Task<> {
            QPointer<SearchPage> self(this);
            co_await m_actions->swipeAction(this, action, std::move(objects), std::move(object));
            if (self) self->m_list->closeAllSlidable();
        });
    connect(m_list, &ListViewObject::loadMore, this, &SearchPage::loadMore);
    connect(m_refresh, &RefreshLoading::refreshRequested, this, &SearchPage::refresh);
    // A click chooses a tab even when it looks chosen already (after an
    // answer with fewer groups); keys move the current tab.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        // A click beside the tabs arrives as -1 and is dropped.
        if (index >= 0) selectTab(index);
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Filling the bar moves its current tab, which must not start a search. A click has
        // already set m_selectedTab through the handler above, so the second test keeps it from
        // searching twice.
        if (!m_fillingTabs && index >= 0 && index != m_selectedTab) selectTab(index);
    });
    // The bar has already changed the shared option when this runs; listeners hear of it before
    // the search is requested.
    connect(m_bar, &SearchOptionScreen::optionChanged, this, [this](const SearchOption &option) {
        Q_EMIT optionChanged(option);
        search();
    });
    connect(m_displayToggle, &QToolButton::clicked, this, &SearchPage::toggleDisplay);
    connect(m_nearby, &QToolButton::clicked, this, [this] { spawn(this, openNearby()); });
    watch(*m_bloc, [this](const SearchState &state) { showState(state); });

    paintIcons();
    retranslate();
    showResults();
}

SearchPage::~SearchPage() { m_bloc->closeBloc(); }

ObjectMapBody *SearchPage::mapBody() const { return m_map; }

void SearchPage::setRouteArguments(QVariantMap *arguments)
{
    m_initQuery = SearchPagePlan::takeInitSearchText(arguments);
}

// The page can be hidden and shown many times, but only the first showing starts the initial
// search. The bar gets the option again after the event is added, and showState() repeats this
// with every state, so the field keeps up if the bloc exchanges its option.
void SearchPage::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    if (m_started) return;
    m_started = true;
    m_bloc->add(InitialSearchEvent{{}, m_initQuery});
    m_bar->setOption(m_bloc->option());
    Q_EMIT optionChanged(*m_bloc->option());
}

// A result without groups keeps the old ones, so m_groups is never null. The pointer is taken
// over, not the contents: clearing the lists for a new search empties the very groups the last
// result brought. Loading a further page is not a first page and leaves the rows standing.
void SearchPage::showState(const SearchState &state)
{
    if (state.kind == SearchState::Kind::Result && state.groups) m_groups = state.groups;
    // A new search empties the lists until its answer; the tabs stay.
    if (state.kind == SearchState::Kind::Loading && state.firstPage)
        for (auto &group : m_groups->groups) group.second.clear();
    m_loading = state.kind == SearchState::Kind::Loading;
    m_bar->setOption(m_bloc->option());
    showResults();
}

QList<ObjectModelPtr> SearchPage::shownObjects() const
{
    return SearchPagePlan::objectsOfTab(*m_groups, m_selectedTab);
}

// Compares the untranslated names, kept as tab data, with those wanted, and rebuilds the bar only
// when they differ. An answer with the same groups therefore leaves the tabs and their scroll
// position alone.
void SearchPage::fillTabs()
{
    QStringList names{QStringLiteral("All")};
    if (!m_groups->isEmpty()) names += m_groups->names();
    QStringList have;
    for (int i = 0; i < m_tabs->count(); ++i) have << m_tabs->tabData(i).toString();
    m_tabs->setVisible(!m_groups->isEmpty());
    if (have == names) return;
    // Removing tabs, adding the first one and setting the index below all can emit currentChanged;
    // the flag holds for the whole rebuild so that none of them is taken for a choice of the user.
    m_fillingTabs = true;
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    // An alpha of 138 out of 255 is about 54 % opacity, on white for the dark theme and black for
    // the light one.
    const QColor ink = AppTheme::current().dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138);
    for (const QString &name : names) {
        const int i = m_tabs->addTab(StringHelper::capitalize(KxLocalization::trans(this, name)));
        m_tabs->setTabData(i, name);
        // "All" is no group and gets no icon.
        if (i == 0) continue;
        if (const auto icon = Utils::getTabIcon(name.toLower()))
            m_tabs->setTabIcon(i, IconFont::icon(*icon, ink, SizeConfig::iconSmall));
    }
    // The selection stays by position; past the tabs it shows an empty list.
    if (m_selectedTab < m_tabs->count()) m_tabs->setCurrentIndex(m_selectedTab);
    m_fillingTabs = false;
}

// Can be called at any time after construction, since it works everything out again from m_groups,
// m_loading, m_viewType and m_selectedTab.
void SearchPage::showResults()
{
    fillTabs();
    m_refresh->setLoading(m_loading);
    // Ends the refresh indicator for whatever search was running, whether a pull, a key or a tab
    // started it.
    if (!m_loading) m_refresh->finishRefresh();
    if (m_map) m_map->setSearching(m_loading);
    const bool map = m_map && isMapMode();
    // The button shows the view a click leads to, not the present one: the list icon while the map
    // is open. The kxShows property says the same in words.
    m_displayToggle->setIcon(IconFont::icon(map ? IconsOutlined::list : IconsOutlined::map,
                                            AppTheme::current().iconColor, SizeConfig::icon));
    m_displayToggle->setProperty("kxShows", map ? QStringLiteral("list") : QStringLiteral("map"));
    // Without groups the list gives way to the spinner or the notice. The map stays even then,
    // because moving it is how the user searches another area.
    if (m_groups->isEmpty() && !map) {
        m_body->setCurrentIndex(m_loading ? 0 : 1);
        return;
    }
    const QList<ObjectModelPtr> objects = shownObjects();
    if (map) {
        // The option's place before the pins: a map shown again stands on it.
        std::optional<kx::map::LatLng> centre;
        if (const auto &location = m_bloc->option()->location)
            centre = kx::map::LatLng{location->latitude, location->longitude};
        m_map->setInitialCentre(centre);
        // The pins first: a map shown again places itself on them.
        m_map->setObjects(objects, m_loading);
        m_body->setCurrentWidget(m_map);
        return;
    }
    m_model->setObjects(objects);
    m_body->setCurrentWidget(m_refresh);
}

// The domain goes into the shared option before search() sends it. The call to showResults() then
// switches to the objects already held for this tab without waiting for a state.
void SearchPage::selectTab(int index)
{
    m_selectedTab = index;
    m_bloc->option()->domains = SearchPagePlan::domainsOfTab(*m_groups, index);
    search();
    showResults();
}

// m_bounds has a value only in map mode: reports are ignored outside it and leaving the map resets
// it. A list search is therefore not limited to an area.
void SearchPage::search() { m_bloc->add(RequestSearchEvent{{}, m_bloc->option(), m_bounds}); }

// With a search already running no second one is added; the indicator is ended at once, and the
// running search delivers the rows.
void SearchPage::refresh()
{
    if (m_loading) {
        m_refresh->finishRefresh();
        return;
    }
    search();
}

// Scrolling can ask for more while an answer is still due; such requests are dropped, so one page
// is requested at a time.
void SearchPage::loadMore()
{
    if (m_loading) return;
    m_bloc->add(RequestPagingEvent{});
}

void SearchPage::toggleDisplay()
{
    if (!m_map) return;
    // The way back to the list needs a new search, because the groups held were found within the
    // map's area. The bounds are reset first, or that search would still carry them.
    if (isMapMode()) {
        m_viewType = SearchPagePlan::kListViewType;
        m_bounds.reset();
        search();
    } else {
        // The map reports its area once shown, which searches there.
        m_viewType = SearchPagePlan::kMapViewType;
    }
    showResults();
}

void SearchPage::mapBoundsReported(const map::LatLngBounds &bounds)
{
    // A report can come while the list is showing; taking it would limit the list to an area the
    // user does not see.
    if (!isMapMode()) return;
    m_bounds = bounds;
    search();
}

void SearchPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 || event->matches(QKeySequence::Refresh)) {
        refresh();
        event->accept();
        return;
    }
    Screen::keyPressEvent(event);
}

QCoro::Task<> SearchPage::openNearby()
{
    QPointer<SearchPage> self(this);
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(
        this, KxLocalization::trans(this, QStringLiteral("Nearby")),
        KxLocalization::trans(this, QStringLiteral("Share your location with other users?")));
    // The page may have gone while the question was open, so the guard is tested before anything
    // of the page is used. Closing the dialog without an answer counts as no.
    if (!self || !yes.value_or(false)) co_return;
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) co_return;
    co_await navigator->pushNamed(QStringLiteral("/search_near_me"));
}

void SearchPage::onShowSaveSearch() { spawn(this, showSavedSearches()); }

QCoro::Task<> SearchPage::showSavedSearches()
{
    QPointer<SearchPage> self(this);
    // Made before the co_await: g++ 12 destroys a capturing temporary in a
    // co_await expression twice, and this one holds a guard of the page.
    std::function<void(const SearchOption &)> onSelect = [self](const SearchOption &chosen) {
        if (!self) return;
        // The chosen search with the stored area.
        *self->m_bloc->option() = chosen;
        // The assignment above overwrites the option's contents and keeps the object, so the bloc
        // and the bar still share one. The bar is then told to read its field anew, and the search
        // goes out last, with the new values.
        self->m_bar->setOption(self->m_bloc->option());
        Q_EMIT self->optionChanged(*self->m_bloc->option());
        self->search();
    };
    co_await SearchSavedSuggestion::open(this, std::move(onSelect));
}

void SearchPage::onSaveSearch() { spawn(this, saveSearch()); }

// Builds a one-field form and waits for its text. The value travels from closeDialog() through the
// dialog to the co_await as a QVariant.
QCoro::Task<> SearchPage::saveSearch()
{
    QPointer<SearchPage> self(this);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(form);
    field->setObjectName(QStringLiteral("kxSaveSearchTitle"));
    column->addWidget(field);
    auto *done = new QToolButton;
    done->setObjectName(QStringLiteral("kxSaveSearchDone"));
    done->setAutoRaise(true);
    done->setIcon(IconFont::icon(Icons::check, AppTheme::current().iconColor, SizeConfig::icon));
    // The text is read at the click, while the field still exists. Return in the field clicks this
    // same button, so both ways end here.
    connect(done, &QToolButton::clicked, form, [form, field] { closeDialog(form, field->text()); });
    connect(field, &QLineEdit::returnPressed, done, &QToolButton::click);
    AlertHelper::FormOptions options;
    options.submitButton = done;
    const QVariant typed = co_await AlertHelper::showDialogForm(
        this, KxLocalization::trans(this, QStringLiteral("Save title")), form, options);
    // The close button gives no value; an empty title is saved all the same.
    if (!self || !typed.isValid()) co_return;
    m_bloc->saveSearch(typed.toString());
    AlertHelper::showSuccess(KxLocalization::trans(this, QStringLiteral("Save success")));
}

void SearchPage::retranslate()
{
    m_noResult->setText(KxLocalization::trans(this, QStringLiteral("No result found")));
    m_nearby->setToolTip(KxLocalization::trans(this, QStringLiteral("Nearby")));
}

void SearchPage::applyTheme() { paintIcons(); }

// The fallback ink stands in for a theme without a valid icon colour. Emptying the tab bar makes
// fillTabs(), reached through showResults(), see a difference and rebuild the tabs with new icons;
// otherwise equal names would keep the old ones.
void SearchPage::paintIcons()
{
    const QColor ink = AppTheme::current().iconColor.isValid() ? AppTheme::current().iconColor : QColor(0, 0, 0, 138);
    m_nearby->setIcon(IconFont::icon(kSearchPageNearMeIcon, ink, SizeConfig::icon));
    // Tab icons take the new ink too: the tabs are made again.
    m_fillingTabs = true;
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    m_fillingTabs = false;
    showResults();
}

} // namespace kx
