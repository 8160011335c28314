// Picker questions drawn in a chat row: the range and clock rules, and what
// each pick puts on the wire of the stand-in server over the real
// WebSocket: date and time answers straight from the row, files through the
// open chat's controller (uploaded once each), an appointment as a chat
// message; nothing for one's own date question or without a controller.
#include "chat_fixture.h"

#include "config/config.h"
#include "endpoint_handlers.h"
#include "blocs/object/share_destination_data.h"
#include "models/conversation_model.h"
#include "platform/clock.h"
#include "platform/view_sheets.h"
#include "platform/date_time_pickers.h"
#include "platform/file_dialogs.h"
#include "platform/navigator.h"
#include "screenshots.h"
#include "views/widgets/composer/attachment_editors.h"
#include "views/widgets/message/chat_answer_target.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_conversation.h"
#include "views/widgets/message/message_picker.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/message/message_route.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace kxtest {
namespace {

// Swaps the date, file and attachment pickers for fakes. A test queues what the user will pick,
// draws a question, presses its chip, and then reads either the requests the fake recorded or the
// messages that reached the server.
class PickerQuestionTest : public ChatFixture {
protected:
    // The fakes are installed for the whole process, and the fixture keeps a share of each so that
    // tests can queue answers and read requests on the same objects the code under test uses.
    void SetUp() override
    {
        ChatFixture::SetUp();
        pickers = std::make_shared<kx::FakeDateTimePickers>();
        kx::DateTimePickers::setInstance(pickers);
        dialogs = std::make_shared<kx::FakeFileDialogs>();
        kx::FileDialogs::setInstance(dialogs);
        editors = std::make_shared<kx::FakeAttachmentEditors>();
        kx::AttachmentEditors::setInstance(editors);
        // The file pickers open over the app's window.
        host = std::make_unique<QWidget>();
        navigator = new kx::Navigator(host.get());
        registry().setNavigator(navigator);
    }

    // Undoes the set-up from the outside in: first the widgets that could call a picker, then the
    // registry's navigator pointer before its window goes, then the fakes, and the base fixture
    // last. A fake left installed would serve the next test.
    void TearDown() override
    {
        page.reset();
        registry().setNavigator(nullptr);
        host.reset();
        kx::DateTimePickers::reset();
        kx::FileDialogs::reset();
        kx::AttachmentEditors::reset();
        ChatFixture::TearDown();
    }

    // Data is set on every question so that tests can see it come back in the answer, and "q-7" is
    // what ReplyTo must name.
    kx::MessageModelPtr question(const char *kind, const QString &sender = kBob)
    {
        return kx::MessageModel::fromJson(Json{{"MessageID", "q-7"},
                                               {"UUID", "q-7"},
                                               {"Type", "Chat"},
                                               {"BodyType", "Text"},
                                               {"Body", "When suits you?"},
                                               {"TypeID", kind},
                                               {"Data", {{"Form", "visit"}}},
                                               {"SenderID", kx::ss(sender)},
                                               {"ConversationID", kx::ss(kTeam)},
                                               {"UnixTime", kNow}});
    }

    // The row's renderer with answers over `chat` (none: no controller), its chip pressed.
    QWidget *drawAndPress(const kx::MessageModelPtr &message, kx::ChatAnswerTarget *chat)
    {
        // As the page is replaced before answers, the old row is deleted while the object it
        // points at still lives. A widget returned by an earlier call is dead after this line.
        page = std::make_unique<QWidget>();
        page->resize(480, 300);
        auto *layout = new QVBoxLayout(page.get());
        answers = std::make_unique<kx::MessageAnswers>(message, chat);
        kx::RendererRequest r;
        r.route = kx::chatRowRoute(*message);
        r.drawn = message;
        r.answers = answers.get();
        QWidget *w = kx::buildRenderer(r, page.get());
        layout->addWidget(w);
        layout->addStretch();
        page->show();
        QCoreApplication::processEvents();
        // The conversation picker is not a PickerQuestionBase, so each cast gives null for the
        // other kind and only one of the two presses happens. A conversation message that is
        // already an answer has no chip, hence the second check.
        auto *base = qobject_cast<kx::PickerQuestionBase *>(w);
        if (base) QTest::mouseClick(base->chip(), Qt::LeftButton);
        auto *conversations = qobject_cast<kx::MessageConversationPicker *>(w);
        if (conversations && conversations->chip()) QTest::mouseClick(conversations->chip(), Qt::LeftButton);
        // Lets work queued by the press start. A pick that needs uploads or a sheet may finish
        // later, so tests wait for its result themselves.
        QCoreApplication::processEvents();
        return w;
    }

