#include "engine/map/mapparams.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/services/msbytes.h"

#include <cmath>
#include <cstring>

namespace {

// The bloat state's parameters are read under this name instead of the map's own, so their GUID is not the
// map's; the bloat handlers that read it use the rectangle and the revision.
constexpr const wchar *BLOAT_STATE_NAME = u"Loom";

// Chunks of a side of length extent; 0 when the extent is not a whole multiple of the chunk size between one
// chunk and the largest map.
u32 ChunksOf(f32 extent) {
    if (!(extent >= (f32)CHUNK_DIMS && extent <= (f32)(CHUNK_DIMS * MAP_MAX_CHUNKS_XY))) return 0;
    const f32 chunks = extent / (f32)CHUNK_DIMS;
    return chunks == std::floor(chunks) ? (u32)chunks : 0;
}

bool RectangleValid(const MapParams &p) {
    if (!std::isfinite(p.minX) || !std::isfinite(p.minY) || !std::isfinite(p.maxX) || !std::isfinite(p.maxY))
        return false;
    if (!(p.minX < p.maxX && p.minY < p.maxY)) return false;
    return ChunksOf(p.maxX - p.minX) && ChunksOf(p.maxY - p.minY);
}

} // namespace

u32 MapParamsFileKey(const wchar *fileName) {
    ASSERTMSG(fileName[0], "filename[0]");
    return (StrHashI(fileName + 1) * 2) ^ StrHashI(fileName);
}

bool MapParamsRead(const wchar *fileName, u32 bytes, const void *data, MapParams *params) {
    const u8 *p = (const u8 *)data;
    if (bytes < MAP_PARAMS_BYTES || MsReadU32(p) != MAP_PARAMS_MAGIC || p[4] != MAP_PARAMS_VERSION)
        return false;
    MapParams read;
    read.minX = MsReadF32(p + 5);
    read.minY = MsReadF32(p + 9);
    read.maxX = MsReadF32(p + 13);
    read.maxY = MsReadF32(p + 17);
    read.flags = MsReadU32(p + 21);
    if (!RectangleValid(read)) return false;
    if (MapParamsRevision(read) == 0) read.flags |= 1u << MAP_PARAMS_REVISION_SHIFT;
    if (MapParamsRevision(read) >= 3) read.flags |= MAP_PARAMS_FLAG_REVISION_3;
    const u32 key = MapParamsFileKey(fileName);
    for (u32 i = 0; i < 4; ++i) read.guid[i] = MsReadU32(p + 25 + 4 * i) ^ key;
    *params = read;
    return true;
}

void MapParamsDefault(const f32 dims[2], MapParams *params) {
    const u32 cx = (u32)std::lround(dims[0] / (f32)CHUNK_DIMS);
    const u32 cy = (u32)std::lround(dims[1] / (f32)CHUNK_DIMS);
    ASSERTMSG((f32)(cx * CHUNK_DIMS) == dims[0], "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERTMSG((f32)(cy * CHUNK_DIMS) == dims[1], "chunkDims.y * CHUNK_DIMS == dims.y");
    *params = MapParams{};
    params->minX = -(f32)(cx / 2 * CHUNK_DIMS);
    params->minY = -(f32)(cy / 2 * CHUNK_DIMS);
    params->maxX = (f32)((cx - cx / 2) * CHUNK_DIMS);
    params->maxY = (f32)((cy - cy / 2) * CHUNK_DIMS);
    params->flags = 3u << MAP_PARAMS_REVISION_SHIFT | MAP_PARAMS_FLAG_REVISION_3;
}

void MapParamsCreate(const f32 dims[2], u32, u32, MsProgress *, MapData *map) {
    MapParamsDefault(dims, &map->params);
    g_mapExternSeam.Get()->modelSetMaterialMode(1);
}

bool MapParamsLoad(u32, const wchar *fileName, u32, void *, u32 dataBytes, const void *data, const wchar *,
                   MsProgress *, MapData *map) {
    if (!MapParamsRead(fileName, dataBytes, data, &map->params)) return false;
    // A file without a revision is of the first one, made before the alternative materials.
    if (MsReadU32((const u8 *)data + 21) >> MAP_PARAMS_REVISION_SHIFT == 0)
        g_mapExternSeam.Get()->modelSetMaterialMode(0);
    return true;
}

bool MapParamsBloat(u32 stage, u32, u32 srcBytes, const void *srcData, const wchar *, MapBloatState *state,
                    MsProgress *, TArray<u8> *dst) {
    if (stage != MAP_STAGE_BLOAT) return true;
    MsAppendBytes(dst, srcData, srcBytes);
    if (!MapParamsRead(BLOAT_STATE_NAME, srcBytes, srcData, &state->params)) state->params = MapParams{};
    return true;
}
