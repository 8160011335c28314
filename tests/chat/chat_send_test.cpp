// What the chat controller sends, as the stand-in server records it, and
// what the store holds once the server's echo is back.
#include "chat_fixture.h"

#include "endpoint_handlers.h"
#include "models/data.h"
#include "models/file_model.h"
#include "registry.h"

#include <QFile>
#include <algorithm>

namespace kxtest {
namespace {

using ChatSendTest = ChatFixture;

std::shared_ptr<kx::ObjectModel> named(const QString &id, const QString &name)
{
    auto o = kx::ObjectModel::empty(id);
    o->name = name;
    return o;
}

// The stored copies of a message, under its UUID or its MessageID.
int storedCopies(const QString &uuid)
{
    int n = 0;
    // Going through the whole list finds a local row left behind beside the echo's row, which a
    // lookup under one key would miss. Only the UUID is compared, ignoring case, as both copies
    // carry it.
    for (const auto &m : kx::Registry::instance().messages().messageList())
        if (m->uuid.compare(uuid, Qt::CaseInsensitive) == 0) ++n;
    return n;
}

// Every row goes through the same path: send, wait for the server to accept exactly one more
// message, compare the recorded frame, then wait for the echo and compare the stored message. All
// rows share one conversation, so counts are taken relative to the state before each send.
TEST_F(ChatSendTest, EveryInputTypeAsTheServerRecordsItAndAsStoredAfterTheEcho)
{
    openTeam();
    using T = kx::ChatInputType;
    const Json web = {{"WebView", {{"Url", "https://example.org/a"}}}};
    struct Case {
        const char *name;
        T type;
        kx::ChatInputData data;
        QString typeId;
        QString body;
        const char *key; // a further key and its expected value
        Json value;
    };
    // The rows pin down how type and body come from the payload. Contact names are joined with ","
    // but conversation titles with ", ". Lower-case location keys become capitalised and a missing
    // longitude becomes 0. ViewType chooses between the two calendar types. Payloads without a
    // text of their own get a fixed body such as "Form", and an object sent as Text becomes an
    // objects message.
    const std::vector<Case> cases = {
        {"contact", T::Contact,
         std::vector<std::shared_ptr<kx::ObjectModel>>{named(kBob, "Bob"), named(kCarol, "Carol")},
         QString(kx::MessageKinds::TypeObjects), "Bob,Carol", "Objects",
         Json::array({named(kBob, "Bob")->toShortJson(), named(kCarol, "Carol")->toShortJson()})},
        {"location, lower-case keys", T::Location, Json{{"latitude", 1.5}, {"address", "Main St 1"}},
         QString(kx::MessageKinds::TypeLocation), "Main St 1", "Location",
         Json{{"Latitude", 1.5}, {"Longitude", 0}, {"Address", "Main St 1"}}},
        {"conversations", T::Conversation, Json::array({{{"Title", "A"}}, {{"Title", "B"}}}),
         QString(kx::MessageKinds::TypeConversations), "A, B", "Conversations",
         Json::array({{{"Title", "A"}}, {{"Title", "B"}}})},
        {"appointment", T::Appointment, Json{{"Title", "Meet"}}, QString(kx::MessageKinds::TypeAppointment), "Meet",
         "Appointment", Json{{"Title", "Meet"}}},
        {"appointment maker", T::AppointmentMaker, QStringLiteral("When?"),
         QString(kx::MessageKinds::TypeAppointmentMaker), "When?", "BodyType", "Text"},
        {"form", T::Form, Json{{"Fields", Json::array()}}, QString(kx::MessageKinds::TypeForm), "Form", "Fields",
         Json::array()},
        {"web view", T::WebView, web, QString(kx::MessageKinds::TypeWebView), "https://example.org/a", "WebView",
         web["WebView"]},
        {"channel", T::Channel, Json{{"Items", 2}}, QString(kx::MessageKinds::TypeChannel), "Channel", "Items", 2},
        {"calendar day", T::Calendar, Json{{"ViewType", "day"}}, QString(kx::MessageKinds::TypeCalendarDay), "Calendar",
         "ViewType", "day"},
        {"calendar month", T::Calendar, Json{{"ViewType", "month"}}, QString(kx::MessageKinds::TypeCalendarMonth),
         "Calendar", "ViewType", "month"},
        {"bucket object", T::Bucket, named(kCarol, "Carol"), QString(kx::MessageKinds::TypeObjects), "Carol", "Objects",
         Json::array({named(kCarol, "Carol")->toShortJson()})},
        {"text with an object", T::Text, named(kBob, "Bob"), QString(kx::MessageKinds::TypeObjects), "Bob", "Objects",
         Json::array({named(kBob, "Bob")->toShortJson()})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = wsServer->accepted().size();
        await(bloc->sendChatInputMessage(c.type, c.data));
        ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == before + 1; }));
        const auto &accepted = wsServer->accepted().last();
        const Json &frame = accepted.message;
        // The type id goes out in lower case, whatever the case of the constant.
        EXPECT_EQ(kx::json::asText(frame["TypeID"]), c.typeId.toLower());
        EXPECT_EQ(kx::json::asText(frame["Body"]), c.body);
        EXPECT_EQ(frame[c.key], c.value);
        EXPECT_EQ(kx::json::asText(frame["ConversationID"]), kTeam);
        EXPECT_EQ(accepted.senderId, kMe);
        // The MessageID is given by the server, so a row under this key can only come from the
        // echo.
        ASSERT_TRUE(waitFor([&] { return messages().get(accepted.messageId) != nullptr; }));
        const auto stored = messages().get(accepted.messageId);
        EXPECT_EQ(stored->status, kx::MessageStatus::Sent);
        EXPECT_EQ(stored->body, c.body);
        // One copy means that the echo did not add a second row beside a local one.
        EXPECT_EQ(storedCopies(accepted.uuid), 1);
    }

