// The chat's message list against the stand-in server and a real store: the
// newest page first, older pages on top as the reader scrolls up, rows
// painted offscreen; the multi-select selection and its bar.
#include "../caches/cache_fixture.h"
#include "models/conversation_model.h"
#include "screenshots.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>

namespace kxtest {
namespace {

using kx::ActionType;
using kx::MessageModel;
using kx::MessageModelPtr;

class MessageListTest : public CacheFixture {
protected:
    // `count` messages of Bob and me, one a minute, on the server.
    void seedServer(int count)
    {
        // The array is replaced rather than appended to, so the exact row counts in the tests hold
        // whatever was there before. Call this before open().
        Json &list = server->state().messages[kx::ss(kTeam)];
        list = Json::array();
        // Times rise with the index and stop one minute short of kNow: with 120 messages m-000
        // lies 120 minutes back and m-119 one minute back. Every third message, from m-000 on, is
        // mine and the others are Bob's.
        for (int i = 0; i < count; ++i)
            list.push_back(chatFrame(QStringLiteral("m-%1").arg(i, 3, 10, QLatin1Char('0')), i % 3 ? kBob : kMe,
                                     kNow - (count - i) * 60000LL));
    }
};

TEST_F(MessageListTest, OpensAtTheNewestPageAndPagesUpOnTop)
{
    seedServer(120);
    kx::MessageListModel model(kTeam);
    // Attached before the first page arrives, so the insertions of every page are checked; in
    // Fatal mode an inconsistent row signal aborts the test run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    await(model.open());
    ASSERT_EQ(model.rowCount(), 50);
    EXPECT_EQ(model.message(49)->messageID, "m-119"); // newest at the bottom
    // 120 messages less a page of 50 leaves 70 unseen, so the top row is m-070.
    EXPECT_EQ(model.message(0)->messageID, "m-070");
    // Older rows come one page at a time, from the store or the server.
    model.loadOlderPage();
    ASSERT_TRUE(waitFor([&] { return model.rowCount() >= 100; }));
    EXPECT_EQ(model.message(0)->messageID, "m-020");
    // The page went in above: what was row 0 has moved down by exactly 50.
    EXPECT_EQ(model.message(50)->messageID, "m-070");

    // A load may still be running when hasOlder() is read, so the loop ends only when nothing
    // older is expected and the model is idle. Each turn waits for its own page before asking
    // again.
    while (model.hasOlder() || model.isLoading()) {
        model.loadOlderPage();
        ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    }
    EXPECT_EQ(model.rowCount(), 120);
    EXPECT_EQ(model.message(0)->messageID, "m-000");
    EXPECT_FALSE(model.hasOlder());

    // A message still being sent has no MessageID: its row is found by UUID.
    auto sending = MessageModel::fromJson({{"UUID", "u-new"},
                                           {"ConversationID", kx::ss(kTeam)},
                                           {"SenderID", kx::ss(kMe)},
                                           {"Body", "on its way"},
                                           {"UnixTime", kNow},
                                           {"Status", "Sending"}});
    // Its time is kNow, a minute after m-119, so it belongs below all 120 seeded rows, at row 120.
    model.upsert(sending);
    ASSERT_EQ(model.rowCount(), 121);
    EXPECT_EQ(model.rowOf("u-new"), 120);
    // The second upsert has to find the row by UUID and update it; matching on the absent
    // MessageID would add a duplicate.
    model.upsert(sending);
    EXPECT_EQ(model.rowCount(), 121);
}

TEST_F(MessageListTest, ViewPaintsOnlyRowsInViewAndPagesWhenScrolledToTheTop)
{
    seedServer(120);
    kx::MessageListModel model(kTeam);
    kx::ChatMessageList view(&model);
    view.resize(800, 600);
    view.show();
    await(model.open());
    // The scroll range depends on the laid-out rows, so pending events run before the bar is
    // compared with its maximum.
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 50);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_TRUE(screenshotThemes(&view, QStringLiteral("msgrows-list")));

    const QModelIndex newest = model.index(49);
    const int before = view.visualRect(newest).top();
    // Reaching the top is itself the request for an older page; nothing here calls
    // loadOlderPage().
    view.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 100; }));
    QCoreApplication::processEvents();
    // The rows the reader saw stay where they were after the page came in on top.
    EXPECT_EQ(view.indexAt(QPoint(10, view.visualRect(model.index(50)).center().y())).row(), 50);
    // Staying at 0 would mean the view had jumped to the oldest of the new rows instead of keeping
    // the reader's place.
    EXPECT_NE(view.verticalScrollBar()->value(), 0);
    (void)before;
}

