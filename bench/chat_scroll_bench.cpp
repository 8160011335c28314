// One chat of 100,000 stored messages beside a short one and 100 small ones,
// opened as the app opens a chat: in an 800x600 window (offscreen) holding
// the navigator with the app's routes and the window's frame, home first,
// then "/chat" routes pushed over it and popped, under the app's style
// sheet. The window keeps one chat screen, so after the first open a chat
// is handed to the kept screen. In one run, medians of 9:
//  - open -> first painted page of the long chat, from home (the screen
//    last showed another chat) and over another chat (the route replaced);
//  - a page up (the view reaching its top asks the model, the model asks
//    the message cache);
// each beside the same rows read straight from SQLite (select and decode)
// and painted once by a plain QListView, read after each step on the same
// warmth of caches and heap. Then 200 opens of the 100 small chats (each
// twice) with the resident memory (VmRSS) after the first and the second
// hundred, the rows the list model holds and the row heights the delegate
// keeps.
//
// By default the server cannot be reached, so everything comes from the
// store. --online puts the long history on the stand-in server: a chat's
// first page then comes from the server too and replaces the stored one.
// --no-memory (last) leaves out the memory round, for profiling the timed opens.
#include "platform/nodiscard_task.h"

#include "bench_util.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "helpers/navigator_history.h"
#include "app_routes.h"
#include "helpers/routes.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_codec.h"
#include "platform/box_store.h"
#include "platform/navigator.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "spawn.h"
#include "test_server.h"
#include "views/screens/chat/chat_screen.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/others/loading_view.h"
#include "views/window_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kMessages = 100000;
constexpr int kRuns = 9;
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
// The small chats of the memory run, each with a few messages.
constexpr int kSmallChats = 100;
constexpr int kSmallMessages = 12;
constexpr int kSmallFirst = 20000000;

QString smallChat(int i)
{
    return QStringLiteral("c4000000-0000-4000-8000-%1").arg(100000000000LL + i, 12, 10, QLatin1Char('0'));
}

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

