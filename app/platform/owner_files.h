#pragma once
// The app's own folders and what it writes in them (the store, preferences,
// the file cache and its index, downloads kept for opening, pasted pictures)
// are the owner's alone: folders 0700, files 0600, whatever the umask. Set
// per path rather than by a process-wide umask, which would also reach the
// programs the app starts (the file opener, the browser) and the files a
// user saves elsewhere, which keep the usual mode.
#include <QFileDevice>
#include <QString>

namespace kx::ownerfiles {

inline constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes `folder` and every missing folder above it owner-only; `folder`
// itself is tightened when it was there already. False when it cannot be made.
bool makeFolder(const QString &folder);
// Tightens a file made by a writer that takes its mode from the umask
// (QSettings, a copy). Open files are better tightened through their device
// before anything is written (QFileDevice::setPermissions).
bool tightenFile(const QString &path);

} // namespace kx::ownerfiles
