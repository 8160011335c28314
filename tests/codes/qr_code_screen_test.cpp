// The QR screen: on the desktop the own code in the frame (and in the
// one-shot scanner's dialog), read back by a decoder; with a camera (the
// fake), what each code read leads to against the stand-in server.
#include "codes_fixture.h"

#include "helpers/qr_code_helper.h"
#include "server_events.h"
#include "views/screens/codes/bottom_container.h"
#include "views/screens/codes/qr_code_object_dialog.h"
#include "views/screens/codes/qr_code_screen.h"
#include "views/screens/codes/qr_scan_controller.h"
#include "views/screens/codes/select_app_connects.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include <QAbstractButton>

namespace kxtest {
namespace {

using kx::QRCodeScreen;
using kx::QrScanController;

class QRCodeScreenTest : public CodesFixture {
protected:
    // The code the column shows, as a decoder reads it off the screen.
    static QString shownCode(QWidget *column)
    {
        // Reads the pixels as drawn, so a code that is clipped or covered by something inside the
        // widget fails too. Without an image the result is empty and the comparison fails.
        auto *image = column->findChild<kx::QrCodeImage *>();
        if (!image) return {};
        return decodeCodesQr(image->grab().toImage());
    }
    // The screen with the fake camera in.
    QRCodeScreen *openWithCamera()
    {
        // Has to come before the click: the screen looks for a scanner when it opens, and without
        // one it has no controller and shows the own code.
        registry().setQrScanner(&camera);
        QTest::mouseClick(barButton("kxQrButton"), Qt::LeftButton);
        return waitForPage<QRCodeScreen>();
    }
    // A code read, then the debounce's time passed.
    void read(const QString &text)
    {
        // The fake has to be running to take a code, and a read pauses it, so a second read in a
        // row needs a resume first.
        EXPECT_TRUE(camera.show(text));
        advance(QrScanController::kScanDebounceMs);
    }
    // Counts the scanned-code frames the server has received. They arrive over the channel, so a
    // count of zero means something only after connectChannel.
    int scanReports() const
    {
        int n = 0;
        for (const Json &frame : wsServer->clientFrames())
            n += frame.value("TypeID", "") == std::string(kx::QrCodeHelper::kTypeScannedCode);
        return n;
    }

    // Registered by the tests that want scanning. The desktop tests leave it out.
    kx::FakeQrScanner camera;
};

TEST_F(QRCodeScreenTest, TheDesktopShowsTheOwnCodeInTheFrame)
{
    ASSERT_NE(barButton("kxQrButton"), nullptr);
    QTest::mouseClick(barButton("kxQrButton"), Qt::LeftButton);
    auto *screen = waitForPage<QRCodeScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("/qrcode"));
    EXPECT_EQ(frameTitle(), QStringLiteral("QrCode"));
    // No camera here: nothing scans.
    EXPECT_EQ(screen->controller(), nullptr);
    EXPECT_EQ(labelTexts(screen->ownCode()), (QStringList{"My Kavendrix ID", "me.example"}));
    auto *image = screen->ownCode()->findChild<kx::QrCodeImage *>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->options().size, kx::BottomContainer::kWebCodeSize);
    EXPECT_FALSE(image->options().shareButton);
    EXPECT_FALSE(image->options().manageAccessButton);
    // Buttons may exist in the column but must be hidden relative to the screen; the name is
    // printed to tell which one is not.
    for (QAbstractButton *b : screen->ownCode()->findChildren<QAbstractButton *>())
        EXPECT_FALSE(b->isVisibleTo(screen)) << b->objectName().toStdString();
    // The own code is the same kind of link that the scanning tests read: an ID with its object
    // type.
    EXPECT_EQ(shownCode(screen->ownCode()), link(kMe, QString(kx::ObjectTypes::User)));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("qrcode-screen")));
}

