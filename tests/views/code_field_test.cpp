/*
 * Checks digit entry in a row of boxes on two levels. Table cases replay steps on a bare
 * OtpCodeModel and compare boxes, focus and the codes reported; then key events drive an
 * OTPTextField in a window. The widget exposes its model through model(), so both levels are
 * judged by the same state. A full code arrives through the completed signal, and cleanOTPView()
 * followed by focusNodeBehavior(0) makes the field ready for another try.
 */
#include "codes_fixture.h"
#include "views/widgets/code_field/otp_code_model.h"
#include "views/widgets/code_field/otp_text_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace kx;

namespace {

// One step a person takes in a box.
struct Step {
    // Type and Paste use box and text, Backspace and Focus just the box, Clean neither. Boxes
    // count from 0.
    enum Kind { Type, Paste, Backspace, Focus, Clean };
    // Not explicit, so that the tables can write a step as a plain brace list such as {S::Clean}.
    Step(Kind k, int b = 0, QString t = {})
        : kind(k)
        , box(b)
        , text(std::move(t))
    {}
    Kind kind;
    int box;
    QString text;
};

struct CodeCase {
    const char *name;
    int length;
    std::vector<Step> steps;
    QStringList boxes;       // after the steps
    int focus;               // OtpCodeModel::kNoFocus for none
    QStringList completions; // codes reported, in order
};

const int kNone = OtpCodeModel::kNoFocus;

TEST(OtpCodeModel, TypingPastingAndDeleting)
{
    using S = Step;
    // A paste normally starts at its box: 1234 in box 2 of four puts 1 and 2 into boxes 2 and 3
    // and drops the rest. Six digits in a field of six start at box 0 instead, even when pasted
    // into box 3. Either way focus goes to the box after the pasted one if there is one, not
    // behind the last digit. A space takes up a box: "12 34 56" spreads its first six characters,
    // leaving boxes 2 and 5 empty.
    const std::vector<CodeCase> cases{
        {"four digits typed one after the other",
         4,
         {{S::Focus, 0}, {S::Type, 0, "1"}, {S::Type, 1, "2"}, {S::Type, 2, "3"}, {S::Type, 3, "4"}},
         {"1", "2", "3", "4"},
         kNone,
         {"1234"}},
        {"a digit typed over one goes on to the next box",
         4,
         {{S::Type, 0, "1"}, {S::Focus, 0}, {S::Type, 0, "7"}},
         {"1", "7", "", ""},
         1,
         {}},
        {"letters cannot be typed", 4, {{S::Focus, 1}, {S::Type, 1, "a"}}, {"", "", "", ""}, 1, {}},
        {"1234 pasted into the first box fills the field",
         4,
         {{S::Focus, 0}, {S::Paste, 0, "1234"}},
         {"1", "2", "3", "4"},
         1,
         {"1234"}},
        {"1234 pasted into the third box fills the last two",
         4,
         {{S::Focus, 2}, {S::Paste, 2, "1234"}},
         {"", "", "1", "2"},
         3,
         {}},
        {"six digits pasted into any box fill the field from the first",
         6,
         {{S::Focus, 3}, {S::Paste, 3, "654321"}},
         {"6", "5", "4", "3", "2", "1"},
         4,
         {"654321"}},
        {"a spaced code fills the boxes of its digits",
         6,
         {{S::Paste, 0, "12 34 56"}},
         {"1", "2", "", "3", "4", ""},
         1,
         {}},
        {"a paste without digits changes nothing", 4, {{S::Focus, 0}, {S::Paste, 0, "abc"}}, {"", "", "", ""}, 0, {}},
        {"backspace in a box with a digit empties it and goes back",
         4,
         {{S::Type, 0, "1"}, {S::Type, 1, "2"}, {S::Focus, 1}, {S::Backspace, 1}},
         {"1", "", "", ""},
         0,
         {}},
        {"backspace in the empty box after a typed digit deletes that digit",
         4,
         {{S::Focus, 0}, {S::Type, 0, "1"}, {S::Type, 1, "2"}, {S::Backspace, 2}},
         {"1", "", "", ""},
         1,
         {}},
        {"backspace in an empty box after an empty box only goes back",
         4,
         {{S::Focus, 2}, {S::Backspace, 2}},
         {"", "", "", ""},
         1,
         {}},
        {"backspace in the empty first box does nothing",
         6,
         {{S::Paste, 0, "123456"}, {S::Clean}, {S::Backspace, 0}},
         {"", "", "", "", "", ""},
         0,
         {"123456"}},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        OtpCodeModel m(c.length);
        QStringList completions;
        // Connected before the first step, so a code completed halfway, as in the last case, is
        // recorded too.
        QObject::connect(&m, &OtpCodeModel::completed, [&](const QString &code) { completions << code; });
        for (const Step &s : c.steps) {
            switch (s.kind) {
            case Step::Type: m.type(s.box, s.text); break;
            case Step::Paste: m.paste(s.box, s.text); break;
            case Step::Backspace: m.backspace(s.box); break;
            case Step::Focus: m.setFocus(s.box); break;
            // Emptying and placing the focus are two calls, made in the order the widget test uses
            // after a wrong code.
            case Step::Clean:
                m.cleanOTPView();
                m.focusNodeBehavior(0);
                break;
            }
        }
        EXPECT_EQ(m.boxes(), c.boxes);
        // Typing the last digit leaves no box focused, while a paste that completes the code keeps
        // the focus in the field.
        EXPECT_EQ(m.focus(), c.focus);
        EXPECT_EQ(completions, c.completions);
    }
}

TEST(OtpCodeModel, ObscuredDigitsShowADotOnceTheBoxIsLeft)
{
    // The second argument turns on obscuring. Typing 5 moves the focus on to box 1, so box 0 shows
    // the dot; an empty box shows nothing, also after its digit was deleted.
    OtpCodeModel m(4, true);
    m.setFocus(0);
    m.type(0, "5");
    EXPECT_EQ(m.displayText(0), QStringLiteral("\u2022"));
    EXPECT_EQ(m.displayText(1), QString());
    m.setFocus(0);
    m.backspace(0);
    EXPECT_EQ(m.displayText(0), QString());
}

class OtpTextFieldTest : public UiTest {};

TEST_F(OtpTextFieldTest, KeysMoveTheFocusAndCompleteOnce)
{
    OTPTextField::Options o;
    o.length = 4;
    o.autofocus = true;
    auto *field = new OTPTextField(o, window.get());
    window->layout()->addWidget(field);
    field->show();
    window->activateWindow();
    // A widget reports hasFocus() only while its window is active, so the window is activated and
    // the events are processed before the first check.
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
    QSignalSpy done(field, &OTPTextField::completed);
    EXPECT_EQ(field->model()->focus(), 0);
    // The focus is asserted before each key, so the loop proves that the digit before moved it on.
    // The keys are '1' to '4'.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(field->boxWidget(i)->hasFocus()) << i;
        QTest::keyClick(field->boxWidget(i), char('1' + i));
    }
    // One signal for four keys: the three unfinished states reported nothing.
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("1234"));
    EXPECT_EQ(field->model()->focus(), OtpCodeModel::kNoFocus);
    kxtest::codes::screenshot(field, QStringLiteral("code_field_4"));

    // A wrong code: emptied, focus back in the first box.
    field->cleanOTPView();
    // The field reported a code already; the second one below shows that emptying it lets it
    // complete again.
    field->focusNodeBehavior(0);
    EXPECT_TRUE(field->boxWidget(0)->hasFocus());
    QGuiApplication::clipboard()->setText(QStringLiteral("4321"));
    QTest::keyClick(field->boxWidget(0), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done.at(1).at(0).toString(), QStringLiteral("4321"));
    // The paste in box 0 moved the focus to box 1. Backspace there takes the 3 out of 4321 and
    // goes back to box 0, while the digits behind stay in their boxes.
    QTest::keyClick(field->boxWidget(1), Qt::Key_Backspace);
    EXPECT_EQ(field->model()->boxes(), (QStringList{"4", "", "2", "1"}));
    EXPECT_TRUE(field->boxWidget(0)->hasFocus());

    OTPTextField::Options pin;
    pin.length = 6;
    pin.obscure = true;
    auto *pinField = new OTPTextField(pin, window.get());
    window->layout()->addWidget(pinField);
    pinField->show();
    // Half of the six boxes are filled through the model, so the picture shows filled and empty
    // boxes together.
    pinField->model()->paste(0, QStringLiteral("123"));
    kxtest::codes::screenshot(pinField, QStringLiteral("code_field_6_obscured"));
}

} // namespace
