#pragma once
// Timing helpers shared by the benchmarks.
#include "platform/json.h"
#include "platform/nodiscard_task.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <QFile>
#include <QString>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace kxbench {

inline double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// This process's resident memory in kB; -1 when it cannot be read.
inline long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// Runs a task to its end on a local event loop.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Runs the event loop until `pred` holds; false after `ms` without it.
template <typename Pred>
bool settleUntil(Pred pred, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The middle value (0 for none).
inline double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Counts the paints of the widget it filters.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// When the first window frame that painted `watched` (while `ready` held) was
// done, painted and flushed, on `clock`; -1 before. A loop that goes on with
// other events after that frame would count them in.
class FrameDone : public QObject {
public:
    FrameDone(QWidget *watched, const QElapsedTimer &clock, std::function<bool()> ready = {})
        : m_window(watched->window())
        , m_watched(watched)
        , m_clock(clock)
        , m_ready(std::move(ready))
    {
        m_window->installEventFilter(this);
        m_watched->installEventFilter(this);
    }
    ~FrameDone() override
    {
        if (m_window) m_window->removeEventFilter(this);
        if (m_watched) m_watched->removeEventFilter(this);
    }
    double doneMs() const { return m_doneNs < 0 ? -1.0 : double(m_doneNs) / 1e6; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_watched && event->type() == QEvent::Paint) m_painted = true;
        if (watched != m_window || event->type() != QEvent::UpdateRequest || m_doneNs >= 0) return false;
        // The frame is painted here, so that its end can be read.
        m_painted = false;
        m_window->removeEventFilter(this);
        QCoreApplication::sendEvent(m_window, event);
        m_window->installEventFilter(this);
        if (m_painted && (!m_ready || m_ready())) m_doneNs = m_clock.nsecsElapsed();
        return true;
    }

private:
    QPointer<QWidget> m_window, m_watched;
    const QElapsedTimer &m_clock;
    std::function<bool()> m_ready;
    qint64 m_doneNs = -1;
    bool m_painted = false;
};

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

// A stand-in server seed: two users and a group where `me` is admin and `peer` editor.
inline kx::Json twoMemberGroup(const QString &me, const QString &peer, const QString &chat, const char *title)
{
    using kx::Json;
    Json joins = Json::array({{{"JoinerID", kx::ss(me)}, {"Role", "Admin"}, {"SeenTime", 0}},
                              {{"JoinerID", kx::ss(peer)}, {"Role", "Editor"}, {"SeenTime", 0}}});
    Json conversation = {
        {"ConversationID", kx::ss(chat)}, {"Title", title}, {"Type", "group"}, {"UpdatedAt", 0}, {"Joins", joins}};
    return {{"Users",
             Json::array({{{"UserID", kx::ss(me)}, {"Name", "Me"}}, {{"UserID", kx::ss(peer)}, {"Name", "Peer"}}})},
            {"Conversations", {{kx::ss(chat), conversation}}}};
}

} // namespace kxbench
