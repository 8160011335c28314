// The walk through questions in a chat: Teo asks the demo's question of the
// day and sends its plot sign-up form into the new user's chat with him; the
// user answers the question by a click and fills the form in and sends it
// from the chat list itself.
#include "walk_fixture.h"

#include "views/widgets/form/form_container_view.h"
#include "views/widgets/form/form_input_fields.h"
#include "views/widgets/message/message_choice.h"
#include "views/widgets/message/message_form.h"
#include "views/widgets/others/choice_check.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace kxtest {
namespace {

const std::string kWalkQuestionsChat = "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5b7";
const char *const kWalkSingleChoice = "4db40f80-4c25-454b-bdb4-330a05285d71";
const char *const kWalkSingleAnswer = "a254f70c-8acc-4b89-9436-1962f955ff80";
const char *const kWalkFormKind = "457d1d4f-c982-4caf-bcc4-4b435860efa3";

class QuestionsWalkTest : public NewUserWalkTest {
protected:
    // Teo's message of this kind in the demo's "Questions" chat, without
    // what the server stamps when he posts it again.
    Json demoQuestion(const char *typeId)
    {
        for (const Json &m : server->state().messages.value(kWalkQuestionsChat, Json::array())) {
            if (m.value("TypeID", std::string()) != typeId) continue;
            Json question = m;
            for (const char *stamped : {"MessageID", "UUID", "ConversationID", "SenderID", "UnixTime", "Status"})
                question.erase(stamped);
            return question;
        }
        return nullptr;
    }
    // Teo posts it into the chat with him; its MessageID.
    QString teoAsks(const char *typeId)
    {
        Json question = demoQuestion(typeId);
        EXPECT_TRUE(question.is_object()) << typeId;
        const Json posted = peer->postAs(kTeoId, conversationWith(kTeoId), std::move(question));
        return posted.is_object() ? kx::json::readString(posted, "MessageID") : QString();
    }
    // The shown widget of that kind in the open chat, once its row is in view.
    template <typename W>
    W *shownInChat()
    {
        W *found = nullptr;
        waitFor([&] {
            kx::ChatScreen *chat = chatScreen();
            for (W *w : chat ? chat->findChildren<W *>() : QList<W *>())
                if (w->isVisible()) found = w;
            return found != nullptr;
        });
        return found;
    }
    // Scrolls the chat until `w` is whole in view, as the reader's wheel would.
    void bringIntoView(QWidget *w)
    {
        QAbstractItemView *list = messageList();
        ASSERT_NE(list, nullptr);
        const QRect shown(w->mapTo(list->viewport(), QPoint()), w->size());
        QScrollBar *bar = list->verticalScrollBar();
        if (shown.top() < 0) bar->setValue(bar->value() + shown.top());
        QCoreApplication::processEvents();
    }
};

TEST_F(QuestionsWalkTest, TeosQuestionIsAnsweredByAClickAndHisFormFilledInAndSent)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    const QString chat = conversationWith(kTeoId);
    ASSERT_FALSE(chat.isEmpty());

