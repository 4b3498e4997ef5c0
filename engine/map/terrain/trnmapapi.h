// The map API's terrain calls that hand out the terrain's own types: grid iterators over the current map's
// height and tile grids and its tile flags. They need a current map with a terrain.
#pragma once

#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnmap.h"

void MapTerrainIterInit(TrnHeightIter *iterator, const TrnRect &rect);
void MapTerrainTileIterInit(TrnTileIter *iterator, const TrnRect &rect);
const u32 *MapGetTileFlags(u32 *count);
// The light-map texture of the chunk holding the height point (a new reference), or null; the average colour
// (RGB 565) of each tile texture.
HGrTexture MapGetTerrainLightTexture(const TrnCoord &point);
const u16 *MapGetTerrainTileColors(u32 *count);
// {0, 0, dims.x + 1, dims.y + 1} of the current terrain.
void MapGetTerrainVertexRect(TrnRect *rect);
// The terrain tile file bloat (TrnTexFileBloat) for content tools and the download: a plain 256 x 256 DXT3
// texture file into tile file bytes appended to out; false for anything else.
bool MapConvertTerrainTexture(u32 bytes, const void *data, TArray<u8> *out);
// TerrainWorldRectToVertexRect on the current terrain.
bool MapWorldRectToVertexRect(const TrnWorldRect &worldRect, u32 alignment, TrnRect *vertexRect,
                              TrnCoord *centre, TrnCoord *size);
