// A long stored chat in the message list: pages come from the store one at a
// time, the list follows the cache for the rows it holds only, holds a
// bounded number of rows over a long scroll (reading let-go rows back when
// scrolled to), and each row is laid out once for its height.
#include "../caches/cache_fixture.h"
#include "platform/clock.h"
#include "providers/api/endpoint_guid.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <memory>

namespace kxtest {
namespace {

using kx::MessageModel;
using kx::MessageModelPtr;
namespace G = kx::EndpointGuid::Chat;

constexpr int kStored = 2000;
constexpr int kPage = kx::MessageService::kPageSize;

QString idOf(int i) { return QStringLiteral("m-%1").arg(i, 5, 10, QLatin1Char('0')); }

class MessageListPagingTest : public CacheFixture {
protected:
    // `kStored` messages of Bob and me in the store, one a minute, the
    // newest a minute ago; the server holds none of them.
    // `varied`: Bodies of one to a few lines, so that rows differ in height.
    void storeHistory(bool varied = false)
    {
        kx::MessageList all;
        for (int i = 0; i < kStored; ++i) {
            Json frame = chatFrame(idOf(i), i % 3 ? kBob : kMe, timeOf(i));
            if (varied)
                frame["Body"] = "Message " + std::to_string(i) + std::string(size_t(i % 5) * 40, 'w')
                                + (i % 7 == 0 ? "\nand a second line" : "");
            all.push_back(MessageModel::fromJson(frame));
        }
        await(messages().addAll(std::move(all)));
    }
    static qint64 timeOf(int i) { return kNow - (kStored - i) * 60000LL; }
    int serverLoads() const { return int(server->requestsTo(QString::fromLatin1(G::loadMessages)).size()); }

    // The team chat's list in a shown view, opened.
    struct ShownList {
        kx::MessageListModel model{kTeam};
        kx::ChatMessageList view{&model};
        kx::ChatMessageDelegate *rows = view.rowDelegate();
    };
    static std::unique_ptr<ShownList> showList()
    {
        auto list = std::make_unique<ShownList>();
        list->view.resize(800, 600);
        list->view.show();
        await(list->model.open());
        return list;
    }

