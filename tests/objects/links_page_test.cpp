// The links page and its "Create group" dialog against the stand-in server:
// when the contact list is asked for, which tabs and chips show, what one
// click tells the holder, and what a new group leaves on the server.
#include "home_pages_fixture.h"

#include "blocs/object_list/links_bloc.h"
#include "models/file_pick_info.h"
#include "views/lists/object_list_model.h"
#include "views/screens/objects/create_group_user.h"
#include "views/screens/objects/links_page.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/contact_list_view.h"
#include "views/widgets/others/filter_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

using namespace kxtest;

namespace {

// Works the links page in a routed window by clicks, keys and wheel turns, and checks tab labels,
// rows, chips and the requests the server received. The lists a page should load are set on the
// server before that page is opened. The page passes changes to its holder, whose loading is
// debounced, so a test acts, calls settle() to move the clock, and uses waitFor() for what depends
// on an answer. The second half opens the group dialog by itself and checks its input errors, its
// toasts, the groups left on the server and a second try after a refusal.
const QString kSyncedContacts = QStringLiteral("SCREEN.CONTACT_LIST");

class LinksPageTest : public HomePagesFixture {
protected:
    // Pushes the route anew on each call, so a test can compare a fresh page with what earlier
    // ones left in the store and the synced marks. Returns null when the route did not lead to a
    // links page, which callers assert on.
    kx::LinksPage *openLinks()
    {
        auto *page = openPage<kx::LinksPage>("/links");
        if (page) settle();
        return page;
    }
    // The holder's loading waits out its debounce.
    void settle()
    {
        // Three rounds, so that work started when one debounce ends can pass through another. This
        // does not wait for the server's answer; tests that need it add a waitFor().
        for (int i = 0; i < 3; ++i) {
            advance(kx::LinksBloc::kDebounceMs + 1);
            QCoreApplication::processEvents();
        }
    }
    static QStringList labels(kx::LinksPage *page)
    {
        QStringList out;
        for (int i = 0; i < page->tabs()->count(); ++i) out << page->tabs()->tabText(i);
        return out;
    }
    // Gives -1 when no tab has exactly this text, which tests also use to check that a tab is
    // absent.
    static int indexOf(kx::LinksPage *page, const QString &text) { return int(labels(page).indexOf(text)); }
    void clickTab(kx::LinksPage *page, const QString &text)
    {
        const int i = indexOf(page, text);
        // A fatal assertion ends only this helper, not the calling test, and needs a function that
        // returns void.
        ASSERT_GE(i, 0) << text.toStdString();
        QTest::mouseClick(page->tabs(), Qt::LeftButton, {}, page->tabs()->tabRect(i).center());
        settle();
    }
    static QStringList rowNames(kx::LinksPage *page)
    {
        QStringList out;
        kx::ObjectListModel *m = page->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r).data().toString();
        return out;
    }
    // The stack found below the page is its body, which swaps the list, the map and the empty
    // label. Checking the current widget shows what the user sees, where a row count of zero would
    // not.
    static bool showsEmpty(kx::LinksPage *page)
    {
        auto *body = page->findChild<QStackedWidget *>();
        return body && body->currentWidget() == page->emptyLabel();
    }
};

