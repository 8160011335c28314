// The form builder and the field editor driven as a person does: the
// settings page with its receiver chooser and template list (against the
// stand-in server's form-template user), the items page on its own copy with
// "Discard change?", the "Add Form" list, and the inputs of each field type.
#include "form_fixture.h"

#include "config/config.h"
#include "models/data.h"
#include "models/message_model.h"
#include "platform/dialogs.h"
#include "screenshots.h"
#include "views/screens/form/form_builder.h"
#include "views/widgets/form/form_container_view.h"
#include "views/widgets/form/form_field_config.h"
#include "views/widgets/form/response_action.h"
#include "views/widgets/others/card_expansion.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/others/kx_switch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace {

using kx::Json;
namespace FormTypes = kx::FormTypes;

// Identifies the request that loads the templates: tests count the requests under this key, or
// have the server refuse them.
const QString kLoadMessagesGuid = QStringLiteral("BC090A68-383F-4424-82B0-A373698A8585");
// The same id goes into the configuration, the server's users and its template endpoint; the three
// must agree for the templates to be found.
const QString kFormsUser = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e02");

// Builds a template as a chat message whose JSON also holds the container's own keys. An empty
// name leaves "FormName" out altogether, which makes the picker fall back to the body for the
// shown name.
Json builderTemplate(const QString &name, const QString &body, QLatin1String type)
{
    kx::FormContainerData c;
    c.formItems.append(std::make_shared<kx::FormItemData>(kx::FormItemData::create(type)));
    c.receiverContactID = kxtest::kBob;
    // Derived from the body and not from the name: the template named "Sign-up" has the body
    // "Form" and so the reference "ref-Form".
    c.reference = QStringLiteral("ref-") + body;
    c.formSubmitButtonLabel = QStringLiteral("Go");
    c.formStatus = 1;
    c.pinConfirmation = true;
    Json m = c.toJson();
    m["Type"] = "Chat";
    m["TypeID"] = "457d1d4f-c982-4caf-bcc4-4b435860efa3";
    m["Body"] = kx::ss(body);
    if (!name.isEmpty()) m["FormName"] = kx::ss(name);
    return m;
}

// A page over the whole window, as the hosts of the settings page are.
class FormHost : public QWidget {
public:
    // Asks for the greatest height Qt allows a widget, so that the dialog gives the page all the
    // height it has.
    QSize sizeHint() const override { return {0, QWIDGETSIZE_MAX}; }
};

// Drives the pages through real clicks and keys. Which page is open is judged by the widget under
// the window's centre, so a page that exists but lies covered doesn't count.
class FormBuilderTest : public kxtest::FormFixture {
public:
    void SetUp() override
    {
        FormFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a fixture that is only half built.
        if (HasFatalFailure()) return;
        host->hide(); // the builder's pages are the window's
        // This id is static and would carry over from an earlier test. Dropping it makes the first
        // picker of each test look the templates up again.
        kx::Data::formTemplateConversationId().reset();
        kx::Config::formTemplateReceiverId = kFormsUser;
        server->state().addUser(kx::testserver::User(kFormsUser, QStringLiteral("Forms")));
        endpoints().formTemplateUser = kFormsUser;
        // One template with a name and one without, in the opposite order to the one the picker
        // shows.
        endpoints().formTemplates = Json::array({builderTemplate("Sign-up", "Form", FormTypes::TextBox),
                                                 builderTemplate("", "Plain body", FormTypes::Switch)});
    }

