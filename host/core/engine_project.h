#pragma once
// What the host tells the engine: where the app and its assets lie, and the
// arguments for the app's entry point.
#include <string>
#include <string_view>
#include <vector>

namespace kx::host {

// The data folder, relative; the engine resolves it.
inline constexpr char16_t kDataFolder[] = u"data";
// Our engine's asset folder inside the data folder.
inline constexpr char16_t kAssetFolderName[] = u"assets";

struct EngineProject {
    std::u16string assetsPath;
    std::u16string icuDataPath;
    std::u16string appLibraryPath;
    std::string entrypoint; // empty: the app's default entry point
    std::vector<std::string> entrypointArguments;
};

// The three paths composed under dataFolder with the platform's separator,
// left relative; entry point empty, no arguments yet.
EngineProject makeEngineProject(std::u16string_view dataFolder, char16_t separator);

} // namespace kx::host
