// A chain's strip inside one cell, the waves' shape and the cell arithmetic of the shore's window.
#include "base/core/assert.h"
#include "engine/map/environment/shore.h"

#include <cmath>

namespace {

constexpr f32 PI = 3.14159265f;
// 112 texels of the strip texture cover 96 world units.
constexpr f32 TEXELS_PER_UNIT = 112.0f / 96.0f;

u32 Argb(u32 alpha) {
    return alpha << 24 | 0x00FFFFFF;
}

// The unit normal at point i: the left perpendiculars of the segments i - k ... i + k - 1, summed.
ShorePoint Normal(const ShoreChain &chain, u32 i) {
    const u32 n = chain.GetPointCount();
    const bool loop = chain.closed != 0;
    // Four segments are summed, or two on a loop of fewer than 8 points. Point 0 of a loop of 10
    // takes segments 8, 9, 0 and 1; point 0 of an open chain of 5 takes only 0 and 1.
    const i32 k = loop && n < 8 ? 1 : 2;
    f32 x = 0, y = 0;
    for (i32 s = (i32)i - k; s <= (i32)i + k - 1; ++s) {
        i32 first = s;
        if (loop) {
            first = ((s % (i32)n) + (i32)n) % (i32)n;
        } else if (s < 0 || s > (i32)n - 2) {
            continue;
        }
        const ShorePoint &a = chain.points[(u32)first], &b = chain.points[((u32)first + 1) % n];
        // The perpendicular keeps its segment's length, so longer segments weigh more.
        x += -(b.y - a.y);
        y += b.x - a.x;
    }
    const f32 length = std::sqrt(x * x + y * y);
    // Segments that cancel out leave a zero normal, and the strip has no width there.
    if (length > 0) x /= length, y /= length;
    return {x, y};
}

// Half-open, so a point on a shared border belongs to one cell and its segment is not drawn twice.
bool InCell(const ShorePoint &p, const f32 rect[4]) {
    return rect[0] <= p.x && p.x < rect[2] && rect[1] <= p.y && p.y < rect[3];
}

} // namespace

bool ShoreBuildStrip(const ShoreChain &chain, const f32 cellRect[4], u32 tw, u32 th,
                     TArray<ShoreStripVertex> *vertices, TArray<u16> *indices) {
    const u32 n = chain.GetPointCount();
    ASSERTMSG(n >= 2, "pointCount >= 2");
    const bool loop = chain.closed != 0;
    const f32 width = (f32)th / TEXELS_PER_UNIT;
    const f32 waterZ = chain.height - 1, outerZ = (chain.height - 1) / 2;
    const u32 waterAlpha = (u32)std::floor(chain.opacity * 255);
    const u32 segments = loop ? n : n - 1;
    const u32 firstVertex = vertices->Count(), firstIndex = indices->Count();
    f32 u = 0;
    // Appends the pair (outer, waterline) of point p at texture u.
    const auto pair = [&](u32 p, f32 atU) {
        const ShorePoint &point = chain.points[p];
        const ShorePoint normal = Normal(chain, p);
        const bool end = !loop && (p == 0 || p == n - 1);
        vertices->Add({point.x + normal.x * width, point.y + normal.y * width, outerZ, Argb(0), atU, 1});
        vertices->Add({point.x, point.y, waterZ, Argb(end ? 0 : waterAlpha), atU, 0});
    };
    for (u32 i = 0; i < segments; ++i) {
        // The start point decides the cell, so a segment crossing the border is drawn whole by the
        // cell it starts in.
        if (!InCell(chain.points[i], cellRect)) continue;
        ASSERTMSG((i + 1 < n) || loop, "(i + 1 < pointCount) || loop");
        const u32 next = (i + 1) % n;
        const ShorePoint &a = chain.points[i], &b = chain.points[next];
        const f32 length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        const u16 outer = (u16)vertices->Count(), water = (u16)(outer + 1);
        pair(i, u);
        u += length * TEXELS_PER_UNIT / (f32)tw;
        // These indices reach into the pair appended next, so a pair must follow: the next
        // segment's or the end pair below.
        const u16 tri[6] = {outer, (u16)(water + 2), water, outer, (u16)(outer + 2), (u16)(water + 2)};
        for (u16 index : tri) indices->Add(index);
        // The next pair is the next segment's when that segment is emitted too; else an end pair.
        const bool nextEmitted = i + 1 < segments && InCell(chain.points[i + 1], cellRect);
        // On a loop, point 0 can thus get a second pair, since u has grown since the first. A loop
        // of 4 points inside the cell gives 5 pairs: 10 vertices and 24 indices.
        if (!nextEmitted) pair(next, u);
    }
    if (vertices->Count() == firstVertex) return false;
    // Every triangle faces up (toward -z).
    for (u32 t = firstIndex; t + 2 < indices->Count(); t += 3) {
        u16 *tri = indices->Ptr() + t;
        const ShoreStripVertex &a = (*vertices)[tri[0]], &b = (*vertices)[tri[1]], &c = (*vertices)[tri[2]];
        const f32 z = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // A positive z means the triangle faces down, as can happen where a sharp bend folds the
        // strip.
        if (z > 0) {
            const u16 swap = tri[1];
            tri[1] = tri[2];
            tri[2] = swap;
        }
    }
    return true;
}

