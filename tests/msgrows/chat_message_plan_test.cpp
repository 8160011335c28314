// The chat row's plan: alignment, day separators, avatar runs, time texts,
// status marks and slide actions, each as a table over real message maps.
#include "../rows/rows_fixture.h"
#include "models/conversation_model.h"
#include "platform/clock.h"
#include "views/widgets/message/chat_message_plan.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

const QString kChatMessagePlanMe = QStringLiteral("me");
const QString kAnn = QStringLiteral("ann");
const QString kChatMessagePlanBob = QStringLiteral("bob");

// Local time, so day boundaries are the machine's.
qint64 at(int y, int m, int d, int hh = 12, int mm = 0)
{
    // Built from local calendar parts because the plan splits days by local date. A fixed UTC
    // value would put ten past midnight on another day in some time zones.
    return QDateTime(QDate(y, m, d), QTime(hh, mm), Qt::LocalTime).toMSecsSinceEpoch();
}

MessageModelPtr msg(const QString &sender, qint64 time, const char *status = "Sent", Json extra = Json::object())
{
    // The id is made of time and sender, so two messages of one sender at the same time would
    // share it.
    Json map = {{"MessageID", "m" + std::to_string(time) + sender.toStdString()},
                {"ConversationID", "c1"},
                {"SenderID", sender.toStdString()},
                {"Type", "Chat"},
                {"Event", "Info"},
                {"Body", "hello"},
                {"UUID", "u" + std::to_string(time)},
                {"UnixTime", time},
                {"Status", status}};
    // Extra keys overwrite the defaults above, which is how a row becomes a system message or gets
    // an UpdatedAt.
    for (auto it = extra.begin(); it != extra.end(); ++it) map[it.key()] = it.value();
    return MessageModel::fromJson(map);
}

// Given to ChatMessagePlan::make as its text function. It hands the text back, so the tables can
// compare plain English labels.
QString same(const QString &s) { return s; }

class ChatMessagePlanTest : public kxtest::SignedInRows {
protected:
    ChatMessagePlanTest()
        : SignedInRows(kChatMessagePlanMe)
    {}
    void SetUp() override
    {
        SignedInRows::SetUp();
        // Now is fixed at 15:00 on 20 April 2026. Today, Yesterday, the dropped year and the age
        // of a sending message are measured from here. TearDown goes back to the real clock for
        // later tests.
        Clock::useFake(QDateTime(QDate(2026, 4, 20), QTime(15, 0), Qt::LocalTime));
    }
    void TearDown() override
    {
        Clock::useReal();
        SignedInRows::TearDown();
    }
    // The list runs newest first, so next is the older neighbour and previous the newer one. With
    // neither, the message is planned as a lone row.
    ChatMessagePlan plan(const MessageModelPtr &m, const MessageModelPtr &next = nullptr,
                         const MessageModelPtr &previous = nullptr)
    {
        return ChatMessagePlan::make(*m, next.get(), previous.get(), context, same);
    }
    ChatRowContext context;
};

