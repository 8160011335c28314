// The details state holder against the stand-in server: what it holds is the
// server's answer, refusals keep the previous state and show the error, and
// the change keys other screens follow are raised.
#include "conversation_fixture.h"

#include "blocs/conversation/conversation_view_bloc.h"
#include "models/data.h"
#include "models/file_pick_info.h"
#include "models/object_model.h"
#include "providers/ws/change_bus.h"

using namespace kxtest;
using kx::ConversationViewBloc;
using kx::ConversationViewEvent;

namespace {

// Each test starts with a bloc already loaded with the "Team" conversation and with both logs
// empty, so what events and keys hold afterwards comes from the test's own actions.
class ConversationViewBlocTest : public ConversationFixture {
protected:
    void SetUp() override
    {
        ConversationFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the bloc would be built on a half-made fixture.
        if (HasFatalFailure()) return;
        bloc = std::make_unique<ConversationViewBloc>();
        // mid(22) cuts the length of "ConversationViewEvent" (21) plus one separator, so the log
        // holds bare names such as "Loading".
        bloc->stream().subscribe([this](const ConversationViewEvent &e) { events << kx::toString(e).mid(22); });
        // Four keys are logged under short names in the order they are raised. Other keys are
        // dropped, so an exact comparison of the list says nothing about them.
        registry().bus().listen(&kx::ChangeBus::changed, &listening,
                                [this](const QString &key, const kx::ChangeValue &) {
                                    if (key == kx::ObjectEventId::KeyObjectChanged) keys << QStringLiteral("object");
                                    if (key == kx::ObjectEventId::KeyListChanged) keys << QStringLiteral("list");
                                    if (key == kx::ObjectEventId::TypeAvatarChanged) keys << QStringLiteral("avatar");
                                    if (key == kx::ObjectEventId::TypeConversationChanged)
                                        keys << QStringLiteral("conversation");
                                });
        await(bloc->initState(kTeam));
        // The tests dereference both without a check; a fatal failure here makes GoogleTest skip
        // the test body.
        ASSERT_TRUE(bloc->conversation());
        ASSERT_TRUE(bloc->object());
        // Loading raised events of its own (the first test lists them), which must not count as a
        // test's result.
        events.clear();
        keys.clear();
    }

    void TearDown() override
    {
        // The subscriber writes to events. Members are destroyed in reverse order, so a bloc left
        // to its destructor would outlive events and keys, and the base TearDown too.
        bloc.reset();
        ConversationFixture::TearDown();
    }

    kx::ObjectModelPtr cachedUser(const QString &id) { return objects().get(id); }

    std::unique_ptr<ConversationViewBloc> bloc;
    QStringList events;
    QStringList keys;
};

TEST_F(ConversationViewBlocTest, StartsFromTheServerAndFollowsOnlyItsConversation)
{
    // A second bloc, because the fixture's one has finished loading before a test can watch it.
    // Subscribing before initState is what catches the first event.
    ConversationViewBloc fresh;
    QStringList seen;
    fresh.stream().subscribe([&](const ConversationViewEvent &e) { seen << kx::toString(e).mid(22); });
    await(fresh.initState(kTeam));
    EXPECT_EQ(seen, (QStringList{"Initial", "Loading", "Loading", "Other", "Other"}));
    EXPECT_EQ(rolesOf(fresh.conversation()), (QStringList{"me=Admin", "bob=Editor"}));
    EXPECT_EQ(fresh.object()->name, QStringLiteral("Team"));

    seen.clear();
    // Another conversation, or a value that is not a conversation: nothing.
    registry().bus().notifyChanged(kx::ObjectEventId::TypeConversationChanged,
                                   std::make_shared<kx::ConversationModel>(QStringLiteral("other")));
    registry().bus().notifyChanged(kx::ObjectEventId::TypeConversationChanged, QStringLiteral("text"));
    registry().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged);
    EXPECT_TRUE(seen.isEmpty());
    // Without a value the held conversation is read again.
    registry().bus().notifyChanged(kx::ObjectEventId::TypeConversationChanged);
    // Checked with no await after the notification, so the event has to be raised inside the
    // notifyChanged call itself.
    EXPECT_EQ(seen, QStringList{"Changed"});

    // The same notification that gave "Changed" above must add nothing after dispose, so the list
    // still has its one entry.
    fresh.dispose();
    registry().bus().notifyChanged(kx::ObjectEventId::TypeConversationChanged);
    EXPECT_EQ(seen, QStringList{"Changed"});
}

// Role changes: who asks, for whom, which role; what the server and the
// holder hold afterwards, and the toast.
struct RoleCase {
    const char *name;
    QString actor;
    QString member;
    QString role;
    QStringList after; // on the server and in the holder
    QString toast;     // part of the error shown; empty when none
};

