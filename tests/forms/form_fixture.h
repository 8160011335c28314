#pragma once
// Form fields against the stand-in server: the share fixture (signed in, my
// contacts and chats in the caches, the app's sheets wired) with scripted
// date, time, place and file pickers, the fake camera and NFC reader in the
// registry (the fields read codes through the readers' own dialogs), and a
// host for the fields in the shown window.
#include "../share/share_fixture.h"

#include "models/form/form_data.h"
#include "platform/date_time_pickers.h"
#include "platform/file_dialogs.h"
#include "platform/location_picker.h"
#include "platform/nfc_service.h"
#include "platform/qr_scanner.h"
#include "views/screens/codes/nfc_reader.h"
#include "views/screens/codes/qr_scan_controller.h"
#include "views/widgets/form/form_field.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

namespace kxtest {

class FormFixture : public ShareFixture {
public:
    void SetUp() override
    {
        ShareFixture::SetUp();
        if (HasFatalFailure()) return;
        dates = std::make_shared<kx::FakeDateTimePickers>();
        kx::DateTimePickers::setInstance(dates);
        places = std::make_shared<kx::FakeLocationPicker>();
        kx::LocationPicker::setInstance(places);
        registry().setQrScanner(&camera);
        registry().setNfcService(&nfcReader);
        fileDialogs = std::make_shared<kx::FakeFileDialogs>();
        kx::FileDialogs::setInstance(fileDialogs);
        host = new QWidget(window.get());
        host->setGeometry(0, 0, window->width(), window->height());
        host->setAutoFillBackground(true);
        new QVBoxLayout(host);
        host->show();
    }
    void TearDown() override
    {
        kx::DateTimePickers::reset();
        kx::LocationPicker::reset();
        registry().setQrScanner(nullptr);
        registry().setNfcService(nullptr);
        kx::FileDialogs::reset();
        ShareFixture::TearDown();
    }

    // An item of `type` with its default configuration and `changes` merged in.
    static kx::FormItemPtr formItem(QLatin1String type, const kx::Json &changes = kx::Json::object())
    {
        auto item = std::make_shared<kx::FormItemData>(kx::FormItemData::create(type));
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.key() == "AutoSubmit")
                item->autoSubmit = it.value().get<bool>();
            else if (it.key() == "FormRequired")
                item->formRequired = it.value().get<bool>();
            else if (it.key() == "FormValue")
                item->formValue = it.value();
            else
                item->formTypeConfig[it.key()] = it.value();
        }
        return item;
    }

    // Shows `field` in the host and counts what it reports.
    template <typename Field>
    Field *place(Field *field)
    {
        host->layout()->addWidget(field);
        submits = std::make_unique<QSignalSpy>(field, &kx::FormField::submitted);
        changes = std::make_unique<QSignalSpy>(field, &kx::FormField::changed);
        QCoreApplication::processEvents();
        return field;
    }

    static QList<kx::PlatformFile> pickedFiles(int count, qint64 size = 1000, const QString &ending = ".pdf")
    {
        QList<kx::PlatformFile> out;
        for (int n = 1; n <= count; ++n) {
            const QString name = QStringLiteral("file%1").arg(n) + ending;
            out.append({QStringLiteral("/picked/") + name, name, size});
        }
        return out;
    }

    std::shared_ptr<kx::FakeDateTimePickers> dates;
    std::shared_ptr<kx::FakeLocationPicker> places;
    // Answers the reader dialog a field's chip opened: `text` read by the
    // camera or found on a tag, or none (the dialog closed without a read).
    // Records which reader's dialog it was ("kxQrScanPage", "kxNfcScanPage").
    void answerScan(const std::optional<QString> &text)
    {
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        QWidget *page = dialog()->content();
        scanPages << page->objectName();
        if (page->objectName() == QLatin1String("kxQrScanPage")) {
            if (text) {
                ASSERT_TRUE(waitFor([&] { return camera.running; }));
                EXPECT_TRUE(camera.show(*text));
                advance(kx::QrScanController::kScanDebounceMs);
            } else {
                QTest::keyClick(dialog(), Qt::Key_Escape);
            }
        } else {
            if (text) {
                ASSERT_TRUE(waitFor([&] { return nfcReader.polling; }));
                advance(kx::NfcReader::kStartSettleMs);
                auto *reader = page->findChild<kx::NfcReader *>();
                ASSERT_NE(reader, nullptr);
                ASSERT_TRUE(waitFor([&] { return !reader->loading(); }));
                EXPECT_TRUE(nfcReader.present({true, formsNfcUriMessage(*text)}));
            } else {
                QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("kxNfcScanCheck")), Qt::LeftButton);
            }
        }
        // Gone with its page, the QR dialog's loading cover included.
        kx::Overlay *overlay = kx::Overlay::of(window.get());
        ASSERT_TRUE(waitFor([&] { return overlay->topBlockingLayer() == nullptr; }));
        QCoreApplication::processEvents();
    }
    // An NDEF message of one URI record holding `uri` as written.
    static QByteArray formsNfcUriMessage(const QString &uri)
    {
        const QByteArray payload = char(0x00) + uri.toUtf8();
        return QByteArray(1, char(0xD1)) + char(1) + char(payload.size()) + 'U' + payload;
    }

    kx::FakeQrScanner camera;
    kx::FakeNfcService nfcReader;
    QStringList scanPages;
    std::shared_ptr<kx::FakeFileDialogs> fileDialogs;
    QWidget *host = nullptr;
    std::unique_ptr<QSignalSpy> submits;
    std::unique_ptr<QSignalSpy> changes;
};

} // namespace kxtest
