/*
 * Holds each side as an optional local date-time and changes it one part at a time: a pick
 * replaces the date or the time, and followSides() then sets the "Available" flag again, even if
 * the user had switched it off.
 */
#include "views/widgets/others/available_time_plan.h"

#include "helpers/string_helper.h"

namespace kx {
namespace {
std::optional<QDateTime> fromMs(qint64 ms)
{
    if (ms <= 0) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}
} // namespace

AvailableTimePlan::AvailableTimePlan(qint64 startMs, qint64 endMs)
    : m_start(fromMs(startMs))
    , m_end(fromMs(endMs))
{
    m_available = m_start || m_end;
}

QDate AvailableTimePlan::dateToOpen(Side side, const QDateTime &now) const
{
    const auto &v = value(side);
    return v ? v->date() : now.date();
}

QTime AvailableTimePlan::timeToOpen(Side side, const QDateTime &now) const
{
    const auto &v = value(side);
    const QTime t = v ? v->time() : now.time();
    return QTime(t.hour(), t.minute());
}

// The range is 3650 days of 86400 seconds, so leap days shift the calendar date: noon on 10 March
// 2025 gives 13 March 2015.
QDate AvailableTimePlan::firstDate(const QDateTime &now) { return now.addSecs(-kPickRangeSeconds).date(); }

QDate AvailableTimePlan::lastDate(const QDateTime &now) { return now.addSecs(kPickRangeSeconds).date(); }

void AvailableTimePlan::pickDate(Side side, const QDate &date)
{
    auto &v = slot(side);
    // Seconds are dropped: 14:30:45 is kept as 14:30.
    const QTime keep = v ? QTime(v->time().hour(), v->time().minute()) : QTime(0, 0);
    v = QDateTime(date, keep);
    followSides();
}

void AvailableTimePlan::pickTime(Side side, const QTime &time, const QDate &today)
{
    auto &v = slot(side);
    const QDate day = v ? v->date() : today;
    v = QDateTime(day, QTime(time.hour(), time.minute()));
    followSides();
}

void AvailableTimePlan::clear(Side side)
{
    slot(side).reset();
    followSides();
}

// Both sides are tested before they are dereferenced, since reading an empty optional is
// undefined.
bool AvailableTimePlan::endBeforeStart() const { return m_start && m_end && *m_end < *m_start; }

QString AvailableTimePlan::dateText(Side side) const
{
    const auto &v = value(side);
    return v ? StringHelper::formatDate(*v) : QString();
}

QString AvailableTimePlan::timeText(Side side) const { return StringHelper::formatTime(value(side)); }

} // namespace kx
