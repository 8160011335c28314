#pragma once
// The answering side of forms: the fill-in view of a form container with its
// submission (validation, PIN confirmation, uploads, the answer map), the
// field chosen for each item, the PIN dialog's content, and one answered
// item of a received answer.
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kx {

class FormContainerData;
class FormField;
class FormItemData;
class OTPTextField;
using FormItemPtr = std::shared_ptr<FormItemData>;
using FormContainerPtr = std::shared_ptr<FormContainerData>;

// The component of one item by its field type: a field, the text of a text
// item, or nothing. The photo field never submits the form.
class FormItemField : public QWidget {
    Q_OBJECT
public:
    explicit FormItemField(FormItemPtr item, QWidget *parent = nullptr);
    FormField *field() const { return m_field; }
    QLabel *textLabel() const { return m_text; }
    // Whether it shows anything at all.
    bool isEmpty() const { return !m_field && !m_text; }

Q_SIGNALS:
    void submitted();

private:
    FormField *m_field = nullptr;
    QLabel *m_text = nullptr;
};

// The content of the "PIN confirmation" dialog: six obscured digits checked
// with the server; the dialog closes with true once a PIN is verified.
class FormPinConfirmation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDigits = 6;
    explicit FormPinConfirmation(QWidget *parent = nullptr);
    OTPTextField *pinField() const { return m_pin; }
    QString statusText() const;
    bool isProcessing() const { return m_processing; }

Q_SIGNALS:
    // After each check; `pin` is for the submission only when `verified`.
    void checked(bool verified, const QString &pin);

private:
    QCoro::Task<> verify(QString pin);
    void showStatus();

    OTPTextField *m_pin;
    QLabel *m_status;
    QString m_error;
    bool m_processing = false;
};

// What a submission ended with.
enum class FormSubmitOutcome { Ignored, Invalid, NotConfirmed, UploadFailed, Submitted };

class FormContainerView : public QWidget {
    Q_OBJECT
public:
    // The view writes the answers into `container`'s items. In a preview
    // nothing is submitted and no divider is drawn. `answered`: the items
    // already hold what was filled in (a form drawn again), not to be reset.
    FormContainerView(FormContainerPtr container, bool preview, QWidget *parent = nullptr, bool answered = false);
    ~FormContainerView() override;

    // Another container (the builder's preview after each settings change).
    void rebuild(FormContainerPtr container);
    // The submission; one at a time (a second one while the first waits for
    // the PIN or the uploads is ignored).
    QCoro::Task<FormSubmitOutcome> onSubmitContainerForm();

    const FormContainerPtr &container() const { return m_container; }
    const QList<FormItemField *> &fields() const { return m_fields; }
    QPushButton *submitButton() const { return m_submit; }
    bool isSubmitting() const { return m_submitting; }
    bool isPreview() const { return m_preview; }

Q_SIGNALS:
    // The answer map: the container with its answers, "TypeID" and
    // "FormTypeID" the form reply type, "Body" "Submit", and "PinCode" when
    // the form asks for the PIN.
    void submitted(const Json &answer);

private:
    void draw(bool takeConfiguredValues);
    QCoro::Task<bool> confirmPin(std::optional<QString> &pin);
    // Uploads every picked file; true when all arrived (the items then hold
    // the upload results), false with the picks left in place.
    QCoro::Task<bool> uploadPicks();

    FormContainerPtr m_container;
    bool m_preview;
    bool m_submitting = false;
    QVBoxLayout *m_column;
    QList<FormItemField *> m_fields;
    QFrame *m_divider = nullptr;
    QPushButton *m_submit = nullptr;
};

// One answered item of a received answer: "___" when there is no answer,
// the answer as the field type shows it, nothing for a hidden value.
class FormItemValue : public QWidget {
    Q_OBJECT
public:
    enum class Shown { Text, Objects, Conversations, Contact, Location, Files, Photos, Code, Nothing };
    FormItemValue(const Json &item, const QString &conversationId, QWidget *parent = nullptr);
    Shown shown() const { return m_shown; }
    // The plain text drawn (Text, Code), the names of the people (Contact)
    // or the place's address (Location), else "".
    QString text() const { return m_text; }

    // What an item shows, decided apart from drawing.
    struct Plan {
        Shown shown = Shown::Text;
        QString text;
    };
    static Plan plan(const Json &item);

private:
    Shown m_shown = Shown::Text;
    QString m_text;
};

} // namespace kx
