// The share destination chooser: every opener's lists, tabs, header and
// selection mode over one seeded cache, then what a person does in it.
#include "share_fixture.h"

#include "screenshots.h"
#include "views/widgets/others/filter_field.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

namespace kxtest {
namespace {

using kx::ShareOpener;

// These tests open the chooser through openWith with the options that kx::shareChooserOptions
// builds for an opener, act on it with clicks and keys, and then read what the caller gets back.
// The outcome arrives in two pieces of fixture state, closed and answer, so a test waits for
// closed before it reads answer. A null answer means the chooser was left, and a record means it
// was confirmed. Tests that loop over cases finish one chooser before they open the next, because
// the window, the cache and those two variables are shared.
class ObjectShareScreenTest : public ShareFixture {};

// Runs one table row per opener. The same garden object is passed to all of them, yet only Share
// expects a header, so the header depends on the opener and not just on having an object.
TEST_F(ObjectShareScreenTest, EachOpenerShowsItsListsTabsHeaderAndSelectionMode)
{
    auto garden = objects().get(kShareGarden);
    ASSERT_TRUE(garden);
    auto bob = objects().get(kBob);
    auto groupA = objects().get(kShareGroupsA);
    ASSERT_TRUE(bob && groupA);
    const QString all = QStringLiteral("All");
    const QString contacts2 = QStringLiteral("Contacts (2)");
    const QString chats = QStringLiteral("Group Chats (1),Channels (1),Templates (1)");
    // Lists are compared as comma-joined text, so order counts as well as content. multi decides
    // which control a row must carry: a check box when true, a radio button when false.
    struct Case {
        ShareOpener opener;
        QList<kx::ObjectModelPtr> excluded;
        QString tabs; // empty: no tab bar
        QString rows; // of the first list
        bool header;
        bool multi;
    };
    // The two contacts come first, then the two user groups. These are the entries that "Contacts
    // (2)" and "Groups (2)" count.
    const QString people = QStringLiteral("Bob,Carol,Allotment team,Neighbours");
    const QString chatRows = QStringLiteral("Garden news,Team,Weekly note");
    // An exclusion changes both the rows and the counts: with Bob excluded, ChatAddMember drops
    // from "Contacts (2)" to "Contacts (1)" and its first list starts at Carol. The tabs do not
    // limit the first list: ShareWith has no Groups tab but still lists both user groups under
    // All.
    const std::vector<Case> cases = {
        {ShareOpener::Share,
         {garden},
         all + ',' + contacts2 + ",Groups (2)," + chats,
         people + ',' + chatRows,
         true,
         true},
        {ShareOpener::GrantAccess, {}, all + ',' + contacts2 + ",Groups (2)", people, false, true},
        {ShareOpener::ChatAddMember,
         {bob},
         all + ",Contacts (1),Groups (2)",
         "Carol,Allotment team,Neighbours",
         false,
         true},
        {ShareOpener::DetailsAddMember, {bob}, "", "Carol,Allotment team,Neighbours", false, true},
        {ShareOpener::DetailsAddGroupMembers,
         {bob},
         all + ",Contacts (1),Groups (2)",
         "Carol,Allotment team,Neighbours",
         false,
         true},
        // Excluded objects leave the contacts and chats only.
        {ShareOpener::UserGroupAddMember, {groupA}, "", people, false, true},
        {ShareOpener::ShareWith, {}, all + ',' + contacts2 + ',' + chats, people + ',' + chatRows, false, true},
        {ShareOpener::ComposerContact, {}, "", people, false, true},
        {ShareOpener::EditorContact, {}, "", people, false, true},
        {ShareOpener::SelectConversation, {}, all + ',' + chats, chatRows, false, true},
        {ShareOpener::FormSelectContacts, {}, "", people, false, true},
        {ShareOpener::FormSelectConversations, {}, all + ',' + chats, chatRows, false, true},
        // One choice, and my own account first among the contacts.
        {ShareOpener::FormReceiver, {}, all + ",Contacts (3)," + chats, "Me," + people + ',' + chatRows, false, false},
        {ShareOpener::ResponseTemplate, {}, "", "Weekly note", false, true},
        {ShareOpener::ResponseReceiver,
         {},
         all + ",Contacts (3)," + chats,
         "Me," + people + ',' + chatRows,
         false,
         false},
        {ShareOpener::FormTemplatesShare,
         {},
         all + ',' + contacts2 + ',' + chats,
         people + ',' + chatRows,
         false,
         true},
    };
    // Ties the table to the number of openers, so a newly added opener fails here until it gets a
    // row of its own.
    ASSERT_EQ(int(cases.size()), kx::kShareOpenerCount);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.opener));
        kx::ObjectShareScreen *chooser = openWith(kx::shareChooserOptions(c.opener, garden, c.excluded));
        ASSERT_NE(chooser, nullptr);
        // Without a tab bar the joined text is empty, which matches the empty tabs value of such
        // cases.
        EXPECT_EQ(tabTexts(chooser).join(','), c.tabs);
        // The chats newest first: the seed's order by UpdatedAt.
        QStringList rows = rowNames(chooser);
        EXPECT_EQ(rows.join(','), c.rows);
        auto *header = chooser->findChild<QWidget *>(QStringLiteral("kxShareHeader"));
        EXPECT_EQ(header != nullptr, c.header);
        // A name can be in the list before its row widget exists, so the widget is waited for.
        // rows.first() needs at least one row, which each case expects.
        ASSERT_TRUE(waitFor([&] { return chooserRow(chooser, rows.first()) != nullptr; }));
        // Both kinds of control carry the same object name, so only the casts below tell them
        // apart.
        QWidget *control = chooserRow(chooser, rows.first())->findChild<QWidget *>(QStringLiteral("kxShareSelect"));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(qobject_cast<QCheckBox *>(control) != nullptr, c.multi);
        EXPECT_EQ(qobject_cast<QRadioButton *>(control) != nullptr, !c.multi);
        // Leaving by back must give a null answer for each opener, and it also clears the window
        // for the next case.
        chooser->back();
        ASSERT_TRUE(waitFor([&] { return closed; }));
        EXPECT_EQ(answer, nullptr);
    }
}

