// The tile-title editor: the style rules as tables, the page driven by
// clicks on its tools, and the title record it turns into.
#include "ui_fixture.h"

#include "platform/json.h"
#include "models/tile_title.h"
#include "platform/dialogs.h"
#include "screenshots.h"
#include "views/widgets/text_editor/text_editor.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace kx;

namespace {
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);
// Written as alpha, red, green, blue. As a decimal number it is 4294813663, the value the written
// title record holds further down.
const QColor kPink = QColor::fromRgba(0xffFDA7DF);
// Transparent has the red, green and blue of black with alpha 0. Comparing by rgba() keeps "no
// background" apart from a black one.
const QColor kTextEditorNone(Qt::transparent);

// A regular upright style at size 16, so that the cases differ by colour alone.
TextStyle styleOf(QColor colour) { return TextStyle{colour, 16.0, 400, false}; }
} // namespace

// When text and background would end up in the same colour, the one just set wins and the other
// gives way. A new text colour moves the background: to black for white, to white for pink. A new
// background moves the text: to white for black, and to black for white or pink.
TEST(TextStyleRules, TheColourSwapTable)
{
    struct Case {
        const char *name;
        QColor text;
        QColor background;
        // Each row fills one of these two optionals, which decides the rule that runs.
        std::optional<QColor> newText;       // the tool bar reports a style with this colour
        std::optional<QColor> newBackground; // or this background
        QColor textAfter;
        QColor backgroundAfter;
    };
    const Case cases[] = {
        {"white text on a white background turns it black", kPink, kWhite, kWhite, {}, kWhite, kBlack},
        {"pink text on pink turns it white", kWhite, kPink, kPink, {}, kPink, kWhite},
        {"a white background under white text turns the text black",
         kWhite,
         kTextEditorNone,
         {},
         kWhite,
         kBlack,
         kWhite},
        {"a black background under black text turns the text white",
         kBlack,
         kTextEditorNone,
         {},
         kBlack,
         kWhite,
         kBlack},
        {"a pink background under pink text turns the text black", kPink, kTextEditorNone, {}, kPink, kBlack, kPink},
        {"no background leaves the text", kWhite, kBlack, {}, kTextEditorNone, kWhite, kTextEditorNone},
        {"different colours stay", kPink, kBlack, kWhite, {}, kWhite, kBlack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextEditorValue v;
        v.style = styleOf(c.text);
        // Set directly, not through applyBackground, so that the starting pair is exactly what the
        // row says.
        v.background = c.background;
        if (c.newText) TextStyleRules::applyStyle(v, styleOf(*c.newText));
        if (c.newBackground) TextStyleRules::applyBackground(v, *c.newBackground);
        EXPECT_EQ(v.style.color->rgba(), c.textAfter.rgba());
        EXPECT_EQ(v.background.rgba(), c.backgroundAfter.rgba());
        // The swap keeps size, weight and slant.
        EXPECT_EQ(v.style.fontSize, 16.0);
    }
    // A style without a colour is left alone.
    TextEditorValue colourless;
    colourless.style = TextStyle{std::nullopt, 20.0, 700, true};
    // With no text colour there is nothing to compare the background with, and the rule must not
    // fill one in.
    TextStyleRules::applyBackground(colourless, kBlack);
    EXPECT_FALSE(colourless.style.color.has_value());
    EXPECT_EQ(colourless.style.weight, 700);
}

TEST(TextStyleRules, SizesTogglesAndPlacements)
{
    EXPECT_EQ(TextStyleRules::sizeOfStep(0), 12.0);
    EXPECT_EQ(TextStyleRules::sizeOfStep(50), 50.0);
    // The steps from 0 to 50 spread evenly over the sizes from 12 to 50, so one step is 38 / 50 =
    // 0.76. Step 5 gives 12 + 5 * 0.76 = 15.8.
    EXPECT_NEAR(TextStyleRules::sizeOfStep(1), 12.76, 1e-9);
    EXPECT_NEAR(TextStyleRules::sizeOfStep(5), 15.8, 1e-9);
    // (16 - 12) / 0.76 is about 5.26 and becomes 5. Going back gives 15.8 and not 16, so a size
    // does not survive the trip through a step unchanged.
    EXPECT_EQ(TextStyleRules::stepOfSize(16), 5);
    EXPECT_EQ(TextStyleRules::palette().size(), 20);

    const TextStyle plain;
    EXPECT_EQ(TextStyleRules::toggleBold(plain).weight, 700);
    // Toggling twice returns to 400, so bold is a switch between two weights.
    EXPECT_EQ(TextStyleRules::toggleBold(TextStyleRules::toggleBold(plain)).weight, 400);
    EXPECT_EQ(TextStyleRules::toggleItalic(plain).italic, true);
    EXPECT_EQ(TextStyleRules::toggleItalic(TextStyleRules::toggleItalic(plain)).italic, false);

    // The position gives the vertical part (0 top, 1 centre, 2 bottom) and the text alignment the
    // horizontal one. Justified text has no side of its own and is placed at the left.
    struct Case {
        int position;
        Qt::Alignment textAlign;
        Qt::Alignment placement;
    };
    const Case cases[] = {
        {2, Qt::AlignRight, Qt::AlignBottom | Qt::AlignRight},
        {0, Qt::AlignJustify, Qt::AlignTop | Qt::AlignLeft},
        {1, Qt::AlignHCenter, Qt::AlignVCenter | Qt::AlignHCenter},
        {1, Qt::AlignLeft, Qt::AlignVCenter | Qt::AlignLeft},
        {0, Qt::AlignRight, Qt::AlignTop | Qt::AlignRight},
    };
    for (const Case &c : cases) EXPECT_EQ(TextStyleRules::placementFor(c.position, c.textAlign), c.placement);
    // The way back reads the vertical part alone: AlignCenter holds AlignVCenter and gives 1,
    // whatever the horizontal part is.
    EXPECT_EQ(TextStyleRules::positionOf(Qt::AlignCenter), 1);
    EXPECT_EQ(TextStyleRules::positionOf(Qt::AlignTop | Qt::AlignRight), 0);
    EXPECT_EQ(TextStyleRules::positionOf(Qt::AlignBottom | Qt::AlignHCenter), 2);
}

// Reads records of two shapes, one with "Title" and one with "Text" and "Style", and writes the
// second from an editor value.
TEST(TileTitle, ReadAndWrite)
{
    // A record with just "Title" gets its text from there, sits at the bottom left, has a
    // transparent background and carries no style.
    const TileTitle old = TileTitle::fromJson(Json{{"Title", "Hello"}});
    EXPECT_EQ(old.text, "Hello");
    EXPECT_EQ(*old.alignment, Qt::AlignBottom | Qt::AlignLeft);
    EXPECT_FALSE(old.style.has_value());
    EXPECT_EQ(old.backgroundColor->alpha(), 0);

    // An empty "Style" object is not the same as a missing one: it yields a style filled with
    // defaults, namely size 16, weight 400, upright and white.
    const TileTitle styled =
        TileTitle::fromJson(Json{{"Text", "A"}, {"Style", Json::object()}, {"TextAlign", "Alignment.center"}});
    EXPECT_EQ(styled.style->fontSize, 16.0);
    EXPECT_EQ(styled.style->weight, 400);
    EXPECT_EQ(styled.style->italic, false);
    EXPECT_EQ(*styled.style->color, kWhite);
    EXPECT_EQ(*styled.alignment, Qt::AlignCenter);
    // A "FontStyle" of 2 reads as upright, while italic is written as 1 below.
    EXPECT_EQ(TileTitle::fromJson(Json{{"Style", {{"FontStyle", 2}}}}).style->italic, false);
    // A value of the wrong type raises an error and does not fall back to the default size.
    EXPECT_THROW(TileTitle::fromJson(Json{{"Style", {{"FontSize", "big"}}}}), KxException);

    TextEditorValue v;
    v.text = "Hi";
    v.style = TextStyle{kPink, 20.0, 700, true};
    v.textAlign = Qt::AlignRight; // not kept
    v.background = kBlack;
    v.placement = Qt::AlignTop | Qt::AlignRight;
    // Compared as text, so the order of the keys and the form of the numbers count too.
    // "TextAlign" carries the placement (top right), weight 700 becomes 1, and the colours are
    // unsigned numbers with alpha first: opaque black is 0xFF000000 = 4278190080.
    EXPECT_EQ(
        json::dump(TileTitle::fromEditor(v).toJson()),
        R"({"Text":"Hi","TextAlign":"Alignment.topRight","Style":{"FontSize":20.0,"FontStyle":1,"FontWeight":1,"Color":4294813663},"BackgroundColor":4278190080})");
}

// Shows the editor as a dialog on the current page and records both ways out: the values it
// reports and the result the dialog closes with.
class TextEditorTest : public UiTest {
protected:
    TextEditor *open(const TextEditorValue &value)
    {
        auto *editor = new TextEditor(value);
        // The editor just reports its value. The host closes the dialog and passes the value on as
        // the result, so a confirmed edit reaches both results and closedWith.
        QObject::connect(editor, &TextEditor::done, [this, editor](const TextEditorValue &v) {
            results << v;
            closeDialog(editor, QVariant::fromValue(v));
        });
        DialogOptions options;
        options.fullWidth = true;
        options.barrierDismissible = false;
        spawn(window.get(), showDialog(navigator->currentPage(), editor, options),
              [this](QVariant v) { closedWith = v; });
        // Lets the dialog come up before a test clicks in it.
        QCoreApplication::processEvents();
        return editor;
    }
    QToolButton *tool(TextEditor *e, int i) { return e->toolBar()->toolButton(i); }
    template <typename T = QWidget>
    T *panelChild(TextEditor *e, const char *name)
    {
        // Searches the panel of the tool in use, so a test has to click the tool before it asks
        // for a control of that tool.
        return e->toolBar()->toolPanel()->findChild<T *>(name);
    }
    QList<TextEditorValue> results;
    // Empty while the dialog is open. Leaving by the back button puts an invalid QVariant in it.
    std::optional<QVariant> closedWith;
};

TEST_F(TextEditorTest, UnchangedConfirmHandsBackWhatItGot)
{
    TextEditorValue given;
    given.text = "Title";
    given.style = styleOf(kWhite);
    given.background = kPink;
    given.textAlign = Qt::AlignRight; // the page opens left-aligned
    given.placement = Qt::AlignCenter;
    auto *editor = open(given);
    EXPECT_EQ(editor->toolBar()->toolIndex(), TextStyleEditor::TextColor);
    click(editor->confirmButton());
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].text, "Title");
    EXPECT_EQ(results[0].style, given.style);
    // The alignment given was right: the editor starts from left and reports that, while the
    // placement comes back as it was handed in.
    EXPECT_EQ(results[0].textAlign, Qt::AlignLeft);
    EXPECT_EQ(results[0].background, kPink);
    EXPECT_EQ(results[0].placement, Qt::AlignCenter);
    QTRY_VERIFY(closedWith.has_value());
    EXPECT_TRUE(closedWith->isValid());
}

