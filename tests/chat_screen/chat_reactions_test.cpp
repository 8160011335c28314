// Reactions in the open chat against the stand-in server: the icon beside a
// contact's message opens the bar, a pick goes out through the chat
// controller and the row shows the chip once the server's copy comes back;
// a reaction sent from the contact's own client shows the same way; a chip
// lists who reacted; the bar's settings edit the user's own set.
#include "chat_screen_fixture.h"

#include "platform/preferences.h"
#include "views/screens/chat/chat_reactions.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/emoji_react.h"

#include <QTest>
#include <QWebSocket>

namespace kxtest {
namespace {

using Hit = kx::ChatMessageDelegate::ReactionHit;

class ChatReactionsTest : public ChatScreenFixture {
protected:
    void SetUp() override
    {
        ChatScreenFixture::SetUp();
        kx::Preferences::setFolder(dir.filePath(QStringLiteral("prefs")));
    }
    void TearDown() override
    {
        ChatScreenFixture::TearDown();
        kx::Preferences::setFolder({});
    }

    static kx::MessageModelPtr newestOf(const kx::MessageListModel *model, const QString &sender)
    {
        for (int i = model->rowCount() - 1; i >= 0; --i)
            if (model->message(i)->senderID == sender && !model->message(i)->messageID.isEmpty())
                return model->message(i);
        return nullptr;
    }

    // The reaction icon and chips of a message's row, as a tap reaches them.
    static std::vector<Hit> parts(kx::ChatScreen *chat, const QString &messageId)
    {
        kx::ChatMessageList *list = chat->messageList();
        const int row = chat->messages()->rowOf(messageId);
        if (row < 0) return {};
        const QModelIndex index = chat->messages()->index(row);
        list->scrollTo(index);
        QCoreApplication::processEvents();
        QStyleOptionViewItem option;
        option.rect = list->visualRect(index);
        return list->rowDelegate()->reactionParts(option, index);
    }

    static QStringList chipsOf(kx::ChatScreen *chat, const QString &messageId)
    {
        QStringList out;
        for (const Hit &h : parts(chat, messageId))
            if (h.kind == Hit::Kind::Chip && !h.emoji.isEmpty()) out << h.emoji;
        return out;
    }

    static void tap(kx::ChatScreen *chat, const QRect &rect)
    {
        QTest::mouseClick(chat->messageList()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // A click on a point of `outer`, delivered to the child drawn there.
    static void clickIn(QWidget *outer, const QPoint &point)
    {
        QWidget *target = outer->childAt(point);
        if (!target) target = outer;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(outer, point));
    }
};

TEST_F(ChatReactionsTest, ReactionsGoThroughTheServerAndShowAsChipsOnBothSides)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    const kx::MessageModelPtr teos = newestOf(chat->messages(), kTeo);
    ASSERT_TRUE(teos);
    const QString id = teos->messageID;
    EXPECT_TRUE(chipsOf(chat, id).isEmpty());

    // Teo reacts from his own client; the frame names me, the server knows better.
    QWebSocket teo;
    const QString token = server->state().issueToken(kTeo);
    teo.open(QUrl(server->wsUrl()));
    ASSERT_TRUE(waitFor([&] { return teo.state() == QAbstractSocket::ConnectedState; }));
    Json heard; // the last copy of the message Teo's client was sent
    QObject::connect(&teo, &QWebSocket::textMessageReceived, &teo, [&](const QString &text) {
        const Json m = Json::parse(text.toStdString(), nullptr, false);
        if (m.is_object() && m.value("MessageID", "") == kx::ss(id)) heard = m;
    });
    const Json frame = {{"Type", "Client"},
                        {"AuthToken", kx::ss(token)},
                        {"Event", "react_message"},
                        {"TypeID", "1BAD4343-9016-406B-82A1-8FA05087BC8A"},
                        {"ReactMessageID", kx::ss(id)},
                        {"ReactType", "😡"},
                        {"ReactUserID", kx::ss(kMira)},
                        {"ConversationID", kx::ss(kChatTeo)}};
    teo.sendTextMessage(QString::fromStdString(frame.dump()));
    ASSERT_TRUE(waitFor([&] { return chipsOf(chat, id) == QStringList{QStringLiteral("😡")}; }));
    EXPECT_EQ(
        kx::EmojiReactors::reactorsOf(*chat->messages()->message(chat->messages()->rowOf(id)), QStringLiteral("😡")),
        QStringList{kTeo});
    EXPECT_EQ(kx::EmojiReactors::chipsOf(*chat->messages()->message(chat->messages()->rowOf(id)), kMira).front().own,
              false);

