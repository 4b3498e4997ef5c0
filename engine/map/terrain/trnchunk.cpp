/*
 * Manages the grid of terrain chunks and the queued work that gives them geometry, light and
 * texture. Requests push tasks stamped with the current generation; TrnTaskStep runs one step of a
 * kind against a cost allowance and can resume a task later, since its phase and cursors are
 * stored. Finished parts wait on the chunk as pending handles or indices until TrnChunkInstall
 * puts them into the model. The chunk's flags mirror the queue and the install list, and
 * TrnReleaseRect relies on them to withdraw a chunk's work before the chunk is recycled.
 */
#include "engine/map/terrain/trnchunk.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/trnseam.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>

namespace {

// Indexed by task kind; TrnTaskPush and TrnTaskQueueDestroy pass the same tag to a kind's pool.
const char *const s_taskTags[TASKS] = {"ITerrain::BuildTask", "ITerrain::PredecimateTask",
                                       "ITerrain::DecimateTask", "ITerrain::LightTask",
                                       "ITerrain::TextureTask"};
// One allocation holds the u16 peaks followed by the u8 errors, the wider type first so that both
// parts are aligned.
constexpr u32 FIELD_BLOCK_BYTES = TRN_CHUNK_FIELD_BOXES * 2 + TRN_CHUNK_FIELD_BOXES; // 1023
// Covers 5000 charges at DecimateStep's cap of 1000, so that TrnReleaseRect can run a long
// decimation in one go.
constexpr i64 BIG_ALLOWANCE = 5000000;

void CloseHandle(const void *handle) {
    if (handle) HandleClose(handle);
}

// Returns a new or recycled chunk to its starting state. The field block is the one thing kept
// across reuse: its pointer is saved before the chunk is overwritten, and m_errorField is derived
// from it again. A level of -1 matches no real level, so the first level update counts as a
// change.
void ResetChunk(TrnChunk *chunk) {
    u16 *peak = chunk->m_peakField;
    ASSERTMSG(peak || !chunk->m_errorField, "!m_errorField");
    if (!peak) peak = (u16 *)ALLOC(FIELD_BLOCK_BYTES);
    *chunk = TrnChunk{};
    chunk->m_peakField = peak;
    chunk->m_errorField = (u8 *)(peak + TRN_CHUNK_FIELD_BOXES);
    chunk->flags = CHUNK_FLAG_NEEDS_FIELDS | CHUNK_FLAG_UNTRIANGULATED;
    chunk->texLevel = chunk->texLevelAtStart = -1;
}

// m_errorField points into the same allocation, so one FREE covers both fields. Handles are not
// closed here; TrnChunkDestroy must have run first.
void DeleteChunk(TrnChunk *chunk) {
    ASSERTMSG(chunk->m_peakField, "m_peakField");
    FREE(chunk->m_peakField);
    delete chunk;
}

u32 Slot(const TrnChunkGrid *grid, const TrnCoord &coord) {
    ASSERTMSG(coord.x < grid->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERTMSG(coord.y < grid->m_gridDims.y, "coord.y < m_gridDims.y");
    return coord.y * grid->m_gridDims.x + coord.x;
}

// Rects are half-open, so x1 may equal the grid width, and a rect with x0 == x1 is valid and
// empty.
void CheckRect(const TrnChunkGrid *grid, const TrnRect &rect) {
    ASSERTMSG(rect.x1 <= grid->m_gridDims.x && rect.y1 <= grid->m_gridDims.y,
              "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    ASSERTMSG(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
}

// ---- the task queue's order
// ----------------------------------------------------------------------------------

void Select(TrnTaskQueue *queue) {
    if (!queue->total) {
        queue->currentStamp = 0;
        return;
    }
    u32 best = TASK_NONE, bestStamp = 0;
    for (u32 kind = 0; kind < TASKS; ++kind) {
        const TrnTaskFifo &fifo = queue->m_queue[kind];
        if (!fifo.head || fifo.headStamp == 0xFFFFFFFF) continue;
        if (best == TASK_NONE || fifo.headStamp < bestStamp) best = kind, bestStamp = fifo.headStamp;
    }
    ASSERTMSG(best != TASK_NONE, "bestTask != TASK_NONE");
    queue->currentStamp = bestStamp;
    queue->m_activeTask = best;
}

// Lets the tasks of one stamp run in order of kind: it looks only at higher kinds whose head has
// the current stamp, and returns to Select when there are none. With stamp 7 heading kinds 1 and 3
// and stamp 8 heading kind 0, kind 1 is followed by kind 3, and only then by kind 0.
void Advance(TrnTaskQueue *queue) {
    ASSERTMSG(queue->m_activeTask < TASKS, "m_activeTask < TASKS");
    u32 kind = queue->m_activeTask + 1;
    while (kind < TASKS &&
           !(queue->m_queue[kind].head && queue->m_queue[kind].headStamp == queue->currentStamp))
        ++kind;
    ASSERTMSG(kind <= TASK_NONE, "m_activeTask <= TASK_NONE");
    queue->m_activeTask = kind;
    if (kind == TASK_NONE) {
        if (!queue->total)
            queue->currentStamp = 0;
        else
            Select(queue);
    }
}

// The active kind is finished for this stamp once it is empty or its next task belongs to another
// stamp.
bool NeedsAdvance(const TrnTaskQueue *queue, u32 kind) {
    const TrnTaskFifo &fifo = queue->m_queue[kind];
    return !fifo.head || fifo.headStamp != queue->currentStamp;
}

// Takes the full cost or nothing. Steps charge before they do the work, so a refusal leaves the
// task as it was and the same step can be tried again with a new allowance.
bool Charge(i64 *allowance, i64 cost) {
    if (*allowance < cost) return false;
    *allowance -= cost;
    return true;
}

TrnChunk *TaskChunk(TrnTerrain *terrain, const TrnTask *task) {
    return TrnChunkGet(&terrain->grid, {task->x, task->y});
}

// Sets the links on both sides at once. Neighbours that are not built yet are left out; they make
// the connection when their own build comes here. The chunk's coordinates must be set beforehand.
void LinkNeighbours(TrnTerrain *terrain, TrnChunk *chunk) {
    static const s32 dx[DIRECTIONS] = {-1, 1, 0, 0}, dy[DIRECTIONS] = {0, 0, -1, 1};
    static const u32 opposite[DIRECTIONS] = {DIRECTION_RIGHT, DIRECTION_LEFT, DIRECTION_BOTTOM,
                                             DIRECTION_TOP};
    for (u32 d = 0; d < DIRECTIONS; ++d) {
        // Signed 64-bit sums let the left neighbour of column 0 come out as -1 instead of wrapping
        // round.
        const i64 nx = (i64)chunk->x + dx[d], ny = (i64)chunk->y + dy[d];
        chunk->neighbours[d] = nullptr;
        if (nx < 0 || ny < 0 || nx >= terrain->chunkDims.x || ny >= terrain->chunkDims.y) continue;
        TrnChunk *neighbour = TrnChunkGet(&terrain->grid, {(u32)nx, (u32)ny});
        if (!neighbour || !ChunkIsBuilt(neighbour)) continue;
        chunk->neighbours[d] = neighbour;
        neighbour->neighbours[opposite[d]] = chunk;
    }
}

// ---- the steps
// ----------------------------------------------------------------------------------------------

bool BuildStep(TrnTerrain *terrain, i64 *allowance) {
    TrnTask *task = TrnTaskFirst(&terrain->queue, TASK_BUILD);
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TaskChunk(terrain, task);
    ASSERTMSG(chunk, "chunk");
    const bool high = chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL);
    if (task->phase == 0) {
        if (!Charge(allowance, high ? 1000 : 120)) return false;
        // Position, links and corner heights are set on the first build only; a rebuild keeps
        // them. The coordinates come first because linking and the texture level both read them.
        if (!ChunkIsBuilt(chunk)) {
            TrnChunkSetCoord(chunk, {task->x, task->y}, terrain->rect);
            LinkNeighbours(terrain, chunk);
            TrnGrid<f32> &heights = terrain->mapMgr.heights;
            // Corners lie CHUNK_SIZE samples apart, so adjoining chunks share their edge samples
            // and the height grid needs one sample beyond the last chunk.
            const u32 x = CHUNK_SIZE * chunk->x, y = CHUNK_SIZE * chunk->y;
            chunk->cornerHeights[0] = heights.At(x, y);
            chunk->cornerHeights[1] = heights.At(x + CHUNK_SIZE, y);
            chunk->cornerHeights[2] = heights.At(x, y + CHUNK_SIZE);
            chunk->cornerHeights[3] = heights.At(x + CHUNK_SIZE, y + CHUNK_SIZE);
            const TrnHeightRange &range = terrain->mapMgr.ranges[chunk->y * terrain->chunkDims.x + chunk->x];
            chunk->minZ = range.min, chunk->maxZ = range.max;
            TrnChunkUpdateTexLevel(terrain, chunk);
            chunk->flags |= CHUNK_FLAG_BUILT;
        }
        if (g_trnGeometrySeam.Get()->buildVertices(terrain, chunk)) {
            // Remembers which chunk the scratch state belongs to; TrnReleaseRect resets this to -1
            // when that chunk goes.
            terrain->update.scratchChunk[0] = (s32)chunk->x;
            terrain->update.scratchChunk[1] = (s32)chunk->y;
        }
        // From here the task is under way rather than queued. A new build request may now queue
        // the chunk again, and TrnReleaseRect recognises the half-done task by
        // CHUNK_FLAG_GEOMETRY_READY.
        chunk->flags &= ~CHUNK_FLAG_BUILD_QUEUED;
        chunk->flags |= CHUNK_FLAG_GEOMETRY_READY;
        task->phase = 1;
        return true;
    }
    ASSERTMSG(ChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
    const bool fields = chunk->FlagTest(CHUNK_FLAG_NEEDS_FIELDS);
    // Computing the fields dominates the price: 970 or 1000 with them, 100 or 130 without.
    if (!Charge(allowance, fields ? (high ? 1000 : 970) : (high ? 130 : 100))) return false;
    if (fields) {
        g_trnGeometrySeam.Get()->computeFields(terrain, chunk);
        chunk->flags &= ~CHUNK_FLAG_NEEDS_FIELDS;
    }
    if (HGrGeoset geoset = g_trnGeometrySeam.Get()->makeGeoset(terrain, chunk)) {
        TrnChunkSetPendingGeoset(chunk, geoset);
        // The chunk holds its own duplicate, so the handle returned by makeGeoset is closed here.
        HandleClose(geoset);
    }
    chunk->flags &= ~CHUNK_FLAG_GEOMETRY_READY;
    chunk->flags |= CHUNK_FLAG_RETRIANGULATE;
    TrnChunkMarkInstall(terrain, chunk);
    // The pop frees the task, so it has to be the last use of it.
    TrnTaskPop(&terrain->queue, TASK_BUILD);
    return true;
}

// A missing or unbuilt chunk still costs the 45 and its task is still popped, so it cannot block
// the queue.
bool PredecimateStep(TrnTerrain *terrain, i64 *allowance) {
    TrnTask *task = TrnTaskFirst(&terrain->queue, TASK_PREDECIMATE);
    ASSERTMSG(task, "task");
    if (!Charge(allowance, 45)) return false;
    TrnChunk *chunk = TaskChunk(terrain, task);
    if (chunk && ChunkIsBuilt(chunk)) {
        chunk->flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
        g_trnGeometrySeam.Get()->predecimate(terrain, chunk);
    }
    TrnTaskPop(&terrain->queue, TASK_PREDECIMATE);
    return true;
}

// The flag keeps a chunk from entering the modelling list twice when it is both triangulated and
// sent splits by several neighbours.
void MarkModeling(TrnTerrain *terrain, TrnChunk *chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) return;
    chunk->flags |= CHUNK_FLAG_AWAITING_MODELING;
    terrain->update.modelingList.Add({chunk->x, chunk->y});
}

// One task serves the whole batch of listed chunks: phase 0 triangulates, phase 1 passes splits
// across chunk edges, and phase 2 builds the indices. The lists and cursors live in the update
// state, and a refused charge returns before the cursor moves, so the next call goes on with the
// same entry.
bool DecimateStep(TrnTerrain *terrain, i64 *allowance) {
    TrnTask *task = TrnTaskFirst(&terrain->queue, TASK_DECIMATE);
    ASSERTMSG(task, "task");
    TrnUpdateState &u = terrain->update;
    const TrnGeometryProcs *geometry = g_trnGeometrySeam.Get();
    switch (task->phase) {
    case 0:
        for (; u.triangulationCursor < u.triangulateList.Count(); ++u.triangulationCursor) {
            // Lists hold coordinates, not pointers, and each entry is looked up again because its
            // chunk may have gone since it was listed.
            const TrnCoord coord = u.triangulateList[u.triangulationCursor];
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, coord);
            if (!chunk || !ChunkIsBuilt(chunk)) continue;
            const u32 leaves = geometry->leafCount(chunk);
            // About 1.4 per leaf plus 200: 100 leaves cost (143300 + 204800) >> 10 = 339, and the
            // cap of 1000 is reached at 572 leaves.
            const i64 cost = ((i64)leaves * 1433 + 204800) >> 10;
            if (!Charge(allowance, cost < 1000 ? cost : 1000)) return false;
            geometry->triangulate(terrain, chunk);
            // After a chunk is triangulated afresh, neighbours marked in its incoming mask have to
            // send their splits toward it again.
            for (u32 d = 0; d < DIRECTIONS; ++d) {
                TrnChunk *neighbour = chunk->neighbours[d];
                if (!(chunk->incomingMask & (1u << d)) || !neighbour || !ChunkIsBuilt(neighbour)) continue;
                // Directions are numbered in opposite pairs, 0 with 1 and 2 with 3, so flipping
                // the lowest bit reverses one.
                const u32 back = d ^ 1; // the direction from the neighbour toward this chunk
                // A set bit means that this edge is already on the stitch list.
                if (neighbour->m_splitsToBeSent & (1u << back)) continue;
                neighbour->m_splitsToBeSent |= (u8)(1u << back);
                u.stitchList.Add({neighbour->x, neighbour->y, back});
            }
            MarkModeling(terrain, chunk);
            TrnChunkMarkInstall(terrain, chunk);
        }
        // With nothing to stitch, phase 1 is skipped.
        task->phase = u.stitchList.Count() ? 1 : 2;
        return true;
    case 1: {
        static const s32 dx[DIRECTIONS] = {-1, 1, 0, 0}, dy[DIRECTIONS] = {0, 0, -1, 1};
        for (; u.stitchingCursor < u.stitchList.Count(); ++u.stitchingCursor) {
            // A copy rather than a reference, so it stays valid if the list grows during the calls
            // below.
            const TrnStitch stitch = u.stitchList[u.stitchingCursor];
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, {stitch.x, stitch.y});
            const i64 nx = (i64)stitch.x + dx[stitch.direction], ny = (i64)stitch.y + dy[stitch.direction];
            if (!chunk || !ChunkIsBuilt(chunk) || nx < 0 || ny < 0 || nx >= terrain->chunkDims.x ||
                ny >= terrain->chunkDims.y)
                continue;
            TrnChunk *neighbour = TrnChunkGet(&terrain->grid, {(u32)nx, (u32)ny});
            if (!neighbour || !ChunkIsBuilt(neighbour)) continue;
            if (!Charge(allowance, 5)) return false;
            // The bit is cleared before sending, so the same edge can be listed again later.
            chunk->m_splitsToBeSent &= (u8) ~(1u << stitch.direction);
            geometry->sendSplits(terrain, chunk, neighbour, stitch.direction);
            // The receiving chunk is the one that changes, so it is the one that needs new indices
            // and another install.
            MarkModeling(terrain, neighbour);
            TrnChunkMarkInstall(terrain, neighbour);
        }
        task->phase = 2;
        return true;
    }
    case 2:
        for (; u.modelingCursor < u.modelingList.Count(); ++u.modelingCursor) {
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, u.modelingList[u.modelingCursor]);
            if (!chunk || !ChunkIsBuilt(chunk)) continue;
            // 250 leaves cost 350; from 900 leaves on the cap applies.
            const i64 cost = (i64)geometry->leafCount(chunk) + 100;
            if (!Charge(allowance, cost < 1000 ? cost : 1000)) return false;
            geometry->buildIndices(terrain, chunk);
            // Cleared once the indices are built, so that a later pass can list the chunk again.
            chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
        }
        // Lists and cursors are reset together, and only when the batch is complete. A cursor left
        // above zero would skip the first entries of the next batch.
        u.stitchList.Truncate(0);
        u.triangulateList.Truncate(0);
        u.modelingList.Truncate(0);
        u.modelingCursor = u.stitchingCursor = u.triangulationCursor = 0;
        TrnTaskPop(&terrain->queue, TASK_DECIMATE);
        return true;
    default: FATAL("No valid case for switch variable 'phase'");
    }
    return false;
}

