// The request layer against the stand-in server over TLS on loopback, with
// certificate verification on.
#include "config/config.h"
#include "helpers/utils.h"
#include "platform/clock.h"
#include "providers/api/api_provider.h"
#include "providers/api/file_api.h"
#include "fixture_base.h"
#include "test_server.h"
#include "test_util.h"
#include "console_capture.h"
#include "toast_recorder.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/input_limits.h"
#include "platform/system_toast.h"
#include "registry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTcpServer>

using namespace kx;
using namespace std::chrono_literals;
using kx::testserver::TestServer;

namespace {

constexpr const char *kEcho = "0A1B2C3D-0000-4000-8000-00000000E0C0";   // answers the body it got
constexpr const char *kWhoAmI = "0A1B2C3D-0000-4000-8000-0000000000AA"; // needs a user

// Spins the event loop until `done` holds (network progress, not time rules).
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

class ApiProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestServer::trustTestCa();
        Utils::reset();
        Utils::enableLogging(true);
        Utils::setConsoleSink([](const QString &) {});
        kx::Registry::reset();
        TokenRejectedSignOut::reset();
        Data::reset();
        kx::Registry::instance().setServerLink(&link);
        toasts = kxtest::ToastRecorder::install([this](const QString &t) {
            if (t.startsWith("error: "))
                errorToasts << t.mid(7);
            else
                systemToasts << t;
        });

        server.state().addUser({QStringLiteral("7f1c0e2a-5b7d-4c1e-9a3b-2d4e6f8a0b1c"), QStringLiteral("Ana")});
        server.setHandler(kEcho, TestServer::Access::Anyone,
                          [](TestServer::Call &c) { return TestServer::ok(c.body); });
        server.setHandler(kWhoAmI, TestServer::Access::User, [](TestServer::Call &c) {
            return TestServer::ok({{"UserID", c.user->id.toStdString()}});
        });
        ASSERT_NE(server.listen(), 0);
        Config::restUrl = server.restUrl();
    }
    void TearDown() override
    {
        Clock::useReal();
        Registry::instance().setSystemToast(nullptr);
        Data::reset();
        APIProvider::reset();
        kx::Registry::reset();
        TokenRejectedSignOut::reset();
        Config::reset();
        Utils::reset();
    }

    // Signed in with `token` (empty: signed out, the user id alone is not enough).
    static void signIn(const QString &token)
    {
        auto auth = std::make_shared<AuthInfo>();
        auth->uid = QStringLiteral("7f1c0e2a-5b7d-4c1e-9a3b-2d4e6f8a0b1c");
        auth->token = token;
        Data::authInfo() = auth;
    }

    APIResult post(const QString &endpoint, Json params = nullptr)
    {
        return QCoro::waitFor(APIProvider::createHttpPost(endpoint, std::move(params)));
    }
    QStringList logs(const LogLevel &level) const
    {
        QStringList out;
        for (const auto &r : Utils::records())
            if (r.level == level) out << r.message;
        return out;
    }
    QStringList allLogs() const
    {
        QStringList out;
        for (const auto &r : Utils::records()) out << r.message;
        return out;
    }

    // The one request still waiting for its answer.
    static QNetworkReply *runningReply()
    {
        for (QNetworkReply *r : APIProvider::network().findChildren<QNetworkReply *>())
            if (!r->isFinished()) return r;
        return nullptr;
    }

    TestServer server;
    QStringList errorToasts, systemToasts;
    std::shared_ptr<kxtest::ToastRecorder> toasts;
    kxtest::RecordingServerLink link;
    QStringList &serverLogs = link.logs;
};

