/*
 * Lets the user choose where an object goes, and writes the choice into a ShareDestinationData
 * shared between the screen and the caller of choose(). The constructor builds the frame and
 * starts load(), which fetches the candidates, creates one list per tab and fills them through
 * applyFilter(). Row taps and select buttons change only the shared data, whose changed signal
 * makes syncSelection() set the buttons. The ways out meet in finish(), which closes the dialog
 * with a valid value for a confirmed choice and an invalid one for a cancelled one. choose() turns
 * that into the data or a null pointer.
 */
#include "views/screens/share/object_share_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "registry.h"
#include "services/message_server_handler.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/lists/object_pager.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QListView>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kShareAccountIcon{0xe853, IconFamily::Material}; // account_circle

// Empty when there is no current user; load() checks for that before looking the user up.
QString shareMyId() { return Data::user() ? Data::user()->objectID : QString(); }

QPushButton *shareHeaderRow(const char *name, const QString &text, const IconData &icon, QWidget *parent)
{
    auto *b = new QPushButton(IconFont::icon(icon, AppTheme::primary, SizeConfig::icon), text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

} // namespace

// The data must not be null: the constructor connects to it, and the header reads and writes it.
ObjectShareScreen::ObjectShareScreen(ShareChooserOptions options, std::shared_ptr<ShareDestinationData> data,
                                     QWidget *parent)
    : Screen(parent)
    , m_options(std::move(options))
    , m_data(std::move(data))
{
    setObjectName(QStringLiteral("kxShareChooser"));
    // Lets the screen itself take focus, so that keyPressEvent() can receive Escape and Enter.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Title bar: back, the object's avatar, the title, the check action.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("kxShareBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    auto *backButton = barIconButton("kxShareBack", Icons::arrow_back, bar);
    barLayout->addWidget(backButton);
    if (m_options.object)
        barLayout->addWidget(new ObjectAvatar(m_options.object, SizeConfig::iconSmall / 2.0, false, bar));
    auto *title = new QLabel(KxLocalization::trans(this, m_options.title), bar);
    title->setObjectName(QStringLiteral("kxShareTitle"));
    title->setTextFormat(Qt::PlainText);
    barLayout->addWidget(title, 1);
    auto *check = barIconButton("kxShareCheck", Icons::check, bar);
    barLayout->addWidget(check);
    layout->addWidget(bar);
    connect(backButton, &QToolButton::clicked, this, &ObjectShareScreen::back);
    connect(check, &QToolButton::clicked, this, [this] { spawn(this, confirm()); });

    m_header = ShareChooserPlan::header(m_options, shareMyId());
    // buildHeader() appends to the layout, so calling it here is what puts the header between the
    // title bar and the filter.
    buildHeader();

    m_filter = new FilterField(true, SizeConfig::gapSmall, this);
    m_filter->setObjectName(QStringLiteral("kxShareFilter"));
    layout->addWidget(m_filter);
    connect(m_filter, &FilterField::filterChanged, this, [this](const QString &text) {
        // The text is kept even while loading, when applyFilter() returns at once; the call at the
        // end of load() then applies it.
        m_text = text;
        applyFilter();
    });
    connect(m_filter, &FilterField::tagFilterChanged, this, [this](const QStringList &tags) {
        m_tags = tags;
        applyFilter();
    });

    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("kxShareTabs"));
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->hide();
    layout->addWidget(m_tabBar);

    m_body = new QStackedWidget(this);
    m_body->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    m_loadingLabel = new QLabel(KxLocalization::trans(this, QStringLiteral("Loading...")), m_body);
    m_loadingLabel->setObjectName(QStringLiteral("kxShareLoading"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_pages = new QStackedWidget(m_body);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("kxShareEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    // The first widget added becomes the current one, so the loading label shows until
    // applyFilter() switches the page.
    m_body->addWidget(m_loadingLabel);
    m_body->addWidget(m_pages);
    m_body->addWidget(m_empty);
    layout->addWidget(m_body, 1);
    // Tab and page share one index, so buildLists() has to add them in the same order.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(m_data.get(), &ShareDestinationData::changed, this, &ObjectShareScreen::syncSelection);

    // Comes last because a QCoro task starts running at once: load() may get far, or even finish,
    // before the constructor returns, and it needs the widgets above.
    spawn(this, load());
}

ObjectShareScreen::~ObjectShareScreen() = default;

// As tall as the window lets a dialog be: the chooser is a full page.
QSize ObjectShareScreen::sizeHint() const { return {SizeConfig::dialogMaxWidth, 100000}; }

// When the header is not shown, m_headerBox stays null, which the scroll handler in buildLists()
// checks.
void ObjectShareScreen::buildHeader()
{
    if (!m_header.shown) return;
    m_headerBox = new QWidget(this);
    m_headerBox->setObjectName(QStringLiteral("kxShareHeader"));
    // The QR code at the start, the rows beside it: the lists keep the height.
    auto *row = new QHBoxLayout(m_headerBox);
    row->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, SizeConfig::gapSmall);
    auto *rows = new QWidget(m_headerBox);
    auto *h = new QVBoxLayout(rows);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(SizeConfig::gapTiny);
    // This stretch and the one at the end centre the rows vertically beside the QR code.
    h->addStretch(1);
    if (m_header.qrCode) {
        QrCodeImage::Options qr;
        // A header with a QR code requires m_options.object to be set, as it is dereferenced here.
        qr.id = m_options.object->objectID;
        qr.linkType = m_options.object->objectTypeID;
        qr.ownerId = m_options.object->objectOwnerID;
        qr.size = 160;
        qr.shareButton = true;
        qr.shareLabel = QStringLiteral("Other Apps");
        qr.manageAccessButton = m_header.manageAccess;
        auto *code = new QrCodeImage(qr, m_headerBox);
        code->setObjectName(QStringLiteral("kxShareQr"));
        row->addWidget(code, 0, Qt::AlignTop);
        connect(code, &QrCodeImage::manageAccessRequested, this,
                [this](const QString &id, const QString &type, const QString &owner) {
                    // The chooser gives way to the access list.
                    finish(false);
                    // Uses the registry's context rather than this screen, which has just been
                    // told to close.
                    Registry::instance().screens().openManageAccess(Registry::instance().context(), id, type, owner);
                });
    }
    row->addWidget(rows, 1);
    if (m_header.publishToFeed) {
        auto *feed =
            shareHeaderRow("kxSharePublishFeed", KxLocalization::trans(this, QStringLiteral("Publish to feed")),
                           Icons::rss_feed, m_headerBox);
        h->addWidget(feed, 0, Qt::AlignLeft);
        connect(feed, &QPushButton::clicked, this, [this] {
            // Publishing is a complete choice of its own: it calls finish() directly, so the role
            // sheet of confirm() is not shown.
            m_data->publishToMoment = true;
            finish(true);
        });
    }
    if (m_header.publishToProfile) {
        auto *profile =
            shareHeaderRow("kxSharePublishProfile", KxLocalization::trans(this, QStringLiteral("Publish to profile")),
                           kShareAccountIcon, m_headerBox);
        h->addWidget(profile, 0, Qt::AlignLeft);
        connect(profile, &QPushButton::clicked, this, [this] {
            m_data->publishToProfile = true;
            finish(true);
        });
    }
    if (m_header.saveAsTemplate) {
        auto *save = new QCheckBox(KxLocalization::trans(this, QStringLiteral("Save as Template")), m_headerBox);
        save->setObjectName(QStringLiteral("kxShareSaveTemplate"));
        save->setChecked(m_data->saveAsTemplate);
        h->addWidget(save, 0, Qt::AlignLeft);
        // Written to the shared data at once. If the user then goes back, choose() returns null
        // and the setting is dropped with the data.
        connect(save, &QCheckBox::toggled, this, [this](bool on) { m_data->saveAsTemplate = on; });
    }
    h->addStretch(1);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_headerBox);
}

// Each co_await may outlast the screen, so self is checked after every one before a member is
// used. The data is reset first, then everything is fetched, and the lists are built only when all
// sources are in.
QCoro::Task<> ObjectShareScreen::load()
{
    QPointer<ObjectShareScreen> self(this);
    ObjectService &objects = Registry::instance().objects();
    m_data->setSelectedObjects({});
    m_data->multiSelect = m_options.multiSelect;
    QList<ObjectModelPtr> preselected;
    for (const QString &id : m_options.preselectedIds) {
        ObjectModelPtr found = co_await objects.getLazyObject(id);
        if (!self) co_return;
        // An ID that finds no object is skipped, so the selection can be smaller than
        // preselectedIds.
        if (found) preselected << found;
    }
    QList<ObjectModelPtr> chats;
    QList<ObjectModelPtr> templates;
    // Templates come with the chats: showChats fetches both, showChats with templatesOnly fetches
    // templates alone, and without showChats neither is fetched.
    if (m_options.showChats) {
        if (!m_options.templatesOnly) {
            const ObjectModelList list = co_await objects.getLazyChatList();
            if (!self) co_return;
            chats = QList<ObjectModelPtr>(list.begin(), list.end());
        }
        const ObjectModelList list = co_await objects.getLazyTemplateList();
        if (!self) co_return;
        templates = QList<ObjectModelPtr>(list.begin(), list.end());
    }
    QList<ObjectModelPtr> groups;
    if (m_options.showContacts) {
        const ObjectModelList list = objects.getUserGroups();
        groups = QList<ObjectModelPtr>(list.begin(), list.end());
    }
    const QString me = shareMyId();
    m_full = ShareChooserPlan::load(m_options, Data::contactList(), groups, chats, templates, me,
                                    me.isEmpty() ? nullptr : objects.get(me));
    m_shown = m_full;
    // Tabs and their counts come from the unfiltered set and are computed once, so filtering
    // shortens the lists but leaves the numbers on the tabs.
    m_tabs = ShareChooserPlan::tabs(m_options, m_shown, int(m_full.userGroups.size()));
    // Has to come before the rows are made, because selectControl() reads the selection to set
    // each new button.
    m_data->setSelectedObjects(preselected);
    buildLists();
    // Must be cleared before applyFilter(), which does nothing while loading; otherwise the
    // loading label would stay.
    m_loading = false;
    applyFilter();
    Q_EMIT loaded();
}

// Called once from load(). m_lists and m_models grow together, so one index finds a list and its
// model.
void ObjectShareScreen::buildLists()
{
    // Tabs are used only when the plan begins with an All tab. Otherwise a single All page takes
    // everything and the tab bar stays hidden.
    QList<ShareKindTab> pages = m_tabs;
    if (pages.isEmpty() || pages.first().kind != ShareKindTab::All)
        pages = {ShareKindTab{ShareKindTab::All, QStringLiteral("All"), 0}};
    else
        m_tabBar->show();
    ObjectListTileOptions tile;
    tile.showReactionInfo = true;
    tile.customTap = true;
    tile.hideSubtitle = false;
    for (const ShareKindTab &tab : pages) {
        auto *model = new NamedObjectRows(this);
        auto *list = new ListViewObject(model, tile, m_pages);
        list->setObjectName(QStringLiteral("kxShareList"));
        // applyFilter() reads this back to know which rows belong to the list.
        list->setProperty("kind", int(tab.kind));
        list->setFeatureFlag([](const ObjectModel &) { return ItemFeatureFlag{}; });
        list->setTrailing([this](const ObjectModelPtr &o) { return selectControl(o); });
        // Tapping a row asks for the opposite of its present state, so tapping a selected row asks
        // for it to be deselected.
        connect(list, &ListViewObject::rowTapped, this,
                [this](const ObjectModelPtr &o) { m_data->onObjectChanged(o, !m_data->isSelected(*o)); });
        // The header folds away while a list is scrolled down.
        QScrollBar *scroll = list->view()->verticalScrollBar();
        connect(scroll, &QScrollBar::valueChanged, this, [this](int value) {
            if (m_headerBox) m_headerBox->setVisible(value == 0);
        });
        m_pages->addWidget(list);
        m_lists << list;
        m_models << model;
        if (tab.kind == ShareKindTab::All && pages.size() > 1) {
            m_tabBar->addTab(KxLocalization::trans(this, QStringLiteral("All")));
            // A null icon holds the place of the All tab, so that m_tabIcons has the same indexes
            // as the tab bar.
            m_tabIcons << IconData{};
            continue;
        }
        if (pages.size() == 1) continue;
        // Only the name is translated; a count of 3 adds " (3)" to it. The icon lookup below needs
        // the untranslated name, or a fixed key for groups.
        const QString label = KxLocalization::trans(this, tab.name) + QStringLiteral(" (") + QString::number(tab.count)
                              + QLatin1Char(')');
        const std::optional<IconData> icon =
            Utils::getTabIcon(tab.kind == ShareKindTab::Groups ? QStringLiteral("user_groups") : tab.name);
        m_tabBar->addTab(label);
        m_tabIcons << icon.value_or(IconData{});
    }
    // The icons can be set only now that the tabs exist.
    applyTheme();
}

void ObjectShareScreen::applyTheme()
{
    for (int i = 0; i < m_tabIcons.size() && i < m_tabBar->count(); ++i)
        if (!m_tabIcons[i].isNull())
            m_tabBar->setTabIcon(i,
                                 IconFont::icon(m_tabIcons[i], AppTheme::current().iconColor, SizeConfig::iconSmall));
}

// Filters from m_full each time, not from the last result, so shortening the text brings rows
// back.
void ObjectShareScreen::applyFilter()
{
    if (m_loading) return;
    m_shown = ShareChooserPlan::filter(m_full, m_text, m_tags);
    for (int i = 0; i < m_lists.size(); ++i) {
        const auto kind = ShareKindTab::Kind(m_lists[i]->property("kind").toInt());
        m_models[i]->setObjects(ShareChooserPlan::rows(m_shown, kind));
    }
    const QString empty = ShareChooserPlan::emptyText(m_shown, m_text);
    m_empty->setText(KxLocalization::trans(this, empty));
    // An empty message means there is something to show. Otherwise the message label replaces all
    // the lists.
    m_body->setCurrentWidget(empty.isEmpty() ? static_cast<QWidget *>(m_pages) : m_empty);
}

QWidget *ObjectShareScreen::selectControl(const ObjectModelPtr &object)
{
    if (!object) return nullptr;
    QAbstractButton *b = m_options.multiSelect ? static_cast<QAbstractButton *>(new QCheckBox)
                                               : static_cast<QAbstractButton *>(new QRadioButton);
    b->setObjectName(QStringLiteral("kxShareSelect"));
    b->setProperty("objectId", object->objectID);
    // Radio buttons under one parent would otherwise uncheck each other by themselves. Here the
    // state has to come from m_data alone.
    b->setAutoExclusive(false);
    b->setChecked(m_data->isSelected(*object));
    const bool multi = m_options.multiSelect;
    // A click on a radio button that is already on arrives with on == false, yet true is passed,
    // so such a click does not ask for deselection. A check box passes its new state. The clicked
    // signal is used because setChecked() does not emit it, which keeps syncSelection() from
    // looping back here.
    connect(b, &QAbstractButton::clicked, this,
            [this, object, multi](bool on) { m_data->onObjectChanged(object, multi ? on : true); });
    return b;
}

// Goes through the select buttons of all the pages, so an object listed under two tabs shows the
// same state in both. With A and B selected, buttons for A and B are checked and one for C is
// unchecked.
void ObjectShareScreen::syncSelection()
{
    for (QAbstractButton *b : findChildren<QAbstractButton *>(QStringLiteral("kxShareSelect"))) {
        const QString id = b->property("objectId").toString();
        bool on = false;
        for (const auto &o : m_data->selectedObjects())
            if (o && o->objectID == id) on = true;
        const QSignalBlocker block(b);
        b->setChecked(on);
    }
}

// Null until load() has built the lists: the page index is then -1, and value() returns a null
// pointer for an index out of range.
ListViewObject *ObjectShareScreen::currentList() const { return m_lists.value(m_pages->currentIndex()); }

QCoro::Task<> ObjectShareScreen::confirm()
{
    if (m_finished) co_return;
    if (m_options.askAccessRole) {
        QPointer<ObjectShareScreen> self(this);
        auto *sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("kxShareRoleSheet"));
        sheet->setAttribute(Qt::WA_StyledBackground); // the sheet's panel follows the theme
        auto *layout = new QVBoxLayout(sheet);
        for (const char *role : {"Admin", "Editor", "Viewer"}) {
            auto *entry = new QPushButton(QString::fromLatin1(role), sheet);
            entry->setObjectName(QStringLiteral("kxShareRole"));
            entry->setFlat(true);
            layout->addWidget(entry);
            const QString text = QString::fromLatin1(role);
            // The untranslated role name is both the button's text and the dialog's result, which
            // ends up in accessRole.
            connect(entry, &QPushButton::clicked, sheet, [sheet, text] { closeDialog(sheet, text); });
        }
        DialogOptions options;
        options.routeName = QStringLiteral("share_role_sheet");
        options.panelBackground = false;
        const QVariant chosen = co_await showDialog(this, sheet, options);
        if (!self) co_return;
        // Closing the sheet without a choice does not cancel the confirmation: the role is cleared
        // and the screen still finishes with the data.
        if (chosen.isValid())
            m_data->accessRole = chosen.toString();
        else
            m_data->accessRole.reset();
    }
    finish(true);
}