    // A payload that fits no row sends nothing.
    const auto before = wsServer->accepted().size();
    // Through this call Text takes an object, not a string; typed text has its own method,
    // sendChatInputMessageText(). An empty contact list likewise leaves nothing to send.
    await(bloc->sendChatInputMessage(T::Text, QStringLiteral("plain")));
    await(bloc->sendChatInputMessage(T::Contact, std::vector<std::shared_ptr<kx::ObjectModel>>{}));
    QCoreApplication::processEvents();
    EXPECT_EQ(wsServer->accepted().size(), before);
}

// Templates are not recorded among the accepted messages but among the client frames, and they
// carry only the ids of the chosen templates, not the objects.
TEST_F(ChatSendTest, MessageTemplatesGoOutAsClientFrames)
{
    openTeam();
    await(bloc->sendChatInputMessage(kx::ChatInputType::MessageTemplate,
                                     std::vector<std::shared_ptr<kx::ObjectModel>>{named(kBob, "T1")}));
    // Other client frames may come before it, so the wait looks for the type and not for a count.
    // value() with a default is used because a frame need not have a TypeID, and operator[] on a
    // const object requires the key to exist.
    ASSERT_TRUE(waitFor([&] {
        for (const auto &f : wsServer->clientFrames())
            if (kx::json::asText(f.value("TypeID", Json())) == QString(kx::MessageKinds::TypeMessageTemplates))
                return true;
        return false;
    }));
    const Json &frame = wsServer->clientFrames().last();
    EXPECT_EQ(frame["Type"], "Client");
    EXPECT_EQ(frame["Body"], "T1");
    EXPECT_EQ(frame["MessageTemplateIDs"], Json::array({kx::ss(kBob)}));
}

// While online the text enters the store only by way of the echo, so there is no row to reconcile
// afterwards.
TEST_F(ChatSendTest, OnlineTextLeavesNoLocalCopyUntilTheEcho)
{
    openTeam();
    await(bloc->sendChatInputMessageText(QStringLiteral("hello")));
    // Written to the socket: nothing stored by the send itself.
    for (const auto &m : bloc->messageList()) EXPECT_NE(m->body, QStringLiteral("hello"));
    ASSERT_TRUE(waitFor([&] { return !wsServer->accepted().isEmpty(); }));
    const auto accepted = wsServer->accepted().last();
    ASSERT_TRUE(waitFor([&] { return messages().get(accepted.messageId) != nullptr; }));
    EXPECT_EQ(storedCopies(accepted.uuid), 1);
}

