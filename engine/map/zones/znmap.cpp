// The placement map: per level a square window of chunks around the eye, scrolled like a ring buffer as
// the eye crosses chunk borders; each chunk's placements sit in a pooled block named by one slot word.
// After the eye or the target moves, the visible placements and clusters are listed from the map's
// visibility maps; drawing animates and fades them.
#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "engine/map/mapvis.h"
#include "engine/map/zones/znint.h"

#include <cmath>

namespace {

constexpr f32 TWO_PI = 6.2831855f;
// A visibility block is 32 tiles a side, so tile 70 lies in block 70 >> 5 = 2.
constexpr u32 TILES_PER_VIS_BLOCK_SHIFT = 5;
// The eye's jump in tiles beyond which every window is rebuilt.
constexpr i32 JUMP_TILES = 32;
// Animation rates, by placement.
constexpr f32 RATES[4] = {1.0f, 1.01f, 0.99f, 1.005f};
// Models no taller than this never become see-through.
constexpr f32 SEE_THROUGH_MIN_HEIGHT = 36.0f;

// Maps a chunk to its word in the ring: the word at offset belongs to the chunk at origin, and
// later chunks wrap round. With size 8, origin 10 and offset 6, chunk 13 gives 3 + 6 = 9, wrapped
// to 1. One subtraction is enough only while the chunk is less than size away from origin; the
// caller must ensure that, as a chunk outside the window would reach another chunk's word.
u32 &Word(ZoneLevelWindow &w, i32 cx, i32 cy) {
    i64 x = (i64)cx - w.origin[0] + w.offset[0];
    i64 y = (i64)cy - w.origin[1] + w.offset[1];
    if (x >= (i64)w.size) x -= w.size;
    if (y >= (i64)w.size) y -= w.size;
    return w.words[(u32)x + w.size * (u32)y];
}

bool InRect(const i32 rect[4], i32 x, i32 y) {
    return x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3];
}

bool Empty(const i32 rect[4]) {
    return rect[0] >= rect[2] || rect[1] >= rect[3];
}

// Closes the chunk's models and puts its block at the head of the free list. The word must still
// be reachable under the current origin and offset, so this has to run before the ring is shifted.
void ReleaseChunk(ZonesData *zones, u32 level, i32 cx, i32 cy) {
    ZoneLevelWindow &w = zones->map.windows[level];
    u32 &word = Word(w, cx, cy);
    // A stored chunk has a count of at least 1 in its top bits, so a zero word can only mean an
    // empty chunk.
    if (!word) return;
    const u32 count = word >> ZONE_SLOT_COUNT_SHIFT;
    const u32 first = word & ZONE_SLOT_INDEX_MASK;
    // Each pool holds blocks of one size, so a freed block fits the next chunk with the same count
    // exactly. The index counts placements, not blocks.
    ZonePool &pool = zones->map.pools[count - 1];
    for (u32 i = 0; i < count; ++i) {
        ZonePlacement &p = pool.placements[first + i];
        if (p.model) HandleClose(p.model);
        p.model = nullptr;
    }
    // The free block keeps the next free index in its first word.
    pool.placements[first].textureOrdinal = (u32)pool.freeHead;
    // The list ends at -1, which survives the round trip through the unsigned textureOrdinal.
    pool.freeHead = (i32)first;
    word = 0;
}

// Renews the clusters of every 4 x 4 block that a chunk rectangle touches. It tests the window's
// active rectangle, so that must already be the new one: blocks which have left it are released
// and not built again.
void RebuildClusters(ZonesData *zones, const i32 chunks[4]) {
    const ZoneLevelWindow &w = zones->map.windows[0];
    if (Empty(chunks)) return;
    // The shift rounds down for negative chunks too, and the end is exclusive: chunks 5 to 11
    // touch blocks 1 to (11 - 1) >> 2 = 2.
    for (i32 by = chunks[1] >> 2; by <= (chunks[3] - 1) >> 2; ++by)
        for (i32 bx = chunks[0] >> 2; bx <= (chunks[2] - 1) >> 2; ++bx) {
            ZoneCluster *cluster = ZoneClusterAt(zones, bx, by);
            if (!cluster) continue;
            ZoneClusterRelease(cluster);
            const i32 block[4] = {bx * 4, by * 4, bx * 4 + 4, by * 4 + 4};
            bool any = false;
            // One chunk inside the window is enough to build the block, as a window clipped to the
            // map may cover only part of it.
            for (i32 y = block[1]; y < block[3] && !any; ++y)
                for (i32 x = block[0]; x < block[2] && !any; ++x) any = InRect(w.active, x, y);
            if (any) ZoneClusterBuild(zones, bx, by, cluster);
        }
    zones->map.m_propsInvalid = 1;
}

