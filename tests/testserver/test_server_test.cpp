// The stand-in server itself: what it answers to bad input, its token check,
// its fault switches, its WebSocket endpoint, its seed data and its program.
#include "test_server.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>

using kx::testserver::Json;
using kx::testserver::ServerState;
using kx::testserver::TestServer;

namespace {

// Exercises the test server over real HTTPS and WebSocket connections, both inside the test
// process and as a separate program. The fixture loads the demo data and registers two handlers,
// one open to anyone and one that needs a user. Its tests set faults or tokens on the server
// object, post requests and compare the envelopes, and some also read the server's record of
// requests. The seed tests work on the state alone. The program tests start the built executable,
// take its address from the first line it prints and sign in step by step, once across a restart.
constexpr const char *kOpen = "AAAAAAAA-0000-4000-8000-000000000001";
constexpr const char *kMine = "AAAAAAAA-0000-4000-8000-000000000002";
const QString kUser = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");

// Runs the event loop of this thread until the condition holds, because sockets and replies living
// here would stand still during a blocking wait. A condition that already holds returns at once;
// false means that the time in milliseconds ran out.
bool spinUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Without an HTTP answer the status stays 0, and a body that is not JSON is kept as a discarded
// value, so a test can check for either without catching an exception.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    Json body;
};

class TestServerTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so faults, tokens and the request record start afresh.
    // The handlers are in place before the server listens; a result of 0 from listen() counts as
    // failure and keeps the test body from running.
    void SetUp() override
    {
        TestServer::trustTestCa();
        server.state().loadDir(TestServer::demoDataDir());
        server.setHandler(kOpen, TestServer::Access::Anyone, [](TestServer::Call &c) {
            // Reads a typed field: a wrong type throws inside the handler.
            const int n = c.body.value("Count", 0);
            return TestServer::ok({{"Count", n}});
        });
        server.setHandler(kMine, TestServer::Access::User, [](TestServer::Call &c) {
            // The user pointer is read without a check because Access::User turns away requests
            // that lack a valid token before this handler is called.
            return TestServer::ok({{"UserID", c.user->id.toStdString()}, {"Name", c.user->name.toStdString()}});
        });
        ASSERT_NE(server.listen(), 0);
    }

    // Looks synchronous to the caller: waitFor runs a nested event loop until the reply has
    // finished, which lets other sockets of this thread work meanwhile. It must not be used for a
    // held answer, since it would wait without end.
    Answer post(const QString &endpoint, const QByteArray &body)
    {
        QNetworkRequest req(QUrl(server.restUrl() + endpoint + QStringLiteral("?format=json")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(nam.post(req, body));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.error = reply->error();
        a.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
        return a;
    }
    Answer post(const QString &endpoint, const Json &body)
    {
        return post(endpoint, QByteArray::fromStdString(body.dump()));
    }

    QNetworkAccessManager nam;
    TestServer server;
};

TEST_F(TestServerTest, BadInputGetsAFailureEnvelopeOrA4xxAndTheServerGoesOn)
{
    struct Case {
        const char *name;
        QByteArray body;
        int status;
        const char *code;
    };
    // Input that is not a JSON object is refused with an HTTP error. A well-formed object whose
    // field has the wrong type reaches the handler, which throws; that is reported in the envelope
    // with code 400 while the HTTP status stays 200. The last body is a single byte over the
    // limit.
    const Case cases[] = {
        {"not JSON", "Count=1", 400, "400"},
        {"a JSON list", "[1,2,3]", 400, "400"},
        {"a JSON text", "\"hello\"", 400, "400"},
        {"empty", "", 400, "400"},
        {"wrong type for the handler", R"({"Count":"many"})", 200, "400"},
        {"huge", QByteArray(TestServer::kMaxBody + 1, 'a'), 413, "413"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = post(kOpen, c.body);
        EXPECT_EQ(a.status, c.status);
        // Has to stop here on anything but an object, since reading a key from another JSON type
        // throws.
        ASSERT_TRUE(a.body.is_object());
        EXPECT_EQ(a.body["Success"], false);
        EXPECT_EQ(a.body["ResponseStatus"]["Code"], c.code);
    }
    // Sent to the same server after all the bad bodies, so it shows that none of them stopped it
    // or left it in a broken state.
    const Answer fine = post(kOpen, Json{{"Count", 3}});
    EXPECT_EQ(fine.status, 200);
    EXPECT_EQ(fine.body, (Json{{"Success", true}, {"Data", {{"Count", 3}}}}));
}

TEST_F(TestServerTest, UnknownEndpointAnswersAFailureEnvelope)
{
    const Answer a = post(QStringLiteral("12345678-1234-1234-1234-123456789ABC"), Json::object());
    // An unknown endpoint is a failure of the call and not of the transport: the status is 200 and
    // the 404 appears only in the envelope.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body["Success"], false);
    EXPECT_EQ(a.body["ResponseStatus"]["Code"], "404");
}

TEST_F(TestServerTest, TheTokenAloneDecidesWhoActs)
{
    const QString token = server.state().issueToken(kUser);
    struct Case {
        const char *name;
        Json body;
        bool accepted;
    };
    // A number in place of the token is refused like a missing one. In the last row the body names
    // a different user, yet the answer must carry the id of the token's owner.
    const Case cases[] = {
        {"no token", Json::object(), false},
        {"empty token", Json{{"Token", ""}}, false},
        {"token of the wrong type", Json{{"Token", 12345}}, false},
        {"unknown token", Json{{"Token", "0badc0de"}}, false},
        {"valid token", Json{{"Token", token.toStdString()}}, true},
        {"valid token naming another user",
         Json{{"Token", token.toStdString()}, {"UserID", "5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e02"}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = post(kMine, c.body);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body["Success"], c.accepted);
        if (c.accepted)
            EXPECT_EQ(a.body["Data"]["UserID"], kUser.toStdString());
        else
            EXPECT_EQ(a.body["ResponseStatus"]["Code"], "401");
    }
    server.state().revokeToken(token);
    // The same token was accepted in the loop just before, so the refusal can only come from the
    // revocation.
    EXPECT_EQ(post(kMine, Json{{"Token", token.toStdString()}}).body["Success"], false);
}

TEST_F(TestServerTest, FaultsApplyToTheirEndpointAndCount)
{
    // A fault is bound to its endpoint and used up by count. The 502 was added first but is not
    // spent on the requests to kOpen; there the other fault spoils two answers and lets the third
    // through. The 502 has no count given and applies once.
    server.addFault(TestServer::Fault::httpStatus(502, "bad gateway").on(kMine));
    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::NotJson, 2).on(kOpen));

    EXPECT_EQ(post(kOpen, Json::object()).body.is_discarded(), true);
    EXPECT_EQ(post(kOpen, Json::object()).body.is_discarded(), true);
    EXPECT_EQ(post(kOpen, Json::object()).body["Success"], true);
    const Answer gateway = post(kMine, Json::object());
    EXPECT_EQ(gateway.status, 502);
    // No token is sent, so this is a refusal inside a 200 envelope; the status alone shows that
    // the fault is gone.
    EXPECT_EQ(post(kMine, Json::object()).status, 200);
    ASSERT_EQ(server.requests().size(), 5);
    // Requests are recorded in order: indexes 0 to 2 are the posts to kOpen, so index 3 is the one
    // that met the 502.
    EXPECT_EQ(server.requests()[3].status, 502);
    EXPECT_EQ(server.requestsTo(kOpen).size(), 3);
}

TEST_F(TestServerTest, HeldAndDelayedAnswersComeLater)
{
    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold));
    QNetworkRequest req(QUrl(server.restUrl() + kOpen));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Posted by hand, because post() would not return until the held answer came.
    std::unique_ptr<QNetworkReply> held(nam.post(req, QByteArray("{\"Count\":1}")));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    // Gives the loop one more chance to deliver something, so that an unfinished reply means the
    // answer is really held back.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(held->isFinished());
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return held->isFinished(); }));
    EXPECT_EQ(Json::parse(held->readAll().toStdString())["Data"]["Count"], 1);

    server.addFault(TestServer::Fault::delay(30));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(post(kOpen, Json{{"Count", 2}}).body["Data"]["Count"], 2);
    // Five milliseconds less than the delay, as room for a timer that fires slightly early.
    EXPECT_GE(t.elapsed(), 25);
}

