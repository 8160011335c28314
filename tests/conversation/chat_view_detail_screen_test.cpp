// The details screen: what it shows for each kind of conversation and role
// (decided without a window), and the real screen on the app's navigator
// against the stand-in server.
#include "conversation_fixture.h"

#include "blocs/conversation/conversation_view_bloc.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "models/user_setting.h"
#include "providers/api/endpoint_guid.h"
#include "screenshots.h"
#include "views/lists/object_list_model.h"
#include "views/screens/conversation/chat_view_detail_screen.h"
#include "views/widgets/list_view/list_view_object.h"
#include "share_chooser.h"
#include "views/widgets/drawer/app_drawer.h"
#include "views/widgets/others/contact_list_view.h"
#include "views/widgets/qr_code/qr_code_image.h"
#include "views/window_frame.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace kxtest;
using kx::ChatViewDetailPlan;

namespace {

// --- the plan -------------------------------------------------------------

kx::ConversationModelPtr conversationOf(const char *type, const QString &myRole, qint64 others = 1)
{
    // Builds a conversation with me in it under the given role, plus a number of editors. An empty
    // role leaves me out of the joiners altogether, which is how the cases describe someone who
    // has not joined.
    auto c = std::make_shared<kx::ConversationModel>(QStringLiteral("c1"));
    c->type = QString::fromLatin1(type);
    c->title = QStringLiteral("Team");
    if (!myRole.isEmpty()) c->joiners << kx::Joiner{kMe, 0, myRole, 0};
    for (qint64 i = 0; i < others; ++i)
        c->joiners << kx::Joiner{QStringLiteral("x%1").arg(i), 0, QStringLiteral("Editor"), 0};
    return c;
}

kx::ObjectModelPtr objectOf(QLatin1String type, const QString &owner, qint64 subscribers = 0)
{
    // The object has the same id as the conversation, "c1", since the plan looks at the two as one
    // chat: the joiners give my role, and the object gives the kind, the owner and the number of
    // subscribers.
    auto o = kx::ObjectModel::empty(QStringLiteral("c1"));
    o->objectTypeID = type;
    o->objectOwnerID = owner;
    o->subscriberCount = subscribers;
    return o;
}

struct PlanCase {
    const char *name;
    const char *type;
    QLatin1String objectType;
    QString myRole;
    QString owner;
    // The cases fill these flags by position, so adding one or changing the order means editing
    // every row of the table below.
    bool membersTab, sharing, settings, add, titleEditable, avatarTappable, memberLine, qr;
    QString qrMode;
};

// The signed-in user is global state. It is set before each case and reset after it so that no
// case sees the user of another.
class DetailPlanTest : public ::testing::TestWithParam<PlanCase> {
protected:
    void SetUp() override { kx::Data::setUser(kx::ObjectModel::empty(kMe)); }
    void TearDown() override { kx::Data::reset(); }
};

TEST_P(DetailPlanTest, FlagsFollowKindAndRole)
{
    const PlanCase &c = GetParam();
    const auto plan = ChatViewDetailPlan::of(conversationOf(c.type, c.myRole), objectOf(c.objectType, c.owner), kMe);
    EXPECT_EQ(plan.membersTab, c.membersTab);
    // The tab count and the header height aren't listed in the table, because they follow from
    // other flags: the members tab makes three tabs out of two, and sharing raises the expanded
    // height from 240 to 340.
    EXPECT_EQ(plan.tabCount(), c.membersTab ? 3 : 2);
    EXPECT_EQ(plan.sharing, c.sharing);
    EXPECT_EQ(plan.expandedHeight, c.sharing ? 340 : 240);
    EXPECT_EQ(plan.settingsButton, c.settings);
    EXPECT_EQ(plan.addMembersButton, c.add);
    EXPECT_EQ(plan.titleEditable, c.titleEditable);
    EXPECT_EQ(plan.avatarTappable, c.avatarTappable);
    EXPECT_EQ(plan.memberLine, c.memberLine);
    EXPECT_EQ(plan.qrCode, c.qr);
    EXPECT_EQ(plan.qrMode, c.qrMode);
}

// Role and kind work together. In a group, sharing needs an admin, while a channel's viewer may
// share too. The settings button is expected just for the channel's admin, and a one-to-one chat
// has every flag off. Someone who owns a group's object but hasn't joined can edit the title, yet
// gets no members tab. The last argument turns each name into part of the test's name, so names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DetailPlanTest,
    ::testing::Values(PlanCase{"GroupAdmin", "group", kx::ObjectTypes::Group, "Admin", kBob, true, true, false, true,
                               true, true, true, true, ""},
                      PlanCase{"GroupEditor", "group", kx::ObjectTypes::Group, "Editor", kBob, true, false, false,
                               false, true, false, true, false, ""},
                      PlanCase{"GroupViewer", "group", kx::ObjectTypes::Group, "Viewer", kBob, false, false, false,
                               false, false, false, true, false, ""},
                      PlanCase{"GroupObjectOwnerNotJoined", "group", kx::ObjectTypes::Group, "", kMe, false, false,
                               false, false, true, true, true, false, kx::QrTypes::QrTypeConversationJoin},
                      PlanCase{"ChannelAdmin", "channel", kx::ObjectTypes::Channel, "Admin", kBob, true, true, true,
                               true, true, true, true, true, ""},
                      PlanCase{"ChannelViewer", "channel", kx::ObjectTypes::Channel, "Viewer", kBob, false, true, false,
                               false, false, false, true, true, ""},
                      PlanCase{"OneToOne", "p2p", kx::ObjectTypes::ChatP2P, "Viewer", kBob, false, false, false, false,
                               false, false, false, false, ""},
                      PlanCase{"Template", "template", kx::ObjectTypes::ChatTemplate, "Viewer", kBob, false, true,
                               false, false, false, false, false, true, kx::QrTypes::QrTypeObjectLink}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DetailPlan, ChannelCountsAndAGroupNotJoinedSharesAJoinCode)
{
    kx::Data::setUser(kx::ObjectModel::empty(kMe));
    // Two editors and me make three members. The subscribers come from the object and are counted
    // separately, so 1250 does not add to that.
    auto plan = ChatViewDetailPlan::of(conversationOf("channel", "Admin", 2),
                                       objectOf(kx::ObjectTypes::Channel, kMe, 1250), kMe);
    EXPECT_EQ(plan.memberCount, 3);
    EXPECT_EQ(plan.subscriberCount, 1250);

    // The conversation may be missing altogether. The plan must then still be usable, with no
    // members and an empty title, and it treats the owner as not joined.
    plan = ChatViewDetailPlan::of(nullptr, objectOf(kx::ObjectTypes::Group, kMe), kMe);
    EXPECT_EQ(plan.qrMode, kx::QrTypes::QrTypeConversationJoin);
    EXPECT_EQ(plan.memberCount, 0);
    EXPECT_EQ(plan.title, QString());
    // This test has no fixture to clean up after it, so it resets the global user itself.
    kx::Data::reset();
}

TEST(MembersPlan, RowsRolesPencilAndOfferedRoles)
{
    kx::ConversationModel c(QStringLiteral("c1"));
    c.joiners << kx::Joiner{kMe, 0, QStringLiteral("Owner"), 0} << kx::Joiner{kBob, 0, QStringLiteral("Editor"), 0};
    auto bob = kx::ObjectModel::empty(kBob);
    bob->name = QStringLiteral("Bob");
    // The lookup stands for a cache that may not know a member. Null must not drop the row: the
    // plan makes a user object that carries the id as its name, while a cached object is used as
    // it is, not copied.
    const auto rows = kx::MembersPlan::rows(c, [&](const QString &id) { return id == kBob ? bob : nullptr; });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->name, kMe); // not cached: named by its id
    EXPECT_EQ(rows[0]->objectTypeID, QString(kx::ObjectTypes::User));
    EXPECT_EQ(rows[1], bob);

