#pragma once
// The engine library's C interface as the host uses it. The host imports the
// library by name; resolving the project's relative paths, drawing and the
// handling of offered messages are the library's.
#include <windows.h>

#include <stddef.h>

#ifdef KX_ENGINE_BUILDING
#define KX_ENGINE_API __declspec(dllexport)
#else
#define KX_ENGINE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KxEngine *KxEngineRef;
typedef struct KxViewController *KxViewControllerRef;
typedef struct KxPluginRegistrar *KxPluginRegistrarRef;

typedef struct {
    size_t struct_size;
    const wchar_t *assets_path;
    const wchar_t *icu_data_path;
    const wchar_t *app_library_path;
    const char *entrypoint; // empty: the app's default entry point
    int entrypoint_argc;
    const char *const *entrypoint_argv; // UTF-8
} KxEngineProject;

typedef void (*KxNextFrameCallback)(void *user_data);

// Creates the engine from the project and a view controller of the given size
// over it; NULL (with "Failed to create view controller." on standard error)
// when either cannot be made.
KX_ENGINE_API KxViewControllerRef KxViewControllerCreate(int width, int height, const KxEngineProject *project);
// Destroys the controller, its view and its engine.
KX_ENGINE_API void KxViewControllerDestroy(KxViewControllerRef controller);
KX_ENGINE_API KxEngineRef KxViewControllerGetEngine(KxViewControllerRef controller);
KX_ENGINE_API HWND KxViewControllerGetViewWindow(KxViewControllerRef controller);
// Offers a top-level window message; true when the engine handled it, with its result.
KX_ENGINE_API BOOL KxViewControllerHandleTopLevelMessage(KxViewControllerRef controller, HWND window, UINT message,
                                                         WPARAM wparam, LPARAM lparam, LRESULT *result);
KX_ENGINE_API void KxViewControllerForceRedraw(KxViewControllerRef controller);

KX_ENGINE_API void KxEngineReloadSystemFonts(KxEngineRef engine);
// Called once, after the engine's next frame has been drawn.
KX_ENGINE_API void KxEngineSetNextFrameCallback(KxEngineRef engine, KxNextFrameCallback callback, void *user_data);
KX_ENGINE_API KxPluginRegistrarRef KxEngineGetRegistrarForPlugin(KxEngineRef engine, const char *plugin_name);

KX_ENGINE_API UINT KxEngineGetDpiForMonitor(HMONITOR monitor);
KX_ENGINE_API void KxEngineResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif
