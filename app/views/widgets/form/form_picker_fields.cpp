/*
 * Runs the form fields that are answered in a separate picker or reader. A click on the chip
 * spawns the virtual pick(), which awaits the dialog, writes the result into the item's formValue
 * and calls answered(). refresh() draws from formValue, beside the chip for dates and times and
 * under it for the rest. Each pick() holds a QPointer to its field and tests it after the await,
 * since the field may be destroyed while the dialog is open. QrCodeFieldValueWidget looks up the
 * object a scanned code names and falls back to showing the text.
 */
#include "views/widgets/form/form_picker_fields.h"

#include "blocs/object/share_destination_data.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/form/form_data.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "platform/clock.h"
#include "platform/date_time_pickers.h"
#include "platform/location_picker.h"
#include "platform/view_sheets.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/codes/nfc_kit_scan.h"
#include "views/screens/codes/qr_code_screen.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/loading_view.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// Icons not in the shared table.
constexpr IconData kFormClockIcon{0xe8b5, IconFamily::Material};      // schedule
constexpr IconData kFormContactIcon{0xf22e, IconFamily::Material};    // contact_page
constexpr IconData kFormChatBubbleIcon{0xe0ca, IconFamily::Material}; // chat_bubble
constexpr int kFormDotsWidth = 100;

// Tests the shape only, 8-4-4-4-12 hex digits over the whole string, so that load() starts a
// lookup only for such ids.
bool formLooksLikeUuid(const QString &id)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(id).hasMatch();
}

// Empty for picks and for an answer that gives no integer; the date and time fields then show
// nothing beside the chip.
std::optional<qint64> formMsOf(const FormValue &value)
{
    return value.isPicks() ? std::nullopt : json::asInt(value.json());
}

} // namespace

// --- chip fields ---

FormChipField::FormChipField(FormItemPtr item, FormFieldKind kind, const IconData &icon, const QString &fallback,
                             QWidget *parent)
    : FormField(std::move(item), kind, parent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SizeConfig::gapSmall);
    m_chip = makeChip(icon, fallback);
    m_beside = new QLabel(this);
    m_beside->setObjectName(QStringLiteral("kxFormAnswer"));
    m_beside->setTextFormat(Qt::PlainText);
    m_beside->hide();
    row->addWidget(m_chip);
    row->addWidget(m_beside);
    row->addStretch(1);
    body()->addLayout(row);
    m_under = new QVBoxLayout;
    m_under->setContentsMargins(0, 0, 0, 0);
    m_under->setSpacing(0);
    body()->addLayout(m_under);
    // pick() is virtual and runs only on a click, when the whole field has been built. The widget
    // with the focus gives it up before the dialog opens.
    connect(m_chip, &QToolButton::clicked, this, [this] {
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        spawn(this, pick());
    });
}

// The layout item is ours after takeAt() and is deleted at once. Its widget goes by deleteLater(),
// as the call may come from a signal of that very widget, and is hidden until then. Callers must
// reset their own pointers to these widgets, which live on until the event loop deletes them.
void FormChipField::clearUnder()
{
    while (QLayoutItem *entry = m_under->takeAt(0)) {
        if (QWidget *w = entry->widget()) w->deleteLater(), w->hide();
        delete entry;
    }
}

// --- date ---

FormDatePickerField::FormDatePickerField(FormItemPtr item, QWidget *parent)
    : FormChipField(std::move(item), FormFieldKind::Date, Icons::calendar_today, QStringLiteral("Select Date"), parent)
{
    // Called here and not in FormChipField, whose constructor runs before this class's overrides
    // are in place; the other fields do the same.
    refresh();
}

QString FormDatePickerField::shownText() const
{
    const std::optional<qint64> ms = formMsOf(item()->formValue);
    return ms ? StringHelper::formatTimestampToDate(*ms) : QString();
}

QCoro::Task<> FormDatePickerField::pick()
{
    QPointer<FormDatePickerField> self(this);
    const QDate today = Clock::now().date();
    // Built from today, not from the stored answer. The third date is 1 January of the year ten
    // ahead, whatever the day: any day in 2030 gives 1 January 2040.
    const DatePickRequest request{today, today, QDate(today.year() + 10, 1, 1)};
    const std::optional<QDate> date = co_await DateTimePickers::instance().pickDate(this, request);
    // A cancelled picker keeps the earlier answer and submits nothing.
    if (!self || !date) co_return;
    // Local midnight at the start of the chosen day, in milliseconds since the epoch; formMsOf()
    // reads it back.
    item()->formValue = Json(QDateTime(*date, QTime(0, 0)).toMSecsSinceEpoch());
    answered();
}

