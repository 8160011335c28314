// Choice questions drawn in a chat row, answered over the real WebSocket to
// the stand-in server: what each tap or send press puts on the wire (keys,
// order, reply), what one's own or a quoted question sends (nothing), and
// the dropdown shut for a reader of a channel.
#include "chat_fixture.h"

#include "models/conversation_model.h"
#include "screenshots.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_choice.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/others/choice_check.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace kxtest {
namespace {

using kx::ChoiceCheck;
using kx::MessageMultipleChoice;
using kx::MessageSingleChoice;

// An id apart from kTeam's, so the dropdown test can save this conversation again with another
// type and role without changing the team chat that the other tests write to.
const QString kChoiceChannel = QStringLiteral("c2000000-0000-4000-8000-0000000000c1");

// Holds one drawn page at a time. A test notes how many messages the server has accepted, draws a
// question, presses its controls, waits for the count to grow and reads the messages from the
// noted index on.
class ChoiceQuestionTest : public ChatFixture {
protected:
    // The page goes first because its widgets point at answers and act through the app that the
    // base fixture set up. They must be gone before either is.
    void TearDown() override
    {
        page.reset();
        ChatFixture::TearDown();
    }

    // A question from Bob in the team chat, with the given extra keys.
    kx::MessageModelPtr question(const char *kind, Json extra, const QString &sender = kBob,
                                 const QString &conversation = kTeam)
    {
        // Both ids are "q-1", which is the value a reply must carry in ReplyTo.
        Json raw = {{"MessageID", "q-1"},
                    {"UUID", "q-1"},
                    {"Type", "Chat"},
                    {"BodyType", "Text"},
                    {"Body", "Pick one"},
                    {"TypeID", kind},
                    {"SenderID", kx::ss(sender)},
                    {"ConversationID", kx::ss(conversation)},
                    {"UnixTime", kNow}};
        // A key in extra replaces the one set above, so {"Body", "Which bed?"} takes the place of
        // "Pick one", while Options or Data are added.
        for (auto it = extra.begin(); it != extra.end(); ++it) raw[it.key()] = it.value();
        return kx::MessageModel::fromJson(raw);
    }

    // The renderer a chat row makes, with answers (or none, as for a quote), in a shown page.
    QWidget *draw(const kx::MessageModelPtr &message, bool withAnswers = true)
    {
        // Assigning the page deletes the one drawn before, and only then is answers replaced, so
        // old widgets never outlive the object they answer through. A widget pointer from an
        // earlier draw() is dead from here on.
        page = std::make_unique<QWidget>();
        page->resize(480, 400);
        auto *layout = new QVBoxLayout(page.get());
        // The second argument is the chat controller. With none, the choice answers still reach
        // the server, which is how these tests run without an open chat.
        answers = std::make_unique<kx::MessageAnswers>(message, nullptr);
        kx::RendererRequest r;
        r.route = kx::chatRowRoute(*message);
        r.drawn = message;
        r.answers = withAnswers ? answers.get() : nullptr;
        QWidget *w = kx::buildRenderer(r, page.get());
        layout->addWidget(w);
        // The stretch stays the last item of the layout. Code that adds more rows later must
        // insert before it.
        layout->addStretch();
        // The page is shown and the event loop turned so that the layout has placed the widgets. A
        // click aims at the centre of a widget's rectangle and needs its final size.
        page->show();
        QCoreApplication::processEvents();
        return w;
    }

    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    // Chat messages the server took since `from`.
    QList<Json> takenSince(qsizetype from) const
    {
        // With from = 4 and six accepted messages this gives items 4 and 5. When nothing has come
        // since, from equals the size and the list is empty.
        QList<Json> out;
        const auto &all = wsServer->accepted();
        for (qsizetype i = from; i < all.size(); ++i) out << all[i].message;
        return out;
    }

    // Gives the keys in the order the Json object walks them, so that a test can compare the
    // places of two fields.
    static QStringList keysOf(const Json &m)
    {
        QStringList out;
        for (auto it = m.begin(); it != m.end(); ++it) out << QString::fromStdString(it.key());
        return out;
    }