    // The settings page inside a dialog over the window, as the message
    // editors and "Edit form" hold it: the builder's pages must open above.
    kx::FormContainerForm *openSettings(std::shared_ptr<kx::FormContainerData> container, bool picker = true)
    {
        // `container` may be null, in which case the form supplies its own. With `picker` false
        // the form has no template row.
        auto *page = new FormHost;
        page->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        // The page owns the form, so `settings` is a plain pointer, good for as long as the dialog
        // holds the page. backOnSettings relies on the page being the form's direct parent.
        settings = new kx::FormContainerForm(std::move(container), picker, page);
        layout->addWidget(settings);
        layout->addStretch();
        kx::spawn(window.get(), kx::showDialog(window.get(), page, kx::DialogOptions::fullWindow("form_host")));
        QCoreApplication::processEvents();
        return settings;
    }
    void tap(QWidget *w, QPoint at = {})
    {
        // Aims at a third of the width and half the height unless told otherwise: (100, 30) on a
        // widget of 300 by 60. A null point means "not given", so (0, 0) can't be aimed at.
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? QPoint(w->width() / 3, w->height() / 2) : at);
        QCoreApplication::processEvents();
    }
    // The page a person sees, the one under the window's centre, once it is of type Page.
    template <typename Page>
    Page *topPage()
    {
        // childAt gives the deepest widget at the centre, so the search climbs its parents until
        // one is a Page. It is repeated because a page may take a few events to open; when the
        // wait runs out the result is null, which callers must check.
        Page *page = nullptr;
        waitFor([&] {
            page = nullptr;
            for (QWidget *w = window->childAt(window->rect().center()); w && !page; w = w->parentWidget())
                page = qobject_cast<Page *>(w);
            return page != nullptr;
        });
        return page;
    }
    // The settings page is seen again.
    bool backOnSettings()
    {
        // The widget at the centre must be the host page or lie inside it; a builder page still
        // open above would be found instead. Needs openSettings to have been called, as `settings`
        // is null before.
        return waitFor([&] {
            QWidget *seen = window->childAt(window->rect().center());
            QWidget *host = settings->parentWidget();
            return seen && (seen == host || host->isAncestorOf(seen));
        });
    }
    void chooseIn(const QStringList &names)
    {
        kx::ObjectShareScreen *chooser = nullptr;
        // The assignment inside the condition keeps the chooser that ended the wait. A fatal
        // failure here leaves this helper but not the test that called it.
        ASSERT_TRUE(waitFor([&] { return (chooser = kxtest::openChooser(window.get())) != nullptr; }));
        for (const QString &n : names) ASSERT_TRUE(kxtest::tapChooserRow(chooser, n)) << n.toStdString();
        kxtest::confirmChooser(chooser);
        ASSERT_TRUE(waitFor([&] { return kxtest::openChooser(window.get()) == nullptr; }));
    }
    static std::shared_ptr<kx::FormContainerData> containerOf(const QList<QLatin1String> &types)
    {
        // The items have their default settings and stand in the order of `types`, so tests can
        // address cards by the position in that list.
        auto c = std::make_shared<kx::FormContainerData>();
        for (QLatin1String t : types)
            c->formItems.append(std::make_shared<kx::FormItemData>(kx::FormItemData::create(t)));
        return c;
    }

    kx::FormContainerForm *settings = nullptr;
};

TEST_F(FormBuilderTest, AnEmptyContainerIsRefusedAndItsItemsRowGoesThroughAddForm)
{
    auto *form = openSettings(nullptr);
    kxtest::screenshotSizesAndThemes(window.get(), "form-builder-settings");
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(lastToast(), "Please config items");
    // The value has an empty array here, not a missing key, so code that reads the items of an
    // unconfigured form still finds a list.
    EXPECT_EQ(form->formValue()["FormItems"], Json::array());
    EXPECT_FALSE(form->preview()->isVisible());
    // Moves the clock one millisecond past the toast's time; the events processed next let it
    // disappear.
    advance(kx::Overlay::kToastMs + 1); // the toast gone before the next picture
    QCoreApplication::processEvents();

    // Back from "Add Form" adds nothing.
    tap(form->itemsRow());
    auto *add = topPage<kx::FormItemsSelection>();
    ASSERT_NE(add, nullptr);
    // The number of offered types is fixed here on purpose of the list as a whole: adding or
    // removing a type must change it.
    EXPECT_EQ(kx::FormItemsSelection::offeredTypes().size(), 17);
    kxtest::screenshotSizesAndThemes(window.get(), "form-add-form");
    QTest::keyClick(add, Qt::Key_Escape);
    ASSERT_TRUE(backOnSettings());
    EXPECT_TRUE(form->container()->formItems.isEmpty());

    // Nothing ticked: an empty items page.
    tap(form->itemsRow());
    add = topPage<kx::FormItemsSelection>();
    ASSERT_NE(add, nullptr);
    tap(add->checkAction());
    auto *items = topPage<kx::FormContainerConfig>();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->cardCount(), 0);
    EXPECT_EQ(stack().size(), 3); // home, the host, items: "Add Form" was replaced
}

