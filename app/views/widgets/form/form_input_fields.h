#pragma once
// The six plain input fields of a form: text box, buttons, single and multi
// choice, slider and switch.
#include "platform/json_fwd.h"
#include "views/widgets/form/form_field.h"

#include <QList>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace kx {

class ChoiceCheck;
class KxSwitch;
class FormValue;

class FormTextField : public FormField {
    Q_OBJECT
public:
    explicit FormTextField(FormItemPtr item, QWidget *parent = nullptr);
    QPlainTextEdit *input() const { return m_input; }
    QToolButton *checkButton() const { return m_check; } // nullptr without AutoSubmit

private:
    QPlainTextEdit *m_input;
    QToolButton *m_check = nullptr;
};

class FormButtonsField : public FormField {
    Q_OBJECT
public:
    explicit FormButtonsField(FormItemPtr item, QWidget *parent = nullptr);
    const QList<QPushButton *> &buttons() const { return m_buttons; }
    bool isVertical() const { return m_vertical; }

protected:
    std::optional<QString> validator() const override { return std::nullopt; }

private:
    QList<QPushButton *> m_buttons;
    bool m_vertical = false;
};

// An option of a choice field: a map with "Text" and "Value", or a text that is both.
struct FormChoiceOption {
    QString text;
    QString value;
};

class FormChoiceField : public FormField {
    Q_OBJECT
public:
    const QList<ChoiceCheck *> &rows() const { return m_rows; }
    const QList<FormChoiceOption> &options() const { return m_options; }

protected:
    FormChoiceField(FormItemPtr item, FormFieldKind kind, QWidget *parent);
    void refresh() override;
    virtual bool isChosen(const FormChoiceOption &option) const = 0;
    virtual void toggle(const FormChoiceOption &option, bool selected) = 0;

private:
    QList<FormChoiceOption> m_options;
    QList<ChoiceCheck *> m_rows;
    QList<QLabel *> m_labels;
};

class FormSingleChoiceField : public FormChoiceField {
    Q_OBJECT
public:
    explicit FormSingleChoiceField(FormItemPtr item, QWidget *parent = nullptr);

protected:
    bool isChosen(const FormChoiceOption &option) const override;
    void toggle(const FormChoiceOption &option, bool selected) override;
};

class FormMultiChoiceField : public FormChoiceField {
    Q_OBJECT
public:
    explicit FormMultiChoiceField(FormItemPtr item, QWidget *parent = nullptr);

protected:
    bool isChosen(const FormChoiceOption &option) const override;
    void toggle(const FormChoiceOption &option, bool selected) override;

private:
    QStringList ticked() const;
};

// The slider's range and stops from its configuration. A configuration with
// no whole stop (steps below 1, Max not above Min, a range under one step)
// gives a slider without stops.
struct FormSliderPlan {
    static constexpr int kSmoothTicks = 1000;
    double min = 0;
    double max = 0;    // never below min
    int divisions = 0; // 0: no stops

    static FormSliderPlan fromConfig(const Json &config);
    int ticks() const; // the slider's last tick
    double positionAt(int tick) const;
    int tickFor(double position) const;
    // The stored answer as shown: clamped into the range, 0 when none.
    double shown(const FormValue &value) const;
};

class FormSliderField : public FormField {
    Q_OBJECT
public:
    explicit FormSliderField(FormItemPtr item, QWidget *parent = nullptr);
    QSlider *slider() const { return m_slider; }
    const FormSliderPlan &plan() const { return m_plan; }
    QLabel *valueLabel() const { return m_value; }

protected:
    std::optional<QString> validator() const override;
    void refresh() override;

private:
    void moved(int tick);
    void dragEnded();

    FormSliderPlan m_plan;
    QSlider *m_slider;
    QLabel *m_value;
};

class FormSwitchField : public FormField {
    Q_OBJECT
public:
    explicit FormSwitchField(FormItemPtr item, QWidget *parent = nullptr);
    KxSwitch *toggle() const { return m_switch; }
    bool switchAtEnd() const { return m_atEnd; }

protected:
    std::optional<QString> validator() const override { return std::nullopt; }
    void refresh() override;

private:
    KxSwitch *m_switch;
    bool m_atEnd = false;
};

} // namespace kx
