/*
 * Resolves and reads shipped files against one folder: the override if set, else the folder of the
 * loaded library, else the working directory.
 */
#include "platform/asset_bundle.h"

#include "platform/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace kx {
namespace {

QString &overridePath()
{
    static QString p;
    return p;
}

QString libraryFolder()
{
    // dladdr maps an address inside this library back to the file it was loaded from, wherever the
    // host's executable lies.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

} // namespace

QString AssetBundle::dataPath()
{
    if (!overridePath().isEmpty()) return overridePath();
    // Looked up once; the override is tested before it on every call, so reset() brings this
    // folder back.
    static const QString fromLibrary = libraryFolder();
    return fromLibrary;
}

void AssetBundle::setDataPath(const QString &path) { overridePath() = path; }

QString AssetBundle::path(const QString &relative) { return QDir(dataPath()).filePath(relative); }

bool AssetBundle::exists(const QString &relative) { return QFileInfo(path(relative)).isFile(); }

QString AssetBundle::loadString(const QString &relative)
{
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly)) throw KxException(QStringLiteral("Unable to load asset: ") + relative);
    return QString::fromUtf8(f.readAll());
}

void AssetBundle::reset() { overridePath().clear(); }

} // namespace kx
