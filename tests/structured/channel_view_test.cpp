// The channel payload, its editor and its card against the stand-in server:
// the channels offered, the choice required, and the card's watch of a
// channel the user has not joined, shared by every card of that channel.
#include "structured_fixture.h"

#include "providers/api/endpoint_guid.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/form/channel_data.h"
#include "platform/json.h"
#include "server_events.h"
#include "services/conversation_service.h"
#include "views/screens/chat/content_conversation_view.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/widgets/form/channel_form.h"
#include "views/widgets/message/message_object_view.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/kx_switch.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace kxtest {
namespace {

inline const QString kStallsChannel = QStringLiteral("e7000000-0000-4000-8000-000000000001"); // Bob's, not joined
inline const QString kNoticeChannel = QStringLiteral("e7000000-0000-4000-8000-000000000002"); // mine, no conversation

using kx::ChannelData;

// Sets up channels that differ in what the user has of them: kShareChannel has a conversation the
// user owns, kStallsChannel one whose sole joiner is Bob, and kNoticeChannel is in the user's chat
// list without a conversation. Cases make their cards through card(), which waits for loading, and
// judge watching by the requests that reached the server.
class ChannelViewTest : public StructuredFixture {
protected:
    void SetUp() override
    {
        StructuredFixture::SetUp();
        // A fatal assertion leaves only the function it is in, so without this check the seeding
        // would go on with a fixture that is not fully set up.
        if (HasFatalFailure()) return;
        // The watch is one instance for the whole process; holders left by an earlier case would
        // spoil the counts.
        kx::ConversationWatch::reset();
        serverObject(kStallsChannel, QString(kx::ObjectTypes::Channel), QStringLiteral("Market stalls"), kBob);
        server->state().objects[kStallsChannel.toStdString()]["Security"] = "public";
        serverObject(kNoticeChannel, QString(kx::ObjectTypes::Channel), QStringLiteral("Allotment notices"));
        server->state().conversations[kStallsChannel.toStdString()] = conversationJson(
            kStallsChannel, QStringLiteral("Market stalls"), kBob, QStringLiteral("Stalls open at nine"));
        server->state().conversations[kShareChannel.toStdString()] =
            conversationJson(kShareChannel, QStringLiteral("Garden news"), kMe, QStringLiteral("Compost delivered"));
        // Being in this list is what makes the editor offer a channel. The stalls channel is left
        // out of it, and the editor does not offer that one at first.
        server->state().lists[kMe.toStdString()]["CHAT_LIST"].push_back(kNoticeChannel.toStdString());
        // Comes last, so that the list is fetched with the notices channel already in it.
        await(objects().getLazyChatList(true));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the watches go before the base takes its part
        // down.
        kx::ConversationWatch::reset();
        StructuredFixture::TearDown();
    }