bool LightStep(TrnTerrain *terrain, i64 *allowance) {
    TrnTask *task = TrnTaskFirst(&terrain->queue, TASK_LIGHT);
    ASSERTMSG(task, "task");
    if (!Charge(allowance, 1000)) return false;
    TrnChunk *chunk = TaskChunk(terrain, task);
    if (chunk && ChunkIsBuilt(chunk)) {
        chunk->flags &= ~CHUNK_FLAG_LIGHT_QUEUED;
        chunk->flags |= CHUNK_FLAG_LIGHTING;
        const u32 x = CHUNK_SIZE * chunk->x, y = CHUNK_SIZE * chunk->y;
        // The + 1 takes the rect one sample past CHUNK_SIZE on both axes.
        TrnIntensityRect(terrain, {x, y, x + CHUNK_SIZE + 1, y + CHUNK_SIZE + 1});
        chunk->flags &= ~CHUNK_FLAG_LIGHTING;
    }
    TrnTaskPop(&terrain->queue, TASK_LIGHT);
    return true;
}

// Phase 0 prepares, phases 1 to 4 belong to the texture seam's step, which is handed the task and
// the allowance, and phase 5 finishes and pops. The chunk is allowed to be missing in phase 0
// only; later phases assert it, so a release has to abort a texture under way.
bool TextureStep(TrnTerrain *terrain, i64 *allowance) {
    TrnTask *task = TrnTaskFirst(&terrain->queue, TASK_TEXTURE);
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TaskChunk(terrain, task);
    const TrnTextureProcs *texture = g_trnTextureSeam.Get();
    switch (task->phase) {
    case 0:
        if (chunk && ChunkIsBuilt(chunk)) {
            // Keeps the level this texture was started for, as texLevel may change between steps.
            chunk->texLevelAtStart = chunk->texLevel;
            // Moves the chunk from queued to in progress. A further texture request can then be
            // queued, and TrnReleaseRect knows that it must abort.
            chunk->flags &= ~CHUNK_FLAG_TEXTURE_QUEUED;
            chunk->flags |= CHUNK_FLAG_TEXTURING;
            texture->prepare(terrain, chunk);
            task->phase = 1;
        } else {
            TrnTaskPop(&terrain->queue, TASK_TEXTURE);
        }
        return true;
    case 1:
    case 2:
    case 3:
    case 4: ASSERTMSG(chunk, "chunk"); return texture->step(terrain, chunk, task, allowance);
    case 5:
        ASSERTMSG(chunk, "chunk");
        // A refusal keeps the task in phase 5, so finish is called again on the next step.
        if (!texture->finish(terrain, chunk, allowance)) return false;
        TrnChunkMarkInstall(terrain, chunk);
        chunk->flags &= ~CHUNK_FLAG_TEXTURING;
        TrnTaskPop(&terrain->queue, TASK_TEXTURE);
        return true;
    default: FATAL("No valid case for switch variable 'task->phase'");
    }
    return false;
}

} // namespace

