/*
 * Builds a form of setting rows for one shared object and writes each change straight into it; a
 * second class puts the form on a page with back and check buttons. build asks GeneralInfoPlan
 * which rows to show and gives each a switch or an arrow. A switch writes at once and emits a
 * signal. An arrow starts a coroutine that waits for a picker, stores its answer, rebuilds the
 * rows and then emits changed. The check button writes nothing itself: it reports the object and
 * closes the page with a valid value, which is how edit tells it from going back.
 */
#include "views/widgets/object/object_general_info.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/category_search_hierarchy.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/location_picker.h"
#include "platform/object_picker_seams.h"
#include "providers/location_provider.h"
#include "registry.h"
#include "spawn.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/others/available_time_picker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

using GeneralItem = GeneralInfoPlan::Item;

// Without a default case, a compiler that checks enum switches can point out an item added later.
// The empty icon at the end covers a value outside the enum.
IconData generalIcon(GeneralItem item)
{
    switch (item) {
    case GeneralItem::TileView: return MdiIcons::view_dashboard_outline;
    case GeneralItem::Visible: return IconsOutlined::visibility;
    case GeneralItem::Lock: return IconsOutlined::lock;
    case GeneralItem::EnableFeedback: return IconsOutlined::speaker_notes;
    case GeneralItem::Location: return IconData{0xe56e, IconFamily::MaterialOutlined}; // edit_location
    case GeneralItem::Category: return IconsOutlined::explore;
    case GeneralItem::TimeSpan: return IconsOutlined::event_available;
    }
    return {};
}

// An arrow row opens its picker on a click anywhere on it.
class GeneralInfoRow : public QWidget {
public:
    using QWidget::QWidget;
    // Stays empty on a switch row, where a click beside the switch then does nothing.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the position is tested: dragging off the row cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
};

// An extension that is missing or holds something other than a JSON object, such as a string or an
// array, is replaced by an empty object, so that the writers below can set a value by key.
void generalEnsureExtension(ObjectModel &o)
{
    if (!o.extension || !o.extension->is_object()) o.extension = Json::object();
}

} // namespace