// The fixture already derives from a GoogleTest Test, so the parameter comes in by
// WithParamInterface; TestWithParam would add a second Test base.
class RoleChangeTest : public ConversationViewBlocTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(RoleChangeTest, HoldsTheServersAnswerOrKeepsTheOldOne)
{
    const RoleCase &c = GetParam();
    // The bloc was loaded before this, so only the requests from here on carry the actor's token.
    actAs(c.actor);
    const auto before = bloc->conversation();
    await(bloc->handleChangeJoinerRole(c.member, c.role));
    EXPECT_EQ(serverRoles(kTeam), c.after);
    EXPECT_EQ(rolesOf(bloc->conversation()), c.after);
    EXPECT_EQ(events.first(), QStringLiteral("Loading"));
    EXPECT_EQ(events.last(), QStringLiteral("Other"));
    if (c.toast.isEmpty()) {
        EXPECT_TRUE(keys.contains(QStringLiteral("conversation")));
        EXPECT_EQ(rolesOf(conversations().getById(kTeam)), c.after);
    } else {
        // Compares pointers, not contents: a refusal must leave the very object that was held, not
        // an equal copy read again.
        EXPECT_EQ(bloc->conversation(), before);
        EXPECT_TRUE(lastToast().contains(c.toast)) << lastToast().toStdString();
        EXPECT_FALSE(keys.contains(QStringLiteral("conversation")));
    }
}