// ---- the chunk grid
// -----------------------------------------------------------------------------------------

void TrnChunkGridInit(TrnChunkGrid *grid, const TrnCoord &gridDims) {
    grid->m_gridDims = gridDims;
    grid->slots.SetCount(gridDims.x * gridDims.y);
    for (u32 i = 0; i < grid->slots.Count(); ++i) grid->slots[i] = nullptr;
    grid->recycle = nullptr;
}

// Null means that the slot has no chunk: it was not created yet or has been released. Coordinates
// outside the grid are an error.
TrnChunk *TrnChunkGet(TrnChunkGrid *grid, const TrnCoord &coord) {
    return grid->slots[Slot(grid, coord)];
}

// Prefers a recycled chunk, which brings its field block along and saves an allocation.
TrnChunk *TrnChunkGetOrCreate(TrnChunkGrid *grid, const TrnCoord &coord) {
    const u32 slot = Slot(grid, coord);
    if (TrnChunk *chunk = grid->slots[slot]) return chunk;
    TrnChunk *chunk = grid->recycle;
    if (chunk) {
        ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_DESTROYED), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
        // The link has to be taken before ResetChunk wipes it.
        grid->recycle = chunk->recycleNext;
    } else {
        // ResetChunk reads m_peakField to decide whether to allocate, so a new chunk must start
        // with null there.
        chunk = NEWZERO(TrnChunk)();
    }
    ResetChunk(chunk);
    grid->slots[slot] = chunk;
    return chunk;
}

