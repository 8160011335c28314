/*
 * Declares the C entry points through which the host starts its plug-in libraries. The table in
 * plugins.cpp wraps each one to cast the engine's registrar back from a void pointer.
 */
#pragma once
// Registration functions of the plug-in libraries the host imports by name.
#include "engine_api.h"

#ifdef KX_PLUGIN_BUILDING
// A plug-in's own build defines KX_PLUGIN_BUILDING and exports its function; the host leaves it
// undefined and imports.
#define KX_PLUGIN_API __declspec(dllexport)
#else
#define KX_PLUGIN_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

KX_PLUGIN_API void kx_connectivity_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_web_view_window_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_file_selector_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_webrtc_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_geolocation_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_media_rooms_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_local_auth_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_permissions_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_share_register(KxPluginRegistrarRef registrar);
KX_PLUGIN_API void kx_url_launcher_register(KxPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
