// A long Body in the painted chat rows: laid out a piece at a time (a
// screenful of lines at most), the start of the text shown as a short
// message with the same words would show it, the rest a "Show more" away;
// a message whose text was too long to take says so.
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/input_limits.h"
#include "screenshots.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/message/row_painting.h"

#include <QCoroTask>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <cmath>
#include "test_util.h"

#include <gtest/gtest.h>

namespace kxtest {
namespace {

using kx::Json;
using kx::PlainBody;

QString numberedLines(int count)
{
    QString out;
    for (int i = 1; i <= count; ++i) out += QStringLiteral("line %1\n").arg(i);
    out.chop(1);
    return out;
}

QFont bodyFont()
{
    QFont f;
    f.setPixelSize(16);
    return f;
}

// A line's height as `unit` is drawn: the font's own, or taller where a
// fallback font draws its characters (CJK, for one).
int lineHeightOf(const QString &unit, const QFont &font)
{
    QTextLayout layout(unit.trimmed().isEmpty() ? QStringLiteral("x") : unit.trimmed(), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return std::max(QFontMetrics(font).lineSpacing(), int(std::ceil(line.height())));
}

QImage drawn(const PlainBody &body, int height)
{
    QImage image(QSize(300, height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    body.draw(p, QPoint(4, 4));
    return image;
}

TEST(LongBody, AHugeBodyIsLaidOutAPieceAtATimeAsItsPrefixWouldBe)
{
    const QFont font = bodyFont();
    const int width = 260;
    struct Body {
        const char *name;
        QString unit;
    };
    const Body bodies[] = {
        {"words", QStringLiteral("the quick brown fox jumps over the lazy dog ")},
        {"one unbroken word", QStringLiteral("x")},
        {"short lines", QStringLiteral("line\n")},
        {"empty lines", QStringLiteral("\n")},
        {"wide characters", QString::fromUtf8("漢字かな交じり文")},
        {"surrogate pairs", QString::fromUtf8("𝐀𝐁 ")},
    };
    for (const qsizetype size : {qsizetype(64 * 1024), qsizetype(5 * 1024 * 1024)}) {
        for (const Body &b : bodies) {
            SCOPED_TRACE(std::string(b.name) + " of " + std::to_string(size));
            const int lineHeight = lineHeightOf(b.unit, font);
            const QString text = repeated(b.unit, size);
            const PlainBody body(text, font, width);
            ASSERT_EQ(body.pieces(), 1);
            EXPECT_TRUE(body.more());
            const QString piece = body.pieceText(0);
            EXPECT_FALSE(piece.isEmpty());
            EXPECT_LE(piece.size(), PlainBody::kPieceChars);
            EXPECT_TRUE(text.startsWith(piece));
            EXPECT_FALSE(piece.back().isHighSurrogate());
            // A screenful at most, and just as the prefix alone is laid out.
            EXPECT_LE(body.bounds().height(), PlainBody::kPieceLines * lineHeight);
            const PlainBody prefix(piece, font, width);
            EXPECT_FALSE(prefix.more());
            // (A text's last space may count towards its last line's width.)
            EXPECT_EQ(body.bounds().height(), prefix.bounds().height());
            EXPECT_NEAR(body.bounds().width(), prefix.bounds().width(), QFontMetrics(font).horizontalAdvance(u' '));
            EXPECT_EQ(drawn(body, body.bounds().height() + 8), drawn(prefix, body.bounds().height() + 8));
        }
    }
}

TEST(LongBody, PiecesFollowOnAsOneLayoutOfTheirText)
{
    const QFont font = bodyFont();
    // Lines wrapped at the width, and lines of their own.
    const QString words = repeated(QStringLiteral("pieces follow on where the last line ended, "), 12000);
    for (const QString &text : {words, numberedLines(200)}) {
        const PlainBody first(text, font, 260);
        const PlainBody three(text, font, 260, 3, &first);
        ASSERT_EQ(three.pieces(), 3);
        EXPECT_EQ(three.pieceRect(0), first.pieceRect(0));
        QString shown;
        for (int i = 0; i < 3; ++i) shown += three.pieceText(i);
        const PlainBody whole(shown, font, 260, 3);
        EXPECT_FALSE(whole.more());
        EXPECT_EQ(three.bounds(), whole.bounds());
        EXPECT_EQ(drawn(three, whole.bounds().height() + 8), drawn(whole, whole.bounds().height() + 8));
    }
    // Asked for more pieces than there are: all of it, nothing more to show.
    const QString lines = numberedLines(2 * PlainBody::kPieceLines + PlainBody::kPieceLines / 2);
    const PlainBody all(lines, font, 260, 10);
    EXPECT_EQ(all.pieces(), 3);
    EXPECT_FALSE(all.more());
    EXPECT_EQ(all.bounds(), PlainBody(lines, font, 260, 3).bounds());
    EXPECT_TRUE(PlainBody(lines, font, 260, 2).more());
}

class LongBodyRowsTest : public ::testing::Test {
protected:
    void SetUp() override { kx::Data::setUser(kx::ObjectModel::empty(QStringLiteral("me"))); }
    void TearDown() override
    {
        kx::KxLocalization::setCurrent(nullptr);
        kx::Data::reset();
    }

    static kx::MessageModelPtr message(const std::string &id, const Json &body)
    {
        return kx::MessageModel::fromJson({{"MessageID", id},
                                           {"UUID", id},
                                           {"Type", "Chat"},
                                           {"ConversationID", "c-1"},
                                           {"SenderID", "other"},
                                           {"UnixTime", 1700000000000LL},
                                           {"Body", body}});
    }

    // A list of one message, shown.
    struct Shown {
        std::unique_ptr<kx::MessageListModel> model;
        std::unique_ptr<kx::ChatMessageList> view;
        QStyleOptionViewItem option() const
        {
            QStyleOptionViewItem o;
            o.rect = view->visualRect(model->index(0));
            o.widget = view.get();
            return o;
        }
        QRect row() const { return view->visualRect(model->index(0)); }
        QRect more() const { return view->rowDelegate()->moreRect(option(), model->index(0)); }
    };
    static Shown show(const kx::MessageModelPtr &m)
    {
        Shown s{std::make_unique<kx::MessageListModel>(QStringLiteral("c-1")), nullptr};
        s.model->upsert(m);
        s.view = std::make_unique<kx::ChatMessageList>(s.model.get());
        s.view->resize(640, 900);
        s.view->show();
        QCoreApplication::processEvents();
        s.view->scrollToTop();
        QCoreApplication::processEvents();
        return s;
    }
};

TEST_F(LongBodyRowsTest, ARowOfAHugeBodyIsTheRowOfItsStart)
{
    // The largest Body taken, in words that wrap.
    const QString huge =
        repeated(QStringLiteral("a message that goes on and on "), qsizetype(kx::limits::kMessageTextMaxBytes));
    const Shown big = show(message("m", huge.toStdString()));
    const QRect more = big.more();
    ASSERT_FALSE(more.isNull());
    EXPECT_TRUE(big.row().contains(more));
    const int lineHeight = QFontMetrics(bodyFont()).lineSpacing();
    EXPECT_LE(big.row().height(), (PlainBody::kPieceLines + 6) * lineHeight);
    ASSERT_TRUE(screenshotThemes(big.view.get(), QStringLiteral("chat_long_body")));

    // Pixel for pixel the row of a message of its first characters (more
    // than a piece holds): the start of the text, as laid out alone.
    const Shown start = show(message("m", huge.left(PlainBody::kPieceChars).toStdString()));
    ASSERT_EQ(start.row(), big.row());
    EXPECT_EQ(start.more(), more);
    EXPECT_EQ(start.view->viewport()->grab().toImage(), big.view->viewport()->grab().toImage());
}

TEST_F(LongBodyRowsTest, ShowMoreShowsAPieceMoreUntilTheWholeBody)
{
    constexpr int kLines = PlainBody::kPieceLines;
    const Shown rows = show(message("m", numberedLines(2 * kLines + kLines / 2).toStdString()));
    const int lineHeight = QFontMetrics(bodyFont()).lineSpacing();
    const int first = rows.row().height();
    std::vector<int> heights{first};
    for (int tap = 0; tap < 2; ++tap) {
        const QRect more = rows.more();
        ASSERT_FALSE(more.isNull()) << tap;
        QTest::mouseClick(rows.view->viewport(), Qt::LeftButton, {}, more.center());
        rows.view->doItemsLayout();
        QCoreApplication::processEvents();
        heights.push_back(rows.row().height());
    }
    // A piece's lines, as many again, then the last half piece and no "Show more".
    EXPECT_GE(heights[1] - heights[0], (kLines - 2) * lineHeight);
    EXPECT_GE(heights[2] - heights[1], (kLines / 2 - 2) * lineHeight);
    EXPECT_LT(heights[2] - heights[1], (kLines / 2 + 2) * lineHeight);
    EXPECT_TRUE(rows.more().isNull());
    // Kept as shown when the row is laid out again (a theme change).
    rows.view->rowDelegate()->invalidateAll();
    rows.view->doItemsLayout();
    EXPECT_EQ(rows.row().height(), heights[2]);
    ASSERT_TRUE(screenshotThemes(rows.view.get(), QStringLiteral("chat_long_body_shown")));
}

TEST_F(LongBodyRowsTest, AMessageTooLongToTakeSaysSo)
{
    kx::KxLocalization::setCurrent(QCoro::waitFor(kx::KxLocalizationDelegate::load("en")));
    const QString shown = kx::KxLocalization::current()->translate(QString::fromLatin1(kx::kTooLongText));
    EXPECT_EQ(shown, QStringLiteral("This message is too long to show."));

    const std::string over(size_t(kx::limits::kMessageTextMaxBytes) + 1, 'z');
    const kx::MessageModelPtr m = message("m", over);
    ASSERT_TRUE(m->tooLong);
    EXPECT_EQ(kx::displayBodyText(*m, [](const QString &key) { return QStringLiteral("<%1>").arg(key); }),
              QStringLiteral("<Message too long>"));
    // One line, as the row of a short message.
    const Shown rows = show(m);
    EXPECT_TRUE(rows.more().isNull());
    EXPECT_EQ(rows.row().height(), show(message("m", "short")).row().height());
    ASSERT_TRUE(screenshotThemes(rows.view.get(), QStringLiteral("chat_too_long")));
}

} // namespace
} // namespace kxtest
