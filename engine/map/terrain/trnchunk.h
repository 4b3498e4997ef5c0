// Terrain chunks and their task queue. At run time the ground near the eye exists as chunks, 32 x 32-cell
// squares of the height field, each with its geometry, level of detail, texture and model. Chunks are
// created, rebuilt, re-textured, re-lit and released by tasks of five kinds, run a slice at a time by the
// terrain's work loop within a per-frame allowance. The tasks of one stamp run kind by kind (Build,
// Predecimate, Decimate, Light, Texture), each kind first in first out; then the oldest remaining stamp.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/pool.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/map/terrain/trnchain.h"
#include "engine/map/terrain/trnmap.h"

struct TrnTerrain;
struct TrnChunkLod;

constexpr u32 CHUNK_FLAG_ENTERING_HIGH_DETAIL = 0x1;
constexpr u32 CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2;
constexpr u32 CHUNK_FLAG_AWAITING_MODELING = 0x4;
constexpr u32 CHUNK_FLAG_AWAITING_INSTALL = 0x8;
constexpr u32 CHUNK_FLAG_BUILT = 0x10;
constexpr u32 CHUNK_FLAG_GEOMETRY_READY = 0x20;
constexpr u32 CHUNK_FLAG_LIGHTING = 0x40;
constexpr u32 CHUNK_FLAG_TEXTURING = 0x80;
constexpr u32 CHUNK_FLAG_DESTROYED = 0x100;
constexpr u32 CHUNK_FLAG_NEEDS_FIELDS = 0x200;
constexpr u32 CHUNK_FLAG_MODEL_HIGH = 0x400;
constexpr u32 CHUNK_FLAG_UNTRIANGULATED = 0x800;
constexpr u32 CHUNK_FLAG_RETRIANGULATE = 0x1000;
constexpr u32 CHUNK_FLAG_HIGH_DETAIL = 0x2000;
constexpr u32 CHUNK_FLAG_FULL_MESH = 0x4000;
constexpr u32 CHUNK_FLAG_GEOSET_HIGH = 0x8000;
constexpr u32 CHUNK_FLAG_MATERIAL_HIGH = 0x10000;
constexpr u32 CHUNK_FLAG_BUILD_QUEUED = 0x20000;
constexpr u32 CHUNK_FLAG_LIGHT_QUEUED = 0x40000;
constexpr u32 CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000;
constexpr u32 CHUNK_FLAG_TEXTURE_QUEUED = 0x100000;

// Neighbour directions.
constexpr u32 DIRECTION_LEFT = 0, DIRECTION_RIGHT = 1, DIRECTION_TOP = 2, DIRECTION_BOTTOM = 3;
constexpr u32 DIRECTIONS = 4;

struct TrnCoord {
    u32 x, y;
};

struct TrnChunk {
    u32 x, y;
    f32 worldX0, worldTop; // the top-left corner in world units
    TrnChunk *neighbours[DIRECTIONS];
    f32 scaledDistance;
    f32 cornerHeights[4]; // (0,0), (32,0), (0,32), (32,32)
    u8 *m_errorField;     // 341 bytes, one per box; follows the peak field in its block
    u32 indexCount, indexRange;
    u16 *pendingIndices;
    u16 *m_peakField; // 341 entries; one 1023-byte block holds both fields
    f32 maxZ, minZ;
    u32 flags;
    s32 texLevel, texLevelAtStart;
    u32 triangleCount;
    u8 incomingMask;     // bit d: the neighbour in direction d has splits to send here
    u8 m_splitsToBeSent; // bit d: a stitch request toward direction d is queued
    HGrGeoset geoset, pendingGeoset;
    HGrMaterial material, pendingMaterial;
    HGrModel model;
    HGrTexture texture;
    HGrModel overlayModel;
    TrnChunk *recycleNext;
    TrnChunkLod *lod; // the level-of-detail state, once the chunk has vertices

    bool FlagTest(u32 flag) const { return (flags & flag) != 0; }
};
inline bool ChunkIsBuilt(const TrnChunk *chunk) {
    return chunk->FlagTest(CHUNK_FLAG_BUILT);
}

constexpr u32 TRN_CHUNK_FIELD_BOXES = 341;

