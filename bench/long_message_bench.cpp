// Two chats whose newest message has a long Body: 10 MB (over the largest
// the client takes) and exactly limits::kMessageTextMaxBytes (the largest
// taken), each over 200 short messages on the stand-in server. They come in
// the ways a message does: the newest page over REST, the same page from the
// store, and WebSocket frames (a Body over the limit as long as the frame
// cap lets it be, and one at the limit escaped at its longest).
// Then, offscreen at 800x600: the chat list (both chats among 1,000, after
// a first list not shown) opened and scrolled beside a plain QListView of the
// same rows' texts and beside the same list without the long ones, and each
// chat opened to its first painted page and scrolled up beside a plain
// QListView of the same rows' texts (a long Body as far as its row shows it),
// then "Show more" tapped on the long row.
//
// A probe timer on the UI thread measures the longest time the thread was
// held at once (between two of its turns): printed per step and over the
// run, against 50 ms. The plain lists' own work is left out of it, and the
// stand-in server runs on a thread of its own.
#include "platform/nodiscard_task.h"

#include "bench_util.h"
#include "memory_pager.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/input_limits.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "test_server.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/screens/chat/chat_screen.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/row_painting.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/loading_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kHistory = 200;
constexpr int kChats = 1000;
constexpr int kListSteps = 100;
constexpr int kChatSteps = 40;
constexpr int kMoreTaps = 5;
constexpr double kHoldBudgetMs = 50;
constexpr qint64 kFirstTime = 1735000000000LL;
constexpr qint64 kStep = 60 * 1000;
const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kPeer = QStringLiteral("a1000000-0000-4000-8000-000000000002");
// The 10 MB one, the one at the limit.
const QString kLongChat = QStringLiteral("c3000000-0000-4000-8000-00000000000a");
const QString kLimitChat = QStringLiteral("c3000000-0000-4000-8000-00000000000b");

std::string ten(const char *prefix, int i) { return std::string(prefix) + std::to_string(100000000000LL + i); }

// Words that wrap, `bytes` long.
std::string words(size_t bytes)
{
    static const std::string unit = "a long message goes on and on, line after line, ";
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out += unit;
    out.resize(bytes);
    return out;
}

Json messageMap(const QString &chat, int i, const std::string &body)
{
    const int salt = chat == kLongChat ? 0 : 500000;
    Json m = Json::object();
    m["MessageID"] = ten("6d5e4c3b-2a19-4000-8000-", salt + i);
    m["UUID"] = ten("9f8e7d6c-5b4a-1000-8000-", salt + i);
    m["ConversationID"] = ss(chat);
    m["SenderID"] = ss(i % 3 ? kPeer : kMe);
    m["Type"] = "Chat";
    m["Event"] = "Info";
    m["Status"] = "Sent";
    m["TypeID"] = "";
    m["Body"] = body;
    m["UnixTime"] = kFirstTime + qint64(i) * kStep;
    m["UpdatedAt"] = kFirstTime + qint64(i) * kStep;
    return m;
}

Json history(const QString &chat, size_t newestBytes)
{
    Json list = Json::array();
    for (int i = 0; i < kHistory; ++i)
        list.push_back(messageMap(chat, i, "Message " + std::to_string(i) + " of the chat"));
    list.push_back(messageMap(chat, kHistory, words(newestBytes)));
    return list;
}

