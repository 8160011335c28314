/*
 * Fills one pending object from the arguments, and from a template if one was chosen, then sends
 * it to the object service. The constructor builds the template picker only when the account's
 * switch allows it; initial() loads the templates in either mode and, without a picker, starts the
 * creation itself. Filtering derives the shown list from the full one and leaves the full one
 * untouched. Both ways of creating share the m_creating guard and end in create(), which on
 * success updates the board, emits the signal and leaves, in that order.
 */
#include "views/screens/objects/object_create.h"

#include "blocs/object/object_view_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/debounce_timer.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/screens/objects/object_edit.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/others/refresh_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {

namespace {

// The pail of the template label row, outlined.
constexpr IconData kObjectCreatePailOutline{0xF143A, IconFamily::Mdi};

// Before the user settings are there, a default-constructed set of switches applies.
AccountFunctions objectCreateFunctions()
{
    const auto &settings = Data::userSettings();
    return settings ? settings->accountFunctions : AccountFunctions();
}

// The ObjectSecurity switch off makes every object but a template public.
void objectCreateSecurityOverride(ObjectModel &pending, const ObjectCreateArgs &args, const AccountFunctions &functions)
{
    if (!args.isBucketTemplate && !functions.objectSecurity) pending.security = QStringLiteral("public");
}

QString objectCreateSecurity(bool flag) { return flag ? QStringLiteral("private") : QStringLiteral("public"); }

} // namespace

namespace ObjectCreatePlan {

ObjectModelPtr pendingObject()
{
    auto o = ObjectModel::empty();
    o->name = QString::fromLatin1(kDefaultName);
    // Both fill functions overwrite this, one from the arguments, the other from the template.
    o->visible = 0;
    o->security = QStringLiteral("private");
    o->enableFeedback = 1;
    o->viewTypeID = QString(DefaultViewTypeID);
    o->extension = Json::object();
    return o;
}

void fillEmpty(ObjectModel &pending, const ObjectCreateArgs &args, const AccountFunctions &functions)
{
    pending.parentID = args.parentID;
    pending.objectTypeID = args.objectTypeID;
    // An unset argument counts as false here and gives 0, whereas an unset securityFlag below
    // leaves the security as it was.
    pending.visible = args.visible.value_or(false) ? 1 : 0;
    if (args.securityFlag) pending.security = objectCreateSecurity(*args.securityFlag);
    // Has to come last, because it overrules the flag: with securityFlag true and the
    // objectSecurity switch off, a plain object still ends as "public".
    objectCreateSecurityOverride(pending, args, functions);
}

// Later writes win here: first the template's values, then the arguments that are set, then the
// account's switch. Moving the template's lines down would undo what the caller asked for.
void fillFromTemplate(ObjectModel &pending, const ObjectModel &templ, const ObjectCreateArgs &args,
                      const AccountFunctions &functions)
{
    pending.name = templ.name;
    pending.description = templ.description;
    pending.viewTypeID = templ.viewTypeID;
    pending.viewID = templ.viewID;
    pending.enableFeedback = templ.enableFeedback;
    pending.avatarID = templ.avatarID;
    pending.verify = templ.verify;
    pending.extension = templ.extension;
    pending.longitude = templ.longitude;
    pending.latitude = templ.latitude;
    pending.categoryID = templ.categoryID;
    pending.startTime = templ.startTime;
    pending.endTime = templ.endTime;
    // The parent and type come from the caller, not from the template, so the copy lands where the
    // screen was opened for.
    pending.parentID = args.parentID;
    pending.objectTypeID = args.objectTypeID;
    pending.visible = templ.visible;
    pending.security = templ.security;
    pending.avatarIcon = templ.avatarIcon;
    // A template with visible 1 gives 0 when the argument is false, and keeps its 1 when the
    // argument is unset.
    if (args.visible) pending.visible = *args.visible ? 1 : 0;
    if (args.securityFlag) pending.security = objectCreateSecurity(*args.securityFlag);
    objectCreateSecurityOverride(pending, args, functions);
}

QString createObjectType(const ObjectCreateArgs &args)
{
    return args.isBucketTemplate ? QStringLiteral("BUCKET_TEMPLATE") : QString();
}

// Text and tags must both match, and an empty one lets everything through. With text "ab" and tags
// {"x"}, a template described as "Lab" passes if its tag is "x" and is dropped if its tag is "y".
// Null entries are skipped, so the sort can dereference what is left.
QList<ObjectModelPtr> filterTemplates(const QList<ObjectModelPtr> &all, const QString &text, const QStringList &tags)
{
    const QString needle = text.toLower();
    QList<ObjectModelPtr> out;
    for (const ObjectModelPtr &t : all) {
        if (!t) continue;
        if (!needle.isEmpty()) {
            const QString name = DataHelper::getDisplayName(t->objectID, t->objectTypeID, t->name).toLower();
            if (!name.contains(needle) && !t->description.toLower().contains(needle)) continue;
        }
        if (!tags.isEmpty() && !tags.contains(t->tag)) continue;
        out << t;
    }
    // The stable sort keeps templates that compare equal in their incoming order, so they do not
    // swap places from one filtering to the next.
    std::stable_sort(out.begin(), out.end(),
                     [](const ObjectModelPtr &a, const ObjectModelPtr &b) { return a->sortCompareTo(*b) < 0; });
    return out;
}

} // namespace ObjectCreatePlan

