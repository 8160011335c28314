#pragma once
// Test-only calls of the stub engine library (kx_engine.dll built from
// stub_engine.cpp). It records what the host asks of it as JSON lines in the
// file named by KX_STUB_ENGINE_LOG.
#include "engine_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// The DPI the engine reports for every monitor (0: 96). KX_STUB_ENGINE_DPI sets the start value.
KX_ENGINE_API void KxStubEngineSetDpi(UINT dpi);
// A message the engine handles itself, answering 0x5A (0: none). KX_STUB_ENGINE_SWALLOW sets the start value.
KX_ENGINE_API void KxStubEngineSetHandledMessage(UINT message);
KX_ENGINE_API int KxStubEngineFontReloads(void);
KX_ENGINE_API int KxStubEngineFrames(void);
KX_ENGINE_API const char *KxStubRegistrarName(KxPluginRegistrarRef registrar);
// Appends one line to the log.
KX_ENGINE_API void KxStubEngineLog(const char *line);

#ifdef __cplusplus
}
#endif
