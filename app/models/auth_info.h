#pragma once
// The signed-in identity.
#include "platform/json_fwd.h"

#include <QString>

namespace kx {

class AuthInfo {
public:
    QString name;
    QString phone;
    QString countryCode;
    QString uid;
    QString kavendrixId;
    QString headline;
    QString tokenSignIn;
    QString recoveryEmail;
    QString token;

    // Every field from its key (empty when missing); a value that is not
    // text throws JsonTypeError. "TOKEN" is not read: the token is "AUTH_TOKEN".
    static AuthInfo fromJson(const Json &map);
    // The stored form; the token appears twice, under "TOKEN" and "AUTH_TOKEN".
    Json toJson() const;
    QString toString() const;

    // Signed in: both the token and the user id are set.
    bool isAuthToken() const { return !token.isEmpty() && !uid.isEmpty(); }
    void empty();
};

} // namespace kx
