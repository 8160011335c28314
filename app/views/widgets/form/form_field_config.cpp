/*
 * Builds the editor of one form field's configuration and reports edits as a complete updated
 * copy. FormFieldConfig works on its own copy: build() picks the inputs by field type, and their
 * handlers write into the copy through setConfig(), or directly for the reference and the actions,
 * and then emit changed(). Choice and button fields embed FormOptionList, which keeps its own
 * options and hands up the whole list, stored as one JSON array. Slider numbers are stored first
 * and then checked against each other. The body is built by the constructor and setConfigData(),
 * not by edits.
 */
#include "views/widgets/form/form_field_config.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/form/form_data.h"
#include "platform/icon_font.h"
#include "views/widgets/form/response_action.h"
#include "views/widgets/others/kx_switch.h"

#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

constexpr int kFieldConfigTextMax = 255;
constexpr int kOptionTextMax = 100;
constexpr int kOptionValueMax = 50;
constexpr int kSliderInputMax = 20;

QLabel *fieldConfigHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("kxFieldConfigHeading"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QToolButton *fieldConfigIconButton(const IconData &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(IconFont::icon(icon, AppTheme::primary, SizeConfig::icon));
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The fallback stands in only for a missing key, so a stored value is shown as it is while a new
// slider still shows 0, 100 and 5.
QString fieldConfigText(const Json &config, const char *key, const QString &fallback)
{
    const Json *value = json::find(config, key);
    return value ? json::asText(*value) : fallback;
}

// Field types with a button label.
bool fieldConfigHasButtonText(const QString &type)
{
    using T = QLatin1String;
    // The location picker has a button label too but is not listed here: build() gives it a branch
    // of its own because of its additional switch.
    for (T t : {FormTypes::DatePicker, FormTypes::TimePicker, FormTypes::ContactPicker, FormTypes::ConversationPicker,
                FormTypes::PhotoPicker, FormTypes::FilePicker, FormTypes::AppointmentMaker, FormTypes::NfcReader,
                FormTypes::QrScanner})
        if (type == t) return true;
    return false;
}

// A missing key or a value that is not an array gives an empty list, so the option editor then
// starts with no rows.
QList<FormOption> fieldConfigOptions(const Json &config, const char *key)
{
    QList<FormOption> out;
    const Json *list = json::find(config, key);
    if (!list || !list->is_array()) return out;
    for (const Json &entry : *list) out.append(FormOption::fromJson(entry));
    return out;
}

} // namespace

namespace FormFieldConfigPlan {

// Empty text and numbers beyond the qint64 range both give nullopt. The slider inputs accept
// twenty digits while the largest qint64, 9223372036854775807, has nineteen, so
// 99999999999999999999 can be typed but is no number here.
std::optional<qint64> number(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (text.isEmpty() || !ok) return std::nullopt;
    return value;
}

// Equal bounds are invalid too: with Min 10, a Max of 10 is refused and 11 passes.
bool maxInvalid(qint64 max, qint64 min) { return max <= min; }

// Steps run from 1 to the width of the range, both included. Min 0 and Max 100 allow 5 and 100 but
// neither 0 nor 101; when Max is not above Min, no count is valid.
bool stepsInvalid(qint64 steps, qint64 min, qint64 max) { return steps < 1 || max <= min || steps > max - min; }

} // namespace FormFieldConfigPlan

// --- FormOptionList ---

FormOptionList::FormOptionList(const QList<FormOption> &options, bool isButtons, bool vertical, QWidget *parent)
    : QWidget(parent)
    , m_isButtons(isButtons)
{
    setObjectName(QStringLiteral("kxFormOptionList"));
    // Each option sits behind its own shared_ptr so that the row handlers can refer to it by
    // identity; an index would go stale once an earlier row is deleted.
    for (const FormOption &option : options) m_options.append(std::make_shared<FormOption>(option));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapTiny);
    auto *heading = new QHBoxLayout;
    heading->addWidget(fieldConfigHeading(
        KxLocalization::trans(this, m_isButtons ? QStringLiteral("Buttons") : QStringLiteral("Options")), this));
    heading->addStretch();
    if (m_isButtons) {
        auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Vertical List")), this);
        label->setTextFormat(Qt::PlainText);
        heading->addWidget(label);
        m_vertical = new KxSwitch(this);
        m_vertical->setObjectName(QStringLiteral("kxOptionVertical"));
        // Set before the signal is connected below, so that the initial state cannot be reported
        // as a change of direction.
        m_vertical->setChecked(vertical);
        heading->addWidget(m_vertical);
        connect(m_vertical, &KxSwitch::toggled, this, &FormOptionList::directionChanged);
    }
    layout->addLayout(heading);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(SizeConfig::gapTiny);
    layout->addLayout(m_rows);
    m_add = fieldConfigIconButton(Icons::add, QStringLiteral("kxOptionAdd"), this);
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QToolButton::clicked, this, [this] {
        // Counts the rows present: with two of them the next one becomes "Option 3" or "Button 3",
        // with the value "Value 3".
        const int n = int(m_options.size()) + 1;
        auto option = std::make_shared<FormOption>();
        // Not translated: the words are the new row's data.
        option->text = (m_isButtons ? QStringLiteral("Button %1") : QStringLiteral("Option %1")).arg(n);
        option->value = QStringLiteral("Value %1").arg(n);
        m_options.append(option);
        buildRows();
        report();
    });
    buildRows();
}

