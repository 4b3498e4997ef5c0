// The worlds that group the maps, and their extents on the world map.
#pragma once

#include "base/core/types.h"

constexpr u32 WORLDS = 9;
constexpr u32 WORLD_MISSION_LISTS = 6; // worlds with a map list

struct ConstWorldData {
    u32 value;
    u32 chunkCX;
    u32 chunkCY;
    u32 parchmentCX;
    u32 parchmentCY;
    u32 tileSize; // pixels
    u32 satelliteCX;
    u32 satelliteCY;
    u32 left; // the world's extent in world-map pixels
    u32 top;
    u32 width;
    u32 height;
};

const ConstWorldData *ConstWorldGet(u32 world);
