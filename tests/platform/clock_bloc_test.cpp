/*
 * Exercises timed waits, waits for posted events, a bloc and a value stream, mostly by letting
 * small coroutines write what happened into local variables. The clock is shared by the whole
 * process, so the fixtures switch it to a fake one and back to the real one around each test. On
 * the fake clock time moves only through advance, which resumes the waits that fall due. Each wait
 * is tied to a context object, and destroying that object ends the wait with false.
 */
#include "platform/behavior_subject.h"
#include "platform/bloc.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

class FakeClockTest : public ::testing::Test {
protected:
    void SetUp() override { kx::Clock::useFake(QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate)); }
    void TearDown() override { kx::Clock::useReal(); }
};

// The waits are started out of order and tagged by deadline. Advancing 150 ms passes only the 100
// ms one; another second passes 200 and then 300, even though the 300 ms wait was started first.
TEST_F(FakeClockTest, DelaysResumeInDeadlineOrderWhenAdvanced)
{
    std::vector<int> order;
    QObject context;
    // The captures live in the lambda object, not in the coroutine, so the lambda must outlive its
    // waits. The two parameters are copied into the coroutine and need no such care.
    auto wait = [&](int ms, int tag) -> QCoro::Task<> {
        const bool passed = co_await kx::delay(std::chrono::milliseconds(ms), &context);
        if (passed) order.push_back(tag);
    };
    // A QCoro task runs at once up to its first suspension, so each wait is registered by the time
    // this call returns.
    auto a = wait(300, 3);
    auto b = wait(100, 1);
    auto c = wait(200, 2);
    EXPECT_TRUE(order.empty());
    kx::Clock::advance(150ms);
    EXPECT_EQ(order, (std::vector<int>{1}));
    kx::Clock::advance(1s);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(kx::Clock::pendingDelays(), 0);
}

TEST_F(FakeClockTest, ChainedDelaysWithinOneAdvance)
{
    int ticks = 0;
    QObject context;
    auto loop = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 5; ++i) {
            // Ends with false when the context goes: the loop stops then.
            const bool passed = co_await kx::delay(10ms, &context);
            // Leaving here touches no captures. That matters because context is declared before
            // the lambda and is therefore destroyed after it.
            if (!passed) co_return;
            ++ticks;
        }
    };
    auto t = loop();
    const qint64 start = kx::Clock::nowMs();
    // Each new delay must count from the deadline of the last one, at 10, 20 and 30 ms, so three
    // ticks fit into 35 ms and the fourth is due at 40. Counting from the end of the advance would
    // give just one.
    kx::Clock::advance(35ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(kx::Clock::nowMs() - start, 35);
}

TEST(RealClock, DelayWaitsOnTheEventLoop)
{
    QElapsedTimer t;
    t.start();
    QObject context;
    EXPECT_TRUE(QCoro::waitFor(kx::delay(30ms, &context)));
    // Asks for 25 ms instead of 30 to leave room for a timer that fires slightly early.
    EXPECT_GE(t.elapsed(), 25);
}

TEST_F(FakeClockTest, SwitchingClocksLeavesAPendingFakeDelayToItsContext)
{
    auto context = std::make_unique<QObject>();
    // An optional tells a wait that has not resumed (no value) from one that resumed with false.
    std::optional<bool> passed;
    auto wait = [&]() -> QCoro::Task<> { passed = co_await kx::delay(1s, context.get()); };
    auto task = wait();
    EXPECT_EQ(kx::Clock::pendingDelays(), 1);
    kx::Clock::useReal();
    // The fake clock has dropped the delay, yet the coroutine stays suspended. From here only the
    // end of its context can resume it.
    EXPECT_EQ(kx::Clock::pendingDelays(), 0);
    EXPECT_FALSE(passed.has_value());
    context.reset();
    ASSERT_TRUE(passed.has_value());
    EXPECT_FALSE(*passed);
    EXPECT_TRUE(task.isReady());
}

// On either clock: a wait ends at once when its context goes, so the
// coroutine behind it runs to its end instead of waiting on a dead timer.
class DelayContextTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) kx::Clock::useFake(QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate));
    }
    void TearDown() override { kx::Clock::useReal(); }
};

TEST_P(DelayContextTest, AContextDestroyedFirstEndsTheWaitWithFalse)
{
    auto context = std::make_unique<QObject>();
    std::optional<bool> passed;
    bool after = false;
    auto wait = [&]() -> QCoro::Task<> {
        passed = co_await kx::delay(1h, context.get());
        after = true;
    };
    auto task = wait();
    EXPECT_FALSE(passed.has_value());
    context.reset();
    // No events are processed in between, so the coroutine must have resumed during the
    // destruction itself.
    ASSERT_TRUE(passed.has_value());
    EXPECT_FALSE(*passed);
    EXPECT_TRUE(after);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(kx::Clock::pendingDelays(), 0);
    // Nothing of the wait is left to fire later.
    kx::Clock::advance(2h);
    QCoreApplication::processEvents();
    EXPECT_FALSE(*passed);
}

TEST_P(DelayContextTest, NoContextEndsTheWaitAtOnce)
{
    // If a null context were waited on, the real clock would block here for an hour and the fake
    // one would never move on.
    EXPECT_FALSE(QCoro::waitFor(kx::delay(1h, nullptr)));
    EXPECT_EQ(kx::Clock::pendingDelays(), 0);
}

