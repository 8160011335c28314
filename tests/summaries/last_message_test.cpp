// The last-message line of a chat's row and the line of a conversation tile:
// prefixes, kinds, the compact files and photos forms, bold while unread.
#include "models/conversation_model.h"
#include "models/message_model.h"
#include "views/widgets/message/last_message.h"

#include <gtest/gtest.h>

namespace kxtest {
namespace {

using kx::Json;
using kx::LastMessagePlan;
using Kind = LastMessagePlan::Kind;

// Runs tables of messages through the two functions that shorten a message to one line. plan()
// serves the chat row and returns the kind, prefix, text, weight and photos separately;
// lastMessageLine() serves the conversation tile and returns one finished string. Both receive the
// user's id, a sender name already looked up, and a translator, so the tests need no user, cache
// or language set up. The first id here plays the user and the second the other person.
const QString kLastMessageMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kLastMessageBob = QStringLiteral("a1000000-0000-4000-8000-000000000002");

// Puts brackets round the key, so "You" comes back as "[You]". A word that skipped the translator
// would lack them and fail the comparison.
QString translate(const QString &key) { return QStringLiteral("[") + key + QLatin1Char(']'); }

// Adds a conversation id only where the row has none. The map is taken by value, so moving from it
// leaves the table's row intact.
kx::MessageModelPtr message(Json map)
{
    if (!map.contains("ConversationID")) map["ConversationID"] = "c1";
    return kx::MessageModel::fromJson(std::move(map));
}

// files(2, ".pdf") gives f0 with name0.pdf and f1 with name1.pdf. The rows vary the extension
// because it separates pictures from other files.
Json files(int n, const char *ext)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(
            {{"FileID", "f" + std::to_string(i)}, {"FileName", "name" + std::to_string(i) + ext}, {"FileSize", 10}});
    return list;
}

TEST(LastMessageLine, Table)
{
    const std::string filesKind = kx::MessageKinds::TypeFiles.data();
    const std::string photosKind = kx::MessageKinds::TypePhotos.data();
    const std::string formKind = kx::MessageKinds::TypeForm.data();
    const std::string htmlKind = "38199f47-504c-4c73-97e5-8076c8cfaa21";
    // The fields from map to senderName are the input; those from kind on are the expected plan.
    struct Case {
        const char *name;
        Json map;
        bool read;
        bool group;
        const char *senderName;
        // The type id alone does not settle the kind. A files message of .png entries becomes
        // Photos, one with a Description becomes Text, and an unreadable form falls back to Text,
        // while photos stay Photos even with a Description.
        Kind kind;
        // The user's own messages get "[You]: " whatever the sender name. Another person's name
        // appears only in a group and only if it is known. Files and Photos plans have none, nor
        // does a photos message that falls back to its Body.
        const char *prefix;
        // The Description comes before the Body, and outer white space is dropped: "  hi  " gives
        // "hi". If nothing is left, " ... " is shown, as it is for an Html value that is not a
        // string.
        const char *text;
        // Unread text and forms are bold, but the unread single file is not.
        bool bold;
        // The number of thumbnails planned, at most ten: 3 entries give 3, and both 10 and 12 give
        // 10.
        int photos;
    };
    const std::string me = kLastMessageMe.toStdString();
    const std::string bob = kLastMessageBob.toStdString();
    const Case cases[] = {
        {"own text", {{"SenderID", me}, {"Body", "  hi  "}}, true, false, "", Kind::Text, "[You]: ", "hi", false, 0},
        {"own text in a group",
         {{"SenderID", me}, {"Body", "hi"}},
         true,
         true,
         "Bob",
         Kind::Text,
         "[You]: ",
         "hi",
         false,
         0},
        {"unread from a group member",
         {{"SenderID", bob}, {"Body", "hello"}},
         false,
         true,
         "Bob",
         Kind::Text,
         "Bob: ",
         "hello",
         true,
         0},
        {"the same once read",
         {{"SenderID", bob}, {"Body", "hello"}},
         true,
         true,
         "Bob",
         Kind::Text,
         "Bob: ",
         "hello",
         false,
         0},
        {"group member not cached",
         {{"SenderID", bob}, {"Body", "hello"}},
         true,
         true,
         "",
         Kind::Text,
         "",
         "hello",
         false,
         0},
        {"another's message in a one-to-one chat",
         {{"SenderID", bob}, {"Body", "hello"}},
         true,
         false,
         "Bob",
         Kind::Text,
         "",
         "hello",
         false,
         0},
        {"the Description wins over the Body",
         {{"SenderID", bob}, {"Body", "b"}, {"Description", "d"}},
         true,
         false,
         "",
         Kind::Text,
         "",
         "d",
         false,
         0},
        {"nothing to show",
         {{"SenderID", me}, {"Body", " "}},
         true,
         false,
         "",
         Kind::Text,
         "[You]: ",
         " ... ",
         false,
         0},
        {"HTML without its tags",
         {{"SenderID", bob}, {"TypeID", htmlKind}, {"Body", ""}, {"Html", "<b>Big</b> news"}},
         true,
         false,
         "",
         Kind::Text,
         "",
         "Big news",
         false,
         0},
        {"HTML that is not text",
         {{"SenderID", bob}, {"Body", ""}, {"Html", 5}},
         true,
         false,
         "",
         Kind::Text,
         "",
         " ... ",
         false,
         0},
        {"form with a titled field",
         {{"SenderID", bob},
          {"TypeID", formKind},
          {"FormItems", Json::array({Json{{"FormTypeID", "x"}, {"FormTypeConfig", {{"Title", "Survey"}}}}})}},
         false,
         true,
         "Bob",
         Kind::Form,
         "Bob: ",
         "Survey",
         true,
         0},
        {"form without fields",
         {{"SenderID", me}, {"TypeID", formKind}, {"FormItems", Json::array()}},
         true,
         false,
         "",
         Kind::Form,
         "[You]: ",
         "[Form]",
         false,
         0},
        {"form as one field",
         {{"SenderID", me}, {"TypeID", formKind}, {"FormTypeID", "x"}, {"FormTypeConfig", {{"Title", "Vote"}}}},
         true,
         false,
         "",
         Kind::Form,
         "[You]: ",
         "Vote",
         false,
         0},
        {"unreadable form falls back to its text",
         {{"SenderID", me}, {"TypeID", formKind}, {"FormItems", {1}}, {"Body", "the form"}},
         true,
         false,
         "",
         Kind::Text,
         "[You]: ",
         "the form",
         false,
         0},
        {"one file",
         {{"SenderID", bob}, {"TypeID", filesKind}, {"Files", files(1, ".pdf")}},
         false,
         true,
         "Bob",
         Kind::Files,
         "",
         "name0.pdf",
         false,
         0},
        {"two files",
         {{"SenderID", me}, {"TypeID", filesKind}, {"Files", files(2, ".pdf")}},
         true,
         false,
         "",
         Kind::Files,
         "",
         "2 [files]",
         false,
         0},
        {"files with a Description show it",
         {{"SenderID", me}, {"TypeID", filesKind}, {"Description", "Q3 report"}, {"Files", files(2, ".pdf")}},
         true,
         false,
         "",
         Kind::Text,
         "[You]: ",
         "Q3 report",
         false,
         0},
        {"files of pictures show as photos",
         {{"SenderID", me}, {"TypeID", filesKind}, {"Files", files(3, ".png")}},
         true,
         false,
         "",
         Kind::Photos,
         "",
         "",
         false,
         3},
        {"a video is not a photo",
         {{"SenderID", me}, {"TypeID", filesKind}, {"Files", files(1, ".mov")}},
         true,
         false,
         "",
         Kind::Files,
         "",
         "name0.mov",
         false,
         0},
        {"twelve photos show ten",
         {{"SenderID", bob}, {"TypeID", photosKind}, {"Photos", files(12, ".jpg")}},
         true,
         false,
         "",
         Kind::Photos,
         "",
         "",
         false,
         10},
        {"ten photos show ten",
         {{"SenderID", bob}, {"TypeID", photosKind}, {"Photos", files(10, ".jpg")}},
         true,
         false,
         "",
         Kind::Photos,
         "",
         "",
         false,
         10},
        {"photos with a Description stay photos",
         {{"SenderID", bob}, {"TypeID", photosKind}, {"Description", "d"}, {"Photos", files(2, ".jpg")}},
         true,
         false,
         "",
         Kind::Photos,
         "",
         "",
         false,
         2},
        {"a files message without entries shows its Body",
         {{"SenderID", bob}, {"TypeID", photosKind}, {"Body", "lost"}},
         true,
         true,
         "Bob",
         Kind::Text,
         "",
         "lost",
         false,
         0},
        {"a Body stands for a missing Description",
         {{"SenderID", bob}, {"TypeID", filesKind}, {"Body", "see"}},
         true,
         true,
         "Bob",
         Kind::Text,
         "Bob: ",
         "see",
         false,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // plan() takes a bare pointer, so m keeps the message alive until the checks are done.
        const kx::MessageModelPtr m = message(c.map);
        kx::LastMessage::Inputs in;
        in.myId = kLastMessageMe;
        in.read = c.read;
        in.groupObject = c.group;
        in.senderName = QString::fromUtf8(c.senderName);
        const LastMessagePlan p = kx::LastMessage::plan(m.get(), in, translate);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.prefix, QString::fromUtf8(c.prefix));
        EXPECT_EQ(p.text, QString::fromUtf8(c.text));
        EXPECT_EQ(p.bold, c.bold);
        EXPECT_EQ(int(p.photos.size()), c.photos);
    }
    // No message at all has a kind of its own, unlike a message without text, which is Text with "
    // ... ".
    EXPECT_EQ(kx::LastMessage::plan(nullptr, {}, translate).kind, Kind::None);
}

// Checks only that the address carries the file's id and the word "small", which leaves its other
// parts free to change.
TEST(LastMessageLine, ThumbnailsAskForTheSmallImage)
{
    const kx::FileEntry e{QStringLiteral("f7"), QStringLiteral("a.jpg"), 1, {}};
    const QString url = kx::LastMessage::thumbnailUrl(e);
    EXPECT_TRUE(url.contains(QStringLiteral("f7"))) << url.toStdString();
    EXPECT_TRUE(url.contains(QStringLiteral("small"))) << url.toStdString();
}

// The tile joins prefix and text itself and follows the same order of choices as the plan, except
// for an empty message: the row shows "[You]: " and " ... ", the tile an empty string with no
// prefix.
TEST(ConversationTileLine, Table)
{
    struct Case {
        const char *name;
        const char *type;
        QString sender;
        const char *body;
        const char *description;
        const char *senderName;
        const char *line;
    };
    const Case cases[] = {
        {"own message", "p2p", kLastMessageMe, "hi", "", "Me", "[You]: hi"},
        {"group member cached", "group", kLastMessageBob, "hi", "", "Bob", "Bob: hi"},
        {"group member not cached", "group", kLastMessageBob, "hi", "", "", "hi"},
        {"one-to-one chat", "p2p", kLastMessageBob, "hi", "", "Bob", "hi"},
        {"description first", "group", kLastMessageBob, "hi", "note", "Bob", "Bob: note"},
        {"empty text has no prefix", "group", kLastMessageMe, "", "", "Me", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kx::ConversationModel conversation(QStringLiteral("c1"));
        // The type string decides whether a sender's name may appear: with "group" Bob's message
        // reads "Bob: hi", with "p2p" just "hi".
        conversation.type = QString::fromLatin1(c.type);
        // Most rows pass an empty Description, which must count as absent so that the Body is
        // used.
        conversation.lastMessage =
            message({{"SenderID", c.sender.toStdString()}, {"Body", c.body}, {"Description", c.description}});
        EXPECT_EQ(kx::ConversationTile::lastMessageLine(conversation, kLastMessageMe, QString::fromUtf8(c.senderName),
                                                        translate),
                  QString::fromUtf8(c.line));
    }
    // A conversation that has no last message yet gives an empty line.
    kx::ConversationModel empty(QStringLiteral("c2"));
    EXPECT_EQ(kx::ConversationTile::lastMessageLine(empty, kLastMessageMe, {}, translate), QString());
}

} // namespace
} // namespace kxtest