    // Someone who isn't among the joiners has no role, which is shown as three dashes.
    EXPECT_EQ(kx::MembersPlan::roleText(kx::MembersPlan::roleOf(c, kCarol)), QStringLiteral("---"));
    EXPECT_FALSE(kx::MembersPlan::showsPencil(true, kx::MembersPlan::roleOf(c, kMe))); // the owner's row
    EXPECT_TRUE(kx::MembersPlan::showsPencil(true, kx::MembersPlan::roleOf(c, kBob)));
    EXPECT_TRUE(kx::MembersPlan::showsPencil(true, std::nullopt));
    EXPECT_FALSE(kx::MembersPlan::showsPencil(false, kx::MembersPlan::roleOf(c, kBob)));

    using kx::Role;
    // The owner of the chat object may hand out all three roles. Otherwise it depends on my access
    // role: an admin can offer admin and editor, and a viewer just editor. "ADMIN" in capitals is
    // accepted, so the role's case does not matter here.
    auto chat = objectOf(kx::ObjectTypes::Group, kMe);
    EXPECT_EQ(kx::MembersPlan::offeredRoles(chat, kMe), (QList<Role>{Role::ADMIN, Role::EDITOR, Role::VIEWER}));
    chat->objectOwnerID = kBob;
    chat->accessRole = QStringLiteral("ADMIN");
    EXPECT_EQ(kx::MembersPlan::offeredRoles(chat, kMe), (QList<Role>{Role::ADMIN, Role::EDITOR}));
    chat->accessRole = QStringLiteral("Viewer");
    EXPECT_EQ(kx::MembersPlan::offeredRoles(chat, kMe), QList<Role>{Role::EDITOR});
}

