#pragma once
// Finds hashtags (#word), names (@word) and web addresses in a text. A tag
// or name starts at the start of a line or after white space; its letters
// include accented Latin, full-width, kana, CJK, Hangul, Arabic and Thai.
#include <QList>
#include <QString>

namespace kx {

struct DetectedWord {
    qsizetype start = 0;
    qsizetype length = 0;
    QString text; // as in the text: a tag keeps its # or @
    bool operator==(const DetectedWord &) const = default;
};

class HashTagDetector {
public:
    // In text order, not overlapping.
    static QList<DetectedWord> detect(const QString &text);
};

} // namespace kx