std::optional<QString> FormDatePickerField::validator() const
{
    const FormValue &value = item()->formValue;
    // An empty list counts as unanswered, just like null.
    if (item()->formRequired && (value.isNull() || (value.isList() && value.listSize() == 0)))
        return QStringLiteral("Required");
    return std::nullopt;
}

void FormDatePickerField::refresh()
{
    besideChip()->setText(shownText());
    besideChip()->setVisible(!besideChip()->text().isEmpty());
}

// --- time ---

FormTimePickerField::FormTimePickerField(FormItemPtr item, QWidget *parent)
    : FormChipField(std::move(item), FormFieldKind::Time, kFormClockIcon, QStringLiteral("Select Time"), parent)
{
    refresh();
}

QString FormTimePickerField::shownText() const
{
    const std::optional<qint64> ms = formMsOf(item()->formValue);
    return ms ? StringHelper::formatTimestampToTime(*ms) : QString();
}

QCoro::Task<> FormTimePickerField::pick()
{
    QPointer<FormTimePickerField> self(this);
    const QTime now = Clock::now().time();
    const QTime initial(now.hour(), now.minute());
    const std::optional<QTime> time = co_await DateTimePickers::instance().pickTime(this, initial);
    if (!self || !time) co_return;
    // The date of the moment of the answer, not of the opening.
    const QDateTime when(Clock::now().date(), QTime(time->hour(), time->minute()));
    // Opened at 23:58 and answered with 08:30 at 00:02, the field gets 08:30 of the new day. A
    // date and time that make no valid moment leave the earlier answer in place.
    if (!when.isValid()) co_return;
    item()->formValue = Json(when.toMSecsSinceEpoch());
    answered();
}

void FormTimePickerField::refresh()
{
    besideChip()->setText(shownText());
    besideChip()->setVisible(!besideChip()->text().isEmpty());
}

// --- location ---

FormLocationPickerField::FormLocationPickerField(FormItemPtr item, QWidget *parent)
    : FormChipField(std::move(item), FormFieldKind::Location, Icons::location_on, QStringLiteral("Select Location"),
                    parent)
{
    refresh();
}

LocationMapView *FormLocationPickerField::preview() const { return m_preview.data(); }

bool FormLocationPickerField::currentLocationOnly() const { return configText("CurrentLocationOnly") == "1"; }

QCoro::Task<> FormLocationPickerField::pick()
{
    QPointer<FormLocationPickerField> self(this);
    LocationPickOptions options;
    options.currentLocationOnly = currentLocationOnly();
    const std::optional<PickedLocation> noStart;
    const std::optional<PickedLocation> place =
        co_await LocationPicker::instance().pickLocation(this, noStart, options);
    if (!self || !place) co_return;
    // refresh() reads "Latitude" and "Longitude" back from this object and needs both as numbers
    // to draw the map.
    Json value = Json::object();
    value["Latitude"] = place->latitude;
    value["Longitude"] = place->longitude;
    value["Address"] = ss(place->address);
    item()->formValue = value;
    answered();
}

void FormLocationPickerField::refresh()
{
    const Json &value = item()->formValue.json();
    const QString text = item()->formValue.text();
    // Keeps the map while the answer is the same, so a redraw does not build it anew. An unchanged
    // text goes past this test only when it is an object that has no map yet.
    if (text == m_previewOf && (m_preview || !value.is_object())) return;
    m_previewOf = text;
    clearUnder();
    // The old view lives until the event loop deletes it. Without this line the QPointer would
    // still be set, and the next refresh() could take the dying view for the current map.
    m_preview = nullptr;
    if (!value.is_object()) return;
    const Json *lat = json::find(value, "Latitude");
    const Json *lng = json::find(value, "Longitude");
    if (!lat || !lng || !lat->is_number() || !lng->is_number()) return;
    // The view takes the longitude first.
    m_preview = new LocationMapView(lng->get<double>(), lat->get<double>(), this);
    m_preview->setObjectName(QStringLiteral("kxFormLocationPreview"));
    under()->addWidget(m_preview);
}

// --- contacts and conversations ---

FormObjectPickerField::FormObjectPickerField(FormItemPtr item, FormFieldKind kind, const IconData &icon,
                                             QWidget *parent)
    : FormChipField(std::move(item), kind, icon, QStringLiteral("Select"), parent)
{}

