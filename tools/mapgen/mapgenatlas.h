// The world-map art of the kit: for worlds 1 and 6 (one fits the map frame, one zooms), the parchment,
// satellite and 512 x 512 DXT1 detail-chunk pictures under the file ids the world-map tables name, and the
// small pictures the map view draws over them (the fog ramp, the overlay sheets, the footprint, the quest
// marker, the frontier ribbons). Land and sea follow one rule over map pixels, so every layer of a world
// agrees: sea along the world's edges, land inside, and a round lake at a fixed point of each world.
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