TEST_F(ChatMessagePlanTest, DaySeparatorsCompareLocalCalendarDates)
{
    // A label appears when the older neighbour lies on another local date or there is none. Some
    // rows have equal day numbers, so comparing just the day of the month would miss them: 5 April
    // after 5 March must still read April 5.
    struct Case {
        const char *what;
        qint64 message;
        std::optional<qint64> older;
        QString label;
    } cases[] = {
        {"oldest loaded row", at(2026, 4, 20, 9), std::nullopt, "Today"},
        {"same day", at(2026, 4, 20, 9), at(2026, 4, 20, 8), ""},
        {"midnight between", at(2026, 4, 20, 0, 10), at(2026, 4, 19, 23, 50), "Today"},
        {"yesterday", at(2026, 4, 19, 9), at(2026, 4, 18, 9), "Yesterday"},
        {"same day number a month apart", at(2026, 4, 5), at(2026, 3, 5), "April 5"},
        {"same day number a year apart", at(2025, 3, 5), at(2024, 3, 5), "March 5, 2025"},
        {"this year", at(2026, 3, 5), std::nullopt, "March 5"},
        {"earlier year", at(2024, 3, 5), std::nullopt, "March 5, 2024"},
        {"no time", 0, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        const auto older = c.older ? msg(kAnn, *c.older) : nullptr;
        EXPECT_EQ(plan(msg(kAnn, c.message), older).dayLabel, c.label) << c.what;
    }
    // The switch suppresses the label even for a lone row of today, which would otherwise read
    // Today.
    context.showDayDifference = false;
    EXPECT_EQ(plan(msg(kAnn, at(2026, 4, 20))).dayLabel, "");
}

TEST_F(ChatMessagePlanTest, AvatarOnlyBesideTheNewestOfARunWithinADay)
{
    // Newest first, as the list holds them.
    const std::vector<MessageModelPtr> rows = {
        msg(kAnn, at(2026, 4, 20, 10, 2)),
        msg(kAnn, at(2026, 4, 20, 10, 1)),
        msg(kAnn, at(2026, 4, 20, 10, 0)),
        msg(kChatMessagePlanBob, at(2026, 4, 20, 9)),
        msg(kChatMessagePlanBob, at(2026, 3, 20, 9)),
        msg(kChatMessagePlanMe, at(2026, 3, 20, 8)),
    };
    // Ann's 10:02 is the newest of her run and has the avatar; her 10:00 is the oldest and gets
    // the gap of 4 towards Bob. Bob's two messages lie a month apart, so both show an avatar, and
    // the newer has no gap although a new day starts between them. The user's own row has no
    // avatar.
    struct Row {
        bool avatar;
        int gap;
    } expected[] = {{true, 0}, {false, 0}, {false, 4}, {true, 0}, {true, 4}, {false, 0}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto next = i + 1 < rows.size() ? rows[i + 1] : nullptr;
        const auto previous = i > 0 ? rows[i - 1] : nullptr;
        const ChatMessagePlan p = plan(rows[i], next, previous);
        EXPECT_EQ(p.showAvatar, expected[i].avatar) << i;
        EXPECT_EQ(p.topGap, expected[i].gap) << i;
    }
}

TEST_F(ChatMessagePlanTest, LayoutAlignmentAndWidths)
{
    auto own = plan(msg(kChatMessagePlanMe, at(2026, 4, 20)));
    EXPECT_EQ(own.layout, ChatRowLayout::Bubble);
    EXPECT_EQ(debugText(own.alignment), "ChatMessageAlignment.Right");
    EXPECT_FALSE(own.reactButton);
    auto other = plan(msg(kAnn, at(2026, 4, 20)));
    EXPECT_EQ(debugText(other.alignment), "ChatMessageAlignment.Left");
    EXPECT_TRUE(other.reactButton);
    EXPECT_EQ(other.status, StatusMark::None);

    // 540 is 45 percent of 1200, and another's bubble is 10 narrower. At 600 the own bubble may
    // take 450, which is 75 percent, so a narrow window gives it a larger share.
    context.windowWidth = 1200;
    EXPECT_EQ(plan(msg(kChatMessagePlanMe, at(2026, 4, 20))).maxBubbleWidth, 540);
    EXPECT_EQ(plan(msg(kAnn, at(2026, 4, 20))).maxBubbleWidth, 530);
    context.windowWidth = 600;
    EXPECT_EQ(plan(msg(kChatMessagePlanMe, at(2026, 4, 20))).maxBubbleWidth, 450);

    // The event decides over the sender here: a system message from Ann is centred, not left, and
    // takes neither slide nor long press.
    const auto system = plan(msg(kAnn, at(2026, 4, 20), "Sent", {{"Event", "System"}}));
    EXPECT_EQ(system.layout, ChatRowLayout::Center);
    EXPECT_FALSE(system.slidable);
    EXPECT_FALSE(system.longPress);

    // The same message had its react button above; menu mode alone takes it away, and the slide
    // with it.
    context.menuMode = true;
    const auto menu = plan(msg(kAnn, at(2026, 4, 20)));
    EXPECT_FALSE(menu.slidable);
    EXPECT_FALSE(menu.reactButton);
}

TEST_F(ChatMessagePlanTest, TimeTexts)
{
    const qint64 t = at(2026, 4, 20, 9, 7);
    // Almost five hours after sending, so the text shows which of the two times was used.
    const qint64 edit = at(2026, 4, 20, 14, 5);
    EXPECT_EQ(plan(msg(kChatMessagePlanMe, t)).timeText, "09:07 AM");
    EXPECT_EQ(plan(msg(kChatMessagePlanMe, t, "Sent", {{"UpdatedAt", edit}})).timeText, "edited 02:05 PM");
    // This TypeID makes the message a deleted one, and the word deleted then replaces edited
    // although UpdatedAt is set.
    const auto deleted =
        plan(msg(kAnn, t, "Sent", {{"UpdatedAt", edit}, {"TypeID", "33cacc84-597b-4daf-855d-b0d762b807c7"}}));
    EXPECT_EQ(deleted.timeText, "deleted 02:05 PM");
    EXPECT_FALSE(deleted.slidable);
    EXPECT_FALSE(deleted.reactButton);
}

TEST_F(ChatMessagePlanTest, StatusMarksAndSlideActionsByStatus)
{
    context.objectPin = true;
    // Against the fixed 15:00 young is one hour old and old is 25 hours, so the two Sending rows
    // fall on either side of a day.
    const qint64 young = at(2026, 4, 20, 14);
    const qint64 old = at(2026, 4, 19, 14);
    using A = ActionType;
    struct Case {
        const char *what;
        MessageModelPtr message;
        StatusMark mark;
        std::vector<A> start;
        std::vector<A> end;
    } cases[] = {
        {"own sent",
         msg(kChatMessagePlanMe, young),
         StatusMark::Check,
         {A::Edit, A::Quote, A::Share, A::Copy},
         {A::Pin, A::Delete}},
        {"own sending", msg(kChatMessagePlanMe, young, "Sending"), StatusMark::Progress, {A::Edit}, {A::Delete}},
        {"own sending a day",
         msg(kChatMessagePlanMe, old, "Sending"),
         StatusMark::Error,
         {A::Edit},
         {A::Resend, A::Delete}},
        // Failed now: the error mark and Resend at once, not after a day.
        {"own error", msg(kChatMessagePlanMe, young, "Error"), StatusMark::Error, {A::Edit}, {A::Resend, A::Delete}},
        {"other sent", msg(kAnn, young), StatusMark::None, {A::Quote, A::Share, A::Copy}, {A::Pin}},
    };
    for (const Case &c : cases) {
        const ChatMessagePlan p = plan(c.message);
        EXPECT_EQ(p.status, c.mark) << c.what;
        // Resending goes with the error mark alone, so a message still in progress does not offer
        // it.
        EXPECT_EQ(p.statusResends, c.mark == StatusMark::Error) << c.what;
        EXPECT_EQ(p.startActions, c.start) << c.what;
        EXPECT_EQ(p.endActions, c.end) << c.what;
    }
    EXPECT_TRUE(plan(msg(kChatMessagePlanMe, young, "Sending")).actionsDimmed);
    // Pin depends on the context. Without it another's message has nothing left on the end side.
    context.objectPin = false;
    EXPECT_EQ(plan(msg(kAnn, young)).endActions, std::vector<A>{});
}

TEST_F(ChatMessagePlanTest, ChannelPostsByRole)
{
    // The plan reads the conversation's type and the user's own role among its joiners. The
    // context shares this object, so replacing the joiners in the loop changes the next plan.
    auto channel = std::make_shared<ConversationModel>();
    channel->type = QStringLiteral("channel");
    context.conversation = channel;
    struct Case {
        const char *role;
        bool fullWidth;
        bool deletesOthers;
    } cases[] = {{"viewer", true, false}, {"owner", false, true}, {"admin", false, true}};
    for (const Case &c : cases) {
        Joiner mine;
        mine.joinerID = kChatMessagePlanMe;
        mine.role = QString::fromLatin1(c.role);
        channel->joiners = {mine};
        const ChatMessagePlan p = plan(msg(kAnn, at(2026, 4, 20)));
        EXPECT_EQ(p.layout, ChatRowLayout::ChannelPost) << c.role;
        EXPECT_EQ(p.fullWidthBlock, c.fullWidth) << c.role;
        // Delete is looked for at the back, its place in the slide table above. The empty check
        // comes first because back needs an element.
        const bool deletes = !p.endActions.empty() && p.endActions.back() == ActionType::Delete;
        EXPECT_EQ(deletes, c.deletesOthers) << c.role;
    }
}

TEST(EmojiReactorsTest, MinWidthByEntryCount)
{
    // Each entry takes 34, with a floor of 120: two entries would need 68 and get 120, five need
    // 170 and seven 238. An entry count of -1 means a message without a React key.
    struct Case {
        int entries;
        int width;
    } cases[] = {{-1, 120}, {0, 120}, {2, 120}, {5, 170}, {6, 204}, {7, 238}};
    for (const Case &c : cases) {
        Json map = {{"MessageID", "m"}, {"Type", "Chat"}};
        if (c.entries >= 0) {
            map["React"] = Json::object();
            // Empty lists are enough here, because the width goes by the number of keys and not of
            // users.
            for (int i = 0; i < c.entries; ++i) map["React"][std::to_string(i)] = Json::array();
        }
        EXPECT_EQ(EmojiReactors::getMinWidth(*MessageModel::fromJson(map)), c.width) << c.entries;
    }
}

TEST(EmojiReactorsTest, ChipsSkipIndexKeysAndEmptyLists)
{
    // Keys 0 and 4 and the empty thumbs-up list drop out, while key 5 stays with its one user, so
    // not every digit is skipped.
    const Json map = {{"MessageID", "m"},
                      {"React", {{"0", {"a"}}, {"😀", {"a", "b"}}, {"4", {"c"}}, {"👍", Json::array()}, {"5", {"d"}}}}};
    const auto chips = EmojiReactors::chips(*MessageModel::fromJson(map));
    const std::vector<std::pair<QString, int>> expected = {{QStringLiteral("😀"), 2}, {QStringLiteral("5"), 1}};
    EXPECT_EQ(chips, expected);
}

} // namespace