TEST_F(QRCodeScreenTest, TheScanDialogShowsTheOwnCodeAndNeverAnswersAText)
{
    struct Case {
        const char *name;
        bool escape; // else the back arrow
    } cases[] = {{"escape", true}, {"back", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The outer level says whether the scan has ended, the inner one whether it gave a text.
        // Without a camera the inner one stays empty both ways out.
        std::optional<std::optional<QString>> answer;
        kx::spawn(window.get(), QRCodeScreen::scan(window.get()),
                  [&answer](std::optional<QString> text) { answer = text; });
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        QWidget *page = dialog()->content();
        // Found by object name, because the scan returns just its answer and gives the test no
        // pointer to the page.
        auto *column = page->findChild<QWidget *>(QStringLiteral("kxQrForWeb"));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(shownCode(column), link(kMe, QString(kx::ObjectTypes::User)));
        if (c.escape) {
            QTest::keyClick(dialog(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("kxAppBarSubBack")), Qt::LeftButton);
        }
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::nullopt);
        // The layer has to be gone before the next pass, or its wait for a dialog would find the
        // old one.
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(QRCodeScreenTest, APushedScannerEventOpensTheScreen)
{
    // The event is pushed over this channel, so it has to be open first.
    connectChannel();
    ASSERT_EQ(kx::testserver::pushServerEvent(*wsServer, kMe,
                                              kx::testserver::ServerEvent(kx::testserver::ServerEvents::OpenQrScanner)),
              1);
    EXPECT_NE(waitForPage<QRCodeScreen>(), nullptr);
    EXPECT_EQ(frameTitle(), QStringLiteral("QrCode"));
}

TEST_F(QRCodeScreenTest, OnlyTheLastOfCodesReadWithinTheDebounceIsHandled)
{
    // Needed for the count of reports below.
    connectChannel();
    auto *screen = openWithCamera();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->controller(), nullptr);
    EXPECT_TRUE(camera.running);
    // Each read pauses the camera; the scanner of the test keeps reading.
    EXPECT_TRUE(camera.show(link(kCarol, QString(kx::ObjectTypes::User))));
    camera.resume();
    // With a debounce of D, the first code comes at 0 and the second at D/2, which starts the wait
    // anew; one code is then handled at 1.5 D. Without the restart the first would be handled at
    // D, and its report would be counted or its object offered.
    advance(QrScanController::kScanDebounceMs / 2);
    EXPECT_TRUE(camera.show(link(kCodesBucket, QString(kx::ObjectTypes::Bucket))));
    advance(QrScanController::kScanDebounceMs);
    auto *offer = waitForDialog<kx::QrCodeObjectDialog>();
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(labelTexts(offer).contains(QStringLiteral("Open with")));
    // The later code wins: the bucket is offered, not the user read before it.
    EXPECT_EQ(offer->object()->objectID, kCodesBucket);
    EXPECT_EQ(scanReports(), 1);
    // Loading lasts as long as the offer is open and the camera stays off, so no further code can
    // be read behind the dialog.
    EXPECT_TRUE(screen->controller()->loading());
    EXPECT_FALSE(camera.running);
    // Dismissed: the camera is back.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading(); }));
    EXPECT_TRUE(camera.running);
    EXPECT_EQ(navigator->currentPage(), screen);
}

TEST_F(QRCodeScreenTest, ResultModeAnswersTheTextWithoutTheDispatcher)
{
    // Without the channel the check for zero reports would prove nothing.
    connectChannel();
    registry().setQrScanner(&camera);
    std::optional<std::optional<QString>> answer;
    kx::spawn(window.get(), QRCodeScreen::scan(window.get()),
              [&answer](std::optional<QString> text) { answer = text; });
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr && camera.running; }));
    // An empty text is ignored even after the debounce, but the read still paused the camera,
    // hence the resume.
    read(QString());
    EXPECT_FALSE(answer.has_value());
    camera.resume();
    // The debounce runs out within this call, so the first text is already handled when the second
    // is shown.
    read(QStringLiteral("first"));
    camera.resume();
    // Shown without letting the debounce join it to the first: a separate read, which comes too
    // late to change the answer.
    EXPECT_TRUE(camera.show(QStringLiteral("second")));
    advance(QrScanController::kScanDebounceMs);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    // The first was read alone and closed the dialog with its text.
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("first")));
    // Lets a report still under way arrive before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(scanReports(), 0);
}