// Builds one of two bodies: the picker, or a plain "Processing" page. Without the picker, m_done,
// m_filter, m_stack, m_rows and m_list stay null, and the methods that both modes reach test for
// that.
ObjectCreateScreen::ObjectCreateScreen(ObjectCreateArgs args, QWidget *parent)
    : FramedScreen(parent)
    , m_args(std::move(args))
    , m_pending(ObjectCreatePlan::pendingObject())
    , m_debounce(new DebounceTimer(kFilterDebounceMs, this))
{
    setObjectName(QStringLiteral("kxObjectCreateScreen"));
    const AccountFunctions functions = objectCreateFunctions();
    m_choosing = functions.objectTemplate;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kxObjectCreateBody"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SizeConfig::gapSmall);
    FrameOptions options;
    if (m_choosing) {
        options.title = KxLocalization::trans(this, QStringLiteral("Create bucket"));
        const QColor iconColour = AppTheme::current().iconColor;
        // Made without a parent, since a bar takes it in later; the QPointer turns null if the
        // button is destroyed along with that bar.
        m_done = new QToolButton;
        m_done->setObjectName(QStringLiteral("kxObjectCreateDone"));
        m_done->setAutoRaise(true);
        m_done->setIcon(IconFont::icon(Icons::check, iconColour, SizeConfig::icon));
        m_done->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        m_done->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
        connect(m_done, &QToolButton::clicked, this, [this] { spawn(this, onDonePressed()); });

        m_createEmpty = new QToolButton(content);
        m_createEmpty->setObjectName(QStringLiteral("kxObjectCreateEmpty"));
        m_createEmpty->setAutoRaise(true);
        m_createEmpty->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_createEmpty->setIcon(IconFont::icon(MdiIcons::pail_plus_outline, AppTheme::primary, SizeConfig::icon));
        m_createEmpty->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        m_createEmpty->setText(KxLocalization::trans(this, QStringLiteral("Create new Bucket")));
        connect(m_createEmpty, &QToolButton::clicked, this, [this] { spawn(this, onCreateEmptyBucket()); });
        column->addWidget(m_createEmpty, 0, Qt::AlignLeft);

        auto *labelRow = new QHBoxLayout;
        labelRow->setSpacing(SizeConfig::gapSmall);
        auto *pail = new QLabel(content);
        pail->setPixmap(IconFont::pixmap(kObjectCreatePailOutline, SizeConfig::icon, AppTheme::placeholderGrey,
                                         devicePixelRatioF()));
        labelRow->addWidget(pail);
        auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Select from Bucket templates")), content);
        label->setObjectName(QStringLiteral("kxObjectCreateTemplatesLabel"));
        labelRow->addWidget(label, 1);
        column->addLayout(labelRow);

        m_filter = new FilterField(functions.tagFilter, SizeConfig::gapSmall, content);
        m_filter->setObjectName(QStringLiteral("kxObjectCreateFilter"));
        m_filter->hide();
        column->addWidget(m_filter);
        connect(m_filter, &FilterField::filterChanged, this, [this](const QString &text) {
            // Text changes go through the debounce timer while tag changes apply at once. Each
            // handler passes nullopt for the other half, which keeps that half's last value.
            m_debounce->run([this, text] { filterBucketTemplates(std::nullopt, text); });
        });
        connect(m_filter, &FilterField::tagFilterChanged, this,
                [this](const QStringList &tags) { filterBucketTemplates(tags, std::nullopt); });

        // Three pages share this place, and showTemplates() picks one of them: the spinner while
        // loading, "No data" for an empty result, otherwise the list.
        m_stack = new QStackedWidget(content);
        m_spinnerBox = new QWidget;
        m_spinnerBox->setFixedHeight(kEmptyBoxHeight);
        auto *spinnerRow = new QHBoxLayout(m_spinnerBox);
        spinnerRow->addWidget(new LoadingView(SizeConfig::icon, 0, 0, m_spinnerBox), 0, Qt::AlignCenter);
        m_stack->addWidget(m_spinnerBox);
        m_noData = new QLabel(KxLocalization::trans(this, QStringLiteral("No data")));
        m_noData->setObjectName(QStringLiteral("kxObjectCreateNoData"));
        m_noData->setAlignment(Qt::AlignCenter);
        m_noData->setFixedHeight(kEmptyBoxHeight);
        m_stack->addWidget(m_noData);
        m_rows = new NamedObjectRows(this);
        ObjectListTileOptions tile;
        tile.avatarSize = 12; // 24 across
        tile.showReactionInfo = true;
        tile.customTap = true; // a tap on the row itself does nothing
        m_list = new ListViewObject(m_rows, tile);
        m_list->setObjectName(QStringLiteral("kxObjectCreateTemplates"));
        m_list->setFeatureFlag([](const ObjectModel &) { return ItemFeatureFlag{}; });
        m_list->setTrailing([this](const ObjectModelPtr &templ) -> QWidget * {
            auto *radio = new QRadioButton;
            radio->setObjectName(QStringLiteral("kxObjectCreateTemplateRadio"));
            // Qt's automatic exclusion works among siblings of one parent, and these radios sit in
            // separate rows. selectTemplate() keeps them in step instead.
            radio->setAutoExclusive(false);
            // A row built after the choice was made, for instance when a filter brings it back,
            // takes its state from m_selected. The comparison is by id, so another instance of the
            // same template still counts as chosen.
            radio->setChecked(m_selected && templ && m_selected->objectID == templ->objectID);
            connect(radio, &QRadioButton::clicked, this, [this, templ, radio] {
                // A selection changes only by choosing another.
                radio->setChecked(true);
                selectTemplate(templ);
            });
            return radio;
        });
        m_stack->addWidget(m_list);
        column->addWidget(m_stack, 1);
    } else {
        options.title = KxLocalization::trans(this, QStringLiteral("Processing")) + QStringLiteral(" ... ");
        auto *box = new QWidget(content);
        box->setFixedHeight(kEmptyBoxHeight);
        column->addWidget(box);
        column->addStretch(1);
    }
    m_refresh = new RefreshLoading(content, false, Qt::AlignTop | Qt::AlignHCenter, this);
    // showInDialog() casts this layout to QVBoxLayout to put its bar on top, so the type must not
    // change alone.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_refresh);
    setFrameOptions(std::move(options));
    if (m_done) setAppBarActions({m_done.data()});
    // Stays last: the coroutine runs at once up to its first suspension, and showTemplates()
    // already uses the stack and the filter there.
    spawn(this, initial());
}