TEST_F(FormBuilderTest, TickedTypesFillTheContainerInTickingOrderBeforeTheItemsPageOpens)
{
    auto *form = openSettings(nullptr);
    tap(form->itemsRow());
    auto *add = topPage<kx::FormItemsSelection>();
    ASSERT_NE(add, nullptr);
    // Rows are addressed by position, so a type inserted earlier in the list shifts these numbers.
    // Ticking 12 before 1 tells ticking order from list order, which would put Text Box first.
    tap(add->row(12)); // File Picker
    tap(add->row(1));  // Text Box
    tap(add->row(5));  // Slider, then untick it
    tap(add->row(5));
    EXPECT_EQ(add->ticked(), (QStringList{QString(FormTypes::FilePicker), QString(FormTypes::TextBox)}));
    tap(add->checkAction());
    auto *items = topPage<kx::FormContainerConfig>();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->cardCount(), 2);
    // Leaving by the back arrow keeps the new items (nothing changed on the page).
    QTest::keyClick(items, Qt::Key_Escape);
    ASSERT_TRUE(backOnSettings());
    // The two items were put into the container when the ticks were confirmed, before the items
    // page opened, so leaving that page without saving doesn't lose them.
    ASSERT_EQ(form->container()->formItems.size(), 2);
    EXPECT_EQ(form->container()->formItems[0]->formTypeID, QString(FormTypes::FilePicker));
    EXPECT_FALSE(form->container()->formItems[0]->autoSubmit);
    EXPECT_TRUE(form->validate());
    EXPECT_TRUE(form->preview()->isVisible());
    EXPECT_TRUE(form->preview()->isPreview());
}

TEST_F(FormBuilderTest, TheReceiverIsAContactOrAConversationAndTheSwitchRowsActOnlyThroughTheirSwitches)
{
    // The test keeps the pointer it gives to the form. The form edits that same object, so the
    // choices below can be read from it directly.
    auto container = containerOf({FormTypes::TextBox});
    auto *form = openSettings(container);
    tap(form->receiverRow());
    chooseIn({QStringLiteral("Bob")});
    EXPECT_EQ(container->receiverContactID, kxtest::kBob);
    // Contact and conversation exclude each other: setting one empties the other. The second
    // choice below checks the opposite direction.
    EXPECT_EQ(container->receiverConversationID, "");
    EXPECT_FALSE(form->receiverName().isEmpty());
    tap(form->receiverRow());
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = kxtest::openChooser(window.get())) != nullptr; }));
    bool tapped = false;
    // The tab that holds "Team" isn't assumed: the loop goes through the tabs until a row can be
    // tapped. The events in between let a newly selected tab fill its list.
    for (int tab = 0; !tapped && tab < chooser->tabBar()->count(); ++tab) {
        chooser->tabBar()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        tapped = kxtest::tapChooserRow(chooser, QStringLiteral("Team"));
    }
    ASSERT_TRUE(tapped);
    kxtest::confirmChooser(chooser);
    ASSERT_TRUE(waitFor([&] { return kxtest::openChooser(window.get()) == nullptr; }));
    EXPECT_EQ(container->receiverConversationID, kxtest::kTeam);
    EXPECT_EQ(container->receiverContactID, "");
    // Closing the chooser without a choice changes nothing.
    tap(form->receiverRow());
    ASSERT_TRUE(waitFor([&] { return (chooser = kxtest::openChooser(window.get())) != nullptr; }));
    chooser->back();
    ASSERT_TRUE(waitFor([&] { return kxtest::openChooser(window.get()) == nullptr; }));
    EXPECT_EQ(container->receiverConversationID, kxtest::kTeam);

    // Four pixels from the left edge is on the row but clear of its switch, so both values stay
    // off until the switches themselves are tapped below.
    tap(form->statusRow(), QPoint(4, form->statusRow()->height() / 2));
    tap(form->pinRow(), QPoint(4, form->pinRow()->height() / 2));
    EXPECT_EQ(container->formStatus, 0);
    EXPECT_FALSE(container->pinConfirmation);
    // The host page is still the content of the top dialog, so the taps on the rows opened nothing
    // either.
    EXPECT_EQ(kx::topDialog(window.get())->content(), form->parentWidget());
    tap(form->statusSwitch());
    tap(form->pinSwitch());
    EXPECT_EQ(container->formStatus, 1);
    EXPECT_TRUE(container->pinConfirmation);
    QTest::keyClicks(form->referenceInput(), "R-1");
    EXPECT_EQ(container->reference, "R-1");
}

