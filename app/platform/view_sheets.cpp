#include "platform/view_sheets.h"

namespace kx {

ViewSheets::~ViewSheets() = default;

void ViewSheets::showFullAvatar(QWidget *, std::shared_ptr<ObjectModel>) {}

QCoro::Task<std::optional<PickedLocation>> ViewSheets::pickLocation(QWidget *, std::optional<PickedLocation>)
{
    co_return std::nullopt;
}

ObjectMapBody *ViewSheets::makeObjectMap(QWidget *) { return nullptr; }

} // namespace kx