// Carol is ticked before each way out. A null answer after back or escape therefore shows that a
// choice was dropped, not that none was made.
TEST_F(ObjectShareScreenTest, BackAndEscapeGiveNothingWhileCheckAndEnterGiveTheRecord)
{
    struct Case {
        const char *how;
        bool record;
    };
    for (const Case &c : {Case{"back", false}, Case{"escape", false}, Case{"check", true}, Case{"enter", true}}) {
        SCOPED_TRACE(c.how);
        kx::ObjectShareScreen *chooser = openWith(kx::shareChooserOptions(ShareOpener::ComposerContact));
        ASSERT_NE(chooser, nullptr);
        // The tap is retried until it succeeds, because the row may not be laid out right after
        // opening.
        ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, QStringLiteral("Carol")); }));
        const QString how = QString::fromLatin1(c.how);
        if (how == QLatin1String("back"))
            QTest::mouseClick(chooser->findChild<QToolButton *>(QStringLiteral("kxShareBack")), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(chooser, Qt::Key_Escape);
        else if (how == QLatin1String("check"))
            confirmChooser(chooser);
        else
            QTest::keyClick(chooser, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return closed; }));
        // Stops the test on a mismatch, so the names below are read only when a record was
        // expected and came.
        ASSERT_EQ(answer != nullptr, c.record);
        if (answer) {
            EXPECT_EQ(selectedNames(*answer), QStringList{QStringLiteral("Carol")});
        }
    }
    // Nothing chosen still gives the record, empty.
    kx::ObjectShareScreen *chooser = openWith(kx::shareChooserOptions(ShareOpener::ComposerContact));
    ASSERT_NE(chooser, nullptr);
    confirmChooser(chooser);
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_NE(answer, nullptr);
    // A caller can tell the two outcomes apart: null for leaving, a record without a selection for
    // confirming with nothing ticked.
    EXPECT_FALSE(answer->haveSelected());
}

