// The debounce timer on the fake clock.
#include "helpers/debounce_timer.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace kx;
using std::chrono::milliseconds;

// Checks how a debounced action is postponed, dropped or run early. The fixture swaps in a fake
// clock that starts at 1,000,000 ms, so time moves only through Clock::advance, and each action
// logs its name with the milliseconds since that start. The last test stands outside the fixture
// and waits on a running event loop instead.
class DebounceTimerTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useFake(QDateTime::fromMSecsSinceEpoch(1'000'000)); }
    void TearDown() override { Clock::useReal(); }
    QStringList calls;
    std::function<void()> call(const QString &name)
    {
        return [this, name] { calls << name + QLatin1Char('@') + QString::number(Clock::nowMs() - 1'000'000); };
    }
};

TEST_F(DebounceTimerTest, OnlyTheLastOfCloseRequestsRuns)
{
    DebounceTimer timer(100);
    timer.run(call("a"));
    Clock::advance(milliseconds(50));
    timer.run(call("b"));
    Clock::advance(milliseconds(50));
    timer.run(call("c"));
    // The request made at 100 moved the deadline to 200, so 199 must still be silent.
    Clock::advance(milliseconds(99));
    EXPECT_TRUE(calls.isEmpty());
    Clock::advance(milliseconds(1));
    EXPECT_EQ(calls, QStringList{"c@200"});
    // After it fired a request starts a new cycle.
    timer.run(call("d"));
    Clock::advance(milliseconds(100));
    EXPECT_EQ(calls, (QStringList{"c@200", "d@300"}));
    EXPECT_FALSE(timer.isPending());
}

TEST_F(DebounceTimerTest, DisposeDropsAndFlushRunsAtOnce)
{
    DebounceTimer timer(100);
    timer.run(call("a"));
    timer.dispose();
    Clock::advance(milliseconds(200));
    EXPECT_TRUE(calls.isEmpty());

    timer.run(call("b"));
    Clock::advance(milliseconds(30));
    // Flushing at 230 runs b there instead of at its deadline of 300.
    EXPECT_TRUE(timer.flush());
    EXPECT_EQ(calls, QStringList{"b@230"});
    Clock::advance(milliseconds(200)); // the flushed action does not run again
    EXPECT_EQ(calls, QStringList{"b@230"});
    EXPECT_FALSE(timer.flush());
}

TEST_F(DebounceTimerTest, ATimerGoneBeforeItsDelayRunsNothing)
{
    auto timer = std::make_unique<DebounceTimer>(10);
    timer->run(call("a"));
    // Destroying the timer has to cancel the request, because the clock then passes its deadline
    // at 10.
    timer.reset();
    Clock::advance(milliseconds(20));
    EXPECT_TRUE(calls.isEmpty());
}

TEST(DebounceTimerReal, AOneMillisecondDelayStillWaitsForTheEventLoop)
{
    DebounceTimer timer(1);
    bool ran = false;
    timer.run([&ran] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran; }, 5000));
}
