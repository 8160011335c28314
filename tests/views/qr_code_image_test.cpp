/*
 * Checks which link a QR widget encodes, when it fetches a new share code, and what it refuses to
 * show or share. The options decide whether the link is built locally or needs a code from the
 * server; the state then holds link, loading, failure and countdown, and the widget paints from
 * it. Most tests decode the painted image again, so the picture itself is compared and not just
 * the state. Time passes only through explicit ticks, while server answers need the event loop.
 */
#include "codes_fixture.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "views/widgets/qr_code/qr_code_image.h"
#include "views/widgets/qr_code/qr_code_image_state.h"
#include "views/widgets/qr_code/qr_code_painter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>

using namespace kx;
using namespace kxtest::codes;

namespace {

// The guids of the two share code requests. The test server counts requests by them, and faults
// are attached to them.
const QString kJoin = QStringLiteral("3FBF80B5-3A4A-4309-86BA-F0E428B789C1");
const QString kAccess = QStringLiteral("882F7AA4-59E2-49F1-A665-03FBB7FF5251");

class QrCodeImageTest : public ServerUiTest {
protected:
    QrCodeImage *make(const QrCodeImage::Options &o)
    {
        // With the external tick source the test moves the countdown itself, so 91 ticks pass
        // without any waiting.
        auto *state = new QrCodeImageState(QrCodeImageState::TickSource::External);
        auto *w = new QrCodeImage(o, state, window.get());
        w->show();
        w->adjustSize();
        return w;
    }
    static QrCodeImage::Options options(const QString &id, const QString &type, const QString &mode = {})
    {
        QrCodeImage::Options o;
        o.id = id;
        o.linkType = type;
        o.shareCodeMode = mode;
        o.size = 200;
        return o;
    }
    // Builds the expected link apart from the widget: server root, then id, a slash and the type.
    static QString link(const QString &id, const QString &type)
    {
        return Config::serverRootQRURL() + id + QLatin1Char('/') + type;
    }
    // Every share code the server has issued.
    QStringList codes()
    {
        QStringList all;
        for (const auto &[c, entry] : es().shareCodes) all << c;
        return all;
    }
    // The one code issued since `before`.
    QString newCode(const QStringList &before)
    {
        QStringList fresh;
        for (const QString &c : codes())
            if (!before.contains(c)) fresh << c;
        // Empty when no code or more than one is new, so a duplicate fetch fails the caller's
        // comparison. With an empty `before` it works only while the server has issued a single
        // code.
        return fresh.size() == 1 ? fresh.first() : QString();
    }
    int requests(const QString &guid) const { return int(server.requestsTo(guid).size()); }
    void ticks(QrCodeImage *w, int n)
    {
        for (int i = 0; i < n; ++i) w->state()->tick();
    }
};

struct LinkCase {
    const char *name;
    QString id;
    QString type;
    QString mode;
    QString expected; // "" shows nothing
};

TEST_F(QrCodeImageTest, LinksWithoutShareCodesDecodeToTheirLinkAndRunNoTimer)
{
    const QString id = QString::fromLatin1(kBucket);
    const QString bucket = QString(ObjectTypes::Bucket);
    // A missing id or type gives no link at all. The chat template row ends in the object link
    // type although both its type and mode say chat template; an unknown mode falls back to the
    // plain link.
    const std::vector<LinkCase> cases{
        {"empty id", {}, bucket, {}, {}},
        {"empty type", id, {}, {}, {}},
        {"plain link", id, bucket, {}, link(id, bucket)},
        {"object link mode", id, bucket, QString(QrTypes::QrTypeObjectLink), link(id, QrTypes::QrTypeObjectLink)},
        {"chat template", id, QString(ObjectTypes::ChatTemplate), QString(ObjectTypes::ChatTemplate),
         link(id, QrTypes::QrTypeObjectLink)},
        {"unknown mode keeps the plain link", id, bucket, QStringLiteral("other"), link(id, bucket)},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.name);
        QrCodeImage *w = make(options(c.id, c.type, c.mode));
        EXPECT_EQ(w->state()->link(), c.expected);
        EXPECT_FALSE(w->state()->timerRunning());
        EXPECT_FALSE(w->findChild<QWidget *>("kxQrCountdown")->isVisible());
        EXPECT_EQ(w->findChild<QWidget *>("kxQrCode")->isVisible(), !c.expected.isEmpty());
        if (!c.expected.isEmpty()) {
            // Read back from the pixels, which would also catch a link that is right in the state
            // but painted wrongly.
            EXPECT_EQ(decodeQr(w->codeImage(400)), c.expected);
        }
        delete w;
    }
    // Links without a share code must be made without any request to the server.
    EXPECT_EQ(requests(kJoin) + requests(kAccess), 0);
}

