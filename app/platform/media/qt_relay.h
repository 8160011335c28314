#pragma once
// Hands work from GStreamer's threads to a QObject on its own (UI) thread.
// GStreamer callbacks get the relay, never the object: the object detaches
// the relay first thing in its destructor, so a late callback posts nothing,
// and a posted call to an object already gone is dropped by Qt.
#include <glib-object.h>

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <mutex>
#include <utility>

namespace kx::media {

class QtRelay {
public:
    explicit QtRelay(QObject *target)
        : m_target(target)
    {}

    // Runs `call(target)` on the target's thread, unless the target is gone by then.
    template <typename T, typename F>
    void post(F call)
    {
        std::lock_guard lock(m_mutex);
        if (!m_target) return;
        T *target = static_cast<T *>(m_target);
        QMetaObject::invokeMethod(
            m_target, [target, call = std::move(call)]() mutable { call(*target); }, Qt::QueuedConnection);
    }
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

    // A heap reference for C callbacks' user data, freed by `release`.
    static gpointer ref(const std::shared_ptr<QtRelay> &relay) { return new std::shared_ptr<QtRelay>(relay); }
    static QtRelay *of(gpointer data) { return static_cast<std::shared_ptr<QtRelay> *>(data)->get(); }
    static void release(gpointer data) { delete static_cast<std::shared_ptr<QtRelay> *>(data); }
    static void releaseClosure(gpointer data, GClosure *) { release(data); }

private:
    std::mutex m_mutex;
    QObject *m_target;
};

} // namespace kx::media
