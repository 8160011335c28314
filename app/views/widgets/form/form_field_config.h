#pragma once
// The settings editor of one form field inside its card of the builder's
// items page: the inputs that fit the field's type on a private working copy,
// reported whole after every change; and the editor of option and button rows.
#include "models/form/form_field_config_data.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace kx {

class KxSwitch;
class ResponseAction;

namespace FormFieldConfigPlan {
// A slider input's text as a number: none for an empty text or one beyond
// the 64-bit range (the stored value then stays).
std::optional<qint64> number(const QString &text);
// Max must be larger than Min.
bool maxInvalid(qint64 max, qint64 min);
// The slider needs a step of at least 1 and at most Max - Min to have stops.
bool stepsInvalid(qint64 steps, qint64 min, qint64 max);
} // namespace FormFieldConfigPlan

class FormOptionList : public QWidget {
    Q_OBJECT
public:
    FormOptionList(const QList<FormOption> &options, bool isButtons, bool vertical, QWidget *parent = nullptr);

    QList<FormOption> options() const;
    int rowCount() const { return int(m_options.size()); }
    QLineEdit *textInput(int row) const;
    QLineEdit *valueInput(int row) const;
    QToolButton *deleteButton(int row) const;
    QToolButton *addButton() const { return m_add; }
    KxSwitch *verticalSwitch() const { return m_vertical; } // buttons only

Q_SIGNALS:
    void changed(const QList<FormOption> &options);
    void directionChanged(bool vertical);

private:
    void buildRows();
    void report();

    bool m_isButtons;
    QList<std::shared_ptr<FormOption>> m_options;
    QVBoxLayout *m_rows;
    QList<QWidget *> m_rowWidgets;
    QToolButton *m_add;
    KxSwitch *m_vertical = nullptr;
};

class FormFieldConfig : public QWidget {
    Q_OBJECT
public:
    explicit FormFieldConfig(const FormFieldConfigData &configData, QWidget *parent = nullptr);
    ~FormFieldConfig() override;

    // Another field in this card: a new working copy, inputs filled again.
    void setConfigData(const FormFieldConfigData &configData);
    const FormFieldConfigData &workingCopy() const { return m_copy; }

    // nullptr when the type has no such input.
    QLineEdit *titleInput() const { return m_title; }
    QLineEdit *referenceInput() const { return m_reference; }
    QLineEdit *buttonLabelInput() const { return m_buttonLabel; }
    QLineEdit *hiddenValueInput() const { return m_hiddenValue; }
    QLineEdit *minInput() const { return m_min; }
    QLineEdit *maxInput() const { return m_max; }
    QLineEdit *stepsInput() const { return m_steps; }
    QPlainTextEdit *textInput() const { return m_text; }
    KxSwitch *alignRightSwitch() const { return m_alignRight; }
    KxSwitch *currentLocationSwitch() const { return m_currentLocation; }
    FormOptionList *optionList() const { return m_options; }
    ResponseAction *responseAction() const { return m_actions; }
    QString maxError() const;
    QString stepsError() const;

Q_SIGNALS:
    void changed(const FormFieldConfigData &data);

private:
    void build();
    void report();
    QLineEdit *addInput(const QString &name, const QString &objectName, const QString &text, int maxLength = 255);
    KxSwitch *addSwitch(const QString &name, bool on);
    void setConfig(const char *key, const Json &value);
    void sliderEdited(const char *key, const QString &text);
    void checkSlider();

    FormFieldConfigData m_copy;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_reference = nullptr;
    QLineEdit *m_buttonLabel = nullptr;
    QLineEdit *m_hiddenValue = nullptr;
    QLineEdit *m_min = nullptr;
    QLineEdit *m_max = nullptr;
    QLineEdit *m_steps = nullptr;
    QLabel *m_maxError = nullptr;
    QLabel *m_stepsError = nullptr;
    QPlainTextEdit *m_text = nullptr;
    KxSwitch *m_alignRight = nullptr;
    KxSwitch *m_currentLocation = nullptr;
    FormOptionList *m_options = nullptr;
    ResponseAction *m_actions = nullptr;
};

} // namespace kx