TEST_F(QrCodeImageTest, JoinCodeIsFetchedAgainOnThe91stTick)
{
    const QString conversation = QString::fromLatin1(kConversation);
    QrCodeImage *w = make(options(conversation, QString(ObjectTypes::Group), QrTypes::QrTypeConversationJoin));
    // Loading is already set when make returns, before the event loop has run; the wait below
    // would otherwise pass at once.
    ASSERT_TRUE(w->state()->loading());
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    const QString first = newCode({});
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(w->state()->link(), link(first, QrTypes::QrTypeConversationJoin));
    EXPECT_EQ(decodeQr(w->codeImage(400)), w->state()->link());
    EXPECT_TRUE(w->findChild<QWidget *>("kxQrCountdown")->isVisible());
    EXPECT_EQ(server.requestsTo(kJoin).last().body.value("Role", ""), "Viewer");

    // Each tick takes one off. The 90th reaches 0 and sends nothing; only the tick that finds 0
    // fetches again, hence the 91st.
    ticks(w, 90);
    EXPECT_EQ(w->state()->countdown(), 0);
    EXPECT_EQ(requests(kJoin), 1);
    ticks(w, 1); // the 91st
    EXPECT_TRUE(w->state()->loading());
    // The countdown is back at its start while the new code is still loading, not only after it
    // arrives.
    EXPECT_EQ(w->state()->countdown(), QrCodeImageState::kCountdownStart);
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    EXPECT_EQ(requests(kJoin), 2);
    // The server still lists the first code, so it has to be excluded to find the second.
    const QString second = newCode({first});
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(w->state()->link(), link(second, QrTypes::QrTypeConversationJoin));
    EXPECT_TRUE(w->state()->timerRunning());

    // While off screen the countdown stands still.
    w->hide();
    // Ticks that arrive while the widget is hidden are ignored, not saved up: after showing it
    // again, 5 ticks take off exactly 5.
    ticks(w, 5);
    EXPECT_EQ(w->state()->countdown(), QrCodeImageState::kCountdownStart);
    w->show();
    ticks(w, 5);
    EXPECT_EQ(w->state()->countdown(), QrCodeImageState::kCountdownStart - 5);
    screenshot(w, QStringLiteral("qr_code_join"));
}

TEST_F(QrCodeImageTest, AccessCodeAsksForTheObjectAndItsType)
{
    const QString id = QString::fromLatin1(kBucket);
    QrCodeImage *w = make(options(id, QString(ObjectTypes::Bucket), QrTypes::QrTypeAccessCode));
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    // The request has to name the object and its type, as the access code is issued for that pair.
    const Json body = server.requestsTo(kAccess).last().body;
    EXPECT_EQ(body.value("ObjectID", ""), kBucket);
    EXPECT_EQ(body.value("ObjectTypeID", ""), std::string(ObjectTypes::Bucket.data()));
    EXPECT_EQ(decodeQr(w->codeImage(300)), link(newCode({}), QrTypes::QrTypeAccessCode));
}

TEST_F(QrCodeImageTest, FailedCodeRequestShowsAnErrorAndRetries)
{
    // The fault is used up by one request, so the retry below succeeds without removing it.
    server.addFault(testserver::TestServer::Fault::httpStatus(500).on(kJoin));
    QrCodeImage *w =
        make(options(QString::fromLatin1(kConversation), QString(ObjectTypes::Group), QrTypes::QrTypeConversationJoin));
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    // No plain link dressed as a join code.
    EXPECT_TRUE(w->state()->failed());
    EXPECT_TRUE(w->state()->link().isEmpty());
    EXPECT_TRUE(w->codeImage(300).isNull());
    EXPECT_FALSE(w->findChild<QWidget *>("kxQrCode")->isVisible());
    EXPECT_FALSE(w->findChild<QWidget *>("kxQrCountdown")->isVisible());
    EXPECT_TRUE(w->findChild<QWidget *>("kxQrFailure")->isVisible());
    screenshot(w, QStringLiteral("qr_code_failed"));

    click(w->findChild<QPushButton *>("kxQrRetry"));
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    EXPECT_FALSE(w->state()->failed());
    // The failed request issued no code, so exactly one is known now and an empty list is enough
    // to find it.
    EXPECT_EQ(decodeQr(w->codeImage(300)), link(newCode({}), QrTypes::QrTypeConversationJoin));
    EXPECT_FALSE(w->findChild<QWidget *>("kxQrFailure")->isVisible());

    // The countdown retries on its own as well.
    server.addFault(testserver::TestServer::Fault::httpStatus(500).on(kJoin));
    // The countdown goes on after a successful retry, and below it also goes on after a failure,
    // so a failed widget recovers without a click.
    ticks(w, 91);
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    EXPECT_TRUE(w->state()->failed());
    ticks(w, 91);
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    EXPECT_FALSE(w->state()->failed());
    // First load failed, retry succeeded, countdown failed, countdown succeeded: 4 requests, and
    // none sent twice.
    EXPECT_EQ(requests(kJoin), 4);
}

