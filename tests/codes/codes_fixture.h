#pragma once
// The QR and NFC screens against the stand-in server: the helpers' fixture
// (real store, stand-in server, the process's channel) in a 1280x800 window
// with the window's frame, "/home" a plain page at the bottom of the stack,
// me a user with a public id, Bob my contact and Carol not, a tunnel whose
// sign-in code waits, and the fake camera and NFC reader when a test puts
// them in. QR images are read back with a decoder.
#include "../helpers/helper_fixture.h"
#include "routed_window.h"
#include "screenshots.h"

#include "locale/kx_localization.h"
#include "models/qr_code_data.h"
#include "platform/nfc_service.h"
#include "platform/qr_scanner.h"
#include "providers/ws/ws_channel.h"
#include "views/window_frame.h"
#include "views/widgets/app_bar/kx_app_bar.h"

#include <QLabel>
#include <QToolButton>
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace kxtest {

inline const QString kCodesTunnelToken = QStringLiteral("4e1f0c52-7a6b-4c8d-9e0f-10a2b3c4d5a1");
inline const QString kCodesTunnel = QStringLiteral("d4000000-0000-4000-8000-000000000001");
inline const QString kCodesBucket = QStringLiteral("d4000000-0000-4000-8000-000000000002");
inline const QString kCodesOrganisation = QStringLiteral("d4000000-0000-4000-8000-000000000003");

// The text of the QR code in `image`, "" when none is found.
inline QString decodeCodesQr(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    return r.isValid() ? QString::fromStdString(r.text()) : QString();
}

class CodesFixture : public HelperFixture {
protected:
    void SetUp() override
    {
        HelperFixture::SetUp();
        if (HasFatalFailure()) return;
        kx::Config::serverRootUrl = QStringLiteral("https://app.kavendrix.test/");
        // The helpers' window has no frame: the app root's has.
        closeRoutedWindow(window, navigator, true);
        navigator = openRoutedWindow(window, true);
        navigator->setRouteFactory([](const kx::RouteSettings &settings) -> QWidget * {
            if (settings.name == QLatin1String("/home"))
                return new kx::PlaceholderScreen(settings.name, settings.name, {}, kx::Navigator::framedPageHost());
            return kx::AppRoutes::onGenerateRoute(settings);
        });
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        QCoreApplication::processEvents();

        auto me = kx::ObjectModel::empty(kMe);
        me->objectTypeID = QString(kx::ObjectTypes::User);
        me->name = QStringLiteral("Me Example");
        me->kavendrixId = QStringLiteral("me.example");
        kx::Data::setUser(me);
        for (const QString &id : {kMe, kBob, kCarol}) {
            Json &o = server->state().user(id)->object;
            o["ObjectTypeID"] = kx::ss(QString(kx::ObjectTypes::User));
            o["ObjectOwnerID"] = kx::ss(id);
        }
        serverObject(kCodesTunnel, QStringLiteral("f8d5566e-ce54-4892-9722-e02914736666"),
                     QStringLiteral("Shed camera"));
        serverObject(kCodesBucket, QString(kx::ObjectTypes::Bucket), QStringLiteral("Seed box"));
        endpoints().tunnels[kx::ss(kCodesTunnelToken)] = server->state().objects[kx::ss(kCodesTunnel)];
        server->state().lists[kx::ss(kMe)]["CONTACT_LIST"] = Json::array({kx::ss(kBob)});
        await(objects().getLazyContactList(false, true));
    }

    void TearDown() override
    {
        kx::Registry::instance().setQrScanner(nullptr);
        kx::Registry::instance().setNfcService(nullptr);
        HelperFixture::TearDown();
    }

    static QString link(const QString &id, const QString &type) { return kx::QrCodeData::getQrCodeShareLink(id, type); }
    kx::WindowFrame *frame() const { return window->findChild<kx::WindowFrame *>(); }
    QString frameTitle() const { return frame() ? frame()->appBar()->title() : QString(); }
    // The frame's bar action by name ("kxQrButton", "kxNfcButton").
    QToolButton *barButton(const char *name) const
    {
        return frame() ? frame()->findChild<QToolButton *>(QString::fromLatin1(name)) : nullptr;
    }
    template <typename T>
    T *waitForPage()
    {
        T *page = nullptr;
        waitFor([&] { return (page = qobject_cast<T *>(navigator->currentPage())) != nullptr; });
        return page;
    }
    template <typename T>
    T *waitForDialog()
    {
        T *content = nullptr;
        waitFor([&] { return dialog() && (content = qobject_cast<T *>(dialog()->content())) != nullptr; });
        return content;
    }
    static QStringList labelTexts(const QWidget *root)
    {
        QStringList out;
        for (const QLabel *l : root->findChildren<QLabel *>())
            if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
        return out;
    }
    // The toasts shown since the last call, oldest first; each is let run
    // its time, so none is left showing.
    QStringList toastsSince()
    {
        QStringList out;
        kx::Overlay *o = kx::Overlay::of(window.get());
        for (int i = 0; o && i < 50; ++i) {
            const QString now = toastText();
            if (now.isEmpty() && o->pendingToasts() == 0) break;
            if (!now.isEmpty()) out << now;
            advance(kx::Overlay::kToastMs + 1);
            QCoreApplication::processEvents();
        }
        return out;
    }
    // Connects the channel and waits for the server's welcome.
    void connectChannel()
    {
        channel().connect(true);
        ASSERT_TRUE(waitFor([&] { return !wsServer->welcomes().isEmpty(); }));
    }
};

} // namespace kxtest