    // Declared before answers, so by member order alone it would be destroyed after it. TearDown()
    // empties it early to keep the widgets from outliving what they point at.
    std::unique_ptr<QWidget> page;
    std::unique_ptr<kx::MessageAnswers> answers;
};

TEST_F(ChoiceQuestionTest, ReadersTakeOptionsLabelsAndButtonsFromTheRawMap)
{
    namespace Q = kx::ChoiceQuestion;
    // Options that are not a list, or are missing, count as no options. In a list, plain strings
    // and maps may be mixed, and each is an entry.
    EXPECT_TRUE(Q::options(Json{{"Options", "a"}}).empty());
    EXPECT_TRUE(Q::options(Json::object()).empty());
    EXPECT_EQ(Q::options(Json{{"Options", {"a", {{"Text", "b"}}}}}).size(), 2u);
    struct Case {
        Json entry;
        const char *label;
        const char *value;
    };
    // A plain entry is its own label and has no value. In a map, Text gives the label and Value
    // the value, and a missing one reads as empty and is not filled in from the other. Numbers
    // become text: 5 gives "5", and a Value of 7 gives "7".
    const Case entries[] = {
        {"Plain", "Plain", ""},
        {{{"Text", "Map"}, {"Value", 7}}, "Map", "7"},
        {{{"Value", "v"}}, "", "v"},
        {{{"Text", "No value"}}, "No value", ""},
        {5, "5", ""},
    };
    for (const Case &c : entries) {
        EXPECT_EQ(Q::labelOf(c.entry), QString::fromLatin1(c.label)) << c.entry.dump();
        EXPECT_EQ(Q::valueOf(c.entry), QString::fromLatin1(c.value)) << c.entry.dump();
    }
    // The layout name is matched whatever its case. Another name or no Layout at all means not
    // flexible.
    for (const char *layout : {"flexible", "Flexible", "FLEXIBLE"})
        EXPECT_TRUE(Q::isFlexible(Json{{"Layout", layout}}));
    EXPECT_FALSE(Q::isFlexible(Json{{"Layout", "column"}}));
    EXPECT_FALSE(Q::isFlexible(Json::object()));

    // Folds each button into "text=value", so one list comparison covers the count, the order and
    // both fields.
    auto texts = [](const std::vector<Q::SendButton> &buttons) {
        QStringList out;
        for (const auto &b : buttons) out << b.text + QLatin1Char('=') + b.value;
        return out;
    };
    EXPECT_EQ(texts(Q::sendButtons(Json::object())), QStringList{QStringLiteral("OK=OK")});
    EXPECT_EQ(texts(Q::sendButtons(Json{{"Button", "Go"}})), QStringList{QStringLiteral("Go=Go")});
    // Buttons wins over Button, but Button still lends its text to entries without one. The entry
    // with only Value "n" becomes Go=n, and the empty entry becomes Go=OK, as its value falls back
    // to OK and not to the Button text.
    EXPECT_EQ(
        texts(Q::sendButtons(Json{{"Button", "Go"},
                                  {"Buttons", {{{"Text", "Yes"}, {"Value", "y"}}, {{"Value", "n"}}, Json::object()}}})),
        (QStringList{QStringLiteral("Yes=y"), QStringLiteral("Go=n"), QStringLiteral("Go=OK")}));
    // The limit is not a plain share of the width: at 320 a button may take all of it, while the
    // wider 400 allows only 200.
    EXPECT_EQ(Q::buttonLimit(320), 320);
    EXPECT_EQ(Q::buttonLimit(400), 200);
}

TEST_F(ChoiceQuestionTest, EachSingleChoiceTapSendsAReplyAndNothingStaysTicked)
{
    // One plain option and one map, so that the label, "Beans", differs from the entry that is
    // sent back.
    const Json options = {"Tomatoes", {{"Text", "Beans"}, {"Value", "b"}}};
    auto *single = qobject_cast<MessageSingleChoice *>(
        draw(question("4db40f80-4c25-454b-bdb4-330a05285d71", {{"Options", options}, {"Data", {{"Step", 2}}}})));
    ASSERT_TRUE(single);
    ASSERT_EQ(single->checks().size(), 2);
    const qsizetype before = wsServer->accepted().size();
    // Both taps hit the same option. If the first left it ticked, the second would untick it;
    // instead each one is an answer of its own.
    click(single->checks()[1]);
    click(single->checks()[1]);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() >= before + 2; }));
    EXPECT_FALSE(single->checks()[1]->isSelected());
    const QList<Json> sent = takenSince(before);
    ASSERT_EQ(sent.size(), 2);
    const Json &a = sent[0];
    EXPECT_EQ(a["Body"], "Beans");
    // The answer carries the option's whole entry as the question had it, Value included, while
    // the Body has only the label. Data is handed back unchanged.
    EXPECT_EQ(a["SelectedOption"], options[1]);
    EXPECT_EQ(a["Data"], (Json{{"Step", 2}}));
    EXPECT_EQ(a["TypeID"], "a254f70c-8acc-4b89-9436-1962f955ff80");
    EXPECT_EQ(a["ReplyTo"], "q-1");
    EXPECT_EQ(a["ConversationID"], kx::ss(kTeam));
    // The frame as built: the answer's fields sit between the Body and the route.
    const QStringList keys = keysOf(a);
    // indexOf gives -1 for a missing key, which would pass as "earlier". The value checks above
    // are what show that the fields are there; these lines only settle their order.
    EXPECT_LT(keys.indexOf(QStringLiteral("Body")), keys.indexOf(QStringLiteral("SelectedOption")));
    EXPECT_LT(keys.indexOf(QStringLiteral("TypeID")), keys.indexOf(QStringLiteral("ConversationID")));
    EXPECT_LT(keys.indexOf(QStringLiteral("ConversationID")), keys.indexOf(QStringLiteral("ReplyTo")));
}

