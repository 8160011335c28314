#pragma once
// The names of the Material Icons font's glyphs ("home" -> 0xE88A), read
// from the name list shipped beside the font, keeping only glyphs the
// loaded font draws; and the search over them.
#include <QList>
#include <QString>

namespace kx {

struct IconName {
    QString name;
    char32_t codePoint = 0;
    bool operator==(const IconName &) const = default;
};

class IconNames {
public:
    static constexpr qint64 kMaxBytes = 1 << 20;
    static constexpr int kMaxEntries = 10000;

    // Lines of the form  "name": hex,  ; anything else is skipped.
    static QList<IconName> parse(const QByteArray &text);
    // Every name the Material Icons font draws, read once per run.
    static const QList<IconName> &material();
    // Names holding every word of `query` (spaces match underscores),
    // in list order; all of them for an empty query.
    static QList<IconName> search(const QList<IconName> &names, const QString &query);
};

} // namespace kx
