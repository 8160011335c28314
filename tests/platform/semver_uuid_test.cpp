#include "platform/clock.h"
#include "platform/semver.h"
#include "platform/uuid.h"

#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

TEST(SemVer, Precedence)
{
    // Each version sorts strictly before the next (the chain from semver.org).
    const char *chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                           "1.1.0",       "2.0.0",         "10.0.0"};
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        SCOPED_TRACE(std::string(chain[i]) + " < " + chain[i + 1]);
        auto a = kx::SemVer::parse(chain[i]);
        auto b = kx::SemVer::parse(chain[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b);
        EXPECT_GT(*b, *a);
    }
}

TEST(SemVer, BuildMetadataIgnoredAndBadTextRefused)
{
    EXPECT_EQ(*kx::SemVer::parse("1.2.3+45"), *kx::SemVer::parse("1.2.3+99"));
    EXPECT_EQ(kx::SemVer::parse("1.2.3-rc.1+7")->toString(), "1.2.3-rc.1+7");
    for (const char *bad : {"", "1.2", "01.2.3", "1.2.3-", "a.b.c", "1.2.3.4"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(kx::SemVer::parse(bad).has_value());
    }
}

TEST(Uuid, VersionOneIsTimeBasedAndUnique)
{
    kx::Clock::useFake(QDateTime::fromString("2026-01-02T03:04:05Z", Qt::ISODate));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = kx::uuid::v1();
        EXPECT_EQ(id, id.toLower());
        const QUuid u(id);
        EXPECT_EQ(u.version(), QUuid::Time);
        EXPECT_EQ(u.variant(), QUuid::DCE);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000); // same fake instant, still distinct
    // The timestamp encodes the clock.
    const QUuid u(kx::uuid::v1());
    const quint64 t = (quint64(u.data3 & 0x0FFF) << 48) | (quint64(u.data2) << 32) | u.data1;
    const qint64 ms = qint64((t - 0x01B21DD213814000ULL) / 10000);
    EXPECT_NEAR(double(ms), double(kx::Clock::nowMs()), 5.0);
    EXPECT_EQ(QUuid(kx::uuid::v4()).version(), QUuid::Random);
    kx::Clock::useReal();
}
