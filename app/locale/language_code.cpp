/*
 * Reduces a locale name to a lower-case language code: trim, cut at the first separator,
 * lower-case, then exchange a retired code through a table built once, on the first call.
 */
#include "locale/language_code.h"

#include <QHash>

#include <algorithm>

namespace kx {

QString languageCodeOf(const QString &locale)
{
    // Deprecated language subtags of the IANA Language Subtag Registry.
    static const QHash<QString, QString> preferred{
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"}, {"adp", "dz"},
        {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"},
        {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"},
        {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"},
        {"kgc", "tdf"}, {"kgh", "kml"}, {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
        {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
        {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"},
        {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"}, {"puz", "pub"},
        {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"}, {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"},
        {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
        {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"},
        {"yuu", "yug"},
    };
    QString code = locale.trimmed();
    // "iw-IL" and "en_US.UTF-8" end at their first separator, leaving "iw" and "en"; without one,
    // `cut` is the end and truncate() keeps the whole text.
    const auto cut = std::find_if(code.cbegin(), code.cend(),
                                  [](QChar c) { return c == u'-' || c == u'_' || c == u'.' || c == u'@'; });
    code.truncate(cut - code.cbegin());
    // Must come before the lookup, since the table's keys are lower case: "IW" would find nothing,
    // "iw" gives "he".
    code = code.toLower();
    // A code without a row comes back as it is, an empty one included. The lookup runs once, so a
    // row has to hold the final code.
    return preferred.value(code, code);
}

} // namespace kx
