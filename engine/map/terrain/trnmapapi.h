// The map API's terrain calls that hand out the terrain's own types: grid iterators over the current map's
// height and tile grids and its tile flags. They need a current map with a terrain.
#pragma once

#include "engine/map/terrain/trnmap.h"

void MapTerrainIterInit(TrnHeightIter *iterator, const TrnRect &rect);
void MapTerrainTileIterInit(TrnTileIter *iterator, const TrnRect &rect);
const u32 *MapGetTileFlags(u32 *count);
