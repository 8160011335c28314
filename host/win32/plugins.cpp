#include "plugins.h"

#include "plugin_api.h"
#include "plugin_registry.h"

#include <string>

namespace kx::host {

namespace {

class EngineRegistrars : public PluginRegistrarSource {
public:
    explicit EngineRegistrars(KxEngineRef engine)
        : m_engine(engine)
    {}
    void *registrarFor(std::string_view name) override
    {
        return KxEngineGetRegistrarForPlugin(m_engine, std::string(name).c_str());
    }

private:
    KxEngineRef m_engine;
};

template <void (*Register)(KxPluginRegistrarRef)>
void registerWith(void *registrar)
{
    Register(static_cast<KxPluginRegistrarRef>(registrar));
}

// In the order of kPluginOrder. The linked-in push core (slot 4) has no
// library in this build: it takes its registrar and registers nothing.
constexpr PluginFunctions kWindowsPlugins{
    registerWith<kx_connectivity_register>,  registerWith<kx_web_view_window_register>,
    registerWith<kx_file_selector_register>, nullptr,
    registerWith<kx_webrtc_register>,        registerWith<kx_geolocation_register>,
    registerWith<kx_media_rooms_register>,   registerWith<kx_local_auth_register>,
    registerWith<kx_permissions_register>,   registerWith<kx_share_register>,
    registerWith<kx_url_launcher_register>,
};

} // namespace

void RegisterAllPlugins(KxEngineRef engine)
{
    EngineRegistrars registrars(engine);
    RegisterAllPlugins(registrars, kWindowsPlugins);
}

} // namespace kx::host
