// The desktop sign-in by QR code against the stand-in server: the token
// the server hands the anonymous socket, its refresh, the approval from a
// second, simulated phone, and the frames the screen must not act on.
#include "app_fixture.h"

#include "endpoint_handlers.h"

#include "blocs/auth/auth_bloc.h"
#include "models/message_model.h"
#include "platform/overlay.h"
#include "providers/api/general_api.h"
#include "screenshots.h"
#include "spawn.h"
#include "test_util.h"
#include "views/screens/sign_in_barcode_screen.h"
#include "views/widgets/qr_code/qr_code_image.h"
#include "views/widgets/qr_code/qr_code_image_state.h"
#include "registry.h"

#include <QPushButton>

using namespace kxtest;
using namespace kx;

namespace {

constexpr const char *kDone = "8528C5F1-DB1D-42D6-BB4D-D7D08198CF52";

class QrSignIn : public AppFixture {
protected:
    // The QR page on a root that has nobody signed in.
    SignInBarcodeScreen *open()
    {
        startRoot();
        if (!waitFor([&] { return topRoute() == QLatin1String("/signup"); })) return nullptr;
        spawn(Registry::instance().navigator()->pushNamed(QStringLiteral("/signup_bar")));
        if (!waitFor(
                [&] { return qobject_cast<SignInBarcodeScreen *>(Registry::instance().navigator()->currentPage()); }))
            return nullptr;
        return qobject_cast<SignInBarcodeScreen *>(Registry::instance().navigator()->currentPage());
    }

    // Ann's phone, signed in, approves the code it scanned.
    APIResult approve(const QString &signInToken)
    {
        const AuthInfo desktop = *Data::authInfo();
        signIn();
        const APIResult result = await(GeneralAPI::instance().accountApproveSignInRequest(signInToken));
        *Data::authInfo() = desktop;
        return result;
    }

    // A done frame with a usable identity of Ann's.
    Json doneFrame(const QString &type, const QString &signInToken) const
    {
        Json data = {{"UserID", ss(userId)},
                     {"AuthToken", ss(server->state().issueToken(userId))},
                     {"Name", "Ann"},
                     {"KavendrixId", "ann"}};
        Json frame = {{"Type", ss(type)}, {"TypeID", kDone}, {"AuthInfo", TestServer::ok(data)}};
        if (!signInToken.isNull()) frame["SignInToken"] = ss(signInToken);
        return frame;
    }
};

} // namespace

TEST_F(QrSignIn, TheFrameOnlyCountsForTheTokenOnScreen)
{
    const QString shown = QStringLiteral("tok-1");
    auto message = [](Json raw) {
        MessageModel m;
        m.raw = std::move(raw);
        return m;
    };
    struct Case {
        const char *name;
        Json frame;
        QrSignInFrame::Kind kind;
        QString token;
    } cases[] = {
        {"a token",
         {{"Type", "Server"}, {"TypeID", "e2bbe2d6-aaa4-404f-854e-0141fdfd2d9c"}, {"SignInToken", "tok-2"}},
         QrSignInFrame::Kind::Token,
         "tok-2"},
        {"a token message without a token",
         {{"Type", "Server"}, {"TypeID", "E2BBE2D6-AAA4-404F-854E-0141FDFD2D9C"}},
         QrSignInFrame::Kind::Ignore,
         {}},
        {"done for the token on screen, kind in upper case", doneFrame("Server", shown), QrSignInFrame::Kind::Done,
         shown},
        {"done, kind in lower case",
         [&] {
             Json f = doneFrame("server", shown);
             f["TypeID"] = QString::fromLatin1(kDone).toLower().toStdString();
             return f;
         }(),
         QrSignInFrame::Kind::Done, shown},
        {"done for another token", doneFrame("Server", "tok-0"), QrSignInFrame::Kind::Ignore, {}},
        {"done naming no token", doneFrame("Server", QString()), QrSignInFrame::Kind::Ignore, {}},
        {"done from a client", doneFrame("Client", shown), QrSignInFrame::Kind::Ignore, {}},
        {"done without the identity",
         {{"Type", "Server"}, {"TypeID", kDone}, {"SignInToken", "tok-1"}},
         QrSignInFrame::Kind::Ignore,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QrSignInFrame read = QrSignInFrame::read(message(c.frame), shown);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.token, c.token);
    }
    // Before any token is on screen nothing signs in.
    EXPECT_EQ(QrSignInFrame::read(message(doneFrame("Server", QString())), QString()).kind,
              QrSignInFrame::Kind::Ignore);
}

