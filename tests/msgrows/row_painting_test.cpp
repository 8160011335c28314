// The pieces the message list draws on every scroll: bubbles copied from a
// small rendered one must look as the outlined path does, plain Bodies as
// drawText lays them out, and the flat scroll bar must put its handle where
// the style's slider is.
#include "config/app_theme.h"
#include "views/widgets/message/row_painting.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

namespace kxtest {
namespace {

const QColor kRowPaintingPage(0xF3, 0xF5, 0xF9);

QImage canvas(const QSize &size = QSize(420, 320))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kRowPaintingPage);
    return image;
}

// The largest difference of one channel between two images of one size.
int maxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

TEST(RowPaintingTest, BubblesFromPiecesLookAsTheOutlinedPath)
{
    struct Case {
        QRect bubble;
        QColor fill;
        QPen pen;
        bool square;
        QTransform transform;
    };
    const QPen outline(QColor(0, 0, 0, 20));
    const QPen ticked(QColor(0, 0, 0, 45));
    const Case cases[] = {
        {QRect(10, 10, 120, 48), Qt::white, outline, false, {}},               // others', the smallest height
        {QRect(7, 13, 301, 257), Qt::white, outline, false, {}},               // tall: long straight edges
        {QRect(20, 5, 90, 60), QColor(0xD2, 0xF4, 0xED), Qt::NoPen, true, {}}, // own, no outline
        {QRect(20, 5, 200, 80), QColor(0xD2, 0xF4, 0xED), ticked, true, {}},   // own, ticked
        {QRect(3, 4, 37, 37), Qt::white, outline, false, {}},                  // exactly two corners wide
        {QRect(3, 4, 30, 48), Qt::white, outline, false, {}},                  // narrower: the path
        {QRect(5, 5, 150, 70), Qt::white, outline, false, QTransform::fromTranslate(17, 9)},
        {QRect(5, 5, 150, 70), Qt::white, outline, true, QTransform::fromScale(1.25, 1.25)}, // scaled: the path
    };
    for (const Case &c : cases) {
        QImage pieces = canvas(), path = canvas();
        {
            QPainter p(&pieces);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(c.transform);
            kx::paintBubble(p, c.bubble, c.fill, c.pen, c.square);
        }
        {
            QPainter p(&path);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(c.transform);
            p.setPen(c.pen);
            p.setBrush(c.fill);
            p.drawPath(kx::bubbleOutline(QRectF(c.bubble).adjusted(0.5, 0.5, -0.5, -0.5), c.square));
        }
        // Blending a rendered piece rounds once more: a step at most.
        EXPECT_LE(maxDifference(pieces, path), 2)
            << c.bubble.x() << "," << c.bubble.y() << " " << c.bubble.width() << "x" << c.bubble.height();
    }
}

