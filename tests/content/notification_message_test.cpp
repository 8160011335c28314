// Activity notifications inside chats: which ids, icon and tap each kind
// gives, and the row against the stand-in server (loads once, taps open the
// reactions or the access list, else a tooltip).
#include "content_fixture.h"
#include "screenshots.h"
#include "services/message_server_handler.h"
#include "services/object_service.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/notification_cells.h"
#include "views/widgets/message/notification_message.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kxtest::content {
namespace {

namespace NM = kx::NotificationMessage;

const QString kNotifyBob = QStringLiteral("ab12cd34-0000-4000-8000-0000000000b0");
const QString kNotifyPost = QStringLiteral("ab12cd34-0000-4000-8000-0000000000c1");
const char *const kUserType = "d3dcc4c3-45e9-4160-bed4-a36be214471d";

// Stands in for the real screens and writes each opening down as one line of text. Comparing the
// list then checks the screen, its arguments and the order of taps at once.
class RecordingNotifyScreens : public kx::ServerEventTargets {
public:
    QStringList opened;
    void openReactions(QWidget *, std::shared_ptr<kx::ObjectModel> object, int tab,
                       std::function<void(std::shared_ptr<kx::ObjectModel>)>) override
    {
        // The parent widget and the callback are left out; the object's id and the tab are what
        // the tests compare, as in "reactions|id|2".
        opened << QStringLiteral("reactions|%1|%2").arg(object->objectID).arg(tab);
    }
    void openManageAccess(QWidget *, QString objectID, QString objectTypeID, QString ownerID,
                          std::optional<QString>) override
    {
        opened << QStringLiteral("manage_access|%1|%2|%3").arg(objectID, objectTypeID, ownerID);
    }
    void switchLiveLocationTracking(bool) override {}
    // Part of the interface only. It is still a coroutine, so a caller can await it, and it ends
    // at once with false.
    QCoro::Task<bool> showExpiredSignIn(QWidget *) override { co_return false; }
};

// Makes a notification from a small base that the extra keys are laid over. A key given twice
// takes the extra value. Without a key naming somebody else, the actor is the base's "sender". The
// extra part must be an object, as its keys are read; an empty one leaves the base as it is.
kx::MessageModelPtr notifyMessage(const char *kind, Json extra)
{
    Json map = {{"MessageID", "m1"}, {"TypeID", kind}, {"SenderID", "sender"}, {"Body", "Bob liked your post"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) map[it.key()] = it.value();
    return kx::MessageModel::fromJson(std::move(map));
}

// Checks the pure step from a message to its plan, with no widgets or loads: who acted, on which
// object, whose it is, which icon, and what a tap does.
TEST(NotificationMessagePlan, KindsToIdsIconsAndTaps)
{
    // Kept in a variable because the table stores bare pointers into it; a temporary string would
    // be gone before the loop reads them.
    const std::string me = kMe.toStdString();
    const Json obj = {{"UserID", "u"}, {"ObjectID", "o"}, {"ObjectTypeID", "t"}, {"ObjectOwnerID", "w"}};
    // The AclItem pair differs in the owner, which decides the tap: the viewer's own object opens
    // the access list, another's does not. The second also lacks ObjectTypeID, so its expected
    // type is empty.
    const Json acl = {
        {"AclItem", {{"ObjectOwnerID", me}, {"AccessorID", "asker"}, {"ObjectID", "a"}, {"ObjectTypeID", "t"}}}};
    const Json aclOther = {{"AclItem", {{"ObjectOwnerID", "w"}, {"AccessorID", "asker"}, {"ObjectID", "a"}}}};
    struct Case {
        const char *name;
        const char *kind;
        Json extra;
        // Empty text means the plan has no such id. The actor is the ActorID if there is one, else
        // the id fitting the kind: UserID for likes, the asker for a request, the owner for a
        // change of access. If that is missing or not text, the sender is used.
        const char *actor, *object, *type, *owner, *icon;
        // Views, comments, likes and dislikes open the reactions. Blocks and access notices open
        // the access list when the owner is the viewer. The remaining cases show a tooltip.
        NM::Tap tap;
        // Counts only for the reactions: 0 for views and comments, 2 for likes, 3 for dislikes. It
        // stays 0 for the other taps.
        int tab;
    };
    using T = NM::Tap;
    // Only a real true mutes: the text "true" and the number 1 both give the "notifications" icon,
    // not "notifications_off". For a block, the blocked user is the object and the one who blocked
    // is both actor and owner. An AclItem that is not a map gives no ids. An unknown kind ignores
    // ObjectID but keeps the owner, and without one takes the viewer as owner, yet still only
    // shows a tooltip.
    const Case cases[] = {
        {"viewed", "770e7691-ed24-4e69-b404-7becf2d9a63f", obj, "u", "o", "t", "w", "visibility", T::Reactions, 0},
        {"commented", "a6436289-b438-4a31-8942-097d4ab7f196", obj, "u", "o", "t", "w", "comment", T::Reactions, 0},
        {"liked", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6", obj, "u", "o", "t", "w", "thumb_up", T::Reactions, 2},
        {"liked, upper case", "BBD7228C-0DC9-4E87-B624-C0132D93A5E6", obj, "u", "o", "t", "w", "thumb_up", T::Reactions,
         2},
        {"disliked", "4d2c743d-2ea7-4452-8ba7-4ad229156999", obj, "u", "o", "t", "w", "thumb_down", T::Reactions, 3},
        {"tagged", "20d91d2c-f139-4a6b-8491-d78366325ea6", obj, "u", "o", "t", "w", "label", T::Tooltip, 0},
        {"category", "1fbe5579-60c0-4b4f-8c59-cea3b4b07028", obj, "u", "o", "t", "w", "category", T::Tooltip, 0},
        {"muted, true",
         "029ced97-11f9-4bfd-958f-b8dc9d5d2257",
         {{"Mute", true}},
         "sender",
         "",
         "",
         "",
         "notifications_off",
         T::Tooltip,
         0},
        {"muted, text true",
         "029ced97-11f9-4bfd-958f-b8dc9d5d2257",
         {{"Mute", "true"}},
         "sender",
         "",
         "",
         "",
         "notifications",
         T::Tooltip,
         0},
        {"muted, one",
         "029ced97-11f9-4bfd-958f-b8dc9d5d2257",
         {{"Mute", 1}},
         "sender",
         "",
         "",
         "",
         "notifications",
         T::Tooltip,
         0},
        {"pinned",
         "db83f50c-5df7-46cb-8f4a-18dae518292c",
         {{"Pin", true}},
         "sender",
         "",
         "",
         "",
         "bookmark",
         T::Tooltip,
         0},
        {"unpinned",
         "db83f50c-5df7-46cb-8f4a-18dae518292c",
         {{"Pin", false}},
         "sender",
         "",
         "",
         "",
         "bookmark_off",
         T::Tooltip,
         0},
        {"blocked by me",
         "1ecd8cdc-5a8c-43a9-a1df-aa611437d528",
         {{"BlockedByUserID", me}, {"BlockedUserID", "x"}, {"ObjectTypeID", "t"}},
         me.c_str(),
         "x",
         "t",
         me.c_str(),
         "block",
         T::AccessList,
         0},
        {"blocked by another",
         "1ecd8cdc-5a8c-43a9-a1df-aa611437d528",
         {{"BlockedByUserID", "b"}, {"BlockedUserID", "x"}},
         "b",
         "x",
         "",
         "b",
         "block",
         T::Tooltip,
         0},
        {"access request to me", "82e28801-8983-47c0-b42e-40aa1b0ae703", acl, "asker", "a", "t", me.c_str(), "security",
         T::AccessList, 0},
        {"access request to another", "82e28801-8983-47c0-b42e-40aa1b0ae703", aclOther, "asker", "a", "", "w",
         "security", T::Tooltip, 0},
        {"access by owner", "06cbfa66-c7f6-4a61-bd8f-1114cb2fa220", acl, me.c_str(), "a", "t", me.c_str(), "security",
         T::AccessList, 0},
        {"access by owner (second)", "004bdc41-9bff-4312-8801-da48ab1b13d6", aclOther, "w", "a", "", "w", "security",
         T::Tooltip, 0},
        {"AclItem not a map",
         "82e28801-8983-47c0-b42e-40aa1b0ae703",
         {{"AclItem", "x"}},
         "sender",
         "",
         "",
         "",
         "security",
         T::Tooltip,
         0},
        {"ActorID wins",
         "bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
         {{"ActorID", "actor"}, {"UserID", "u"}, {"ObjectID", "o"}},
         "actor",
         "o",
         "",
         "",
         "thumb_up",
         T::Reactions,
         2},
        {"key of another type",
         "bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
         {{"UserID", 5}, {"ObjectID", "o"}, {"ObjectTypeID", 7}, {"ObjectOwnerID", true}},
         "sender",
         "o",
         "",
         "",
         "thumb_up",
         T::Reactions,
         2},
        {"unknown kind with owner",
         "not-a-kind",
         {{"ObjectOwnerID", "w"}, {"ObjectID", "o"}},
         "sender",
         "",
         "",
         "w",
         "info",
         T::Tooltip,
         0},
        {"unknown kind without owner", "not-a-kind", Json::object(), "sender", "", "", me.c_str(), "info", T::Tooltip,
         0},
    };
    for (const Case &c : cases) {
        // Names the case in every failure below, since the ids alone would not tell which entry
        // failed.
        SCOPED_TRACE(c.name);
        const NM::Plan p = NM::plan(*notifyMessage(c.kind, c.extra), kMe);
        EXPECT_EQ(p.actorId, QString::fromStdString(c.actor));
        EXPECT_EQ(p.objectId, QString::fromLatin1(c.object));
        EXPECT_EQ(p.objectTypeId, QString::fromLatin1(c.type));
        EXPECT_EQ(p.ownerId, QString::fromStdString(c.owner));
        EXPECT_EQ(p.iconName, QString::fromLatin1(c.icon));
        // A right name is not enough: an icon must also have been made for it, even for the
        // unknown kinds.
        EXPECT_FALSE(p.icon.isNull());
        EXPECT_EQ(p.tap, c.tap);
        EXPECT_EQ(p.tab, c.tab);
    }
}

// Covers the four ways to name an actor: the viewer with a translation, the viewer without one,
// somebody not loaded yet, and somebody loaded.
TEST(NotificationMessagePlan, ActorText)
{
    auto bob = kx::ObjectModel::empty(QStringLiteral("bob"));
    bob->objectTypeID = QString::fromLatin1(kUserType);
    bob->name = QStringLiteral("Bob");
    // Translates "You" and returns any other key unchanged, so "Du" proves that the translator was
    // asked.
    const auto tr = [](const QString &key) { return key == QLatin1String("You") ? QStringLiteral("Du") : key; };
    EXPECT_EQ(NM::actorText(kMe, kMe, nullptr, tr), QStringLiteral("Du"));
    // With an empty translator the untranslated word is used, and the call must not try to run it.
    EXPECT_EQ(NM::actorText(kMe, kMe, nullptr, {}), QStringLiteral("You"));
    // Another person with no object yet gives the placeholder that rows show until the load ends.
    EXPECT_EQ(NM::actorText(QStringLiteral("bob"), kMe, nullptr, tr), QStringLiteral("---"));
    EXPECT_EQ(NM::actorText(QStringLiteral("bob"), kMe, bob, tr), QStringLiteral("Bob"));
}

class NotificationMessageTest : public ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // A fatal failure in the base only leaves that function, so without this check the lines
        // below would go on to use a server that may not have started.
        if (HasFatalFailure()) return;
        kx::MessageRenderers::reset(); // the real renderers
        // The registry gets the address of a member of this fixture, so TearDown has to take it
        // out again before the fixture is destroyed.
        registry().setScreens(&screens);
        await(kx::Registry::instance().objects().init());
        // Bob is added both as a user and as an object; the object is the record his name is
        // loaded from.
        server->state().addUser(kx::testserver::User(kNotifyBob, QStringLiteral("Bob")));
        server->state().objects[kx::ss(kNotifyBob)] = Json{{"ObjectID", kx::ss(kNotifyBob)},
                                                           {"ObjectTypeID", kUserType},
                                                           {"ObjectOwnerID", kx::ss(kNotifyBob)},
                                                           {"Name", "Bob"},
                                                           {"Security", "public"}};
        // The post belongs to kMe, which matches the owner id in the tests where the shield opens
        // the access list.
        server->state().objects[kx::ss(kNotifyPost)] = Json{{"ObjectID", kx::ss(kNotifyPost)},
                                                            {"ObjectTypeID", kx::ss(QString(kx::ObjectTypes::Event))},
                                                            {"ObjectOwnerID", kx::ss(kMe)},
                                                            {"Name", "Holiday post"},
                                                            {"Security", "private"}};
    }
    void TearDown() override
    {
        // Comes first, so nothing that runs during the base's tear-down can still reach the
        // recording screens.
        registry().setScreens(nullptr);
        ContentFixture::TearDown();
    }

    // Runs the event loop until the row has no loads under way, for ten seconds at most, and
    // returns false if time runs out. A load that finds nothing also counts as ended, so success
    // does not mean that the object is there.
    static bool settle(kx::MessageNotification &row)
    {
        return QTest::qWaitFor([&] { return row.pendingLoads() == 0; }, 10000);
    }

    RecordingNotifyScreens screens;
};

// Follows one row through its whole life: placeholders first, an icon that does nothing without
// its object, then the loaded name and tile and a tap that opens the likes.
TEST_F(NotificationMessageTest, LikedRowLoadsThenOpensTheLikesTab)
{
    QWidget window;
    window.resize(600, 80);
    const auto msg = notifyMessage("bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
                                   {{"UserID", kx::ss(kNotifyBob)}, {"ObjectID", kx::ss(kNotifyPost)}});
    // The row is made from its route through the renderers and not constructed directly, so the
    // test also proves that a like reaches MessageNotification.
    kx::RendererRequest request;
    request.route = kx::chatRowRoute(*msg);
    request.drawn = msg;
    // The window is passed as parent and deletes the row with itself, so there is no delete in
    // this test.
    QWidget *built = kx::buildRenderer(request, &window);
    auto *row = qobject_cast<kx::MessageNotification *>(built);
    // The cast gives null if another widget was built, and everything below uses the pointer.
    ASSERT_NE(row, nullptr);
    // Before the loads: placeholders, and the icon does nothing.
    EXPECT_EQ(row->actorShown(), QStringLiteral("---"));
    EXPECT_NE(row->findChild<QLabel *>(QStringLiteral("kxNotificationObject")), nullptr);
    // A like opens the reactions of an object, and none is loaded yet, so this tap must leave the
    // list empty.
    QTest::mouseClick(row->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(screens.opened.isEmpty());

    ASSERT_TRUE(settle(*row));
    EXPECT_EQ(row->actorShown(), QStringLiteral("Bob"));
    ASSERT_TRUE(row->impacted());
    // Once the object is there, a tile with another name stands for it where the row had only a
    // label.
    EXPECT_NE(row->findChild<QWidget *>(QStringLiteral("kxNotificationObjectTile")), nullptr);
    QTest::mouseClick(row->actionButton(), Qt::LeftButton);
    EXPECT_EQ(screens.opened, QStringList{QStringLiteral("reactions|%1|2").arg(kNotifyPost)});
}

// The same request is drawn for an object of the viewer and for one of somebody else. Only the
// owner may get to the access list.
TEST_F(NotificationMessageTest, ShieldOpensTheAccessListForTheOwnerOnly)
{
    QWidget window;
    const Json mine = {{"AclItem",
                        {{"ObjectOwnerID", kx::ss(kMe)},
                         {"AccessorID", kx::ss(kNotifyBob)},
                         {"ObjectID", kx::ss(kNotifyPost)},
                         {"ObjectTypeID", "t"}}}};
    // Lives on the stack although it has a parent. That works because it is declared after the
    // window: it is destroyed first and takes itself off the window's children.
    kx::MessageNotification own(notifyMessage("82e28801-8983-47c0-b42e-40aa1b0ae703", mine), {}, &window);
    // The access list does not wait for the object.
    QTest::mouseClick(own.actionButton(), Qt::LeftButton);
    EXPECT_EQ(screens.opened, QStringList{QStringLiteral("manage_access|%1|t|%2").arg(kNotifyPost, kMe)});

    // A copy with only the owner changed, so nothing else can explain the different result.
    Json others = mine;
    others["AclItem"]["ObjectOwnerID"] = "someone-else";
    kx::MessageNotification foreign(notifyMessage("82e28801-8983-47c0-b42e-40aa1b0ae703", others), {}, &window);
    QTest::mouseClick(foreign.actionButton(), Qt::LeftButton);
    // Still the one entry from the first shield; the second tap opened no screen.
    EXPECT_EQ(screens.opened.size(), 1);
    // Both rows began loading when they were made. Waiting here lets the loads end while the rows
    // and the server still exist.
    ASSERT_TRUE(settle(own));
    ASSERT_TRUE(settle(foreign));
}

TEST_F(NotificationMessageTest, OwnActionReadsYouAndLoadsNoActor)
{
    QWidget window;
    // The actor is the viewer, and the object id is one the server does not know.
    kx::MessageNotification row(
        notifyMessage("bbd7228c-0dc9-4e87-b624-c0132d93a5e6", {{"ActorID", kx::ss(kMe)}, {"ObjectID", "missing"}}), {},
        &window);
    // Read before any waiting: "You" follows from comparing the ids, so it needs no load and no
    // placeholder.
    EXPECT_EQ(row.actorShown(), QStringLiteral("You"));
    // The search for the missing object has to end as well; a row that waited on it for ever would
    // fail here.
    ASSERT_TRUE(settle(row));
    // An object the server does not have leaves "Unknown".
    EXPECT_FALSE(row.impacted());
    EXPECT_NE(row.findChild<QLabel *>(QStringLiteral("kxNotificationObject")), nullptr);
}

// Notification rows in a real chat list, painted by its delegate.
class NotificationChatRows {
public:
    // The list is given the model's address and the window as parent. The model is the earlier
    // member and is therefore built first.
    explicit NotificationChatRows(QWidget *parent)
        : model(QStringLiteral("c-activity"))
        , list(new kx::ChatMessageList(&model, parent))
    {}
    // Deletes the list by hand so that it goes before the model it shows. The list also leaves its
    // parent's children this way, so the window does not delete it again. This object must be
    // declared after the window.
    ~NotificationChatRows() { delete list; }
    // A copy would hold the same list pointer and delete it a second time.
    NotificationChatRows(const NotificationChatRows &) = delete;
    NotificationChatRows &operator=(const NotificationChatRows &) = delete;
    // Adds a message whose time follows from the rows already there: the first is 600000 before
    // kNow, the second 540000, the third 480000. Rows added in turn thus keep that order, and the
    // tests can address them by it, counting from 0. Extra keys replace the base ones, as in
    // notifyMessage.
    void add(const char *id, const char *kind, Json extra, const char *body = "Bob liked your post")
    {
        Json map = {{"MessageID", id}, {"ConversationID", "c-activity"},
                    {"TypeID", kind},  {"SenderID", "sender"},
                    {"Body", body},    {"UnixTime", kNow - 600000 + 60000 * model.rowCount()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) map[it.key()] = it.value();
        model.upsert(kx::MessageModel::fromJson(std::move(map)));
    }
    // Every row drawn (which starts its loads) and its loads ended.
    bool settle()
    {
        // Repaints at once and not on a later event. Painting is what starts the loads, so without
        // it nothing might be pending yet and the wait would end before it began.
        list->viewport()->repaint();
        return QTest::qWaitFor([&] { return list->rowDelegate()->notificationCells()->pending() == 0; }, 10000);
    }
    // Asks the delegate where it paints the icon, so the tests follow its layout and do not repeat
    // it. Only the row's rectangle is filled in the option.
    QRect iconOf(int row)
    {
        QStyleOptionViewItem option;
        option.rect = list->visualRect(model.index(row));
        return list->rowDelegate()->notificationIconRect(option, model.index(row));
    }
    // The icon is painted and not a widget, so the click goes to the viewport, whose coordinates
    // the row rectangles already use. The row has to be in view.
    void tapIcon(int row) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, iconOf(row).center()); }
    // Fetches what the delegate keeps for a row, looked up by the message and its identity. Asking
    // makes the entry if there is none yet.
    const kx::NotificationCells::Cells &cells(int row)
    {
        const kx::MessageModelPtr m = model.message(row);
        return list->rowDelegate()->notificationCells()->cells(*m, kx::messageIdentity(*m));
    }

    // Must stay above the list: members are built in this order, and the list needs the model from
    // the start.
    kx::MessageListModel model;
    kx::ChatMessageList *list;
};

// Does with painted rows what the earlier tests do with single widgets: four notices in one list,
// each with a different result when its icon is tapped.
TEST_F(NotificationMessageTest, ChatRowIconsOpenReactionsTheAccessListOrATooltip)
{
    QWidget window;
    window.resize(800, 600);
    auto *column = new QVBoxLayout(&window);
    NotificationChatRows rows(&window);
    column->addWidget(rows.list);
    const Json liked = {{"UserID", kx::ss(kNotifyBob)}, {"ObjectID", kx::ss(kNotifyPost)}};
    const Json mine = {{"AclItem",
                        {{"ObjectOwnerID", kx::ss(kMe)},
                         {"AccessorID", kx::ss(kNotifyBob)},
                         {"ObjectID", kx::ss(kNotifyPost)},
                         {"ObjectTypeID", "t"}}}};
    Json others = mine;
    others["AclItem"]["ObjectOwnerID"] = "someone-else";
    // The order of these calls gives the row numbers used below: 0 the like, 1 the viewer's own
    // object, 2 another's object, 3 the object that cannot be found.
    rows.add("n-liked", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6", liked);
    rows.add("n-mine", "82e28801-8983-47c0-b42e-40aa1b0ae703", mine);
    // Has a Body of its own because the tooltip shows the Body; the default text would not prove
    // which row was tapped.
    rows.add("n-others", "82e28801-8983-47c0-b42e-40aa1b0ae703", others, "Bob asks to see a post");
    rows.add("n-lost", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
             {{"UserID", kx::ss(kNotifyBob)}, {"ObjectID", "not-on-the-server"}});
    window.show();
    // Lets the window be laid out first, as the icon positions and the clicks depend on the final
    // size of the rows.
    QCoreApplication::processEvents();
    ASSERT_EQ(rows.model.rowCount(), 4);
    ASSERT_TRUE(rows.settle());

    // Loaded once: the actor and object of the liked row, none for the lost object.
    EXPECT_EQ(rows.cells(0).plan.iconName, QStringLiteral("thumb_up"));
    ASSERT_TRUE(rows.cells(0).actor);
    EXPECT_EQ(rows.cells(0).actor->name, QStringLiteral("Bob"));
    ASSERT_TRUE(rows.cells(0).object);
    // The lost object has ended its load like the others, but leaves an empty pointer behind.
    EXPECT_FALSE(rows.cells(3).object);

    // The icon sits in the second fifth of the row.
    const QRect row0 = rows.list->visualRect(rows.model.index(0));
    // Ten pixels of slack on both sides: in a row 800 wide the icon must start right of 150 and
    // end left of 330.
    EXPECT_GT(rows.iconOf(0).left(), row0.width() / 5 - 10);
    EXPECT_LT(rows.iconOf(0).right(), row0.width() * 2 / 5 + 10);

    rows.tapIcon(0);
    EXPECT_EQ(screens.opened, QStringList{QStringLiteral("reactions|%1|2").arg(kNotifyPost)});
    rows.tapIcon(1);
    // Reads the entry with a default, so a tap that opened nothing gives a failed comparison and
    // not an access outside the list.
    EXPECT_EQ(screens.opened.value(1), QStringLiteral("manage_access|%1|t|%2").arg(kNotifyPost, kMe));
    // Another's object: the shield only tells, for ten seconds.
    rows.tapIcon(2);
    // The count is unchanged from the two taps before, so the tooltip came in place of a screen.
    EXPECT_EQ(screens.opened.size(), 2);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Bob asks to see a post"));
    // Takes the tooltip down so that it does not stay over the list for the next tap.
    QToolTip::hideText();
    // An object that never loaded: the thumb does nothing.
    rows.tapIcon(3);
    EXPECT_EQ(screens.opened.size(), 2);
}

// Switches the chat while two loads are on their way. The late answers must be counted as dropped
// and must not announce a change of any row.
TEST_F(NotificationMessageTest, ChatRowLoadArrivingAfterTheRowsWentIsDropped)
{
    QWidget window;
    window.resize(800, 300);
    auto *column = new QVBoxLayout(&window);
    NotificationChatRows rows(&window);
    column->addWidget(rows.list);
    rows.add("n-liked", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
             {{"UserID", kx::ss(kNotifyBob)}, {"ObjectID", kx::ss(kNotifyPost)}});
    window.show();
    QCoreApplication::processEvents();
    kx::NotificationCells *cells = rows.list->rowDelegate()->notificationCells();
    // Holds the message itself, because the model lets go of its rows when the conversation
    // changes.
    const kx::MessageModelPtr m = rows.model.message(0);
    // One load for Bob and one for the post, both still open. This has to hold, or the switch
    // below would have nothing to drop.
    ASSERT_EQ(cells->cells(*m, kx::messageIdentity(*m)).pending, 2);
    // Another chat before the answers: they are dropped, and the row starts afresh.
    rows.model.setConversation(QStringLiteral("c-elsewhere"));
    // Set up only after the switch, so every signal it catches would come from a late answer.
    QSignalSpy changed(cells, &kx::NotificationCells::rowChanged);
    // Nothing is pending as soon as the conversation changes, without waiting for the server.
    EXPECT_EQ(cells->pending(), 0);
    // Waits for both answers really to come in; checking the signals sooner would pass without
    // proving anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells->dropped() == 2; }, 10000));
    // Gives a signal that was still queued the chance to arrive before the list is checked for
    // being empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(changed.isEmpty());
}

// A long scroll meets thousands of notices: what is kept of them stays
// bounded, and a row let go is made again the same.
TEST_F(NotificationMessageTest, ChatRowsKeptStayBoundedOverALongScroll)
{
    // Used on its own here, without a list or a delegate, as only the number of kept entries
    // matters.
    kx::NotificationCells cells;
    // Every number gives a new message id and Body, so no two notices can share an entry.
    const auto notice = [](int i) {
        return kx::MessageModel::fromJson({{"MessageID", "n-" + std::to_string(i)},
                                           {"ConversationID", "c-activity"},
                                           {"TypeID", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6"},
                                           {"SenderID", "sender"},
                                           {"Body", "Bob liked your post " + std::to_string(i)},
                                           {"UnixTime", kNow}});
    };
    const kx::MessageModelPtr first = notice(0);
    // The name is copied out, since the entry it came from may be let go during the loop below.
    const QString firstIcon = cells.cells(*first, kx::messageIdentity(*first)).plan.iconName;
    qsizetype most = 0;
    for (int i = 1; i < 3000; ++i) {
        const kx::MessageModelPtr m = notice(i);
        cells.cells(*m, kx::messageIdentity(*m));
        // The highest count is taken after every step, so going over the bound for a moment would
        // be noticed too, not just a high count at the end.
        most = std::max(most, cells.kept());
    }
    EXPECT_LE(most, 512);
    // By now 2999 other notices have passed through a store that keeps at most 512. The first one
    // must come out with the same icon, whether kept or made again.
    EXPECT_EQ(cells.cells(*first, kx::messageIdentity(*first)).plan.iconName, firstIcon);
    EXPECT_EQ(firstIcon, QStringLiteral("thumb_up"));
}

// People and objects already in the store: the row is whole at its first
// paint, with no load and no second paint asked for.
TEST_F(NotificationMessageTest, ChatRowOfCachedPeopleAndObjectsIsWholeAtItsFirstPaint)
{
    for (const QString &id : {kNotifyBob, kNotifyPost}) {
        auto stored = kx::ObjectModel::fromJson(server->state().objects[kx::ss(id)]);
        // Each object is stored before the window exists, using the same data the server holds, so
        // the first paint can find both.
        await(kx::Registry::instance().objects().save(stored));
    }
    QWidget window;
    window.resize(800, 300);
    auto *column = new QVBoxLayout(&window);
    NotificationChatRows rows(&window);
    column->addWidget(rows.list);
    rows.add("n-liked", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
             {{"UserID", kx::ss(kNotifyBob)}, {"ObjectID", kx::ss(kNotifyPost)}});
    // Attached before the window is shown, so a change announced by the very first paint would be
    // caught.
    QSignalSpy changed(rows.list->rowDelegate()->notificationCells(), &kx::NotificationCells::rowChanged);
    window.show();
    rows.list->viewport()->repaint();
    const kx::NotificationCells::Cells &cells = rows.cells(0);
    // There is no settle in this test on purpose: with both objects in the store, nothing may be
    // pending directly after the paint.
    EXPECT_EQ(cells.pending, 0);
    ASSERT_TRUE(cells.actor);
    EXPECT_EQ(cells.actor->name, QStringLiteral("Bob"));
    ASSERT_TRUE(cells.object);
    EXPECT_EQ(cells.object->name, QStringLiteral("Holiday post"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(changed.isEmpty());
}

// Draws one row of each sort for the screenshots; the plan of each is already checked by the tests
// above.
TEST_F(NotificationMessageTest, RowsLook)
{
    QWidget window;
    window.setObjectName(QStringLiteral("kxNotificationLookWindow"));
    auto *column = new QVBoxLayout(&window);
    // Without margins the pictures show the list alone, up to the window's edge.
    column->setContentsMargins(0, 0, 0, 0);
    NotificationChatRows rows(&window);
    column->addWidget(rows.list);
    const Json liked = {{"UserID", kx::ss(kNotifyBob)}, {"ObjectID", kx::ss(kNotifyPost)}};
    const Json access = {
        {"AclItem",
         {{"ObjectOwnerID", kx::ss(kMe)}, {"AccessorID", kx::ss(kNotifyBob)}, {"ObjectID", kx::ss(kNotifyPost)}}}};
    rows.add("l1", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6", liked);
    rows.add("l2", "a6436289-b438-4a31-8942-097d4ab7f196", liked);
    // The mute kind without a Mute key, so it is drawn as not muted.
    rows.add("l3", "029ced97-11f9-4bfd-958f-b8dc9d5d2257", liked);
    rows.add("l4", "82e28801-8983-47c0-b42e-40aa1b0ae703", access);
    // The same like as the first row with its kind in capitals; the two should look alike.
    rows.add("l5", "BBD7228C-0DC9-4E87-B624-C0132D93A5E6", liked);
    rows.add("l6", "not-a-kind", Json::object());
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    // The pictures are taken only after all loads have ended, as placeholders would make them
    // depend on timing.
    ASSERT_TRUE(rows.settle());
    EXPECT_TRUE(screenshotSizesAndThemes(&window, QStringLiteral("msg-notification")));
}

} // namespace
} // namespace kxtest::content
