#include "platform/box.h"

#include "platform/logger.h"

#include <QThreadPool>
#include <atomic>
#include <future>

namespace kx {

BoxBase::BoxBase(QString name, std::unique_ptr<BoxFile> file)
    : m_name(std::move(name))
    , m_path(file->path())
    , m_file(std::move(file))
{}

BoxFile &BoxBase::file()
{
    if (!isOpen()) throw KxException(QStringLiteral("box %1 is closed").arg(m_name));
    return *m_file;
}

QCoro::Task<> BoxBase::flush()
{
    BoxFile &f = file();
    co_await f.committed();
}

bool BoxBase::commitPending()
{
    if (!m_file || !m_file->hasPending()) return false;
    m_file->flush();
    return true;
}

BoxBase::~BoxBase() { closeWorkerReader(); }

QCoro::Task<> BoxBase::close()
{
    // The worker's connection first: the box's own, closing last, then
    // checkpoints and removes the write-ahead log.
    closeWorkerReader();
    if (m_file) m_file->close();
    dropInstances();
    co_return;
}

void BoxBase::closeWorkerReader()
{
    if (!m_prefetched) return;
    m_prefetched = false;
    // After the reads queued before it; waited for, as the file may go next.
    std::promise<void> closed;
    runInBackground([path = m_path, &closed] {
        BoxFile::forgetReader(path);
        closed.set_value();
    });
    closed.get_future().wait();
}

quint64 BoxBase::nextWriteStamp()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

void BoxBase::runInBackground(std::function<void()> job)
{
    // Made on first use and never destroyed: boxes closed by static
    // destructors at exit may still use it.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("box reads"));
        return p;
    }();
    pool->start(std::move(job));
}

void logWriteFailed(int typeId, const QString &error)
{
    Logger::log(QStringLiteral("BoxAdapter(%1).error: %2").arg(typeId).arg(error), 3);
}

void BoxBase::logSevere(const QString &text) const { Logger::log(QStringLiteral("Box %1: %2").arg(m_name, text), 3); }

} // namespace kx
