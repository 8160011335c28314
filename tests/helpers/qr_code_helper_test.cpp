// Scanned codes and app links dispatched against the stand-in server: the
// sign-in approvals behind their confirm dialog, share codes, templates,
// plain object ids and the texts of every failure.
#include "helper_fixture.h"

#include "helpers/qr_code_helper.h"
#include "models/qr_code_data.h"
#include "providers/api/endpoint_guid.h"
#include "spawn.h"

using namespace kx;
using namespace kxtest;

namespace {

const QString kRoot = QStringLiteral("https://app.kavendrix.test/");
const QString kEvent = QStringLiteral("e5000000-0000-4000-8000-000000000001");
const QString kQrStranger = QStringLiteral("c2000000-0000-4000-8000-000000000002"); // I am no member
const QString kApprove = QStringLiteral("CABE8CBA-B461-40D4-8DFF-D1E6E4A93319");
const QString kLoginDetails = QStringLiteral("73E5B56A-55BD-499F-8A79-A8028D4484C5");
const QString kApproveExt = QStringLiteral("C5CBD045-F57C-41A1-BBEC-188A956C6904");
const QString kShareAccess = QStringLiteral("989ECC33-F92F-414B-8F5A-B24806854FA6");
const QString kJoin = QStringLiteral("5AB50437-19B3-4440-AF94-55F5A8499A85");
const QString kTrigger = QStringLiteral("4B197C0F-FF66-447B-9846-3B91378AAFAD");

class QrCodeHelperTest : public HelperFixture {
protected:
    void SetUp() override
    {
        HelperFixture::SetUp();
        if (HasFatalFailure()) return;
        Config::serverRootUrl = kRoot;
        serverObject(kEvent, QString(ObjectTypes::Event), QStringLiteral("Concert"), kBob);
        server->state().objects[ss(kEvent)]["Security"] = "public";
        serverObject(kTeam, QString(ObjectTypes::Group), QStringLiteral("Team"));
        serverObject(kQrStranger, QString(ObjectTypes::Group), QStringLiteral("Other"), kBob);
        server->state().objects[ss(kQrStranger)]["Security"] = "public";
    }

    static QString link(const QString &id, QLatin1String type)
    {
        return QrCodeData::getQrCodeShareLink(id, QString(type));
    }

    // One scan: what it returned and what each callback was given.
    struct Outcome {
        ObjectModelPtr object;
        QStringList successes;
        QStringList errors;
    };
    QCoro::Task<ObjectModelPtr> scanTask(const QString &text, Outcome &out)
    {
        return QrCodeHelper::instance().processQrCode(
            text, here(), [&out](const QString &t) { out.successes << t; },
            [&out](const QString &t) { out.errors << t; });
    }
    Outcome scan(const QString &text)
    {
        Outcome out;
        out.object = await(scanTask(text, out));
        return out;
    }
    Outcome follow(const QrCodeData &payload)
    {
        Outcome out;
        out.object = await(QrCodeHelper::instance().processDynamicLink(payload, here(),
                                                                       [&out](const QString &t) { out.errors << t; }));
        return out;
    }

    // A dialog-asking link answered yes or no.
    Outcome followAnswering(const QrCodeData &payload, bool yes)
    {
        Outcome out;
        auto task =
            QrCodeHelper::instance().processDynamicLink(payload, here(), [&out](const QString &t) { out.errors << t; });
        if (!answerDialog(yes)) ADD_FAILURE() << "no confirm dialog";
        out.object = await(std::move(task));
        return out;
    }

    // A dialog-asking scan answered yes or no.
    Outcome scanAnswering(const QString &text, bool yes)
    {
        Outcome out;
        auto task = scanTask(text, out);
        if (!answerDialog(yes)) ADD_FAILURE() << "no confirm dialog";
        out.object = await(std::move(task));
        return out;
    }

    void answer(const QString &endpoint, const Json &envelope)
    {
        server->setHandler(endpoint, testserver::TestServer::Access::User,
                           [envelope](testserver::TestServer::Call &) { return envelope; });
    }
};

} // namespace

