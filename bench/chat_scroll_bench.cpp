// One chat of 100,000 stored messages, opened in the real chat screen
// (offscreen, 800x600, made inside a window already on screen and styled by
// the app's style sheet, as the app opens a chat, after a short chat was
// opened and closed) to its first painted page, then scrolled up 20 pages
// through the list's own paging (the view reaching its top asks the model,
// the model asks the message cache). Beside it, in the same run: reading the
// same rows straight from SQLite (select and decode) and a plain QListView
// on screen painting their bodies once, after each page. Prints the time to the first painted
// page and per page, the rows the list model holds (bounded: the newest are
// let go as older pages come), the row heights the delegate keeps, and the
// resident memory (VmRSS) before and after the scroll.
//
// By default the server cannot be reached, so everything comes from the
// store. --online puts the same history on the stand-in server: the first
// page then comes from the server and replaces the stored one, and older
// pages are read from the server as the store runs out.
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
#include "test_server.h"
#include "views/screens/chat/chat_screen.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/others/loading_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kMessages = 100000;
constexpr int kPages = 20;
constexpr int kPage = MessageService::kPageSize;
constexpr qint64 kFirstTime = 1735000000000LL;
constexpr qint64 kStep = 5 * 60 * 1000; // a message every five minutes: a day separator now and then
const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kPeer = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kChat = QStringLiteral("c3000000-0000-4000-8000-000000000001");
const QString kEmptyChat = QStringLiteral("c3000000-0000-4000-8000-000000000002");
// A few messages of both sides, opened first as any earlier chat would:
// what a chat loads once per run (fonts, pictures, style) is loaded by then.
const QString kShortChat = QStringLiteral("c3000000-0000-4000-8000-000000000003");
constexpr int kShortMessages = 30;
constexpr int kShortFirst = 10000000; // its messages' numbers: ids apart from the long chat's

std::string idOf(const char *prefix, int i) { return std::string(prefix) + std::to_string(100000000000LL + i); }

