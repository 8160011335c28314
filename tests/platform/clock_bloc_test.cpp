#include "platform/behavior_subject.h"
#include "platform/bloc.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

class FakeClockTest : public ::testing::Test {
protected:
    void SetUp() override { kx::Clock::useFake(QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate)); }
    void TearDown() override { kx::Clock::useReal(); }
};

TEST_F(FakeClockTest, DelaysResumeInDeadlineOrderWhenAdvanced)
{
    std::vector<int> order;
    auto wait = [&](int ms, int tag) -> QCoro::Task<> {
        co_await kx::delay(std::chrono::milliseconds(ms));
        order.push_back(tag);
    };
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
    auto loop = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 5; ++i) {
            co_await kx::delay(10ms);
            ++ticks;
        }
    };
    auto t = loop();
    const qint64 start = kx::Clock::nowMs();
    kx::Clock::advance(35ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(kx::Clock::nowMs() - start, 35);
}

TEST(RealClock, DelayWaitsOnTheEventLoop)
{
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(kx::delay(30ms));
    EXPECT_GE(t.elapsed(), 25);
}

namespace {
struct Inc {};
struct Set {
    int v;
};
struct Slow {};
class Counter : public kx::Bloc<int, int> {
public:
    Counter()
        : Bloc(0)
    {
        onSync<Inc>([this](const Inc &, Emit out) { out(state() + 1); });
        onSync<Set>([](const Set &e, Emit out) { out(e.v); });
        on<Slow>([](const Slow &, Emit out) -> QCoro::Task<> {
            co_await kx::delay(50ms);
            out(100);
        });
    }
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
    EXPECT_EQ(seen, (std::vector<int>{1, 7}));
    bloc->add(Slow{});
    bloc.reset(); // the pending handler must not touch a dead holder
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
    s.subscribe([&](const int &v) { b.push_back(v); });
    s.unsubscribe(ida);
    s.add(3);
    s.close();
    s.add(4);
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    EXPECT_EQ(b, (std::vector<int>{2, 3}));
    EXPECT_EQ(s.value(), 3);
}