    // Builds a conversation as the server sends it, with `owner` as its sole joiner and as the
    // sender of its last message. Passing kMe therefore makes a joined channel, and passing kBob
    // one the user has not joined. The message id takes just the first eight characters of `id`,
    // so channels that share those get the same message id, as kStallsChannel and kNoticeChannel
    // would.
    static Json conversationJson(const QString &id, const QString &title, const QString &owner, const QString &last)
    {
        const Json message{{"MessageID", kx::ss(id.left(8) + QStringLiteral("-0000-4000-8000-00000000beef"))},
                           {"UUID", kx::ss(id.left(8) + QStringLiteral("-0000-4000-8000-00000000beef"))},
                           {"Type", "Chat"},
                           {"BodyType", "Text"},
                           {"Body", kx::ss(last)},
                           {"Status", "Sent"},
                           {"SenderID", kx::ss(owner)},
                           {"ConversationID", kx::ss(id)},
                           {"UnixTime", kNow}};
        return Json{{"ConversationID", kx::ss(id)},
                    {"Title", kx::ss(title)},
                    {"Type", "channel"},
                    {"UpdatedAt", kNow},
                    {"Joins", Json::array({Json{{"JoinerID", kx::ss(owner)}, {"Role", "Owner"}}})},
                    {"LastMessage", message}};
    }
    // Counts what the server has received so far, so cases compare running totals and not the
    // requests since their last check.
    int requests(const char *guid) const { return int(server->requestsTo(QString::fromLatin1(guid)).size()); }
    // The display flags keep their defaults, which show the avatar, the name and the last message.
    static ChannelData record(const QString &id, bool openable = false)
    {
        ChannelData data;
        data.conversationID = id;
        data.openableWithVisitors = openable;
        return data;
    }
    // Returns once the card has loaded and drawn at least once. The extra round of events lets
    // work queued by that drawing run before the case looks at the card.
    kx::ChannelView *card(const ChannelData &data)
    {
        auto *view = show(new kx::ChannelView(data));
        waitFor([&] { return !view->isLoading() && view->redraws() > 0; });
        QCoreApplication::processEvents();
        return view;
    }
    // Keeps the form's order, so comparing the result checks the order of the rows as well.
    static QStringList names(const kx::ChannelForm *form)
    {
        QStringList out;
        for (const auto &c : form->channels()) out << c->name;
        return out;
    }
};

TEST_F(ChannelViewTest, ReadsAndWritesThePayload)
{
    const ChannelData empty = ChannelData::fromJson(Json::object());
    EXPECT_EQ(empty.conversationID, QString());
    // Keys that are missing take defaults: the three display flags are on, while opening the
    // channel has to be asked for.
    EXPECT_TRUE(empty.showChannelAvatar && empty.showChannelName && empty.showChannelLastMsg);
    EXPECT_FALSE(empty.openableWithVisitors);
    EXPECT_FALSE(empty.objectInfo);
    EXPECT_TRUE(empty.isEmpty());

    const ChannelData full = ChannelData::fromJson(Json::parse(
        R"({"ConversationID": "c-1", "ShowChannelAvatar": false, "OpenableWithVisitors": true,
            "ObjectInfo": {"ObjectID": "c-1", "Name": "News"}, "Unknown": 1})"));
    EXPECT_TRUE(full.isNotEmpty());
    EXPECT_FALSE(full.showChannelAvatar);
    EXPECT_TRUE(full.openableWithVisitors);
    const Json written = full.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    // The comparison is sensitive to order. The unknown key is dropped, and the two flags missing
    // from the input are written out with their defaults.
    EXPECT_EQ(keys, (std::vector<std::string>{"ConversationID", "ShowChannelAvatar", "ShowChannelName",
                                              "ShowChannelLastMsg", "OpenableWithVisitors", "ObjectInfo"}));
    EXPECT_EQ(written["ObjectInfo"]["Name"], "News");
    // A null counts as absent, while a value of the wrong type throws, as the cases below show.
    EXPECT_EQ(ChannelData::fromJson(Json::parse(R"({"ObjectInfo": null})")).objectInfo, std::nullopt);
    for (const char *bad : {R"({"ConversationID": 3})", R"({"ShowChannelName": "no"})", R"({"ObjectInfo": "x"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ChannelData::fromJson(Json::parse(bad)), kx::JsonTypeError);
    }
    // When the first argument is false the card shows nothing, even with both flags on. The other
    // two stand for the avatar and the name, and with neither on the message remains.
    EXPECT_EQ(kx::ChannelView::layoutFor(false, true, true), kx::ChannelView::Layout::Nothing);
    EXPECT_EQ(kx::ChannelView::layoutFor(true, false, false), kx::ChannelView::Layout::MessageOnly);
    EXPECT_EQ(kx::ChannelView::layoutFor(true, true, false), kx::ChannelView::Layout::AvatarOnly);
    EXPECT_EQ(kx::ChannelView::layoutFor(true, false, true), kx::ChannelView::Layout::NameOnly);
}

TEST_F(ChannelViewTest, TheEditorOffersOtherChannelsAndNeedsAChoice)
{
    // A form opened inside a channel leaves that channel out: kShareChannel is missing here and
    // present in the form without a channel below.
    auto *inside = show(new kx::ChannelForm(kShareChannel));
    ASSERT_TRUE(waitFor([&] { return inside->isLoaded(); }));
    EXPECT_EQ(names(inside), QStringList{QStringLiteral("Allotment notices")});

    auto *form = show(new kx::ChannelForm(std::nullopt));
    ASSERT_TRUE(waitFor([&] { return form->isLoaded(); }));
    EXPECT_EQ(names(form), (QStringList{QStringLiteral("Garden news"), QStringLiteral("Allotment notices")}));
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(lastToast(), QStringLiteral("Please select a channel"));

    // A channel made from the editor joins the end of the list, unchosen.
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top() && top()->name() == QLatin1String("new_channel"); }));
    // Stands in for the user finishing the new channel screen: the route is closed with a channel
    // id as its result. The id belongs to an object seeded in SetUp, so the form can find its
    // name.
    kx::Navigator::finishRoute(navigator, top(), QVariant(kStallsChannel));
    ASSERT_TRUE(waitFor([&] { return form->channels().size() == 3; }));
    EXPECT_EQ(form->channels().back()->name, QStringLiteral("Market stalls"));
    // Still invalid, because adding a channel to the list does not choose it.
    EXPECT_FALSE(form->validate());

    // The switches follow the order of the payload's flags: 0 is the avatar and 3 is opening by
    // visitors. They are set before a channel is chosen, so the values read below also show that
    // choosing keeps them.
    form->flagSwitch(0)->setChecked(false);
    form->flagSwitch(3)->setChecked(true);
    QTest::mouseClick(form->channelRow(1), Qt::LeftButton, {}, QPoint(40, 10));
    // The choice is waited for rather than read straight after the click, since the record may be
    // filled later.
    ASSERT_TRUE(waitFor([&] { return form->record()->isNotEmpty(); }));
    EXPECT_TRUE(form->channelMark(1)->isChecked());
    EXPECT_FALSE(form->channelMark(0)->isChecked());
    EXPECT_TRUE(form->validate());
    const Json value = form->formValue();
    EXPECT_EQ(value["Channel"]["ConversationID"], kx::ss(kNoticeChannel));
    EXPECT_EQ(value["Channel"]["ShowChannelAvatar"], false);
    EXPECT_EQ(value["Channel"]["OpenableWithVisitors"], true);
    // The chosen channel's details travel inside the value, next to its id.
    EXPECT_EQ(value["Channel"]["ObjectInfo"]["Name"], "Allotment notices");
}