struct TrnChunkGrid {
    TrnCoord m_gridDims;
    TArray<TrnChunk *> slots{64};
    TrnChunk *recycle; // destroyed chunks waiting for reuse
    TrnChainBuffer m_chunkBuffer; // the blocks of every box map's leaf chain
};

// Task kinds, in the order they run within one stamp.
constexpr u32 TASK_BUILD = 0;
constexpr u32 TASK_PREDECIMATE = 1;
constexpr u32 TASK_DECIMATE = 2;
constexpr u32 TASK_LIGHT = 3;
constexpr u32 TASK_TEXTURE = 4;
constexpr u32 TASKS = 5;
constexpr u32 TASK_NONE = 5;

struct TrnTask {
    u32 stamp;
    TrnTask *next;
    u32 x, y;     // not used by Decimate
    u32 phase;    // Build, Decimate, Texture
    u32 progress; // Texture: low 16 bits the next cell row, high 16 bits the level offset
};

struct TrnTaskFifo {
    TrnTask *head, *tail;
    u32 count;
    u32 headStamp;
};

struct TrnTaskQueue {
    TrnTaskFifo m_queue[TASKS];
    CPool pools[TASKS];
    u32 currentStamp;
    u32 m_activeTask;
    u32 total;
};

void TrnChunkGridInit(TrnChunkGrid *grid, const TrnCoord &gridDims);
TrnChunk *TrnChunkGet(TrnChunkGrid *grid, const TrnCoord &coord);
TrnChunk *TrnChunkGetOrCreate(TrnChunkGrid *grid, const TrnCoord &coord);
void TrnChunkDestroy(TrnChunk *chunk);
void TrnChunkRelease(TrnChunkGrid *grid, const TrnCoord &coord);
void TrnChunkSetCoord(TrnChunk *chunk, const TrnCoord &coord, const TrnWorldRect &rect);
void TrnChunkSetPendingGeoset(TrnChunk *chunk, HGrGeoset geoset);
void TrnChunkSetPendingMaterial(TrnChunk *chunk, HGrMaterial material);
void TrnChunkSetTexture(TrnChunk *chunk, HGrTexture texture);
void TrnGridDestroy(TrnChunkGrid *grid);

void TrnTaskQueueInit(TrnTaskQueue *queue);
void TrnTaskQueueDestroy(TrnTaskQueue *queue);
void TrnTaskPush(TrnTaskQueue *queue, u32 kind, u32 stamp, const TrnCoord &coord);
void TrnTaskPushDecimate(TrnTaskQueue *queue, u32 stamp);
void TrnTaskPop(TrnTaskQueue *queue, u32 kind);
void TrnTaskRemove(TrnTaskQueue *queue, u32 kind, const TrnCoord &coord);
u32 TrnTaskCurrentStamp(TrnTaskQueue *queue);
inline TrnTask *TrnTaskFirst(TrnTaskQueue *queue, u32 kind) {
    return queue->m_queue[kind].head;
}

// Requests on a chunk rectangle with the terrain's current generation as stamp. Flags: bit 0 the heights
// changed, bit 1 the light changed.
constexpr u32 TRN_REQUEST_HEIGHTS = 1;
constexpr u32 TRN_REQUEST_LIGHT = 2;
void TrnRequestBuild(TrnTerrain *terrain, const TrnRect &rect, u32 flags);
void TrnRequestRefresh(TrnTerrain *terrain, const TrnRect &rect, u32 flags);
void TrnReleaseRect(TrnTerrain *terrain, const TrnRect &rect);

// The texture level of a chunk from the eye; 0 nothing to do, 1 rebuild the geometry, 2 make a new texture.
constexpr u32 TRN_LEVEL_NOTHING = 0;
constexpr u32 TRN_LEVEL_REBUILD = 1;
constexpr u32 TRN_LEVEL_RETEXTURE = 2;
u32 TrnChunkUpdateTexLevel(TrnTerrain *terrain, TrnChunk *chunk);

// One step of the active kind against the allowance; false when the step could not be afforded.
bool TrnTaskStep(TrnTerrain *terrain, u32 kind, i64 *allowance);
// Hands a built chunk's pending geoset, material and indices to its model.
void TrnChunkInstall(TrnTerrain *terrain, TrnChunk *chunk);
// Marks a built chunk awaiting install and appends it to the install list, once.
void TrnChunkMarkInstall(TrnTerrain *terrain, TrnChunk *chunk);