TEST_F(ChoiceQuestionTest, MultipleChoiceSendsTicksInTheOrderTheyWereTickedThenClears)
{
    const Json options = {"One", "Two", "Three"};
    auto *multiple = qobject_cast<MessageMultipleChoice *>(
        draw(question("7be4d759-fdfd-422b-bc18-582f5bee902d", {{"Options", options}})));
    ASSERT_TRUE(multiple);
    ASSERT_EQ(multiple->checks().size(), 3);
    ASSERT_EQ(multiple->buttons().size(), 1);
    click(multiple->checks()[2]);
    click(multiple->checks()[0]);
    click(multiple->checks()[1]);
    // Space on a focused option toggles it too.
    multiple->checks()[0]->setFocus();
    // After the clicks the order is 2, 0, 1. The first Space unticks option 0, leaving 2, 1, and
    // the second ticks it again at the end, giving 2, 1, 0. So a new tick does not get its old
    // place back.
    QTest::keyClick(multiple->checks()[0], Qt::Key_Space);
    QTest::keyClick(multiple->checks()[0], Qt::Key_Space);
    EXPECT_EQ(multiple->selection(), (QList<int>{2, 1, 0}));
    const qsizetype before = wsServer->accepted().size();
    click(multiple->buttons()[0]);
    EXPECT_TRUE(multiple->selection().isEmpty());
    // The selection list and the ticks drawn in the row are separate things to check, and the
    // press must clear both.
    for (ChoiceCheck *check : multiple->checks()) EXPECT_FALSE(check->isSelected());
    // Nothing ticked still answers, with an empty list.
    click(multiple->buttons()[0]);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() >= before + 2; }));
    const QList<Json> sent = takenSince(before);
    // The Body joins the labels with commas and no space, in tick order. The button value is OK
    // since the question names no button, and Data is null since the question has none.
    EXPECT_EQ(sent[0]["Body"], "Three,Two,One");
    EXPECT_EQ(sent[0]["SelectedOptions"], (Json{"Three", "Two", "One"}));
    EXPECT_EQ(sent[0]["ButtonValue"], "OK");
    EXPECT_EQ(sent[0]["Data"], nullptr);
    EXPECT_EQ(sent[0]["TypeID"], "a873b695-4023-4377-8c35-f2f14c08b957");
    EXPECT_EQ(sent[1]["Body"], "");
    EXPECT_EQ(sent[1]["SelectedOptions"], Json::array());
}

