// The start-up gate: work waits for the first frame only while it is armed.
#include "platform/first_frame.h"
#include "spawn.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace kx;

namespace {

QCoro::Task<> recordStep(QStringList *log, QString name)
{
    co_await FirstFrame::opened();
    *log << name;
}

} // namespace

TEST(FirstFrame, NeverArmedNothingWaits)
{
    QStringList log;
    spawn(recordStep(&log, QStringLiteral("a")));
    EXPECT_EQ(log, QStringList{QStringLiteral("a")});
}

TEST(FirstFrame, OpeningRunsItsStepFirstThenTheWorkInOrder)
{
    QStringList log;
    FirstFrame::arm([&] { log << QStringLiteral("open"); }, 600000);
    EXPECT_FALSE(FirstFrame::isOpen());
    spawn(recordStep(&log, QStringLiteral("a")));
    spawn(recordStep(&log, QStringLiteral("b")));
    EXPECT_TRUE(log.isEmpty());
    FirstFrame::open();
    EXPECT_EQ(log, (QStringList{QStringLiteral("open"), QStringLiteral("a"), QStringLiteral("b")}));
    // Open stays open: a second open runs nothing, later work runs at once.
    FirstFrame::open();
    spawn(recordStep(&log, QStringLiteral("c")));
    EXPECT_EQ(log.size(), 4);
}

TEST(FirstFrame, AWindowThatNeverPaintsOpensByTheFallback)
{
    QStringList log;
    FirstFrame::arm({}, 20);
    spawn(recordStep(&log, QStringLiteral("a")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 5000));
    EXPECT_TRUE(FirstFrame::isOpen());
}

TEST(FirstFrame, TheFallbackWaitsWhileTheFrameIsComing)
{
    QStringList log;
    FirstFrame::arm({}, 10);
    int asked = 0;
    bool coming = true;
    FirstFrame::setFrameComing(
        [&] {
            ++asked;
            return coming;
        },
        600000);
    spawn(recordStep(&log, QStringLiteral("a")));
    // Several rounds due, none opens while the frame is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked >= 3; }, 5000));
    EXPECT_FALSE(FirstFrame::isOpen());
    EXPECT_TRUE(log.isEmpty());
    coming = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 5000));
    EXPECT_TRUE(FirstFrame::isOpen());
}

TEST(FirstFrame, AFrameThatNeverComesOpensAtTheLimit)
{
    QStringList log;
    FirstFrame::arm({}, 10);
    FirstFrame::setFrameComing([] { return true; }, 50);
    spawn(recordStep(&log, QStringLiteral("a")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 5000));
    EXPECT_TRUE(FirstFrame::isOpen());
}
