/*
 * Reads a text list of icon names and code points, keeps those the font can draw, and searches
 * them by words. material() ties the reading steps together and caches the result, while parse()
 * and search() work only on what they are given.
 */
#include "views/widgets/avatar/icon_names.h"

#include "platform/asset_bundle.h"
#include "platform/icon_font.h"

#include <QFile>
#include <QRegularExpression>

namespace kx {
namespace {

const char *const kAsset = "assets/fonts/material-icons-names.scss";
const char *const kSystemFile = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

QByteArray readLimited(const QString &path)
{
    QFile f(path);
    // An oversized file is refused rather than cut short, and looks the same to the caller as a
    // missing one.
    if (!f.open(QIODevice::ReadOnly) || f.size() > IconNames::kMaxBytes) return {};
    return f.read(IconNames::kMaxBytes);
}

} // namespace

QList<IconName> IconNames::parse(const QByteArray &text)
{
    QList<IconName> names;
    if (text.size() > kMaxBytes) return names;
    static const QRegularExpression line(
        QStringLiteral(R"re(^\s*"([a-z0-9_]{1,64})"\s*:\s*([0-9a-fA-F]{2,6})\s*,?\s*$)re"));
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (const QString &l : lines) {
        const auto m = line.match(l);
        if (!m.hasMatch()) continue;
        bool ok = false;
        const uint cp = m.captured(2).toUInt(&ok, 16);
        // Six hex digits can reach 0xFFFFFF, beyond the last Unicode code point, so the range is
        // checked after the pattern has matched.
        if (!ok || cp == 0 || cp > 0x10FFFF) continue;
        names.append({m.captured(1), char32_t(cp)});
        if (names.size() >= kMaxEntries) break;
    }
    return names;
}

const QList<IconName> &IconNames::material()
{
    // Built on the first call and kept for the whole run, even when it comes out empty. The system
    // file is tried only if the asset gave no bytes, not if it held no usable lines.
    static const QList<IconName> names = [] {
        QByteArray text = readLimited(AssetBundle::path(QString::fromLatin1(kAsset)));
        if (text.isEmpty()) text = readLimited(QString::fromLatin1(kSystemFile));
        QList<IconName> drawn;
        for (const IconName &n : parse(text))
            if (IconFont::hasGlyph({n.codePoint, IconFamily::Material})) drawn.append(n);
        return drawn;
    }();
    return names;
}

QList<IconName> IconNames::search(const QList<IconName> &names, const QString &query)
{
    // Parsed names are lower case, hence the lowered query. "Arrow back" becomes "arrow" and
    // "back", which both occur in "arrow_back"; the words may match in any order and inside longer
    // words.
    const QStringList words =
        query.trimmed().toLower().split(QRegularExpression(QStringLiteral("[\\s_]+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return names;
    QList<IconName> found;
    for (const IconName &n : names) {
        bool all = true;
        for (const QString &w : words)
            if (!n.name.contains(w)) {
                all = false;
                break;
            }
        if (all) found.append(n);
    }
    return found;
}

} // namespace kx
