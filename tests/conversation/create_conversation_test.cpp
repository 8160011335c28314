// Creating chats, groups and channels against the stand-in server: what is
// sent, what the server holds afterwards and where the user lands.
#include "conversation_fixture.h"

#include "models/data.h"
#include "models/file_pick_info.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "screenshots.h"
#include "views/screens/conversation/create_conversation_screens.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/others/contact_list_view.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kxtest;

namespace {

// The ID under which the server logs create requests: creates() counts them and createBody() reads
// the newest.
const char *const kCreate = "6DC171BB-0D56-4B83-837D-CE4612C9A094";

// Adds two contacts, Bob and Carol, and the steps the tests share: push a screen, click its check
// button, then look at the request sent and the chat page reached.
class CreateConversationTest : public ConversationFixture {
protected:
    void SetUp() override
    {
        ConversationFixture::SetUp();
        if (HasFatalFailure()) return;
        bob = kx::ObjectModel::empty(kBob);
        bob->name = QStringLiteral("Bob");
        carol = kx::ObjectModel::empty(kCarol);
        carol->name = QStringLiteral("Carol");
        kx::Data::setContactList({bob, carol});
    }

    template <typename S>
    S *push(S *screen, const char *route)
    {
        // Spawned, not awaited: the push completes when the page closes, so waiting here would
        // block the test. Pending events are then run so that the caller finds the page in place.
        kx::spawn(navigator->push(screen, kx::RouteSettings{QString::fromLatin1(route), {}}));
        QCoreApplication::processEvents();
        return screen;
    }
    void check(kx::CreateConversationBase *screen) { QTest::mouseClick(screen->checkButton(), Qt::LeftButton); }
    qsizetype creates() const { return server->requestsTo(QString::fromLatin1(kCreate)).size(); }
    // Needs at least one create request before it, since last() on an empty list is invalid.
    Json createBody() const { return server->requestsTo(QString::fromLatin1(kCreate)).last().body; }
    // Lands in the chat screen of a new conversation; its id, or "".
    QString landedChat()
    {
        // The create-chat screen is "/chat" too: the new page carries the id.
        waitFor([&] { return !topArguments().value(QStringLiteral("ConversationID")).toString().isEmpty(); });
        // The wait's result is not used: after a timeout this reads an empty string, which the
        // callers assert against.
        return topArguments().value(QStringLiteral("ConversationID")).toString();
    }
    // Writes a real 8 by 8 PNG, the format taken from the suffix, so that an upload has a file to
    // read.
    QString picture()
    {
        const QString path = dir.filePath(QStringLiteral("avatar.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path);
        return path;
    }

    kx::ObjectModelPtr bob;
    kx::ObjectModelPtr carol;
};

TEST_F(CreateConversationTest, AChatWithOneContactOpensInPlaceOfTheScreen)
{
    auto *screen = push(new kx::CreateChat, "/chat");
    // Without the channel switch there is no channel row.
    EXPECT_TRUE(screen->findChild<QPushButton *>(QStringLiteral("kxCreateGroupRow")));
    EXPECT_FALSE(screen->findChild<QPushButton *>(QStringLiteral("kxCreateChannelRow")));
    check(screen);
    EXPECT_EQ(lastToast(), QStringLiteral("Please select a contact first"));
    EXPECT_EQ(creates(), 0);

    screen->contacts()->select(bob, true);
    check(screen);
    const QString id = landedChat();
    ASSERT_FALSE(id.isEmpty());
    // Two entries, not three: the chat took the place of the create screen.
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat"}));
    EXPECT_EQ(createBody()["ObjectTypeID"], kx::ss(QString(kx::ObjectTypes::ChatP2P)));
    // One contact was selected; the other joiner is the creator.
    EXPECT_EQ(serverRoles(id).size(), 2);
    EXPECT_TRUE(objects().get(id));
}

TEST_F(CreateConversationTest, TheChannelRowFollowsTheAccountSwitch)
{
    auto settings = std::make_shared<kx::UserSetting>();
    settings->accountFunctions.channel = true;
    kx::Data::setUserSettings(settings);
    auto *screen = push(new kx::CreateChat, "/chat");
    auto *row = screen->findChild<QPushButton *>(QStringLiteral("kxCreateChannelRow"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home", "new_channel"}; }));
    // The settings are shared by the whole process, so the channel switch is taken back before the
    // next test.
    kx::Data::setUserSettings(nullptr);
}

// A group: the chosen contacts, a picture or an icon; what the server gets.
struct GroupCase {
    const char *name;
    QString groupName;
    bool pickCarol;
    enum { None, Picture, MissingPicture, Icon } avatar;
    QStringList members; // on the server, "" when nothing is created
    // Empty also when the stop is shown at the name field and not as a toast.
    QString toast;
};

class CreateGroupTest : public CreateConversationTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(CreateGroupTest, CreatesAndLandsOrStopsWithTheInput)
{
    const GroupCase &c = GetParam();
    auto *screen = push(new kx::CreateGroup, "new_group");
    screen->nameField()->setText(c.groupName);
    if (c.pickCarol) screen->contacts()->select(carol, true);
    const QString icon = QStringLiteral(R"({"CodePoint":58751,"Color":"4278190080","BackgroundColor":"4294967295"})");
    if (c.avatar == GroupCase::Picture || c.avatar == GroupCase::MissingPicture) {
        const QString path = c.avatar == GroupCase::Picture ? picture() : dir.filePath(QStringLiteral("gone.png"));
        // Raising the picker's signal stands in for the user's choice, so no file dialog is
        // needed.
        Q_EMIT screen->avatarPicker()->imagePicked(kx::FilePickInfo::createFromFile(path));
    }
    if (c.avatar == GroupCase::Icon) Q_EMIT screen->avatarPicker()->iconPicked(kx::IconDataKavo::fromJsonString(icon));
    check(screen);

    // An empty member list marks the cases that must stop. A failed upload ends the work before
    // the create request is sent, so the count is zero even with a valid name and a contact.
    if (c.members.isEmpty()) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        if (!c.toast.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return lastToast() == c.toast; }));
        }
        EXPECT_EQ(creates(), 0);
        EXPECT_EQ(stack(), (QStringList{"/home", "new_group"}));
        EXPECT_EQ(screen->nameField()->text(), c.groupName); // the input stays
        if (c.groupName.isEmpty()) {
            EXPECT_EQ(screen->nameError()->text(), QStringLiteral("Please enter Group Name"));
        }
        return;
    }
    const QString id = landedChat();
    ASSERT_FALSE(id.isEmpty()) << lastToast().toStdString();
    EXPECT_EQ(serverRoles(id), c.members);
    const Json body = createBody();
    EXPECT_EQ(body["Name"], kx::ss(c.groupName)); // untrimmed
    // The creator is sent last, after the contacts, although the server lists the creator first:
    // Carol then me go out, "me=Admin" then "carol=Editor" are held.
    EXPECT_EQ(body["MemberUserIDs"].back(), kx::ss(kMe));
    EXPECT_EQ(body["Visible"], 1);
    EXPECT_EQ(body["Security"], "Public");
    // Each field is a string in its own case alone; for None both checks expect false.
    EXPECT_EQ(body["AvatarFileID"].is_string(), c.avatar == GroupCase::Picture);
    EXPECT_EQ(body["AvatarIcon"].is_string(), c.avatar == GroupCase::Icon);
}

// NoName and APictureThatCannotBeUploaded also pick Carol, so a missing contact cannot be the
// reason they stop. OnlyTheCreator shows that a group needs no contact, and its " Club " keeps its
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Groups, CreateGroupTest,
    ::testing::Values(
        GroupCase{"OnlyTheCreator", " Club ", false, GroupCase::None, {"me=Admin"}, {}},
        GroupCase{"WithAContactAndAnIcon", "Club", true, GroupCase::Icon, {"me=Admin", "carol=Editor"}, {}},
        GroupCase{"WithAPicture", "Club", false, GroupCase::Picture, {"me=Admin"}, {}},
        GroupCase{"NoName", "", true, GroupCase::None, {}, {}},
        GroupCase{"APictureThatCannotBeUploaded", "Club", true, GroupCase::MissingPicture, {}, "unknown error"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CreateConversationTest, AGroupNameStopsAt200Characters)
{
    auto *screen = push(new kx::CreateGroup, "new_group");
    screen->nameField()->setFocus();
    // Types 201 letters key by key; the last one finds the field full.
    QTest::keyClicks(screen->nameField(), QString(201, QLatin1Char('a')));
    EXPECT_EQ(screen->nameField()->text().size(), 200);
    // A picture then an icon: the icon wins and the picture is dropped.
    Q_EMIT screen->avatarPicker()->imagePicked(kx::FilePickInfo::createFromFile(picture()));
    // Even an empty icon counts as a choice: pickedIcon() is set and pickedFile() cleared.
    Q_EMIT screen->avatarPicker()->iconPicked(kx::IconDataKavo::empty());
    EXPECT_FALSE(screen->pickedFile());
    EXPECT_TRUE(screen->pickedIcon());

    screen->nameField()->setText(QStringLiteral("Garden club"));
    screen->contacts()->select(bob, true);
    window->resize(800, 600);
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("create-group-800x600")));
    window->resize(1280, 800);
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("create-group-1280x800")));
}