    // The model's rows are the `n` newest stored messages, oldest first.
    static void expectNewest(const kx::MessageListModel &model, int n)
    {
        ASSERT_EQ(model.rowCount(), n);
        for (int row = 0; row < n; ++row)
            ASSERT_EQ(model.message(row)->messageID, idOf(kStored - n + row)) << "row " << row;
    }
};

TEST_F(MessageListPagingTest, PagesComeFromTheStoreAndTheListFollowsOnlyWhatItHolds)
{
    storeHistory();
    kx::MessageListModel model(kTeam);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    await(model.open());
    expectNewest(model, kPage);
    // As many pages as the list holds.
    constexpr int kHeld = kx::MessageListModel::kMaxRows / kPage;
    static_assert(kHeld >= 3);
    for (int page = 2; page <= kHeld; ++page) {
        model.loadOlderPage();
        ASSERT_TRUE(waitFor([&] { return !model.isLoading() && model.rowCount() == page * kPage; }));
        expectNewest(model, page * kPage);
    }
    // Deep in the history and still nothing asked of the server; each older
    // page was read ahead while the one before it went in.
    EXPECT_EQ(serverLoads(), 0);
    EXPECT_EQ(messages().prefetchedPages(), size_t(kHeld - 1));
    EXPECT_TRUE(model.hasOlder());

    // What the list re-reads on a change: the held rows' span, newest first.
    const auto span = messages().getListMessageSince(kTeam, model.message(0)->unixTime);
    ASSERT_EQ(span.size(), size_t(kHeld * kPage));
    EXPECT_EQ(span.front()->messageID, idOf(kStored - 1));
    EXPECT_EQ(span.back()->messageID, model.message(0)->messageID);

    // A change of the cache reaches the held rows, and nothing older comes in.
    await(messages().add(MessageModel::fromJson(chatFrame(QStringLiteral("m-new"), kBob, kNow))));
    const QString removed = model.message(100)->messageID;
    await(messages().remove(*model.message(100)));
    model.refresh();
    ASSERT_EQ(model.rowCount(), kHeld * kPage);
    EXPECT_EQ(model.message(kHeld * kPage - 1)->messageID, QStringLiteral("m-new"));
    EXPECT_EQ(model.message(0)->messageID, idOf(kStored - kHeld * kPage));
    EXPECT_LT(model.rowOf(removed), 0);

    // An empty list takes the newest page from the cache.
    kx::MessageListModel fresh(kTeam);
    fresh.refresh();
    ASSERT_EQ(fresh.rowCount(), kPage);
    EXPECT_EQ(fresh.message(kPage - 1)->messageID, QStringLiteral("m-new"));
}

TEST_F(MessageListPagingTest, ALongScrollHoldsABoundedSpanAndReadsLetGoRowsBack)
{
    storeHistory();
    kx::MessageListModel model(kTeam);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    await(model.open());
    // The held rows: consecutive stored messages, `first` the oldest.
    const auto expectSpan = [&](int first, int count) {
        ASSERT_EQ(model.rowCount(), count);
        for (int row = 0; row < count; ++row)
            ASSERT_EQ(model.message(row)->messageID, idOf(first + row)) << "row " << row;
    };
    constexpr int kMax = kx::MessageListModel::kMaxRows;
    for (int page = 2; page <= 20; ++page) {
        model.loadOlderPage();
        ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
        const int held = std::min(page * kPage, kMax);
        expectSpan(kStored - page * kPage, held);
        EXPECT_EQ(model.holdsNewest(), page * kPage <= kMax) << "page " << page;
    }
    EXPECT_TRUE(model.hasNewer());

    // Far up: a message that arrives stays in the cache until scrolled to,
    // and a change re-reads only the held span.
    await(messages().add(MessageModel::fromJson(chatFrame(QStringLiteral("m-new"), kBob, kNow))));
    model.upsert(messages().get(QStringLiteral("m-new")));
    model.refresh();
    expectSpan(kStored - 20 * kPage, kMax);
    const QString changed = model.message(10)->messageID;
    Json editedFrame = chatFrame(changed, kBob, timeOf(kStored - 20 * kPage + 10));
    editedFrame["Body"] = "edited";
    await(messages().add(MessageModel::fromJson(editedFrame)));
    model.refresh();
    EXPECT_EQ(model.message(10)->body, QStringLiteral("edited"));
    expectSpan(kStored - 20 * kPage, kMax);

    // Back down, page by page, from the cache: the oldest rows go now.
    int pages = 0;
    while (model.hasNewer() && pages < 40) {
        model.loadNewerPage();
        ++pages;
        ASSERT_LE(model.rowCount(), kMax);
    }
    // The pages of let-go rows, then one with the message that arrived.
    EXPECT_EQ(pages, 20 - kMax / kPage + 1);
    EXPECT_TRUE(model.holdsNewest());
    ASSERT_EQ(model.rowCount(), kMax);
    EXPECT_EQ(model.message(kMax - 1)->messageID, QStringLiteral("m-new"));
    EXPECT_EQ(model.message(kMax - 2)->messageID, idOf(kStored - 1));
    // The oldest can be paged in again.
    EXPECT_TRUE(model.hasOlder());
    EXPECT_EQ(serverLoads(), 0);
}

TEST_F(MessageListPagingTest, TheViewKeepsTheReaderInPlaceAndItsHeightsBoundedOverALongScroll)
{
    storeHistory();
    const std::unique_ptr<ShownList> shown = showList();
    kx::MessageListModel &model = shown->model;
    kx::ChatMessageList &view = shown->view;
    kx::ChatMessageDelegate *rows = shown->rows;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    for (int page = 2; page <= 12; ++page) {
        const int before = model.rowCount();
        const QString oldest = model.message(0)->messageID;
        bar->setValue(bar->minimum());
        ASSERT_TRUE(waitFor([&] { return !model.isLoading() && model.message(0)->messageID != oldest; }))
            << "page " << page << " rows " << before;
        QCoreApplication::processEvents();
        // The reader still sees the row that was at the top.
        const QModelIndex top = view.indexAt(QPoint(10, 1));
        ASSERT_TRUE(top.isValid());
        EXPECT_GT(top.row(), 0);
        EXPECT_LE(model.rowCount(), kx::MessageListModel::kMaxRows);
        EXPECT_LE(rows->cachedHeights(), kx::MessageListModel::kMaxRows);
    }
    ASSERT_FALSE(model.holdsNewest());

    // At the bottom of the held rows one newer page comes in, and the row
    // the reader saw stays in view.
    bar->setValue(bar->maximum() - 1);
    QCoreApplication::processEvents();
    const QModelIndex seen = view.indexAt(QPoint(10, view.viewport()->height() - 2));
    ASSERT_TRUE(seen.isValid());
    const QString seenId = seen.data(kx::MessageListModel::IdentityRole).toString();
    const int seenTop = view.visualRect(seen).top();
    const QString newestHeld = model.message(model.rowCount() - 1)->messageID;
    bar->setValue(bar->maximum());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_NE(model.message(model.rowCount() - 1)->messageID, newestHeld);
    EXPECT_FALSE(model.holdsNewest()); // one page, not the whole way down
    const QRect stillThere = view.visualRect(model.index(model.rowOf(seenId)));
    EXPECT_TRUE(view.viewport()->rect().intersects(stillThere))
        << stillThere.y() << " h " << stillThere.height() << " value " << bar->value() << " max " << bar->maximum();
    // Moved by the one pixel scrolled, not by the rows let go above it.
    EXPECT_EQ(stillThere.top(), seenTop - 1);
    EXPECT_LE(model.rowCount(), kx::MessageListModel::kMaxRows);
}

TEST_F(MessageListPagingTest, EachRowIsLaidOutOnceForItsHeight)
{
    storeHistory();
    const std::unique_ptr<ShownList> shown = showList();
    kx::MessageListModel &model = shown->model;
    kx::ChatMessageList &view = shown->view;
    kx::ChatMessageDelegate *rows = shown->rows;
    // The newest row is in view: that alone asks for nothing older.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), kPage);
    // Settled. Opening laid out the newest screenful, each row once (the
    // scroll bar is there from the start: their width never changed), and
    // while idle some more above it; the rows further up wait with
    // estimates.
    view.doItemsLayout();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const int atOpen = rows->measuredRows();
    int inView = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (!view.viewport()->rect().intersects(view.visualRect(index))) continue;
        ++inView;
        EXPECT_FALSE(rows->isEstimated(index)) << "row " << row;
    }
    EXPECT_GE(atOpen, inView);
    EXPECT_LT(atOpen, kPage);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (view.visualRect(index).bottom() < -2 * view.viewport()->height()) {
            EXPECT_TRUE(rows->isEstimated(index)) << "row " << row;
        }
    }
    EXPECT_TRUE(rows->isEstimated(model.index(0)));