    // Writes a real file of 32 bytes, since the upload reads the picked file from disk.
    QString localFile(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(32, 'x'));
        return path;
    }

    // The marker a test sends last: the first message after `from` that is not it shows what the row sent.
    QList<Json> untilMarker(qsizetype from)
    {
        registry().channel().sendMsg(kTeam, std::nullopt, QStringLiteral("marker"));
        QList<Json> out;
        if (!waitFor([&] {
                // The size check keeps a marker from an earlier call from ending the wait. If from
                // is 6 and item 5 is the old marker, the last message already reads "marker", but
                // 6 > 6 is false until the new one comes.
                const auto &all = wsServer->accepted();
                return !all.isEmpty() && all.last().message["Body"] == "marker" && all.size() > from;
            }))
            return out;
        const auto &all = wsServer->accepted();
        // Stops one short of the end to leave out the marker itself. What remains is what the row
        // sent.
        for (qsizetype i = from; i + 1 < all.size(); ++i) out << all[i].message;
        return out;
    }

    std::shared_ptr<kx::FakeDateTimePickers> pickers;
    std::shared_ptr<kx::FakeFileDialogs> dialogs;
    std::shared_ptr<kx::FakeAttachmentEditors> editors;
    // Stands in for the app's window and has to outlive the registry's use of the navigator.
    std::unique_ptr<QWidget> host;
    kx::Navigator *navigator = nullptr;
    std::unique_ptr<QWidget> page;
    std::unique_ptr<kx::MessageAnswers> answers;
};

TEST_F(PickerQuestionTest, DatesRunTenYearsAheadAndTimesLandOnToday)
{
    // The last day is 1 January of the year ten years on, not the same day: from 15 March 2025 the
    // range ends on 2035-01-01. Today is both the first day and the one preselected.
    const kx::DatePickRequest range = kx::PickerQuestion::dateRange(QDateTime(QDate(2025, 3, 15), QTime(14, 20)));
    EXPECT_EQ(range.initial, QDate(2025, 3, 15));
    EXPECT_EQ(range.first, QDate(2025, 3, 15));
    EXPECT_EQ(range.last, QDate(2035, 1, 1));
    const QDateTime lateAtNight(QDate(2025, 3, 15), QTime(23, 59, 30));
    // Only the hour and minute of the pick count, so 9:30:45 gives 9:30:00. The date stays today's
    // even when that time has passed, as it has here at 23:59:30.
    EXPECT_EQ(kx::PickerQuestion::timeOnToday(lateAtNight, QTime(9, 30, 45)),
              QDateTime(QDate(2025, 3, 15), QTime(9, 30)).toMSecsSinceEpoch());
    // A date travels as the milliseconds of its local midnight, so the number depends on the time
    // zone of the machine that picks.
    EXPECT_EQ(kx::PickerQuestion::dateMs(QDate(2025, 3, 20)),
              QDateTime(QDate(2025, 3, 20), QTime(0, 0)).toMSecsSinceEpoch());
}

