/*
 * Shows the user's contacts, groups, shared items and files as tabs over one body that switches
 * between a list, a map, a file list and an empty notice. User input becomes events for the bloc;
 * its states come back through showState(), which stores the objects per tab label, and
 * showCurrent() then draws the chosen tab from that store. Tabs are identified by the untranslated
 * label kept in their tab data. While m_filling is set, changes of the current tab are not taken
 * as the user's choice, so code that moves the tabs sets it first.
 */
#include "views/screens/objects/links_page.h"

#include "blocs/object_list/links_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/routes.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/view_sheets.h"
#include "registry.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/screens/objects/create_group_user.h"
#include "views/widgets/file/file_list_widget.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/map/object_map_body.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/refresh_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// Supplies an object's name for the display role and an empty value for the other roles.
class LinkRows : public ObjectListModel {
public:
    explicit LinkRows(QObject *parent)
        : ObjectListModel(nullptr, 1, parent)
    {}

protected:
    QVariant rowData(const ObjectModel &object, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(object.name) : QVariant();
    }
};

const QLatin1String kLinksMapType(Routes::kMapViewType);
// CreateGroupUser gives new groups this same view type id.
const QLatin1String kLinksListType("2b204380-27e7-46b6-8b02-5c330ef766e4");

// The icon key of a tab: its lower-cased label, but the contact groups
// "contacts" and "groups" take the people icons.
QString linksTabIconKey(const QString &label)
{
    const QString key = label.toLower();
    if (key == QLatin1String("contacts")) return QStringLiteral("profiles");
    if (label == QLatin1String("groups")) return QStringLiteral("user_groups");
    return key;
}

// The screens whose lists may be divided by chips; showCurrent() shows no chips elsewhere.
bool linksSharedScreen(SCREEN screen) { return screen == SCREEN::SHARED_WITH_ME || screen == SCREEN::SHARED_ITEM; }

} // namespace