// --- the screen -----------------------------------------------------------

class DetailScreenTest : public ConversationFixture {
protected:
    kx::ChatViewDetailScreen *open(const QString &id)
    {
        // Started without awaiting it, so that the test can go on working with the screen while it
        // is open. The new page is expected to be current right after this call.
        kx::spawn(kx::Routes::open(navigator, kx::Routes::chatViewDetailRoute(id)));
        auto *screen = qobject_cast<kx::ChatViewDetailScreen *>(navigator->currentPage());
        // Waits for the conversation and for at least one member row, because most tests read both
        // at once. The role links in the rows may come later, so tests that need them wait again.
        EXPECT_TRUE(
            waitFor([&] { return screen->bloc()->conversation() && screen->members()->model()->rowCount() > 0; }));
        return screen;
    }
    QStringList tabs(kx::ChatViewDetailScreen *s) const
    {
        QStringList out;
        for (int i = 0; i < s->tabs()->count(); ++i) out << s->tabs()->tabText(i);
        return out;
    }
    // "name: role" of each member row in view, with "*" for a pencil.
    QStringList rows(kx::ChatViewDetailScreen *s) const
    {
        // Lets pending updates of the row widgets happen first, since the names are read from the
        // model but the roles from the links on screen.
        QCoreApplication::processEvents();
        QStringList out;
        auto *model = s->members()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const auto o = model->objectAt(r);
            QString text = o->name + QStringLiteral(": ");
            // A link belongs to a row through its memberId property, not its position. Links that
            // aren't visible are skipped, so a row without one reads as "Bob: " with nothing after
            // it.
            for (auto *link : s->members()->findChildren<QToolButton *>(QStringLiteral("kxMemberRole")))
                if (link->property("memberId").toString() == o->objectID && link->isVisibleTo(s))
                    text += link->text() + (link->property("pencil").toBool() ? QStringLiteral("*") : QString());
            out << text;
        }
        return out;
    }
    // Returns null until the member's link is in view, which lets a test use it as a condition to
    // wait for before clicking.
    QToolButton *roleLink(kx::ChatViewDetailScreen *s, const QString &id) const
    {
        for (auto *link : s->members()->findChildren<QToolButton *>(QStringLiteral("kxMemberRole")))
            if (link->property("memberId").toString() == id && link->isVisibleTo(s)) return link;
        return nullptr;
    }
    QPushButton *dialogButton(const QString &text) const
    {
        // No open dialog simply means no button, so this can be polled while the dialog is still
        // on its way.
        if (!dialog()) return nullptr;
        for (auto *b : dialog()->findChildren<QPushButton *>())
            if (b->text() == text) return b;
        return nullptr;
    }
};

TEST_F(DetailScreenTest, ShowsTheGroupAndItsMembersWithRoles)
{
    auto *screen = open(kTeam);
    // Watches the member list for the rest of the test and reports when its signals, row counts or
    // indexes don't agree with each other.
    QAbstractItemModelTester tester(screen->members()->model());
    EXPECT_EQ(tabs(screen), (QStringList{"Members", "Photos", "Files"}));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("kxDetailTitle"))->text(), QStringLiteral("Team"));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("kxDetailMemberLine"))->text(), QStringLiteral("2 members"));
    EXPECT_TRUE(screen->findChild<QToolButton *>(QStringLiteral("kxDetailAddMembers"))->isVisibleTo(screen));
    EXPECT_FALSE(screen->findChild<QToolButton *>(QStringLiteral("kxDetailSettings"))->isVisibleTo(screen));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("kxDetailQr"))->isVisibleTo(screen));
    window->resize(800, 600);
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("conversation-details-800x600")));
    window->resize(1280, 800);
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("conversation-details-1280x800")));
    // Polled because opening the screen waits for the model's rows and not for their role links.
    // On failure the rows actually seen are printed.
    ASSERT_TRUE(waitFor([&] {
        return rows(screen) == QStringList{"Me: Admin*", "Bob: Editor*"};
    })) << rows(screen).join(u'|').toStdString();
}