TEST_F(QrCodeImageTest, ChangingTheIdStartsOverWithOneTimer)
{
    QrCodeImage *w =
        make(options(QString::fromLatin1(kConversation), QString(ObjectTypes::Group), QrTypes::QrTypeConversationJoin));
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    // Taken before the options change, so that the access code can be told from the join code
    // already issued.
    const QStringList joinCodes = codes();
    // Moves the countdown away from its start; without this the reset checked below would prove
    // nothing.
    ticks(w, 10);
    auto o = w->options();
    o.id = QString::fromLatin1(kBucket);
    o.linkType = QString(ObjectTypes::Bucket);
    o.shareCodeMode = QrTypes::QrTypeAccessCode;
    w->setOptions(o);
    EXPECT_EQ(w->state()->countdown(), QrCodeImageState::kCountdownStart);
    ASSERT_TRUE(waitUntil([&] { return !w->state()->loading(); }));
    EXPECT_EQ(w->state()->link(), link(newCode(joinCodes), QrTypes::QrTypeAccessCode));
    // One tick must take off exactly one, even though the state has been started twice.
    ticks(w, 1);
    EXPECT_EQ(w->state()->countdown(), QrCodeImageState::kCountdownStart - 1);
}

TEST_F(QrCodeImageTest, ShareCopiesTheLinkAndSignInCodesAreNeverShared)
{
    const QString id = QString::fromLatin1(kBucket);
    auto o = options(id, QString(ObjectTypes::Bucket));
    o.shareButton = true;
    o.manageAccessButton = true;
    QrCodeImage *w = make(o);
    auto *share = w->findChild<QToolButton *>("kxQrShare");
    ASSERT_TRUE(share->isVisible());
    EXPECT_TRUE(w->findChild<QToolButton *>("kxQrManageAccess")->isVisible());
    // Emptied first, so that any text found afterwards comes from this click.
    QGuiApplication::clipboard()->clear();
    click(share);
    ASSERT_TRUE(waitUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link(id, ObjectTypes::Bucket));
    screenshot(w, QStringLiteral("qr_code_object"));
    delete w;

    // The one-time token of the desktop sign-in: no buttons even when asked for.
    auto signIn = QrCodeImage::signInCode(QStringLiteral("one-time-4711"), 180);
    // Set after signInCode has filled the options, so the widget itself has to overrule them.
    signIn.shareButton = true;
    signIn.manageAccessButton = true;
    w = make(signIn);
    EXPECT_EQ(decodeQr(w->codeImage(360)), link(QStringLiteral("one-time-4711"), QrTypes::QrTypeWebLogin));
    EXPECT_FALSE(w->findChild<QToolButton *>("kxQrShare")->isVisible());
    EXPECT_FALSE(w->findChild<QToolButton *>("kxQrManageAccess")->isVisible());
    QGuiApplication::clipboard()->clear();
    // Called directly, because a hidden button alone would not stop other callers. Events are
    // processed before the check to let a late copy show up.
    w->share();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    // The session's own token is never put into a code.
    w->setOptions(QrCodeImage::signInCode(token, 180));
    // The session token is recognised and gives no link and a null image. No retry button is
    // offered either, as asking again could not change the refusal.
    EXPECT_TRUE(w->state()->link().isEmpty());
    EXPECT_TRUE(w->codeImage(360).isNull());
    EXPECT_FALSE(w->findChild<QPushButton *>("kxQrRetry")->isVisible());
}

TEST(QrCodePainter, EncodesWithLowErrorCorrectionAndRefusesOverlongText)
{
    const QrMatrix m = QrCodePainter::encode(QStringLiteral("https://example.test/qr/abc/def"));
    ASSERT_FALSE(m.isNull());
    // A symbol of version v is 17 + 4 * v modules wide, so 25 means version 2. At the next level,
    // M, the same 31 bytes would need version 3 with 29 modules.
    EXPECT_EQ(m.width, 25); // version 2 holds 31 bytes at level L only
    // The letter is one byte in UTF-8, so the character count equals the byte count and the text
    // is exactly one byte over the limit.
    EXPECT_TRUE(QrCodePainter::encode(QString(QrCodePainter::kMaxTextBytes + 1, QLatin1Char('a'))).isNull());
    EXPECT_TRUE(QrCodePainter::encode({}).isNull());
}

} // namespace
