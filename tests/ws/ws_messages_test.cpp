/*
 * Checks three groups of plain functions without a socket or event loop: the builders of outgoing
 * JSON, the predicates over parsed maps, and the decoding of incoming frame text. The builders run
 * through a table that pairs each built value with the exact text it must dump to. The predicates
 * and the decoder get tables of small inputs, in which near misses matter as much as matches. The
 * table loops put a row's name or input in the failure trace, so a new rule is covered by adding a
 * row.
 */
#include "providers/ws/ws_frame.h"
#include "providers/ws/ws_messages.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::wsmsg;

namespace {

struct LayoutCase {
    const char *name;
    Json built;
    // The literals use the delimiter j because JSON text may itself contain a parenthesis followed
    // by a quote, as the log line's Event does after "uid1", and that would end a plain raw string
    // early.
    const char *expected; // compact JSON text: key order is part of the contract
};

Json parse(const char *text) { return json::parse(QByteArray(text)); }

// Absent values are not treated alike by the builders: chatText leaves ReplyTo out for an empty
// string and for nullopt, while videoCall writes ReplyTo as null. A missing object id in
// reportView gives an empty ObjectIDs array, not an array holding null.
std::vector<LayoutCase> layoutCases()
{
    const QString tok = QStringLiteral("tok");
    // A named, non-const array, because filesList removes FileLocalPath from the very array it is
    // handed.
    Json files =
        parse(R"j([{"FileType":"image","FileID":"f1","FileName":"a.png","FileSize":3,"FileLocalPath":"/tmp/a.png"}])j");
    // In the first row the extras hold Body "x" and TypeID "k". Body already has a place, so "x"
    // replaces "hello" there; TypeID is new and goes after it, followed by ConversationID and
    // ReplyTo. As the conversation id "c1" is not empty, receiver "r1" is not written at all.
    return {
        {"chat by conversation, extras keep places and append",
         chatText(tok, "Chat", "u1", "hello", parse(R"j({"Body":"x","TypeID":"k"})j"), {QStringLiteral("c1"), "r1"},
                  QStringLiteral("m0")),
         R"j({"AuthToken":"tok","Type":"Chat","UUID":"u1","Seen":0,"BodyType":"Text","Body":"x","TypeID":"k","ConversationID":"c1","ReplyTo":"m0"})j"},
        {"chat with empty conversation id routes by receiver, none gives null",
         chatText(tok, "Chat", "u1", "hi", Json::object(), {QString(), nullptr}, QString()),
         R"j({"AuthToken":"tok","Type":"Chat","UUID":"u1","Seen":0,"BodyType":"Text","Body":"hi","ReceiverID":null})j"},
        {"chat with receiver only",
         chatText(tok, "Chat", "u1", "hi", Json::object(), {std::nullopt, "r9"}, std::nullopt),
         R"j({"AuthToken":"tok","Type":"Chat","UUID":"u1","Seen":0,"BodyType":"Text","Body":"hi","ReceiverID":"r9"})j"},
        {"seen event",
         clientEvent(tok, "u2", "seen", "Seen",
                     parse(R"j({"TypeID":"d22b2c10-7a2e-498d-89cd-3b92a76c82d6","SeenTime":5})j"),
                     {QStringLiteral("c1"), nullptr}),
         R"j({"AuthToken":"tok","Type":"client","UUID":"u2","Event":"seen","BodyType":"Event","Body":"Seen","TypeID":"d22b2c10-7a2e-498d-89cd-3b92a76c82d6","SeenTime":5,"ConversationID":"c1"})j"},
        {"files message drops the local path",
         filesList(tok, "u3", "1403842a-bc4f-4fda-bfb3-2da5a30833d6", files, Json::object(), {std::nullopt, "r1"}),
         R"j({"AuthToken":"tok","Type":"Chat","UUID":"u3","TypeID":"1403842a-bc4f-4fda-bfb3-2da5a30833d6","Seen":0,"Files":[{"FileType":"image","FileID":"f1","FileName":"a.png","FileSize":3}],"Body":"","ReceiverID":"r1"})j"},
        {"call signal to a list of receivers",
         videoCall(tok, "u4", "6525c531-937a-4533-8408-3f67118c2d13", "b", std::nullopt, "dev1",
                   {std::nullopt, Json::array({"r1", "r2"})}),
         R"j({"AuthToken":"tok","Type":"client","UUID":"u4","Event":"videocall","TypeID":"6525c531-937a-4533-8408-3f67118c2d13","Body":"b","ReplyTo":null,"Data":{"CallerID":null,"DeviceID":"dev1"},"ReceiverID":["r1","r2"]})j"},
        {"log line carries no token", logLine("uid1", "oops"),
         R"j({"Type":"Client","Event":"logs.error (UID: uid1)","TypeID":"12e0299b-21d7-4e0e-b3dd-f3626ab02493","Body":"oops"})j"},
        {"missing translation", missingTranslation(tok, "1.0.0+1", "hello_key", "de"),
         R"j({"AuthToken":"tok","Type":"client","Event":"version","ClientVersion":"1.0.0+1","TypeID":"e60b23e1-e7e1-4bdf-afc4-78e4d456b007","Key":"hello_key","Lang":"de","Body":""})j"},
        {"report view without object id", reportView(tok, std::nullopt, "CHAT_LIST"),
         R"j({"AuthToken":"tok","Type":"client","TypeID":"68697324-A804-44F5-9E0D-A97FA983D2D5","ScreenId":"CHAT_LIST","ObjectIDs":[]})j"},
        {"report view with object id", reportView(tok, QStringLiteral("o1"), "OBJECT_VIEW"),
         R"j({"AuthToken":"tok","Type":"client","TypeID":"68697324-A804-44F5-9E0D-A97FA983D2D5","ScreenId":"OBJECT_VIEW","ObjectIDs":["o1"]})j"},
        {"welcome defaults to resumed", welcome(tok, "1.0.0+1", "linux", QString()),
         R"j({"AuthToken":"tok","Type":"client","Event":"version","TypeID":"a2a9468d-92ab-4176-b883-233ff53ddafd","Body":"1.0.0+1","Version":"1.0.0+1","Application":"kavendrix Messenger","Platform":"linux","AppLifecycleState":"resumed"})j"},
    };
}

} // namespace

