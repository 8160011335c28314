/*
 * Previews a shared text or list of files and sends it to ticked destinations or publishes it. The
 * constructor builds the widgets and starts initState(), which loads the destinations, builds the
 * tab pages once and sets m_loaded; until then the send and publish handlers return at once.
 * Filtering derives m_shown from the untouched m_full and refills the same lists, while m_data
 * holds the ticks. Both handleShare() and processSharePublish() send files through uploadFiles().
 * showLoading() and stopLoading() keep a count in m_busy, so their calls must be paired.
 */
#include "views/screens/share/receive_share_intent_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/file_helper.h"
#include "helpers/routes.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/file_pick_info.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/json.h"
#include "platform/navigator.h"
#include "platform/uuid.h"
#include "providers/api/file_api.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/share/object_publish_setting.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/collapsing_header.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/outside_tap_unfocus.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kShareIntentAccountIcon{0xe853, IconFamily::Material}; // account_circle
constexpr IconData kShareIntentForwardIcon{0xe5e1, IconFamily::Material}; // arrow_forward_ios

// Decodes straight to the preview size when the header tells the picture's size, so a large photo
// need not be held in full. With KeepAspectRatio a 4000x3000 picture becomes the full preview side
// wide and three quarters of it tall. A picture that cannot be read gets a grey info icon instead
// of an empty button.
QIcon shareIntentThumbnail(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the picture. The scaled size is chosen before the turn,
    // but the box is square, so a picture turned by 90 degrees still fits it.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // QSize counts a width of 0 as valid, hence the second test. A format that does not report its
    // size is decoded unscaled.
    if (full.isValid() && full.width() > 0)
        reader.setScaledSize(full.scaled(SizeConfig::kSharePreview, SizeConfig::kSharePreview, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) return IconFont::icon(IconsOutlined::info, Qt::gray, SizeConfig::iconLarge);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

ReceiveShareIntentScreen::ReceiveShareIntentScreen(QString sharedText, QStringList sharedFiles, QWidget *parent)
    : FramedScreen(parent)
    , m_text(std::move(sharedText))
    , m_files(std::move(sharedFiles))
    , m_data(std::make_unique<ReceiveShareDestinationData>())
{
    setObjectName(QStringLiteral("kxReceiveShareIntent"));
    // Made before the frame options, which carry it into the app bar, and before initState(),
    // whose showLoading() touches it. It stays disabled until stopLoading() finds the lists
    // loaded.
    m_check = barIconButton("kxShareIntentCheck", Icons::check);
    m_check->setEnabled(false);
    connect(m_check, &QToolButton::clicked, this, [this] { spawn(this, handleShare()); });
    FrameOptions options;
    options.title = KxLocalization::trans(this, QStringLiteral("Share"));
    options.appBarActions << QPointer<QWidget>(m_check);
    setFrameOptions(std::move(options));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header's bar stays when the rest folds away under it.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("kxShareIntentBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("Sharing"), bar);
    title->setObjectName(QStringLiteral("kxShareIntentSharing"));
    barRow->addWidget(title);
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("kxShareIntentHeader"));
    auto *header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, SizeConfig::gapSmall);
    header->setSpacing(SizeConfig::gapSmall);
    m_preview = buildPreview();
    header->addWidget(m_preview);
    auto *divider = new QFrame(m_header);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("kxShareIntentDivider"));
    header->addWidget(divider);
    m_feed = publishRow("kxShareIntentPublishFeed", KxLocalization::trans(this, QStringLiteral("Publish to feed")),
                        AppTheme::getNavigationIcon(QStringLiteral("/moments")));
    m_profile = publishRow("kxShareIntentPublishProfile",
                           KxLocalization::trans(this, QStringLiteral("Publish to profile")), kShareIntentAccountIcon);
    header->addWidget(m_feed);
    header->addWidget(m_profile);
    connect(m_feed, &QPushButton::clicked, this, [this] { spawn(this, handleSharePublish(true)); });
    connect(m_profile, &QPushButton::clicked, this, [this] { spawn(this, handleSharePublish(false)); });
    m_filter = new FilterField(true, SizeConfig::gapSmall, m_header);
    m_filter->setObjectName(QStringLiteral("kxShareIntentFilter"));
    header->addWidget(m_filter);
    // The field reports text and tags by separate signals. Each handler passes on the new half
    // with the stored other half, so typing does not drop the chosen tags and picking a tag does
    // not drop the text.
    connect(m_filter, &FilterField::filterChanged, this,
            [this](const QString &text) { filterSearchResults(text, m_filterTags); });
    connect(m_filter, &FilterField::tagFilterChanged, this,
            [this](const QStringList &tags) { filterSearchResults(m_filterText, tags); });
    header->addStretch(1);
    m_fold = new CollapsingHeader(bar, m_header, SizeConfig::kShareHeader, KxAppBar::kHeight, this);
    layout->addWidget(m_fold);

    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("kxShareIntentTabs"));
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setMinimumHeight(SizeConfig::kShareTabBar);
    // Hidden while it has no tabs; buildLists() shows it, and from then on refreshLists() decides.
    m_tabBar->hide();
    layout->addWidget(m_tabBar);

    m_body = new QStackedWidget(this);
    m_pages = new QStackedWidget(m_body);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("kxShareIntentEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_body->addWidget(m_pages);
    m_body->addWidget(m_empty);
    layout->addWidget(m_body, 1);
    // Tab index and page index are used as the same number. That holds because buildLists() adds
    // one page and one tab in each pass of its loop.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(m_data.get(), &ReceiveShareDestinationData::changed, this, &ReceiveShareIntentScreen::syncSelection);
    OutsideTapUnfocus::install(this);

    // Must stay last. A QCoro task runs at once up to its first real wait, so initState() already
    // works on the overlay and the check button here, and could reach the tabs, pages and header
    // before the constructor ends.
    spawn(this, initState());
}

