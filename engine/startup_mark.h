#pragma once
// For the start-up benchmark: with KAVENDRIX_FRAME_MARK set, each step of a
// start writes "mark <step> <monotonic clock in µs>" to standard error, on
// the clock of "first frame", so the benchmark can say where the time goes.
// Header-only: the host, the app and the bare window share it.
#include <QtGlobal>
#include <chrono>
#include <cstdio>

namespace kx {

inline void startupMark(const char *step)
{
    static const bool on = qEnvironmentVariableIsSet("KAVENDRIX_FRAME_MARK");
    if (!on) return;
    using namespace std::chrono;
    const auto now = duration_cast<microseconds>(steady_clock::now().time_since_epoch());
    std::fprintf(stderr, "mark %s %lld\n", step, static_cast<long long>(now.count()));
    std::fflush(stderr);
}

} // namespace kx
