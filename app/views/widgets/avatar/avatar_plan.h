#pragma once
// What an object's avatar shows, decided apart from any drawing: its icon
// avatar, its picture (the file address with the picture's version), or its
// initials; whether the online dot shows; and how a person's avatar follows
// change events (new picture, presence, name).
#include "models/object_model.h"

#include <QString>

namespace kx {

struct AvatarPlan {
    enum class Kind { Icon, Picture, Initials };
    Kind kind = Kind::Initials;
    QString iconText; // Icon: the stored icon-avatar text
    QString address;  // Picture: the file address at the "avatar" size, ver = avatarUpdatedAt
    QString initials; // shown by Initials, and by Picture while loading or after a failure
    QString imageKey; // identity of the image component
    double fontSize = 0;

    bool operator==(const AvatarPlan &) const = default;

    // The general avatar (every object but persons).
    static AvatarPlan general(const ObjectModel &object, double r);
    // A person's avatar (user and profile objects).
    static AvatarPlan user(const ObjectModel &object, double r);

    // "" without a picture id.
    static QString pictureAddress(const ObjectModel &object);
    // A name of up to three characters whole, else its initials.
    static QString initialsOf(const ObjectModel &object);
    // Only while the app is online: always on the signed-in user's own
    // avatar, on others' while their status is "online".
    static bool showsOnlineDot(const ObjectModel &object, bool appOnline, const QString &ownObjectId);
};

// The object a person's avatar holds, updated by change events.
class UserAvatarData {
public:
    explicit UserAvatarData(ObjectModelPtr object)
        : m_object(std::move(object))
    {}
    const ObjectModelPtr &object() const { return m_object; }

    // One change event, its text value already replaced by the cached
    // object. `ownUser` is the signed-in user's object (may be null).
    // True when the avatar must be drawn again.
    bool apply(const QString &key, const ObjectModelPtr &value, const ObjectModelPtr &ownUser);

private:
    void takeAvatar(const ObjectModel &from);

    ObjectModelPtr m_object;
};

} // namespace kx
