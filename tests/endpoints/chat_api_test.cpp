// The chat endpoints against the stand-in server: each operation's request
// as the server recorded it (keys in order, conditional keys, fixed values)
// and the answer as the callers read it; answers the callers cannot read.
#include "config/config.h"
#include "fixture_base.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "providers/api/api_provider.h"
#include "providers/api/chat_api.h"
#include "providers/api/endpoint_guid.h"
#include "fixture_base.h"
#include "test_server.h"
#include "media_token.h"
#include "test_util.h"

#include <QCoroTask>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>

namespace {

using kx::APIResult;
using kx::ChatAPI;
using kx::Json;
using kx::testserver::TestServer;
using kxtest::await;
namespace ChatG = kx::EndpointGuid::Chat;

// These ids have to match the records in chat_seed.json, because the server answers from that
// seed. They are written in lower case, which is the form joinerIds brings the server's ids to
// before a comparison.
const QString kChatApiMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kChatApiBob = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kChatApiCarol = QStringLiteral("a1000000-0000-4000-8000-000000000003");
const QString kChatApiTeam = QStringLiteral("c2000000-0000-4000-8000-000000000001");
const QString kGroupType = QStringLiteral("24c0c6ac-101b-460c-b34d-3de1163f2058");
// The stand-in server seeded with two groups and four messages; signed in as "Me".
class ChatApiTest : public ::testing::Test {
protected:
    // The order matters: global state is cleared first, the server is seeded and listening before
    // its address goes into Config, and the token is issued by that same server, so it recognises
    // the caller.
    void SetUp() override
    {
        TestServer::trustTestCa();
        kx::Utils::reset();
        kx::Utils::enableLogging(true);
        // The empty sink swallows the console lines while logging stays enabled, so the logging
        // code still runs without filling the test output.
        kx::Utils::setConsoleSink([](const QString &) {});
        kx::Registry::reset();
        kx::Data::reset();
        server = std::make_unique<TestServer>();
        server->state().load(kxtest::fixture(QStringLiteral("chat_seed.json")));
        // ASSERT instead of EXPECT: a fatal failure in SetUp makes GoogleTest skip the test body,
        // so no request is tried against a server that is not listening.
        ASSERT_NE(server->listen(), 0);
        kx::Config::restUrl = server->restUrl();
        // The fixture keeps its own copy of the token because some tests overwrite
        // authInfo()->token to act as another user, and then need the first one to restore or to
        // compare with.
        token = server->state().issueToken(kChatApiMe);
        kx::Data::authInfo()->token = token;
        kx::Data::authInfo()->uid = kChatApiMe;
        kx::Data::setUser(kx::ObjectModel::empty(kChatApiMe));
    }
    // The server goes first, then the process-wide state is cleared, so that no token, address or
    // signed-in user carries over into the next test.
    void TearDown() override
    {
        server.reset();
        kx::APIProvider::reset();
        kx::Config::reset();
        kx::Data::reset();
        kx::Registry::reset();
        kx::Utils::reset();
    }

public:
    // The last body posted to `guid`.
    Json lastBody(const char *guid) const
    {
        // With no recorded request the result is a default Json, which is null. Callers can
        // therefore tell "never asked" from a recorded body with is_object().
        const auto records = server->requestsTo(QString::fromLatin1(guid));
        return records.isEmpty() ? Json() : records.last().body;
    }