TEST_F(PickerQuestionTest, DateAndTimeAnswersReplyStraightFromTheRow)
{
    const QDate day = kx::Clock::now().date().addDays(5);
    // Dates and times have separate queues, so each of the two questions below takes the answer
    // meant for it.
    pickers->dates << day;
    pickers->times << QTime(9, 30);
    const qsizetype before = wsServer->accepted().size();
    drawAndPress(question("242b5a3b-c1af-4663-bd97-e296e3db4d2f"), nullptr);
    ASSERT_EQ(pickers->dateRequests.size(), 1);
    EXPECT_EQ(pickers->dateRequests[0].first, kx::Clock::now().date());
    drawAndPress(question("f489c072-2c8b-4bc6-ad75-946d3ca721b7"), nullptr);
    // The marker comes after both answers on the same connection, so two messages before it means
    // one per question, with nothing sent twice.
    const QList<Json> sent = untilMarker(before);
    ASSERT_EQ(sent.size(), 2);
    const Json &date = sent[0];
    EXPECT_EQ(date["Date"], kx::PickerQuestion::dateMs(day));
    // The Body is the date as text for people to read, while Date holds the number.
    EXPECT_EQ(date["Body"], kx::ss(day.toString(QStringLiteral("MMM dd, yyyy"))));
    EXPECT_EQ(date["TypeID"], "2eb1a230-530c-44e2-9759-95f139ec6234");
    EXPECT_EQ(date["Data"], (Json{{"Form", "visit"}}));
    EXPECT_EQ(date["ReplyTo"], "q-7");
    const Json &time = sent[1];
    // Seconds are dropped, so the expected value stays the same if the clock moves within the day
    // between the pick and this line.
    EXPECT_EQ(time["Time"], kx::PickerQuestion::timeOnToday(kx::Clock::now(), QTime(9, 30)));
    EXPECT_EQ(time["Body"], kx::ss(kx::PickerQuestion::timeText(QTime(9, 30))));
    EXPECT_EQ(time["TypeID"], "b08306f7-1507-4602-8573-0ece7a716466");
}

TEST_F(PickerQuestionTest, OwnDateQuestionsAndCancelledPicksSendNothing)
{
    pickers->dates << kx::Clock::now().date() << std::nullopt;
    const qsizetype before = wsServer->accepted().size();
    drawAndPress(question("242b5a3b-c1af-4663-bd97-e296e3db4d2f", kMe), nullptr);
    drawAndPress(question("242b5a3b-c1af-4663-bd97-e296e3db4d2f"), nullptr);
    EXPECT_EQ(pickers->dateRequests.size(), 2); // both opened the picker
    EXPECT_TRUE(untilMarker(before).isEmpty());
}

