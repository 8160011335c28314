#include "geometry.h"

namespace kx::host {

Bounds scaleToDpi(Point origin, Size size, unsigned dpi)
{
    const double scale = static_cast<double>(dpi) / kBaseDpi;
    // static_cast<int> truncates toward zero, also for negative origins.
    return {static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
            static_cast<int>(size.width * scale), static_cast<int>(size.height * scale)};
}

Bounds boundsOf(const Rect &rect) { return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}; }

} // namespace kx::host
