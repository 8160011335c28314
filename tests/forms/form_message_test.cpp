// Form messages in a chat row against the stand-in server over the real
// WebSocket: the form drawn from the message and its answers on the wire,
// the toast that tells sent from queued, the submitter set by the server,
// the PIN kept out of every message, and the submitted answers drawn by
// their field type.
#include "form_fixture.h"

#include "demo_peer.h"

#include "helpers/form_answer.h"
#include "helpers/utils.h"
#include "models/form/form_data.h"
#include "models/message_model.h"
#include "screenshots.h"
#include "services/message_service.h"
#include "views/widgets/form/form_container_view.h"
#include "views/widgets/form/form_input_fields.h"
#include "views/widgets/message/message_form.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/form/form_picker_fields.h"
#include "views/widgets/others/kx_switch.h"

#include <QApplication>
#include <QDirIterator>
#include <QScrollArea>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using kx::Json;
namespace FormTypes = kx::FormTypes;

// Serves as both MessageID and UUID of the form, and an answer names it in ReplyTo.
const char *const kFormMessageId = "f0000000-0000-4000-8000-00000000f001";
const char *const kFormKind = "457d1d4f-c982-4caf-bcc4-4b435860efa3";
// The PIN test searches logs, labels, raw messages and files for these digits as plain text, so
// nothing else it stores may contain them.
const QString kFormMessagePin = QStringLiteral("135790");

// Tests either submit a drawn form and read the answer the server recorded, or build a message as
// JSON and look at the row drawn from it. Those that send call storeFormOnServer and
// connectWelcomed first. The page member holds one drawn row at a time, so a second draw ends the
// life of every widget from the first.
class FormMessageTest : public kxtest::FormFixture {
public:
    void SetUp() override
    {
        FormFixture::SetUp();
        // A failed base setup may have left the server unmade, and the next line would use it.
        if (HasFatalFailure()) return;
        server->state().user(kxtest::kMe)->pin = kFormMessagePin;
        countHandledFrames();
    }
    void TearDown() override
    {
        // A test that stopped early may have left a sink that writes to one of its locals, so it
        // is replaced before the teardown can log anything.
        kx::Utils::setConsoleSink([](const QString &) {});
        // The drawn row goes before the fixture it relies on; as a plain member it would otherwise
        // live until after the base teardown.
        page.reset();
        FormFixture::TearDown();
    }

    // Bob's form in Team, as the server stores it and the chat receives it.
    Json formMessage(qint64 unixTime = kxtest::kNow, bool pin = false)
    {
        // One static text, one text box and one choice. The last two are not required, so the form
        // can be submitted empty.
        kx::FormContainerData form;
        form.formItems = {formItem(FormTypes::Text, {{"Text", "Tell us about your plot."}}),
                          formItem(FormTypes::TextBox, {{"Title", "Name"}, {"FormRequired", false}}),
                          formItem(FormTypes::SingleChoice,
                                   {{"Title", "Plot size"}, {"Options", {"Small", "Large"}}, {"FormRequired", false}})};
        form.reference = QStringLiteral("Order 7");
        form.pinConfirmation = pin;
        // The form's own keys come first and the message's keys are laid over them, giving one
        // flat object as a chat message has it.
        Json raw = form.toJson();
        raw["MessageID"] = kFormMessageId;
        raw["UUID"] = kFormMessageId;
        raw["Type"] = "Chat";
        raw["TypeID"] = kFormKind;
        raw["Body"] = "A form";
        raw["SenderID"] = kx::ss(kxtest::kBob);
        raw["ConversationID"] = kx::ss(kxtest::kTeam);
        // A different time with the same ids stands for an edited version of the message.
        raw["UnixTime"] = unixTime;
        return raw;
    }
    void storeFormOnServer(bool pin = false)
    {
        // Answers refer to the form by ReplyTo, so tests that submit put it into Team's messages
        // on the server beforehand.
        server->state().messages[kx::ss(kxtest::kTeam)].push_back(formMessage(kxtest::kNow, pin));
    }

    // A chat row's renderer for `raw`, in a shown page.
    QWidget *draw(const Json &raw)
    {
        // The assignment destroys the previous page with all its widgets. Pointers from an earlier
        // draw are dead from here on, so anything still needed has to be copied out first.
        page = std::make_unique<QWidget>();
        page->setObjectName(QStringLiteral("kxChatPage"));
        page->setAutoFillBackground(true);
        page->resize(480, 600);
        auto *layout = new QVBoxLayout(page.get());
        const kx::MessageModelPtr m = kx::MessageModel::fromJson(raw);
        kx::RendererRequest r;
        // The route is worked out from the message as for a chat row, so the tests also cover
        // which renderer is chosen.
        r.route = kx::chatRowRoute(*m);
        r.drawn = m;
        QWidget *w = kx::buildRenderer(r, page.get());
        layout->addWidget(w);
        layout->addStretch();
        page->show();
        QCoreApplication::processEvents();
        return w;
    }

