#pragma once
// Integer points, sizes and rectangles in pixel or logical units, and packed
// colours, shared by the canvases and the 24-bit images they draw into. Rectangles hold their
// left and top edges and stop just before their right and bottom edges, so a
// rectangle (0, 0, 4, 3) covers 4 x 3 pixels.

#include <algorithm>

#include "core/ColorRGB.h"

// The channels of a packed colour (red in the low byte).
constexpr unsigned RedOf(ColorRef c) { return c & 255u; }
constexpr unsigned GreenOf(ColorRef c) { return (c >> 8) & 255u; }
constexpr unsigned BlueOf(ColorRef c) { return (c >> 16) & 255u; }

struct CanvasPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

struct CanvasSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

struct CanvasRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(CanvasPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // The common part; empty rectangles come out empty (not necessarily zero).
    CanvasRect Intersect(const CanvasRect& other) const {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
    // The same rectangle with left <= right and top <= bottom.
    CanvasRect Normalized() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};