// Ends the debounce timer with the screen, as its pending call would filter through this object.
ObjectCreateScreen::~ObjectCreateScreen() { m_debounce->dispose(); }

// The coroutine waits for the dialog to close and then returns what the created() signal
// delivered. That signal comes before leave() closes the dialog, so the result is in place when
// the wait ends. If the user goes back, it stays null.
QCoro::Task<ObjectModelPtr> ObjectCreateScreen::createInDialog(QWidget *context, ObjectCreateArgs args)
{
    auto *screen = new ObjectCreateScreen(std::move(args));
    screen->showInDialog();
    // Shared by the coroutine and the connected lambda, so it can still be read when the dialog
    // has taken the screen down with it.
    auto made = std::make_shared<ObjectModelPtr>();
    connect(screen, &ObjectCreateScreen::created, screen, [made](const ObjectModelPtr &o) { *made = o; });
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("object_create"));
    co_await showDialog(context, screen, options);
    co_return *made;
}

void ObjectCreateScreen::showInDialog()
{
    m_inDialog = true;
    QList<QWidget *> actions;
    // The constructor has already given this button to the app bar; here the same button moves on
    // to the dialog's bar.
    if (m_done) actions << m_done.data();
    auto *bar = new KxAppBarSub(frameOptions().title.value_or(QString()), nullptr, true, actions, nullptr, this);
    bar->setObjectName(QStringLiteral("kxObjectCreateDialogBar"));
    connect(bar, &KxAppBarSub::navigateBefore, this, [this] {
        // Going back is ignored while a creation runs, so the dialog cannot close with the request
        // still under way.
        if (!m_creating) closeDialog(this, QVariant());
    });
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
    m_dialogBar = bar;
}

