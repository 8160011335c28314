// Message text: the linkifier, the long form with read-more, links with their
// menu, e-mail addresses and HTML with nothing loaded from outside.
#include "content_fixture.h"
#include "views/widgets/message/linkifier.h"
#include "views/widgets/message/message_rich_text.h"
#include "views/widgets/others/readmore_text.h"
#include "views/widgets/others/special_link.h"
#include "views/widgets/url_preview/item_url_preview.h"
#include "views/widgets/web_view/webview_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTextDocument>

namespace kxtest::content {
namespace {

using Kind = kx::TextPiece::Kind;

// Builds the smallest message these tests need: a fixed ID and a body. The HTML test fills in raw
// on the result afterwards.
kx::MessageModelPtr textMessage(const QString &body)
{
    auto m = std::make_shared<kx::MessageModel>();
    m->messageID = QStringLiteral("t-1");
    m->body = body;
    return m;
}

TEST(LinkifierTest, SplitsTextIntoPlainPiecesAddressesAndMail)
{
    struct Case {
        QString text;
        QList<kx::TextPiece> pieces;
    };
    // Edge cases: sentence punctuation after an address goes into a text piece of its own
    // ("Y.ORG..." gives the address and then "..."), a query stays part of the address, an
    // upper-case scheme is kept unchanged, "v1.2" is no address, and an empty message gives no
    // pieces rather than one empty piece.
    const Case cases[] = {
        {QStringLiteral("see www.x.com."),
         {{Kind::Text, "see ", {}}, {Kind::Url, "www.x.com", "http://www.x.com"}, {Kind::Text, ".", {}}}},
        {QStringLiteral("https://a.example/p?q=1 and more"),
         {{Kind::Url, "https://a.example/p?q=1", "https://a.example/p?q=1"}, {Kind::Text, " and more", {}}}},
        {QStringLiteral("mail john.doe@mail.example now"),
         {{Kind::Text, "mail ", {}},
          {Kind::Email, "john.doe@mail.example", "mailto:john.doe@mail.example"},
          {Kind::Text, " now", {}}}},
        {QStringLiteral("x.com/a then HTTP://Y.ORG..."),
         {{Kind::Url, "x.com/a", "http://x.com/a"},
          {Kind::Text, " then ", {}},
          {Kind::Url, "HTTP://Y.ORG", "HTTP://Y.ORG"},
          {Kind::Text, "...", {}}}},
        {QStringLiteral("no links here, v1.2 only"), {{Kind::Text, "no links here, v1.2 only", {}}}},
        {QString(), {}},
    };
    for (const Case &c : cases) EXPECT_EQ(kx::linkify(c.text), c.pieces) << c.text.toStdString();
}

TEST(LinkifierTest, LinkTargetsGetHttpsAndPicturesAreToldByTheirEnding)
{
    // A bare address gets https here, unlike in linkify, which puts http in front. An address that
    // already names http keeps it and is not upgraded.
    EXPECT_EQ(kx::linkViewTarget(QStringLiteral("x.com")), QStringLiteral("https://x.com"));
    EXPECT_EQ(kx::linkViewTarget(QStringLiteral("http://x.com")), QStringLiteral("http://x.com"));
    // Endings match in either case, and .mov counts as a picture here as well.
    for (const char *url : {"http://x.com/a.PNG", "x.com/b.jpeg", "x.com/c.heic", "x.com/d.MOV"})
        EXPECT_TRUE(kx::isImageLink(QString::fromLatin1(url))) << url;
    // The ending has to close the whole address, so ".png" followed by a query does not count.
    // "x.com/pdf" has no dot before its last letters, and .webp is not among the accepted endings.
    for (const char *url : {"x.com/a.png?size=2", "x.com/pdf", "x.com/a.webp"})
        EXPECT_FALSE(kx::isImageLink(QString::fromLatin1(url))) << url;
}

class RichTextTest : public ContentFixture {};

TEST_F(RichTextTest, ReadMoreStartsAfterFiveHundredCharacters)
{
    // The two lengths sit on either side of the limit: 500 characters are still drawn whole, 501
    // switch to the long form.
    for (const int length : {500, 501}) {
        const QString body = QStringLiteral("www.x.com ") + QString(length - 10, QLatin1Char('a'));
        kx::MessageRichText text(textMessage(body), Qt::black, true);
        auto *more = text.findChild<kx::ReadMoreText *>();
        auto cards = text.findChildren<kx::ItemLinkPreview *>();
        // The preview card belongs to both forms, so it is checked before the branches part. Its
        // address is the linkified target with http, not the text as typed.
        ASSERT_EQ(cards.size(), 1) << length;
        EXPECT_EQ(cards[0]->address(), QStringLiteral("http://www.x.com"));
        if (length == 500) {
            EXPECT_FALSE(text.isLongForm());
            EXPECT_EQ(more, nullptr);
            continue;
        }
        EXPECT_TRUE(text.isLongForm());
        ASSERT_NE(more, nullptr);
        // The collapsed text is cut at 500 characters, so for 501 just one letter is hidden behind
        // the suffix.
        EXPECT_EQ(more->shownText(), body.left(500) + QStringLiteral(" ... see more"));
        // Emitting the signal stands in for a click on the toggle. The same link expands and
        // collapses, and the same widget is used throughout, so the pointer found above stays
        // good.
        Q_EMIT more->linkActivated(QStringLiteral("#toggle"));
        EXPECT_EQ(more->shownText(), body + QStringLiteral(" see less"));
        Q_EMIT more->linkActivated(QStringLiteral("#toggle"));
        EXPECT_TRUE(more->isCollapsed());
    }
    // Without read-more a long text is drawn whole.
    kx::MessageRichText whole(textMessage(QString(800, QLatin1Char('b'))), Qt::black, false);
    EXPECT_FALSE(whole.isLongForm());
}

TEST_F(RichTextTest, PicturesAreShownInsteadOfCardsAndTheAddressTextIsNotDrawn)
{
    // The upper-case ending also shows that the choice between picture and card ignores case. The
    // message is nothing but the address, so any text label would have to come from the address
    // itself.
    kx::MessageRichText text(textMessage(page(QStringLiteral("pic.PNG"))), Qt::black);
    auto *image = text.findChild<kx::LinkImageView *>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(text.findChild<kx::ItemLinkPreview *>(), nullptr);
    EXPECT_EQ(text.findChild<QLabel *>(QStringLiteral("kxRichTextPiece")), nullptr);
    // The picture arrives from the test server through the event loop, so the test has to wait for
    // it instead of checking at once.
    ASSERT_TRUE(waitFor([&] { return image->isLoaded(); }));
}

TEST_F(RichTextTest, MailAddressesOpenTheMailProgramThroughTheGate)
{
    kx::MessageRichText text(textMessage(QStringLiteral("write to ana@mail.example please")), Qt::black);
    auto *label = text.findChild<QLabel *>(QStringLiteral("kxRichTextPiece"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("href=\"mailto:ana@mail.example\"")));
    // Both links are emitted, but one launch is expected. The address with a query is dropped as a
    // whole: had the query merely been cut off, the count would be 2.
    Q_EMIT label->linkActivated(QStringLiteral("mailto:ana@mail.example"));
    Q_EMIT label->linkActivated(QStringLiteral("mailto:ana@mail.example?attach=/etc/passwd"));
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched[0].toString(), QStringLiteral("mailto:ana@mail.example"));
}

TEST_F(RichTextTest, MarkupInMessageTextStaysText)
{
    kx::MessageRichText text(textMessage(QStringLiteral("<img src=\"file:///etc/hostname\"> & <b>bold</b>")),
                             Qt::black);
    auto *label = text.findChild<QLabel *>(QStringLiteral("kxRichTextPiece"));
    ASSERT_NE(label, nullptr);
    // The label's text is its rich text source, so escaped brackets show that the markup was
    // turned into characters before being wrapped for display.
    EXPECT_FALSE(label->text().contains(QStringLiteral("<img")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
}

// Each case ends in exactly one of two ways: a launch with the completed address, or no launch and
// a toast naming the detected address.
TEST_F(RichTextTest, OpeningGoesThroughTheGate)
{
    struct Case {
        QString text;
        QString launched; // empty: refused with the toast
    };
    // 99999 lies above the highest port, 65535, so that address cannot become a valid URL. The
    // javascript case is refused even though it carries a scheme.
    const Case cases[] = {
        {QStringLiteral("x.com/a"), QStringLiteral("https://x.com/a")},
        {QStringLiteral("http://x.com"), QStringLiteral("http://x.com")},
        {QStringLiteral("ana@mail.example"), QStringLiteral("mailto:ana@mail.example")},
        {QStringLiteral("x.com:99999"), {}},
        {QStringLiteral("javascript:alert(1)"), {}},
    };
    for (const Case &c : cases) {
        // The recorders outlive a single case, so they are emptied here. Otherwise the counts and
        // toasts of earlier cases would add up.
        launcher->launched.clear();
        toasts->shown.clear();
        kx::WebViewHelper::openWebView(nullptr, c.text);
        if (c.launched.isEmpty()) {
            EXPECT_TRUE(launcher->launched.isEmpty()) << c.text.toStdString();
            EXPECT_EQ(toastTexts(),
                      QStringList{QStringLiteral("Could not launch ") + kx::WebViewHelper::detectUrl(c.text)});
        } else {
            ASSERT_EQ(launcher->launched.size(), 1) << c.text.toStdString();
            EXPECT_EQ(launcher->launched[0].toString(), c.launched);
        }
    }
}

TEST_F(RichTextTest, LinksOpenOnClickAndOfferTheirMenuOnLongPress)
{
    kx::SpecialLink link(QStringLiteral("x.com/page"));
    link.resize(200, 40);
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched[0].toString(), QStringLiteral("https://x.com/page"));

    // longPress returns the menu it opened, or null when the address is refused, as with the bad
    // link further down.
    QMenu *menu = link.longPress(QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction *a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"Open with kavendrix", "Open with browser", "Copy link"}));
    // Actions are picked by position, so this relies on the order checked just above: 2 copies and
    // 1 opens in the browser. The copied text is the completed https address, not the one typed.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://x.com/page"));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Copied")});
    menu->actions().at(1)->trigger();
    // The mouse click gave the first launch and the browser entry gives the second. Copying adds
    // none.
    EXPECT_EQ(launcher->launched.size(), 2);
    menu->close();