TEST_F(LinksPageTest, TheFirstPageOfASignInAsksTheServerAndARefusedLoadIsAskedAgain)
{
    setList("CONTACT_LIST", {kBob, kCarol});
    // Refused: nothing is marked, so the next page made asks again.
    refuse(kListsGuid);
    kx::LinksPage *first = openLinks();
    ASSERT_NE(first, nullptr);
    // The request is counted when it arrives; the settle() after it gives the page time to take in
    // the refusal before the mark is checked.
    ASSERT_TRUE(waitFor([&] { return listRequests("CONTACT_LIST") == 1; }));
    settle();
    EXPECT_FALSE(kx::Data::syncedStatus().value(kSyncedContacts));
    EXPECT_TRUE(showsEmpty(first));
    EXPECT_EQ(first->emptyLabel()->text(), QStringLiteral("No data"));

    allow(kListsGuid);
    kx::LinksPage *second = openLinks();
    ASSERT_TRUE(waitFor([&] { return second->model()->rowCount() == 2; }));
    EXPECT_EQ(listRequests("CONTACT_LIST"), 2);
    EXPECT_TRUE(kx::Data::syncedStatus().value(kSyncedContacts));

    // Synced: a later page reads the cache only.
    kx::LinksPage *third = openLinks();
    ASSERT_TRUE(waitFor([&] { return third->model()->rowCount() == 2; }));
    settle();
    EXPECT_EQ(listRequests("CONTACT_LIST"), 2);

    // The next run asks the server again; what the store holds shows at
    // once, and stays when the server refuses.
    kx::Data::syncedStatus().remove(kSyncedContacts);
    refuse(kListsGuid);
    kx::LinksPage *offline = openLinks();
    ASSERT_NE(offline, nullptr);
    // Read without a waitFor(), as these rows must come from the store and not from an answer.
    EXPECT_EQ(offline->model()->rowCount(), 2);
    // The third request overall: one refused, one answered, none from the synced page, and now
    // this one.
    ASSERT_TRUE(waitFor([&] { return listRequests("CONTACT_LIST") == 3; }));
    settle();
    EXPECT_EQ(offline->model()->rowCount(), 2);
    EXPECT_FALSE(showsEmpty(offline));
}

TEST_F(LinksPageTest, OneClickOrCtrlTabChangesTheHolderTabOnce)
{
    // kBob is in "Family", while kFriends is in no named group and brings up the "Groups" tab. The
    // first tab therefore lists kBob alone, although the contact list holds two ids.
    setList("CONTACT_LIST", {kBob, kFriends}, Json{{"Family", Json::array({kx::ss(kBob)})}});
    setList("SHARED_WITH_ME", {kBobShop});
    kx::LinksPage *page = openLinks();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return indexOf(page, QStringLiteral("Groups")) >= 0; }));
    EXPECT_EQ(labels(page).mid(0, 2), (QStringList{"Family", "Groups"}));
    EXPECT_EQ(labels(page).last(), QStringLiteral("Shared with me"));
    EXPECT_FALSE(page->tabs()->tabIcon(0).isNull());
    EXPECT_EQ(rowNames(page), QStringList{"Bob"});

    // Attached after the first load, so the spy counts only changes made from here on. The first
    // argument of the signal is the tab index; the second is true for a tab of the contact list
    // and false for another list.
    QSignalSpy told(page, &kx::LinksPage::tabChanged);
    clickTab(page, QStringLiteral("Shared with me"));
    ASSERT_TRUE(waitFor([&] { return rowNames(page) == QStringList{"Bob's shop"}; }));
    settle();
    EXPECT_EQ(listRequests("SHARED_WITH_ME"), 1);
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told[0][0].toInt(), indexOf(page, QStringLiteral("Shared with me")));
    EXPECT_FALSE(told[0][1].toBool());

    // Ctrl+Tab from the last tab comes round to the first.
    page->tabs()->setFocus();
    QTest::keyClick(page->tabs(), Qt::Key_Tab, Qt::ControlModifier);
    settle();
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    ASSERT_EQ(told.count(), 2);
    EXPECT_TRUE(told[1][1].toBool());
    ASSERT_TRUE(waitFor([&] { return rowNames(page) == QStringList{"Bob"}; }));
    EXPECT_EQ(page->bloc()->currentScreen(), kx::SCREEN::CONTACT_LIST);

    // The text filter reaches the holder at once.
    page->filterField()->edit()->setText(QStringLiteral("zz"));
    settle();
    // No name in this tab matches "zz", so the filter leaves no rows and the empty label takes
    // over; clearing the text brings the row back.
    EXPECT_TRUE(showsEmpty(page));
    page->filterField()->edit()->setText(QString());
    settle();
    EXPECT_EQ(rowNames(page), QStringList{"Bob"});
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("links-page-contacts"));
}