TEST_F(TestServerTest, HeldAnswerToAClientThatLeftIsDropped)
{
    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold));
    QNetworkRequest req(QUrl(server.restUrl() + kOpen));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A plain pointer, because the test itself deletes the reply while the server still holds the
    // answer to it.
    QNetworkReply *reply = nam.post(req, QByteArray("{}"));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    reply->abort();
    delete reply;
    // The server needs a turn of the loop to notice the lost connection before the held answer is
    // released; otherwise the release could still meet an open socket.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    server.releaseHeld();
    EXPECT_EQ(post(kOpen, Json::object()).status, 200);
}

TEST_F(TestServerTest, WebSocketEndpointRecordsFramesAndPushes)
{
    QWebSocket client;
    QStringList received;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &t) { received << t; });
    client.open(QUrl(server.wsUrl()));
    // The two ends learn of the connection in separate events, so both are awaited before the
    // first frame is sent.
    ASSERT_TRUE(spinUntil([&] { return server.wsClientCount() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.sendTextMessage(QStringLiteral("{\"Type\":\"client\"}"));
    ASSERT_TRUE(spinUntil([&] { return server.wsFrames().size() == 1; }));
    EXPECT_EQ(server.wsFrames()[0].text, "{\"Type\":\"client\"}");
    server.wsSendToAll(QStringLiteral("heartbeat"));
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], "heartbeat");

    QWebSocket stray;
    bool failed = false;
    // QWebSocket::error names a getter as well as a signal, so the overload has to be picked
    // explicitly.
    QObject::connect(&stray, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { failed = true; });
    stray.open(QUrl(QStringLiteral("wss://%1/elsewhere").arg(server.hostAndPort())));
    ASSERT_TRUE(spinUntil([&] { return failed; }));
    EXPECT_NE(stray.state(), QAbstractSocket::ConnectedState);
    // Still one: the refused socket was not counted, and the first client was not disturbed by it.
    EXPECT_EQ(server.wsClientCount(), 1);
}

TEST(ServerStateTest, DemoDataLoadsAndBadSeedsNameTheirFile)
{
    ServerState state;
    state.loadDir(TestServer::demoDataDir());
    // The id is looked up in upper case although the seed has it in lower case, so the lookup must
    // ignore case.
    ASSERT_NE(state.user(kUser.toUpper()), nullptr);
    EXPECT_EQ(state.user(kUser)->name, "Mira Solen");
    EXPECT_EQ(state.userByPhone("+1", "5550101")->kavendrixId, "teo.varga");
    EXPECT_TRUE(state.objects.contains(kUser.toStdString()));
    // A person's object carries their public id, as the drawer shows it.
    EXPECT_EQ(state.objects[kUser.toStdString()].value("KavendrixId", std::string()), "mira.solen");
    EXPECT_EQ(state.user(kUser)->object.value("KavendrixId", std::string()), "mira.solen");
    // The street's channel counts its members as subscribers.
    EXPECT_EQ(state.objects["7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d502"].value("SubscribeCount", 0), 2);
    // The chat with Teo holds more than one page of history.
    EXPECT_GT(state.messages["9e6f2a10-3b4c-4d5e-8f60-718293a4b5c6"].size(), 50u);
    EXPECT_TRUE(state.tokens.empty());

    // Each call issues a new token, so a user can hold several at once. Revoking by user has to
    // remove them all; the check is made on the second, which was not named in the call.
    const QString t1 = state.issueToken(kUser);
    const QString t2 = state.issueToken(kUser);
    EXPECT_NE(t1, t2);
    EXPECT_EQ(t1.size(), 64);
    EXPECT_EQ(state.userByToken(t1)->id, kUser);
    state.revokeTokensOf(kUser);
    EXPECT_EQ(state.userByToken(t2), nullptr);

    // One row for each way a seed can be wrong: an object where a list belongs, an entry without
    // an id, an entry that is not an object, and text that is not JSON.
    const std::pair<const char *, const char *> bad[] = {
        {"users.json", "{\"not\": \"a list\"}"},
        {"users.json", "[{\"Name\": \"no id\"}]"},
        {"objects.json", "[1]"},
        {"messages.json", "{ broken"},
    };
    for (const auto &[file, text] : bad) {
        SCOPED_TRACE(text);
        // A new directory per row holds just the one bad file, so no other seed can be the cause
        // of the error.
        QTemporaryDir dir;
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closing writes out the buffered text; without it loadDir could read an empty file.
        f.close();
        ServerState s;
        try {
            s.loadDir(dir.path());
            // Reached only if loadDir accepted the bad seed, which is recorded as a failure.
            // Otherwise the exception's text has to contain the path, so whoever runs the server
            // can find the data at fault.
            ADD_FAILURE() << "no error";
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find(dir.path().toStdString()), std::string::npos) << e.what();
        }
    }
}

