/*
 * Turns access entries into what the access screen shows and sends, without touching a cache or
 * the server itself. The caller passes in the lookup for accessors, so filter works on whatever
 * that lookup returns, and the other functions build their answer from their arguments alone.
 */
#include "blocs/object/manage_access_plan.h"

#include "helpers/data_helper.h"
#include "models/object_model.h"

#include <algorithm>

namespace kx::ManageAccessPlan {

QList<ObjectAccessEntity> filter(const QList<ObjectAccessEntity> &all, const QString &text, const QStringList &tags,
                                 const Lookup &cached)
{
    QList<ObjectAccessEntity> shown;
    const QString lower = text.trimmed().toLower();
    for (const ObjectAccessEntity &e : all) {
        if (!lower.isEmpty() || !tags.isEmpty()) {
            // Looked up only when a filter is set, so an unfiltered list also shows accessors the
            // cache lacks. With no lookup function, each accessor counts as uncached.
            const ObjectModelPtr accessor = cached ? cached(e.accessorID) : nullptr;
            if (!accessor) continue;
            if (!lower.isEmpty()) {
                const QString name =
                    DataHelper::getDisplayName(accessor->objectID, accessor->objectTypeID, accessor->name).toLower();
                if (!name.contains(lower) && !accessor->description.toLower().contains(lower)) continue;
            }
            // Text and tags must both match, but one of the tags is enough: tags "a" and "b" keep
            // an accessor tagged "b".
            if (!tags.isEmpty() && !tags.contains(accessor->tag)) continue;
        }
        shown << e;
    }
    // Stable, so entries with the same time keep the order they came in.
    std::stable_sort(shown.begin(), shown.end(), [](const ObjectAccessEntity &a, const ObjectAccessEntity &b) {
        return a.updatedAt < b.updatedAt;
    });
    return shown;
}

ObjectModelPtr rowObject(const ObjectAccessEntity &entry)
{
    // The row takes the accessor's id, not the id of the object being shared; the entry is still
    // reachable through raw.
    auto row =
        std::make_shared<ObjectModel>(entry.accessorID, entry.accessorID, entry.accessorTypeID, QString(), QString());
    row->raw = std::make_shared<Json>(entry.toJson());
    return row;
}

QList<ObjectAccessEntity> grantItems(const QString &objectId, const QString &objectTypeId, const QString &ownerId,
                                     const QList<ObjectModelPtr> &destinations, const QString &role)
{
    QList<ObjectAccessEntity> out;
    for (const ObjectModelPtr &d : destinations) {
        if (!d) continue;
        ObjectAccessEntity e;
        e.objectID = objectId;
        e.objectTypeID = objectTypeId;
        e.objectOwnerID = ownerId;
        e.accessorID = d->objectID;
        e.accessorTypeID = d->objectTypeID;
        e.role = role.isEmpty() ? QStringLiteral("Viewer") : role;
        out << e;
    }
    return out;
}

Confirm deleteConfirm(const ObjectAccessEntity &entry)
{
    if (entry.isPending())
        return {QStringLiteral("Reject"), QStringLiteral("Are you sure want to reject this request access?")};
    return {QStringLiteral("Revoke"), QStringLiteral("Are you sure want to revoke this request access?")};
}

QStringList roleMenu()
{
    return {QStringLiteral("Admin"),  QStringLiteral("Editor"), QStringLiteral("Viewer"), QString(),
            QStringLiteral("Remove"), QStringLiteral("Block")};
}

} // namespace kx::ManageAccessPlan