// One message followed through its states under one UUID: Sending when written offline, Error once
// the send timeout has passed, and Sent after the reconnect. The test never asks for a resend; the
// new connection alone brings the message out.
TEST_F(ChatSendTest, OfflineTextIsSendingThenErrorThenReplacedByTheEchoAfterReconnect)
{
    openTeam();
    setOnline(false);
    // Going offline may emit events of its own; cleared here so that the exact comparison below
    // sees only those of the send.
    events.clear();
    await(bloc->sendChatInputMessageText(QStringLiteral("while away")));
    auto list = bloc->messageList();
    ASSERT_FALSE(list.empty());
    // Held beyond the row's life: its UUID is still needed after the echo has replaced the row.
    const auto local = list.front();
    EXPECT_EQ(local->body, QStringLiteral("while away"));
    // Without a MessageID the row is stored under its UUID, which is why the lookups use the UUID
    // until the echo arrives.
    EXPECT_TRUE(local->messageID.isEmpty());
    EXPECT_EQ(messages().get(local->uuid)->status, kx::MessageStatus::Sending);
    EXPECT_EQ(events, QStringList{QStringLiteral("ChatEvent.Changed")});

    advance(kx::MessageService::kSendTimeoutMs);
    ASSERT_TRUE(waitFor([&] { return messages().get(local->uuid)->status == kx::MessageStatus::Error; }));
    // The second Changed announces the step from Sending to Error, so an open list can redraw the
    // row.
    EXPECT_TRUE(waitFor([&] { return events.count(QStringLiteral("ChatEvent.Changed")) == 2; }));

    setOnline(true);
    ASSERT_TRUE(waitFor([&] { return wsServer->acceptedByUuid(local->uuid) != nullptr; }));
    const QString messageId = wsServer->acceptedByUuid(local->uuid)->messageId;
    ASSERT_TRUE(waitFor([&] { return messages().get(messageId) != nullptr; }));
    // The row has moved from the UUID key to the MessageID key; finding it under both would show
    // the message twice.
    EXPECT_EQ(messages().get(local->uuid), nullptr);
    EXPECT_EQ(storedCopies(local->uuid), 1);
    EXPECT_EQ(messages().get(messageId)->status, kx::MessageStatus::Sent);
}

// The answered message is given fields that belong to this client alone: a token, a status, upload
// bookkeeping and a local path. The reply must quote the content and leave these out, both at the
// top level and inside each file entry.
TEST_F(ChatSendTest, AReplyEmbedsOnlyTheAnsweredMessagesContent)
{
    openTeam();
    auto answered = kx::MessageModel::fromJson(
        {{"MessageID", "m-answered"},
         {"UUID", "u-answered"},
         {"ConversationID", kx::ss(kTeam)},
         {"SenderID", kx::ss(kBob)},
         {"TypeID", kx::ss(QString(kx::MessageKinds::TypeFiles))},
         {"Body", "the report"},
         {"UnixTime", kNow},
         {"Status", "Sent"},
         {"AuthToken", "secret-token"},
         {"OldUploadedFileIDs", Json::array({"f0"})},
         {"Files", Json::array({{{"FileID", "f1"}, {"FileName", "r.pdf"}, {"FileLocalPath", "/home/bob/r.pdf"}}})}});
    bloc->openReplyMessage(answered);
    EXPECT_EQ(events.last(), QStringLiteral("ChatEvent.ReplyMessage"));
    await(bloc->sendChatInputMessageText(QStringLiteral("thanks")));
    // Sending uses the reply up, so the next message is not sent as an answer to the same one.
    EXPECT_FALSE(bloc->replyMessage());
    EXPECT_EQ(events.last(), QStringLiteral("ChatEvent.ReplyMessage"));
    ASSERT_TRUE(waitFor([&] { return !wsServer->accepted().isEmpty(); }));
    const Json &reply = wsServer->accepted().last().message["ReplyMessage"];
    EXPECT_EQ(reply["MessageID"], "m-answered");
    EXPECT_EQ(reply["Body"], "the report");
    // The file keeps its id and name, but the path on this machine is gone.
    EXPECT_EQ(reply["Files"], Json::array({{{"FileID", "f1"}, {"FileName", "r.pdf"}}}));
    for (const char *key : {"AuthToken", "Status", "OldUploadedFileIDs"}) EXPECT_FALSE(reply.contains(key)) << key;
}