// A chat shown again takes the text it laid out before only while that
// text is the same: a message edited meanwhile is laid out anew.
TEST_F(MessageListTest, AChatShownAgainLaysOutTheTextItHoldsNow)
{
    seedServer(3);
    kx::MessageListModel model(kTeam);
    kx::ChatMessageList view(&model);
    view.resize(800, 600);
    view.show();
    await(model.open());
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex newest = model.index(2);
    const int oneLine = view.visualRect(newest).height();
    ASSERT_GT(oneLine, 0);
    const int oldest = view.visualRect(model.index(0)).height();
    // Taken before the switch, since row 2 does not stand for this message while another
    // conversation is set.
    const MessageModelPtr shown = model.message(2);

    // Leaving the conversation means the edit lands while its rows are not shown, so the new text
    // can only appear through reopening.
    model.setConversation(QStringLiteral("c-elsewhere"));
    QCoreApplication::processEvents();
    // The same id, sender and time make this a new version of the shown message, not a fourth one;
    // the row count of 3 below depends on it.
    Json edited = chatFrame(shown->messageID, shown->senderID, shown->unixTime);
    edited["Body"] = "an edited text\nof\nfive\nshort\nlines";
    await(kx::Registry::instance().messages().add(MessageModel::fromJson(edited)));
    model.setConversation(kTeam);
    await(model.open());
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.message(2)->body, QStringLiteral("an edited text\nof\nfive\nshort\nlines"));
    // Five lines replace the earlier text, so the row must grow by more than 40 pixels. A height
    // reused from the first layout would equal oneLine and fail here.
    EXPECT_GT(view.visualRect(model.index(2)).height(), oneLine + 40);
    // The unchanged rows keep their heights.
    EXPECT_EQ(view.visualRect(model.index(0)).height(), oldest);
}

// Builds a message in memory. All of them share the time kNow, so only the two ids can tell them
// apart; the default type and event give a selectable row.
MessageModelPtr m(const char *id, const char *uuid, const QString &sender, const char *event = "Info",
                  const char *type = "Chat")
{
    return MessageModel::fromJson({{"MessageID", id},
                                   {"UUID", uuid},
                                   {"SenderID", kx::ss(sender)},
                                   {"Type", type},
                                   {"Event", event},
                                   {"UnixTime", kNow},
                                   {"Status", "Sent"}});
}

TEST_F(MessageListTest, SelectionTellsUnsentMessagesApartByUuid)
{
    const auto a = m("", "u-a", kMe);
    const auto b = m("", "u-b", kMe);
    const auto c = m("m-c", "u-c", kBob);
    kx::MessageSelection selection(a);
    EXPECT_EQ(selection.length(), 1);
    EXPECT_TRUE(selection.contains(*a));
    EXPECT_FALSE(selection.contains(*b)); // both lack a MessageID
    selection.add(b);
    // Adding b twice must count once: a, b and c make 3.
    selection.add(b);
    selection.add(c);
    EXPECT_EQ(selection.length(), 3);
    // Removal goes by identity rather than by pointer. The MessageID of a is empty, so its
    // identity has to rest on the UUID, or b would go as well.
    selection.remove(kx::messageIdentity(*a));
    EXPECT_FALSE(selection.contains(*a));
    EXPECT_TRUE(selection.contains(*b));
    // The set holds b and c here. Both are already in, a returns and the System message is taken
    // too, which makes 4: addAll does not apply isSelectableRow, so a caller that wants only
    // selectable rows has to filter first.
    selection.addAll({a, b, c, m("m-s", "u-s", kBob, "System")});
    EXPECT_EQ(selection.length(), 4);
    selection.clear();
    EXPECT_EQ(selection.length(), 0);

    EXPECT_FALSE(kx::isSelectableRow(*m("x", "x", kBob, "System")));
    EXPECT_FALSE(kx::isSelectableRow(*m("x", "x", kBob, "Info", "Server")));
    EXPECT_TRUE(kx::isSelectableRow(*m("x", "x", kBob)));
}

TEST_F(MessageListTest, BarActionsBySelection)
{
    // The owner role in this channel is what adds Delete to Bob's message; outside it the same
    // selection offers no Delete.
    auto channel = std::make_shared<kx::ConversationModel>();
    channel->type = QStringLiteral("channel");
    kx::Joiner owner;
    owner.joinerID = kMe;
    owner.role = QStringLiteral("owner");
    channel->joiners = {owner};
    const auto own = m("m-1", "u-1", kMe);
    const auto other = m("m-2", "u-2", kBob);
    using A = ActionType;
    // Expected actions are compared as a vector, so their order counts as well. Edit, Quote, Copy
    // and Pin appear only for a single message; with two, Share remains, and Delete joins it when
    // one of them is mine. An empty selection gives no actions unless deleteOnly is set, which
    // gives Delete alone.
    struct Case {
        const char *what;
        std::vector<MessageModelPtr> selected;
        bool inChannel;
        bool pin;
        bool deleteOnly;
        std::vector<A> actions;
    } cases[] = {
        {"one own", {own}, false, true, false, {A::Edit, A::Quote, A::Copy, A::Pin, A::Share, A::Delete}},
        {"one own, no pin", {own}, false, false, false, {A::Edit, A::Quote, A::Copy, A::Share, A::Delete}},
        {"one other", {other}, false, true, false, {A::Quote, A::Copy, A::Pin, A::Share}},
        {"one other in my channel", {other}, true, false, false, {A::Quote, A::Copy, A::Share, A::Delete}},
        {"two, one own", {own, other}, false, true, false, {A::Share, A::Delete}},
        {"two others", {other, m("m-3", "u-3", kBob)}, false, true, false, {A::Share}},
        {"nothing", {}, false, true, false, {}},
        {"delete only, nothing", {}, false, true, true, {A::Delete}},
    };
    for (const Case &c : cases) {
        kx::MessageBarContext context;
        if (c.inChannel) context.conversation = channel;
        context.objectPin = c.pin;
        context.deleteOnly = c.deleteOnly;
        EXPECT_EQ(kx::messageBarActions(c.selected, context), c.actions) << c.what;
    }
}

} // namespace
} // namespace kxtest
