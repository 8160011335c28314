// The translations as start-up wires them, against the stand-in server with
// its demo texts: the server's texts of a language over the English ones, and
// the texts it lacks reported over the WebSocket.
#include "endpoint_handlers.h"
#include "fixture_base.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/connectivity.h"
#include "providers/api/endpoint_guid.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/ws_channel.h"
#include "providers/ws/ws_messages.h"

#include <QCoroTask>

namespace kxtest {
namespace {

using kx::Json;
using kx::testserver::TestServer;

// Used both to count the requests and to aim the fault at this one endpoint.
const QString kLanguageGuid = QString::fromLatin1(kx::EndpointGuid::General::getLanguageRequest);

class ServerTranslationsTest : public FixtureBase {
protected:
    // The server has to run before its state is filled and the app is wired to it. The token is
    // issued by that same server for a user just added to it, so the app starts out signed in as
    // someone the server knows.
    void SetUp() override
    {
        FixtureBase::SetUp();
        startServer();
        server->state().loadDir(TestServer::demoDataDir());
        kx::testserver::loadDemoFiles(*server, TestServer::demoDataDir());
        wireApp();
        kx::testserver::User me(QStringLiteral("0b1e1d2c-0000-4000-8000-00000000a113"), QStringLiteral("Ann"));
        server->state().addUser(me);
        kx::Data::authInfo()->token = server->state().issueToken(me.id);
        kx::Data::authInfo()->uid = me.id;
    }
    void TearDown() override
    {
        watcher.reset();
        kx::KxConnectivity::reset();
        kx::KxLocalization::reset();
        FixtureBase::TearDown();
    }

    static std::shared_ptr<kx::KxLocalization> loaded(const QString &locale)
    {
        return QCoro::waitFor(kx::KxLocalizationDelegate::load(locale));
    }

    // The missing-text frames the server received, as "lang key".
    QStringList reports() const
    {
        QStringList out;
        // Other frames share the socket, so only those of the missing-translation type are kept. A
        // miss of "Not There Yet" in vi reads "vi Not There Yet".
        for (const auto &f : server->wsFrames()) {
            const Json m = kx::json::parse(f.text);
            if (kx::json::readString(m, "TypeID") == kx::WsKind::TypeMissingTranslation)
                out << kx::json::readString(m, "Lang") + QLatin1Char(' ') + kx::json::readString(m, "Key");
        }
        return out;
    }

    void goOffline()
    {
        watcher = std::make_unique<kx::KxConnectivity>(&network);
        watcher->checkStatus(kx::ConnectivityResult::none);
    }

    // Declared before watcher, which is given its address: members are destroyed in reverse order,
    // so the watcher goes first.
    kx::FakeConnectivity network;
    std::unique_ptr<kx::KxConnectivity> watcher;
};

TEST_F(ServerTranslationsTest, TheServerTextsReplaceTheEnglishOnesAndAMissGoesOutOnce)
{
    auto vi = loaded(QStringLiteral("vi_VN"));
    // The region is dropped before the request: vi_VN asks once, for vi.
    const auto asked = server->requestsTo(kLanguageGuid);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(kx::json::readString(asked[0].body, "LangCode"), "vi");

    EXPECT_EQ(vi->translate(QStringLiteral("EXIT")), QString::fromUtf8("Thoát")); // English: "Exit"
    EXPECT_EQ(vi->translate(QStringLiteral("call_busy"), {{QStringLiteral("user"), QStringLiteral("Ann")}}),
              QString::fromUtf8("Ann đang bận."));
    // No server text: the English one, and no report.
    EXPECT_EQ(vi->translate(QStringLiteral("Message too long")), "This message is too long to show.");

    // A repaint asks again; the server hears of it once.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(vi->translate(QStringLiteral("Not There Yet")), "Not There Yet");
    ASSERT_TRUE(waitFor([&] { return !reports().isEmpty(); }));
    // A repeated report would have been sent before this frame and so would arrive before it. Two
    // frames are therefore enough to wait for: a report and the welcome pass, while two reports
    // make the comparison below fail.
    registry().channel().sendWelcomeMsg(QStringLiteral("resumed")); // a frame after them, to wait for
    ASSERT_TRUE(waitFor([&] { return server->wsFrames().size() >= 2; }));
    EXPECT_EQ(reports(), QStringList{"vi Not There Yet"});
}

TEST_F(ServerTranslationsTest, OfflineOrAFailedRequestKeepsTheEnglishTexts)
{
    struct Case {
        const char *name;
        bool offline;
        int requests;
    };
    // Offline must not ask the server at all, while a refused request is made once and not
    // retried; both end with the English text. The request list is cleared for each row so that
    // the counts stay separate.
    const Case cases[] = {{"offline", true, 0}, {"request refused", false, 1}};
    for (const Case &c : cases) {
        server->clearRequests();
        if (c.offline)
            goOffline();
        else
            server->addFault(TestServer::Fault::httpStatus(500).on(kLanguageGuid));
        auto vi = loaded(QStringLiteral("vi"));
        EXPECT_EQ(server->requestsTo(kLanguageGuid).size(), c.requests) << c.name;
        EXPECT_EQ(vi->translate(QStringLiteral("exit")), "Exit") << c.name;
        // The offline state would otherwise carry over to the next row, which has to reach the
        // server to be refused.
        watcher.reset();
        kx::KxConnectivity::reset();
    }
}

} // namespace
} // namespace kxtest
