// One chat of 10,000 stored messages of the kinds the chat list paints
// itself or hosts a widget for (activity notifications of all twelve kinds,
// places, traces, calendars), opened in the real chat screen (800x600,
// offscreen, in the window's frame, under the app's style sheet) and
// scrolled up a page at a time from the newest rows to the oldest. Each
// step (older pages coming in from the store on the way) is timed to the
// list's next paint and set beside a plain QListView painting the bodies of
// the same rows; the budget is 2x. Also: the most hosted widgets alive at
// once, the widgets made, and the resident memory over the scroll.
//
// The server cannot be reached (everything comes from the store), nor by
// default the map tiles; --tiles serves them from the stand-in server on
// loopback, in this process. --questions scrolls a chat of questions and
// forms instead, every row hosted.
#include "platform/nodiscard_task.h"

#include "app_routes.h"
#include "bench_util.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "helpers/file_cache_manager.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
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
#include "views/widgets/message/hosted_rows.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/others/loading_view.h"
#include "views/window_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kKindsMessages = 10000;
constexpr int kKindsSteps = 400; // pages scrolled (or fewer, at the top)
constexpr qint64 kKindsFirstTime = 1735000000000LL;
constexpr qint64 kKindsStep = 7 * 60 * 1000;
const QString kKindsMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kKindsPeer = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kKindsChat = QStringLiteral("c3000000-0000-4000-8000-000000000011");
const QString kKindsShortChat = QStringLiteral("c3000000-0000-4000-8000-000000000012");

const char *const kKindsNotifications[] = {
    "770e7691-ed24-4e69-b404-7becf2d9a63f", "20d91d2c-f139-4a6b-8491-d78366325ea6",
    "a6436289-b438-4a31-8942-097d4ab7f196", "bbd7228c-0dc9-4e87-b624-c0132d93a5e6",
    "4d2c743d-2ea7-4452-8ba7-4ad229156999", "029ced97-11f9-4bfd-958f-b8dc9d5d2257",
    "db83f50c-5df7-46cb-8f4a-18dae518292c", "1fbe5579-60c0-4b4f-8c59-cea3b4b07028",
    "1ecd8cdc-5a8c-43a9-a1df-aa611437d528", "06cbfa66-c7f6-4a61-bd8f-1114cb2fa220",
    "82e28801-8983-47c0-b42e-40aa1b0ae703", "004bdc41-9bff-4312-8801-da48ab1b13d6",
};
const char *const kKindsPlace = "4bdd5f50-dc68-11ea-9fce-5302a705e738";
const char *const kKindsTrace = "c8f44168-0765-4171-9aee-ca711b3ca62c";
const char *const kKindsCalendar = "2dd36694-2455-4023-8fbc-c293f2bba86c";

// --painted: notifications only, every row painted by the delegate (the
// same chat without hosted rows, for comparison).
bool kindsPaintedOnly = false;
// --questions: questions asking to choose or pick, and forms, every row hosted.
bool kindsQuestions = false;
const char *const kKindsQuestionKinds[] = {
    "4db40f80-4c25-454b-bdb4-330a05285d71", // single choice
    "7be4d759-fdfd-422b-bc18-582f5bee902d", // multiple choice
    "7d0f06c4-4785-4083-80db-2afbc64e6218", // dropdown
    "242b5a3b-c1af-4663-bd97-e296e3db4d2f", // date
    "ff3d28fa-fed1-435e-b890-8a78dd068859", // files
    "457d1d4f-c982-4caf-bcc4-4b435860efa3", // form
};

// The form fields of a form message: a text box and a choice.
Json kindsFormItems(int i)
{
    auto item = [](const char *type, Json config, bool required) {
        return Json{{"FormTypeID", type},   {"FormTypeConfig", std::move(config)},
                    {"FormValue", nullptr}, {"FormRequired", required},
                    {"Reference", ""},      {"Actions", nullptr},
                    {"AutoSubmit", false}};
    };
    return Json::array(
        {item("b7ecf187-e387-4b7b-9809-6eb7c7c964e2", {{"Title", "Your name " + std::to_string(i)}}, true),
         item("4db40f80-4c25-454b-bdb4-330a05285d71",
              {{"Title", "Plot size"},
               {"Options", Json::array({{{"Text", "Small"}, {"Value", "s"}, {"Actions", nullptr}},
                                        {{"Text", "Large"}, {"Value", "l"}, {"Actions", nullptr}}})}},
              false)});
}

std::string kindsId(const char *prefix, int i) { return std::string(prefix) + std::to_string(100000000000LL + i); }