TEST_F(LinksPageTest, ChipsShowOnlyOnASharedListWithSeveralSubTabs)
{
    // Ties a tab label to the server's name for its list, the named groups put there and the chip
    // texts expected, in order.
    struct Case {
        const char *tab;
        const char *list;
        Json groups;
        QStringList chips; // none: the plain list
    };
    // Two groups give three chips, "All" and one for each group; a single group gives none.
    const Case cases[] = {
        {"Shared with me",
         "SHARED_WITH_ME",
         Json{{"Buckets", Json::array({kx::ss(kBobShop)})}, {"Chats", Json::array({kx::ss(kTeam)})}},
         {"All", "Buckets", "Chats"}},
        {"Shared by me", "SHARED_ITEM", Json{{"Buckets", Json::array({kx::ss(kBobShop), kx::ss(kTeam)})}}, {}},
    };
    for (const Case &c : cases) setList(c.list, {kBobShop, kTeam}, c.groups);
    kx::LinksPage *page = openLinks();
    ASSERT_NE(page, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        clickTab(page, QString::fromLatin1(c.tab));
        // Chips and rows are waited for together, so that neither is read while the other still
        // belongs to the tab before.
        ASSERT_TRUE(waitFor([&] { return page->chips().size() == c.chips.size() && page->model()->rowCount() == 2; }));
        QStringList chips;
        for (QToolButton *chip : page->chips()) chips << chip->text();
        EXPECT_EQ(chips, c.chips);
    }

    clickTab(page, QStringLiteral("Shared with me"));
    ASSERT_TRUE(waitFor([&] { return page->chips().size() == 3 && page->model()->rowCount() == 2; }));
    EXPECT_TRUE(page->chips()[0]->isChecked());
    // "All" counts as 0, so index 2 is "Chats", whose group holds only kTeam; the two rows shrink
    // to one.
    QTest::mouseClick(page->chips()[2], Qt::LeftButton);
    EXPECT_EQ(page->selectedSubTab(), 2);
    EXPECT_TRUE(page->chips()[2]->isChecked());
    EXPECT_EQ(rowNames(page), QStringList{"Team"});
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("links-page-shared-chips"));
    // One chosen chip for the page: it holds across tab changes.
    clickTab(page, QStringLiteral("Shared by me"));
    clickTab(page, QStringLiteral("Shared with me"));
    ASSERT_TRUE(waitFor([&] { return page->chips().size() == 3; }));
    // No chip was clicked since: the tab between has no chips, yet passing through it does not
    // reset the choice.
    EXPECT_EQ(rowNames(page), QStringList{"Team"});
}

TEST_F(LinksPageTest, TheMapToggleBelongsToTheContactTabs)
{
    // Without a map the page offers none (the app's own sheets make one).
    kx::ViewSheets noMap;
    registry().setSheets(&noMap);
    kx::LinksPage *plain = openLinks();
    ASSERT_NE(plain, nullptr);
    // Asks for visibility relative to the page, so the result does not depend on whether the
    // window itself is on screen.
    EXPECT_FALSE(plain->mapToggle()->isVisibleTo(plain));

    MapSheets sheets;
    // Set before the next page is opened, so that this page can get its map from MapSheets.
    registry().setSheets(&sheets);
    setList("CONTACT_LIST", {kBob, kCarol});
    setList("SHARED_WITH_ME", {});
    kx::LinksPage *page = openLinks();
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2; }));
    ASSERT_TRUE(page->mapToggle()->isVisibleTo(page));
    // The property names the view a click would lead to, not the one on show: "map" over the list,
    // and "list" once the map is up.
    EXPECT_EQ(page->mapToggle()->property("kxShows").toString(), QStringLiteral("map"));
    QTest::mouseClick(page->mapToggle(), Qt::LeftButton);
    settle();
    // The cast holds because MapSheets makes no other kind of map body.
    auto *map = static_cast<RecordingMapBody *>(page->mapBody());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(page->findChild<QStackedWidget *>()->currentWidget(), map);
    EXPECT_EQ(map->shown.size(), 2);
    EXPECT_EQ(page->mapToggle()->property("kxShows").toString(), QStringLiteral("list"));

    // Another list: no toggle; an empty tab says so even in the map view.
    clickTab(page, QStringLiteral("Shared with me"));
    EXPECT_FALSE(page->mapToggle()->isVisibleTo(page));
    EXPECT_TRUE(showsEmpty(page));
    // Takes the pointer back before the local sheets go out of scope at the end of this body.
    registry().setSheets(nullptr);
}

