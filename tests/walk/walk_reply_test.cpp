// The walk through a reply: a contact's answer quoted, the reply's bubble
// showing the quote as a received reply's does.
#include "walk_fixture.h"

#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/emoji_react.h"

#include <QStyleOptionViewItem>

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

// The react button beside a received message opens the bar of emojis; a
// pick reacts to that message.
TEST_F(NewUserWalkTest, TheReactionBarOpensBesideAReceivedMessage)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    peer->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Hi Teo")));
    const QString answer = kx::testserver::DemoPeer::answerTo(QStringLiteral("Hi Teo"), 0);
    QModelIndex index;
    ASSERT_TRUE(waitFor([&] { return (index = messageRow(answer)).isValid(); }));
    peer->setEnabled(false);

    auto *list = qobject_cast<kx::ChatMessageList *>(messageList());
    ASSERT_NE(list, nullptr);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(index);
    QRect button;
    for (const auto &part : list->rowDelegate()->reactionParts(option, index))
        if (part.kind == kx::ChatMessageDelegate::ReactionHit::Kind::ReactButton) button = part.rect;
    ASSERT_FALSE(button.isNull());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    auto *bar = waitNamed<kx::EmojiReactBar>(QStringLiteral("kxEmojiReactBar"));
    ASSERT_NE(bar, nullptr);
    shoot(QStringLiteral("18-reaction-bar"));
    // Every emoji and the settings button in the window, the button on the box's corner.
    const QRect inWindow = window->rect();
    ASSERT_FALSE(bar->emojis().isEmpty());
    for (int i = 0; i < bar->emojis().size(); ++i) {
        const QRect r = bar->emojiRect(i);
        EXPECT_TRUE(inWindow.contains(QRect(bar->mapTo(window.get(), r.topLeft()), r.size()))) << i;
    }
    QWidget *settings = bar->settingsButton();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(inWindow.contains(QRect(settings->mapTo(window.get(), QPoint()), settings->size())));

    const QPoint first = bar->emojiRect(0).center();
    QWidget *emoji = bar->childAt(first);
    ASSERT_NE(emoji, nullptr);
    QTest::mouseClick(emoji, Qt::LeftButton, {}, emoji->mapFrom(bar, first));
    EXPECT_TRUE(waitFor([&] { return reacted(answer); }));
    EXPECT_EQ(named(QStringLiteral("kxEmojiReactBar")), nullptr);
}

} // namespace
} // namespace kxtest
