/*
 * Builds a form around its own object, m_working, and hands that object on at confirmation. Values
 * reach it from a source object through copyFrom(), from the avatar handlers as soon as a pick is
 * made, and from the name and tag line fields only when confirm() reads them. The chosen template
 * stays beside it in m_template. Steps that wait are coroutines, which check a QPointer before
 * touching the page again because it may have been closed meanwhile. setBusy() counts the running
 * upload and handler; above zero, neither the back button nor the check action has an effect.
 */
#include "views/screens/share/object_publish_setting.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/file_model.h"
#include "models/user_setting.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/object_picker_seams.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "spawn.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/avatar/icon_data_kavo.h"
#include "views/widgets/object/object_general_info.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/hash_tag_line_edit.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// These limits also cut text set by code, because QLineEdit truncates in setText(): a copied name
// of 30 characters shows its first 25, and confirm() then stores those 25.
constexpr int kPublishNameMax = 25;
constexpr int kPublishTagLineMax = 40;

QFrame *publishDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("kxThinDivider"));
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Missing settings count as off. The constructor asks once, so a page already open does not follow
// a later change.
bool publishTemplatesOn()
{
    const auto &settings = Data::userSettings();
    return settings && settings->accountFunctions.objectTemplate;
}

} // namespace

// The widgets must exist before copyFrom() runs, because it writes to the fields, the general info
// and the avatar box. A template passed in here is only shown in its row; its values are not
// copied, unlike those of one picked through useTemplate().
ObjectPublishSetting::ObjectPublishSetting(ObjectModelPtr object, ObjectModelPtr templateObject, QWidget *parent)
    : Screen(parent)
    , m_working(std::make_shared<ObjectModel>(QString(), QString(), QString(), QString(), QString()))
    , m_template(std::move(templateObject))
{
    setObjectName(QStringLiteral("kxPublishSetting"));
    setAutoFillBackground(true);
    // Defaults for a page opened without an object; copyFrom() overwrites all of them. The default
    // name is not put into the name field, which then starts empty, so confirm() still asks for
    // one.
    m_working->name = QStringLiteral("New Bucket");
    m_working->visible = 0;
    m_working->security = QStringLiteral("private");
    m_working->enableFeedback = 1;
    m_working->viewTypeID = QString(DefaultViewTypeID);
    m_working->extension = Json::object();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    auto *back = barIconButton("kxPublishBack", Icons::arrow_back, this);
    auto *title = new QLabel(KxLocalization::trans(this, QStringLiteral("Publish settings")), this);
    title->setObjectName(QStringLiteral("kxPublishTitle"));
    auto *check = barIconButton("kxPublishCheck", Icons::check, this);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    bar->addWidget(check);
    layout->addLayout(bar);
    connect(back, &QToolButton::clicked, this, [this] {
        if (!isBusy()) closeDialog(this);
    });
    connect(check, &QToolButton::clicked, this, [this] { spawn(this, confirm()); });

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    m_form = new QVBoxLayout(body);
    m_form->setContentsMargins(0, 0, 0, SizeConfig::gapLarge);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // With templates off, m_useTemplate and m_templateLayout stay null. applyTheme() and
    // rebuildTemplateRow() test for that before using them.
    if (publishTemplatesOn()) {
        m_useTemplate = new QToolButton(body);
        m_useTemplate->setObjectName(QStringLiteral("kxPublishUseTemplate"));
        m_useTemplate->setAutoRaise(true);
        m_useTemplate->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_useTemplate->setText(KxLocalization::trans(this, QStringLiteral("Use Template")));
        m_useTemplate->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        // In line with the settings rows below it.
        auto *useRow = new QHBoxLayout;
        useRow->setContentsMargins(SizeConfig::gapLarge - SizeConfig::gapTiny, SizeConfig::gapTiny,
                                   SizeConfig::gapLarge, SizeConfig::gapTiny);
        useRow->addWidget(m_useTemplate);
        useRow->addStretch(1);
        auto *arrow = barIconButton("kxPublishUseTemplateArrow", IconData{0xe5e1, IconFamily::Material}, body,
                                    SizeConfig::iconSmall); // arrow_forward_ios
        useRow->addWidget(arrow);
        m_form->addLayout(useRow);
        connect(arrow, &QToolButton::clicked, this, [this] { spawn(this, useTemplate()); });
        connect(m_useTemplate, &QToolButton::clicked, this, [this] { spawn(this, useTemplate()); });
        m_templateBox = new QWidget(body);
        m_templateLayout = new QVBoxLayout(m_templateBox);
        m_templateLayout->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
        m_form->addWidget(m_templateBox);
        m_form->addWidget(publishDivider(body));
    }

    m_general = new ObjectGeneralInfo(m_working, false, body);
    m_form->addWidget(m_general);
    m_form->addWidget(publishDivider(body));

    m_avatarBox = new QWidget(body);
    auto *avatarRow = new QHBoxLayout(m_avatarBox);
    avatarRow->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, 0);
    m_form->addWidget(m_avatarBox);

    auto *fields = new QWidget(body);
    auto *f = new QVBoxLayout(fields);
    f->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    auto *nameLabel = new QLabel(KxLocalization::trans(this, QStringLiteral("Name")), fields);
    m_name = new QLineEdit(fields);
    m_name->setObjectName(QStringLiteral("kxPublishName"));
    m_name->setMaxLength(kPublishNameMax);
    m_nameError = new QLabel(fields);
    m_nameError->setObjectName(QStringLiteral("kxFieldError"));
    m_nameError->hide();
    auto *tagLabel = new QLabel(KxLocalization::trans(this, QStringLiteral("Tag line")), fields);
    m_tagLine = new HashTagLineEdit(fields);
    m_tagLine->setObjectName(QStringLiteral("kxPublishTagLine"));
    m_tagLine->setMaxLength(kPublishTagLineMax);
    f->addWidget(nameLabel);
    f->addWidget(m_name);
    f->addWidget(m_nameError);
    f->addWidget(tagLabel);
    f->addWidget(m_tagLine);
    m_form->addWidget(fields);
    m_form->addStretch(1);

    // The avatar picker is built once on either path, since copyFrom() ends with rebuildAvatar()
    // itself.
    if (object)
        copyFrom(*object);
    else
        rebuildAvatar();
    rebuildTemplateRow();
    applyTheme();
}

