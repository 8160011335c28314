#include "views/widget_sheets.h"

#include "platform/dialogs.h"
#include "models/object_model.h"
#include "registry.h"
#include "spawn.h"
#include "views/screens/share/object_share_screen.h"
#include "views/widgets/avatar/full_avatar_sheet.h"
#include "views/widgets/map/location_map_picker.h"

namespace kx {

void WidgetSheets::showFullAvatar(QWidget *context, std::shared_ptr<ObjectModel> object)
{
    if (!object) return;
    auto *sheet = new FullAvatarSheet(*object);
    DialogOptions options;
    options.routeName = QStringLiteral("full_avatar");
    options.fullWidth = true;
    options.horizontalInset = 0;
    options.verticalInset = 0;
    options.cornerRadius = 0;
    options.background = Qt::black;
    if (QWidget *window = context ? context->window() : Registry::instance().context())
        sheet->setMinimumHeight(window->window()->height());
    spawn(context, showDialog(context, sheet, options));
}

QCoro::Task<std::optional<PickedLocation>> WidgetSheets::pickLocation(QWidget *context,
                                                                      std::optional<PickedLocation> start)
{
    LocationPickerOptions options;
    options.showSearch = true;
    if (start) {
        options.latitude = start->latitude;
        options.longitude = start->longitude;
    }
    co_return co_await LocationMapPicker::open(context, options);
}

QCoro::Task<std::shared_ptr<ShareDestinationData>> WidgetSheets::chooseDestinations(QWidget *context,
                                                                                    ShareChooserOptions options)
{
    co_return co_await ObjectShareScreen::choose(context, std::move(options));
}

} // namespace kx