// The ground distance from the eye.
f32 EyeDistance(const ZonesData *zones, const MathVec3 &p) {
    f32 d = (p.x - zones->map.eye.x) * (p.x - zones->map.eye.x) +
            (p.y - zones->map.eye.y) * (p.y - zones->map.eye.y);
    if (d > 0) MathSqrt(&d);
    return d;
}

// The distance at which a level's placements are gone. The eye can stand anywhere in its chunk, so
// from level 1 up just halfSize - 1 whole chunks are sure to lie ahead of it on every side; fading
// out by then hides the window's edge. Level 1 with a half-size of 8 gives 192 * 7 = 1344. The
// map's own border may cut the window shorter.
f32 FadeOut(const ZonesData *zones, u32 level) {
    return ZoneChunkSide(level) * (f32)(zones->map.windows[level].halfSize - 1);
}

} // namespace

// Halves round up, for negative values too: 2.5 gives 3 and -0.5 gives 0.
i32 ZoneRound(f32 value) {
    return (i32)std::floor(value + 0.5f);
}

// Sets up empty windows and clusters without populating anything; the first move of the eye, or a
// refill, does that.
void ZonePlacementMapInit(ZonesData *zones, const f32 mapRect[4], u32 detailScale) {
    ZonePlacementMap &map = zones->map;
    for (u32 i = 0; i < 4; ++i) map.rect[i] = mapRect[i];
    map.detailScale = detailScale;
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        ZoneLevelWindow &w = map.windows[level];
        w.halfSize = ZoneLevelHalfSize(level, detailScale);
        w.size = 2 * w.halfSize;
        w.words.SetCount(w.size * w.size);
        // Zero marks a chunk as empty, so releasing or reading one that was never populated does
        // nothing.
        w.words.ZeroRange(0, w.words.Count());
        const f32 side = ZoneChunkSide(level);
        for (u32 i = 0; i < 4; ++i) w.range[i] = ZoneRound(mapRect[i] / side);
        for (i32 &v : w.active) v = 0;
        w.origin[0] = w.origin[1] = 0;
        w.offset[0] = w.offset[1] = 0;
    }
    // One more block a side than the window's chunks hold, so that a window not aligned to blocks fits.
    map.clusterGridW = map.windows[0].size / 4 + 1;
    map.clusters.SetCount(map.clusterGridW * map.clusterGridW);
    for (u32 i = 0; i < map.clusters.Count(); ++i) map.clusters[i] = ZoneCluster{};
    // The eye starts a whole map width left of the map and a map height beyond its maximum y, so
    // the first eye inside the map counts as a move and fills the windows. A map from -1000 to
    // 1000 on both axes starts at (-3000, 3000).
    map.eye = {2 * mapRect[0] - mapRect[2], 2 * mapRect[3] - mapRect[1], 0};
    map.target = map.eye;
    map.viewDir = {0, 1, 0};
    map.viewDistance = 0;
    map.m_propsInvalid = 1;
    map.clusterMaterialState = 1;
}

// The windows go first, because releasing a chunk reads its placements in the pools to close their
// models. The visible lists point into those pools and are emptied with them.
void ZonePlacementMapDestroy(ZonesData *zones) {
    ZoneWindowsRelease(zones, 0);
    ZoneClusterResourcesRelease(zones);
    for (ZonePool &pool : zones->map.pools) pool.placements.Clear();
    for (u32 pass = 0; pass < 2; ++pass) {
        zones->map.visible[pass].Clear();
        zones->map.visibleClusters[pass].Clear();
    }
}

bool ZoneChunkInWindow(const ZonesData *zones, u32 level, i32 cx, i32 cy) {
    return InRect(zones->map.windows[level].active, cx, cy);
}

