#pragma once
// The result of every REST request: the server's result envelope, or a local
// failure (success false, no data).
#include "platform/json.h"

#include <QString>

namespace kx {

struct APIResult {
    bool success = false;
    QString message; // text form of "ResponseStatus"."Message", or the local failure text
    QString code;    // text form of "ResponseStatus"."Code"; "401": the token was rejected
    Json data;       // "Data", the whole envelope when "Data" is missing or null; null for local failures

    // From an envelope map (its "Data" is moved, not copied). Throws
    // KxException when the map is not a JSON object or "Success" is missing or
    // not a boolean.
    static APIResult fromJson(Json map);
    static APIResult failure(const QString &message);

    // The text for the user: `message`, else "ResponseStatus"."ErrorCode" of
    // `data`, else "Unknown error". Stored into `message`.
    QString getError();
    // The same text without storing it, with `fallback` for "Unknown error".
    QString errorOr(const QString &fallback) const;
};

} // namespace kx