// What the screen does with one code, by what the dispatcher makes of it.
TEST_F(QRCodeScreenTest, EachKindOfCodeEndsWithTheCameraBackOrTheScreenClosed)
{
    struct Case {
        const char *name;
        QString code;
        std::optional<bool> answer; // to the dispatcher's own question, if it asks
        QStringList toasts;
        bool closed; // else the camera runs again and loading is clear
    };
    // What leaves the user with nothing done, an unknown ID or a declined question, brings the
    // camera back; an approved sign-in closes the screen. The external sign-in closes it without a
    // toast.
    const Case cases[] = {
        {"an id nobody knows",
         link(QStringLiteral("d4000000-0000-4000-8000-0000000000ee"), QString(kx::ObjectTypes::Bucket)),
         std::nullopt,
         {"Data is invalid"},
         false},
        {"a web sign-in declined",
         link(QStringLiteral("web-1"), QString(kx::QrTypes::QrTypeWebLogin)),
         false,
         {},
         false},
        {"a web sign-in approved",
         link(QStringLiteral("web-2"), QString(kx::QrTypes::QrTypeWebLogin)),
         true,
         {"Approve login success"},
         true},
        {"an external sign-in",
         link(QStringLiteral("ext-1"), QString(kx::QrTypes::QrTypeWebLoginExternal)),
         true,
         {},
         true},
    };
    // A desktop waits with every sign-in token.
    endpoints().deliverSignIn = [](const QString &, const QString &) { return true; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *screen = openWithCamera();
        ASSERT_NE(screen, nullptr);
        // A closing screen may be deleted while the test waits. The guarded pointer becomes null
        // then, where the plain one would dangle.
        QPointer<QRCodeScreen> alive(screen);
        read(c.code);
        if (c.answer) {
            EXPECT_TRUE(answerDialog(*c.answer));
        }
        // The order of the conditions matters: the controller is read only once the screen is
        // known to exist and to be the current page.
        ASSERT_TRUE(
            waitFor([&] { return !alive || navigator->currentPage() != screen || !screen->controller()->loading(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(toastsSince(), c.toasts);
        if (c.closed) {
            // Compares the type of the current page and not the old pointer, as the screen may be
            // gone by now.
            EXPECT_TRUE(waitFor([&] { return qobject_cast<QRCodeScreen *>(navigator->currentPage()) == nullptr; }));
            EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("/home"));
        } else {
            EXPECT_EQ(navigator->currentPage(), screen);
            EXPECT_FALSE(screen->controller()->loading());
            EXPECT_TRUE(camera.running);
            // The screen is still open in these cases. Going back to the home page gives the next
            // pass the same start as the closed ones.
            kx::spawn(navigator->pushReplacementNamed(QStringLiteral("/home")));
            QCoreApplication::processEvents();
        }
    }
}

TEST_F(QRCodeScreenTest, AnApplicationCodeReplacesTheScreenWithTheAccountChoice)
{
    auto *screen = openWithCamera();
    ASSERT_NE(screen, nullptr);
    read(link(QStringLiteral("reg-7"), QString(kx::QrTypes::QrTypeAppConnect)));
    auto *choice = waitForPage<kx::SelectAppConnects>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->registrationId(), QStringLiteral("reg-7"));
    // The scanner is no longer on the stack, so going back from the account choice leads to the
    // home page and not to a running camera.
    EXPECT_EQ(stack(), (QStringList{"/home", "app_connects"}));
}

TEST_F(QRCodeScreenTest, AnApprovedTunnelSignInClosesTheScreen)
{
    auto *screen = openWithCamera();
    ASSERT_NE(screen, nullptr);
    // The code holds the sign-in token; the tunnel it belongs to is what the dialog then offers.
    read(link(kCodesTunnelToken, QString(kx::QrTypes::QrTypeTunnelLogin)));
    auto *offer = waitForDialog<kx::QrCodeObjectDialog>();
    ASSERT_NE(offer, nullptr);
    QTest::mouseClick(offer->actionButton(kx::QrCodeObjectDialog::Action::Login), Qt::LeftButton);
    // Approval answers the offer with true, and the screen closes on it. In the debounce test the
    // offer was dismissed without an answer and the camera came back instead.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<QRCodeScreen *>(navigator->currentPage()) == nullptr; }));
    EXPECT_TRUE(endpoints().approvedTunnels.contains(kCodesTunnelToken));
    EXPECT_EQ(stack(), QStringList{"/home"});
}

} // namespace
} // namespace kxtest
