/*
 * Turns an object and its surroundings into a flat list of avatar layers, where later entries lie
 * over earlier ones. general() picks one of four forms: the other member's face for a chat, a
 * collage of a group's members, an object with its owner over it, or a plain face with badges. It
 * calls user() for people and itself for the two halves of the owner form. Nothing is fetched
 * here: people come through the context's lookup, and peopleNeeded() tells the caller beforehand
 * which ids that lookup will be asked for.
 */
#include "views/widgets/avatar/avatar_scene.h"

#include "models/conversation_model.h"
#include "views/widgets/avatar/avatar_geometry.h"

namespace kx {
namespace {

using Kind = AvatarLayer::Kind;

constexpr IconData kPerson2Outlined{0xF8E4, IconFamily::MaterialOutlined};
constexpr IconData kMessageOutlined{0xE0C9, IconFamily::MaterialOutlined};
constexpr IconData kDynamicFormOutlined{0xF1BF, IconFamily::MaterialOutlined};
constexpr IconData kCampaignOutlined{0xEF49, IconFamily::MaterialOutlined};
constexpr IconData kMessageBulleted{0xF06A2, IconFamily::Mdi};
constexpr IconData kAccountGroupOutline{0xF0B58, IconFamily::Mdi};
constexpr IconData kRemoteDesktop{0xF08B9, IconFamily::Mdi};
constexpr IconData kPailOutline{0xF143A, IconFamily::Mdi};

AvatarLayer face(Kind kind, const QRectF &rect, AvatarPlan plan = {})
{
    AvatarLayer l;
    l.kind = kind;
    l.rect = rect;
    l.plan = std::move(plan);
    return l;
}

AvatarLayer glyph(Kind kind, const QRectF &rect, IconData icon, QColor color)
{
    AvatarLayer l;
    l.kind = kind;
    l.rect = rect;
    l.glyph = icon;
    l.color = color;
    return l;
}

// Both boxes are computed for an avatar at zero and then moved to `origin`, so `r` must be the
// radius of the whole avatar, not that of a collage member. An object that is verified still gets
// no mark when `verifiedFlag` is off.
void addTypeAndVerified(std::vector<AvatarLayer> &out, const ObjectModel &object, bool verifiedFlag, double r,
                        QPointF origin)
{
    if (const IconData icon = AvatarScene::typeIcon(object); !icon.isNull())
        out.push_back(glyph(Kind::Badge, AvatarGeometry::topRightBadge(r).translated(origin), icon, Qt::black));
    if (verifiedFlag && object.isVerified())
        out.push_back(glyph(Kind::Badge, AvatarGeometry::verifiedBadge(r).translated(origin), MdiIcons::check_decagram,
                            AvatarScene::kVerifiedColor));
}

} // namespace

namespace AvatarScene {

IconData personBadge() { return kPerson2Outlined; }
IconData messageBadge() { return kMessageOutlined; }

// The first match wins, so the order of the tests decides for an object that passes more than one
// of them.
IconData typeIcon(const ObjectModel &o)
{
    if (o.objectTypeID == QLatin1String("FormTemplate")) return kDynamicFormOutlined;
    if (o.isChatTemplate()) return kMessageBulleted;
    if (o.isChatChannel()) return kCampaignOutlined;
    if (o.isChatGroup()) return IconsOutlined::group;
    if (o.isMomentBucket()) return IconsOutlined::rss_feed;
    if (o.isUserGroup()) return kAccountGroupOutline;
    if (o.objectTypeID == ObjectTypes::Tunnel) return kRemoteDesktop;
    if (o.isBucket() || o.isBucketTemplate()) return kPailOutline;
    return {};
}

std::vector<AvatarLayer> user(const ObjectModelPtr &object, bool loading, double r, QPointF origin, IconData topRight,
                              const AvatarContext &context)
{
    std::vector<AvatarLayer> out;
    const QRectF square(origin, QSizeF(2 * r, 2 * r));
    // Without an object there is no plan, dot or verified mark, only an empty frame. The top-right
    // badge below is still added, so a chat keeps its message badge while its person loads.
    if (!object) {
        out.push_back(face(loading ? Kind::Spinner : Kind::Blank, square));
    } else {
        out.push_back(face(Kind::Face, square, AvatarPlan::user(*object, r)));
        if (AvatarPlan::showsOnlineDot(*object, context.appOnline, context.ownId))
            out.push_back(
                glyph(Kind::Dot, AvatarGeometry::onlineDot(r).translated(origin), Icons::circle, kOnlineColor));
        if (object->isVerified())
            out.push_back(glyph(Kind::Badge, AvatarGeometry::verifiedBadge(r).translated(origin),
                                MdiIcons::check_decagram, kVerifiedColor));
    }
    if (!topRight.isNull())
        out.push_back(glyph(Kind::Badge, AvatarGeometry::topRightBadge(r).translated(origin), topRight, Qt::black));
    return out;
}

// Needs a non-null `input.object`. The result is the first joiner whose id differs from `ownId`. A
// group whose single member is the signed-in user therefore gives "", and general() goes on to the
// collage.
QString otherMember(const GeneralInput &input, const QString &ownId)
{
    const ObjectModel &o = *input.object;
    if (o.haveAvatar() || !input.conversation) return {};
    const auto &joiners = input.conversation->joiners;
    if (!o.isChatP2P() && !(o.isChatGroup() && joiners.size() == 1)) return {};
    for (const Joiner &j : joiners)
        if (j.joinerID != ownId) return j.joinerID;
    return {};
}

bool ownerOverlayApplies(const GeneralInput &input, const QString &ownId)
{
    const ObjectModel &o = *input.object;
    if (!input.ownerOverlay || !input.owner) return false;
    // An object without an owner id counts as owned by "00", so it gets no overlay when `ownId` or
    // the object's own id is "00".
    const QString ownerId = o.objectOwnerID.isEmpty() ? QStringLiteral("00") : o.objectOwnerID;
    if (ownerId == ownId || o.objectID == ownerId) return false;
    return o.isMomentBucket() || o.isChatChannel() || o.objectTypeID == ObjectTypes::ProfileItemBucket;
}

QStringList peopleNeeded(const GeneralInput &input, const QString &ownId)
{
    // The tests follow the order of general(), so the ids match what it looks up; change the two
    // together. All joiners are listed, whatever slots the collage gives them. The owner is not
    // listed, because it arrives ready in the input.
    if (const QString other = otherMember(input, ownId); !other.isEmpty()) return {other};
    const ObjectModel &o = *input.object;
    if (o.haveAvatar() || !o.isChatGroup() || !input.conversation) return {};
    QStringList ids;
    for (const Joiner &j : input.conversation->joiners) ids << j.joinerID;
    return ids;
}

std::vector<AvatarLayer> general(const GeneralInput &input, double r, QPointF origin, const AvatarContext &context)
{
    const ObjectModel &o = *input.object;
    auto personOf = [&](const QString &id) {
        // Without a lookup function a person counts as not found rather than loading, which gives
        // a Blank frame and not an endless Spinner.
        return context.person ? context.person(id) : std::pair<ObjectModelPtr, bool>{nullptr, false};
    };

    if (const QString other = otherMember(input, context.ownId); !other.isEmpty()) {
        const auto [person, loading] = personOf(other);
        return user(person, loading, r, origin, messageBadge(), context);
    }

    std::vector<AvatarLayer> out;
    if (!o.haveAvatar() && o.isChatGroup() && input.conversation) {
        const auto &joiners = input.conversation->joiners;
        const double cr = AvatarGeometry::collageRadius(r);
        // The slots are computed from the number of joiners, and `slot.member` is used unchecked
        // as an index into that same list. The Count slot shows the full member count, not just
        // those left out of the collage.
        for (const AvatarGeometry::CollageSlot &slot : AvatarGeometry::collage(r, int(joiners.size()))) {
            const QRectF rect = slot.rect.translated(origin);
            if (slot.content == AvatarGeometry::CollageSlot::Content::Count) {
                AvatarLayer count = face(Kind::Count, rect);
                count.text = QString::number(joiners.size());
                out.push_back(std::move(count));
                continue;
            }
            const auto [person, loading] = personOf(joiners[slot.member].joinerID);
            // A member is a complete small avatar with its own dot and verified mark, scaled to
            // the collage radius. The null icon leaves out the top-right badge.
            for (AvatarLayer &l : user(person, loading, cr, rect.topLeft(), {}, context)) out.push_back(std::move(l));
        }
        addTypeAndVerified(out, o, input.verifiedFlag, r, origin);
        return out;
    }

    if (ownerOverlayApplies(input, context.ownId)) {
        GeneralInput plain = input;
        // Clearing this flag ends the recursion, since the inner call would otherwise come back to
        // this branch. The verified flag is cleared too, because the mark is added right after the
        // call and would otherwise appear twice.
        plain.ownerOverlay = false;
        plain.verifiedFlag = false;
        out = general(plain, r, origin, context); // with its type icon
        if (input.verifiedFlag && o.isVerified())
            out.push_back(glyph(Kind::Badge, AvatarGeometry::verifiedBadge(r).translated(origin),
                                MdiIcons::check_decagram, kVerifiedColor));
        // This input has no conversation and no overlay of its own, so the owner comes out as a
        // plain face with its badges. It is added last to lie over the object. Only the top left
        // corner of the box is used; the size comes from the halved radius, so r = 24 gives the
        // owner a 24 by 24 square.
        GeneralInput owner;
        owner.object = input.owner;
        const QRectF box = AvatarGeometry::ownerOverlay(r).translated(origin);
        for (AvatarLayer &l : general(owner, r / 2, box.topLeft(), context)) out.push_back(std::move(l));
        return out;
    }

    out.push_back(face(Kind::Face, QRectF(origin, QSizeF(2 * r, 2 * r)), AvatarPlan::general(o, r)));
    addTypeAndVerified(out, o, input.verifiedFlag, r, origin);
    return out;
}

} // namespace AvatarScene

// Group, channel and template chats open their conversation, while a one-to-one chat ignores the
// tap. Whatever passes none of these tests is opened as an object.
AvatarTap generalAvatarTap(const ObjectModel &object)
{
    if (object.isChatGroup() || object.isChatChannel() || object.isChatTemplate()) return AvatarTap::OpenConversation;
    if (object.isChatP2P()) return AvatarTap::Nothing;
    return AvatarTap::ViewObject;
}

} // namespace kx