TEST(APIResultTest, EnvelopeBecomesResult)
{
    struct Case {
        const char *envelope;
        bool success;
        const char *message;
        const char *code;
        const char *data; // JSON text; "*" for the whole envelope
    };
    const Case cases[] = {
        {R"({"Success":true,"Data":{"Document":{"A":1}}})", true, "", "", R"({"Document":{"A":1}})"},
        {R"({"Success":true})", true, "", "", "*"},
        {R"({"Success":true,"Data":null})", true, "", "", "*"},
        {R"({"Success":true,"Data":[1,2]})", true, "", "", "[1,2]"},
        {R"({"Success":false,"ResponseStatus":{"Code":401,"Message":"Expired"}})", false, "Expired", "401", "*"},
        {R"({"Success":false,"ResponseStatus":{"Code":"401","Message":null}})", false, "", "401", "*"},
        {R"({"Success":false,"ResponseStatus":{"Code":12,"Message":7}})", false, "7", "12", "*"},
        {R"({"Success":false,"ResponseStatus":"broken"})", false, "", "", "*"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.envelope);
        const Json envelope = json::parse(QByteArray(c.envelope));
        const APIResult r = APIResult::fromJson(envelope);
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.code, QString::fromUtf8(c.code));
        EXPECT_EQ(r.data, std::string(c.data) == "*" ? envelope : json::parse(QByteArray(c.data)));
    }
    for (const char *bad :
         {R"([{"Success":true}])", R"({"Data":{}})", R"({"Success":"true"})", R"({"Success":1})", R"("ok")"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(APIResult::fromJson(json::parse(QByteArray(bad))), KxException);
    }
}

TEST(APIResultTest, GetErrorFallsBackToErrorCodeThenUnknownAndKeepsIt)
{
    APIResult withMessage = APIResult::fromJson(
        json::parse(QByteArray(R"({"Success":false,"ResponseStatus":{"Message":"No access","ErrorCode":"E1"}})")));
    EXPECT_EQ(withMessage.getError(), "No access");

    APIResult withErrorCode = APIResult::fromJson(
        json::parse(QByteArray(R"({"Success":false,"ResponseStatus":{"ErrorCode":"ObjectNotFound"}})")));
    EXPECT_EQ(withErrorCode.getError(), "ObjectNotFound");
    EXPECT_EQ(withErrorCode.message, "ObjectNotFound");

    APIResult nothing = APIResult::fromJson(json::parse(QByteArray(R"({"Success":false,"Data":{"X":1}})")));
    EXPECT_EQ(nothing.getError(), "Unknown error");
    EXPECT_EQ(nothing.message, "Unknown error");
    nothing.data = nullptr;
    EXPECT_EQ(nothing.getError(), "Unknown error");
}

TEST_F(ApiProviderTest, PostsJsonToTheEndpointWithARequestIdAndAnswersTheEnvelope)
{
    Json params = Json::object();
    params["Name"] = "Board";
    params["Visible"] = 1;
    const APIResult r = post(kEcho, params);
    ASSERT_TRUE(r.success) << r.message.toStdString();

    ASSERT_EQ(server.requests().size(), 1);
    const auto &req = server.requests().first();
    EXPECT_EQ(req.endpoint, QString::fromLatin1(kEcho));
    EXPECT_EQ(req.query, "format=json");
    EXPECT_EQ(req.contentType, "application/json");
    // The caller's keys first, in order, then the request id; no token while signed out.
    std::vector<std::string> keys;
    for (auto it = req.body.begin(); it != req.body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Visible", "RequestID"}));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(req.requestId)
            .hasMatch())
        << req.requestId.toStdString();
    EXPECT_EQ(r.data, req.body); // the echo: "Data" of the envelope
    EXPECT_TRUE(errorToasts.isEmpty());
    EXPECT_TRUE(serverLogs.isEmpty());
}

TEST_F(ApiProviderTest, EachCallHasItsOwnRequestIdAndACallerRequestIdIsReplaced)
{
    post(kEcho, Json{{"RequestID", "mine"}});
    post(kEcho);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_NE(server.requests()[0].requestId, "mine");
    EXPECT_NE(server.requests()[0].requestId, server.requests()[1].requestId);
}

