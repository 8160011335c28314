#pragma once
// The screens of one form template: "Create form" (a route), "Edit form"
// (a dialog) and the fill-in page of a template (a dialog).
#include "models/message_model.h"
#include "views/screen.h"

#include <QCoroTask>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace kx {

class FormContainerData;
class FormContainerForm;
class FormContainerView;

// The container of a stored template.
std::shared_ptr<FormContainerData> formTemplateContainer(const MessageModel &message);
// The extra entries of a template sent on as a form: its container re-read
// and re-written, as a form message, without the template's name.
Json formTemplateShareExtras(const MessageModel &message);

// The name field over the form settings, under a bar with a check mark.
class FormTemplateEditor : public Screen {
    Q_OBJECT
public:
    static constexpr int kFormNameMaxLength = 200;
    QLineEdit *nameField() const { return m_name; }
    QLabel *nameError() const { return m_nameError; }
    QToolButton *checkButton() const { return m_check; }
    FormContainerForm *settings() const { return m_settings; }

protected:
    FormTemplateEditor(const char *title, bool customBack, std::shared_ptr<FormContainerData> container,
                       QWidget *parent);
    // Both checks: the name, then the form's own.
    bool validate();
    virtual void save() = 0;
    void applyTheme() override;
    QVBoxLayout *barLayout() const { return m_root; }

private:
    QVBoxLayout *m_root;
    QToolButton *m_check;
    QLineEdit *m_name;
    QLabel *m_nameError;
    FormContainerForm *m_settings;
};

class CreateFormScreen : public FormTemplateEditor {
    Q_OBJECT
public:
    explicit CreateFormScreen(QWidget *parent = nullptr);
    // The template message as it goes out (no token, no UUID yet).
    Json templateMap() const;

protected:
    void save() override;
};

class EditFormScreen : public FormTemplateEditor {
    Q_OBJECT
public:
    explicit EditFormScreen(MessageModelPtr message, QWidget *parent = nullptr);
    // Shown over the whole window, closed by its own controls only.
    static QCoro::Task<> showFor(QWidget *context, MessageModelPtr message);
    // As a dialog it takes the whole window's height.
    QSize sizeHint() const override;
    // The stored map with the edited container written over it.
    Json editedMap() const;

protected:
    void save() override;

private:
    MessageModelPtr m_message;
};

class ViewFormScreen : public Screen {
    Q_OBJECT
public:
    explicit ViewFormScreen(MessageModelPtr message, QWidget *parent = nullptr);
    static QCoro::Task<> showFor(QWidget *context, MessageModelPtr message);
    QSize sizeHint() const override;
    FormContainerView *view() const { return m_view; }
    QToolButton *editButton() const { return m_edit; }

protected:
    void applyTheme() override;

private:
    void submit(const Json &answer);

    MessageModelPtr m_message;
    FormContainerView *m_view;
    QToolButton *m_edit;
};

} // namespace kx
