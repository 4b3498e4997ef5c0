// Population: one placement chunk of one level turned into its placements. Every draw comes from a
// generator seeded with the chunk's coordinates, its level and the zone's seed, so the same chunk always
// grows the same models. Each chunk has five slots at fixed fractions of its side; at most one placement
// stands in a slot. Export mode runs the same population over the whole map without creating models.
#include "base/core/assert.h"
#include "base/rtl/random.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/zones/znint.h"

#include <cmath>

namespace {

// The low corner of each slot as a fraction of the chunk side; a slot is a square of 0.4 sides.
// Slot 0 reaches 0.2 of a side past the chunk's high y and slot 1 as far past its high x, while
// the slots of neighbouring chunks still do not overlap. TooCloseToCoarser relies on these two
// overhangs.
constexpr f32 SLOT_FRACTIONS[SLOTS_PER_CHUNK][2] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
constexpr f32 SLOT_SIDE = 0.4f;
constexpr f32 TWO_PI = 6.2831855f;
// Render group of ground-cover instances; create flag of lit instances.
constexpr u32 ZONE_RENDER_GROUP = 8;
constexpr u32 ZONE_CREATE_LIT = 64;
// Placements of models up to this radius may be lit.
constexpr f32 LIT_RADIUS_MAX = 76.8f;
// nz^2 against nx^2 + ny^2: about 30 and 60 degrees of slope.
constexpr f32 GENTLE_SLOPE = 2.9929f;
constexpr f32 STEEP_SLOPE = 0.332929f;
// The number of chain heads in the table of exported chunks.
constexpr u32 EXPORT_SLOTS = 4096;

// Lattice values for ZoneNoise, whose masks with 15 depend on the size of 16 by 16. Changing a
// value changes where models grow.
constexpr f32 NOISE[16][16] = {
    {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.2550f, 0.4150f, 0.0197f, 0.2829f,
     0.0151f, 0.8296f, 0.4967f, 0.9001f, 0.3855f},
    {0.8260f, 0.8870f, 0.5059f, 0.0007f, 0.9588f, 0.4669f, 0.3176f, 0.8010f, 0.1507f, 0.7345f, 0.3134f,
     0.9681f, 0.4908f, 0.9051f, 0.4209f, 0.2831f},
    {0.8239f, 0.2238f, 0.6723f, 0.5786f, 0.1021f, 0.4450f, 0.9774f, 0.4402f, 0.0601f, 0.0001f, 0.8146f,
     0.7065f, 0.2339f, 0.0603f, 0.6804f, 0.0047f},
    {0.0504f, 0.7173f, 0.3066f, 0.2297f, 0.9792f, 0.3121f, 0.9130f, 0.7358f, 0.7350f, 0.0031f, 0.4273f,
     0.8366f, 0.6424f, 0.9750f, 0.7517f, 0.9394f},
    {0.4879f, 0.6982f, 0.5572f, 0.3746f, 0.9147f, 0.0665f, 0.0618f, 0.2859f, 0.6194f, 0.7753f, 0.0128f,
     0.7540f, 0.8851f, 0.6702f, 0.0463f, 0.1983f},
    {0.2238f, 0.2691f, 0.7770f, 0.0006f, 0.2358f, 0.3878f, 0.5813f, 0.1606f, 0.3750f, 0.1143f, 0.8891f,
     0.9503f, 0.8275f, 0.7313f, 0.2632f, 0.0203f},
    {0.4767f, 0.0162f, 0.1824f, 0.6397f, 0.6144f, 0.7920f, 0.5244f, 0.1978f, 0.2423f, 0.7357f, 0.9890f,
     0.3080f, 0.8184f, 0.1633f, 0.6970f, 0.7214f},
    {0.1232f, 0.6777f, 0.9814f, 0.0371f, 0.8081f, 0.5370f, 0.9423f, 0.4055f, 0.8440f, 0.8534f, 0.0535f,
     0.1396f, 0.3668f, 0.9520f, 0.1516f, 0.5431f},
    {0.7414f, 0.1613f, 0.3261f, 0.4239f, 0.9205f, 0.6285f, 0.9007f, 0.6115f, 0.3350f, 0.7022f, 0.8385f,
     0.0352f, 0.6659f, 0.4445f, 0.8046f, 0.5055f},
    {0.7220f, 0.8373f, 0.2951f, 0.1888f, 0.4123f, 0.0536f, 0.5965f, 0.0102f, 0.1659f, 0.7909f, 0.9141f,
     0.7990f, 0.5490f, 0.5227f, 0.2337f, 0.6504f},
    {0.0066f, 0.7916f, 0.1294f, 0.9731f, 0.0575f, 0.0015f, 0.3080f, 0.3616f, 0.6376f, 0.6362f, 0.6364f,
     0.5782f, 0.9566f, 0.6150f, 0.7316f, 0.5220f},
    {0.7208f, 0.3106f, 0.4354f, 0.5064f, 0.9113f, 0.8995f, 0.0416f, 0.9726f, 0.2059f, 0.1462f, 0.1052f,
     0.7022f, 0.7686f, 0.7614f, 0.0000f, 0.3824f},
    {0.9721f, 0.0099f, 0.3964f, 0.0032f, 0.4603f, 0.7563f, 0.7832f, 0.3205f, 0.6875f, 0.6340f, 0.7505f,
     0.4118f, 0.4060f, 0.5276f, 0.5136f, 0.0039f},
    {0.9432f, 0.4697f, 0.0839f, 0.5478f, 0.7322f, 0.0602f, 0.1588f, 0.0335f, 0.7617f, 0.7378f, 0.5673f,
     0.5659f, 0.6901f, 0.4698f, 0.0307f, 0.0386f},
    {0.8381f, 0.8615f, 0.2984f, 0.3056f, 0.7223f, 0.0037f, 0.4518f, 0.3850f, 0.4412f, 0.8482f, 0.4455f,
     0.3593f, 0.8469f, 0.3103f, 0.1348f, 0.7006f},
    {0.0170f, 0.7615f, 0.9713f, 0.8771f, 0.5563f, 0.0118f, 0.5173f, 0.7998f, 0.2819f, 0.9838f, 0.5867f,
     0.9075f, 0.8004f, 0.0873f, 0.6122f, 0.2420f},
};

// ---- the ground over the terrain (tiles and grid values counted from min x and max y) ----
bool TerrainTileFlags(void *context, u32 column, u32 row, u32 *flags) {
    TrnTerrain *terrain = (TrnTerrain *)context;
    const TrnMapMgr &mgr = terrain->mapMgr;
    // False tells PlacementCheck to pass over the tile, so a box that overruns the grid is
    // harmless to the test.
    if (column >= mgr.dims.x || row >= mgr.dims.y) return false;
    *flags = TrnGetTileFlagsAt(terrain, column, row);
    return true;
}
bool TerrainGridHeight(void *context, u32 column, u32 row, f32 *height) {
    TrnTerrain *terrain = (TrnTerrain *)context;
    TrnMapMgr &mgr = terrain->mapMgr;
    if (column >= mgr.dims.x || row >= mgr.dims.y) return false;
    *height = mgr.heights.At(column, row);
    return true;
}
void TerrainNormal(void *context, f32 x, f32 y, MathVec3 *normal) {
    TerrainQueryPointNormal((TrnTerrain *)context, {x, y}, normal);
}
bool TerrainLit(void *context, f32 x, f32 y) {
    return TerrainIsPointLit((TrnTerrain *)context, {x, y});
}
f32 TerrainAltitude(void *context, f32 x, f32 y) {
    // Stays 0 if the query writes no altitude.
    f32 altitude = 0;
    TerrainQueryAltitude((TrnTerrain *)context, {x, y, 0}, &altitude, nullptr);
    return altitude;
}

// ---- no terrain: no tiles, an upright normal, unlit, altitude 0 ----
bool NoTile(void *, u32, u32, u32 *) {
    // With no tile and no grid height reported, PlacementCheck has nothing to reject on in its
    // tile and height loops.
    return false;
}
bool NoHeight(void *, u32, u32, f32 *) {
    return false;
}
void UpNormal(void *, f32, f32, MathVec3 *normal) {
    *normal = {0, 0, -1};
}
bool NotLit(void *, f32, f32) {
    return false;
}
f32 ZeroAltitude(void *, f32, f32) {
    return 0;
}

// Level 1, chunk (2, 3) gives 66051, which falls in slot 515. Different chunks may share a slot,
// so Exported compares all three numbers along the chain.
u32 ExportHash(u32 level, i32 cx, i32 cy) {
    return ((((level << 8) ^ (u32)cx) << 8) ^ (u32)cy) % EXPORT_SLOTS;
}

bool Exported(const ZoneExportState &state, u32 level, i32 cx, i32 cy) {
    if (!state.slots.Count()) return false;
    for (IZones::CPlacementChunk *c = state.slots[ExportHash(level, cx, cy)]; c; c = c->next)
        if (c->level == level && c->cx == cx && c->cy == cy) return true;
    return false;
}

// Puts the chunk at the head of its chain. The record comes from the export pool and lives until
// ZoneExportEnd frees the pool as a whole.
void MarkExported(ZoneExportState *state, u32 level, i32 cx, i32 cy) {
    IZones::CPlacementChunk *chunk =
        (IZones::CPlacementChunk *)state->pool.Alloc(sizeof(IZones::CPlacementChunk), "Zones export");
    const u32 slot = ExportHash(level, cx, cy);
    *chunk = {level, cx, cy, state->slots[slot]};
    state->slots[slot] = chunk;
}

// Compares squares to avoid a root. With r 10 and a clearance of 20 the reach is 30, and a
// distance of exactly 30 is not near.
bool Near(const MathVec2 &p, f32 r, const ZonePlacement &other) {
    const f32 dx = p.x - other.position.x, dy = p.y - other.position.y;
    const f32 reach = r + other.defModel->clearance;
    return dx * dx + dy * dy < reach * reach;
}

// Whether the point is too close to a placement of a coarser level.
bool TooCloseToCoarser(ZonesData *zones, const MathVec2 &p, f32 r, u32 level, i32 cx, i32 cy) {
    // Goes up one level at a time, halving the chunk numbers to get the parent. Only coarser
    // levels are looked at, so a coarse placement is never refused because of a finer one.
    for (u32 i = level + 1; i < ZONE_LEVEL_COUNT; ++i) {
        // Which quarter of the parent the chunk fills: bit 0 is set for the high x half, bit 1 for
        // the high y half. It must be taken before the numbers are halved.
        const u32 q = ((u32)(cy << 1) & 2) | ((u32)cx & 1);
        cx /= 2, cy /= 2;
        ZonePlacement *first;
        u32 mask;
        const u32 count = ZoneChunkPlacements(zones, i, cx, cy, &first, &mask);
        for (u32 k = 0; k < count; ++k)
            if (Near(p, r, first[k])) return true;
        // In the high x, low y quarter, slot 0 of the parent's neighbour at lower y may reach in,
        // so that one placement is tested as well. The window test comes first because the
        // neighbour may lie outside the level's window.
        if (q == 1 && ZoneChunkInWindow(zones, i, cx, cy - 1)) {
            if (ZoneChunkPlacements(zones, i, cx, cy - 1, &first, &mask) && (mask & 1) &&
                Near(p, r, first[0]))
                return true;
        } else if (q == 0 && ZoneChunkInWindow(zones, i, cx - 1, cy)) {
            // In the low x, low y quarter it is slot 1 of the neighbour at lower x that may reach
            // in.
            if (ZoneChunkPlacements(zones, i, cx - 1, cy, &first, &mask) && (mask & 2) &&
                Near(p, r, first[(mask & 1) ? 1 : 0]))
                return true;
        }
    }
    return false;
}

// ACCEPT_LIT also permits the placement and marks it as lit, which later selects the create flag
// of its model.
enum CheckResult { REJECT, ACCEPT, ACCEPT_LIT };

// Tests a circle of radius r against the map, the tiles, the grid heights and the slope, and stops
// at the first failure. The normal is written only when a slope flag needs it; haveNormal then
// spares the caller a second query.
CheckResult PlacementCheck(ZoneStore *store, const MathVec2 &p, f32 r, f32 h, u32 flags, MathVec3 *normal,
                           bool *haveNormal) {
    const f32 *rect = store->mapRect;
    const ZoneGround &ground = store->ground;
    // 1.
    if (!(p.x >= rect[0] && p.y >= rect[1] && p.x < rect[2] && p.y < rect[3])) return REJECT;
    // 2.
    const f32 x0 = std::fmax(p.x - r, rect[0]), x1 = std::fmin(p.x + r + ZONE_TILE, rect[2]);
    // The box reaches one tile further towards high x and low y, the directions in which columns
    // and rows count up, so that it takes in the grid heights on the far side of the circle. A
    // circle from 2.25 to 2.75 tiles across gives columns 2 and 3.
    const f32 y0 = std::fmax(p.y - r - ZONE_TILE, rect[1]), y1 = std::fmin(p.y + r, rect[3]);
    if (!(x0 < x1 && y0 < y1)) return ACCEPT;
    const u32 c0 = (u32)std::floor((x0 - rect[0]) / ZONE_TILE),
              c1 = (u32)std::ceil((x1 - rect[0]) / ZONE_TILE);
    // Rows count down from max y, so the box's high y gives the first row and its low y the last.
    const u32 r0 = (u32)std::floor((rect[3] - y1) / ZONE_TILE),
              r1 = (u32)std::ceil((rect[3] - y0) / ZONE_TILE);
    if (c0 >= c1 || r0 >= r1) return ACCEPT;
    // 3.
    for (u32 row = r0; row < r1; ++row)
        for (u32 column = c0; column < c1; ++column) {
            u32 tile;
            if (!ground.tileFlags(ground.context, column, row, &tile)) continue;
            if ((tile & ZONE_TILE_EXCLUDES) && !(flags & ZONE_VARIANT_ON_EXCLUDED_TILES)) return REJECT;
            // A variant bound to admitting tiles needs every tile in the box to admit it; one
            // without the flag is enough to reject.
            if ((flags & ZONE_VARIANT_ONLY_ADMITTING_TILES) && !(tile & ZONE_TILE_ADMITS)) return REJECT;
        }
    // 4. z grows downward.
    if (!(flags & ZONE_VARIANT_NO_HEIGHT_TEST))
        for (u32 row = r0; row < r1; ++row)
            for (u32 column = c0; column < c1; ++column) {
                f32 u;
                if (!ground.gridHeight(ground.context, column, row, &u)) continue;
                if (flags & ZONE_VARIANT_FAR_BELOW_ZONE) {
                    // The ground must lie at least 120 units below the zone's height at each grid
                    // point. This flag is tested first and so wins over the two below.
                    if (u < h + 120) return REJECT;
                } else if (flags & (ZONE_VARIANT_AT_ZONE_HEIGHT | ZONE_VARIANT_BELOW_ZONE)) {
                    // Here ground level with the zone's height still passes.
                    if (u < h) return REJECT;
                } else if (u > h - 16) {
                    // Without a height flag the ground must stand at least 16 units above the
                    // zone's height: for a height of 0, values up to -16 pass.
                    return REJECT;
                }
            }
    // 5.
    if (flags & (ZONE_VARIANT_GENTLE | ZONE_VARIANT_STEEP)) {
        ground.pointNormal(ground.context, p.x, p.y, normal);
        *haveNormal = true;
        // Comparing squares avoids both a root and an angle. The normal (0.6, 0, -0.8), about 37
        // degrees, gives 0.64 against 0.36: too steep for the gentle test and too flat for the
        // steep one.
        const f32 nz2 = normal->z * normal->z, nxy2 = normal->x * normal->x + normal->y * normal->y;
        if (flags & ZONE_VARIANT_GENTLE) {
            if (nz2 < GENTLE_SLOPE * nxy2) return REJECT;
        } else if (nz2 > STEEP_SLOPE * nxy2) {
            return REJECT;
        }
    }
    // 6.
    if (r <= LIT_RADIUS_MAX && ground.pointLit(ground.context, p.x, p.y)) return ACCEPT_LIT;
    return ACCEPT;
}

MathVec3 Unit(const MathVec3 &v) {
    MathVec3 out;
    MathNormalize3d(&out, v);
    return out;
}

// The order of the operands sets the direction of the result; swapping them flips it.
MathVec3 Cross(const MathVec3 &a, const MathVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Chooses between facing out of a slope, tilting with the ground and standing upright at the drawn
// angle. The last also serves when the normal gives no usable direction.
void Orient(ZonePlacement *placement, u32 flags, const MathVec3 &n, f32 angle) {
    const MathVec3 upright = {0, 0, -1};
    const MathVec3 turned = {std::sin(angle), std::cos(angle), 0};
    if ((flags & ZONE_VARIANT_STEEP) && (n.x != 0 || n.y != 0)) {
        // The horizontal part of the normal points away from the slope, so the drawn angle has no
        // effect here.
        placement->forward = Unit({n.x, n.y, 0});
        placement->up = upright;
        return;
    }
    if (!(flags & ZONE_VARIANT_STEEP) && (flags & (ZONE_VARIANT_ALONG_NORMAL | ZONE_VARIANT_HALF_NORMAL))) {
        // The half-normal case mixes 0.35 of the normal with 0.65 of straight up: (0.6, 0, -0.8)
        // becomes (0.21, 0, -0.93) before it is brought to unit length.
        const MathVec3 u =
            (flags & ZONE_VARIANT_ALONG_NORMAL) ? n : Unit({0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f});
        const MathVec3 s = Unit(Cross(u, turned));
        // The cross product vanishes when u and the turned direction are parallel; the upright
        // case below then takes over.
        if (s.x != 0 || s.y != 0 || s.z != 0) {
            const MathVec3 f = Unit(Cross(s, u));
            placement->forward = {f.y, s.y, u.y};
            placement->up = {f.z, s.z, u.z};
            return;
        }
    }
    placement->forward = turned;
    placement->up = upright;
}

} // namespace

// Either branch fills the whole table, so the population code calls through it without asking
// whether there is a terrain.
void ZoneGroundSetTerrain(ZoneGround *ground, TrnTerrain *terrain, const f32 *) {
    if (terrain)
        *ground = {terrain, TerrainTileFlags, TerrainGridHeight, TerrainNormal, TerrainLit, TerrainAltitude};
    else
        *ground = {nullptr, NoTile, NoHeight, UpNormal, NotLit, ZeroAltitude};
}

// Interpolates between the four lattice values around the scaled point. With frequency 0.5, a 3
// and b 2 the point is (1.5, 1), halfway between 0.8870 and 0.5059, giving about 0.696.
f32 ZoneNoise(f32 frequency, i32 a, i32 b) {
    const f32 x = frequency * (f32)a, y = frequency * (f32)b;
    const f32 fi = std::floor(x), fj = std::floor(y);
    const f32 tx = x - fi, ty = y - fj;
    // Going through a signed integer keeps negative numbers defined, and the mask wraps them: -1
    // becomes 15.
    const u32 i = (u32)(i64)fi & 15, j = (u32)(i64)fj & 15;
    // The neighbour wraps too, so the noise continues without a seam from lattice cell 15 to cell
    // 0.
    const u32 i1 = (i + 1) & 15, j1 = (j + 1) & 15;
    const f32 top = NOISE[j][i] + (NOISE[j][i1] - NOISE[j][i]) * tx;
    const f32 bottom = NOISE[j1][i] + (NOISE[j1][i1] - NOISE[j1][i]) * tx;
    return top + (bottom - top) * ty;
}

// The array stays the caller's and must outlive the export, since the state keeps only its address
// until ZoneExportEnd. Emptying the chains forgets the chunks of an earlier run.
void ZoneExportBegin(ZonesData *zones, TArray<ZoneExportRecord> *array, u32 skipZeroScale) {
    ZoneExportState &state = zones->store.exportState;
    state.array = array;
    state.skipZeroScale = skipZeroScale;
    state.active = 1;
    state.slots.SetCount(EXPORT_SLOTS);
    for (u32 i = 0; i < EXPORT_SLOTS; ++i) state.slots[i] = nullptr;
}

void ZoneExportEnd(ZonesData *zones) {
    ZoneExportState &state = zones->store.exportState;
    state.array = nullptr;
    state.active = 0;
    // The chains point into the pool, so they are dropped together with its memory.
    state.slots.Clear();
    state.pool.FreeAll("Zones export");
}

// Collects the zones touching the chunk, lists their models of this level as layers, and lets the
// layers fill the five slots in turn. The finished placements are stored in one call at the end.
void ZonePopulateChunk(ZonesData *zones, u32 level, i32 cx, i32 cy) {
    ZoneStore &store = zones->store;
    // Both arrays are scratch space shared through the store. They must be empty on entry, so this
    // function cannot be entered again while it runs.
    ASSERTMSG(!store.m_reusableZoneArray.Count(), "!m_reusableZoneArray.Count()");
    ASSERTMSG(!store.m_reusableLayerArray.Count(), "!m_reusableLayerArray.Count()");
    // A store whose ground was never set gets the functions for no terrain, so the calls below
    // always have a target.
    if (!store.ground.tileFlags) ZoneGroundSetTerrain(&store.ground, nullptr, store.mapRect);
    const f32 f = ZoneChunkSide(level);
    // The range starts at index 0 for x and ends before index 3 for y. A partition cell holds 16
    // chunks a side at level 0, 8 at level 1 and one at level 4: at level 2, a chunk 9 columns
    // from the start lies in partition column 2.
    const ZoneLevelWindow &w = zones->map.windows[level];
    // 1. The zone partition's cell holding the chunk.
    const i64 column = ((i64)cx - w.range[0]) >> (4 - level), row = ((i64)w.range[3] - cy - 1) >> (4 - level);
    Partition &partition = store.partition;
    if (column >= 0 && row >= 0 && column < partition.m_dims.x && row < partition.m_dims.y) {
        PartitionQueryCells(&partition, {(u32)column, (u32)row, (u32)column + 1, (u32)row + 1});
        PartitionGatherObjects(&partition, &store.m_reusableZoneArray);
    }
    // 2.
    for (u32 z = 0; z < store.m_reusableZoneArray.Count(); ++z) {
        IZones::Zone *zone = (IZones::Zone *)store.m_reusableZoneArray[z];
        if (!zone->def) continue;
        // The code is kept with the layer: a border chunk needs a circle test for each placement,
        // while an inside chunk skips it.
        const u32 coverage = ZoneChunkCoverage(&store, zone, level, cx, cy);
        if (!coverage) continue;
        // Layers keep the order of the zones and then of the models. An earlier layer has first
        // choice of the slots.
        for (u32 j = 0; j < zone->def->modelCount; ++j)
            if (zone->def->models[j].level == level)
                store.m_reusableLayerArray.Add({zone, &zone->def->models[j], coverage});
    }
    ZoneExportState &exporting = store.exportState;
    // Read once before the loop, because the chunk is marked only after all its placements are
    // exported.
    const bool exportedBefore = exporting.active && Exported(exporting, level, cx, cy);
    // 3. The slot loop.
    ZonePlacement placements[SLOTS_PER_CHUNK];
    u32 count = 0, taken = 0;
    const f32 x0 = f * (f32)cx, y0 = f * (f32)cy;
    for (u32 e = 0; e < store.m_reusableLayerArray.Count(); ++e) {
        const ZoneStore::Layer layer = store.m_reusableLayerArray[e];
        ZoneDefModel *model = layer.model;
        const u32 seed = layer.zone->seed;
        // Each layer starts its own generator, so its draws do not depend on how many the layers
        // before it used. Chunk (1, 2) at level 3 gives 18886656 before the zone's seed is mixed
        // in. Adding, removing or reordering a draw below changes what grows from then on in the
        // layer.
        CRandom random(((((((u32)cx << 4) ^ (u32)cy) << 8) ^ level) << 12) ^ seed);
        const f32 r = model->radius;
        // The play left for the circle within its slot: a side of 384 and a radius of 20 leave
        // 113.6. The circle stays within the slot as long as its radius is at most a fifth of the
        // chunk side.
        const f32 jitter = SLOT_SIDE * f - 2 * r;
        // Mixing in the seed gives zones different noise patterns. The numbers are the same for
        // all slots of the chunk, so in patterns 1 to 3 the slots share one value.
        const i32 na = cx ^ (i32)seed, nb = cy ^ (i32)seed;
        bool stop = false;
        for (u32 k = 0; k < SLOTS_PER_CHUNK && !stop; ++k) {
            // A taken slot is passed over before any draw is made.
            if (taken & (1u << k)) continue;
            // a.
            f32 v;
            switch (model->pattern) {
            case 0: v = random.NextFloat(); break;
            case 1: v = ZoneNoise(0.5f, na, nb) + ZoneNoise(0.125f, na, nb); break;
            case 2: v = 2 * ZoneNoise(0.5f, na, nb); break;
            case 3: v = 2.5f * ZoneNoise(0.5f, na, nb); break;
            case 4: v = 1; break;
            // An unknown pattern ends the whole layer, not just this slot.
            default: v = 0, stop = true; break;
            }
            if (stop) break;
            // Values above 1 leave bare patches: in pattern 2 a noise of 0.6 gives 1.2 and nothing
            // grows, while 0.4 gives 0.8 and goes on to the density test.
            if (model->pattern != 4 && v > 1) continue;
            // b.
            const f32 w = random.NextFloat();
            // A density of 0.5 with v at 0.8 gives 0.4: a draw of 0.3 passes and one of 0.5 does
            // not.
            if (model->density * v < w) continue;
            // c.
            f32 dx = jitter, dy = jitter;
            // Pattern 4 makes no position draws and keeps the full offset, so its models stand at
            // the same place in the slot in every chunk and form a regular grid.
            if (model->pattern != 4) {
                dx = random.NextFloat() * jitter;
                dy = random.NextFloat() * jitter;
            }
            // Adding r turns the low corner of the circle's box into its centre. With a side of
            // 384, a radius of 20 and draws of 0.5, slot 2 gives 153.6 + 56.8 + 20 = 230.4, the
            // middle of the slot.
            const MathVec2 p = {x0 + f * SLOT_FRACTIONS[k][0] + dx + r,
                                y0 + f * SLOT_FRACTIONS[k][1] + dy + r};
            // d.
            if (layer.coverage == ZONE_COVERAGE_BORDER && !ZoneCircleInside(&store, layer.zone, p, r))
                continue;
            // e.
            if (level < ZONE_LEVEL_COUNT - 1 && TooCloseToCoarser(zones, p, r, level, cx, cy)) continue;
            // f. A model without variants places nothing.
            if (!model->variantCount) continue;
            const f32 u = random.NextFloat();
            // The probabilities are running totals: with 0.2, 0.7 and 1.0 a draw of 0.5 takes
            // variant 1. The last variant stands in when rounding leaves every total below the
            // draw.
            u32 variant = model->variantCount - 1;
            for (u32 i = 0; i < model->variantCount; ++i)
                if (model->probability[i] >= u) {
                    variant = i;
                    break;
                }
            const u32 flags = model->flags[variant];
            // g.
            MathVec3 normal = {0, 0, -1};
            bool haveNormal = false;
            const CheckResult check =
                PlacementCheck(&store, p, r, layer.zone->height, flags, &normal, &haveNormal);
            if (check == REJECT) continue;
            // h.
            if (!model->fetched[variant]) {
                // Set before the lookup, so a name is looked up once per variant even when no
                // texture is found.
                model->fetched[variant] = 1;
                if (level >= 1) {
                    model->modelData[variant] = ZoneModelDataGet(&zones->tables, model->names[variant]);
                    const f32 distance = model->modelData[variant]->drawDistance;
                    // The nearer of the model's own draw distance and the definition's fade start;
                    // it is handed on below as the impostor distance.
                    model->drawDistance[variant] = distance < model->fadeStart ? distance : model->fadeStart;
                } else {
                    model->texture[variant] = ZoneTextureFind(&zones->tables, model->names[variant]);
                }
            }
            // A level-0 variant missing from the texture list cannot be drawn.
            if (level == 0 && !model->texture[variant]) continue;
            // i. The placement.
            ZonePlacement &placement = placements[count];
            // The array starts without values, and count moves on only once a placement is
            // complete, so the entry is reset before it is filled.
            placement = ZonePlacement{};
            placement.level = (u8)level;
            placement.variant = (u8)variant;
            placement.lit = check == ACCEPT_LIT;
            placement.defModel = model;
            placement.seeThrough = 1.5f;
            placement.opacity = 1.0f;
            placement.scale = 1.0f;
            placement.lastFrame = -1;
            // A variant at zone height stands at the zone's own height whatever the ground below;
            // the others stand on the ground.
            const f32 z = (flags & ZONE_VARIANT_AT_ZONE_HEIGHT)
                              ? layer.zone->height
                              : store.ground.altitude(store.ground.context, p.x, p.y);
            placement.position = {p.x, p.y, z};
            // Drawn even when the orientation will not use it, so the draws that follow do not
            // depend on the orientation flags.
            const f32 angle = random.NextFloat() * TWO_PI;
            // Fetches the normal only if the orientation needs it and the slope test has not
            // already done so. Otherwise the upright default stands.
            if (!haveNormal &&
                (flags & (ZONE_VARIANT_STEEP | ZONE_VARIANT_ALONG_NORMAL | ZONE_VARIANT_HALF_NORMAL)))
                store.ground.pointNormal(store.ground.context, p.x, p.y, &normal);
            Orient(&placement, flags, normal, angle);
            if (level >= 1) {
                if (model->scale != 0) {
                    const f32 c = random.NextFloat();
                    const f32 t = (flags & ZONE_VARIANT_SCALE_DOWN) ? c - 1 : 2 * c - 1;
                    // Rounds the scale to steps of 0.004: a range of 0.1 and a draw of 0.705 give
                    // 1.041, stored as 1.04. With the scale-down flag t runs from -1 to 0, so the
                    // model is never enlarged.
                    placement.scale = std::round((model->scale * t + 1) * 250) * 0.004f;
                }
                if (!exporting.active) {
                    const MathVec3 &e3 = zones->map.eye;
                    f32 distance = (p.x - e3.x) * (p.x - e3.x) + (p.y - e3.y) * (p.y - e3.y);
                    // Works in place on the squared ground distance to the eye; height is left
                    // out, and a distance of zero needs no root.
                    if (distance > 0) MathSqrt(&distance);
                    placement.opacity = ZonePlacementFade(zones, placement, distance);
                    placement.model = ModelCreate(model->names[variant], {p.x, p.y, z},
                                                  check == ACCEPT_LIT ? ZONE_CREATE_LIT : 0, nullptr);
                    // A model that could not be created leaves the placement without one, yet the
                    // placement is still stored and keeps its slot.
                    if (placement.model) {
                        ModelSetRenderGroup(placement.model, ZONE_RENDER_GROUP);
                        ModelSetPositionUp(placement.model, {p.x, p.y, z},
                                           {placement.forward.x, placement.forward.y, placement.forward.z},
                                           {placement.up.x, placement.up.y, placement.up.z});
                        ModelSetScale(placement.model, placement.scale);
                        ModelSetImpostorDistance(placement.model, model->drawDistance[variant]);
                        // Opacity goes from the range 0 to 1 to whole steps of 255: 0.5 becomes
                        // 128.
                        ModelSetOpacity(placement.model, (u32)std::lround(placement.opacity * 255));
                    }
                }
            } else {
                // The texture cannot be null here, since level-0 variants without one were dropped
                // above.
                placement.textureOrdinal = model->texture[variant]->ordinal;
            }
            if (exporting.active && !exportedBefore && !(flags & ZONE_VARIANT_NO_EXPORT)) {
                // At level 0 the first use fetched only the texture, so the model data for the
                // export is looked up here.
                if (!model->modelData[variant])
                    model->modelData[variant] = ZoneModelDataGet(&zones->tables, model->names[variant]);
                const f32 b = placement.scale * model->modelData[variant]->collisionRadius;
                // The test is on the scaled collision radius, so with the option set, models
                // without a collision radius are left out of the export.
                if (!(exporting.skipZeroScale && b == 0))
                    exporting.array->Add({model->names[variant], placement.position, placement.forward,
                                          placement.up, b, placement.scale});
            }
            // Later slots and layers now pass this slot over, and the mask is stored with the
            // placements to tell which slots are filled.
            taken |= 1u << k;
            ++count;
        }
    }
    // 3. Store.
    if (count) ZonePlacementsStore(zones, level, cx, cy, count, taken, placements);
    // 4.
    if (exporting.active && !exportedBefore) MarkExported(&exporting, level, cx, cy);
    // Emptied for the next call, whose asserts demand it; an early return added above would have
    // to do the same.
    store.m_reusableZoneArray.Truncate(0);
    store.m_reusableLayerArray.Truncate(0);
}
