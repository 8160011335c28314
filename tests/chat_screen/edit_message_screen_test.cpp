// Editing sent messages over the real WebSocket: each kind's editor filled
// from the message, the whole map sent again with its MessageID, the echo
// stored; the file list's uploads and deletions in order; a failed
// validation or a left screen leaving the cached message as it was.
#include "message_editor_fixture.h"

#include "models/form/file_data.h"
#include "models/form/form_data.h"
#include "platform/file_dialogs.h"
#include "providers/api/file_api.h"
#include "platform/json.h"
#include "views/screens/chat/edit_message_screen.h"
#include "views/screens/chat/message_select_dialog.h"
#include "views/screens/form/form_builder.h"
#include "views/widgets/calendar/appointment_form.h"
#include "views/widgets/calendar/calendar_form.h"
#include "views/widgets/form/channel_form.h"
#include "views/widgets/form/form_files.h"
#include "views/widgets/form/web_view_form.h"
#include "views/widgets/others/kx_switch.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kxtest;
using kx::Json;

namespace {

using Editor = kx::EditMessagePlan::Editor;

// Messages and uploads go through the fixture's servers, and only the file picker is replaced. A
// test can thus compare three places: the screen, the frames the server took, and the cached
// record.
class EditMessageScreenTest : public MessageEditorFixture {
protected:
    void SetUp() override
    {
        MessageEditorFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the rest would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        files = std::make_shared<kx::FakeFileDialogs>();
        // The dialogs and the fixture share one fake, so a test can set files->answers after the
        // screen is already open.
        kx::FileDialogs::setInstance(files);
    }
    void TearDown() override
    {
        kx::FileDialogs::reset();
        MessageEditorFixture::TearDown();
    }

    // An own message in the chat with Teo, sent and echoed: the cached record.
    kx::MessageModelPtr sendOwn(const QString &body, const Json &extra)
    {
        kx::WsChannel::SendMsgOptions options;
        options.dataOther = extra;
        // The client knows only the uuid at first. The server's accepted record for that uuid
        // gives the MessageID, and with that id the cached message is found once the echo has been
        // stored.
        auto sent = registry().channel().sendMsg(kChatTeo, kTeo, body, options);
        const QString uuid = sent->uuid;
        // A timeout here or in the wait below gives null, which the callers assert against before
        // they use the message.
        if (!waitFor([&] { return wsServer->acceptedByUuid(uuid) != nullptr; })) return nullptr;
        const QString id = wsServer->acceptedByUuid(uuid)->messageId;
        kx::MessageModelPtr cached;
        waitFor([&] { return (cached = registry().messages().get(id)) != nullptr; });
        return cached;
    }

    // The opening is spawned, not awaited, so that the test can go on and work the screen it
    // opened.
    kx::EditMessageScreen *openScreen(const kx::MessageModelPtr &message)
    {
        kx::spawn(window.get(), kx::EditMessageScreen::open(window.get(), message));
        return shownEditor<kx::EditMessageScreen>();
    }

    // True means only that the edit screen has left the top. Whether the edit reached the server
    // is a separate question, so callers go on to wait for wsServer->edits() or the echo.
    bool saved(kx::EditMessageScreen *screen)
    {
        QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
        return waitFor([&] { return topEditor<kx::EditMessageScreen>() == nullptr; });
    }

    // A file uploaded into the chat: its FileData map.
    Json uploaded(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("bytes of ") + name.toUtf8());
        f.close();
        kx::UploadOptions options;
        options.conversationID = kChatTeo;
        Json answer = await(kx::FileAPI::instance().uploadFile(kx::FilePickInfo::createFromFile(path), options));
        // The local path is taken out so that a message built from this map names no path of the
        // machine running the test.
        answer.erase("FileLocalPath");
        return answer;
    }
    // The size 9 is the length of "new bytes" and has to change with that text.
    kx::PlatformFile localFile(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("new bytes");
        f.close();
        return {path, name, 9};
    }
    // The id is looked up in lower case and as given, because the spelling in a message and the
    // key in the server's table may differ in case.
    bool serverHasFile(const QString &id)
    {
        return endpoints().files.count(id.toLower()) || endpoints().files.count(id);
    }
    // A reference to the server's live state: tests read the files from it and also write to it,
    // as with refusedUploads.
    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    std::shared_ptr<kx::FakeFileDialogs> files;
};

