#pragma once
// Semantic version (SemVer 2.0.0): major.minor.patch[-pre.release][+build].
#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

struct SemVer {
    int major = 0, minor = 0, patch = 0;
    QStringList preRelease; // dot-separated identifiers
    QStringList build;      // ignored for precedence

    // Nothing for text that is not a version.
    static std::optional<SemVer> parse(const QString &text);
    QString toString() const;

    // Precedence: <0, 0, >0. Build metadata does not count.
    int compare(const SemVer &other) const;
    bool operator<(const SemVer &o) const { return compare(o) < 0; }
    bool operator>(const SemVer &o) const { return compare(o) > 0; }
    bool operator<=(const SemVer &o) const { return compare(o) <= 0; }
    bool operator>=(const SemVer &o) const { return compare(o) >= 0; }
    // Same precedence (build metadata ignored).
    bool operator==(const SemVer &o) const { return compare(o) == 0; }
};

} // namespace kx