    // I pick from the bar beside his message.
    QRect icon;
    for (const Hit &h : parts(chat, id))
        if (h.kind == Hit::Kind::ReactButton) icon = h.rect;
    ASSERT_FALSE(icon.isNull());
    tap(chat, icon);
    auto *bar = qobject_cast<kx::EmojiReactBar *>(chat->reactions()->openContent());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->emojis(), kx::EmojiSetting::defaultEmojis());
    ASSERT_TRUE(bar->settingsButton());
    const int thumbs = int(bar->emojis().indexOf(QStringLiteral("👍")));
    clickIn(bar, bar->emojiRect(thumbs).center());
    EXPECT_FALSE(chat->reactions()->openContent());
    ASSERT_TRUE(waitFor([&] { return chipsOf(chat, id).size() == 2; }));
    const kx::MessageModelPtr now = chat->messages()->message(chat->messages()->rowOf(id));
    EXPECT_EQ(kx::EmojiReactors::chipsOf(*now, kMira),
              (std::vector<kx::EmojiReactors::Chip>{{QStringLiteral("😡"), false}, {QStringLiteral("👍"), true}}));
    EXPECT_EQ(kx::EmojiReactors::total(*now), 2);

    // Teo's client was sent the server's copy with both reactions.
    ASSERT_TRUE(waitFor([&] { return heard.is_object() && heard.value("React", Json()).size() == 2; }));
    EXPECT_EQ(heard["React"]["👍"], Json::array({kx::ss(kMira)}));

    // A tap on a chip lists who reacted with it.
    QRect chip;
    for (const Hit &h : parts(chat, id))
        if (h.kind == Hit::Kind::Chip && h.emoji == QStringLiteral("👍")) chip = h.rect;
    ASSERT_FALSE(chip.isNull());
    tap(chat, chip);
    auto *who = qobject_cast<kx::EmojiReactorList *>(chat->reactions()->openContent());
    ASSERT_TRUE(who);
    EXPECT_EQ(who->names(), QStringList{QStringLiteral("Mira Solen (you)")});
    chat->reactions()->close();

    // My own messages get chips but no icon.
    const kx::MessageModelPtr mine = newestOf(chat->messages(), kMira);
    ASSERT_TRUE(mine);
    for (const Hit &h : parts(chat, mine->messageID)) EXPECT_NE(h.kind, Hit::Kind::ReactButton);
}

TEST_F(ChatReactionsTest, TheBarsSettingsEditTheUsersOwnSet)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    const QString id = newestOf(chat->messages(), kTeo)->messageID;
    const auto openBar = [&] {
        for (const Hit &h : parts(chat, id))
            if (h.kind == Hit::Kind::ReactButton) tap(chat, h.rect);
        return qobject_cast<kx::EmojiReactBar *>(chat->reactions()->openContent());
    };
    kx::EmojiReactBar *bar = openBar();
    ASSERT_TRUE(bar && bar->settingsButton());
    QTest::mouseClick(bar->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    auto *page = dialog()->findChild<kx::EmojiSetting *>();
    ASSERT_TRUE(page);
    // The barrier does not close it.
    dialog()->dismiss();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog());

    // Tapping the set's first emoji takes it out; a picked one goes last.
    clickIn(page, page->setRect(0).center());
    page->pick(QStringLiteral("🌻"), 2);
    QStringList expected = kx::EmojiSetting::defaultEmojis();
    expected.removeFirst();
    expected << QStringLiteral("🌻");
    EXPECT_EQ(page->emojis(), expected);
    page->save();
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(kx::Preferences::stringList(QStringLiteral("reactions")), expected);

    bar = openBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->emojis(), expected);
    chat->reactions()->close();
}

TEST_F(ChatReactionsTest, Screenshots)
{
    // Reactions of both sides on the newest messages of the chat with Teo.
    Json &list = serverMessages(kChatTeo);
    ASSERT_TRUE(list.is_array() && list.size() >= 2);
    list[list.size() - 1]["React"] = {{"👍", {kx::ss(kMira), kx::ss(kTeo)}}, {"😀", {kx::ss(kTeo)}}};
    list[list.size() - 2]["React"] = {{"0", Json::array()}, {"💘", {kx::ss(kMira)}}};
    // And an HTML message from Teo, newest.
    Json html = list[list.size() - 2];
    html.erase("React");
    html["MessageID"] = html["UUID"] = "0f1e2d3c-4b5a-4697-8876-5a4b3c2dff01";
    html["SenderID"] = kx::ss(kTeo);
    html["UnixTime"] = kDemoNow - 60000;
    html["TypeID"] = "38199f47-504c-4c73-97e5-8076c8cfaa21";
    html["Body"] = "Planting day";
    html["Html"] = "<h3>Planting day</h3><p>Bring <b>gloves</b> and <i>seeds</i>.</p>"
                   "<p><a href='https://example.org/plan'>The plan</a></p>";
    html["React"] = {{"👌", {kx::ss(kMira)}}};
    list.push_back(html);
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("chat_reactions")));
    const QString id = newestOf(chat->messages(), kTeo)->messageID;
    for (const Hit &h : parts(chat, id))
        if (h.kind == Hit::Kind::ReactButton) tap(chat, h.rect);
    ASSERT_TRUE(chat->reactions()->openContent());
    ASSERT_TRUE(screenshotThemes(window.get(), QStringLiteral("chat_reaction_bar")));
    chat->reactions()->close();
}

} // namespace
} // namespace kxtest