// Each case sends a message, opens its editor, makes one change and saves. The same check then
// runs twice, on the frame the server relayed and on the cached record after the echo, so both
// must hold the edited map.
TEST_F(EditMessageScreenTest, EachKindIsSentAgainWithItsMessageID)
{
    // Midnight in local time, in milliseconds. The calendar item below starts at day + 9 *
    // 3600000, nine hours later, and lasts one hour.
    const qint64 day = QDateTime(QDate(2026, 1, 5), QTime(0, 0)).toMSecsSinceEpoch();
    struct Case {
        const char *name;
        QString body;
        Json extra;
        Editor editor;
        std::function<void(kx::EditMessageScreen *)> change;
        std::function<void(const Json &frame)> check; // the frame as relayed
    };
    const std::vector<Case> cases = {
        {"text", QStringLiteral("Plant the beans"), Json::object(), Editor::Text,
         [](kx::EditMessageScreen *s) {
             // Selecting everything first makes the typed text replace the old one; otherwise it
             // would be inserted at the cursor.
             s->textInput()->selectAll();
             QTest::keyClicks(s->textInput(), QStringLiteral("Plant the peas"));
         },
         [](const Json &f) { EXPECT_EQ(f["Body"], "Plant the peas"); }},
        {"day calendar switched to month",
         QStringLiteral("Calendar"),
         {{"TypeID", kx::ss(QString(kx::MessageKinds::TypeCalendarDay))},
          {"Date", day + 9 * 3600000},
          {"Items", {{{"Start", day + 9 * 3600000}, {"End", day + 10 * 3600000}, {"Title", "Sowing"}}}},
          {"ViewType", "day"}},
         Editor::CalendarDay,
         [](kx::EditMessageScreen *s) { QTest::mouseClick(s->calendarEditor()->dayViewSwitch(), Qt::LeftButton); },
         [](const Json &f) {
             // One click on the switch must change the type id and ViewType together, while the
             // items stay as they were.
             EXPECT_EQ(kx::json::asText(f["TypeID"]).toLower(), QString(kx::MessageKinds::TypeCalendarMonth));
             EXPECT_EQ(f["ViewType"], "month");
             EXPECT_EQ(f["Items"][0]["Title"], "Sowing");
         }},
        {"appointment",
         QStringLiteral("Dentist"),
         {{"TypeID", kx::ss(QString(kx::MessageKinds::TypeAppointment))},
          {"Appointment",
           {{"AllDay", 0},
            {"Start", day},
            {"End", day + 3600000},
            {"Latitude", nullptr},
            {"Longitude", nullptr},
            {"Timezone", "GMT+00:00"},
            {"Address", ""},
            {"Title", "Dentist"},
            {"Description", ""}}}},
         Editor::Appointment,
         [](kx::EditMessageScreen *s) {
             s->appointmentEditor()->titleInput()->selectAll();
             QTest::keyClicks(s->appointmentEditor()->titleInput(), QStringLiteral("Dentist at nine"));
         },
         [day](const Json &f) {
             EXPECT_EQ(f["Appointment"]["Title"], "Dentist at nine");
             // Only the title was typed, so the start must come back as the exact millisecond
             // value that was sent. A rounding or a time zone shift in the form would show here.
             EXPECT_EQ(f["Appointment"]["Start"], day);
         }},
        {"channel",
         QStringLiteral("Channel"),
         {{"TypeID", kx::ss(QString(kx::MessageKinds::TypeChannel))},
          {"Channel",
           {{"ConversationID", kx::ss(kNews)},
            {"ShowChannelAvatar", true},
            {"ShowChannelName", true},
            {"ShowChannelLastMsg", true},
            {"OpenableWithVisitors", false},
            {"ObjectInfo", nullptr}}}},
         Editor::Channel,
         [](kx::EditMessageScreen *s) {
             // The switches are clicked only after the editor has loaded its channel.
             waitFor([&] { return s->channelEditor()->isLoaded(); });
             QTest::mouseClick(s->channelEditor()->flagSwitch(0), Qt::LeftButton);
         },
         [](const Json &f) {
             // Ids are compared in lower case, since their letter case may change on the way.
             EXPECT_EQ(kx::json::asText(f["Channel"]["ConversationID"]).toLower(), kNews.toLower());
             // The flag was sent as true and one click turns it off. Comparing with "not true"
             // accepts false as well as 0 for the off state.
             EXPECT_NE(f["Channel"]["ShowChannelAvatar"], true);
         }},
        {"web view",
         QStringLiteral("https://example.org"),
         {{"TypeID", kx::ss(QString(kx::MessageKinds::TypeWebView))},
          {"WebView", {{"Url", "https://example.org"}, {"Caption", "Example"}, {"ViewTypeID", ""}}}},
         Editor::WebView,
         [](kx::EditMessageScreen *) {},
         [](const Json &f) {
             // Nothing is changed in this case, yet saving must still send the message again with
             // its whole WebView map.
             EXPECT_EQ(f["WebView"]["Url"], "https://example.org");
             EXPECT_EQ(f["WebView"]["Caption"], "Example");
         }},
        {"form",
         QStringLiteral("Survey"),
         {{"TypeID", kx::ss(QString(kx::MessageKinds::TypeForm))},
          {"FormItems",
           {{{"FormTypeID", kx::ss(QString(kx::FormTypes::TextBox))}, {"FormTypeConfig", {{"Title", "Name"}}}}}},
          {"Reference", "old"}},
         Editor::Form,
         [](kx::EditMessageScreen *s) {
             s->formEditor()->referenceInput()->selectAll();
             QTest::keyClicks(s->formEditor()->referenceInput(), QStringLiteral("new"));
         },
         [](const Json &f) {
             // The message was sent with the body "Survey", but a saved form goes out with the
             // body "Form".
             EXPECT_EQ(f["Body"], "Form");
             EXPECT_EQ(f["Reference"], "new");
             EXPECT_EQ(f["FormItems"][0]["FormTypeConfig"]["Title"], "Name");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kx::MessageModelPtr message = sendOwn(c.body, c.extra);
        ASSERT_NE(message, nullptr);
        const QString id = message->messageID;
        // Kept as text, because the message is a shared object and a later change to it would also
        // change what it is compared with.
        const QString before = QString::fromStdString(message->raw.dump());
        kx::EditMessageScreen *screen = openScreen(message);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->editorKind(), c.editor);
        if (c.editor == Editor::Text) screenshotSizesAndThemes(window.get(), QStringLiteral("edit-message-text"));
        c.change(screen);
        // Edits pile up over the cases, so the count is taken just before saving: the third case,
        // for instance, goes from 2 to 3. The size check also makes sure that last() below is this
        // case's edit.
        const qsizetype edits = wsServer->edits().size();
        ASSERT_TRUE(saved(screen));
        ASSERT_TRUE(waitFor([&] { return wsServer->edits().size() == edits + 1; }));
        const Json frame = wsServer->edits().last();
        // The same MessageID marks the frame as a change to the existing message and not as a new
        // one.
        EXPECT_EQ(kx::json::asText(frame["MessageID"]), id);
        c.check(frame);
        // The cached message changes with the echo, to what the server holds.
        ASSERT_TRUE(waitFor([&] {
            // Looked up again by id on each poll, so the check also holds if the echo puts a new
            // object in the cache.
            auto cached = registry().messages().get(id);
            return cached && QString::fromStdString(cached->raw.dump()) != before;
        }));
        c.check(registry().messages().get(id)->raw);
    }
}

// Each case makes the content invalid and presses the check button, then leaves with Escape. After
// both steps the edit count and the message must be what they were.
TEST_F(EditMessageScreenTest, AFailedValidationOrALeftScreenLeavesTheCachedMessage)
{
    struct Case {
        const char *name;
        QString body;
        Json extra;
        std::function<void(kx::EditMessageScreen *)> spoil;
        // Appears in the label at the text field or in a toast, as the toast flag says.
        QString shown; // the message a person sees
        bool toast;
    };
    // The form is invalid from the start because it was sent with an empty item list, so its spoil
    // step does nothing. The other two clear a field in the open editor.
    const std::vector<Case> cases = {
        {"text cleared", QStringLiteral("Water the roses"), Json::object(),
         [](kx::EditMessageScreen *s) { s->textInput()->clear(); }, QStringLiteral("Text can not be empty"), false},
        {"form without items",
         QStringLiteral("Poll"),
         {{"TypeID", kx::ss(QString(kx::MessageKinds::TypeForm))}, {"FormItems", Json::array()}},
         [](kx::EditMessageScreen *) {},
         QStringLiteral("Please config items"),
         true},
        {"appointment without title",
         QStringLiteral("Meeting"),
         {{"TypeID", kx::ss(QString(kx::MessageKinds::TypeAppointment))},
          {"Appointment",
           {{"AllDay", 0}, {"Start", 0}, {"End", 3600000}, {"Timezone", "GMT+00:00"}, {"Title", "Meeting"}}}},
         [](kx::EditMessageScreen *s) { s->appointmentEditor()->titleInput()->clear(); },
         QStringLiteral("Title cannot be empty"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kx::MessageModelPtr message = sendOwn(c.body, c.extra);
        ASSERT_NE(message, nullptr);
        const std::string before = message->raw.dump();
        kx::EditMessageScreen *screen = openScreen(message);
        ASSERT_NE(screen, nullptr);
        c.spoil(screen);
        const qsizetype edits = wsServer->edits().size();
        QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        if (c.toast)
            EXPECT_EQ(lastToast(), c.shown);
        else
            EXPECT_EQ(screen->textError()->text(), c.shown);
        // A refused save has to keep the same screen open, so that the input can still be
        // corrected.
        EXPECT_EQ(topEditor<kx::EditMessageScreen>(), screen);
        // The editor was handed this very object. Had it written its changes straight into the
        // message, the comparison would fail even though nothing was sent.
        EXPECT_EQ(message->raw.dump(), before);
        // Left with Escape: nothing sent, nothing changed.
        QTest::keyClick(screen, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return topEditor<kx::EditMessageScreen>() == nullptr; }));
        EXPECT_EQ(wsServer->edits().size(), edits);
        // The first comparison looked at the object the test holds; this one asks the cache again
        // after the screen has closed.
        EXPECT_EQ(registry().messages().get(message->messageID)->raw.dump(), before);
    }
}

// The order under test is: upload the new file, send the edit, receive the echo, and only then
// delete the removed file. Deleting earlier would leave a message pointing to a missing file if
// the edit did not go through.
TEST_F(EditMessageScreenTest, RemovedFilesGoOnlyAfterTheEchoOfTheNewList)
{
    const Json kept = uploaded(QStringLiteral("beds.png"));
    const Json removed = uploaded(QStringLiteral("old-plan.pdf"));
    const QString removedId = kx::json::asText(removed["FileID"]);
    ASSERT_FALSE(removedId.isEmpty());
    // The message starts as TypePhotos with its list under Photos. The edit below comes back as
    // TypeFiles with the list under Files, so both the type and the key change.
    kx::MessageModelPtr message =
        sendOwn(QStringLiteral("Photos"),
                {{"TypeID", kx::ss(QString(kx::MessageKinds::TypePhotos))}, {"Photos", Json::array({kept, removed})}});
    ASSERT_NE(message, nullptr);
    const QString id = message->messageID;

    kx::EditMessageScreen *screen = openScreen(message);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->editorKind(), Editor::Files);
    kx::FormFiles *list = screen->filesEditor();
    EXPECT_EQ(list->shownNames(), (QStringList{QStringLiteral("beds.png"), QStringLiteral("old-plan.pdf")}));
    // Row 1 is old-plan.pdf, as the check of the shown names has just established.
    QTest::mouseClick(list->trashButton(1), Qt::LeftButton);
    // The answer has to be in place before addFrom asks the dialog.
    files->answers = {{localFile(QStringLiteral("new-plan.pdf"))}};
    kx::spawn(list, list->addFrom(kx::FormFiles::Source::File));
    // One of the two rows was removed, so two rows again means that the new file has been added.
    ASSERT_TRUE(waitFor([&] { return list->shownNames().size() == 2; }));
    screenshotSizesAndThemes(window.get(), QStringLiteral("edit-message-files"));

    // At the echo the new file is on the server and the removed one still is.
    bool echoed = false, removedAtEcho = false;
    QString newId;
    // Declared after the locals the listener writes to, and therefore destroyed before them.
    QObject probe;
    // Registered before the save, since the echo could otherwise pass before anybody listens.
    registry().bus().listen(&kx::ChangeBus::messageReceived, &probe, [&](const kx::MessageModel &m) {
        // Only the first echo of this message counts. A later call would overwrite removedAtEcho
        // with the state after the deletion.
        if (m.messageID != id || echoed) return;
        echoed = true;
        // Read inside the listener because this is the moment that matters; after the wait below,
        // the deletion may already have run.
        removedAtEcho = serverHasFile(removedId);
        for (const Json &f : m.raw["Files"])
            if (kx::json::asText(f["FileName"]) == QLatin1String("new-plan.pdf")) newId = kx::json::asText(f["FileID"]);
    });
    ASSERT_TRUE(saved(screen));
    ASSERT_TRUE(waitFor([&] { return echoed; }));
    EXPECT_TRUE(removedAtEcho);
    ASSERT_FALSE(newId.isEmpty());
    EXPECT_TRUE(serverHasFile(newId));
    // The new upload must belong to the chat the message is in, as the files made by uploaded()
    // do.
    EXPECT_EQ(endpoints().files[newId.toLower()].parentId, kChatTeo.toLower());
    ASSERT_TRUE(waitFor([&] { return !serverHasFile(removedId); }));

    const Json frame = wsServer->edits().last();
    EXPECT_EQ(kx::json::asText(frame["TypeID"]).toLower(), QString(kx::MessageKinds::TypeFiles));
    ASSERT_EQ(frame["Files"].size(), 2u);
    // The kept file stays first and the new one follows it, in the order of the rows on the
    // screen.
    EXPECT_EQ(frame["Files"][0]["FileID"], kept["FileID"]);
    EXPECT_EQ(frame["Files"][1]["FileName"], "new-plan.pdf");
    // The exact count would catch any additional field, such as a local path, going out with the
    // new file.
    EXPECT_EQ(frame["Files"][1].size(), 4u); // FileID, FileName, FileType, FileSize
}