Json messageMap(int i, const QString &chat = kChat)
{
    Json m = Json::object();
    m["MessageID"] = idOf("6d5e4c3b-2a19-4000-8000-", i);
    m["UUID"] = idOf("9f8e7d6c-5b4a-1000-8000-", i);
    m["ConversationID"] = ss(chat);
    m["SenderID"] = ss(i % 3 ? kPeer : kMe);
    m["Type"] = "Chat";
    m["Event"] = "Info";
    m["Status"] = "Sent";
    m["TypeID"] = "";
    m["Body"] = "Message " + std::to_string(i) + " of a long chat, " + std::string(size_t(i % 7) * 18, 'w')
                + (i % 11 == 0 ? "\nwith a second line" : "");
    m["UnixTime"] = kFirstTime + qint64(i) * kStep;
    m["UpdatedAt"] = kFirstTime + qint64(i) * kStep;
    return m;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

template <typename Pred>
bool settleUntil(Pred pred, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The same page as the list reads it: the `kPage` newest older than
// `before` (0: the newest), selected and decoded.
class Plain {
public:
    explicit Plain(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT value FROM entries WHERE grp = ?1 AND ord < ?2 ORDER BY ord DESC, key DESC "
                           "LIMIT ?3",
                           -1, &page, nullptr);
    }
    ~Plain()
    {
        sqlite3_finalize(page);
        sqlite3_close(db);
    }
    MessageList read(qint64 before)
    {
        MessageList out;
        const std::string group = ss(kChat);
        sqlite3_bind_text(page, 1, group.data(), int(group.size()), SQLITE_STATIC);
        sqlite3_bind_int64(page, 2, before > 0 ? before : std::numeric_limits<qint64>::max());
        sqlite3_bind_int(page, 3, kPage);
        while (sqlite3_step(page) == SQLITE_ROW) {
            const QByteArrayView v(static_cast<const char *>(sqlite3_column_blob(page, 0)),
                                   sqlite3_column_bytes(page, 0));
            out.push_back(MessageModel::fromJson(boxcodec::decode(v)));
        }
        sqlite3_reset(page);
        return out;
    }

private:
    sqlite3 *db = nullptr;
    sqlite3_stmt *page = nullptr;
};

// A plain list on screen, painting the bodies of one page at a time. (A list
// shown and painted at once paints nothing: its window is not exposed yet.)
class PlainList {
public:
    explicit PlainList(QWidget *window)
        : view(window)
    {
        view.setWordWrap(true);
        view.setGeometry(window->rect());
        view.show();
        view.viewport()->installEventFilter(&painted);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    // Takes the page's bodies, lays them out and paints them once; < 0 when
    // nothing was painted.
    double paint(const MessageList &rows)
    {
        QStringList bodies;
        for (const auto &m : rows) bodies << m->body;
        const int before = painted.paints;
        QElapsedTimer t;
        t.start();
        QStringListModel model(bodies);
        view.setModel(&model);
        view.viewport()->repaint();
        const double ms = msSince(t);
        const bool any = painted.paints > before;
        view.setModel(nullptr);
        // The emptied list's repaint happens here, not in the step measured next.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return any ? ms : -1;
    }

private:
    QListView view;
    PaintCounter painted;
};

// An 800x600 window on screen, its first frame painted.
void showWindow(QWidget *window)
{
    window->resize(800, 600);
    window->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// Writes the chats' histories and the three conversations into the store in `path`.
int seedStore(const QString &path)
{
    Registry::wire();
    Data::authInfo()->uid = kMe;
    Data::setUser(ObjectModel::empty(kMe));
    BoxStore &store = BoxStore::instance();
    store.init(path);
    registerStoreAdapters(store);
    run(MessageService::instance().init());
    run(ConversationService::instance().init());
    MessageList all;
    all.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) all.push_back(MessageModel::fromJson(messageMap(i)));
    QElapsedTimer t;
    t.start();
    run(MessageService::instance().addAll(std::move(all))); // one transaction
    std::printf("stored in %.0f ms\n", msSince(t));
    MessageList few;
    for (int i = kShortFirst; i < kShortFirst + kShortMessages; ++i)
        few.push_back(MessageModel::fromJson(messageMap(i, kShortChat)));
    run(MessageService::instance().addAll(std::move(few)));
    for (const QString &id : {kChat, kEmptyChat, kShortChat}) {
        Json conversation = twoMemberGroup(kMe, kPeer, id, "Long chat")["Conversations"][ss(id)];
        if (id == kChat) conversation["UpdatedAt"] = kFirstTime + qint64(kMessages) * kStep;
        else conversation["Title"] = id == kEmptyChat ? "Empty" : "Short chat";
        run(ConversationService::instance().save(ConversationModel::fromJson(conversation), false));
    }
    run(store.close());
    Registry::reset();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--seed") == 0) return seedStore(QString::fromLocal8Bit(argv[2]));
    const bool online = argc > 1 && std::strcmp(argv[1], "--online") == 0;
    QTemporaryDir dir;

    testserver::TestServer::trustTestCa();
    testserver::TestServer server;
    if (server.listen() == 0) {
        std::printf("the stand-in server did not start\n");
        return 1;
    }
    Json seed = twoMemberGroup(kMe, kPeer, kChat, "Long chat");
    seed["Conversations"][ss(kEmptyChat)] =
        twoMemberGroup(kMe, kPeer, kEmptyChat, "Empty")["Conversations"][ss(kEmptyChat)];
    seed["Conversations"][ss(kShortChat)] =
        twoMemberGroup(kMe, kPeer, kShortChat, "Short chat")["Conversations"][ss(kShortChat)];
    seed["Conversations"][ss(kChat)]["UpdatedAt"] = kFirstTime + qint64(kMessages) * kStep;
    if (online) {
        Json history = Json::array();
        for (int i = 0; i < kMessages; ++i) history.push_back(messageMap(i));
        seed["Messages"] = {{ss(kChat), std::move(history)}};
    }
    server.state().load(seed);
    Config::restUrl = server.restUrl();
    Config::wsUrl = server.wsUrl();
    // Offline: a loopback port nobody listens on, so every request fails at once.
    if (!online) Config::restUrl = QStringLiteral("https://127.0.0.1:9/");
    Registry::wire();
    Data::authInfo()->token = server.state().issueToken(kMe);
    Data::authInfo()->uid = kMe;
    Data::setUser(ObjectModel::empty(kMe));

    BoxStore &store = BoxStore::instance();
    // The history is written by a child process, so this one starts on a
    // heap that holds none of it, as a real start would.
    std::printf("storing %d messages of one chat (%s)...\n", kMessages, online ? "online" : "offline");
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--seed"), dir.path()}) != 0) {
        std::printf("seeding failed\n");
        return 1;
    }
    store.init(dir.path());
    registerStoreAdapters(store);
    run(MessageService::instance().init());
    run(ConversationService::instance().init());
    run(ObjectService::instance().init());
    const long rssBeforeOpen = residentKb();

    // The app's look: its one style sheet styles every widget of a screen.
    AppTheme::apply(AppTheme::getThemeData(QString()));
    // The chats open in the app's window, the plain lists in one of their own.
    QWidget window, plainWindow;
    showWindow(&window);
    showWindow(&plainWindow);
    PlainList plainList(&plainWindow);
    Plain plain(store.boxPath(QStringLiteral("messages_") + kMe));
    // A chat is made where it is shown, as the app makes it among its pages;
    // open -> its list's first paint (< 0: none).
    const auto open = [&](const QString &id, ChatScreen **made) {
        QElapsedTimer t;
        t.start();
        ChatScreenArgs args;
        args.conversationID = id;
        auto *chat = new ChatScreen(args, &window);
        chat->setGeometry(window.rect());
        chat->show();
        *made = chat;
        PaintCounter painted;
        if (!settleUntil([&] { return chat->messageList() != nullptr; }, 10000)) return -1.0;
        chat->messageList()->viewport()->installEventFilter(&painted);
        const bool ok = settleUntil(
            [&] { return (id == kEmptyChat || chat->messages()->rowCount() > 0) && painted.paints > 0; }, 10000);
        chat->messageList()->viewport()->removeEventFilter(&painted);
        return ok ? msSince(t) : -1.0;
    };
    const auto close = [](ChatScreen *chat) {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        delete chat;
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    };

    // --- before the long chat: a short one (what the first chat of a run
    // loads once), then one without messages (what the screen itself costs) ---
    ChatScreen *other = nullptr;
    const double shortPaint = open(kShortChat, &other);
    close(other);
    const double emptyPaint = open(kEmptyChat, &other);
    close(other);

    // --- the chat screen to its first painted page ---
    QElapsedTimer t;
    t.start();
    ChatScreen *screen = nullptr;
    const double firstPaint = open(kChat, &screen);
    const bool firstOk = firstPaint >= 0;
    if (!screen->messageList()) {
        std::printf("the chat showed no list\n");
        return 1;
    }
    ChatMessageList *list = screen->messageList();
    MessageListModel *model = screen->messages();
    PaintCounter painted;
    list->viewport()->installEventFilter(&painted);
    const int rowsAtPaint = model->rowCount();
    // The controller's first page (and whatever it sets off) settles before scrolling.
    settleUntil([&] { return !screen->spinner()->isVisibleTo(screen); }, 10000);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    const int rowsAtOpen = model->rowCount();
    const double settled = msSince(t);
    const long rssOpen = residentKb();
    // The same first page straight from SQLite, and a plain list painting it.
    double plainFirst = 0, plainFirstPaint = 0;
    {
        QElapsedTimer r;
        r.start();
        const MessageList first = plain.read(0);
        plainFirst = msSince(r);
        plainFirstPaint = plainList.paint(first);
    }

    // --- 20 pages up: the reader reaches the top, the list pages in the
    // older rows; after each, the same rows read and painted the plain way,
    // so both run on the same warmth of caches and heap ---
    std::vector<double> pageTimes, plainTimes, plainPaints;
    bool pagingOk = true;
    for (int p = 0; p < kPages; ++p) {
        const int before = model->rowCount();
        const qint64 oldest = before ? model->message(0)->unixTime : 0;
        const int paintsBefore = painted.paints;
        QElapsedTimer step;
        step.start();
        QScrollBar *bar = list->verticalScrollBar();
        if (bar->value() == bar->minimum()) bar->setValue(bar->minimum() + 1);
        bar->setValue(bar->minimum());
        // The list holds a bounded span: an older page shows as an older first row.
        if (!settleUntil(
                [&] {
                    return model->rowCount() > 0 && model->message(0)->unixTime < oldest
                           && painted.paints > paintsBefore;
                },
                20000)) {
            std::printf("page %d: no older rows came (rows %d)\n", p + 1, model->rowCount());
            pagingOk = false;
            break;
        }
        pageTimes.push_back(msSince(step));
        QElapsedTimer r;
        r.start();
        const MessageList rows = plain.read(oldest);
        plainTimes.push_back(msSince(r));
        plainPaints.push_back(plainList.paint(rows));
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    const long rssAfter = residentKb();

    const bool plainPainted =
        plainFirstPaint >= 0 && std::all_of(plainPaints.begin(), plainPaints.end(), [](double ms) { return ms >= 0; });
    if (!plainPainted) std::printf("the plain list painted nothing: no baseline\n");

    std::printf("\none chat of %d stored messages, chat screen 800x600 offscreen (%s)\n", kMessages,
                online ? "online: history on the stand-in server" : "offline: from the store");
    std::printf("%-44s %9.2f ms%s | SQLite read %7.3f ms + plain list paint %7.2f ms\n", "open -> first painted page",
                firstPaint, firstOk ? "" : " (NO PAINT)", plainFirst, plainFirstPaint);
    std::printf("%-44s %9.2f ms (rows %d at the first paint, %d settled)\n", "open -> controller's first page settled",
                settled, rowsAtPaint, rowsAtOpen);
    std::printf("%-44s %9.2f ms\n", "before it: a short chat -> its first page", shortPaint);
    std::printf("%-44s %9.2f ms (the screen without rows)\n", "then an empty chat -> its list painted", emptyPaint);
    std::printf("budget: first painted page within 3x (data read + one plain paint) = %.2f ms\n",
                3 * (plainFirst + plainFirstPaint));
    double sum = 0, plainSum = 0;
    for (size_t p = 0; p < pageTimes.size(); ++p) {
        const double base = plainTimes[p] + plainPaints[p];
        std::printf("page %2zu up: %8.2f ms | SQLite read %7.3f ms + plain paint %6.2f ms | x%.2f\n", p + 1,
                    pageTimes[p], plainTimes[p], plainPaints[p], pageTimes[p] / base);
        sum += pageTimes[p];
        plainSum += base;
    }
    if (!pageTimes.empty())
        std::printf("%-44s %9.2f ms | plain %7.2f ms | x%.2f\n", "mean page", sum / double(pageTimes.size()),
                    plainSum / double(pageTimes.size()), sum / plainSum);
    std::printf("budget: each step within 2x a plain list painting the same rows\n");
    std::printf("rows held by the list model: %d after open, %d after %zu pages%s\n", rowsAtOpen, model->rowCount(),
                pageTimes.size(), pagingOk ? "" : " (PAGING STOPPED)");
    std::printf("row heights cached by the delegate: %d\n", list->rowDelegate()->cachedHeights());
    std::printf("pages read ahead on the store's worker thread: %zu\n", MessageService::instance().prefetchedPages());
    std::printf("resident: before open %ld MB, first page %ld MB, after %zu pages %ld MB (%+ld MB over the scroll)\n",
                rssBeforeOpen / 1024, rssOpen / 1024, pageTimes.size(), rssAfter / 1024, (rssAfter - rssOpen) / 1024);

    delete screen;
    Registry::reset();
    run(store.close());
    return 0;
}
