// Pictures of the chat's rows for a look, both themes at 800x600 and
// 1280x800: own and others' messages, day separators across a month
// boundary, the status marks, a photo grid, a file downloading, and the rows
// with their check boxes while messages are being selected.
#include "file_rows_fixture.h"
#include "endpoint_handlers.h"
#include "helpers/file_cache_manager.h"
#include "platform/navigator.h"
#include "screenshots.h"
#include "spawn.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/message/message_list_model.h"

#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace kxtest {
namespace {

const char *kLookPhotos = "969b986d-37c5-4e2e-bc59-944a3bc77cbc";
const char *kLookFiles = "1403842a-bc4f-4fda-bfb3-2da5a30833d6";
const QString kDoc = QStringLiteral("f1000000-0000-4000-8000-0000000000b9");

// Noon (UTC) on either side of a month's end, so any time zone keeps the two days apart.
constexpr qint64 kNov30 = 1764504300000LL;
constexpr qint64 kDec1 = 1764591120000LL;

QString photoId(int i) { return QStringLiteral("f1000000-0000-4000-8000-0000000000c%1").arg(i); }

Json fileEntry(const QString &id, const char *name, qint64 size)
{
    return {{"FileID", kx::ss(id)}, {"FileName", name}, {"FileSize", size}, {"FileLocalPath", nullptr}};
}

class MessageRowsLookTest : public FileRowsFixture {
protected:
    void TearDown() override
    {
        kx::testserver::endpointState(*server).releaseDownloads();
        FileRowsFixture::TearDown();
    }

    Json said(const char *id, const QString &sender, qint64 at, const char *body)
    {
        Json m = chatFrame(QString::fromLatin1(id), sender, at);
        m["Body"] = body;
        return m;
    }

    // A conversation over two days at a month's end and today, on the server.
    void seedConversation()
    {
        const QColor colours[] = {QColor(0x2E, 0x7D, 0x32), QColor(0xF9, 0xA8, 0x25), QColor(0x15, 0x65, 0xC0)};
        for (int i = 0; i < 3; ++i)
            storeFile(photoId(i), QStringLiteral("market-%1.png").arg(i), png(colours[i], QSize(160, 120)));
        storeFile(kDoc, QStringLiteral("market-list.pdf"), QByteArray(48000, 'x'));
        Json &list = server->state().messages[kx::ss(kTeam)];
        list = Json::array();
        list.push_back(said("m-1", kBob, kNov30, "Are we still on for the market tomorrow?"));
        list.push_back(said("m-2", kBob, kNov30 + 30000, "Bring a bag, they ran out last time."));
        list.push_back(said("m-3", kMe, kNov30 + 120000, "Yes! Ten o'clock at the gate."));
        Json photos = said("m-4", kBob, kDec1, "Some of what we found");
        photos["TypeID"] = kLookPhotos;
        photos["Photos"] =
            Json::array({fileEntry(photoId(0), "market-0.png", 900), fileEntry(photoId(1), "market-1.png", 900),
                         fileEntry(photoId(2), "market-2.png", 900)});
        list.push_back(photos);
        list.push_back(said("m-5", kCarol, kDec1 + 60000, "Lovely colours, the lemons especially"));
        Json doc = said("m-6", kBob, kDec1 + 480000, "The list for next week");
        doc["TypeID"] = kLookFiles;
        doc["Files"] = Json::array({fileEntry(kDoc, "market-list.pdf", 48000)});
        list.push_back(doc);
        list.push_back(said("m-7", kMe, kNow - 8 * 60000, "Got it, thanks. Everyone has seen the list?"));
    }

    // The user's messages not confirmed yet: one being sent, one that failed.
    static kx::MessageModelPtr unsent(const char *uuid, qint64 at, const char *body, const char *status)
    {
        Json m = chatFrame(QString(), kMe, at, kTeam, QString::fromLatin1(uuid));
        m.erase("MessageID");
        m["Body"] = body;
        m["Status"] = status;
        return kx::MessageModel::fromJson(m);
    }

    // Where the first entry of the row of `messageId` is drawn.
    static QPoint entryPoint(kx::ChatMessageList *view, kx::MessageListModel *model, const QString &messageId)
    {
        const QModelIndex index = model->index(model->rowOf(messageId));
        view->scrollTo(index);
        QCoreApplication::processEvents();
        QStyleOptionViewItem option;
        option.rect = view->visualRect(index);
        for (int y = option.rect.top(); y < option.rect.bottom(); y += 2)
            for (int x = option.rect.left(); x < option.rect.right(); x += 4) {
                QRect rect;
                if (view->rowDelegate()->entryAt(option, index, {x, y}, &rect) == 0) return rect.center();
            }
        return {-1, -1};
    }
};

TEST_F(MessageRowsLookTest, AConversationInBothThemesAndSizes)
{
    seedConversation();
    std::unique_ptr<QWidget> window;
    kx::MessageListModel *model = nullptr;
    kx::ChatMessageList *view = showList(window, model);
    model->upsert(unsent("u-sending", kNow - 60000, "On its way as we speak", "Sending"));
    model->upsert(unsent("u-failed", kNow - 3 * 60000, "This one did not go out", "Error"));
    // The list follows new rows to the bottom on the next turns.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(model->rowCount(), 9);

    // The separators: one above each day, the month's end between them.
    kx::ChatMessageDelegate *rows = view->rowDelegate();
    const int width = view->viewport()->width();
    QStringList days;
    for (int row = 0; row < model->rowCount(); ++row)
        if (const QString day = rows->planAt(model->index(row), width).dayLabel; !day.isEmpty()) days << day;
    ASSERT_EQ(days.size(), 3);
    EXPECT_TRUE(days[0].startsWith(QStringLiteral("November 30"))) << days[0].toStdString();
    EXPECT_TRUE(days[1].startsWith(QStringLiteral("December 1"))) << days[1].toStdString();
    EXPECT_EQ(days[2], QStringLiteral("Today"));

    // The photos load through the file cache.
    const QString photo = kx::MessageFile::photoUrl({photoId(2), {}, 0, {}}, kTeam);
    view->scrollTo(model->index(model->rowOf(QStringLiteral("m-4"))));
    ASSERT_TRUE(waitFor([&] {
        view->viewport()->repaint();
        return rows->media()->image(photo, {}, nullptr) == kx::MessageMedia::ImageState::Loaded;
    }));
    // The document downloading: its bar shows while the server holds it back.
    kx::testserver::endpointState(*server).downloadMode.hold = true;
    const QPoint doc = entryPoint(view, model, QStringLiteral("m-6"));
    ASSERT_NE(doc, QPoint(-1, -1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, doc);
    ASSERT_TRUE(rows->media()->isStarted(kDoc));
    view->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("msgrows-conversation-newest")));
    view->scrollTo(model->index(model->rowOf(QStringLiteral("m-4"))), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("msgrows-conversation-month-end")));

    // Selecting: every selectable row gets its box, the ticked ones are marked.
    kx::MessageSelection selection(model->message(model->rowOf(QStringLiteral("m-5"))));
    selection.add(model->message(model->rowOf(QStringLiteral("m-3"))));
    rows->setSelection(&selection);
    rows->invalidateAll();
    view->doItemsLayout();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("msgrows-conversation-selecting")));
    rows->setSelection(nullptr);
}

} // namespace
} // namespace kxtest
