#include "models/auth_info.h"
#include "platform/json.h"
#include "platform/json_input.h"

namespace kx {

using namespace kx::json;

namespace {

struct AuthField {
    const char *key;
    QString AuthInfo::*member;
    bool read; // "TOKEN" is written but not read: the token comes from "AUTH_TOKEN"
};

// The stored form in order; the token stands under two keys.
constexpr AuthField authFields[] = {
    {"TOKEN", &AuthInfo::token, false},
    {"AUTH_UID", &AuthInfo::uid, true},
    {"AUTH_KAVENDRIXID", &AuthInfo::kavendrixId, true},
    {"AUTH_NAME", &AuthInfo::name, true},
    {"AUTH_PHONE", &AuthInfo::phone, true},
    {"AUTH_COUNTRY_CODE", &AuthInfo::countryCode, true},
    {"AUTH_HEADLINE", &AuthInfo::headline, true},
    {"AUTH_TOKEN_SIGN_IN", &AuthInfo::tokenSignIn, true},
    {"RECOVERY_EMAIL", &AuthInfo::recoveryEmail, true},
    {"AUTH_TOKEN", &AuthInfo::token, true},
};

} // namespace

AuthInfo AuthInfo::fromJson(const Json &map)
{
    json::requireObject(map, "auth info");
    AuthInfo a;
    for (const AuthField &f : authFields)
        if (f.read) a.*f.member = readString(map, f.key);
    return a;
}

Json AuthInfo::toJson() const
{
    Json j = Json::object();
    for (const AuthField &f : authFields) j[f.key] = ss(this->*f.member);
    return j;
}

QString AuthInfo::toString() const { return dump(toJson()); }

void AuthInfo::empty() { *this = AuthInfo(); }

} // namespace kx
