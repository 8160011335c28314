/*
 * Derives boxes for an avatar's parts from its radius by arithmetic alone, with no state. The size
 * functions feed the offset functions, and the box functions join both into squares measured from
 * the top left. A change to badgeSize therefore also moves the two top badges.
 */
#include "views/widgets/avatar/avatar_geometry.h"

#include <cmath>

namespace kx::AvatarGeometry {

namespace {

constexpr double kLargeRadius = 48;
constexpr double kSmallRadius = 24;

// The cut applies at r = 48 itself, so sizes drop there: the online dot would be 32 and becomes
// 21.33.
double reducedWhenLarge(double r, double size) { return r >= kLargeRadius ? size - size / 3 : size; }

} // namespace

double badgeSize(double r) { return reducedWhenLarge(r, r * 16 / 24 - 3); }

double badgeOffset(double r)
{
    // For r = 24 the offset is 4.24 - 3.25 - 1, about -0.01.
    const double k = r <= kSmallRadius ? 1 : 0;
    return 2 * r * std::sin(135.0) - badgeSize(r) / 4 - k;
}

double onlineDotSize(double r) { return reducedWhenLarge(r, r * 16 / 24); }

double onlineDotPosition(double r) { return r + r * std::sqrt(2.0) / 2 - onlineDotSize(r) / 2; }

QRectF topRightBadge(double r)
{
    const double s = badgeSize(r);
    const double o = badgeOffset(r);
    return {2 * r - o - s, o, s, s};
}

QRectF verifiedBadge(double r)
{
    const double s = badgeSize(r);
    const double o = badgeOffset(r);
    return {o, o, s, s};
}

QRectF onlineDot(double r)
{
    const double d = onlineDotSize(r);
    const double p = onlineDotPosition(r);
    return {p, p, d, d};
}

double collageRadius(double r) { return r / 2 + 1.5; }

QList<CollageSlot> collage(double r, int n)
{
    QList<CollageSlot> places;
    if (n <= 0) return places;
    const double c = 2 * collageRadius(r);
    // Places overlap: for r = 24 each is 27 wide and far is 21, so neighbours share 6 pixels.
    const double far = 2 * r - c;
    const double mid = far / 2;
    auto place = [&](int i) -> QPointF {
        if (n == 2) return i == 0 ? QPointF(0, mid) : QPointF(far, mid);
        switch (i) {
        case 0: return {0, far};
        case 1: return {far, far};
        case 2: return n == 3 ? QPointF(mid, 0) : QPointF(far, 0);
        default: return {0, 0};
        }
    };
    for (int i = 0; i < n; ++i) {
        CollageSlot s;
        s.member = i;
        s.rect = QRectF(place(i), QSizeF(c, c));
        if (n > 4 && i == 1) s.content = CollageSlot::Content::Count;
        places.append(s);
    }
    return places;
}

QRectF ownerOverlay(double r)
{
    // Centres the box horizontally on the rim's 45-degree point; for r = 24, left is 28.97.
    const double left = r + r * std::sqrt(2.0) / 2 - r / 2;
    return {left, left - 4, r, r};
}

} // namespace kx::AvatarGeometry
