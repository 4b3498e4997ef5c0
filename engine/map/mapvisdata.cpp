// The VisData chunk: extra cell heights per chunk that raise the visibility map's occluders. The whole block
// is validated at load: the offset table, every offset and every stream must lie inside it and each stream
// must cover exactly 256 cells; anything else leaves the map without VisData.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapvis.h"

#include <cmath>
#include <cstring>
#include <limits>

struct VisData {
    u32 chunkColumns, chunkRows;
    f32 margin;
    u32 blockBytes;
    u8 *block;
};

namespace {

constexpr u32 VISDATA_MAGIC = 'V' | 'I' << 8 | 'S' << 16 | 'D' << 24;
constexpr u32 NO_CHUNK = 0xFFFFFFFF;

u32 ReadU32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
f32 ReadF32(const u8 *p) {
    f32 v;
    memcpy(&v, p, 4);
    return v;
}

// Decodes a chunk's stream starting at offset into heights (NaN for no height); false when it runs past the
// block or does not cover exactly 256 cells.
bool DecodeStream(const u8 *block, u32 bytes, u32 offset, f32 heights[256]) {
    if (offset > bytes || bytes - offset < 8) return false;
    const f32 base = ReadF32(block + offset), scale = ReadF32(block + offset + 4);
    u32 at = offset + 8, cells = 0;
    s32 previous = -1;
    while (cells < 256) {
        if (at >= bytes) return false;
        const u8 d = block[at++];
        const f32 h = d ? (f32)d * scale + base : std::numeric_limits<f32>::quiet_NaN();
        heights[cells++] = h;
        if (d == previous) {
            if (at >= bytes) return false;
            const u32 repeat = block[at++];
            if (repeat > 256 - cells) return false;
            for (u32 k = 0; k < repeat; ++k) heights[cells++] = h;
            previous = -1; // the comparison restarts
        } else {
            previous = d;
        }
    }
    return true;
}

bool LoadHandler(u32, const wchar *, u32, void *, u32 dataBytes, const void *data, const wchar *,
                 MsProgress *, MapData *map) {
    if (map->visData) VisDataFree(map->visData);
    map->visData = nullptr;
    if (!data) return true;
    const MapRect rect = {map->params.minX, map->params.minY, map->params.maxX, map->params.maxY};
    map->visData = VisDataLoad(rect, dataBytes, data);
    if (map->visData) MapVisSetHeightMargin(map->visData->margin);
    MapVisSetData(map->visData);
    return true;
}

void DestroyHandler(u32, MapData *map) {
    if (map->visData) {
        MapVisSetData(nullptr);
        VisDataFree(map->visData);
    }
    map->visData = nullptr;
}

void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->visData = nullptr;
}

// The Bloated payload is the Stripped one: nothing written, the driver copies it.
bool BloatHandler(u32, u32, u32, const void *, const wchar *, MapBloatState *, MsProgress *, TArray<u8> *) {
    return true;
}

} // namespace

const MapComponentHandlers g_visDataHandlers{CreateHandler, DestroyHandler, LoadHandler,
                                             nullptr,       BloatHandler,   nullptr};

VisData *VisDataLoad(const MapRect &mapRect, u32 bytes, const void *data) {
    const u8 *p = (const u8 *)data;
    if (bytes < 16 || ReadU32(p) != VISDATA_MAGIC || ReadU32(p + 4) != 0) return nullptr;
    const f32 margin = ReadF32(p + 8);
    const u32 blockBytes = ReadU32(p + 12);
    if (blockBytes > bytes - 16 || !std::isfinite(margin)) return nullptr;
    const f32 width = mapRect.maxX - mapRect.minX, height = mapRect.maxY - mapRect.minY;
    if (!(width >= 0) || !(height >= 0) || width > 1e7f || height > 1e7f) return nullptr;
    const u32 columns = (u32)std::ceil(width / 3072.0f), rows = (u32)std::ceil(height / 3072.0f);
    const u64 tableBytes = (u64)columns * rows * 4;
    if (tableBytes > blockBytes) return nullptr;
    const u8 *block = p + 16;
    f32 scratch[256];
    for (u32 i = 0; i < columns * rows; ++i) {
        const u32 offset = ReadU32(block + 4 * i);
        if (offset == NO_CHUNK) continue;
        if (!DecodeStream(block, blockBytes, offset, scratch)) return nullptr;
    }
    VisData *record = NEW(VisData)();
    record->chunkColumns = columns;
    record->chunkRows = rows;
    record->margin = margin;
    record->blockBytes = blockBytes;
    record->block = (u8 *)ALLOC(blockBytes ? blockBytes : 1);
    memcpy(record->block, block, blockBytes);
    return record;
}

void VisDataFree(VisData *data) {
    if (!data) return;
    FREE(data->block);
    delete data;
}

bool VisDataGetChunk(const VisData *data, u32 chunkX, u32 chunkY, f32 heights[256]) {
    if (!data || chunkX >= data->chunkColumns || chunkY >= data->chunkRows) return false;
    const u32 offset = ReadU32(data->block + 4 * (chunkX + data->chunkColumns * chunkY));
    if (offset == NO_CHUNK) return false;
    return DecodeStream(data->block, data->blockBytes, offset, heights);
}

f32 VisDataMargin(const VisData *data) {
    return data->margin;
}
