#pragma once
#include <QString>

namespace kx {

// The language subtag of a locale name ("vi", "en_US", "iw-IL"), lower-cased,
// with a deprecated subtag replaced by its preferred value ("iw" -> "he",
// "in" -> "id", "ji" -> "yi", "jw" -> "jv", "mo" -> "ro" and the retired
// three-letter codes).
QString languageCodeOf(const QString &locale);

} // namespace kx
