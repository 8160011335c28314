// The NFC reader: the desktop's notice (route and result dialog), and with a
// reader (the fake) what each tag leads to against the stand-in server.
#include "codes_fixture.h"

#include "views/screens/codes/nfc_kit_scan.h"
#include "helpers/qr_code_helper.h"
#include "views/screens/codes/nfc_reader.h"

namespace kxtest {
namespace {

using kx::NfcKitScan;
using kx::NfcReader;

const QString kNfcNotice = QStringLiteral("Your device doesn't support NFC or your NFC is not active");
const QString kNfcHint = QStringLiteral("Please hold your card against the back panel of the phone");

// Builds one message with a short link record for each entry, in list order. An empty list gives
// no bytes.
QByteArray nfcUriMessage(const QStringList &links)
{
    QByteArray out;
    for (qsizetype i = 0; i < links.size(); ++i) {
        // Code 0 adds no prefix, so the link is stored whole. With that code byte it may take up
        // to 254 UTF-8 bytes before the one-byte length below wraps.
        const QByteArray payload = char(0x00) + links.at(i).toUtf8();
        // A single link is both first and last and gets 0xD1; two links get 0x91 and 0x51.
        out += char(0x01 | 0x10 | (i == 0 ? 0x80 : 0) | (i == links.size() - 1 ? 0x40 : 0));
        out += char(1);
        out += char(payload.size());
        out += 'U';
        out += payload;
    }
    return out;
}

class NfcKitScanTest : public CodesFixture {
protected:
    // Opens the page with the fake reader and returns it once tags are accepted. Gives null if the
    // page does not come up, so callers assert on the result before using it.
    NfcKitScan *openWithReader()
    {
        // Has to come before the push, so that the page finds a reader when it starts; without one
        // it shows the notice instead.
        registry().setNfcService(&reader);
        kx::spawn(navigator->pushNamed(QString::fromLatin1(NfcKitScan::kRouteName)));
        auto *screen = waitForPage<NfcKitScan>();
        if (!screen) return nullptr;
        // Starting: tags wait until the reader has settled.
        EXPECT_TRUE(screen->reader()->loading());
        EXPECT_TRUE(reader.polling);
        // The fake delivers this tag, as polling has begun, but the page drops it: no status
        // appears, though the same tag gives an error once the reader has settled.
        EXPECT_TRUE(reader.present(kx::NfcTag{false, std::nullopt}));
        EXPECT_EQ(screen->reader()->status(), std::nullopt);
        advance(NfcReader::kStartSettleMs);
        waitFor([&] { return !screen->reader()->loading(); });
        return screen;
    }
    // The placeholder makes a missing status show up as a readable mismatch, where reading an
    // empty optional would not.
    static QString statusOf(NfcKitScan *s) { return s->reader()->status().value_or(QStringLiteral("<none>")); }

    // Tests that want a reader register it by address. The desktop tests leave it out, and that is
    // what brings up the notice.
    kx::FakeNfcService reader;
};

TEST_F(NfcKitScanTest, TheDesktopSaysThereIsNoReader)
{
    QTest::mouseClick(barButton("kxNfcButton"), Qt::LeftButton);
    auto *screen = waitForPage<NfcKitScan>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(frameTitle(), QStringLiteral("NFC"));
    EXPECT_FALSE(barButton("kxNfcButton")->isVisible());
    EXPECT_EQ(labelTexts(screen), QStringList{kNfcNotice});
    // Without a reader there is no settling to wait for, so loading is already clear.
    EXPECT_FALSE(screen->reader()->loading());
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("nfc-reader")));
}

