/*
 * Finds the archive file of a map tile. The three public functions differ only in the Layer they
 * pass; TileFile does the work for all of them, taking the grid's size from the world's row and
 * the file list from the generated table.
 */
#include "game/const/constworldmap.h"

#include "base/core/assert.h"
#include "game/const/constworld.h"

#include "game/const/constgen/constworldmap.inc"

static_assert(arrsize(s_worldMapFiles) == WORLD_MAP_TILED_WORLDS);

namespace {

// One layer of the world map: its files and its grid's extents in the world's row.
struct Layer {
    // Pointers to members: they name a field without an object, and TileFile applies them to the
    // rows of the world it was asked for.
    ConstWorldMapFiles ConstWorldMapLayers::*files;
    u32 ConstWorldData::*cx;
    u32 ConstWorldData::*cy;
    const char *xInGrid; // the assertion texts name the layer
    const char *yInGrid;
};

constexpr Layer CHUNK = {&ConstWorldMapLayers::chunk, &ConstWorldData::chunkCX, &ConstWorldData::chunkCY,
                         "chunk.x < worldData.chunkCX", "chunk.y < worldData.chunkCY"};
constexpr Layer PARCHMENT = {&ConstWorldMapLayers::parchment, &ConstWorldData::parchmentCX,
                             &ConstWorldData::parchmentCY, "parchment.x < worldData.parchmentCX",
                             "parchment.y < worldData.parchmentCY"};
constexpr Layer SATELLITE = {&ConstWorldMapLayers::satellite, &ConstWorldData::satelliteCX,
                             &ConstWorldData::satelliteCY, "satellite.x < worldData.satelliteCX",
                             "satellite.y < worldData.satelliteCY"};

u32 TileFile(const Layer &layer, u32 world, ConstWorldMapTile tile) {
    ASSERT(world < WORLDS);
    // Must come before s_worldMapFiles is indexed, which has rows for the tiled worlds only.
    if (world >= WORLD_MAP_TILED_WORLDS) return 0;
    const ConstWorldData &worldData = *ConstWorldGet(world);
    const ConstWorldMapFiles &files = s_worldMapFiles[world].*layer.files;
    ASSERTMSG(tile.x < worldData.*layer.cx, layer.xInGrid);
    ASSERTMSG(tile.y < worldData.*layer.cy, layer.yInGrid);
    // In a grid 4 tiles wide, tile x 2, y 3 is entry 3 * 4 + 2 = 14.
    u32 offset = tile.y * (worldData.*layer.cx) + tile.x;
    ASSERT(offset < files.count);
    return files.files[offset];
}

} // namespace

u32 ConstWorldMapGetChunkFile(u32 world, ConstWorldMapTile chunk) {
    return TileFile(CHUNK, world, chunk);
}

u32 ConstWorldMapGetParchmentFile(u32 world, ConstWorldMapTile parchment) {
    return TileFile(PARCHMENT, world, parchment);
}

u32 ConstWorldMapGetSatelliteFile(u32 world, ConstWorldMapTile satellite) {
    return TileFile(SATELLITE, world, satellite);
}