// The halves meet at phase 0.5 with alpha 0.9 and a v offset of 0.0625. Alpha climbs from 0.5,
// mostly late in the first half, then falls towards 0 as the offset slips back to about -0.25.
void ShoreWave(f32 phase, u32 layer, f32 *alpha, f32 *uOffset, f32 *vOffset) {
    f32 s;
    if (phase < 0.5f) {
        *alpha = std::pow(2 * phase, 8.0f) * 0.4f + 0.5f;
        s = std::sin(phase * PI);
    } else {
        *alpha = std::cos((phase - 0.5f) * PI) * 0.9f;
        s = std::cos((phase - 0.5f) * PI * 0.5f);
    }
    *uOffset = layer == 0 ? 0 : -0.65f;
    *vOffset = s * 1.0625f - 1;
}

// Not limited to the map: x = rect[2] gives mapCellsX, which MoveWindow pulls back.
void ShoreCellOf(const ShoreMap &map, f32 x, f32 y, i32 *cx, i32 *cy) {
    *cx = (i32)std::floor((x - map.rect[0]) / SHORE_CELL_SIZE);
    *cy = (i32)std::floor((y - map.rect[1]) / SHORE_CELL_SIZE);
}

// The + 1 makes the far end exclusive: on a map 64 cells wide, cell 20 gives [15, 25) and cell 2
// gives [0, 7).
ShoreCellRect ShoreWantedWindow(const ShoreMap &map, i32 cx, i32 cy) {
    const auto clip = [](i32 v, i32 cells) { return v < 0 ? 0 : v > cells ? cells : v; };
    return {clip(cx - SHORE_WINDOW_BEFORE, map.mapCellsX), clip(cy - SHORE_WINDOW_BEFORE, map.mapCellsY),
            clip(cx + SHORE_WINDOW_AFTER + 1, map.mapCellsX), clip(cy + SHORE_WINDOW_AFTER + 1, map.mapCellsY)};
}

// Null outside the active window. Slots count from the origin, so a cell's slot changes when the
// window moves: with origin (15, 15), cell (17, 16) is slot 1 * 11 + 2 = 13.
ShoreWindowCell *ShoreWindowCellAt(ShoreMap *map, i32 cx, i32 cy) {
    const ShoreCellRect &a = map->active;
    if (cx < a.x0 || cx >= a.x1 || cy < a.y0 || cy >= a.y1) return nullptr;
    const u32 slot = (u32)(cy - map->originY) * SHORE_WINDOW_DIM + (u32)(cx - map->originX);
    ASSERT(slot < SHORE_WINDOW_CELLS);
    return &map->cells[slot];
}
