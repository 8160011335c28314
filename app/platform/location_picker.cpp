/*
 * Holds the process-wide current picker and the two implementations: the desktop one forwards to
 * the registry's sheets, the fake replays scripted values.
 */
#include "platform/location_picker.h"

#include "platform/view_sheets.h"
#include "registry.h"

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
    // Built on first use, and again after reset() or a null setInstance(). The reference holds no
    // ownership, so replacing the picker can leave it dangling.
    auto &p = currentLocationPicker();
    if (!p) p = std::make_shared<DesktopLocationPicker>();
    return *p;
}

void LocationPicker::setInstance(std::shared_ptr<LocationPicker> picker)
{
    currentLocationPicker() = std::move(picker);
}
void LocationPicker::reset() { currentLocationPicker().reset(); }

QCoro::Task<std::optional<PickedLocation>>
DesktopLocationPicker::pickLocation(QWidget *context, std::optional<PickedLocation> start, LocationPickOptions options)
{
    co_return co_await Registry::instance().sheets().pickLocationWith(context, start, std::move(options));
}

QCoro::Task<std::optional<PickedLocation>>
FakeLocationPicker::pickLocation(QWidget *, std::optional<PickedLocation> start, LocationPickOptions options)
{
    ++opened;
    lastStart = start;
    // Must run before options is moved into lastOptions below, which would take the callback away.
    // With distances 5 and 10 it is called twice, in that order.
    if (options.distanceChosen)
        for (double km : distances) options.distanceChosen(km);
    lastOptions = std::move(options);
    // A copy: the member is returned again by the next call.
    std::optional<PickedLocation> picked = answer;
    co_return picked;
}

} // namespace kx
