/*
 * Maps the optional theme setting to an optional dark flag, passing absence through.
 */
#include "system_theme.h"

namespace kx::host {

std::optional<bool> darkTitleBarFor(std::optional<uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme) return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace kx::host
