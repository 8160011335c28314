// The account endpoints against the stand-in server: the requests as the
// server received them, the answers, and the state they change there.
#include "api_file_user_fixture.h"

#include "models/object_access_entity.h"
#include "providers/api/endpoint_guid.h"
#include "providers/api/user_api.h"

#include <QCryptographicHash>

using namespace kx;
using namespace fileuser;

namespace {

namespace UserG = EndpointGuid::User;

// These ids also stand as literals in the expected bodies of RequestBodies, as does the signed-in
// user's id in the grant case, so a changed id has to be changed there too.
const QString kBobId = QStringLiteral("b0b0b0b0-1111-4222-8333-944455556666");
const QString kOrgId = QStringLiteral("0a9e0a9e-1111-4222-8333-944455556666");
const QString kBucketId = QStringLiteral("bc0bc0bc-1111-4222-8333-944455556666");

// Gives the digest as lowercase hex in a std::string, so it can go straight into a Json literal
// and be compared with what contactDigests returns.
std::string md5(const char *text)
{
    return QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Md5).toHex().toStdString();
}

// What the task failed with (waitFor does not carry exceptions).
QCoro::Task<QString> failureOf(QCoro::Task<APIResult> task)
{
    // The specific handler has to stand before the catch-all, or a JsonTypeError would be reported
    // as "other".
    try {
        // An exception thrown inside the task is rethrown here, at the co_await. The result itself
        // is dropped, so a task that ends normally with success false also counts as "none".
        co_await task;
    } catch (const JsonTypeError &) {
        co_return QStringLiteral("JsonTypeError");
    } catch (...) {
        co_return QStringLiteral("other");
    }
    co_return QStringLiteral("none");
}

// Adds a second person, an organisation owned by the signed-in user and a bucket of that user to
// the base fixture. The tests compare the client's answers with the server's own tables, reached
// through server.state() and endpoints().
class UserApiTest : public EndpointFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first: the lines below change the server's state, and kUserId is
        // dereferenced there without being added here.
        EndpointFixture::SetUp();
        testserver::User bob(kBobId, QStringLiteral("Bob"));
        // The server keeps country code and number apart. The tests meet them joined, as
        // "+491702222222", in the phone transfer and in the contact digests.
        bob.countryCode = QStringLiteral("+49");
        bob.phone = QStringLiteral("1702222222");
        bob.object = Json{{"ObjectID", kBobId.toStdString()}, {"Name", "Bob"}};
        server.state().addUser(bob);
        testserver::User org(kOrgId, QStringLiteral("Ana Ltd"));
        org.object = Json{{"ObjectID", kOrgId.toStdString()}, {"Name", "Ana Ltd"}};
        server.state().addUser(org);
        server.state().user(kUserId)->object = Json{{"ObjectID", kUserId.toStdString()}, {"Name", "Ana"}};
        // This entry makes the organisation one of the user's accounts: switching to it and
        // getting the owner back after its removal depend on it. Bob has no such entry, so
        // switching to him is refused.
        endpoints().accountOwner[kOrgId] = kUserId;
        // The ObjectOwnerID decides who may answer access requests for the bucket;
        // ContactsAndAccessAnswers expects Bob to be refused.
        server.state().objects[kBucketId.toStdString()] = Json{{"ObjectID", kBucketId.toStdString()},
                                                               {"ObjectTypeID", "bucket"},
                                                               {"ObjectOwnerID", kUserId.toStdString()}};
    }

    // Bound when the test object is constructed, which is before SetUp runs.
    UserAPI &api = UserAPI::instance();

    // Takes the CodeId from an answer and looks up the matching code in the server's table, in
    // place of reading a text message. An id the table does not hold gives an empty string, so
    // callers that need a real code should check for it.
    QString codeOf(const APIResult &r)
    {
        const QString id = json::readString(r.data, "CodeId");
        const auto it = endpoints().phoneCodes.find(id);
        return it == endpoints().phoneCodes.end() ? QString() : json::readString(it->second, "CodeValue");
    }
};