TEST(TestServerProgram, StartsWithDemoDataAndReportsItsPort)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../testserver/testserver");
    QProcess p;
    // Port 0 lets the system choose a free one, so parallel runs do not collide; the real port is
    // known only from the printed line.
    p.start(program,
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), TestServer::demoDataDir()});
    ASSERT_TRUE(p.waitForStarted(5000)) << program.toStdString();
    QString line;
    ASSERT_TRUE(spinUntil(
        [&] {
            // Output can arrive in pieces, so it is collected until the line is complete.
            line += QString::fromUtf8(p.readAllStandardOutput());
            return line.contains('\n');
        },
        10000));
    EXPECT_TRUE(line.startsWith("testserver listening on https://127.0.0.1:")) << line.toStdString();
    EXPECT_TRUE(line.contains(TestServer::caPath()));

    // The README's demo user signs in by hand: phone, the fixed code, the PIN.
    TestServer::trustTestCa();
    // Fields are split at spaces and counted from 0: "testserver", "listening", "on", and then the
    // address as field 3.
    const QString base = line.section(QLatin1Char(' '), 3, 3) + QStringLiteral("/CloudServer/api/");
    QNetworkAccessManager nam;
    auto post = [&](const char *endpoint, const Json &body) {
        QNetworkRequest req(QUrl(base + QLatin1String(endpoint) + QStringLiteral("?format=json")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(nam.post(req, QByteArray::fromStdString(body.dump())));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        return Json::parse(reply->readAll().toStdString(), nullptr, false);
    };
    // The three requests build on each other: the CodeId of this answer goes into the
    // verification, and the AuthToken from there into the PIN request.
    const Json code = post("CC1DACB7-B9CD-43B4-8FD2-291383A4190F", {{"CountryCode", "+1"}, {"PhoneNumber", "5550100"}});
    ASSERT_EQ(code.value("Success", false), true) << code.dump();
    const Json verified =
        post("D148991C-3C83-407B-93BB-6A70E677C08C", {{"CodeId", code["Data"]["CodeId"]}, {"CodeValue", "1234"}});
    ASSERT_EQ(verified.value("Success", false), true) << verified.dump();
    EXPECT_EQ(verified["Data"]["UserID"], kUser.toStdString());
    EXPECT_EQ(verified["Data"]["IsPINRegistered"], true);
    const Json pin = post("10A883C3-37A5-441D-8D82-DCF0D7F76426",
                          {{"PIN", "123456"}, {"Token", verified["Data"]["AuthToken"]}, {"IncludeUserInfo", false}});
    EXPECT_EQ(pin.value("Success", false), true) << pin.dump();
    p.kill();
    // Waits for the end of the killed process, since a QProcess should not be destroyed while its
    // program still runs.
    p.waitForFinished(5000);

    QTemporaryDir seed;
    QFile users(seed.filePath(QStringLiteral("users.json")));
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write("{ broken");
    users.close();
    QProcess badSeed;
    badSeed.start(program, {QStringLiteral("--data"), seed.path()});
    ASSERT_TRUE(badSeed.waitForFinished(10000));
    // The exit codes keep the causes apart: 1 for seed data that cannot be loaded, 2 for the bad
    // argument tested below.
    EXPECT_EQ(badSeed.exitCode(), 1);
    EXPECT_TRUE(badSeed.readAllStandardError().contains("users.json"));

    QProcess badPort;
    // 70000 is above 65535, the highest TCP port, so the program has to give up before it listens.
    badPort.start(program, {QStringLiteral("--port"), QStringLiteral("70000")});
    ASSERT_TRUE(badPort.waitForFinished(10000));
    EXPECT_EQ(badPort.exitCode(), 2);
}

// The program on a copy of the demo data, for what outlives a restart.
class ServerProgram {
public:
    // Returns once the address line is complete or the process has ended, so a program that fails
    // at the start does not cost the full 10 seconds. The base address then has no host, and later
    // requests fail.
    explicit ServerProgram(const QString &data)
    {
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../testserver/testserver"),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data});
        QString line;
        spinUntil(
            [&] {
                line += QString::fromUtf8(m_process.readAllStandardOutput());
                return line.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            10000);
        m_base = line.section(QLatin1Char(' '), 3, 3) + QStringLiteral("/CloudServer/api/");
        TestServer::trustTestCa();
    }
    // The process is killed and gets no chance to save on the way out, so whatever a later start
    // finds was written while it ran. The wait makes sure it is gone before another one opens the
    // same data.
    ~ServerProgram()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Json post(const char *endpoint, const Json &body)
    {
        QNetworkRequest req(QUrl(m_base + QLatin1String(endpoint) + QStringLiteral("?format=json")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(m_nam.post(req, QByteArray::fromStdString(body.dump())));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        return Json::parse(reply->readAll().toStdString(), nullptr, false);
    }
    // The phone's code request and its verification: the answer's data.
    Json signIn(const char *phone)
    {
        const Json code = post("CC1DACB7-B9CD-43B4-8FD2-291383A4190F", {{"CountryCode", "+1"}, {"PhoneNumber", phone}});
        const Json verified =
            post("D148991C-3C83-407B-93BB-6A70E677C08C", {{"CodeId", code["Data"]["CodeId"]}, {"CodeValue", "1234"}});
        // An answer without Data becomes an empty object, so a caller that reads a field with a
        // default fails on its own check.
        return verified.value("Data", Json::object());
    }

private:
    QProcess m_process;
    QString m_base;
    QNetworkAccessManager m_nam;
};

TEST(TestServerProgram, KeepsTheAccountsSignUpMadeAcrossARestart)
{
    // The program writes to its data directory, so it gets a copy and the demo data stays as it is
    // for the other tests.
    QTemporaryDir data;
    const QDir demo(TestServer::demoDataDir());
    for (const QString &name : demo.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(demo.filePath(name), data.filePath(name)));
    // Accounts left over from an earlier run could already know the phone number used below, and
    // IsNewUser would then be false. The result is ignored because the file need not exist.
    QFile::remove(data.filePath(QStringLiteral("accounts.json")));

    // Declared outside the block, because the id and the token must outlive the first program. The
    // end of the block destroys that program before the second one starts.
    Json made;
    {
        ServerProgram first(data.path());
        made = first.signIn("5550188");
        ASSERT_EQ(made.value("IsNewUser", false), true) << made.dump();
        const Json named =
            first.post("A0B36815-84D0-432F-BD74-36FF22943766",
                       {{"ObjectID", made["UserID"]}, {"Name", "Nova Quill"}, {"Token", made["AuthToken"]}});
        ASSERT_EQ(named.value("Success", false), true) << named.dump();
    }
    ServerProgram second(data.path());
    // The token the client kept still names her, with the name she chose.
    const Json objects = second.post("09B8DE61-7450-4B7A-9320-C43A637E70E0",
                                     {{"ObjectIDs", {made["UserID"]}}, {"Token", made["AuthToken"]}});
    ASSERT_EQ(objects.value("Success", false), true) << objects.dump();
    // Objects are keyed by their id in the answer, so the id from the sign-up picks the entry.
    EXPECT_EQ(objects["Data"]["Objects"][made["UserID"].get<std::string>()]["Name"], "Nova Quill");
    // Her phone signs in to the same account; a demo user is still there.
    const Json again = second.signIn("5550188");
    // Signing in by phone has to find the stored account instead of making a second one, hence the
    // same id and no new-user flag.
    EXPECT_EQ(again["UserID"], made["UserID"]);
    EXPECT_EQ(again["IsNewUser"], false);
    EXPECT_EQ(second.signIn("5550100")["UserID"], kUser.toStdString());
}

} // namespace