LinksPage::LinksPage(QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::make_unique<LinksBloc>())
    , m_filter(new FilterField(true, SizeConfig::gapSmall, this))
    , m_mapToggle(new QToolButton(this))
    , m_tabs(new QTabBar(this))
    , m_body(new QStackedWidget)
    , m_refresh(new RefreshLoading(m_body, false, Qt::AlignTop | Qt::AlignHCenter, this))
    , m_listPage(new QWidget)
    , m_chipRow(new QWidget)
    , m_lists(new QStackedWidget)
    , m_empty(new QLabel)
{
    setObjectName(QStringLiteral("kxLinksPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, 0);
    top->addWidget(m_filter, 1);
    m_mapToggle->setObjectName(QStringLiteral("kxLinksMapToggle"));
    m_mapToggle->setAutoRaise(true);
    m_mapToggle->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_mapToggle->hide();
    top->addWidget(m_mapToggle);
    layout->addLayout(top);
    m_tabs->setObjectName(QStringLiteral("kxLinkTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    m_tabs->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    layout->addWidget(m_tabs);
    layout->addWidget(m_refresh, 1);
    m_refresh->setRefreshable(true);

    // The list page: the chips (shared lists only) over one of the lists.
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_chipRow->setObjectName(QStringLiteral("kxLinksChips"));
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall);
    chips->setSpacing(SizeConfig::gapSmall);
    m_chipRow->hide();
    column->addWidget(m_chipRow);
    column->addWidget(m_lists, 1);
    // One list and model per row kind, made once and then reused by the tabs. Only ListViewObject
    // widgets go into m_lists, which list() relies on for its cast.
    for (RowKind kind : {RowKind::Contacts, RowKind::SharedWithMe, RowKind::Plain}) {
        m_rows[kind] = makeRows(kind);
        m_lists->addWidget(m_rows[kind].list);
    }
    m_body->addWidget(m_listPage);
    m_empty->setObjectName(QStringLiteral("kxListEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    m_map = Registry::instance().sheets().makeObjectMap(nullptr);
    // The map may be null, in which case the toggle stays hidden and showCurrent() uses the lists.
    if (m_map) m_body->addWidget(m_map);

    m_bloc->listen([this](const ObjectListState &state) { showState(state); });
    // The index is -1 when the last tab is removed, and fillTabs() causes further changes while it
    // rebuilds; neither is a choice by the user.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_filling && index >= 0) tabChosen(index);
    });
    // Qt commonly reports Shift+Tab as Backtab, so the backward step is bound to both forms.
    for (auto [keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                              std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                              std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] {
            const int count = m_tabs->count();
            // Adding count before the remainder keeps the backward step from going negative: with
            // 4 tabs, from tab 0, (0 - 1 + 4) % 4 is 3, the last tab.
            if (count > 1) m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
        });
    }
    connect(m_filter, &FilterField::filterChanged, this, [this](const QString &text) {
        // The event carries text and tags together, so each handler passes the bloc's current
        // value of the other one; otherwise typing would drop the tags, and choosing tags would
        // drop the text.
        m_bloc->add(FilterObjectListEvent{{}, text, m_bloc->filterTags()});
        if (m_files) m_files->filter(text);
    });
    connect(m_filter, &FilterField::tagFilterChanged, this, [this](const QStringList &tags) {
        m_bloc->add(FilterObjectListEvent{{}, m_bloc->filterText(), tags});
    });
    connect(m_mapToggle, &QToolButton::clicked, this, [this] {
        // Any view type other than the list, not just the map, switches back to the list.
        const bool toMap = m_bloc->viewTypeID() == kLinksListType;
        m_bloc->add(ChangeViewTypeObjectListEvent{{}, toMap ? QString(kLinksMapType) : QString(kLinksListType)});
    });
    connect(m_refresh, &RefreshLoading::refreshRequested, this, [this] {
        m_bloc->add(FetchObjectListEvent{{}, true});
    });

    // The glyphs take the ink of the theme in force.
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, [this] {
        paintTabIcons();
        showCurrent();
    });

    // What the store holds shows at once, and stays when the server fails.
    for (auto &[label, objects] : m_bloc->getTabObjectList()) m_tabLists[label] = std::move(objects);
    // Tabs come before the drawing, because showCurrent() finds its objects through the label of
    // the current tab.
    fillTabs();
    showCurrent();
    // The first page of a sign-in asks the server; later ones read the
    // cache. The holder marks the list synced once a page came.
    const auto &auth = Data::authInfo();
    const bool synced = Data::syncedStatus().value(QStringLiteral("SCREEN.CONTACT_LIST"));
    m_bloc->add(FetchObjectListEvent{{}, auth && auth->isAuthToken() && !synced});
}

// The bloc is closed while the page's members still exist, since the listener set in the
// constructor captures the page and draws into its widgets.
LinksPage::~LinksPage() { m_bloc->closeBloc(); }

// Builds the model and list for one row kind. Contacts offer adding a contact, shared rows show
// the time and the owner's avatar, and plain rows have none of these. The page owns the model; the
// list gets its parent when the constructor adds it to m_lists.
LinksPage::Rows LinksPage::makeRows(RowKind kind)
{
    ObjectListTileOptions options;
    options.showLastSeen = true;
    options.avatarSize = 24;
    options.showDistance = true;
    options.showReactionInfo = true;
    options.showAddContact = kind == RowKind::Contacts;
    options.showTime = kind == RowKind::SharedWithMe;
    options.showAvatarOwner = kind == RowKind::SharedWithMe;
    Rows rows;
    rows.model = new LinkRows(this);
    rows.list = new ListViewObject(rows.model, options);
    rows.list->setFeatureFlag(
        [this](const ObjectModel &o) { return ItemFeatureFlag::fromObject(o, m_bloc->currentScreen()); });
    connect(rows.list, &ListViewObject::loadMore, this, [this] { m_bloc->add(FetchMoreObjectListEvent{}); });
    // Hands the action to the bloc as an event and awaits nothing, so the handler ends before the
    // action's outcome is known.
    rows.list->setActionHandler(
        [this](ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object) -> QCoro::Task<> {
            SwipeActionObjectListEvent event;
            event.action = action;
            event.objects = std::move(objects);
            event.object = std::move(object);
            event.context = this;
            m_bloc->add(std::move(event));
            co_return;
        });
    return rows;
}

ListViewObject *LinksPage::list() const { return static_cast<ListViewObject *>(m_lists->currentWidget()); }

ObjectListModel *LinksPage::model() const { return list()->model(); }

QList<QToolButton *> LinksPage::chips() const
{
    // isHidden() tests whether the row itself was hidden, so the chips are still reported when the
    // page as a whole is not on screen.
    if (m_chipRow->isHidden()) return {};
    return m_chipRow->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
}

QString LinksPage::currentLabel() const
{
    const int index = m_tabs->currentIndex();
    return index >= 0 ? m_tabs->tabData(index).toString() : QString();
}

// Rebuilds the tab bar when the bloc's labels differ from those in the tab data. An unchanged set
// returns early and leaves the selection alone, so calling this on every state is cheap.
void LinksPage::fillTabs()
{
    const QStringList labels = m_bloc->getTabs();
    QStringList have;
    for (int i = 0; i < m_tabs->count(); ++i) have << m_tabs->tabData(i).toString();
    if (have == labels) return;
    // Removing tabs, adding the first one and setting the index can all emit currentChanged; the
    // flag keeps these from reaching tabChosen() and sending tab events to the bloc.
    m_filling = true;
    // Read before the tabs are removed, as the label is lost with them.
    const QString current = currentLabel();
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    // The chosen tab stays chosen; else the first tab of the list shown.
    int chosen = -1;
    for (const QString &label : labels) {
        const int i = m_tabs->addTab(StringHelper::capitalize(KxLocalization::trans(this, label)));
        m_tabs->setTabData(i, label);
        // The old label is kept only if it still belongs to the bloc's screen; a label of another
        // screen would show a tab that the bloc is not on.
        if (label == current && LinksBloc::mapTabToScreen(label) == m_bloc->currentScreen()) chosen = i;
    }
    if (chosen < 0)
        for (int i = 0; i < int(labels.size()) && chosen < 0; ++i)
            if (LinksBloc::mapTabToScreen(labels[i]) == m_bloc->currentScreen()) chosen = i;
    // With no match, the tab that Qt made current while the tabs were added stays current.
    if (chosen >= 0) m_tabs->setCurrentIndex(chosen);
    m_filling = false;
    paintTabIcons();
}

// Icons are looked up by the untranslated label, so they do not depend on the language. A tab
// without a known icon is left as it is.
void LinksPage::paintTabIcons()
{
    const QColor colour = AppTheme::current().iconColor;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (const auto icon = Utils::getTabIcon(linksTabIconKey(m_tabs->tabData(i).toString())))
            m_tabs->setTabIcon(i, IconFont::icon(*icon, colour, SizeConfig::iconSmall));
}

// Sends the choice to the bloc, tells listeners whether it is a contact tab, and draws what is
// already held for the label. States that follow redraw the page through showState().
void LinksPage::tabChosen(int index)
{
    const QString label = m_tabs->tabData(index).toString();
    m_bloc->add(ChangeTabObjectListEvent{{}, label});
    Q_EMIT tabChanged(index, LinksBloc::mapTabToScreen(label) == SCREEN::CONTACT_LIST);
    showCurrent();
}

// Takes in each state of the bloc. Only a Loaded state replaces stored lists; others change the
// loading marks and redraw, so rows already shown survive a failed request.
void LinksPage::showState(const ObjectListState &state)
{
    m_loading = state.kind == ObjectListState::Kind::Loading;
    m_refresh->setLoading(m_loading);
    // Any state other than Loading ends a pull to refresh, a failure included, so the indicator
    // does not stay on.
    if (!m_loading) m_refresh->finishRefresh();
    if (state.kind == ObjectListState::Kind::Loaded) {
        // The lists of the holder's screen are replaced whole: a group the
        // filter emptied shows no rows rather than its old ones.
        const SCREEN screen = m_bloc->currentScreen();
        for (auto it = m_tabLists.begin(); it != m_tabLists.end();)
            it = LinksBloc::mapTabToScreen(it->first) == screen ? m_tabLists.erase(it) : std::next(it);
        // Each group lists ids, and its rows are picked from the shared objects in the order of
        // state.objects, not of the ids. An object named in two groups appears under both labels;
        // null objects are skipped.
        for (const auto &[label, ids] : state.groups) {
            QList<ObjectModelPtr> objects;
            for (const auto &o : state.objects)
                if (o && ids.contains(o->objectID)) objects << o;
            m_tabLists[label] = objects;
        }
    }
    fillTabs();
    showCurrent();
}

// Draws the current tab from the stored lists, trying the files tab, the empty notice, the map and
// the lists in that order. It may be called at any time after a change, since it reads the tab,
// view type, filter and chip afresh.
void LinksPage::showCurrent()
{
    const QString label = currentLabel();
    const SCREEN screen = LinksBloc::mapTabToScreen(label);
    const bool map = m_map && m_bloc->viewTypeID() == kLinksMapType;
    // The count test keeps operator[] from adding an empty entry for a label that has no list yet.
    const QList<ObjectModelPtr> objects = m_tabLists.count(label) ? m_tabLists[label] : QList<ObjectModelPtr>();

    // The view toggle belongs to the contact tabs, and only where a map can be made.
    const bool contacts = m_bloc->currentScreen() == SCREEN::CONTACT_LIST;
    m_mapToggle->setVisible(m_map && contacts);

    // The files tab is the stored files' own list, following the page's filter.
    if (screen == SCREEN::FILES) {
        // Made on the first visit to the files tab and then kept. The filter is passed again on
        // each visit because it may have changed since.
        if (!m_files) {
            m_files = new FileListWidget(m_bloc->filterText());
            m_body->addWidget(m_files);
        }
        m_files->filter(m_bloc->filterText());
        m_body->setCurrentWidget(m_files);
        return;
    }
    if (m_map && contacts) {
        const bool listShown = m_bloc->viewTypeID() == kLinksListType;
        // The icon and the property name the view that a click leads to, not the one on screen:
        // with the list shown, they say map.
        m_mapToggle->setIcon(IconFont::icon(listShown ? IconsOutlined::map : IconsOutlined::list,
                                            AppTheme::current().iconColor, SizeConfig::icon));
        m_mapToggle->setProperty("kxShows", listShown ? QStringLiteral("map") : QStringLiteral("list"));
    }

    // This tests the whole tab, not the chosen chip. A chip with no rows still gets the list page,
    // so the chips stay in reach to choose another.
    if (objects.isEmpty()) {
        m_empty->setText(KxLocalization::trans(this, QStringLiteral("No data")));
        m_body->setCurrentWidget(m_empty);
        return;
    }
    if (map) {
        m_map->setObjects(objects, m_loading);
        m_body->setCurrentWidget(m_map);
        return;
    }
    const QStringList subTabs = m_bloc->getSubTabs(label);
    // A single sub tab would show the same choice twice beside "All", so chips need at least two.
    const bool chips = subTabs.size() > 1 && linksSharedScreen(screen);
    QList<ObjectModelPtr> shown = objects;
    if (chips) {
        // Must run before m_subTab is used as an index, because it resets a position beyond the
        // last chip.
        showChips(subTabs);
        if (m_subTab > 0) {
            const auto subLists = m_bloc->getSubTabObjectList(label);
            // Position 0 is "All", so the names are offset by one: m_subTab 2 reads subTabs[1]. A
            // name without a list gives no rows.
            const auto it = subLists.find(subTabs[m_subTab - 1]);
            shown = it != subLists.end() ? it->second : QList<ObjectModelPtr>();
        }
    }
    m_chipRow->setVisible(chips);
    const RowKind kind = screen == SCREEN::SHARED_WITH_ME           ? RowKind::SharedWithMe
                         : screen == SCREEN::CONTACT_LIST && !chips ? RowKind::Contacts
                                                                    : RowKind::Plain;
    Rows &rows = m_rows[kind];
    rows.model->setObjects(shown);
    m_lists->setCurrentWidget(rows.list);
    // Pulling or wheeling past the top of the list shown refreshes it.
    m_refresh->setScrollArea(rows.list->view());
    m_body->setCurrentWidget(m_listPage);
}

// Makes the row match the names and marks the chosen chip. The buttons are rebuilt only when the
// names change, so a click that returns here with the same names does not delete the button whose
// signal is still running.
void LinksPage::showChips(const QStringList &names)
{
    // One chosen chip for the page; past the last chip, "All".
    if (m_subTab > int(names.size())) m_subTab = 0;
    if (names != m_chipNames) {
        m_chipNames = names;
        auto *row = static_cast<QHBoxLayout *>(m_chipRow->layout());
        while (QLayoutItem *item = row->takeAt(0)) {
            // Deleted at once and not later, as old buttons still among the children would shift
            // the positions used below. Stretch items have no widget, and deleting null does
            // nothing.
            delete item->widget();
            delete item;
        }
        // This stretch and the one after the chips keep them centred in the row.
        row->addStretch(1);
        const QStringList all = QStringList{QStringLiteral("All")} + names;
        for (int i = 0; i < int(all.size()); ++i) {
            auto *chip = new QToolButton(m_chipRow);
            chip->setObjectName(QStringLiteral("kxLinksChip"));
            chip->setProperty("kxStyle", QStringLiteral("chip"));
            chip->setProperty("kxChip", QStringLiteral("subTab"));
            chip->setText(KxLocalization::trans(this, all[i]));
            chip->setCheckable(true);
            connect(chip, &QToolButton::clicked, this, [this, i] {
                m_subTab = i;
                showCurrent();
            });
            row->addWidget(chip);
        }
        row->addStretch(1);
    }
    // The children come in the order they were made, so a button's index equals the position its
    // click stores in m_subTab.
    const QList<QToolButton *> buttons = m_chipRow->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < int(buttons.size()); ++i) buttons[i]->setChecked(i == m_subTab);
}

