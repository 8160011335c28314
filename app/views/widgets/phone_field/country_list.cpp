/*
 * Builds the table of countries behind the phone field and answers lookups on it. Bytes read from
 * a file go through the JSON parser into one entry per usable record, whose dial code and flag are
 * both computed from its two-letter code, and the result is sorted by name. Malformed input ends
 * in a shorter or empty list instead of an error.
 */
#include "views/widgets/phone_field/country_list.h"

#include "platform/asset_bundle.h"
#include "platform/json.h"
#include "platform/phone_numbers.h"

#include <QCollator>
#include <QFile>
#include <algorithm>

namespace kx {
namespace {

const char *const kCountriesAsset = "assets/iso-codes/iso_3166-1.json";
const char *const kCountriesSystemFile = "/usr/share/iso-codes/json/iso_3166-1.json";

QByteArray readCountriesFile(const QString &path)
{
    // An oversized file is refused whole, since a cut-off JSON document would not parse. The empty
    // result makes all() go on to its second path.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > CountryList::kMaxBytes) return {};
    return f.read(CountryList::kMaxBytes);
}

bool isAlpha2(const QString &code)
{
    // The < 128 tests are needed because isLetter() also accepts letters such as Ä, which would
    // break the offset from 'A' in flagOf.
    return code.size() == 2 && code.at(0).isLetter() && code.at(1).isLetter() && code.at(0).unicode() < 128
           && code.at(1).unicode() < 128;
}

} // namespace

QString CountryList::dialCodeOf(const QString &code)
{
    if (!isAlpha2(code)) return {};
    const int cc = PhoneNumbers::countryCodeForRegion(code.toUpper());
    return cc > 0 ? QStringLiteral("+%1").arg(cc) : QString();
}

QString CountryList::flagOf(const QString &code)
{
    if (!isAlpha2(code)) return {};
    const QString upper = code.toUpper();
    // Each letter's distance from 'A' is added to U+1F1E6, the first regional indicator: "CH" has
    // the offsets 2 and 7 and gives U+1F1E8 U+1F1ED.
    const char32_t cps[2] = {char32_t(0x1F1E6 + (upper.at(0).unicode() - 'A')),
                             char32_t(0x1F1E6 + (upper.at(1).unicode() - 'A'))};
    return QString::fromUcs4(cps, 2);
}

QList<Country> CountryList::fromIsoCodes(const QByteArray &json)
{
    QList<Country> list;
    if (json.isEmpty() || json.size() > kMaxBytes) return list;
    // The final false turns exceptions off: malformed text yields a discarded value, which
    // is_object() then rejects.
    const Json doc = Json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (!doc.is_object()) return list;
    const auto entries = doc.find("3166-1");
    if (entries == doc.end() || !entries->is_array()) return list;
    for (const Json &e : *entries) {
        if (!e.is_object()) continue;
        const auto code = e.find("alpha_2");
        const auto name = e.find("name");
        if (code == e.end() || name == e.end() || !code->is_string() || !name->is_string()) continue;
        Country c;
        c.code = QString::fromStdString(code->get<std::string>()).toUpper();
        if (!isAlpha2(c.code)) continue;
        c.name = QString::fromStdString(name->get<std::string>());
        c.dialCode = dialCodeOf(c.code);
        c.flag = flagOf(c.code);
        list.append(c);
    }
    // A fixed English collation keeps the order independent of the user's locale.
    QCollator collator{QLocale(QLocale::English)};
    std::stable_sort(list.begin(), list.end(),
                     [&](const Country &a, const Country &b) { return collator.compare(a.name, b.name) < 0; });
    return list;
}

const QList<Country> &CountryList::all()
{
    // The initializer runs on the first call only, so an empty result also stays for the rest of
    // the run.
    static const QList<Country> list = [] {
        QByteArray data = readCountriesFile(AssetBundle::path(QString::fromLatin1(kCountriesAsset)));
        if (data.isEmpty()) data = readCountriesFile(QString::fromLatin1(kCountriesSystemFile));
        return fromIsoCodes(data);
    }();
    return list;
}

std::optional<Country> CountryList::byCode(const QString &code)
{
    if (code.isEmpty()) return std::nullopt;
    for (const Country &c : all())
        if (c.code.compare(code, Qt::CaseInsensitive) == 0) return c;
    return std::nullopt;
}

const QStringList &CountryList::favourites()
{
    static const QStringList codes{QStringLiteral("CH"), QStringLiteral("VN")};
    return codes;
}

} // namespace kx
