#pragma once
// The rules of the "Time span" screen without the screen: the start and the
// end (each a local date-time or none), the "Available" switch, what a
// picked date or time does to a side, and the check that the end is not
// before the start.
#include <QDateTime>
#include <optional>

namespace kx {

class AvailableTimePlan {
public:
    enum class Side { Start, End };
    // Pickers offer dates this far either side of now.
    static constexpr qint64 kPickRangeSeconds = 315360000;

    // Milliseconds since 1970; 0 or less is none. A side given switches
    // "Available" on.
    AvailableTimePlan(qint64 startMs, qint64 endMs);

    const std::optional<QDateTime> &value(Side side) const { return side == Side::Start ? m_start : m_end; }
    bool isAvailable() const { return m_available; }
    void setAvailable(bool available) { m_available = available; }

    // Where the pickers open: the side's date (its hour and minute), or
    // `now`'s when the side is empty.
    QDate dateToOpen(Side side, const QDateTime &now) const;
    QTime timeToOpen(Side side, const QDateTime &now) const;
    static QDate firstDate(const QDateTime &now);
    static QDate lastDate(const QDateTime &now);

    // A picked date keeps the side's hour and minute (00:00 when empty); a
    // picked time keeps the side's day (today when empty). Seconds are 0.
    // After each, and after a clear, "Available" is on exactly when a side
    // is set.
    void pickDate(Side side, const QDate &date);
    void pickTime(Side side, const QTime &time, const QDate &today);
    void clear(Side side);

    // Both set and the end before the start; an equal end is fine.
    bool endBeforeStart() const;

    QString dateText(Side side) const; // "MMM dd, yyyy" or ""
    QString timeText(Side side) const; // "hh:mm a" or ""

private:
    std::optional<QDateTime> &slot(Side side) { return side == Side::Start ? m_start : m_end; }
    void followSides() { m_available = m_start.has_value() || m_end.has_value(); }

    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;
    bool m_available = false;
};

} // namespace kx
