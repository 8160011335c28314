#include "platform/app_modules.h"

#include "platform/logger.h"

#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <dlfcn.h>

namespace kx::AppModules {
namespace {

QString appLibrary()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&resolve), &info) || !info.dli_fname) return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

QString besideApp(const char *file)
{
    const QString app = appLibrary();
    return app.isEmpty() ? QString() : QFileInfo(app).absolutePath() + QLatin1Char('/') + QLatin1String(file);
}

// The modules are linked without the app library and take its symbols from
// the process's global scope; the host loads the library into a scope of its
// own, so its exports join the global one before the first module loads.
void exportAppSymbols()
{
    static const bool done = [] {
        const QByteArray app = appLibrary().toLocal8Bit();
        return !app.isEmpty() && dlopen(app.constData(), RTLD_LAZY | RTLD_NOLOAD | RTLD_GLOBAL);
    }();
    Q_UNUSED(done);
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
        exportAppSymbols();
        lib = new QLibrary(besideApp(file));
        modules.insert(name, lib);
        if (!lib->load()) Logger::log(QStringLiteral("Module %1 unavailable: %2").arg(name, lib->errorString()), 3);
    }
    if (!lib->isLoaded()) return nullptr;
    QFunctionPointer f = lib->resolve(function);
    if (!f)
        Logger::log(QStringLiteral("Module %1 has no %2: %3").arg(name, QLatin1String(function), lib->errorString()),
                    3);
    return f;
}

} // namespace kx::AppModules
