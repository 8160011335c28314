#pragma once
// Whether the title bar should be dark, from the user's app theme setting.
#include <cstdint>
#include <optional>

namespace kx::host {

// Where the app theme lives in the current user's registry.
inline constexpr char16_t kPersonalizeKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr char16_t kAppsUseLightThemeValue[] = u"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE, a 4-byte boolean window attribute.
inline constexpr uint32_t kDwmUseImmersiveDarkMode = 20;

// The dark-mode attribute for an "AppsUseLightTheme" value: 0 asks for a dark
// title bar, any other value for a light one; no readable value leaves the
// title bar as it is (nullopt).
std::optional<bool> darkTitleBarFor(std::optional<uint32_t> appsUseLightTheme);

} // namespace kx::host
