/*
 * Fills one list of file objects and one id-to-entry map, first from the local store and then from
 * the server's pages. Stored entries and server maps both become FileModel values, pass through
 * fileObject and sortList, and are announced with listChanged. The map answers which ids are known
 * and the list gives the order, so both change together and are emptied together when a first page
 * arrives. loadMore adds the end check to loadFileList, which keeps the skip, the busy flag and
 * the loading stream.
 */
#include "blocs/file/file_bloc.h"

#include "helpers/data_helper.h"
#include "models/object_model.h"
#include "platform/json.h"
#include "providers/api/api_result.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "services/image_service.h"

#include <QPointer>
#include <algorithm>

namespace kx {

FileBloc::FileBloc(QObject *parent)
    : QObject(parent)
{}

FileBloc::~FileBloc() { close(); }

ObjectModelPtr FileBloc::fileObject(const FileModel &file)
{
    auto o = std::make_shared<ObjectModel>(file.fileID, QString(), QString(ObjectTypes::File), QString(), QString());
    o->name = file.getFileName();
    o->description = QString::number(file.size);
    o->updatedAt = file.modifiedDate;
    Json extension = Json::object();
    extension["fileEntity"] = file.toJson();
    o->extension = std::move(extension);
    return o;
}

FileModel FileBloc::fileFromMap(const Json &map)
{
    FileModel f;
    if (!map.is_object()) return f;
    auto text = [&map](const char *key) {
        const Json *v = json::find(map, key);
        return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
    };
    // Only whole numbers within 64 bits; anything else reads as 0.
    auto number = [&map](const char *key) -> qint64 {
        const Json *v = json::find(map, key);
        return v && v->is_number_integer() ? json::asInt(*v).value_or(0) : 0;
    };
    f.fileID = text("FileID");
    f.filePath = text("FilePath");
    f.size = number("Size");
    f.createdDate = number("CreatedDate");
    f.modifiedDate = number("ModifiedDate");
    f.parentID = text("ParentID");
    return f;
}

void FileBloc::initState()
{
    for (const FileModel &f : Registry::instance().images().getAllFiles()) {
        if (f.fileID.isEmpty()) continue;
        // Tested before the insert below, which would make the id look known. A repeated id keeps
        // its one list object, so calling this again adds no second row.
        if (!m_entries.contains(f.fileID)) m_list.append(fileObject(f));
        m_entries.insert(f.fileID, f);
    }
    sortList();
    Q_EMIT listChanged();
}

void FileBloc::sortList()
{
    // Stable, so files with the same change time keep the order in which they were added instead
    // of jumping about on each page.
    std::stable_sort(m_list.begin(), m_list.end(),
                     [](const ObjectModelPtr &a, const ObjectModelPtr &b) { return a->updatedAt > b->updatedAt; });
}

QCoro::Task<> FileBloc::loadFileList()
{
    // One page at a time: a second request would ask for the same skip.
    if (m_requesting) co_return;
    // The object may be deleted while the request or the store write runs. The guard is tested
    // after each wait, before a member is touched.
    QPointer<FileBloc> self(this);
    m_requesting = true;
    showLoading();
    const int skip = m_skip;
    const APIResult result = co_await FileAPI::instance().getListFileRequest(skip);
    if (!self) co_return;
    // Cleared for a failed answer too, so the next call can ask for the same skip again.
    m_requesting = false;
    const Json *documents = result.success ? json::find(result.data, "Documents") : nullptr;
    if (result.success && documents && documents->is_array()) {
        if (documents->empty()) {
            // An empty first page lands here as well and leaves the stored entries in place.
            // loadMore stops from now on, while a direct loadFileList asks from skip 0 again.
            m_skip = 0;
            m_endReached = true;
        } else {
            const bool first = skip == 0;
            if (first) {
                m_list.clear();
                m_entries.clear();
            }
            // Moves by the page size, not by the number of files taken: 0, 50, 100, even when a
            // page is short or holds maps without an id.
            m_skip = skip + kPageSize;
            QList<FileModel> page;
            for (const Json &map : *documents) {
                const FileModel f = fileFromMap(map);
                if (f.fileID.isEmpty()) continue;
                page.append(f);
                // A file can turn up on two pages when the server's list shifts between requests.
                // The older row goes and the newer one is added, so an id has one row.
                if (m_entries.contains(f.fileID))
                    m_list.removeIf([&f](const ObjectModelPtr &o) { return o->objectID == f.fileID; });
                m_entries.insert(f.fileID, f);
                m_list.append(fileObject(f));
            }
            sortList();
            Q_EMIT listChanged();
            // The first page stands for the server's list: it replaces what
            // the store held, so files gone from the server go from it too.
            co_await Registry::instance().images().saveFiles(page, first);
            if (!self) co_return;
        }
    }
    stopLoading();
}

QCoro::Task<> FileBloc::loadMore()
{
    if (m_endReached) co_return;
    co_await loadFileList();
}

QList<ObjectModelPtr> FileBloc::filter(const std::optional<QString> &text) const
{
    if (!text || text->isEmpty()) return m_list;
    const QString lower = text->toLower();
    QList<ObjectModelPtr> out;
    for (const ObjectModelPtr &o : m_list) {
        const QString name = DataHelper::getDisplayName(o->objectID, o->objectTypeID, o->name).toLower();
        if (name.contains(lower) || o->description.toLower().contains(lower)) out.append(o);
    }
    return out;
}

QString FileBloc::getImageUrl(const QString &fileId, const QString &zoom) const
{
    return FileAPI::instance().getFileUrl(fileId, zoom);
}

std::optional<FileModel> FileBloc::getFileEntity(const QString &fileId) const
{
    const auto it = m_entries.constFind(fileId);
    return it == m_entries.constEnd() ? std::nullopt : std::optional<FileModel>(*it);
}

QList<FileModel> FileBloc::getFileEntityList() const
{
    QList<FileModel> out;
    // Walks the list because the hash has no order of its own; an object without an entry is left
    // out.
    for (const ObjectModelPtr &o : m_list)
        if (const auto it = m_entries.constFind(o->objectID); it != m_entries.constEnd()) out.append(*it);
    return out;
}

void FileBloc::showLoading()
{
    m_loading = true;
    m_loadingStream.add(true);
}

void FileBloc::stopLoading()
{
    m_loading = false;
    m_loadingStream.add(false);
}

void FileBloc::close() { m_loadingStream.close(); }

} // namespace kx