void ObjectCreateScreen::selectTemplate(const ObjectModelPtr &templ)
{
    // The choice is kept even if a filter later hides its row, so the check button still copies
    // that template. Updating the radios uses setChecked(), which does not emit clicked() and so
    // cannot lead back here.
    m_selected = templ;
    if (!m_list) return;
    // The other rows' radios follow.
    for (const ObjectModelPtr &o : m_shown)
        if (SlideMe *row = m_list->rowWidget(o->objectID))
            for (QRadioButton *radio : row->findChildren<QRadioButton *>())
                radio->setChecked(m_selected && o->objectID == m_selected->objectID);
}

// Shows the spinner, waits for the templates, then fills the list. In the mode without a picker
// the templates are loaded all the same, and the creation starts only after that.
QCoro::Task<> ObjectCreateScreen::initial()
{
    QPointer<ObjectCreateScreen> self(this);
    m_loadingTemplates = true;
    showTemplates();
    ObjectModelList templates = co_await Registry::instance().objects().getLazyBucketTemplates();
    if (!self) co_return;
    m_all.clear();
    for (const ObjectModelPtr &t : templates)
        if (t) m_all << t;
    // The filter field is hidden until templates are there, so the user has entered no text or
    // tags to apply yet.
    m_shown = m_all;
    m_loadingTemplates = false;
    showTemplates();
    Q_EMIT templatesLoaded();
    if (!m_choosing) {
        // After the frame that shows "Processing ... ".
        QTimer::singleShot(0, this, [this] { spawn(this, onCreateEmptyBucket()); });
    }
}

// A nullopt argument keeps that half of the filter: choosing tag "a" and then typing "x" applies
// both. The result is worked out from m_all each time, so shortening the text brings templates
// back.
void ObjectCreateScreen::filterBucketTemplates(std::optional<QStringList> tags, std::optional<QString> text)
{
    if (tags) m_filterTags = *tags;
    if (text) m_filterText = text->toLower();
    m_shown = ObjectCreatePlan::filterTemplates(m_all, m_filterText, m_filterTags);
    showTemplates();
}

