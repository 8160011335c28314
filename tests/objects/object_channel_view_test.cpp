// The channel page against the stand-in server: messages pushed over the
// WebSocket appear and deleted ones leave, the display options decide the
// title and the rows, and two pages on one channel share one server watch.
#include "object_fixture.h"

#include "../common/screenshots.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "server_state.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/screens/objects/object_channel_view.h"

#include <QLabel>

using namespace kxtest;
using kx::ObjectChannelView;
using kx::ObjectViewOption;

namespace {

// Opens real channel pages on a channel owned by Bob whose messages live in the team conversation.
// Chat and deletion frames are pushed through the socket, and the tests wait until the page's rows
// follow. The server watch is shared by the pages through ConversationWatch, which outlives a
// single page and is therefore reset after each test. The last test feeds the row selection
// directly with hand-made messages and then checks which header widgets a page builds.
const char *const kChannelWatchGuid = "4FA7D3D1-E2B7-4F8F-9F6E-A2387E80E101";
const char *const kChannelStopGuid = "4EABBB78-5D46-40D1-BD32-AB0F328061E9";
const QString kBobChannel = QStringLiteral("b3200000-0000-4000-8000-000000000001");

class ObjectChannelViewTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        // A copy of the news record, so the changes below make a second channel and leave the
        // original as seeded.
        Json o = onServer(kNews);
        o["ObjectID"] = kBobChannel.toStdString();
        // The owner must be someone else, because a page on my own channel starts no watch.
        o["ObjectOwnerID"] = kBob.toStdString();
        o["Name"] = "Bob's channel";
        // Frames pushed for the team conversation reach the page through this link.
        o["ContentConversationID"] = kTeam.toStdString();
        server->state().objects[kBobChannel.toStdString()] = o;
        channelObject = kx::ObjectModel::fromJson(o);
    }

    void TearDown() override
    {
        ObjectFixture::TearDown();
        // The watch is shared across pages and would otherwise carry over into the next test,
        // upsetting its request counts.
        kx::ConversationWatch::reset();
    }

    std::unique_ptr<ObjectChannelView> openChannel(std::optional<ObjectViewOption> options = std::nullopt)
    {
        // The page shares channelObject instead of copying it, and the caller owns the page:
        // destroying it is how a test closes the channel.
        auto page = std::make_unique<ObjectChannelView>(channelObject, options);
        page->resize(800, 600);
        page->show();
        return page;
    }

    static QStringList shownIds(const ObjectChannelView &page)
    {
        QStringList out;
        for (const auto &m : page.shown()) out << m->messageID;
        return out;
    }

    // Shared by the pages a test opens. Changing its owner affects pages opened afterwards, which
    // the watch test uses.
    kx::ObjectModelPtr channelObject;
};

TEST_F(ObjectChannelViewTest, PushedMessageAppearsAndDeletionRemovesIt)
{
    ASSERT_TRUE(connectAndWait());
    countHandledFrames();
    // The server knows whose socket it is from the first frame.
    channel().sendWelcomeMsg();
    ASSERT_TRUE(waitFor([&] { return !wsServer->welcomes().isEmpty(); }));
    auto page = openChannel();
    // Waits for the first rows, since counting earlier would mix the initial load with the pushed
    // message.
    ASSERT_TRUE(waitFor([&] { return !page->shown().isEmpty(); }));
    const qsizetype before = page->shown().size();
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Bob's channel"));
    EXPECT_TRUE(page->avatar());

    // A time later than kNow puts the message at the end of the rows, which the check for the last
    // ID relies on.
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-pushed"), kBob, kNow + 1000)));
    ASSERT_TRUE(waitFor([&] { return shownIds(*page).contains(QStringLiteral("m-pushed")); }));
    EXPECT_EQ(page->shown().size(), before + 1);
    EXPECT_EQ(shownIds(*page).last(), QStringLiteral("m-pushed"));
    kxtest::screenshotSizesAndThemes(page.get(), "object-view-channel");

    // A message of another conversation changes nothing.
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-elsewhere"), kBob, kNow + 2000, kGardenChat)));
    EXPECT_FALSE(shownIds(*page).contains(QStringLiteral("m-elsewhere")));

    // A deletion arrives as a server frame that names the conversation and the message to take
    // out; it is not a chat message itself.
    const Json deletion = {{"Type", "Server"},
                           {"TypeID", "e7ea5aa8-b33a-4983-affa-defada12e390"},
                           {"ConversationID", kTeam.toStdString()},
                           {"DeletedMessageID", "m-pushed"},
                           {"UnixTime", kNow + 3000}};
    ASSERT_TRUE(push(deletion));
    ASSERT_TRUE(waitFor([&] { return !shownIds(*page).contains(QStringLiteral("m-pushed")); }));
    EXPECT_EQ(page->shown().size(), before);
}