// Hands out copies, not the shared objects that the row handlers go on writing to.
QList<FormOption> FormOptionList::options() const
{
    QList<FormOption> out;
    for (const auto &option : m_options) out.append(*option);
    return out;
}

// value() yields a null pointer for a row out of range, so this lookup and the two below return
// nullptr instead of failing.
QLineEdit *FormOptionList::textInput(int row) const
{
    QWidget *w = m_rowWidgets.value(row);
    return w ? w->findChild<QLineEdit *>(QStringLiteral("kxOptionText")) : nullptr;
}

QLineEdit *FormOptionList::valueInput(int row) const
{
    QWidget *w = m_rowWidgets.value(row);
    return w ? w->findChild<QLineEdit *>(QStringLiteral("kxOptionValue")) : nullptr;
}

QToolButton *FormOptionList::deleteButton(int row) const
{
    QWidget *w = m_rowWidgets.value(row);
    return w ? w->findChild<QToolButton *>(QStringLiteral("kxOptionDelete")) : nullptr;
}

void FormOptionList::report() { Q_EMIT changed(options()); }

void FormOptionList::buildRows()
{
    // Deletion is deferred because a rebuild can start from the delete button of one of these
    // rows, whose clicked() handler is still running. Hiding takes the old rows out of sight until
    // the event loop frees them.
    for (QWidget *w : std::as_const(m_rowWidgets)) {
        w->hide();
        w->deleteLater();
    }
    m_rowWidgets.clear();
    for (const std::shared_ptr<FormOption> &option : std::as_const(m_options)) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("kxOptionRow"));
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        auto *line = new QHBoxLayout;
        auto *text = new QLineEdit(option->text, row);
        text->setObjectName(QStringLiteral("kxOptionText"));
        text->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Text")));
        text->setMaxLength(kOptionTextMax);
        auto *value = new QLineEdit(option->value, row);
        value->setObjectName(QStringLiteral("kxOptionValue"));
        value->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Value")));
        value->setMaxLength(kOptionValueMax);
        QToolButton *remove = fieldConfigIconButton(Icons::delete_, QStringLiteral("kxOptionDelete"), row);
        line->addWidget(text, 2);
        line->addWidget(value, 1);
        line->addWidget(remove);
        column->addLayout(line);
        auto *actions = new ResponseAction(option->actions ? &*option->actions : nullptr, false, false, row);
        column->addWidget(actions);
        // The handlers must not own the option: a weak pointer lets a deleted one go, and a late
        // signal from its old row finds nothing to write to.
        const std::weak_ptr<FormOption> weak = option;
        // Typing changes the option in place without buildRows(), which would replace the input
        // and lose its focus and cursor.
        connect(text, &QLineEdit::textEdited, this, [this, weak](const QString &t) {
            if (auto o = weak.lock()) o->text = t;
            report();
        });
        connect(value, &QLineEdit::textEdited, this, [this, weak](const QString &t) {
            if (auto o = weak.lock()) o->value = t;
            report();
        });
        connect(actions, &ResponseAction::changed, this, [this, weak](const ResponseActionData &data, bool) {
            auto o = weak.lock();
            if (!o) return;
            // If `data` is the option's own actions object, the change is already in it and
            // assigning it to itself is skipped. Otherwise, as for an option that had no actions
            // yet, it is copied in.
            if (!o->actions || &*o->actions != &data) o->actions = data;
            report();
        });
        connect(remove, &QToolButton::clicked, this, [this, weak] {
            // Compares pointers, not contents, so of two options with the same text and value only
            // the clicked one goes.
            m_options.removeIf([&](const std::shared_ptr<FormOption> &o) { return o == weak.lock(); });
            buildRows();
            report();
        });
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
    }
}

