#pragma once
// The rules of the access list of one object, apart from its screen: which
// entries show for a filter, the row object of an entry, the grant items
// sent for chosen destinations, and what a delete asks.
#include "models/object_access_entity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kx {

class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

namespace ManageAccessPlan {

inline constexpr const char *kAccessQrKind = "329ab614-190a-4ba6-adae-0897899464c3";

using Lookup = std::function<ObjectModelPtr(const QString &id)>;

// Entries whose cached accessor matches the text (display name or
// description, any case) and the tags; uncached accessors drop out when
// either is set. Oldest first.
QList<ObjectAccessEntity> filter(const QList<ObjectAccessEntity> &all, const QString &text, const QStringList &tags,
                                 const Lookup &cached);

// The list row of an entry: the accessor, with the entry as its raw data.
ObjectModelPtr rowObject(const ObjectAccessEntity &entry);

// One grant per destination; "Viewer" when no role was picked.
QList<ObjectAccessEntity> grantItems(const QString &objectId, const QString &objectTypeId, const QString &ownerId,
                                     const QList<ObjectModelPtr> &destinations, const QString &role);

struct Confirm {
    QString title;
    QString message;
};
// "Reject" for a pending request, "Revoke" for a grant.
Confirm deleteConfirm(const ObjectAccessEntity &entry);

// The role menu's entries, in order; an empty text is the divider.
QStringList roleMenu();

} // namespace ManageAccessPlan

} // namespace kx
