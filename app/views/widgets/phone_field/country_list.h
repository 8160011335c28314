#pragma once
// The countries a phone number can belong to: names and ISO 3166-1 alpha-2
// codes from the iso-codes package, international dial codes from
// libphonenumber, flags as regional-indicator emoji.
#include <QList>
#include <QString>
#include <optional>

namespace kx {

struct Country {
    QString name;
    QString code;     // "CH"
    QString dialCode; // "+41"; "" when the country has none
    QString flag;     // the flag emoji

    bool operator==(const Country &) const = default;
};

class CountryList {
public:
    // The list read once per run (sorted by name); empty when the data file
    // is missing or unreadable.
    static const QList<Country> &all();
    // Parses the iso-codes document; at most kMaxBytes are read.
    static QList<Country> fromIsoCodes(const QByteArray &json);
    static constexpr qint64 kMaxBytes = 1 << 20;

    // The first country whose code equals `code`, ignoring case.
    static std::optional<Country> byCode(const QString &code);
    // "+41" for "CH"; "" for a code libphonenumber does not know.
    static QString dialCodeOf(const QString &code);
    static QString flagOf(const QString &code);
    // Offered first in the picker.
    static const QStringList &favourites(); // "CH", "VN"
};

} // namespace kx
