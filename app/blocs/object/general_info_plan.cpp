/*
 * Works out which setting rows an object gets from its type, its owner, the viewer's role and the
 * account's switches, and translates between a row and the object's fields. visibleItems picks the
 * rows; title, isSwitch and subtitle describe a row; switchOn and setSwitch read and write the
 * same field for the same item, so a change to one needs the matching change in the other. Nothing
 * is stored or sent here: setSwitch changes the object it is given.
 */
#include "blocs/object/general_info_plan.h"

#include "helpers/string_helper.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/json.h"

#include <QDateTime>

namespace kx::GeneralInfoPlan {
namespace {

// Matches my own object or a direct child of it, in any letter case. Without the empty check, an
// object with no parent would count as mine when no id is known.
bool generalIsMine(const ObjectModel &o, const QString &myId)
{
    return !myId.isEmpty()
           && (o.objectID.compare(myId, Qt::CaseInsensitive) == 0
               || o.parentID.compare(myId, Qt::CaseInsensitive) == 0);
}

QString generalExtensionText(const ObjectModel &o, const char *key)
{
    if (!o.extension || !o.extension->is_object()) return {};
    const Json *v = json::find(*o.extension, key);
    return v ? json::asText(*v) : QString();
}

// 0 means no time was set; formatting it would show the start of 1970.
QString generalTimeText(qint64 ms)
{
    return ms == 0 ? QString() : StringHelper::formatDate(QDateTime::fromMSecsSinceEpoch(ms));
}

} // namespace

QList<Item> visibleItems(const ObjectModel &o, bool showTileView, const AccountFunctions &f, const QString &myObjectId,
                         const QString &authUid)
{
    if (o.isChatChannel())
        return {Item::Visible, Item::Lock, Item::EnableFeedback, Item::Location, Item::Category, Item::TimeSpan};
    // Buckets follow the account's switches; other objects offer everything.
    const bool bucket = o.isBucket();
    // For a bucket the account's switch decides; for anything else the answer is true even when
    // the switch is off.
    const auto allowed = [bucket](bool on) { return !bucket || on; };
    const bool person = o.objectTypeID == ObjectTypes::Profile || o.objectTypeID == ObjectTypes::User;
    QList<Item> out;
    if (!generalIsMine(o, myObjectId) || o.isAccessRoleEditable()) {
        if (showTileView && allowed(f.objectTileview)) out << Item::TileView;
        const bool ownUser =
            o.objectTypeID == ObjectTypes::User && o.parentID.compare(authUid, Qt::CaseInsensitive) == 0;
        // A person's visibility is offered only on my own user object or my own profile, and a
        // person gets no lock at all.
        if (allowed(f.objectVisibility) && (!person || ownUser || o.isMyProfile())) out << Item::Visible;
        if (allowed(f.objectSecurity) && !person) out << Item::Lock;
    }
    if (allowed(f.objectEnableFeedback)) out << Item::EnableFeedback;
    if (allowed(f.objectLocation)) out << Item::Location;
    if (allowed(f.objectCategory)) out << Item::Category;
    if (allowed(f.objectTimespan)) out << Item::TimeSpan;
    return out;
}

QString title(Item item)
{
    switch (item) {
    case Item::TileView: return QStringLiteral("Display Tile view");
    case Item::Visible: return QStringLiteral("Visible");
    case Item::Lock: return QStringLiteral("Lock");
    case Item::EnableFeedback: return QStringLiteral("Enable feedback");
    case Item::Location: return QStringLiteral("Location");
    case Item::Category: return QStringLiteral("Category");
    case Item::TimeSpan: return QStringLiteral("Time span");
    }
    return {};
}

bool isSwitch(Item item)
{
    return item == Item::TileView || item == Item::Visible || item == Item::Lock || item == Item::EnableFeedback;
}

bool switchOn(Item item, const ObjectModel &o)
{
    switch (item) {
    case Item::TileView: return o.viewTypeID.value_or(QString()) == QLatin1String(kTileViewType);
    case Item::Visible: return o.visible == 1;
    // Any security that is not public reads as locked, yet setSwitch writes only "private" or
    // "public". Switching off and on again therefore turns another non-public value into
    // "private".
    case Item::Lock: return !o.isPublicSecurity();
    case Item::EnableFeedback: return o.enableFeedback == 1;
    default: return false;
    }
}

void setSwitch(Item item, ObjectModel &o, bool on)
{
    switch (item) {
    // Switching off writes the default view type; the view used before the tile view is not
    // remembered.
    case Item::TileView: o.viewTypeID = on ? QString::fromLatin1(kTileViewType) : QString(DefaultViewTypeID); break;
    case Item::Visible: o.visible = on ? 1 : 0; break;
    case Item::Lock: o.security = on ? QStringLiteral("private") : QStringLiteral("public"); break;
    case Item::EnableFeedback: o.enableFeedback = on ? 1 : 0; break;
    default: break;
    }
}

QString subtitle(Item item, const ObjectModel &o)
{
    switch (item) {
    case Item::Location:
        // One coordinate other than 0 is enough, so a place on the equator such as 0, 10 keeps its
        // address. Only 0, 0 counts as no location.
        return o.latitude != 0 || o.longitude != 0 ? generalExtensionText(o, "LocationAddress") : QString();
    case Item::Category: return o.categoryID.isEmpty() ? QString() : generalExtensionText(o, "CategoryTitle");
    case Item::TimeSpan:
        if (o.startTime == 0 && o.endTime == 0) return {};
        // A span open on one side keeps the dash: with no start the text is " - " followed by the
        // end.
        return generalTimeText(o.startTime) + QStringLiteral(" - ") + generalTimeText(o.endTime);
    default: return {};
    }
}

} // namespace kx::GeneralInfoPlan
