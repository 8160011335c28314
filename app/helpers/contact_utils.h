#pragma once
// Merges the device's contacts into the account when its settings ask for it.
#include "platform/json.h"

#include <QCoroTask>
#include <functional>
#include <optional>

namespace kx {

class ContactUtils {
public:
    static QCoro::Task<> serverRequestMergeContacts();

    // The device's contacts (none on the desktop) and the upload of their
    // digests; the user endpoints fill the upload in.
    struct Services {
        std::function<QCoro::Task<Json>()> readContacts;
        // Success flag and the server's message.
        std::function<QCoro::Task<std::pair<bool, QString>>(Json contacts)> savePhoneContactsEncrypt;
    };
    static Services &services();
    static void reset();
};

} // namespace kx
