// The zone store: zone polygons with their BSP nodes, vertices and 2-bit coverage cells (192-unit squares,
// four to a byte, the lowest x in the top bits), and the partition of the zones over the map.
#include "base/core/assert.h"
#include "engine/map/zones/znint.h"

#include <cmath>
#include <new>

// The rectangle is min x, min y, max x, max y; ComputeCoverage clips against it in that order.
void ZoneStoreInit(ZoneStore *store, const f32 mapRect[4]) {
    for (u32 i = 0; i < 4; ++i) store->mapRect[i] = mapRect[i];
    PartitionInit(&store->partition);
    PartitionCreate(&store->partition, {mapRect[0], mapRect[1], mapRect[2], mapRect[3]},
                    ZONE_PARTITION_TILES);
    store->partition.m_entryOffset = offsetof(IZones::Zone, entry);
}

// Clearing comes first because it unlinks each zone from the partition and returns it to the pool,
// and both must still exist then.
void ZoneStoreDestroy(ZoneStore *store, ZoneDefManager *manager) {
    ZoneStoreClear(store, manager);
    PartitionDestroy(&store->partition);
    store->zonePool.FreeAll("Zones");
}

// Zones refer to vertices, nodes and coverage by index into the shared arrays, so these can only
// be emptied together with all the zones.
void ZoneStoreClear(ZoneStore *store, ZoneDefManager *manager) {
    if (manager) ZoneDefPurge(manager);
    for (u32 i = 0; i < store->zones.Count(); ++i) {
        IZones::Zone *zone = store->zones[i];
        if (zone->def && manager) ZoneDefRelease(manager, zone->def);
        // The partition entry is a member of the zone, so the zone is unlinked before its
        // destructor runs and its memory goes back.
        if (store->partition.IsCreated()) PartitionRemoveObject(&store->partition, zone);
        zone->~Zone();
        store->zonePool.Free(zone);
    }
    store->zones.Clear();
    store->vertices.Clear();
    store->nodes.Clear();
    store->coverage.Clear();
}

namespace {

// Takes the polygon's bounding box in cells, then classes each cell by running its four edges down
// the zone's BSP. The tree must therefore be built already.
void ComputeCoverage(ZoneStore *store, IZones::Zone *zone) {
    const MathVec2 *v = store->vertices.Ptr() + zone->firstVertex;
    f32 minX = v[0].x, minY = v[0].y, maxX = v[0].x, maxY = v[0].y;
    for (u32 i = 1; i < zone->vertexCount; ++i) {
        minX = std::fmin(minX, v[i].x), maxX = std::fmax(maxX, v[i].x);
        minY = std::fmin(minY, v[i].y), maxY = std::fmax(maxY, v[i].y);
    }
    // 1. Clipped to the map.
    minX = std::fmax(minX, store->mapRect[0]), minY = std::fmax(minY, store->mapRect[1]);
    // For a zone beyond the map this leaves a minimum above its maximum: with the map ending at x
    // 1000 and a zone starting at 1200, maxX becomes 1000.
    maxX = std::fmin(maxX, store->mapRect[2]), maxY = std::fmin(maxY, store->mapRect[3]);
    i32 x0 = (i32)std::floor(minX / ZONE_COVERAGE_CELL), y0 = (i32)std::floor(minY / ZONE_COVERAGE_CELL);
    i32 x1 = (i32)std::ceil(maxX / ZONE_COVERAGE_CELL), y1 = (i32)std::ceil(maxY / ZONE_COVERAGE_CELL);
    // A zone wholly off the map covers no cell.
    if (!(minX <= maxX && minY <= maxY) || x1 < x0 || y1 < y0) x1 = x0, y1 = y0;
    // Widens the rectangle to a multiple of four cells so that each row fills whole bytes: a width
    // of 5 becomes 8, two bytes a row.
    x1 = x0 + ((x1 - x0 + 3) & ~3);
    zone->coverage[0] = x0, zone->coverage[1] = y0, zone->coverage[2] = x1, zone->coverage[3] = y1;
    zone->coverageOffset = store->coverage.Count();
    const u32 bytes = (u32)((x1 - x0) * (y1 - y0) / 4);
    const u32 first = store->coverage.Count();
    store->coverage.SetCount(first + bytes);
    // The codes are ORed in below, so the bytes must start at zero.
    if (bytes) store->coverage.ZeroRange(first, bytes);
    // 2-4.
    const f32 c = ZONE_COVERAGE_CELL;
    const u32 rowBytes = (u32)(x1 - x0) / 4;
    for (i32 j = y0; j < y1; ++j) {
        for (i32 i = x0; i < x1; ++i) {
            const f32 x = c * (f32)i, y = c * (f32)j;
            // The cell's edges in order: low y, high y, low x, high x.
            const MathVec2 starts[4] = {{x, y}, {x, y + c}, {x, y + c}, {x + c, y + c}};
            const MathVec2 vectors[4] = {{c, 0}, {c, 0}, {0, -c}, {0, -c}};
            u32 code = 0;
            bool crossed = false, allInside = true;
            for (u32 e = 0; e < 4; ++e) {
                bool some, all;
                ZoneSegmentCrossing(store, zone, starts[e], vectors[e], &some, &all);
                // An edge partly inside and partly outside settles the cell as border, so the
                // remaining edges need no walk.
                if (some && !all) {
                    crossed = true;
                    break;
                }
                allInside = allInside && all;
            }
            if (crossed)
                code = ZONE_COVERAGE_BORDER;
            else if (allInside)
                code = ZONE_COVERAGE_INSIDE;
            else
                code = ZonePointInside(store, zone, {x, y}) ? ZONE_COVERAGE_BORDER : ZONE_COVERAGE_OUTSIDE;
            const u32 cell = (u32)(i - x0);
            u8 &byte = store->coverage[first + (u32)(j - y0) * rowBytes + cell / 4];
            // Cell 5 of a row goes to byte 1 with a shift of 4, the second pair of bits from the
            // top.
            byte |= (u8)(code << (6 - 2 * (cell % 4)));
        }
    }
}

} // namespace

