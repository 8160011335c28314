/*
 * Keeps the ids of a server list without duplicates as pages are merged in, resolves them to
 * cached objects, and writes the list and its page request as JSON. getObjectList remembers its
 * last answers in m_resolved and reuses them while the cache, its stamp and the ids are unchanged.
 * The paging cursors are worked out from the objects it returns.
 */
#include "models/object_list.h"

#include "models/cache_lookup.h"
#include "models/model_json.h"
#include "models/object_model.h"
#include "platform/clock.h"

namespace kx {

void ObjectList::add(const QString &id)
{
    if (!objectIDs.contains(id)) objectIDs.append(id);
}

void ObjectList::remove(const QString &id) { objectIDs.removeOne(id); }

void ObjectList::addAll(const QStringList &ids)
{
    for (const QString &id : ids) add(id);
}

void ObjectList::removeALl(const QList<std::shared_ptr<ObjectModel>> &objects)
{
    for (const auto &o : objects)
        if (o) objectIDs.removeOne(o->objectID);
}

// The pointer leads into `groups` and must not be kept across a change to it, as appending a group
// can move the entries.
QStringList *ObjectList::group(const QString &name)
{
    for (auto &g : groups)
        if (g.first == name) return &g.second;
    return nullptr;
}

const QStringList *ObjectList::group(const QString &name) const
{
    for (const auto &g : groups)
        if (g.first == name) return &g.second;
    return nullptr;
}

void ObjectList::addObjectToGroup(const ObjectModel &object, const QString &name)
{
    if (QStringList *ids = group(name)) {
        if (!ids->contains(object.objectID)) ids->append(object.objectID);
    } else {
        groups.append({name, QStringList{object.objectID}});
    }
}

void ObjectList::addMore(const ObjectList &other)
{
    if (other.objectListID != objectListID) return;
    // Gathered apart and checked against both lists, so repeats within the page are dropped too:
    // held a, b and page b, c, c give a, b, c.
    QStringList fresh;
    for (const QString &id : other.objectIDs)
        if (!objectIDs.contains(id) && !fresh.contains(id)) fresh.append(id);
    objectIDs.append(fresh);
    for (const auto &[name, ids] : other.groups) {
        QStringList *mine = group(name);
        if (!mine) {
            groups.append({name, ids});
            continue;
        }
        for (const QString &id : ids)
            if (!mine->contains(id)) mine->append(id);
    }
}

QList<std::shared_ptr<ObjectModel>> ObjectList::getObjectList() const
{
    CacheLookup &lookup = CacheLookup::current();
    // Without a stamp the cache promises nothing: no earlier answer is reused and none is marked
    // for reuse below.
    const std::optional<quint64> stamp = lookup.objectsStamp();
    // Same ids (their list not copied since, usually) and the same cache state.
    const bool same = stamp && m_resolved.by == &lookup && m_resolved.stamp == *stamp
                      && m_resolved.objects.size() == size_t(objectIDs.size()) && m_resolved.ids == objectIDs;
    // Worked on apart from the member: a look-up may tell listeners of a
    // change, and one of them may read this list again meanwhile.
    Resolved resolved = same ? std::move(m_resolved) : Resolved{};
    // With `by` null again, a nested call fails the test above and does its own look-up.
    m_resolved = {};
    if (!same) resolved.objects.resize(size_t(objectIDs.size()));
    // A listener may also change objectIDs during a look-up; this copy keeps the loop and the slot
    // numbers steady.
    const QStringList ids = objectIDs;
    QList<std::shared_ptr<ObjectModel>> out;
    out.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString &id = ids[i];
        // The slot stays unused but is still there, so objects[i] goes on matching ids[i].
        if (id.isEmpty()) continue;
        // Weak, so remembering a list does not keep its objects alive. A slot that is expired or
        // was never found is looked up again on the next call.
        std::weak_ptr<ObjectModel> &kept = resolved.objects[size_t(i)];
        std::shared_ptr<ObjectModel> o = kept.lock();
        if (!o) {
            o = lookup.object(id);
            kept = o;
        }
        if (o) out.append(std::move(o));
    }
    // This is the stamp from before the look-ups. If they moved the cache on, the next call sees
    // another stamp and starts afresh.
    if (stamp) {
        resolved.by = &lookup;
        resolved.stamp = *stamp;
        resolved.ids = ids;
    }
    m_resolved = std::move(resolved);
    return out;
}

qint64 ObjectList::getLatestObjectUpdatedDate() const { return oldestUpdatedDate(getObjectList()); }

qint64 ObjectList::getLatestObjectCreatedDate() const { return oldestCreatedDate(getObjectList()); }

qint64 ObjectList::oldestUpdatedDate(const QList<std::shared_ptr<ObjectModel>> &objects)
{
    // Starting from now caps the result and is the answer for an empty list. With now 1000 and
    // dates 900, 700 and 1200 the result is 700. The entries must not be null, which getObjectList
    // ensures.
    qint64 running = Clock::nowMs();
    for (const auto &o : objects)
        if (running >= o->updatedAt) running = o->updatedAt;
    return running;
}

qint64 ObjectList::oldestCreatedDate(const QList<std::shared_ptr<ObjectModel>> &objects)
{
    qint64 running = Clock::nowMs();
    for (const auto &o : objects)
        if (running >= o->createdAt) running = o->createdAt;
    return running;
}

Json ObjectList::toJson() const
{
    Json j = Json::object();
    j["ListName"] = ss(listName);
    j["objectIDs"] = modeljson::toJson(objectIDs);
    Json g = Json::object();
    for (const auto &[name, ids] : groups) g[ss(name)] = modeljson::toJson(ids);
    j["Groups"] = std::move(g);
    j["UserID"] = ss(userID);
    j["ObjectListID"] = ss(objectListID);
    return j;
}

Json ObjectListOption::toJson() const
{
    // A sort that is off is sent as null under its key rather than left out: sortByUpdate gives -2
    // when set and null when not.
    const auto sortValue = [](bool on, int value) { return on ? Json(value) : Json(); };
    Json j = Json::object();
    j["UserID"] = modeljson::toJson(userID);
    j["ListName"] = ss(listName);
    j["IncludeOwner"] = includeOwner;
    j["IncludeParent"] = includeParent;
    j["IncludeContentConversation"] = includeContentConversation;
    j["Skip"] = modeljson::toJson(skip);
    j["Limit"] = modeljson::toJson(limit);
    j["SortByOrder"] = sortValue(sortByOrder, -1);
    j["SortByBookmark"] = sortValue(sortByBookmark, -1);
    j["SortByUpdate"] = sortValue(sortByUpdate, -2);
    j["SortByName"] = nullptr;
    j["CreatedBefore"] = modeljson::toJson(createdBefore);
    j["UpdatedBefore"] = modeljson::toJson(updatedBefore);
    j["SortByCreation"] = sortValue(sortByCreation, -1);
    return j;
}

} // namespace kx
