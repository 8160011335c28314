#pragma once
// The native plug-ins the host registers with the engine, in their fixed order.
#include <array>
#include <cstddef>
#include <string_view>

namespace kx::host {

enum class PluginBinding {
    ImportedLibrary, // a separate library the program imports by name
    LinkedIn,        // linked into the host program itself
};

struct PluginSlot {
    std::string_view name; // the registration name the engine's registrar is asked for
    PluginBinding binding;
};

inline constexpr size_t kPluginCount = 11;

// Registration order; changing it changes what the app sees at start-up.
inline constexpr std::array<PluginSlot, kPluginCount> kPluginOrder{{
    {"connectivity", PluginBinding::ImportedLibrary},
    {"web_view_window", PluginBinding::ImportedLibrary},
    {"file_selector", PluginBinding::ImportedLibrary},
    {"firebase_core", PluginBinding::LinkedIn},
    {"webrtc", PluginBinding::ImportedLibrary},
    {"geolocation", PluginBinding::ImportedLibrary},
    {"media_rooms", PluginBinding::ImportedLibrary},
    {"local_auth", PluginBinding::ImportedLibrary},
    {"permissions", PluginBinding::ImportedLibrary},
    {"share", PluginBinding::ImportedLibrary},
    {"url_launcher", PluginBinding::ImportedLibrary},
}};

// Hands out the registrar for a plug-in name (the engine's side).
class PluginRegistrarSource {
public:
    virtual ~PluginRegistrarSource() = default;
    virtual void *registrarFor(std::string_view pluginName) = 0;
};

// One registration function per slot of kPluginOrder; null where this platform
// has no side for the plug-in (its registrar is still taken, nothing registers).
using PluginRegisterFn = void (*)(void *registrar);
using PluginFunctions = std::array<PluginRegisterFn, kPluginCount>;

// For each plug-in in kPluginOrder: take the engine's registrar for its name
// and hand it to the plug-in's registration function.
void RegisterAllPlugins(PluginRegistrarSource &engine, const PluginFunctions &functions);

} // namespace kx::host