// Gives up the chunk's handles, pending indices and seam data but keeps the chunk's memory and
// field block for reuse. Pointers are nulled as they are released, so none can be closed twice.
void TrnChunkDestroy(TrnChunk *chunk) {
    CloseHandle(chunk->geoset);
    CloseHandle(chunk->pendingGeoset);
    CloseHandle(chunk->material);
    CloseHandle(chunk->pendingMaterial);
    CloseHandle(chunk->model);
    CloseHandle(chunk->overlayModel);
    CloseHandle(chunk->texture);
    chunk->geoset = chunk->pendingGeoset = nullptr;
    chunk->material = chunk->pendingMaterial = nullptr;
    chunk->model = chunk->overlayModel = nullptr;
    chunk->texture = nullptr;
    if (chunk->pendingIndices) FREE(chunk->pendingIndices);
    chunk->pendingIndices = nullptr;
    chunk->indexCount = 0;
    g_trnGeometrySeam.Get()->destroyChunk(chunk);
    chunk->flags |= CHUNK_FLAG_DESTROYED;
}

// Neither the task queue, the install list nor the neighbours' links are touched here.
// TrnReleaseRect clears those first; otherwise they would refer to a recycled chunk.
void TrnChunkRelease(TrnChunkGrid *grid, const TrnCoord &coord) {
    const u32 slot = Slot(grid, coord);
    TrnChunk *chunk = grid->slots[slot];
    ASSERTMSG(chunk, "chunk");
    TrnChunkDestroy(chunk);
    chunk->recycleNext = grid->recycle;
    grid->recycle = chunk;
    grid->slots[slot] = nullptr;
}

