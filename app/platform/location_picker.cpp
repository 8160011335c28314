#include "platform/location_picker.h"

#include "views/widgets/map/location_map_picker.h"

namespace kx {
namespace {

std::shared_ptr<LocationPicker> &currentLocationPicker()
{
    static std::shared_ptr<LocationPicker> picker;
    return picker;
}

} // namespace

LocationPicker::~LocationPicker() = default;

LocationPicker &LocationPicker::instance()
{
    auto &p = currentLocationPicker();
    if (!p) p = std::make_shared<DesktopLocationPicker>();
    return *p;
}

void LocationPicker::setInstance(std::shared_ptr<LocationPicker> picker)
{
    currentLocationPicker() = std::move(picker);
}
void LocationPicker::reset() { currentLocationPicker().reset(); }

QCoro::Task<std::optional<PickedLocation>> DesktopLocationPicker::pickLocation(QWidget *context,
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

QCoro::Task<std::optional<PickedLocation>> FakeLocationPicker::pickLocation(QWidget *,
                                                                            std::optional<PickedLocation> start)
{
    ++opened;
    lastStart = start;
    // A copy: the member is returned again by the next call.
    std::optional<PickedLocation> picked = answer;
    co_return picked;
}

} // namespace kx