// --- FormFieldConfig ---

FormFieldConfig::FormFieldConfig(const FormFieldConfigData &configData, QWidget *parent)
    : QWidget(parent)
    , m_copy(configData.copy())
{
    setObjectName(QStringLiteral("kxFormFieldConfig"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    build();
}

FormFieldConfig::~FormFieldConfig() = default;

// Drops the edits made so far and builds the inputs anew, since another field type may need
// different ones. No changed() goes out, because build() puts each initial value in place before
// connecting its signal.
void FormFieldConfig::setConfigData(const FormFieldConfigData &configData)
{
    m_copy = configData.copy();
    build();
}

void FormFieldConfig::report() { Q_EMIT changed(m_copy); }

void FormFieldConfig::setConfig(const char *key, const Json &value)
{
    // A key cannot be set on an array or a string, so a configuration that is not an object is
    // replaced by an empty one, losing what it held.
    if (!m_copy.formTypeConfig.is_object()) m_copy.formTypeConfig = Json::object();
    m_copy.formTypeConfig[key] = value;
    report();
}

QLineEdit *FormFieldConfig::addInput(const QString &name, const QString &objectName, const QString &text, int maxLength)
{
    auto *input = new QLineEdit(text, m_body);
    input->setObjectName(objectName);
    input->setPlaceholderText(KxLocalization::trans(this, name));
    input->setToolTip(input->placeholderText());
    input->setMaxLength(maxLength);
    input->setFrame(false);
    m_body->layout()->addWidget(fieldConfigHeading(KxLocalization::trans(this, name), m_body));
    m_body->layout()->addWidget(input);
    return input;
}

KxSwitch *FormFieldConfig::addSwitch(const QString &name, bool on)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(KxLocalization::trans(this, name), m_body);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addStretch();
    auto *toggle = new KxSwitch(m_body);
    toggle->setChecked(on);
    row->addWidget(toggle);
    // QLayout itself has no addLayout(); the cast relies on build() having given m_body a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(m_body->layout())->addLayout(row);
    return toggle;
}

// The label exists only for a slider, hence the null test. isHidden() looks at the label's own
// state, so an error counts even while the whole editor is not on screen yet.
QString FormFieldConfig::maxError() const
{
    return m_maxError && !m_maxError->isHidden() ? m_maxError->text() : QString();
}

QString FormFieldConfig::stepsError() const
{
    return m_stepsError && !m_stepsError->isHidden() ? m_stepsError->text() : QString();
}

// The number is stored before the check because checkSlider() reads Min and Max back from the
// configuration. Text that is no number keeps the last stored value and reports nothing; a number
// that fails the check is still stored and reported, and only marked in the editor.
void FormFieldConfig::sliderEdited(const char *key, const QString &text)
{
    if (const auto value = FormFieldConfigPlan::number(text)) setConfig(key, *value);
    checkSlider();
}

void FormFieldConfig::checkSlider()
{
    const Json &config = m_copy.formTypeConfig;
    // The defaults equal the fallbacks build() gives the inputs, so the check agrees with what an
    // unset slider displays.
    const qint64 min = json::asInt(config.value("Min", Json(0))).value_or(0);
    const qint64 storedMax = json::asInt(config.value("Max", Json(100))).value_or(100);
    // An emptied Max shows no error, and Steps are then measured against the last stored Max. With
    // Min 0 and Steps 5, typing Max 4 marks only Steps, as 5 > 4 - 0; typing Max 0 marks both.
    const auto typedMax = FormFieldConfigPlan::number(m_max->text());
    const bool maxBad = typedMax && FormFieldConfigPlan::maxInvalid(*typedMax, min);
    m_maxError->setVisible(maxBad);
    m_max->setProperty("error", maxBad);
    const auto typedSteps = FormFieldConfigPlan::number(m_steps->text());
    const bool stepsBad = typedSteps && FormFieldConfigPlan::stepsInvalid(*typedSteps, min, storedMax);
    m_stepsError->setVisible(stepsBad);
    m_steps->setProperty("error", stepsBad);
    // A style sheet does not notice a changed dynamic property by itself; unpolishing and
    // polishing makes it evaluate "error" again.
    for (QLineEdit *input : {m_max, m_steps}) {
        input->style()->unpolish(input);
        input->style()->polish(input);
    }
}

void FormFieldConfig::build()
{
    // Deferred deletion allows a rebuild to start from a signal of one of the old body's own
    // widgets.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // All of these point into the old body. Clearing them also leaves nullptr for the inputs that
    // the new type does not create.
    m_title = m_reference = m_buttonLabel = m_hiddenValue = m_min = m_max = m_steps = nullptr;
    m_maxError = m_stepsError = nullptr;
    m_text = nullptr;
    m_alignRight = m_currentLocation = nullptr;
    m_options = nullptr;
    m_actions = nullptr;
    m_body = new QWidget(this);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapTiny);
    m_column->addWidget(m_body);

    using T = QLatin1String;
    // Lower-cased once, so the casing of the stored id plays no part in the comparisons below.
    const QString type = m_copy.formTypeID.toLower();
    const Json &config = m_copy.formTypeConfig;
    // These helpers capture locals by reference and may run only inside build(). The handlers they
    // connect outlive it and therefore capture just `this` and plain values.
    const auto addTitle = [&] {
        m_title = addInput(QStringLiteral("Title"), QStringLiteral("kxFieldConfigTitle"),
                           fieldConfigText(config, "Title", QString()));
        connect(m_title, &QLineEdit::textEdited, this, [this](const QString &t) { setConfig("Title", ss(t)); });
    };
    const auto addReference = [&] {
        m_reference =
            addInput(QStringLiteral("Reference"), QStringLiteral("kxFieldConfigReference"), m_copy.formReference);
        connect(m_reference, &QLineEdit::textEdited, this, [this](const QString &t) {
            m_copy.formReference = t;
            report();
        });
    };
    const auto addButtonLabel = [&] {
        m_buttonLabel = addInput(QStringLiteral("Button Label"), QStringLiteral("kxFieldConfigButtonLabel"),
                                 fieldConfigText(config, "ButtonText", QString()));
        connect(m_buttonLabel, &QLineEdit::textEdited, this,
                [this](const QString &t) { setConfig("ButtonText", ss(t)); });
    };
    const auto addOptions = [&](bool buttons) {
        const bool vertical = buttons && fieldConfigText(config, "Direction", QString()) == QLatin1String("vertical");
        m_options =
            new FormOptionList(fieldConfigOptions(config, buttons ? "Buttons" : "Options"), buttons, vertical, m_body);
        layout->addWidget(m_options);
        connect(m_options, &FormOptionList::changed, this, [this, buttons](const QList<FormOption> &options) {
            // The array is written anew on each change, so added, removed and edited options need
            // no separate handling.
            Json list = Json::array();
            for (const FormOption &o : options) list.push_back(o.toJson());
            setConfig(buttons ? "Buttons" : "Options", list);
        });
        connect(m_options, &FormOptionList::directionChanged, this,
                [this](bool v) { setConfig("Direction", v ? "vertical" : "default"); });
    };
    // A branch clears this when the field has no actions of its own. A type that matches no branch
    // keeps it and gets the action editor alone.
    bool withActions = true;
    if (type == T(FormTypes::Text)) {
        m_text = new QPlainTextEdit(m_body);
        m_text->setObjectName(QStringLiteral("kxFieldConfigText"));
        m_text->setPlainText(fieldConfigText(config, "Text", QString()));
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const auto grow = [this] {
            // A plain text document gives its height in lines, not pixels. One spare line is added
            // and two are the minimum: one line of text gets room for two, four lines get five.
            const int lines = int(m_text->document()->size().height());
            m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * std::max(2, lines + 1));
        };
        grow();
        connect(m_text, &QPlainTextEdit::textChanged, this, [this, grow] {
            grow();
            const QString t = m_text->toPlainText();
            // textChanged() also fires for changes that leave the text as it was, such as
            // formatting; without this test they would be reported as edits.
            if (fieldConfigText(m_copy.formTypeConfig, "Text", QString()) == t) return;
            setConfig("Text", ss(t));
        });
        layout->addWidget(m_text);
        withActions = false;
    } else if (type == T(FormTypes::TextBox)) {
        addTitle();
        addReference();
    } else if (type == T(FormTypes::Buttons)) {
        addTitle();
        addReference();
        addOptions(true);
    } else if (type == T(FormTypes::SingleChoice) || type == T(FormTypes::MultiChoice)
               || type == T(FormTypes::DropdownList)) {
        addTitle();
        addReference();
        addOptions(false);
        // Of these three types only the dropdown has actions for the field as a whole; in all
        // three each option carries its own through its row.
        withActions = type == T(FormTypes::DropdownList);
    } else if (type == T(FormTypes::Slider)) {
        addTitle();
        addReference();
        auto *row = new QHBoxLayout;
        const auto sliderInput = [&](const QString &name, const char *key, const QString &fallback, const char *obj) {
            auto *box = new QVBoxLayout;
            box->addWidget(fieldConfigHeading(KxLocalization::trans(this, name), m_body));
            auto *input = new QLineEdit(fieldConfigText(config, key, fallback), m_body);
            input->setObjectName(QLatin1String(obj));
            input->setMaxLength(kSliderInputMax);
            input->setInputMethodHints(Qt::ImhDigitsOnly);
            // Keeps a minus sign or letters from being typed; the input hint above merely suggests
            // a keyboard.
            input->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,20}")), input));
            box->addWidget(input);
            row->addLayout(box, 1);
            // `key` is captured as a bare pointer, which stays valid because the callers below
            // pass string literals.
            connect(input, &QLineEdit::textEdited, this, [this, key](const QString &t) { sliderEdited(key, t); });
            return input;
        };
        m_min = sliderInput(QStringLiteral("Min"), "Min", QStringLiteral("0"), "kxFieldConfigMin");
        m_max = sliderInput(QStringLiteral("Max"), "Max", QStringLiteral("100"), "kxFieldConfigMax");
        m_steps =
            sliderInput(QStringLiteral("Division Steps"), "DivisionSteps", QStringLiteral("5"), "kxFieldConfigSteps");
        layout->addLayout(row);
        m_maxError = new QLabel(KxLocalization::trans(this, QStringLiteral("Max must be larger min")), m_body);
        m_stepsError =
            new QLabel(KxLocalization::trans(this, QStringLiteral("Max must be larger min and less than max")), m_body);
        for (QLabel *error : {m_maxError, m_stepsError}) {
            error->setObjectName(QStringLiteral("kxFormFieldError"));
            error->setTextFormat(Qt::PlainText);
            error->setWordWrap(true);
            // Only checkSlider() shows these labels, and it first runs when one of the three
            // inputs is edited.
            error->hide();
            layout->addWidget(error);
        }
    } else if (type == T(FormTypes::Switch)) {
        m_alignRight = addSwitch(QStringLiteral("Align right"),
                                 fieldConfigText(config, "Direction", QString()) == QLatin1String("right"));
        // Switching off writes an empty "Direction" instead of removing the key; a button list
        // uses the same key with "vertical" and "default".
        connect(m_alignRight, &KxSwitch::toggled, this, [this](bool on) { setConfig("Direction", on ? "right" : ""); });
        addTitle();
        addReference();
    } else if (fieldConfigHasButtonText(type)) {
        addTitle();
        addReference();
        addButtonLabel();
    } else if (type == T(FormTypes::LocationPicker)) {
        m_currentLocation = addSwitch(QStringLiteral("Current location only"),
                                      fieldConfigText(config, "CurrentLocationOnly", QString()) == QLatin1String("1"));
        // Written as the number 1 or 0 but read back above as text, so a stored "1" in either form
        // turns the switch on.
        connect(m_currentLocation, &KxSwitch::toggled, this,
                [this](bool on) { setConfig("CurrentLocationOnly", on ? 1 : 0); });
        addTitle();
        addReference();
        addButtonLabel();
    } else if (type == T(FormTypes::HiddenValue)) {
        m_hiddenValue = addInput(QStringLiteral("Hidden Value"), QStringLiteral("kxFieldConfigHiddenValue"),
                                 fieldConfigText(config, "Value", QString()));
        connect(m_hiddenValue, &QLineEdit::textEdited, this, [this](const QString &t) { setConfig("Value", ss(t)); });
        addReference();
    }
    if (withActions) {
        m_actions = new ResponseAction(m_copy.actions ? &*m_copy.actions : nullptr, false, false, m_body);
        layout->addWidget(m_actions);
        connect(m_actions, &ResponseAction::changed, this, [this](const ResponseActionData &data, bool) {
            // A field without actions receives them here with its first change. When `data`
            // already is the copy's own object there is nothing to assign, and only the report
            // follows.
            if (!m_copy.actions || &*m_copy.actions != &data) {
                m_copy.actions = data;
                // Edit the copy's own list from now on.
                m_actions->setData(&*m_copy.actions);
            }
            report();
        });
    }
}

} // namespace kx
