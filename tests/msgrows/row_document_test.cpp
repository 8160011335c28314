// Linked and HTML bodies in the painted chat rows: what each body becomes,
// that outside HTML loads nothing, and that the links of a painted row open
// through the gate (or, for HTML, only log).
#include "models/data.h"
#include "models/object_model.h"
#include "platform/launcher.h"
#include "registry.h"
#include "screenshots.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/row_document.h"

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace kxtest {
namespace {

using kx::Json;
using kx::MessageModel;
namespace D = kx::RowDocument;

// Follows a message body on its way to a painted row: kindOf chooses the kind, htmlOf gives the
// markup for it, and make builds the text document. The first two tests call these steps directly
// and need no view. The last one lays the same kinds of body out in a real list and clicks their
// links, with a fake launcher in the registry recording what would have been opened.
const std::string kHtmlKind = std::string(kx::ContentKinds::TypeHtml.data(), size_t(kx::ContentKinds::TypeHtml.size()));

// One id serves as both MessageID and UUID, and the sender is "other", so in the view test these
// are not the user's own messages.
kx::MessageModelPtr message(const std::string &id, const Json &extra)
{
    Json raw = {{"MessageID", id},         {"UUID", id},          {"Type", "Chat"},
                {"ConversationID", "c-1"}, {"SenderID", "other"}, {"UnixTime", 1700000000000LL}};
    // Runs after the defaults are set, so a key in extra replaces the default; the view test uses
    // this to give rows their own UnixTime.
    for (auto it = extra.begin(); it != extra.end(); ++it) raw[it.key()] = it.value();
    return MessageModel::fromJson(raw);
}

// Every link of a document, in order.
QStringList linksOf(const QTextDocument &doc)
{
    // Links are collected per text fragment, so a link whose parts differ in formatting would be
    // listed once for each part.
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) out << it.fragment().charFormat().anchorHref();
    return out;
}

TEST(RowDocumentTest, BodiesByKind)
{
    // The tags add 7 characters to kMaxHtml, so the whole string is just over the limit even
    // though the text inside is not.
    const std::string longHtml = "<p>" + std::string(size_t(D::kMaxHtml), 'x') + "</p>";
    struct Case {
        const char *what;
        Json extra;
        D::Kind kind;
        QString text; // the document's plain text
        QStringList links;
    } cases[] = {
        {"plain words", {{"Body", "Bring the trays"}}, D::Kind::Rich, "Bring the trays", {}},
        {"markup in a text message stays text",
         {{"Body", "<b>bold</b> <img src=x onerror=alert(1)>"}},
         D::Kind::Rich,
         "<b>bold</b> <img src=x onerror=alert(1)>",
         {}},
        {"a scheme-less address, the period outside",
         {{"Body", "see www.example.org."}},
         D::Kind::Rich,
         "see www.example.org.",
         {"http://www.example.org"}},
        {"an e-mail address",
         {{"Body", "write to mira@example.org"}},
         D::Kind::Rich,
         "write to mira@example.org",
         {"mailto:mira@example.org"}},
        {"HTML",
         {{"TypeID", kHtmlKind}, {"Html", "<p>Hi <a href='https://a.example'>there</a></p>"}, {"Body", "b"}},
         D::Kind::Html,
         "Hi there",
         {"https://a.example"}},
        {"HTML from the Body when there is no Html",
         {{"TypeID", kHtmlKind}, {"Body", "<i>from</i> body"}},
         D::Kind::Html,
         "from body",
         {}},
        {"Html that is not text: the Body, plain",
         {{"TypeID", kHtmlKind}, {"Html", 42}, {"Body", "<i>plain</i>"}},
         D::Kind::Html,
         "<i>plain</i>",
         {}},
        {"Html beyond the limit: the Body, plain",
         {{"TypeID", kHtmlKind}, {"Html", longHtml}, {"Body", "too long"}},
         D::Kind::Html,
         "too long",
         {}},
        {"a deleted message",
         {{"TypeID", "33cacc84-597b-4daf-855d-b0d762b807c7"}, {"Body", "gone"}},
         D::Kind::Plain,
         {},
         {}},
    };
    for (const Case &c : cases) {
        const auto m = message("m", c.extra);
        // The document is built with the expected kind, so a mismatch stops the test before the
        // later checks can mislead.
        ASSERT_EQ(D::kindOf(*m), c.kind) << c.what;
        // Only the kind is checked for Plain; the text and links of that case are never read.
        if (c.kind == D::Kind::Plain) continue;
        // The body is passed along as the fallback for HTML messages, and the cases pin down two
        // ways of using it. With no Html key the body is read as markup, so "<i>from</i> body"
        // shows as "from body". With an Html that is a number or too long the body is shown
        // literally, tags included.
        const auto doc = D::make(D::htmlOf(*m, c.kind, m->body), c.kind, QFont(), 300);
        EXPECT_EQ(doc->toPlainText().trimmed(), c.text) << c.what;
        EXPECT_EQ(linksOf(*doc), c.links) << c.what;
    }
}

TEST(RowDocumentTest, OutsideHtmlLoadsNothing)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    // The picture and the style sheet really exist on disk, so an empty resource later means the
    // load was refused, not that the file was missing.
    QImage(8, 8, QImage::Format_RGB32).save(picture);
    const QString sheet = dir.filePath(QStringLiteral("s.css"));
    QFile css(sheet);
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("p { color: red }");
    // Closing flushes the rules to disk before any document can ask for the sheet.
    css.close();
    const QString html =
        QStringLiteral("<link rel='stylesheet' href='%1'><p>text<img src='%2'>"
                       "<img src='https://127.0.0.1:1/x.png'></p><script>document.write('run')</script>")
            .arg(QUrl::fromLocalFile(sheet).toString(), QUrl::fromLocalFile(picture).toString());
    const auto m = message("m", {{"TypeID", kHtmlKind}, {"Html", html.toStdString()}});
    const auto doc = D::make(D::htmlOf(*m, D::Kind::Html, m->body), D::Kind::Html, QFont(), 300);
    // A stock document would read the local picture; this one reads nothing.
    QTextDocument stock;
    // The control for the next check: it proves the path and the picture are readable by an
    // ordinary document.
    EXPECT_FALSE(stock.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
    EXPECT_TRUE(doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
    EXPECT_TRUE(doc->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(sheet)).isNull());
    // The script must neither run nor leave its source behind as visible text; "run" occurs
    // nowhere else in the markup.
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("run")));
}

class ChatRowLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user is shared static state, so TearDown resets it to keep it from reaching other
        // tests.
        kx::Data::setUser(kx::ObjectModel::empty(QStringLiteral("me")));
        launcher = std::make_shared<kx::FakeLauncher>();
        kx::Registry::instance().setLauncher(launcher.get());
    }
    void TearDown() override
    {
        // The registry was given a raw pointer while the fixture owns the launcher, so it is
        // cleared before the fixture is destroyed.
        kx::Registry::instance().setLauncher(nullptr);
        kx::Data::reset();
    }

    // The first point of a row whose tap reaches a link, or a null point.
    static QPoint linkPoint(kx::ChatMessageList &view, int row)
    {
        const QModelIndex index = view.model()->index(row, 0);
        QStyleOptionViewItem option;
        option.rect = view.visualRect(index);
        // Scans the row from the top, left to right, in steps of 2 pixels, so the link nearest the
        // top left is found first. The row must be in view, because the caller clicks at the
        // returned point.
        for (int y = option.rect.top(); y < option.rect.bottom(); y += 2)
            for (int x = option.rect.left(); x < option.rect.right(); x += 2)
                if (!view.rowDelegate()->linkAt(option, index, QPoint(x, y)).isEmpty()) return QPoint(x, y);
        // An empty point is (0, 0), for which isNull() is true; callers check that before
        // clicking.
        return {};
    }

    std::shared_ptr<kx::FakeLauncher> launcher;
};

TEST_F(ChatRowLinksTest, PaintedRowsDrawLinksAndHtmlWithKnownHeights)
{
    kx::MessageListModel model(QStringLiteral("c-1"));
    // The web address stands before the e-mail address, so linkPoint finds it first and the click
    // below tests the web link.
    model.upsert(message("a", {{"Body", "The guide: www.example.org/guide and mira@example.org"}}));
    model.upsert(
        message("b", {{"TypeID", kHtmlKind},
                      {"UnixTime", 1700000060000LL},
                      {"Html", "<h3>Planting day</h3><p>Bring <b>gloves</b> and <i>seeds</i>.</p><ul><li>Tomatoes</li>"
                               "<li>Beans</li></ul><p><a href='https://example.org/plan'>The plan</a></p>"
                               "<img src='https://example.org/tracker.png'>"}}));
    // The times of a, b and c are a minute apart, which fixes them as rows 0, 1 and 2.
    model.upsert(message("c", {{"Body", "one line"}, {"UnixTime", 1700000120000LL}}));
    kx::ChatMessageList view(&model);
    view.resize(640, 700);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 3);

    // Heights come from the laid-out documents and are kept.
    const int html = view.visualRect(model.index(1)).height();
    const int line = view.visualRect(model.index(2)).height();
    // A heading, a paragraph, two list items and a link need far more room than one line; a row
    // measured from unformatted text would fall short.
    EXPECT_GT(html, line + 60);
    QStyleOptionViewItem option;
    // Only the width matters to sizeHint here, since the height is what it works out. It must be
    // the viewport's width to match the height the view gave the row.
    option.rect = QRect(0, 0, view.viewport()->width(), 0);
    EXPECT_EQ(view.rowDelegate()->sizeHint(option, model.index(1)).height(), html);
    const int cached = view.rowDelegate()->cachedHeights();
    EXPECT_EQ(view.rowDelegate()->sizeHint(option, model.index(1)).height(), html);
    // Asking again for the same row at the same width must be answered from the kept heights,
    // without adding an entry.
    EXPECT_EQ(view.rowDelegate()->cachedHeights(), cached);
    ASSERT_TRUE(screenshotThemes(&view, QStringLiteral("chat_rich_rows")));

    // A web address opens through the gate, scheme-less as http.
    const QPoint web = linkPoint(view, 0);
    ASSERT_FALSE(web.isNull());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, web);
    // Must hold before front() is read, which needs a non-empty list.
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched.front(), QUrl(QStringLiteral("http://www.example.org/guide")));

    // A link of HTML only logs.
    const QPoint htmlLink = linkPoint(view, 1);
    ASSERT_FALSE(htmlLink.isNull());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, htmlLink);
    // The one entry is still the web address clicked earlier; the HTML link added none.
    EXPECT_EQ(launcher->launched.size(), 1);
}

} // namespace
} // namespace kxtest
