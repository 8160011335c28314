/*
 * Drives the object chooser from the outside, as a user would, and checks what its caller gets
 * back. SetUp saves a small chat list; openPicker then starts a coroutine that awaits
 * ObjectPickers::open and returns the widget once its rows have loaded. Tests type, tap rows and
 * flip switches, then confirm or go back, and must wait for the outcome's done flag before they
 * read the result. The last test goes through AttachmentEditors instead and repeats the same steps
 * for templates.
 */
#include "stored_files_fixture.h"

#include "screenshots.h"
#include "services/object_service.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/composer/attachment_editors.h"
#include "views/widgets/pickers/object_pickers.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace filestest;
using kx::ObjectModelPtr;
using kx::ObjectPickerOptions;
using kx::ObjectPickers;
using kx::ObjectViewOption;
namespace ObjectPlan = kx::ObjectPickerPlan;

namespace {

using ObjectPicked = std::optional<QList<ObjectModelPtr>>;

// Makes the signed-in user the owner; without a tag argument the object has an empty tag.
ObjectModelPtr pickerObject(const QString &id, const QString &type, const QString &name, const QString &tag = {})
{
    auto o = std::make_shared<kx::ObjectModel>(id, kUserId, type, QString(), QString());
    o->name = name;
    o->tag = tag;
    return o;
}

class ObjectPickersTest : public StoredFilesFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the object service is initialised and filled within
        // its environment.
        StoredFilesFixture::SetUp();
        kxtest::await(objects().init());
        // Newton is a user among three channels, and its name also starts with "New". If the
        // picker ignored the kind, it would turn up both in the full channel list and under the
        // filter "NEW".
        const QList<ObjectModelPtr> chats = {
            pickerObject(QStringLiteral("c1000000-0000-4000-8000-000000000001"), QString(kx::ObjectTypes::Channel),
                         QStringLiteral("News"), QStringLiteral("t-red")),
            pickerObject(QStringLiteral("c1000000-0000-4000-8000-000000000002"), QString(kx::ObjectTypes::Channel),
                         QStringLiteral("Garden Club"), QStringLiteral("t-blue")),
            pickerObject(QStringLiteral("c1000000-0000-4000-8000-000000000003"), QString(kx::ObjectTypes::Channel),
                         QStringLiteral("Market Days")),
            pickerObject(QStringLiteral("c1000000-0000-4000-8000-000000000004"), QString(kx::ObjectTypes::User),
                         QStringLiteral("Newton")),
        };
        for (const auto &o : chats) kxtest::await(objects().save(o));
        // The list is stored after its objects. Its order, News, Garden Club, Market Days, is the
        // order in which the tests expect the rows.
        kxtest::await(objects().saveObjectListToLocal(kx::ObjectService::kChatList, chats, {}, kUserId,
                                                      QStringLiteral("l1000000-0000-4000-8000-000000000001")));
        showPage(new QWidget);
    }
    void TearDown() override
    {
        // The service is renewed while the base fixture is still set up.
        kx::Registry::instance().renew<kx::ObjectService>();
        StoredFilesFixture::TearDown();
    }
    static kx::ObjectService &objects() { return kx::Registry::instance().objects(); }

    ObjectPickers *openPicker(ObjectPickerOptions options)
    {
        // A new record for each call: done starts as false again, and an earlier dialog that
        // closes late writes to its own record.
        outcome = std::make_shared<Outcome>();
        // The lambda captures nothing and takes its data as parameters, because parameters are
        // copied into the coroutine frame. Captures would live in the temporary lambda, which is
        // gone after this statement while the coroutine is still suspended.
        kx::spawn([](std::shared_ptr<Outcome> out, ObjectPickerOptions o) -> QCoro::Task<> {
            // A named handler: a temporary one in the awaited call would be destroyed twice by GCC 12.
            const std::function<void(const ObjectViewOption &)> keep = [out](const ObjectViewOption &v) {
                out->given = v;
            };
            out->result = co_await ObjectPickers::open(nullptr, o, keep);
            out->done = true;
        }(outcome, std::move(options)));
        // A timeout isn't reported here; the second look at the dialog then gives null, which the
        // tests catch with ASSERT_NE.
        waitFor([this] { return dialog() && qobject_cast<ObjectPickers *>(dialog()->content()); });
        auto *picker = dialog() ? qobject_cast<ObjectPickers *>(dialog()->content()) : nullptr;
        // Rows arrive asynchronously, so names read before loading ends could be incomplete.
        if (picker) waitFor([picker] { return !picker->isLoading(); });
        QCoreApplication::processEvents();
        return picker;
    }
    static QStringList shownNames(ObjectPickers *picker)
    {
        QStringList out;
        for (const auto &o : picker->shown()) out << o->name;
        return out;
    }
    static QStringList chosenNames(ObjectPickers *picker)
    {
        QStringList out;
        for (const auto &o : picker->selection().objects) out << o->name;
        return out;
    }
    // Finds the row by its visible name and clicks its tile 40 pixels from the left at half
    // height. The ASSERT leaves this helper but not the calling test, so a missing row shows up
    // again in the caller's checks.
    static void tapRow(ObjectPickers *picker, const QString &name)
    {
        for (const auto &o : picker->shown()) {
            if (o->name != name) continue;
            kx::SlideMe *row = picker->list()->rowWidget(o->objectID);
            ASSERT_NE(row, nullptr);
            auto *tile = row->findChild<kx::ObjectListTile *>();
            QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, tile->height() / 2));
            return;
        }
        // Reached when the loop found no such name, for example because a filter hides the row.
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // Asks for channels with the view switches shown; one choice unless multiple is set.
    static ObjectPickerOptions channels(bool multiple = false)
    {
        ObjectPickerOptions o;
        o.kind = QString(kx::ObjectTypes::Channel);
        o.title = QStringLiteral("Choose Channel");
        o.multiple = multiple;
        o.showViewOptions = true;
        return o;
    }

    // The picker may outlive the test (closed with the window): what it gives lands here.
    struct Outcome {
        // Two levels of empty: no value means the user went back, while an empty list means they
        // confirmed with nothing chosen.
        ObjectPicked result;
        // Filled by the handler alone, so an empty value proves that no view option was handed
        // over.
        std::optional<ObjectViewOption> given;
        bool done = false;
    };
    // Shared with the coroutine, which keeps the record alive even if the fixture is destroyed
    // first.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

