#include "platform/app_modules.h"

#include "helpers/utils.h"

#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <dlfcn.h>

namespace kx::AppModules {
namespace {

QString besideApp(const char *file)
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&resolve), &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/') + QLatin1String(file);
}

} // namespace

QFunctionPointer resolve(const char *file, const char *function)
{
    // Loaded modules stay loaded: their code may be running anywhere, up to
    // the process's end (so the table is never destroyed either).
    static auto &modules = *new QHash<QString, QLibrary *>;
    const QString name = QLatin1String(file);
    QLibrary *lib = modules.value(name);
    if (!lib) {
        lib = new QLibrary(besideApp(file));
        modules.insert(name, lib);
        if (!lib->load()) Utils::logError(QStringLiteral("Module %1 unavailable: %2").arg(name, lib->errorString()));
    }
    if (!lib->isLoaded()) return nullptr;
    QFunctionPointer f = lib->resolve(function);
    if (!f)
        Utils::logError(
            QStringLiteral("Module %1 has no %2: %3").arg(name, QLatin1String(function), lib->errorString()));
    return f;
}

} // namespace kx::AppModules