TEST_F(ChatSendTest, TypedTextIsSentAsTypedAndPastingIsItsOwnAction)
{
    openTeam();
    // The clipboard holds an object while the typed text contains words that look like paste
    // markers. If the text were interpreted, Carol would be sent as an object.
    kx::Data::clipboardData().type = QStringLiteral("Object");
    kx::Data::clipboardData().value = named(kCarol, "Carol");
    await(bloc->sendChatInputMessageText(QStringLiteral("Object: see above, Copied: too")));
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 1; }));
    EXPECT_EQ(wsServer->accepted().last().message["Body"], "Object: see above, Copied: too");
    EXPECT_FALSE(wsServer->accepted().last().message.contains("Objects"));

    // Pasting a message: a new identity, the source unchanged.
    auto source = kx::MessageModel::fromJson({{"MessageID", "m-src"},
                                              {"UUID", "u-src"},
                                              {"ConversationID", kx::ss(kOther)},
                                              {"SenderID", kx::ss(kBob)},
                                              {"TypeID", kx::ss(QString(kx::MessageKinds::TypeLocation))},
                                              {"Location", {{"Latitude", 1}, {"Longitude", 2}, {"Address", "X"}}},
                                              {"Body", "X"},
                                              {"UnixTime", kNow - 5000}});
    // A full copy of the JSON, so that a change made to the source while pasting would be noticed
    // at the end.
    const Json before = source->raw;
    // Not awaited, so the wait for the second accepted message is what tells that the paste went
    // out.
    bloc->sendMessageCopied(*source);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 2; }));
    const auto &pasted = wsServer->accepted().last();
    EXPECT_NE(pasted.uuid, QStringLiteral("u-src"));
    EXPECT_NE(pasted.messageId, QStringLiteral("m-src"));
    // The paste belongs to the conversation that is open, not to the one the source came from.
    EXPECT_EQ(kx::json::asText(pasted.message["ConversationID"]), kTeam);
    EXPECT_EQ(pasted.message["Location"], before["Location"]);
    EXPECT_EQ(source->raw, before);
}

// The client's permission flag and the server's refusal are checked separately: sending is
// attempted although isEnableSendMessage() is false, and the server has to turn it down by role.
TEST_F(ChatSendTest, ChannelMembersWhoMayOnlyReadCannotSend)
{
    const QString channelId = QStringLiteral("c2000000-0000-4000-8000-0000000000c1");
    // A copy of the team's conversation, so the changed type and role do not touch the team
    // itself, which is opened again at the end to show that sending is allowed there.
    Json conversation = server->state().conversations[kx::ss(kTeam)];
    conversation["ConversationID"] = kx::ss(channelId);
    conversation["Type"] = "channel";
    conversation["Joins"][0]["Role"] = "Viewer";
    server->state().conversations[kx::ss(channelId)] = conversation;

    await(bloc->initialize(std::nullopt, channelId));
    ASSERT_TRUE(waitFor([&] { return events.endsWith(QStringLiteral("ChatEvent.Changed")); }));
    EXPECT_FALSE(bloc->isEnableSendMessage());
    // The server decides, whatever the client offers.
    await(bloc->sendChatInputMessageText(QStringLiteral("not allowed")));
    ASSERT_TRUE(waitFor([&] { return wsServer->refusedByRole() == 1; }));
    EXPECT_TRUE(wsServer->accepted().isEmpty());

    kx::ChatBloc group;
    await(group.initialize(std::nullopt, kTeam));
    EXPECT_TRUE(group.isEnableSendMessage());
}