TEST_F(FormBuilderTest, APickedTemplateReplacesEverythingAndThePickerAsksTheServerOncePerSignIn)
{
    // Starts with a Slider, so the single Text Box found after picking proves that the old items
    // were replaced and not added to.
    auto *form = openSettings(containerOf({FormTypes::Slider}));
    tap(form->templateRow());
    auto *picker = topPage<kx::FormPicker>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
    ASSERT_EQ(picker->templates().size(), 2); // the notice is not listed
    // The template without a name is listed under its body. It comes first here although the
    // server holds it second, so row 1 below is "Sign-up".
    EXPECT_EQ(kx::FormPicker::formNameOf(*picker->templates()[0]) + "|"
                  + kx::FormPicker::formNameOf(*picker->templates()[1]),
              "Plain body|Sign-up");
    tap(picker->row(1));
    ASSERT_TRUE(backOnSettings());
    auto c = form->container();
    ASSERT_EQ(c->formItems.size(), 1);
    EXPECT_EQ(c->formItems[0]->formTypeID, QString(FormTypes::TextBox));
    EXPECT_EQ(c->receiverContactID, kxtest::kBob);
    EXPECT_EQ(c->formSubmitButtonLabel, "Go");
    EXPECT_TRUE(c->pinConfirmation);
    EXPECT_EQ(c->formStatus, 1);
    EXPECT_EQ(form->formName(), "Sign-up");
    EXPECT_EQ(form->referenceInput()->text(), "ref-Form");
    EXPECT_TRUE(form->statusSwitch()->isChecked());
    EXPECT_FALSE(form->receiverName().isEmpty());

    tap(form->templateRow());
    picker = topPage<kx::FormPicker>();
    ASSERT_NE(picker, nullptr);
    // Checked without waiting: the second picker must have its templates from the start. The
    // request count below then stays at 1 over both openings.
    EXPECT_FALSE(picker->isLoading());
    EXPECT_EQ(picker->templates().size(), 2);
    EXPECT_EQ(server->requestsTo(kLoadMessagesGuid).size(), 1);
}

TEST_F(FormBuilderTest, AFailedTemplateLoadStopsTheIndicatorAndShowsTheError)
{
    // The refusal text is what the picker must show word for word as its error.
    endpoints().refuse[kLoadMessagesGuid] = QStringLiteral("Templates are resting");
    auto *form = openSettings(containerOf({FormTypes::TextBox}));
    tap(form->templateRow());
    auto *picker = topPage<kx::FormPicker>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
    EXPECT_EQ(picker->errorText(), "Templates are resting");
    EXPECT_TRUE(picker->templates().isEmpty());
    // A failed load must not leave a conversation id behind, since the id is kept beyond the
    // picker and a later opening would take the lookup as done.
    EXPECT_FALSE(kx::Data::formTemplateConversationId().has_value());
}

