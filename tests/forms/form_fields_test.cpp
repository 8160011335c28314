// Every form field driven as a person does (clicks, keys, the pickers'
// answers): the answer written into the item, "Required", the auto-submit
// rules, and what a cancelled or refused picker leaves.
#include "form_fixture.h"

#include "models/qr_code_data.h"
#include "views/widgets/form/form_file_fields.h"
#include "views/widgets/form/form_input_fields.h"
#include "views/widgets/form/form_picker_fields.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <functional>

namespace {

using kx::Json;
namespace FormTypes = kx::FormTypes;

// Adds the gestures the tests share. They are public because the answer lambdas reach them through
// a FormFieldsTest pointer, and code inside a TEST_F body, which is a derived class, may not use
// protected members through a pointer to its base.
class FormFieldsTest : public kxtest::FormFixture {
public:
    // Drains the event queue after the click, so that whatever the click posted has run before the
    // caller looks at the field. Screens that take longer to open are waited for separately.
    void clickChip(kx::FormChipField *field)
    {
        QTest::mouseClick(field->chip(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Ticks the chooser rows named `names` and confirms.
    void chooseInChooser(const QStringList &names)
    {
        // The chooser is polled for because it opens some time after the chip's click. A failed
        // ASSERT in this helper leaves only the helper, so the calling test goes on and reports
        // its own failures as well.
        kx::ObjectShareScreen *chooser = nullptr;
        ASSERT_TRUE(waitFor([&] { return (chooser = kxtest::openChooser(window.get())) != nullptr; }));
        // Rows are tapped in the order given, and that order carries through to the answer: naming
        // Carol before Bob yields Carol's id first.
        for (const QString &name : names) ASSERT_TRUE(kxtest::tapChooserRow(chooser, name)) << name.toStdString();
        kxtest::confirmChooser(chooser);
        QCoreApplication::processEvents();
    }
    // Builds the expected answer from the registered object itself, so the comparison follows the
    // registry's data instead of a copied literal. The id must already be registered, because the
    // result is dereferenced at once.
    Json shortOf(const QString &id) { return kx::Registry::instance().objects().get(id)->toShortJson(); }
};

// Which answers submit the whole form: one row per field kind and AutoSubmit,
// each answered by a real interaction.
TEST_F(FormFieldsTest, AutoSubmitTable)
{
    using Make = std::function<kx::FormField *(kx::FormItemPtr)>;
    using Answer = std::function<void(FormFieldsTest *, kx::FormField *)>;
    // One row: `make` builds the field over a fresh item, `answer` plays the interaction, and
    // `submits` is the number of form submissions expected from that single interaction.
    struct Case {
        const char *name;
        QLatin1String type;
        Make make;
        Answer answer;
        bool autoSubmit;
        int submits;
    };
    // The helpers below cast without a check, so a row must pair each answer with a field class
    // that fits it; a mismatch would be undefined behaviour, not a failed expectation.
    const auto chip = [](FormFieldsTest *t, kx::FormField *f) { t->clickChip(static_cast<kx::FormChipField *>(f)); };
    // The check button exists only when AutoSubmit is on. The same helper therefore serves both
    // text rows: with the button it types and submits once, without it the text is still written
    // but nothing is submitted.
    const Answer typeAndCheck = [](FormFieldsTest *, kx::FormField *f) {
        auto *text = static_cast<kx::FormTextField *>(f);
        QTest::keyClicks(text->input(), "yes");
        if (text->checkButton()) QTest::mouseClick(text->checkButton(), Qt::LeftButton);
    };
    const Answer firstButton = [](FormFieldsTest *, kx::FormField *f) {
        QTest::mouseClick(static_cast<kx::FormButtonsField *>(f)->buttons().front(), Qt::LeftButton);
    };
    const Answer firstRow = [](FormFieldsTest *, kx::FormField *f) {
        QTest::mouseClick(static_cast<kx::FormChoiceField *>(f)->rows().front(), Qt::LeftButton);
    };
    // A single key press counts as a finished move, so it both writes the value and, with
    // AutoSubmit on, submits.
    const Answer slide = [](FormFieldsTest *, kx::FormField *f) {
        QTest::keyClick(static_cast<kx::FormSliderField *>(f)->slider(), Qt::Key_Right);
    };
    const Answer flip = [](FormFieldsTest *, kx::FormField *f) {
        QTest::mouseClick(static_cast<kx::FormSwitchField *>(f)->toggle(), Qt::LeftButton);
    };
    // The date is queued before the chip is clicked, because the click itself asks the picker for
    // its answer.
    const Answer pickDate = [chip](FormFieldsTest *t, kx::FormField *f) {
        t->dates->dates = {QDate(2025, 12, 24)};
        chip(t, f);
    };
    const Answer pickTime = [chip](FormFieldsTest *t, kx::FormField *f) {
        t->dates->times = {QTime(9, 15)};
        chip(t, f);
    };
    const Answer pickPlace = [chip](FormFieldsTest *t, kx::FormField *f) {
        t->places->answer = kx::PickedLocation{52.5, 13.4, QStringLiteral("Berlin")};
        chip(t, f);
    };
    // Here the click comes first: the chooser is a real screen that has to be open before its rows
    // can be tapped. The scan answer follows the same order.
    const Answer chooseBob = [chip](FormFieldsTest *t, kx::FormField *f) {
        chip(t, f);
        t->chooseInChooser({QStringLiteral("Bob")});
    };
    const Answer chooseTeam = [chip](FormFieldsTest *t, kx::FormField *f) {
        chip(t, f);
        t->chooseInChooser({QStringLiteral("Team")});
    };
    const Answer scan = [chip](FormFieldsTest *t, kx::FormField *f) {
        chip(t, f);
        t->answerScan(QStringLiteral("hello"));
    };
    // The file dialog takes one entry of `answers` per opening, and each entry is a whole
    // selection, here one file.
    const Answer pickFile = [chip](FormFieldsTest *t, kx::FormField *f) {
        t->fileDialogs->answers = {pickedFiles(1)};
        chip(t, f);
    };
    const Answer pickPhoto = [chip](FormFieldsTest *t, kx::FormField *f) {
        t->fileDialogs->answers = {pickedFiles(1, 1000, ".png")};
        chip(t, f);
    };
    // Turns a field class into a factory. A lambda cannot conveniently be given explicit template
    // arguments, so the class travels as the type of an empty std::type_identity value and is read
    // back with decltype.
    const auto make = [](auto tag) -> Make {
        using Field = typename decltype(tag)::type;
        return [](kx::FormItemPtr item) -> kx::FormField * { return new Field(std::move(item)); };
    };
    // Most kinds appear twice, differing only in AutoSubmit, so the setting alone explains the
    // change in submissions. Two kinds ignore it: buttons submit once even with it off, and photos
    // submit nothing even with it on.
    const Case cases[] = {
        {"text box, check icon", FormTypes::TextBox, make(std::type_identity<kx::FormTextField>{}), typeAndCheck, true,
         1},
        {"text box without the icon", FormTypes::TextBox, make(std::type_identity<kx::FormTextField>{}), typeAndCheck,
         false, 0},
        {"buttons always", FormTypes::Buttons, make(std::type_identity<kx::FormButtonsField>{}), firstButton, false, 1},
        {"buttons", FormTypes::Buttons, make(std::type_identity<kx::FormButtonsField>{}), firstButton, true, 1},
        {"single choice", FormTypes::SingleChoice, make(std::type_identity<kx::FormSingleChoiceField>{}), firstRow,
         true, 1},
        {"single choice off", FormTypes::SingleChoice, make(std::type_identity<kx::FormSingleChoiceField>{}), firstRow,
         false, 0},
        {"multi choice", FormTypes::MultiChoice, make(std::type_identity<kx::FormMultiChoiceField>{}), firstRow, true,
         1},
        {"multi choice off", FormTypes::MultiChoice, make(std::type_identity<kx::FormMultiChoiceField>{}), firstRow,
         false, 0},
        {"slider", FormTypes::Slider, make(std::type_identity<kx::FormSliderField>{}), slide, true, 1},
        {"slider off", FormTypes::Slider, make(std::type_identity<kx::FormSliderField>{}), slide, false, 0},
        {"switch", FormTypes::Switch, make(std::type_identity<kx::FormSwitchField>{}), flip, true, 1},
        {"switch off", FormTypes::Switch, make(std::type_identity<kx::FormSwitchField>{}), flip, false, 0},
        {"date", FormTypes::DatePicker, make(std::type_identity<kx::FormDatePickerField>{}), pickDate, true, 1},
        {"date off", FormTypes::DatePicker, make(std::type_identity<kx::FormDatePickerField>{}), pickDate, false, 0},
        {"time", FormTypes::TimePicker, make(std::type_identity<kx::FormTimePickerField>{}), pickTime, true, 1},
        {"time off", FormTypes::TimePicker, make(std::type_identity<kx::FormTimePickerField>{}), pickTime, false, 0},
        {"location", FormTypes::LocationPicker, make(std::type_identity<kx::FormLocationPickerField>{}), pickPlace,
         true, 1},
        {"location off", FormTypes::LocationPicker, make(std::type_identity<kx::FormLocationPickerField>{}), pickPlace,
         false, 0},
        {"contact", FormTypes::ContactPicker, make(std::type_identity<kx::FormContactPickerField>{}), chooseBob, true,
         1},
        {"contact off", FormTypes::ContactPicker, make(std::type_identity<kx::FormContactPickerField>{}), chooseBob,
         false, 0},
        {"conversation", FormTypes::ConversationPicker, make(std::type_identity<kx::FormConversationPickerField>{}),
         chooseTeam, true, 1},
        {"NFC", FormTypes::NfcReader, make(std::type_identity<kx::FormNFCField>{}), scan, true, 1},
        {"NFC off", FormTypes::NfcReader, make(std::type_identity<kx::FormNFCField>{}), scan, false, 0},
        {"QR", FormTypes::QrScanner, make(std::type_identity<kx::FormQrCodeField>{}), scan, true, 1},
        {"file", FormTypes::FilePicker, make(std::type_identity<kx::FormFilePickerField>{}), pickFile, true, 1},
        {"file off", FormTypes::FilePicker, make(std::type_identity<kx::FormFilePickerField>{}), pickFile, false, 0},
        {"photo never", FormTypes::PhotoPicker, make(std::type_identity<kx::FormPhotoPickerField>{}), pickPhoto, true,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The factory receives a copy of the pointer, so this one stays valid for reading the
        // answer after the interaction.
        kx::FormItemPtr item = formItem(c.type, Json{{"AutoSubmit", c.autoSubmit}});
        // Placing a field also starts the submission and change counts afresh, which is why each
        // row can compare against its own number and not a running total.
        kx::FormField *field = place(c.make(item));
        // The answer is in the item before the form hears of it.
        bool answeredFirst = true;
        // The flag starts true, so rows that never submit pass, and it is combined with its old
        // value, so one early signal is enough to fail the row. Using the field as context ends
        // the connection when the field is deleted, before the captured locals go out of scope.
        QObject::connect(field, &kx::FormField::submitted, field,
                         [&] { answeredFirst = answeredFirst && !item->formValue.isNull(); });
        c.answer(this, field);
        QCoreApplication::processEvents();
        EXPECT_EQ(submits->count(), c.submits);
        EXPECT_TRUE(answeredFirst);
        // Checked for every row, including those that submit nothing: AutoSubmit decides about
        // sending the form, not about storing the answer.
        EXPECT_FALSE(item->formValue.isNull());
        // A lower bound, because one interaction may report several changes; typing \"yes\" is
        // three key presses.
        EXPECT_GE(changes->count(), 1);
        delete field;
    }
}

// Both halves rely on the fixture's items being required unless told otherwise, and both show that
// a refused submission still leaves its message on the field.
TEST_F(FormFieldsTest, FieldsThatValidateFirstSubmitNothingWhileRequired)
{
    // A required text box left empty: the check icon shows "Required" and submits nothing.
    auto *text = place(new kx::FormTextField(formItem(FormTypes::TextBox, Json{{"AutoSubmit", true}})));
    QTest::mouseClick(text->checkButton(), Qt::LeftButton);
    EXPECT_EQ(submits->count(), 0);
    EXPECT_EQ(text->errorText(), "Required");
    QTest::keyClicks(text->input(), "a");
    EXPECT_EQ(text->errorText(), ""); // the message follows the input once changed
    QTest::mouseClick(text->checkButton(), Qt::LeftButton);
    EXPECT_EQ(submits->count(), 1);

    // Unticking the chosen single choice leaves "" and "Required".
    auto *single = place(new kx::FormSingleChoiceField(formItem(FormTypes::SingleChoice, Json{{"AutoSubmit", true}})));
    // The second row carries the value \"2\". Ticking it submits once, counted from this field's
    // placement and not added to the text box's submission above.
    QTest::mouseClick(single->rows()[1], Qt::LeftButton);
    EXPECT_EQ(single->item()->formValue.json(), "2");
    EXPECT_EQ(submits->count(), 1);
    // Clicking the ticked row again clears it. The value becomes an empty string and not null, and
    // because that fails the required check the count stays at 1 despite AutoSubmit.
    QTest::mouseClick(single->rows()[1], Qt::LeftButton);
    EXPECT_EQ(single->item()->formValue.json(), "");
    EXPECT_EQ(single->errorText(), "Required");
    EXPECT_EQ(submits->count(), 1);
}

TEST_F(FormFieldsTest, InputAnswers)
{
    // Text: trimmed in the item, kept as typed in the input; Enter breaks the line.
    auto *text = place(new kx::FormTextField(formItem(FormTypes::TextBox)));
    // Without AutoSubmit there is no check button, so callers must test for null before clicking
    // it.
    EXPECT_EQ(text->checkButton(), nullptr);
    QTest::keyClicks(text->input(), "  two");
    // Return has to insert a line break and nothing more; the submission count of 0 below would
    // catch a field that treated it as confirmation.
    QTest::keyClick(text->input(), Qt::Key_Return);
    QTest::keyClicks(text->input(), "lines  ");
    EXPECT_EQ(text->input()->toPlainText(), "  two\nlines  ");
    // Only the outer blanks go: two leading and two trailing spaces are dropped, while the line
    // break in the middle stays.
    EXPECT_EQ(text->item()->formValue.json(), "two\nlines");
    EXPECT_EQ(submits->count(), 0);

    // Buttons: the Value, else the Text, else "Button"; vertical stretches them.
    auto *buttons = place(new kx::FormButtonsField(
        formItem(FormTypes::Buttons, Json{{"Direction", "VERTICAL"},
                                          {"Buttons", Json::array({Json{{"Text", "Yes"}, {"Value", "y"}},
                                                                   Json{{"Text", "No"}}, Json::object()})}})));
    EXPECT_TRUE(buttons->isVertical());
    // One case per fallback: the first button has both keys and its Value wins, the second has
    // only a Text, the third is an empty object.
    const char *expected[] = {"y", "No", "Button"};
    for (int i = 0; i < 3; ++i) {
        // Each click replaces the previous answer and submits again, although AutoSubmit is not
        // set, so three clicks make three submissions.
        QTest::mouseClick(buttons->buttons()[i], Qt::LeftButton);
        EXPECT_EQ(buttons->item()->formValue.json(), expected[i]);
    }
    EXPECT_EQ(buttons->buttons()[2]->text(), "Button");
    EXPECT_EQ(submits->count(), 3);

    // Multi choice: tick order kept, a tick twice adds nothing, plain-text options.
    auto *multi = place(new kx::FormMultiChoiceField(formItem(
        FormTypes::MultiChoice, Json{{"Options", Json::array({"A", Json{{"Text", "Bee"}, {"Value", "b"}}, "C"})}})));
    // Tapping a row toggles it, and a row ticked again goes to the end of the list. Taps 0, 1, 0
    // give [A], [A, b], [b]; then 2, 1, 1 give [b, C], [C], [C, b]. The second option is stored by
    // its Value \"b\", not its Text \"Bee\".
    const auto tap = [&](int row) { QTest::mouseClick(multi->rows()[row], Qt::LeftButton); };
    tap(0);
    tap(1);
    tap(0);
    EXPECT_EQ(multi->item()->formValue.json(), Json::array({"b"}));
    tap(2);
    tap(1);
    tap(1);
    EXPECT_EQ(multi->item()->formValue.json(), Json::array({"C", "b"}));
    EXPECT_TRUE(multi->rows()[1]->isSelected());
    // Unticking the last option leaves an empty array, not null, and the required check treats
    // that as no answer.
    tap(1);
    tap(2);
    EXPECT_EQ(multi->item()->formValue.json(), Json::array());
    EXPECT_EQ(multi->errorText(), "Required");

    // Switch: "1" or 1 shows on; toggling writes whole numbers.
    for (const Json &stored : {Json("1"), Json(1), Json(), Json(0)}) {
        auto *sw = place(new kx::FormSwitchField(formItem(FormTypes::Switch, Json{{"FormValue", stored}})));
        // Both forms are compared because JSON equality keeps a text and a number apart:
        // Json(\"1\") is not equal to Json(1).
        const bool on = stored == Json("1") || stored == Json(1);
        EXPECT_EQ(sw->toggle()->isChecked(), on) << stored.dump();
        QTest::mouseClick(sw->toggle(), Qt::LeftButton);
        // The written value is a number even where the stored one was a text or null: on goes to
        // 0, off or unset goes to 1.
        EXPECT_EQ(sw->item()->formValue.json(), Json(on ? 0 : 1));
        EXPECT_FALSE(sw->switchAtEnd());
        // Turning a required switch off is a valid answer, so 0 brings no message here, unlike a
        // required slider at 0.
        EXPECT_EQ(sw->errorText(), "");
    }

    // A title of "" draws no title line.
    auto *untitled = place(new kx::FormTextField(formItem(FormTypes::TextBox, Json{{"Title", ""}})));
    // isVisibleTo asks whether the label would show if the field did, so the result does not
    // depend on the window being on screen.
    EXPECT_FALSE(untitled->titleLabel()->isVisibleTo(untitled));
}

TEST_F(FormFieldsTest, SliderStopsAndDefaults)
{
    // `divisions` is the number of equal steps, 0 meaning no fixed stops, and `lastTick` is the
    // highest position of the underlying slider.
    struct Case {
        const char *name;
        Json config;
        int divisions;
        int lastTick;
    };
    // Divisions are the range over the step: 0 to 100 by 5 gives 20, and 10 to 20 by 2 gives 5,
    // with texts read as numbers. An unreadable step falls back to the default. A step below one,
    // or larger than the range (3 over 5), gives a smooth slider, and a range that is empty or
    // reversed leaves position 0 alone.
    const Case cases[] = {
        {"default", Json::object(), 20, 20},
        {"texts count", Json{{"Min", "10"}, {"Max", "20"}, {"DivisionSteps", "2"}}, 5, 5},
        {"steps of 0", Json{{"DivisionSteps", 0}}, 0, kx::FormSliderPlan::kSmoothTicks},
        {"negative steps", Json{{"DivisionSteps", -5}}, 0, kx::FormSliderPlan::kSmoothTicks},
        {"steps that are no number", Json{{"DivisionSteps", "x"}}, 20, 20},
        {"steps under one", Json{{"DivisionSteps", 0.5}}, 0, kx::FormSliderPlan::kSmoothTicks},
        {"Max below Min", Json{{"Min", 50}, {"Max", 10}}, 0, 0},
        {"Max equal to Min", Json{{"Min", 50}, {"Max", 50}}, 0, 0},
        {"a range under one step", Json{{"Min", 0}, {"Max", 3}, {"DivisionSteps", 5}}, 0,
         kx::FormSliderPlan::kSmoothTicks},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json config = c.config;
        config["AutoSubmit"] = true;
        auto *slider = place(new kx::FormSliderField(formItem(FormTypes::Slider, config)));
        EXPECT_EQ(slider->plan().divisions, c.divisions);
        EXPECT_EQ(slider->slider()->maximum(), c.lastTick);
        // Moving it always works and writes a whole number inside the range.
        QTest::keyClick(slider->slider(), Qt::Key_End);
        // End jumps to the last position, so the value written should be the top of the range,
        // rounded down because answers are whole numbers. A slider whose last position is 0 cannot
        // move, so its value is left unchecked.
        const Json value = slider->item()->formValue.json();
        if (c.lastTick > 0) {
            ASSERT_TRUE(value.is_number_integer());
            EXPECT_EQ(value.get<double>(), std::floor(slider->plan().max));
        }
    }

    // A stored 150 with Max 100 shows at 100 and stays 150 until moved; a
    // required slider at 0 is refused when validated, yet its drag end submits.
    auto *slider =
        place(new kx::FormSliderField(formItem(FormTypes::Slider, Json{{"FormValue", 150}, {"AutoSubmit", true}})));
    // Position 20 of 20 stands for 100: the stored 150 is clamped for display only, and the item
    // is not rewritten by merely showing it.
    EXPECT_EQ(slider->slider()->value(), 20);
    EXPECT_EQ(slider->item()->formValue.json(), 150);
    EXPECT_TRUE(slider->validate());
    QTest::keyClick(slider->slider(), Qt::Key_Home);
    EXPECT_EQ(slider->item()->formValue.json(), 0);
    // The move to 0 is submitted without being validated first, although validate() refuses the
    // same value right after.
    EXPECT_EQ(submits->count(), 1);
    EXPECT_FALSE(slider->validate());
    EXPECT_EQ(slider->errorText(), "Required");
    // One position is 100 / 20 = 5, so a single step up from 0 writes 5.
    QTest::keyClick(slider->slider(), Qt::Key_Right);
    EXPECT_EQ(slider->item()->formValue.json(), 5);
}

// A cancelled picker keeps the earlier answer and submits nothing.
TEST_F(FormFieldsTest, CancelledPickersKeepTheEarlierAnswer)
{
    struct Case {
        const char *name;
        kx::FormChipField *field;
        std::function<void()> answerThenCancel;
    };
    auto *date = place(new kx::FormDatePickerField(formItem(FormTypes::DatePicker, Json{{"AutoSubmit", true}})));
    auto *time = place(new kx::FormTimePickerField(formItem(FormTypes::TimePicker, Json{{"AutoSubmit", true}})));
    // The trailing underscore keeps the local from hiding the fixture's place(), which is still
    // called after it.
    auto *place_ =
        place(new kx::FormLocationPickerField(formItem(FormTypes::LocationPicker, Json{{"AutoSubmit", true}})));
    auto *scan = place(new kx::FormQrCodeField(formItem(FormTypes::QrScanner, Json{{"AutoSubmit", true}})));
    // Each list is used one entry per click: the first is a real answer, the empty optional is the
    // cancelled second visit.
    dates->dates = {QDate(2025, 12, 20), std::nullopt};
    dates->times = {QTime(8, 0), std::nullopt};
    // The place picker holds one standing answer instead of a list, so the loop resets it to play
    // the cancellation.
    places->answer = kx::PickedLocation{1, 2, QString()};
    for (kx::FormChipField *field :
         {static_cast<kx::FormChipField *>(date), static_cast<kx::FormChipField *>(time),
          static_cast<kx::FormChipField *>(place_), static_cast<kx::FormChipField *>(scan)}) {
        // All four fields are placed before the first is driven, so the counts kept by the fixture
        // cannot tell them apart; each field gets a spy of its own.
        QSignalSpy submitted(field, &kx::FormField::submitted);
        clickChip(field);
        if (field == scan) answerScan(QStringLiteral("code"));
        const QString first = field->item()->formValue.text();
        // Without a first answer the comparison after cancelling would hold trivially, so an empty
        // one stops the test.
        ASSERT_FALSE(first.isEmpty());
        if (field == place_) places->answer.reset();
        clickChip(field);
        if (field == scan) answerScan(std::nullopt);
        EXPECT_EQ(field->item()->formValue.text(), first);
        // The single submission belongs to the first answer; the cancelled second visit adds none.
        EXPECT_EQ(submitted.count(), 1);
    }
    // The whole coordinates 1 and 2 are written as decimals, and a null address becomes an empty
    // string, so all three keys are present.
    EXPECT_EQ(place_->item()->formValue.text(), R"({"Latitude":1.0,"Longitude":2.0,"Address":""})");
    EXPECT_NE(place_->preview(), nullptr);
}

TEST_F(FormFieldsTest, ChooserTicksTheEarlierChoiceAndBackKeepsIt)
{
    auto *contact =
        place(new kx::FormContactPickerField(formItem(FormTypes::ContactPicker, Json{{"AutoSubmit", true}})));
    clickChip(contact);
    // Carol is named before Bob so that the checks below can tell tick order from alphabetical
    // order.
    chooseInChooser({QStringLiteral("Carol"), QStringLiteral("Bob")});
    EXPECT_EQ(contact->chosenIds(), (QStringList{kxtest::kCarol, kxtest::kBob}));
    // The answer is an array with one short object per choice, not a list of ids.
    EXPECT_EQ(contact->item()->formValue.json()[0], shortOf(kxtest::kCarol));
    EXPECT_EQ(contact->rows().size(), 2);
    EXPECT_EQ(submits->count(), 1);

    // Opened again: the earlier choice is ticked; the back arrow keeps it.
    clickChip(contact);
    kx::ObjectShareScreen *chooser = nullptr;
    // The chooser is fetched here directly, because chooseInChooser would confirm it and this
    // visit has to end without confirming.
    ASSERT_TRUE(waitFor([&] { return (chooser = kxtest::openChooser(window.get())) != nullptr; }));
    EXPECT_EQ(selectedNames(*chooser->data()), (QStringList{"Carol", "Bob"}));
    chooser->back();
    QCoreApplication::processEvents();
    EXPECT_EQ(contact->chosenIds(), (QStringList{kxtest::kCarol, kxtest::kBob}));
    EXPECT_EQ(submits->count(), 1);

    // A user group is answered like a contact; a required conversation field
    // shows "Required" until chosen.
    auto *conversation = place(new kx::FormConversationPickerField(formItem(FormTypes::ConversationPicker)));
    // A field that was never touched carries no message by itself here; validating it sets one,
    // and the choice below clears it without a second validation.
    EXPECT_FALSE(conversation->validate());
    EXPECT_EQ(conversation->errorText(), "Required");
    clickChip(conversation);
    chooseInChooser({QStringLiteral("Garden news")});
    EXPECT_EQ(conversation->chosenIds(), QStringList{kxtest::kShareChannel});
    EXPECT_EQ(conversation->errorText(), "");
    EXPECT_EQ(conversation->rows().size(), 1);
}

// Over the file limits: the picker's message, the earlier value, no submission.
TEST_F(FormFieldsTest, FilesOverTheLimitsAreRefusedAloud)
{
    // The field is optional because the last step empties it and expects that to be submitted as
    // an answer like any other.
    auto *file = place(new kx::FormFilePickerField(
        formItem(FormTypes::FilePicker, Json{{"AutoSubmit", true}, {"FormRequired", false}})));
    // One selection per click: two files that fit, then eleven, which is too many, then a single
    // file one byte over 10 megabytes. After these three the list is used up, and the fourth click
    // gets an empty selection.
    fileDialogs->answers = {pickedFiles(2), pickedFiles(11), pickedFiles(1, 10 * kx::FilePickers::kMegabyte + 1)};
    clickChip(file);
    ASSERT_TRUE(file->item()->formValue.isPicks());
    EXPECT_EQ(submits->count(), 1);
    EXPECT_EQ(file->preview()->lines(), (QStringList{"file1.pdf (1000 B)", "file2.pdf (1000 B)"}));
    const QString kept = file->item()->formValue.text();
    // The messages stand in the same order as the refused selections above: count first, then
    // size.
    const QString messages[] = {kx::FilePickers::kFileCountMessage, kx::FilePickers::kSizeMessage};
    for (const QString &message : messages) {
        clickChip(file);
        EXPECT_EQ(file->item()->formValue.text(), kept);
        EXPECT_EQ(submits->count(), 1);
        EXPECT_EQ(lastToast(), message);
    }
    // An empty answer (the dialog cancelled) clears the selection.
    clickChip(file);
    EXPECT_TRUE(file->item()->formValue.isNull());
    // Clearing counts as a second submission; the two refusals in between added none.
    EXPECT_EQ(submits->count(), 2);

    // Photos: the first 10 of 12, and never a submission.
    auto *photo = place(new kx::FormPhotoPickerField(formItem(FormTypes::PhotoPicker, Json{{"AutoSubmit", true}})));
    // Twelve photos are cut down to the allowed number and kept, whereas too many files are
    // refused as a whole.
    fileDialogs->answers = {pickedFiles(12, 1000, ".png")};
    clickChip(photo);
    ASSERT_TRUE(photo->item()->formValue.isPicks());
    EXPECT_EQ(photo->item()->formValue.picks()->size(), 10);
    EXPECT_EQ(submits->count(), 0);
}

TEST_F(FormFieldsTest, PreviewIconsMatchTheEndingAsWritten)
{
    // An empty asset means no icon. The lookup is case-sensitive, so \"report.PDF\" finds nothing
    // while \"a.pdf\" does, and a name with no ending, an empty ending or an unknown one is
    // treated alike.
    const std::pair<const char *, const char *> cases[] = {
        {"a.pdf", "assets/ic_file_pdf.png"},
        {"report.PDF", ""},
        {"b.jpeg", "assets/ic_image.png"},
        {"c.xlsx", "assets/ic_file_xlsx.png"},
        {"noending", ""},
        {"d.", ""},
        {"e.weird", ""},
    };
    for (const auto &[name, asset] : cases) EXPECT_EQ(kx::FormFilePreview::assetOf(name), asset) << name;
}

TEST_F(FormFieldsTest, ScannedTextsShowTheirObjectOrTheText)
{
    // The code is made by the same function that builds share links, so the test follows the link
    // format instead of fixing a copy of it.
    const QString bobCode = kx::QrCodeData::getQrCodeShareLink(kxtest::kBob, QString(kx::ObjectTypes::User));
    auto *qr = place(new kx::FormQrCodeField(formItem(FormTypes::QrScanner, Json{{"AutoSubmit", true}})));
    clickChip(qr);
    answerScan(bobCode);
    ASSERT_NE(qr->valueView(), nullptr);
    // The object behind a scanned link is looked up after the scan returns, so object() may be
    // read only once loading has ended.
    ASSERT_TRUE(waitFor([&] { return !qr->valueView()->isLoading(); }));
    ASSERT_NE(qr->valueView()->object(), nullptr);
    EXPECT_EQ(qr->valueView()->object()->objectID, kxtest::kBob);
    EXPECT_EQ(scanPages, QStringList{"kxQrScanPage"});

    // An address names no object: the text. Deleting it never submits.
    clickChip(qr);
    answerScan(QStringLiteral("https://example.org/page"));
    ASSERT_TRUE(waitFor([&] { return !qr->valueView()->isLoading(); }));
    EXPECT_EQ(qr->valueView()->object(), nullptr);
    EXPECT_EQ(qr->valueView()->text(), "https://example.org/page");
    // Two scans, two submissions: the second text replaced the first answer. The count is checked
    // again after the deletion to show that it added nothing.
    EXPECT_EQ(submits->count(), 2);
    QTest::mouseClick(qr->valueView()->deleteButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(qr->item()->formValue.isNull());
    EXPECT_EQ(qr->valueView(), nullptr);
    EXPECT_EQ(submits->count(), 2);

    // An empty text (the readers answer none for one, so it can only be
    // stored): the QR field says "Required" and shows no value; NFC shows an
    // empty one.
    auto *emptyQr = place(new kx::FormQrCodeField(formItem(FormTypes::QrScanner, Json{{"FormValue", ""}})));
    // The message is there as soon as the field is placed, with no click and no call to
    // validate().
    EXPECT_EQ(emptyQr->errorText(), "Required");
    EXPECT_EQ(emptyQr->valueView(), nullptr);
    auto *nfc = place(new kx::FormNFCField(formItem(FormTypes::NfcReader, Json{{"FormValue", ""}})));
    ASSERT_NE(nfc->valueView(), nullptr);
    EXPECT_EQ(nfc->valueView()->text(), "");
}

// The scan chips open the readers' own dialogs over the registry's camera
// and NFC reader: a read becomes the answer; the desktop's readers read
// nothing, so its dialogs close without one and the stored value stays.
TEST_F(FormFieldsTest, ScansGoThroughTheRegistryReaders)
{
    struct Case {
        const char *name;
        QLatin1String type;
        bool reader; // else the desktop's
        const char *page;
        const char *shown; // a child of the dialog's page
    };
    const Case cases[] = {
        {"QR, camera", FormTypes::QrScanner, true, "kxQrScanPage", "kxQrForWeb"},
        {"NFC, reader", FormTypes::NfcReader, true, "kxNfcScanPage", "kxNfcReader"},
        {"QR, desktop", FormTypes::QrScanner, false, "kxQrScanPage", "kxQrForWeb"},
        {"NFC, desktop", FormTypes::NfcReader, false, "kxNfcScanPage", "kxNfcNotice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Null selects the desktop's own reader. Both services are set on every row, so nothing
        // carries over from the row before.
        registry().setQrScanner(c.reader ? &camera : nullptr);
        registry().setNfcService(c.reader ? &nfcReader : nullptr);
        // The list collects every scan page opened, so it is emptied to let each row expect
        // exactly one.
        scanPages.clear();
        // The stored value lets the desktop rows show that closing without a read leaves the
        // earlier answer alone.
        kx::FormItemPtr item = formItem(c.type, Json{{"AutoSubmit", true}, {"FormValue", "stored"}});
        kx::FormChipField *field = c.type == FormTypes::QrScanner
                                       ? static_cast<kx::FormChipField *>(new kx::FormQrCodeField(item))
                                       : static_cast<kx::FormChipField *>(new kx::FormNFCField(item));
        place(field);
        clickChip(field);
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        // findChild also returns hidden widgets, so finding the child proves only that it exists;
        // its visibility is waited for separately.
        QWidget *shown = dialog()->content()->findChild<QWidget *>(QString::fromLatin1(c.shown));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(waitFor([&] { return shown->isVisibleTo(dialog()->content()); }));
        answerScan(c.reader ? std::optional<QString>(QStringLiteral("https://example.org/read"))
                            : std::optional<QString>());
        EXPECT_EQ(scanPages, QStringList{QString::fromLatin1(c.page)});
        EXPECT_EQ(item->formValue.text(), c.reader ? "https://example.org/read" : "stored");
        EXPECT_EQ(submits->count(), c.reader ? 1 : 0);
        delete field;
    }
}

TEST_F(FormFieldsTest, CurrentLocationOnlyIsTheNumberOrTextOne)
{
    // Only the number 1 and the text \"1\" switch the option on. A JSON true is a different type
    // and does not count.
    const std::pair<Json, bool> cases[] = {{Json(1), true}, {Json("1"), true}, {Json(true), false}, {Json(0), false}};
    for (const auto &[setting, only] : cases) {
        auto *field = place(new kx::FormLocationPickerField(
            formItem(FormTypes::LocationPicker, Json{{"CurrentLocationOnly", setting}})));
        // The click is what passes the options to the picker; the check reads those and leaves the
        // field's answer aside.
        clickChip(field);
        EXPECT_EQ(places->lastOptions.currentLocationOnly, only) << setting.dump();
    }
}

// Dates and times on a fake clock, in two zones, across the spring change
// of Berlin (29 March 2026, 02:00 -> 03:00).
TEST_F(FormFieldsTest, DatesAndTimesInLocalTime)
{
    // The zone is a setting of the whole process, so it is saved here and put back at the end. The
    // checks in between are all EXPECTs: an ASSERT would return early and leave later tests in
    // another zone.
    const QByteArray zoneBefore = qgetenv("TZ");
    struct Case {
        const char *zone;
        QDate picked;
        QTime time;
        qint64 dateMs; // 00:00 local of the picked day
        qint64 timeMs; // the time on the clock's local date
        const char *shownDate;
        const char *shownTime;
    };
    // The clock: 29 March 2026 10:00 UTC.
    const qint64 clockMs = QDateTime(QDate(2026, 3, 29), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    // Milliseconds since the epoch for a day of March 2026 in UTC, so the expected values do not
    // depend on the zone being tested.
    const auto utc = [](int d, int h, int m) {
        return QDateTime(QDate(2026, 3, d), QTime(h, m), Qt::UTC).toMSecsSinceEpoch();
    };
    // Berlin is at UTC+1 until the change and UTC+2 after it. Midnight on the 29th is therefore
    // 23:00 UTC on the 28th, while 14:30 that day is 12:30 UTC. In the last row midnight on the
    // 30th is 22:00 UTC on the 29th, but 01:00 still falls on the clock's date, the 29th, before
    // the change, and so is 00:00 UTC.
    const Case cases[] = {
        {"UTC", QDate(2026, 3, 29), QTime(14, 30), utc(29, 0, 0), utc(29, 14, 30), "Mar 29, 2026", "02:30 PM"},
        {"Europe/Berlin", QDate(2026, 3, 29), QTime(14, 30), utc(28, 23, 0), utc(29, 12, 30), "Mar 29, 2026",
         "02:30 PM"},
        {"Europe/Berlin", QDate(2026, 3, 30), QTime(1, 0), utc(29, 22, 0), utc(29, 0, 0), "Mar 30, 2026", "01:00 AM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.picked.toString().toStdString());
        qputenv("TZ", c.zone);
        // Makes the C library read the changed variable; it has to happen before the clock is set
        // and the fields are built, as they work in local time.
        tzset();
        useFakeClock(clockMs);
        auto *date = place(new kx::FormDatePickerField(formItem(FormTypes::DatePicker)));
        dates->dates = {c.picked};
        clickChip(date);
        EXPECT_EQ(date->item()->formValue.json(), c.dateMs);
        EXPECT_EQ(date->shownText(), c.shownDate);
        const kx::DatePickRequest asked = dates->dateRequests.back();
        // At 10:00 UTC it is the 29th in both zones, so every row expects the same first and
        // initial day. The last day is 1 January ten years after the clock's year.
        EXPECT_EQ(asked.first, QDate(2026, 3, 29));
        EXPECT_EQ(asked.initial, QDate(2026, 3, 29));
        EXPECT_EQ(asked.last, QDate(2036, 1, 1));

        auto *time = place(new kx::FormTimePickerField(formItem(FormTypes::TimePicker)));
        dates->times = {c.time};
        clickChip(time);
        EXPECT_EQ(time->item()->formValue.json(), c.timeMs);
        EXPECT_EQ(time->shownText(), c.shownTime);
    }
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed instead of being set to an empty text.
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
}

} // namespace
