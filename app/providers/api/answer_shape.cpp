/*
 * Checks that the fields of a server answer hold the kinds of JSON value their callers read.
 * check() lets failed results through and runs fault() on the others. fault() walks the table in
 * order, stops at the first mismatch and words it with kindName(). An empty text means no fault;
 * any other text makes the result a failed one.
 */
#include "providers/api/answer_shape.h"

namespace kx::answer {
namespace {

bool fits(const Json &v, Kind kind)
{
    switch (kind) {
    case Kind::Text: return v.is_string();
    case Kind::Bool: return v.is_boolean();
    // A number with a decimal point, such as 3.0, is parsed as floating point and does not fit.
    case Kind::Int: return v.is_number_integer();
    case Kind::Map: return v.is_object();
    case Kind::List: return v.is_array();
    case Kind::MapList:
        if (!v.is_array()) return false;
        // An empty list passes, having no entry of another kind.
        for (const auto &e : v)
            if (!e.is_object()) return false;
        return true;
    case Kind::TextOrMap: return v.is_string() || v.is_object();
    }
    return false;
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Text: return "a text";
    case Kind::Bool: return "a boolean";
    case Kind::Int: return "an integer";
    case Kind::Map: return "a map";
    case Kind::List: return "a list";
    case Kind::MapList: return "a list of maps";
    case Kind::TextOrMap: return "a text or a map";
    }
    return "";
}

} // namespace

QString fault(const Json &data, std::span<const Field> fields)
{
    if (!data.is_object()) return QStringLiteral("Unexpected answer from the server: the data is not a map");
    for (const Field &f : fields) {
        const auto it = data.find(f.key);
        if (it == data.end() || it->is_null() || fits(*it, f.kind)) continue;
        return QStringLiteral("Unexpected answer from the server: \"%1\" is not %2")
            .arg(QLatin1String(f.key), QLatin1String(kindName(f.kind)));
    }
    return {};
}

APIResult check(APIResult result, std::span<const Field> fields)
{
    if (!result.success) return result;
    const QString text = fault(result.data, fields);
    if (text.isEmpty()) return result;
    result.success = false;
    result.message = text;
    // Cleared so that the failed result does not carry the code that came with the success.
    result.code.clear();
    return result;
}

} // namespace kx::answer