TEST_F(FormBuilderTest, TheItemsPageWorksOnACopyAndAsksBeforeDiscardingChanges)
{
    auto container = containerOf({FormTypes::Text, FormTypes::TextBox, FormTypes::Buttons, FormTypes::HiddenValue});
    auto *form = openSettings(container, false);
    // As the preview drew it (a hidden value shows its configured value).
    const QString before = container->toString();
    EXPECT_EQ(form->templateRow(), nullptr);
    tap(form->itemsRow());
    auto *items = topPage<kx::FormContainerConfig>();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->cardCount(), 4);
    // Arrows: none up on the first, none down on the last; "Required" only where it fits.
    const char *up = "kxBuilderUp";
    const char *down = "kxBuilderDown";
    // An arrow that can't be used is missing, not disabled, so cardButton gives null for it.
    EXPECT_EQ(items->cardButton(0, up), nullptr);
    EXPECT_NE(items->cardButton(0, down), nullptr);
    EXPECT_NE(items->cardButton(3, up), nullptr);
    EXPECT_EQ(items->cardButton(3, down), nullptr);
    // Of the four types, the Text Box at index 1 is the one with a "Required" switch; plain text,
    // buttons and a hidden value take no input that could be demanded.
    EXPECT_EQ(items->requiredSwitch(0), nullptr);
    EXPECT_NE(items->requiredSwitch(1), nullptr);
    EXPECT_EQ(items->requiredSwitch(2), nullptr);
    EXPECT_EQ(items->requiredSwitch(3), nullptr);
    // One preview at a time.
    tap(items->previewButton(1));
    tap(items->previewButton(2));
    // Opening the second preview closed the first, whose button has gone back to its first
    // wording.
    EXPECT_EQ(items->previewed(), 2);
    EXPECT_EQ(items->previewButton(2)->text(), "Hide preview");
    EXPECT_EQ(items->previewButton(1)->text(), "Preview");
    kxtest::screenshotSizesAndThemes(window.get(), "form-builder-items");

    // Changes to the copy: a title, a move, "Required", a deletion, the label.
    QTest::keyClicks(items->editor(1)->titleInput(), " changed");
    tap(items->cardButton(1, down));
    // The Text Box moved from index 1 to 2 and took its edited title along. The typed text was
    // added to the default title, "Title".
    EXPECT_EQ(items->editor(2)->titleInput()->text(), "Title changed");
    // Index 2 because of the move above. The deletion comes after it, as removing card 0 shifts
    // the remaining cards down by one.
    tap(items->requiredSwitch(2));
    tap(items->cardButton(0, "kxBuilderDelete"));
    QTest::keyClicks(items->labelInput(), "!");
    EXPECT_TRUE(items->isChanged());
    // Five kinds of edit have been made by now, and the container the page was opened with still
    // serialises to the same text.
    EXPECT_EQ(container->toString(), before);

    // No, then a dismissal, stay; yes leaves the source as it was.
    QTest::keyClick(items, Qt::Key_Escape);
    ASSERT_TRUE(answerDialog(false));
    QCoreApplication::processEvents();
    // Compares the pointer: the page that asked is still there with its edits, not a new one built
    // from the source.
    EXPECT_EQ(topPage<kx::FormContainerConfig>(), items);
    QTest::keyClick(items, Qt::Key_Escape);
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(backOnSettings());
    // Both ways to the data are checked: the container the form now holds and the one the test
    // passed in.
    EXPECT_EQ(form->container()->toString(), before);
    EXPECT_EQ(container->toString(), before);
}

TEST_F(FormBuilderTest, SavingStoresTheLabelAndAutoSubmitAndAnEmptiedListHidesThePreview)
{
    auto container = containerOf({FormTypes::TextBox, FormTypes::Switch});
    auto *form = openSettings(container);
    tap(form->itemsRow());
    auto *items = topPage<kx::FormContainerConfig>();
    ASSERT_NE(items, nullptr);
    tap(items->submitSwitch());
    // With the switch on, the form has no submit button, so the label input and the button's
    // actions are hidden.
    EXPECT_FALSE(items->labelInput()->isVisible());
    EXPECT_FALSE(items->formActions()->isVisible());
    // Switched off again because the label input must be visible to be edited; it is emptied, and
    // the switch goes back on before saving.
    tap(items->submitSwitch());
    items->labelInput()->selectAll();
    QTest::keyClick(items->labelInput(), Qt::Key_Delete);
    tap(items->submitSwitch());
    tap(items->checkAction());
    ASSERT_TRUE(backOnSettings());
    auto saved = form->container();
    // An emptied label is saved as empty and not replaced by a default.
    EXPECT_EQ(saved->formSubmitButtonLabel, "");
    EXPECT_TRUE(saved->disabledSubmitButton);
    // Without a submit button the items have to send the form themselves, so saving sets the flag
    // on the items as well as on the container.
    for (const auto &item : saved->formItems) EXPECT_TRUE(item->autoSubmit);

    tap(form->itemsRow());
    items = topPage<kx::FormContainerConfig>();
    ASSERT_NE(items, nullptr);
    tap(items->submitSwitch());
    // Card 0 is deleted twice: after the first deletion the second card has moved up into its
    // place.
    tap(items->cardButton(0, "kxBuilderDelete"));
    tap(items->cardButton(0, "kxBuilderDelete"));
    EXPECT_EQ(items->cardCount(), 0);
    tap(items->checkAction());
    ASSERT_TRUE(backOnSettings());
    EXPECT_TRUE(form->container()->formItems.isEmpty());
    EXPECT_FALSE(form->preview()->isVisible());
    EXPECT_FALSE(form->validate());
}