ObjectPublishSetting::~ObjectPublishSetting() = default;

// The height is more than a window offers, so the page asks for all the height its dialog can get.
QSize ObjectPublishSetting::sizeHint() const { return {SizeConfig::dialogMaxWidth, 100000}; }

void ObjectPublishSetting::applyTheme()
{
    // The icon is drawn in the theme's colour, so it has to be made again whenever that colour
    // changes.
    if (m_useTemplate)
        m_useTemplate->setIcon(
            IconFont::icon(MdiIcons::pail_plus_outline, AppTheme::current().iconColor, SizeConfig::icon));
}

QCoro::Task<> ObjectPublishSetting::open(QWidget *context, ObjectModelPtr object, ObjectModelPtr templateObject,
                                         DoneHandler onDone)
{
    auto *page = new ObjectPublishSetting(std::move(object), std::move(templateObject));
    // The handler has to be in place before the page is shown; without one, confirm() would store
    // the values and report them to nobody.
    page->setDoneHandler(std::move(onDone));
    co_await present(context, page);
}

QCoro::Task<> ObjectPublishSetting::present(QWidget *context, ObjectPublishSetting *page)
{
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("object_publish_setting"));
    options.panelBackground = false;
    co_await showDialog(context, page, options);
}

// Copies the descriptive fields one by one into the existing m_working, so the pointer held by the
// general info stays valid. The source's ID and owner are left out; confirm() sets the owner. A
// field added to the model has to be added here too if it should survive the copy.
void ObjectPublishSetting::copyFrom(const ObjectModel &source)
{
    ObjectModel &w = *m_working;
    w.name = source.name;
    w.description = source.description;
    w.viewTypeID = source.viewTypeID;
    w.viewID = source.viewID;
    w.enableFeedback = source.enableFeedback;
    w.avatarID = source.avatarID;
    w.verify = source.verify;
    // A missing extension, or one that is not a JSON object, becomes an empty object, so later
    // code can rely on the type.
    w.extension = source.extension && source.extension->is_object() ? source.extension : Json(Json::object());
    w.longitude = source.longitude;
    w.latitude = source.latitude;
    w.categoryID = source.categoryID;
    w.startTime = source.startTime;
    w.endTime = source.endTime;
    w.visible = source.visible;
    w.security = source.security;
    w.avatarIcon = source.avatarIcon;
    m_name->setText(w.name);
    m_tagLine->setText(w.description);
    // The general info and the avatar picker were built from the earlier values and have to be
    // refreshed by hand.
    m_general->redraw();
    rebuildAvatar();
}

// The picker gets its values at construction, so a change means replacing it. Call this after any
// change to the name, avatarID or avatarIcon of m_working that should be seen. On the first call
// m_avatar is null, and deleting null does nothing.
void ObjectPublishSetting::rebuildAvatar()
{
    delete m_avatar;
    m_avatar =
        new AvatarPicker(SizeConfig::iconLarge / 2.0, m_working->displayName(), m_working->avatarID.value_or(QString()),
                         m_working->avatarIcon.value_or(QString()), nullptr, m_avatarBox);
    m_avatar->setObjectName(QStringLiteral("kxPublishAvatar"));
    static_cast<QHBoxLayout *>(m_avatarBox->layout())->insertWidget(0, m_avatar);
    connect(m_avatar, &AvatarPicker::imagePicked, this,
            [this](const FilePickInfo &file) { spawn(this, avatarFilePicked(file)); });
    connect(m_avatar, &AvatarPicker::iconPicked, this, &ObjectPublishSetting::avatarIconPicked);
}

