/*
 * Builds the form fields that are answered in place and ties each to its item's formValue.
 * Constructors read the configuration, lay out widgets in body() and connect signals; a user's
 * action writes formValue first and then calls markChanged(), answered() or autoSubmit(). For
 * choices, slider and switch, refresh() goes the other way, from formValue to the widgets. Slider
 * and switch block their signals there, since their handlers would take a redraw for an answer.
 */
#include "views/widgets/form/form_input_fields.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "models/form/form_data.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/others/kx_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <cmath>

namespace kx {

namespace {

// Buttons side by side, wrapping onto further lines.
class FormFlowLayout : public QLayout {
public:
    FormFlowLayout(QWidget *parent, int spacing)
        : QLayout(parent)
        , m_gap(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FormFlowLayout() override { qDeleteAll(m_items); }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(), so the announced height follows the same wrapping that setGeometry()
    // applies.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem *item : m_items) size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Returns the height used. With a width of 100, a gap of 4 and items 40, 40 and 30 wide, x
    // goes 0, 44, 88; 88 + 30 passes 100, so the third wraps. With items 20 high that makes 20 + 4
    // + 20 = 44. Margins are not subtracted, so they must stay zero.
    int place(const QRect &rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int line = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // The first item of a line never wraps, so one wider than the rectangle still gets its
            // place. QRect::right() is x + width - 1, hence the + 1.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += line + m_gap;
                line = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_gap;
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
};

QList<FormChoiceOption> formChoiceOptions(const Json &config)
{
    QList<FormChoiceOption> out;
    const Json *options = json::find(config, "Options");
    if (!options || !options->is_array()) return out;
    for (const Json &option : *options) {
        if (option.is_object()) {
            const auto part = [&](const char *key) {
                const Json *v = json::find(option, key);
                return v ? json::asText(*v) : QString();
            };
            out.append({part("Text"), part("Value")});
        } else {
            const QString text = json::asText(option);
            out.append({text, text});
        }
    }
    return out;
}

double formNumberOf(const Json &config, const char *key, double fallback)
{
    const Json *value = json::find(config, key);
    if (!value) return fallback;
    bool ok = false;
    const double number = json::asText(*value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

} // namespace

// --- text box ---

FormTextField::FormTextField(FormItemPtr item, QWidget *parent)
    : FormField(std::move(item), FormFieldKind::TextBox, parent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("kxFormTextInput"));
    // The parameter `item` was moved from in the initializer list and hides the accessor of the
    // same name, hence this->item() here and in the other constructors.
    m_input->setPlainText(this->item()->formValue.text());
    m_input->setTabChangesFocus(true);
    m_input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_input->setFixedHeight(m_input->fontMetrics().lineSpacing() * 3 + SizeConfig::gapMedium);
    row->addWidget(m_input, 1);
    if (this->item()->autoSubmit) {
        m_check = new QToolButton(this);
        m_check->setObjectName(QStringLiteral("kxFormTextCheck"));
        m_check->setAutoRaise(true);
        m_check->setIcon(IconFont::icon(Icons::check, AppTheme::primary, SizeConfig::icon));
        m_check->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        row->addWidget(m_check, 0, Qt::AlignBottom);
        connect(m_check, &QToolButton::clicked, this, [this] { answered(); });
    }
    body()->addLayout(row);
    // Connected after setPlainText(), so filling in the stored answer is no change. The answer is
    // stored trimmed while the box keeps the spaces as typed.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        this->item()->formValue = Json(ss(m_input->toPlainText().trimmed()));
        markChanged();
    });
}

// --- buttons ---

FormButtonsField::FormButtonsField(FormItemPtr item, QWidget *parent)
    : FormField(std::move(item), FormFieldKind::Buttons, parent)
{
    const Json &config = this->item()->formTypeConfig;
    m_vertical = configText("Direction").toLower() == QLatin1String("vertical");
    auto *box = new QWidget(this);
    QLayout *layout = m_vertical ? static_cast<QLayout *>(new QVBoxLayout(box))
                                 : static_cast<QLayout *>(new FormFlowLayout(box, SizeConfig::gapTiny));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapTiny);
    const Json *buttons = json::find(config, "Buttons");
    if (buttons && buttons->is_array()) {
        for (const Json &entry : *buttons) {
            const Json *text = entry.is_object() ? json::find(entry, "Text") : nullptr;
            const Json *value = entry.is_object() ? json::find(entry, "Value") : nullptr;
            const QString label = text ? json::asText(*text) : QStringLiteral("Button");
            auto *button = new QPushButton(label, box);
            button->setObjectName(QStringLiteral("kxFormButton"));
            if (m_vertical) button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            layout->addWidget(button);
            m_buttons.append(button);
            // Keeps the JSON type of "Value": {"Text": "Yes", "Value": 1} stores the number 1.
            // Without "Value" the text is stored, and without both the word "Button".
            const Json answer = value ? *value : text ? *text : Json("Button");
            connect(button, &QPushButton::clicked, this, [this, answer] {
                this->item()->formValue = answer;
                answered();
            });
        }
    }
    body()->addWidget(box);
}

// --- choices ---

FormChoiceField::FormChoiceField(FormItemPtr item, FormFieldKind kind, QWidget *parent)
    : FormField(std::move(item), kind, parent)
    , m_options(formChoiceOptions(this->item()->formTypeConfig))
{
    // refresh() is not called here: it needs isChosen(), still pure virtual while this base class
    // is being built, so the two subclasses call it in their own constructors.
    const bool radio = kind == FormFieldKind::SingleChoice;
    for (const FormChoiceOption &option : m_options) {
        auto *label = new QLabel(option.text);
        label->setObjectName(QStringLiteral("kxFormChoiceText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        auto *row = new ChoiceCheck(label, false, radio, this);
        body()->addWidget(row);
        m_rows.append(row);
        m_labels.append(label);
        connect(row, &ChoiceCheck::changed, this, [this, option](bool selected) {
            toggle(option, selected);
            answered();
        });
    }
}

// The three lists share one index. Every row is set from the stored answer, which is how a single
// choice clears the row chosen before.
void FormChoiceField::refresh()
{
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const bool chosen = isChosen(m_options[i]);
        m_rows[i]->setSelected(chosen);
        QFont font = m_labels[i]->font();
        font.setBold(chosen);
        m_labels[i]->setFont(font);
    }
}

FormSingleChoiceField::FormSingleChoiceField(FormItemPtr item, QWidget *parent)
    : FormChoiceField(std::move(item), FormFieldKind::SingleChoice, parent)
{
    refresh();
}

bool FormSingleChoiceField::isChosen(const FormChoiceOption &option) const
{
    return option.value == item()->formValue.text();
}

void FormSingleChoiceField::toggle(const FormChoiceOption &option, bool selected)
{
    // Choosing replaces the whole answer; clearing the chosen row stores an empty string, not
    // null.
    item()->formValue = Json(selected ? ss(option.value) : std::string());
}

FormMultiChoiceField::FormMultiChoiceField(FormItemPtr item, QWidget *parent)
    : FormChoiceField(std::move(item), FormFieldKind::MultiChoice, parent)
{
    refresh();
}

QStringList FormMultiChoiceField::ticked() const
{
    QStringList out;
    const Json &value = item()->formValue.json();
    if (value.is_array())
        for (const Json &v : value) out << json::asText(v);
    return out;
}

bool FormMultiChoiceField::isChosen(const FormChoiceOption &option) const { return ticked().contains(option.value); }

// Rebuilds the list in its old order: from [a, b], ticking c gives [a, b, c] and unticking a gives
// [b]. A value already present is not added twice, and stored values that match no option are
// carried over. The last untick leaves an empty list, not null.
void FormMultiChoiceField::toggle(const FormChoiceOption &option, bool selected)
{
    Json list = item()->formValue.json().is_array() ? item()->formValue.json() : Json::array();
    Json out = Json::array();
    bool present = false;
    for (const Json &v : list) {
        const bool same = json::asText(v) == option.value;
        present = present || same;
        if (!same || selected) out.push_back(v);
    }
    if (selected && !present) out.push_back(ss(option.value));
    item()->formValue = out;
}

// --- slider ---

FormSliderPlan FormSliderPlan::fromConfig(const Json &config)
{
    // DivisionSteps is the size of a step, not their number: Min 0, Max 100 and 5 give 100 / 5 =
    // 20 divisions. The remainder is dropped, so 0, 10 and 3 give 3 divisions, spread evenly at 0,
    // 3.33, 6.67 and 10.
    FormSliderPlan plan;
    plan.min = formNumberOf(config, "Min", 0);
    plan.max = std::max(plan.min, formNumberOf(config, "Max", 0));
    // Stops only for a whole number of divisions of at least one: a zero or
    // negative step, or an empty range, would divide by nothing.
    const double top = formNumberOf(config, "Max", 100);
    const double bottom = formNumberOf(config, "Min", 0);
    const double steps = std::trunc(formNumberOf(config, "DivisionSteps", 5));
    const double range = std::trunc(top - bottom);
    if (steps >= 1 && plan.max > plan.min && range >= 1 && range < 1e9) {
        const qint64 divisions = qint64(range) / qint64(steps);
        // A step larger than the range gives 0 divisions, and more than kSmoothTicks would be
        // finer than the smooth slider; both mean no stops.
        if (divisions >= 1 && divisions <= kSmoothTicks) plan.divisions = int(divisions);
    }
    return plan;
}

// The 0 for an empty range is what positionAt() and tickFor() test before they divide.
int FormSliderPlan::ticks() const
{
    if (max <= min) return 0;
    return divisions > 0 ? divisions : kSmoothTicks;
}

// Linear from min at tick 0 to max at the last tick: over 0 to 100 with 20 ticks, tick 7 is 100 *
// 7 / 20 = 35.
double FormSliderPlan::positionAt(int tick) const
{
    const int last = ticks();
    if (last == 0) return min;
    return min + (max - min) * tick / last;
}

// The inverse of positionAt(), rounded to the nearest tick: over 0 to 100 with 20 ticks, 37 gives
// 7.4 and so tick 7, 38 gives 7.6 and so tick 8.
int FormSliderPlan::tickFor(double position) const
{
    const int last = ticks();
    if (last == 0) return 0;
    return std::clamp(int(std::lround((position - min) / (max - min) * last)), 0, last);
}

// A missing or unreadable answer counts as 0 before the clamp, so with Min 10 it is shown as 10.
// Only the display is clamped; formValue stays as stored.
double FormSliderPlan::shown(const FormValue &value) const
{
    bool ok = false;
    double number = value.text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) number = 0;
    if (number < min) return min;
    if (number > max) return max;
    return number;
}

FormSliderField::FormSliderField(FormItemPtr item, QWidget *parent)
    : FormField(std::move(item), FormFieldKind::Slider, parent)
    , m_plan(FormSliderPlan::fromConfig(this->item()->formTypeConfig))
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("kxFormSlider"));
    m_slider->setRange(0, m_plan.ticks());
    m_slider->setSingleStep(1);
    m_slider->setPageStep(std::max(1, m_plan.ticks() / 10));
    if (m_plan.divisions > 0) m_slider->setTickPosition(QSlider::TicksBelow);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("kxFormSliderValue"));
    m_value->setMinimumWidth(m_value->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_slider, 1);
    row->addWidget(m_value);
    body()->addLayout(row);
    refresh();
    connect(m_slider, &QSlider::valueChanged, this, [this](int tick) {
        moved(tick);
        // A step by key is a whole move: it ends at once.
        if (!m_slider->isSliderDown()) dragEnded();
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_value->setVisible(true); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { dragEnded(); });
}