// Tests the field editor alone, without the builder's pages. Each editor goes into the fixture's
// host, and what it emits through `changed` is collected in `reports`.
class FormFieldConfigTest : public kxtest::FormFixture {
public:
    kx::FormFieldConfig *editorFor(QLatin1String type, const Json &config = Json())
    {
        kx::FormFieldConfigData data;
        data.formTypeID = QString(type);
        // A null config, the default argument, means the type's default settings. A config that is
        // given is used as it stands, even when it lacks keys, as in the slider test.
        data.formTypeConfig = config.is_null() ? kx::FormTypeHelper::getDefaultConfig(QString(type)) : config;
        given = data.toJson();
        auto *editor = new kx::FormFieldConfig(data);
        host->layout()->addWidget(editor);
        // Cleared for each editor and connected after its construction, so `reports` holds the
        // changes made to the newest editor by the test.
        reports.clear();
        // The editor is also the connection's context, so the connection ends when the editor is
        // deleted.
        QObject::connect(editor, &kx::FormFieldConfig::changed, editor,
                         [this](const kx::FormFieldConfigData &d) { reports.append(d.toJson()); });
        QCoreApplication::processEvents();
        return editor;
    }
    // Null until the first report, so a check for a stored value fails if the editor has reported
    // nothing.
    Json lastConfig() const { return reports.isEmpty() ? Json() : reports.back()["FormTypeConfig"]; }
    Json given;
    QList<Json> reports;
};

TEST_F(FormFieldConfigTest, SliderInputs)
{
    auto *e = editorFor(FormTypes::Slider, Json{{"Title", "Amount"}});
    // The config names a title and nothing else, so the three numbers shown are the editor's
    // fallbacks.
    EXPECT_EQ(e->minInput()->text() + "," + e->maxInput()->text() + "," + e->stepsInput()->text(), "0,100,5");
    struct Step {
        // A pointer to the getter lets a single loop drive all three inputs.
        QLineEdit *(kx::FormFieldConfig::*input)() const;
        const char *typed; // replaces the text
        const char *key;
        Json stored;
        const char *maxError;
        const char *stepsError;
    } steps[] = {
        {&kx::FormFieldConfig::minInput, "7", "Min", 7, "", ""},
        {&kx::FormFieldConfig::minInput, "", "Min", 7, "", ""}, // cleared: the last stays
        {&kx::FormFieldConfig::maxInput, "7", "Max", 7, "Max must be larger min",
         "Max must be larger min and less than max"},
        {&kx::FormFieldConfig::maxInput, "3a0", "Max", 30, "", ""}, // no letters
        {&kx::FormFieldConfig::stepsInput, "0", "DivisionSteps", 0, "", "Max must be larger min and less than max"},
        {&kx::FormFieldConfig::stepsInput, "24", "DivisionSteps", 24, "", "Max must be larger min and less than max"},
        {&kx::FormFieldConfig::stepsInput, "23", "DivisionSteps", 23, "", ""},
        // Past 18 digits the number leaves 64 bits: the last one that fits stays.
        {&kx::FormFieldConfig::maxInput, "99999999999999999999", "Max", 999999999999999999LL, "", ""},
    };
    // The steps build on one another. Min 7 and Max 30 span 23, so 24 divisions bring the error
    // and 23 clear it. A value is stored even while its error shows: Max 7 and 24 divisions are
    // both in the reported config.
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.key) + "=" + s.typed);
        QLineEdit *input = (e->*s.input)();
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Delete);
        // Keys arrive one by one, and the stored number follows them. "3a0" passes through 3 and
        // ends at 30. Of the twenty nines, the 19th would exceed 9223372036854775807, so the
        // number of 18 nines stays.
        QTest::keyClicks(input, s.typed);
        EXPECT_EQ(lastConfig()[s.key], s.stored);
        EXPECT_EQ(e->maxError(), s.maxError);
        EXPECT_EQ(e->stepsError(), s.stepsError);
    }
    // The title was never edited, yet it is in the last report: a report carries the full config,
    // not just the changed key.
    EXPECT_EQ(lastConfig()["Title"], "Amount"); // the whole copy, every time
    EXPECT_EQ(given["FormTypeConfig"]["Title"], "Amount");
    EXPECT_FALSE(given["FormTypeConfig"].contains("Min"));
}