void ObjectPublishSetting::rebuildTemplateRow()
{
    if (!m_templateLayout) return;
    // takeAt() gives up ownership of the layout item, and deleting an item does not delete its
    // widget, so both are deleted. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_templateLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_template) return;
    auto *frame = new QFrame(m_templateBox);
    frame->setObjectName(QStringLiteral("kxPublishTemplate"));
    auto *row = new QHBoxLayout(frame);
    ObjectListTileOptions options;
    options.showReactionInfo = true;
    options.customTap = true; // not opened from here
    row->addWidget(new ObjectListTile(m_template, options, frame), 1);
    auto *remove = barIconButton("kxPublishTemplateDelete", IconsOutlined::delete_outline, frame);
    row->addWidget(remove);
    connect(remove, &QToolButton::clicked, this, &ObjectPublishSetting::clearTemplate);
    m_templateLayout->addWidget(frame);
}

// A picked template overwrites what the form holds, including a name already typed. Only the first
// picked object is used.
QCoro::Task<> ObjectPublishSetting::useTemplate()
{
    QPointer<ObjectPublishSetting> self(this);
    const auto picked = co_await Registry::instance().objectPicker().pickObjects(
        this, QString(ObjectTypes::BucketTemplate), KxLocalization::trans(this, QStringLiteral("Select Template")));
    if (!self) co_return;
    if (picked && !picked->empty() && picked->front()) {
        m_template = picked->front();
        copyFrom(*m_template);
    } else {
        // Closing the picker without a choice also drops the template set before, while the values
        // copied from it stay in the form.
        m_template.reset();
    }
    rebuildTemplateRow();
}

// Only the link to the template goes; values copied from it remain in m_working and in the fields.
void ObjectPublishSetting::clearTemplate()
{
    m_template.reset();
    rebuildTemplateRow();
}

// The file is taken by value because the coroutine may outlive the signal argument it came from. A
// file that already has a model needs no upload: its fileID is used directly.
QCoro::Task<> ObjectPublishSetting::avatarFilePicked(FilePickInfo file)
{
    QPointer<ObjectPublishSetting> self(this);
    // Raised before the upload so that confirm() cannot hand on the object with the old avatar.
    setBusy(true);
    if (file.fileModel) {
        m_working->avatarID = file.fileModel->fileID;
    } else {
        const Json answer = co_await FileAPI::instance().uploadFile(file);
        if (!self) co_return;
        // Only a non-empty string under "FileID" counts as success. An answer such as {"FileID":
        // ""} or one that is not an object shows the error and keeps the previous avatarID.
        const Json *id = answer.is_object() ? json::find(answer, "FileID") : nullptr;
        if (id && id->is_string() && !id->get<std::string>().empty())
            m_working->avatarID = QString::fromStdString(id->get<std::string>());
        else
            AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Upload avatar fail")));
    }
    rebuildAvatar();
    setBusy(false);
}

void ObjectPublishSetting::avatarIconPicked(const IconDataKavo &icon)
{
    m_working->avatarIcon = icon.toString();
    rebuildAvatar();
}

QCoro::Task<> ObjectPublishSetting::confirm()
{
    // Stops a second click from running the handler twice, and a click during an avatar upload
    // from running it at all.
    if (isBusy()) co_return;
    // Trimmed first, so a name of three spaces counts as empty and shows the error.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_nameError->setText(KxLocalization::trans(this, QStringLiteral("Please enter Name")));
        m_nameError->show();
        co_return;
    }
    m_nameError->hide();
    m_working->name = name;
    m_working->description = m_tagLine->text().trimmed();
    m_working->updatedAt = Clock::nowMs();
    // The owner is the current user, or an empty string when there is none.
    m_working->objectOwnerID = Data::user() ? Data::user()->objectID : QString();
    QPointer<ObjectPublishSetting> self(this);
    setBusy(true);
    if (m_done) {
        // The local copy keeps the handler and its captures alive in the coroutine frame even if
        // the page, and m_done with it, is destroyed during the wait.
        const DoneHandler handler = m_done;
        co_await handler(m_working, m_template);
    }
    // The page does not close itself here. If it is still open after the handler, it becomes
    // usable again.
    if (self) setBusy(false);
}

// Each call with true needs one with false. Two overlapping operations take the count to 2, the
// first to end brings it to 1 with the cover still up, and the second brings it to 0 and removes
// the cover. A surplus false stops at 0.
void ObjectPublishSetting::setBusy(bool on)
{
    m_busy = std::max(0, m_busy + (on ? 1 : -1));
    if (m_busy > 0 && !m_cover) {
        // Without an overlay no cover appears, but the count still makes isBusy() true.
        if (Overlay *overlay = Overlay::of(this)) m_cover = overlay->showLoading();
    } else if (m_busy == 0) {
        m_cover.reset();
    }
}

} // namespace kx
