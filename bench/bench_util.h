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
#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <functional>
#include <string>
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

// A plain list on screen, painting the given texts once per call: what the
// benches compare a step with. (A list shown and painted at once paints
// nothing: its window is not exposed yet.)
class PlainTextList {
public:
    explicit PlainTextList(QWidget *window)
        : view(window)
    {
        view.setWordWrap(true);
        view.setGeometry(window->rect());
        view.show();
        view.viewport()->installEventFilter(&painted);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    // Lays the texts out and paints them once, in ms; < 0 when nothing was painted.
    double paint(const QStringList &texts)
    {
        const int before = painted.paints;
        QElapsedTimer t;
        t.start();
        QStringListModel model(texts);
        view.setModel(&model);
        view.viewport()->repaint();
        const double ms = msSince(t);
        const bool any = painted.paints > before;
        view.setModel(nullptr);
        // The emptied list's repaint happens here, not in the step measured next.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return any ? ms : -1;
    }

private:
    QListView view;
    PaintCounter painted;
};

// A plain list of `names` in a window of its own, shown and painted once,
// then let settle.
inline void paintNamesOnce(const QStringList &names, const std::function<void()> &settle)
{
    QStringListModel model(names);
    QListView view;
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    view.repaint();
    settle();
}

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

// The chat frames of round `round` (`count` a round), as the server sends
// them: plain texts from `peer` into `chat`, a millisecond apart.
inline std::vector<QString> peerChatFrames(int round, int count, const QString &chat, const QString &peer)
{
    using kx::Json;
    const auto idOf = [](const char *prefix, int i) {
        return std::string(prefix) + std::to_string(100000000000LL + i);
    };
    std::vector<QString> out;
    for (int i = round * count; i < (round + 1) * count; ++i) {
        Json m = Json::object();
        m["Type"] = "Chat";
        m["MessageID"] = idOf("6d5e4c3b-2a19-4000-8000-", i);
        m["UUID"] = idOf("9f8e7d6c-5b4a-1000-8000-", i);
        m["ConversationID"] = kx::ss(chat);
        m["SenderID"] = kx::ss(peer);
        m["TypeID"] = "";
        m["Body"] = "A message of ordinary length, as people write them, number " + std::to_string(i);
        m["UnixTime"] = 1765432100000LL + i;
        m["Status"] = "Sent";
        out.push_back(kx::json::dump(m));
    }
    return out;
}

} // namespace kxbench
