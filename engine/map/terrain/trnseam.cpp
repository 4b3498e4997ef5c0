/*
 * Supplies the procedures that the terrain's geometry, texture and visibility tables hold until an
 * implementation registers. The geometry and visibility defaults leave chunks unchanged and report
 * no vertices, no leaves and everything seen. The texture steps still charge the caller's
 * allowance and advance the task's phase, so scheduling runs without images.
 */
#include "engine/map/terrain/trnseam.h"

#include "engine/map/terrain/trnterrain.h"

namespace {

bool NoVertices(TrnTerrain *, TrnChunk *) {
    return false;
}
void NoFields(TrnTerrain *, TrnChunk *) {}
HGrGeoset NoGeoset(TrnTerrain *, TrnChunk *) {
    return nullptr;
}
u32 NoLeaves(const TrnChunk *) {
    return 0;
}
void NoSplits(TrnTerrain *, TrnChunk *, TrnChunk *, u32) {}
void NoDestroy(TrnChunk *) {}

void NoPrepare(TrnTerrain *, const TrnChunk *) {}

// The cost of one blend step at texture level L: min(1000, blocks a cell row x factor x rows a step >> 10).
i64 BlendCost(u32 level) {
    // All four levels reach the cap: the products come to 1400, 1496, 1966 and 1147, so each
    // returns 1000. The level must be 0 to 3.
    static const u32 blocks[4] = {2048, 512, 128, 32}, rows[4] = {1, 4, 16, 32},
                     factor[4] = {700, 748, 983, 1147};
    const u32 cost = (blocks[level] * factor[level] * rows[level]) >> 10;
    return cost < 1000 ? cost : 1000;
}

// Takes the whole cost or nothing. A refusal leaves the allowance as it was; a cost equal to the
// allowance is accepted and leaves 0.
bool Charge(i64 *allowance, i64 cost) {
    if (*allowance < cost) return false;
    *allowance -= cost;
    return true;
}

// Phases 1 to 4 without their images: each charges its cost and moves to the next phase.
bool EmptyStep(TrnTerrain *, TrnChunk *chunk, TrnTask *task, i64 *allowance) {
    // A level outside 0 to 3 counts as 3, which keeps BlendCost's table index in range.
    const u32 level =
        chunk->texLevelAtStart >= 0 && chunk->texLevelAtStart < 4 ? (u32)chunk->texLevelAtStart : 3;
    // A refused charge returns before the phase changes, so a later call retries the same phase.
    // Phases 0 and 5 are handled by prepare and finish and are fatal here.
    switch (task->phase) {
    case 1:
        if (!Charge(allowance, 300)) return false;
        task->phase = 2;
        break;
    case 2:
        if (!Charge(allowance, 1000)) return false;
        task->phase = 3;
        break;
    case 3:
        if (!Charge(allowance, BlendCost(level))) return false;
        task->phase = 4;
        break;
    case 4:
        if (!Charge(allowance, 265)) return false;
        task->phase = 5;
        break;
    default: FATAL("No valid case for switch variable 'task->phase'");
    }
    task->progress = 0;
    return true;
}

bool EmptyFinish(TrnTerrain *, TrnChunk *chunk, i64 *allowance) {
    static const i64 costs[4] = {1000, 900, 90, 50};
    const u32 level = chunk->texLevel >= 0 && chunk->texLevel < 4 ? (u32)chunk->texLevel : 3;
    return Charge(allowance, costs[level]);
}

void NoAbort(TrnTerrain *) {}
void NoTileTextures(TrnTerrain *, u32, const wchar *const *) {}
void NoShineTexture(TrnTerrain *, const wchar *) {}
void NoCellLayers(TrnTerrain *, const TrnChunk *, u32, u32, f32 uv[4][3][2]) {
    for (u32 v = 0; v < 4; ++v)
        for (u32 k = 0; k < 3; ++k) uv[v][k][0] = uv[v][k][1] = 0;
}
bool NoLightMap(TrnTerrain *, u32, u32, HGrTexture *, s32 *) {
    return false;
}
void NoInstallModel(TrnTerrain *, const TrnChunk *, HGrModel) {}

void AllSeen(u32, u32 rows[25]) {
    for (u32 i = 0; i < 25; ++i) rows[i] = ~0u;
}

} // namespace

// Entries follow the struct's field order, and NoFields serves four slots of the same signature.
// constinit guarantees static initialisation, so dynamic initialisers elsewhere can already use
// the tables.
constinit TSeam<TrnGeometryProcs> g_trnGeometrySeam{TrnGeometryProcs{
    NoVertices, NoFields, NoGeoset, NoFields, NoLeaves, NoFields, NoSplits, NoFields, NoDestroy}};
constinit TSeam<TrnTextureProcs> g_trnTextureSeam{TrnTextureProcs{
    NoPrepare, EmptyStep, EmptyFinish, NoAbort, NoTileTextures, NoShineTexture, NoCellLayers, NoLightMap,
    NoInstallModel}};
constinit TSeam<TrnVisProcs> g_trnVisSeam{TrnVisProcs{AllSeen}};