// The first half uses FormReceiver, which allows one choice, and the second half EditorContact,
// which allows several. Both compare the chooser's data with the state of the controls, since the
// two must not drift apart.
TEST_F(ObjectShareScreenTest, OneChoiceReplacesAndSeveralUntickByIdWithPreselectedIdsTicked)
{
    // One choice: the second replaces the first.
    kx::ObjectShareScreen *chooser = openWith(kx::shareChooserOptions(ShareOpener::FormReceiver));
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, QStringLiteral("Bob")); }));
    // Needs no wait: the tap on Bob already showed that the rows are there.
    ASSERT_TRUE(tapChooserRow(chooser, QStringLiteral("Carol")));
    EXPECT_EQ(selectedNames(*chooser->data()), QStringList{QStringLiteral("Carol")});
    auto *bobRadio = chooserRow(chooser, QStringLiteral("Bob"))->findChild<QRadioButton *>();
    auto *carolRadio = chooserRow(chooser, QStringLiteral("Carol"))->findChild<QRadioButton *>();
    EXPECT_FALSE(bobRadio->isChecked());
    EXPECT_TRUE(carolRadio->isChecked());
    // Clicks the radio button itself this time, not the row, and must have the same effect. The
    // button was looked up before this selection change, so the row widgets have to outlive it.
    QTest::mouseClick(bobRadio, Qt::LeftButton);
    EXPECT_EQ(selectedNames(*chooser->data()), QStringList{QStringLiteral("Bob")});
    chooser->back();
    ASSERT_TRUE(waitFor([&] { return closed; }));

    // Several: preselected ids come ticked (an unknown one is skipped), a
    // check box unticks every entry of that id.
    const QString unknown = QStringLiteral("e6000000-0000-4000-8000-0000000000ee");
    // The selection keeps the order of the ids given: Carol comes before Bob here, although the
    // list shows Bob first.
    chooser = openWith(kx::shareChooserOptions(ShareOpener::EditorContact, nullptr, {}, {kCarol, unknown, kBob}));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(selectedNames(*chooser->data()), (QStringList{QStringLiteral("Carol"), QStringLiteral("Bob")}));
    ASSERT_TRUE(waitFor([&] { return chooserRow(chooser, QStringLiteral("Carol")) != nullptr; }));
    auto *carolBox = chooserRow(chooser, QStringLiteral("Carol"))->findChild<QCheckBox *>();
    ASSERT_NE(carolBox, nullptr);
    EXPECT_TRUE(carolBox->isChecked());
    // Bob stays selected, so unticking removes one id and does not reset the selection.
    QTest::mouseClick(carolBox, Qt::LeftButton);
    EXPECT_EQ(selectedNames(*chooser->data()), QStringList{QStringLiteral("Bob")});
    EXPECT_FALSE(carolBox->isChecked());
    confirmChooser(chooser);
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(selectedNames(*answer), QStringList{QStringLiteral("Bob")});
}

TEST_F(ObjectShareScreenTest, FilterNeedsNameAndTagsWhileTabCountsStay)
{
    // The tags go onto the cached objects before the chooser opens, one on a contact and one on
    // the channel, so that a tag filter has a match of each kind.
    objects().get(kCarol)->tag = QStringLiteral("veg");
    objects().get(kShareChannel)->tag = QStringLiteral("veg");
    kx::ObjectShareScreen *chooser = openWith(kx::shareChooserOptions(ShareOpener::ShareWith));
    ASSERT_NE(chooser, nullptr);
    // Watches the model while the filter adds and removes rows, and aborts the test if the model
    // breaks the rules of Qt's item models.
    QAbstractItemModelTester tester(chooser->list(0)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList tabsBefore = tabTexts(chooser);
    auto *field = chooser->findChild<kx::FilterField *>();
    // Matching ignores case and looks inside the name: "AR" is found in "Carol" and in "Garden
    // news", and in no other row.
    QTest::keyClicks(field->edit(), QStringLiteral("AR"));
    EXPECT_EQ(rowNames(chooser).join(','), QStringLiteral("Carol,Garden news"));
    // Tags as the tag button reports them: both must match.
    Q_EMIT field->tagFilterChanged({QStringLiteral("veg")});
    EXPECT_EQ(rowNames(chooser).join(','), QStringLiteral("Carol,Garden news"));
    field->edit()->clear();
    // With the text cleared the tag alone decides, and the two tagged objects remain.
    EXPECT_EQ(rowNames(chooser).join(','), QStringLiteral("Carol,Garden news"));
    // "bo" matches Bob and Neighbours, but neither has the tag, so the combined filter leaves
    // nothing.
    QTest::keyClicks(field->edit(), QStringLiteral("bo"));
    EXPECT_TRUE(rowNames(chooser).isEmpty());
    auto *empty = chooser->findChild<QLabel *>(QStringLiteral("kxShareEmpty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No results for \"bo\""));
    // An empty tag list lifts the tag condition while the text "bo" stays in force.
    Q_EMIT field->tagFilterChanged({});
    EXPECT_EQ(rowNames(chooser).join(','), QStringLiteral("Bob,Neighbours")); // never the one-to-one chat
    EXPECT_EQ(tabTexts(chooser), tabsBefore);
    // The kind lists follow the same filter.
    field->edit()->clear();
    // List 3 is Channels, counting All as 0, Contacts as 1 and Group Chats as 2.
    EXPECT_EQ(rowNames(chooser, 3).join(','), QStringLiteral("Garden news"));
}

// Confirming a GrantAccess chooser first brings up a sheet of roles. The empty role stands for
// dismissing that sheet, which must still deliver the selection.
TEST_F(ObjectShareScreenTest, RoleSheetGivesTheRoleOrNoneAndTheRecordEitherWay)
{
    for (const QString &role : {QStringLiteral("Editor"), QString()}) {
        SCOPED_TRACE(role.toStdString());
        kx::ObjectShareScreen *chooser = openWith(kx::shareChooserOptions(ShareOpener::GrantAccess));
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, QStringLiteral("Neighbours")); }));
        confirmChooser(chooser);
        QWidget *sheet = nullptr;
        // The wait also stores the sheet once it is found. dialog() is tested first because it is
        // null until the sheet is up.
        ASSERT_TRUE(waitFor(
            [&] { return dialog() && (sheet = dialog()->findChild<QWidget *>(QStringLiteral("kxShareRoleSheet"))); }));
        if (role.isEmpty()) {
            screenshotSizesAndThemes(window.get(), QStringLiteral("share-role-sheet"));
            dialog()->dismiss();
        } else {
            // The button is found by its label, and the same text is expected back as the access
            // role.
            for (auto *b : sheet->findChildren<QPushButton *>())
                if (b->text() == role) QTest::mouseClick(b, Qt::LeftButton);
        }
        ASSERT_TRUE(waitFor([&] { return closed; }));
        ASSERT_NE(answer, nullptr);
        // A record without a role reads as an empty string here, which equals the role of the
        // dismissed case.
        EXPECT_EQ(answer->accessRole.value_or(QString()), role);
        EXPECT_EQ(selectedNames(*answer), QStringList{QStringLiteral("Neighbours")});
    }
}