// For a required slider zero counts as unanswered, and so does null, although the handle then
// still stands somewhere.
std::optional<QString> FormSliderField::validator() const
{
    if (!item()->formRequired) return std::nullopt;
    const FormValue &value = item()->formValue;
    bool ok = false;
    const double number = value.text().toDouble(&ok);
    if (value.isNull() || (ok && number == 0)) return QStringLiteral("Required");
    return std::nullopt;
}

void FormSliderField::refresh()
{
    const double shown = m_plan.shown(item()->formValue);
    // Without the blocker setValue() would come back through valueChanged, store a rounded answer
    // and submit it. A handle being dragged is left where the pointer holds it.
    const QSignalBlocker block(m_slider);
    if (!m_slider->isSliderDown()) m_slider->setValue(m_plan.tickFor(shown));
    // Rounded down as in moved(), so the label shows the number that is stored: tick 1 of 3 over 0
    // to 10 is 3.33 and reads 3.
    m_value->setText(QString::number(std::floor(m_plan.positionAt(m_slider->value())), 'f', 0));
    m_value->setVisible(m_slider->isSliderDown());
}

void FormSliderField::moved(int tick)
{
    item()->formValue = Json(qint64(std::floor(m_plan.positionAt(tick))));
    markChanged();
}

// moved() has already stored the value and marked the change, so only autoSubmit() is called here,
// not answered().
void FormSliderField::dragEnded()
{
    m_value->setVisible(false);
    autoSubmit();
}

