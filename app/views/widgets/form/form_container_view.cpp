/*
 * Takes a form from its description to its sent answer, and shows answers already given.
 * FormContainerView makes one FormItemField for each item; a submit validates the fields, confirms
 * by biometrics or PIN if asked to, saves, uploads picked files, then emits the answer as JSON and
 * draws the form again. The items' formValue is the state these steps share, so their order
 * matters: saving comes before uploading, and clearing comes after the JSON is built.
 * FormItemValue works the other way round: plan() decides from an answer's JSON how to show it,
 * and the constructor builds the matching widget.
 */
#include "views/widgets/form/form_container_view.h"

#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/cache_lookup.h"
#include "models/form/form_data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/biometrics.h"
#include "platform/dialogs.h"
#include "platform/json.h"
#include "platform/overlay.h"
#include "providers/api/file_api.h"
#include "providers/api/user_api.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "views/widgets/form/form_file_fields.h"
#include "views/widgets/form/form_input_fields.h"
#include "views/widgets/form/form_picker_fields.h"
#include "views/widgets/map/location_message.h"
#include "views/widgets/message/message_contact.h"
#include "views/widgets/message/message_conversation.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/object/object_list_tile.h"

#include <QStyle>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>
#include <map>

namespace kx {

namespace {

constexpr int kFormPinWidth = 460;
constexpr int kFormPinBoxWidth = 40;
constexpr int kFormPinFont = 24;
constexpr int kFormDividerHeight = 4;
// Shown where an answer is missing or empty, and also the body of the messages made for the
// renderers.
const QString kFormNoAnswer = QStringLiteral("___");
// Shown when a PIN is refused without a message from the server.
const QString kFormInvalidPin = QStringLiteral("Invalid Pin Number");

// Picks the input widget by exact comparison of the type. Null means that the type has no input,
// as with hidden values; the caller then leaves the row empty.
FormField *formFieldFor(const FormItemPtr &item, QWidget *parent)
{
    using T = QLatin1String;
    const QString &type = item->formTypeID;
    if (type == T(FormTypes::Buttons)) return new FormButtonsField(item, parent);
    if (type == T(FormTypes::SingleChoice)) return new FormSingleChoiceField(item, parent);
    if (type == T(FormTypes::MultiChoice)) return new FormMultiChoiceField(item, parent);
    if (type == T(FormTypes::TextBox)) return new FormTextField(item, parent);
    if (type == T(FormTypes::Slider)) return new FormSliderField(item, parent);
    if (type == T(FormTypes::Switch)) return new FormSwitchField(item, parent);
    if (type == T(FormTypes::DatePicker)) return new FormDatePickerField(item, parent);
    if (type == T(FormTypes::ConversationPicker)) return new FormConversationPickerField(item, parent);
    if (type == T(FormTypes::ContactPicker)) return new FormContactPickerField(item, parent);
    if (type == T(FormTypes::TimePicker)) return new FormTimePickerField(item, parent);
    if (type == T(FormTypes::LocationPicker)) return new FormLocationPickerField(item, parent);
    if (type == T(FormTypes::PhotoPicker)) return new FormPhotoPickerField(item, parent);
    if (type == T(FormTypes::FilePicker)) return new FormFilePickerField(item, parent);
    if (type == T(FormTypes::NfcReader)) return new FormNFCField(item, parent);
    if (type == T(FormTypes::QrScanner)) return new FormQrCodeField(item, parent);
    return nullptr;
}

// The configuration's "Value", null when there is none.
Json formConfiguredValue(const FormItemData &item)
{
    // Returned as a copy, so an item's formValue can change later without touching its
    // configuration.
    const Json *value = json::find(item.formTypeConfig, "Value");
    return value ? *value : Json();
}

// The items whose value can hold local picks, which uploadPicks() has to replace with the server's
// answers.
bool formIsFileItem(const FormItemData &item)
{
    return item.isType(FormTypes::PhotoPicker) || item.isType(FormTypes::FilePicker);
}

} // namespace

// --- FormItemField ---

FormItemField::FormItemField(FormItemPtr item, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormItemField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A text item only gets a label. It has no input field, so validating and saving pass over it.
    if (item->isType(FormTypes::Text)) {
        const Json *text = json::find(item->formTypeConfig, "Text");
        const QString shown = text ? json::asText(*text) : QString();
        // The widget stays in the column though it is empty, which keeps one entry in m_fields for
        // each form item.
        if (shown.isEmpty()) return;
        m_text = new QLabel(shown, this);
        m_text->setObjectName(QStringLiteral("kxFormText"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setContentsMargins(0, SizeConfig::gapTiny, 0, SizeConfig::gapTiny);
        layout->addWidget(m_text);
        return;
    }
    m_field = formFieldFor(item, this);
    if (!m_field) return;
    layout->addWidget(m_field);
    // A photo field is given no submit: it never submits the form.
    if (!item->isType(FormTypes::PhotoPicker)) connect(m_field, &FormField::submitted, this, &FormItemField::submitted);
}

// --- FormPinConfirmation ---

FormPinConfirmation::FormPinConfirmation(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormPinConfirmation"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    OTPTextField::Options options;
    options.length = kDigits;
    options.width = kFormPinWidth;
    options.boxWidth = kFormPinBoxWidth;
    options.fontPixelSize = kFormPinFont;
    options.obscure = true;
    options.autofocus = true;
    m_pin = new OTPTextField(options, this);
    layout->addWidget(m_pin, 0, Qt::AlignHCenter);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("kxFormPinStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    // A full PIN starts the check by itself. While one check runs, further completions are
    // ignored, so there is one request at a time.
    connect(m_pin, &OTPTextField::completed, this, [this](const QString &pin) {
        if (!m_processing) spawn(this, verify(pin));
    });
    showStatus();
}

QString FormPinConfirmation::statusText() const { return m_status->text(); }

void FormPinConfirmation::showStatus()
{
    m_status->setProperty("processing", m_processing);
    m_status->setText(m_processing ? KxLocalization::trans(this, QStringLiteral("Processing")) + QStringLiteral(" ... ")
                                   : m_error);
    // A style sheet rule that selects on a property is not applied again when the property
    // changes. Removing and reapplying the style makes the label take the rule for its new state.
    m_status->style()->unpolish(m_status);
    m_status->style()->polish(m_status);
}

// Checks one PIN with the server. Success closes the dialog; failure empties the boxes and shows
// the reason for another try.
QCoro::Task<> FormPinConfirmation::verify(QString pin)
{
    // The dialog may be closed during the request, so the guard is made before the wait and tested
    // right after it.
    QPointer<FormPinConfirmation> self(this);
    m_error.clear();
    // Set before the first wait, because the completed handler relies on it to refuse a second
    // check.
    m_processing = true;
    showStatus();
    const APIResult result = co_await UserAPI::instance().verifyPIN(pin);
    if (!self) co_return;
    // Has to be emitted before the dialog closes: confirmPin() takes the PIN from this signal and
    // reads it once the dialog has returned. A refused PIN is not passed on; listeners get an
    // empty string.
    Q_EMIT checked(result.success, result.success ? pin : QString());
    if (result.success) {
        closeDialog(this, QVariant(true));
        co_return;
    }
    // Emptied while m_processing is still true, so a completion raised meanwhile would start no
    // check.
    m_pin->cleanOTPView();
    m_pin->focusNodeBehavior(0);
    m_processing = false;
    m_error = result.message.isEmpty() ? kFormInvalidPin : result.message;
    showStatus();
}

// --- FormContainerView ---

FormContainerView::FormContainerView(FormContainerPtr container, bool preview, QWidget *parent, bool answered)
    : QWidget(parent)
    , m_container(std::move(container))
    , m_preview(preview)
{
    setObjectName(QStringLiteral("kxFormContainerView"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // An answered form keeps the values its items already carry; any other takes the configured
    // ones first.
    draw(!answered);
}

FormContainerView::~FormContainerView() = default;

// Treats the new container as not yet answered, even when this view was made for an answered form.
void FormContainerView::rebuild(FormContainerPtr container)
{
    m_container = std::move(container);
    draw(true);
}

// Rebuilds the whole column from m_container. Its argument says whether the items' values are
// first replaced by the configured ones, which would overwrite answers already given.
void FormContainerView::draw(bool takeConfiguredValues)
{
    // The old widgets are hidden now and deleted later, because a submit started by a signal of
    // one of them can end in this function.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These point into the removed widgets, so they are reset before either early return.
    m_fields.clear();
    m_divider = nullptr;
    m_submit = nullptr;
    if (!m_container) return;
    // Only a form that keeps its answers shows the values it carries.
    if (takeConfiguredValues && m_container->formStatus != 1)
        for (const FormItemPtr &item : std::as_const(m_container->formItems))
            item->formValue = formConfiguredValue(*item);
    // A form without items gets no submit button either.
    if (m_container->formItems.isEmpty()) return;
    for (const FormItemPtr &item : std::as_const(m_container->formItems)) {
        // The field shares the item itself, so what it saves stands in m_container without being
        // copied back.
        auto *field = new FormItemField(item, this);
        if (!item->isHiddenValue())
            field->setContentsMargins(SizeConfig::gapTiny, SizeConfig::gapTiny, 0, SizeConfig::gapTiny);
        connect(field, &FormItemField::submitted, this, [this] { spawn(this, onSubmitContainerForm()); });
        m_column->addWidget(field);
        m_fields.append(field);
    }
    // One item needs no divider; from two on it is drawn, unless this is a preview.
    if (!m_preview && m_container->formItems.size() >= 2) {
        m_divider = new QFrame(this);
        m_divider->setObjectName(QStringLiteral("kxFormDivider"));
        m_divider->setFrameShape(QFrame::HLine);
        m_divider->setFixedHeight(kFormDividerHeight);
        m_column->addWidget(m_divider);
    }
    if (!m_container->disabledSubmitButton) {
        m_submit = new QPushButton(this);
        m_submit->setObjectName(QStringLiteral("kxFormSubmit"));
        m_submit->setCursor(Qt::PointingHandCursor);
        // The label as the form's author wrote it, not translated.
        const QString label = m_container->formSubmitButtonLabel;
        m_submit->setToolTip(label);
        // Cut to the view's width at the time of drawing, or to 400 if that is zero. The tooltip
        // holds the whole label.
        m_submit->setText(m_submit->fontMetrics().elidedText(label, Qt::ElideRight, width() > 0 ? width() : 400));
        connect(m_submit, &QPushButton::clicked, this, [this] { spawn(this, onSubmitContainerForm()); });
        m_column->addWidget(m_submit);
    }
}

// Tries biometrics first, then asks for the PIN. True with an empty `pin` means that biometrics
// confirmed; true with a value means that the server accepted this PIN. The caller writes the
// first case as a null "PinCode".
QCoro::Task<bool> FormContainerView::confirmPin(std::optional<QString> &pin)
{
    QPointer<FormContainerView> self(this);
    Biometrics &biometrics = Registry::instance().biometrics();
    bool confirmed = false;
    try {
        if (co_await biometrics.canCheckBiometrics())
            confirmed = co_await biometrics.authenticate(
                KxLocalization::transGlobal(QStringLiteral("fingerprint_AndroidRequiredTitle")));
    } catch (...) {
        confirmed = false; // the facility's failures only lead to the PIN
    }
    // The view may have gone while the system's prompt was open. Without this check the dialog
    // below would be opened on a deleted parent.
    if (!self) co_return false;
    if (confirmed) {
        pin = std::nullopt;
        co_return true;
    }
    auto *content = new FormPinConfirmation;
    std::optional<QString> verified;
    // Filled by the signal while this coroutine waits for the dialog, since the dialog's own
    // result says only that the PIN was right, not which it was.
    connect(content, &FormPinConfirmation::checked, content, [&verified](bool ok, const QString &typed) {
        if (ok) verified = typed;
    });
    AlertHelper::FormOptions options;
    // The content closes the dialog itself after a correct PIN, so no button is needed.
    options.enableButtonSubmit = false;
    const QVariant result = co_await AlertHelper::showDialogForm(
        this, KxLocalization::transGlobal(QStringLiteral("PIN confirmation")), content, options);
    // Both are required: the dialog ended with true, and the signal brought a PIN. A dialog that
    // ends in any other way counts as not confirmed.
    if (!self || result != QVariant(true) || !verified) co_return false;
    pin = verified;
    co_return true;
}

// Uploads the picks of all items and puts the server's answers in their place. The answers are
// collected first and written only when no file failed, so after a failure the items still hold
// their picks and the next submit can send them again.
QCoro::Task<bool> FormContainerView::uploadPicks()
{
    QPointer<FormContainerView> self(this);
    std::unique_ptr<Overlay::LoadingHandle> busy;
    std::map<int, Json> results;
    QStringList failed;
    // A copy of the list with shared items: the indexes kept in `results` stay right even if
    // rebuild() swaps the container during a wait.
    const QList<FormItemPtr> items = m_container->formItems;
    for (int i = 0; i < items.size(); ++i) {
        const FormItemPtr &item = items[i];
        if (!formIsFileItem(*item) || item->formValue.isNull() || !item->formValue.isPicks()) continue;
        // Made at the first item that has something to upload, so a form without picks shows no
        // loading overlay.
        if (!busy) busy = Overlay::of(this)->showLoading();
        // Copied, because the waits below give other code the chance to change formValue.
        const QList<FilePickInfo> picks = *item->formValue.picks();
        // The files of one item go up together.
        std::vector<QCoro::Task<Json>> uploads;
        // QCoro tasks start when they are created, so all uploads are under way before the first
        // one is awaited.
        for (const FilePickInfo &pick : picks) uploads.push_back(FileAPI::instance().uploadFile(pick));
        Json list = Json::array();
        // Awaited in the order of the picks, whichever ends first. If the second of three fails,
        // the list holds a null in its place and `failed` gets that file's name; the other two are
        // still awaited.
        for (int p = 0; p < int(uploads.size()); ++p) {
            Json uploaded = co_await std::move(uploads[size_t(p)]);
            if (uploaded.is_null()) failed << picks[p].name;
            list.push_back(std::move(uploaded));
        }
        // The loop above uses only local data, so one check after all its waits is enough. If the
        // view is gone, the next items are not started.
        if (!self) co_return false;
        results[i] = std::move(list);
    }
    // Takes the overlay away before an error is shown. All failed names then stand in one message.
    busy.reset();
    if (!failed.isEmpty()) {
        AlertHelper::showError(KxLocalization::transGlobal(QStringLiteral("Upload failed")) + QStringLiteral(": ")
                               + failed.join(QStringLiteral(", ")));
        co_return false;
    }
    for (auto &[index, list] : results) items[index]->formValue = std::move(list);
    co_return true;
}

// Each wait can outlast the view, so `self` is tested before members are used again. Every later
// exit with the view still there has to reset m_submitting, or the form would ignore all further
// submits.
QCoro::Task<FormSubmitOutcome> FormContainerView::onSubmitContainerForm()
{
    // m_submitting stays true across the waits, so a second click during an upload or a PIN dialog
    // sends nothing.
    if (m_preview || !m_container || m_submitting) co_return FormSubmitOutcome::Ignored;
    QPointer<FormContainerView> self(this);
    bool valid = true;
    // Does not stop at the first invalid field, so validate() runs on all of them.
    for (FormItemField *field : std::as_const(m_fields))
        if (field->field() && !field->field()->validate()) valid = false;
    // Only a form that has a submit button is held back by an invalid field.
    if (!valid && !m_container->disabledSubmitButton) co_return FormSubmitOutcome::Invalid;
    m_submitting = true;
    // Keeps the container this submit began with, as rebuild() may replace m_container during the
    // waits.
    const FormContainerPtr container = m_container;
    std::optional<QString> pin;
    if (container->pinConfirmation) {
        const bool confirmed = co_await confirmPin(pin);
        if (!self) co_return FormSubmitOutcome::NotConfirmed;
        if (!confirmed) {
            m_submitting = false;
            co_return FormSubmitOutcome::NotConfirmed;
        }
    }
    // Saved only after the confirmation, so a refusal leaves the items' values as they were. It
    // has to precede uploadPicks(), which looks for picks in those values.
    for (FormItemField *field : std::as_const(m_fields))
        if (field->field()) field->field()->save();
    const bool uploaded = co_await uploadPicks();
    if (!self) co_return FormSubmitOutcome::UploadFailed;
    if (!uploaded) {
        m_submitting = false;
        co_return FormSubmitOutcome::UploadFailed;
    }
    // Hidden items have no field that could save them, so they take their configured value just
    // before the JSON is built.
    for (const FormItemPtr &item : std::as_const(container->formItems))
        if (item->isHiddenValue()) item->formValue = formConfiguredValue(*item);
    Json answer = container->toJson();
    answer["TypeID"] = ss(QString(FormTypes::FormReply));
    answer["FormTypeID"] = ss(QString(FormTypes::FormReply));
    answer["Body"] = "Submit";
    // The key is there only if the form asks for a confirmation. A null value then means that
    // biometrics confirmed and no PIN was typed.
    if (container->pinConfirmation) answer["PinCode"] = pin ? Json(ss(*pin)) : Json();
    pin.reset();
    Q_EMIT submitted(answer);
    // A listener may delete the view while it handles the signal.
    if (!self) co_return FormSubmitOutcome::Submitted;
    m_submitting = false;
    // With a formStatus of 1 the answers stay in the items. Otherwise they are cleared, which does
    // not affect `answer`, already built from them.
    if (container->formStatus != 1)
        for (const FormItemPtr &item : std::as_const(container->formItems)) item->formValue = Json();
    // False keeps draw() from filling the cleared values with the configured ones again. A
    // container set during the waits has been drawn by rebuild() and is left alone.
    if (container == m_container) draw(false);
    co_return FormSubmitOutcome::Submitted;
}

// --- FormItemValue ---

FormItemValue::Plan FormItemValue::plan(const Json &item)
{
    using T = QLatin1String;
    // Anything but an object with content counts as no answer.
    if (!item.is_object() || item.empty()) return {Shown::Text, kFormNoAnswer};
    const QString type = json::readString(item, "FormTypeID").toLower();
    const Json value = item.value("FormValue", Json());
    const QString text = json::asText(value);
    // A switch is exempt: without a value it goes on to the switch case below and reads "No"
    // instead of "___".
    if (text.isEmpty() && type != T(FormTypes::Switch)) return {Shown::Text, kFormNoAnswer};
    const bool list = value.is_array() && !value.empty();
    // The first entry decides for the whole list which kind of row is drawn.
    const Json first = list ? value.front() : Json();
    // Entries with an "ObjectID" are preferred. A list with neither key falls through to plain
    // text at the end.
    if (type == T(FormTypes::ConversationPicker) && list && first.is_object()) {
        if (first.contains("ObjectID")) return {Shown::Objects, {}};
        if (first.contains("ConversationID")) return {Shown::Conversations, {}};
    }
    if (type == T(FormTypes::ContactPicker) && list && first.is_object()) {
        if (first.contains("ObjectID")) return {Shown::Objects, {}};
        if (first.contains("UID")) {
            QStringList names;
            // The name is preferred and the UID stands in for it: entries with "Name" "A" and with
            // only "UID" "u2" give "A, u2".
            for (const Json &c : value)
                if (c.is_object()) names << json::asText(c.value("Name", c.value("UID", Json())));
            return {Shown::Contact, names.join(QStringLiteral(", "))};
        }
    }
    if (type == T(FormTypes::LocationPicker)) {
        if (value.is_object()) {
            // The first of these keys that holds text wins. Without one the coordinates are
            // joined, so latitude 10 and longitude 20 read "10, 20". The text is a fallback for
            // when no map can be drawn.
            for (const char *key : {"Address", "address", "Name"})
                if (const Json *a = json::find(value, key); a && a->is_string())
                    return {Shown::Location, json::asText(*a)};
            return {Shown::Location, QStringLiteral("%1, %2").arg(json::asText(value.value("Latitude", Json())),
                                                                  json::asText(value.value("Longitude", Json())))};
        }
        return {Shown::Location, text};
    }
    if (type == T(FormTypes::PhotoPicker)) return {Shown::Photos, {}};
    if (type == T(FormTypes::FilePicker)) return {Shown::Files, {}};
    // A date comes in three shapes: an object with a ready text, a whole number taken as a
    // timestamp, or anything else, shown as its text. An object without "date_formatted" gives an
    // empty text, not "___".
    if (type == T(FormTypes::DatePicker)) {
        if (value.is_object()) {
            const Json *f = json::find(value, "date_formatted");
            if (!f) return {Shown::Text, QString()};
            if (f->is_string()) return {Shown::Text, json::asText(*f)};
            qDebug() << "form answer: a formatted date that is not text";
            return {Shown::Text, text};
        }
        if (value.is_number_integer()) return {Shown::Text, StringHelper::formatTimestampToDate(value.get<qint64>())};
        return {Shown::Text, text};
    }
    // The same three shapes as for a date, with "time_formatted" as the key.
    if (type == T(FormTypes::TimePicker)) {
        if (value.is_object()) {
            const Json *f = json::find(value, "time_formatted");
            if (!f) return {Shown::Text, QString()};
            if (f->is_string()) return {Shown::Text, json::asText(*f)};
            qDebug() << "form answer: a formatted time that is not text";
            return {Shown::Text, text};
        }
        if (value.is_number_integer()) return {Shown::Text, StringHelper::formatTimestampToTime(value.get<qint64>())};
        return {Shown::Text, text};
    }
    // Joined with commas, so the choices "A" and "B" read "A, B".
    if (type == T(FormTypes::MultiChoice) && value.is_array()) {
        QStringList parts;
        for (const Json &v : value) parts << json::asText(v);
        return {Shown::Text, parts.join(QStringLiteral(", "))};
    }
    // Only the text "1" reads "Yes"; "0" and an empty value read "No".
    if (type == T(FormTypes::Switch))
        return {Shown::Text, text == QLatin1String("1") ? QStringLiteral("Yes") : QStringLiteral("No")};
    if (type == T(FormTypes::HiddenValue)) return {Shown::Nothing, {}};
    if (type == T(FormTypes::NfcReader) || type == T(FormTypes::QrScanner)) return {Shown::Code, text};
    return {Shown::Text, text};
}

FormItemValue::FormItemValue(const Json &item, const QString &conversationId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormItemValue"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapTiny);
    const Plan p = plan(item);
    m_shown = p.shown;
    m_text = p.text;
    // Guarded because plan() also accepts an answer that is not an object, and such an answer has
    // no fields to read.
    const Json value = item.is_object() ? item.value("FormValue", Json()) : Json();
    // What the message renderers are handed: the answer stands under "FormValue".
    const auto record = [&](QLatin1String kind = {}) {
        auto message = std::make_shared<MessageModel>();
        message->body = kFormNoAnswer;
        message->conversationID = conversationId;
        message->raw = item;
        message->bodyTypeID = kind;
        return message;
    };
    auto addText = [&](const QString &text) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("kxFormAnswerText"));
        label->setTextFormat(Qt::PlainText);
        // Cut at 600 pixels; the tooltip keeps the full text.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 600));
        label->setToolTip(text);
        layout->addWidget(label);
    };
    switch (m_shown) {
    case Shown::Nothing: break;
    case Shown::Text: addText(m_text); break;
    case Shown::Contact: layout->addWidget(new MessageContact(record(), false, nullptr, QColor(), this)); break;
    case Shown::Location: {
        RendererRequest request;
        request.drawn = record();
        if (QWidget *place = locationMessage(request, this))
            layout->addWidget(place);
        else
            addText(m_text); // no place in the answer: its text
        break;
    }
    case Shown::Code: layout->addWidget(new QrCodeFieldValueWidget(m_text, false, this)); break;
    case Shown::Objects:
        for (const Json &entry : value) {
            if (!entry.is_object()) {
                qDebug() << "form answer: a picked entry that is not a map";
                continue;
            }
            // Tries the local object first, then the description in the entry. If that cannot be
            // read, an empty object with the id still gives the pick a row.
            const QString id = json::readString(entry, "ObjectID");
            ObjectModelPtr object = Registry::instance().objects().get(id);
            if (!object) {
                try {
                    object = ObjectModel::fromJson(entry);
                } catch (...) {
                    object = ObjectModel::empty(id);
                }
            }
            ObjectListTileOptions options;
            options.hideSubtitle = true;
            layout->addWidget(new ObjectListTile(object, options, this));
        }
        break;
    case Shown::Conversations: layout->addWidget(new MessageConversation(record(), this)); break;
    case Shown::Files:
        layout->addWidget(new MessageFileView(record(MessageKinds::TypeFiles), QString(), true, false, QColor(), this));
        break;
    case Shown::Photos:
        layout->addWidget(
            new MessageFileView(record(MessageKinds::TypePhotos), QString(), true, false, QColor(), this));
        break;
    }
}

} // namespace kx