TEST_F(QrCodeHelperTest, WebSignInIsApprovedOnlyAfterYes)
{
    const QString code = link(QStringLiteral("web-token-1"), QrTypes::QrTypeWebLogin);
    // A desktop waits with this sign-in token.
    endpoints().deliverSignIn = [](const QString &token, const QString &) { return token == "web-token-1"; };

    Outcome declined = scanAnswering(code, false);
    EXPECT_TRUE(declined.successes.isEmpty());
    EXPECT_TRUE(declined.errors.isEmpty());
    EXPECT_TRUE(server->requestsTo(kApprove).isEmpty());

    Outcome approved = scanAnswering(code, true);
    EXPECT_EQ(approved.successes, QStringList{"Approve login success"});
    EXPECT_TRUE(approved.errors.isEmpty());
    EXPECT_EQ(approved.object, nullptr);
    EXPECT_TRUE(endpoints().approvedSignIns.contains(QStringLiteral("web-token-1")));

    // Refused: the server's message.
    answer(kApprove, testserver::TestServer::failure(QStringLiteral("Token expired")));
    EXPECT_EQ(scanAnswering(code, true).errors, QStringList{"Token expired"});
    answer(kApprove, testserver::TestServer::failure(QString()));
    EXPECT_EQ(scanAnswering(code, true).errors, QStringList{"Approve login fail"});
}

