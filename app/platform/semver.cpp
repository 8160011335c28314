/*
 * Parses, prints and orders semantic versions. parse() matches the whole text against one anchored
 * pattern and splits the dotted parts into lists, which toString() joins again. compare() goes
 * from major to patch and then weighs the pre-release lists one identifier at a time.
 */
#include "platform/semver.h"

#include <QRegularExpression>

namespace kx {

std::optional<SemVer> SemVer::parse(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    SemVer v;
    bool ok1, ok2, ok3;
    v.major = m.captured(1).toInt(&ok1);
    v.minor = m.captured(2).toInt(&ok2);
    v.patch = m.captured(3).toInt(&ok3);
    // The pattern puts no limit on the digits, so a number beyond int, as in 2147483648.0.0, is
    // turned down here.
    if (!ok1 || !ok2 || !ok3) return std::nullopt;
    if (!m.captured(4).isEmpty()) v.preRelease = m.captured(4).split('.');
    if (!m.captured(5).isEmpty()) v.build = m.captured(5).split('.');
    return v;
}

QString SemVer::toString() const
{
    QString s = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (!preRelease.isEmpty()) s += '-' + preRelease.join('.');
    if (!build.isEmpty()) s += '+' + build.join('.');
    return s;
}

static int compareIdentifier(const QString &a, const QString &b)
{
    bool na = false, nb = false;
    const qulonglong ia = a.toULongLong(&na);
    const qulonglong ib = b.toULongLong(&nb);
    // Compared as numbers, beta.9 sorts before beta.10; as texts they would come out the other way
    // round.
    if (na && nb) return ia < ib ? -1 : (ia > ib ? 1 : 0);
    if (na) return -1; // numeric identifiers sort before alphanumeric ones
    if (nb) return 1;
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int SemVer::compare(const SemVer &o) const
{
    if (major != o.major) return major < o.major ? -1 : 1;
    if (minor != o.minor) return minor < o.minor ? -1 : 1;
    if (patch != o.patch) return patch < o.patch ? -1 : 1;
    // A pre-release sorts before the release itself.
    if (preRelease.isEmpty() != o.preRelease.isEmpty()) return preRelease.isEmpty() ? 1 : -1;
    const int n = std::min(preRelease.size(), o.preRelease.size());
    for (int i = 0; i < n; ++i) {
        if (int c = compareIdentifier(preRelease[i], o.preRelease[i])) return c;
    }
    // The shared identifiers are equal here, so the shorter list sorts first: 1.0.0-alpha comes
    // before 1.0.0-alpha.1.
    if (preRelease.size() != o.preRelease.size()) return preRelease.size() < o.preRelease.size() ? -1 : 1;
    return 0;
}

} // namespace kx
