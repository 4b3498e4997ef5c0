// The terrain's tile textures of the map kit (mapgen --kit writes them beside the worlds): plain 256 x 256
// DXT3 textures in ATTX files, as the client receives them and bloats them into tile files on first use.
//   500100 low ground (green), 500101 slopes (brown), 500102 heights (grey): the three tiles every world's
//          terrain names, a colour of their own with a soft pattern;
//   500103 a gradient from dark to light across the tile;
//   500104 a shine texture (a bumpy normal map around the flat normal);
//   500105 a DXT1 texture, which the client refuses as a tile (it draws solid white in its place).
// The colour covers the whole tile; the alpha holds the tile's shapes for the cell corners it covers, one per
// quadrant of the image (level 2 of it is cut into the pieces of the low-resolution blend, the quadrants
// turned by 180 degrees give the other four): top-left the bottom half, top-right the top-right corner,
// bottom-left the left half, bottom-right the bottom-right corner, each with a wavy soft edge.
#pragma once

#include "base/core/types.h"
#include "tools/mapgen/mapgen.h"

#include <functional>
#include <utility>
#include <vector>

constexpr u32 MAPGEN_KIT_TILE_LOW = 500100, MAPGEN_KIT_TILE_SLOPE = 500101, MAPGEN_KIT_TILE_HIGH = 500102,
              MAPGEN_KIT_TILE_GRADIENT = 500103, MAPGEN_KIT_TILE_SHINE = 500104, MAPGEN_KIT_TILE_DXT1 = 500105;
// The base colours (RGB) of the three world tiles and the gradient's ends.
constexpr u32 MAPGEN_TILE_LOW_COLOR = 0x4C7A34, MAPGEN_TILE_SLOPE_COLOR = 0x8C6239,
              MAPGEN_TILE_HIGH_COLOR = 0xA8A8B0, MAPGEN_TILE_GRADIENT_DARK = 0x202040,
              MAPGEN_TILE_GRADIENT_LIGHT = 0xE0E0C0;

// The alpha (0 to 255) of texel (x, y) of a 256 x 256 tile: its corner shapes.
u8 MapGenTileAlpha(u32 x, u32 y);
// A DXT3 texture file of width x height texels of argb(x, y), with its whole level chain.
MapGenBytes MapGenTextureFile(u32 width, u32 height, const std::function<u32(u32, u32)> &argb);
// The tile texture files by file id.
std::vector<std::pair<u32, MapGenBytes>> MapGenTileKit();
