/*
 * Caches file entries, reactions and links in three per-user boxes, fetches reactions from the
 * server and sets likes and feedback there. init() has to run first; until then local reads come
 * back empty and box writes are skipped, while server requests still go out. A page of reactions
 * is parsed, written to its box and returned, and the objects that come with it go to the object
 * cache. The switches find the cached object through CacheLookup, change it and save it through
 * that same cache.
 */
#include "services/object_reaction_service.h"

#include "helpers/utils.h"
#include "models/cache_lookup.h"
#include "models/data.h"
#include "models/file_model.h"
#include "models/object_model.h"
#include "models/object_reaction.h"
#include "models/object_view_info.h"
#include "platform/box_store.h"
#include "platform/exception_text.h"
#include "providers/api/object_api.h"
#include "registry.h"
#include "services/object_cache_access.h"
#include "spawn.h"

namespace kx {
namespace {

QCoro::Task<> saveObject(ObjectModelPtr object, bool notify)
{
    if (object) co_await Registry::instance().objectCache().save(std::move(object), notify);
}

// Started for each reacting user and not awaited: a failed load only means
// that user is not cached yet.
void startLazyLoad(const QString &userId)
{
    if (userId.isEmpty()) return;
    // The lambda captures nothing and takes the id as a by-value parameter: parameters are copied
    // into the coroutine frame, whereas captures would live in the temporary closure, which is
    // gone before a suspended load resumes.
    spawn([](QString id) -> QCoro::Task<> {
        try {
            co_await Registry::instance().objectCache().getLazyObject(id);
        } catch (...) {
            Utils::logWarning(QStringLiteral("ObjectReactionService: user %1 not loaded: %2")
                                  .arg(id, exceptionText(std::current_exception(), 500)));
        }
    }(userId));
}

ObjectModelPtr readObject(const Json &map)
{
    if (!map.is_object()) return nullptr;
    try {
        return ObjectModel::fromJson(map);
    } catch (...) {
        Utils::logWarning(QStringLiteral("ObjectReactionService: an object of the answer is skipped: ")
                          + exceptionText(std::current_exception(), 500));
        return nullptr;
    }
}

// When init() runs again, openBox() may hand back the box already held; the comparison keeps it
// from being closed right after it was opened. held is written after the wait, so it must refer to
// something that outlives it.
template <typename T>
QCoro::Task<> closeOther(std::shared_ptr<Box<T>> &held, std::shared_ptr<Box<T>> fresh)
{
    // Another account's box lets go of what it held.
    if (held && held != fresh && held->isOpen()) co_await held->close();
    held = std::move(fresh);
}

template <typename T>
bool isBoxOpen(const std::shared_ptr<Box<T>> &box)
{
    return box && box->isOpen();
}

} // namespace

QCoro::Task<> ObjectReactionService::init()
{
    const auto &user = Data::user();
    if (!user || user->objectID.isEmpty())
        throw KxException(QStringLiteral("ObjectReactionService.init: nobody is signed in"));
    const QString uid = user->objectID;
    BoxStore &store = BoxStore::instance();
    // All three boxes are opened before the first member is switched, so an exception while
    // opening leaves the members as they were.
    auto files = co_await store.openBox<FileModel>(QStringLiteral("object_file_") + uid);
    auto reactions = co_await store.openBox<ObjectReaction>(QStringLiteral("object_reactions_") + uid);
    auto links = co_await store.openBox<ObjectInfoModel>(QStringLiteral("object_links_") + uid);
    co_await closeOther(m_files, std::move(files));
    co_await closeOther(m_reactions, std::move(reactions));
    co_await closeOther(m_links, std::move(links));
}

bool ObjectReactionService::isOpen() const
{
    return isBoxOpen(m_files) && isBoxOpen(m_reactions) && isBoxOpen(m_links);
}

QCoro::Task<> ObjectReactionService::clear()
{
    if (isBoxOpen(m_files)) co_await m_files->clear();
    if (isBoxOpen(m_reactions)) co_await m_reactions->clear();
    if (isBoxOpen(m_links)) co_await m_links->clear();
}

// --- files of objects ---

QString ObjectReactionService::fileKey(const QString &fileId, const QString &objectId)
{
    // The object id is part of the key so that a file can belong to several objects: f1 under o1
    // and o2 gives f1-o1 and f1-o2.
    return fileId + QLatin1Char('-') + objectId;
}

QList<FileModel> ObjectReactionService::getFiles(const QString &objectId)
{
    QList<FileModel> out;
    if (!isBoxOpen(m_files)) return out;
    for (const auto &f : m_files->values())
        if (f->parentID && *f->parentID == objectId) out.append(*f);
    return out;
}

QCoro::Task<> ObjectReactionService::addFileEntityList(QString objectId, QList<FileModel> files)
{
    if (!isBoxOpen(m_files)) co_return;
    std::vector<Box<FileModel>::Entry> entries;
    for (FileModel &f : files) {
        // files is this coroutine's own copy, so the caller's list stays as it was. getFiles() and
        // clearFileEntity() match on this field, not on the key.
        f.parentID = objectId;
        entries.emplace_back(fileKey(f.fileID, objectId), std::make_shared<FileModel>(f));
    }
    if (!entries.empty()) co_await m_files->putAll(std::move(entries));
}

QCoro::Task<> ObjectReactionService::clearFileEntity(QString objectId)
{
    if (!isBoxOpen(m_files)) co_return;
    std::vector<BoxKey> doomed;
    for (const BoxKey &key : m_files->keys()) {
        const auto f = m_files->get(key);
        if (f && f->parentID && *f->parentID == objectId) doomed.push_back(key);
    }
    if (!doomed.empty()) co_await m_files->deleteAll(std::move(doomed));
}

// --- reactions ---

std::vector<ObjectReaction> ObjectReactionService::getObjectReactionList(const QString &objectId,
                                                                         const QString &reactionTypeId)
{
    std::vector<ObjectReaction> out;
    if (!isBoxOpen(m_reactions)) return out;
    // Stored ids are lower case.
    const QString object = objectId.toLower();
    const QString type = reactionTypeId.toLower();
    for (const auto &r : m_reactions->values())
        if (r->objectID == object && r->reactionTypeID == type) out.push_back(*r);
    return out;
}

// Lower-cases both ids as getObjectReactionList() does: a call with AB1 matches rows stored under
// ab1. Both ids must match, so other reaction types of the object stay.
QCoro::Task<> ObjectReactionService::clearReactions(QString objectId, QString reactionTypeId)
{
    if (!isBoxOpen(m_reactions)) co_return;
    const QString object = objectId.toLower();
    const QString type = reactionTypeId.toLower();
    std::vector<BoxKey> doomed;
    for (const BoxKey &key : m_reactions->keys()) {
        const auto r = m_reactions->get(key);
        if (r && r->objectID == object && r->reactionTypeID == type) doomed.push_back(key);
    }
    if (!doomed.empty()) co_await m_reactions->deleteAll(std::move(doomed));
}

QCoro::Task<Outcome<std::vector<ObjectReaction>>>
ObjectReactionService::serverGetListReactionRequest(QString objectId, QString reactionTypeId, qint64 skip)
{
    using Page = Outcome<std::vector<ObjectReaction>>;
    // The first page starts from an empty set and pages with a larger skip add to it. The ids go
    // to the server in the caller's spelling; only the comparison with stored rows uses lower
    // case.
    if (skip == 0) co_await clearReactions(objectId, reactionTypeId);
    APIResult result = co_await ObjectAPI::instance().getListReactionRequest(objectId, reactionTypeId, skip);
    std::vector<ObjectReaction> page;
    if (!result.success) co_return Page::failure(result.getError());
    if (const Json *object = json::find(result.data, "Object")) co_await saveObject(readObject(*object), true);
    if (const Json *objects = json::find(result.data, "Objects"); objects && objects->is_structured()) {
        // A list of object maps, or a map of them by id.
        for (const Json &map : *objects) co_await saveObject(readObject(map), false);
    }
    const Json *reacts = json::find(result.data, "Reacts");
    if (!reacts || !reacts->is_array()) co_return Page{};
    std::vector<Box<ObjectReaction>::Entry> entries;
    for (const Json &map : *reacts) {
        ObjectReaction reaction;
        try {
            reaction = ObjectReaction::fromJson(map);
        } catch (...) {
            Utils::logWarning(QStringLiteral("ObjectReactionService: a reaction of the answer is skipped: ")
                              + exceptionText(std::current_exception(), 500));
            // The unreadable entry is left out of both the box and the returned page, so a page
            // can be shorter than what the server sent.
            continue;
        }
        page.push_back(reaction);
        startLazyLoad(reaction.reactionUserID);
        entries.emplace_back(reaction.reactionID, std::make_shared<ObjectReaction>(reaction));
    }
    if (isBoxOpen(m_reactions) && !entries.empty()) co_await m_reactions->putAll(std::move(entries));
    co_return Page::of(std::move(page));
}

// --- switches ---

QCoro::Task<Outcome<bool>> ObjectReactionService::setEnableFeedback(QString objectId, bool enable)
{
    const QStringList objectIds{objectId};
    APIResult result = co_await ObjectAPI::instance().setEnableFeedbackRequest(objectIds, enable);
    if (!result.success) co_return Outcome<bool>::failure(result.getError(), false);
    // Looked up after the request, so the copy changed is the one cached by then. An object that
    // is not cached is no error, and the answer is still true.
    if (ObjectModelPtr cached = CacheLookup::current().object(objectId)) {
        cached->enableFeedback = enable ? 1 : 0;
        co_await saveObject(cached, true);
    }
    co_return Outcome<bool>::of(true);
}

QCoro::Task<Outcome<std::shared_ptr<ObjectModel>>> ObjectReactionService::setLikeDislike(QString objectId, bool like)
{
    using Answer = Outcome<std::shared_ptr<ObjectModel>>;
    // Fetched before the request so that a refusal can return it too; the shared pointer keeps it
    // alive during the wait.
    ObjectModelPtr cached = CacheLookup::current().object(objectId);
    APIResult result = co_await ObjectAPI::instance().setLikeDislikeRequest(objectId, like);
    // Points into result.data, so it is valid only as long as result. A successful answer without
    // an Object is handled as a failure.
    const Json *object = result.success ? json::find(result.data, "Object") : nullptr;
    if (!object) co_return Answer::failure(result.getError(), cached);
    if (cached) {
        if (ObjectModelPtr fresh = readObject(*object)) {
            // The cached instance itself is updated, so others holding the same pointer see the
            // new state. If the answer's object is unreadable, the cached one is returned
            // unchanged.
            cached->updateInfo(*fresh);
            co_await saveObject(cached, true);
        }
    }
    co_return Answer::of(cached);
}

} // namespace kx