TEST_F(ApiProviderTest, TokenIsFilledInOnlyWhenSignedInAndTheCallersIsMissingOrEmpty)
{
    struct Case {
        const char *name;
        QString signedIn;
        Json params;
        Json sent; // the "Token" the server got; null: no key
    };
    const Case cases[] = {
        {"signed out, no token", QString(), Json::object(), Json()},
        {"signed out, caller's token kept", QString(), Json{{"Token", "other"}}, "other"},
        {"signed in, no key", "tok-1", Json::object(), "tok-1"},
        {"signed in, null", "tok-1", Json{{"Token", nullptr}}, "tok-1"},
        {"signed in, empty text", "tok-1", Json{{"Token", ""}}, "tok-1"},
        {"signed in, caller's other token kept", "tok-1", Json{{"Token", "other"}}, "other"},
        {"token without a user id", "tok-1", Json{{"Token", ""}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.signedIn);
        if (QLatin1String(c.name) == QLatin1String("token without a user id")) Data::authInfo()->uid.clear();
        server.clearRequests();
        post(kEcho, c.params);
        ASSERT_EQ(server.requests().size(), 1);
        const Json &body = server.requests().first().body;
        if (c.sent.is_null())
            EXPECT_FALSE(body.contains("Token"));
        else
            EXPECT_EQ(body.value("Token", Json()), c.sent);
    }
}

TEST_F(ApiProviderTest, ServerActsForTheUserTheTokenNames)
{
    signIn(server.state().issueToken(QStringLiteral("7f1c0e2a-5b7d-4c1e-9a3b-2d4e6f8a0b1c")));
    // A user id named in the body does not change who acts.
    const APIResult r = post(kWhoAmI, Json{{"UserID", "someone-else"}});
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.data.value("UserID", ""), "7f1c0e2a-5b7d-4c1e-9a3b-2d4e6f8a0b1c");
    EXPECT_FALSE(TokenRejectedSignOut::pending());
}

TEST_F(ApiProviderTest, RejectedTokenShowsTheSystemWarningAndSignsOutOnceTheShellIsReady)
{
    signIn(QStringLiteral("revoked-token"));
    const APIResult r = post(kWhoAmI);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.code, "401");
    EXPECT_EQ(r.message, "Invalid authentication token");
    EXPECT_EQ(systemToasts, QStringList{"warning: Invalid authentication token"});
    EXPECT_TRUE(serverLogs.isEmpty());
    // No navigator yet: the process goes on and the sign-out waits.
    QCoreApplication::processEvents();
    EXPECT_TRUE(TokenRejectedSignOut::pending());
    int signOuts = 0;
    TokenRejectedSignOut::setHandler([&] { ++signOuts; });
    ASSERT_TRUE(spinUntil([&] { return signOuts == 1; }));
    EXPECT_FALSE(TokenRejectedSignOut::pending());
    // With the shell ready, the caller gets its result first, then the sign-out runs.
    int signOutsWhenAnswered = -1;
    auto caller = [&]() -> QCoro::Task<> {
        const APIResult again = co_await APIProvider::createHttpPost(kWhoAmI);
        EXPECT_EQ(again.code, "401");
        signOutsWhenAnswered = signOuts;
    };
    QCoro::waitFor(caller());
    EXPECT_EQ(signOutsWhenAnswered, 1);
    ASSERT_TRUE(spinUntil([&] { return signOuts == 2; }));
}

TEST_F(ApiProviderTest, TokenRejectedAsNumberOrTextAndEmptyMessageFallsBack)
{
    int signOuts = 0;
    TokenRejectedSignOut::setHandler([&] { ++signOuts; });
    server.addFault(TestServer::Fault::tokenRejected(401));
    server.addFault(TestServer::Fault::tokenRejected("401", "Session ended"));

    const APIResult first = post(kEcho);
    EXPECT_EQ(first.code, "401");
    EXPECT_EQ(first.message, "");
    const APIResult second = post(kEcho);
    EXPECT_EQ(second.code, "401");
    ASSERT_TRUE(spinUntil([&] { return !TokenRejectedSignOut::pending(); }));
    EXPECT_GE(signOuts, 1);
    EXPECT_EQ(systemToasts, (QStringList{"warning: Invalid authentication token!", "warning: Session ended"}));
}

