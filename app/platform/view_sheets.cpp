#include "platform/view_sheets.h"

#include "blocs/object/share_destination_data.h"
#include "helpers/utils.h"

namespace kx {

ViewSheets::~ViewSheets() = default;

void ViewSheets::showFullAvatar(QWidget *, std::shared_ptr<ObjectModel>) {}

QCoro::Task<std::optional<PickedLocation>> ViewSheets::pickLocation(QWidget *, std::optional<PickedLocation>)
{
    co_return std::nullopt;
}

QCoro::Task<std::shared_ptr<ShareDestinationData>> ViewSheets::chooseDestinations(QWidget *, ShareChooserOptions)
{
    Utils::logWarning(QStringLiteral("Share destination chooser not available yet"));
    co_return std::shared_ptr<ShareDestinationData>();
}

ObjectMapBody *ViewSheets::makeObjectMap(QWidget *) { return nullptr; }

} // namespace kx