TEST(WsMessages, LayoutsKeyByKeyInWireOrder)
{
    for (const auto &c : layoutCases()) {
        SCOPED_TRACE(c.name);
        // Comparing the dumped text makes a moved key, or a null in place of an absent key, fail
        // the row.
        EXPECT_EQ(json::dump(c.built).toStdString(), std::string(c.expected));
    }
}

TEST(WsMessages, FilesListStripsTheCallersEntriesToo)
{
    Json files = json::parse(QByteArray(R"j([{"FileID":"f1","FileLocalPath":"/x"},{"FileID":"f2"}])j"));
    // The returned message is ignored on purpose: only the side effect on the caller's array is
    // checked. The second entry has no local path and must come through unchanged.
    filesList("t", "u", "k", files, Json::object(), {std::nullopt, nullptr});
    EXPECT_EQ(json::dump(files), QStringLiteral(R"j([{"FileID":"f1"},{"FileID":"f2"}])j"));
}

TEST(WsMessages, MapTests)
{
    struct Case {
        const char *map;
        bool welcome, live, uploadFailed;
    };
    // TypeID matches in either letter case, and a number there gives false from all three
    // predicates instead of an exception. A failed upload needs both Files and an UploadedStatus
    // of 0: Files may be empty, but a missing status does not count as 0.
    const Case cases[] = {
        {R"j({"TypeID":"a2a9468d-92ab-4176-b883-233ff53ddafd"})j", true, false, false},
        {R"j({"TypeID":"A2A9468D-92AB-4176-B883-233FF53DDAFD"})j", true, false, false},
        {R"j({"TypeID":"c81c0deb-ef4d-4e12-91dd-6b9577c44c8e"})j", false, true, false},
        {R"j({"Files":[],"UploadedStatus":0})j", false, false, true},
        {R"j({"Files":[],"UploadedStatus":1})j", false, false, false},
        {R"j({"UploadedStatus":0})j", false, false, false},
        {R"j({"Files":[{"FileID":"x"}]})j", false, false, false},
        {R"j({"TypeID":7})j", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.map);
        const Json m = json::parse(QByteArray(c.map));
        EXPECT_EQ(isWelcome(m), c.welcome);
        EXPECT_EQ(isLiveLocation(m), c.live);
        EXPECT_EQ(isUploadFailed(m), c.uploadFailed);
    }
}

TEST(WsFrame, ClassifiesHeartbeatObjectsAndRefusesTheRest)
{
    struct Case {
        QByteArray text;
        WsFrame::Kind kind;
    };
    // The heartbeat is a bare word matched by exact case, so "Heartbeat" falls through to JSON
    // parsing and is refused. Valid JSON is not enough for a message either: an array or a string
    // is Invalid, while an empty object passes.
    const Case cases[] = {
        {"heartbeat", WsFrame::Kind::Heartbeat}, {R"j({"Type":"Chat","Body":"x"})j", WsFrame::Kind::Message},
        {"{}", WsFrame::Kind::Message},          {"Heartbeat", WsFrame::Kind::Invalid},
        {"not json", WsFrame::Kind::Invalid},    {"[1,2]", WsFrame::Kind::Invalid},
        {"\"text\"", WsFrame::Kind::Invalid},    {"", WsFrame::Kind::Invalid},
        {"{\"a\":", WsFrame::Kind::Invalid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto f = WsFrame::decode(c.text);
        EXPECT_EQ(f.kind, c.kind);
        // Only a refusal has to explain itself; the error text of the other kinds is left
        // unchecked.
        if (c.kind == WsFrame::Kind::Invalid) {
            EXPECT_FALSE(f.error.isEmpty());
        }
    }
}