// Ids of the stored answer, passed along with the chooser's options; entries without "ObjectID"
// are left out.
QStringList FormObjectPickerField::chosenIds() const
{
    QStringList ids;
    const Json &value = item()->formValue.json();
    if (!value.is_array()) return ids;
    for (const Json &entry : value)
        if (const Json *id = json::find(entry, "ObjectID")) ids << json::asText(*id);
    return ids;
}

QCoro::Task<> FormObjectPickerField::pick()
{
    QPointer<FormObjectPickerField> self(this);
    const ShareOpener opener =
        kind() == FormFieldKind::Contact ? ShareOpener::FormSelectContacts : ShareOpener::FormSelectConversations;
    const ShareChooserOptions options = shareChooserOptions(opener, {}, {}, chosenIds());
    const std::shared_ptr<ShareDestinationData> record =
        co_await Registry::instance().sheets().chooseDestinations(this, options);
    // Back without a choice keeps the earlier answer and submits nothing.
    if (!self || !record) co_return;
    // A record with nothing selected is an answer too: it clears the field. Null is stored rather
    // than an empty list because FormConversationPickerField::validator() tests for null.
    if (record->selectedObjects().isEmpty()) {
        item()->formValue = Json();
    } else {
        Json list = Json::array();
        for (const ObjectModelPtr &object : record->selectedObjects()) list.push_back(object->toShortJson());
        item()->formValue = list;
    }
    answered();
}

void FormObjectPickerField::refresh()
{
    const QString text = item()->formValue.text();
    if (text == m_rowsOf) return;
    m_rowsOf = text;
    clearUnder();
    m_rows.clear();
    const Json &value = item()->formValue.json();
    if (!value.is_array()) return;
    for (const Json &entry : value) {
        if (!entry.is_object()) continue;
        ObjectModelPtr object;
        // An entry that cannot be read is skipped, so it does not keep the others from being
        // shown; the stored answer still holds it.
        try {
            object = ObjectModel::fromJson(entry);
        } catch (const KxException &) {
            continue;
        }
        // The line goes before a row, and only when one was drawn already, so skipped entries
        // leave no stray lines: three entries with the second unreadable give two rows and one
        // line.
        if (!m_rows.isEmpty()) {
            auto *line = new QFrame(this);
            line->setObjectName(QStringLiteral("kxFormRowDivider"));
            line->setFrameShape(QFrame::HLine);
            under()->addWidget(line);
        }
        ObjectListTileOptions rowOptions;
        rowOptions.insets =
            QMargins(SizeConfig::gapSmall, SizeConfig::gapTiny, SizeConfig::gapSmall, SizeConfig::gapTiny);
        auto *row = new ObjectListTile(object, rowOptions, this);
        row->setObjectName(QStringLiteral("kxFormObjectRow"));
        under()->addWidget(row);
        m_rows.append(row);
    }
}

FormContactPickerField::FormContactPickerField(FormItemPtr item, QWidget *parent)
    : FormObjectPickerField(std::move(item), FormFieldKind::Contact, kFormContactIcon, parent)
{
    refresh();
}

FormConversationPickerField::FormConversationPickerField(FormItemPtr item, QWidget *parent)
    : FormObjectPickerField(std::move(item), FormFieldKind::Conversation, kFormChatBubbleIcon, parent)
{
    refresh();
}

std::optional<QString> FormConversationPickerField::validator() const
{
    if (item()->formRequired && item()->formValue.isNull()) return QStringLiteral("Required");
    return std::nullopt;
}

// --- NFC and QR ---

FormScanField::FormScanField(FormItemPtr item, FormFieldKind kind, const IconData &icon, const QString &fallback,
                             QWidget *parent)
    : FormChipField(std::move(item), kind, icon, fallback, parent)
{}

QrCodeFieldValueWidget *FormScanField::valueView() const { return m_view.data(); }

QCoro::Task<> FormScanField::pick()
{
    QPointer<FormScanField> self(this);
    // The readers' own dialogs, over the registry's reader; the desktop's
    // reads nothing and answers none. One await per statement: the compiler
    // here destroys the results of awaits in a conditional expression twice.
    std::optional<QString> text;
    if (kind() == FormFieldKind::Nfc)
        text = co_await NfcKitScan::scan(this);
    else
        text = co_await QRCodeScreen::scan(this);
    if (!self || !text) co_return;
    item()->formValue = Json(ss(*text));
    answered();
}