void TrnChunkSetCoord(TrnChunk *chunk, const TrnCoord &coord, const TrnWorldRect &rect) {
    ASSERTMSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    chunk->x = coord.x, chunk->y = coord.y;
    chunk->worldX0 = (f32)(TRN_CHUNK_WORLD * coord.x) + rect.x0;
    // Rows count downwards from the top of the world rect, while world y grows upwards.
    chunk->worldTop = rect.y1 - (f32)(TRN_CHUNK_WORLD * coord.y);
}

// Takes its own duplicate and replaces a geoset that was still waiting. The old handle is closed
// first, so the caller must pass a handle that it holds itself.
void TrnChunkSetPendingGeoset(TrnChunk *chunk, HGrGeoset geoset) {
    ASSERTMSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseHandle(chunk->pendingGeoset);
    chunk->pendingGeoset = geoset ? (HGrGeoset)HandleDuplicate(geoset) : nullptr;
    // Records the detail this geoset was made for. CHUNK_FLAG_HIGH_DETAIL can change before the
    // install, which therefore compares the recorded flag with the model's.
    if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL))
        chunk->flags |= CHUNK_FLAG_GEOSET_HIGH;
    else
        chunk->flags &= ~CHUNK_FLAG_GEOSET_HIGH;
}

// Follows the same ownership rule as the pending geoset, with a detail flag of its own because the
// two can arrive at different times.
void TrnChunkSetPendingMaterial(TrnChunk *chunk, HGrMaterial material) {
    ASSERTMSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseHandle(chunk->pendingMaterial);
    chunk->pendingMaterial = material ? (HGrMaterial)HandleDuplicate(material) : nullptr;
    if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL))
        chunk->flags |= CHUNK_FLAG_MATERIAL_HIGH;
    else
        chunk->flags &= ~CHUNK_FLAG_MATERIAL_HIGH;
}

void TrnChunkSetTexture(TrnChunk *chunk, HGrTexture texture) {
    ASSERTMSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseHandle(chunk->texture);
    chunk->texture = texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
}

void TrnGridDestroy(TrnChunkGrid *grid) {
    for (u32 i = 0; i < grid->slots.Count(); ++i) {
        if (TrnChunk *chunk = grid->slots[i]) {
            TrnChunkDestroy(chunk);
            DeleteChunk(chunk);
            grid->slots[i] = nullptr;
        }
    }
    // Recycled chunks were already destroyed on release, so only their memory is left to free.
    while (TrnChunk *chunk = grid->recycle) {
        grid->recycle = chunk->recycleNext;
        DeleteChunk(chunk);
    }
    grid->slots.Clear();
}

// ---- the task queue
// -----------------------------------------------------------------------------------------

void TrnTaskQueueInit(TrnTaskQueue *queue) {
    for (u32 kind = 0; kind < TASKS; ++kind) queue->m_queue[kind] = {};
    queue->currentStamp = 0;
    // No kind is active until TrnTaskCurrentStamp selects one.
    queue->m_activeTask = TASK_NONE;
    queue->total = 0;
}

// Empties the queues first, then releases the pools that held their tasks. The last pop finds a
// total of zero and leaves the queue with no active kind and stamp 0.
void TrnTaskQueueDestroy(TrnTaskQueue *queue) {
    for (u32 kind = 0; kind < TASKS; ++kind)
        while (queue->m_queue[kind].head) {
            // Popping a kind that is not active must not advance another.
            queue->m_activeTask = kind;
            TrnTaskPop(queue, kind);
        }
    static const u32 order[TASKS] = {TASK_TEXTURE, TASK_PREDECIMATE, TASK_LIGHT, TASK_DECIMATE, TASK_BUILD};
    for (u32 kind : order) {
        queue->pools[kind].FreeAll(s_taskTags[kind]);
        ASSERTMSG(!queue->m_queue[kind].head, "!m_queue.Head()");
    }
}

// Appends at the tail, so a kind's tasks run in the order they were pushed. The active kind is not
// changed, even if it is TASK_NONE; TrnTaskCurrentStamp makes that choice later.
void TrnTaskPush(TrnTaskQueue *queue, u32 kind, u32 stamp, const TrnCoord &coord) {
    if (kind >= TASKS) FATAL("No valid case for switch variable 'taskType'");
    TrnTask *task = (TrnTask *)queue->pools[kind].Alloc(sizeof(TrnTask), s_taskTags[kind]);
    *task = {stamp, nullptr, coord.x, coord.y, 0, 0};
    TrnTaskFifo &fifo = queue->m_queue[kind];
    if (fifo.tail)
        fifo.tail->next = task;
    else {
        fifo.head = task;
        // headStamp copies the head's stamp and so changes only when the head does.
        fifo.headStamp = stamp;
    }
    fifo.tail = task;
    fifo.count += 1;
    queue->total += 1;
}

void TrnTaskPushDecimate(TrnTaskQueue *queue, u32 stamp) {
    // The coordinates are placeholders: DecimateStep finds its chunks through the update lists.
    TrnTaskPush(queue, TASK_DECIMATE, stamp, {0, 0});
}

namespace {

// previous is null when task is the head. Removing the only task therefore leaves both head and
// tail null.
void Unlink(TrnTaskQueue *queue, u32 kind, TrnTask *previous, TrnTask *task) {
    TrnTaskFifo &fifo = queue->m_queue[kind];
    if (previous)
        previous->next = task->next;
    else
        fifo.head = task->next;
    if (fifo.tail == task) fifo.tail = previous;
    queue->pools[kind].Free(task);
    fifo.count -= 1;
    queue->total -= 1;
    // An empty queue keeps its old headStamp, so readers must test head first.
    if (fifo.head) fifo.headStamp = fifo.head->stamp;
}

} // namespace

