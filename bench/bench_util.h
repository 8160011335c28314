#pragma once
// Timing helpers shared by the benchmarks.
#include <QCoroTask>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace kxbench {

inline double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Runs a task to its end on a local event loop.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

struct Stats {
    double best = 1e300;
    double median = 0;
};

// fn(i) for i in [0, count), each timed on its own, in ms.
template <typename Fn>
Stats timeEach(int count, Fn fn)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        fn(i);
        times.push_back(msSince(t));
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

} // namespace kxbench