TEST_F(ObjectChannelViewTest, TwoPagesShareOneWatchUntilBothClose)
{
    auto first = openChannel();
    auto second = openChannel();
    ASSERT_TRUE(waitFor([&] { return requestCount(kChannelWatchGuid) >= 1; }));
    // The second page has finished loading by now, so it has had its chance to send a watch
    // request of its own before the count is checked.
    ASSERT_TRUE(waitFor([&] { return !second->shown().isEmpty(); }));
    EXPECT_EQ(requestCount(kChannelWatchGuid), 1);
    first.reset();
    // Lets queued work run, so a stop request sent too early, while the second page is still open,
    // would show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestCount(kChannelStopGuid), 0);
    second.reset();
    // The stop goes out once the last page using the watch has closed.
    ASSERT_TRUE(waitFor([&] { return requestCount(kChannelStopGuid) == 1; }));

    // My own channel is not watched.
    channelObject->objectOwnerID = kMe;
    auto mine = openChannel();
    ASSERT_TRUE(waitFor([&] { return !mine->shown().isEmpty(); }));
    // Still the single request from the first part, so opening my own channel added none.
    EXPECT_EQ(requestCount(kChannelWatchGuid), 1);
}

TEST_F(ObjectChannelViewTest, OptionsDecideTitleAndRows)
{
    auto message = [](const char *id, const QString &kind = QString(),
                      kx::MessageStatus status = kx::MessageStatus::Sent) {
        auto m = std::make_shared<kx::MessageModel>();
        m->messageID = QString::fromLatin1(id);
        m->bodyTypeID = kind;
        m->status = status;
        return m;
    };
    const QString created = QStringLiteral("28639c8d-0e09-4a43-9dde-c604d4648871");
    // The third message differs from the others in both body type and status, and no case below
    // expects it among the rows.
    const QList<kx::MessageModelPtr> list{message("a"), message("b"),
                                          message("c", created, kx::MessageStatus::Sending)};
    const auto last = message("last");
    struct Case {
        std::optional<ObjectViewOption> options;
        bool cached;
        // The conversation's own last message, which need not be in the list passed in; null means
        // none is known.
        kx::MessageModelPtr conversationLast;
        QStringList expected;
    };
    // The two options differ in the third flag alone, so any difference in the rows comes from it.
    const ObjectViewOption onlyLast{true, true, true, false};
    const ObjectViewOption all{true, true, false, false};
    // With the third flag set and the conversation cached, its last message is the only row. If
    // that is null, the row is b, the last one in the list once c is left out. If the conversation
    // is not cached, the flag has no effect and a and b are both shown.
    const Case cases[] = {
        {std::nullopt, true, last, {"a", "b"}}, {onlyLast, true, last, {"last"}}, {onlyLast, true, nullptr, {"b"}},
        {onlyLast, false, last, {"a", "b"}},    {all, true, last, {"a", "b"}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (const auto &m : kx::ChannelViewPlan::shownMessages(list, c.options, c.conversationLast, c.cached))
            ids << m->messageID;
        // Prints the expected IDs on failure, because the cases have no names.
        EXPECT_EQ(ids, c.expected) << c.expected.join(',').toStdString();
    }

    // Hiding both avatar and name leaves the back button alone.
    auto page = openChannel(ObjectViewOption{false, false, true, false});
    // Hidden parts are not built at all: the getters return null, so code using them must check
    // first.
    EXPECT_FALSE(page->avatar());
    EXPECT_FALSE(page->nameLabel());
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("kxChannelBack")));
}

} // namespace