TEST_F(ChannelViewTest, EditorScreenshot)
{
    auto *form = show(new kx::ChannelForm(std::nullopt));
    ASSERT_TRUE(waitFor([&] { return form->isLoaded(); }));
    // Chosen directly, without a click, so that the pictures show a marked row.
    form->choose(form->channels().front());
    EXPECT_TRUE(form->channelMark(0)->isChecked());
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("channel-editor")));
}

TEST_F(ChannelViewTest, CardsOfOneChannelShareOneWatch)
{
    auto *first = card(record(kStallsChannel));
    ASSERT_TRUE(waitFor([&] { return requests(kx::EndpointGuid::General::objectWatchRequest) == 1; }));
    EXPECT_TRUE(first->isWatching());
    auto *second = card(record(kStallsChannel));
    EXPECT_TRUE(second->isWatching());
    // Gives a second watch request the chance to go out before the count is taken; without it the
    // check could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(kx::EndpointGuid::General::objectWatchRequest), 1);
    EXPECT_EQ(kx::ConversationWatch::instance().holders(kStallsChannel), 2);

    // The first holder to leave must not end the watch: holders fall from two to one, no stop
    // request goes out, and the id stays among the watched ones.
    delete first;
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(kx::EndpointGuid::General::objectStopWatchRequest), 0);
    EXPECT_TRUE(kx::Data::watchedObjectIDs().contains(kStallsChannel));

    // With the last holder gone the count reaches zero, and exactly one stop request follows,
    // naming this channel.
    delete second;
    ASSERT_TRUE(waitFor([&] { return requests(kx::EndpointGuid::General::objectStopWatchRequest) == 1; }));
    EXPECT_FALSE(kx::Data::watchedObjectIDs().contains(kStallsChannel));
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(kx::EndpointGuid::General::objectStopWatchRequest))
                  .last()
                  .body["ObjectID"],
              kx::ss(kStallsChannel));
}

TEST_F(ChannelViewTest, JoinedOrUnknownConversationsAreNotWatched)
{
    // A joined channel's conversation is stored with the chat list.
    await(conversations().save(
        kx::ConversationModel::fromJson(server->state().conversations[kShareChannel.toStdString()])));
    auto *joined = card(record(kShareChannel));
    auto *unknown = card(record(kNoticeChannel));
    ASSERT_NE(joined->channel(), nullptr);
    ASSERT_NE(joined->conversation(), nullptr);
    EXPECT_TRUE(joined->conversation()->isJoined());
    // Without a conversation there is nothing to watch, though the channel itself exists.
    EXPECT_EQ(unknown->conversation(), nullptr);
    // The cards are deleted before counting, because a stop request for a watch that was not
    // started would be wrong too.
    delete joined;
    delete unknown;
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(kx::EndpointGuid::General::objectWatchRequest), 0);
    EXPECT_EQ(requests(kx::EndpointGuid::General::objectStopWatchRequest), 0);
}