TEST_F(LinksPageTest, WheelingPastTheTopOfTheListShownAsksTheServerAgain)
{
    setList("CONTACT_LIST", {kBob, kCarol});
    setList("SHARED_WITH_ME", {kBobShop});
    kx::LinksPage *page = openLinks();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2; }));
    settle();
    // Two notches up while the list is at its top, on whichever list is shown.
    auto wheelPastTop = [&] {
        // Looked up on each call, so the same lambda works after a tab change. The events go to
        // the viewport, which is where a Qt item view receives its wheel input.
        QWidget *surface = page->list()->view()->viewport();
        for (int notch = 0; notch < 2; ++notch) {
            // 120 is one notch of an ordinary wheel in eighths of a degree, and a positive y
            // scrolls up.
            QWheelEvent e(QPointF(20, 20), surface->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(surface, &e);
        }
        settle();
    };
    // Opening the page has already made requests, so the test compares with a count taken just
    // before the wheel turns.
    const qsizetype contacts = listRequests("CONTACT_LIST");
    wheelPastTop();
    ASSERT_TRUE(waitFor([&] { return listRequests("CONTACT_LIST") == contacts + 1; }));

    clickTab(page, QStringLiteral("Shared with me"));
    ASSERT_TRUE(waitFor([&] { return rowNames(page) == QStringList{"Bob's shop"}; }));
    settle();
    const qsizetype shared = listRequests("SHARED_WITH_ME");
    wheelPastTop();
    ASSERT_TRUE(waitFor([&] { return listRequests("SHARED_WITH_ME") == shared + 1; }));
    // Still one more than at the start: the wheel on the shared list reloads that list and leaves
    // the contacts alone.
    EXPECT_EQ(listRequests("CONTACT_LIST"), contacts + 1);
}

TEST_F(LinksPageTest, ANewGroupOpensTheGroupsTab)
{
    setList("CONTACT_LIST", {kBob}, Json{{"Family", Json::array({kx::ss(kBob)})}});
    kx::LinksPage *page = openLinks();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 1; }));
    // The only contact is in "Family", so there is no "Groups" tab until the new group arrives.
    EXPECT_EQ(indexOf(page, QStringLiteral("Groups")), -1);
    QSignalSpy told(page, &kx::LinksPage::tabChanged);

    // Closed by its back arrow: only the synced mark goes.
    kx::spawn(page, page->createGroup());
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()); }));
    EXPECT_EQ(kx::topDialog(window.get())->route()->name(), QStringLiteral("create_group_contact"));
    auto *dialog = qobject_cast<kx::CreateGroupUser *>(kx::topDialog(window.get())->content());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("kxAppBarSubBack")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !kx::topDialog(window.get()); }));
    QCoreApplication::processEvents();
    // With the mark gone, the next page made asks the server again; the current tab stays as it
    // was, so no change is signalled.
    EXPECT_FALSE(kx::Data::syncedStatus().contains(kSyncedContacts));
    EXPECT_EQ(told.count(), 0);

    kx::spawn(page, page->createGroup());
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()); }));
    // The second call opened a new dialog, and the pointer from the closed one must not be used
    // again.
    dialog = qobject_cast<kx::CreateGroupUser *>(kx::topDialog(window.get())->content());
    dialog->nameField()->setText(QStringLiteral("Choir"));
    // contactAt(0) needs a row, so the contacts must have arrived before one is selected.
    ASSERT_TRUE(waitFor([&] { return dialog->contacts()->model()->rowCount() == 1; }));
    dialog->contacts()->select(dialog->contacts()->model()->contactAt(0), true);
    QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return told.count() == 1; }));
    settle();
    // Looked up only now, as the tab appears with the reloaded list and its index was not known
    // before.
    const int groups = indexOf(page, QStringLiteral("Groups"));
    ASSERT_GE(groups, 0);
    EXPECT_EQ(page->tabs()->currentIndex(), groups);
    EXPECT_EQ(told[0][0].toInt(), groups);
    EXPECT_TRUE(told[0][1].toBool());
    ASSERT_TRUE(waitFor([&] { return rowNames(page) == QStringList{"Choir"}; }));
}