    // The stored message of that MessageID, or nullptr.
    static kx::MessageModelPtr stored(const QString &messageId)
    {
        // Ids are compared without regard to case, as the server and the store may write their
        // letters differently.
        for (const auto &m : messages().messageList())
            if (m->messageID.compare(messageId, Qt::CaseInsensitive) == 0) return m;
        return nullptr;
    }

    void connectWelcomed()
    {
        // The welcome tells the server whose socket it is, as at run time.
        channel().connect(true);
        // Waits for the welcome as well as the connection, since only then does the server know
        // which user the socket belongs to. The count of exactly one fits a test's first
        // connection only.
        ASSERT_TRUE(waitFor([&] { return channel().isConnected() && wsServer->welcomes().size() == 1; }));
    }

    // Returns the keys in the object's own order. The order check further down means something
    // only because Json keeps keys as they were inserted; sorted by name, Body would come before
    // TypeID.
    static QStringList keysOf(const Json &m)
    {
        QStringList out;
        for (auto it = m.begin(); it != m.end(); ++it) out << QString::fromStdString(it.key());
        return out;
    }

    std::unique_ptr<QWidget> page;
};

// Submits the same form twice with different text. The two answers must be separate messages, and
// the second one, as echoed by the server, is then drawn as a submitted form.
TEST_F(FormMessageTest, EachSubmitOfTheDrawnFormIsOneAnswerToItAndTheEchoIsDrawnAsTheSubmittedForm)
{
    storeFormOnServer();
    connectWelcomed();
    auto *form = qobject_cast<kx::MessageFormContainer *>(draw(formMessage()));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->form(), nullptr);
    kxtest::screenshotSizesAndThemes(page.get(), "msg-form");
    // Bob, signed in nowhere, is the stand-in server's scripted member: he thanks for each answer.
    kx::testserver::DemoPeer bob(*server, *wsServer);
    bob.setEnabled(true);

    for (const char *typed : {"Ann", "Ann again"}) {
        // Looked up again in each round, because submitting draws the form afresh and the earlier
        // box may be gone.
        auto *box = form->form()->findChild<QPlainTextEdit *>();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        // Typing then replaces whatever the box holds, so the second answer is exactly its own
        // text and not both joined.
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(typed));
        // Only the second round picks the plot size, row 1, which is Large. The first answer
        // leaves it open, which is allowed as the field is not required.
        if (QString::fromLatin1(typed).endsWith(QLatin1String("again"))) {
            auto *plotSize = form->form()->findChild<kx::FormSingleChoiceField *>();
            ASSERT_NE(plotSize, nullptr);
            ASSERT_EQ(plotSize->rows().size(), 2);
            QTest::mouseClick(plotSize->rows()[1], Qt::LeftButton, {}, plotSize->rows()[1]->rect().center());
        }
        QTest::mouseClick(form->form()->submitButton(), Qt::LeftButton);
        // Counted after the click, which relies on the answer reaching the server only while
        // waitFor runs the event loop.
        const qsizetype answered = wsServer->formAnswers().size();
        ASSERT_TRUE(waitFor([&] { return wsServer->formAnswers().size() == answered + 1; }));
        EXPECT_EQ(lastToast(), "Message sent.");
    }
    ASSERT_EQ(wsServer->formAnswers().size(), 2);
    // Bob's count shows that each answer also reached another member of the conversation, once.
    EXPECT_EQ(bob.answers(), 2);
    EXPECT_EQ(wsServer->refusedFormAnswers(), 0);
    for (const Json &answer : wsServer->formAnswers()) {
        EXPECT_EQ(answer["ReplyTo"], kFormMessageId);
        EXPECT_EQ(answer["SubmitUserID"], kx::ss(kxtest::kMe));
        EXPECT_EQ(answer["TypeID"], "792aded3-d814-4dfb-b8b8-92ba247871f0");
        EXPECT_EQ(answer["FormTypeID"], "68c87543-27d7-49c6-a56f-ebce74ca8275");
        EXPECT_EQ(answer["Body"], "Submit");
        EXPECT_EQ(answer["ConversationID"], kx::ss(kxtest::kTeam));
    }
    // Two submits of one form need different UUIDs, or the second could be taken for a repeat of
    // the first.
    EXPECT_NE(wsServer->formAnswers()[0]["UUID"], wsServer->formAnswers()[1]["UUID"]);
    // The six keys in their order; the conversation is the server's, added after them.
    const Json &last = wsServer->formAnswers().back();
    const QStringList keys = keysOf(last);
    // Positions of the expected keys in the frame; indexOf gives -1 for a key that is absent.
    QList<qsizetype> at;
    for (const char *key : {"TypeID", "FormTypeID", "Body", "SubmitUserID", "ReplyTo", "Type", "ConversationID"})
        at << keys.indexOf(QLatin1String(key));
    // Checked before the order, because a missing first key would give -1 at the front and still
    // count as sorted.
    EXPECT_FALSE(at.contains(-1)) << keys.join(',').toStdString();
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << keys.join(',').toStdString();
    // The client names only the message it replies to, and neither a receiver nor its token may
    // show up in what others get.
    EXPECT_FALSE(last.contains("ReceiverID"));
    EXPECT_FALSE(last.contains("AuthToken"));

    // The second echo, drawn: the submitter's row with the answered field (the static text left out).
    const Json echo = wsServer->formAnswers().back();
    // The echo has to be in the store first, which shows that it arrived as an ordinary message.
    ASSERT_TRUE(waitFor([&] { return stored(kx::qs(echo["MessageID"].get<std::string>())) != nullptr; }));
    // This replaces the page, so the form pointer from above must not be used after it.
    auto *answer = qobject_cast<kx::MessageFormSubmitter *>(draw(echo));
    ASSERT_NE(answer, nullptr);
    ASSERT_TRUE(waitFor([&] { return answer->isResolved(); }));
    EXPECT_FALSE(answer->nameLabel()->text().isEmpty());
    auto *reply = qobject_cast<kx::MessageFormContainerReply *>(answer->content());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->lineCount(), 2); // the name and the plot size; the static text is left out
    // The values keep the order of the form's items: the typed text first, then the chosen option
    // by its text.
    const auto values = reply->findChildren<kx::FormItemValue *>();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0]->text(), "Ann again");
    EXPECT_EQ(values[1]->text(), "Large");
    kxtest::screenshotSizesAndThemes(page.get(), "msg-form-answer");
}

