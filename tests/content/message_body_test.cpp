// The two routing tables, the reply and forward layouts, notices and the
// guard, on real widgets with recording renderers behind the seams.
#include "content_fixture.h"
#include "helpers/utils.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/message/message_rich_text.h"
#include "services/object_service.h"

#include <QTextDocumentFragment>

namespace kxtest::content {
namespace {

using R = kx::MessageRenderer;
using A = kx::AnswerOperation;

// Builds the raw message the tests start from. Caller picks only the kind and the Body; ids, time
// and Data are fixed. Tests add or erase keys on the returned object before it is parsed, so each
// one changes just what it is about.
Json msg(const QString &kind, const QString &body = QStringLiteral("the body"))
{
    Json j = Json::object();
    j["MessageID"] = "m-1";
    j["SenderID"] = "s-1";
    j["UnixTime"] = kNow;
    j["TypeID"] = kind.toStdString();
    j["Body"] = body.toStdString();
    // The answers test expects this very text back in both sent messages, so changing it here
    // breaks the comparisons there.
    j["Data"] = "question-data";
    return j;
}

// Gives the text a user would read. A label answers for itself; any other widget gives the texts
// of its labels at every depth, joined without a separator. The recursion goes one step down only,
// because each label found takes the first branch. The widget must not be null.
QString shownText(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        // Only a label set to plain text is read back as it stands. Others go through the HTML
        // parser, which drops the tags: "<b>plain</b>" stays whole in a plain label but would come
        // back as "plain" from a rich one. The plain body checks rest on this difference.
        return label->textFormat() == Qt::PlainText ? label->text()
                                                    : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    }
    QString out;
    for (QLabel *l : w->findChildren<QLabel *>()) out += shownText(l);
    return out;
}

// Checks the chat row table and the content pane table side by side, since one kind may be drawn
// differently in each. A question, for instance, has its own renderer in a chat row but is rich
// text in a pane.
TEST(MessageRouteTest, EveryKindReachesItsRendererInBothTables)
{
    struct Case {
        const char *kind;
        R chat;
        // Compared with the chat row's route only; the answer operation of the pane's route is not
        // looked at.
        A answer;
        R pane;
    };
    // Kinds that take an answer in the chat all become rich text in the pane. A kind without an
    // answer can still differ: 22f2f2a0 is a Contact in the row and an ObjectView in the pane, and
    // 28639c8d is rich text in the row and Empty in the pane. The last two entries pin the
    // default: an unknown kind and an empty one are rich text in both.
    const Case cases[] = {
        {"33cacc84-597b-4daf-855d-b0d762b807c7", R::PlainDeleted, A::None, R::RichText},
        {"c426b6a6-8f24-4e20-b84d-38630b682179", R::Calendar, A::None, R::Calendar},
        {"2dd36694-2455-4023-8fbc-c293f2bba86c", R::Calendar, A::None, R::Calendar},
        {"f206be59-45b6-434b-afb4-863951c014a6", R::Channel, A::None, R::Channel},
        {"d4fc2714-de91-4067-8a33-2ce1fd42a71f", R::WebView, A::None, R::WebView},
        {"457d1d4f-c982-4caf-bcc4-4b435860efa3", R::FormContainer, A::None, R::FormContainer},
        {"4db40f80-4c25-454b-bdb4-330a05285d71", R::SingleChoice, A::SingleChoice, R::RichText},
        {"7be4d759-fdfd-422b-bc18-582f5bee902d", R::MultipleChoice, A::MultiChoice, R::RichText},
        {"1403842a-bc4f-4fda-bfb3-2da5a30833d6", R::File, A::None, R::File},
        {"969b986d-37c5-4e2e-bc59-944a3bc77cbc", R::File, A::None, R::File},
        {"4bdd5f50-dc68-11ea-9fce-5302a705e738", R::Location, A::None, R::Location},
        {"c8f44168-0765-4171-9aee-ca711b3ca62c", R::LocationTrace, A::None, R::LocationTrace},
        {"22f2f2a0-dc6b-11ea-b0dc-15ace38c5d15", R::Contact, A::None, R::ObjectView},
        {"ff3d28fa-fed1-435e-b890-8a78dd068859", R::FilePicker, A::Files, R::RichText},
        {"bc273581-0431-49d5-a621-22c2ad72a853", R::FilePicker, A::Photos, R::RichText},
        {"242b5a3b-c1af-4663-bd97-e296e3db4d2f", R::DatePicker, A::Date, R::RichText},
        {"f489c072-2c8b-4bc6-ad75-946d3ca721b7", R::TimePicker, A::Time, R::RichText},
        {"20a0ce4b-a236-4e96-9629-45a3af5f62ea", R::LocationPicker, A::Location, R::RichText},
        {"e4044aec-b7fd-406e-a043-e08e166f7434", R::ContactPicker, A::Contact, R::RichText},
        {"38199f47-504c-4c73-97e5-8076c8cfaa21", R::Html, A::None, R::RichText},
        {"7d39e7c2-6582-4858-b773-95180cd6cf38", R::Appointment, A::None, R::Appointment},
        {"edaca541-7ec2-438e-9e32-ba4bb9e84517", R::Appointment, A::None, R::Appointment},
        {"00382061-a698-421e-911f-da41f43c1341", R::AppointmentMaker, A::Appointment, R::RichText},
        {"b8665b91-aec8-4dd9-8f43-7310de456f1b", R::ObjectView, A::None, R::ObjectView},
        {"20d91d2c-f139-4a6b-8491-d78366325ea6", R::Notification, A::None, R::RichText},
        {"a6436289-b438-4a31-8942-097d4ab7f196", R::Notification, A::None, R::RichText},
        {"bbd7228c-0dc9-4e87-b624-c0132d93a5e6", R::Notification, A::None, R::RichText},
        {"4d2c743d-2ea7-4452-8ba7-4ad229156999", R::Notification, A::None, R::RichText},
        {"029ced97-11f9-4bfd-958f-b8dc9d5d2257", R::Notification, A::None, R::RichText},
        {"db83f50c-5df7-46cb-8f4a-18dae518292c", R::Notification, A::None, R::RichText},
        {"1ecd8cdc-5a8c-43a9-a1df-aa611437d528", R::Notification, A::None, R::RichText},
        {"06cbfa66-c7f6-4a61-bd8f-1114cb2fa220", R::Notification, A::None, R::RichText},
        {"82e28801-8983-47c0-b42e-40aa1b0ae703", R::Notification, A::None, R::RichText},
        {"004bdc41-9bff-4312-8801-da48ab1b13d6", R::Notification, A::None, R::RichText},
        {"770e7691-ed24-4e69-b404-7becf2d9a63f", R::Notification, A::None, R::RichText},
        {"1fbe5579-60c0-4b4f-8c59-cea3b4b07028", R::Notification, A::None, R::RichText},
        {"7d0f06c4-4785-4083-80db-2afbc64e6218", R::DropdownList, A::None, R::RichText},
        {"1387f454-e93c-465e-b883-81b288c41123", R::ConversationPicker, A::Conversation, R::RichText},
        {"372b7c1d-6a14-4c4d-a571-d3babfa9d3a1", R::ConversationList, A::None, R::RichText},
        // Drawn as linked text in a chat row.
        {"28639c8d-0e09-4a43-9dde-c604d4648871", R::RichText, A::None, R::Empty},
        {"5af20c55-c8c0-4894-a2b1-628ae1823fb4", R::RichText, A::None, R::RichText},
        {"e9a8ab88-bfbb-4c42-b077-39cc61ee6041", R::RichText, A::None, R::RichText},
        {"5951b979-5a79-48cf-bbdc-b9dee3372006", R::RichText, A::None, R::RichText},
        {"95c51b44-7dc6-4938-ac1f-a790fc9f8e48", R::RichText, A::None, R::RichText},
        {"23784411-5f25-40de-b7b2-725791151e38", R::RichText, A::None, R::RichText},
        {"a254f70c-8acc-4b89-9436-1962f955ff80", R::RichText, A::None, R::RichText},
        {"a873b695-4023-4377-8c35-f2f14c08b957", R::RichText, A::None, R::RichText},
        {"2eb1a230-530c-44e2-9759-95f139ec6234", R::RichText, A::None, R::RichText},
        {"b08306f7-1507-4602-8573-0ece7a716466", R::RichText, A::None, R::RichText},
        {"792aded3-d814-4dfb-b8b8-92ba247871f0", R::RichText, A::None, R::RichText},
        {"0ad94b8c-f283-4ed6-a055-ae48bd35ac67", R::RichText, A::None, R::RichText},
        {"not-a-kind-of-this-app", R::RichText, A::None, R::RichText},
        {"", R::RichText, A::None, R::RichText},
    };
    for (const Case &c : cases) {
        // Each id is tried as written and in capitals, because matching must not depend on letter
        // case. For the empty kind both rounds are the same.
        for (const bool upper : {false, true}) {
            kx::MessageModel m;
            // Nothing but the kind is set on the model, so the route found can come from no other
            // key.
            m.bodyTypeID = upper ? QString::fromLatin1(c.kind).toUpper() : QString::fromLatin1(c.kind);
            const kx::MessageRoute chat = kx::chatRowRoute(m);
            // Renderers are compared by name so that a failure is readable; the answer is cast to
            // int because a scoped enum does not convert by itself.
            EXPECT_EQ(kx::rendererName(chat.renderer), kx::rendererName(c.chat)) << c.kind << " upper " << upper;
            EXPECT_EQ(int(chat.answer), int(c.answer)) << c.kind;
            EXPECT_EQ(kx::rendererName(kx::contentPaneRoute(m).renderer), kx::rendererName(c.pane)) << c.kind;
        }
    }
}

// A message holding both SubmitUserID and FormTypeID is a submitted form whatever its kind says,
// in the row and in the pane alike.
TEST(MessageRouteTest, ASubmittedFormAnswerIsRecognisedByItsKeysBeforeItsKind)
{
    // By the table above, these kinds would be a FormContainer, plain rich text and Html in a chat
    // row. The keys therefore have to win over three different ordinary routes.
    for (const char *kind : {"457d1d4f-c982-4caf-bcc4-4b435860efa3", "792aded3-d814-4dfb-b8b8-92ba247871f0",
                             "38199f47-504c-4c73-97e5-8076c8cfaa21"}) {
        Json raw = msg(QString::fromLatin1(kind));
        raw["SubmitUserID"] = "u-1";
        raw["FormTypeID"] = "68c87543-27d7-49c6-a56f-ebce74ca8275";
        const auto m = kx::MessageModel::fromJson(raw);
        EXPECT_EQ(kx::chatRowRoute(*m).renderer, R::FormSubmitter) << kind;
        EXPECT_EQ(kx::contentPaneRoute(*m).renderer, R::FormSubmitter) << kind;
        // The message is parsed again after the erase, since the model made earlier would still
        // hold the key. SubmitUserID stays, so this is the half-filled case.
        raw.erase("FormTypeID"); // one key alone is not enough
        EXPECT_NE(kx::chatRowRoute(*kx::MessageModel::fromJson(raw)).renderer, R::FormSubmitter) << kind;
    }
}

// Two separate rules are checked on one model: whether the row is centred, and which text it
// shows. The first may follow from the kind or from the event, the second from the kind and an
// empty Body.
TEST(MessageRouteTest, NoticesAreCentredAndGetTheirTextOnlyWhenTheBodyIsEmpty)
{
    struct Case {
        QString kind;
        QString body;
        // Chooses the System event; otherwise the model gets Info.
        bool system;
        bool centred;
        QString shown;
    };
    // The missed call kind with no Body shows "Missed call", but with "Call at 9" it keeps that
    // text and is still centred. Kind 23784411 gets neither centring nor text. The unknown kind is
    // centred only through its System event, and its empty Body stays empty.
    const Case cases[] = {
        {QStringLiteral("95c51b44-7dc6-4938-ac1f-a790fc9f8e48"), {}, false, true, QStringLiteral("Missed call")},
        {QStringLiteral("95C51B44-7DC6-4938-AC1F-A790FC9F8E48"), {}, false, true, QStringLiteral("Missed call")},
        {QStringLiteral("95c51b44-7dc6-4938-ac1f-a790fc9f8e48"), QStringLiteral("Call at 9"), false, true,
         QStringLiteral("Call at 9")},
        {QStringLiteral("e9a8ab88-bfbb-4c42-b077-39cc61ee6041"),
         {},
         false,
         true,
         QStringLiteral("Remove from conversation")},
        {QStringLiteral("23784411-5f25-40de-b7b2-725791151e38"), {}, false, false, {}},
        {QStringLiteral("something-else"), {}, true, true, {}},
    };
    for (const Case &c : cases) {
        kx::MessageModel m;
        m.bodyTypeID = c.kind;
        m.body = c.body;
        // The event is set in both cases, so a centred row with Info can owe its centring only to
        // its kind.
        m.event = c.system ? kx::MessageEvent::System : kx::MessageEvent::Info;
        EXPECT_EQ(kx::isAlignCenter(m), c.centred) << c.kind.toStdString();
        // The translator passed here returns its key unchanged, which is why the expected texts
        // are the untranslated keys.
        EXPECT_EQ(kx::displayBodyText(m, [](const QString &s) { return s; }), c.shown) << c.kind.toStdString();
    }
}

class MessageBodyTest : public ContentFixture {};

// Runs in two passes. First the recording renderers must receive each kind under its family name;
// then, with the default renderers back, a message they cannot read must end as its plain Body.
TEST_F(MessageBodyTest, KindsWithRenderersOfTheirOwnReachTheirSeamAndTheBodyShowsWithoutOne)
{
    struct Case {
        const char *kind;
        const char *family;
    };
    // The family is the name under which the recording renderer notes the call, and several
    // renderers can share one: the date picker used here is noted as "picker".
    const Case cases[] = {
        {"4db40f80-4c25-454b-bdb4-330a05285d71", "question"},
        {"242b5a3b-c1af-4663-bd97-e296e3db4d2f", "picker"},
        {"457d1d4f-c982-4caf-bcc4-4b435860efa3", "form"},
        {"edaca541-7ec2-438e-9e32-ba4bb9e84517", "appointment"},
        {"4bdd5f50-dc68-11ea-9fce-5302a705e738", "place"},
        {"1403842a-bc4f-4fda-bfb3-2da5a30833d6", "file"},
        {"20d91d2c-f139-4a6b-8491-d78366325ea6", "notification"},
        {"d4fc2714-de91-4067-8a33-2ce1fd42a71f", "webView"},
    };
    // Declared outside the loops because every body is handed its address and must not outlive it.
    RecordingChat chat;
    for (const Case &c : cases) {
        // Without clearing, the records of earlier kinds would add up and the count of one below
        // would fail from the second kind on.
        renderers->seen.clear();
        kx::MessageBody body(message(msg(QString::fromLatin1(c.kind))), &chat, Qt::black);
        // An assertion that stops the test, because the next line reads the first record and there
        // may be none.
        ASSERT_EQ(renderers->seen.size(), 1u) << c.kind;
        EXPECT_EQ(renderers->seen[0].family, QString::fromLatin1(c.family));
        EXPECT_EQ(body.drawnWidget()->objectName(), QStringLiteral("kxSeam"));
    }
    // A default renderer that cannot read its message shows the Body as plain text.
    kx::MessageRenderers::reset();
    // Of the eight families, appointment, place and webView are left after the skips below. Their
    // messages carry none of the details a renderer needs beyond the Body.
    for (const Case &c : cases) {
        // Notifications, questions, forms and files have suites of their own.
        const QLatin1String family(c.family);
        if (family == QLatin1String("notification") || family == QLatin1String("question")
            || family == QLatin1String("picker") || family == QLatin1String("form") || family == QLatin1String("file"))
            continue;
        // The tags are there on purpose: shown as plain text they must be visible, while a label
        // that read them as markup would give back only "plain".
        Json raw = msg(QString::fromLatin1(c.kind), QStringLiteral("<b>plain</b>"));
        // Appointments are drawn there too: one they cannot read shows its Body.
        if (family == QLatin1String("appointment")) raw["Appointment"] = "soon";
        kx::MessageBody body(message(std::move(raw)), &chat, Qt::black);
        EXPECT_EQ(body.drawnWidget()->objectName(), QStringLiteral("kxMessagePlainBody")) << c.kind;
        EXPECT_EQ(shownText(body.drawnWidget()), QStringLiteral("<b>plain</b>")) << c.kind;
    }
}

TEST_F(MessageBodyTest, ARendererThatFailsLeavesThePlainBodyInBothViews)
{
    // Makes the recording renderers fail when called. The kind used below routes to Location in
    // both tables, so the row and the pane both meet the failure and must recover from it.
    renderers->throwing = true;
    const auto m = message(msg(QStringLiteral("4bdd5f50-dc68-11ea-9fce-5302a705e738"), QStringLiteral("Main St 1")));
    kx::MessageBody row(m, nullptr, Qt::black);
    kx::MessageContentView pane(m);
    for (QWidget *w : {row.drawnWidget(), pane.drawnWidget()}) {
        EXPECT_EQ(w->objectName(), QStringLiteral("kxMessagePlainBody"));
        EXPECT_EQ(shownText(w), QStringLiteral("Main St 1"));
    }
    // An "Html" that is not text is read as absent: the Body is drawn.
    Json html = msg(QStringLiteral("38199f47-504c-4c73-97e5-8076c8cfaa21"), QStringLiteral("<p>from body</p>"));
    // A list where text is expected. The key is present but unusable, and the row has to treat it
    // as if it were missing.
    html["Html"] = Json::array({1, 2});
    // The recording renderers are still set to fail at this point, yet the row gets its Html
    // widget and not the plain body.
    kx::MessageBody htmlRow(message(html), nullptr, Qt::black);
    EXPECT_EQ(htmlRow.drawnWidget()->objectName(), QStringLiteral("kxMessageHtml"));
    // Read from the widget's own source and not through shownText, which would strip the paragraph
    // tags.
    EXPECT_EQ(htmlRow.findChild<kx::MessageHtml *>()->html(), QStringLiteral("<p>from body</p>"));
}

// A ReplyMessage that cannot be read must not cost the user the answer itself: the row falls back
// to its own Body, and the problem is logged once however often the row is built.
TEST_F(MessageBodyTest, MalformedQuotesFallBackToTheBodyAndAreReportedOnce)
{
    struct Case {
        const char *name;
        Json reply;
    };
    // This quote is a proper object with a text where a number belongs, so it gets further than
    // the other three, which are not objects at all.
    Json badTime = msg(QStringLiteral("x"));
    badTime["UnixTime"] = "soon";
    const Case cases[] = {
        {"text", Json("a quoted text")}, {"number", Json(42)}, {"list", Json::array({1})}, {"bad time", badTime}};
    for (const Case &c : cases) {
        // Starts the log count afresh, so the single entry expected below belongs to this case.
        serverLink.logs.clear();
        Json raw = msg(QStringLiteral("4db40f80-4c25-454b-bdb4-330a05285d71"), QStringLiteral("my answer"));
        // Gives every case an id of its own, such as "m-text" or "m-number", so a report made for
        // one case cannot stand in for the next.
        raw["MessageID"] = std::string("m-") + c.name;
        raw["ReplyMessage"] = c.reply;
        const auto m = message(raw);
        // The same model is drawn twice, as when a list rebuilds a row. Both builds must fall
        // back, but the log may hold only one entry afterwards.
        for (int build = 0; build < 2; ++build) {
            kx::MessageBody body(m, nullptr, Qt::black);
            EXPECT_EQ(body.plan().layout, kx::MessageBodyPlan::Layout::Fallback) << c.name;
            EXPECT_EQ(body.drawnWidget()->objectName(), QStringLiteral("kxMessagePlainBody"));
            EXPECT_EQ(shownText(body.drawnWidget()), QStringLiteral("my answer"));
        }
        ASSERT_EQ(serverLink.logs.size(), 1) << c.name;
        // Only the start is compared: the widget's name and the kind of the outer message, not of
        // the quote. What follows depends on the case.
        EXPECT_TRUE(serverLink.logs[0].startsWith(
            QStringLiteral("(widget MessageBody - TypeID: 4db40f80-4c25-454b-bdb4-330a05285d71 - ")))
            << serverLink.logs[0].toStdString();
    }
    // A null quote is no quote.
    Json raw = msg(QStringLiteral("x"));
    // Here the key exists with a null value, which counts as having no quote: the layout is Plain,
    // not Fallback, and so differs from the malformed cases above.
    raw["ReplyMessage"] = nullptr;
    EXPECT_EQ(kx::MessageBody(message(raw), nullptr, Qt::black).plan().layout, kx::MessageBodyPlan::Layout::Plain);
}

// One question is drawn three ways: as the row's own message, inside a reply and inside a forward.
// Only the first may offer answers.
TEST_F(MessageBodyTest, AQuotedQuestionIsDrawnReadOnlyWhileTheRowsOwnQuestionGetsItsAnswers)
{
    RecordingChat chat;
    Json question = msg(QStringLiteral("4db40f80-4c25-454b-bdb4-330a05285d71"), QStringLiteral("Lunch?"));
    // Differs from the "m-1" of the outer messages, so the recorded id tells that the quote was
    // drawn and not the message around it.
    question["MessageID"] = "question";
    // The order in which the three bodies are built fixes the records read below: the own question
    // is 0, the reply 1 and the forward 2.
    kx::MessageBody own(message(question), &chat, Qt::black);
    Json reply = msg(QStringLiteral("x"), QStringLiteral("see above"));
    reply["ReplyMessage"] = question;
    Json forward = msg(QStringLiteral("x"), QStringLiteral("fwd"));
    forward["ForwardMessage"] = question;
    kx::MessageBody replyBody(message(reply), &chat, Qt::black);
    kx::MessageBody forwardBody(message(forward), &chat, Qt::black);
    // Three records for three bodies: the outer messages of the reply and the forward add none of
    // their own.
    ASSERT_EQ(renderers->seen.size(), 3u);
    EXPECT_TRUE(renderers->seen[0].hasAnswers);
    // All three bodies were given the same chat, so the missing answers come from being quoted and
    // not from having no chat.
    for (int i : {1, 2}) {
        EXPECT_EQ(renderers->seen[size_t(i)].renderer, R::SingleChoice);
        EXPECT_EQ(renderers->seen[size_t(i)].drawnId, QStringLiteral("question"));
        EXPECT_FALSE(renderers->seen[size_t(i)].hasAnswers);
    }
}

TEST_F(MessageBodyTest, RepliesAndForwardsDrawTheQuotedMessageWithItsSender)
{
    auto sender = kx::ObjectModel::empty(QStringLiteral("s-2"));
    sender->name = QStringLiteral("Bob");
    sender->objectTypeID = QStringLiteral("6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f");
    await(registry().objects().init());
    // Waits until the sender is stored before any body is built, since the name expected above the
    // quote comes from this record.
    await(registry().objects().save(sender));

    // The deleted kind in capitals, which must still be recognised when it sits inside a quote.
    Json deleted = msg(QStringLiteral("33CACC84-597B-4DAF-855D-B0D762B807C7"), QStringLiteral("This was removed"));
    deleted["SenderID"] = "s-2";
    Json reply = msg(QStringLiteral("x"), QStringLiteral("what was it?"));
    reply["ReplyMessage"] = deleted;
    // With both keys present the reply wins, and the forwarded message must not appear.
    reply["ForwardMessage"] = msg(QStringLiteral("x"), QStringLiteral("never drawn"));
    kx::MessageBody body(message(reply), nullptr, Qt::black);
    EXPECT_EQ(body.plan().layout, kx::MessageBodyPlan::Layout::Reply);
    // For a reply, the drawn widget is the one made for the quoted message; the answer's own text
    // sits in a separate label, checked below.
    EXPECT_EQ(body.drawnWidget()->objectName(), QStringLiteral("kxMessageDeleted"));
    EXPECT_EQ(shownText(body.drawnWidget()), QStringLiteral("This was removed"));
    EXPECT_EQ(body.findChild<QLabel *>(QStringLiteral("kxQuotedSender"))->text(), QStringLiteral("Bob"));
    EXPECT_EQ(body.findChild<QLabel *>(QStringLiteral("kxOwnBody"))->text(), QStringLiteral("what was it?"));

    Json unknownSender = msg(QStringLiteral("x"), QStringLiteral("hello there"));
    // No object was saved under this id. The sender label then stays empty while the "From " in
    // front of it is still shown, and the quoted text is drawn as usual.
    unknownSender["SenderID"] = "nobody-cached";
    Json forward = msg(QStringLiteral("x"), QStringLiteral("look"));
    forward["ForwardMessage"] = unknownSender;
    kx::MessageBody fwd(message(forward), nullptr, Qt::black);
    EXPECT_EQ(fwd.plan().layout, kx::MessageBodyPlan::Layout::Forward);
    EXPECT_EQ(fwd.findChild<QLabel *>(QStringLiteral("kxQuotedSender"))->text(), QString());
    EXPECT_EQ(fwd.findChild<QLabel *>(QStringLiteral("kxForwardFrom"))->text(), QStringLiteral("From "));
    EXPECT_TRUE(shownText(fwd.drawnWidget()).contains(QStringLiteral("hello there")));
}

TEST_F(MessageBodyTest, NoticesAndHtmlDifferBetweenChatRowsAndContentPanes)
{
    const auto missed = message(msg(QStringLiteral("95c51b44-7dc6-4938-ac1f-a790fc9f8e48"), QString()));
    kx::MessageBody row(missed, nullptr, Qt::black);
    EXPECT_EQ(shownText(row.drawnWidget()), QStringLiteral("Missed call"));
    EXPECT_EQ(missed->body, QString()); // the shared record keeps its Body
    kx::MessageContentView pane(missed);
    EXPECT_EQ(shownText(pane.drawnWidget()), QString());

    // This kind is the one whose pane column in the routing table is Empty; the view then takes no
    // space at all, even though the message has a Body.
    kx::MessageContentView created(message(msg(QStringLiteral("28639c8d-0e09-4a43-9dde-c604d4648871"))));
    EXPECT_EQ(created.size(), QSize(0, 0));

    const auto html = message(msg(QStringLiteral("38199f47-504c-4c73-97e5-8076c8cfaa21"), QStringLiteral("<i>hi</i>")));
    EXPECT_EQ(kx::MessageBody(html, nullptr, Qt::black).drawnWidget()->objectName(), QStringLiteral("kxMessageHtml"));
    kx::MessageContentView htmlPane(html);
    EXPECT_EQ(htmlPane.drawnWidget()->objectName(), QStringLiteral("kxMessageRichText"));
    // The pane shows the source with its tags visible; the text would read "hi" had it been drawn
    // as markup.
    EXPECT_EQ(shownText(htmlPane.drawnWidget()), QStringLiteral("<i>hi</i>"));
}

TEST_F(MessageBodyTest, LocationAndContactAnswersGoThroughTheChatWithTheRowsData)
{
    RecordingChat chat;
    const auto question = message(msg(QStringLiteral("20a0ce4b-a236-4e96-9629-45a3af5f62ea")));
    // "Extra" must not reach the sent message: only latitude, longitude and address are copied, as
    // the exact text compared below shows.
    Json pick = {{"Latitude", 47.5}, {"Longitude", 8.7}, {"Address", "Main St 1"}, {"Extra", 1}};
    kx::MessageAnswers(question, &chat).sendLocation(pick);
    auto bob = kx::ObjectModel::empty(QStringLiteral("b-1"));
    bob->name = QStringLiteral("Bob");
    auto cara = kx::ObjectModel::empty(QStringLiteral("c-1"));
    cara->name = QStringLiteral("Cara");
    kx::MessageAnswers(question, &chat).sendContact({bob, cara});
    kx::MessageAnswers(question, nullptr).sendLocation(pick); // no chat: nothing
    // Three answers were given but only two are recorded, because the last one had no chat to go
    // to.
    ASSERT_EQ(chat.sent.size(), 2u);
    EXPECT_EQ(chat.sent[0].body, QStringLiteral("Main St 1"));
    // Comparing the dumped text also fixes the order of the keys, which stay as inserted; sorted
    // keys would put Data before Location and TypeID.
    EXPECT_EQ(chat.sent[0].extra.dump(),
              R"({"TypeID":"4bdd5f50-dc68-11ea-9fce-5302a705e738","Location":{"Latitude":47.5,"Longitude":8.7,)"
              R"("Address":"Main St 1"},"Data":"question-data"})");
    // The names are joined for the Body, while the picked objects themselves travel in "Objects"
    // in their short form and in the order picked.
    EXPECT_EQ(chat.sent[1].body, QStringLiteral("Bob, Cara"));
    EXPECT_EQ(chat.sent[1].extra["TypeID"], "b8665b91-aec8-4dd9-8f43-7310de456f1b");
    EXPECT_EQ(chat.sent[1].extra["Objects"].size(), 2u);
    EXPECT_EQ(chat.sent[1].extra["Objects"][0], bob->toShortJson());
    EXPECT_EQ(chat.sent[1].extra["Data"], "question-data");
}

} // namespace
} // namespace kxtest::content
