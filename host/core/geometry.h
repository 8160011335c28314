#pragma once
// Window placement in logical pixels and its scaling to a monitor's DPI.
#include <cstdint>

namespace kx::host {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point &) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size &) const = default;
};

// A native window rectangle as origin plus extent.
struct Bounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Bounds &) const = default;
};

// The left/top/right/bottom form native window messages carry.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

inline constexpr unsigned kBaseDpi = 96;

// Origin and size scaled by dpi / 96; each product is truncated toward zero.
Bounds scaleToDpi(Point origin, Size size, unsigned dpi);

// The rectangle as origin plus extent (right - left, bottom - top).
Bounds boundsOf(const Rect &rect);

} // namespace kx::host
