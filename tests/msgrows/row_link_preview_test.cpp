// Link previews inside painted chat rows: a text row with a web address
// grows a card (title, description, picture, host) once the preview is
// found; every row naming the same address shares one lookup and one fetch;
// the row's height is measured again only when the card arrives; addresses
// of pictures show the picture instead, pages without anything to show add
// no card.
#include "file_rows_fixture.h"
#include "platform/navigator.h"
#include "registry.h"
#include "screenshots.h"
#include "services/image_service.h"
#include "spawn.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/url_preview/web_fetch.h"
#include "web_pages.h"

#include <QVBoxLayout>

namespace kxtest {
namespace {

class RowLinkPreviewTest : public FileRowsFixture {
protected:
    void SetUp() override
    {
        FileRowsFixture::SetUp();
        if (HasFatalFailure()) return;
        await(kx::Registry::instance().images().init());
        kx::WebFetch::allowLocalForTests(QStringLiteral("127.0.0.1"), server->port());
    }
    void TearDown() override
    {
        kx::WebFetch::reset();
        kx::Registry::instance().renew<kx::ImageService>();
        FileRowsFixture::TearDown();
    }

    QString page(const char *name) const
    {
        return QStringLiteral("https://127.0.0.1:%1/web/%2").arg(server->port()).arg(QString::fromLatin1(name));
    }

    Json said(const char *id, const QString &sender, qint64 at, const QString &body)
    {
        Json m = chatFrame(QString::fromLatin1(id), sender, at);
        m["Body"] = kx::ss(body);
        return m;
    }

    // A list in a shown window, as the chat screen holds it.
    kx::ChatMessageList *showList(std::unique_ptr<QWidget> &window, kx::MessageListModel *&model)
    {
        kx::ChatMessageList *view = FileRowsFixture::showList(window, model);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return view;
    }

    static int heightOf(kx::ChatMessageList *view, kx::MessageListModel *model, const char *id)
    {
        return view->visualRect(model->index(model->rowOf(QString::fromLatin1(id)))).height();
    }
    static QRect cardOf(kx::ChatMessageList *view, kx::MessageListModel *model, const char *id)
    {
        QStyleOptionViewItem option;
        const QModelIndex index = model->index(model->rowOf(QString::fromLatin1(id)));
        option.rect = view->visualRect(index);
        return view->rowDelegate()->previewRect(option, index);
    }
};

TEST_F(RowLinkPreviewTest, WhichRowsPreviewWhichAddress)
{
    struct Case {
        const char *name;
        QString body;
        QString address;
        QString picture;
    };
    const Case cases[] = {
        {"the first web address", "See https://a.example/one and https://b.example/two", "https://a.example/one", ""},
        {"without a scheme", "at www.example.org/x.", "http://www.example.org/x", ""},
        {"a scheme and no dot", "see http://intranet/x", "http://intranet/x", ""},
        {"a picture is shown, not previewed", "https://a.example/cat.JPG", "", "https://a.example/cat.JPG"},
        {"a picture without a scheme", "a.example/cat.jpeg", "", "http://a.example/cat.jpeg"},
        {"a picture, then a page", "https://a.example/cat.png then https://b.example/", "https://b.example/",
         "https://a.example/cat.png"},
        {"a video is never a picture", "https://a.example/clip.MOV", "", ""},
        {"an e-mail address alone", "write to ana@example.org", "", ""},
        {"plain text", "no address here", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const kx::MessageModelPtr m = kx::MessageModel::fromJson(said("x", kBob, kNow, c.body));
        EXPECT_EQ(kx::RowLinkPreviews::addressOf(*m), c.address);
        EXPECT_EQ(kx::RowLinkPreviews::pictureOf(*m), c.picture);
    }
}

// A message naming a picture shows the picture in its row, at its own size
// within the row's bound.
TEST_F(RowLinkPreviewTest, APictureLinkShowsThePictureInItsRow)
{
    const QImage served = QImage::fromData(kx::testserver::WebPages::picture());
    ASSERT_FALSE(served.isNull());
    const QColor blue = served.pixelColor(served.width() / 2, served.height() / 2);
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    list.push_back(said("m-1", kBob, kNow - 100000, page("pic.png")));
    list.push_back(said("m-2", kMe, kNow - 50000, QStringLiteral("Just text")));

    std::unique_ptr<QWidget> window;
    kx::MessageListModel *model = nullptr;
    kx::ChatMessageList *view = showList(window, model);
    ASSERT_EQ(model->rowCount(), 2);
    const auto pictureOf = [&](const char *id) {
        QStyleOptionViewItem option;
        const QModelIndex index = model->index(model->rowOf(QString::fromLatin1(id)));
        option.rect = view->visualRect(index);
        return view->rowDelegate()->pictureRect(option, index);
    };
    ASSERT_TRUE(waitFor([&] {
        view->viewport()->repaint();
        return !pictureOf("m-1").isNull();
    }));
    QCoreApplication::processEvents();
    const QRect picture = pictureOf("m-1");
    EXPECT_EQ(picture.size(), served.size());
    EXPECT_TRUE(pictureOf("m-2").isNull());
    EXPECT_TRUE(cardOf(view, model, "m-1").isNull());
    const QImage shown = view->viewport()->grab().toImage();
    int painted = 0;
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x) painted += shown.pixelColor(x, y) == blue;
    EXPECT_GT(painted, picture.width() * picture.height() / 2);
    EXPECT_EQ(kx::testserver::webPages(*server).hits[QStringLiteral("/web/pic.png")], 1);
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("msgrows-picture-link")));
}