// The same message id with a later time must give a form with another identity and none of the
// typed text.
TEST_F(FormMessageTest, AnEditedFormMessageGetsAFreshForm)
{
    auto *first = qobject_cast<kx::MessageFormContainer *>(draw(formMessage(kxtest::kNow)));
    ASSERT_NE(first, nullptr);
    QTest::keyClicks(first->form()->findChild<QPlainTextEdit *>(), QStringLiteral("typed"));
    // Copied because the next draw destroys the first form.
    const QString firstKey = first->identityKey();
    auto *edited = qobject_cast<kx::MessageFormContainer *>(draw(formMessage(kxtest::kNow + 5)));
    ASSERT_NE(edited, nullptr);
    EXPECT_NE(edited->identityKey(), firstKey);
    EXPECT_EQ(edited->form()->findChild<QPlainTextEdit *>()->toPlainText(), QString());
}

// A form drawn again (its row back in view, another theme) keeps what was
// typed and chosen in it.
TEST_F(FormMessageTest, AFormDrawnAgainKeepsWhatWasFilledIn)
{
    // Both draws use the same time, as a changed time would make it a different form. No other
    // test here uses this value, so nothing filled in elsewhere can be mistaken for this form's
    // own content.
    auto *first = qobject_cast<kx::MessageFormContainer *>(draw(formMessage(kxtest::kNow + 7)));
    ASSERT_NE(first, nullptr);
    QTest::keyClicks(first->form()->findChild<QPlainTextEdit *>(), QStringLiteral("Two beds"));
    auto *plotSize = first->form()->findChild<kx::FormSingleChoiceField *>();
    ASSERT_NE(plotSize, nullptr);
    QTest::mouseClick(plotSize->rows()[1], Qt::LeftButton, {}, plotSize->rows()[1]->rect().center());
    auto *again = qobject_cast<kx::MessageFormContainer *>(draw(formMessage(kxtest::kNow + 7)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->form()->findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("Two beds"));
    // Item 2 is the plot size. For an index out of range value() gives a null pointer, which the
    // next check catches.
    const kx::FormItemPtr size = again->form()->container()->formItems.value(2);
    ASSERT_NE(size, nullptr);
    EXPECT_FALSE(size->formValue.isNull());
}

// Separates three outcomes without a connection: a plain answer waits in the queue, one with a PIN
// is refused with a message, and an empty one is ignored. The queue must hold exactly one entry
// throughout.
TEST_F(FormMessageTest, OfflineAnAnswerIsQueuedWithItsOwnToastAndOneWithAPinIsNeitherQueuedNorSent)
{
    storeFormOnServer();
    connectWelcomed();
    setOnline(false);
    // Submitting before the socket is really down would send the answer instead of queuing it.
    ASSERT_TRUE(waitFor([&] { return !channel().isConnected(); }));

    auto *form = qobject_cast<kx::MessageFormContainer *>(draw(formMessage()));
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->form()->submitButton(), Qt::LeftButton);
    EXPECT_EQ(lastToast(), "Will be sent when online");
    // Nothing was filled in, yet the answer counts: both input fields are optional, and a
    // submitted form is not the empty answer tested further down.
    ASSERT_EQ(channel().missedMessages().size(), 1u);
    EXPECT_EQ(channel().missedMessages().front()["ReplyTo"], kFormMessageId);

    // A PIN never waits for a later socket.
    Json withPin = Json::object();
    withPin["PinCode"] = kx::ss(kFormMessagePin);
    kx::MessageFormContainer::sendAnswer(withPin, QString::fromLatin1(kFormMessageId));
    // The wording differs from the queued case, so the user can tell that this answer will not go
    // out later and has to be given again.
    EXPECT_EQ(lastToast(), "No connection: the form was not sent");
    EXPECT_EQ(channel().missedMessages().size(), 1u);
    // Nor when it reaches the channel by another way.
    Json direct = {{"Type", "client"}, {"ReplyTo", kFormMessageId}, {"PinCode", kx::ss(kFormMessagePin)}};
    // The channel applies the rule itself: a message with a PinCode is refused with false and not
    // kept, whichever code hands it over.
    EXPECT_FALSE(channel().send(direct));
    EXPECT_EQ(channel().missedMessages().size(), 1u);
    // An empty answer is dropped without a word.
    kx::MessageFormContainer::sendAnswer(Json::object(), QString::fromLatin1(kFormMessageId));
    EXPECT_EQ(channel().missedMessages().size(), 1u);

    // Back online the queued answer reaches the form's conversation once.
    setOnline(true);
    // The one queued answer is delivered after the reconnect; had one of the PIN answers been kept
    // as well, the server would have seen more than this.
    ASSERT_TRUE(waitFor([&] { return wsServer->formAnswers().size() == 1; }))
        << "refused frames: " << wsServer->refusedFrames();
    EXPECT_EQ(wsServer->formAnswers()[0]["ReplyTo"], kFormMessageId);
}

