// A stand-in plug-in library for the host's tests: registering logs the
// plug-in's name and the name of the registrar it was handed.
#define KX_PLUGIN_BUILDING
#include "plugin_api.h"
#include "stub_engine.h"

#include <string>

extern "C" KX_PLUGIN_API void KX_PLUGIN_FUNCTION(KxPluginRegistrarRef registrar)
{
    KxStubEngineLog((std::string("{\"event\":\"register\",\"plugin\":\"") + KX_PLUGIN_NAME + "\",\"registrar\":\""
                     + KxStubRegistrarName(registrar) + "\"}")
                        .c_str());
}
