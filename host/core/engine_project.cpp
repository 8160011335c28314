/*
 * Composes the engine's paths by joining data folder, separator and fixed names as plain text,
 * without checking that anything exists.
 */
#include "engine_project.h"

namespace kx::host {

EngineProject makeEngineProject(std::u16string_view dataFolder, char16_t separator)
{
    const std::u16string base = std::u16string(dataFolder) + separator;
    EngineProject project;
    project.assetsPath = base + kAssetFolderName;
    project.icuDataPath = base + u"icudtl.dat";
    project.appLibraryPath = base + u"app.so";
    return project;
}

} // namespace kx::host
