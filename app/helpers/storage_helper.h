#pragma once
// Three preferences of their own: the device id sent as referer at sign-up and
// a call accepted while the app could not join it.
#include <QCoroTask>
#include <QString>

namespace kx {

class StorageHelper {
public:
    static const QString kUniqueDeviceId;   // "UniqueDeviceId"
    static const QString kActionCallAccept; // "ACTION_CALL_ACCEPT"

    // The text under `key`, or "" when there is none; `clear` removes it after reading.
    static QCoro::Task<QString> get(QString key, bool clear = false);
    static QCoro::Task<> set(QString value);       // "UniqueDeviceId"
    static QCoro::Task<> remove();                 // "UniqueDeviceId"
    static QCoro::Task<> setString(QString value); // "ACTION_CALL_ACCEPT"
};

} // namespace kx
