// kx::spawn: work started without a waiter.
#include "root_zone.h"
#include "spawn.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// A gate the test opens by hand: tasks wait on its objectNameChanged, which
// resumes them from the event loop.
void open(QObject &gate, const QString &name)
{
    gate.setObjectName(name);
    QCoreApplication::processEvents();
}

QCoro::Task<int> valueAfter(QObject *gate, int value)
{
    co_await qCoro(gate, &QObject::objectNameChanged);
    co_return value;
}

QCoro::Task<> throwAfter(QObject *gate)
{
    if (gate) co_await qCoro(gate, &QObject::objectNameChanged);
    throw std::runtime_error("store went away");
}

class SpawnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::RootZone::setPrinter([this](const QString &line) { reports << line; });
    }
    void TearDown() override { kx::RootZone::reset(); }

    QStringList reports;
    QObject gate;
};

TEST_F(SpawnTest, AnEscapedExceptionIsReportedOnceAndTheLoopGoesOn)
{
    struct Case {
        const char *name;
        bool waits;       // throws after a wait, not at once
        bool withContext; // spawned with a context (deleted before the throw)
    };
    const Case cases[] = {
        {"at once, process-wide", false, false},
        {"after a wait, process-wide", true, false},
        {"after a wait, its context gone", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        QObject *gateOrNull = c.waits ? &gate : nullptr;
        if (c.withContext) {
            auto *context = new QObject;
            kx::spawn(context, throwAfter(gateOrNull));
            delete context;
        } else {
            kx::spawn(throwAfter(gateOrNull));
        }
        open(gate, QString::fromLatin1(c.name));

        bool loopRan = false;
        QTimer::singleShot(0, [&] { loopRan = true; });
        QCoreApplication::processEvents();
        EXPECT_TRUE(loopRan);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports.first(), QString::fromLatin1(kx::RootZone::kHeader) + QStringLiteral("store went away"));
    }
}

TEST_F(SpawnTest, TheResultReachesOnlyALivingContext)
{
    // The handler writes into the context: were it called after the context
    // is gone, AddressSanitizer would stop the test.
    auto *kept = new QObject;
    auto *dropped = new QObject;
    kx::spawn(kept, valueAfter(&gate, 7), [kept](int v) { kept->setProperty("result", v); });
    kx::spawn(dropped, valueAfter(&gate, 8), [dropped](int v) { dropped->setProperty("result", v); });
    delete dropped;

    open(gate, QStringLiteral("open"));
    EXPECT_EQ(kept->property("result").toInt(), 7);
    EXPECT_TRUE(reports.isEmpty());
    delete kept;
}

TEST_F(SpawnTest, AFailingHandlerIsReportedLikeTheTask)
{
    QObject context;
    kx::spawn(&context, valueAfter(&gate, 1), [](int) { throw std::runtime_error("handler failed"); });
    open(gate, QStringLiteral("open"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().endsWith(QStringLiteral("handler failed")));
}

} // namespace