TEST_F(ObjectPickersTest, PlanFilterAndEmptyTexts)
{
    const QList<ObjectModelPtr> source = {
        pickerObject(QStringLiteral("o1"), QString(kx::ObjectTypes::Channel), QStringLiteral("News"),
                     QStringLiteral("t1")),
        pickerObject(QStringLiteral("o2"), QString(kx::ObjectTypes::Channel), QStringLiteral("Renewals"),
                     QStringLiteral("t2")),
        pickerObject(QStringLiteral("o3"), QString(kx::ObjectTypes::Channel), QStringLiteral("Garden"))};
    struct Case {
        const char *text;
        QStringList tags;
        QStringList shown;
    };
    // Text matches anywhere in the name and ignores case, so "NEW" finds both News and Renewals.
    // Tags narrow that further: with t2 just Renewals is left. Of several tags one match is
    // enough, so t1 and t3 give News, while Garden, which has no tag, drops out.
    const Case cases[] = {{"", {}, {"News", "Renewals", "Garden"}},
                          {"NEW", {}, {"News", "Renewals"}},
                          {"NEW", {"t2"}, {"Renewals"}},
                          {"", {"t1", "t3"}, {"News"}},
                          {"abc", {}, {}}};
    for (const Case &c : cases) {
        QStringList got;
        for (const auto &o : ObjectPlan::filter(source, QString::fromLatin1(c.text), c.tags)) got << o->name;
        EXPECT_EQ(got, c.shown) << c.text;
    }
    // Without a filter text the message is general; otherwise it quotes the text.
    EXPECT_EQ(ObjectPlan::emptyText(QString()), QStringLiteral("No Data"));
    EXPECT_EQ(ObjectPlan::emptyText(QStringLiteral("abc")), QStringLiteral("No results for \"abc\""));
}