// The pointer leads into a pool array that may move when it grows, so it must not be kept across a
// ZonePlacementsStore.
u32 ZoneChunkPlacements(ZonesData *zones, u32 level, i32 cx, i32 cy, ZonePlacement **first, u32 *slotMask) {
    *first = nullptr;
    *slotMask = 0;
    ZoneLevelWindow &w = zones->map.windows[level];
    // This has to come before Word, which makes no check of its own.
    if (!InRect(w.active, cx, cy)) return 0;
    const u32 word = Word(w, cx, cy);
    if (!word) return 0;
    const u32 count = word >> ZONE_SLOT_COUNT_SHIFT;
    ASSERTMSG(count <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    *first = &zones->map.pools[count - 1].placements[word & ZONE_SLOT_INDEX_MASK];
    *slotMask = word >> ZONE_SLOT_MASK_SHIFT & 31;
    return count;
}

// Copies a chunk's placements into a block of the pool for that count, reusing a free block before
// growing the array. The chunk must be in the window and hold nothing yet, since its word is
// overwritten without freeing an earlier block. The model handles are copied as they are, and
// ReleaseChunk later closes them.
void ZonePlacementsStore(ZonesData *zones, u32 level, i32 cx, i32 cy, u32 count, u32 slotMask,
                         const ZonePlacement *placements) {
    ASSERTMSG(count, "propCount");
    ASSERTMSG(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    ZonePool &pool = zones->map.pools[count - 1];
    u32 first;
    if (pool.freeHead >= 0) {
        first = (u32)pool.freeHead;
        // The link must be read before the copy below overwrites it.
        pool.freeHead = (i32)pool.placements[first].textureOrdinal;
    } else {
        first = pool.placements.Count();
        // Growing may move the whole array and leave the pointers in the visible lists stale,
        // which is why a window move marks the lists invalid.
        pool.placements.SetCount(first + count);
    }
    ASSERTMSG(first <= ZONE_SLOT_INDEX_MASK, "first <= ZONE_SLOT_INDEX_MASK");
    for (u32 i = 0; i < count; ++i) pool.placements[first + i] = placements[i];
    // Index in bits 0 to 23, slot mask in 24 to 28, count in 29 to 31: index 12, mask 5 and count
    // 2 make 0x4500000C. A mask above 31 would spill into the count.
    Word(zones->map.windows[level], cx, cy) =
        first | slotMask << ZONE_SLOT_MASK_SHIFT | count << ZONE_SLOT_COUNT_SHIFT;
}

void ZoneChunksPopulate(ZonesData *zones, u32 level, const i32 rect[4]) {
    for (i32 y = rect[1]; y < rect[3]; ++y)
        for (i32 x = rect[0]; x < rect[2]; ++x) ZonePopulateChunk(zones, level, x, y);
}

// Nothing here checks the window, so the rectangle must lie inside it under the current origin and
// offset.
void ZoneChunksRelease(ZonesData *zones, u32 level, const i32 rect[4]) {
    for (i32 y = rect[1]; y < rect[3]; ++y)
        for (i32 x = rect[0]; x < rect[2]; ++x) ReleaseChunk(zones, level, x, y);
}

namespace {

// The parts of a that b does not cover: at most four rectangles (the rows below and above b, then the
// columns left and right of it between).
u32 Difference(const i32 a[4], const i32 b[4], i32 out[4][4]) {
    // Taking {2, 1, 10, 9} from {0, 0, 8, 8} leaves the row {0, 0, 8, 1} and the column {0, 1, 2,
    // 8}. The parts never overlap, which matters because populating a chunk twice would lose its
    // first block.
    u32 n = 0;
    auto add = [&](i32 x0, i32 y0, i32 x1, i32 y1) {
        if (x0 < x1 && y0 < y1) out[n][0] = x0, out[n][1] = y0, out[n][2] = x1, out[n][3] = y1, ++n;
    };
    const i32 y0 = a[1] > b[1] ? a[1] : b[1], y1 = a[3] < b[3] ? a[3] : b[3];
    add(a[0], a[1], a[2], y0 < a[3] ? y0 : a[3]);
    add(a[0], y1 > a[1] ? y1 : a[1], a[2], a[3]);
    add(a[0], y0, b[0] < a[2] ? b[0] : a[2], y1);
    add(b[2] > a[0] ? b[2] : a[0], y0, a[2], y1);
    return n;
}

} // namespace

// Centres a level's window on chunk (cx, cy), clipped to the map's range. When the old and new
// rectangles overlap, just the difference is released and populated, and the chunks in both keep
// their words.
void ZoneLevelMove(ZonesData *zones, u32 level, i32 cx, i32 cy) {
    ZoneLevelWindow &w = zones->map.windows[level];
    const i32 d = (i32)w.halfSize;
    i32 next[4] = {cx - d, cy - d, cx + d, cy + d};
    for (u32 i = 0; i < 2; ++i) {
        if (next[i] < w.range[i]) next[i] = w.range[i];
        if (next[i + 2] > w.range[i + 2]) next[i + 2] = w.range[i + 2];
    }
    // One fixed form for an empty window lets the comparison below recognise that it has not
    // changed.
    if (Empty(next)) next[0] = next[1] = next[2] = next[3] = 0;
    if (next[0] == w.active[0] && next[1] == w.active[1] && next[2] == w.active[2] && next[3] == w.active[3])
        return;
    const i32 old[4] = {w.active[0], w.active[1], w.active[2], w.active[3]};
    const bool overlap = !Empty(old) && !Empty(next) && next[0] < old[2] && old[0] < next[2] &&
                         next[1] < old[3] && old[1] < next[3];
    i32 parts[4][4];
    if (overlap) {
        // Release what leaves, shift the ring, make the new rectangle current and populate what enters.
        const u32 leaving = Difference(old, next, parts);
        // Done under the old origin and offset, where the leaving chunks' words still are. It also
        // zeroes the words that entering chunks will take over.
        for (u32 i = 0; i < leaving; ++i) ZoneChunksRelease(zones, level, parts[i]);
        // Turns the offset by as much as the origin moves, so a staying chunk keeps its word. With
        // size 8, origin 10 to 13 and offset 6, the offset becomes 1, and chunk 13 is at word 1
        // before and after. Adding size before the second remainder handles moves to lower chunks:
        // from origin 10 to 8 with offset 0, -2 becomes 6.
        w.offset[0] = (u32)((((i64)w.offset[0] + next[0] - w.origin[0]) % w.size + w.size) % w.size);
        w.offset[1] = (u32)((((i64)w.offset[1] + next[1] - w.origin[1]) % w.size + w.size) % w.size);
        w.origin[0] = next[0], w.origin[1] = next[1];
        for (u32 i = 0; i < 4; ++i) w.active[i] = next[i];
        const u32 entering = Difference(next, old, parts);
        for (u32 i = 0; i < entering; ++i) ZoneChunksPopulate(zones, level, parts[i]);
    } else {
        // With no chunk in common the ring can restart at offset 0, but the old chunks must be
        // released first, while their origin still holds.
        ZoneChunksRelease(zones, level, old);
        w.offset[0] = w.offset[1] = 0;
        w.origin[0] = next[0], w.origin[1] = next[1];
        for (u32 i = 0; i < 4; ++i) w.active[i] = next[i];
        ZoneChunksPopulate(zones, level, next);
    }
    if (level == 0) {
        // The clusters of every block the old or the new window touches.
        RebuildClusters(zones, old);
        RebuildClusters(zones, next);
    }
    zones->map.m_propsInvalid = 1;
}

// Empties the windows from the coarsest level down to minLevel. The origin may stay as it is: an
// empty window never overlaps the next one, so ZoneLevelMove sets it afresh.
void ZoneWindowsRelease(ZonesData *zones, u32 minLevel) {
    for (u32 level = ZONE_LEVEL_COUNT; level-- > minLevel;) {
        ZoneLevelWindow &w = zones->map.windows[level];
        const i32 old[4] = {w.active[0], w.active[1], w.active[2], w.active[3]};
        ZoneChunksRelease(zones, level, old);
        for (i32 &v : w.active) v = 0;
        w.offset[0] = w.offset[1] = 0;
        if (level == 0)
            for (u32 i = 0; i < zones->map.clusters.Count(); ++i) ZoneClusterRelease(&zones->map.clusters[i]);
    }
    zones->map.m_propsInvalid = 1;
}

namespace {

// Rounds down where a plain cast would round toward zero: -1 / 96 gives tile -1, not 0.
i32 FloorDiv(f32 value, f32 side) {
    return (i32)std::floor(value / side);
}

void MoveAll(ZonesData *zones, i32 tileX, i32 tileY) {
    for (u32 level = ZONE_LEVEL_COUNT - 1; level >= 1; --level)
        ZoneLevelMove(zones, level, tileX >> level, tileY >> level);
    // Level 0 moves in steps of 4 chunks, the side of a cluster block, so small steps of the eye
    // do not rebuild clusters. The mask rounds down: tile -5 gives -8.
    ZoneLevelMove(zones, 0, tileX & ~3, tileY & ~3);
}

} // namespace

void ZoneWindowsRefill(ZonesData *zones) {
    // Without this release ZoneLevelMove would find the rectangles unchanged and return without
    // repopulating.
    ZoneWindowsRelease(zones, 0);
    const i32 tileX = FloorDiv(zones->map.eye.x, ZONE_TILE), tileY = FloorDiv(zones->map.eye.y, ZONE_TILE);
    MoveAll(zones, tileX, tileY);
    zones->map.m_propsInvalid = 1;
}

// Full opacity up to the fade start or the variant's draw distance, whichever is greater, then a
// straight fall to 0 at the level's fade-out distance. A draw distance that is not finite is
// ignored. With a start of 1000 and an end of 1344, a distance of 1172 gives 172 / 344 = 0.5.
f32 ZonePlacementFade(const ZonesData *zones, const ZonePlacement &placement, f32 distance) {
    const f32 r = FadeOut(zones, placement.level);
    f32 b = placement.defModel->fadeStart;
    const f32 draw = placement.defModel->drawDistance[placement.variant];
    if (std::isfinite(draw) && draw > b) b = draw;
    // Tested first, so that below r is greater than both distance and b and the division has a
    // positive divisor.
    if (distance >= r) return 0;
    if (distance > b) {
        f32 o = (r - distance) / (r - b);
        return o < 0 ? 0 : o > 1 ? 1 : o;
    }
    return 1;
}

namespace {

struct VisWindow {
    const u32 *bits[2];
    u32 rowWords, rows;
    i32 eyeBlockX, eyeBlockY;
};

// Each row is rowWords words of 32 columns, lowest bit first: with 4 words a row, column 37 of row
// 2 is bit 5 of word 9. Positions off the map and maps that could not be opened count as not
// visible.
bool Bit(const VisWindow &vis, u32 type, i64 column, i64 row) {
    if (!vis.bits[type] || column < 0 || row < 0 || row >= vis.rows || column >= (i64)vis.rowWords * 32)
        return false;
    return vis.bits[type][(u32)row * vis.rowWords + (u32)column / 32] >> ((u32)column % 32) & 1;
}

VisWindow OpenVis(u32 level, i32 eyeBlockX, i32 eyeBlockY) {
    VisWindow vis{};
    vis.rowWords = MapVisLevelWords(level);
    vis.rows = MAP_CY >> level;
    for (u32 type = 0; type < 2; ++type) {
        const u32 *end = nullptr;
        const u32 *bits = MapVisGetLevel(type, level, &end);
        // A map shorter than the level needs is dropped here, so that Bit can index without
        // checking the length.
        vis.bits[type] = bits && (u32)(end - bits) >= vis.rowWords * vis.rows ? bits : nullptr;
    }
    vis.eyeBlockX = eyeBlockX, vis.eyeBlockY = eyeBlockY;
    return vis;
}

// The bit of a chunk whose offsets from the map's origin column and end row are c and r, s bits a block.
void VisPosition(const VisWindow &vis, i64 c, i64 r, u32 s, i64 *column, i64 *row) {
    // The visibility map is centred on the eye, whose block is number 12 in both directions. With
    // 8 bits a block (s = 3) and the eye in block 2, offset 21 is bit 5 of block 2, giving column
    // 5 + 12 * 8 = 101.
    const i64 n = 1ll << s;
    *column = (c & (n - 1)) + ((c >> s) - vis.eyeBlockX + 12) * n;
    *row = (r & (n - 1)) + ((r >> s) - vis.eyeBlockY + 12) * n;
}

// Derives the view direction and distance, then fills both passes' lists with what the visibility
// maps show. The lists hold raw pointers into the pools and the cluster grid, so they last only
// until a window changes.
void RebuildLists(ZonesData *zones) {
    ZonePlacementMap &map = zones->map;
    const MathVec3 d = {map.target.x - map.eye.x, map.target.y - map.eye.y, map.target.z - map.eye.z};
    f32 length = d.x * d.x + d.y * d.y + d.z * d.z;
    if (length > 0) MathSqrt(&length);
    map.viewDistance = length;
    // With the eye on the target there is no direction to normalise, so a fixed one is used
    // instead of dividing by zero.
    map.viewDir = length > 0 ? MathVec3{d.x / length, d.y / length, d.z / length} : MathVec3{0, 1, 0};
    // The eye clamped into the map, and its 32-tile block.
    const f32 ex = std::fmin(std::fmax(map.eye.x, map.rect[0]), map.rect[2]);
    const f32 ey = std::fmin(std::fmax(map.eye.y, map.rect[1]), map.rect[3]);
    const i32 blockX = (i32)std::floor((ex - map.rect[0]) / ZONE_TILE) >> TILES_PER_VIS_BLOCK_SHIFT;
    const i32 blockY = (i32)std::floor((map.rect[3] - ey) / ZONE_TILE) >> TILES_PER_VIS_BLOCK_SHIFT;
    for (u32 pass = 0; pass < 2; ++pass) {
        map.visible[pass].Truncate(0);
        map.visibleClusters[pass].Truncate(0);
    }
    for (u32 level = 1; level < ZONE_LEVEL_COUNT; ++level) {
        const ZoneLevelWindow &w = map.windows[level];
        const VisWindow vis = OpenVis(level - 1, blockX, blockY);
        for (i32 cy = w.active[1]; cy < w.active[3]; ++cy)
            for (i32 cx = w.active[0]; cx < w.active[2]; ++cx) {
                ZonePlacement *first;
                u32 mask;
                const u32 count = ZoneChunkPlacements(zones, level, cx, cy, &first, &mask);
                if (!count) continue;
                i64 column, row;
                // A chunk of this level is 2^level tiles wide, so a 32-tile block holds 2^(5 -
                // level) of them a side: 16 at level 1, 2 at level 4. Rows count down from the
                // map's maximum y, so the last chunk of the range is row 0.
                VisPosition(vis, (i64)cx - w.range[0], (i64)w.range[3] - cy - 1, 5 - level, &column, &row);
                for (u32 pass = 0; pass < 2; ++pass)
                    if (Bit(vis, pass, column, row))
                        for (u32 i = 0; i < count; ++i) map.visible[pass].Add(first + i);
            }
    }
    // Clusters: one bit of visibility level 1 per block of 4 x 4 level-0 chunks.
    const ZoneLevelWindow &w0 = map.windows[0];
    if (!Empty(w0.active)) {
        const VisWindow vis = OpenVis(1, blockX, blockY);
        const i32 originBlock = ZoneRound(map.rect[0] / (4 * ZONE_TILE));
        const i32 endBlock = ZoneRound(map.rect[3] / (4 * ZONE_TILE));
        for (i32 by = w0.active[1] >> 2; by <= (w0.active[3] - 1) >> 2; ++by)
            for (i32 bx = w0.active[0] >> 2; bx <= (w0.active[2] - 1) >> 2; ++bx) {
                ZoneCluster *cluster = ZoneClusterAt(zones, bx, by);
                if (!cluster || !cluster->model) continue;
                i64 column, row;
                // A cluster block is 4 tiles wide, so 8 of them make a 32-tile block, hence 3
                // bits.
                VisPosition(vis, (i64)bx - originBlock, (i64)endBlock - by - 1, 3, &column, &row);
                for (u32 pass = 0; pass < 2; ++pass)
                    if (Bit(vis, pass, column, row)) map.visibleClusters[pass].Add(cluster);
            }
    }
    map.m_propsInvalid = 0;
}

} // namespace

void ZonesUpdate(ZonesData *zones, const MathVec3 &eye, const MathVec3 &target) {
    ASSERTMSG(zones, "zones");
    ZonePlacementMap &map = zones->map;
    // 1.
    if (eye.x != map.eye.x || eye.y != map.eye.y) {
        // Taken before the stored eye is replaced, since the old tile decides which windows have
        // to move.
        const i32 oldX = FloorDiv(map.eye.x, ZONE_TILE), oldY = FloorDiv(map.eye.y, ZONE_TILE);
        map.eye = eye;
        map.target = target;
        map.m_propsInvalid = 1;
        const i32 tileX = FloorDiv(eye.x, ZONE_TILE), tileY = FloorDiv(eye.y, ZONE_TILE);
        if (tileX != oldX || tileY != oldY) {
            const i64 dx = (i64)tileX - oldX, dy = (i64)tileY - oldY;
            // A long jump moves all levels without asking which chunk borders were crossed.
            if (dx > JUMP_TILES || dx < -JUMP_TILES || dy > JUMP_TILES || dy < -JUMP_TILES) {
                MoveAll(zones, tileX, tileY);
            } else {
                // A level moves only when the eye enters another of its chunks: from tile 7 to 8,
                // levels 1 to 3 move, while level 4 stays at chunk 0.
                for (u32 level = ZONE_LEVEL_COUNT - 1; level >= 1; --level)
                    if ((tileX >> level) != (oldX >> level) || (tileY >> level) != (oldY >> level))
                        ZoneLevelMove(zones, level, tileX >> level, tileY >> level);
                if (tileX / 4 != oldX / 4 || tileY / 4 != oldY / 4)
                    ZoneLevelMove(zones, 0, 4 * (tileX / 4), 4 * (tileY / 4));
            }
        }
    } else if (target.x != map.target.x || target.y != map.target.y || target.z != map.target.z) {
        map.target = target;
        map.m_propsInvalid = 1;
    }
    if (eye.z != map.eye.z) map.eye.z = eye.z;
    // 2.
    if (map.m_propsInvalid) RebuildLists(zones);
}

namespace {

// Whether the placement stands between the eye and the target.
bool Blocking(ZonesData *zones, const ZonePlacement &p, u32 appended, const HGrModel *models) {
    // Tests the models that the placement has just drawn, so with none drawn it cannot block. The
    // cheap checks and the circle test on the ground come first to spare most placements the ray
    // test.
    if (!appended || zones->map.updatesSuspended) return false;
    const ZoneModelData *data = p.defModel->modelData[p.variant];
    if (!data || data->solid || !(data->height > SEE_THROUGH_MIN_HEIGHT)) return false;
    const ZonePlacementMap &map = zones->map;
    const MathCircle circle = {p.position.x, p.position.y, p.defModel->radius};
    const MathVec2 start = {map.eye.x, map.eye.y};
    const MathVec2 along = {map.target.x - map.eye.x, map.target.y - map.eye.y};
    f32 t1, t2;
    if (!MathSegmentCircleIntersect(circle, start, along, &t1, &t2)) return false;
    for (u32 i = 0; i < appended; ++i) {
        // Reset for each model because the call takes it by address and may change it. A hit
        // beyond the target does not count.
        f32 distance = map.viewDistance;
        if (GrModelIntersectRay(models[i], {map.eye.x, map.eye.y, map.eye.z},
                                {map.viewDir.x, map.viewDir.y, map.viewDir.z}, 0, &distance, 0) &&
            distance <= map.viewDistance)
            return true;
    }
    return false;
}

// Moves a placement's opacity on by one step. Beyond the fade start the distance alone decides;
// nearer, a placement from level 2 up turns see-through while it blocks the view. The field
// seeThrough is a delay timer for both directions, which keeps brief blocking from causing
// flicker.
void UpdateOpacity(ZonesData *zones, ZonePlacement *p, f32 elapsed, u32 appended, const HGrModel *models) {
    const f32 before = p->opacity;
    const f32 distance = EyeDistance(zones, p->position);
    f32 b = p->defModel->fadeStart;
    const f32 draw = p->defModel->drawDistance[p->variant];
    if (std::isfinite(draw) && draw > b) b = draw;
    if (distance > b) {
        p->opacity = ZonePlacementFade(zones, *p, distance);
    } else if (p->level == 1) {
        p->opacity = 1;
    } else if (Blocking(zones, *p, appended, models)) {
        // From full opacity the timer holds 1.5, so blocking must last that long before opacity
        // falls, at 2 per unit of time, from 1 to 0.2 in 0.4. A value already below 0.2 is not
        // raised here.
        if (p->seeThrough == 0) {
            if (p->opacity > 0.2f) {
                p->opacity -= 2 * elapsed;
                if (p->opacity < 0.2f) p->opacity = 0.2f;
            }
        } else {
            p->seeThrough -= elapsed;
            if (p->seeThrough < 0) p->seeThrough = 0;
        }
    } else if (p->seeThrough < 0.5f) {
        p->seeThrough += elapsed;
        if (p->seeThrough > 0.5f) p->seeThrough = 0.5f;
    } else {
        p->opacity += 4 * elapsed;
        if (p->opacity >= 1) {
            p->opacity = 1;
            p->seeThrough = 1.5f;
        }
    }
    ASSERTMSG(p->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERTMSG(p->opacity >= 0.0f, "prop->opacity >= 0.0f");
    // The model is told only about changes, on a scale of 0 to 255: 0.2 becomes 51.
    if (p->opacity != before && p->model) ModelSetOpacity(p->model, (u32)std::lround(p->opacity * 255));
}

} // namespace

// Draws one pass from the lists that ZonesUpdate prepared, so an update must follow any window
// change before this is called. Opacity is stepped in pass 0 alone, so a placement in both lists
// fades once a frame.
void ZonesRender(ZonesData *zones, u32 pass, f32 elapsed, f32 windStrength, u32 frameNumber,
                 TArray<HGrModel> *models) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(models, "models");
    ZonePlacementMap &map = zones->map;
    // 1.
    ASSERTMSG(!map.m_propsInvalid, "!m_propsInvalid");
    // 2.
    u32 k = frameNumber & 0xFF;
    TArray<ZonePlacement *> &list = map.visible[pass ? 1 : 0];
    for (u32 i = 0; i < list.Count(); ++i) {
        ZonePlacement *p = list[i];
        if (pass == 0 && !(EyeDistance(zones, p->position) < FadeOut(zones, p->level))) continue;
        f32 advance = 0;
        // A placement listed in both passes is animated once: the second time it gets an advance
        // of 0. The running k hands neighbours in the list different rates, so equal models drift
        // out of step; in frame 0 the first three get 1.01, 0.99 and 1.005.
        if (p->lastFrame != (i32)frameNumber) {
            advance = elapsed * RATES[(k + 1) % 4];
            ++k;
        }
        // Marks where this placement's models begin, so that UpdateOpacity tests those and not the
        // ones added earlier. The array's pointer is fetched after rendering, as adding may have
        // moved it.
        const u32 first = models->Count();
        if (p->model) ModelRender(p->model, advance, models, pass ? MODEL_RENDER_NO_DETAIL : 0);
        if (pass == 0) UpdateOpacity(zones, p, elapsed, models->Count() - first, models->Ptr() + first);
        p->lastFrame = (i32)frameNumber;
    }
    // 3.
    TArray<ZoneCluster *> &clusters = map.visibleClusters[pass ? 1 : 0];
    for (u32 i = 0; i < clusters.Count(); ++i) {
        ZoneCluster *cluster = clusters[i];
        ZoneClusterFade(zones, cluster);
        if (!cluster->model || !cluster->opacity) continue;
        // Needed only where the model carries a light map layer, whose texture transform depends
        // on the cluster's position.
        if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED) ZoneClusterBindLightMap(zones, cluster);
        models->Add(cluster->model);
    }
    // 4.
    map.windPhase = std::fmod(elapsed * windStrength + map.windPhase, TWO_PI);
    // The remainder keeps the sign of its input, so a negative phase restarts at 0, and the
    // negated test catches a NaN as well. Going past the end wraps smoothly: 6.2 + 0.2 becomes
    // about 0.117.
    if (!(map.windPhase >= 0)) map.windPhase = 0;
    ZoneClusterPublishWind(zones);
}

// While updates are suspended Blocking finds nothing in the way, so see-through placements within
// their fade start return to full opacity. ZonesUpdate does not read the flag and goes on moving
// the windows.
void ZonesEnableUpdates(ZonesData *zones, u32 enabled) {
    zones->map.updatesSuspended = enabled ? 0 : 1;
}
