// Previews of a long message (the chat row's last-message lines, a
// conversation tile's line) look at no more of the text than they show: the
// lines of a body of megabytes are those of a prefix of it, cut with an
// ellipsis; a message too long to take says so.
#include "models/conversation_model.h"
#include "models/message_model.h"
#include "platform/input_limits.h"
#include "views/paint/painters.h"
#include "views/widgets/message/last_message.h"

#include <QFont>
#include <QFontMetrics>
#include "test_util.h"

#include <gtest/gtest.h>

namespace kxtest {
namespace {

using kx::Json;

QString bracketKey(const QString &key) { return QStringLiteral("[") + key + QLatin1Char(']'); }

QFont previewFont()
{
    QFont f;
    f.setPixelSize(13);
    return f;
}

struct Body {
    const char *name;
    QString unit; // repeated to the size asked
};

const Body kBodies[] = {
    {"words", QStringLiteral("the quick brown fox jumps over the lazy dog ")},
    {"one unbroken word", QStringLiteral("x")},
    {"short lines", QStringLiteral("line\n")},
    {"wide characters", QString::fromUtf8("漢字かな交じり文")},
    {"surrogate pairs", QString::fromUtf8("𝐀𝐁")},
};

TEST(LongPreview, LinesOfAHugeBodyAreThoseOfItsPrefixCutWithAnEllipsis)
{
    const QFont font = previewFont();
    for (const Body &b : kBodies) {
        const QString huge = repeated(b.unit, 6 * 1024 * 1024);
        for (const int width : {120, 360, 900}) {
            for (const int maxLines : {1, 2}) {
                SCOPED_TRACE(std::string(b.name) + " at " + std::to_string(width) + " in " + std::to_string(maxLines));
                const QStringList lines = kx::paint::wrapLines(huge, font, width, maxLines);
                // As for a prefix a little longer than the lines can hold.
                for (const qsizetype prefix : {qsizetype(8192), qsizetype(256 * 1024)})
                    EXPECT_EQ(kx::paint::wrapLines(huge.left(prefix), font, width, maxLines), lines) << prefix;
                ASSERT_EQ(lines.size(), maxLines);
                EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
                for (const QString &line : lines)
                    EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), width) << line.toStdString();
                // The start of the text shows first (an elided line has its
                // white space runs as one space).
                const QString start = huge.left(8192).simplified();
                const QString first = lines.front().endsWith(QChar(0x2026)) ? lines.front().chopped(1) : lines.front();
                EXPECT_FALSE(first.isEmpty());
                EXPECT_TRUE(start.startsWith(first.simplified())) << first.toStdString();

                const QString line = kx::paint::elideLine(huge, font, width);
                EXPECT_EQ(kx::paint::elideLine(huge.left(8192), font, width), line);
                EXPECT_TRUE(line.endsWith(QChar(0x2026))) << line.toStdString();
                EXPECT_TRUE(huge.startsWith(line.chopped(1))) << line.toStdString();
                EXPECT_FALSE(line.chopped(1).isEmpty());
            }
        }
    }
}

TEST(LongPreview, AShortTextIsShownWholeAsBefore)
{
    const QFont font = previewFont();
    EXPECT_EQ(kx::paint::wrapLines(QStringLiteral("See you\nat noon"), font, 360, 2),
              (QStringList{QStringLiteral("See you"), QStringLiteral("at noon")}));
    EXPECT_EQ(kx::paint::elideLine(QStringLiteral("See you at noon"), font, 360), QStringLiteral("See you at noon"));
    // Exactly what the lines hold is not cut.
    const QString fits = repeated(QStringLiteral("i"), kx::paint::previewChars(40, 1));
    EXPECT_FALSE(kx::paint::shortened(fits, kx::paint::previewChars(40, 1)).endsWith(QChar(0x2026)));
    EXPECT_TRUE(kx::paint::shortened(fits + QLatin1Char('i'), kx::paint::previewChars(40, 1)).endsWith(QChar(0x2026)));
}

TEST(LongPreview, APlanKeepsTheStartOfAHugeBodyAndSaysWhenAMessageWasTooLong)
{
    // The largest Body taken (one byte a character).
    const QString huge = repeated(QStringLiteral("lorem ipsum "), kx::limits::kMessageTextMaxBytes - 8);
    const std::string over(size_t(kx::limits::kMessageTextMaxBytes) + 1, 'z');
    const std::string filesKind = kx::MessageKinds::TypeFiles.data();
    struct Case {
        const char *name;
        Json map;
        QString text;
    };
    const QString start = huge.left(kx::LastMessagePlan::kMaxChars) + QChar(0x2026);
    const Case cases[] = {
        {"a body of megabytes", {{"Body", kx::ss(huge)}}, start},
        {"after white space", {{"Body", kx::ss(QStringLiteral("  \n ") + huge)}}, start},
        {"a description of megabytes", {{"Body", "b"}, {"Description", kx::ss(huge)}}, start},
        {"a files message's body alone", {{"TypeID", filesKind}, {"Body", kx::ss(huge)}}, start},
        {"a body over the limit", {{"Body", over}}, QStringLiteral("[Message too long]")},
        {"a description over the limit", {{"Body", "b"}, {"Description", over}}, QStringLiteral("[Message too long]")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json map = c.map;
        map["ConversationID"] = "c1";
        map["SenderID"] = "bob";
        const kx::MessageModelPtr m = kx::MessageModel::fromJson(map);
        const kx::LastMessagePlan p = kx::LastMessage::plan(m.get(), {}, bracketKey);
        EXPECT_EQ(p.text, c.text);

        kx::ConversationModel conversation(QStringLiteral("c1"));
        conversation.lastMessage = m;
        EXPECT_EQ(kx::ConversationTile::lastMessageLine(conversation, QStringLiteral("me"), {}, bracketKey),
                  c.text == start ? kx::paint::shortened(m->getMessageDescription(), kx::LastMessagePlan::kMaxChars)
                                  : c.text);
    }
}

} // namespace
} // namespace kxtest
