/*
 * Shows the bookmarks held by the object list bloc, split over tabs made from the bloc's groups.
 * User input goes to the bloc, while showState() goes the other way: it brings the tab bar in line
 * with the groups, then picks the objects of the current tab and hands them to the base page. A
 * change of tab by the user runs showState() again, and m_showing keeps the page's own changes to
 * the tab bar from doing the same. The tab labels and the id lists behind them are worked out by
 * small helpers that tabsOf() shares.
 */
#include "views/screens/objects/bookmarks_page.h"

#include "blocs/object_list/object_list_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/debounce_timer.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/widgets/others/filter_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSet>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

ObjectListTileOptions bookmarkRowOptions()
{
    ObjectListTileOptions options;
    options.showTime = true;
    options.showAvatarOwner = true;
    options.avatarSize = 24;
    options.showAddContact = true;
    options.showReactionInfo = true;
    options.showUnread = true;
    return options;
}

} // namespace

// Places the filter row and the tab bar above what the base page has already put in its layout.
// showState() comes last because it needs the tab bar to exist.
BookmarksPage::BookmarksPage(QWidget *parent)
    : ObjectListPage(SCREEN::BOOKMARK_LIST, bookmarkRowOptions(), true, parent)
    , m_filterDebounce(new DebounceTimer(kDebounceMs, this))
    , m_refreshDebounce(new DebounceTimer(kDebounceMs, this))
    , m_filter(new FilterField(true, SizeConfig::gapSmall, this))
    , m_refresh(new QToolButton(this))
    , m_tabs(new QTabBar(this))
{
    setObjectName(QStringLiteral("kxBookmarksPage"));
    auto *top = new QHBoxLayout;
    top->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, 0);
    top->addWidget(m_filter, 1);
    m_refresh->setObjectName(QStringLiteral("kxBookmarksRefresh"));
    m_refresh->setAutoRaise(true);
    // The glyph takes the ink of the theme in force, also after a change.
    auto paintRefresh = [this] {
        m_refresh->setIcon(IconFont::icon(Icons::refresh, AppTheme::current().iconColor, SizeConfig::icon));
    };
    paintRefresh();
    // With m_refresh as the context object, the connection ends when the button is destroyed.
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, m_refresh, paintRefresh);
    m_refresh->setToolTip(KxLocalization::trans(this, QStringLiteral("Refresh")));
    top->addWidget(m_refresh);
    pageLayout()->insertLayout(0, top);
    m_tabs->setObjectName(QStringLiteral("kxBookmarkTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    m_tabs->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    m_tabs->hide();
    pageLayout()->insertWidget(1, m_tabs);

    // Typed text is debounced, with the text captured by value for the delayed call; a change of
    // tags reaches the bloc at once.
    connect(m_filter, &FilterField::filterChanged, this,
            [this](const QString &text) { m_filterDebounce->run([this, text] { bloc()->onFilterText(text); }); });
    connect(m_filter, &FilterField::tagFilterChanged, this,
            [this](const QStringList &tags) { bloc()->onFilterTags(tags); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this] {
        if (!m_showing) showState();
    });
    showState();
}

BookmarksPage::~BookmarksPage()
{
    // Delayed actions of both timers capture this page and use its bloc, so the timers are
    // disposed before the page goes.
    m_filterDebounce->dispose();
    m_refreshDebounce->dispose();
}

// The button and the keyboard share this debounce, so both take the same path to a reload.
void BookmarksPage::refresh()
{
    m_refreshDebounce->run([this] { spawn(this, bloc()->reload(true)); });
}

void BookmarksPage::keyPressEvent(QKeyEvent *event)
{
    // QKeySequence::Refresh follows the platform's own shortcut, which need not be F5, so both are
    // tested.
    if (event->key() == Qt::Key_F5 || event->matches(QKeySequence::Refresh)) {
        refresh();
        event->accept();
        return;
    }
    ObjectListPage::keyPressEvent(event);
}

namespace {

// The labels of the tabs and, for each, the ids of the group it shows (none: "All").
struct BookmarkTabSources {
    // The two lists run in parallel: labels[i] belongs to ids[i].
    QStringList labels;
    // These point into the groups passed to bookmarkTabSources(), which must stay alive and
    // unchanged while they are used.
    QList<const QStringList *> ids;
};

// Groups (A, x), (B, y), (A, z) give the labels All, A, B, with A showing z: the later group wins
// but keeps the earlier place.
BookmarkTabSources bookmarkTabSources(const QList<std::pair<QString, QStringList>> &groups)
{
    BookmarkTabSources out{{QStringLiteral("All")}, {nullptr}};
    for (const auto &[label, ids] : groups) {
        // The search starts at 1 so that a group labelled "All" gets its own tab instead of
        // replacing the first. No match gives -1, hence the test for > 0.
        const qsizetype same = out.labels.indexOf(label, 1);
        if (same > 0) {
            out.ids[same] = &ids;
        } else {
            out.labels << label;
            out.ids << &ids;
        }
    }
    return out;
}

// Null ids mean no restriction, whereas an empty list of ids gives no objects. The order of the
// filtered list is kept, not that of the ids.
QList<ObjectModelPtr> bookmarkTabObjects(const QList<ObjectModelPtr> &filtered, const QStringList *ids)
{
    if (!ids) return filtered;
    QList<ObjectModelPtr> out;
    // A set, so each object is checked by one hash lookup instead of a walk through the ids.
    const QSet<QString> held(ids->begin(), ids->end());
    for (const auto &o : filtered)
        if (o && held.contains(o->objectID)) out << o;
    return out;
}

} // namespace

// Fills every tab, unlike showState(), which needs the objects of the current one only.
QList<BookmarksPage::Tab> BookmarksPage::tabsOf(const QList<ObjectModelPtr> &filtered,
                                                const QList<std::pair<QString, QStringList>> &groups)
{
    const BookmarkTabSources sources = bookmarkTabSources(groups);
    QList<Tab> tabs;
    for (int i = 0; i < int(sources.labels.size()); ++i)
        tabs << Tab{sources.labels[i], bookmarkTabObjects(filtered, sources.ids[i])};
    return tabs;
}

void BookmarksPage::showState()
{
    // Only the chosen tab's rows are picked out of the filtered list.
    const BookmarkTabSources sources = bookmarkTabSources(bloc()->groups());
    showTabs(sources.labels);
    // showTabs() has run by now, so the index refers to the new labels. There is at least the
    // "All" label, so the upper bound is never below 0.
    const int current = std::clamp(m_tabs->currentIndex(), 0, int(sources.labels.size()) - 1);
    const QList<ObjectModelPtr> objects = bookmarkTabObjects(bloc()->shownObjects(), sources.ids[current]);
    const QString filter = bloc()->filterText();
    m_emptyText.clear();
    if (objects.isEmpty())
        m_emptyText = KxLocalization::trans(this, filter.trimmed().isEmpty()
                                                      ? QStringLiteral("No data")
                                                      : QStringLiteral("No results for \"%1\"").arg(filter));
    showRows(objects, m_emptyText);
}

// Does nothing when the labels are unchanged, which leaves the user's tab as it is. Otherwise a
// different number of labels rebuilds the bar and returns to "All", while an equal number only
// rewrites texts and icons.
void BookmarksPage::showTabs(const QStringList &labels)
{
    if (labels == m_labels) return;
    // Adding, removing and selecting tabs emits currentChanged; the flag stops that signal from
    // calling showState() from inside showState().
    m_showing = true;
    // Made anew when the count changes; a label changed in place stays chosen.
    const bool rebuild = labels.size() != m_labels.size();
    const int current = rebuild ? 0 : m_tabs->currentIndex();
    m_labels = labels;
    if (rebuild) {
        while (m_tabs->count() > 0) m_tabs->removeTab(0);
        // Tabs are added without text, as the loop below fills in texts and icons for new and kept
        // tabs alike.
        for (int i = 0; i < int(labels.size()); ++i) m_tabs->addTab(QString());
    }
    const QColor colour = AppTheme::current().iconColor;
    for (int i = 0; i < int(labels.size()); ++i) {
        m_tabs->setTabText(i, StringHelper::capitalize(KxLocalization::trans(this, labels[i])));
        const auto icon = Utils::getTabIcon(labels[i]);
        m_tabs->setTabIcon(i, icon ? IconFont::icon(*icon, colour, SizeConfig::iconSmall) : QIcon());
    }
    m_tabs->setCurrentIndex(std::clamp(current, 0, int(labels.size()) - 1));
    // With no groups "All" is the sole label and the bar stays hidden; one group makes two labels
    // and shows it.
    m_tabs->setVisible(labels.size() >= 2);
    m_showing = false;
}

} // namespace kx