// The order of the steps matters: the tree is built from the stored vertices, and computed
// coverage walks the tree. The zone is listed in the store but not entered in the partition here,
// and ZonePopulateChunk finds zones only through the partition.
IZones::Zone *ZoneCreate(ZoneStore *store, ZoneDefManager *manager, u32 defId, u32 vertexCount,
                         const MathVec2 *vertices, u32 seed, f32 height, u32 coverageOffset,
                         const i32 coverageRect[4]) {
    if (vertexCount < 3) return nullptr;
    // 1.
    IZones::Zone *zone = new (store->zonePool.Alloc(sizeof(IZones::Zone), "Zones")) IZones::Zone{};
    zone->seed = seed;
    zone->height = height;
    zone->vertexCount = vertexCount;
    zone->firstVertex = store->vertices.Count();
    zone->defId = defId;
    store->vertices.AddCount(vertices, vertexCount);
    // 2.
    zone->bspRoot = ZoneBspBuild(store, zone->firstVertex, vertexCount);
    // 3.
    if (coverageOffset == (u32)-1) {
        ComputeCoverage(store, zone);
    } else {
        // Ready-made coverage: the offset counts bytes in the store's coverage array, and the
        // rectangle's width must be a multiple of four, as ComputeCoverage makes it.
        zone->coverageOffset = coverageOffset;
        for (u32 i = 0; i < 4; ++i) zone->coverage[i] = coverageRect[i];
    }
    // 4.
    if (defId && manager) {
        zone->def = ZoneDefFind(manager, defId);
        ASSERTMSG(zone->def, "zone->def");
        // This reference is given back by ZoneStoreClear.
        ZoneDefAddRef(manager, zone->def);
    }
    // 5.
    store->zones.Add(zone);
    return zone;
}

// Takes cell numbers of the whole map, not of the zone's rectangle. A cell outside the rectangle,
// or one whose byte would lie past the end of the coverage array, reads as 0.
u32 ZoneCoverageCell(const ZoneStore *store, const IZones::Zone *zone, i32 i, i32 j) {
    if (i < zone->coverage[0] || i >= zone->coverage[2] || j < zone->coverage[1] || j >= zone->coverage[3])
        return 0;
    // The sums are done in 64 bits so that large rectangle or offset values cannot wrap before the
    // range test.
    const i64 rowBytes = ((i64)zone->coverage[2] - zone->coverage[0]) / 4;
    const i64 cell = (i64)i - zone->coverage[0];
    const i64 at = (i64)zone->coverageOffset + ((i64)j - zone->coverage[1]) * rowBytes + cell / 4;
    if (at >= (i64)store->coverage.Count()) return 0;
    return store->coverage[(u32)at] >> (6 - 2 * (cell % 4)) & 3;
}

// Turns the chunk into a range of coverage cells, clips it to the zone's rectangle and reduces the
// cells to one code.
u32 ZoneChunkCoverage(const ZoneStore *store, const IZones::Zone *zone, u32 level, i32 cx, i32 cy) {
    // 1.
    i32 x0, y0, x1, y1;
    if (level == 0) {
        // A level-0 chunk is half a cell wide, so chunks 4 and 5 both read cell 2.
        x0 = cx >> 1, y0 = cy >> 1, x1 = x0 + 1, y1 = y0 + 1;
    } else {
        // From level 1 on, a chunk spans a power of two of cells: at level 3 chunk 2 covers cells
        // 8 to 11.
        const i32 n = 1 << (level - 1);
        x0 = cx * n, y0 = cy * n, x1 = x0 + n, y1 = y0 + n;
    }
    // 2.
    const i32 ix0 = x0 > zone->coverage[0] ? x0 : zone->coverage[0];
    const i32 iy0 = y0 > zone->coverage[1] ? y0 : zone->coverage[1];
    const i32 ix1 = x1 < zone->coverage[2] ? x1 : zone->coverage[2];
    const i32 iy1 = y1 < zone->coverage[3] ? y1 : zone->coverage[3];
    if (ix0 >= ix1 || iy0 >= iy1) return ZONE_COVERAGE_OUTSIDE;
    // 3.
    bool inside = false;
    for (i32 j = iy0; j < iy1; ++j)
        for (i32 i = ix0; i < ix1; ++i) {
            const u32 code = ZoneCoverageCell(store, zone, i, j);
            if (code == ZONE_COVERAGE_BORDER) return ZONE_COVERAGE_BORDER;
            if (code == ZONE_COVERAGE_INSIDE) inside = true;
        }
    if (!inside) return ZONE_COVERAGE_OUTSIDE;
    // 4.
    const bool clipped = ix0 != x0 || iy0 != y0 || ix1 != x1 || iy1 != y1;
    // Cells beyond the zone's rectangle hold none of the zone, so a chunk reaching past it is
    // border even when the cells read were inside. ZonePopulateChunk then tests each placement
    // against the polygon.
    return clipped ? ZONE_COVERAGE_BORDER : ZONE_COVERAGE_INSIDE;
}