TEST_F(ObjectPickersTest, AnUnknownKindOffersNothing)
{
    ObjectPickerOptions options;
    // No saved object has this kind, so the picker must open normally and show its empty label
    // instead of failing.
    options.kind = QStringLiteral("00000000-0000-4000-8000-000000000000");
    options.title = QStringLiteral("Choose");
    ObjectPickers *picker = openPicker(options);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->shown().isEmpty());
    EXPECT_TRUE(picker->emptyLabel()->isVisible());
    EXPECT_EQ(picker->emptyLabel()->text(), QStringLiteral("No Data"));
    EXPECT_TRUE(picker->switches().isEmpty());
    // Escape counts as going back: the awaited call still finishes, but with no value.
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    EXPECT_FALSE(outcome->result.has_value());
}

TEST_F(ObjectPickersTest, ChannelsAreFilteredChosenAndConfirmedWithTheirViewOption)
{
    ObjectPickers *picker = openPicker(channels());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(shownNames(picker), (QStringList{"News", "Garden Club", "Market Days"}));
    // The switches start from the defaults.
    ASSERT_EQ(picker->switches().size(), 4);
    // Read in switch order, which is also the field order of ObjectViewOption in the comparison
    // further down.
    QList<bool> on;
    for (kx::KxSwitch *s : picker->switches()) on << s->isChecked();
    EXPECT_EQ(on, (QList<bool>{true, true, true, false}));

    QLineEdit *edit = picker->filterField()->edit();
    // The spaces around the text are typed on purpose: the message must quote the trimmed "abc".
    QTest::keyClicks(edit, QStringLiteral("  abc "));
    EXPECT_TRUE(picker->emptyLabel()->isVisible());
    EXPECT_EQ(picker->emptyLabel()->text(), QStringLiteral("No results for \"abc\""));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("NEW"));
    // Renewals belongs to another test's data; here News is the sole channel that matches, and
    // Newton stays out as a user.
    EXPECT_EQ(shownNames(picker), QStringList{"News"});
    edit->clear();
    // Lets pending events run before the rows are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownNames(picker).size(), 3);
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("object-picker"));

    // One choice: a second row replaces the first; the chosen row again clears it.
    tapRow(picker, QStringLiteral("News"));
    EXPECT_EQ(chosenNames(picker), QStringList{"News"});
    tapRow(picker, QStringLiteral("Garden Club"));
    EXPECT_EQ(chosenNames(picker), QStringList{"Garden Club"});
    tapRow(picker, QStringLiteral("Garden Club"));
    EXPECT_TRUE(chosenNames(picker).isEmpty());

    // Starting from true, true, true, false, flipping the last and the first switch gives false,
    // true, true, true, which is the option expected below.
    QTest::mouseClick(picker->switches()[3], Qt::LeftButton);
    QTest::mouseClick(picker->switches()[0], Qt::LeftButton);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    ASSERT_TRUE(outcome->result.has_value());
    // The last tap cleared the choice, so confirming hands over an empty list, which differs from
    // the missing value after going back.
    EXPECT_TRUE(outcome->result->isEmpty());
    ASSERT_TRUE(outcome->given.has_value());
    EXPECT_EQ(*outcome->given, (ObjectViewOption{false, true, true, true}));
}