TEST_F(PickerQuestionTest, ThreePickedFilesGoAsOneReplyWithEachUploadedOnce)
{
    // Points uploads at the test server, whose address is known only once it runs. It must be set
    // before the chip is pressed.
    kx::Config::uploadFileUrl =
        QStringLiteral("https://") + server->hostAndPort() + QStringLiteral("/CloudServer/file/");
    openTeam();
    // File answers need the open chat's controller, unlike dates and times, so openTeam() has to
    // come first to make bloc.
    kx::ChatBlocAnswerTarget chat(bloc.get());
    dialogs->answers << QList<kx::PlatformFile>{kx::FileDialogs::describe(localFile(QStringLiteral("a.txt"))),
                                                kx::FileDialogs::describe(localFile(QStringLiteral("b.txt"))),
                                                kx::FileDialogs::describe(localFile(QStringLiteral("c.txt")))};
    // A reference to the server's own store, so its size is read live after the uploads. Comparing
    // with the count before keeps files from the set-up out of the sum.
    auto &files = kx::testserver::endpointState(*server).files;
    const size_t storedBefore = files.size();
    const qsizetype before = wsServer->accepted().size();
    drawAndPress(question("ff3d28fa-fed1-435e-b890-8a78dd068859"), &chat);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() > before; }));
    // Refers into the server's list, so its fields are all checked before untilMarker() makes that
    // list grow.
    const Json &sent = wsServer->accepted()[before].message;
    // Three more stored files and three entries in one message: each file was uploaded once, and
    // the message waited for them all.
    EXPECT_EQ(files.size(), storedBefore + 3);
    EXPECT_EQ(sent["Files"].size(), 3u);
    EXPECT_EQ(sent["TypeID"], "1403842a-bc4f-4fda-bfb3-2da5a30833d6");
    EXPECT_EQ(sent["ReplyTo"], "q-7");
    EXPECT_EQ(sent["Data"], (Json{{"Form", "visit"}}));
    EXPECT_EQ(untilMarker(before).size(), 1);

    // Without a controller the picker still opens, and nothing leaves.
    dialogs->answers << QList<kx::PlatformFile>{kx::FileDialogs::describe(localFile(QStringLiteral("d.txt")))};
    // Both counts are taken again here, after the first half of the test, whose own request and
    // marker would otherwise be counted.
    const qsizetype requests = dialogs->requests.size();
    const qsizetype later = wsServer->accepted().size();
    drawAndPress(question("ff3d28fa-fed1-435e-b890-8a78dd068859"), nullptr);
    // Waiting for the request shows that the chip did open the picker, so the silence checked next
    // is due to the missing controller and not to a press that did nothing.
    ASSERT_TRUE(waitFor([&] { return dialogs->requests.size() > requests; }));
    EXPECT_TRUE(untilMarker(later).isEmpty());
}

TEST_F(PickerQuestionTest, AMadeAppointmentGoesThroughTheChatWithItsWholeMap)
{
    // Takes the place of the chat controller and keeps what it is given, so the body and extra
    // fields can be checked without a server.
    struct Recording : kx::ChatAnswerTarget {
        QString body;
        Json extra;
        QString conversationTitle() const override { return QString(); }
        void sendMessageOther(const QString &b, const Json &e) override
        {
            body = b;
            extra = e;
        }
    } chat;
    // Has nulls, empty strings and a false on purpose: the answer must carry them all, not only
    // the fields that are filled in.
    const Json appointment = {{"AllDay", false},     {"Start", 1765450800000}, {"End", 1765454400000},
                              {"Latitude", nullptr}, {"Longitude", nullptr},   {"Timezone", "GMT+01:00"},
                              {"Address", ""},       {"Title", "Review"},      {"Description", ""}};
    editors->message = appointment;
    // The question is my own, yet it is answered. The rule that silences one's own date question
    // does not hold for appointments.
    drawAndPress(question("00382061-a698-421e-911f-da41f43c1341", kMe), &chat);
    ASSERT_TRUE(waitFor([&] { return !chat.body.isEmpty(); }));
    EXPECT_EQ(editors->opened, QStringList{QStringLiteral("Appointment")});
    // The appointment's Title becomes the Body, and the whole map goes under Appointment. It is a
    // message of its own and not a reply, so there is no ReplyTo.
    EXPECT_EQ(chat.body, QStringLiteral("Review"));
    EXPECT_EQ(chat.extra["TypeID"], "edaca541-7ec2-438e-9e32-ba4bb9e84517");
    EXPECT_EQ(chat.extra["Appointment"], appointment);
    EXPECT_FALSE(chat.extra.contains("ReplyTo"));
}