// The longest time the UI thread went without a turn of its event loop.
class HoldProbe : public QObject {
public:
    HoldProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    // The longest hold since the last take, in ms; then starts over.
    double take()
    {
        tick();
        const double worst = m_worst;
        m_worst = 0;
        return worst;
    }
    // A hold of a step measured, for the run's largest.
    double step(double held)
    {
        m_overall = std::max(m_overall, held);
        return held;
    }
    // Leaves out what runs until resume() (the plain lists' work).
    void pause()
    {
        take();
        m_paused = true;
    }
    void resume()
    {
        m_paused = false;
        m_last = m_clock.nsecsElapsed();
    }
    double overall() const { return m_overall; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (!m_paused) m_worst = std::max(m_worst, double(now - m_last) / 1e6);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
    double m_overall = 0;
    bool m_paused = false;
};

void settle(int turns = 20)
{
    for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

HoldProbe *g_probe = nullptr;

void printHold(const char *what, double ms)
{
    if (g_probe) g_probe->step(ms);
    std::printf("%-52s held the UI thread at most %7.2f ms%s\n", what, ms, ms < kHoldBudgetMs ? "" : "  OVER 50 ms");
}

// Scrolls `area` by `steps` steps of `step` pixels (negative: up), each
// repainted; the time of each.
Stats scroll(QAbstractScrollArea *area, int steps, int step)
{
    QScrollBar *bar = area->verticalScrollBar();
    return timeEach(steps, [&](int) {
        bar->setValue(std::clamp(bar->value() + step, bar->minimum(), bar->maximum()));
        area->viewport()->repaint();
        QCoreApplication::processEvents();
    });
}

// A plain list on screen, word-wrapping `rows`.
struct PlainList {
    explicit PlainList(const QStringList &rows)
        : model(rows)
    {
        view.setModel(&model);
        view.setWordWrap(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(800, 600);
        view.show();
        settle();
    }
    QStringListModel model;
    QListView view;
};

class ChatRows : public ObjectListModel {
public:
    using ObjectListModel::ObjectListModel;

protected:
    QVariant rowData(const ObjectModel &o, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(o.name) : QVariant();
    }
};

Json conversationMap(const QString &id, const QString &title, const Json &last)
{
    Json c = twoMemberGroup(kMe, kPeer, id, "")["Conversations"][ss(id)];
    c["Title"] = ss(title);
    c["LastMessage"] = last;
    c["UpdatedAt"] = json::readInt(last, "UnixTime");
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const size_t limitBytes = size_t(limits::kMessageTextMaxBytes);
    const size_t tenMb = 10 * 1000 * 1000;

    testserver::TestServer::trustTestCa();
    // The server on its own thread: what it does is not the client's.
    QThread serverThread;
    serverThread.start();
    QObject serverSide;
    serverSide.moveToThread(&serverThread);
    const auto onServer = [&](auto fn) { QMetaObject::invokeMethod(&serverSide, fn, Qt::BlockingQueuedConnection); };
    std::unique_ptr<testserver::TestServer> server;
    bool listening = false;
    onServer([&] {
        server = std::make_unique<testserver::TestServer>();
        listening = server->listen() != 0;
    });
    if (!listening) {
        std::printf("the stand-in server did not start\n");
        return 1;
    }
    Json seed = twoMemberGroup(kMe, kPeer, kLongChat, "Ten megabytes");
    seed["Conversations"][ss(kLimitChat)] =
        twoMemberGroup(kMe, kPeer, kLimitChat, "At the limit")["Conversations"][ss(kLimitChat)];
    seed["Messages"] = {{ss(kLongChat), history(kLongChat, tenMb)}, {ss(kLimitChat), history(kLimitChat, limitBytes)}};
    QString token;
    onServer([&] {
        server->state().load(seed);
        token = server->state().issueToken(kMe);
    });
    Config::restUrl = server->restUrl();
    Config::wsUrl = server->wsUrl();
    Registry::wire();
    Data::authInfo()->token = token;
    Data::authInfo()->uid = kMe;
    Data::setUser(ObjectModel::empty(kMe));
    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    run(Registry::instance().objects().init());
    AppTheme::apply(AppTheme::getThemeData(QString()));

    std::printf("newest Bodies: %zu bytes (over the %lld taken) and %zu (the largest taken)\n\n", tenMb,
                limits::kMessageTextMaxBytes, limitBytes);
    HoldProbe probe;
    g_probe = &probe;

    // --- in over REST, then from the store ---
    for (const QString &chat : {kLongChat, kLimitChat}) {
        const char *name = chat == kLongChat ? "10 MB" : "at the limit";
        QElapsedTimer t;
        t.start();
        const MessageList page = run(Registry::instance().messages().loadPage(chat));
        const double ms = msSince(t);
        const MessageModelPtr newest = page.empty() ? nullptr : page.front();
        std::printf("REST page, newest %-12s %8.2f ms: %zu rows, newest %s, Body %lld characters\n", name, ms,
                    page.size(), newest && newest->tooLong ? "too long" : "taken",
                    newest ? qint64(newest->body.size()) : -1LL);
        printHold("  the page coming in", probe.take());
    }
    run(store.close());
    Registry::instance().renew<MessageService>();
    run(Registry::instance().messages().init());
    probe.take();
    for (const QString &chat : {kLongChat, kLimitChat}) {
        QElapsedTimer t;
        t.start();
        const MessageList page = run(Registry::instance().messages().loadPage(chat));
        std::printf("stored page of the %-12s %8.2f ms: %zu rows\n", chat == kLongChat ? "10 MB" : "at the limit",
                    msSince(t), page.size());
        printHold("  read back from the store", probe.take());
    }

    // --- frames: a Body over the limit as long as a frame may be, and one at
    // the limit of control characters (six bytes each on the wire) ---
    Registry::instance().channel().connect(false);
    if (!settleUntil([] { return Registry::instance().channel().isConnected(); }, 20000)) {
        std::printf("the channel did not connect\n");
        return 1;
    }
    probe.take();
    const size_t frameCap = size_t(limits::kWsMaxIncomingMessageBytes);
    for (const auto &[chat, body] :
         {std::pair{kLongChat, words(frameCap - 4096)}, std::pair{kLimitChat, std::string(limitBytes, '\x01')}}) {
        // Older than the newest: the chats open on their long Bodies.
        const Json frame = messageMap(chat, -1, body);
        const QString id = qs(frame["MessageID"].get<std::string>());
        const std::string dumped = frame.dump();
        const QString text = QString::fromStdString(dumped);
        probe.take();
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(&serverSide, [&server, text] { server->wsSendToAll(text); });
        const bool in = settleUntil([&] { return Registry::instance().messages().get(id) != nullptr; }, 30000);
        const MessageModelPtr m = Registry::instance().messages().get(id);
        std::printf("frame of %8zu bytes, Body %7zu, %s in %8.2f ms, %s\n", dumped.size(), body.size(),
                    in ? "stored" : "NOT STORED", msSince(t), m && m->tooLong ? "too long" : "taken");
        printHold("  the frame coming in (decode, store, bus)", probe.take());
    }
    Registry::instance().channel().close();
    settle();
    probe.take();

    // --- the chat list: the two chats first among 1,000, then the same list
    // with short last messages in their place ---
    ObjectListTileOptions options;
    options.showTime = true;
    options.showUnread = true;
    const auto chatList = [&](bool withLong, const char *label) {
        std::vector<ObjectModelPtr> chats;
        QStringList plainRows;
        for (int i = 0; i < kChats; ++i) {
            const bool isLong = withLong && i < 2;
            const QString id = isLong ? (i == 0 ? kLongChat : kLimitChat)
                                      : QStringLiteral("c4000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            const Json last = isLong ? seed["Messages"][ss(id)].back()
                                     : messageMap(id, i, "See you at noon, by the old bridge " + std::to_string(i));
            const QString title = QStringLiteral("Chat %1").arg(i);
            run(Registry::instance().conversations().save(ConversationModel::fromJson(conversationMap(id, title, last)),
                                                          false));
            auto o = ObjectModel::empty(id);
            o->objectTypeID = ObjectTypes::Group;
            o->name = title;
            chats.push_back(o);
            const ConversationModelPtr c = Registry::instance().conversations().getById(id);
            plainRows << title + QLatin1Char('\n') + ObjectRow::plan(*o, c.get(), options, {}).subtitle;
        }
        probe.take();
        QElapsedTimer t;
        t.start();
        ChatRows chatModel(std::make_unique<MemoryPager>(chats), 200);
        ListViewObject list(&chatModel, options);
        list.resize(800, 600);
        list.show();
        settle();
        const double open = msSince(t);
        const double openHold = probe.take();
        while (chatModel.canFetchMore({})) {
            chatModel.fetchMore({});
            settle(5);
        }
        settle();
        probe.take();
        QScrollBar *bar = list.view()->verticalScrollBar();
        bar->setValue(0);
        settle();
        const Stats scrolled = scroll(list.view(), kListSteps, std::max(1, bar->maximum() / kListSteps));
        const double scrollHold = probe.take();
        probe.pause();
        Stats plainScroll;
        {
            PlainList plain(plainRows);
            plainScroll =
                scroll(&plain.view, kListSteps, std::max(1, plain.view.verticalScrollBar()->maximum() / kListSteps));
        }
        probe.resume();
        list.hide();
        settle();
        probe.take();
        if (!label) return; // the warm-up
        std::printf("\nchat list, %d chats, 800x600: %s\n", kChats, label);
        std::printf("  open -> first page painted          %8.2f ms\n", open);
        printHold("  opening", openHold);
        std::printf("  scroll step (median)                %8.3f ms  plain QListView %8.3f ms  x%.2f\n",
                    scrolled.median, plainScroll.median, scrolled.median / std::max(1e-6, plainScroll.median));
        printHold("  scrolling", scrollHold);
    };
    // What the first list of a run loads once (fonts, icons, style) is loaded by a first one, not shown.
    chatList(false, nullptr);
    chatList(true, "the two long ones first");
    chatList(false, "short last messages only (for comparison)");

    // --- each chat: opened, scrolled up, "Show more" on the long row ---
    QWidget window;
    window.resize(800, 600);
    window.show();
    settle();
    probe.take();
    for (const QString &chat : {kLongChat, kLimitChat}) {
        const char *name = chat == kLongChat ? "10 MB (too long)" : "at the limit";
        QElapsedTimer open;
        open.start();
        ChatScreenArgs args;
        args.conversationID = chat;
        auto *screen = new ChatScreen(args, &window);
        screen->setGeometry(window.rect());
        screen->show();
        PaintCounter painted;
        settleUntil([&] { return screen->messageList() != nullptr; }, 10000);
        ChatMessageList *rows = screen->messageList();
        if (!rows) {
            std::printf("the chat showed no list\n");
            return 1;
        }
        rows->viewport()->installEventFilter(&painted);
        const bool ok = settleUntil([&] { return screen->messages()->rowCount() > 0 && painted.paints > 0; }, 20000);
        const double firstPaint = msSince(open);
        settleUntil([&] { return !screen->spinner()->isVisibleTo(screen); }, 20000);
        settle();
        const double openHold = probe.take();

        // The rows as shown, in a plain list: a long Body as far as its row shows it.
        MessageListModel *model = screen->messages();
        QStringList shown;
        for (int r = 0; r < model->rowCount(); ++r) {
            const MessageModelPtr m = model->message(r);
            shown << (m->tooLong ? QStringLiteral("This message is too long to show.")
                                 : m->body.left(PlainBody::kPieceChars));
        }
        probe.pause();
        double plainPaint = 0;
        Stats plainScroll;
        {
            QElapsedTimer p;
            p.start();
            PlainList plain(shown);
            plain.view.scrollToBottom();
            plain.view.viewport()->repaint();
            plainPaint = msSince(p);
            plainScroll = scroll(&plain.view, kChatSteps, -plain.view.viewport()->height() / 2);
        }
        probe.resume();

        rows->scrollToBottom();
        settle();
        probe.take();
        const Stats chatScroll = scroll(rows, kChatSteps, -rows->viewport()->height() / 2);
        settle();
        const double scrollHold = probe.take();

        // "Show more" on the newest row, as often as kMoreTaps.
        std::vector<double> taps;
        const QModelIndex newest = model->index(model->rowCount() - 1);
        for (int i = 0; i < kMoreTaps; ++i) {
            rows->scrollTo(newest, QAbstractItemView::PositionAtBottom);
            settle(5);
            probe.take();
            QStyleOptionViewItem option;
            option.rect = rows->visualRect(newest);
            option.widget = rows;
            const QRect more = rows->rowDelegate()->moreRect(option, newest);
            if (more.isNull()) break;
            QElapsedTimer tap;
            tap.start();
            rows->rowDelegate()->showMore(model->data(newest, MessageListModel::IdentityRole).toString());
            rows->doItemsLayout();
            rows->viewport()->repaint();
            taps.push_back(msSince(tap));
        }
        const double tapHold = probe.take();

        std::printf("\nchat whose newest Body is %s, 800x600, %d rows\n", name, model->rowCount());
        std::printf("  open -> first painted page          %8.2f ms%s | plain list paint %7.2f ms\n", firstPaint,
                    ok ? "" : " (NO PAINT)", plainPaint);
        printHold("  opening (REST page, store, layout, paint)", openHold);
        std::printf("  scroll step up (median)             %8.3f ms  plain QListView %8.3f ms  x%.2f\n",
                    chatScroll.median, plainScroll.median, chatScroll.median / std::max(1e-6, plainScroll.median));
        printHold("  scrolling", scrollHold);
        if (taps.empty()) {
            std::printf("  no \"Show more\" on the newest row\n");
        } else {
            std::printf("  \"Show more\" taps:");
            for (const double ms : taps) std::printf(" %.2f", ms);
            std::printf(" ms\n");
            printHold("  \"Show more\"", tapHold);
        }
        delete screen;
        settle();
        probe.take();
    }

    std::printf("\nbudgets: scroll steps within 2x the plain list; the UI thread held under %.0f ms at once\n",
                kHoldBudgetMs);
    printHold("over the whole run", probe.overall());
    Registry::reset();
    run(store.close());
    onServer([&] { server.reset(); });
    serverThread.quit();
    serverThread.wait();
    return 0;
}
