/*
 * Stands in for the pickers: the base classes log a warning and answer none, which a caller sees
 * as a picker closed without a choice, while the fakes record the request and give the scripted
 * answer.
 */
#include "platform/object_picker_seams.h"

#include "helpers/utils.h"

namespace kx {

CategoryPickerSeam::~CategoryPickerSeam() = default;
ObjectPickerSeam::~ObjectPickerSeam() = default;

QCoro::Task<std::optional<QString>> CategoryPickerSeam::pickCategory(QWidget *, QString, bool)
{
    Utils::logWarning(LogMessage(QStringLiteral("Category picker not available yet")));
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::vector<std::shared_ptr<ObjectModel>>>> ObjectPickerSeam::pickObjects(QWidget *, QString,
                                                                                                    QString)
{
    Utils::logWarning(LogMessage(QStringLiteral("Object picker not available yet")));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FakeCategoryPicker::pickCategory(QWidget *, QString currentId, bool readOnly)
{
    asked << currentId;
    // The parameter hides the field of the same name, so `this->` is needed to reach the list.
    this->readOnly << readOnly;
    std::optional<QString> out = answer;
    co_return out;
}

QCoro::Task<std::optional<std::vector<std::shared_ptr<ObjectModel>>>>
FakeObjectPicker::pickObjects(QWidget *, QString objectTypeId, QString title)
{
    asked << objectTypeId + QLatin1Char('|') + title;
    // A copy, so `answer` serves later calls too; the objects themselves stay shared.
    auto out = answer;
    co_return out;
}

} // namespace kx
