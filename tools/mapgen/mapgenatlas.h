// The world-map art of the kit: for worlds 1 and 6 (one fits the map frame, one zooms), the parchment,
// satellite and 512 x 512 DXT1 detail-chunk pictures under the file ids the world-map tables name, and the
// small pictures the map view draws over them (the fog ramp, the overlay sheets, the footprint, the quest
// marker, the frontier ribbons). Land and sea follow one rule over map pixels, so every layer of a world
// agrees: sea along the world's edges, land inside, and a round lake at a fixed point of each world. The kit's
// maps (tools/mapgen/worlds) are drawn top-down from their terrain, water and props into the area rectangles
// of the world-1 maps they stand for, and each gets its own map image (a texel per 96 world units).
#pragma once

#include "base/core/types.h"

#include <map>
#include <string>
#include <vector>

// The worlds the atlas draws.
constexpr u32 MAP_ATLAS_WORLDS[2] = {1, 6};

// What lies at a map pixel of a world.
enum MapAtlasGround : u32 { MAP_ATLAS_SEA, MAP_ATLAS_LAKE, MAP_ATLAS_SHORE, MAP_ATLAS_LAND };
MapAtlasGround MapAtlasGroundAt(u32 world, float x, float y);
// The lake of a world: centre and radius in map pixels.
struct MapAtlasLake {
    float x, y, radius;
};
MapAtlasLake MapAtlasLakeOf(u32 world);

// The kit maps and the world-map locations they stand for; their world files are read from the kit's
// folder.
struct MapAtlasKitMap {
    const char *name; // the world file's name
    u32 mapId;        // a map of world 1 whose row holds an area rectangle and an image file
};
constexpr MapAtlasKitMap MAP_ATLAS_KIT_MAPS[4] = {{"meadow", 125}, {"hills", 165}, {"bridge", 500}, {"grove", 767}};
constexpr u32 MAP_ATLAS_KIT_WORLD = 1;
// A kit map drawn top-down: a texel per 96 world units, rows from the north (the map's largest y) down.
struct MapAtlasKitRaster {
    u32 width = 0, height = 0;
    std::vector<u32> argb;     // opaque colours
    std::vector<u8> water;     // 1 where the ground lies below the water plane
    std::string error;         // why the world could not be drawn (empty when drawn)
};
const MapAtlasKitRaster &MapAtlasKitRasterOf(const MapAtlasKitMap &kit);

// The kit's map-marker icon (a square), for maps whose markers name it.
constexpr u32 MAP_ATLAS_MARKER_ICON = 110077;

// Colours (ARGB, opaque) of the layers.
constexpr u32 MAP_ATLAS_PARCHMENT = 0xFFD8C8A0;
u32 MapAtlasGroundColor(MapAtlasGround ground, bool chunk);

// The detail chunk (cx, cy) of a world: 512 x 512 DXT1, ATEX-packed.
std::vector<u8> MapAtlasChunkFile(u32 world, u32 cx, u32 cy);
// Every file of the atlas: file id -> bytes (ATEX-packed images). Tests may ask for one world and a window
// of its chunks (first chunk x, y, counts; every chunk when the counts are 0).
struct MapAtlasChunkWindow {
    u32 x, y, countX, countY;
};
std::map<u32, std::vector<u8>> MapAtlasFiles();
std::map<u32, std::vector<u8>> MapAtlasWorldFiles(u32 world, const MapAtlasChunkWindow &window);
// Writes them into a folder, one file per decimal id; false with a message on failure.
bool MapAtlasWrite(const std::string &folder, std::string *error);