// Opens the group dialog and, when a group was made, reloads the contact tabs from the cache and
// moves to the groups tab.
QCoro::Task<> LinksPage::createGroup()
{
    QPointer<LinksPage> self(this);
    const bool made = co_await CreateGroupUser::show(this);
    // The next links page made asks the server for the contact list again.
    Data::syncedStatus().remove(QStringLiteral("SCREEN.CONTACT_LIST"));
    // The sync mark above is shared data and not a member, so it can be cleared even if the page
    // went away during the dialog; everything below needs the page.
    if (!self || !made) co_return;
    m_bloc->reloadContactTabFromCache();
    fillTabs();
    int groups = -1;
    for (int i = 0; i < m_tabs->count() && groups < 0; ++i)
        if (m_tabs->tabData(i).toString().toLower() == QLatin1String("groups")) groups = i;
    // Without a groups tab the selection stays, and only the reloaded lists are drawn.
    if (groups < 0) {
        showCurrent();
        co_return;
    }
    // The index is set silently and the event and signal are sent by hand. currentChanged would
    // not fire if the groups tab were already current, and letting it through in the other case
    // would send them twice.
    m_filling = true;
    m_tabs->setCurrentIndex(groups);
    m_filling = false;
    m_bloc->add(ChangeTabObjectListEvent{{}, m_tabs->tabData(groups).toString()});
    Q_EMIT tabChanged(groups, true);
    showCurrent();
}

} // namespace kx
