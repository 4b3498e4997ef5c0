// Geometry of the map's visibility bits, shared by everything that lines its grids up with them.
#pragma once

#include "base/core/types.h"

// One visibility bit of level 0 covers 2 x 2 map tiles.
constexpr u32 MAP_VIS_TILES_PER_BIT_XY = 2;
constexpr u32 MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
// Levels of the visibility pyramid; a level-L bit covers 2^L x 2^L level-0 bits.
constexpr u32 MAP_VIS_MIP_LEVELS = 5;
