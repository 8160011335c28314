/*
 * Reads typed values out of parsed JSON and turns JSON to and from text. The keyed readers go
 * through find(), so a missing key, a null value and a map that is not an object all count as
 * absent. A present value of the wrong type throws JsonTypeError instead of falling back to the
 * default, while asText() and asInt() convert loose values without that exception.
 */
#include "platform/json.h"

#include "platform/json_input.h"

#include <QByteArray>
#include <limits>

namespace kx {

static std::string typeName(const Json &v)
{
    // type_name() says "number" for both kinds, which would not explain why 1.5 was refused as an
    // integer.
    if (v.is_number_integer()) return "integer";
    if (v.is_number_float()) return "float";
    return v.type_name();
}

JsonTypeError::JsonTypeError(std::string_view k, std::string_view expected, const Json &got)
    : KxException("JSON key \"" + std::string(k) + "\": expected " + std::string(expected) + ", got " + typeName(got))
    , key(k)
{}

namespace json {
namespace {

// An unsigned number beyond the signed range cannot be read as an integer.
bool fitsInt64(const Json &v)
{
    // 9223372036854775807 passes; 9223372036854775808 does not, as converting it to qint64 would
    // turn it negative.
    return !v.is_number_unsigned()
           || v.get<Json::number_unsigned_t>() <= Json::number_unsigned_t(std::numeric_limits<qint64>::max());
}

} // namespace

// The pointer leads into `map` itself: use it only while that map lives and is unchanged.
const Json *find(const Json &map, std::string_view key)
{
    if (!map.is_object()) return nullptr;
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return nullptr;
    return &*it;
}

bool has(const Json &map, std::string_view key) { return find(map, key) != nullptr; }

std::optional<QString> optString(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw JsonTypeError(key, "string", *v);
    return qs(v->get_ref<const std::string &>());
}

std::optional<qint64> optInt(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer() || !fitsInt64(*v)) throw JsonTypeError(key, "integer", *v);
    return v->get<qint64>();
}

std::optional<double> optDouble(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    if (!v) return std::nullopt;
    // Integers pass too, so 3 reads as 3.0; optInt() refuses 3.0 in turn.
    if (!v->is_number()) throw JsonTypeError(key, "number", *v);
    return v->get<double>();
}

std::optional<bool> optBool(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) throw JsonTypeError(key, "boolean", *v);
    return v->get<bool>();
}

QString readString(const Json &map, std::string_view key, const QString &def)
{
    return optString(map, key).value_or(def);
}
qint64 readInt(const Json &map, std::string_view key, qint64 def) { return optInt(map, key).value_or(def); }
double readDouble(const Json &map, std::string_view key, double def) { return optDouble(map, key).value_or(def); }
bool readBool(const Json &map, std::string_view key, bool def) { return optBool(map, key).value_or(def); }

// Returns a copy, so the result may outlive `map`; use find() to look at a large object without
// copying it.
Json readMap(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    if (!v) return Json::object();
    if (!v->is_object()) throw JsonTypeError(key, "object", *v);
    return *v;
}

Json readList(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    if (!v) return Json::array();
    if (!v->is_array()) throw JsonTypeError(key, "array", *v);
    return *v;
}

QStringList readStringList(const Json &map, std::string_view key)
{
    QStringList out;
    const Json *v = find(map, key);
    if (!v) return out;
    if (!v->is_array()) throw JsonTypeError(key, "array", *v);
    for (const Json &e : *v) {
        // One bad element, null included, fails the whole list; the error carries the list's key
        // and the element's type.
        if (!e.is_string()) throw JsonTypeError(key, "array of strings", e);
        out << qs(e.get_ref<const std::string &>());
    }
    return out;
}

QString asText(const Json &value)
{
    // Strings come out without quotes, other values as JSON: 12 gives "12", null gives an empty
    // text.
    if (value.is_null()) return {};
    if (value.is_string()) return qs(value.get_ref<const std::string &>());
    return dump(value);
}

std::optional<qint64> asInt(const Json &value)
{
    if (value.is_number_integer()) return fitsInt64(value) ? std::optional(value.get<qint64>()) : std::nullopt;
    if (value.is_string()) {
        // Text must be a whole number once trimmed: " 42 " gives 42, while "4.5" and "" give
        // nothing.
        bool ok = false;
        qint64 n = qs(value.get_ref<const std::string &>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Every JSON text from outside comes through here: read under the limits of
// input_limits.h (see json_input.h).
Json parse(const QByteArray &bytes) { return jsoninput::parseText(bytes); }

Json parse(const QString &text) { return parse(text.toUtf8()); }

// Indent -1 keeps the output on one line; `replace` puts U+FFFD in place of invalid UTF-8, where
// the default handler would throw.
QString dump(const Json &value) { return qs(value.dump(-1, ' ', false, Json::error_handler_t::replace)); }

QByteArray dumpBytes(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace json
} // namespace kx