TEST_F(ObjectShareScreenTest, HeaderOffersPublishRowsAndManageAccessOnlyWhereTheyApply)
{
    auto garden = objects().get(kShareGarden);
    auto me = objects().get(kMe);
    ASSERT_TRUE(garden && me);
    struct Case {
        kx::ObjectModelPtr object;
        bool header, publish, manage;
    };
    // The garden offers everything, my own account shows a header without publish rows or access
    // management, and with no object there is no header at all.
    for (const Case &c :
         {Case{garden, true, true, true}, Case{me, true, false, false}, Case{nullptr, false, false, false}}) {
        SCOPED_TRACE(c.object ? c.object->name.toStdString() : "none");
        kx::ObjectShareScreen *chooser = openWith(kx::shareChooserOptions(ShareOpener::Share, c.object));
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->findChild<QWidget *>(QStringLiteral("kxShareHeader")) != nullptr, c.header);
        EXPECT_EQ(chooser->findChild<QWidget *>(QStringLiteral("kxSharePublishFeed")) != nullptr, c.publish);
        EXPECT_EQ(chooser->headerPlan().manageAccess, c.manage);
        if (c.object == garden) {
            screenshotSizesAndThemes(window.get(), QStringLiteral("share-chooser-share"));
            // A publish row closes at once with the record.
            QTest::mouseClick(chooser->findChild<QPushButton *>(QStringLiteral("kxSharePublishFeed")), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return closed; }));
            ASSERT_NE(answer, nullptr);
            EXPECT_TRUE(answer->publishToMoment);
            // No name was entered for the new object, so it carries the default one.
            EXPECT_EQ(answer->newObject->name, QStringLiteral("New Bucket"));
            continue;
        }
        // Only the cases without a click on a publish row get here, so they still have to be
        // closed.
        chooser->back();
        ASSERT_TRUE(waitFor([&] { return closed; }));
    }
}

// Ticks one row before the pictures are taken, so they show a chosen row next to unchosen ones.
TEST_F(ObjectShareScreenTest, AddMembersFromTheDetailsLooksAsPeopleSeeIt)
{
    kx::ObjectShareScreen *chooser = openWith(kx::shareChooserOptions(ShareOpener::ChatAddMember));
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, QStringLiteral("Carol")); }));
    screenshotSizesAndThemes(window.get(), QStringLiteral("share-chooser-add-members"));
    chooser->back();
    ASSERT_TRUE(waitFor([&] { return closed; }));
}

} // namespace
} // namespace kxtest