TEST_F(CreateConversationTest, AChannelOpensOrIsHandedBack)
{
    // With true the chat opens once the channel is made; with false, further down, the screen
    // closes and hands back the new ID.
    auto *opening = push(new kx::CreateChannel(true), "new_channel");
    opening->nameField()->setText(QStringLiteral("News"));
    check(opening);
    const QString id = landedChat();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(serverRoles(id), QStringList{"me=Admin"});
    EXPECT_EQ(createBody()["MemberUserIDs"], Json::array({kx::ss(kMe)}));

    // From the form builder: no chat, the new channel is the screen's result.
    auto *picking = new kx::CreateChannel(false);
    QVariant result;
    bool done = false;
    // The lambda takes its data as parameters because its closure dies with this statement while
    // the coroutine is still suspended: captures would dangle, parameters live in the coroutine
    // frame. result and done go in by reference and must outlive the push, hence the wait on done
    // below.
    kx::spawn([](kx::Navigator *n, QWidget *page, QVariant &out, bool &finished) -> QCoro::Task<> {
        kx::RouteSettings settings{QStringLiteral("new_channel"), {}};
        out = co_await n->push(page, settings);
        finished = true;
    }(navigator, picking, result, done));
    QCoreApplication::processEvents();
    picking->nameField()->setText(QStringLiteral("Form channel"));
    check(picking);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(objects().get(result.toString()));
    EXPECT_EQ(objects().get(result.toString())->name, QStringLiteral("Form channel"));
    // This chat is the first channel's; the second channel added no page of its own.
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat"}));

    // A picture that cannot be uploaded creates nothing.
    const qsizetype before = creates();
    auto *failing = push(new kx::CreateChannel(true), "new_channel");
    failing->nameField()->setText(QStringLiteral("Broken"));
    Q_EMIT failing->avatarPicker()->imagePicked(
        kx::FilePickInfo::createFromFile(dir.filePath(QStringLiteral("x.png"))));
    check(failing);
    EXPECT_TRUE(waitFor([&] { return lastToast() == QLatin1String("unknown error"); }));
    EXPECT_FALSE(failing->isLoading());
    // Two channels were created above, so the count is compared with the earlier one and not with
    // zero.
    EXPECT_EQ(creates(), before);
    EXPECT_EQ(top()->name(), QStringLiteral("new_channel"));
}

} // namespace
