/*
 * Decides from the eye which terrain chunks exist and spends a budget on the work they need.
 * TerrainUpdate moves a window of chunks with the eye, requesting builds for chunks that enter and
 * releasing those that leave. TrnReevaluate queues work for built chunks whose detail may have
 * changed, and TrnWorkLoop runs the queue. Tasks carry the generation as a stamp, and finished
 * chunks are installed when the current stamp changes. Preferences, view scale and level-of-detail
 * scale are shared by all terrains, while the remaining state lives in each terrain.
 */
#include "engine/map/terrain/trnterrain.h"

#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trntex.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/map/map.h"
#include "engine/map/terrain/trnseam.h"

#include <cmath>

namespace {

// A new terrain copies the texture quality from here; an existing one takes a change only through
// TerrainApplyPrefs.
struct TerrainPrefs {
    s32 texQuality = 2;
    s32 reflections = 1;
};
TerrainPrefs s_prefs;
f32 s_viewScale = 1.0f;
f32 s_lodScale = 1.0f;

// In thousands of cost units, like the motion budgets below: TrnWorkLoop multiplies it by 1000,
// giving an allowance of 5,000,000.
constexpr i64 OVERRIDE_FLUSH = 5000;
// Also serves as a marker: TrnWorkLoop and TerrainWaitChunk compare the motion budget with this
// exact value to recognise a teleport.
constexpr u32 MOTION_TELEPORT = 5000;
constexpr u32 MOTION_NEAR = 10;
constexpr u32 MOTION_REST = 3;
// Half a chunk's side, squared so that the distance test needs no square root.
constexpr f32 TELEPORT_DISTANCE_SQ = 1536.0f * 1536.0f;

void CheckClient(const TrnTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

u32 Min(u32 a, u32 b) {
    return a < b ? a : b;
}
u32 Max(u32 a, u32 b) {
    return a > b ? a : b;
}
// Rectangles are half open, x0 and y0 inside, x1 and y1 outside, so equal edges mean no chunks.
bool Empty(const TrnRect &r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

void Release(TrnTerrain *terrain, const TrnRect &rect) {
    if (!Empty(rect)) TrnReleaseRect(terrain, rect);
}
void Request(TrnTerrain *terrain, const TrnRect &rect) {
    if (!Empty(rect)) TrnRequestBuild(terrain, rect, 0);
}

// The parts of `from` outside `inner`: the columns left and right of it over from's rows, then the rows
// above and below it over inner's columns.
template <typename Proc> void ForEachOutside(const TrnRect &from, const TrnRect &inner, Proc proc) {
    // Some strips may be empty, and Release and Request drop those. From {0,0,5,5} with inner
    // {1,0,5,5}, only the first strip {0,0,1,5} holds chunks.
    proc(TrnRect{from.x0, from.y0, inner.x0, from.y1});
    proc(TrnRect{inner.x1, from.y0, from.x1, from.y1});
    proc(TrnRect{inner.x0, from.y0, inner.x1, inner.y0});
    proc(TrnRect{inner.x0, inner.y1, inner.x1, from.y1});
}

// Grid steps from the map's edge; an eye millions of units away lies as far as any other beyond the grid.
s32 FloorSteps(f32 distance, f32 step) {
    // The limit is applied before the conversion because a float outside the integer range has no
    // defined result. Flooring sends -0.5 steps to -1, not 0.
    const f32 steps = distance / step;
    return MathFloorToInt(steps < -1e6f ? -1e6f : steps > 1e6f ? 1e6f : steps);
}

void WindowStep(TrnTerrain *terrain) {
    TrnUpdateState &u = terrain->update;
    // The cap is compared as a float, so a huge scale never reaches the integer cast. A radius of
    // 12 gives at most 25 chunks a side, the size of the visibility rows in TerrainGetModels.
    const f32 scaled = (f32)u.viewRadius * s_viewScale;
    const i64 r = scaled < (f32)TRN_VIEW_RADIUS_MAX ? (i64)scaled : TRN_VIEW_RADIUS_MAX;
    const i64 cx = u.eyeChunk[0], cy = u.eyeChunk[1];
    auto clamp = [](i64 v, u32 hi) { return (u32)(v < 0 ? 0 : v > (i64)hi ? (i64)hi : v); };
    // The far edges add 1 because they lie outside the window. With the eye in column 3, radius 8
    // and 32 columns, the window spans 0 to 12, that is columns 0 to 11.
    TrnRect next = {clamp(cx - r, terrain->chunkDims.x), clamp(cy - r, terrain->chunkDims.y),
                    clamp(cx + r + 1, terrain->chunkDims.x), clamp(cy + r + 1, terrain->chunkDims.y)};
    // An eye far off the grid can leave an empty rectangle with nonzero edges. One common form for
    // empty lets the comparison below see that nothing changed.
    if (Empty(next)) next = {0, 0, 0, 0};
    const TrnRect old = u.window;
    if (old.x0 == next.x0 && old.y0 == next.y0 && old.x1 == next.x1 && old.y1 == next.y1) return;
    const TrnRect inter = {Max(old.x0, next.x0), Max(old.y0, next.y0), Min(old.x1, next.x1),
                           Min(old.y1, next.y1)};
    // With no overlap, nothing of the old window is kept. This case also covers the first window,
    // where old is empty and Release does nothing.
    if (Empty(inter)) {
        Release(terrain, old);
        Request(terrain, next);
    } else {
        // Chunks in both windows are left alone; only the strips that left or entered cause work.
        ForEachOutside(old, inter, [&](const TrnRect &rect) { Release(terrain, rect); });
        ForEachOutside(next, inter, [&](const TrnRect &rect) { Request(terrain, rect); });
    }
    u.window = next;
}

} // namespace

TrnTerrain *TrnTerrainCreate(const TrnDims &dims, const TrnWorldRect &rect, u32 mapFlags) {
    TrnLodTablesInit();
    // chunkDims is a truncating division, so a partial chunk would lose its points. With 32 points
    // a side, 64 x 96 points give 2 x 3 chunks.
    ASSERT(dims.x % CHUNK_SIZE == 0 && dims.y % CHUNK_SIZE == 0);
    TrnTerrain *terrain = NEW(TrnTerrain)();
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = dims;
    terrain->chunkDims = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    terrain->flags = mapFlags;
    terrain->rect = rect;
    TrnMapInit(&terrain->mapMgr, dims);
    terrain->chunkBorders = 0;
    TrnChunkGridInit(&terrain->grid, terrain->chunkDims);
    TrnTaskQueueInit(&terrain->queue);
    TrnTexState &tex = terrain->tex;
    // This clears the whole texture state, so it must come before the parameters below, which in
    // turn are set before TrnTexInit.
    tex = TrnTexState{};
    TrnTexSetQuality(&tex, (u32)s_prefs.texQuality);
    tex.mode = mapFlags & TRN_MAP_FLAG_ONE_TEXTURE ? 1 : 0;
    tex.ambient = 0.55f;
    tex.diffuse = 0.7f;
    // 40 degrees in radians. The direction below is its cosine and sine, as TrnTexSetElevation
    // would compute them.
    tex.elevation = 0.6981317f;
    tex.lightDir = {0.76604444f, 0, 0.64278764f};
    tex.normalScale = 1.0f;
    TrnTexInit(&tex);
    TerrainUpdateInit(terrain);
    return terrain;
}

// Accepts null. The parts live inside the terrain record, so they are torn down before it is
// deleted.
void TrnTerrainDestroy(TrnTerrain *terrain) {
    if (!terrain) return;
    TerrainUpdateDestroy(terrain);
    TrnTaskQueueDestroy(&terrain->queue);
    TrnGridDestroy(&terrain->grid);
    TrnTexTerm(&terrain->tex);
    delete terrain;
}

s32 TerrainPrefGet(u32 pref) {
    switch (pref) {
    case TERRAIN_PREF_REFLECTIONS: return s_prefs.reflections;
    case TERRAIN_PREF_TEX_QUALITY: return s_prefs.texQuality;
    default: FATAL("No valid case for switch variable '\"Invalid pref\"'");
    }
    return s_prefs.texQuality;
}

// Unlike TerrainPrefGet, which is fatal for an unknown preference, this ignores one.
void TerrainPrefSet(u32 pref, s32 value) {
    switch (pref) {
    case TERRAIN_PREF_REFLECTIONS:
        s_prefs.reflections = value;
        ASSERTMSG((u32)s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM,
                  "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
        break;
    case TERRAIN_PREF_TEX_QUALITY:
        s_prefs.texQuality = value;
        ASSERTMSG((u32)s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM,
                  "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
        break;
    default: break;
    }
}

void TerrainApplyPrefs(TrnTerrain *terrain) {
    CheckClient(terrain);
    // An unchanged quality returns here and avoids rebuilding the whole window.
    if ((u32)s_prefs.texQuality == terrain->tex.quality) return;
    TrnTexSetQuality(&terrain->tex, (u32)s_prefs.texQuality);
    // The rebuild queues the window's chunks with the new quality already in place, and the flush
    // then works on them at once instead of waiting for the next update.
    TerrainRebuildRect(terrain, terrain->update.window, 0);
    terrain->update.flags.reevaluate = 1;
    TerrainFlush(terrain);
}

void TerrainUpdateInit(TrnTerrain *terrain) {
    TrnUpdateState &u = terrain->update;
    u.processedStamp = 0;
    u.window = {0, 0, 0, 0};
    u.generation = 0;
    u.motionBudget = MOTION_REST;
    u.budget = 3;
    u.scratchChunk[0] = u.scratchChunk[1] = -1;
    // A first eye more than 1536 units from this point counts as a teleport and so gets the large
    // motion budget.
    u.eye = {-50000, 50000, 0};
    u.target = {0, 0, 0};
    // FloorSteps stays within a million steps either way, so no eye can match this value and the
    // first update always sees a new chunk and half-chunk.
    u.eyeChunk[0] = u.eyeChunk[1] = TRN_NO_CHUNK;
    u.eyeHalfChunk[0] = u.eyeHalfChunk[1] = TRN_NO_CHUNK;
    u.flags = {};
    u.modelingCursor = u.stitchingCursor = u.triangulationCursor = 0;
    u.installList.Clear();
    u.modelingList.Clear();
    u.stitchList.Clear();
    u.triangulateList.Clear();
    u.fullDetailVertices = nullptr;
    // 25000 / 3072 is about 8.14, so the default radius is 8 chunks.
    u.viewRadius = MathRoundToUnsigned(25000.0f / (f32)TRN_CHUNK_WORLD);
}

void TerrainUpdateDestroy(TrnTerrain *terrain) {
    TrnUpdateState &u = terrain->update;
    u.installList.Clear();
    u.modelingList.Clear();
    u.stitchList.Clear();
    u.triangulateList.Clear();
    // The pointer is nulled after the free so that a second call does not free it again.
    if (u.fullDetailVertices) FREE(u.fullDetailVertices);
    u.fullDetailVertices = nullptr;
}

// Moves the window and marks stale detail on each call, but does queued work only when run is
// nonzero. The steps compare the new eye with the stored one, so their order matters.
void TerrainUpdate(TrnTerrain *terrain, const MathVec3 &eye, const MathVec3 &target, u32 run) {
    CheckClient(terrain);
    TrnUpdateState &u = terrain->update;
    // 1. The eye's half-chunk, chunk and quadrant.
    const s32 hx = FloorSteps(eye.x - terrain->rect.x0, (f32)TRN_HALF_CHUNK_WORLD);
    // Rows count down from the rectangle's y1 edge, so a larger eye.y gives a smaller row.
    const s32 hy = FloorSteps(terrain->rect.y1 - eye.y, (f32)TRN_HALF_CHUNK_WORLD);
    const s32 cx = hx / 2, cy = hy / 2;
    // 2. The near test over the 2 x 2 block nearest the eye. An eye west or north of the grid has a negative
    // quadrant; its block lies outside the table, so nothing is examined.
    static const s32 offsets[4][4][2] = {{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
                                         {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
                                         {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
                                         {{1, 0}, {0, 1}, {1, 1}, {0, 0}}};
    bool near = false;
    if (hx >= 0 && hy >= 0) {
        // The quadrant is the half of the chunk the eye is in, bit 0 for x and bit 1 for y. For hx
        // 5 and hy 2 the chunk is (2,1) and q is 1, so (2,0), (3,0), (3,1) and (2,1) are tested.
        const u32 q = (u32)(hx % 2) + 2 * (u32)(hy % 2);
        for (u32 i = 0; i < 4 && !near; ++i) {
            const i64 x = (i64)cx + offsets[q][i][0], y = (i64)cy + offsets[q][i][1];
            // Along the map's border part of the block falls off the grid and is passed over.
            if (x < 0 || y < 0 || x >= terrain->chunkDims.x || y >= terrain->chunkDims.y) continue;
            const TrnChunk *chunk = TrnChunkGet(&terrain->grid, {(u32)x, (u32)y});
            near = chunk && chunk->FlagTest(CHUNK_FLAG_ENTERING_HIGH_DETAIL);
        }
    }
    if (near)
        u.flags.near = 1;
    else
        u.flags.near = 0;
    // 3. The motion budget.
    const f32 mx = eye.x - u.eye.x, my = eye.y - u.eye.y;
    // u.eye still holds the previous update's eye here; storing the new one earlier would make the
    // distance zero. A teleport takes precedence over the near test.
    u32 m = mx * mx + my * my > TELEPORT_DISTANCE_SQ ? MOTION_TELEPORT : near ? MOTION_NEAR : MOTION_REST;
    // If the last update did no work, its larger budget carries over. A teleport on a skipped
    // update thus keeps its 5000 when the next one computes only 3.
    if (u.flags.skipped) {
        m = Max(m, u.motionBudget);
        u.flags.skipped = 0;
    }
    u.motionBudget = m;
    if (!run) u.flags.skipped = 1;
    // 4. A new half-chunk.
    if (hx != u.eyeHalfChunk[0] || hy != u.eyeHalfChunk[1]) {
        // Work queued from here on gets a new stamp, which separates it from work queued for the
        // previous half-chunk.
        u.generation += 1;
        u.eyeHalfChunk[0] = hx, u.eyeHalfChunk[1] = hy;
        // Floored afresh because halving hx rounds toward zero: an hx of -1 would give chunk 0,
        // while the eye is really in column -1.
        const s32 ex = FloorSteps(eye.x - terrain->rect.x0, (f32)TRN_CHUNK_WORLD);
        const s32 ey = FloorSteps(terrain->rect.y1 - eye.y, (f32)TRN_CHUNK_WORLD);
        u.eye = eye; // the window's texture levels are measured from the new eye
        if (ex != u.eyeChunk[0] || ey != u.eyeChunk[1]) {
            u.eyeChunk[0] = ex, u.eyeChunk[1] = ey;
            WindowStep(terrain);
        }
        // A half-chunk move inside the same chunk leaves the window as it is but still has detail
        // levels recomputed.
        u.flags.reevaluate = 1;
    }
    // 5.
    u.eye = eye;
    u.target = target;
    if (run) TrnWorkLoop(terrain, 0);
}

// Runs queued tasks until the allowance is spent, a step returns false or no task is active. An
// override other than 0 replaces both the set budget and the motion budget.
void TrnWorkLoop(TrnTerrain *terrain, u32 budgetOverride) {
    TrnUpdateState &u = terrain->update;
    TrnTaskQueue &queue = terrain->queue;
    if (u.flags.paused) return;
    // An idle queue has no stamp change to trigger the re-evaluation further down, so a pending
    // one is started here and may fill the queue.
    if (!queue.total && u.flags.reevaluate) TrnReevaluate(terrain);
    if (!queue.total) return;
    // With budget 3 and motion budget 10 the allowance is 10,000. The product is 64-bit because a
    // budget of 5,000,000 would overflow 32 bits.
    i64 allowance = 1000 * (i64)(budgetOverride ? budgetOverride : Max(u.budget, u.motionBudget));
    // Each run that gets this far lowers the motion budget: 10 goes to 9 and on down to 3, while a
    // teleport's 5000 drops straight to 3.
    u.motionBudget = u.motionBudget == MOTION_TELEPORT ? MOTION_REST
                     : u.motionBudget > MOTION_REST    ? u.motionBudget - 1
                                                       : MOTION_REST;
    bool stepped = true;
    while (allowance > 0 && stepped) {
        const u32 stamp = TrnTaskCurrentStamp(&queue);
        // A changed stamp is where waiting chunks are installed together, before tasks of the new
        // stamp run.
        if ((s32)stamp != u.processedStamp) {
            for (u32 i = 0; i < u.installList.Count(); ++i) {
                TrnChunk *chunk = TrnChunkGet(&terrain->grid, u.installList[i]);
                // A listed chunk must stay in the grid, built and flagged, until this point;
                // releasing one without taking it off the list would stop here.
                ASSERTMSG(chunk && ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                          "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
                TrnChunkInstall(terrain, chunk);
            }
            u.installList.Truncate(0);
            u.processedStamp = (s32)stamp;
            // Runs after the installs so that it judges the chunks in their installed state.
            if (u.flags.reevaluate) TrnReevaluate(terrain);
        }
        const u32 kind = queue.m_activeTask;
        if (kind > TASK_NONE) FATAL("No valid case for switch variable 'taskType'");
        stepped = kind != TASK_NONE && TrnTaskStep(terrain, kind, &allowance);
        // With nothing queued no task carries an old stamp, so numbering restarts at 0. The -1
        // differs from that 0, so the next work is seen as a new stamp.
        if (!queue.total) {
            u.generation = 0;
            u.processedStamp = -1;
        }
    }
}

// Makes two passes over the window's built chunks. The first queues builds and texturing where the
// texture level demands it, the second queues predecimation for the rest, and one decimation
// follows. All share the current generation as their stamp.
void TrnReevaluate(TrnTerrain *terrain) {
    TrnUpdateState &u = terrain->update;
    // Cleared first, so a request raised during the passes survives for another evaluation.
    u.flags.reevaluate = 0;
    const u32 stamp = u.generation;
    bool visited = false;
    for (u32 y = u.window.y0; y < u.window.y1; ++y)
        for (u32 x = u.window.x0; x < u.window.x1; ++x) {
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, {x, y});
            if (!chunk || !ChunkIsBuilt(chunk)) continue;
            visited = true;
            const u32 answer = TrnChunkUpdateTexLevel(terrain, chunk);
            // The queued flags keep a chunk from being pushed again for work that is already
            // waiting.
            if (answer == TRN_LEVEL_REBUILD && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
                chunk->flags |=
                    CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;
                // A rebuild replaces what the later stages work from, so predecimation and
                // texturing are queued along with it.
                TrnTaskPush(&terrain->queue, TASK_BUILD, stamp, {x, y});
                TrnTaskPush(&terrain->queue, TASK_PREDECIMATE, stamp, {x, y});
                TrnTaskPush(&terrain->queue, TASK_TEXTURE, stamp, {x, y});
            } else if (answer == TRN_LEVEL_RETEXTURE && !chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
                chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
                TrnTaskPush(&terrain->queue, TASK_TEXTURE, stamp, {x, y});
            }
        }
    for (u32 y = u.window.y0; y < u.window.y1; ++y)
        for (u32 x = u.window.x0; x < u.window.x1; ++x) {
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, {x, y});
            // Chunks rebuilt in the first pass already carry this flag and are not pushed twice.
            if (!chunk || !ChunkIsBuilt(chunk) || chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED)) continue;
            chunk->flags |= CHUNK_FLAG_PREDECIMATE_QUEUED;
            TrnTaskPush(&terrain->queue, TASK_PREDECIMATE, stamp, {x, y});
        }
    // Decimation is queued once for the terrain, not per chunk, and not at all when no chunk in
    // the window is built.
    if (visited) TrnTaskPushDecimate(&terrain->queue, stamp);
}

// The argument is an index into the table below, not an amount.
void TerrainSetBudget(TrnTerrain *terrain, u32 budget) {
    CheckClient(terrain);
    ASSERTMSG(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    static const u32 values[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
    terrain->update.budget = values[budget];
}

// Pausing stops only the work loop. TerrainUpdate still moves the window and queues tasks, which
// wait until updates are enabled or TerrainWaitChunk lifts the pause for its own run.
void TerrainEnableUpdates(TrnTerrain *terrain, u32 enable) {
    CheckClient(terrain);
    if (enable)
        terrain->update.flags.paused = 0;
    else
        terrain->update.flags.paused = 1;
}

// Zero means unscaled. The value is read in WindowStep, so an existing window keeps its size until
// the eye enters another chunk.
void TerrainSetViewScale(f32 scale) {
    s_viewScale = scale == 0 ? 1.0f : scale;
}

void TerrainSetViewRadius(TrnTerrain *terrain, f32 worldUnits) {
    CheckClient(terrain);
    // 20000 units are about 6.5 chunks and give 7. Anything that rounds below 3 becomes 3, and
    // WindowStep applies the upper cap.
    const u32 chunks = MathRoundToUnsigned(worldUnits / (f32)TRN_CHUNK_WORLD);
    terrain->update.viewRadius = chunks > 3 ? chunks : 3;
}

void TerrainSetLodFactor(TrnTerrain *terrain, f32 factor) {
    // A factor of 2 gives a scale of 0.5. The lower limit of 0.1 prevents a division by zero and
    // holds the scale to about 10.
    s_lodScale = 1.0f / (factor > 0.1f ? factor : 0.1f);
    // The scale is module-wide, so terrain may be null; only the terrain passed in is marked for
    // re-evaluation.
    if (terrain) terrain->update.flags.reevaluate = 1;
}

f32 TrnLodScale() {
    return s_lodScale;
}

void TerrainGetModels(TrnTerrain *terrain, u32 visType, TArray<HGrModel> *models) {
    CheckClient(terrain);
    ASSERTMSG(models, "models");
    const TrnUpdateState &u = terrain->update;
    const TrnRect &w = u.window;
    // Room for two models a chunk, its own and its overlay.
    models->Reserve(2 * (w.x1 - w.x0) * (w.y1 - w.y0));
    u32 rows[25];
    g_trnVisSeam.Get()->getChunkRows(visType, rows);
    for (u32 y = w.y0; y < w.y1; ++y)
        for (u32 x = w.x0; x < w.x1; ++x) {
            // The eye's chunk sits at row 12, bit 12, and the chunk 12 columns before it at bit 0.
            // The range test must precede the shift and the array access; chunks outside the 25 x
            // 25 block are left out.
            const i64 r = (i64)y - u.eyeChunk[1] + 12, b = (i64)x - u.eyeChunk[0] + 12;
            if (r < 0 || r >= 25 || b < 0 || b >= 25 || !(rows[r] >> b & 1)) continue;
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, {x, y});
            if (!chunk || !ChunkIsBuilt(chunk)) continue;
            if (chunk->model) models->Add(chunk->model);
            // The overlay is brought up to date before its model is read, since the update may
            // change it.
            TrnChunkUpdateOverlay(chunk, terrain);
            if (chunk->overlayModel) models->Add(chunk->overlayModel);
        }
}

void TerrainRebuildRect(TrnTerrain *terrain, const TrnRect &rect, u32 flags) {
    CheckClient(terrain);
    TrnUpdateState &u = terrain->update;
    u.generation += 1;
    TrnRequestBuild(terrain, rect, flags);
    if (rect.x1 < u.window.x1) {
        // Also refreshes up to two chunk columns to the right of the rectangle, clipped to the
        // window. Rebuilding {4,4,6,6} in a window {0,0,12,12} refreshes {6,4,8,6}.
        const TrnRect right = {Max(rect.x1, u.window.x0), Max(rect.y0, u.window.y0),
                               Min(rect.x1 + 2, u.window.x1), Min(rect.y1, u.window.y1)};
        if (!Empty(right)) TrnRequestRefresh(terrain, right, TRN_REQUEST_HEIGHTS);
    }
}

void TerrainRefreshRect(TrnTerrain *terrain, const TrnRect &rect, u32 flags) {
    CheckClient(terrain);
    // The new generation keeps this request's stamp apart from work queued earlier.
    terrain->update.generation += 1;
    TrnRequestRefresh(terrain, rect, flags);
}

// Makes one run with a large but finite allowance, so a very long queue may not be emptied. While
// updates are paused it does nothing.
void TerrainFlush(TrnTerrain *terrain) {
    CheckClient(terrain);
    if (terrain->queue.total) TrnWorkLoop(terrain, OVERRIDE_FLUSH);
}

void TerrainWaitChunk(TrnTerrain *terrain, const TrnCoord &coord, u32 budgetOverride) {
    CheckClient(terrain);
    TrnUpdateState &u = terrain->update;
    // The pause is lifted for the wait and restored afterwards. TrnWorkLoop returns at once while
    // paused, so the loop below would otherwise never end.
    const u32 paused = u.flags.paused;
    u.flags.paused = 0;
    // After a teleport one large run replaces the step-by-step wait, and it also brings the motion
    // budget back to rest.
    if (u.motionBudget == MOTION_TELEPORT) {
        TrnWorkLoop(terrain, OVERRIDE_FLUSH);
    } else {
        // A chunk that no queued work can triangulate ends the wait once the queue is empty.
        for (;;) {
            const TrnChunk *chunk = TrnChunkGet(&terrain->grid, coord);
            // The chunk is looked up again on each turn because the work may change it. A missing
            // or already triangulated chunk also ends the wait.
            if (!chunk || !chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED) || !terrain->queue.total) break;
            TrnWorkLoop(terrain, budgetOverride);
        }
    }
    u.flags.paused = paused;
}

void TerrainToggleChunkBorders(TrnTerrain *terrain) {
    CheckClient(terrain);
    terrain->chunkBorders = !terrain->chunkBorders;
}

// ---- texturing parameters
// -----------------------------------------------------------------------------------

void TrnTexSetQuality(TrnTexState *state, u32 quality) {
    // Only stores the settings; chunks already textured change when the caller rebuilds them, as
    // TerrainApplyPrefs does.
    state->quality = quality;
    state->materialFlags = quality < 3 ? 384 : 8576;
}

namespace {

// Refreshes the light of the window's chunks. Each call starts a new generation, so several light
// setters in a row queue under separate stamps.
void Relight(TrnTerrain *terrain) {
    TerrainRefreshRect(terrain, terrain->update.window, TRN_REQUEST_LIGHT);
}

} // namespace

void TrnTexSetAmbient(TrnTerrain *terrain, f32 level) {
    terrain->tex.ambient = level;
    Relight(terrain);
}

void TrnTexSetDiffuse(TrnTerrain *terrain, f32 level) {
    terrain->tex.diffuse = level;
    Relight(terrain);
}

void TrnTexSetElevation(TrnTerrain *terrain, f32 elevation) {
    terrain->tex.elevation = elevation;
    // A unit vector in the x-z plane. The intensity computation relies on y being 0.
    terrain->tex.lightDir = {std::cos(elevation), 0, std::sin(elevation)};
    Relight(terrain);
}

void TrnTexSetShadowColor565(TrnTerrain *terrain, u32 color) {
    // The low 16 bits are copied into both halves and the rest is ignored: 0x1234 becomes
    // 0x12341234.
    terrain->tex.shadowColor = (color & 0xFFFF) | (color & 0xFFFF) << 16;
    Relight(terrain);
}

void TrnTexSetShine(TrnTerrain *terrain, const wchar *textureName, f32 strength, f32 scale, f32 normalScale,
                    f32 height) {
    TrnTexState &tex = terrain->tex;
    tex.shineStrength = strength;
    tex.shineScale = scale;
    tex.normalScale = normalScale;
    tex.shineHeight = height;
    // The parameters are stored first so that the procedure can read them from the terrain. Unlike
    // the light setters, this requests no refresh.
    g_trnTextureSeam.Get()->setShineTexture(terrain, textureName);
}

void TrnTexSetTileTextures(TrnTerrain *terrain, u32 count, const wchar *const *names) {
    // Stored before the call, and kept even when the default procedure loads no textures.
    terrain->tex.tileTextureCount = count;
    g_trnTextureSeam.Get()->setTileTextures(terrain, count, names);
}
