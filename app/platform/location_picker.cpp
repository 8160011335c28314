#include "platform/location_picker.h"

#include "views/widgets/map/location_map_picker.h"

namespace kx {
namespace {

std::shared_ptr<LocationPicker> &current()
{
    static std::shared_ptr<LocationPicker> picker;
    return picker;
}

} // namespace

LocationPicker::~LocationPicker() = default;

LocationPicker &LocationPicker::instance()
{
    auto &p = current();
    if (!p) p = std::make_shared<DesktopLocationPicker>();
    return *p;
}

void LocationPicker::setInstance(std::shared_ptr<LocationPicker> picker) { current() = std::move(picker); }
void LocationPicker::reset() { current().reset(); }

QCoro::Task<std::optional<PickedLocation>> DesktopLocationPicker::pickLocation(QWidget *context)
{
    LocationPickerOptions options;
    options.showSearch = true;
    co_return co_await LocationMapPicker::open(context, options);
}

QCoro::Task<std::optional<PickedLocation>> FakeLocationPicker::pickLocation(QWidget *)
{
    ++opened;
    co_return answer;
}

} // namespace kx