ObjectGeneralInfo::ObjectGeneralInfo(ObjectModelPtr object, bool showTileView, QWidget *parent)
    : Screen(parent)
    , m_object(std::move(object))
    , m_showTileView(showTileView)
{
    setObjectName(QStringLiteral("kxGeneralInfo"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (m_object) generalEnsureExtension(*m_object);
    build();
    // The rows are already built at this point; the address is looked up afterwards and redraws
    // them when it arrives.
    if (m_object && (m_object->latitude != 0 || m_object->longitude != 0)) spawn(this, refreshAddress());
}

QWidget *ObjectGeneralInfo::row(GeneralInfoPlan::Item item) const
{
    const int i = m_items.indexOf(item);
    // m_items and m_rows run in parallel, one row per item in the same order, so an item's index
    // is also its row's.
    return i < 0 ? nullptr : m_rows.value(i);
}

void ObjectGeneralInfo::redraw()
{
    // The old rows leave the layout at once (a row may be the sender of
    // the change that redraws, so it is deleted later).
    for (QWidget *r : m_rows) {
        m_layout->removeWidget(r);
        // Until the event loop deletes it, the old row is still a child of the form and would stay
        // visible in its old place.
        r->hide();
        r->deleteLater();
    }
    // build empties m_items but only appends to m_rows. Left uncleared, the list would make row()
    // return widgets that are about to be deleted.
    m_rows.clear();
    build();
}

// The pixmaps take the theme's icon colour when a row is built, so a new colour needs new rows.
void ObjectGeneralInfo::applyTheme() { redraw(); }

// Expects m_rows to be empty. Without an object it makes no rows; missing settings, user or
// sign-in data become defaults and empty ids before the plan sees them.
void ObjectGeneralInfo::build()
{
    m_items.clear();
    if (!m_object) return;
    const auto &settings = Data::userSettings();
    const AccountFunctions functions = settings ? settings->accountFunctions : AccountFunctions();
    const QString myId = Data::user() ? Data::user()->objectID : QString();
    const QString uid = Data::authInfo() ? Data::authInfo()->uid : QString();
    m_items = GeneralInfoPlan::visibleItems(*m_object, m_showTileView, functions, myId, uid);
    for (const GeneralItem item : m_items) {
        auto *r = new GeneralInfoRow(this);
        r->setObjectName(QStringLiteral("kxGeneralRow"));
        r->setProperty("item", int(item));
        auto *h = new QHBoxLayout(r);
        h->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
        auto *icon = new QLabel(r);
        icon->setPixmap(IconFont::icon(generalIcon(item), AppTheme::current().iconColor, SizeConfig::icon)
                            .pixmap(SizeConfig::icon));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new QLabel(KxLocalization::trans(this, GeneralInfoPlan::title(item)), r);
        title->setObjectName(QStringLiteral("kxGeneralTitle"));
        texts->addWidget(title);
        const QString sub = GeneralInfoPlan::subtitle(item, *m_object);
        if (!sub.isEmpty()) {
            auto *subtitle = new QLabel(sub, r);
            subtitle->setObjectName(QStringLiteral("kxGeneralSubtitle"));
            // A label's default format shows text that looks like HTML as rich text; the subtitle
            // is to appear as it is written.
            subtitle->setTextFormat(Qt::PlainText);
            subtitle->setWordWrap(true);
            texts->addWidget(subtitle);
        }
        h->addLayout(texts, 1);
        if (GeneralInfoPlan::isSwitch(item)) {
            auto *sw = new QCheckBox(r);
            sw->setObjectName(QStringLiteral("kxGeneralSwitch"));
            // Set before the signal is connected, or filling in the current state would count as a
            // change and be reported.
            sw->setChecked(GeneralInfoPlan::switchOn(item, *m_object));
            h->addWidget(sw);
            connect(sw, &QCheckBox::toggled, this, [this, item](bool on) {
                GeneralInfoPlan::setSwitch(item, *m_object, on);
                // The tile board has its own signal: a host that listens only to changed does not
                // hear of this switch.
                if (item == GeneralItem::TileView)
                    Q_EMIT viewTypeChanged(m_object->viewTypeID.value_or(QString()));
                else
                    Q_EMIT changed(m_object);
            });
        } else {
            auto *arrow = new QLabel(r);
            arrow->setPixmap(IconFont::icon(IconData{0xe5e1, IconFamily::Material}, AppTheme::current().iconColor,
                                            SizeConfig::iconSmall)
                                 .pixmap(SizeConfig::iconSmall)); // arrow_forward_ios
            h->addWidget(arrow);
            r->setCursor(Qt::PointingHandCursor);
            r->onTap = [this, item] { open(item); };
        }
        m_layout->addWidget(r);
        m_rows << r;
    }
}

// An item other than these three starts nothing.
void ObjectGeneralInfo::open(GeneralInfoPlan::Item item)
{
    if (item == GeneralItem::Location) spawn(this, pickLocation());
    if (item == GeneralItem::Category) spawn(this, pickCategory());
    if (item == GeneralItem::TimeSpan) spawn(this, pickTimeSpan());
}

// Fills in the address text for coordinates the object already has, so unlike pickLocation it
// emits no changed.
QCoro::Task<> ObjectGeneralInfo::refreshAddress()
{
    QPointer<ObjectGeneralInfo> self(this);
    const QString address = co_await LocationProvider::getLocationAddress(m_object->latitude, m_object->longitude);
    // The form may be gone after the wait, and m_object with it, so this check comes before any
    // member is used.
    if (!self) co_return;
    generalEnsureExtension(*m_object);
    (*m_object->extension)["LocationAddress"] = ss(address);
    redraw();
}

// Opens the picker at the current place, or with no start when both coordinates are zero. A picker
// left without an answer changes nothing.
QCoro::Task<> ObjectGeneralInfo::pickLocation()
{
    QPointer<ObjectGeneralInfo> self(this);
    std::optional<PickedLocation> start;
    if (m_object->latitude != 0 || m_object->longitude != 0)
        start = PickedLocation{m_object->latitude, m_object->longitude, QString()};
    const auto picked = co_await LocationPicker::instance().pickLocation(this, start);
    if (!self || !picked) co_return;
    m_object->latitude = picked->latitude;
    m_object->longitude = picked->longitude;
    generalEnsureExtension(*m_object);
    (*m_object->extension)["LocationAddress"] = ss(picked->address);
    // The rows are rebuilt before the signal, so a listener that looks at them finds the new
    // values.
    redraw();
    Q_EMIT changed(m_object);
}

QCoro::Task<> ObjectGeneralInfo::pickCategory()
{
    QPointer<ObjectGeneralInfo> self(this);
    const auto picked = co_await Registry::instance().categoryPicker().pickCategory(this, m_object->categoryID);
    if (!self || !picked) co_return;
    generalEnsureExtension(*m_object);
    // An empty answer is a choice too: it clears the category and its title, whereas no answer at
    // all returned above.
    m_object->categoryID = *picked;
    (*m_object->extension)["CategoryTitle"] =
        ss(picked->isEmpty() ? QString() : getCategoryTreeText(*picked, Data::searchCategories()));
    redraw();
    Q_EMIT changed(m_object);
}

// Times travel as milliseconds since the epoch, with 0 for an end left open: a start of 5000
// without an end comes back as {5000, 0}. An invalid result leaves the object as it was.
QCoro::Task<> ObjectGeneralInfo::pickTimeSpan()
{
    QPointer<ObjectGeneralInfo> self(this);
    auto *page = new AvailableTimePickerWidget(m_object->startTime, m_object->endTime, false);
    connect(page, &AvailableTimePickerWidget::submitRequested, page,
            [page](std::optional<QDateTime> start, std::optional<QDateTime> end) {
                closeDialog(page, QVariantList{start ? start->toMSecsSinceEpoch() : qint64(0),
                                               end ? end->toMSecsSinceEpoch() : qint64(0)});
            });
    connect(page, &AvailableTimePickerWidget::closeRequested, page, [page] { closeDialog(page); });
    DialogOptions options;
    options.barrierDismissible = false;
    options.routeName = QStringLiteral("search_category");
    const QVariant result = co_await showDialog(this, page, options);
    if (!self || !result.isValid()) co_return;
    const QVariantList span = result.toList();
    // value() gives an empty variant for a missing entry, which converts to 0.
    m_object->startTime = span.value(0).toLongLong();
    m_object->endTime = span.value(1).toLongLong();
    redraw();
    Q_EMIT changed(m_object);
}

// --- ObjectSetting ---------------------------------------------------------------

ObjectSetting::ObjectSetting(ObjectModelPtr object, const QString &title, QWidget *parent)
    : Screen(parent)
    , m_object(std::move(object))
{
    setObjectName(QStringLiteral("kxObjectSetting"));
    setAutoFillBackground(true);
    // Lets the page take the keyboard focus, which it needs for the Escape key to reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    auto *back = barIconButton("kxSettingBack", Icons::arrow_back, this);
    auto *label = new QLabel(KxLocalization::trans(this, title), this);
    label->setObjectName(QStringLiteral("kxSettingTitle"));
    auto *check = barIconButton("kxSettingCheck", Icons::check, this);
    bar->addWidget(back);
    bar->addWidget(label, 1);
    bar->addWidget(check);
    layout->addLayout(bar);
    // Scrolled, the form keeps the page at the window's height.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // The form shares the page's object, so what it edits is what the check button reports.
    m_form = new ObjectGeneralInfo(m_object, true, body);
    column->addWidget(m_form);
    // Takes up the spare height, keeping the rows at the top in a tall window.
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    connect(back, &QToolButton::clicked, this, [this] { closeDialog(this); });
    connect(check, &QToolButton::clicked, this, [this] {
        // Emitted first, while the page still stands; the value passed on closing marks the result
        // as saved.
        Q_EMIT saveRequested(m_object);
        closeDialog(this, QVariant(true));
    });
}

// The height is far beyond a screen, so it is left to whatever bounds the page.
QSize ObjectSetting::sizeHint() const { return {SizeConfig::dialogMaxWidth, 100000}; }

void ObjectSetting::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Closes without a value, like the back button.
        closeDialog(this);
        return;
    }
    Screen::keyPressEvent(event);
}

// Holds its own reference to the object during the wait and returns that same object, not a copy.
// A null object returns at once without opening a page. The result's value is not read: being
// valid is what counts as saved.
QCoro::Task<ObjectModelPtr> ObjectSetting::edit(QWidget *context, ObjectModelPtr object, QString title)
{
    if (!object) co_return ObjectModelPtr();
    auto *page = new ObjectSetting(object, title);
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("object_setting"));
    options.panelBackground = false;
    const QVariant saved = co_await showDialog(context, page, options);
    co_return saved.isValid() ? object : ObjectModelPtr();
}

} // namespace kx
