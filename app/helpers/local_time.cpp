#include "helpers/local_time.h"

#include <QElapsedTimer>
#include <QTimeZone>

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
    // Where the last offset looked up holds, from the zone's transitions:
    // rows months apart ask the system once per change of offset.
    qint64 spanFrom = 0, spanTo = 0;
    int spanSeconds = 0;
    std::optional<QTimeZone> zone;
    std::optional<std::string> tz;
    QElapsedTimer age;

    Offsets() { forget(); }

    void forget()
    {
        quarter.fill(std::numeric_limits<qint64>::min());
        spanFrom = spanTo = 0;
        zone.reset();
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

    static int systemOffset(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc(); }

    // The span of `ms` where the zone keeps `offset`, when the zone's own
    // data and the system's conversion agree on it.
    void learnSpan(qint64 ms, int offset)
    {
        if (!zone) zone = QTimeZone::systemTimeZone();
        if (!zone->isValid() || !zone->hasTransitions()) return;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        if (zone->offsetFromUtc(at) != offset) return;
        const QTimeZone::OffsetData before = zone->previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData after = zone->nextTransition(at);
        if (!before.atUtc.isValid() || !after.atUtc.isValid()) return;
        const qint64 from = before.atUtc.toMSecsSinceEpoch(), to = after.atUtc.toMSecsSinceEpoch();
        if (from > ms || to <= ms || systemOffset(from) != offset || systemOffset(to - 1) != offset) return;
        spanFrom = from;
        spanTo = to;
        spanSeconds = offset;
    }

    int at(qint64 ms)
    {
        if (stale()) forget();
        if (ms >= spanFrom && ms < spanTo) return spanSeconds;
        const qint64 q = ms >= 0 ? ms / kQuarterMs : (ms + 1) / kQuarterMs - 1;
        const int slot = int(quint64(q) % kSlots);
        if (quarter[size_t(slot)] != q) {
            quarter[size_t(slot)] = q;
            seconds[size_t(slot)] = systemOffset(q * kQuarterMs);
            learnSpan(q * kQuarterMs, seconds[size_t(slot)]);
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