TEST_F(QrCodeHelperTest, ExternalWebSignInAsksWithTheServersText)
{
    const QString code = link(QStringLiteral("ext-token-1"), QrTypes::QrTypeWebLoginExternal);
    Outcome out;
    auto task = scanTask(code, out);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    EXPECT_NE(dialog()->findChild<QLabel *>(), nullptr);
    bool shown = false;
    for (auto *label : dialog()->findChildren<QLabel *>())
        shown = shown || label->text() == QLatin1String("Allow the web extension to sign in to your account?");
    EXPECT_TRUE(shown);
    ASSERT_TRUE(answerDialog(true));
    await(std::move(task));
    EXPECT_TRUE(out.errors.isEmpty());
    EXPECT_TRUE(endpoints().approvedLoginTokens.contains(QStringLiteral("ext-token-1")));

    // Declined: no approval.
    const qsizetype approvals = server->requestsTo(kApproveExt).size();
    scanAnswering(code, false);
    EXPECT_EQ(server->requestsTo(kApproveExt).size(), approvals);

    struct Case {
        const char *name;
        Json details;
        QString error;
    } cases[] = {
        {"details without a message", testserver::TestServer::ok(Json::object()),
         "Data is invalid. Approve login fail."},
        {"details refused", testserver::TestServer::failure(QString()), "System Error. Approve login fail"},
        {"details refused with a reason", testserver::TestServer::failure(QStringLiteral("Expired")), "Expired"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer(kLoginDetails, c.details);
        Outcome failed = scan(code);
        EXPECT_EQ(failed.errors, QStringList{c.error});
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(QrCodeHelperTest, TunnelSignInReturnsTheTunnelObject)
{
    endpoints().tunnels["tunnel-token-1"] = Json{{"ObjectID", "f8000000-0000-4000-8000-000000000001"},
                                                 {"ObjectTypeID", ss(QString(ObjectTypes::Tunnel))},
                                                 {"Name", "Door"}};
    Outcome out = scan(link(QStringLiteral("tunnel-token-1"), QrTypes::QrTypeTunnelLogin));
    ASSERT_TRUE(out.object);
    EXPECT_EQ(out.object->name, QStringLiteral("Door"));
    EXPECT_TRUE(out.errors.isEmpty());

    EXPECT_EQ(scan(link(QStringLiteral("unknown-tunnel"), QrTypes::QrTypeTunnelLogin)).errors,
              QStringList{"Unknown tunnel"});
    answer(QStringLiteral("C0E34B9D-3D9B-4FB5-87D0-025EC508D335"), testserver::TestServer::ok(Json::object()));
    EXPECT_EQ(scan(link(QStringLiteral("tunnel-token-1"), QrTypes::QrTypeTunnelLogin)).errors,
              QStringList{"Object is null. Approve login fail."});
}

TEST_F(QrCodeHelperTest, AppConnectReplacesTheScanner)
{
    kx::spawn(navigator->pushNamed("/qrcode"));
    Outcome out = scan(link(QStringLiteral("reg-1"), QrTypes::QrTypeAppConnect));
    EXPECT_EQ(out.object, nullptr);
    EXPECT_EQ(stack(), (QStringList{"/home", "app_connects"}));
    EXPECT_EQ(topArguments().value("RegistrationID").toString(), QStringLiteral("reg-1"));
}

TEST_F(QrCodeHelperTest, ShareCodesAreRedeemed)
{
    endpoints().shareCodes["ACCESS-1"] = Json{{"ObjectID", ss(kEvent)}, {"Role", "Viewer"}};
    endpoints().shareCodes["JOIN-1"] = Json{{"ConversationID", ss(kQrStranger)}, {"Role", "Editor"}};

    // An access code: the object granted.
    Outcome access = scanAnswering(link(QStringLiteral("ACCESS-1"), QrTypes::QrTypeAccessCode), true);
    ASSERT_TRUE(access.object);
    EXPECT_EQ(access.object->objectID, kEvent);
    EXPECT_EQ(server->requestsTo(kShareAccess).last().body.value("ShareCode", ""), "ACCESS-1");

    // A conversation code: joined, stored, announced, its object returned.
    Outcome joined = scanAnswering(link(QStringLiteral("JOIN-1"), QrTypes::QrTypeConversationJoin), true);
    ASSERT_TRUE(joined.object);
    EXPECT_EQ(joined.object->objectID, kQrStranger);
    ASSERT_TRUE(conversations().getById(kQrStranger));
    EXPECT_TRUE(conversationChanges.contains(kQrStranger));
    EXPECT_EQ(objects().get(kQrStranger), joined.object);

    struct Case {
        const char *name;
        QString code;
        QLatin1String kind;
        QString error;
    } cases[] = {
        {"unknown access code", "NOPE", QrTypes::QrTypeAccessCode, "Invalid code"},
        {"unknown conversation code", "NOPE", QrTypes::QrTypeConversationJoin, "Invalid code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out = scanAnswering(link(c.code, c.kind), true);
        EXPECT_EQ(out.errors, QStringList{c.error});
        EXPECT_EQ(out.object, nullptr);
    }

    // A success without a conversation id is no join.
    answer(kJoin, testserver::TestServer::ok(Json{{"Document", Json{{"ConversationID", ""}}}}));
    EXPECT_EQ(scanAnswering(link(QStringLiteral("JOIN-1"), QrTypes::QrTypeConversationJoin), true).errors,
              QStringList{"Invalid qr code"});
    answer(kJoin, testserver::TestServer::ok(Json::object()));
    EXPECT_EQ(scanAnswering(link(QStringLiteral("JOIN-1"), QrTypes::QrTypeConversationJoin), true).errors,
              QStringList{"Invalid qr code"});
    answer(kShareAccess, testserver::TestServer::ok(Json::object()));
    EXPECT_EQ(scanAnswering(link(QStringLiteral("ACCESS-1"), QrTypes::QrTypeAccessCode), true).errors,
              QStringList{"Invalid access grant"});
}

TEST_F(QrCodeHelperTest, ConversationTemplatesAreTriggered)
{
    for (const QLatin1String kind : {QrTypes::QrTypeObjectLink, ObjectTypes::ChatTemplate}) {
        SCOPED_TRACE(kind.data());
        Outcome out = scanAnswering(link(kTeam, kind), true);
        ASSERT_TRUE(out.object);
        EXPECT_EQ(out.object->objectID, kTeam);
        EXPECT_TRUE(conversations().getById(kTeam));
        EXPECT_EQ(server->requestsTo(kTrigger).last().body.value("ConversationID", ""), ss(kTeam));
    }

    // Refused: the server's message.
    EXPECT_EQ(scanAnswering(link(kQrStranger, QrTypes::QrTypeObjectLink), true).errors.size(), 1);

    // No document: nothing, and nothing reported.
    answer(kTrigger, testserver::TestServer::ok(Json::object()));
    Outcome none = scanAnswering(link(kTeam, QrTypes::QrTypeObjectLink), true);
    EXPECT_EQ(none.object, nullptr);
    EXPECT_TRUE(none.errors.isEmpty());
    EXPECT_TRUE(none.successes.isEmpty());

    answer(kTrigger, testserver::TestServer::ok(Json{{"Document", Json{{"ConversationID", ""}}}}));
    EXPECT_EQ(scanAnswering(link(kTeam, QrTypes::QrTypeObjectLink), true).errors, QStringList{"Invalid qr code"});
    answer(kTrigger, testserver::TestServer::failure(QString()));
    EXPECT_EQ(scanAnswering(link(kTeam, QrTypes::QrTypeObjectLink), true).errors, QStringList{"Invalid qr code"});
}

TEST_F(QrCodeHelperTest, ObjectIdsAndInvalidPayloads)
{
    struct Case {
        const char *name;
        QString text;
        QString object; // empty: none, with "Data is invalid"
    } cases[] = {
        {"a group's share link", link(kTeam, ObjectTypes::Group), kTeam},
        {"an event's share link", link(kEvent, ObjectTypes::Event), kEvent},
        {"a plain id in upper case", kEvent.toUpper(), kEvent},
        {"JSON with lower-case keys", QStringLiteral("{\"id\":\"%1\",\"type\":\"X\"}").arg(kEvent), kEvent},
        {"a plain text", QStringLiteral("hello there"), {}},
        {"an id the server does not know", QStringLiteral("e5000000-0000-4000-8000-0000000000ff"), {}},
        {"another host naming ours",
         QStringLiteral("https://evil.example/?next=app.kavendrix.test/%1/%2").arg(kEvent, QString(ObjectTypes::Event)),
         {}},
        {"our host in another's name",
         QStringLiteral("https://app.kavendrix.test.evil.example/qr/%1/%2").arg(kEvent, QString(ObjectTypes::Event)),
         {}},
        {"a link without an id", kRoot + QStringLiteral("qr/x/") + QString(ObjectTypes::Event), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out = scan(c.text);
        if (c.object.isEmpty()) {
            EXPECT_EQ(out.object, nullptr);
            EXPECT_EQ(out.errors, QStringList{"Data is invalid"});
        } else {
            ASSERT_TRUE(out.object);
            EXPECT_EQ(out.object->objectID, c.object);
            EXPECT_TRUE(out.errors.isEmpty());
        }
    }
}

TEST_F(QrCodeHelperTest, EveryScanIsReportedWithoutLoggingItsText)
{
    ASSERT_TRUE(connectAndWait());
    const QString code = link(QStringLiteral("secret-web-token"), QrTypes::QrTypeWebLogin);
    scanAnswering(code, false);
    scan(QStringLiteral("not a payload"));
    ASSERT_TRUE(waitFor([&] { return wsServer->clientFrames().size() >= 2; }));
    QStringList bodies;
    for (const Json &f : wsServer->clientFrames()) {
        if (f.value("TypeID", "") != QrCodeHelper::kTypeScannedCode) continue;
        EXPECT_EQ(f.value("Type", ""), "client");
        bodies << qs(f.value("Body", ""));
    }
    EXPECT_EQ(bodies, (QStringList{code, "not a payload"}));
    for (const auto &record : Utils::records())
        EXPECT_FALSE(record.message.contains(QStringLiteral("secret-web-token"))) << record.message.toStdString();
}

TEST_F(QrCodeHelperTest, AppLinksUseTheObjectRowsAndTheirOwnText)
{
    // Made from a link's query keys: no code kind, so an access-code type
    // is not redeemed; the id is loaded.
    Outcome byKeys = follow(QrCodeData(kEvent, QString(QrTypes::QrTypeAccessCode)));
    ASSERT_TRUE(byKeys.object);
    EXPECT_EQ(byKeys.object->objectID, kEvent);
    EXPECT_TRUE(server->requestsTo(kShareAccess).isEmpty());

    // Sign-in kinds are not recognised; their token is no object id.
    Outcome signIn = follow(QrCodeData::decode(link(QStringLiteral("web-token-1"), QrTypes::QrTypeWebLogin)));
    EXPECT_EQ(signIn.errors, QStringList{"Link is invalid"});
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(server->requestsTo(kApprove).isEmpty());

    // Decoded shared text of a conversation code: redeemed.
    endpoints().shareCodes["JOIN-2"] = Json{{"ConversationID", ss(kQrStranger)}, {"Role", "Editor"}};
    Outcome joined =
        followAnswering(QrCodeData::decode(link(QStringLiteral("JOIN-2"), QrTypes::QrTypeConversationJoin)), true);
    ASSERT_TRUE(joined.object);
    EXPECT_EQ(joined.object->objectID, kQrStranger);

    EXPECT_EQ(follow(QrCodeData(QStringLiteral("nothing"), QString())).errors, QStringList{"Link is invalid"});
    // Server refusals reach the error callback as their text.
    EXPECT_EQ(followAnswering(QrCodeData::decode(link(QStringLiteral("NOPE"), QrTypes::QrTypeAccessCode)), true).errors,
              QStringList{"Invalid code"});
}