// --- switch ---

FormSwitchField::FormSwitchField(FormItemPtr item, QWidget *parent)
    : FormField(std::move(item), FormFieldKind::Switch, parent)
{
    // Compared exactly, unlike the Direction of the buttons, which is lowercased first: only
    // "right" puts the switch after the title.
    m_atEnd = configText("Direction") == QLatin1String("right");
    titleLabel()->hide();
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SizeConfig::gapSmall);
    m_switch = new KxSwitch(this);
    m_switch->setObjectName(QStringLiteral("kxFormSwitch"));
    auto *title = new QLabel(configText("Title"), this);
    title->setObjectName(QStringLiteral("kxFormFieldTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    if (m_atEnd) {
        row->addWidget(title, 1);
        row->addWidget(m_switch);
    } else {
        row->addWidget(m_switch);
        row->addWidget(title, 1);
    }
    body()->addLayout(row);
    refresh();
    connect(m_switch, &KxSwitch::toggled, this, [this](bool on) {
        this->item()->formValue = Json(qint64(on ? 1 : 0));
        answered();
    });
}

void FormSwitchField::refresh()
{
    // Only the number 1 is on: null, 0, 2 and a text such as "true", which toLongLong() reads as
    // 0, show as off. The blocker keeps setChecked() from answering.
    const FormValue &value = item()->formValue;
    const QString text = value.isNull() ? QStringLiteral("0") : value.text();
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(text.trimmed().toLongLong() == 1);
}

} // namespace kx