TEST_F(ApiProviderTest, FailureRowsGiveTheirResultToastAndLogLine)
{
    struct Case {
        const char *name;
        TestServer::Fault fault;
        const char *message; // regular expression over the result's message
        bool logLine;        // a log line goes to the server
    };
    using Fault = TestServer::Fault;
    const Case cases[] = {
        {"status 500", Fault::httpStatus(500, "boom"),
         R"(^API Error :  500 - boom - params: \{"Name":"x","RequestID":"[0-9a-f-]{36}","Token":"\*\*\*\* \*\*\*\* \*\*\*\*"\}$)",
         false},
        {"status 404, empty body", Fault::httpStatus(404), R"(^API Error :  404 -  - params: \{"Name":"x",.*\}$)",
         false},
        {"status 204", Fault::httpStatus(204), R"(^API Error :  204 - )", false},
        {"not JSON", Fault::of(Fault::Kind::NotJson), "^invalid JSON", true},
        {"not an object", Fault::of(Fault::Kind::NotAnObject), "^The answer is not a JSON object$", true},
        {"Success not a boolean", Fault::of(Fault::Kind::SuccessNotBool), "^The answer's \"Success\" is not a boolean$",
         true},
    };
    signIn(QStringLiteral("tok-secret-1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        serverLogs.clear();
        server.clearFaults();
        server.addFault(c.fault);
        const APIResult r = post(kEcho, Json{{"Name", "x"}});
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.code, "");
        EXPECT_TRUE(r.data.is_null());
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.message)).match(r.message).hasMatch())
            << r.message.toStdString();
        EXPECT_FALSE(r.message.contains("tok-secret-1"));
        if (c.logLine)
            EXPECT_EQ(serverLogs,
                      QStringList{QStringLiteral("APIProvider(%1) : %2").arg(QString::fromLatin1(kEcho), r.message)});
        else
            EXPECT_TRUE(serverLogs.isEmpty());
        EXPECT_TRUE(errorToasts.isEmpty());
        EXPECT_FALSE(TokenRejectedSignOut::pending());
    }
    // One request each: none of these is retried.
    EXPECT_EQ(server.requests().size(), qsizetype(std::size(cases)));
}

TEST_F(ApiProviderTest, UnknownEndpointIsAFailureEnvelope)
{
    const APIResult r = post(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.code, "404");
    EXPECT_TRUE(r.message.startsWith("Unknown endpoint"));
}

TEST_F(ApiProviderTest, ConnectionBrokenOnceIsRetriedAtOnceWithTheSameRequestId)
{
    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Cut));
    kxtest::ConsoleCapture console;
    const APIResult r = post(kEcho, Json{{"Name", "x"}});
    EXPECT_EQ(console.lines(),
              QStringList{QStringLiteral("==== >>><<< ==== APIProvider.post(%1) with retries: 1==== >>><<< ====")
                              .arg(QString::fromLatin1(kEcho))});
    EXPECT_TRUE(r.success) << r.message.toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].dropped);
    EXPECT_EQ(server.requests()[0].requestId, server.requests()[1].requestId);
    EXPECT_EQ(server.requests()[1].status, 200);
    EXPECT_TRUE(errorToasts.isEmpty());
    EXPECT_TRUE(serverLogs.isEmpty());
}

TEST_F(ApiProviderTest, ConnectionBrokenTwiceIsNetworkBroken)
{
    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Cut, 2));
    const APIResult r = post(kEcho);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.code, "");
    EXPECT_TRUE(r.data.is_null());
    EXPECT_TRUE(r.message.startsWith("Network broken : ")) << r.message.toStdString();
    EXPECT_EQ(errorToasts, QStringList{"Network broken"});
    ASSERT_EQ(serverLogs.size(), 1);
    EXPECT_EQ(serverLogs[0], QStringLiteral("APIProvider(%1) : Network broken. Error detail: %2")
                                 .arg(QString::fromLatin1(kEcho), r.message.mid(int(qstrlen("Network broken : ")))));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].requestId, server.requests()[1].requestId);
}