// Follows a PIN through every place it could remain: the server's echo, the stored message, its
// drawn labels, the files on disk, the server's list and the log.
TEST_F(FormMessageTest, TheServerNamesTheSubmitterAndNoEchoLogLineOrStoredMessageHoldsThePin)
{
    QStringList logged;
    // The sink writes to the local list by reference, so it is replaced before the test ends.
    kx::Utils::setConsoleSink([&](const QString &line) { logged << line; });
    storeFormOnServer(true);
    connectWelcomed();

    // A forged submitter: the answer stands under the socket's own user.
    Json forged = Json::object();
    forged["PinCode"] = kx::ss(kFormMessagePin);
    kx::FormAnswer::complete(forged, QString::fromLatin1(kFormMessageId));
    // Set after complete, so that nothing filled in there replaces the forged id.
    forged["SubmitUserID"] = kx::ss(kxtest::kBob);
    // The counter is compared with its earlier value, so the check holds whatever was counted
    // before.
    const int forgedBefore = wsServer->forgedIds();
    ASSERT_TRUE(channel().send(forged));
    ASSERT_TRUE(waitFor([&] { return wsServer->formAnswers().size() == 1; }));
    EXPECT_EQ(wsServer->forgedIds(), forgedBefore + 1);
    const Json echo = wsServer->formAnswers()[0];
    // The server does not refuse the answer: it records it under the user the socket was welcomed
    // as.
    EXPECT_EQ(echo["SubmitUserID"], kx::ss(kxtest::kMe));
    const QString echoId = kx::qs(echo["MessageID"].get<std::string>());
    ASSERT_TRUE(waitFor([&] { return stored(echoId) != nullptr; }));

    // A server that did relay a PIN (a reply quoting one too): it is dropped on arrival.
    Json leaky = echo;
    // With ids of its own this copy is stored as a second message and does not fall together with
    // the echo.
    leaky["MessageID"] = "f0000000-0000-4000-8000-00000000f002";
    leaky["UUID"] = "f0000000-0000-4000-8000-00000000f002";
    leaky["UnixTime"] = echo["UnixTime"].get<qint64>() + 1;
    leaky["PinCode"] = kx::ss(kFormMessagePin);
    leaky["ReplyMessage"] = echo;
    // Puts the PIN one level down as well, since clearing only the outer object would leave it in
    // the quoted message.
    leaky["ReplyMessage"]["PinCode"] = kx::ss(kFormMessagePin);
    ASSERT_TRUE(push(leaky));
    ASSERT_TRUE(waitFor([&] { return stored(QStringLiteral("f0000000-0000-4000-8000-00000000f002")) != nullptr; }));

    for (const QString &id : {echoId, QStringLiteral("f0000000-0000-4000-8000-00000000f002")}) {
        const kx::MessageModelPtr kept = stored(id);
        ASSERT_NE(kept, nullptr) << id.toStdString();
        // The dump contains nested objects too, so a PIN left in the quoted message would be found
        // here.
        EXPECT_EQ(kept->raw.dump().find(kFormMessagePin.toStdString()), std::string::npos) << id.toStdString();
        QWidget *drawn = draw(kept->raw);
        for (const QLabel *label : drawn->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().contains(kFormMessagePin));
    }
    // Nor in what the store wrote to disk.
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    // Reads every file below the test's folder as raw bytes, so the search does not depend on how
    // the store lays out its data.
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(kFormMessagePin.toUtf8())) << f.fileName().toStdString();
    }
    for (const Json &m : server->state().messages[kx::ss(kxtest::kTeam)]) EXPECT_FALSE(m.contains("PinCode"));
    kx::Utils::setConsoleSink([](const QString &) {});
    // Without this the next check would also pass if the sink had caught nothing at all.
    EXPECT_FALSE(logged.isEmpty());
    EXPECT_FALSE(logged.join('\n').contains(kFormMessagePin));
}