TEST_F(NfcKitScanTest, TheDesktopResultDialogClosesWithNoText)
{
    // Two levels: the outer one is empty while the dialog is open, the inner one is empty when it
    // closed without a link. A single optional could not tell these apart.
    std::optional<std::optional<QString>> answer;
    kx::spawn(window.get(), NfcKitScan::scan(here()), [&answer](std::optional<QString> uri) { answer = uri; });
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QWidget *page = dialog()->content();
    EXPECT_TRUE(labelTexts(page).contains(kNfcNotice));
    EXPECT_TRUE(labelTexts(page).contains(QStringLiteral("NFC")));
    // A click outside does not close it.
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(2, 2));
    // Gives a wrongly triggered close the chance to arrive before the check that no answer came.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("nfc-reader-result")));
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("kxNfcScanCheck")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(NfcKitScanTest, UnreadableTagsAndPollingErrorsShowInRed)
{
    struct Case {
        const char *name;
        std::function<void(kx::FakeNfcService &)> act;
        QString status;
    };
    // The bytes match cases of the parser test: D0 00 00 is one empty record, and the seven bytes
    // after it are a text record. The status is the parser's text with "Exception: " in front,
    // while a polling error joins its code and message.
    const Case cases[] = {
        {"no NDEF",
         [](kx::FakeNfcService &r) {
             r.present({false, std::nullopt});
         },
         QStringLiteral("Exception: Tag is not compatible with NDEF")},
        {"formatted, empty",
         [](kx::FakeNfcService &r) {
             r.present({true, QByteArray("\xD0\x00\x00", 3)});
         },
         QStringLiteral("Exception: Tag is empty")},
        {"text record",
         [](kx::FakeNfcService &r) {
             r.present({true, QByteArray("\xD1\x01\x03T\x02"
                                         "en",
                                         7)});
         },
         QStringLiteral("Exception: Tag is invalid")},
        {"polling error",
         [](kx::FakeNfcService &r) { r.fail(QStringLiteral("IOException"), QStringLiteral("tag lost")); },
         QStringLiteral("NfcError: IOException - tag lost")},
    };
    // One page serves the whole table, so each case after the first also shows that a failed read
    // leaves the reader ready for another tag.
    NfcKitScan *screen = openWithReader();
    ASSERT_NE(screen, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act(reader);
        // Checked without waiting: these failures are settled by the time the fake's call returns,
        // unlike links, which go on to the dispatcher.
        EXPECT_EQ(statusOf(screen), c.status);
        EXPECT_FALSE(screen->reader()->loading());
        EXPECT_TRUE(screen->view()->statusLine()->isVisible());
        EXPECT_EQ(screen->view()->statusLine()->text(), c.status);
        EXPECT_FALSE(screen->view()->statusLine()->property("kxLoading").toBool());
        EXPECT_TRUE(screen->view()->hint()->isVisible());
        EXPECT_EQ(screen->view()->hint()->text(), kNfcHint);
    }
}

TEST_F(NfcKitScanTest, LinksGoToTheDispatcherAndTagsWaitMeanwhile)
{
    NfcKitScan *screen = openWithReader();
    ASSERT_NE(screen, nullptr);
    // Nobody knows the object: the dispatcher's message.
    ASSERT_TRUE(reader.present({true, nfcUriMessage({link(QStringLiteral("d4000000-0000-4000-8000-0000000000ee"),
                                                          QString(kx::ObjectTypes::Bucket))})}));
    // The status changes within the call to the fake, before the dispatcher has its answer from
    // the server.
    EXPECT_EQ(statusOf(screen), QStringLiteral("Processing"));
    EXPECT_TRUE(screen->reader()->loading());
    EXPECT_TRUE(screen->view()->statusLine()->property("kxLoading").toBool());
    // Held meanwhile: ignored.
    reader.present({false, std::nullopt});
    // Had the second tag been handled, its NDEF error would have replaced the status and cleared
    // loading.
    EXPECT_TRUE(screen->reader()->loading());
    ASSERT_TRUE(waitFor([&] { return !screen->reader()->loading(); }));
    EXPECT_EQ(statusOf(screen), QStringLiteral("Data is invalid"));

    // A web sign-in declined in the dispatcher's question: the reader takes tags again.
    reader.present({true, nfcUriMessage({link(QStringLiteral("web-9"), QString(kx::QrTypes::QrTypeWebLogin))})});
    // Declining ends the dispatcher's work without opening a page, so loading has to clear here
    // too or the next tag would be ignored.
    ASSERT_TRUE(answerDialog(false));
    ASSERT_TRUE(waitFor([&] { return !screen->reader()->loading(); }));

    // A known object opens in place of the reader.
    reader.present({true, nfcUriMessage({link(kCodesBucket, QString(kx::ObjectTypes::Bucket))})});
    ASSERT_TRUE(waitFor([&] { return top() && top()->name() == QLatin1String(kx::Routes::kObjectViewRoute); }));
    EXPECT_EQ(topArguments().value(QStringLiteral("ObjectID")).toString(), kCodesBucket);
    // The object's page took the reader's place, and polling has to end with it.
    EXPECT_TRUE(waitFor([&] { return !reader.polling; }));
}

TEST_F(NfcKitScanTest, ResultModeAnswersTheFirstLinkOnly)
{
    // The channel is what a scan report would travel over. Without it the check at the end would
    // pass for lack of frames.
    connectChannel();
    registry().setNfcService(&reader);
    std::optional<std::optional<QString>> answer;
    kx::spawn(window.get(), NfcKitScan::scan(here()), [&answer](std::optional<QString> uri) { answer = uri; });
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr && reader.polling; }));
    // Tags shown before this time has passed are dropped, in the dialog as on the page.
    advance(NfcReader::kStartSettleMs);
    ASSERT_TRUE(reader.present(
        {true, nfcUriMessage({QStringLiteral("https://a.test/1"), QStringLiteral("https://b.test/2")})}));
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("https://a.test/1")));
    // Lets a late report reach the server before its frames are searched.
    QCoreApplication::processEvents();
    // The caller of the scan decides what the link is for, so nothing may be reported as a scanned
    // code, which is what handing it to the dispatcher would do.
    for (const Json &frame : wsServer->clientFrames())
        EXPECT_NE(frame.value("TypeID", ""), std::string(kx::QrCodeHelper::kTypeScannedCode));
}

} // namespace
} // namespace kxtest