TEST_F(ChoiceQuestionTest, EachOfSeveralButtonsSendsItsOwnValue)
{
    const Json buttons = {{{"Text", "Now"}, {"Value", "now"}},
                          {{"Text", "Later"}, {"Value", "later"}},
                          {{"Text", "Never mind"}, {"Value", "never"}}};
    auto *multiple = qobject_cast<MessageMultipleChoice *>(draw(question(
        "7be4d759-fdfd-422b-bc18-582f5bee902d", {{"Options", {"A"}}, {"Buttons", buttons}, {"Layout", "Flexible"}})));
    ASSERT_TRUE(multiple);
    ASSERT_EQ(multiple->buttons().size(), 3);
    EXPECT_EQ(multiple->buttons()[1]->text(), QStringLiteral("Later"));
    const qsizetype before = wsServer->accepted().size();
    // All three presses go to the same question. The first leaves it able to answer again, so
    // three messages come, told apart by ButtonValue.
    for (QPushButton *b : multiple->buttons()) click(b);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() >= before + 3; }));
    QStringList values;
    for (const Json &m : takenSince(before)) values << kx::json::asText(m["ButtonValue"]);
    EXPECT_EQ(values, (QStringList{QStringLiteral("now"), QStringLiteral("later"), QStringLiteral("never")}));
    for (QPushButton *b : multiple->buttons()) EXPECT_LE(b->width(), kx::ChoiceQuestion::kButtonLimit);

    // The three kinds together, for the eye.
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    // Adds a row to the page already drawn. All rows share the answers object of the first
    // question, which does for a picture because nobody presses them.
    auto add = [&](const kx::MessageModelPtr &m) {
        kx::RendererRequest r;
        r.route = kx::chatRowRoute(*m);
        r.drawn = m;
        r.answers = answers.get();
        // The last item is the stretch, so count() - 1 is the place just before it. With one row
        // and the stretch the count is 2, and the new row goes in at 1.
        layout->insertWidget(layout->count() - 1, kx::buildRenderer(r, page.get()));
    };
    add(question("4db40f80-4c25-454b-bdb4-330a05285d71", {{"Body", "Which bed?"}, {"Options", {"North", "South"}}}));
    add(question("7be4d759-fdfd-422b-bc18-582f5bee902d",
                 {{"Body", "What do you grow?"}, {"Options", {"Beans", "Leeks", "Kale"}}, {"Button", "Send"}}));
    add(question("7d0f06c4-4785-4083-80db-2afbc64e6218",
                 {{"Options", {{{"Text", "Small"}, {"Value", "s"}}}}, {"ChoiceText", "Plot size"}}));
    QCoreApplication::processEvents();
    kxtest::screenshotSizesAndThemes(page.get(), "msg-choice-questions");
}

TEST_F(ChoiceQuestionTest, OwnAndQuotedQuestionsSendNothing)
{
    const Json options = {"A", "B"};
    struct Case {
        const char *name;
        QString sender;
        bool answers;
    };
    const Case cases[] = {{"own question", kMe, true}, {"quoted question", kBob, false}};
    for (const Case &c : cases) {
        const qsizetype before = wsServer->accepted().size();
        auto *single = qobject_cast<MessageSingleChoice *>(
            draw(question("4db40f80-4c25-454b-bdb4-330a05285d71", {{"Options", options}}, c.sender), c.answers));
        ASSERT_TRUE(single) << c.name;
        click(single->checks()[0]);
        // This draw deletes the page with the single choice, so its pointer may not be used after
        // this line.
        auto *multiple = qobject_cast<MessageMultipleChoice *>(
            draw(question("7be4d759-fdfd-422b-bc18-582f5bee902d", {{"Options", options}}, c.sender), c.answers));
        ASSERT_TRUE(multiple) << c.name;
        click(multiple->checks()[0]);
        click(multiple->buttons()[0]);
        // The press still clears the ticks.
        EXPECT_TRUE(multiple->selection().isEmpty()) << c.name;
        // A typed message after them is the first thing the server takes.
        registry().channel().sendMsg(kTeam, std::nullopt, QStringLiteral("marker"));
        // Silence can't be waited for, so the marker ends the wait. If a press had sent something,
        // that would stand before the marker and the first new message would not be "marker".
        ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() > before; })) << c.name;
        EXPECT_EQ(takenSince(before).first()["Body"], "marker") << c.name;
    }
}

