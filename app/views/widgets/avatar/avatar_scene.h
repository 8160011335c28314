#pragma once
// What one avatar draws, as a list of layers in drawing order, decided apart
// from any painting: the faces (a person, a group's members, an owner over
// an object), the count circle of a large group and the small badges. The
// widget paints the layers; a list delegate can paint the same list.
#include "platform/icon_font.h"
#include "views/widgets/avatar/avatar_plan.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace kx {

class ConversationModel;

struct AvatarLayer {
    enum class Kind {
        Face,    // a disc with the plan's picture, icon or initials
        Spinner, // a person still being fetched: an empty frame with a ring
        Blank,   // a person that was not found: an empty frame
        Count,   // a group's member count in a circle
        Badge,   // a glyph on a small white plate
        Dot,     // the online dot: a glyph without a plate
    };
    Kind kind = Kind::Face;
    QRectF rect; // the face's 2r square, or the glyph's box
    AvatarPlan plan;
    QString text; // Count
    IconData glyph;
    QColor color;

    bool operator==(const AvatarLayer &) const = default;
};

// The avatar's surroundings: the app's link state, the signed-in user and
// the people a face may show (a conversation's members, the owner), each
// with whether it is still being fetched.
struct AvatarContext {
    bool appOnline = true;
    QString ownId;
    std::function<std::pair<ObjectModelPtr, bool>(const QString &id)> person;
};

namespace AvatarScene {

inline const QColor kVerifiedColor = QColor::fromRgba(0xFF009DDC);
inline const QColor kOnlineColor = QColor::fromRgba(0xFF61BB46);

// The default top-right badge of a person, and the one on the other member
// of a one-to-one chat.
IconData personBadge();
IconData messageBadge();

// The type icon of a non-person object; null when its type has none.
IconData typeIcon(const ObjectModel &object);

// A person's avatar in the 2r square at `origin`. `object` may be null
// (still loading, or not found). A null `topRight` draws no top-right badge.
std::vector<AvatarLayer> user(const ObjectModelPtr &object, bool loading, double r, QPointF origin, IconData topRight,
                              const AvatarContext &context);

struct GeneralInput {
    ObjectModelPtr object; // required
    std::shared_ptr<ConversationModel> conversation;
    ObjectModelPtr owner;
    bool ownerOverlay = false;
    bool verifiedFlag = true;
};
std::vector<AvatarLayer> general(const GeneralInput &input, double r, QPointF origin, const AvatarContext &context);

// The person a chat without a picture shows instead of itself (the other
// member of a one-to-one chat, or of a group with one member); "" for none.
QString otherMember(const GeneralInput &input, const QString &ownId);
// Whether the owner's small avatar goes over the object's.
bool ownerOverlayApplies(const GeneralInput &input, const QString &ownId);
// The people a general avatar needs: the other member, or the collage.
QStringList peopleNeeded(const GeneralInput &input, const QString &ownId);

} // namespace AvatarScene

// What a tap on an avatar does when nothing else is asked for.
enum class AvatarTap { Nothing, OpenConversation, ViewObject };
AvatarTap generalAvatarTap(const ObjectModel &object);

} // namespace kx