    // A page on top lays out its own rows and the one row it meets, not the
    // rows held before.
    view.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 2 * kPage; }));
    QCoreApplication::processEvents();
    EXPECT_LE(rows->measuredRows() - atOpen, kPage + 2);
    EXPECT_EQ(rows->cachedHeights(), 2 * kPage);

    // The screen hands the delegate its context on every event: the same
    // context keeps every height.
    const int afterPage = rows->measuredRows();
    rows->setContext(rows->context());
    view.doItemsLayout();
    EXPECT_EQ(rows->measuredRows(), afterPage);
    // A context that changes the rows' shape lays them out again.
    kx::ChatRowContext noDays = rows->context();
    noDays.showDayDifference = false;
    rows->setContext(noDays);
    view.doItemsLayout();
    EXPECT_EQ(rows->measuredRows(), afterPage + 2 * kPage);
}

TEST_F(MessageListPagingTest, OlderRowsAreLaidOutAsTheyComeIntoViewAndTheReaderDoesNotMove)
{
    storeHistory(true);
    const std::unique_ptr<ShownList> shown = showList();
    kx::MessageListModel &model = shown->model;
    kx::ChatMessageList &view = shown->view;
    kx::ChatMessageDelegate *rows = shown->rows;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // Settled: the newest rows are laid out at the list's width.
    view.doItemsLayout();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    QWidget *viewport = view.viewport();
    // Heights as a delegate that has estimated nothing lays the rows out.
    kx::ChatMessageDelegate fresh;
    fresh.setContext(rows->context());
    QStyleOptionViewItem option;
    const auto rowsInView = [&] {
        std::vector<QModelIndex> in;
        for (int row = 0; row < model.rowCount(); ++row)
            if (viewport->rect().intersects(view.visualRect(model.index(row)))) in.push_back(model.index(row));
        return in;
    };
    const auto estimatedAbove = [&] {
        int n = 0;
        for (int row = 0; row < model.rowCount() && view.visualRect(model.index(row)).bottom() < 0; ++row)
            n += rows->isEstimated(model.index(row)) ? 1 : 0;
        return n;
    };

    int steps = 0;
    int pages = 0;
    // Up a wheel step at a time; at the top a page comes in above.
    while (pages < 5 && steps < 400) {
        ++steps;
        const QModelIndex seen = view.indexAt(QPoint(10, viewport->height() - 2));
        ASSERT_TRUE(seen.isValid()) << "step " << steps;
        const QString seenId = seen.data(kx::MessageListModel::IdentityRole).toString();
        const int seenTop = view.visualRect(seen).top();
        const QString oldest = model.message(0)->messageID;
        const int by = std::min(120, bar->value() - bar->minimum());
        const int measured = rows->measuredRows();
        bar->setValue(bar->value() - by);
        ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
        QCoreApplication::processEvents();
        const bool paged = model.message(0)->messageID != oldest;
        pages += paged ? 1 : 0;
        // The rows seen move with the scroll and by nothing else.
        ASSERT_EQ(view.visualRect(model.index(model.rowOf(seenId))).top(), seenTop + by)
            << "step " << steps << " page " << pages;
        // Every row in view has its laid-out height; only those and the rows
        // near the view (laid out ahead while idle) were laid out.
        const std::vector<QModelIndex> in = rowsInView();
        fresh.invalidateAll(); // its rows' neighbours have changed
        for (const QModelIndex &index : in) {
            EXPECT_FALSE(rows->isEstimated(index)) << "row " << index.row();
            EXPECT_EQ(view.visualRect(index).height(), fresh.sizeHint(option, index).height())
                << "row " << index.row() << " step " << steps;
        }
        int near = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect r = view.visualRect(model.index(row));
            near += r.bottom() >= -2 * viewport->height() && r.top() < 3 * viewport->height() ? 1 : 0;
        }
        EXPECT_LE(rows->measuredRows() - measured, near + 2) << "step " << steps;
        // A page that came in waits above the reader, not laid out.
        if (paged) {
            EXPECT_GT(estimatedAbove(), kPage / 2) << "page " << pages;
        }
    }
    EXPECT_EQ(pages, 5);
    EXPECT_LE(model.rowCount(), kx::MessageListModel::kMaxRows);
    EXPECT_LE(rows->cachedHeights(), kx::MessageListModel::kMaxRows);
}