// Three attempts on one message: an empty list, a refused upload, and a sent edit without its
// echo. In none of them may a file be deleted.
TEST_F(EditMessageScreenTest, FilesStayWhileTheEditIsUnconfirmedOrRefused)
{
    const Json a = uploaded(QStringLiteral("a.txt"));
    const Json b = uploaded(QStringLiteral("b.txt"));
    const QString aId = kx::json::asText(a["FileID"]), bId = kx::json::asText(b["FileID"]);
    kx::MessageModelPtr message =
        sendOwn(QStringLiteral("Files"),
                {{"TypeID", kx::ss(QString(kx::MessageKinds::TypeFiles))}, {"Files", Json::array({a, b})}});
    ASSERT_NE(message, nullptr);
    const std::string before = message->raw.dump();

    // Every file removed: refused before anything is deleted.
    kx::EditMessageScreen *screen = openScreen(message);
    ASSERT_NE(screen, nullptr);
    // The last row goes first. Removing row 0 first would move b.txt up to row 0, and row 1 would
    // no longer exist.
    QTest::mouseClick(screen->filesEditor()->trashButton(1), Qt::LeftButton);
    QTest::mouseClick(screen->filesEditor()->trashButton(0), Qt::LeftButton);
    // This count serves the whole test: it must still hold after the refused upload, and grow by
    // one only when the edit is finally sent.
    const qsizetype edits = wsServer->edits().size();
    QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
    EXPECT_EQ(lastToast(), QStringLiteral("File or Photo can not be empty"));
    EXPECT_EQ(topEditor<kx::EditMessageScreen>(), screen);
    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return topEditor<kx::EditMessageScreen>() == nullptr; }));

    // A failed upload is named and keeps the screen open; nothing is sent.
    endpoints().refusedUploads << QStringLiteral("refused.txt");
    // Opened anew from the unchanged message, the list has both files again, so row 0 is a.txt.
    screen = openScreen(message);
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->filesEditor()->trashButton(0), Qt::LeftButton);
    files->answers = {{localFile(QStringLiteral("refused.txt"))}};
    kx::spawn(screen->filesEditor(), screen->filesEditor()->addFrom(kx::FormFiles::Source::File));
    ASSERT_TRUE(waitFor([&] { return screen->filesEditor()->shownNames().contains(QStringLiteral("refused.txt")); }));
    QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return lastToast() == QStringLiteral("Could not upload: refused.txt"); }));
    // Once the upload has failed the screen must be free again, since the same screen is saved a
    // second time below.
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(topEditor<kx::EditMessageScreen>(), screen);
    EXPECT_EQ(wsServer->edits().size(), edits);

    // The echo withheld: the edit is on the server, the removed file stays.
    endpoints().refusedUploads.clear();
    wsServer->setWithholdEditEchoes(true);
    // The same screen with the same list: a.txt removed, b.txt kept, and refused.txt now accepted
    // by the server.
    ASSERT_TRUE(saved(screen));
    ASSERT_TRUE(waitFor([&] { return wsServer->edits().size() == edits + 1; }));
    // A later message's echo comes back; the edit's never does.
    kx::MessageModelPtr later = sendOwn(QStringLiteral("later"), Json::object());
    ASSERT_NE(later, nullptr);
    // The edit dropped a.txt, but without an echo the client must not delete it.
    EXPECT_TRUE(serverHasFile(aId));
    EXPECT_TRUE(serverHasFile(bId));
    EXPECT_EQ(registry().messages().get(message->messageID)->raw.dump(), before);
}