TEST_F(DetailScreenTest, ARoleChosenInTheDialogReachesServerAndRowAndTheTabFollowsMyRole)
{
    auto *screen = open(kTeam);
    ASSERT_TRUE(waitFor([&] { return roleLink(screen, kBob) != nullptr; }));
    QTest::mouseClick(roleLink(screen, kBob), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialogButton(QStringLiteral("Viewer")) != nullptr; }));
    // I own the chat object: all three roles.
    EXPECT_TRUE(dialogButton(QStringLiteral("Admin")));
    EXPECT_TRUE(dialogButton(QStringLiteral("Editor")));
    QTest::mouseClick(dialogButton(QStringLiteral("Viewer")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return rows(screen) == QStringList{"Me: Admin*", "Bob: Viewer*"};
    })) << rows(screen).join(u'|').toStdString();
    // The row alone could have been changed locally, so the server's own list is checked as well.
    EXPECT_EQ(serverRoles(kTeam), (QStringList{"me=Admin", "bob=Viewer"}));

    // A refused change keeps the rows: Bob's token asks for a change.
    actAs(kBob);
    await(screen->bloc()->handleChangeJoinerRole(kBob, QStringLiteral("Admin")));
    EXPECT_EQ(rows(screen), (QStringList{"Me: Admin*", "Bob: Viewer*"}));
    EXPECT_TRUE(lastToast().contains(QStringLiteral("Only an admin")));
    // Back to my own account before the next change. The server judges a change by who asks, and
    // it would refuse this one from Bob.
    actAs(kMe);

    // I make myself a viewer: the Members tab goes, tabs and pages stay in step.
    await(screen->bloc()->handleChangeJoinerRole(kMe, QStringLiteral("Viewer")));
    ASSERT_TRUE(waitFor([&] { return tabs(screen) == QStringList{"Photos", "Files"}; }));
    EXPECT_EQ(screen->pages()->currentIndex(), 1);
    EXPECT_FALSE(screen->findChild<QToolButton *>(QStringLiteral("kxDetailAddMembers"))->isVisibleTo(screen));
}

TEST_F(DetailScreenTest, RenameThroughTheDialog)
{
    auto *screen = open(kTeam);
    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("kxDetailRename")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->findChild<QLineEdit *>(QStringLiteral("kxRenameField")); }));
    // The pointer is used again after the first confirm, which works because a blank name leaves
    // the same dialog open. The ASSERT on the dialog below guards that.
    auto *field = dialog()->findChild<QLineEdit *>(QStringLiteral("kxRenameField"));
    // A blank name stays in the dialog with the field's message.
    field->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog()->findChild<QPushButton *>(QStringLiteral("kxDialogConfirm")), Qt::LeftButton);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("kxFieldError"))->text(),
              QStringLiteral("Please enter Name"));
    field->setText(QStringLiteral("Garden club"));
    QTest::mouseClick(dialog()->findChild<QPushButton *>(QStringLiteral("kxDialogConfirm")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return screen->findChild<QLabel *>(QStringLiteral("kxDetailTitle"))->text() == QLatin1String("Garden club");
    }));
    // The title on the screen is not enough: the new name must also have been stored in the
    // server's record of the object.
    EXPECT_EQ(kx::testserver::util::str(*kx::testserver::util::findObject(server->state(), kTeam), "Name"),
              QStringLiteral("Garden club"));
}

TEST_F(DetailScreenTest, LeavingClosesTheScreen)
{
    open(kTeam);
    EXPECT_EQ(stack(), (QStringList{"/home", "group_view"}));
    QTest::mouseClick(here()->findChild<QToolButton *>(QStringLiteral("kxDetailLeave")), Qt::LeftButton);
    // Leaving asks for confirmation first. After a yes the details page is taken off the
    // navigator, and my entry is gone from the server's joiners while Bob's stays.
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home"}; }));
    EXPECT_EQ(serverRoles(kTeam), QStringList{"bob=Editor"});
}