// true sends the body "typing" and false an empty one; the receiving side tells start from stop by
// that body alone.
TEST_F(ChatSendTest, TypingNoticesCarryTheFixedBody)
{
    openTeam();
    ASSERT_TRUE(bloc->sendTyping(true));
    ASSERT_TRUE(bloc->sendTyping(false));
    ASSERT_TRUE(waitFor([&] { return wsServer->clientFrames().size() >= 2; }));
    const auto &frames = wsServer->clientFrames();
    // Counted from the end, since opening the conversation may have sent client frames of its own
    // before these two.
    const Json &start = frames[frames.size() - 2];
    EXPECT_EQ(start["Event"], "typing");
    EXPECT_EQ(start["Body"], "typing");
    EXPECT_EQ(kx::json::asText(start["ConversationID"]), kTeam);
    EXPECT_EQ(frames.last()["Body"], "");
}

// One file is already on the server and one is local. Only the local one may be uploaded, yet the
// message must list both in the order they were picked.
TEST_F(ChatSendTest, AMixedPickUploadsOnlyTheLocalFilesAndIsSentOnTheEcho)
{
    // Directs the uploads to the test server, whose port is known only at run time.
    kx::Config::uploadFileUrl =
        QStringLiteral("https://") + server->hostAndPort() + QStringLiteral("/CloudServer/file/");
    openTeam();
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, so its content is on disk before the upload reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("local notes");
    }
    kx::FileModel onServer;
    onServer.fileID = QStringLiteral("f-on-server");
    onServer.filePath = QStringLiteral("plan.pdf");
    onServer.size = 12;
    std::vector<kx::FilePickInfo> picks{kx::FilePickInfo::createFromFileModel(onServer),
                                        kx::FilePickInfo::createFromFile(path)};
    auto &files = kx::testserver::endpointState(*server).files;
    const size_t storedBefore = files.size();

    await(bloc->sendChatInputMessage(kx::ChatInputType::Files, picks, QStringLiteral("both")));
    // Checked without a wait: the awaited send includes the upload. A rise by 2 would mean that
    // the server's file had been uploaded again.
    EXPECT_EQ(files.size(), storedBefore + 1);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 1; }));
    const auto accepted = wsServer->accepted().last();
    const Json &sent = accepted.message["Files"];
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["FileID"], "f-on-server");
    // The uploaded file has been given an id by the server, and it keeps its second place.
    EXPECT_FALSE(kx::json::asText(sent[1]["FileID"]).isEmpty());
    for (const auto &entry : sent) EXPECT_FALSE(entry.contains("FileLocalPath"));
    EXPECT_EQ(accepted.message["Body"], "both");
    ASSERT_TRUE(waitFor([&] { return messages().get(accepted.messageId) != nullptr; }));
    EXPECT_EQ(messages().get(accepted.messageId)->status, kx::MessageStatus::Sent);
    EXPECT_EQ(storedCopies(accepted.uuid), 1);
}

