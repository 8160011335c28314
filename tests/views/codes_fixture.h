/*
 * Sets up UI tests that talk to a local server as a signed-in user. SetUp() resets the shared
 * state, fills the server with a user, a bucket and a conversation, starts it, and then points the
 * client's addresses at it and stores the token in Data. TearDown() resets that state again so
 * nothing reaches the next test. The free functions need no fixture: they wait on the event loop,
 * read QR codes and save pictures of widgets.
 */
#pragma once
// Widgets of codes and numbers against the stand-in server on loopback: Ana
// is signed in and member of one conversation; QR images read back with a
// decoder; screenshots into <build>/screenshots in both themes.
#include "config/app_theme.h"
#include "config/config.h"
#include "endpoint_handlers.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/asset_bundle.h"
#include "providers/api/api_provider.h"
#include "providers/api/general_api.h"
#include "providers/location_provider.h"
#include "test_server.h"
#include "ui_fixture.h"

#include <QDir>
#include <QElapsedTimer>
// Has to stand before the ZXing header: it selects the text() that returns UTF-8 in a std::string,
// which decodeQr() converts.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <functional>

namespace kxtest::codes {

inline constexpr const char *kAna = "7f1c0e2a-5b7d-4c1e-9a3b-2d4e6f8a0b1c";
inline constexpr const char *kConversation = "c0000000-0000-4000-8000-0000000000c1";
inline constexpr const char *kBucket = "a0000000-0000-4000-8000-000000000001";

// Processes events until `done` holds (false after 10 s of waiting on the network).
inline bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested first, so one that already holds returns without processing events.
    // Each round handles events for at most about 20 ms before testing again.
    while (!done()) {
        if (t.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The text of the QR code in `image`, "" when none is found.
inline QString decodeQr(const QImage &image)
{
    // One byte of brightness per pixel, the layout that ImageFormat::Lum describes. The view below
    // only points into this image, so it must live until the code is read.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // QImage pads its rows to four bytes, so the row length is passed along: a picture 41 pixels
    // wide has rows of 44 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    return r.isValid() ? QString::fromStdString(r.text()) : QString();
}

// Writes `w` as <build>/screenshots/<name>-light.png and -dark.png.
inline void screenshot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(KX_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    for (const char *theme : {"Light", "Dark"}) {
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QString::fromLatin1(theme)));
        // Lets the widget take up the new theme before it is grabbed.
        QCoreApplication::processEvents();
        w->grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') + QString::fromLatin1(theme).toLower()
                       + QStringLiteral(".png"));
    }
    // Whatever theme was active before, the light one is active afterwards.
    kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Light")));
}

class ServerUiTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        kx::testserver::TestServer::trustTestCa();
        kx::Utils::reset();
        // An empty sink keeps console output out of the test log.
        kx::Utils::setConsoleSink([](const QString &) {});
        kx::Data::reset();
        kx::GeneralAPI::reset();
        kx::LocationProvider::reset();
        auto &st = server.state();
        st.addUser({QString::fromLatin1(kAna), QStringLiteral("Ana")});
        token = st.issueToken(QString::fromLatin1(kAna));
        st.objects[kBucket] = kx::Json{{"ObjectID", kBucket},
                                       {"ObjectTypeID", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"},
                                       {"ObjectOwnerID", kAna},
                                       {"Name", "Ana's bucket"},
                                       {"Security", "private"}};
        st.conversations[kConversation] =
            kx::Json{{"ConversationID", kConversation},
                     {"Joins", kx::Json::array({kx::Json{{"JoinerID", kAna}, {"Role", "Owner"}}})}};
        // The lines below need the address of a listening server. A fatal failure in SetUp() also
        // keeps the test body from running.
        ASSERT_NE(server.listen(), 0);
        kx::Config::restUrl = server.restUrl();
        kx::LocationProvider::setIpServiceUrl(QUrl(QStringLiteral("https://%1/json").arg(server.hostAndPort())));
        auto auth = std::make_shared<kx::AuthInfo>();
        auth->uid = QString::fromLatin1(kAna);
        auth->token = token;
        // Replaces the shared AuthInfo as a whole, so no field of an earlier user remains.
        kx::Data::authInfo() = auth;
    }

    void TearDown() override
    {
        // The base fixture finishes first, before the shared state its widgets may read is reset.
        UiTest::TearDown();
        kx::Data::reset();
        kx::GeneralAPI::reset();
        kx::APIProvider::reset();
        kx::LocationProvider::reset();
        kx::Config::reset();
        kx::Utils::reset();
    }

    kx::testserver::EndpointState &es() { return kx::testserver::endpointState(server); }

    // Each test gets its own fixture object and so its own server, which still exists while
    // TearDown() runs.
    kx::testserver::TestServer server;
    QString token;
};

} // namespace kxtest::codes