    kx::SpecialLink bad(QStringLiteral("x.com:99999"));
    // The "Copied" toast is still recorded and would otherwise appear in the list compared below.
    toasts->shown.clear();
    EXPECT_EQ(bad.longPress(QPoint(1, 1)), nullptr);
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Could not launch https://x.com:99999")});

    kx::SpecialLink words(QStringLiteral("just words"));
    EXPECT_FALSE(words.isLink());
    QTest::mouseClick(&words, Qt::LeftButton);
    // Still 2: text without an address does not react to a click.
    EXPECT_EQ(launcher->launched.size(), 2);
}

TEST_F(RichTextTest, HtmlLoadsNothingFromOutside)
{
    const QString local = dir.filePath(QStringLiteral("secret.png"));
    // A real picture is written, so a failed lookup below cannot be explained by a missing file.
    QImage(4, 4, QImage::Format_RGB32).save(local);
    // The hit count is taken beforehand and compared at the end, so the check does not depend on
    // the counter starting at zero.
    const int before = hits(QStringLiteral("pic.png"));
    auto m = textMessage(QStringLiteral("unused"));
    m->raw =
        Json::object({{"Html", QStringLiteral("<p>Hi <a href=\"https://x.com\">there</a></p><img src=\"file://%1\">"
                                              "<img src=\"%2\">")
                                   .arg(local, page(QStringLiteral("pic.png")))
                                   .toStdString()}});
    kx::MessageHtml html(m);
    html.resize(300, 200);
    html.show();
    // Showing the widget and running the events gives layout and painting their chance to ask for
    // the pictures.
    QCoreApplication::processEvents();
    QTextDocument *doc = html.document();
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("Hi there")));
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).isValid());
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl(page(QStringLiteral("pic.png")))).isValid());
    // A stray request would reach the server later, so it gets 50 ms to turn up before the hits
    // are compared.
    QTest::qWait(50);
    EXPECT_EQ(hits(QStringLiteral("pic.png")), before);
}

} // namespace
} // namespace kxtest::content