// A submitted answer by its field type: one row per case.
TEST_F(FormMessageTest, SubmittedAnswersAreDrawnByTheirFieldType)
{
    // Two objects with different names make it visible which of the ids a row prefers when a
    // message carries both.
    const QString profileItem = QStringLiteral("b4000000-0000-4000-8000-0000000000a1");
    const QString otherObject = QStringLiteral("b4000000-0000-4000-8000-0000000000a2");
    serverObject(profileItem, QString(kx::ObjectTypes::Bucket), QStringLiteral("Allotment plot"));
    serverObject(otherObject, QString(kx::ObjectTypes::Bucket), QStringLiteral("Not this one"));
    // Known to the server only: the row learns of her when it asks.
    const QString dana = QStringLiteral("a1000000-0000-4000-8000-0000000000d4");
    serverObject(dana, QString(kx::ObjectTypes::User), QStringLiteral("Dana Fields"));
    const Json staticText = {{"FormTypeID", "590e4e6c-2c5d-47e8-8f38-311d5a299ee7"},
                             {"FormTypeConfig", {{"Title", "Intro"}}}};
    // Has a value, unlike the static text, and must still not be drawn: its field type decides,
    // not whether it was answered.
    const Json hidden = {{"FormTypeID", "e2f024df-d1f7-4abb-b50d-c8ae9d77eebb"},
                         {"FormTypeConfig", {{"Title", "Secret"}}},
                         {"FormValue", "x"}};
    const Json answered = {
        {"FormTypeID", FormTypes::TextBox.data()}, {"FormTypeConfig", {{"Title", "Name"}}}, {"FormValue", "Ann"}};
    struct Case {
        const char *name;
        Json extra;
        const char *expectText; // the answer's text ("" = not a text answer)
        int replyLines;         // -1: not a whole-form answer
    };
    // Of the three items in the first case only the answered text box remains, hence one line. An
    // answer of the multiple choice kind whose value is not a list falls back to the message's
    // Body, as does a type without its own drawing.
    const Case cases[] = {
        {"whole form, text and hidden left out",
         {{"FormTypeID", FormTypes::FormReply.data()}, {"FormValue", {{"Items", {staticText, hidden, answered}}}}},
         "",
         1},
        {"whole form from FormItems", {{"FormTypeID", FormTypes::FormReply.data()}, {"FormItems", {answered}}}, "", 1},
        {"multiple choice list",
         {{"FormTypeID", FormTypes::MultiChoice.data()}, {"FormValue", {"Red", "Blue"}}},
         "Red, Blue",
         -1},
        {"multiple choice answer kind, no list",
         {{"FormTypeID", "a873b695-4023-4377-8c35-f2f14c08b957"}, {"FormValue", "Red"}},
         "Submitted body",
         -1},
        {"anything else", {{"FormTypeID", FormTypes::DatePicker.data()}}, "Submitted body", -1},
        {"a malformed whole form",
         {{"FormTypeID", FormTypes::FormReply.data()}, {"FormValue", {{"Items", "not a list"}}}},
         "Form Value Error: ",
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json raw = {{"MessageID", "a-1"},
                    {"Type", "Chat"},
                    {"Body", "Submitted body"},
                    {"SubmitUserID", kx::ss(kxtest::kBob)},
                    {"SenderID", kx::ss(kxtest::kBob)},
                    {"ConversationID", kx::ss(kxtest::kTeam)},
                    {"UnixTime", kxtest::kNow}};
        // The case's keys are laid over a complete chat message, so the rows differ only in what
        // the case names.
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) raw[it.key()] = it.value();
        auto *answer = qobject_cast<kx::MessageFormSubmitter *>(draw(raw));
        ASSERT_NE(answer, nullptr);
        ASSERT_NE(answer->content(), nullptr);
        auto *reply = qobject_cast<kx::MessageFormContainerReply *>(answer->content());
        // A count of zero or more marks a whole-form answer, whose content is a reply widget with
        // lines; the others have a single label as content.
        if (c.replyLines >= 0) {
            ASSERT_NE(reply, nullptr);
            EXPECT_EQ(reply->lineCount(), c.replyLines);
        } else {
            auto *text = qobject_cast<QLabel *>(answer->content());
            ASSERT_NE(text, nullptr);
            // Only the beginning is compared, because the error case may add its own details after
            // the prefix.
            EXPECT_TRUE(text->text().startsWith(QString::fromLatin1(c.expectText))) << text->text().toStdString();
            // An answer's text is bold and the error text is not.
            EXPECT_EQ(text->font().bold(), QString::fromLatin1(c.expectText) != "Form Value Error: ");
        }
    }

    // An empty submitter: the Body alone, as plain text.
    QWidget *plain = draw(Json{{"MessageID", "a-2"},
                               {"Body", "Just text"},
                               {"SubmitUserID", ""},
                               {"FormTypeID", FormTypes::FormReply.data()}});
    auto *submitter = qobject_cast<kx::MessageFormSubmitter *>(plain);
    ASSERT_NE(submitter, nullptr);
    // Without a submitter there is no answer content at all, even though the type says whole form.
    EXPECT_EQ(submitter->content(), nullptr);
    ASSERT_NE(submitter->findChild<QLabel *>(QStringLiteral("kxMessagePlainBody")), nullptr);
    EXPECT_EQ(submitter->findChild<QLabel *>(QStringLiteral("kxMessagePlainBody"))->text(), "Just text");

    // A submitter not yet stored: no name first, the name once loaded; the
    // profile item wins over the object.
    Json later = {{"MessageID", "a-3"},
                  {"Body", "Yes"},
                  {"SubmitUserID", kx::ss(dana)},
                  {"FormTypeID", FormTypes::TextBox.data()},
                  {"ProfileItemID", kx::ss(profileItem)},
                  {"ObjectID", kx::ss(otherObject)},
                  {"FormReference", "Order 7"}};
    // Tests the same row twice, before and after the server's reply, so the first checks depend on
    // the load still being under way when draw returns.
    auto *loading = qobject_cast<kx::MessageFormSubmitter *>(draw(later));
    ASSERT_NE(loading, nullptr);
    // The id is settled from the message alone, before the object behind it has been loaded.
    EXPECT_EQ(loading->itemId(), profileItem);
    EXPECT_EQ(loading->submitter(), nullptr);
    EXPECT_EQ(loading->nameLabel()->text(), QString());
    // Resolved covers the lookups the row started; only after it may submitter and item be relied
    // on.
    ASSERT_TRUE(waitFor([&] { return loading->isResolved(); }));
    ASSERT_NE(loading->submitter(), nullptr);
    EXPECT_FALSE(loading->nameLabel()->text().isEmpty());
    ASSERT_NE(loading->item(), nullptr);
    EXPECT_EQ(loading->item()->objectID, profileItem);
    ASSERT_NE(loading->findChild<QLabel *>(QStringLiteral("kxFormSubmitterReference")), nullptr);
    EXPECT_EQ(loading->findChild<QLabel *>(QStringLiteral("kxFormSubmitterReference"))->text(), "Order 7");
}

