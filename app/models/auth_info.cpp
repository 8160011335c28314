#include "models/auth_info.h"
#include "platform/json_input.h"

namespace kx {

using namespace kx::json;

AuthInfo AuthInfo::fromJson(const Json &map)
{
    json::requireObjectOrNull(map, "auth info");
    AuthInfo a;
    a.name = readString(map, "AUTH_NAME");
    a.phone = readString(map, "AUTH_PHONE");
    a.countryCode = readString(map, "AUTH_COUNTRY_CODE");
    a.uid = readString(map, "AUTH_UID");
    a.kavendrixId = readString(map, "AUTH_KAVENDRIXID");
    a.headline = readString(map, "AUTH_HEADLINE");
    a.tokenSignIn = readString(map, "AUTH_TOKEN_SIGN_IN");
    a.recoveryEmail = readString(map, "RECOVERY_EMAIL");
    a.token = readString(map, "AUTH_TOKEN");
    return a;
}

Json AuthInfo::toJson() const
{
    Json j = Json::object();
    j["TOKEN"] = ss(token);
    j["AUTH_UID"] = ss(uid);
    j["AUTH_KAVENDRIXID"] = ss(kavendrixId);
    j["AUTH_NAME"] = ss(name);
    j["AUTH_PHONE"] = ss(phone);
    j["AUTH_COUNTRY_CODE"] = ss(countryCode);
    j["AUTH_HEADLINE"] = ss(headline);
    j["AUTH_TOKEN_SIGN_IN"] = ss(tokenSignIn);
    j["RECOVERY_EMAIL"] = ss(recoveryEmail);
    j["AUTH_TOKEN"] = ss(token);
    return j;
}

QString AuthInfo::toString() const { return dump(toJson()); }

void AuthInfo::empty() { *this = AuthInfo(); }

} // namespace kx