TEST_F(DetailScreenTest, AddsAContactAsMember)
{
    auto carol = kx::ObjectModel::empty(kCarol);
    carol->name = QStringLiteral("Carol");
    auto bob = kx::ObjectModel::empty(kBob);
    bob->name = QStringLiteral("Bob");
    // The chooser offers my contacts, so they are set before it opens. Bob is included to show
    // that someone who is already a member gets filtered out.
    kx::Data::setContactList({bob, carol});
    auto *screen = open(kTeam);
    // Not awaited, because addMembers can't finish before the choice that the following lines make
    // in the chooser.
    kx::spawn(screen->addMembers());
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    // Bob is a member already.
    ASSERT_EQ(chooser->currentList()->model()->rowCount(), 1);
    ASSERT_TRUE(tapChooserRow(chooser, QStringLiteral("Carol")));
    confirmChooser(chooser);
    // The server takes the new member first, with the role of editor. The screen's own list is
    // waited for separately at the end, since it catches up on its own.
    ASSERT_TRUE(waitFor([&] { return serverRoles(kTeam).size() == 3; }));
    EXPECT_EQ(serverRoles(kTeam), (QStringList{"me=Admin", "bob=Editor", "carol=Editor"}));
    ASSERT_TRUE(waitFor([&] { return screen->members()->model()->rowCount() == 3; }));
}

// A channel I follow, framed: the side menu takes the channel's title, its
// code and its actions; its Unsubscribe asks first and closes the details
// only once the server took it.
TEST_F(DetailScreenTest, TheSideMenuCarriesTheChannelsActions)
{
    const QString channel = QStringLiteral("c2000000-0000-4000-8000-0000000000c1");
    using kx::ss;
    server->state().conversations[ss(channel)] =
        Json{{"ConversationID", ss(channel)},
             {"Title", "Street news"},
             {"Type", "channel"},
             {"UnreadCount", 0},
             {"UpdatedAt", 1765432000000},
             {"Joins", Json::array({Json{{"JoinerID", ss(kBob)}, {"Role", "Owner"}, {"StartTime", 1765430000000}},
                                    Json{{"JoinerID", ss(kMe)}, {"Role", "Member"}, {"StartTime", 1765430000000}}})}};
    serverObject(channel, kx::ObjectTypes::Channel, QStringLiteral("Street news"), kBob);
    Json &record = server->state().objects[ss(channel)];
    // Marks me as subscribed, which the end of the test depends on: a successful Unsubscribe has
    // to turn this 1 into 0.
    record["Subscribe"] = 1;
    record["SubscribeCount"] = 3;
    // Switched on before the screen opens, because the menu is expected to offer Mute as soon as
    // it is filled.
    kx::Data::userSettings()->accountFunctions.objectMute = true;
    // The frame has to be installed before the screen is opened, so that the screen finds it and
    // puts its entries into the side menu.
    kx::WindowFrame::install(navigator);
    window->resize(1280, 800);

    auto *screen = open(channel);
    kx::WindowFrame *frame = screen->frame();
    ASSERT_NE(frame, nullptr);
    // Finds a menu entry by its route and not by its text. It looks through the current entries on
    // each call and returns null while the menu is still being filled, so it can be waited on.
    auto entry = [&](const QString &route) -> kx::NavigationItemView * {
        for (kx::NavigationItemView *v : frame->drawer()->screenEntries()->views())
            if (v->item().route == route) return v;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return entry(QStringLiteral("action:Mute")) != nullptr; }));
    EXPECT_EQ(frame->drawer()->findChild<QLabel *>(QStringLiteral("kxDrawerHeading"))->text(),
              QStringLiteral("Street news"));
    auto *code = frame->drawer()->findChild<kx::QrCodeImage *>();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->options().id, channel);
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("conversation-details-side-menu")));

    // An action of the object goes to the server.
    QTest::mouseClick(entry(QStringLiteral("action:Mute")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return !server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::setMuteRequest)).isEmpty(); }));

    // Unsubscribing asks; a no sends nothing.
    screen->navigationItemTapped(QStringLiteral("action:Unsubscribe"));
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QStringList texts;
    for (auto *label : dialog()->findChildren<QLabel *>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Unsubscribe channel"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Confirm leave"))) << texts.join(u'|').toStdString();
    ASSERT_TRUE(answerDialog(false));
    // Gives a request that was sent in spite of the no a chance to reach the server before its log
    // is found empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::subscribeRequest)).isEmpty());
    EXPECT_EQ(stack(), (QStringList{"/home", "group_view"}));

    screen->navigationItemTapped(QStringLiteral("action:Unsubscribe"));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home"}; }));
    // Reads the record again from the server's state, which shows that the page closed after a
    // change that really took place there.
    EXPECT_EQ(kx::testserver::util::integer(server->state().objects[ss(channel)], "Subscribe"), 0);
}

} // namespace
