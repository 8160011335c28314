#pragma once
// The one JSON type of the app and its typed reader.
// nlohmann::ordered_json keeps key order (the wire order matters) and keeps
// integers apart from floating-point numbers.
#include "platform/json_fwd.h"
#include "platform/kx_exception.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// A present value of the wrong type.
class JsonTypeError : public KxException {
public:
    JsonTypeError(std::string_view key, std::string_view expected, const Json &got);
    std::string key;
};

inline QString qs(const std::string &s) { return QString::fromStdString(s); }
inline std::string ss(const QString &s) { return s.toStdString(); }

// Typed reader. A missing key or a null value gives the default; a present
// value of another type throws JsonTypeError. Integers and floats are kept
// apart: readInt refuses 1.5, readDouble accepts both.
namespace json {

bool has(const Json &map, std::string_view key);         // present and not null
const Json *find(const Json &map, std::string_view key); // nullptr when missing or null

QString readString(const Json &map, std::string_view key, const QString &def = {});
qint64 readInt(const Json &map, std::string_view key, qint64 def = 0);
double readDouble(const Json &map, std::string_view key, double def = 0.0);
bool readBool(const Json &map, std::string_view key, bool def = false);
Json readMap(const Json &map, std::string_view key);               // {} when missing
Json readList(const Json &map, std::string_view key);              // [] when missing
QStringList readStringList(const Json &map, std::string_view key); // elements must be text

std::optional<QString> optString(const Json &map, std::string_view key);
std::optional<qint64> optInt(const Json &map, std::string_view key);
std::optional<double> optDouble(const Json &map, std::string_view key);
std::optional<bool> optBool(const Json &map, std::string_view key);

// Lenient forms for fields the server sends loosely: the value's text / integer
// form when it has one, else the default. Never throw.
QString asText(const Json &value);              // "1", "true", "a", "" for null; maps/lists as JSON text
std::optional<qint64> asInt(const Json &value); // 3, "3" -> 3; 3.5, "x" -> nullopt

// Parse text; throws KxException on invalid JSON.
Json parse(const QString &text);
Json parse(const QByteArray &bytes);
QString dump(const Json &value); // compact, key order kept
QByteArray dumpBytes(const Json &value);

} // namespace json
} // namespace kx
