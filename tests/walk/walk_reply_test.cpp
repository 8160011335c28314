// The walk through a reply: a contact's answer quoted, the reply's bubble
// showing the quote as a received reply's does.
#include "walk_fixture.h"

namespace kxtest {
namespace {

TEST_F(NewUserWalkTest, AReplyShowsTheQuotedMessageInItsBubble)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    peer->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Hi Teo")));
    const QString answer = kx::testserver::DemoPeer::answerTo(QStringLiteral("Hi Teo"), 0);
    ASSERT_TRUE(waitFor([&] { return messageRow(answer).isValid(); }));

    // The answer quoted in a reply: the bubble shows the quote.
    ASSERT_NO_FATAL_FAILURE(rightClickMessage(answer));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxSelectQuote")));
    ASSERT_NE(waitNamed(QStringLiteral("kxChatReplyBar")), nullptr);
    shoot(QStringLiteral("08-reply-composer"));
    peer->setEnabled(false);
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Sounds good")));
    ASSERT_TRUE(waitFor([&] { return serverBodiesWith(kTeoId).contains(QStringLiteral("Sounds good")); }));
    EXPECT_EQ(kx::json::readString(serverMessagesWith(kTeoId).back()["ReplyMessage"], "Body"), answer);
    ASSERT_TRUE(waitFor([&] { return messageRow(QStringLiteral("Sounds good")).isValid(); }));
    shoot(QStringLiteral("09-reply-sent"));
    // The quote adds its lines to the bubble: taller than a one-line bubble of its own.
    const QModelIndex reply = messageRow(QStringLiteral("Sounds good"));
    EXPECT_GT(messageList()->visualRect(reply).height(), 48 + 20);
}

} // namespace
} // namespace kxtest
