#pragma once
// The search page of home: the option bar, a tab per result group ("All"
// first) and the results as object rows or as pins on a map. The page owns
// its SearchBloc and the holder that runs row actions; both go with it.
// "/search" may hand it {"s": query}, which is searched once.
#include "blocs/search/search_bloc.h"
#include "views/screen.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kx {

class ListViewObject;
class LoadingView;
class ObjectActionBloc;
class ObjectListModel;
class ObjectMapBody;
class ObjectMapView;
class ObjectModel;
class RefreshLoading;
class SearchOptionScreen;

namespace SearchPagePlan {

inline constexpr QLatin1String kListViewType{"2b204380-27e7-46b6-8b02-5c330ef766e4"};
inline constexpr QLatin1String kMapViewType{"0b10abba-e4a8-4d98-9e93-5190a7801620"};

// The "s" entry of the route's arguments (empty without one); the map is
// emptied so the query is used once.
QString takeInitSearchText(QVariantMap *arguments);
// "All": every group's list in group order; tab i: the i-th group's list;
// past the last group: nothing.
QList<std::shared_ptr<ObjectModel>> objectsOfTab(const SearchGroups &groups, int tab);
// The option's Domains for tab i: none for "All", else the group's name.
std::optional<QStringList> domainsOfTab(const SearchGroups &groups, int tab);

} // namespace SearchPagePlan

class SearchPage : public Screen {
    Q_OBJECT
public:
    explicit SearchPage(QWidget *parent = nullptr);
    ~SearchPage() override;

    // The route's arguments, before the page is first shown.
    void setRouteArguments(QVariantMap *arguments);

    SearchBloc *bloc() const { return m_bloc; }
    SearchOptionScreen *optionBar() const { return m_bar; }
    QTabBar *tabs() const { return m_tabs; }
    QToolButton *displayToggle() const { return m_displayToggle; }
    QToolButton *nearbyButton() const { return m_nearby; }
    RefreshLoading *refreshLoading() const { return m_refresh; }
    ListViewObject *list() const { return m_list; }
    ObjectListModel *model() const { return m_model; }
    ObjectMapBody *mapBody() const;
    QLabel *noResultLabel() const { return m_noResult; }
    QWidget *loadingArea() const { return m_loadingArea; }
    QStackedWidget *body() const { return m_body; }

    bool isLoading() const { return m_loading; }
    bool isMapMode() const { return m_viewType == SearchPagePlan::kMapViewType; }
    int selectedTab() const { return m_selectedTab; }
    const std::optional<map::LatLngBounds> &mapBounds() const { return m_bounds; }
    const SearchGroups &shownGroups() const { return *m_groups; }
    // The objects the selected tab shows (list and map alike).
    QList<std::shared_ptr<ObjectModel>> shownObjects() const;

    // The "Searches" dialog; a search chosen there is searched.
    void onShowSaveSearch();
    // Asks for a title and saves the current search.
    void onSaveSearch();
    QCoro::Task<> saveSearch();
    QCoro::Task<> showSavedSearches();

    void selectTab(int index);
    void toggleDisplay();
    // Starts a search with the current option and the stored bounds.
    void search();
    void refresh();
    void loadMore();
    // What the map reports: its visible area (and its own position).
    void mapBoundsReported(const map::LatLngBounds &bounds);
    QCoro::Task<> openNearby();

Q_SIGNALS:
    // The option bar changed the search.
    void optionChanged(const kx::SearchOption &option);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void retranslate() override;
    void applyTheme() override;

private:
    void showState(const SearchState &state);
    void showResults();
    void fillTabs();
    void paintIcons();

    SearchBloc *m_bloc;
    std::unique_ptr<ObjectActionBloc> m_actions;
    std::shared_ptr<SearchGroups> m_groups = std::make_shared<SearchGroups>();
    QString m_initQuery;
    bool m_started = false;
    bool m_loading = false;
    bool m_fillingTabs = false;
    QString m_viewType{SearchPagePlan::kListViewType};
    int m_selectedTab = 0;
    std::optional<map::LatLngBounds> m_bounds;

    QWidget *m_trailing;
    QToolButton *m_displayToggle;
    QToolButton *m_nearby;
    SearchOptionScreen *m_bar;
    QTabBar *m_tabs;
    QStackedWidget *m_body;
    QWidget *m_loadingArea;
    LoadingView *m_spinner;
    QLabel *m_noResult;
    ObjectListModel *m_model;
    ListViewObject *m_list;
    RefreshLoading *m_refresh;
    ObjectMapView *m_map = nullptr;
};

} // namespace kx
