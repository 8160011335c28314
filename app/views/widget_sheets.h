#pragma once
// The sheets code below the views opens, as the views build them: the
// full-window avatar and the map picker.
#include "platform/view_sheets.h"

namespace kx {

class WidgetSheets final : public ViewSheets {
public:
    void showFullAvatar(QWidget *context, std::shared_ptr<ObjectModel> object) override;
    QCoro::Task<std::optional<PickedLocation>> pickLocation(QWidget *context,
                                                            std::optional<PickedLocation> start) override;
    QCoro::Task<std::shared_ptr<ShareDestinationData>> chooseDestinations(QWidget *context,
                                                                          ShareChooserOptions options) override;
};

} // namespace kx