void FormScanField::refresh()
{
    // An NFC answer is shown whenever there is one; a QR answer must also pass validate().
    const bool shown = !item()->formValue.isNull() && (kind() == FormFieldKind::Nfc || validate());
    if (!shown) {
        if (m_view) {
            clearUnder();
            // Reset by hand because the view is deleted later: an answer that comes before then
            // must get a new view.
            m_view = nullptr;
        }
        return;
    }
    const QString text = item()->formValue.text();
    // The view is kept and handed the text; setValue() ignores an unchanged one, so a redraw
    // starts no second lookup.
    if (m_view) {
        m_view->setValue(text);
        return;
    }
    m_view = new QrCodeFieldValueWidget(text, true, this);
    under()->addWidget(m_view);
    connect(m_view, &QrCodeFieldValueWidget::deleteRequested, this, [this] {
        // Deleting is an edit, never an answer: nothing is submitted.
        item()->formValue = Json();
        markChanged();
    });
}

FormNFCField::FormNFCField(FormItemPtr item, QWidget *parent)
    : FormScanField(std::move(item), FormFieldKind::Nfc, Icons::nfc, QStringLiteral("NFC Scan"), parent)
{
    refresh();
}

FormQrCodeField::FormQrCodeField(FormItemPtr item, QWidget *parent)
    : FormScanField(std::move(item), FormFieldKind::Qr, Icons::qr_code_scanner, QStringLiteral("QrCode Scan"), parent)
{
    refresh();
}

// --- the value of a code ---

QrCodeFieldValueWidget::QrCodeFieldValueWidget(const QString &value, bool withDelete, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxQrCodeFieldValue"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_box = new QVBoxLayout;
    m_box->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_box, 1);
    if (withDelete) {
        m_delete = new QToolButton(this);
        m_delete->setObjectName(QStringLiteral("kxFormDelete"));
        m_delete->setAutoRaise(true);
        m_delete->setIcon(IconFont::icon(Icons::delete_, AppTheme::placeholderGrey, SizeConfig::icon));
        m_delete->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        row->addWidget(m_delete);
        connect(m_delete, &QToolButton::clicked, this, &QrCodeFieldValueWidget::deleteRequested);
    }
    setValue(value);
}

QrCodeFieldValueWidget::~QrCodeFieldValueWidget() = default;

void QrCodeFieldValueWidget::setValue(const QString &value)
{
    // While m_generation is still 0 an equal text goes through too, so that an empty first value
    // still gets its label.
    if (value == m_text && m_generation > 0) return;
    ++m_generation;
    m_text = value;
    m_object.reset();
    m_loading = !m_text.isEmpty();
    // Drawn before load() starts, because load() may end without waiting, for an id that is no
    // UUID for instance, and then draws the final content itself.
    rebuild();
    if (m_loading) spawn(this, load(m_text));
}

QCoro::Task<> QrCodeFieldValueWidget::load(QString text)
{
    // The text is a parameter by value, so later calls of setValue() cannot change the coroutine's
    // copy. The generation noted here tells whether the result is still wanted: if a second text
    // is set during the first lookup, 1 is compared with 2 and the late result is dropped.
    QPointer<QrCodeFieldValueWidget> self(this);
    const int generation = m_generation;
    ObjectModelPtr found;
    try {
        const QrCodeData code = QrCodeData::decode(text);
        if (formLooksLikeUuid(code.objectID))
            found = co_await Registry::instance().objects().getLazyObject(code.objectID);
    } catch (const std::exception &) {
        // an unreadable code or a failed lookup shows the text
    }
    // A newer text started its own lookup; this one is not awaited further.
    if (!self || generation != m_generation) co_return;
    // Still null after a failure or for an id that is no UUID. Both members are set before
    // rebuild(), which chooses the content by them.
    m_object = found;
    m_loading = false;
    rebuild();
    Q_EMIT loaded();
}

void QrCodeFieldValueWidget::rebuild()
{
    // Hidden at once, the old content takes no room beside the new one; its later deletion also
    // takes it out of the layout.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    if (m_loading) {
        auto *dots = new DotsIndicator(SizeConfig::gapDialog, AppTheme::primary, AppTheme::primary, 2000, this);
        dots->setFixedSize(kFormDotsWidth, SizeConfig::gapDialog);
        m_content = dots;
    } else if (m_object) {
        m_content = new ObjectListTile(m_object, ObjectListTileOptions{}, this);
    } else {
        auto *label = new QLabel(m_text, this);
        label->setObjectName(QStringLiteral("kxQrCodeFieldText"));
        // A scanned text may hold markup; it is shown literally, not rendered.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setContentsMargins(0, SizeConfig::gapLarge, 0, SizeConfig::gapLarge);
        m_content = label;
    }
    m_box->addWidget(m_content);
}

} // namespace kx