// The order of kinds moves on only when the active kind runs out of tasks for the current stamp.
// Popping another kind, as a release may do, leaves the active one in place.
void TrnTaskPop(TrnTaskQueue *queue, u32 kind) {
    TrnTaskFifo &fifo = queue->m_queue[kind];
    if (!fifo.head) return;
    Unlink(queue, kind, nullptr, fifo.head);
    if (kind == queue->m_activeTask && NeedsAdvance(queue, kind)) Advance(queue);
}

// Removes all tasks of the kind at coord, wherever they stand in the queue. The next pointer is
// saved because Unlink frees the task, and previous stays put after a removal.
void TrnTaskRemove(TrnTaskQueue *queue, u32 kind, const TrnCoord &coord) {
    TrnTask *previous = nullptr;
    for (TrnTask *task = queue->m_queue[kind].head; task;) {
        TrnTask *next = task->next;
        if (task->x == coord.x && task->y == coord.y) {
            Unlink(queue, kind, previous, task);
            if (kind == queue->m_activeTask && NeedsAdvance(queue, kind)) Advance(queue);
        } else {
            previous = task;
        }
        task = next;
    }
}

// Must be called before m_activeTask is relied on, since tasks pushed to an idle queue get an
// active kind only here.
u32 TrnTaskCurrentStamp(TrnTaskQueue *queue) {
    if (queue->total && queue->m_activeTask == TASK_NONE) Select(queue);
    return queue->currentStamp;
}

// ---- requests
// ---------------------------------------------------------------------------------------------

void TrnRequestBuild(TrnTerrain *terrain, const TrnRect &rect, u32 flags) {
    CheckRect(&terrain->grid, rect);
    const u32 stamp = terrain->update.generation;
    bool queued = false;
    for (u32 y = rect.y0; y < rect.y1; ++y)
        for (u32 x = rect.x0; x < rect.x1; ++x) {
            TrnChunk *chunk = TrnChunkGetOrCreate(&terrain->grid, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) continue;
            chunk->flags |=
                CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;
            if (flags & TRN_REQUEST_LIGHT) chunk->flags |= CHUNK_FLAG_LIGHT_QUEUED;
            if (flags & TRN_REQUEST_HEIGHTS) chunk->flags |= CHUNK_FLAG_NEEDS_FIELDS;
            TrnTaskPush(&terrain->queue, TASK_BUILD, stamp, {x, y});
            TrnTaskPush(&terrain->queue, TASK_PREDECIMATE, stamp, {x, y});
            TrnTaskPush(&terrain->queue, TASK_TEXTURE, stamp, {x, y});
            if (flags & TRN_REQUEST_LIGHT) TrnTaskPush(&terrain->queue, TASK_LIGHT, stamp, {x, y});
            queued = true;
        }
    // One decimation serves the whole rect, and none is queued if no chunk was added.
    if (queued) TrnTaskPushDecimate(&terrain->queue, stamp);
}

// Works on built chunks only and creates none. A height change rebuilds a chunk in high detail;
// other chunks just get a new texture, unless one is queued already.
void TrnRequestRefresh(TrnTerrain *terrain, const TrnRect &rect, u32 flags) {
    CheckRect(&terrain->grid, rect);
    const u32 stamp = terrain->update.generation;
    bool rebuilt = false;
    for (u32 y = rect.y0; y < rect.y1; ++y)
        for (u32 x = rect.x0; x < rect.x1; ++x) {
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, {x, y});
            if (!chunk || !ChunkIsBuilt(chunk)) continue;
            if (flags & TRN_REQUEST_LIGHT) TrnTaskPush(&terrain->queue, TASK_LIGHT, stamp, {x, y});
            if ((flags & TRN_REQUEST_HEIGHTS) && chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL) &&
                !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
                chunk->flags |=
                    CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;
                TrnTaskPush(&terrain->queue, TASK_BUILD, stamp, {x, y});
                TrnTaskPush(&terrain->queue, TASK_PREDECIMATE, stamp, {x, y});
                TrnTaskPush(&terrain->queue, TASK_TEXTURE, stamp, {x, y});
                rebuilt = true;
            } else if (!chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
                chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
                TrnTaskPush(&terrain->queue, TASK_TEXTURE, stamp, {x, y});
            }
        }
    if (rebuilt) TrnTaskPushDecimate(&terrain->queue, stamp);
}