    // Which day suits: a click on "Sunday" answers at once.
    const QString dayQuestion = teoAsks(kWalkSingleChoice);
    ASSERT_FALSE(dayQuestion.isEmpty());
    auto *day = shownInChat<kx::MessageSingleChoice>();
    ASSERT_NE(day, nullptr);
    ASSERT_EQ(day->checks().size(), 3);
    const qsizetype before = wsServer->accepted().size();
    click(day->checks()[1]);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == before + 1; }));
    const Json &answer = wsServer->accepted()[before].message;
    EXPECT_EQ(answer.value("TypeID", std::string()), kWalkSingleAnswer);
    EXPECT_EQ(answer.value("Body", std::string()), "Sunday");
    EXPECT_EQ(answer.value("SelectedOption", Json()), "Sunday");
    EXPECT_EQ(answer.value("Data", Json()), (Json{{"Question", "day"}}));
    EXPECT_EQ(kx::json::readString(answer, "ReplyTo"), dayQuestion);
    EXPECT_EQ(kx::json::readString(answer, "ConversationID").toLower(), chat.toLower());
    EXPECT_EQ(kx::json::readString(answer, "SenderID").toLower(), kx::Data::user()->objectID.toLower());
    // The echo shows in the chat; the question stays unticked for another answer.
    ASSERT_TRUE(waitFor([&] { return hasMessage(QStringLiteral("Sunday")); }));
    EXPECT_EQ(serverBodiesWith(kTeoId).count(QStringLiteral("Sunday")), 1);
    shoot(QStringLiteral("questions-1-day-answered"));

    // The sign-up form: a name typed, a size ticked, sent from the chat.
    const QString formMessage = teoAsks(kWalkFormKind);
    ASSERT_FALSE(formMessage.isEmpty());
    ASSERT_NE(shownInChat<kx::MessageFormContainer>(), nullptr);
    shoot(QStringLiteral("questions-2-form"));
    // In the dark theme too, the form's titles and options read dark on the light bubble.
    kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Dark")));
    QCoreApplication::processEvents();
    if (auto *dark = shownInChat<kx::MessageFormContainer>()) {
        const auto titles = dark->findChildren<QLabel *>(QStringLiteral("kxFormFieldTitle"));
        EXPECT_EQ(titles.size(), 4);
        for (QLabel *title : titles)
            EXPECT_LT(title->palette().color(QPalette::WindowText).lightness(), 128) << title->text().toStdString();
    } else {
        ADD_FAILURE() << "no form in the dark theme";
    }
    kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Light")));
    QCoreApplication::processEvents();
    // The look changed: the row's widget was made again, so it is found again.
    auto *form = shownInChat<kx::MessageFormContainer>();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->form(), nullptr);
    auto *name = form->form()->findChild<kx::FormTextField *>();
    ASSERT_NE(name, nullptr);
    ASSERT_NO_FATAL_FAILURE(bringIntoView(name));
    auto *size = form->form()->findChild<kx::FormSingleChoiceField *>();
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->rows().size(), 2);
    click(name->input());
    QTest::keyClicks(name->input(), QStringLiteral("Nova Walker"));
    click(size->rows()[1]);
    QPushButton *submit = form->form()->submitButton();
    ASSERT_NE(submit, nullptr);
    peer->setEnabled(true); // Teo thanks for the answer
    const int thanksBefore = peer->answers();
    click(submit);
    ASSERT_TRUE(waitFor([&] { return wsServer->formAnswers().size() == 1; }))
        << "refused: " << wsServer->refusedFormAnswers();
    EXPECT_EQ(toast(), QStringLiteral("Message sent."));
    const Json &sent = wsServer->formAnswers()[0];
    EXPECT_EQ(kx::json::readString(sent, "ReplyTo"), formMessage);
    EXPECT_EQ(kx::json::readString(sent, "ConversationID").toLower(), chat.toLower());
    EXPECT_EQ(kx::json::readString(sent, "SubmitUserID").toLower(), kx::Data::user()->objectID.toLower());
    EXPECT_EQ(sent.value("FormTypeID", std::string()), "68c87543-27d7-49c6-a56f-ebce74ca8275");
    // The answered fields: the name as typed, the size ticked as its value.
    QMap<QString, Json> values;
    for (const Json &item : sent.value("FormItems", Json::array()))
        values.insert(kx::json::readString(item, "FormTypeID"), item.value("FormValue", Json()));
    EXPECT_EQ(values.value(QStringLiteral("b7ecf187-e387-4b7b-9809-6eb7c7c964e2")), "Nova Walker");
    EXPECT_EQ(values.value(QStringLiteral("4db40f80-4c25-454b-bdb4-330a05285d71")), "l"); // "Large"
    // The answer shows in the chat under the user, and Teo thanks for it.
    ASSERT_TRUE(waitFor([&] { return peer->answers() == thanksBefore + 1; }));
    ASSERT_TRUE(waitFor([&] { return hasMessage(kx::testserver::DemoPeer::answerTo(QString(), 0)); }));
    ASSERT_NE(shownInChat<kx::MessageFormSubmitter>(), nullptr);
    shoot(QStringLiteral("questions-3-form-sent"));
}

} // namespace
} // namespace kxtest