// The box around what differs from the page colour.
QRect inkOf(const QImage &image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != kRowPaintingPage) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(RowPaintingTest, APlainBodyIsLaidOutAsDrawTextMeasuresItAndDrawnWhole)
{
    QFont font;
    font.setPixelSize(16);
    struct Case {
        QString text;
        bool asDrawText; // drawn pixel for pixel as drawText draws it
    };
    const Case cases[] = {
        {QStringLiteral("hi"), true},
        {QStringLiteral("A sentence long enough to wrap over several lines at this width, and then some more."), true},
        {QStringLiteral("Lines\nof their own\n\nwith a blank one"), true},
        {QStringLiteral("Averyveryverylongwordwithoutanyplacetobreakitthatgoesonandonandon"), true},
        {QStringLiteral("tabs\tbetween\twords\r\nand a return"), true},
        {QStringLiteral("the first of two length variants") + QChar(0x9C) + QStringLiteral("the second"), true},
        {QStringLiteral("  leading and trailing  "), true},
        {QString::fromUtf8("mixed עברית and English in one line that wraps around"), true},
        // Right to left: drawText may break it once more than it measures
        // it and cut its last line off; the body is drawn as measured.
        {QString::fromUtf8("שלום, זו הודעה ארוכה מספיק כדי לעבור לשורה הבאה ברוחב הזה"), false},
    };
    const QFontMetrics lines(font);
    for (const bool italic : {false, true}) {
        font.setItalic(italic);
        for (const Case &c : cases) {
            const int width = 260;
            const kx::PlainBody body(c.text, font, width);
            const QRect expected =
                QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, c.text);
            EXPECT_EQ(body.bounds(), expected) << c.text.toStdString();

            QImage laidOut = canvas();
            {
                QPainter p(&laidOut);
                p.setPen(Qt::black);
                body.draw(p, QPoint(12, 8));
            }
            // All of it inside its bounds, down to the last line.
            const QRect ink = inkOf(laidOut);
            const QRect box = body.bounds().translated(12, 8);
            EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(ink)) << c.text.toStdString();
            EXPECT_GT(ink.bottom(), box.bottom() - lines.height()) << c.text.toStdString();
            if (!c.asDrawText) continue;
            QImage drawn = canvas();
            {
                QPainter p(&drawn);
                p.setPen(Qt::black);
                p.setFont(font);
                p.drawText(expected.translated(12, 8), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, c.text);
            }
            EXPECT_EQ(maxDifference(laidOut, drawn), 0) << c.text.toStdString();
        }
    }
}

// A row planned again keeps its body only when the body would come out the same.
TEST(RowPaintingTest, ABodyIsTakenAgainOnlyForItsTextFontAndWidth)
{
    QFont font;
    font.setPixelSize(16);
    const QString text = QStringLiteral("Meeting moved to 3 pm");
    const kx::PlainBody body(text, font, 260);
    QFont italic = font;
    italic.setItalic(true); // a deleted message
    QFont larger = font;
    larger.setPixelSize(18);
    struct Case {
        const char *name;
        QString text;
        QFont font;
        int width;
        bool same;
    };
    const Case cases[] = {
        {"the same", text, font, 260, true},
        {"edited text", QStringLiteral("Meeting moved to 4 pm"), font, 260, false},
        {"italic", text, italic, 260, false},
        {"another size", text, larger, 260, false},
        {"another width", text, font, 200, false},
    };
    for (const Case &c : cases) EXPECT_EQ(body.isFor(c.text, c.font, c.width), c.same) << c.name;
}

TEST(RowPaintingTest, TheFlatScrollBarDrawsItsHandleWhereTheStylePutsTheSlider)
{
    QScrollBar bar(Qt::Vertical);
    bar.resize(14, 400);
    bar.setRange(0, 1000);
    bar.setPageStep(200);
    const QColor groove(0x30, 0x40, 0x50);
    kx::FlatScrollBar::install(&bar, [&] { return groove; });
    EXPECT_TRUE(bar.testAttribute(Qt::WA_OpaquePaintEvent)); // nothing behind it is painted
    for (const int value : {0, 500, 1000}) {
        bar.setValue(value);
        const QImage shot = bar.grab().toImage();
        QStyleOptionSlider opt;
        opt.initFrom(&bar);
        opt.orientation = Qt::Vertical;
        opt.minimum = bar.minimum();
        opt.maximum = bar.maximum();
        opt.sliderPosition = opt.sliderValue = value;
        opt.pageStep = bar.pageStep();
        opt.singleStep = bar.singleStep();
        const QRect slider = bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar);
        ASSERT_FALSE(slider.isEmpty());
        EXPECT_NE(shot.pixelColor(slider.center()), groove) << value;
        // Outside the slider, away from the arrows at the ends, the groove.
        const int away = slider.center().y() < bar.height() / 2 ? slider.bottom() + 20 : slider.top() - 20;
        EXPECT_EQ(shot.pixelColor(slider.center().x(), away), groove) << value;
        // The whole bar is covered: its left column is the groove's.
        EXPECT_EQ(shot.pixelColor(0, slider.center().y()), groove) << value;
    }
}

} // namespace
} // namespace kxtest