// --- the dialog ---

struct GroupUserCase {
    // Also becomes the end of the test's name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    QString groupName;
    bool pickBob;
    bool missingPicture;
    const char *refused; // endpoint refused on the first check, none: ""
    QString toast;       // the last toast of the first check; "" for none
    bool created;        // a group is on the server after the first check
};

// Opens the dialog over the window with kBob as the only contact. The test body then fills in the
// fields, and check() presses the button that submits them.
class CreateGroupUserTest : public HomePagesFixture, public ::testing::WithParamInterface<GroupUserCase> {
protected:
    void SetUp() override
    {
        HomePagesFixture::SetUp();
        setList("CONTACT_LIST", {kBob});
        // Brings the list from the server into the local store before the dialog opens, so that
        // there is a contact to pick.
        await(objects().getLazyContactList(false, true));
        // The window and the result are passed as parameters, not captured: the lambda object is
        // gone once this statement ends, while the coroutine's parameters live on in its frame.
        // The reference is to a fixture member, which stays valid.
        kx::spawn([](QWidget *w, bool &out) -> QCoro::Task<> {
            out = co_await kx::CreateGroupUser::show(w);
        }(window.get(), result));
        // A fatal failure in SetUp() keeps the test body from running, so the body can use the
        // dialog without checking it.
        ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()); }));
        dialog = qobject_cast<kx::CreateGroupUser *>(kx::topDialog(window.get())->content());
        ASSERT_NE(dialog, nullptr);
    }
    void check() { QTest::mouseClick(dialog->checkButton(), Qt::LeftButton); }
    // The contact groups on the server, by name, with their members.
    QMap<QString, QStringList> groupsOnServer()
    {
        QMap<QString, QStringList> out;
        for (const auto &[id, o] : server->state().objects.items()) {
            // Keeps objects of this one type, and the next line leaves out kFriends, which is
            // there without the dialog's help. A dialog that created nothing therefore gives an
            // empty map.
            if (o.value("ObjectTypeID", std::string()) != "07cb799f-1551-4c93-b967-3b165da17fcc") continue;
            if (QString::fromStdString(id) == kFriends) continue;
            QStringList members;
            for (const auto &m : o.value("Members", Json::array())) members << QString::fromStdString(m);
            out.insert(QString::fromStdString(o.value("Name", std::string())), members);
        }
        return out;
    }

    kx::CreateGroupUser *dialog = nullptr;
    // Written by the coroutine in SetUp() when show() ends, so it stays false while the dialog is
    // open.
    bool result = false;
};

// Runs a first check with the case's input and, where an endpoint was refused, a second one with
// the refusal lifted. The second must finish the job without making another group.
TEST_P(CreateGroupUserTest, ChecksTheInputAndKeepsOneGroup)
{
    const GroupUserCase &c = GetParam();
    dialog->nameField()->setText(c.groupName);
    if (c.pickBob) {
        ASSERT_TRUE(waitFor([&] { return dialog->contacts()->model()->rowCount() == 1; }));
        dialog->contacts()->select(dialog->contacts()->model()->contactAt(0), true);
    }
    if (c.missingPicture)
        Q_EMIT dialog->avatarPicker()->imagePicked(
            kx::FilePickInfo::createFromFile(dir.filePath(QStringLiteral("gone.png"))));
    // The first character tells whether an endpoint is named. The server's text differs from the
    // toast expected in the cases, so the two cannot be confused.
    if (*c.refused) refuse(c.refused, QStringLiteral("Server says no"));
    check();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitFor([&] { return !dialog || !dialog->isLoading(); }));
    QStringList shown = toasts();
    if (!c.toast.isEmpty()) {
        // toasts() returns once the queue is empty, but the toast may come later with an answer,
        // so each try adds to what was seen before.
        EXPECT_TRUE(waitFor([&] {
            shown << toasts();
            return shown.contains(c.toast);
        })) << shown.join(QLatin1Char('|')).toStdString();
    } else {
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(groupsOnServer().size(), c.created ? 1 : 0);
    // Covers both the empty name and the one made of spaces; the error stands beside the field,
    // and no toast is expected.
    if (c.groupName.trimmed().isEmpty()) {
        EXPECT_EQ(dialog->nameError()->text(), QStringLiteral("Please enter Group Name"));
        EXPECT_TRUE(dialog->nameError()->isVisibleTo(dialog));
    }
    // Without a refusal the case was about wrong input and is finished; where a toast was shown,
    // the dialog must still be open for another try.
    if (!*c.refused) {
        if (!c.toast.isEmpty()) {
            EXPECT_TRUE(kx::topDialog(window.get()));
        }
        return;
    }
    // Asked again: the group made before gets its members; no second group.
    allow(c.refused);
    check();
    ASSERT_TRUE(waitFor([&] { return result; }));
    EXPECT_FALSE(kx::topDialog(window.get()));
    const auto groups = groupsOnServer();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first(), QStringList{kBob});
    // When the creation was refused there are two requests, the refused one and the one that
    // worked. When only the members were refused there is one, because the second check reuses the
    // group already made.
    EXPECT_EQ(requestCount(kCreateGuid), QString::fromLatin1(c.refused) == QLatin1String(kCreateGuid) ? 2 : 1);
}

