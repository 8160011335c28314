#pragma once
// Local wall-clock times of millisecond timestamps, for the labels of list
// rows: a page of rows asks for a few hundred, and each conversion through
// the system's local time re-reads the zone.
#include <QDateTime>

namespace kx::LocalTime {

// The local date and time at `ms` as a value without a zone (its spec is
// UTC): for its date, its time and formatting, not for arithmetic.
QDateTime wallTime(qint64 ms);

inline QDate date(qint64 ms) { return wallTime(ms).date(); }

} // namespace kx::LocalTime
