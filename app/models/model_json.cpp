/*
 * Reads single fields out of JSON maps and turns values and optionals back into JSON. The readers
 * start from json::find: no value gives the default, the text "null" or nothing, and a value that
 * is there is checked for its type or turned into text.
 */
#include "models/model_json.h"

namespace kx::modeljson {

std::optional<double> optFloat(const Json &map, std::string_view key)
{
    const Json *v = json::find(map, key);
    if (!v) return std::nullopt;
    if (!v->is_number_float()) throw JsonTypeError(key, "float", *v);
    return v->get<double>();
}

// `def` stands in for a missing value alone: a value of the wrong type still throws out of
// optFloat.
double readFloat(const Json &map, std::string_view key, double def) { return optFloat(map, key).value_or(def); }

QString lowerText(const Json &map, std::string_view key, const QString &def)
{
    const Json *v = json::find(map, key);
    if (!v) return def;
    return json::asText(*v).toLower();
}

QString textOrNull(const Json &map, std::string_view key)
{
    const Json *v = json::find(map, key);
    if (!v) return QStringLiteral("null");
    return json::asText(*v);
}

QStringList stringList(const Json &array)
{
    QStringList out;
    out.reserve(qsizetype(array.size()));
    for (const Json &e : array) {
        if (!e.is_string()) throw JsonTypeError("list element", "string", e);
        out << qs(e.get_ref<const std::string &>());
    }
    return out;
}

std::optional<QStringList> optStringList(const Json &map, std::string_view key)
{
    const Json *v = json::find(map, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw JsonTypeError(key, "array", *v);
    // stringList checks the elements too, but its error says "list element"; checking here first
    // puts the field's key into the error.
    for (const Json &e : *v)
        if (!e.is_string()) throw JsonTypeError(key, "array of strings", e);
    return stringList(*v);
}

std::optional<Json> optMap(const Json &map, std::string_view key)
{
    const Json *v = json::find(map, key);
    if (!v) return std::nullopt;
    if (!v->is_object()) throw JsonTypeError(key, "object", *v);
    // The map is copied into the result, so later changes to `map` do not reach it.
    return *v;
}

Json toJson(const QString &s) { return ss(s); }
// Nothing becomes JSON null, while a present empty text stays "".
Json toJson(const std::optional<QString> &s) { return s ? Json(ss(*s)) : Json(); }

Json toJson(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list) out.push_back(ss(s));
    return out;
}

Json toJson(const std::optional<QStringList> &list) { return list ? toJson(*list) : Json(); }
Json toJson(const std::optional<qint64> &n) { return n ? Json(*n) : Json(); }
Json toJson(const std::optional<double> &n) { return n ? Json(*n) : Json(); }
Json toJson(const std::optional<Json> &n) { return n ? *n : Json(); }

} // namespace kx::modeljson
