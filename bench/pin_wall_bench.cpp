// A pin wall of 5,000 messages (an object's content conversation, all in the
// store), opened offline in an 800x600 window and scrolled to its oldest row
// a page at a time; each step beside the same rows read straight from SQLite
// and painted once by a plain QListView. Prints medians of the steps, the
// rows the list model holds and the widgets the wall holds after the scroll,
// and the resident memory over three scrolls to the top and back.
#include "platform/nodiscard_task.h"

#include "bench_util.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_codec.h"
#include "platform/box_store.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "views/screens/objects/components/object_edit_content.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kPinWallMessages = 5000;
// The raw select below uses the same constant as its LIMIT, so a plain step reads at most one
// service page of rows.
constexpr int kPinWallPage = MessageService::kPageSize;
constexpr qint64 kPinWallFirst = 1735000000000LL;
const QString kPinWallMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kPinWallPeer = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kPinWallChat = QStringLiteral("c3000000-0000-4000-8000-000000000009");
const QString kPinWallObject = QStringLiteral("b3000000-0000-4000-8000-000000000009");

// Builds message i with a time one minute after message i - 1, so index order is also time order.
// Message 0 is the oldest, and message 4999 is stamped 1735299940000.
Json pinWallMessage(int i)
{
    Json m = Json::object();
    // Adding i to a twelve-digit base keeps the last group of the id at twelve digits without
    // padding: i = 42 gives 100000000042.
    m["MessageID"] = "6d5e4c3b-2a19-4000-8000-" + std::to_string(100000000000LL + i);
    m["UUID"] = "9f8e7d6c-5b4a-1000-8000-" + std::to_string(100000000000LL + i);
    m["ConversationID"] = ss(kPinWallChat);
    m["SenderID"] = ss(kPinWallMe);
    m["Type"] = "Chat";
    m["Status"] = "Sent";
    // The filler cycles through 0, 15, 30, 45 and 60 letters, so neighbouring rows differ in text
    // length. For i = 7 it is 30 letters.
    m["Body"] = "Pinned note " + std::to_string(i) + ", " + std::string(size_t(i % 5) * 15, 'n');
    m["UnixTime"] = kPinWallFirst + qint64(i) * 60000;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Offline: every request fails at once, the wall reads the store.
    Config::restUrl = QStringLiteral("https://127.0.0.1:9/");
    Config::wsUrl = QStringLiteral("wss://127.0.0.1:9/");
    Registry::wire();
    // The user id is part of the messages box's file name, as the raw open further down shows, so
    // it is set before the store and the services start.
    Data::authInfo()->uid = kPinWallMe;
    Data::setUser(ObjectModel::empty(kPinWallMe));
    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    run(Registry::instance().objects().init());
    MessageList all;
    for (int i = 0; i < kPinWallMessages; ++i) all.push_back(MessageModel::fromJson(pinWallMessage(i)));
    run(Registry::instance().messages().addAll(std::move(all)));
    // The helper returns a whole group answer. Only the conversation filed under the chat id is
    // taken, and its type is then changed to "content".
    Json conversation =
        twoMemberGroup(kPinWallMe, kPinWallPeer, kPinWallChat, "Pin wall")["Conversations"][ss(kPinWallChat)];
    conversation["Type"] = "content";
    run(Registry::instance().conversations().save(ConversationModel::fromJson(conversation), false));
    auto object = ObjectModel::empty(kPinWallObject);
    object->objectOwnerID = kPinWallMe;
    object->objectTypeID = QString(ObjectTypes::Bucket);
    // The wall is later given only the object, so this id is what ties it to the stored
    // conversation.
    object->contentConversationID = kPinWallChat;
    run(Registry::instance().objects().save(object));
    AppTheme::apply(AppTheme::getThemeData(QString()));

    // A second, read-only connection to the same box file gives the baseline, bypassing the store
    // and the services.
    sqlite3 *db = nullptr;
    sqlite3_stmt *page = nullptr;
    sqlite3_open_v2(store.boxPath(QStringLiteral("messages_") + kPinWallMe).toUtf8(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    // Pages by position instead of OFFSET: the rows strictly before a given time, newest first,
    // with the key settling equal times. It is prepared once, so no timed step pays for parsing
    // the SQL.
    sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE grp = ?1 AND ord < ?2 ORDER BY ord DESC, key DESC LIMIT ?3",
                       -1, &page, nullptr);
    // Reads one page older than the given time. Zero stands for no limit and is bound as the
    // largest qint64, which gives the newest page.
    const auto plainRead = [&](qint64 before) {
        MessageList out;
        const std::string group = ss(kPinWallChat);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the string must live
        // until the last step. Each call binds its own string again before stepping.
        sqlite3_bind_text(page, 1, group.data(), int(group.size()), SQLITE_STATIC);
        sqlite3_bind_int64(page, 2, before > 0 ? before : std::numeric_limits<qint64>::max());
        sqlite3_bind_int(page, 3, kPinWallPage);
        while (sqlite3_step(page) == SQLITE_ROW) {
            // The view points into SQLite's own memory, which is valid only until the next step or
            // reset, so the row is decoded at once.
            const QByteArrayView v(static_cast<const char *>(sqlite3_column_blob(page, 0)),
                                   sqlite3_column_bytes(page, 0));
            out.push_back(MessageModel::fromJson(boxcodec::decode(v)));
        }
        // The reset lets the next call bind new values and ends the read, so the statement holds
        // no snapshot of the database open between steps.
        sqlite3_reset(page);
        return out;
    };
    QListView plainView;
    plainView.setWordWrap(true);
    plainView.resize(800, 600);
    plainView.show();
    PaintCounter plainPaints;
    plainView.viewport()->installEventFilter(&plainPaints);
    // The time covers the read, the decoding, the model and one synchronous repaint. It is taken
    // before the view drops the model, which is a local and must be detached before it goes out of
    // scope.
    const auto plainStep = [&](qint64 before) {
        QElapsedTimer t;
        t.start();
        const MessageList rows = plainRead(before);
        QStringList bodies;
        for (const auto &m : rows) bodies << m->body;
        QStringListModel model(bodies);
        plainView.setModel(&model);
        plainView.viewport()->repaint();
        const double ms = msSince(t);
        plainView.setModel(nullptr);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return ms;
    };
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    // Taken after the messages are stored and the plain view is shown, so the later figures show
    // what the wall adds.
    const long rssBefore = residentKb();
    QElapsedTimer openTimer;
    openTimer.start();
    auto wallOwner = std::make_unique<ObjectEditContent>(Registry::instance().objects().get(kPinWallObject));
    ObjectEditContent &wall = *wallOwner;
    wall.resize(800, 600);
    wall.show();
    PaintCounter paints;
    wall.list()->viewport()->installEventFilter(&paints);
    // Waits up to 20 seconds for rows and a paint. If that fails, the run goes on and the open
    // line is marked NO PAINT.
    const bool opened = settleUntil([&] { return wall.messages()->rowCount() > 0 && paints.paints > 0; }, 20000);
    const double openMs = msSince(openTimer);
    const double plainOpen = plainStep(0);

    MessageListModel *model = wall.messages();
    ChatMessageList *list = wall.list();
    std::vector<double> steps, plainSteps;
    long rssAfterFirst = 0;
    int maxRows = 0;
    int maxWidgets = 0;
    // Only the first round gives step times; the other two repeat the scroll for the memory
    // figures. Both inner loops have a step limit, so a model that keeps reporting more rows
    // cannot hold the run forever.
    for (int round = 0; round < 3; ++round) {
        // Up to the oldest row, a page at a time.
        for (int p = 0; p < kPinWallMessages / kPinWallPage + 5 && model->hasOlder(); ++p) {
            // Row 0 is the oldest row held. Its time and the paint count are noted before
            // scrolling, to tell when the older page has arrived and been painted.
            const qint64 oldest = model->message(0)->unixTime;
            const int before = paints.paints;
            QElapsedTimer t;
            t.start();
            QScrollBar *bar = list->verticalScrollBar();
            // A scroll bar reports only changes of value. If it already rests at the top, it is
            // moved one step off first, so that going to the minimum is a real change.
            if (bar->value() == bar->minimum()) bar->setValue(bar->minimum() + 1);
            bar->setValue(bar->minimum());
            if (!settleUntil([&] { return model->message(0)->unixTime < oldest && paints.paints > before; }, 20000))
                break;
            if (round == 0) {
                steps.push_back(msSince(t));
                // Runs after the wall's time is taken and starts from the former oldest time, so
                // it reads the page just before the rows the wall already had.
                plainSteps.push_back(plainStep(oldest));
            }
            maxRows = std::max(maxRows, model->rowCount());
            maxWidgets = std::max(maxWidgets, int(wall.findChildren<QWidget *>().size()));
        }
        // And back to the newest.
        for (int p = 0; p < kPinWallMessages / kPinWallPage + 5 && model->hasNewer(); ++p) {
            QScrollBar *bar = list->verticalScrollBar();
            // The way back is not timed. Each jump to the bottom waits for loading to end, then
            // lets pending events run before the rows are counted.
            bar->setValue(bar->maximum());
            settleUntil([&] { return !model->isLoading(); }, 20000);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            maxRows = std::max(maxRows, model->rowCount());
        }
        // Memory after the first full scroll is the base for the growth printed at the end, so
        // what the first pass allocates is not counted as growth.
        if (round == 0) rssAfterFirst = residentKb();
    }
    const long rssAfterThird = residentKb();
    const double stepMedian = medianOf(steps), plainMedian = medianOf(plainSteps);
    std::printf("pin wall of %d messages, 800x600 offscreen, from the store\n", kPinWallMessages);
    std::printf("%-40s %8.2f ms | plain first page %6.2f ms%s\n", "open -> first painted page", openMs, plainOpen,
                opened ? "" : " (NO PAINT)");
    std::printf("%-40s %8.2f ms | plain read + paint %6.2f ms | x%.2f (budget x2) over %zu steps\n", "page up (median)",
                stepMedian, plainMedian, plainMedian > 0 ? stepMedian / plainMedian : 0.0, steps.size());
    std::printf("rows held by the list model at most: %d (limit %d); widgets in the wall at most: %d\n", maxRows,
                MessageListModel::kMaxRows, maxWidgets);
    std::printf("row heights cached by the delegate: %d\n", list->rowDelegate()->cachedHeights());
    // The readings are in kB and divided down to whole MB, while the growth from the first to the
    // third scroll stays in kB with its sign, so small changes still show.
    std::printf("resident: before %ld MB, after one scroll up and back %ld MB, after three %ld MB (%+ld kB)\n",
                rssBefore / 1024, rssAfterFirst / 1024, rssAfterThird / 1024, rssAfterThird - rssAfterFirst);
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(page);
    sqlite3_close(db);
    // The wall is destroyed while the services behind it still exist, and its queued events run
    // before the registry is reset and the store closed.
    wallOwner.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    Registry::reset();
    run(store.close());
    return 0;
}
