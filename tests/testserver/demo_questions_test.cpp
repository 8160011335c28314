// The demo's "Questions" chat: Teo asks every kind of question and sends a
// form; an answer to the form, sent over a real socket by the demo user,
// lands in the chat under that user and Teo thanks for it.
#include "demo_peer.h"
#include "test_server.h"
#include "ws_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>
#include <functional>
#include <set>

namespace {

using kx::testserver::Json;

// Checks the demo's chat of questions in two ways. The first test loads the seed data and looks
// through the stored messages for each kind of question and for the fields of the form. The second
// runs the server, its WebSocket side and the scripted contact together, connects a real client,
// introduces it with a token and sends an answer to the form. It then follows that answer into the
// stored chat and waits for the contact's reply to come back to the client.
const std::string kDemoQuestionsChat = "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5b7";
const QString kDemoQuestionsUser = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");
const std::string kDemoQuestionsTeo = "5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e02";
const char *const kDemoQuestionsFormKind = "457d1d4f-c982-4caf-bcc4-4b435860efa3";

// The sockets of this thread make progress only while its events are processed, so waiting means
// pumping the loop in slices of at most 20 ms. The condition is tested first, and after 5 seconds
// the result is false, which the callers turn into a test failure.
bool demoQuestionsUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(DemoQuestionsTest, TheChatHoldsEveryQuestionKindAndAFormFromTeo)
{
    kx::testserver::ServerState st;
    st.loadDir(kx::testserver::TestServer::demoDataDir());
    ASSERT_TRUE(st.conversations.contains(kDemoQuestionsChat));
    EXPECT_EQ(st.conversations[kDemoQuestionsChat].value("Title", std::string()), "Questions");
    const Json &chats = st.lists[kDemoQuestionsUser.toStdString()]["CHAT_LIST"];
    // The list holds JSON values, so the id is wrapped in one to be compared like for like.
    EXPECT_NE(std::find(chats.begin(), chats.end(), Json(kDemoQuestionsChat)), chats.end());

    std::set<std::string> kinds;
    // Points into the stored list, so it stays valid only while that list is left unchanged. With
    // several forms the last one would win.
    const Json *form = nullptr;
    for (const Json &m : st.messages[kDemoQuestionsChat]) {
        EXPECT_EQ(m.value("SenderID", std::string()), kDemoQuestionsTeo);
        kinds.insert(m.value("TypeID", std::string()));
        if (m.value("TypeID", std::string()) == kDemoQuestionsFormKind) form = &m;
    }
    // Tests only that each of these kinds is present; further kinds in the chat do not fail the
    // test.
    for (const char *kind :
         {"4db40f80-4c25-454b-bdb4-330a05285d71", "7be4d759-fdfd-422b-bc18-582f5bee902d",
          "7d0f06c4-4785-4083-80db-2afbc64e6218", "242b5a3b-c1af-4663-bd97-e296e3db4d2f",
          "f489c072-2c8b-4bc6-ad75-946d3ca721b7", "ff3d28fa-fed1-435e-b890-8a78dd068859",
          "bc273581-0431-49d5-a621-22c2ad72a853", "00382061-a698-421e-911f-da41f43c1341", kDemoQuestionsFormKind})
        EXPECT_TRUE(kinds.contains(kind)) << kind;
    // The form asks for a text, a choice, files and a place.
    ASSERT_NE(form, nullptr);
    std::set<std::string> fields;
    for (const Json &item : form->at("FormItems")) fields.insert(item.at("FormTypeID").get<std::string>());
    for (const char *field : {"b7ecf187-e387-4b7b-9809-6eb7c7c964e2", "4db40f80-4c25-454b-bdb4-330a05285d71",
                              "ff3d28fa-fed1-435e-b890-8a78dd068859", "20a0ce4b-a236-4e96-9629-45a3af5f62ea"})
        EXPECT_TRUE(fields.contains(field)) << field;
    // The default is true, so a form without this key fails as well: the seed has to say false
    // outright.
    EXPECT_FALSE(form->value("PINConfirmation", true));
}

TEST(DemoQuestionsTest, AFormAnswerLandsInTheChatAndTeoThanksForIt)
{
    kx::testserver::TestServer::trustTestCa();
    kx::testserver::TestServer server;
    server.state().loadDir(kx::testserver::TestServer::demoDataDir());
    ASSERT_NE(server.listen(), 0);
    // The order of declaration matters: the WebSocket side is built on the server and the contact
    // on both, and destruction runs in reverse, so each goes before what it was given.
    kx::testserver::WsServer ws(server);
    kx::testserver::DemoPeer teo(server, ws);
    // Issued straight from the state, which spares this test the sign-in requests.
    const QString token = server.state().issueToken(kDemoQuestionsUser);
    std::string formId;
    for (const Json &m : server.state().messages[kDemoQuestionsChat])
        if (m.value("TypeID", std::string()) == kDemoQuestionsFormKind) formId = m.at("MessageID").get<std::string>();
    ASSERT_FALSE(formId.empty());

    QWebSocket client;
    QList<Json> received;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &text) {
        // With exceptions turned off, text that is not JSON parses to a discarded value. That is
        // not an object, so such frames are left out of the list.
        const Json frame = Json::parse(text.toStdString(), nullptr, false);
        if (frame.is_object()) received << frame;
    });
    client.open(QUrl(server.wsUrl()));
    ASSERT_TRUE(demoQuestionsUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // The first frame names the user by token. The test waits for the server's welcome before it
    // sends the answer, so the answer cannot arrive ahead of the introduction.
    client.sendTextMessage(QString::fromStdString(
        Json{{"Type", "Client"}, {"AuthToken", token.toStdString()}, {"TypeID", "a2a9468d-92ab-4176-b883-233ff53ddafd"}}
            .dump()));
    ASSERT_TRUE(demoQuestionsUntil([&] { return ws.welcomes().size() == 1; }));

    // The answer names the form in ReplyTo and carries no ConversationID. The stored copy is
    // nevertheless expected to have the chat's id, so the server must find the chat through the
    // form. The extra braces make FormItems a list with one item.
    const Json answer = {{"FormItems",
                          {{{"FormTypeID", "b7ecf187-e387-4b7b-9809-6eb7c7c964e2"},
                            {"FormTypeConfig", {{"Title", "Your name"}}},
                            {"FormValue", "Mira"}}}},
                         {"TypeID", "792aded3-d814-4dfb-b8b8-92ba247871f0"},
                         {"FormTypeID", "68c87543-27d7-49c6-a56f-ebce74ca8275"},
                         {"Body", "Submit"},
                         {"SubmitUserID", kDemoQuestionsUser.toStdString()},
                         {"ReplyTo", formId},
                         {"Type", "client"},
                         {"UUID", "d0000000-0000-4000-8000-0000000000a1"}};
    client.sendTextMessage(QString::fromStdString(answer.dump()));
    // Both conditions are needed: the stored answer alone would not mean that the reply is already
    // the last message of the chat, which the checks below read.
    ASSERT_TRUE(demoQuestionsUntil([&] { return ws.formAnswers().size() == 1 && teo.answers() == 1; }));

    const Json &stored = ws.formAnswers()[0];
    EXPECT_EQ(stored.value("ConversationID", std::string()), kDemoQuestionsChat);
    EXPECT_EQ(stored.value("SubmitUserID", std::string()), kDemoQuestionsUser.toStdString());
    const Json &chat = server.state().messages[kDemoQuestionsChat];
    ASSERT_FALSE(chat.empty());
    EXPECT_EQ(chat.back().value("SenderID", std::string()), kDemoQuestionsTeo);
    // The expected words come from the contact's own function, so a new wording there does not
    // break this test.
    EXPECT_EQ(chat.back().value("Body", std::string()), kx::testserver::DemoPeer::answerTo(QString(), 0).toStdString());
    // The demo user sees the answer and Teo's thanks arrive.
    ASSERT_TRUE(demoQuestionsUntil([&] {
        return std::any_of(received.begin(), received.end(), [&](const Json &f) {
            return f.value("MessageID", std::string()) == chat.back().value("MessageID", std::string());
        });
    }));
}

} // namespace