// The roles follow the seed's member order, "me" then "bob". EditorIsRefused has Bob act on
// himself; in the last two cases the admin asks, so the refusal comes from the role or the member
// and not from the actor.
INSTANTIATE_TEST_SUITE_P(
    Roles, RoleChangeTest,
    ::testing::Values(RoleCase{"OwnerMakesViewer", kMe, kBob, "Viewer", {"me=Admin", "bob=Viewer"}, {}},
                      RoleCase{"OwnerMakesAdmin", kMe, kBob, "Admin", {"me=Admin", "bob=Admin"}, {}},
                      RoleCase{"EditorIsRefused", kBob, kBob, "Admin", {"me=Admin", "bob=Editor"}, "Only an admin"},
                      RoleCase{"UnknownRoleIsRefused", kMe, kBob, "Boss", {"me=Admin", "bob=Editor"}, "role"},
                      RoleCase{"NonMemberIsRefused", kMe, kCarol, "Editor", {"me=Admin", "bob=Editor"}, "member"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConversationViewBlocTest, NoRoleSendsNothing)
{
    // Without a role the bloc still goes through Loading and back to Other, but the request count
    // must stay at zero.
    await(bloc->handleChangeJoinerRole(kBob, std::nullopt));
    EXPECT_EQ(server->requestsTo(QStringLiteral("703478D6-E6C9-4ABD-A77C-D253B3E377A8")).size(), 0);
    EXPECT_EQ(events, (QStringList{"Loading", "Other"}));
}

TEST_F(ConversationViewBlocTest, RemovesMembersOrShowsTheRefusal)
{
    // Bob is an editor: the server refuses and the members stay.
    actAs(kBob);
    await(bloc->deleteMembers(here(), {kx::ObjectModel::empty(kMe)}));
    EXPECT_TRUE(lastToast().contains(QStringLiteral("Only an admin"))) << lastToast().toStdString();
    EXPECT_EQ(rolesOf(bloc->conversation()), (QStringList{"me=Admin", "bob=Editor"}));
    EXPECT_EQ(serverRoles(kTeam), (QStringList{"me=Admin", "bob=Editor"}));

    actAs(kMe);
    keys.clear();
    await(bloc->deleteMembers(here(), {kx::ObjectModel::empty(kBob)}));
    EXPECT_EQ(serverRoles(kTeam), QStringList{"me=Admin"});
    EXPECT_EQ(rolesOf(bloc->conversation()), QStringList{"me=Admin"});
    EXPECT_EQ(rolesOf(conversations().getById(kTeam)), QStringList{"me=Admin"});
    EXPECT_EQ(keys, (QStringList{"conversation", "object"}));
    EXPECT_EQ(lastToast(), QStringLiteral("Delete success"));
    // Removing others stays where it is.
    EXPECT_EQ(stack(), QStringList{"/home"});
}

TEST_F(ConversationViewBlocTest, RemovingMyselfGoesHomeAloneAndTheLastMemberLeavesTheCache)
{
    // Gives the stack a second page, so that ending on "/home" alone proves a return. The push is
    // spawned because it finishes when the page closes.
    kx::spawn(navigator->pushNamed(QStringLiteral("/settings")));
    await(bloc->deleteMembers(here(), {kx::ObjectModel::empty(kMe), kx::ObjectModel::empty(kBob)}));
    EXPECT_TRUE(serverConversation(kTeam)["Joins"].empty());
    EXPECT_FALSE(conversations().getById(kTeam));
    ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home"}; })) << stack().join(u',').toStdString();
}

TEST_F(ConversationViewBlocTest, RenameHoldsTheServersObject)
{
    // The spaces around the name must survive in the bloc, the object store and the title: nothing
    // trims it.
    await(bloc->handleSaveGroupName(QStringLiteral(" New name ")));
    EXPECT_EQ(bloc->object()->name, QStringLiteral(" New name "));
    EXPECT_EQ(objects().get(kTeam)->name, QStringLiteral(" New name "));
    // The conversation is titled by its object.
    EXPECT_EQ(bloc->conversation()->getTitle(), QStringLiteral(" New name "));
    EXPECT_EQ(keys, (QStringList{"object", "conversation"}));

    // An editor may rename; a stranger may not.
    actAs(kBob);
    await(bloc->handleSaveGroupName(QStringLiteral("By Bob")));
    EXPECT_EQ(bloc->object()->name, QStringLiteral("By Bob"));
    actAs(kCarol);
    keys.clear();
    await(bloc->handleSaveGroupName(QStringLiteral("By Carol")));
    EXPECT_EQ(bloc->object()->name, QStringLiteral("By Bob"));
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_TRUE(lastToast().contains(QStringLiteral("Access denied"))) << lastToast().toStdString();

    events.clear();
    await(bloc->handleSaveGroupName(QString()));
    EXPECT_EQ(events, QStringList{"Other"});
}

TEST_F(ConversationViewBlocTest, RefusedSettingsKeepTheHeldObject)
{
    // A copy by way of JSON. Editing the held object itself would change it before any request is
    // sent, and the checks below could not tell a refusal from a success.
    auto edited = kx::ObjectModel::fromJson(bloc->object()->toJson());
    edited->enableFeedback = 0;
    edited->description = QStringLiteral("by an editor");
    actAs(kBob); // an editor may not change settings
    const auto before = bloc->object();
    await(bloc->handleUpdateObjectSetting(edited));
    EXPECT_EQ(bloc->object(), before);
    // Pointer equality would also hold if the bloc had written into the held object, so the text
    // is checked as well.
    EXPECT_NE(bloc->object()->description, QStringLiteral("by an editor"));

    actAs(kMe);
    edited->description = QStringLiteral("by the owner");
    await(bloc->handleUpdateObjectSetting(edited));
    EXPECT_EQ(bloc->object()->description, QStringLiteral("by the owner"));
    EXPECT_EQ(kx::testserver::util::str(*kx::testserver::util::findObject(server->state(), kTeam), "Description"),
              QStringLiteral("by the owner"));
}

TEST_F(ConversationViewBlocTest, LeavingReloadsTheChatList)
{
    EXPECT_TRUE(await(bloc->handleLeaveGroup()));
    EXPECT_EQ(serverRoles(kTeam), QStringList{"bob=Editor"});
    EXPECT_TRUE(keys.contains(QStringLiteral("list")));
    // Not a member any more: the server refuses a second time.
    EXPECT_FALSE(await(bloc->handleLeaveGroup()));
}

TEST_F(ConversationViewBlocTest, AnIconAvatarSendsNoFileAndIsAnnounced)
{
    const QString icon = QStringLiteral(R"({"CodePoint":58751,"Color":4278190080,"BackgroundColor":4294967295})");
    await(bloc->handleAvatarChanged(std::nullopt, icon));
    const Json body = server->requestsTo(QStringLiteral("ED576675-0D3A-4C6D-86A0-F2006D96CF6F")).last().body;
    EXPECT_TRUE(body["FileID"].is_null());
    EXPECT_EQ(bloc->object()->avatarIcon, icon);
    // An exact list: an avatar change raises its own key and not the object or conversation key.
    EXPECT_EQ(keys, QStringList{"avatar"});

    // A picture that cannot be uploaded stops with an error.
    keys.clear();
    // missing.png is never written to the folder. The failure must come before any change: no key
    // is raised and the icon set above stays.
    await(bloc->handleAvatarChanged(kx::FilePickInfo::createFromFile(dir.filePath(QStringLiteral("missing.png"))),
                                    std::nullopt));
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(lastToast(), QStringLiteral("unknown error"));
    EXPECT_EQ(bloc->object()->avatarIcon, icon);
}

} // namespace