TEST_F(ChoiceQuestionTest, TheDropdownChoosesLocallyAndIsShutForAChannelReader)
{
    const Json options = {{{"Text", "Small"}, {"Value", "s"}}, {{"Text", "Large"}, {"Value", "l"}}};
    // Saves the same conversation id each time, so every case replaces the type and my role from
    // the case before. Bob stays Owner throughout.
    auto conversation = [&](const char *type, const char *role) {
        Json joins = {{{"JoinerID", kx::ss(kMe)}, {"Role", role}}, {{"JoinerID", kx::ss(kBob)}, {"Role", "Owner"}}};
        await(registry().conversations().save(
            kx::ConversationModel::fromJson(Json{
                {"ConversationID", kx::ss(kChoiceChannel)}, {"Title", "Stalls"}, {"Type", type}, {"Joins", joins}}),
            false));
    };
    struct Case {
        const char *type;
        const char *role;
        bool enabled;
    };
    // It takes both a channel and the Viewer role to shut the box. An Editor in a channel and a
    // Viewer in a p2p chat can each use it.
    const Case cases[] = {{"channel", "Viewer", false}, {"channel", "Editor", true}, {"p2p", "Viewer", true}};
    for (const Case &c : cases) {
        conversation(c.type, c.role);
        auto *dropdown = qobject_cast<kx::MessageDropdownList *>(
            draw(question("7d0f06c4-4785-4083-80db-2afbc64e6218", {{"Options", options}, {"ChoiceText", "Size"}}, kBob,
                          kChoiceChannel)));
        ASSERT_TRUE(dropdown) << c.type << c.role;
        // The right to choose is looked up asynchronously after drawing, so the box's enabled
        // state means something only once the check is over.
        ASSERT_TRUE(waitFor([&] { return !dropdown->isChecking(); })) << c.type << c.role;
        EXPECT_EQ(dropdown->box()->isEnabled(), c.enabled) << c.type << c.role;
        EXPECT_EQ(dropdown->selectedValue(), QString());
        if (c.enabled) {
            const qsizetype before = wsServer->accepted().size();
            // Index 1 is "Large", whose value is "l". Setting the index stands for the user's
            // pick, and the choice stays in the widget: the server's count does not move.
            dropdown->box()->setCurrentIndex(1);
            EXPECT_EQ(dropdown->selectedValue(), QStringLiteral("l"));
            QCoreApplication::processEvents();
            EXPECT_EQ(wsServer->accepted().size(), before);
        }
    }
}

// Keys on a focused control: a send button sends on Space and on Enter, as
// a click does, and the dropdown opens on either.
TEST_F(ChoiceQuestionTest, SendButtonsAndTheDropdownTakeSpaceAndEnter)
{
    // A widget gets the focus only in the active window, so the page is made active before the
    // control is focused and the key sent.
    const auto press = [&](QWidget *control, Qt::Key key) {
        page->activateWindow();
        QApplication::setActiveWindow(page.get());
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, key);
        QCoreApplication::processEvents();
    };
    // Key_Return is the main Enter key and Key_Enter the one on the keypad. Qt reports them as two
    // keys, so both are tried.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        auto *multiple = qobject_cast<MessageMultipleChoice *>(
            draw(question("7be4d759-fdfd-422b-bc18-582f5bee902d", {{"Options", {"A", "B"}}, {"Button", "Send"}})));
        ASSERT_TRUE(multiple);
        // The key under test also ticks option B. The Body "B" further down therefore shows that
        // the option took the key, and not only the button.
        press(multiple->checks()[1], key);
        const qsizetype before = wsServer->accepted().size();
        press(multiple->buttons()[0], key);
        ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == before + 1; }));
        EXPECT_EQ(takenSince(before)[0]["Body"], "B");
        EXPECT_TRUE(multiple->selection().isEmpty());

        auto *dropdown = qobject_cast<kx::MessageDropdownList *>(
            draw(question("7d0f06c4-4785-4083-80db-2afbc64e6218", {{"Options", {"S", "L"}}})));
        ASSERT_TRUE(dropdown);
        ASSERT_TRUE(waitFor([&] { return !dropdown->isChecking(); }));
        press(dropdown->box(), key);
        EXPECT_TRUE(waitFor([&] { return dropdown->box()->view()->isVisible(); }));
        // The popup is a window of its own, so it is closed before the next round deletes the page
        // beneath it.
        dropdown->box()->hidePopup();
    }
}

} // namespace
} // namespace kxtest