ReceiveShareIntentScreen::~ReceiveShareIntentScreen() = default;

// A text that is not empty wins and the files are not looked at. Otherwise the files form one row
// that scrolls sideways: a clickable thumbnail for an image, the bare file name for anything else.
// Both variants carry the same object name and have a fixed height, so the header's size does not
// depend on how much was shared.
QWidget *ReceiveShareIntentScreen::buildPreview()
{
    if (!m_text.isEmpty()) {
        auto *label = new QLabel(m_text, m_header);
        label->setObjectName(QStringLiteral("kxShareIntentPreview"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFixedHeight(SizeConfig::kSharePreview);
        return label;
    }
    auto *scroll = new QScrollArea(m_header);
    scroll->setObjectName(QStringLiteral("kxShareIntentPreview"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(SizeConfig::kSharePreview + SizeConfig::gapSmall);
    auto *strip = new QWidget(scroll);
    strip->setObjectName(QStringLiteral("kxShareIntentStrip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SizeConfig::gapTiny);
    for (const QString &path : m_files) {
        if (FileHelper::isImage(path)) {
            auto *thumb = new QToolButton(strip);
            thumb->setObjectName(QStringLiteral("kxShareIntentThumb"));
            thumb->setProperty("path", path);
            thumb->setIcon(shareIntentThumbnail(path));
            thumb->setIconSize(QSize(SizeConfig::kSharePreview, SizeConfig::kSharePreview));
            thumb->setFixedWidth(SizeConfig::kSharePreview);
            thumb->setCursor(Qt::PointingHandCursor);
            connect(thumb, &QToolButton::clicked, this, [this, path] {
                // The path goes in as a parameter, which the coroutine copies into its own frame.
                // As a capture it would live in the temporary lambda and be gone once openFile()
                // had to wait.
                spawn(this, [](QString p) -> QCoro::Task<> { co_await FileHelper::openFile(p); }(path));
            });
            row->addWidget(thumb);
        } else {
            auto *name = new QLabel(FileHelper::getFileName(path), strip);
            name->setObjectName(QStringLiteral("kxShareIntentFileName"));
            name->setTextFormat(Qt::PlainText);
            row->addWidget(name);
        }
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    return scroll;
}

QPushButton *ReceiveShareIntentScreen::publishRow(const char *name, const QString &text, const IconData &icon)
{
    auto *button = new QPushButton(m_header);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setMinimumHeight(SizeConfig::iconLarge);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    auto *lead = new QLabel(button);
    lead->setObjectName(QStringLiteral("kxShareIntentRowIcon"));
    lead->setPixmap(IconFont::icon(icon, AppTheme::primary, SizeConfig::icon).pixmap(SizeConfig::icon));
    auto *label = new QLabel(text, button);
    label->setObjectName(QStringLiteral("kxShareIntentRowText"));
    label->setTextFormat(Qt::PlainText);
    auto *arrow = new QLabel(button);
    arrow->setObjectName(QStringLiteral("kxShareIntentRowArrow"));
    arrow->setPixmap(
        IconFont::icon(kShareIntentForwardIcon, Qt::gray, SizeConfig::iconSmall).pixmap(SizeConfig::iconSmall));
    // The labels lie on top of the button. Letting the mouse through makes a click on the icon,
    // text or arrow count as a click on the button itself.
    for (QLabel *l : {lead, label, arrow}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(lead);
    row->addWidget(label, 1);
    row->addWidget(arrow);
    return button;
}

// Counts callers rather than setting a flag: with two jobs running, the first stopLoading() takes
// m_busy from 2 to 1 and the cover stays. The cover is made once and kept in m_cover. Without an
// overlay above the screen there is no cover, but the count still blocks the handlers through
// isLoading().
void ReceiveShareIntentScreen::showLoading()
{
    ++m_busy;
    m_check->setEnabled(false);
    if (!m_cover)
        if (Overlay *overlay = Overlay::of(this)) m_cover = overlay->showLoading();
}

void ReceiveShareIntentScreen::stopLoading()
{
    // Clamped at 0, so a surplus call cannot push the count below zero and make a later
    // showLoading() look like idle.
    m_busy = std::max(0, m_busy - 1);
    if (m_busy > 0) return;
    m_cover.reset();
    // Gives the button back only when the lists are there, so a finished job cannot enable it
    // ahead of the first load.
    m_check->setEnabled(m_loaded);
}

// Loads contacts, user groups and chats, then builds the tabs. The contacts already held by Data
// are used as they are, and the service is asked only when that list is empty. The screen may be
// destroyed during a wait, so `self` is tested after each co_await before a member is touched.
QCoro::Task<> ReceiveShareIntentScreen::initState()
{
    QPointer<ReceiveShareIntentScreen> self(this);
    m_data->multiSelect = true;
    showLoading();
    ObjectService &objects = Registry::instance().objects();
    QList<ObjectModelPtr> contacts = Data::contactList();
    if (contacts.isEmpty()) {
        const ObjectModelList loaded = co_await objects.getLazyContactList();
        if (!self) co_return;
        contacts = QList<ObjectModelPtr>(loaded.begin(), loaded.end());
    }
    const ObjectModelList groups = objects.getUserGroups();
    const ObjectModelList chats = co_await objects.getLazyChatList();
    if (!self) co_return;
    m_full.contacts = contacts;
    m_full.userGroups = QList<ObjectModelPtr>(groups.begin(), groups.end());
    m_full.chats = ReceiveSharePlan::chatsOf(QList<ObjectModelPtr>(chats.begin(), chats.end()));
    // From here on m_full stays as loaded and m_shown is the part the filter lets through. At the
    // start they are equal.
    m_shown = m_full;
    m_total = int(m_shown.contacts.size() + m_shown.chats.size() + m_shown.userGroups.size());
    m_tabs = ReceiveSharePlan::tabs(m_shown, !m_full.userGroups.isEmpty());
    buildLists();
    // Has to come before stopLoading(), which copies this flag to the check button; the other way
    // round the button would stay disabled after the load.
    m_loaded = true;
    refreshLists();
    stopLoading();
    Q_EMIT loaded();
}

// Called once, from initState(). It makes the model, list page, tab and icon entry of a tab
// together, so m_lists, m_models, m_tabIcons and the tab bar share one index. Rows and tab texts
// are left empty here and come from refreshLists().
void ReceiveShareIntentScreen::buildLists()
{
    ObjectListTileOptions tile;
    tile.showTime = true;
    tile.customTap = true;
    for (const ReceiveShareTab &tab : m_tabs) {
        auto *model = new NamedObjectRows(this);
        auto *list = new ListViewObject(model, tile, m_pages);
        list->setObjectName(QStringLiteral("kxShareIntentList"));
        list->setProperty("kind", int(tab.kind));
        list->setFeatureFlag([](const ObjectModel &) { return ItemFeatureFlag{}; });
        list->setTrailing([this](const ObjectModelPtr &o) { return selectControl(o); });
        // A tap anywhere on a row flips its tick: the new state is the opposite of what m_data
        // holds. The checkbox follows through the changed signal and syncSelection().
        connect(list, &ListViewObject::rowTapped, this,
                [this](const ObjectModelPtr &o) { m_data->onObjectChanged(o, !m_data->isSelected(*o)); });
        // Ties this page's scrolling to the header, so that the header folds whichever tab is
        // being scrolled.
        m_fold->follow(list->view());
        m_pages->addWidget(list);
        m_lists << list;
        m_models << model;
        // The page was added just before. The first addTab() makes the tab bar emit
        // currentChanged(0), and page 0 exists by then.
        m_tabBar->addTab(QString());
        // The groups tab looks up its icon under a name other than its label. The All tab has
        // none, and a name without a known icon falls back to a null IconData, which applyTheme()
        // turns into an empty QIcon.
        const QString iconName = tab.kind == ReceiveShareTab::Groups ? QStringLiteral("user_groups") : tab.name;
        m_tabIcons << (tab.kind == ReceiveShareTab::All ? IconData{}
                                                        : Utils::getTabIcon(iconName).value_or(IconData{}));
    }
    m_tabBar->show();
    // The icons need the current theme's colour, and m_tabIcons was empty at any earlier
    // applyTheme(), so they are drawn here.
    applyTheme();
}

// Puts m_shown and m_tabs into the widgets that buildLists() made; nothing is created, so the open
// tab survives a filter change. The loop stops at the shorter of the two lists, which keeps the
// index valid in both. A tab with a count of 3 reads as its translated word followed by (3), and
// the All tab shows the word alone.
void ReceiveShareIntentScreen::refreshLists()
{
    for (int i = 0; i < m_lists.size() && i < m_tabs.size(); ++i) {
        m_models[i]->setObjects(ReceiveSharePlan::rows(m_shown, m_tabs[i].kind));
        const QString word = KxLocalization::trans(this, m_tabs[i].name);
        m_tabBar->setTabText(i,
                             m_tabs[i].kind == ReceiveShareTab::All
                                 ? word
                                 : word + QStringLiteral(" (") + QString::number(m_tabs[i].count) + QLatin1Char(')'));
    }
    m_empty->setText(KxLocalization::trans(this, ReceiveSharePlan::emptyText(m_filterText)));
    const bool empty = m_total == 0;
    m_body->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_pages);
    m_tabBar->setVisible(!empty && !m_lists.isEmpty());
}

// The double bound makes this harmless before the lists exist: with no icons and no tabs the loop
// does nothing.
void ReceiveShareIntentScreen::applyTheme()
{
    for (int i = 0; i < m_tabIcons.size() && i < m_tabBar->count(); ++i)
        m_tabBar->setTabIcon(i, m_tabIcons[i].isNull() ? QIcon()
                                                       : IconFont::icon(m_tabIcons[i], AppTheme::current().iconColor,
                                                                        SizeConfig::iconSmall));
}

void ReceiveShareIntentScreen::filterSearchResults(const QString &text, const QStringList &tags)
{
    m_filterText = text;
    m_filterTags = tags;
    if (!m_loaded) return;
    // Always starts from m_full, not from the last result, so deleting a letter or a tag brings
    // back the rows it had hidden.
    m_shown = ReceiveSharePlan::filter(m_full, text, tags);
    m_total = int(m_shown.contacts.size() + m_shown.chats.size());
    // Whether there are groups is asked of m_full, as in initState(). A filter that hides all of
    // them therefore does not change the answer, and the new tabs keep matching the pages already
    // built.
    m_tabs = ReceiveSharePlan::tabs(m_shown, !m_full.userGroups.isEmpty());
    refreshLists();
}

QWidget *ReceiveShareIntentScreen::selectControl(const ObjectModelPtr &object)
{
    if (!object) return nullptr;
    auto *box = new QCheckBox;
    box->setObjectName(QStringLiteral("kxShareIntentSelect"));
    box->setProperty("objectId", object->objectID);
    box->setChecked(m_data->isSelected(*object));
    // Listens to clicked, which setChecked() does not emit. Only the user's own click reaches
    // m_data, so syncSelection() can set boxes without starting a loop.
    connect(box, &QCheckBox::clicked, this, [this, object](bool on) { m_data->onObjectChanged(object, on); });
    return box;
}

// Brings the checkboxes in line with m_data after any change. Boxes are matched by the objectId
// property set in selectControl(), not by row, so an object listed both under All and under its
// own tab is ticked in both places.
void ReceiveShareIntentScreen::syncSelection()
{
    for (QCheckBox *box : findChildren<QCheckBox *>(QStringLiteral("kxShareIntentSelect"))) {
        bool on = false;
        for (const auto &o : m_data->selectedObjects())
            if (o && o->objectID == box->property("objectId").toString()) on = true;
        // Keeps the box's own toggled signal quiet while the state is only being copied to it.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
}

// A text goes out at once, one message per ticked destination, with nothing to wait for. Files are
// uploaded first, and the next screen opens only if uploadFiles() reports a send. When it does
// not, the cover is lifted and the screen stays with its ticks, so the user can try again.
QCoro::Task<> ReceiveShareIntentScreen::handleShare()
{
    if (isLoading() || !m_loaded) co_return;
    QPointer<ReceiveShareIntentScreen> self(this);
    if (!m_text.isEmpty()) {
        WsChannel &channel = Registry::instance().channel();
        for (const ObjectModelPtr &object : m_data->selectedObjects()) {
            const ShareAddress to = ReceiveSharePlan::addressOf(*object);
            channel.sendMsg(to.conversationID, to.receiverID, m_text);
        }
        // navigateToNextScreen() ends with stopLoading(), so it needs a showLoading() before it.
        // The file path below makes its own before the upload.
        showLoading();
        navigateToNextScreen();
        co_return;
    }
    showLoading();
    // A null Json selects the sending to the ticked destinations; processSharePublish() passes an
    // object instead.
    const bool sent = co_await uploadFiles(Json());
    if (!self) co_return;
    if (sent) {
        navigateToNextScreen();
        co_return;
    }
    stopLoading();
}

QCoro::Task<bool> ReceiveShareIntentScreen::uploadFiles(Json deliveryOption)
{
    QPointer<ReceiveShareIntentScreen> self(this);
    const QString kind = ReceiveSharePlan::messageKind(m_files);
    // Every upload starts at once; they are awaited together.
    std::vector<QCoro::Task<Json>> uploads;
    for (const QString &path : m_files)
        uploads.push_back(FileAPI::instance().uploadFile(FilePickInfo::createFromFile(path)));
    Json files = Json::array();
    QStringList failed;
    for (size_t i = 0; i < uploads.size(); ++i) {
        // Awaited in the order they were started, so the list keeps the order of m_files whichever
        // upload ends first. A reply that is no object, or an empty one, counts as failed. With
        // three files of which the second fails, two are sent, the second is named in the error
        // and the result is true.
        Json uploaded = co_await std::move(uploads[i]);
        if (uploaded.is_object() && !uploaded.empty())
            files.push_back(std::move(uploaded));
        else
            failed << FileHelper::getFileName(m_files[qsizetype(i)]);
    }
    if (!self) co_return false;
    if (!failed.isEmpty())
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Could not upload: "))
                               + failed.join(QStringLiteral(", ")));
    if (files.empty()) co_return false;
    WsChannel &channel = Registry::instance().channel();
    if (deliveryOption.is_null()) {
        for (const ObjectModelPtr &object : m_data->selectedObjects()) {
            const ShareAddress to = ReceiveSharePlan::addressOf(*object);
            // Each destination gets a fresh copy and a message id of its own, so what one send
            // does to its list does not reach the next.
            Json copy = files;
            channel.sendFilesList(uuid::v1(), to.conversationID, to.receiverID, kind, copy);
        }
    } else {
        // A publish is a single message with no conversation and an empty receiver; the delivery
        // option says where it goes.
        channel.sendFilesList(uuid::v1(), std::nullopt, QString(), kind, files, deliveryOption);
    }
    co_return true;
}

// Sets the row's flag first, because processSharePublish() reads it while the settings are still
// open. The await ends when the settings are left, and m_publishConfirmed then tells a completed
// publish from a cancelled or failed one.
QCoro::Task<> ReceiveShareIntentScreen::handleSharePublish(bool toMoment)
{
    if (isLoading() || !m_loaded) co_return;
    QPointer<ReceiveShareIntentScreen> self(this);
    if (toMoment)
        m_data->publishToMoment = true;
    else
        m_data->publishToProfile = true;
    m_publishConfirmed = false;
    // Named, not a temporary of the co_await expression.
    const ObjectPublishSetting::DoneHandler onDone = [self](ObjectModelPtr bucket, ObjectModelPtr templateObject) {
        // The settings may call back after the screen is gone. The handler still has to return a
        // task, so it returns one that does nothing.
        if (!self) return []() -> QCoro::Task<> { co_return; }();
        return self->processSharePublish(std::move(bucket), std::move(templateObject));
    };
    const ObjectModelPtr bucket = m_data->newBucket;
    co_await ObjectPublishSetting::open(this, bucket, nullptr, onDone);
    if (!self) co_return;
    // Left without a publish: the row's choice does not stay behind.
    if (!m_publishConfirmed) {
        // Takes back just the flag this row has set; the other row's choice is left alone.
        if (toMoment)
            m_data->publishToMoment = false;
        else
            m_data->publishToProfile = false;
    }
}

// Runs while the settings dialog is still open. Without a bucket nothing is sent and
// m_publishConfirmed stays false, so handleSharePublish() takes the flag back. A failed upload
// leaves the dialog open for another attempt.
QCoro::Task<> ReceiveShareIntentScreen::processSharePublish(ObjectModelPtr bucket, ObjectModelPtr templateObject)
{
    if (!bucket) co_return;
    QPointer<ReceiveShareIntentScreen> self(this);
    showLoading();
    // Built before the upload, so the message carries the choices as they were at the moment of
    // confirming.
    const Json option =
        ReceiveSharePlan::deliveryOption(m_data->publishToMoment, m_data->publishToProfile, *bucket, templateObject);
    bool sent = true;
    if (!m_text.isEmpty()) {
        WsChannel::SendMsgOptions extra;
        extra.dataOther = Json::object();
        extra.dataOther["DeliveryOption"] = option;
        Registry::instance().channel().sendMsg(std::nullopt, QString(), m_text, extra);
    } else {
        Json wrapped = Json::object();
        wrapped["DeliveryOption"] = option;
        sent = co_await uploadFiles(std::move(wrapped));
        if (!self) co_return;
    }
    // Must be set before the dialog closes: closing it lets handleSharePublish() go on, and that
    // would otherwise clear the flags read for the route below.
    m_publishConfirmed = sent;
    if (sent && (m_data->publishToMoment || m_data->publishToProfile)) {
        // The confirmed settings close before the page changes.
        if (auto *settings = window()->findChild<ObjectPublishSetting *>()) closeDialog(settings);
        Routes::navigateTo(this, m_data->publishToMoment ? QStringLiteral("/moments") : QStringLiteral("/profile"));
    }
    stopLoading();
}

void ReceiveShareIntentScreen::navigateToNextScreen()
{
    ConversationService &conversations = Registry::instance().conversations();
    // The plan picks the target from the ticks. The callback gives it the id of the one-to-one
    // chat with a user, or an empty string when there is no such chat yet.
    const ShareNextScreen next = ReceiveSharePlan::nextScreen(*m_data, [&conversations](const QString &userId) {
        const ConversationModelPtr chat = conversations.getChatP2P(userId);
        return chat ? chat->id : QString();
    });
    Navigator *navigator = Registry::instance().navigatorOf(this);
    // True for the home route itself, which is where the removal stops. From home, A, share, a
    // push of the feed leaves home, feed.
    const auto aboveHome = [](const Route &route) { return route.name() == QLatin1String("/home"); };
    if (navigator) {
        switch (next.kind) {
        case ShareNextScreen::Stay: break;
        case ShareNextScreen::Moments:
            // Spawned on the navigator, not on this screen, because the push can remove the
            // screen's own route while the task is still running.
            spawn(navigator, navigator->pushNamedAndRemoveUntil(QStringLiteral("/moments"), aboveHome));
            break;
        case ShareNextScreen::Profile:
            spawn(navigator, navigator->pushNamedAndRemoveUntil(QStringLiteral("/profile"), aboveHome));
            break;
        case ShareNextScreen::Home: {
            // Home is already at the bottom: back to it, not a second one on top.
            bool homeThere = false;
            for (const RoutePtr &r : navigator->routes()) homeThere = homeThere || r->name() == QLatin1String("/home");
            if (homeThere)
                navigator->popUntil(aboveHome);
            else
                spawn(navigator, navigator->pushNamedAndRemoveUntil(QStringLiteral("/home"), aboveHome));
            break;
        }
        case ShareNextScreen::Chat: {
            ChatScreenArgs args;
            args.conversationID = next.conversationID;
            const RouteSettings route = Routes::chatRoute(args);
            spawn(navigator, navigator->pushNamedAndRemoveUntil(route.name, aboveHome, route.arguments));
            break;
        }
        }
    }
    // Reached on every branch, also for Stay or without a navigator, and balances the
    // showLoading() made in handleShare().
    stopLoading();
}

} // namespace kx
