// The world map's image tiles: three layers per world, each a grid of archive files.
#pragma once

#include "base/core/types.h"

constexpr u32 WORLD_MAP_TILED_WORLDS = 7; // worlds 7 and 8 have no tiles

struct ConstWorldMapTile {
    u32 x;
    u32 y;
};

struct ConstWorldMapFiles {
    u32 count;
    const u32 *files; // row by row; 0 = a missing tile
};

struct ConstWorldMapLayers {
    ConstWorldMapFiles chunk;
    ConstWorldMapFiles parchment;
    ConstWorldMapFiles satellite;
};

// The tile's archive file id; 0 for none (worlds 7 and 8, or a missing tile).
u32 ConstWorldMapGetChunkFile(u32 world, ConstWorldMapTile chunk);
u32 ConstWorldMapGetParchmentFile(u32 world, ConstWorldMapTile parchment);
u32 ConstWorldMapGetSatelliteFile(u32 world, ConstWorldMapTile satellite);