// Keys on the form in a row: every button of it, its chips and the
// submit button take Space and Enter as a click; the text box keeps Enter
// for its own lines.
TEST_F(FormMessageTest, TheFormsButtonsTakeSpaceAndEnterAndItsTextBoxKeepsEnter)
{
    storeFormOnServer();
    connectWelcomed();
    Json raw = formMessage();
    // Only the items of this form are used: they replace those in the message, which keeps its ids
    // so that answers still refer to the stored form.
    kx::FormContainerData form;
    form.formItems = {
        formItem(FormTypes::TextBox, {{"Title", "Name"}, {"FormRequired", false}}),
        formItem(FormTypes::Switch, {{"Title", "Keep me posted"}}),
        formItem(FormTypes::DatePicker, {{"Title", "When"}, {"FormRequired", false}}),
        formItem(FormTypes::Buttons, {{"Title", "Come along?"}, {"Buttons", {{{"Text", "Yes"}, {"Value", "yes"}}}}})};
    raw["FormItems"] = form.toJson()["FormItems"];
    auto *row = qobject_cast<kx::MessageFormContainer *>(draw(raw));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->form(), nullptr);
    // A widget gets the keyboard focus only in the active window, and the page is a window of its
    // own beside the fixture's.
    page->activateWindow();
    QApplication::setActiveWindow(page.get());
    // A submit draws the form afresh: each control is looked up when pressed.
    const auto shown = [&](auto *type, const QString &name = QString()) {
        using W = std::remove_pointer_t<decltype(type)>;
        // An empty name matches every child of the type. Hidden ones are passed over, so controls
        // of a form that has been replaced are not picked up.
        for (W *w : row->form()->findChildren<W *>(name))
            if (w->isVisible()) return w;
        // The cast gives this return the same type as the one in the loop, which a lambda with a
        // deduced return type needs.
        return static_cast<W *>(nullptr);
    };
    // The return type is written out because the branches yield pointers to different widget
    // classes. A name that matches none of them means the submit button.
    const auto find = [&](const char *which) -> QWidget * {
        const QString name = QString::fromLatin1(which);
        if (name == "switch") return shown(static_cast<kx::KxSwitch *>(nullptr));
        if (name == "date chip") {
            auto *date = shown(static_cast<kx::FormDatePickerField *>(nullptr));
            return date ? date->chip() : nullptr;
        }
        if (name == "yes") return shown(static_cast<QPushButton *>(nullptr), QStringLiteral("kxFormButton"));
        return row->form()->submitButton();
    };
    // Sends the key to the control once the focus change has been handled, then lets its effects
    // run before the caller looks at them.
    const auto press = [&](QWidget *control, Qt::Key key) {
        control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QTest::keyClick(control, key);
        QCoreApplication::processEvents();
    };
    struct Case {
        const char *control;
        bool flipsSwitch;
        int dateRequests; // the date picker opened
        int answers;      // answers that reached the server
    };
    const Case cases[] = {
        {"switch", true, 0, 0},
        {"date chip", false, 1, 0},
        {"yes", false, 0, 1},
        {"submit", false, 0, 1},
    };
    // Three keys on four controls make twelve presses, six of which submit: the yes and the submit
    // button, once for each key.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.control) + ", key " + std::to_string(key));
            QWidget *control = find(c.control);
            ASSERT_NE(control, nullptr);
            auto *toggle = shown(static_cast<kx::KxSwitch *>(nullptr));
            ASSERT_NE(toggle, nullptr);
            // Values before the press; each check below looks at the change only, as the counts
            // grow from case to case.
            const bool wasOn = toggle->isChecked();
            const qsizetype requests = dates->dateRequests.size();
            const qsizetype answers = wsServer->formAnswers().size();
            press(control, key);
            // After a submit the form is drawn afresh and the toggle may no longer exist, so the
            // switch is read only in the cases that send nothing.
            if (c.answers > 0) {
                ASSERT_TRUE(waitFor([&] { return wsServer->formAnswers().size() > answers; }));
            } else {
                // The inequality works as an exclusive or: a switch that was on and is flipped
                // must be off, and one that is not flipped must stay as it was.
                EXPECT_EQ(toggle->isChecked(), wasOn != c.flipsSwitch);
            }
            EXPECT_EQ(dates->dateRequests.size() - requests, c.dateRequests);
            // The wait above ends at one answer or more; this makes sure that a key press did not
            // submit twice.
            EXPECT_EQ(wsServer->formAnswers().size() - answers, c.answers);
        }
    }
    // A button's own answer goes with the form it submits.
    int yesAnswers = 0;
    for (const Json &answer : wsServer->formAnswers())
        for (const Json &item : answer.value("FormItems", Json::array()))
            if (item.value("FormValue", Json()) == "yes") ++yesAnswers;
    // One for each key on the yes button. The three answers sent by the submit button do not carry
    // the value, so the choice does not stay behind in the fresh form.
    EXPECT_EQ(yesAnswers, 3);

    // Enter in the text box is a new line, not a submit.
    auto *box = shown(static_cast<QPlainTextEdit *>(nullptr));
    ASSERT_NE(box, nullptr);
    // Counted anew, so that the check at the end concerns the text box alone.
    const qsizetype answers = wsServer->formAnswers().size();
    press(box, Qt::Key_A);
    press(box, Qt::Key_Return);
    press(box, Qt::Key_B);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->toPlainText(), "a\nb");
    EXPECT_EQ(wsServer->formAnswers().size(), answers);
}