    // Public because the functions in the case tables are written outside the class and reach the
    // server and the token through a ChatApiTest reference.
    std::unique_ptr<TestServer> server;
    QString token;
};

// Keys of a body the operation put, in order: the request layer's own keys
// ("RequestID", and "Token" unless the operation sets it) left out.
QStringList opKeys(const Json &body, bool ownToken)
{
    // The result follows the order in which items() walks the body, so comparing it with an
    // expected list checks the order as well as the set. A body with ConversationID, Role,
    // RequestID and Token gives ConversationID, Role when ownToken is false.
    QStringList keys;
    for (const auto &[k, v] : body.items()) {
        const QString key = QString::fromStdString(k);
        if (key == QLatin1String("RequestID") || (key == QLatin1String("Token") && !ownToken)) continue;
        keys << key;
    }
    return keys;
}

// A conversation without "Joins" gives an empty list, because value() falls back to an empty
// array. The joiner order is kept, so the expectations also fix who comes first, and later checks
// rely on that when they index Joins directly.
QStringList joinerIds(const Json &conversation)
{
    QStringList out;
    for (const Json &j : conversation.value("Joins", Json::array()))
        out << kx::json::readString(j, "JoinerID").toLower();
    return out;
}

// Texts come out in document order, so one list comparison checks both which messages came back
// and how they are sorted.
QStringList bodies(const Json &documents)
{
    QStringList out;
    for (const Json &m : documents) out << kx::json::readString(m, "Body");
    return out;
}

// Every message goes to the team conversation, where the checks look for it. No sender is put in,
// so a SenderID found on the stored message was filled in by the server.
Json message(const QString &uuid, const QString &body)
{
    return {{"Type", "Chat"}, {"UUID", kx::ss(uuid)}, {"Body", kx::ss(body)}, {"ConversationID", kx::ss(kChatApiTeam)}};
}

struct OpCase {
    const char *name;
    const char *guid;
    // A function and not a ready task: the table is built before any fixture exists, and the
    // request may only go out once SetUp has a server listening and a token in place.
    std::function<QCoro::Task<APIResult>(ChatApiTest &)> run;
    QStringList keys; // body keys in order
    // Only a selection of the body needs to be listed, unlike keys, which must be complete.
    // Json::object() means that no value is compared.
    Json values;      // body values that must be as given
    // Gets the server's state beside the answer, for operations whose effect shows in the stored
    // messages or joiners and not in what they return.
    std::function<void(const APIResult &, kx::testserver::ServerState &)> check;
};

// Each row runs on its own fixture with a freshly loaded seed. That is why one row can remove the
// second user and another can expect to find that user still there.
class ChatApiOps : public ChatApiTest, public ::testing::WithParamInterface<OpCase> {};

TEST_P(ChatApiOps, RequestAndAnswer)
{
    const OpCase &c = GetParam();
    const APIResult result = await(c.run(*this));
    // Fatal, because the row's check indexes straight into result.data and would read fields that
    // a failed result need not have.
    ASSERT_TRUE(result.success) << result.message.toStdString();
    const Json body = lastBody(c.guid);
    ASSERT_TRUE(body.is_object()) << "no request to " << c.guid;
    // The expected list itself decides whether "Token" counts as the operation's key. sendMessage
    // lists it, so it stays in the comparison; getConversation does not, so it is filtered out as
    // the request layer's own.
    EXPECT_EQ(opKeys(body, c.keys.contains(QStringLiteral("Token"))), c.keys);
    // The "<missing>" fallback keeps an absent key apart from one sent as null. A row that expects
    // ReceiverID to be null fails if the key was left out, since the text does not equal null.
    for (const auto &[k, v] : c.values.items()) EXPECT_EQ(body.value(k, Json("<missing>")), v) << k;
    // The request layer's keys are there too, whatever the operation put.
    EXPECT_TRUE(body.contains("RequestID"));
    // Compares with the token from SetUp, so a row that signs in as someone else has to put this
    // token back before the request recorded under c.guid.
    EXPECT_EQ(body.value("Token", Json()), kx::ss(token));
    c.check(result, server->state());
}

using ChatOptions = ChatAPI::LoadMessagesOptions;

// Keeps "not given" apart from "given but empty". page(0, 0, QString(), QString()) sets the
// options to zero and empty text, and the row using it expects the same body keys as a call
// without options.
ChatOptions page(std::optional<qint64> count, std::optional<qint64> before = {}, std::optional<QString> search = {},
                 std::optional<QString> receiver = {}, std::optional<QString> start = {})
{
    ChatOptions o;
    o.numberOfMessage = count;
    o.beforeTime = before;
    o.search = search;
    o.receiverID = receiver;
    o.startMessageID = start;
    return o;
}

// The two keys that every loadMessages body carries, StartMessageID even when it is null. Rows
// append the conditional keys in the order they are written, for instance BeforeTime ahead of
// NumberOfMessage.
const QStringList kLoadKeys = {QStringLiteral("ConversationID"), QStringLiteral("StartMessageID")};

// The lambda at the end turns each row's name into part of the test name, so the names have to be
// unique and limited to characters GoogleTest accepts, with no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Chat, ChatApiOps,
    ::testing::Values(
        OpCase{"getConversationById",
               ChatG::getConversation,
               [](ChatApiTest &) { return ChatAPI().getConversation(kChatApiTeam); },
               {"ConversationID", "ReceiverID", "IncludeOnlineStatus", "CountUnreadMessage"},
               {{"ConversationID", kx::ss(kChatApiTeam)},
                {"ReceiverID", nullptr},
                {"IncludeOnlineStatus", true},
                {"CountUnreadMessage", true}},
               [](const APIResult &r, auto &) {
                   EXPECT_EQ(kx::json::readString(r.data["Document"], "ConversationID"), kChatApiTeam);
                   // Bob's two messages after my seen time.
                   EXPECT_EQ(r.data["Document"]["UnreadCount"], 2);
               }},
        OpCase{"getConversationWithUser",
               ChatG::getConversation,
               [](ChatApiTest &) { return ChatAPI().getConversation(QString(), kChatApiBob); },
               {"ConversationID", "ReceiverID", "IncludeOnlineStatus", "CountUnreadMessage"},
               {{"ConversationID", ""}, {"ReceiverID", kx::ss(kChatApiBob)}},
               [](const APIResult &r, auto &) {
                   // Asking by user gives the two-person conversation. The null QString passed as
                   // the id travels as "", whereas the receiver omitted in the row above travels
                   // as null.
                   EXPECT_EQ(r.data["Document"]["Type"], "p2p");
                   EXPECT_EQ(joinerIds(r.data["Document"]), (QStringList{kChatApiMe, kChatApiBob}));
               }},
        OpCase{"loadMessagesWholeHistory",
               ChatG::loadMessages,
               [](ChatApiTest &) { return ChatAPI().loadMessages(kChatApiTeam); },
               kLoadKeys,
               {{"StartMessageID", nullptr}},
               [](const APIResult &r, auto &) {
                   // These are all the seeded messages of the team, and the later rows build on
                   // them: pages are slices of this list, and sent messages are expected from
                   // index 4 on.
                   EXPECT_EQ(bodies(r.data["Documents"]),
                             (QStringList{"first", "second, with a Search word", "third", "fourth"}));
                   EXPECT_EQ(kx::json::readString(r.data["Conversation"], "ConversationID"), kChatApiTeam);
               }},
        OpCase{"loadMessagesPageBefore",
               ChatG::loadMessages,
               [](ChatApiTest &) {
                   // The time bound drops "fourth", and the count of 2 then keeps the messages
                   // nearest to that bound, so "first" falls away. What is left still comes in the
                   // original order.
                   return ChatAPI().loadMessages(kChatApiTeam, page(2, 1765432000400LL, QString(), QString()));
               },
               kLoadKeys + QStringList{"BeforeTime", "NumberOfMessage"},
               {{"BeforeTime", 1765432000400LL}, {"NumberOfMessage", 2}},
               [](const APIResult &r, auto &) {
                   EXPECT_EQ(bodies(r.data["Documents"]), (QStringList{"second, with a Search word", "third"}));
               }},
        OpCase{"loadMessagesFromStartMessage",
               ChatG::loadMessages,
               [](ChatApiTest &) {
                   return ChatAPI().loadMessages(
                       kChatApiTeam,
                       page(50, {}, QString(), {}, QStringLiteral("m3000000-0000-4000-8000-000000000002")));
               },
               kLoadKeys + QStringList{"NumberOfMessage"},
               {{"StartMessageID", "m3000000-0000-4000-8000-000000000002"}, {"NumberOfMessage", 50}},
               [](const APIResult &r, auto &) {
                   // The limit of 50 would hold all four messages, so it is the start message that
                   // cuts the list. The page reaches back from there into older messages; "third"
                   // and "fourth" are not part of it.
                   EXPECT_EQ(bodies(r.data["Documents"]), (QStringList{"first", "second, with a Search word"}));
               }},
        OpCase{"loadMessagesSearch",
               ChatG::loadMessages,
               [](ChatApiTest &) {
                   // The search text differs in case from the stored "Search word" and must still
                   // match. The time of 0 is given but adds no BeforeTime key.
                   return ChatAPI().loadMessages(kChatApiTeam, page({}, 0, QStringLiteral("search WORD")));
               },
               kLoadKeys + QStringList{"Search"},
               {{"Search", "search WORD"}},
               [](const APIResult &r, auto &) {
                   EXPECT_EQ(bodies(r.data["Documents"]), (QStringList{"second, with a Search word"}));
               }},
        OpCase{"loadMessagesWithReceiver",
               ChatG::loadMessages,
               [](ChatApiTest &) { return ChatAPI().loadMessages(QString(), page(10, {}, {}, kChatApiBob)); },
               kLoadKeys + QStringList{"NumberOfMessage", "ReceiverID"},
               {{"ConversationID", ""}, {"NumberOfMessage", 10}, {"ReceiverID", kx::ss(kChatApiBob)}},
               [](const APIResult &r, auto &) {
                   // Addressed by receiver alone, with no messages between the two yet: the list
                   // is empty, not missing, and the conversation comes along so the caller learns
                   // its id.
                   EXPECT_EQ(r.data["Documents"], Json::array());
                   EXPECT_EQ(joinerIds(r.data["Conversation"]), (QStringList{kChatApiMe, kChatApiBob}));
               }},
        OpCase{"loadMessagesZeroCountAndTime", ChatG::loadMessages,
               [](ChatApiTest &) { return ChatAPI().loadMessages(kChatApiTeam, page(0, 0, QString(), QString())); },
               kLoadKeys, Json::object(),
               [](const APIResult &r, auto &) { EXPECT_EQ(r.data["Documents"].size(), 4u); }},
        OpCase{"sendMessage",
               ChatG::sendMessage,
               [](ChatApiTest &t) {
                   // The token is an argument of this operation, which writes it into the body
                   // itself, so "Token" appears among the expected keys after "Message".
                   return ChatAPI().sendMessage(t.token,
                                                message(QStringLiteral("u-send-1"), QStringLiteral("via rest")));
               },
               {"Message", "Token"},
               {{"Message", message(QStringLiteral("u-send-1"), QStringLiteral("via rest"))}},
               [](const APIResult &, kx::testserver::ServerState &st) {
                   const Json &list = st.messages[kx::ss(kChatApiTeam)];
                   // Four seeded messages plus the one just sent. ASSERT guards the back() calls
                   // below.
                   ASSERT_EQ(list.size(), 5u);
                   EXPECT_EQ(list.back()["Body"], "via rest");
                   // The body carried no sender, as the comparison of "Message" shows, so the
                   // server took it from the token.
                   EXPECT_EQ(list.back()["SenderID"], kx::ss(kChatApiMe));
               }},
        OpCase{"sendMessagesKeepsEachUuidOnce",
               ChatG::sendMessages,
               [](ChatApiTest &t) {
                   // The first and third entries share the UUID u-bulk-1, as a message sent twice
                   // would.
                   Json list = Json::array({message(QStringLiteral("u-bulk-1"), QStringLiteral("a")),
                                            message(QStringLiteral("u-bulk-2"), QStringLiteral("b")),
                                            message(QStringLiteral("u-bulk-1"), QStringLiteral("a"))});
                   return ChatAPI().sendMessages(t.token, list);
               },
               {"Messages", "Token"},
               Json::object(),
               [](const APIResult &, kx::testserver::ServerState &st) {
                   // mid(4) skips the four seeded messages. Of the three sent, two remain: the
                   // repeated UUID is stored once, at its first position.
                   EXPECT_EQ(bodies(st.messages[kx::ss(kChatApiTeam)]).mid(4), (QStringList{"a", "b"}));
               }},
        OpCase{"createConversation",
               ChatG::createConversation,
               [](ChatApiTest &) {
                   // Only name, type and members are passed. The other six expected keys, from
                   // AvatarFileID to AvatarIcon, are filled in by the operation with fixed values.
                   return ChatAPI().createConversation(QStringLiteral("Crew"), kGroupType, {kChatApiBob});
               },
               {"Name", "ObjectTypeID", "MemberUserIDs", "AvatarFileID", "Visible", "Security", "EnableFeedback",
                "Description", "AvatarIcon"},
               {{"MemberUserIDs", {kx::ss(kChatApiBob)}},
                {"AvatarFileID", nullptr},
                {"Visible", 1},
                {"Security", "Public"},
                {"EnableFeedback", 1},
                {"Description", ""},
                {"AvatarIcon", nullptr}},
               [](const APIResult &r, auto &) {
                   EXPECT_EQ(r.data["Object"]["Name"], "Crew");
                   EXPECT_EQ(r.data["ParentObject"].is_object(), true);
                   // The caller is not in the member list passed above, yet joins the new
                   // conversation and comes first.
                   EXPECT_EQ(joinerIds(r.data["Conversation"]), (QStringList{kChatApiMe, kChatApiBob}));
               }},
        OpCase{"inviteToConversation",
               ChatG::inviteToConversation,
               [](ChatApiTest &) { return ChatAPI().inviteToConversation(kChatApiTeam, {kChatApiCarol}); },
               {"ConversationID", "UserIDs"},
               {{"UserIDs", {kx::ss(kChatApiCarol)}}},
               [](const APIResult &r, auto &) {
                   EXPECT_EQ(joinerIds(r.data["Document"]), (QStringList{kChatApiMe, kChatApiBob, kChatApiCarol}));
               }},
        OpCase{"removeConversationMember",
               ChatG::removeConversationMember,
               [](ChatApiTest &) { return ChatAPI().removeConversationMember(kChatApiTeam, {kChatApiBob}); },
               {"ConversationID", "UserIDs"},
               Json::object(),
               [](const APIResult &, kx::testserver::ServerState &st) {
                   // Read from the stored conversation, since it is the removal itself that
                   // matters here. It works because the signed-in user is an admin of the team;
                   // the refusal test below covers a member who is not.
                   EXPECT_EQ(joinerIds(st.conversations[kx::ss(kChatApiTeam)]), (QStringList{kChatApiMe}));
               }},
        OpCase{"leaveConversation",
               ChatG::leaveConversation,
               [](ChatApiTest &) { return ChatAPI().leaveConversation(kChatApiTeam); },
               {"ConversationID", "ConversationIDs"},
               {{"ConversationIDs", nullptr}},
               [](const APIResult &, kx::testserver::ServerState &st) {
                   // Only the caller goes and the other joiner stays. The request still carries
                   // ConversationIDs, as null, when a single id is given.
                   EXPECT_EQ(joinerIds(st.conversations[kx::ss(kChatApiTeam)]), (QStringList{kChatApiBob}));
               }},
        OpCase{"conversationUpdateJoin",
               ChatG::conversationUpdateJoin,
               [](ChatApiTest &) {
                   // The check reads Joins[1] because the seeded order puts the signed-in user at
                   // index 0 and the user whose role changes at index 1.
                   return ChatAPI().conversationUpdateJoin(kChatApiTeam, kChatApiBob, QStringLiteral("Viewer"));
               },
               {"ConversationID", "UserID", "Role"},
               {{"UserID", kx::ss(kChatApiBob)}, {"Role", "Viewer"}},
               [](const APIResult &r, auto &) { EXPECT_EQ(r.data["Document"]["Joins"][1]["Role"], "Viewer"); }},
        OpCase{"conversationJoinCodeRequest",
               ChatG::conversationJoinCodeRequest,
               [](ChatApiTest &) { return ChatAPI().conversationJoinCodeRequest(kChatApiTeam); },
               {"ConversationID", "Role"},
               {{"Role", "Viewer"}},
               [](const APIResult &r, auto &) { EXPECT_FALSE(kx::json::readString(r.data, "ShareCode").isEmpty()); }},
        OpCase{"conversationJoinQRCodeRequest",
               ChatG::conversationJoinQRCodeRequest,
               [](ChatApiTest &t) -> QCoro::Task<APIResult> {
                   // Bob's code, used by me: I join as a viewer.
                   const QString bobToken = t.server->state().issueToken(kChatApiBob);
                   // Requests carry whatever token authInfo() holds, so swapping it here makes the
                   // code request come from the other user.
                   kx::Data::authInfo()->token = bobToken;
                   const APIResult code = co_await ChatAPI().conversationJoinCodeRequest(
                       QStringLiteral("c2000000-0000-4000-8000-000000000002"));
                   // Put back only after the first request has been awaited, and before the second
                   // starts. The join then counts for the signed-in user, and the token comparison
                   // in the test body holds.
                   kx::Data::authInfo()->token = t.token;
                   co_return co_await ChatAPI().conversationJoinQRCodeRequest(
                       kx::json::readString(code.data, "ShareCode"));
               },
               {"ShareCode"},
               Json::object(),
               [](const APIResult &r, auto &) {
                   EXPECT_EQ(kx::json::readString(r.data["Document"], "ConversationID"),
                             QStringLiteral("c2000000-0000-4000-8000-000000000002"));
                   // Index 2 is the newcomer, added after the two joiners the second group already
                   // had. The role is the one the code was requested with, since
                   // conversationJoinCodeRequest sends "Viewer" by default.
                   EXPECT_EQ(r.data["Document"]["Joins"][2]["Role"], "Viewer");
               }},
        OpCase{"conversationTriggerTemplateRequest",
               ChatG::conversationTriggerTemplateRequest,
               [](ChatApiTest &) { return ChatAPI().conversationTriggerTemplateRequest(kChatApiTeam); },
               {"ConversationID"},
               Json::object(),
               [](const APIResult &r, auto &) {
                   EXPECT_EQ(kx::json::readString(r.data["Document"], "ConversationID"), kChatApiTeam);
               }},
        OpCase{"getActionMessages",
               ChatG::getActionMessages,
               [](ChatApiTest &) { return ChatAPI().getActionMessages(kChatApiTeam); },
               {"ConversationID"},
               Json::object(),
               [](const APIResult &r, auto &) { EXPECT_EQ(r.data["ActionMessages"][0]["Name"], "Hello"); }},
        OpCase{"getConversationFiles",
               ChatG::getConversationFiles,
               [](ChatApiTest &) { return ChatAPI().getConversationFiles(kChatApiTeam); },
               {"ObjectID"},
               Json::object(),
               [](const APIResult &r, auto &) { EXPECT_EQ(r.data["Documents"], Json::array()); }},
        OpCase{"callLiveKitCallRequest",
               ChatG::callLiveKitCallRequest,
               [](ChatApiTest &) { return ChatAPI().callLiveKitCallRequest(std::nullopt, kChatApiBob); },
               {"ReceiverID", "ConversationID", "Data"},
               {{"ConversationID", nullptr}, {"Data", nullptr}},
               [](const APIResult &r, kx::testserver::ServerState &st) {
                   // No conversation was passed in, so the id has to come from the answer. It is
                   // then used to find the two-person conversation in the server's state.
                   const std::string cid = r.data["ConversationID"];
                   EXPECT_EQ(joinerIds(st.conversations[cid]), (QStringList{kChatApiMe, kChatApiBob}));
               }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatApiTest, ConversationWithoutIdOrUserAsksNothing)
{
    // Covers both forms of "no id": an optional without a value and one that holds a null string.
    for (const auto &id : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const APIResult r = await(ChatAPI().getConversation(id));
        EXPECT_TRUE(r.success);
        // The result is a success with an empty object, not null, so it has the same shape as an
        // answer that lacks "Document".
        EXPECT_EQ(r.data, Json::object());
        EXPECT_TRUE(r.message.isEmpty());
        EXPECT_TRUE(r.code.isEmpty());
    }
    // Shows that the call was settled on the client; an empty answer from the server would look
    // the same in the result alone.
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(ChatApiTest, LiveKitTokenIsTheServersTextOrEmpty)
{
    const Json claim = {{"exp", 1440},
                        {"name", "Me"},
                        {"sub", kx::ss(kChatApiMe)},
                        {"video", {{"room", kx::ss(kChatApiTeam)}, {"roomJoin", true}}}};
    // Taken before the request, so it is a lower bound for the time of issue. The expiry can then
    // be compared with >= however long the request takes.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString lk = await(ChatAPI().callGenerateLiveKitTokenRequest(claim));
    const Json body = lastBody(ChatG::callGenerateLiveKitTokenRequest);
    EXPECT_EQ(opKeys(body, false), QStringList{"TokenClaim"});
    EXPECT_EQ(body["TokenClaim"], claim);
    // A token the media server takes: this user, this room, the server's own lifetime.
    const auto grant =
        kx::testserver::verifyMediaToken(lk, server->state().mediaApiKey, server->state().mediaSecret, before);
    // verifyMediaToken returns a variant, and std::get throws when it holds something other than a
    // grant, so this has to stop the test first.
    ASSERT_TRUE(std::holds_alternative<kx::testserver::MediaGrant>(grant)) << lk.toStdString();
    EXPECT_EQ(std::get<kx::testserver::MediaGrant>(grant).identity, kChatApiMe);
    EXPECT_EQ(std::get<kx::testserver::MediaGrant>(grant).room, kChatApiTeam);
    // The lifetime is the server's constant and not the "exp" in the claim. If before is 1000 and
    // the token is issued at 1002, it expires at 1002 plus that constant, which satisfies the
    // bound.
    EXPECT_GE(std::get<kx::testserver::MediaGrant>(grant).expires, before + kx::testserver::kMediaTokenTtlSeconds);

    // The claim chooses nothing but the room: another identity in it is ignored.
    Json forged = claim;
    forged["sub"] = kx::ss(kChatApiBob);
    forged["name"] = "Bob";
    const QString forgedToken = await(ChatAPI().callGenerateLiveKitTokenRequest(forged));
    const auto forgedGrant =
        kx::testserver::verifyMediaToken(forgedToken, server->state().mediaApiKey, server->state().mediaSecret, before);
    ASSERT_TRUE(std::holds_alternative<kx::testserver::MediaGrant>(forgedGrant));
    // Although the claim names another user, the grant is for the owner of the request's token.
    EXPECT_EQ(std::get<kx::testserver::MediaGrant>(forgedGrant).identity, kChatApiMe);

    // A room the user is not in, or one that does not exist: refused, the empty text.
    for (const char *room : {"c2000000-0000-4000-8000-000000000002", "c9000000-0000-4000-8000-000000000009"}) {
        // Each round starts from a new copy of the accepted claim, so the room is the only
        // difference that can lead to the refusal.
        Json foreign = claim;
        foreign["video"]["room"] = room;
        // The operation returns plain text and not an APIResult, so a refusal carries no message
        // or code; empty text is all the caller gets to see.
        EXPECT_EQ(await(ChatAPI().callGenerateLiveKitTokenRequest(foreign)), QString()) << room;
    }
}

TEST_F(ChatApiTest, RefusalsReachTheCallerAsFailures)
{
    // Not a member of the second group.
    const APIResult r = await(ChatAPI().loadMessages(QStringLiteral("c2000000-0000-4000-8000-000000000002")));
    EXPECT_FALSE(r.success);
    // The server's own wording has to reach the caller unchanged.
    EXPECT_EQ(r.message, QStringLiteral("Not a member of the conversation"));
    // Only an admin removes members.
    kx::Data::authInfo()->token = server->state().issueToken(kChatApiBob);
    // The request now goes out as an ordinary member who tries to remove the signed-in user.
    EXPECT_FALSE(await(ChatAPI().removeConversationMember(kChatApiTeam, {kChatApiMe})).success);
}

// --- answers the callers cannot read ---

struct ReadCase {
    const char *name;
    const char *guid;
    const char *field; // what the callers read from "Data"
    // Takes no fixture, unlike OpCase::run, because these calls need nothing beyond the global
    // configuration that SetUp has filled in.
    std::function<QCoro::Task<APIResult>()> run;
};

// One row per field that is read, so loadMessages appears twice. The arguments need not make sense
// to the seeded server, as with the code "CODE", because the test replaces the handler that would
// look at them.
const ReadCase kReads[] = {
    {"getConversation", ChatG::getConversation, "Document", [] { return ChatAPI().getConversation(kChatApiTeam); }},
    {"loadMessagesDocuments", ChatG::loadMessages, "Documents", [] { return ChatAPI().loadMessages(kChatApiTeam); }},
    {"loadMessagesConversation", ChatG::loadMessages, "Conversation",
     [] { return ChatAPI().loadMessages(kChatApiTeam); }},
    {"createConversation", ChatG::createConversation, "Conversation",
     [] { return ChatAPI().createConversation(QStringLiteral("x"), kGroupType, {}); }},
    {"inviteToConversation", ChatG::inviteToConversation, "Document",
     [] { return ChatAPI().inviteToConversation(kChatApiTeam, {kChatApiCarol}); }},
    {"conversationUpdateJoin", ChatG::conversationUpdateJoin, "Document",
     [] { return ChatAPI().conversationUpdateJoin(kChatApiTeam, kChatApiBob, QStringLiteral("Admin")); }},
    {"conversationJoinCodeRequest", ChatG::conversationJoinCodeRequest, "ShareCode",
     [] { return ChatAPI().conversationJoinCodeRequest(kChatApiTeam); }},
    {"conversationJoinQRCodeRequest", ChatG::conversationJoinQRCodeRequest, "Document",
     [] { return ChatAPI().conversationJoinQRCodeRequest(QStringLiteral("CODE")); }},
    {"conversationTriggerTemplateRequest", ChatG::conversationTriggerTemplateRequest, "Document",
     [] { return ChatAPI().conversationTriggerTemplateRequest(kChatApiTeam); }},
    {"getActionMessages", ChatG::getActionMessages, "ActionMessages",
     [] { return ChatAPI().getActionMessages(kChatApiTeam); }},
    {"getConversationFiles", ChatG::getConversationFiles, "Documents",
     [] { return ChatAPI().getConversationFiles(kChatApiTeam); }},
    {"callLiveKitCallRequest", ChatG::callLiveKitCallRequest, "ConversationID",
     [] { return ChatAPI().callLiveKitCallRequest(kChatApiTeam, kChatApiBob); }},
};

// The order has to stay in step with the names in malformedName, which are picked by the numeric
// value. A new entry also has to be added to the list in malformedCases, or it is never run.
enum class Bad { DataIsList, FieldIsNumber, FieldIsList, FieldMissing, DataMissing };

struct MalformedCase {
    ReadCase read;
    Bad bad;
};

// Whether a malformation leaves nothing the callers could read wrongly.
bool readable(Bad bad) { return bad == Bad::FieldMissing || bad == Bad::DataMissing; }

Json envelope(Bad bad, const char *field)
{
    // The envelope reports success, so a failed result can only come from the check on "Data".
    // "Data" itself is left out here, which is all that DataMissing needs.
    Json e = {{"Success", true}, {"ResponseStatus", {{"Code", "200"}, {"Message", ""}}}};
    switch (bad) {
    // Gives a list holding one object, such as [{"Document": "x"}]: the field exists, but one
    // level deeper than where the callers look.
    case Bad::DataIsList: e["Data"] = Json::array({{{field, "x"}}}); break;
    // A number is wrong for each field in kReads, whether the callers expect an object, a list or
    // a text there.
    case Bad::FieldIsNumber: e["Data"] = {{field, 42}}; break;
    // Wrong for an object or a text, but a valid empty answer for the fields that are lists. The
    // test makes that distinction.
    case Bad::FieldIsList: e["Data"] = {{field, Json::array()}}; break;
    case Bad::FieldMissing: e["Data"] = {{"Other", 1}}; break;
    case Bad::DataMissing: break;
    }
    return e;
}

class ChatApiMalformed : public ChatApiTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(ChatApiMalformed, FailsOrReadsAsAbsent)
{
    const auto &[read, bad] = GetParam();
    const Json answer = envelope(bad, read.field);
    // Replaces the server's answer for this one endpoint. The fixture is new for each case, so the
    // handler does not reach the next one.
    server->setHandler(QString::fromLatin1(read.guid), TestServer::Access::Anyone,
                       [answer](TestServer::Call &) { return answer; });
    const APIResult r = await(read.run());
    // A list where a list is read is a good answer.
    const bool listExpected = QByteArray(read.field) == "Documents" || QByteArray(read.field) == "ActionMessages";
    // Of the 60 cases, 27 take this branch: 12 without the field, 12 without "Data", and the 3
    // rows that read Documents or ActionMessages and get an empty list. The other 33 must fail.
    if (readable(bad) || (bad == Bad::FieldIsList && listExpected)) {
        EXPECT_TRUE(r.success);
        // Needed before the next check: contains() is also false for null, so without this line a
        // null result would pass as an object lacking the field.
        ASSERT_TRUE(r.data.is_object());
        if (bad != Bad::FieldIsList) {
            EXPECT_FALSE(r.data.contains(read.field));
        }
    } else {
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("Malformed answer: "))) << r.message.toStdString();
        // The envelope did carry the code "200"; a result rejected for its shape must not pass it
        // on.
        EXPECT_TRUE(r.code.isEmpty());
    }
}

// Combines each of the 12 reads with all 5 malformations.
std::vector<MalformedCase> malformedCases()
{
    std::vector<MalformedCase> out;
    for (const auto &read : kReads)
        for (Bad bad : {Bad::DataIsList, Bad::FieldIsNumber, Bad::FieldIsList, Bad::FieldMissing, Bad::DataMissing})
            out.push_back({read, bad});
    return out;
}

// Joins both halves of the case, as in loadMessagesDocuments_FieldIsList, because GoogleTest needs
// unique names and each half alone repeats.
std::string malformedName(const ::testing::TestParamInfo<MalformedCase> &info)
{
    static const char *names[] = {"DataIsList", "FieldIsNumber", "FieldIsList", "FieldMissing", "DataMissing"};
    return std::string(info.param.read.name) + "_" + names[int(info.param.bad)];
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatApiMalformed, ::testing::ValuesIn(malformedCases()), malformedName);

TEST_F(ChatApiTest, LiveKitTokenOfAMalformedAnswerIsEmpty)
{
    // The three shapes are a list instead of an object, a number where the text belongs, and an
    // object without the key. All of them end as empty text, since this operation has no result
    // object to report a failure in.
    for (const Json &data : {Json::array(), Json{{"LiveKitToken", 7}}, Json::object()}) {
        const Json answer = {{"Success", true}, {"Data", data}};
        // The lambda holds its own copy of the answer, because the handler stays installed after
        // this round's local variable is gone.
        server->setHandler(QString::fromLatin1(ChatG::callGenerateLiveKitTokenRequest), TestServer::Access::Anyone,
                           [answer](TestServer::Call &) { return answer; });
        EXPECT_EQ(await(ChatAPI().callGenerateLiveKitTokenRequest(Json::object())), QString()) << data.dump();
    }
}

} // namespace
