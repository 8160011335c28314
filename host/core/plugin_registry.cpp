/*
 * Walks the fixed plug-in order and pairs each name's registrar with the function at the same
 * index.
 */
#include "plugin_registry.h"

namespace kx::host {

void RegisterAllPlugins(PluginRegistrarSource &engine, const PluginFunctions &functions)
{
    for (size_t i = 0; i < kPluginCount; ++i) {
        void *registrar = engine.registrarFor(kPluginOrder[i].name);
        if (functions[i]) functions[i](registrar);
    }
}

} // namespace kx::host
