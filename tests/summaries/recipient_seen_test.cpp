// Read receipts: under which message each member's avatar goes, and the
// seen-time texts of the pop-over.
#include "models/conversation_model.h"
#include "models/message_model.h"
#include "platform/clock.h"
#include "views/widgets/message/recipient_seen.h"

#include <gtest/gtest.h>

namespace kxtest {
namespace {

// Checks where read-receipt avatars go, how wide their row is and how the time of seeing is
// worded. The placement test builds messages at fixed times and members with fixed seen times,
// then asks for each message, given its older and newer neighbours, which members belong under it.
// A null neighbour means that there is none on that side. The time test depends on a fake clock,
// set before the first text is made and released at the end.
kx::MessageModelPtr at(qint64 time, const char *sender = "me")
{
    return kx::MessageModel::fromJson({{"ConversationID", "c1"}, {"UnixTime", time}, {"SenderID", sender}});
}

kx::Joiner joiner(const char *id, qint64 seen)
{
    kx::Joiner j;
    j.joinerID = QString::fromLatin1(id);
    j.seenTime = seen;
    return j;
}

TEST(RecipientSeenPlacement, EachMemberUnderTheNewestMessageTheySaw)
{
    kx::ConversationModel c(QStringLiteral("c1"));
    c.type = QStringLiteral("group");
    // Against messages at 100, 200 and 300: ivy (150) falls to the first, zoe (250) and bob (200)
    // to the second, eve (300) to the third. kim (50) and nil (0) lie before the oldest message,
    // and "me" is the viewer, so these three appear nowhere.
    c.joiners = {joiner("me", 300), joiner("zoe", 250), joiner("bob", 200), joiner("kim", 50),
                 joiner("nil", 0),  joiner("eve", 300), joiner("ann", 300), joiner("ivy", 150)};
    c.lastMessage = at(300, "ann"); // ann sent the last message: shown nowhere
    const auto m100 = at(100), m200 = at(200), m300 = at(300);
    struct Case {
        const char *name;
        kx::MessageModelPtr message, older, newer;
        QStringList shown;
    };
    // A member belongs to a message when the seen time is at or after its time and before that of
    // the newer one. Stored order is kept, so zoe precedes bob although bob's time is earlier.
    const Case cases[] = {
        {"oldest: seen 150 lies before the next message", m100, nullptr, m200, {QStringLiteral("ivy")}},
        {"middle: seen equal to it or before the newer one, in stored order",
         m200,
         m100,
         m300,
         {QStringLiteral("zoe"), QStringLiteral("bob")}},
        {"newest: nothing newer bounds it", m300, m200, nullptr, {QStringLiteral("eve")}},
        {"a lone message takes every reader from its time on",
         m200,
         nullptr,
         nullptr,
         {QStringLiteral("zoe"), QStringLiteral("bob"), QStringLiteral("eve")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(kx::RecipientSeen::members(*k.message, k.older.get(), k.newer.get(), &c, QStringLiteral("me")),
                  k.shown);
    }
    // Equal to the newer neighbour's time: under the newer message only.
    c.joiners = {joiner("bob", 200)};
    // The upper bound is exclusive: 200 is not below 200, so bob is missing here and appears under
    // the message at 200.
    EXPECT_TRUE(kx::RecipientSeen::members(*m100, nullptr, m200.get(), &c, QStringLiteral("me")).isEmpty());
    EXPECT_EQ(kx::RecipientSeen::members(*m200, m100.get(), m300.get(), &c, QStringLiteral("me")),
              QStringList{QStringLiteral("bob")});
    // No cached conversation: nothing.
    EXPECT_TRUE(kx::RecipientSeen::members(*m200, nullptr, nullptr, nullptr, QStringLiteral("me")).isEmpty());
}

TEST(RecipientSeenPlacement, RowIsRightAlignedAndEmptyWithoutMembers)
{
    EXPECT_TRUE(kx::RecipientSeen::rowRect(700, 10, 0).isNull());
    const QRect three = kx::RecipientSeen::rowRect(700, 10, 3);
    // QRect::right() is left plus width minus one, so 700 is the last pixel column of the row
    // itself.
    EXPECT_EQ(three.right(), 700);
    EXPECT_EQ(three.width(), 3 * kx::RecipientSeen::kAvatar + 2 * kx::RecipientSeen::kGap);
    EXPECT_EQ(three.top(), 10 + kx::RecipientSeen::kTop);
}

TEST(RecipientSeenTime, Table)
{
    const QDateTime now(QDate(2026, 3, 12), QTime(15, 0), Qt::LocalTime);
    kx::Clock::useFake(now);
    const auto ms = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toMSecsSinceEpoch();
    };
    // Only today and yesterday get short forms. Three days back is already a date, its day written
    // without a leading zero, and another year adds the year.
    const struct {
        qint64 seen;
        const char *text;
    } cases[] = {
        {ms(2026, 3, 12, 9, 7), "09:07 AM"},         {ms(2026, 3, 11, 21, 5), "Yesterday, 09:05 PM"},
        {ms(2026, 3, 9, 13, 30), "Mar 9, 01:30 PM"}, {ms(2025, 12, 31, 23, 59), "Dec 31, 2025, 11:59 PM"},
        {ms(2026, 3, 13, 8, 0), "Mar 13, 08:00 AM"}, // a clock ahead: a date
    };
    for (const auto &c : cases) EXPECT_EQ(kx::RecipientSeen::seenTimeText(c.seen), QString::fromLatin1(c.text));
    kx::Clock::useReal();
}

} // namespace
} // namespace kxtest
