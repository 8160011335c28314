#include "views/widgets/others/hash_tag_detector.h"

#include <QRegularExpression>

namespace kx {
namespace {

// Letters of a tag or name.
const QString kTagLetters = QStringLiteral(
    "a-zA-Z0-9"
    "\\x{00E1}\\x{00E0}\\x{00E3}\\x{00E2}\\x{00E9}\\x{00EA}\\x{00ED}\\x{00F3}\\x{00F4}\\x{00F5}\\x{00FA}\\x{00FC}"
    "\\x{00E7}"
    "\\x{00C1}\\x{00C0}\\x{00C3}\\x{00C2}\\x{00C9}\\x{00CA}\\x{00CD}\\x{00D3}\\x{00D4}\\x{00D5}\\x{00DA}\\x{00DC}"
    "\\x{00C7}"
    "_\\x{00B7}\\x{30FB}\\x{30FC}"           // underscore, middle dot, katakana middle dot, long vowel mark
    "\\x{FF10}-\\x{FF19}"                    // full-width digits
    "\\x{FF21}-\\x{FF3A}\\x{FF41}-\\x{FF5A}" // full-width Latin letters
    "\\x{3041}-\\x{3096}"                    // hiragana
    "\\x{30A1}-\\x{30FA}"                    // katakana
    "\\x{4E00}-\\x{9FA0}"                    // CJK ideographs, from 一 to 龠
    "\\x{1100}-\\x{11FF}\\x{3130}-\\x{318F}\\x{AC00}-\\x{D7AF}" // Hangul Jamo and syllables
    "\\x{0621}-\\x{064A}"                                       // Arabic letters
    "\\x{0E00}-\\x{0E7F}");                                     // Thai

const QString kUrlChars = QStringLiteral("-a-zA-Z0-9@:%._+~#?&/=");

const QRegularExpression &pattern()
{
    static const QRegularExpression re(QStringLiteral("(?:^|(?<=\\s))[#@][%1]+"
                                                      "|(?:https?://)?(?:www\\.)?[%2]{1,256}\\.[a-z]{2,6}\\b[%2]*")
                                           .arg(kTagLetters, kUrlChars),
                                       QRegularExpression::MultilineOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

QList<DetectedWord> HashTagDetector::detect(const QString &text)
{
    QList<DetectedWord> out;
    auto it = pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0) continue;
        out.append({m.capturedStart(), m.capturedLength(), m.captured()});
    }
    return out;
}

} // namespace kx