QStringList bodiesOf(const MessageList &rows)
{
    QStringList bodies;
    for (const auto &m : rows) bodies << m->body;
    return bodies;
}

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
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    MessageList all;
    all.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) all.push_back(MessageModel::fromJson(messageMap(i)));
    QElapsedTimer t;
    t.start();
    run(Registry::instance().messages().addAll(std::move(all))); // one transaction
    std::printf("stored in %.0f ms\n", msSince(t));
    MessageList few;
    for (int i = kShortFirst; i < kShortFirst + kShortMessages; ++i)
        few.push_back(MessageModel::fromJson(messageMap(i, kShortChat)));
    run(Registry::instance().messages().addAll(std::move(few)));
    MessageList small;
    for (int c = 0; c < kSmallChats; ++c)
        for (int i = 0; i < kSmallMessages; ++i)
            small.push_back(MessageModel::fromJson(messageMap(kSmallFirst + c * kSmallMessages + i, smallChat(c))));
    run(Registry::instance().messages().addAll(std::move(small)));
    QStringList ids{kChat, kEmptyChat, kShortChat};
    for (int c = 0; c < kSmallChats; ++c) ids << smallChat(c);
    for (const QString &id : ids) {
        Json conversation = twoMemberGroup(kMe, kPeer, id, "Long chat")["Conversations"][ss(id)];
        if (id == kChat)
            conversation["UpdatedAt"] = kFirstTime + qint64(kMessages) * kStep;
        else
            conversation["Title"] = id == kEmptyChat ? "Empty" : id == kShortChat ? "Short chat" : "Small chat";
        run(Registry::instance().conversations().save(ConversationModel::fromJson(conversation), false));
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
    // Without the 200 opens of the memory round, for a profile of the timed opens alone.
    const bool memoryRound = !(argc > 1 && std::strcmp(argv[argc - 1], "--no-memory") == 0);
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
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    run(Registry::instance().objects().init());
    const long rssBeforeOpen = residentKb();

    // The app's look: its one style sheet styles every widget of a screen.
    AppTheme::apply(AppTheme::getThemeData(QString()));
    // The chats open in the app's window, the plain lists in one of their own.
    QWidget window, plainWindow;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(&window);
    column->addWidget(navigator);
    navigator->setRouteFactory(AppRoutes::onGenerateRoute);
    navigator->addObserver(&NavigatorHistory::instance());
    WindowFrame::install(navigator);
    // Not the process's navigator: offline every request fails, and the
    // toasts that say so would be drawn over the rows being measured.
    showWindow(&window);
    showWindow(&plainWindow);
    PlainTextList plainList(&plainWindow);
    Plain plain(store.boxPath(QStringLiteral("messages_") + kMe));
    spawn(navigator, navigator->pushNamed(QStringLiteral("/home")));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    ChatScreen *screen = nullptr;
    // Pushes (or puts in place of the top route) the chat route of `id` as
    // the app does -> its list's first paint of that chat's rows (< 0: none).
    const auto open = [&](const QString &id, bool replace) {
        QElapsedTimer t;
        t.start();
        ChatScreenArgs args;
        args.conversationID = id;
        PaintCounter painted;
        // The kept screen, after the first chat: its list's paints count from the push on.
        screen = qobject_cast<ChatScreen *>(navigator->keptPage(QString::fromLatin1(Routes::kChatRoute)));
        if (screen && screen->messageList()) screen->messageList()->viewport()->installEventFilter(&painted);
        spawn(navigator, Routes::open(navigator, Routes::chatRoute(args), replace));
        screen = qobject_cast<ChatScreen *>(navigator->currentPage());
        if (!screen) return -1.0;
        if (!settleUntil([&] { return screen->messageList() != nullptr; }, 10000)) return -1.0;
        screen->messageList()->viewport()->installEventFilter(&painted);
        const auto shown = [&] {
            const MessageListModel *model = screen->messages();
            return model->conversationId() == id && (id == kEmptyChat || model->rowCount() > 0);
        };
        // Timed to the end of the frame that shows them, not to where the
        // loop that painted it next looks.
        FrameDone frame(screen->messageList()->viewport(), t, shown);
        const bool ok = settleUntil([&] { return shown() && painted.paints > 0; }, 10000);
        screen->messageList()->viewport()->removeEventFilter(&painted);
        if (!ok) return -1.0;
        return frame.doneMs() >= 0 ? frame.doneMs() : msSince(t);
    };
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    };
    const auto back = [&] {
        settle();
        navigator->pop();
        settle();
    };
    // The same first page straight from SQLite, and a plain list painting it.
    const auto plainFirstPage = [&] {
        QElapsedTimer r;
        r.start();
        const MessageList first = plain.read(0);
        const double read = msSince(r);
        const double paint = plainList.paint(bodiesOf(first));
        return paint < 0 ? -1.0 : read + paint;
    };

    // --- the first chat of the window makes the kept screen ---
    const double firstEver = open(kShortChat, false);
    back();
    const double emptyPaint = open(kEmptyChat, false);
    back();

    // --- the long chat from home, after another chat was shown ---
    std::vector<double> fromHome, overChat, plainOpen;
    bool openOk = firstEver >= 0 && emptyPaint >= 0;
    for (int run = 0; run < kRuns; ++run) {
        open(kShortChat, false);
        back();
        const double ms = open(kChat, false);
        openOk = openOk && ms >= 0;
        fromHome.push_back(ms);
        back();
        plainOpen.push_back(plainFirstPage());
    }
    // --- the long chat over another chat: the route is replaced ---
    for (int run = 0; run < kRuns; ++run) {
        open(kShortChat, false);
        settle();
        const double ms = open(kChat, true);
        openOk = openOk && ms >= 0;
        overChat.push_back(ms);
        back();
        plainOpen.push_back(plainFirstPage());
    }

    // --- pages up in the long chat: the reader reaches the top, the list
    // pages in the older rows; after each, the same rows read and painted
    // the plain way ---
    open(kChat, false);
    settleUntil([&] { return !screen->spinner()->isVisibleTo(screen); }, 10000);
    settle();
    ChatMessageList *list = screen->messageList();
    MessageListModel *model = screen->messages();
    PaintCounter painted;
    list->viewport()->installEventFilter(&painted);
    const int rowsAtOpen = model->rowCount();
    std::vector<double> pageTimes, plainPages;
    bool pagingOk = true;
    for (int p = 0; p < kRuns; ++p) {
        const qint64 oldest = model->rowCount() ? model->message(0)->unixTime : 0;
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
        const double read = msSince(r);
        const double paint = plainList.paint(bodiesOf(rows));
        plainPages.push_back(paint < 0 ? -1.0 : read + paint);
    }
    list->viewport()->removeEventFilter(&painted);
    const int rowsAfterPaging = model->rowCount();
    const int heightsKept = list->rowDelegate()->cachedHeights();
    back();

    // --- memory: 200 opens of 100 different chats, from home ---
    long rssAfter100 = 0;
    bool memoryOk = true;
    for (int i = 0; memoryRound && i < 2 * kSmallChats; ++i) {
        memoryOk = open(smallChat(i % kSmallChats), false) >= 0 && memoryOk;
        back();
        if (i + 1 == kSmallChats) rssAfter100 = residentKb();
    }
    settle();
    const long rssAfter200 = residentKb();

    const bool plainPainted = std::all_of(plainOpen.begin(), plainOpen.end(), [](double ms) { return ms >= 0; })
                              && std::all_of(plainPages.begin(), plainPages.end(), [](double ms) { return ms >= 0; });
    if (!plainPainted) std::printf("the plain list painted nothing: no baseline\n");

    std::printf("\none chat of %d stored messages, chat screen 800x600 offscreen in the window's frame (%s)\n",
                kMessages, online ? "online: history on the stand-in server" : "offline: from the store");
    std::printf("medians of %d runs\n", kRuns);
    const double plainOpenMedian = medianOf(plainOpen);
    const double fromHomeMedian = medianOf(fromHome), overChatMedian = medianOf(overChat);
    std::printf("%-46s %8.2f ms%s\n", "first chat of the window (makes the screen)", firstEver,
                firstEver >= 0 ? "" : " (NO PAINT)");
    std::printf("%-46s %8.2f ms (the kept screen without rows)\n", "then an empty chat -> its list painted",
                emptyPaint);
    std::printf("%-46s %8.2f ms | x%.2f%s\n", "open from home -> first painted page", fromHomeMedian,
                fromHomeMedian / plainOpenMedian, openOk ? "" : " (NO PAINT)");
    std::printf("%-46s %8.2f ms | x%.2f\n", "open over another chat -> first painted page", overChatMedian,
                overChatMedian / plainOpenMedian);
    std::printf("%-46s %8.2f ms (SQLite read + plain list paint, the same rows)\n", "plain first page",
                plainOpenMedian);
    std::printf("budget: an open within 3x the plain first page = %.2f ms\n", 3 * plainOpenMedian);
    for (size_t p = 0; p < pageTimes.size(); ++p)
        std::printf("page %2zu up: %8.2f ms | plain read + paint %6.2f ms | x%.2f\n", p + 1, pageTimes[p],
                    plainPages[p], pageTimes[p] / plainPages[p]);
    const double pageMedian = medianOf(pageTimes), plainPageMedian = medianOf(plainPages);
    std::printf("%-46s %8.2f ms | plain %6.2f ms | x%.2f%s\n", "page up", pageMedian, plainPageMedian,
                pageMedian / plainPageMedian, pagingOk ? "" : " (PAGING STOPPED)");
    std::printf("budget: a page up within 2x the plain read and paint = %.2f ms\n", 2 * plainPageMedian);
    std::printf("rows held by the list model: %d after open, %d after %zu pages\n", rowsAtOpen, rowsAfterPaging,
                pageTimes.size());
    std::printf("row heights cached by the delegate: %d\n", heightsKept);
    std::printf("pages read ahead on the store's worker thread: %zu\n",
                Registry::instance().messages().prefetchedPages());
    std::printf("chat screens made: %d\n", int(window.findChildren<ChatScreen *>().size()));
    std::printf("resident: before the first open %ld MB, after %d opens of %d chats %ld MB, after %d %ld MB "
                "(%+ld kB over the second %d)%s\n",
                rssBeforeOpen / 1024, kSmallChats, kSmallChats, rssAfter100 / 1024, 2 * kSmallChats, rssAfter200 / 1024,
                rssAfter200 - rssAfter100, kSmallChats, memoryOk ? "" : " (AN OPEN FAILED)");

    navigator->removeObserver(&NavigatorHistory::instance());
    Registry::reset();
    run(store.close());
    return 0;
}