// Withdraws the work for each chunk in the rect, unhooks it from its neighbours and recycles it.
// That order matters: the flags that say what to withdraw and the neighbour pointers are lost once
// the chunk is reused.
void TrnReleaseRect(TrnTerrain *terrain, const TrnRect &rect) {
    CheckRect(&terrain->grid, rect);
    TrnTaskQueue &queue = terrain->queue;
    if (queue.m_activeTask == TASK_DECIMATE) {
        i64 allowance = BIG_ALLOWANCE;
        // An active decimation is carried on before chunks go, as its lists may name them. The
        // loop ends when another kind becomes active or the allowance runs out.
        while (queue.m_activeTask == TASK_DECIMATE && DecimateStep(terrain, &allowance)) {
        }
    }
    TrnUpdateState &u = terrain->update;
    if (u.scratchChunk[0] >= (s32)rect.x0 && u.scratchChunk[0] < (s32)rect.x1 &&
        u.scratchChunk[1] >= (s32)rect.y0 && u.scratchChunk[1] < (s32)rect.y1)
        u.scratchChunk[0] = u.scratchChunk[1] = -1;
    for (u32 y = rect.y0; y < rect.y1; ++y)
        for (u32 x = rect.x0; x < rect.x1; ++x) {
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, {x, y});
            if (!chunk) continue;
            if (chunk->FlagTest(CHUNK_FLAG_GEOMETRY_READY)) {
                // A build past phase 0 is still the head of its queue, so a plain pop removes the
                // right task. Its queued flag is already clear, so the removal by coordinate below
                // would not look for it.
                TrnTaskPop(&queue, TASK_BUILD);
                chunk->flags &= ~CHUNK_FLAG_GEOMETRY_READY;
            } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
                // The seam drops its partial texture while the chunk still exists; the task, again
                // the head of its queue, goes after that.
                g_trnTextureSeam.Get()->abort(terrain);
                TrnTaskPop(&queue, TASK_TEXTURE);
                chunk->flags &= ~CHUNK_FLAG_TEXTURING;
            }
            // Also catches a second build requested while the first was half done.
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) TrnTaskRemove(&queue, TASK_BUILD, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED))
                TrnTaskRemove(&queue, TASK_PREDECIMATE, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_LIGHT_QUEUED)) TrnTaskRemove(&queue, TASK_LIGHT, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) TrnTaskRemove(&queue, TASK_TEXTURE, {x, y});
            chunk->flags &= ~(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED |
                              CHUNK_FLAG_LIGHT_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED);
            // The flag promises exactly one entry in the install list, hence the assertion. The
            // order of that list is not kept.
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
                TrnCoord *ptr = u.installList.Ptr(), *term = u.installList.Term();
                while (ptr != term && !(ptr->x == x && ptr->y == y)) ++ptr;
                ASSERTMSG(ptr != term, "ptr != term");
                u.installList.DeleteUnordered((u32)(ptr - u.installList.Ptr()));
            }
            static const u32 opposite[DIRECTIONS] = {DIRECTION_RIGHT, DIRECTION_LEFT, DIRECTION_BOTTOM,
                                                     DIRECTION_TOP};
            for (u32 d = 0; d < DIRECTIONS; ++d) {
                TrnChunk *neighbour = chunk->neighbours[d];
                if (!neighbour || !ChunkIsBuilt(neighbour)) continue;
                // The chunk's memory will be reused, so a neighbour must not keep a pointer to it
                // or expect splits from that side.
                neighbour->neighbours[opposite[d]] = nullptr;
                neighbour->incomingMask &= (u8) ~(1u << opposite[d]);
            }
            TrnChunkRelease(&terrain->grid, {x, y});
        }
}

// ---- texture level, steps and install
// ------------------------------------------------------------------------

u32 TrnChunkUpdateTexLevel(TrnTerrain *terrain, TrnChunk *chunk) {
    const f32 x0 = terrain->rect.x0 + (f32)(TRN_CHUNK_WORLD * chunk->x), x1 = x0 + (f32)TRN_CHUNK_WORLD;
    const f32 top = terrain->rect.y1 - (f32)(TRN_CHUNK_WORLD * chunk->y), bottom = top - (f32)TRN_CHUNK_WORLD;
    const f32 ex = terrain->update.eye.x, ey = terrain->update.eye.y;
    // Distance to the chunk's rectangle along each axis, zero between its edges. The larger one
    // counts, so an eye 100 to the left and 40 above is at distance 100 before scaling.
    const f32 dx = ex < x0 ? x0 - ex : ex > x1 ? ex - x1 : 0;
    const f32 dy = ey < bottom ? bottom - ey : ey > top ? ey - top : 0;
    chunk->scaledDistance = (dx > dy ? dx : dy) * TrnLodScale();
    const u32 quality = terrain->tex.quality;
    const f32 threshold = quality < 2 ? 1535.69287109375f : 3071.69287109375f;
    s32 level = 0;
    // An eye over the chunk always gets level 0. Past the threshold each started chunk width adds
    // a level: an excess of 1.5 widths gives 2.
    if (chunk->scaledDistance != 0) {
        const f32 over = chunk->scaledDistance - threshold;
        // Beyond three chunks the level is 3 however far the eye is.
        const u32 steps = over <= 0                       ? 0
                          : over > 3.0f * TRN_CHUNK_WORLD ? 3
                                                          : MathCeilToUnsigned(over / (f32)TRN_CHUNK_WORLD);
        level = steps < 3 ? (s32)steps : 3;
    }
    const bool changed = level != chunk->texLevel;
    chunk->texLevel = level;
    constexpr u32 DETAIL = CHUNK_FLAG_FULL_MESH | CHUNK_FLAG_HIGH_DETAIL | CHUNK_FLAG_ENTERING_HIGH_DETAIL;
    // Below quality 2 high detail is not used, so a new level asks for a texture at most.
    if (quality < 2) {
        if (level == 0) {
            chunk->flags |= CHUNK_FLAG_FULL_MESH;
            chunk->flags &= ~(CHUNK_FLAG_HIGH_DETAIL | CHUNK_FLAG_ENTERING_HIGH_DETAIL);
        } else {
            chunk->flags &= ~DETAIL;
        }
        return changed ? TRN_LEVEL_RETEXTURE : TRN_LEVEL_NOTHING;
    }
    // Read before the flags change, to tell whether the chunk crosses between full and reduced
    // mesh. Crossing needs new geometry; moving among levels 1 to 3 needs only a texture.
    const bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_MESH);
    if (level == 0) {
        // Set on the change into high detail only; TrnChunkInstall clears it.
        if (!chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) chunk->flags |= CHUNK_FLAG_ENTERING_HIGH_DETAIL;
        chunk->flags |= CHUNK_FLAG_HIGH_DETAIL | CHUNK_FLAG_FULL_MESH;
        return wasFull ? TRN_LEVEL_NOTHING : TRN_LEVEL_REBUILD;
    }
    chunk->flags &= ~DETAIL;
    return wasFull ? TRN_LEVEL_REBUILD : changed ? TRN_LEVEL_RETEXTURE : TRN_LEVEL_NOTHING;
}