// Message `i`: by turns a notification, a place, a notification, a trace,
// a notification, a calendar.
Json kindsMessage(int i, const QString &chat = kKindsChat)
{
    Json m = Json::object();
    m["MessageID"] = kindsId("6d5e4c3b-2a19-4000-8000-", i);
    m["UUID"] = kindsId("9f8e7d6c-5b4a-1000-8000-", i);
    m["ConversationID"] = ss(chat);
    m["SenderID"] = ss(i % 3 ? kKindsPeer : kKindsMe);
    m["Type"] = "Chat";
    m["Event"] = "Info";
    m["Status"] = "Sent";
    m["UnixTime"] = kKindsFirstTime + qint64(i) * kKindsStep;
    m["UpdatedAt"] = kKindsFirstTime + qint64(i) * kKindsStep;
    const double lat = 47.3 + (i % 50) * 0.01, lng = 8.5 + (i % 40) * 0.01;
    if (kindsQuestions) {
        const char *kind = kKindsQuestionKinds[i % std::size(kKindsQuestionKinds)];
        m["TypeID"] = kind;
        m["Body"] = "Question " + std::to_string(i);
        m["Options"] = {"North", {{"Text", "South"}, {"Value", "s"}}, "East"};
        m["Data"] = {{"Step", i}};
        if (i % std::size(kKindsQuestionKinds) == 5) {
            m["Body"] = "Form";
            m["FormItems"] = kindsFormItems(i);
            m["Reference"] = "bench-form";
        }
        return m;
    }
    switch (kindsPaintedOnly ? 0 : i % 6) {
    case 1:
        m["TypeID"] = kKindsPlace;
        m["Body"] = "Meet here, place " + std::to_string(i);
        m["Location"] = {{"Latitude", lat}, {"Longitude", lng}};
        break;
    case 3:
        m["TypeID"] = kKindsTrace;
        m["Body"] = "On my way " + std::to_string(i);
        m["Locations"] =
            Json::array({{{"Latitude", lat}, {"Longitude", lng}, {"Timestamp", m["UnixTime"]}},
                         {{"Latitude", lat + 0.01}, {"Longitude", lng + 0.01}, {"Timestamp", m["UnixTime"]}}});
        break;
    case 5:
        m["TypeID"] = kKindsCalendar;
        m["Body"] = "The month's plan " + std::to_string(i);
        break;
    default:
        m["TypeID"] = kKindsNotifications[(i / 2) % std::size(kKindsNotifications)];
        m["Body"] = "Peer did something to an object, notice " + std::to_string(i);
        m["UserID"] = ss(kKindsPeer);
        m["ObjectID"] = kindsId("0b1ec700-0000-4000-8000-", i % 97);
        m["ObjectOwnerID"] = ss(kKindsMe);
        m["AclItem"] = {{"ObjectOwnerID", ss(kKindsMe)},
                        {"AccessorID", ss(kKindsPeer)},
                        {"ObjectID", m["ObjectID"]},
                        {"ObjectTypeID", "t"}};
        break;
    }
    return m;
}

int seedKindsStore(const QString &path)
{
    Registry::wire();
    Data::authInfo()->uid = kKindsMe;
    Data::setUser(ObjectModel::empty(kKindsMe));
    BoxStore &store = BoxStore::instance();
    store.init(path);
    registerStoreAdapters(store);
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    MessageList all;
    for (int i = 0; i < kKindsMessages; ++i) all.push_back(MessageModel::fromJson(kindsMessage(i)));
    run(Registry::instance().messages().addAll(std::move(all)));
    MessageList few;
    for (int i = 0; i < 12; ++i) few.push_back(MessageModel::fromJson(kindsMessage(50000 + i, kKindsShortChat)));
    run(Registry::instance().messages().addAll(std::move(few)));
    // The people and objects the notices name, as an earlier session cached them.
    run(Registry::instance().objects().init());
    Json peer = {{"ObjectID", ss(kKindsPeer)},
                 {"ObjectTypeID", "d3dcc4c3-45e9-4160-bed4-a36be214471d"},
                 {"ObjectOwnerID", ss(kKindsPeer)},
                 {"Name", "Peer"}};
    run(Registry::instance().objects().save(ObjectModel::fromJson(peer)));
    for (int i = 0; i < 97; ++i) {
        Json object = {{"ObjectID", kindsId("0b1ec700-0000-4000-8000-", i)},
                       {"ObjectTypeID", "24c0c6ac-101b-460c-b34d-3de1163f2058"},
                       {"ObjectOwnerID", ss(kKindsMe)},
                       {"Name", "Object " + std::to_string(i)}};
        run(Registry::instance().objects().save(ObjectModel::fromJson(object)));
    }
    for (const QString &id : {kKindsChat, kKindsShortChat}) {
        Json conversation = twoMemberGroup(kKindsMe, kKindsPeer, id, "Kinds")["Conversations"][ss(id)];
        conversation["UpdatedAt"] = kKindsFirstTime + qint64(kKindsMessages) * kKindsStep;
        run(Registry::instance().conversations().save(ConversationModel::fromJson(conversation), false));
    }
    run(store.close());
    Registry::reset();
    return 0;
}

double kindsQuantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        kindsPaintedOnly = kindsPaintedOnly || std::strcmp(argv[i], "--painted") == 0;
        kindsQuestions = kindsQuestions || std::strcmp(argv[i], "--questions") == 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--seed") == 0) return seedKindsStore(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;

    testserver::TestServer::trustTestCa();
    testserver::TestServer server;
    if (server.listen() == 0) {
        std::printf("the stand-in server did not start\n");
        return 1;
    }
    Json seed = twoMemberGroup(kKindsMe, kKindsPeer, kKindsChat, "Kinds");
    seed["Conversations"][ss(kKindsShortChat)] =
        twoMemberGroup(kKindsMe, kKindsPeer, kKindsShortChat, "Short")["Conversations"][ss(kKindsShortChat)];
    server.state().load(seed);
    Config::wsUrl = server.wsUrl();
    // Tiles fail at once too: the steps time the list and its widgets, not
    // the stand-in server drawing and the file cache writing tiles in this
    // same process (--tiles serves them).
    const bool tiles = argc > 1 && std::strcmp(argv[1], "--tiles") == 0;
    Config::osmTemplateUrl = tiles ? QStringLiteral("https://%1/tiles/{z}/{x}/{y}.png").arg(server.hostAndPort())
                                   : QStringLiteral("https://127.0.0.1:9/tiles/{z}/{x}/{y}.png");
    // Every request of the app fails at once; the rows come from the store.
    Config::restUrl = QStringLiteral("https://127.0.0.1:9/");
    FileCacheManager::reset();
    FileCacheManager::setFolders(dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("index")));
    Registry::wire();
    Data::authInfo()->token = server.state().issueToken(kKindsMe);
    Data::authInfo()->uid = kKindsMe;
    Data::setUser(ObjectModel::empty(kKindsMe));

    std::printf("storing %d messages of one chat...\n", kKindsMessages);
    QStringList seedArgs{QStringLiteral("--seed"), dir.path()};
    if (kindsPaintedOnly) seedArgs << QStringLiteral("--painted");
    if (kindsQuestions) seedArgs << QStringLiteral("--questions");
    if (QProcess::execute(QCoreApplication::applicationFilePath(), seedArgs) != 0) {
        std::printf("seeding failed\n");
        return 1;
    }
    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    run(Registry::instance().objects().init());

    AppTheme::apply(AppTheme::getThemeData(QString()));
    QWidget window, plainWindow;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(&window);
    column->addWidget(navigator);
    navigator->setRouteFactory(AppRoutes::onGenerateRoute);
    navigator->addObserver(&NavigatorHistory::instance());
    WindowFrame::install(navigator);
    for (QWidget *w : {&window, &plainWindow}) {
        w->resize(800, 600);
        w->show();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    PlainTextList plainList(&plainWindow);
    spawn(navigator, navigator->pushNamed(QStringLiteral("/home")));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    const auto openChat = [&](const QString &id) -> ChatScreen * {
        ChatScreenArgs args;
        args.conversationID = id;
        spawn(navigator, Routes::open(navigator, Routes::chatRoute(args), false));
        auto *screen = qobject_cast<ChatScreen *>(navigator->currentPage());
        if (!screen || !settleUntil([&] { return screen->messageList() != nullptr; }, 10000)) return nullptr;
        settleUntil([&] { return screen->messages()->conversationId() == id && screen->messages()->rowCount() > 0; },
                    20000);
        settleUntil([&] { return !screen->spinner()->isVisibleTo(screen); }, 10000);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        return screen;
    };
    // A short chat first: what any chat loads once per run is loaded by then.
    if (!openChat(kKindsShortChat)) {
        std::printf("the short chat did not open\n");
        return 1;
    }
    navigator->pop();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ChatScreen *screen = openChat(kKindsChat);
    if (!screen) {
        std::printf("the chat did not open\n");
        return 1;
    }
    ChatMessageList *list = screen->messageList();
    MessageListModel *model = screen->messages();
    HostedRows *hosted = list->rowDelegate()->hosted();
    PaintCounter painted;
    list->viewport()->installEventFilter(&painted);
    QScrollBar *bar = list->verticalScrollBar();

    // The bodies of the rows in view, as the plain list gets them.
    const auto bodiesInView = [&] {
        QStringList bodies;
        const int bottom = list->viewport()->height();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QRect r = list->visualRect(model->index(row));
            if (r.bottom() < 0) continue;
            if (r.top() >= bottom) break;
            bodies << model->message(row)->body;
        }
        return bodies;
    };

    const long rssAtOpen = residentKb();
    long rssAt100 = 0;
    std::vector<double> steps, plains, ratios;
    int mostHosted = hosted->count(), unpainted = 0;
    const int madeAtOpen = hosted->made();
    for (int s = 0; s < kKindsSteps; ++s) {
        const int before = painted.paints;
        const qint64 oldest = model->rowCount() ? model->message(0)->unixTime : 0;
        const int value = bar->value();
        if (value == bar->minimum() && !model->hasOlder() && !model->isLoading()) break; // the top of the chat
        QElapsedTimer t;
        t.start();
        const auto pagedIn = [&] { return model->rowCount() > 0 && model->message(0)->unixTime < oldest; };
        // Timed to the end of the frame that shows the step, not to where the
        // loop that painted it next looks.
        const bool paging = value == bar->minimum();
        FrameDone frame(list->viewport(), t, [&] { return !paging || pagedIn(); });
        if (paging) bar->setValue(bar->minimum() + 1); // at the top: the next move pages in
        bar->setValue(std::max(bar->minimum(), value - list->viewport()->height()));
        if (!settleUntil([&] { return painted.paints > before; }, 10000)) ++unpainted;
        if (paging) settleUntil([&] { return pagedIn() && frame.doneMs() >= 0; }, 10000);
        const double ms = frame.doneMs() >= 0 ? frame.doneMs() : msSince(t);
        // What the app's running event loop does between events: widgets let
        // go are deleted (a bench's nested processEvents leaves them queued).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double plain = plainList.paint(bodiesInView());
        steps.push_back(ms);
        plains.push_back(plain);
        if (plain > 0) ratios.push_back(ms / plain);
        mostHosted = std::max(mostHosted, hosted->count());
        if (s + 1 == 100) rssAt100 = residentKb();
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long rssAtEnd = residentKb();
    int alive = 0;
    for (QWidget *w : list->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->property("kxHostedRow").isValid()) ++alive;

    std::printf("\none chat of %d messages (%s), chat screen 800x600 offscreen in the window's frame\n", kKindsMessages,
                kindsQuestions     ? "choice, dropdown, date and file questions, and forms"
                : kindsPaintedOnly ? "notifications only"
                                   : "notifications of the twelve kinds, places, traces, calendars");
    std::printf("steps scrolled: %zu (a page each; %d without a paint)\n", steps.size(), unpainted);
    std::printf("%-34s median %7.2f ms | p90 %7.2f ms | max %7.2f ms\n", "step -> next paint", medianOf(steps),
                kindsQuantile(steps, 0.9), kindsQuantile(steps, 1.0));
    std::printf("%-34s median %7.2f ms | p90 %7.2f ms | max %7.2f ms\n", "plain QListView, same bodies",
                medianOf(plains), kindsQuantile(plains, 0.9), kindsQuantile(plains, 1.0));
    std::printf("%-34s median x%.2f | p90 x%.2f | max x%.2f (budget x2)\n", "step / plain", medianOf(ratios),
                kindsQuantile(ratios, 0.9), kindsQuantile(ratios, 1.0));
    std::printf("hosted widgets: at most %d held at once; %d made over the scroll (%d at open), %d reused; %d alive "
                "at the end, %d kept to reuse\n",
                mostHosted, hosted->made(), madeAtOpen, hosted->reused(), alive, hosted->spare());
    std::printf("rows held by the list model at the end: %d; row heights kept: %d\n", model->rowCount(),
                list->rowDelegate()->cachedHeights());
    std::printf("resident: at open %ld MB, after 100 steps %ld MB, at the end %ld MB (%+ld kB after the first 100)\n",
                rssAtOpen / 1024, rssAt100 / 1024, rssAtEnd / 1024, rssAtEnd - rssAt100);

    list->viewport()->removeEventFilter(&painted);
    navigator->removeObserver(&NavigatorHistory::instance());
    Registry::reset();
    run(store.close());
    return 0;
}
