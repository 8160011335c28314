#pragma once
// Time arithmetic on values from outside, which may be anything in qint64.
#include <QtGlobal>

namespace kx {

// Clock::nowMs() - ms, held at the ends of qint64 instead of overflowing.
qint64 msSince(qint64 ms);

} // namespace kx
