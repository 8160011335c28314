#pragma once
// The two pickers other screens open before they are built in: the category
// tree picker and the object picker. The registry holds one of each; until
// the real ones are wired the desktop's log that they are not available yet
// and answer nothing. Tests swap in fakes.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kx {

class ObjectModel;

class CategoryPickerSeam {
public:
    virtual ~CategoryPickerSeam();
    // The category tree in its picking mode with `currentId` marked (only
    // shown when `readOnly`). None: closed without an answer; an empty text:
    // the picker's "none" answer; else the chosen category's id.
    virtual QCoro::Task<std::optional<QString>> pickCategory(QWidget *context, QString currentId,
                                                             bool readOnly = false);
};

class ObjectPickerSeam {
public:
    virtual ~ObjectPickerSeam();
    // The objects of `objectTypeId` titled `title`, as a dialog a tap outside
    // does not close; none when closed without a choice.
    virtual QCoro::Task<std::optional<std::vector<std::shared_ptr<ObjectModel>>>>
    pickObjects(QWidget *context, QString objectTypeId, QString title);
};

// Answers what a test scripts and records what was asked.
class FakeCategoryPicker : public CategoryPickerSeam {
public:
    std::optional<QString> answer;
    QStringList asked; // the marked ids
    QList<bool> readOnly;
    QCoro::Task<std::optional<QString>> pickCategory(QWidget *context, QString currentId,
                                                     bool readOnly = false) override;
};

class FakeObjectPicker : public ObjectPickerSeam {
public:
    std::optional<std::vector<std::shared_ptr<ObjectModel>>> answer;
    QStringList asked; // "<type>|<title>"
    QCoro::Task<std::optional<std::vector<std::shared_ptr<ObjectModel>>>>
    pickObjects(QWidget *context, QString objectTypeId, QString title) override;
};

} // namespace kx
