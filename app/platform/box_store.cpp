/*
 * Keeps the process's one registry of adapters and open boxes, and maps box names to files in one
 * folder. init() must come before a box is opened, and an adapter before the boxes of its record
 * type. Opening a box puts it in the map, which lookups, commits and closing then work from.
 */
#include "platform/box_store.h"

#include "platform/logger.h"
#include "platform/owner_files.h"
#include "spawn.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace kx {

BoxStore::BoxStore() { registerAdapter(std::make_shared<PlainValueAdapter>()); }

BoxStore &BoxStore::instance()
{
    static BoxStore *store = new BoxStore;
    return *store;
}

void BoxStore::reset()
{
    BoxStore &s = instance();
    // Closing ends at once: nothing waits on the disk.
    for (auto &[name, box] : s.m_boxes) spawn(box->close());
    // Assigned in place, so references from instance() stay valid; the new store has only the
    // plain value adapter.
    s = BoxStore();
}

void BoxStore::init(const QString &folder)
{
    // The store holds the user's messages: the owner's alone.
    ownerfiles::makeFolder(folder);
    m_folder = QDir(folder).absolutePath();
}

void BoxStore::registerAdapter(std::shared_ptr<BoxAdapterBase> adapter)
{
    const int id = adapter->typeId();
    if (id < 0 || id > 223) throw KxException(QStringLiteral("record type number %1 out of range").arg(id));
    if (m_byType.count(id)) throw KxException(QStringLiteral("record type number %1 is already registered").arg(id));
    if (m_byRecord.count(adapter->recordType()))
        throw KxException(QStringLiteral("record type %1 already has an adapter").arg(id));
    // Both maps are checked before either insert, so a refused adapter changes neither.
    m_byRecord.emplace(adapter->recordType(), adapter);
    m_byType.emplace(id, std::move(adapter));
}

std::shared_ptr<BoxBase> BoxStore::openedBox(const QString &name) const
{
    auto it = m_boxes.find(name.toLower());
    // A closed box may still be in the map; it counts as absent, and openBox() then replaces it.
    if (it == m_boxes.end() || !it->second->isOpen()) return nullptr;
    return it->second;
}

QCoro::Task<> BoxStore::close()
{
    // Emptied before the first suspension, so a box opened meanwhile enters the fresh map and is
    // not closed here.
    auto boxes = std::move(m_boxes);
    m_boxes.clear();
    for (auto &[name, box] : boxes) co_await box->close();
}

bool BoxStore::commitPending()
{
    // A resumed writer may open another box: the boxes as they are now.
    const auto boxes = m_boxes;
    bool any = false;
    // The call stands left of ||, so no box is skipped once one has committed.
    for (const auto &[name, box] : boxes) any = box->commitPending() || any;
    return any;
}

QString BoxStore::boxPath(const QString &name) const
{
    // Everything but [a-z0-9_-] is percent-escaped: no separators, no dots.
    const QByteArray escaped = QUrl::toPercentEncoding(name.toLower(), QByteArray(), QByteArray(".~"));
    // "Work.A/b" becomes "work%2Ea%2Fb.box".
    return m_folder + QLatin1Char('/') + QString::fromLatin1(escaped) + QStringLiteral(".box");
}

std::unique_ptr<BoxFile> BoxStore::openFile(const QString &name, Opening opening)
{
    if (!isInitialized()) throw KxException(QStringLiteral("the store has no folder yet"));
    return opening == Opening::now ? BoxFile::open(boxPath(name)) : BoxFile::openOnFirstUse(boxPath(name));
}

void BoxStore::openPending()
{
    for (auto &[name, box] : m_boxes) {
        try {
            box->openNow();
        } catch (const std::exception &e) {
            Logger::log(QStringLiteral("Box %1 could not be opened: %2").arg(name, QString::fromUtf8(e.what())), 3);
        }
    }
}

} // namespace kx