TEST_F(ApiProviderTest, ConnectionClosedBeforeAnyAnswerKeepsOneRequestIdOnEverySend)
{
    // The transport may resend a request that got no answer byte at all; every
    // send of the call carries the same request id, so the server can tell.
    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Drop, 1000));
    const APIResult r = post(kEcho);
    EXPECT_TRUE(r.message.startsWith("Network broken : ")) << r.message.toStdString();
    EXPECT_EQ(errorToasts, QStringList{"Network broken"});
    ASSERT_GE(server.requests().size(), 2);
    for (const auto &req : server.requests()) {
        EXPECT_TRUE(req.dropped);
        EXPECT_EQ(req.requestId, server.requests()[0].requestId);
    }
}

TEST_F(ApiProviderTest, RefusedConnectionIsNetworkBrokenAfterOneRetry)
{
    // A port that was free a moment ago and has nobody listening.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    Config::restUrl = QStringLiteral("https://127.0.0.1:%1/CloudServer/api/").arg(closedPort);

    const APIResult r = post(kEcho);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.startsWith("Network broken : ")) << r.message.toStdString();
    EXPECT_EQ(errorToasts, QStringList{"Network broken"});
    EXPECT_EQ(serverLogs.size(), 1);
    // Two attempts, each logged with the same request id.
    QStringList attempts;
    for (const auto &line : logs(LogLevels::FINE))
        if (line.startsWith(
                QStringLiteral("==== APIProvider.createHttpPost(%1) with params: ").arg(QString::fromLatin1(kEcho))))
            attempts << line;
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_EQ(attempts[0], attempts[1]);
}

TEST_F(ApiProviderTest, UntrustedCertificateIsRefusedAndNotRetried)
{
    const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    QSslConfiguration systemOnly = trusted;
    systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(systemOnly);
    APIProvider::reset();
    const APIResult r = post(kEcho);
    QSslConfiguration::setDefaultConfiguration(trusted);

    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.message.startsWith("Network broken"));
    EXPECT_TRUE(errorToasts.isEmpty());
    EXPECT_EQ(serverLogs.size(), 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiProviderTest, SlowCallWarningCountsWholeSecondsOfTheClock)
{
    Clock::useFake(QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate));
    struct Case {
        std::chrono::milliseconds wait;
        bool warned;
    };
    for (const Case c : {Case{3900ms, false}, Case{4000ms, true}}) {
        SCOPED_TRACE(c.wait.count());
        Utils::reset();
        Utils::enableLogging(true);
        Utils::setConsoleSink([](const QString &) {});
        server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold));
        auto call = APIProvider::createHttpPost(kEcho);
        ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
        Clock::advance(c.wait);
        server.releaseHeld();
        const APIResult r = QCoro::waitFor(std::move(call));
        EXPECT_TRUE(r.success);
        const QStringList warnings = logs(LogLevels::WARNING);
        if (c.warned)
            EXPECT_EQ(warnings, QStringList{QStringLiteral("==== APIProvider.createHttpPost(%1) times : 4 seconds")
                                                .arg(QString::fromLatin1(kEcho))});
        else
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    }
}

TEST_F(ApiProviderTest, SecretsNeverReachTheLog)
{
    signIn(QStringLiteral("tok-signed-in-42"));
    server.addFault(TestServer::Fault::httpStatus(500));
    post(kEcho, Json{{"Token", ""},
                     {"Nested", {{"PIN", "pin-one"}, {"Items", Json::array({{{"AuthToken", "tok-peer-7"}}})}}}});
    post(kEcho, Json{{"Token", "tok-caller-9"}, {"NewPIN", "pin-two"}});

    const QStringList lines = allLogs();
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        for (const char *secret : {"tok-signed-in-42", "tok-peer-7", "tok-caller-9", "pin-one", "pin-two"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
    }
    const QStringList fine = logs(LogLevels::FINE);
    ASSERT_EQ(fine.size(), 2);
    EXPECT_TRUE(fine[1].contains(R"("Token":"**** **** ****","NewPIN":"**** **** ****")")) << fine[1].toStdString();
    // The server still got the real values.
    EXPECT_EQ(server.requests()[0].body["Token"], "tok-signed-in-42");
    EXPECT_EQ(server.requests()[1].body["Token"], "tok-caller-9");
}

TEST_F(ApiProviderTest, NonMapParametersAreALocalFailure)
{
    const APIResult r = post(kEcho, Json::array({1, 2}));
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(serverLogs.size(), 1);
}

} // namespace

