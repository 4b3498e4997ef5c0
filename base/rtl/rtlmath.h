// Inline math helpers: powers of two, alignment, bit masks and rectangle extents.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"

#include <concepts>

// No bit below the highest set: 0 counts too, so callers that need a non-zero value check it apart.
template <std::unsigned_integral T> constexpr bool MathIsPow2(T value) {
    return !(value & (value - 1));
}

// value rounded up to a multiple of a power of two.
template <std::unsigned_integral T> inline T MathAlignUp(T value, T multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    return (value + multiple - 1) & (T)-multiple;
}

// The count low bits set.
inline unsigned MathBitMask(unsigned count) {
    ASSERT(count <= 8 * sizeof(unsigned));
    return count >= 8 * sizeof(unsigned) ? ~0u : (1u << count) - 1;
}

// Rectangles come as {left, top, right, bottom} or, in UI coordinates, as {x0, y0, x1, y1}; either is
// valid when its far edges are not before its near ones.
template <typename R>
concept MathEdgeRect = requires(R r) {
    r.left;
    r.top;
    r.right;
    r.bottom;
};
template <typename R>
concept MathCornerRect = requires(R r) {
    r.x0;
    r.y0;
    r.x1;
    r.y1;
};

template <MathEdgeRect R> constexpr bool MathRectIsValid(const R &rect) {
    return rect.left <= rect.right && rect.top <= rect.bottom;
}
template <MathCornerRect R> constexpr bool MathRectIsValid(const R &rect) {
    return rect.x0 <= rect.x1 && rect.y0 <= rect.y1;
}

template <MathEdgeRect R> inline auto MathRectWidth(const R &rect) {
    ASSERT(MathRectIsValid(rect));
    return rect.right - rect.left;
}
template <MathEdgeRect R> inline auto MathRectHeight(const R &rect) {
    ASSERT(MathRectIsValid(rect));
    return rect.bottom - rect.top;
}
template <MathCornerRect R> inline auto MathRectWidth(const R &rect) {
    ASSERT(MathRectIsValid(rect));
    return rect.x1 - rect.x0;
}
template <MathCornerRect R> inline auto MathRectHeight(const R &rect) {
    ASSERT(MathRectIsValid(rect));
    return rect.y1 - rect.y0;
}