TEST_F(RowLinkPreviewTest, TheCardGrowsTheRowOnceItsPreviewArrivesAndEachAddressIsFetchedOnce)
{
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    const QString og = page("og.html");
    list.push_back(said("m-1", kBob, kNow - 300000, QStringLiteral("Have a look: ") + og));
    list.push_back(said("m-2", kMe, kNow - 200000, QStringLiteral("Same page ") + og + QStringLiteral(" again")));
    list.push_back(said("m-3", kBob, kNow - 100000, QStringLiteral("Nothing to see at ") + page("plain.html")));
    list.push_back(said("m-4", kMe, kNow - 50000, QStringLiteral("Just text")));

    std::unique_ptr<QWidget> window;
    kx::MessageListModel *model = nullptr;
    kx::ChatMessageList *view = showList(window, model);
    ASSERT_EQ(model->rowCount(), 4);
    kx::ChatMessageDelegate *rows = view->rowDelegate();
    // Before any preview: no card, the rows as high as their text.
    EXPECT_TRUE(cardOf(view, model, "m-1").isNull());
    const int before = heightOf(view, model, "m-1");
    kx::testserver::WebPages &pages = kx::testserver::webPages(*server);

    // The page's card, then its picture, each growing the row.
    ASSERT_TRUE(waitFor([&] {
        view->viewport()->repaint();
        const QRect card = cardOf(view, model, "m-1");
        return !card.isNull() && heightOf(view, model, "m-1") >= before + card.height();
    }));
    ASSERT_TRUE(waitFor([&] {
        view->viewport()->repaint();
        const kx::RowLinkPreviews::Card *card = rows->previews()->card(og);
        return card && !card->picture.isNull();
    }));
    const kx::RowLinkPreviews::Card *card = rows->previews()->card(og);
    EXPECT_EQ(card->title, QStringLiteral("First title"));
    EXPECT_EQ(card->description, QStringLiteral("What the page is about"));
    EXPECT_EQ(card->host, QStringLiteral("127.0.0.1"));
    QCoreApplication::processEvents();
    // Both rows naming the page show the card from the one lookup.
    EXPECT_FALSE(cardOf(view, model, "m-2").isNull());
    const int pageHits = pages.hits[QStringLiteral("/web/og.html")];
    const int pictureHits = pages.hits[QStringLiteral("/web/pic.png")];
    EXPECT_GE(pageHits, 1);
    // A page with nothing to show adds no card; plain text asks for nothing.
    ASSERT_TRUE(waitFor([&] { return pages.hits[QStringLiteral("/web/plain.html")] == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(cardOf(view, model, "m-3").isNull());
    EXPECT_TRUE(cardOf(view, model, "m-4").isNull());
    EXPECT_EQ(rows->previews()->lookups(), 2);

    // The height is cached with the row: drawing again measures nothing.
    const int measured = rows->measuredRows();
    for (int i = 0; i < 3; ++i) view->viewport()->repaint();
    EXPECT_EQ(rows->measuredRows(), measured);
    // Drawing again fetches nothing more.
    EXPECT_EQ(pages.hits[QStringLiteral("/web/og.html")], pageHits);
    EXPECT_EQ(pages.hits[QStringLiteral("/web/pic.png")], pictureHits);
    view->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("msgrows-link-preview")));

    // Another list (the chat opened again) shows the stored preview without
    // fetching the page.
    std::unique_ptr<QWidget> again;
    kx::MessageListModel *model2 = nullptr;
    kx::ChatMessageList *view2 = showList(again, model2);
    ASSERT_TRUE(waitFor([&] {
        view2->viewport()->repaint();
        return !cardOf(view2, model2, "m-1").isNull();
    }));
    EXPECT_EQ(pages.hits[QStringLiteral("/web/og.html")], pageHits);
}

} // namespace
} // namespace kxtest