TEST_F(ObjectPickersTest, SeveralChoicesAndAGivenViewOption)
{
    ObjectPickerOptions options = channels(true);
    // Differs from the defaults at positions 1 and 3, so the two switch checks below fail if the
    // given option is ignored.
    options.viewOption = ObjectViewOption{true, false, true, true};
    ObjectPickers *picker = openPicker(options);
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->switches()[1]->isChecked());
    EXPECT_TRUE(picker->switches()[3]->isChecked());
    // The choice keeps the order of the taps, not of the list: Market Days, News, Garden Club, and
    // the second tap on News takes it out of the middle.
    tapRow(picker, QStringLiteral("Market Days"));
    tapRow(picker, QStringLiteral("News"));
    tapRow(picker, QStringLiteral("Garden Club"));
    tapRow(picker, QStringLiteral("News"));
    EXPECT_EQ(chosenNames(picker), (QStringList{"Market Days", "Garden Club"}));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    ASSERT_TRUE(outcome->result.has_value());
    // Fatal, because the next check reads the first element.
    ASSERT_EQ(outcome->result->size(), 2);
    EXPECT_EQ(outcome->result->at(0)->name, QStringLiteral("Market Days"));
    EXPECT_EQ(*outcome->given, (ObjectViewOption{true, false, true, true}));

    // Back: none, and no option handed over.
    picker = openPicker(channels());
    ASSERT_NE(picker, nullptr);
    // A row is chosen first, to show that going back drops an existing choice.
    tapRow(picker, QStringLiteral("News"));
    QTest::mouseClick(picker->findChild<kx::KxAppBarSub *>()->leading(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    EXPECT_FALSE(outcome->result.has_value());
    EXPECT_FALSE(outcome->given.has_value());
}

} // namespace

namespace {

// The composer's "Message Template" entry: the user's templates, several ticked.
TEST_F(ObjectPickersTest, TheComposersTemplateChooserHandsSeveralTemplates)
{
    const QList<ObjectModelPtr> templates = {
        pickerObject(QStringLiteral("c2000000-0000-4000-8000-000000000001"), QString(kx::ObjectTypes::ChatTemplate),
                     QStringLiteral("Greeting")),
        pickerObject(QStringLiteral("c2000000-0000-4000-8000-000000000002"), QString(kx::ObjectTypes::ChatTemplate),
                     QStringLiteral("Opening hours")),
        pickerObject(QStringLiteral("c2000000-0000-4000-8000-000000000003"), QString(kx::ObjectTypes::ChatTemplate),
                     QStringLiteral("Directions")),
    };
    for (const auto &o : templates) kxtest::await(objects().save(o));
    // Saved under the template list with a list id of its own, apart from the chat list of SetUp.
    kxtest::await(objects().saveObjectListToLocal(kx::ObjectService::kTemplateList, templates, {}, kUserId,
                                                  QStringLiteral("l1000000-0000-4000-8000-000000000002")));
    struct Chosen {
        // A plain vector has no separate state for going back, so a cancelled chooser and an empty
        // choice look alike here. That is why both rounds tick two rows before they close the
        // dialog.
        std::vector<ObjectModelPtr> objects;
        bool done = false;
    };
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "back");
        auto chosen = std::make_shared<Chosen>();
        kx::spawn([](std::shared_ptr<Chosen> out) -> QCoro::Task<> {
            // Lives in the coroutine frame, so it stays valid while chooseTemplates is suspended.
            kx::AttachmentEditors editors;
            out->objects = co_await editors.chooseTemplates(nullptr, QStringLiteral("Select Template"));
            out->done = true;
        }(chosen));
        ASSERT_TRUE(waitFor([this] { return dialog() && qobject_cast<ObjectPickers *>(dialog()->content()); }));
        auto *picker = qobject_cast<ObjectPickers *>(dialog()->content());
        // Fatal, since the name check and the taps below need loaded rows.
        ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
        EXPECT_EQ(shownNames(picker), (QStringList{"Greeting", "Opening hours", "Directions"}));
        EXPECT_TRUE(picker->switches().isEmpty());
        EXPECT_EQ(picker->findChild<kx::KxAppBarSub *>()->findChild<QLabel *>()->text(),
                  QStringLiteral("Select Template"));
        tapRow(picker, QStringLiteral("Directions"));
        tapRow(picker, QStringLiteral("Greeting"));
        if (confirm)
            QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        else
            QTest::mouseClick(picker->findChild<kx::KxAppBarSub *>()->leading(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([chosen] { return chosen->done; }));
        QStringList names;
        for (const auto &o : chosen->objects) names << o->name;
        // Directions was ticked first and so comes first, although Greeting leads the list; the
        // round that goes back must give nothing.
        EXPECT_EQ(names, confirm ? QStringList({"Directions", "Greeting"}) : QStringList());
    }
}

} // namespace
