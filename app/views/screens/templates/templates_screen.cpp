/*
 * Shows the template tabs an account may use, with one filter and one create action shared by
 * them. TemplatesPlan is worked out once from the user's settings and holds the tab order and the
 * index shown; tab bar and page stack are filled from it in the same order, so one index serves
 * all three. A tab change updates the plan first, then the page, the frame and finally the filter,
 * since the later steps ask the plan which kind is current. The last text and tags are remembered
 * here and handed to the next tab.
 */
#include "views/screens/templates/templates_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"
#include "registry.h"
#include "spawn.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/screens/templates/form_templates.h"
#include "views/screens/templates/template_lists.h"
#include "views/widgets/others/filter_field.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

constexpr IconData kTemplatesMessageIcon{0xF06A2, IconFamily::Mdi};          // message-bulleted
constexpr IconData kTemplatesFormIcon{0xF1CD, IconFamily::MaterialOutlined}; // dynamic_form

} // namespace

// --- the plan -----------------------------------------------------------------------

TemplatesPlan TemplatesPlan::fromSettings(const UserSetting *settings, int initialIndex)
{
    TemplatesPlan plan;
    // Without settings the plan has no tabs, and current() then gives no value. Forms need both
    // the message template switch and their own: with form on but messageTemplate off, neither of
    // the two tabs appears.
    if (settings) {
        const auto &f = settings->accountFunctions;
        if (f.messageTemplate) plan.tabs << TemplateKind::Messages;
        if (f.messageTemplate && f.form) plan.tabs << TemplateKind::Forms;
        if (f.objectTemplate) plan.tabs << TemplateKind::Buckets;
    }
    // With two tabs, an initial index of 5 becomes 1 and -1 becomes 0. The inner max keeps the
    // upper bound at 0 when there are no tabs; otherwise it would be -1, below the lower bound,
    // which std::clamp does not allow.
    plan.index = std::clamp(initialIndex, 0, std::max(0, int(plan.tabs.size()) - 1));
    return plan;
}

std::optional<TemplateKind> TemplatesPlan::current() const
{
    // Covers the empty plan, where index 0 is already past the end, and the -1 a QTabBar reports
    // when it has no current tab.
    if (index < 0 || index >= tabs.size()) return std::nullopt;
    return tabs[index];
}

SCREEN TemplatesPlan::screen() const
{
    return current() == TemplateKind::Buckets ? SCREEN::BUCKET_TEMPLATE_LIST : SCREEN::FORM_LIST;
}

QString TemplatesPlan::label(TemplateKind kind)
{
    // These words serve as translation keys and also as keys for Utils::getTabIcon(), so changing
    // one affects the tab's text and its glyph.
    switch (kind) {
    case TemplateKind::Messages: return QStringLiteral("Messages");
    case TemplateKind::Forms: return QStringLiteral("Forms");
    case TemplateKind::Buckets: return QStringLiteral("Buckets");
    }
    return {};
}

// --- the screen ---------------------------------------------------------------------

TemplatesScreen::TemplatesScreen(int initialIndex, QWidget *parent)
    : FramedScreen(parent)
    , m_plan(TemplatesPlan::fromSettings(Data::userSettings().get(), initialIndex))
    , m_filter(new FilterField(true, SizeConfig::gapSmall, this))
    , m_tabs(new QTabBar(this))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("kxTemplatesScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapSmall);
    layout->addWidget(m_filter);
    m_tabs->setObjectName(QStringLiteral("kxTemplateTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    m_tabs->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    layout->addWidget(m_tabs, 0, Qt::AlignLeft);
    layout->addWidget(m_pages, 1);

    // Each round adds one tab and one page, which keeps their indexes equal. A kind that is not in
    // the plan gets no page and its pointer stays null, which is why the filter methods test the
    // pointers.
    for (TemplateKind kind : m_plan.tabs) {
        const QString label = TemplatesPlan::label(kind);
        m_tabs->addTab(KxLocalization::trans(this, label));
        switch (kind) {
        case TemplateKind::Messages: m_pages->addWidget(m_messages = new MessageTemplates(m_pages)); break;
        case TemplateKind::Forms: m_pages->addWidget(m_forms = new FormTemplates(m_pages)); break;
        case TemplateKind::Buckets: m_pages->addWidget(m_buckets = new BucketTemplates(m_pages)); break;
        }
    }
    // The tabs' glyphs in the ink of the theme in force, also after a change.
    const auto paintTabs = [this] {
        for (int i = 0; i < m_plan.tabs.size(); ++i) {
            const auto icon = Utils::getTabIcon(TemplatesPlan::label(m_plan.tabs.at(i)));
            // A label without a known glyph gets an empty icon and the tab shows its text alone.
            m_tabs->setTabIcon(i, icon ? IconFont::icon(*icon, AppTheme::current().iconColor, SizeConfig::iconSmall)
                                       : QIcon());
        }
    };
    paintTabs();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, m_tabs, paintTabs);
    // Both are set by hand because the currentChanged handler is not connected yet.
    m_tabs->setCurrentIndex(m_plan.index);
    m_pages->setCurrentIndex(m_plan.index);

    connect(m_filter, &FilterField::filterChanged, this, [this](const QString &text) { filterByText(text); });
    connect(m_filter, &FilterField::tagFilterChanged, this, [this](const QStringList &tags) { filterByTags(tags); });
    // Connected only after the tabs are in place: QTabBar makes the first added tab current and
    // reports it, and tabChanged() would then overwrite the planned index with 0 before it was
    // used.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { tabChanged(index); });
    updateFrame();
}

TemplatesScreen::~TemplatesScreen() = default;

void TemplatesScreen::updateFrame()
{
    const auto kind = m_plan.current();
    FrameOptions options;
    options.title = KxLocalization::trans(this, QStringLiteral("Templates"));
    options.screen = m_plan.screen();
    NavigationItem item;
    item.icon = kind == TemplateKind::Buckets ? MdiIcons::pail_plus_outline
                : kind == TemplateKind::Forms ? kTemplatesFormIcon
                                              : kTemplatesMessageIcon;
    item.label = QStringLiteral("Create template");
    item.route = QString::fromLatin1(kCreateRoute);
    item.plusMark = true;
    item.align = NavigationItemAlign::vertical;
    options.navigationItems << item;
    // A new button is made on each call, so on each tab change. Its theme connection has the
    // button itself as context and ends when that button is deleted, so old ones are not painted
    // again.
    auto *add = new QToolButton;
    add->setObjectName(QStringLiteral("kxTemplatesAdd"));
    add->setAutoRaise(true);
    add->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    add->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    const auto paintAdd = [add] {
        add->setIcon(IconFont::icon(IconsOutlined::add, AppTheme::current().iconColor, SizeConfig::icon));
    };
    paintAdd();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, add, paintAdd);
    add->setToolTip(KxLocalization::trans(this, QStringLiteral("Create template")));
    connect(add, &QToolButton::clicked, this, [this] { create(); });
    options.appBarActions << add;
    setFrameOptions(std::move(options));
    // The tag filter is not offered on the forms tab.
    if (m_filter->tagButton()) m_filter->tagButton()->setVisible(kind != TemplateKind::Forms);
}