// Every operation's body as the server received it: keys in order, the
// conditional keys only under their conditions. The request layer adds
// "Token" last when the body has none.
TEST_F(UserApiTest, RequestBodies)
{
    // Status and UpdatedAt stay unset on purpose: the expected body shows that they are still
    // sent, as "" and 0.
    ObjectAccessEntity grant;
    grant.objectID = kBucketId;
    grant.objectTypeID = QStringLiteral("bucket");
    grant.objectOwnerID = kUserId;
    grant.accessorID = kBobId;
    grant.accessorTypeID = QStringLiteral("user");
    grant.role = QStringLiteral("Viewer");

    // The call is wrapped in a function so that the task is created only inside the loop, after
    // that round's sign-in, and not while the table is built.
    struct Case {
        const char *name;
        const char *guid;
        std::function<QCoro::Task<APIResult>()> call;
        const char *body; // "$T" stands for the token
    };
    // A "Token" that is not the last key was put there by the operation itself, since the request
    // layer only appends. In "change PIN", for example, CurrentPIN follows the token, and an empty
    // current PIN is left out altogether.
    const Case cases[] = {
        {"code, defaults", UserG::sendPhoneActivationCode, [&] { return api.sendPhoneActivationCode("+49", "1709"); },
         R"({"CountryCode":"+49","PhoneNumber":"1709","Timeout":"120","Referer":null,"SendToRecoveryEmail":null,"PlaceCall":false,"SkipSMS":false,"Token":"$T"})"},
        {"code, every option", UserG::sendPhoneActivationCode,
         [&] {
             // The first option becomes Referer. Compared with the default case, an unset Referer
             // or SendToRecoveryEmail is sent as null and not left out, while PlaceCall and
             // SkipSMS fall back to false.
             return api.sendPhoneActivationCode("+49", "1709", {QStringLiteral("dev-1"), true, true, true});
         },
         R"({"CountryCode":"+49","PhoneNumber":"1709","Timeout":"120","Referer":"dev-1","SendToRecoveryEmail":true,"PlaceCall":true,"SkipSMS":true,"Token":"$T"})"},
        {"verify code", UserG::verifyPhoneActivationCode, [&] { return api.verifyPhoneActivationCode("c1", "0000"); },
         R"({"CodeId":"c1","CodeValue":"0000","Token":"$T"})"},
        {"new PIN", UserG::createOrChangePIN, [&] { return api.createOrChangePIN("123456"); },
         R"({"NewPIN":"123456","Token":"$T"})"},
        {"new PIN, empty current", UserG::createOrChangePIN, [&] { return api.createOrChangePIN("123456", QString()); },
         R"({"NewPIN":"123456","Token":"$T"})"},
        {"change PIN", UserG::createOrChangePIN,
         [&] { return api.createOrChangePIN("123456", QStringLiteral("654321")); },
         R"({"NewPIN":"123456","Token":"$T","CurrentPIN":"654321"})"},
        {"verify PIN", UserG::verifyPIN, [&] { return api.verifyPIN("123456"); },
         R"({"PIN":"123456","Token":"$T","IncludeUserInfo":false})"},
        {"switch", UserG::switchAccountRequest, [&] { return api.switchAccountRequest(kOrgId); },
         R"({"Token":"$T","UserID":"0a9e0a9e-1111-4222-8333-944455556666"})"},
        {"second phone", UserG::accountRegisterSecondaryPhoneRequest,
         [&] { return api.accountRegisterSecondaryPhoneRequest("+33", "612"); },
         R"({"CountryCode":"+33","PhoneNumber":"612","Timeout":"120","PlaceCall":false,"SkipSMS":false,"Token":"$T"})"},
        {"second phone by call", UserG::accountRegisterSecondaryPhoneRequest,
         [&] { return api.accountRegisterSecondaryPhoneRequest("+33", "612", true, true); },
         R"({"CountryCode":"+33","PhoneNumber":"612","Timeout":"120","PlaceCall":true,"SkipSMS":true,"Token":"$T"})"},
        {"verify second phone", UserG::accountVerifySecondaryPhoneCodeRequest,
         [&] { return api.accountVerifySecondaryPhoneCodeRequest("c2", "1111", true); },
         R"({"Token":"$T","CodeId":"c2","CodeValue":"1111","TransferPhone":true})"},
        {"remove phone", UserG::accountRemovePhoneRequest, [&] { return api.accountRemovePhoneRequest("+33612"); },
         R"({"Token":"$T","PhoneNumber":"+33612"})"},
        {"merge none", UserG::savePhoneContactsEncrypt, [&] { return api.savePhoneContactsEncrypt(Json::array()); },
         R"({"Phones":[],"Emails":[],"Token":"$T"})"},
        {"add contact", UserG::addContact, [&] { return api.addContact(kBobId); },
         R"({"ContactID":"b0b0b0b0-1111-4222-8333-944455556666","Token":"$T"})"},
        {"grant", UserG::accessGrantRequest, [&] { return api.accessGrantRequest({grant}); },
         R"({"Items":[{"ObjectID":"bc0bc0bc-1111-4222-8333-944455556666","ObjectTypeID":"bucket","ObjectOwnerID":"5d0c3b1e-8f2a-4c6d-9e7b-1a2b3c4d5e6f","AccessorID":"b0b0b0b0-1111-4222-8333-944455556666","AccessorTypeID":"user","Role":"Viewer","Status":"","UpdatedAt":0}],"Token":"$T"})"},
        {"reply without role", UserG::accessReplyRequest,
         [&] {
             // Each accessor gets an item of its own with the same object id, so two accessors
             // give two items. A role that is not given is sent as null, not omitted.
             return api.accessReplyRequest("Remove", {"a1", "a2"}, "o1");
         },
         R"({"Token":"$T","Items":[{"ObjectID":"o1","AccessorID":"a1","Role":null,"Reply":"Remove"},{"ObjectID":"o1","AccessorID":"a2","Role":null,"Reply":"Remove"}]})"},
        {"reply with role", UserG::accessReplyRequest,
         [&] { return api.accessReplyRequest("Accepted", {"a1"}, "o1", QStringLiteral("Editor")); },
         R"({"Token":"$T","Items":[{"ObjectID":"o1","AccessorID":"a1","Role":"Editor","Reply":"Accepted"}]})"},
        {"sign out", UserG::signOut, [&] { return api.signOut(); }, R"({"Token":"$T"})"},
        {"remove account", UserG::removeAccountRequest, [&] { return api.removeAccountRequest(); },
         R"({"Token":"$T"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a fresh token, because signing out ends the one it was called with.
        // Account removal stands last in the table, so no later round has to issue a token for a
        // removed account.
        signIn(server.state().issueToken(kUserId));
        // Several cases share one endpoint, so the count is compared with its value before the
        // call. Exactly one more request must arrive; the answer is ignored, because only the
        // request matters here.
        const int before = server.requestsTo(c.guid).size();
        run(c.call());
        ASSERT_EQ(server.requestsTo(c.guid).size(), before + 1);
        // The token is put in before parsing, and it is the one set by this round's sign-in.
        const Json expected = json::parse(QString::fromUtf8(c.body).replace("$T", token));
        const Json body = lastBody(c.guid);
        // The keys are compared on their own first, so a missing or misplaced key shows up as such
        // and not only as a difference between whole bodies.
        EXPECT_EQ(keysOf(body), keysOf(expected));
        EXPECT_EQ(body, expected);
    }
}

TEST_F(UserApiTest, SignUpCodeThenPin)
{
    // An empty token stands for a caller who is not signed in yet, as on a first sign-up.
    signIn(QString());
    APIResult sent =
        run(api.sendPhoneActivationCode("+44", "7700 900123", {QStringLiteral("dev-1"), std::nullopt, false, false}));
    ASSERT_TRUE(sent.success) << sent.message.toStdString();
    const QString codeId = json::readString(sent.data, "CodeId");
    const QString code = codeOf(sent);
    ASSERT_FALSE(codeId.isEmpty());
    ASSERT_EQ(code.size(), 4);

    // Picks a four-digit code that is sure to differ from the real one, even when the real one
    // happens to be "0000".
    const QString wrong = code == "0000" ? "0001" : "0000";
    // A wrong attempt must not use up the code: the next line succeeds with the same id.
    EXPECT_FALSE(run(api.verifyPhoneActivationCode(codeId, wrong)).success);
    APIResult identity = run(api.verifyPhoneActivationCode(codeId, code));
    ASSERT_TRUE(identity.success) << identity.message.toStdString();
    EXPECT_TRUE(json::readBool(identity.data, "IsNewUser"));
    EXPECT_FALSE(json::readBool(identity.data, "IsPINRegistered"));
    const QString uid = json::readString(identity.data, "UserID");
    const QString authToken = json::readString(identity.data, "AuthToken");
    // The token has to belong to the account named in the same answer, which is checked in the
    // server's state.
    EXPECT_EQ(server.state().userByToken(authToken)->id, uid);
    EXPECT_FALSE(run(api.verifyPhoneActivationCode(codeId, code)).success) << "a code is used once";

    signIn(authToken, uid);
    // Before any PIN is set, verifying must fail; the same PIN passes once it has been created.
    EXPECT_FALSE(run(api.verifyPIN("123456")).success);
    EXPECT_TRUE(run(api.createOrChangePIN("123456")).success);
    APIResult pin = run(api.verifyPIN("123456"));
    ASSERT_TRUE(pin.success);
    EXPECT_EQ(json::readString(json::readMap(pin.data, "Document"), "UserID"), uid);
    EXPECT_FALSE(run(api.verifyPIN("000000")).success);

    // Replacing an existing PIN needs the current one. The refused attempt must leave the old PIN
    // in force, which the next line shows by giving "123456" as the current PIN.
    EXPECT_FALSE(run(api.createOrChangePIN("222222", QStringLiteral("999999"))).success);
    EXPECT_TRUE(run(api.createOrChangePIN("222222", QStringLiteral("123456"))).success);
    EXPECT_FALSE(run(api.verifyPIN("123456")).success);
    EXPECT_TRUE(run(api.verifyPIN("222222")).success);

    // A known phone signs in to its own account.
    signIn(QString());
    // This is the phone of kUserId, which comes from the base fixture and not from SetUp above.
    sent = run(api.sendPhoneActivationCode("+49", "1701111111"));
    identity = run(api.verifyPhoneActivationCode(json::readString(sent.data, "CodeId"), codeOf(sent)));
    ASSERT_TRUE(identity.success);
    EXPECT_EQ(json::readString(identity.data, "UserID"), kUserId);
    // The default is true, so an answer without the key would fail here and not pass by accident.
    EXPECT_FALSE(json::readBool(identity.data, "IsNewUser", true));
}

TEST_F(UserApiTest, LoginPhones)
{
    APIResult sent = run(api.accountRegisterSecondaryPhoneRequest("+33", "612345678"));
    ASSERT_TRUE(sent.success);
    APIResult verified =
        run(api.accountVerifySecondaryPhoneCodeRequest(json::readString(sent.data, "CodeId"), codeOf(sent), false));
    ASSERT_TRUE(verified.success) << verified.message.toStdString();
    EXPECT_FALSE(json::readBool(verified.data, "PhoneUsed"));
    // The phone is stored as country code and number joined, "+33" and "612345678".
    EXPECT_EQ(endpoints().loginPhones[kUserId], QStringList{"+33612345678"});

    // Bob's phone: asked first, moved with the transfer flag.
    sent = run(api.accountRegisterSecondaryPhoneRequest("+49", "1702222222"));
    // Id and code are kept because they are sent twice: the first check only reports that the
    // phone is in use and must leave the code valid for the second.
    const QString codeId = json::readString(sent.data, "CodeId");
    const QString code = codeOf(sent);
    verified = run(api.accountVerifySecondaryPhoneCodeRequest(codeId, code, false));
    // A phone that belongs to someone else is not an error. The call succeeds with PhoneUsed true,
    // and nothing moves until the transfer flag is sent.
    ASSERT_TRUE(verified.success);
    EXPECT_TRUE(json::readBool(verified.data, "PhoneUsed"));
    verified = run(api.accountVerifySecondaryPhoneCodeRequest(codeId, code, true));
    ASSERT_TRUE(verified.success);
    EXPECT_FALSE(json::readBool(verified.data, "PhoneUsed"));
    // The transfer takes the phone away from Bob, so that it belongs to one account only.
    EXPECT_TRUE(server.state().user(kBobId)->phone.isEmpty());

    EXPECT_TRUE(run(api.accountRemovePhoneRequest("+33612345678")).success);
    // Removing the same phone again is refused, and the transferred one stays in the list.
    EXPECT_FALSE(run(api.accountRemovePhoneRequest("+33612345678")).success);
    EXPECT_EQ(endpoints().loginPhones[kUserId], QStringList{"+491702222222"});
}

TEST_F(UserApiTest, SwitchRemoveAndSignOut)
{
    // Switching to the account already in use is how the list of accounts is obtained here. It
    // holds two: the user and the organisation.
    APIResult listed = run(api.switchAccountRequest(kUserId));
    ASSERT_TRUE(listed.success) << listed.message.toStdString();
    ASSERT_EQ(json::readList(listed.data, "OwningAccounts").size(), 2u);
    EXPECT_EQ(json::readString(json::readMap(listed.data, "AuthAccount"), "ObjectID"), kUserId);

    APIResult switched = run(api.switchAccountRequest(kOrgId));
    ASSERT_TRUE(switched.success);
    EXPECT_EQ(json::readString(json::readMap(switched.data, "SwitchedAccount"), "ObjectID"), kOrgId);
    const QString orgToken = json::readString(switched.data, "SwitchedAuthToken");
    EXPECT_EQ(server.state().userByToken(orgToken)->id, kOrgId);
    EXPECT_FALSE(run(api.switchAccountRequest(kBobId)).success) << "not an account of this person";

    // The organisation goes; its owner takes over with a new token.
    signIn(orgToken);
    // The removal applies to the account of the current token, hence the sign-in with the
    // organisation's token just before.
    APIResult removed = run(api.removeAccountRequest());
    ASSERT_TRUE(removed.success);
    EXPECT_EQ(server.state().userByToken(json::readString(removed.data, "AuthToken"))->id, kUserId);
    EXPECT_EQ(server.state().user(kOrgId), nullptr);
    // Tokens of a removed account must stop working along with it.
    EXPECT_EQ(server.state().userByToken(orgToken), nullptr);

    // The organisation's token is dead by now, so signing out needs a new one. The last check asks
    // the server, because success alone would not show that the token has ended.
    const QString mine = server.state().issueToken(kUserId);
    signIn(mine);
    EXPECT_TRUE(run(api.signOut()).success);
    EXPECT_EQ(server.state().userByToken(mine), nullptr);
}

// Digests of "+", letters and digits of each phone, and of each e-mail as it is.
TEST_F(UserApiTest, ContactMergeSendsDigests)
{
    // Covers punctuation and spaces in phones, a number without a country code, an e-mail with a
    // leading space and a capital letter, and a contact without either list, which adds nothing.
    const Json contacts = json::parse(QByteArray(R"([
        {"phones":[{"value":"+49 (170) 222-2222"},{"value":"0171 1234"}],"emails":[{"value":" Bob@Example.org"}]},
        {"phones":[{"value":"+491702222222"}],"emails":[]},
        {"displayName":"no lists"}
    ])"));
    const Json digests = UserAPI::contactDigests(contacts);
    // "+49 (170) 222-2222" becomes "+491702222222" and "0171 1234" becomes "01711234" before
    // hashing. Digests follow the order of the contacts, and duplicates are kept: the first and
    // third are equal.
    EXPECT_EQ(digests, (Json{{"Phones", {md5("+491702222222"), md5("01711234"), md5("+491702222222")}},
                             {"Emails", {md5(" Bob@Example.org")}}}));
    // No contacts still gives both keys, with empty lists.
    EXPECT_EQ(UserAPI::contactDigests(Json::array()), (Json{{"Phones", Json::array()}, {"Emails", Json::array()}}));

    APIResult merged = run(api.savePhoneContactsEncrypt(contacts));
    ASSERT_TRUE(merged.success) << merged.message.toStdString();
    const Json body = lastBody(UserG::savePhoneContactsEncrypt);
    EXPECT_EQ(body["Phones"], digests["Phones"]);
    EXPECT_EQ(body["Emails"], digests["Emails"]);
    EXPECT_FALSE(body.dump().find("1702222222") != std::string::npos) << "no number in clear";
    // Bob's phone was sent twice, yet he is listed once.
    EXPECT_EQ(endpoints().contacts[kUserId], QStringList{kBobId});

    // A malformed contact fails before anything is sent.
    const int sentBefore = server.requestsTo(UserG::savePhoneContactsEncrypt).size();
    // In turn: a value that is not text, an entry without a value, a contact that is not an
    // object, and an outer value that is not a list.
    for (const char *bad :
         {R"([{"emails":[{"value":7}]}])", R"([{"emails":[{"name":"x"}]}])", R"(["text"])", R"({"phones":[]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run(failureOf(api.savePhoneContactsEncrypt(json::parse(QByteArray(bad))))), "JsonTypeError");
    }
    // An unchanged count shows that the digests are made before the request goes out, so a bad
    // contact stops the whole merge.
    EXPECT_EQ(server.requestsTo(UserG::savePhoneContactsEncrypt).size(), sentBefore);
}

TEST_F(UserApiTest, ContactsAndAccessAnswers)
{
    EXPECT_TRUE(run(api.addContact(kBobId)).success);
    EXPECT_EQ(endpoints().contacts[kUserId], QStringList{kBobId});
    // An id that no account has is refused.
    EXPECT_FALSE(run(api.addContact("nobody")).success);

    ObjectAccessEntity grant;
    grant.objectID = kBucketId;
    grant.objectTypeID = QStringLiteral("bucket");
    grant.objectOwnerID = kUserId;
    grant.accessorID = kBobId;
    grant.accessorTypeID = QStringLiteral("user");
    grant.role = QStringLiteral("Viewer");
    ASSERT_TRUE(run(api.accessGrantRequest({grant})).success);
    ASSERT_EQ(endpoints().accessEntries.size(), 1u);
    EXPECT_EQ(endpoints().accessEntries[0]["Role"], "Viewer");

    // The reply finds the entry by object and accessor. The role given with it replaces the
    // granted "Viewer", and the reply word becomes the status.
    ASSERT_TRUE(run(api.accessReplyRequest("Accepted", {kBobId}, kBucketId, QStringLiteral("Editor"))).success);
    EXPECT_EQ(endpoints().accessEntries[0]["Role"], "Editor");
    EXPECT_EQ(endpoints().accessEntries[0]["Status"], "Accepted");
    // "Remove" deletes the entry instead of marking it, so the table is empty afterwards.
    ASSERT_TRUE(run(api.accessReplyRequest("Remove", {kBobId}, kBucketId)).success);
    EXPECT_TRUE(endpoints().accessEntries.empty());

    // Only the owner answers for an object.
    signIn(server.state().issueToken(kBobId), kBobId);
    EXPECT_FALSE(run(api.accessReplyRequest("Blocked", {kUserId}, kBucketId)).success);
}

// Every operation whose callers read "Data": a malformed answer is a failed
// result, missing keys are left to the callers' defaults, nothing crashes.
TEST_F(UserApiTest, MalformedAnswers)
{
    struct Op {
        const char *name;
        const char *guid;
        std::function<QCoro::Task<APIResult>()> call;
        const char *wrongType; // data with one key of the wrong type
    };
    // The wrong values test that nothing is converted: "yes" and 1 are not booleans, and 12 is not
    // a text. In "switch" only the second list element is wrong, so checking the first is not
    // enough.
    const Op ops[] = {
        {"code", UserG::sendPhoneActivationCode, [&] { return api.sendPhoneActivationCode("+49", "1"); },
         R"({"CodeId":12})"},
        {"code at once", UserG::sendPhoneActivationCode, [&] { return api.sendPhoneActivationCode("+49", "1"); },
         R"({"AuthToken":"t","AccSettings":[1]})"},
        {"verify code", UserG::verifyPhoneActivationCode, [&] { return api.verifyPhoneActivationCode("c", "1"); },
         R"({"UserID":"u","AuthToken":"t","IsNewUser":"yes"})"},
        {"verify PIN", UserG::verifyPIN, [&] { return api.verifyPIN("1"); }, R"({"Document":"u"})"},
        {"switch", UserG::switchAccountRequest, [&] { return api.switchAccountRequest("u"); },
         R"({"OwningAccounts":[{"ObjectID":"a"},"b"]})"},
        {"switch settings", UserG::switchAccountRequest, [&] { return api.switchAccountRequest("u"); },
         R"({"SwitchedAccount":{},"SwitchedAuthToken":5})"},
        {"remove", UserG::removeAccountRequest, [&] { return api.removeAccountRequest(); },
         R"({"AuthToken":"t","Settings":{"a":1}})"},
        {"second phone", UserG::accountRegisterSecondaryPhoneRequest,
         [&] { return api.accountRegisterSecondaryPhoneRequest("+1", "2"); }, R"({"CodeId":["c"]})"},
        {"verify second phone", UserG::accountVerifySecondaryPhoneCodeRequest,
         [&] { return api.accountVerifySecondaryPhoneCodeRequest("c", "1", false); }, R"({"PhoneUsed":1})"},
    };
    struct Answer {
        const char *name;
        const char *data; // nullptr: the op's wrong-type data
        bool success;
    };
    // A null counts like a missing key and passes. A list fails even when the expected key is
    // inside one of its elements.
    const Answer answers[] = {
        {"empty map", "{}", true},
        {"nulls", R"({"CodeId":null,"Document":null,"PhoneUsed":null,"OwningAccounts":null})", true},
        {"a list", R"([{"CodeId":"c"}])", false},
        {"a text", R"("ok")", false},
        {"a number", "7", false},
        {"wrong type", nullptr, false},
    };
    // Each operation meets each answer, nine by six, so 54 rounds.
    for (const auto &op : ops) {
        for (const auto &a : answers) {
            SCOPED_TRACE(std::string(op.name) + " / " + a.name);
            const Json data = json::parse(QByteArray(a.data ? a.data : op.wrongType));
            // Replaces the endpoint's handler for this round and lets anyone call it, so neither
            // sign-in nor the server's own rules can cause the failure. The server reports success
            // with this data, so a failed result has to come from the client's check. The data is
            // captured by value because the handler outlives this statement.
            server.setHandler(op.guid, TestServer::Access::Anyone,
                              [data](TestServer::Call &) { return TestServer::ok(data); });
            const APIResult r = run(op.call());
            EXPECT_EQ(r.success, a.success) << r.message.toStdString();
            if (!a.success) {
                // A failed result must also carry a message, so that callers have something to
                // show.
                EXPECT_FALSE(r.message.isEmpty());
            }
        }
    }
}

} // namespace
