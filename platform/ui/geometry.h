// Points, sizes and rectangles in whole pixels, as the windows and drawing surfaces use them.
//
// A Rect is half-open: it covers the pixels left <= x < right and top <= y < bottom, so its
// width is right - left and a rectangle whose right equals its left is empty. Client
// rectangles have left and top 0, so their right and bottom are the width and height.
#pragma once

namespace vandrel {

struct Point {
    int x = 0;
    int y = 0;

    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;

    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    // True when the rectangle covers no pixel (zero or negative width or height).
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // Exact equality of all four coordinates (two different empty rectangles are unequal).
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace vandrel
