#include "game/const/constworldmap.h"

#include "base/core/assert.h"
#include "game/const/constworld.h"

#include "constgen/constworldmap.inc"

static_assert(arrsize(s_worldMapFiles) == WORLD_MAP_TILED_WORLDS);

// Each layer's checks name the layer, so each accessor spells them out.
u32 ConstWorldMapGetChunkFile(u32 world, ConstWorldMapTile chunk) {
    ASSERT(world < WORLDS);
    if (world >= WORLD_MAP_TILED_WORLDS) return 0;
    const ConstWorldData &worldData = *ConstWorldGet(world);
    const ConstWorldMapFiles &files = s_worldMapFiles[world].chunk;
    ASSERT(chunk.x < worldData.chunkCX);
    ASSERT(chunk.y < worldData.chunkCY);
    u32 offset = chunk.y * worldData.chunkCX + chunk.x;
    ASSERT(offset < files.count);
    return files.files[offset];
}

u32 ConstWorldMapGetParchmentFile(u32 world, ConstWorldMapTile parchment) {
    ASSERT(world < WORLDS);
    if (world >= WORLD_MAP_TILED_WORLDS) return 0;
    const ConstWorldData &worldData = *ConstWorldGet(world);
    const ConstWorldMapFiles &files = s_worldMapFiles[world].parchment;
    ASSERT(parchment.x < worldData.parchmentCX);
    ASSERT(parchment.y < worldData.parchmentCY);
    u32 offset = parchment.y * worldData.parchmentCX + parchment.x;
    ASSERT(offset < files.count);
    return files.files[offset];
}

u32 ConstWorldMapGetSatelliteFile(u32 world, ConstWorldMapTile satellite) {
    ASSERT(world < WORLDS);
    if (world >= WORLD_MAP_TILED_WORLDS) return 0;
    const ConstWorldData &worldData = *ConstWorldGet(world);
    const ConstWorldMapFiles &files = s_worldMapFiles[world].satellite;
    ASSERT(satellite.x < worldData.satelliteCX);
    ASSERT(satellite.y < worldData.satelliteCY);
    u32 offset = satellite.y * worldData.satelliteCX + satellite.x;
    ASSERT(offset < files.count);
    return files.files[offset];
}
