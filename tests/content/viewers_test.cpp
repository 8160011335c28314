// The PDF and video pages against files the stand-in server holds, and
// pictures of what message content looks like.
#include "content_fixture.h"
#include "screenshots.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_rich_text.h"
#include "views/widgets/url_preview/item_url_preview.h"
#include "views/widgets/video/video_player.h"
#include "views/widgets/web_view/web_view_pdf.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kxtest::content {
namespace {

// Writes a finished two-page A6 document into memory. Each page holds one line of 28 pt text,
// centred in the top third, so the two pages can be told apart in a picture. The same bytes are
// uploaded and later compared with the stored copy.
QByteArray twoPagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter p(&writer);
    QFont font = p.font();
    font.setPointSize(28);
    p.setFont(font);
    p.drawText(QRect(0, 0, writer.width(), writer.height() / 3), Qt::AlignCenter, QStringLiteral("Page one"));
    writer.newPage();
    p.drawText(QRect(0, 0, writer.width(), writer.height() / 3), Qt::AlignCenter, QStringLiteral("Page two"));
    // Ending the painter makes the writer complete the PDF in the buffer. It is done here so that
    // bytes is whole before it is returned, and does not depend on destructors that run around the
    // return.
    p.end();
    return bytes;
}

// Gives an empty array when the fixture can't be opened. The video test asserts on that first, so
// a missing clip fails there and not as a playback error.
QByteArray clip()
{
    QFile f(QStringLiteral(KX_FIXTURES_DIR "/content/clip.webm"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PdfNameTest, TheStoredNameKeepsOnlyLettersDigitsAndPlus)
{
    struct Case {
        const char *address, *name;
    };
    // The name comes from the last path segment, after percent-decoding and without the query.
    // "Annual%20Report%20(2).pdf" decodes to "Annual Report (2).pdf", loses its spaces, brackets
    // and dot to become "AnnualReport2pdf", and then gets ".pdf" appended. A path ending in a
    // slash has an empty last segment, which leaves ".pdf" alone.
    const Case cases[] = {
        {"https://x.example/files/Annual%20Report%20(2).pdf", "AnnualReport2pdf.pdf"},
        {"https://x.example/report.pdf", "reportpdf.pdf"},
        {"https://x.example/a/b+c?x=1", "b+c.pdf"},
        {"https://x.example/../../etc/passwd", "passwd.pdf"},
        {"https://x.example/", ".pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::WebViewPDF::fileNameOf(QString::fromLatin1(c.address)), QString::fromLatin1(c.name)) << c.address;
}

class ViewersTest : public ContentFixture {};

TEST_F(ViewersTest, APdfIsStoredInTheDocumentsFolderAndShown)
{
    const QByteArray pdf = twoPagePdf();
    const QString address = serverFile(QStringLiteral("f0000000-0000-4000-8000-000000000001"), pdf,
                                       QStringLiteral("Report.pdf"), QStringLiteral("application/pdf"));
    kx::WebViewPDF page(address);
    page.resize(480, 640);
    page.show();
    // Waits for either outcome, so a failed load ends the wait early and its text is reported by
    // the next check instead of a bare timeout.
    ASSERT_TRUE(waitFor([&] { return !page.isLoading() || !page.errorText().isEmpty(); }, 10000));
    EXPECT_EQ(page.errorText(), QString());
    EXPECT_EQ(page.pageCount(), 2);
    QFile stored(page.localPath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), pdf);
    EXPECT_TRUE(page.localPath().startsWith(kx::WebViewPDF::documentsFolder()));
    EXPECT_FALSE(page.localPath().contains(token));
    QTest::qWait(1000); // pages are rendered off the UI loop; give them time for the picture
    EXPECT_TRUE(screenshotThemes(&page, QStringLiteral("content-pdf-page")));

    // The file is registered under an id ending in 0002, then the address is changed to end in
    // 0009. That gives a well-formed address for a file this test did not put on the server.
    kx::WebViewPDF missing(serverFile(QStringLiteral("f0000000-0000-4000-8000-000000000002"), {},
                                      QStringLiteral("x.pdf"), QStringLiteral("application/pdf"))
                               .replace(QStringLiteral("000000000002"), QStringLiteral("000000000009")));
    ASSERT_TRUE(waitFor([&] { return !missing.errorText().isEmpty(); }, 10000));
    // A failed page still counts as loading, so isLoading() alone can't tell a slow load from a
    // failed one. Callers have to look at errorText() too, as the wait above for the good file
    // does.
    EXPECT_TRUE(missing.isLoading());
    EXPECT_FALSE(missing.errorText().contains(token));
}

TEST_F(ViewersTest, AVideoIsFetchedAndPlayedFromItsLocalCopy)
{
    const QByteArray bytes = clip();
    ASSERT_FALSE(bytes.isEmpty());
    const QString address = serverFile(QStringLiteral("f0000000-0000-4000-8000-000000000003"), bytes,
                                       QStringLiteral("clip.webm"), QStringLiteral("video/webm"), true);
    ASSERT_TRUE(address.contains(token));
    kx::HlsVideoPlayer player(QStringLiteral("clip.webm"), address);
    player.resize(480, 360);
    player.show();
    ASSERT_TRUE(waitFor([&] { return !player.localPath().isEmpty() || !player.errorText().isEmpty(); }, 10000));
    ASSERT_FALSE(player.localPath().isEmpty()) << player.errorText().toStdString();
    // The player is handed the local copy, never the address with the token.
    EXPECT_TRUE(player.source().isLocalFile());
    EXPECT_FALSE(player.source().toString().contains(token));
    QFile local(player.localPath());
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.readAll(), bytes);
    EXPECT_TRUE(player.isStarted());
    // The result is left unchecked on purpose: buffering matters just for the picture, and the
    // test goes on after three seconds either way.
    waitFor([&] { return player.isBuffered(); }, 3000);
    EXPECT_TRUE(screenshotThemes(&player, QStringLiteral("content-video-page")));

    // The close button has to do two things: emit closeRequested exactly once, so that the owner
    // can remove the player, and stop the playback itself.
    int closed = 0;
    QObject::connect(&player, &kx::HlsVideoPlayer::closeRequested, [&] { ++closed; });
    QTest::mouseClick(player.findChild<QToolButton *>(QStringLiteral("kxVideoClose")), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(player.isStarted());
}

TEST_F(ViewersTest, PicturesOfMessageContent)
{
    struct Shot {
        const char *name;
        Json raw;
        bool pane;
    };
    auto msg = [](const QString &kind, const QString &body) {
        return Json::object(
            {{"MessageID", "m"}, {"SenderID", "s"}, {"TypeID", kind.toStdString()}, {"Body", body.toStdString()}});
    };
    const QString text = QStringLiteral("Meeting moved to 3 pm, notes at www.x.com. Questions to ana@mail.example");
    QString longText;
    for (int i = 0; longText.size() < 700; ++i)
        longText += QStringLiteral("Line %1 of a long message that goes on and on. ").arg(i);
    Json html = msg(QStringLiteral("38199f47-504c-4c73-97e5-8076c8cfaa21"), {});
    html["Html"] = "<h3>Release notes</h3><p>Version <b>2.1</b> is out.</p><ul><li>Faster sync</li>"
                   "<li>New <a href='https://x.com'>help page</a></li></ul>";
    Json reply = msg(QStringLiteral("x"), QStringLiteral("Yes, 3 pm works for me"));
    reply["ReplyMessage"] = msg(QStringLiteral("x"), QStringLiteral("Can we meet at 3 pm?"));
    Json forward = msg(QStringLiteral("x"), QStringLiteral("FYI"));
    forward["ForwardMessage"] = msg(QStringLiteral("x"), QStringLiteral("The build is green again."));
    const Shot shots[] = {
        {"content-text", msg(QStringLiteral("x"), text), false},
        {"content-long-text", msg(QStringLiteral("x"), longText), true},
        {"content-html", html, false},
        {"content-reply", reply, false},
        {"content-forward", forward, false},
    };
    // The frame lives for one pass and takes its body widget with it, so no message is left over
    // in the next picture. The long text uses the pane view in a taller frame, and the stretch
    // keeps each body at the top instead of letting it fill the frame.
    for (const Shot &s : shots) {
        QWidget frame;
        frame.setObjectName(QStringLiteral("kxScreen"));
        auto *layout = new QVBoxLayout(&frame);
        QWidget *body = s.pane ? static_cast<QWidget *>(new kx::MessageContentView(message(s.raw)))
                               : new kx::MessageBody(message(s.raw), nullptr, QColor());
        layout->addWidget(body);
        layout->addStretch(1);
        frame.resize(420, s.pane ? 360 : 220);
        frame.show();
        // A body may hold a link preview that is still being fetched. Waiting for it keeps the
        // picture from showing a half-loaded card, and bodies without a card skip the wait.
        if (auto *card = frame.findChild<kx::ItemLinkPreview *>()) waitFor([&] { return !card->isFetching(); }, 3000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(screenshotThemes(&frame, QString::fromLatin1(s.name))) << s.name;
    }

    QWidget frame;
    auto *layout = new QVBoxLayout(&frame);
    auto *card = new kx::ItemLinkPreview(page(QStringLiteral("og.html")), 360);
    layout->addWidget(card);
    layout->addStretch(1);
    frame.resize(400, 360);
    frame.show();
    // The record and the picture are both required, since a card with its text but no image yet
    // would give a different screenshot.
    ASSERT_TRUE(waitFor([&] { return card->record() && card->hasPicture(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotThemes(&frame, QStringLiteral("content-link-preview")));
}

} // namespace
} // namespace kxtest::content