// One long session on a single editor. Every step builds on the colours and style left by the one
// before, so moving a step changes what the later ones should see.
TEST_F(TextEditorTest, ToolsChangeTheTitle)
{
    TextEditorValue given;
    given.text = "Tile";
    given.style = styleOf(kWhite);
    given.background = kTextEditorNone;
    auto *editor = open(given);
    editor->textField()->clear();
    QTest::keyClicks(editor->textField(), "Opening hours");

    // Bold twice is back at 400; italic once.
    click(tool(editor, TextStyleEditor::Bold));
    EXPECT_EQ(editor->value().style.weight, 700);
    click(tool(editor, TextStyleEditor::Bold));
    EXPECT_EQ(editor->value().style.weight, 400);
    click(tool(editor, TextStyleEditor::Italic));
    EXPECT_EQ(editor->value().style.italic, true);

    // A white background under white text: the text turns black.
    click(tool(editor, TextStyleEditor::Background));
    // The first swatch is the white one, as the next check shows.
    click(panelChild(editor, "kxSwatch1"));
    EXPECT_EQ(editor->value().background, kWhite);
    EXPECT_EQ(*editor->value().style.color, kBlack);
    // The bar kept its own (white) style: the next bar change reports white,
    // which meets the white background, so the background swaps to black.
    click(tool(editor, TextStyleEditor::Size));
    auto *slider = panelChild<QSlider>(editor, "kxFontSizeSlider");
    ASSERT_NE(slider, nullptr);
    // Size 16 shows as step 5, but the value keeps 16 until the slider moves.
    EXPECT_EQ(slider->value(), 5); // 16
    // The slider counts steps, not sizes. At the last step, 50, the two numbers happen to be the
    // same.
    slider->setValue(50);
    EXPECT_EQ(editor->value().style.fontSize, 50.0);
    EXPECT_EQ(*editor->value().style.color, kWhite);
    EXPECT_EQ(editor->value().background, kBlack);

    // "No background" leaves the text colour.
    click(tool(editor, TextStyleEditor::Background));
    click(panelChild<QPushButton>(editor, "kxNoBackground"));
    EXPECT_EQ(editor->value().background.alpha(), 0);
    EXPECT_EQ(*editor->value().style.color, kWhite);
    // Pink text.
    click(tool(editor, TextStyleEditor::TextColor));
    click(panelChild(editor, "kxSwatch3"));
    // With no background the new colour meets nothing equal, so no swap takes place.
    EXPECT_EQ(*editor->value().style.color, kPink);

    // Right, then bottom: bottom right.
    click(tool(editor, TextStyleEditor::Alignment));
    click(panelChild<QToolButton>(editor, "kxAlignRight"));
    click(panelChild<QToolButton>(editor, "kxPosBottom"));
    EXPECT_EQ(editor->value().textAlign, Qt::AlignRight);
    // The two buttons set separate halves: the first the horizontal side, the second the vertical
    // one.
    EXPECT_EQ(editor->value().placement, Qt::AlignBottom | Qt::AlignRight);
    click(panelChild<QToolButton>(editor, "kxAlignJustify"));
    click(panelChild<QToolButton>(editor, "kxPosTop"));
    // Justified stays the text alignment but counts as left for the placement, hence top left.
    EXPECT_EQ(editor->value().placement, Qt::AlignTop | Qt::AlignLeft);
    click(panelChild<QToolButton>(editor, "kxAlignCenter"));
    click(panelChild<QToolButton>(editor, "kxPosCenter"));
    EXPECT_EQ(editor->value().placement, Qt::AlignCenter);
    for (const char *theme : {"Light", "Dark"}) {
        AppTheme::apply(AppTheme::getThemeData(theme));
        QCoreApplication::processEvents();
        kxtest::screenshot(window.get(), QStringLiteral("text-editor"));
    }
    AppTheme::reset();
    // Reopening the alignment tool marks the centre position.
    click(tool(editor, TextStyleEditor::TextColor));
    click(tool(editor, TextStyleEditor::Alignment));
    EXPECT_EQ(editor->toolBar()->toolPanel()->findChild<QToolButton *>("kxPosCenter")->property("active"), true);

    click(editor->confirmButton());
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].text, "Opening hours");
    // The size and slant set early on are still there after the later colour, alignment and theme
    // changes.
    EXPECT_EQ(results[0].style.fontSize, 50.0);
    EXPECT_EQ(results[0].style.italic, true);
}

// Going back closes the dialog by itself, without the done signal, so a caller can tell it from a
// confirm by the invalid result.
TEST_F(TextEditorTest, BackClosesWithoutAResult)
{
    auto *editor = open(TextEditorValue{});
    click(editor->backButton());
    QTRY_VERIFY(closedWith.has_value());
    EXPECT_FALSE(closedWith->isValid());
    EXPECT_TRUE(results.isEmpty());
}
