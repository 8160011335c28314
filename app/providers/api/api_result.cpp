/*
 * Turns the server's envelope or a local failure text into an APIResult, and picks the text to
 * show for it. fromJson throws on a malformed envelope, so its caller must catch; the error
 * lookups work later on the fields it filled.
 */
#include "providers/api/api_result.h"

namespace kx {

APIResult APIResult::fromJson(Json map)
{
    if (!map.is_object()) throw KxException(QStringLiteral("The answer is not a JSON object"));
    const auto success = map.find("Success");
    if (success == map.end() || !success->is_boolean())
        throw KxException(QStringLiteral("The answer's \"Success\" is not a boolean"));

    APIResult r;
    r.success = success->get<bool>();
    if (const auto status = map.find("ResponseStatus"); status != map.end() && status->is_object()) {
        if (const auto m = status->find("Message"); m != status->end()) r.message = json::asText(*m);
        if (const auto c = status->find("Code"); c != status->end()) r.code = json::asText(*c);
    }
    // Message and code are read before this step because the moves empty the map.
    // {"Success":true,"Data":[1]} leaves [1] in data, while {"Success":true} leaves the whole
    // envelope there.
    const auto data = map.find("Data");
    if (data == map.end() || data->is_null())
        r.data = std::move(map);
    else
        r.data = std::move(*data);
    return r;
}

APIResult APIResult::failure(const QString &message)
{
    APIResult r;
    r.message = message;
    return r;
}

QString APIResult::errorOr(const QString &fallback) const
{
    if (!message.isEmpty()) return message;
    QString error;
    if (data.is_object()) {
        // Found when the whole envelope was kept as data, or when Data carries a status of its
        // own.
        if (const auto status = data.find("ResponseStatus"); status != data.end() && status->is_object()) {
            if (const auto e = status->find("ErrorCode"); e != status->end() && !e->is_null()) error = json::asText(*e);
        }
    }
    return error.isEmpty() ? fallback : error;
}

QString APIResult::getError()
{
    message = errorOr(QStringLiteral("Unknown error"));
    return message;
}

} // namespace kx
