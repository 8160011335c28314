#pragma once
// Merges the device's contacts into the account when its settings ask for it.
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <utility>

namespace kx {

// The device's contacts and the upload of their digests
// (Registry::phoneContacts()). The desktop has no contacts to read; the
// upload goes to the user endpoints.
class PhoneContacts {
public:
    virtual ~PhoneContacts();
    virtual QCoro::Task<Json> readContacts();
    // Success flag and the server's message.
    virtual QCoro::Task<std::pair<bool, QString>> savePhoneContactsEncrypt(Json contacts);
};

class ContactUtils {
public:
    static QCoro::Task<> serverRequestMergeContacts();
};

} // namespace kx