void TemplatesScreen::navigationItemTapped(const QString &route)
{
    if (route == QLatin1String(kCreateRoute)) create();
}

void TemplatesScreen::create()
{
    const auto kind = m_plan.current();
    // With no tab there is no kind to create, and nothing opens.
    if (!kind) return;
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) return;
    switch (*kind) {
    case TemplateKind::Messages: {
        auto *screen = new CreateTemplateScreen;
        // The navigator, not this screen, is given as the owner of the spawned push.
        spawn(navigator, navigator->push(screen, RouteSettings{QString::fromLatin1(screen->kRouteName), {}}));
        break;
    }
    case TemplateKind::Forms: pushNamed(QString::fromLatin1(FormTemplates::kCreateRoute)); break;
    case TemplateKind::Buckets: {
        QVariantMap args;
        args[QStringLiteral("ObjectTypeID")] = QString(ObjectTypes::BucketTemplate);
        args[QStringLiteral("ParentID")] = QString();
        args[QStringLiteral("Visible")] = false;
        args[QStringLiteral("SecurityFlag")] = false;
        args[QStringLiteral("IsBucketTemplate")] = true;
        pushNamed(QString::fromLatin1(ObjectViewScreen::kCreateBucketRoute), args);
        break;
    }
    }
}

void TemplatesScreen::filterByText(const QString &text)
{
    // With no tab the choice falls to Forms, where m_forms is null, so the text is remembered but
    // applied to nothing.
    switch (m_plan.current().value_or(TemplateKind::Forms)) {
    case TemplateKind::Messages:
        if (m_messages) m_messages->filter(m_filterTags, text);
        break;
    case TemplateKind::Buckets:
        if (m_buckets) m_buckets->filter(m_filterTags, text);
        break;
    case TemplateKind::Forms:
        if (m_forms) m_forms->filter(text);
        break;
    }
    // On a tab change `text` refers to the string inside m_filterText itself. The new optional is
    // built as a full copy before the assignment replaces the old value; clearing the member first
    // would destroy the text. An empty text is kept as no filter, so tabChanged() does not send it
    // on.
    m_filterText = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void TemplatesScreen::filterByTags(const QStringList &tags)
{
    const auto kind = m_plan.current();
    if (!kind || *kind == TemplateKind::Forms) return;
    TemplateList *list = *kind == TemplateKind::Messages ? m_messages : m_buckets;
    // If a text is remembered, TemplateList::filter() takes the text and leaves the tags aside;
    // they are still stored below for a later tab change.
    if (list) list->filter(tags, m_filterText);
    m_filterTags = tags.isEmpty() ? std::nullopt : std::optional<QStringList>(tags);
}

void TemplatesScreen::tabChanged(int index)
{
    // Must come first: updateFrame() and both filter methods read the current kind from the plan.
    m_plan.index = index;
    m_pages->setCurrentIndex(index);
    updateFrame();
    // Text goes before tags, the same precedence as in TemplateList::filter(). With "abc" and a
    // tag both remembered, the new tab receives "abc".
    if (m_filterText)
        filterByText(*m_filterText);
    else if (m_filterTags)
        filterByTags(*m_filterTags);
}

} // namespace kx
