#include "platform/box.h"

#include "helpers/utils.h"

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

QCoro::Task<> BoxBase::close()
{
    if (m_file) m_file->close();
    dropInstances();
    co_return;
}

void logWriteFailed(int typeId, const QString &error)
{
    Utils::logError(QStringLiteral("BoxAdapter(%1).error: %2").arg(typeId).arg(error));
}

void BoxBase::logSevere(const QString &text) const { Utils::logError(QStringLiteral("Box %1: %2").arg(m_name, text)); }

} // namespace kx
