#include "helpers/local_time.h"

#include <QElapsedTimer>

#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace kx::LocalTime {
namespace {

// Every zone moves its offset on a quarter hour, so one offset holds for a
// whole quarter.
constexpr qint64 kQuarterMs = 15 * 60 * 1000;
// A zone changed on the system shows within a minute; a changed TZ at once.
constexpr qint64 kMaxAgeMs = 60 * 1000;

struct Offsets {
    static constexpr int kSlots = 256;
    std::array<qint64, kSlots> quarter;
    std::array<int, kSlots> seconds{};
    std::optional<std::string> tz;
    QElapsedTimer age;

    Offsets() { forget(); }

    void forget()
    {
        quarter.fill(std::numeric_limits<qint64>::min());
        const char *value = std::getenv("TZ");
        tz = value ? std::optional<std::string>(value) : std::nullopt;
        age.start();
    }

    bool stale() const
    {
        const char *value = std::getenv("TZ");
        const bool sameZone = value ? tz && *tz == value : !tz;
        return !sameZone || age.elapsed() > kMaxAgeMs;
    }

    int at(qint64 ms)
    {
        if (stale()) forget();
        const qint64 q = ms >= 0 ? ms / kQuarterMs : (ms + 1) / kQuarterMs - 1;
        const int slot = int(quint64(q) % kSlots);
        if (quarter[size_t(slot)] != q) {
            quarter[size_t(slot)] = q;
            seconds[size_t(slot)] = QDateTime::fromMSecsSinceEpoch(q * kQuarterMs, Qt::LocalTime).offsetFromUtc();
        }
        return seconds[size_t(slot)];
    }
};

} // namespace

QDateTime wallTime(qint64 ms)
{
    // Far outside any message's time the system's own conversion answers.
    constexpr qint64 kCached = qint64(1) << 60;
    if (ms < -kCached || ms > kCached) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        return QDateTime(local.date(), local.time(), Qt::UTC);
    }
    thread_local Offsets offsets;
    return QDateTime::fromMSecsSinceEpoch(ms + qint64(offsets.at(ms)) * 1000, Qt::UTC);
}

} // namespace kx::LocalTime