TEST_F(ChannelViewTest, AConversationEventRedrawsTheCard)
{
    channel().connect(true);
    // The event is pushed over the socket, so the connection must have been welcomed first or the
    // push would have no one to reach.
    ASSERT_TRUE(waitFor([&] { return !wsServer->welcomes().isEmpty(); }));
    auto *view = card(record(kStallsChannel));
    ASSERT_TRUE(waitFor([&] { return view->lastMessageBox() != nullptr; }));
    EXPECT_EQ(view->conversation()->lastMessage->body, QStringLiteral("Stalls open at nine"));
    // Taken before the push; the wait below then cannot be satisfied by the drawing done while
    // loading.
    const int before = view->redraws();

    kx::testserver::ServerEvent event(QString::fromLatin1(kx::testserver::ServerEvents::ConversationChanged));
    event.conversationId = kStallsChannel;
    event.title = QStringLiteral("Market stalls on Saturday");
    ASSERT_EQ(kx::testserver::pushServerEvent(*wsServer, kMe, event), 1);
    ASSERT_TRUE(waitFor([&] { return view->redraws() > before; }));
    EXPECT_EQ(view->conversation()->title, QStringLiteral("Market stalls on Saturday"));

    // Another conversation's event leaves the card alone.
    QCoreApplication::processEvents();
    const int after = view->redraws();
    event.conversationId = kShareChannel;
    ASSERT_EQ(kx::testserver::pushServerEvent(*wsServer, kMe, event), 1);
    // Something that must not happen cannot be waited for, so a fixed number of rounds gives a
    // wrong redraw time to show.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(view->redraws(), after);
}

// A last message listing an object that has a conversation of its own shows
// the object on the card, never that whole conversation.
TEST_F(ChannelViewTest, ACardShowsNoConversationOfTheObjectsItsLastMessageLists)
{
    // A reference into the server's state, so the edits have to come before the card fetches the
    // conversation.
    Json &last = server->state().conversations[kStallsChannel.toStdString()]["LastMessage"];
    last["TypeID"] = "b8665b91-aec8-4dd9-8f43-7310de456f1b";
    last["ObjectInfo"] = Json{{"ObjectID", "e7000000-0000-4000-8000-0000000000f1"},
                              {"ObjectTypeID", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"},
                              {"ObjectOwnerID", kx::ss(kBob)},
                              {"Name", "Apple stall"},
                              {"Security", "public"},
                              {"ContentConversationID", "e7000000-0000-4000-8000-0000000000f2"}};
    auto *view = card(record(kStallsChannel));
    ASSERT_TRUE(waitFor([&] { return view->lastMessageBox() != nullptr; }));
    QCoreApplication::processEvents();
    auto *objects = view->lastMessageBox()->findChild<kx::MessageObjectView *>();
    ASSERT_NE(objects, nullptr);
    // One row proves that the object was drawn. Without this, finding no conversation view below
    // could simply mean that nothing had been shown.
    ASSERT_EQ(objects->rows().size(), 1);
    EXPECT_TRUE(view->findChildren<kx::ContentConversationView *>().isEmpty());
}

TEST_F(ChannelViewTest, OnlyAnOpenableCardOpensTheChannel)
{
    auto *closed = card(record(kStallsChannel, false));
    EXPECT_EQ(closed->tapTarget(), nullptr);
    const QString before = top()->name();
    // The click goes to the card itself, as a closed card has no tap target to aim at.
    QTest::mouseClick(closed, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(top()->name(), before);

    auto *open = card(record(kStallsChannel, true));
    ASSERT_NE(open->tapTarget(), nullptr);
    QTest::mouseClick(open->tapTarget(), Qt::LeftButton, {}, QPoint(10, 10));
    // Opening is recognised by the name of the top route changing, so `before` has to be read
    // before either click.
    ASSERT_TRUE(waitFor([&] { return top()->name() != before; }));
}

TEST_F(ChannelViewTest, CardLayoutsScreenshot)
{
    struct Flags {
        bool avatar, name;
        kx::ChannelView::Layout layout;
    };
    for (const Flags f : {Flags{true, true, kx::ChannelView::Layout::AvatarAndName},
                          Flags{true, false, kx::ChannelView::Layout::AvatarOnly},
                          Flags{false, true, kx::ChannelView::Layout::NameOnly},
                          Flags{false, false, kx::ChannelView::Layout::MessageOnly}}) {
        // Just one of the four combinations is openable: avatar without name gives true && !false.
        // The picture thus holds both openable and closed cards.
        ChannelData data = record(kStallsChannel, f.avatar && !f.name);
        data.showChannelAvatar = f.avatar;
        data.showChannelName = f.name;
        auto *view = card(data);
        // The layout is read after the message box exists, when the conversation has been loaded
        // and drawn.
        ASSERT_TRUE(waitFor([&] { return view->lastMessageBox() != nullptr; }));
        EXPECT_EQ(view->cardLayout(), f.layout);
    }
    // Taken after the loop, when all four cards are in the host together.
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("channel-card-layouts")));
}

} // namespace
} // namespace kxtest