void ObjectShareScreen::back() { finish(false); }

// The first call wins. A double click on the check action, or Escape after a confirmation, must
// not close the dialog again or change its result.
void ObjectShareScreen::finish(bool withRecord)
{
    if (m_finished) return;
    m_finished = true;
    // Only whether the value is valid matters to choose(); the selection itself travels in m_data.
    closeDialog(this, withRecord ? QVariant(true) : QVariant());
}

void ObjectShareScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        back();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        spawn(this, confirm());
        return;
    }
    Screen::keyPressEvent(event);
}

// Shares the data with the screen, so it can still be read after the dialog has ended. Null means
// cancelled. A non-null result may have no selected objects, since finish() does not check for
// any; a publish flag can be the whole choice.
QCoro::Task<std::shared_ptr<ShareDestinationData>> ObjectShareScreen::choose(QWidget *context,
                                                                             ShareChooserOptions options)
{
    auto data = std::make_shared<ShareDestinationData>();
    auto *screen = new ObjectShareScreen(std::move(options), data);
    DialogOptions dialog = DialogOptions::fullWindow(QStringLiteral("object_share"));
    dialog.panelBackground = false; // the page paints its own, in the theme in force
    const QVariant result = co_await showDialog(context, screen, dialog);
    if (!result.isValid()) co_return std::shared_ptr<ShareDestinationData>();
    co_return data;
}

} // namespace kx
