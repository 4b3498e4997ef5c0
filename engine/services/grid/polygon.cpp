/*
 * Tests a point by summing signed edge crossings, and bounds a polygon by averaging its vertices
 * and then taking the farthest one.
 */
#include "engine/services/grid/polygon.h"

#include <cmath>

int PolygonContainsPoint(const MathVec2 &point, const TArray<MathVec2> &polygon) {
    TArray<MathVec2> ring(polygon);
    // Repeating the first vertex lets the loop treat the closing edge like the others; the copy
    // leaves the caller's array unchanged.
    ring.Add(polygon[0]);
    int winding = 0;
    for (u32 i = 0; i + 1 < ring.Count(); ++i) {
        const MathVec2 a = ring[i], b = ring[i + 1];
        // Truncated toward zero: |side| below 1 counts as on the edge's line.
        const f32 side = std::trunc((b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y));
        // Half-open ranges make a vertex shared by two rising edges count once, and horizontal
        // edges match neither branch. For the square (0,0), (4,0), (4,4), (0,4) and point (2,2),
        // only the right edge counts (side = 8), so winding is 1.
        if (a.y <= point.y && point.y < b.y) {
            if (side > 0) ++winding;
        } else if (b.y <= point.y && point.y < a.y) {
            if (side < 0) --winding;
        }
    }
    return winding != 0;
}

void PolygonCenterRadius(const TArray<MathVec2> &polygon, MathVec2 *center, f32 *radiusSq) {
    ASSERT(polygon.Count());
    f32 sumX = 0, sumY = 0;
    for (u32 i = 0; i < polygon.Count(); ++i) {
        sumX += polygon[i].x;
        sumY += polygon[i].y;
    }
    center->x = sumX / (f32)polygon.Count();
    center->y = sumY / (f32)polygon.Count();
    f32 best = 0;
    for (u32 i = 0; i < polygon.Count(); ++i) {
        const f32 dx = polygon[i].x - center->x, dy = polygon[i].y - center->y;
        const f32 d = dx * dx + dy * dy;
        if (d > best) best = d;
    }
    *radiusSq = best;
}