// The two refusals differ in what the first check leaves behind: the group is created before its
// members are added, so refusing the members leaves one group on the server and refusing the
// creation leaves none.
INSTANTIATE_TEST_SUITE_P(
    Groups, CreateGroupUserTest,
    ::testing::Values(GroupUserCase{"EmptyName", "", true, false, "", "", false},
                      GroupUserCase{"SpacesOnly", "   ", true, false, "", "", false},
                      GroupUserCase{"NoContact", "Choir", false, false, "", "Select at least 1 contact", false},
                      GroupUserCase{"MembersRefusedThenAdded", "Choir", true, false, kAddMembersGuid,
                                    "Create Group fail.", true},
                      GroupUserCase{"GroupRefused", "Choir", true, false, kCreateGuid, "Create Group fail.", false}),
    [](const auto &info) { return std::string(info.param.name); });

// A plain TEST_F on the parameterised fixture: it runs once, outside the cases above, and must not
// call GetParam().
TEST_F(CreateGroupUserTest, APictureThatFailsToUploadLeavesTheGroupWithoutOne)
{
    dialog->nameField()->setText(QStringLiteral("  Choir "));
    ASSERT_TRUE(waitFor([&] { return dialog->contacts()->model()->rowCount() == 1; }));
    dialog->contacts()->select(dialog->contacts()->model()->contactAt(0), true);
    // Emits the picker's signal directly, so no file dialog is needed. This test never creates the
    // file it names, so there is no picture to upload.
    Q_EMIT dialog->avatarPicker()->imagePicked(
        kx::FilePickInfo::createFromFile(dir.filePath(QStringLiteral("gone.png"))));
    // Taken before the check, since a successful one closes the dialog.
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("create-contact-group"));
    check();
    ASSERT_TRUE(waitFor([&] { return result; })) << toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(kx::topDialog(window.get()));
    const Json body = server->requestsTo(QString::fromLatin1(kCreateGuid)).last().body;
    // The name was typed with spaces around it and is sent without them.
    EXPECT_EQ(body.value("Name", std::string()), "Choir");
    QString id;
    // The new object's id is not known here, so it is searched for by name.
    for (const auto &[key, o] : server->state().objects.items())
        if (o.value("Name", std::string()) == "Choir") id = QString::fromStdString(key);
    ASSERT_FALSE(id.isEmpty());
    const Json &group = onServer(id);
    EXPECT_EQ(group.value("Security", std::string()), "private");
    // The default of -1 makes a missing field fail here instead of passing as 0.
    EXPECT_EQ(group.value("Visible", -1), 0);
    // Missing, null and empty all count as no picture. Null is tested first because reading a null
    // value as a string would throw.
    EXPECT_TRUE(group.value("AvatarID", Json()).is_null() || group.value("AvatarID", std::string()).empty());
    // The new group is among the links, and they were told.
    EXPECT_TRUE(events.contains(QStringLiteral("list:CONTACT_LIST")));
    EXPECT_TRUE(objects().getUserGroups().size() >= 1);
}

} // namespace
