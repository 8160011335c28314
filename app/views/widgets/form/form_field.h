#pragma once
// What every form field component shares: the answer lives in the item the
// form holds (written before any signal goes out), the title above the
// control and the message line under it, validation, saving and the
// auto-submit rule of the field's kind.
#include "platform/icon_font.h"

#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kx {

class FormItemData;
using FormItemPtr = std::shared_ptr<FormItemData>;

enum class FormFieldKind {
    TextBox,
    Buttons,
    SingleChoice,
    MultiChoice,
    Slider,
    Switch,
    Date,
    Time,
    Location,
    Contact,
    Conversation,
    Nfc,
    Qr,
    File,
    Photo,
};

// When an answer of a field submits the whole form.
struct FormAutoSubmitRule {
    FormFieldKind kind;
    bool always = false;         // whatever AutoSubmit says
    bool never = false;          // whatever AutoSubmit says
    bool validatesFirst = false; // only when the field's own validator passes
};
const FormAutoSubmitRule &formAutoSubmitRule(FormFieldKind kind);

// The scrolled body of a message editor (web view, channel, appointment)
// filling `editor`: the column its rows go into; the body is its parent.
QVBoxLayout *formEditorColumn(QWidget *editor, const QString &bodyName);

class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(FormItemPtr item, FormFieldKind kind, QWidget *parent = nullptr);
    ~FormField() override;

    const FormItemPtr &item() const { return m_item; }
    FormFieldKind kind() const { return m_kind; }
    // Runs the validator and shows its message; true when there is none.
    bool validate();
    void save() { Q_EMIT saved(); }
    QString errorText() const;
    bool isChanged() const { return m_changed; }
    QLabel *titleLabel() const { return m_title; }

Q_SIGNALS:
    void saved();     // the form saves: the item holds the answer
    void submitted(); // the answer submits the whole form
    void changed();   // the answer changed

protected:
    QVBoxLayout *body() const { return m_body; }
    // The validator over the item: the "Required" rule unless a field has its own.
    virtual std::optional<QString> validator() const;
    // Draws the item's answer again.
    virtual void refresh() {}
    // After an edit: redraw, and from now on validate on every redraw.
    void markChanged();
    // After an answer: marked changed, then the kind's auto-submit rule.
    void answered();
    // The kind's auto-submit rule alone (the slider at the end of a drag).
    void autoSubmit();
    // The picker chip: icon, the configuration's "ButtonText" else `fallback`.
    QToolButton *makeChip(const IconData &icon, const QString &fallback);
    QString configText(const char *key) const;
    // Redraws and, once changed, validates again.
    void redraw();

private:
    void showMessage(const std::optional<QString> &message);

    FormItemPtr m_item;
    FormFieldKind m_kind;
    bool m_changed = false;
    QLabel *m_title;
    QVBoxLayout *m_body;
    QLabel *m_message;
};

} // namespace kx