TEST_F(FormFieldConfigTest, InputsByFieldType)
{
    struct Case {
        QLatin1String type;
        bool title, reference, buttonLabel, options, actions, text, hidden;
    } cases[] = {
        {FormTypes::Text, false, false, false, false, false, true, false},
        {FormTypes::TextBox, true, true, false, false, true, false, false},
        {FormTypes::Buttons, true, true, false, true, true, false, false},
        {FormTypes::SingleChoice, true, true, false, true, false, false, false},
        {FormTypes::MultiChoice, true, true, false, true, false, false, false},
        {FormTypes::DropdownList, true, true, false, true, true, false, false},
        {FormTypes::DatePicker, true, true, true, false, true, false, false},
        {FormTypes::LocationPicker, true, true, true, false, true, false, false},
        {FormTypes::HiddenValue, false, true, false, false, true, false, true},
        {FormTypes::AppointmentMaker, true, true, true, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type.data()));
        // An input that a type doesn't have is null, so the table below can be checked by
        // comparing pointers with null.
        auto *e = editorFor(c.type);
        EXPECT_EQ(e->titleInput() != nullptr, c.title);
        EXPECT_EQ(e->referenceInput() != nullptr, c.reference);
        EXPECT_EQ(e->buttonLabelInput() != nullptr, c.buttonLabel);
        EXPECT_EQ(e->optionList() != nullptr, c.options);
        EXPECT_EQ(e->responseAction() != nullptr, c.actions);
        EXPECT_EQ(e->textInput() != nullptr, c.text);
        EXPECT_EQ(e->hiddenValueInput() != nullptr, c.hidden);
        if (e->textInput()) {
            EXPECT_EQ(e->textInput()->toPlainText(), "");
        }
        // Deleting the editor also takes it out of the host's layout, so the next type starts on
        // an empty host.
        delete e;
    }
}

TEST_F(FormFieldConfigTest, SwitchesWriteTheirWords)
{
    auto *buttons = editorFor(FormTypes::Buttons);
    QTest::mouseClick(buttons->optionList()->verticalSwitch(), Qt::LeftButton);
    EXPECT_EQ(lastConfig()["Direction"], "vertical");
    QTest::mouseClick(buttons->optionList()->verticalSwitch(), Qt::LeftButton);
    // Switching off doesn't remove the key. Buttons go back to the word "default", while the
    // Switch field below goes back to an empty string.
    EXPECT_EQ(lastConfig()["Direction"], "default");
    auto *toggle = editorFor(FormTypes::Switch);
    QTest::mouseClick(toggle->alignRightSwitch(), Qt::LeftButton);
    EXPECT_EQ(lastConfig()["Direction"], "right");
    QTest::mouseClick(toggle->alignRightSwitch(), Qt::LeftButton);
    EXPECT_EQ(lastConfig()["Direction"], "");
    // Changing the direction must leave the other keys of the config alone.
    EXPECT_EQ(lastConfig()["SwitchText"], toggle->workingCopy().formTypeConfig["SwitchText"]);
    auto *place = editorFor(FormTypes::LocationPicker);
    QTest::mouseClick(place->currentLocationSwitch(), Qt::LeftButton);
    // Stored as the number 1 or 0, not as a JSON boolean.
    EXPECT_EQ(lastConfig()["CurrentLocationOnly"], 1);
    QTest::mouseClick(place->currentLocationSwitch(), Qt::LeftButton);
    EXPECT_EQ(lastConfig()["CurrentLocationOnly"], 0);
}