// True means progress, which may be a phase and not a finished task, so callers can go on calling.
// False means that the allowance was too small or there was nothing to run.
bool TrnTaskStep(TrnTerrain *terrain, u32 kind, i64 *allowance) {
    switch (kind) {
    case TASK_BUILD: return BuildStep(terrain, allowance);
    case TASK_PREDECIMATE: return PredecimateStep(terrain, allowance);
    case TASK_DECIMATE: return DecimateStep(terrain, allowance);
    case TASK_LIGHT: return LightStep(terrain, allowance);
    case TASK_TEXTURE: return TextureStep(terrain, allowance);
    case TASK_NONE: return false;
    default: FATAL("No valid case for switch variable 'taskType'");
    }
    return false;
}

// The flag prevents duplicate entries, so steps may call this as often as they like before the
// next install.
void TrnChunkMarkInstall(TrnTerrain *terrain, TrnChunk *chunk) {
    if (!ChunkIsBuilt(chunk) || chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) return;
    chunk->flags |= CHUNK_FLAG_AWAITING_INSTALL;
    terrain->update.installList.Add({chunk->x, chunk->y});
}

// Moves pending parts into the model. A part made for the model's own detail is swapped in place.
// Otherwise a new model is needed, and that waits until geoset and material are both pending at
// the same detail, so a high geoset that arrives alone stays pending and the old model remains.
void TrnChunkInstall(TrnTerrain *terrain, TrnChunk *chunk) {
    bool newModel = false;
    // Taken once at the start, so both parts are compared with the model as it was before this
    // install.
    const bool modelHigh = chunk->FlagTest(CHUNK_FLAG_MODEL_HIGH);
    if (chunk->pendingGeoset) {
        CloseHandle(chunk->overlayModel);
        chunk->overlayModel = nullptr;
        if (chunk->model && chunk->FlagTest(CHUNK_FLAG_GEOSET_HIGH) == modelHigh) {
            GrModelSetSubmodelGeometry(chunk->model, 0, chunk->pendingGeoset);
            CloseHandle(chunk->geoset);
            // Ownership of the handle passes from pending to current, so no duplicate is made.
            chunk->geoset = chunk->pendingGeoset;
            chunk->pendingGeoset = nullptr;
        } else {
            newModel = true;
        }
    }
    if (chunk->pendingMaterial) {
        if (chunk->model && chunk->FlagTest(CHUNK_FLAG_MATERIAL_HIGH) == modelHigh) {
            GrModelSetSubmodelMaterial(chunk->model, 0, chunk->pendingMaterial);
            CloseHandle(chunk->material);
            chunk->material = chunk->pendingMaterial;
            chunk->pendingMaterial = nullptr;
        } else {
            newModel = true;
        }
    }
    if (newModel && chunk->pendingGeoset && chunk->pendingMaterial &&
        chunk->FlagTest(CHUNK_FLAG_GEOSET_HIGH) == chunk->FlagTest(CHUNK_FLAG_MATERIAL_HIGH)) {
        CloseHandle(chunk->geoset);
        CloseHandle(chunk->material);
        CloseHandle(chunk->model);
        chunk->geoset = chunk->pendingGeoset;
        chunk->material = chunk->pendingMaterial;
        chunk->pendingGeoset = nullptr;
        chunk->pendingMaterial = nullptr;
        const void *geometry = chunk->geoset;
        chunk->model = GrModelCreate(1, &geometry, &chunk->material, nullptr, nullptr);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(chunk->model, 0); // the model's one world transform
        GrModelSetLayer(chunk->model, 5);
        if (chunk->FlagTest(CHUNK_FLAG_GEOSET_HIGH))
            chunk->flags |= CHUNK_FLAG_MODEL_HIGH;
        else
            chunk->flags &= ~CHUNK_FLAG_MODEL_HIGH;
    }
    // Comes after the geoset swap so that the indices reach the geoset now in use. They are
    // installed only for reduced detail; in either branch the buffer is freed.
    if (chunk->pendingIndices) {
        if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL) || chunk->FlagTest(CHUNK_FLAG_MODEL_HIGH) ||
            !chunk->geoset) {
            FREE(chunk->pendingIndices);
        } else {
            GrGeosetReplaceIndices(chunk->geoset, chunk->indexCount, chunk->pendingIndices, chunk->indexRange,
                                   0);
            FREE(chunk->pendingIndices);
            chunk->triangleCount = chunk->indexCount / 3;
        }
        chunk->pendingIndices = nullptr;
    }
    // Lets TrnChunkMarkInstall list the chunk again, even if parts are still waiting. The install
    // list itself is not changed here, so the caller has to drop the entry.
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_ENTERING_HIGH_DETAIL);
    if (chunk->model) g_trnTextureSeam.Get()->installModel(terrain, chunk, chunk->model);
    if (chunk->model && terrain->tex.mode == 1) {
        // Gives the chunk its share of a texture that spans the whole map. With 4 chunks across,
        // sx is 0.25 and chunk 2 is shifted by 0.5 - 0.25 / 64 = 0.49609375.
        const f32 sx = 1.0f / (f32)terrain->chunkDims.x, sy = 1.0f / (f32)terrain->chunkDims.y;
        // Starts from identity so that the previous chunk's offset and scale do not carry over.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE,
                             {sx * (f32)chunk->x - sx / 64, sy * (f32)chunk->y - sy / 64, 0});
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {sx, sy, 0});
        GrModelSetTextureTransform(chunk->model, 0);
    }
}
