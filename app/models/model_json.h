#pragma once
// Small JSON helpers shared by the records: the typed reader's strict float
// form, the lenient text forms the server's loose fields need, and writers
// for optional values.
#include "platform/json.h"

#include <QStringList>
#include <optional>

namespace kx::modeljson {

// A floating-point number; an integer (or anything else) is the wrong type.
std::optional<double> optFloat(const Json &map, std::string_view key);
double readFloat(const Json &map, std::string_view key, double def = 0.0);

// Any present value in its text form, lower-cased; `def` when missing or null.
QString lowerText(const Json &map, std::string_view key, const QString &def = {});
// Any value in its text form; the text "null" when missing or null.
QString textOrNull(const Json &map, std::string_view key);

// A list of texts, or nothing when missing or null; a non-list or a non-text
// element is the wrong type.
std::optional<QStringList> optStringList(const Json &map, std::string_view key);
// A map, or nothing when missing or null; anything else is the wrong type.
std::optional<Json> optMap(const Json &map, std::string_view key);

Json toJson(const QString &s);
Json toJson(const std::optional<QString> &s);
Json toJson(const QStringList &list);
Json toJson(const std::optional<QStringList> &list);
Json toJson(const std::optional<qint64> &n);
Json toJson(const std::optional<double> &n);
Json toJson(const std::optional<Json> &n);

QStringList stringList(const Json &array); // elements must be texts

} // namespace kx::modeljson