// A file picked from the server is the user's, not an upload of the
// message: a failed send never has it deleted, and a resend keeps it.
TEST_F(ChatSendTest, AFileAlreadyOnTheServerOutlivesAFailedSendAndGoesWithItsResend)
{
    wireApp(); // the channel's re-upload and deletes reach the server
    kx::Config::uploadFileUrl =
        QStringLiteral("https://") + server->hostAndPort() + QStringLiteral("/CloudServer/file/");
    openTeam();
    auto &es = kx::testserver::endpointState(*server);
    kx::testserver::StoredFile held;
    // The picked file really exists in the server's store here, so that a wrong deletion would be
    // seen as a missing entry.
    held.id = QStringLiteral("f-held");
    held.ownerId = kMe;
    held.name = QStringLiteral("plan.pdf");
    held.bytes = "plan";
    es.files[held.id] = held;
    // Writes a small file whose content is its own name. The QFile is closed when the lambda
    // returns, so the upload finds the full content.
    const auto local = [&](const char *name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
        return f.fileName();
    };
    // One refused upload among three picks makes the send fail after another file may already be
    // stored, which is the case that needs tidying up.
    es.refusedUploads << QStringLiteral("refused.txt");
    kx::FileModel onServer;
    onServer.fileID = held.id;
    onServer.filePath = held.name;
    onServer.size = held.bytes.size();
    std::vector<kx::FilePickInfo> picks{kx::FilePickInfo::createFromFileModel(onServer),
                                        kx::FilePickInfo::createFromFile(local("notes.txt")),
                                        kx::FilePickInfo::createFromFile(local("refused.txt"))};

    await(bloc->sendChatInputMessage(kx::ChatInputType::Files, picks, QStringLiteral("three")));
    kx::MessageModelPtr failed;
    // A failed upload leaves the message in the list as Error, without the server having accepted
    // it.
    for (const auto &m : bloc->messageList())
        if (m->status == kx::MessageStatus::Error) failed = m;
    ASSERT_NE(failed, nullptr);
    const Json old = failed->raw["OldUploadedFileIDs"];
    ASSERT_EQ(old.size(), 1u); // the notes, uploaded for this message
    // Remembered now, because the channel's retry uploads the notes anew under another id.
    const QString notesId = kx::json::asText(old[0]);
    EXPECT_NE(notesId, held.id);

    // At the next connection the channel deletes what the message uploaded, and tries again.
    const auto uploadsOf = [&](const QString &name) {
        // Counts upload requests by file name, refused ones included.
        return std::count_if(es.fileRequests.begin(), es.fileRequests.end(),
                             [&](const auto &r) { return r.partFileName == name; });
    };
    // Dropping and restoring the connection is what sets off the channel's own retry.
    setOnline(false);
    setOnline(true);
    ASSERT_TRUE(waitFor([&] { return es.files.count(notesId) == 0; }));
    EXPECT_EQ(es.files.count(held.id), 1u);
    // Two requests each: one from the first send and one from the channel's retry. The wait also
    // keeps the order right, for if the refusal were lifted before the retry had run, that retry
    // could succeed and resendMessageError() would not be what is tested.
    ASSERT_TRUE(waitFor(
        [&] { return uploadsOf(QStringLiteral("refused.txt")) == 2 && uploadsOf(QStringLiteral("notes.txt")) == 2; }));

    es.refusedUploads.clear();
    await(bloc->resendMessageError(failed));
    ASSERT_TRUE(waitFor([&] { return wsServer->acceptedByUuid(failed->uuid) != nullptr; }));
    const Json &sent = wsServer->acceptedByUuid(failed->uuid)->message["Files"];
    ASSERT_EQ(sent.size(), 3u);
    // The picked file goes out with the id it had from the start: neither deleted nor uploaded
    // again.
    EXPECT_EQ(kx::json::asText(sent[0]["FileID"]), held.id);
    // The two uploaded files must still exist under the ids that were sent, so the message does
    // not point to files removed by the tidying up.
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(es.files.count(kx::json::asText(sent[i]["FileID"])), 1u);
}

// Drafts live in the shared store under a key per conversation, so they outlast one controller and
// do not show in another conversation. The first check relies on SetUp having emptied that store.
TEST_F(ChatSendTest, PendingInputPerConversation)
{
    openTeam();
    EXPECT_FALSE(kx::ChatBloc::isTyping());
    bloc->setInputting(kx::ChatInputType::Text, {}, QStringLiteral("draft"));
    EXPECT_EQ(bloc->inputtingText(), QStringLiteral("draft"));
    EXPECT_EQ(bloc->inputtingType(), kx::ChatInputType::Text);
    kx::ChatBloc other; // no conversation yet: its own key
    EXPECT_TRUE(other.inputtingText().isEmpty());
    // Empty text without data removes the draft but not its key, so isTyping() tells that the
    // store has a key, not that there is something to send.
    bloc->setInputting(kx::ChatInputType::Text, {}, QString());
    EXPECT_FALSE(bloc->inputtingData());
    EXPECT_TRUE(kx::ChatBloc::isTyping()); // the key stays
    // The last argument is the event to emit once the input is stored, here the one that opens the
    // preview.
    bloc->setInputting(kx::ChatInputType::Location, Json{{"Address", "A"}}, QString(), kx::ChatEvent::PreviewFile);
    EXPECT_EQ(events.last(), QStringLiteral("ChatEvent.PreviewFile"));
    // Closing the preview drops the stored input together with its type, and None takes the stream
    // back to its idle state.
    bloc->closePreview();
    EXPECT_FALSE(bloc->inputtingType());
    EXPECT_EQ(events.last(), QStringLiteral("ChatEvent.None"));
}

} // namespace
} // namespace kxtest