// --- a server that misbehaves on purpose ---

TEST_F(ApiProviderTest, ARedirectIsAFailureWithItsStatusAndTheTokenStaysWithTheServer)
{
    TestServer elsewhere;
    elsewhere.setHandler(kEcho, TestServer::Access::Anyone, [](TestServer::Call &c) { return TestServer::ok(c.body); });
    ASSERT_NE(elsewhere.listen(), 0);
    signIn(QStringLiteral("tok-redirect"));
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        server.addFault(TestServer::Fault::redirect(status, elsewhere.restUrl() + kEcho + "?format=json"));
        const APIResult r = post(kEcho, Json{{"Name", "x"}});
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("API Error :  %1").arg(status))) << r.message.toStdString();
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(ApiProviderTest, AnUnansweredRequestFailsAtTheIdleLimitAfterOneRetry)
{
    Clock::useFake(QDateTime::fromMSecsSinceEpoch(1765432100000LL));
    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold, 2).on(kEcho));
    std::optional<APIResult> result;
    auto task = [](std::optional<APIResult> *out) -> QCoro::Task<> {
        *out = co_await APIProvider::createHttpPost(QString::fromLatin1(kEcho));
    }(&result);
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    Clock::advance(std::chrono::milliseconds(limits::kRestIdleTimeoutMs - 1));
    EXPECT_FALSE(result);
    Clock::advance(1ms);
    // The silent attempt is given up and sent once more, then reported.
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 2; }));
    EXPECT_FALSE(result);
    Clock::advance(std::chrono::milliseconds(limits::kRestIdleTimeoutMs));
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->success);
    EXPECT_TRUE(result->message.startsWith(QStringLiteral("Network broken"))) << result->message.toStdString();
    EXPECT_EQ(server.requests()[0].requestId, server.requests()[1].requestId);
}

// An answer that keeps trickling in never counts as silent, and still ends at
// the total deadline: as a broken link (retried once) where the idle limit
// gives that, as no answer in time where it gives that.
TEST_F(ApiProviderTest, ATricklingAnswerEndsAtTheTotalDeadline)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<APIResult>()> call;
        int attempts;
        QString message;
    };
    const Case cases[] = {
        {"request layer", [] { return APIProvider::createHttpPost(QString::fromLatin1(kEcho)); }, 2,
         QStringLiteral("Network broken : no answer within %1 s").arg(limits::kRestTotalDeadlineMs / 1000)},
        {"direct request", [] { return FileAPI::instance().getListFileRequest(0); }, 1,
         QStringLiteral("no answer in time")},
    };
    constexpr qint64 kStepMs = 10000; // one byte every 10 s, well inside the idle limit
    static_assert(kStepMs < limits::kRestIdleTimeoutMs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clock::useFake(QDateTime::fromMSecsSinceEpoch(1765432100000LL));
        server.clearRequests();
        server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Trickle, c.attempts));
        std::optional<APIResult> result;
        auto task = [](std::function<QCoro::Task<APIResult>()> call, std::optional<APIResult> *out) -> QCoro::Task<> {
            *out = co_await call();
        }(c.call, &result);
        // A failed check leaves nothing running that writes to `result`.
        const auto stop = qScopeGuard([] { APIProvider::reset(); });
        for (int attempt = 1; attempt <= c.attempts; ++attempt) {
            ASSERT_TRUE(spinUntil([&] { return server.requests().size() == attempt; }));
            qint64 elapsed = 0;
            QNetworkReply *reply = runningReply();
            ASSERT_NE(reply, nullptr);
            while (elapsed < limits::kRestTotalDeadlineMs) {
                // A byte reaches the client, then time moves on.
                const qint64 had = reply->bytesAvailable();
                ASSERT_EQ(server.trickle(), 1);
                ASSERT_TRUE(spinUntil([&] { return reply->bytesAvailable() > had; }));
                const qint64 step = std::min(kStepMs, limits::kRestTotalDeadlineMs - 1 - elapsed);
                if (step == 0) break;
                Clock::advance(std::chrono::milliseconds(step));
                elapsed += step;
            }
            EXPECT_FALSE(result);
            EXPECT_EQ(server.requests().size(), attempt);
            Clock::advance(1ms);
        }
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(result->success);
        EXPECT_EQ(result->message, c.message);
        EXPECT_EQ(server.requests().size(), c.attempts);
        Clock::useReal();
    }
}

