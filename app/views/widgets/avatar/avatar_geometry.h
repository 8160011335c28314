#pragma once
// Sizes and places of an avatar's parts, in logical pixels, for a circle of
// radius r in a 2r x 2r square: the badges, the online dot, the member
// collage of a group and the owner's small avatar over an object's.
#include <QList>
#include <QRectF>

namespace kx {

namespace AvatarGeometry {

// Side of a badge glyph: r * 16 / 24 - 3, a third less from r = 48 on.
double badgeSize(double r);
// Distance of a badge from the top and from the right (type icon, top-right
// badge) or left (verified mark) edge. The sine is of 135 radians, as the
// avatars have always been drawn; it may be slightly negative.
double badgeOffset(double r);
// Side of the online dot: r * 16 / 24, a third less from r = 48 on.
double onlineDotSize(double r);
// Left and top of the online dot, whose centre lies on the rim at the lower right.
double onlineDotPosition(double r);
// The box of each badge inside the 2r square.
QRectF topRightBadge(double r);
QRectF verifiedBadge(double r);
QRectF onlineDot(double r);

// One place of a group's member collage.
struct CollageSlot {
    enum class Content { Member, Count };
    Content content = Content::Member;
    int member = 0; // index of the joiner drawn here (Member)
    QRectF rect;    // inside the 2r square
};
// Radius of each member's avatar in the collage: r / 2 + 1.5.
double collageRadius(double r);
// The places for n joiners, in drawing order. With more than four the second
// place shows the count instead of that member; the fourth and later members
// share the top-left place.
QList<CollageSlot> collage(double r, int n);

// The owner's avatar (radius r / 2) over an object's: its box in the 2r square.
QRectF ownerOverlay(double r);

} // namespace AvatarGeometry

} // namespace kx
