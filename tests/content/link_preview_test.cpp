// Link previews against the stand-in server's web pages: what each page
// gives, how long a preview is kept, and the fence around the fetch.
#include "content_fixture.h"
#include "registry.h"
#include "views/widgets/url_preview/item_url_preview.h"
#include "views/widgets/url_preview/link_preview.h"
#include "views/widgets/url_preview/url_preview_data.h"
#include "views/widgets/url_preview/web_fetch.h"

namespace kxtest::content {
namespace {

TEST(UrlPreviewDataTest, MetaTagsInDocumentOrderThenTheTitleElement)
{
    struct Case {
        const char *name;
        QByteArray html;
        QString title, description, image;
    };
    // Stands for the address of the page being previewed; it becomes the description when only the
    // title element gives a title.
    const QString card = QStringLiteral("https://card.example/");
    // In the first case T1 beats T2 and D1 beats D2 by position alone, whether the tag uses name
    // or property, and the title element is ignored. An address in the title counts as the image
    // if it ends like a picture, in either letter case, and then no description is filled in. With
    // two addresses, the first is not a picture, so dog.png is not considered.
    const Case cases[] = {
        {"first of name and property wins",
         "<meta property='og:description' content='D1'><meta name='title' content='T1'>"
         "<meta property='og:title' content='T2'><meta name='description' content='D2'>"
         "<meta property='og:image' content='I1'><meta name='og:image' content='I2'><title>E</title>",
         "T1", "D1", "I1"},
        {"a matching tag without content gives an empty field",
         "<meta name='title'><title>Element</title>",
         "Element",
         card,
         {}},
        {"only the title element", "<title> Spaced </title><title>second</title>", "Spaced", card, {}},
        {"only the first address of the title counts",
         "<title>Look https://pics.example/page and https://pics.example/dog.png</title>",
         "Look https://pics.example/page and https://pics.example/dog.png",
         card,
         {}},
        {"a picture address in the title",
         "<title>Look at https://pics.example/cat.JPG</title>",
         "Look at https://pics.example/cat.JPG",
         {},
         "https://pics.example/cat.JPG"},
        {"nothing", "<p>no head</p>", {}, {}, {}},
        {"broken markup", "<meta name='title' content='T'<<title>x", {}, {}, {}},
    };
    // All cases share the same checks, so the case name is streamed into each failure. The parse
    // stands above the skip so that the broken markup is still run through it.
    for (const Case &c : cases) {
        const kx::UrlPreviewData d = kx::UrlPreviewData::fromDocument(c.html, card);
        if (QByteArray(c.name) == "broken markup") continue; // only: no crash
        EXPECT_EQ(d.title, c.title) << c.name;
        EXPECT_EQ(d.description, c.description) << c.name;
        EXPECT_EQ(d.image, c.image) << c.name;
    }
}

// A page as large as a fetch takes, nested as deep as it can be: the head's
// fields come out, without the parser's work and memory growing with the
// square of the depth. Tags after the first 4096 are not read.
TEST(UrlPreviewDataTest, ADeeplyNestedPageGivesItsHeadFields)
{
    const QByteArray head = "<head><meta property='og:title' content='Deep'><meta name='description' content='D'>"
                            "<title>E</title></head><body>";
    // None of the tags is closed, so each lies inside the one before: 300,000 levels in 900,000
    // bytes. Work that grew with the square of the depth would be some 90 billion steps.
    const QByteArray nested = QByteArray("<b>").repeated(300000);
    // Keeps the input honest: a page above the limit would never reach the parser through a real
    // fetch.
    ASSERT_LE(head.size() + nested.size(), kx::WebFetch::kMaxPageBytes);
    const kx::UrlPreviewData d =
        kx::UrlPreviewData::fromDocument(head + nested, QStringLiteral("https://card.example/"));
    EXPECT_EQ(d.title, QStringLiteral("Deep"));
    EXPECT_EQ(d.description, QStringLiteral("D"));

    // The paragraphs use up the whole allowance by themselves, so the meta tag behind them must
    // leave the title empty.
    const QByteArray late = QByteArray("<p>x</p>").repeated(4096) + "<meta property='og:title' content='Late'>";
    EXPECT_EQ(kx::UrlPreviewData::fromDocument(late, QStringLiteral("https://card.example/")).title, QString());
}

TEST(WebFetchTest, OnlyPublicAddressesAreFetched)
{
    for (const char *a : {"127.0.0.1", "127.8.8.8", "10.0.0.1", "172.16.4.4", "172.31.255.255", "192.168.1.1",
                          "169.254.169.254", "100.64.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255", "::1",
                          "::", "fe80::1", "fc00::1", "fd12::1", "::ffff:127.0.0.1", "::ffff:10.1.1.1"})
        EXPECT_FALSE(kx::WebFetch::isPublicAddress(QHostAddress(QString::fromLatin1(a)))) << a;
    for (const char *a : {"93.184.216.34", "172.32.0.1", "8.8.8.8", "2606:4700::1111", "::ffff:8.8.8.8"})
        EXPECT_TRUE(kx::WebFetch::isPublicAddress(QHostAddress(QString::fromLatin1(a)))) << a;
}

class LinkPreviewTest : public ContentFixture {
protected:
    // Reads the JSON text kept for an address; the tests treat an empty string as nothing stored.
    QString stored(const QString &address) { return kx::Registry::instance().images().getDescription(address); }
};

TEST_F(LinkPreviewTest, EachPageGivesItsRecordOrNothing)
{
    const QString pic = page(QStringLiteral("pic.png"));
    // In the records, %2 stands for the address of pic.png and %3 for that of pic.jpg. The text is
    // compared exactly, so the keys must stay in alphabetical order, inside the image object too.
    struct Case {
        QString page;
        QString record; // %1: the page's address; empty: no preview
    };
    // A page with only a title gets its own address as description, and a picture is its own image
    // without a title. After redirects the link is still the address that was asked for, not the
    // last one reached. hop/5 uses up the five redirects allowed, and hop/6 needs one more.
    const Case cases[] = {
        {QStringLiteral("og.html"),
         QStringLiteral(R"({"description":"What the page is about","image":{"height":30,"url":"%2","width":40},)"
                        R"("link":"%1","title":"First title"})")},
        {QStringLiteral("title.html"), QStringLiteral(R"({"description":"%1","link":"%1","title":"Only a title"})")},
        {QStringLiteral("titlepic.html"),
         QStringLiteral(R"({"image":{"height":30,"url":"%3","width":40},"link":"%1","title":"A picture: %3"})")},
        {QStringLiteral("pic.png"), QStringLiteral(R"({"image":{"height":30,"url":"%1","width":40},"link":"%1"})")},
        {QStringLiteral("hop/5"), QStringLiteral(R"({"description":"What the page is about","image":{"height":30,)"
                                                 R"("url":"%2","width":40},"link":"%1","title":"First title"})")},
        {QStringLiteral("plain.html"), {}},
        {QStringLiteral("missing.html"), {}},
        {QStringLiteral("hop/6"), {}},
        {QStringLiteral("private"), {}},
    };
    for (const Case &c : cases) {
        const QString address = page(c.page);
        const auto found = await(kx::LinkPreviewLoader::fetchAndStore(address));
        // Uses replace instead of chained arg calls, because arg fills the lowest marker left:
        // titlepic.html has %1 and %3 but no %2, so the second call would put pic.png where
        // pic.jpg belongs.
        const QString expected = QString(c.record)
                                     .replace(QStringLiteral("%1"), address)
                                     .replace(QStringLiteral("%2"), pic)
                                     .replace(QStringLiteral("%3"), page(QStringLiteral("pic.jpg")));
        // A missing preview becomes an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(found ? found->toJsonText() : QString(), expected) << c.page.toStdString();
        // The store must hold the very text that was returned, and nothing after a failed fetch.
        EXPECT_EQ(stored(address), expected) << c.page.toStdString();
    }
}

TEST_F(LinkPreviewTest, RedirectsToPrivateAddressesAndHugeBodiesAreRefused)
{
    const kx::WebFetchResult toPrivate = await(kx::WebFetch::get(QUrl(page(QStringLiteral("private"))), 1 << 20));
    EXPECT_EQ(toPrivate.outcome, kx::WebFetchResult::Outcome::Refused);
    // The result carries the redirect target that was refused, not the address first asked for.
    EXPECT_EQ(toPrivate.url, QUrl(QStringLiteral("http://10.0.0.1/")));

    // Calls the fetch directly with the image limit, to see the outcome and the empty body; the
    // loader further down reports only that there is no preview.
    const kx::WebFetchResult huge =
        await(kx::WebFetch::get(QUrl(page(QStringLiteral("huge.html"))), kx::WebFetch::kMaxImageBytes));
    EXPECT_EQ(huge.outcome, kx::WebFetchResult::Outcome::TooLarge);
    EXPECT_TRUE(huge.body.isEmpty());
    // Cut well before the end: what loopback's socket buffers took (some
    // megabytes) is counted as sent as well.
    EXPECT_LT(pages().hugeBytesSent, kx::testserver::WebPages::kHugeSize * 3 / 4);
    EXPECT_EQ(await(kx::LinkPreviewLoader::fetchAndStore(page(QStringLiteral("huge.html")))), std::nullopt);

    // The chain runs hop/6, 5, 4, 3, 2, 1, which is five redirects. The answer of hop/1 would be
    // the sixth, so hop/0 is never asked for, and the outcome is Failed, not Refused.
    const kx::WebFetchResult loop = await(kx::WebFetch::get(QUrl(page(QStringLiteral("hop/6"))), 1 << 20));
    EXPECT_EQ(loop.outcome, kx::WebFetchResult::Outcome::Failed);
    EXPECT_EQ(hits(QStringLiteral("hop/1")), 1); // five redirects followed, the sixth not
    EXPECT_EQ(hits(QStringLiteral("hop/0")), 0);
}

TEST_F(LinkPreviewTest, TheFenceHoldsWithoutTheTestServersPass)
{
    // Takes back the pass given in SetUp while the server keeps running, so a request that slipped
    // through would be counted.
    kx::WebFetch::reset();
    const QString port = QString::number(server->port());
    // Covers different grounds for refusal: a loopback address, a name that leads to loopback, two
    // schemes other than web ones, a login inside the address, and a private network address.
    for (const QString &address :
         {page(QStringLiteral("og.html")), QStringLiteral("https://localhost:%1/web/og.html").arg(port),
          QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("file:///etc/hostname"),
          QStringLiteral("https://user:pw@127.0.0.1:%1/").arg(port), QStringLiteral("https://10.0.0.1/")}) {
        EXPECT_FALSE(await(kx::WebFetch::isAllowed(QUrl(address)))) << address.toStdString();
        EXPECT_EQ(await(kx::WebFetch::get(QUrl(address), 1024)).outcome, kx::WebFetchResult::Outcome::Refused);
    }
    // Refusal has to come before any request is sent, so the server must have counted nothing at
    // all.
    EXPECT_TRUE(pages().hits.empty());
}

TEST_F(LinkPreviewTest, CookiesAreNeitherKeptNorSent)
{
    // Two rounds are needed, since a cookie received with the first answer could only show up in
    // the second request. The list below expects one empty entry per request.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(await(kx::WebFetch::get(QUrl(page(QStringLiteral("og.html"))), 1 << 20)).ok());
    EXPECT_EQ(pages().cookies, (QList<QByteArray>{QByteArray(), QByteArray()}));
}

TEST_F(LinkPreviewTest, AStoredPreviewIsUsedForThirtyWholeDays)
{
    const QString address = page(QStringLiteral("title.html"));
    ASSERT_TRUE(await(kx::LinkPreviewLoader::fetchAndStore(address)));
    ASSERT_EQ(hits(QStringLiteral("title.html")), 1);

    // The age is now 30 days and one hour, which is still 30 whole days, so the record counts as
    // fresh.
    kx::Clock::advance(std::chrono::milliseconds(30 * kDayMs + 3600 * 1000));
    {
        kx::ItemLinkPreview card(address);
        EXPECT_FALSE(card.isFetching());
        ASSERT_TRUE(card.record());
        EXPECT_EQ(card.record()->title, QStringLiteral("Only a title"));
    }
    // The card was filled from the store alone; the one hit is the fetch made at the start.
    EXPECT_EQ(hits(QStringLiteral("title.html")), 1);

    // The clock moves on from where it was, to 31 days and one hour, which is the first whole day
    // past the limit.
    kx::Clock::advance(std::chrono::milliseconds(kDayMs));
    kx::ItemLinkPreview card(address);
    EXPECT_TRUE(card.isFetching());
    // An outdated record is not shown while its replacement is being fetched.
    EXPECT_FALSE(card.record());
    ASSERT_TRUE(waitFor([&] { return !card.isFetching(); }));
    ASSERT_TRUE(card.record());
    EXPECT_EQ(hits(QStringLiteral("title.html")), 2);
    EXPECT_FALSE(stored(address).isEmpty());
}

TEST_F(LinkPreviewTest, ACardWithoutAnAddressOrWithABrokenRecordStartsBare)
{
    // The braces matter: with QString() in their place, the line would declare a function instead
    // of a card.
    kx::ItemLinkPreview empty(QString{});
    EXPECT_FALSE(empty.isFetching());
    EXPECT_FALSE(empty.record());

    const QString address = page(QStringLiteral("plain.html"));
    // Valid JSON whose title is a number, saved under the address directly so that the card meets
    // it when it is created.
    await(kx::Registry::instance().images().save(address, QStringLiteral(R"({"title": 5})")));
    kx::ItemLinkPreview broken(address);
    EXPECT_FALSE(broken.record());
    // A record that can't be read is treated like a missing one, so the card starts a fetch. As
    // plain.html yields no preview, the card must still be without a record once that fetch ends.
    EXPECT_TRUE(broken.isFetching());
    ASSERT_TRUE(waitFor([&] { return !broken.isFetching(); }));
    EXPECT_FALSE(broken.record());
}

} // namespace
} // namespace kxtest::content