// Nothing of a request stays waiting once it is over: the idle watch ends
// with the answer, and a manager that goes ends the requests still running.
TEST_F(ApiProviderTest, ARequestsWaitsEndWithItsAnswerOrWithTheManager)
{
    Clock::useFake(QDateTime::fromMSecsSinceEpoch(1765432100000LL));
    EXPECT_TRUE(post(kEcho).success);
    EXPECT_EQ(Clock::pendingDelays(), 0);

    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold).on(kEcho));
    std::optional<APIResult> result;
    auto task = [](std::optional<APIResult> *out) -> QCoro::Task<> {
        *out = co_await APIProvider::createHttpPost(QString::fromLatin1(kEcho));
    }(&result);
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(Clock::pendingDelays(), 1); // the idle watch
    APIProvider::reset();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->success);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(Clock::pendingDelays(), 0);
    server.releaseHeld();
    // A new manager serves the next request.
    EXPECT_TRUE(post(kEcho).success);

    // The registry's reset ends them too, before the services that await them go.
    server.addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold).on(kEcho));
    result.reset();
    auto second = [](std::optional<APIResult> *out) -> QCoro::Task<> {
        *out = co_await APIProvider::createHttpPost(QString::fromLatin1(kEcho));
    }(&result);
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    Registry::reset();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->success);
    EXPECT_TRUE(second.isReady());
    server.releaseHeld();
}

TEST_F(ApiProviderTest, AnAnswerOverTheCapFailsWithoutBeingReadWhole)
{
    constexpr qint64 kHuge = 100LL * 1024 * 1024;
    for (int status : {200, 500}) {
        SCOPED_TRACE(status);
        server.clearRequests();
        server.addFault(TestServer::Fault::oversized(status, kHuge));
        const APIResult r = post(kEcho);
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.message.contains(QStringLiteral("larger than"))) << r.message.left(300).toStdString();
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_LT(server.requests()[0].bytesSent, kHuge);
        // The client goes on.
        EXPECT_TRUE(post(kEcho).success);
    }
}

TEST_F(ApiProviderTest, AFailedAnswersBodyIsShortenedInItsErrorText)
{
    server.addFault(TestServer::Fault::httpStatus(500, QByteArray(100000, 'e')));
    const APIResult r = post(kEcho);
    EXPECT_FALSE(r.success);
    EXPECT_LT(r.message.size(), limits::kRestErrorBodyChars + 500);
}

TEST_F(ApiProviderTest, AnAnswerNestedTooDeeplyIsAFailedRequest)
{
    QByteArray deep = "{\"Success\":true,\"Data\":";
    for (int i = 0; i < 40000; ++i) deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 40000; ++i) deep += "}";
    deep += "}";
    server.addFault(TestServer::Fault::httpStatus(200, deep));
    const APIResult r = post(kEcho);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.contains(QStringLiteral("nested deeper"))) << r.message.left(300).toStdString();
    EXPECT_TRUE(post(kEcho).success);
}