TEST_F(FormFieldConfigTest, OptionRowsKeepTheirOwnOptionAcrossDeletionsAndNewRowsCountOnward)
{
    Json options = Json::array();
    for (int n = 1; n <= 3; ++n)
        options.push_back(Json{{"Text", kx::ss(QStringLiteral("Option %1").arg(n))},
                               {"Value", kx::ss(QStringLiteral("Value %1").arg(n))},
                               {"Actions", nullptr}});
    auto *e = editorFor(FormTypes::SingleChoice, Json{{"Title", "Pick"}, {"Options", options}});
    kx::FormOptionList *list = e->optionList();
    // Deleting the first row shifts the others, which shows whether a row still edits its own
    // option or the one that used to be at its index.
    QTest::mouseClick(list->deleteButton(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->textInput(0)->text() + "/" + list->valueInput(0)->text(), "Option 2/Value 2");
    EXPECT_EQ(list->textInput(1)->text() + "/" + list->valueInput(1)->text(), "Option 3/Value 3");
    QTest::mouseClick(list->addButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(list->rowCount(), 3);
    // Typing one character makes the editor report all its options, so the kept rows and the added
    // one can be checked together.
    QTest::keyClicks(list->textInput(0), "!");
    const Json written = lastConfig()["Options"];
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0]["Text"], "Option 2!");
    // The added row is number 3, one more than the two rows left, so it has the same text as the
    // kept "Option 3" before it.
    EXPECT_EQ(written[2]["Text"], "Option 3");
    EXPECT_EQ(written[2]["Value"], "Value 3");
    EXPECT_EQ(written[1]["Text"], "Option 3");
    // A new field in the card: a fresh working copy.
    const QString identity = e->workingCopy().identity;
    kx::FormFieldConfigData other;
    other.formTypeID = QString(FormTypes::TextBox);
    other.formTypeConfig = Json{{"Title", "Other"}};
    e->setConfigData(other);
    // The new identity tells the fresh working copy from the old one. The type has changed as
    // well, so the option list is gone and `list` is not used from here on.
    EXPECT_NE(e->workingCopy().identity, identity);
    EXPECT_EQ(e->optionList(), nullptr);
    EXPECT_EQ(e->titleInput()->text(), "Other");
}

} // namespace

namespace {

// The demo data: the form-template user of the app's configuration, whose
// conversation shows two templates, and web resources, one without a Title.
TEST_F(FormBuilderTest, TheDemoDataHasTheFormTemplateUserAndWebResources)
{
    // A server of its own, filled from the demo folder, because the fixture's server holds the
    // templates made in SetUp.
    kx::testserver::TestServer demo;
    demo.state().loadDir(kx::testserver::TestServer::demoDataDir());
    kx::testserver::loadDemoFiles(demo, kx::testserver::TestServer::demoDataDir());
    const auto &es = kx::testserver::endpointState(demo);
    // SetUp has replaced the configured receiver with the test's user; the reset brings back the
    // app's own value, which the demo data must match.
    kx::Config::reset();
    EXPECT_EQ(es.formTemplateUser, kx::Config::formTemplateReceiverId);
    EXPECT_NE(demo.state().user(es.formTemplateUser), nullptr);
    ASSERT_EQ(es.formTemplates.size(), 2u);
    for (const Json &t : es.formTemplates) {
        const auto container = kx::FormContainerData::fromJson(t);
        EXPECT_FALSE(container.formItems.isEmpty());
        EXPECT_FALSE(kx::json::readString(t, "FormName").isEmpty());
    }
    // One resource without a title is enough. An empty list leaves this false, so missing demo
    // resources fail the test too.
    bool untitled = false;
    for (const Json &r : es.webResources) untitled = untitled || kx::json::readString(r, "Title").isEmpty();
    EXPECT_TRUE(untitled);
}

} // namespace