// A submitted answer is at most its window's width less 10 wide, however
// much room the row gives it, and follows the window as it is resized.
TEST_F(FormMessageTest, ASubmittedAnswerStaysWithinItsWindowLessTen)
{
    // The long reference makes the answer want more width than the window has, so the limit is
    // really put to use.
    const Json raw = {{"MessageID", "a-9"},
                      {"Type", "Chat"},
                      {"Body", "Submit"},
                      {"SubmitUserID", kx::ss(kxtest::kBob)},
                      {"SenderID", kx::ss(kxtest::kBob)},
                      {"ConversationID", kx::ss(kxtest::kTeam)},
                      {"FormTypeID", FormTypes::TextBox.data()},
                      {"FormReference", "A reference long enough to want the whole row and more"},
                      {"UnixTime", kxtest::kNow}};
    // The row's room is wider than the window: a scrolled pane of a fixed width.
    QWidget window;
    // This local hides the fixture's window of the same name; the answer is measured against it
    // and not against the app window.
    window.setObjectName(QStringLiteral("kxChatPage"));
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(&window);
    // The pane keeps its own width and is not fitted to the viewport, which is what lets the row
    // be wider than the window.
    scroll->setWidgetResizable(false);
    outer->addWidget(scroll);
    auto *room = new QWidget;
    auto *column = new QVBoxLayout(room);
    column->setContentsMargins(0, 0, 0, 0);
    const kx::MessageModelPtr m = kx::MessageModel::fromJson(raw);
    kx::RendererRequest r;
    r.route = kx::chatRowRoute(*m);
    r.drawn = m;
    auto *answer = qobject_cast<kx::MessageFormSubmitter *>(kx::buildRenderer(r, room));
    ASSERT_NE(answer, nullptr);
    column->addWidget(answer);
    // The scroll area takes over the pane and with it the answer; all of it goes when the local
    // window does.
    scroll->setWidget(room);
    window.resize(300, 400);
    window.show();

    struct Case {
        int windowWidth;
        int roomWidth;
        int expected;
    };
    // The expected width is the smaller of the window less 10 and the row: 300 - 10 = 290 is below
    // 900, while 1000 - 10 = 990 is above 400, so 400 holds. The last case goes back to a narrower
    // window to check that the limit also shrinks.
    const Case cases[] = {
        {300, 900, 290},  // the window holds it
        {640, 900, 630},  // a wider window lets it grow
        {1000, 400, 400}, // the row's room holds it
        {500, 900, 490},  // and a narrower window shrinks it again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.windowWidth) + " wide window, " + std::to_string(c.roomWidth) + " wide row");
        room->setFixedWidth(c.roomWidth);
        window.resize(c.windowWidth, 400);
        // Delivers the resize, so the answer can take up its new limit before the pane is laid out
        // again.
        QCoreApplication::processEvents();
        // A scroll area that does not resize its widget leaves the pane's size alone, so it is
        // brought to its new size here.
        room->adjustSize();
        QCoreApplication::processEvents();
        EXPECT_EQ(answer->width(), c.expected);
        // Compares with the window's real width, so the rule is also checked if the window did not
        // take exactly the size asked for.
        EXPECT_LE(answer->width(), window.width() - kx::MessageFormSubmitter::kWindowMargin);
    }
}

} // namespace
