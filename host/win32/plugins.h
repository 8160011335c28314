#pragma once
#include "engine_api.h"

namespace kx::host {

// Registers the eleven plug-ins with the engine in their fixed order.
void RegisterAllPlugins(KxEngineRef engine);

} // namespace kx::host