void ObjectCreateScreen::showTemplates()
{
    if (!m_stack) return;
    // Depends on the full list, not the shown one. Otherwise a text that matches nothing would
    // hide the very field needed to clear it.
    m_filter->setVisible(!m_all.isEmpty());
    if (m_loadingTemplates) {
        m_stack->setCurrentWidget(m_spinnerBox);
        return;
    }
    m_rows->setObjects(m_shown);
    // The cast gives both branches a common pointer type, which QLabel and ListViewObject do not
    // have by themselves.
    m_stack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget *>(m_noData) : m_list);
}

void ObjectCreateScreen::setCreating(bool creating)
{
    m_creating = creating;
    m_refresh->setLoading(creating);
}

QCoro::Task<> ObjectCreateScreen::onCreateEmptyBucket()
{
    // The event loop keeps running while the request is awaited, so a second click can arrive
    // here; the flag is set before the first wait and turns it away.
    if (m_creating) co_return;
    setCreating(true);
    ObjectCreatePlan::fillEmpty(*m_pending, m_args, objectCreateFunctions());
    co_await create(std::nullopt);
}

QCoro::Task<> ObjectCreateScreen::onDonePressed()
{
    if (m_creating) co_return;
    // Handed over before setCreating(true). With the flag already set, onCreateEmptyBucket() would
    // return at its own guard and nothing would be created.
    if (!m_selected) {
        co_await onCreateEmptyBucket();
        co_return;
    }
    setCreating(true);
    ObjectCreatePlan::fillFromTemplate(*m_pending, *m_selected, m_args, objectCreateFunctions());
    co_await create(m_selected->objectID);
}

// Both ways of creating end here with m_creating already set. The flag is cleared only on failure;
// after a success it stays set, so no second object can be made while the screen is leaving.
QCoro::Task<> ObjectCreateScreen::create(std::optional<QString> templateObjectID)
{
    QPointer<ObjectCreateScreen> self(this);
    const Outcome<ObjectModelPtr> outcome = co_await Registry::instance().objects().serverCreateObject(
        m_pending, ObjectCreatePlan::createObjectType(m_args), true, std::move(templateObjectID));
    if (!self) co_return;
    // A reply without an error but also without an object counts as a failure too, since the steps
    // below need the object's id.
    if (outcome.failed() || !outcome.value) {
        // Nothing was made: the user stays here and may try again.
        AlertHelper::showError(outcome.error.value_or(QStringLiteral("Unknown error")));
        setCreating(false);
        co_return;
    }
    // From here on the object the service returned stands in for the pending one; its id goes to
    // the tile and to the edit route.
    m_pending = outcome.value;
    // The board can close during the waits, so it is held weakly and tested again before the
    // reload.
    const QPointer<ObjectViewBloc> holder = m_args.objectViewBloc;
    // Tests whether a tile id is present, not its value, so -1 for the root items passes as well.
    if (m_args.tileId && holder) {
        co_await holder->addObjectToTile(m_pending->objectID, m_args.tileId);
        if (!self) co_return;
    }
    // Runs in the board's context and is not awaited, so leaving this screen neither waits for the
    // reload nor depends on it.
    if (holder) spawn(holder.data(), holder->reload(true));
    Q_EMIT created(m_pending);
    leave(m_pending);
}

void ObjectCreateScreen::leave(const ObjectModelPtr &object)
{
    QVariantMap args;
    args.insert(QStringLiteral("ObjectID"), object->objectID);
    if (!m_inDialog) {
        replaceWithNamed(QString::fromLatin1(ObjectEditScreen::kRouteName), args);
        return;
    }
    // Looked up while the screen is still in its window. After closeDialog() the screen may be
    // gone, so the last line uses only the local navigator and arguments.
    Navigator *navigator = Registry::instance().navigatorOf(this);
    closeDialog(this, QVariant(object->objectID));
    if (navigator) spawn(navigator, navigator->pushNamed(QString::fromLatin1(ObjectEditScreen::kRouteName), args));
}

} // namespace kx
