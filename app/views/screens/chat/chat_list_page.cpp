/*
 * Builds the conversation list's filter row, refresh button and tab bar above the rows of the base
 * page, and keeps them in step with the page's bloc. User input goes to the bloc: filter text,
 * reloads and paging through the debounce timer, tag filters directly. showState is the way back:
 * it reads the bloc's filtered objects and groups, splits them into tabs, updates the tab bar if
 * something in it changed, and hands the chosen tab's items to the base class as rows. The
 * m_showing flag keeps the tab bar's own signals from starting that path again while it is being
 * updated.
 */
#include "views/screens/chat/chat_list_page.h"

#include "blocs/object_list/object_list_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/debounce_timer.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "spawn.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/others/filter_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// Stays untranslated here: showTabs translates it for the label and looks up the tab's icon by
// this raw name.
const QLatin1String kAll("All");

// Skips null items and objects without a cached conversation, and stops at the first conversation
// with an unread count above 0. An empty list gives false.
bool anyUnread(const QList<ObjectModelPtr> &items)
{
    auto &conversations = Registry::instance().conversations();
    for (const auto &item : items)
        if (auto c = item ? conversations.getById(item->objectID) : nullptr; c && c->unreadCount > 0) return true;
    return false;
}

} // namespace

ChatListPage::ChatListPage(QWidget *parent)
    : ObjectListPage(SCREEN::CHAT_LIST, parent)
    , m_debounce(new DebounceTimer(kDebounceMs, this))
    , m_filter(new FilterField(true, SizeConfig::gapSmall, this))
    , m_refresh(new QToolButton(this))
    , m_tabs(new QTabBar(this))
    , m_paste(new ObjectPasteTarget(QStringLiteral("/home"), this))
{
    setObjectName(QStringLiteral("kxChatListPage"));
    auto *top = new QHBoxLayout;
    top->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, 0);
    top->addWidget(m_filter, 1);
    m_refresh->setObjectName(QStringLiteral("kxChatListRefresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(IconFont::icon(Icons::refresh, AppTheme::current().iconColor, SizeConfig::icon));
    m_refresh->setToolTip(KxLocalization::trans(this, QStringLiteral("Refresh")));
    top->addWidget(m_refresh);
    pageLayout()->insertLayout(0, top);
    m_tabs->setObjectName(QStringLiteral("kxChatListTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    m_tabs->setFixedHeight(46);
    m_tabs->hide();
    pageLayout()->insertWidget(1, m_tabs);

    connect(m_filter, &FilterField::filterChanged, this,
            [this](const QString &text) { m_debounce->run([this, text] { bloc()->onFilterText(text); }); });
    // Tags go to the bloc at once, so a tag change neither waits for nor replaces a pending
    // debounced trigger.
    connect(m_filter, &FilterField::tagFilterChanged, this,
            [this](const QStringList &tags) { bloc()->onFilterTags(tags); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    // QTabBar emits currentChanged when it gets its first tab and when showTabs sets the index;
    // m_showing holds these back, so that a change made by the user is what redraws the rows.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] {
        if (!m_showing) showState();
    });
    connect(m_paste, &ObjectPasteTarget::pastedDone, this, [this] { refresh(); });
    // Unread counts change the bold tabs and the rows' badges.
    connect(&Registry::instance().bus(), &ChangeBus::conversationChanged, this, [this] { showState(); });
    // Comes last, since it uses the paste target, the tabs and the layout set up above. A virtual
    // call in a constructor runs this class's version.
    showState();
}

// The debounced closures capture this page, so the timer is disposed before the page's members go.
ChatListPage::~ChatListPage() { m_debounce->dispose(); }

void ChatListPage::refresh()
{
    m_debounce->run([this] { spawn(this, bloc()->reload(true)); });
}

void ChatListPage::requestMore()
{
    m_debounce->run([this] { spawn(this, bloc()->loadPagingMore()); });
}

void ChatListPage::keyPressEvent(QKeyEvent *event)
{
    // F5 is tested by itself because the platform's Refresh sequence need not contain it.
    if (event->key() == Qt::Key_F5 || event->matches(QKeySequence::Refresh)) {
        refresh();
        event->accept();
        return;
    }
    ObjectListPage::keyPressEvent(event);
}

QList<ChatListPage::Tab> ChatListPage::groupsMap(const QList<ObjectModelPtr> &filtered,
                                                 const QList<std::pair<QString, QStringList>> &groups)
{
    // The first tab takes the whole list, so the result is never empty, and callers count on that.
    // With items a, b, c and a group holding c and a, the second tab is a, c: the order is the
    // list's, not the group's. An item may stand in several groups, and a group without a match
    // keeps an empty tab.
    QList<Tab> tabs{Tab{kAll, filtered}};
    for (const auto &[name, ids] : groups) {
        Tab tab{name, {}};
        for (const auto &item : filtered)
            if (item && ids.contains(item->objectID)) tab.items << item;
        tabs << tab;
    }
    return tabs;
}

void ChatListPage::showState()
{
    // The destination of pastes: the server list this page shows.
    m_paste->setDestination(bloc()->objectListID().value_or(QString()));
    const QList<Tab> tabs = groupsMap(bloc()->shownObjects(), bloc()->groups());
    showTabs(tabs);
    // There is at least the "All" tab, so the upper bound is 0 or more. The index is read after
    // showTabs, which may have removed the tab chosen before.
    const int index = std::clamp(m_tabs->currentIndex(), 0, int(tabs.size()) - 1);
    const Tab &tab = tabs[index];
    const QString filter = bloc()->filterText();
    m_emptyText = tab.items.isEmpty()
                      ? (filter.isEmpty() ? KxLocalization::trans(this, QStringLiteral("No data"))
                                          : KxLocalization::trans(this, QStringLiteral("No results for"))
                                                + QStringLiteral(" \"") + filter + QLatin1Char('"'))
                      : QString();
    showRows(tab.items, m_emptyText);
}

void ChatListPage::showTabs(const QList<Tab> &tabs)
{
    QStringList shown;
    // One text per tab sums up what its button shows: three items with an unread conversation give
    // "All/3*". If no text differs from last time, the buttons are left as they are.
    for (const Tab &tab : tabs)
        shown << tab.name + QLatin1Char('/') + QString::number(tab.items.size()) + (anyUnread(tab.items) ? "*" : "");
    if (shown == m_tabsShown) return;
    m_tabsShown = shown;
    m_showing = true;
    // Remembered before tabs are removed, as the bar moves its selection by itself then. Index 3
    // with two tabs left becomes 1, and -1 of a bar still empty becomes 0.
    const int current = m_tabs->currentIndex();
    while (m_tabs->count() > int(tabs.size())) m_tabs->removeTab(m_tabs->count() - 1);
    while (m_tabs->count() < int(tabs.size())) m_tabs->addTab(QString());
    for (int i = 0; i < int(tabs.size()); ++i) {
        const Tab &tab = tabs[i];
        QString label = StringHelper::capitalize(KxLocalization::trans(this, tab.name));
        if (i > 0) label += QStringLiteral(" (%1)").arg(tab.items.size());
        const bool bold = anyUnread(tab.items);
        QWidget *button = Utils::widgetTabIconWithText(label, Utils::getTabIcon(tab.name), bold);
        button->setProperty("kxBold", bold);
        button->setProperty("kxLabel", label);
        m_tabs->setTabButton(i, QTabBar::LeftSide, button);
    }
    m_tabs->setCurrentIndex(std::clamp(current, 0, int(tabs.size()) - 1));
    m_tabs->setVisible(tabs.size() >= 2);
    m_showing = false;
}

QString ChatListPage::tabLabel(int index) const
{
    // The bar's own tab text is empty; the label is kept as a property of the button widget. An
    // index out of range has no button and gives "".
    QWidget *button = m_tabs->tabButton(index, QTabBar::LeftSide);
    return button ? button->property("kxLabel").toString() : QString();
}

bool ChatListPage::tabBold(int index) const
{
    QWidget *button = m_tabs->tabButton(index, QTabBar::LeftSide);
    return button && button->property("kxBold").toBool();
}

} // namespace kx
