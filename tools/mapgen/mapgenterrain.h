// Terrain chunks for the map kit: the height encoder the client lacks (integer heights through the inverse
// of the block transform, a canonical Huffman table from symbol counts, escapes), bit-packed lists, shadow
// masks through the client's shadow codec, the Stripped payload, and the height recipes of the world files.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <string>
#include <vector>

struct MapGenTerrain {
    u32 dimsX = 0, dimsY = 0;      // height points a row and a column (multiples of 32)
    std::vector<i32> heights;      // row-major, integers
    std::vector<u8> tiles;         // row-major tile index per point
    std::vector<u8> tileTypes{0};  // one per tile
    std::vector<u8> tileFlags{0};  // one per tile (7 bits)
    std::vector<u8> variation;     // row-major, 2 bits a cell, dimsX / 4 bytes a row
    u32 viewRadius = 8;            // chunks, 0..63
    u8 elevation = 127;            // pi / 508 steps
    u16 shadowColor = 0;           // RGB 565
    u8 ambient = 70, diffuse = 89; // 2 / 255 steps
    bool shadows = true;           // the shadow record, from the heights
    bool shine = false;
    f32 shineParams[4] = {1, 0, 0, 0}; // normal scale, height, scale, strength
    bool trivialTable = false;         // every chunk's table codes all 1024 symbols in 10 bits
    std::vector<u32> tileFiles;        // archive file ids of the tile textures, by tile
};

// The height stream of row-major integer heights. False (with the reason) when a block's heights are not
// exactly the transform of integer coefficients or a value does not fit the stream's fields.
bool MapGenHeightEncode(u32 dimsX, u32 dimsY, const std::vector<i32> &heights, bool trivialTable,
                        MapGenBytes *out, std::string *error);
// A bit-packed list: 8 bits count, 3 bits value width, the values; byte-aligned.
MapGenBytes MapGenBitList(const std::vector<u8> &values);
// The Stripped Terrain payload.
bool MapGenTerrainPayload(const MapGenTerrain &terrain, MapGenBytes *out, std::string *error);

// Sizes a terrain of the chunks, flat at 0 with three tiles by height.
void MapGenTerrainInit(u32 chunksX, u32 chunksY, MapGenTerrain *terrain);
// Applies a recipe line of a world's [terrain] section ("recipe NAME ARGS..."): flat H | hills height H
// seed S | bowl centre X Y radius R depth D | river axis x|y width W depth D | slope ANGLE above|below |
// plateau height H | random seed S. Heights add; the tiles follow the heights. rect: the world rectangle.
// "recipe shine strength S scale C height H [normal N]" gives the terrain its shine parameters instead.
bool MapGenTerrainRecipe(const std::vector<std::string> &words, const f32 rect[4], MapGenTerrain *terrain,
                         std::string *error);
// Tiles by height (three bands) after the recipes.
void MapGenTerrainTiles(MapGenTerrain *terrain);

// The named recipes of mapgen --recipe: their chunks and [terrain] lines.
struct MapGenRecipe {
    const char *name;
    u32 chunksX, chunksY;
    const char *lines; // recipe lines separated by ';'
};
const std::vector<MapGenRecipe> &MapGenRecipes();
