/*
 * Decides from an object's fields whether its avatar shows an icon, a picture or initials, and
 * applies change events to the object a person's avatar holds. general() and user() start from the
 * same base plan and differ in the image key they add when a picture was chosen. apply() either
 * writes into the held object or swaps it for the event's object, and its result tells the caller
 * whether to redraw. A plan is a copy of values, so it must be built again to show a change.
 */
#include "views/widgets/avatar/avatar_plan.h"

#include "helpers/data_helper.h"
#include "helpers/string_helper.h"
#include "platform/clock.h"
#include "providers/api/file_api.h"
#include "providers/ws/change_bus.h"

namespace kx {
namespace {

// Compared with QString::size(), which counts UTF-16 units, so an emoji outside the basic plane
// uses two of the three.
constexpr int kWholeNameLength = 3;

QString displayNameOf(const ObjectModel &o) { return DataHelper::getDisplayName(o.objectID, o.objectTypeID, o.name); }

AvatarPlan basePlan(const ObjectModel &object, double r)
{
    AvatarPlan p;
    p.initials = AvatarPlan::initialsOf(object);
    p.fontSize = r / 2;
    // A non-empty icon text wins over a picture id. The early return leaves the address empty, and
    // the callers then add no image key.
    if (object.avatarIcon && !object.avatarIcon->isEmpty()) {
        p.kind = AvatarPlan::Kind::Icon;
        p.iconText = *object.avatarIcon;
        return p;
    }
    p.address = AvatarPlan::pictureAddress(object);
    p.kind = p.address.isEmpty() ? AvatarPlan::Kind::Initials : AvatarPlan::Kind::Picture;
    return p;
}

} // namespace

QString AvatarPlan::pictureAddress(const ObjectModel &object)
{
    if (!object.avatarID || object.avatarID->isEmpty()) return {};
    return FileAPI::instance().getFileUrl(*object.avatarID, QStringLiteral("avatar"),
                                          QString::number(object.avatarUpdatedAt));
}

QString AvatarPlan::initialsOf(const ObjectModel &object)
{
    const QString name = displayNameOf(object);
    return name.size() > kWholeNameLength ? StringHelper::getInitialCharacter(name) : name;
}

AvatarPlan AvatarPlan::general(const ObjectModel &object, double r)
{
    AvatarPlan p = basePlan(object, r);
    if (p.kind == Kind::Picture) p.imageKey = QStringLiteral("key_") + p.address;
    return p;
}

AvatarPlan AvatarPlan::user(const ObjectModel &object, double r)
{
    AvatarPlan p = basePlan(object, r);
    if (p.kind == Kind::Picture)
        p.imageKey = QStringLiteral("key_%1_%2_%3")
                         .arg(object.objectID, object.avatarID.value_or(QString()), QString::number(object.updatedAt));
    return p;
}

bool AvatarPlan::showsOnlineDot(const ObjectModel &object, bool appOnline, const QString &ownObjectId)
{
    if (!appOnline) return false;
    // The empty check keeps an object with an empty id from counting as the user's own while no
    // user id is known.
    return (!ownObjectId.isEmpty() && object.objectID == ownObjectId)
           || object.onlineStatus.toLower() == QLatin1String("online");
}

void UserAvatarData::takeAvatar(const ObjectModel &from)
{
    m_object->avatarID = from.avatarID;
    m_object->avatarIcon = from.avatarIcon;
    // A new version in the picture address makes the image cache fetch it anew.
    m_object->avatarUpdatedAt = Clock::nowMs();
}

bool UserAvatarData::apply(const QString &key, const ObjectModelPtr &value, const ObjectModelPtr &ownUser)
{
    if (!value || !m_object) return false;
    if (value->objectID == m_object->objectID) {
        if (key == ObjectEventId::TypeContactOffline) {
            m_object->onlineStatus = QStringLiteral("offline");
            return true;
        }
        if (key == ObjectEventId::TypeContactOnline) {
            m_object->onlineStatus = QStringLiteral("online");
            return true;
        }
        if (key == ObjectEventId::TypeAvatarChanged) {
            takeAvatar(*value);
            return true;
        }
        const bool renamed = displayNameOf(*value) != displayNameOf(*m_object);
        // The swap happens even when the result is false, so object() returns the new values
        // either way.
        m_object = value;
        return renamed;
    }
    if (key != ObjectEventId::TypeAvatarChanged || !ownUser) return false;
    // An account and its profile follow each other's picture. Ids must be
    // present to match: two absent profile ids are no link.
    const QString ownProfile = ownUser->profileObjectID.value_or(QString());
    // With an own account A whose profile is P, an avatar showing A follows an event whose object
    // names P as its profile, and an avatar showing P follows an event for A.
    const bool ownAccountShown = m_object->objectID == ownUser->objectID && !ownProfile.isEmpty()
                                 && value->profileObjectID.value_or(QString()) == ownProfile;
    const bool ownProfileShown =
        !ownProfile.isEmpty() && m_object->objectID == ownProfile && value->objectID == ownUser->objectID;
    if (!ownAccountShown && !ownProfileShown) return false;
    takeAvatar(*value);
    return true;
}

} // namespace kx
