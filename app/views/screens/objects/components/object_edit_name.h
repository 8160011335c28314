#pragma once
// The nickname of an object the user may not edit: one "Name" field; the
// save sends the trimmed name as the user's own name for the object and
// closes, a blank name is refused under the field.
#include "views/screen.h"

#include <QCoroTask>
#include <memory>

class QLabel;
class QLineEdit;

namespace kx {

class ObjectModel;
class RefreshLoading;

class ObjectEditName : public Screen {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 200;

    explicit ObjectEditName(std::shared_ptr<ObjectModel> object, QWidget *parent = nullptr);

    // The cached copy of the object, else the one given.
    const std::shared_ptr<ObjectModel> &editingObject() const { return m_editing; }
    QLineEdit *nameField() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    bool isSaving() const { return m_saving; }

    // The name a new editor starts with: the display name, or for a group
    // chat the title of its cached conversation ("" when not cached).
    static QString startName(const ObjectModel &object);
    // Under the editors' name field: the error line, in the error colour,
    // hidden until a save is refused and again once the field is typed in.
    static QLabel *errorLine(QLineEdit *field, const QString &objectName, const QString &text, QWidget *parent);

    QCoro::Task<> handleOnSave();

Q_SIGNALS:
    void saved();

private:
    void setSaving(bool saving);

    std::shared_ptr<ObjectModel> m_given;
    std::shared_ptr<ObjectModel> m_editing;
    QLineEdit *m_field;
    QLabel *m_error;
    RefreshLoading *m_refresh;
    bool m_saving = false;
};

} // namespace kx
