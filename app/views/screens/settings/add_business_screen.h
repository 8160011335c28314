#pragma once
// Creates an organisation account owned by the person: a name (required)
// and a tag line. The form is validated as it is typed; a refusal keeps the
// screen open with what was typed.
#include "platform/overlay.h"
#include "views/screen.h"

#include <QCoroTask>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace kx {

class BusinessCreateBloc;

class AddBusinessScreen : public Screen {
    Q_OBJECT
public:
    static constexpr const char *kNameRequired = "Organization name can not be empty";

    explicit AddBusinessScreen(QWidget *parent = nullptr);
    ~AddBusinessScreen() override;

    // Shows the screen over `context`'s window; completes when it closes.
    static QCoro::Task<> showDialog(QWidget *context);

    QPlainTextEdit *nameField() const { return m_name; }
    QPlainTextEdit *tagLineField() const { return m_tagLine; }
    QLabel *nameError() const { return m_nameError; }
    QToolButton *checkButton() const { return m_check; }
    bool isBusy() const;

    // Validates; an empty name shows its message.
    bool validate();
    void createBusiness();

Q_SIGNALS:
    void closed();

private:
    QCoro::Task<> create();
    void leave();

    BusinessCreateBloc *m_bloc;
    QPlainTextEdit *m_name;
    QPlainTextEdit *m_tagLine;
    QLabel *m_nameError;
    QToolButton *m_check;
    std::unique_ptr<Overlay::LoadingHandle> m_busy;
};

} // namespace kx