// Takes the way a person does, from the chat's message list through the selection dialog to the
// editor, and back to the list with the new text.
TEST_F(EditMessageScreenTest, EditOnAnOwnTextMessageFromTheChatSendsTheChange)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    kx::MessageModelPtr own;
    for (int i = 0; i < chat->messages()->rowCount() && !own; ++i) {
        auto m = chat->messages()->message(i);
        // Picks the first message sent by the demo user that has no type id, which means plain
        // text, and that has a MessageID for the edit to refer to.
        if (m->senderID.compare(kMira, Qt::CaseInsensitive) == 0 && m->bodyTypeID.isEmpty() && !m->messageID.isEmpty())
            own = m;
    }
    ASSERT_NE(own, nullptr);
    const QString id = own->messageID;
    chat->openSelection(kx::messageIdentity(*own));
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() != nullptr; }));
    auto *select = qobject_cast<kx::MessageSelectDialog *>(chat->selectionDialog());
    ASSERT_NE(select, nullptr);
    // The button must exist, since Edit has to be offered on an own text message.
    ASSERT_NE(select->actionButton(kx::ActionType::Edit), nullptr);
    QTest::mouseClick(select->actionButton(kx::ActionType::Edit), Qt::LeftButton);
    kx::EditMessageScreen *screen = shownEditor<kx::EditMessageScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->textInput()->toPlainText(), own->body);
    screen->textInput()->setFocus();
    // Ctrl+End puts the cursor after the last character, so the suffix is appended wherever the
    // cursor stood on opening.
    QTest::keyClick(screen->textInput(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(screen->textInput(), QStringLiteral(" (edited)"));
    // Worked out before saving, because the echo may change own->body and the suffix would then be
    // counted twice.
    const QString expected = own->body + QStringLiteral(" (edited)");
    ASSERT_TRUE(saved(screen));
    // The check for an empty list comes first, as last() must not be called on one.
    ASSERT_TRUE(waitFor(
        [&] { return !wsServer->edits().isEmpty() && kx::json::asText(wsServer->edits().last()["MessageID"]) == id; }));
    EXPECT_EQ(wsServer->edits().last()["Body"], kx::ss(expected));
    // Waits for the chat's own list, which has to take over the edited text without being
    // reopened.
    ASSERT_TRUE(waitFor([&] { return bodies(chat->messages()).contains(expected); }));
}

} // namespace
