/*
 * Reads stored preferences as text and writes two fixed ones; no body awaits anything, so the
 * coroutines never suspend midway.
 */
#include "helpers/storage_helper.h"

#include "platform/preferences.h"

namespace kx {

const QString StorageHelper::kUniqueDeviceId = QStringLiteral("UniqueDeviceId");
const QString StorageHelper::kActionCallAccept = QStringLiteral("ACTION_CALL_ACCEPT");

QCoro::Task<QString> StorageHelper::get(QString key, bool clear)
{
    // Read before the key goes, so a clearing read still returns the text.
    const QString value = Preferences::string(key);
    if (clear) Preferences::remove(key);
    co_return value;
}

QCoro::Task<> StorageHelper::set(QString value)
{
    Preferences::setValue(kUniqueDeviceId, value);
    co_return;
}

QCoro::Task<> StorageHelper::remove()
{
    Preferences::remove(kUniqueDeviceId);
    co_return;
}

QCoro::Task<> StorageHelper::setString(QString value)
{
    Preferences::setValue(kActionCallAccept, value);
    co_return;
}

} // namespace kx
