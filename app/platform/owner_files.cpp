/*
 * Walks up to the nearest existing folder, then creates the missing ones from the top down.
 */
#include "platform/owner_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace kx::ownerfiles {

bool makeFolder(const QString &folder)
{
    if (folder.isEmpty()) return false;
    // Each missing folder is made with its mode: none is ever open to others.
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    QString at = target;
    while (!QFileInfo::exists(at)) {
        // For /a/b/c with /a present, the list becomes /a/b, /a/b/c.
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        // The root is its own parent; without this stop the walk would never end.
        if (up == at) return false;
        at = up;
    }
    for (const QString &path : missing) {
        const QFileInfo info(path);
        // A failed mkdir is accepted when the folder exists by now.
        if (!QDir(info.absolutePath()).mkdir(info.fileName(), kFolderMode) && !QFileInfo(path).isDir()) return false;
    }
    return QFileInfo(target).isDir() && QFile::setPermissions(target, kFolderMode);
}

bool tightenFile(const QString &path) { return QFile::setPermissions(path, kFileMode); }

} // namespace kx::ownerfiles