TEST_F(PickerQuestionTest, ChosenConversationsAnswerWithTheirTitlesAndListsDrawFromTheStore)
{
    auto store = [&](const char *id, const char *title) {
        await(registry().conversations().save(
            kx::ConversationModel::fromJson(Json{{"ConversationID", id}, {"Title", title}, {"Type", "group"}}), false));
    };
    store("c3000000-0000-4000-8000-0000000000a1", "Team");
    store("c3000000-0000-4000-8000-0000000000a2", "Family");
    // Answers the chooser at once with a record filled beforehand, and keeps the title it was
    // opened with. The coroutine works on this object, so the object must live until the answer
    // has been sent.
    struct Sheets : kx::ViewSheets {
        std::shared_ptr<kx::ShareDestinationData> record = std::make_shared<kx::ShareDestinationData>();
        QString title;
        QCoro::Task<std::shared_ptr<kx::ShareDestinationData>> chooseDestinations(QWidget *,
                                                                                  kx::ShareChooserOptions o) override
        {
            title = o.title;
            auto out = record;
            co_return out;
        }
    } sheets;
    sheets.record->multiSelect = true;
    // Only ids are handed over, so the titles in the answer can come only from the conversations
    // saved above. This is also why the id that is not stored drops out.
    for (const char *id : {"c3000000-0000-4000-8000-0000000000a1", "c3000000-0000-4000-8000-0000000000a2",
                           "c3000000-0000-4000-8000-0000000000a9"}) // the last one is not stored: left out
        sheets.record->onObjectChanged(kx::ObjectModel::empty(QString::fromLatin1(id)), true);
    registry().setSheets(&sheets);
    struct Recording : kx::ChatAnswerTarget {
        QList<std::pair<QString, Json>> sent;
        QString conversationTitle() const override { return QString(); }
        void sendMessageOther(const QString &b, const Json &e) override { sent.append({b, e}); }
    } chat;
    drawAndPress(question("1387f454-e93c-465e-b883-81b288c41123"), &chat);
    ASSERT_TRUE(waitFor([&] { return !chat.sent.isEmpty(); }));
    // sheets lives on this function's stack, so the registry must let go of it before the test
    // ends. The wait above makes sure that the chooser is done by then.
    registry().setSheets(nullptr);
    EXPECT_EQ(sheets.title, QStringLiteral("Select conversation"));
    EXPECT_EQ(chat.sent[0].first, QStringLiteral("Team, Family"));
    const Json &extra = chat.sent[0].second;
    EXPECT_EQ(extra["TypeID"], "372b7c1d-6a14-4c4d-a571-d3babfa9d3a1");
    // Each entry has the id and title only. The type saved with the conversation does not travel.
    EXPECT_EQ(extra["Conversations"],
              (Json{{{"ConversationID", "c3000000-0000-4000-8000-0000000000a1"}, {"Title", "Team"}},
                    {{"ConversationID", "c3000000-0000-4000-8000-0000000000a2"}, {"Title", "Family"}}}));
    EXPECT_EQ(extra["Data"], (Json{{"Form", "visit"}}));

    // The answer as a list: stored rows as stored, others made from their entry, a value not a list gives none.
    Json answer = {{"TypeID", "372b7c1d-6a14-4c4d-a571-d3babfa9d3a1"},
                   {"Conversations",
                    {{{"ConversationID", "c3000000-0000-4000-8000-0000000000a2"}, {"Title", "Old name"}},
                     {{"ConversationID", "c3000000-0000-4000-8000-0000000000b7"}}}}};
    // Asks the plan for its rows without drawing a widget, so the rules for reading an answer can
    // be checked on bare Json.
    auto listed = [](const Json &raw) {
        QList<std::shared_ptr<kx::ConversationModel>> out;
        for (const auto &row : kx::ConversationMessage::plan(*kx::MessageModel::fromJson(raw)).rows)
            out << row.conversation;
        return out;
    };
    const auto rows = listed(answer);
    ASSERT_EQ(rows.size(), 2);
    // The store wins over the message: the entry says "Old name", but the saved conversation is
    // called "Family". The second entry is not stored, so a conversation is made from its id, with
    // group as its type.
    EXPECT_EQ(rows[0]->title, QStringLiteral("Family"));
    EXPECT_EQ(rows[1]->id, QStringLiteral("c3000000-0000-4000-8000-0000000000b7"));
    EXPECT_EQ(rows[1]->type, QStringLiteral("group"));
    // FormValue is read in the same way as Conversations: a list gives its rows, and the plain
    // text "x" gives none instead of failing.
    EXPECT_TRUE(listed(Json{{"FormValue", "x"}}).isEmpty());
    EXPECT_EQ(listed(Json{{"FormValue", answer["Conversations"]}}).size(), 2);
    // Drawn as rows, one per conversation.
    auto *drawn =
        qobject_cast<kx::MessageConversationPicker *>(drawAndPress(kx::MessageModel::fromJson(answer), &chat));
    ASSERT_TRUE(drawn);
    // A message that already holds an answer offers nothing to press, so it has rows in place of
    // the chip.
    EXPECT_FALSE(drawn->chip());
    EXPECT_EQ(drawn->rows().size(), 2);
}