TEST_P(DelayContextTest, TheTimeRunningOutGivesTrueAndTheContextsEndReachesNobody)
{
    auto context = std::make_unique<QObject>();
    std::optional<bool> passed;
    int resumed = 0;
    auto wait = [&]() -> QCoro::Task<> {
        passed = co_await kx::delay(20ms, context.get());
        ++resumed;
    };
    auto task = wait();
    // Fake time stands still unless advanced, so waiting on the task there would never end; real
    // time needs an event loop to run.
    if (kx::Clock::isFake())
        kx::Clock::advance(20ms);
    else
        QCoro::waitFor(task);
    ASSERT_TRUE(passed.has_value());
    EXPECT_TRUE(*passed);
    context.reset();
    EXPECT_EQ(resumed, 1);
}

INSTANTIATE_TEST_SUITE_P(Clocks, DelayContextTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Fake" : "Real"; });

namespace {
struct Inc {};
struct Set {
    int v;
};
struct Slow {};
// A small bloc over an int with two synchronous handlers and one that waits, enough to show both
// filtering of equal states and closing in mid-wait.
class Counter : public kx::Bloc<int, int> {
public:
    Counter()
        : Bloc(0)
    {
        onSync<Inc>([this](const Inc &, Emit out) { out(state() + 1); });
        onSync<Set>([](const Set &e, Emit out) { out(e.v); });
        on<Slow>([this](const Slow &, Emit out) -> QCoro::Task<> {
            const bool passed = co_await kx::delay(50ms, &waits);
            // When the bloc goes the wait ends with false, and this check keeps the handler from
            // emitting into it.
            if (passed) out(100);
        });
    }
    // As a member it is destroyed before the Bloc base, so the pending handler is released while
    // the base still exists.
    QObject waits;
};
} // namespace

TEST_F(FakeClockTest, BlocEmitsOnlyChangedStatesAndSurvivesClose)
{
    auto bloc = std::make_unique<Counter>();
    std::vector<int> seen;
    bloc->listen([&](const int &s) { seen.push_back(s); });
    bloc->add(Inc{});
    bloc->add(Set{1}); // equal state: not emitted
    bloc->add(Set{7});
    // The initial 0 is not replayed to the listener: Inc gives 1, Set{1} changes nothing, and
    // Set{7} gives 7.
    EXPECT_EQ(seen, (std::vector<int>{1, 7}));
    bloc->add(Slow{});
    EXPECT_EQ(kx::Clock::pendingDelays(), 1);
    bloc.reset(); // the pending handler must not touch a dead holder
    EXPECT_EQ(kx::Clock::pendingDelays(), 0);
    kx::Clock::advance(100ms);
    EXPECT_EQ(seen, (std::vector<int>{1, 7}));
}

TEST(BehaviorSubject, ReplaysLatestAndStopsAfterClose)
{
    kx::BehaviorSubject<int> s;
    std::vector<int> a, b;
    auto ida = s.subscribe([&](const int &v) { a.push_back(v); });
    s.add(1);
    s.add(2);
    // A late subscriber first receives the latest value, 2, and then 3. The first one left before
    // 3, and the 4 added after closing reaches nobody and does not replace the stored value.
    s.subscribe([&](const int &v) { b.push_back(v); });
    s.unsubscribe(ida);
    s.add(3);
    s.close();
    s.add(4);
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    EXPECT_EQ(b, (std::vector<int>{2, 3}));
    EXPECT_EQ(s.value(), 3);
}

// A wait for the posted events resumes after what was posted before it and
// during the rest of its turn (a window's pending repaint among them), and
// with false once its context goes.
TEST(AfterPostedEvents, ResumesBehindEventsPostedEarlierAndEndsWithItsContext)
{
    std::vector<QString> order;
    class Recorder : public QObject {
    public:
        explicit Recorder(std::vector<QString> *order)
            : m_order(order)
        {}
        bool event(QEvent *e) override
        {
            // Only the test's own event type is recorded; everything else goes to QObject as
            // usual.
            if (e->type() != QEvent::User + 1) return QObject::event(e);
            m_order->push_back(QStringLiteral("posted"));
            return true;
        }

    private:
        std::vector<QString> *m_order;
    } recorder(&order);
    QObject context;
    // What a running loop does over its turns.
    const auto drain = [] {
        // Several rounds, so that work posted while one round is delivered still gets its turn.
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::sendPostedEvents();
    };
    auto wait = [&](const QObject *on) -> QCoro::Task<> {
        const bool passed = co_await kx::afterPostedEvents(on);
        order.push_back(passed ? QStringLiteral("resumed") : QStringLiteral("ended"));
    };
    // Low priority puts this event behind normal ones in Qt's queue, so the wait has to yield even
    // to those and not merely keep posting order.
    QCoreApplication::postEvent(&recorder, new QEvent(QEvent::Type(QEvent::User + 1)), Qt::LowEventPriority);
    auto resumed = wait(&context);
    EXPECT_TRUE(order.empty());
    drain();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("posted"), QStringLiteral("resumed")}));

    // Also behind what the rest of the waiter's turn posts (a page it shows
    // after starting the wait).
    order.clear();
    auto later = wait(&context);
    QCoreApplication::postEvent(&recorder, new QEvent(QEvent::Type(QEvent::User + 1)), Qt::LowEventPriority);
    drain();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("posted"), QStringLiteral("resumed")}));

    order.clear();
    auto gone = std::make_unique<QObject>();
    auto ended = wait(gone.get());
    gone.reset();
    EXPECT_TRUE(order.empty()); // not resumed inside the context's destructor
    drain();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("ended")}));
    order.clear();
    // Without a context the wait ends inside the call, so the result is there with no drain.
    auto none = wait(nullptr);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("ended")}));
}