// Counts the paints of the widgets it watches.
class Paints : public QObject {
public:
    int of(QObject *w) const { return m_paints.value(w); }
    void clear() { m_paints.clear(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++m_paints[watched];
        return false;
    }

private:
    QHash<QObject *, int> m_paints;
};

TEST_F(MessageListPagingTest, APageIsPaintedOnceAndNothingBehindTheListIs)
{
    storeHistory();
    QWidget screen; // what the list sits on
    kx::MessageListModel model(kTeam);
    auto *view = new kx::ChatMessageList(&model, &screen);
    screen.resize(800, 600);
    view->setGeometry(screen.rect());
    screen.show();
    await(model.open());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QScrollBar *bar = view->verticalScrollBar();
    const auto pageUp = [&] {
        const QString oldest = model.message(0)->messageID;
        bar->setValue(bar->minimum());
        return waitFor([&] { return !model.isLoading() && model.message(0)->messageID != oldest; });
    };
    // Full, so that every further page also lets rows go at the bottom.
    while (model.rowCount() < kx::MessageListModel::kMaxRows) ASSERT_TRUE(pageUp());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    Paints paints;
    for (QObject *w : {static_cast<QObject *>(&screen), static_cast<QObject *>(view),
                       static_cast<QObject *>(view->viewport()), static_cast<QObject *>(bar)})
        w->installEventFilter(&paints);
    for (int page = 1; page <= 3; ++page) {
        paints.clear();
        ASSERT_TRUE(pageUp()) << "page " << page;
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // The rows that came and those let go are laid out before the one paint.
        EXPECT_EQ(paints.of(view->viewport()), 1) << "page " << page;
        EXPECT_EQ(paints.of(bar), 1) << "page " << page;
        // The rows' area and the scroll bar are opaque: nothing behind them
        // (the list's frame, the screen) is painted again.
        EXPECT_EQ(paints.of(view), 0) << "page " << page;
        EXPECT_EQ(paints.of(&screen), 0) << "page " << page;
    }
    EXPECT_EQ(model.rowCount(), kx::MessageListModel::kMaxRows);
}

TEST_F(MessageListPagingTest, ARowIsLaidOutAgainWhenANewNeighbourChangesItsPlanAndOnlyThen)
{
    await(messages().add(MessageModel::fromJson(chatFrame(QStringLiteral("m-a"), kBob, kNow - 120000))));
    const std::unique_ptr<ShownList> shown = showList();
    kx::MessageListModel &model = shown->model;
    kx::ChatMessageList &view = shown->view;
    kx::ChatMessageDelegate *rows = shown->rows;
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const auto plan = [&](int row) {
        const QModelIndex index = model.index(row);
        return rows->planAt(index, view.visualRect(index).width());
    };
    const auto height = [&](int row) { return view.visualRect(model.index(row)).height(); };
    ASSERT_TRUE(plan(0).showAvatar);
    struct Step {
        const char *arrives;
        QString sender;
        bool lastShowsAvatar; // the row before the new one, after it came
        int laidOut;          // rows laid out for it: the new one, and the one before if its plan changed
    };
    const std::vector<Step> steps = {
        {"m-b", kBob, false, 2}, // the run goes on: the avatar moves down
        {"m-c", kMe, true, 1},   // another sender: the row before stays as it was
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        SCOPED_TRACE(step.arrives);
        const int before = rows->measuredRows();
        model.upsert(MessageModel::fromJson(chatFrame(step.arrives, step.sender, kNow - 60000 + qint64(i) * 1000)));
        view.viewport()->repaint();
        const int last = model.rowCount() - 2;
        EXPECT_EQ(plan(last).showAvatar, step.lastShowsAvatar);
        EXPECT_EQ(rows->measuredRows() - before, step.laidOut);
    }
    // The first row lost its avatar to the run below it: its height still
    // fits what it shows (a fresh layout of the same rows gives the same).
    const int kept = height(0);
    rows->invalidateAll();
    view.doItemsLayout();
    EXPECT_EQ(height(0), kept);
}

TEST_F(MessageListPagingTest, AKeptRowIsPlannedAgainWhenItsMessageOrTheDayChanges)
{
    kx::MessageList two;
    two.push_back(MessageModel::fromJson(chatFrame(QStringLiteral("m-a"), kBob, kNow - 120000)));
    two.push_back(MessageModel::fromJson(chatFrame(QStringLiteral("m-b"), kBob, kNow - 60000)));
    await(messages().addAll(std::move(two)));
    const std::unique_ptr<ShownList> shown = showList();
    kx::MessageListModel &model = shown->model;
    kx::ChatMessageList &view = shown->view;
    kx::ChatMessageDelegate *rows = shown->rows;
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 2);
    // The rows as painted, at the width the view gives them.
    const auto plan = [&](int row) {
        const QModelIndex index = model.index(row);
        return rows->planAt(index, view.visualRect(index).width());
    };
    const int kept = rows->measuredRows();
    ASSERT_EQ(plan(0).dayLabel, QStringLiteral("Today"));
    EXPECT_FALSE(plan(1).timeText.startsWith(QStringLiteral("edited")));
    // Painting and asking use the kept rows: nothing is planned again.
    view.viewport()->repaint();
    EXPECT_EQ(rows->measuredRows(), kept);

    // An edit reaches the row through the model: its time text says so.
    auto edited = std::make_shared<MessageModel>(*model.message(1));
    edited->updatedAt = kNow;
    model.upsert(edited);
    EXPECT_TRUE(plan(1).timeText.startsWith(QStringLiteral("edited"))) << plan(1).timeText.toStdString();

    // Past local midnight the same rows are yesterday's.
    const QDateTime midnight(kx::Clock::now().date().addDays(1), QTime(0, 0));
    advance(int(midnight.toMSecsSinceEpoch() - kx::Clock::nowMs()) + 1000);
    EXPECT_EQ(plan(0).dayLabel, QStringLiteral("Yesterday"));
    view.viewport()->repaint();
}

} // namespace
} // namespace kxtest
