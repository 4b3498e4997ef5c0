#include "base/core/assert.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>

namespace {

// Heights along one axis: the nearest whole number of spacings, 64 for none, else rounded up to whole chunks.
bool AdjustAxis(f32 extent, u32 *dims) {
    if (!(extent >= 0)) return false;
    const f64 n = std::floor((f64)extent / XY_DIST + 0.5);
    if (n > TRN_MAX_DIMS) return false;
    u32 points = (u32)n;
    points = points ? (points + CHUNK_SIZE - 1) / CHUNK_SIZE * CHUNK_SIZE : 64;
    if (points > TRN_MAX_DIMS) return false;
    *dims = points;
    return true;
}

} // namespace

bool TrnCreateAdjustRect(const TrnWorldRect &mapRect, TrnDims *dims, TrnWorldRect *rect) {
    // "mapRect.x1 - mapRect.x0 >= 0", "adjDims->x <= 4096" and their y twins: the rectangle comes from the
    // map file, so a failure rather than an assertion.
    if (!AdjustAxis(mapRect.x1 - mapRect.x0, &dims->x) || !AdjustAxis(mapRect.y1 - mapRect.y0, &dims->y))
        return false;
    *rect = {mapRect.x0, mapRect.y1 - (f32)(dims->y * XY_DIST), mapRect.x0 + (f32)(dims->x * XY_DIST),
             mapRect.y1};
    return true;
}

TrnTerrain *TrnCreateDefault(const TrnWorldRect &mapRect, u32 mapFlags) {
    TrnDims dims;
    TrnWorldRect rect;
    if (!TrnCreateAdjustRect(mapRect, &dims, &rect)) return nullptr;
    TrnTerrain *terrain = TrnTerrainCreate(dims, rect, mapFlags);
    TrnMapMgr &mgr = terrain->mapMgr;
    for (u32 y = 0; y <= dims.y; ++y)
        for (u32 x = 0; x <= dims.x; ++x) mgr.heights.At(x, y) = -100.0f;
    TrnHeightRangeUpdateAll(&mgr);
    const u8 type = 0;
    const u32 flags = 0;
    TrnTileSetTypes(&mgr, 1, &type);
    TrnTileSetFlags(&mgr, 1, &flags);
    // min(1, sin(40 degrees) x 0.7 + 0.55) with the texturing defaults: full light.
    const TrnTexState &tex = terrain->tex;
    const f32 light = std::sin(tex.elevation) * tex.diffuse + tex.ambient;
    const u8 intensity = (u8)MathRoundToUnsigned((light < 1 ? light : 1) * 255);
    for (u32 y = 0; y <= dims.y; ++y)
        for (u32 x = 0; x <= dims.x; ++x) mgr.intensity.At(x, y) = intensity;
    TrnShadowStoreSetDefault(&mgr.shadows);
    TrnTexSetShadowColor565(terrain, 0);
    TrnTexSetTileTextures(terrain, 0, nullptr);
    return terrain;
}