TEST_F(PickerQuestionTest, EachPickerQuestionShowsItsChip)
{
    page = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(page.get());
    // One answers object, made for the date question, serves all five rows. That is enough here
    // because only the chips' texts are checked and none is pressed.
    answers = std::make_unique<kx::MessageAnswers>(question("242b5a3b-c1af-4663-bd97-e296e3db4d2f"), nullptr);
    struct Case {
        const char *kind;
        const char *chip;
    };
    const Case cases[] = {{"242b5a3b-c1af-4663-bd97-e296e3db4d2f", "Select Date"},
                          {"f489c072-2c8b-4bc6-ad75-946d3ca721b7", "Select Time"},
                          {"ff3d28fa-fed1-435e-b890-8a78dd068859", "Upload Files"},
                          {"bc273581-0431-49d5-a621-22c2ad72a853", "Upload Photo"},
                          {"00382061-a698-421e-911f-da41f43c1341", "Make appointment"}};
    for (const Case &c : cases) {
        const kx::MessageModelPtr m = question(c.kind);
        kx::RendererRequest r;
        r.route = kx::chatRowRoute(*m);
        r.drawn = m;
        r.answers = answers.get();
        // The cast also checks the routing: each of the five kinds must lead to a widget built on
        // the shared picker base.
        auto *w = qobject_cast<kx::PickerQuestionBase *>(kx::buildRenderer(r, page.get()));
        ASSERT_TRUE(w) << c.kind;
        EXPECT_EQ(w->chip()->text(), QString::fromLatin1(c.chip)) << c.kind;
        layout->addWidget(w);
    }
    layout->addStretch();
    page->show();
    QCoreApplication::processEvents();
    kxtest::screenshotSizesAndThemes(page.get(), "msg-picker-questions");
}

// A focused chip opens its picker on Space and on Enter, as a click does.
TEST_F(PickerQuestionTest, AFocusedChipOpensItsPickerOnSpaceAndEnter)
{
    // Counts the openings expected so far. As it goes up by one per key, the check fails both when
    // a key does nothing and when it opens the picker twice.
    int opened = 0;
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        page = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(page.get());
        const kx::MessageModelPtr m = question("242b5a3b-c1af-4663-bd97-e296e3db4d2f");
        answers = std::make_unique<kx::MessageAnswers>(m, nullptr);
        kx::RendererRequest r;
        r.route = kx::chatRowRoute(*m);
        r.drawn = m;
        r.answers = answers.get();
        auto *w = qobject_cast<kx::PickerQuestionBase *>(kx::buildRenderer(r, page.get()));
        ASSERT_TRUE(w);
        layout->addWidget(w);
        page->show();
        // The chip can hold the focus only in an active window, so the page is activated before
        // the focus is set and the key sent.
        page->activateWindow();
        QApplication::setActiveWindow(page.get());
        w->chip()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w->chip(), key);
        QCoreApplication::processEvents();
        EXPECT_EQ(pickers->dateRequests.size(), ++opened);
    }
}

} // namespace
} // namespace kxtest