TEST_F(QrSignIn, APhoneApprovesTheCodeOnScreenAndHomeOpens)
{
    SignInBarcodeScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    // The socket is anonymous: the server hands it a token, the code shows it.
    ASSERT_TRUE(waitFor([&] { return !screen->signInToken().isEmpty(); }));
    EXPECT_FALSE(screen->isLoading());
    ASSERT_NE(screen->code(), nullptr);
    EXPECT_EQ(screen->code()->options().id, screen->signInToken());
    EXPECT_TRUE(screen->code()->state()->link().contains(screen->signInToken()));
    screenshotSizesAndThemes(window.get(), QStringLiteral("qr-sign-in"));

    // A refresh: a new token, and the old one can no longer be approved.
    const QString first = screen->signInToken();
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->signInToken() != first; }));
    EXPECT_EQ(screen->code()->options().id, screen->signInToken());
    EXPECT_FALSE(approve(first).success);

    // A done frame for another token, or not from the server, changes nothing.
    wsServer->pushToAll(QString::fromStdString(doneFrame("Server", first).dump()));
    wsServer->pushToAll(QString::fromStdString(doneFrame("Client", screen->signInToken()).dump()));
    QTest::qWait(50);
    EXPECT_EQ(topRoute(), QStringLiteral("/signup_bar"));
    EXPECT_FALSE(Data::authInfo()->isAuthToken());

    // The store badges lead to the phone app's pages.
    QTest::mouseClick(screen->playStoreBadge(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("https://play.google.com/")));

    // Ann's phone approves (the server's side of the approval request).
    ASSERT_TRUE(testserver::endpointState(*server).deliverSignIn(screen->signInToken(), userId));
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    EXPECT_EQ(Data::authInfo()->uid, userId);
    ASSERT_NE(server->state().userByToken(Data::authInfo()->token), nullptr);
    EXPECT_EQ(app.locks, std::vector<bool>{false});
}

TEST_F(QrSignIn, ATokenIsGoodForOneApprovalAndOnlyWhileFresh)
{
    SignInBarcodeScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return !screen->signInToken().isEmpty(); }));
    // Waited too long: the phone's approval is refused and the desktop stays.
    testserver::endpointState(*server).clockShiftMs = testserver::EndpointState::kSignInTokenTtlMs + 1000;
    const APIResult late = approve(screen->signInToken());
    EXPECT_FALSE(late.success);
    EXPECT_EQ(late.message, QStringLiteral("Unknown sign-in token"));
    // Nor can the same token be tried again.
    testserver::endpointState(*server).clockShiftMs = 0;
    EXPECT_FALSE(approve(screen->signInToken()).success);
    QCoreApplication::processEvents();
    EXPECT_EQ(topRoute(), QStringLiteral("/signup_bar"));
}

TEST_F(QrSignIn, BeforeTheFirstTokenTheScreenWaitsUnderTheOverlay)
{
    // The server is slow to answer: nobody listens for the request yet.
    wsServer.reset();
    SignInBarcodeScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(screen->code(), nullptr);
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("kxQrSignInIcon"))->isVisible());
    // The badges follow the window's height.
    window->resize(900, 640);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->appStoreBadge()->height(), SignInBarcodeScreen::kBadgeHeight);
    window->resize(900, 560);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->appStoreBadge()->height(), SignInBarcodeScreen::kBadgeHeightLow);
}
