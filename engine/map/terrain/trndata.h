// The Terrain chunk (component 2 of the map file): the ground's height field, tile map, light intensity,
// shadow masks and lighting parameters, in the stages Stripped (heights compressed, small lists bit-packed)
// and Bloated (every field at full width). The bloat expands Stripped into Bloated; the import builds a
// client terrain from Bloated; the default creation builds a flat terrain for a map without the chunk.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/map/terrain/trnmap.h"

class MsProgress;
struct TrnTerrain;

constexpr u32 TRN_CHUNK_MAGIC = 0x87821134;
constexpr u32 TRN_CHUNK_VERSION = 17;

// Record tags, in the order they come.
constexpr u32 TRN_TAG_HEADER = 0;
constexpr u32 TRN_TAG_HEIGHTS = 1;
constexpr u32 TRN_TAG_TILES = 2;
constexpr u32 TRN_TAG_VARIATION = 3; // and, after it, the shine parameters
constexpr u32 TRN_TAG_SHINE = 3;
constexpr u32 TRN_TAG_TILE_TYPES = 4;
constexpr u32 TRN_TAG_TILE_FLAGS = 5;
constexpr u32 TRN_TAG_SHADOWS = 7;
constexpr u32 TRN_TAG_INTENSITY = 9;
constexpr u32 TRN_TAG_END = 255;

constexpr u32 TRN_STRIPPED_HEADER_BYTES = 10;
constexpr u32 TRN_BLOATED_HEADER_BYTES = 26;
constexpr u32 TRN_SHINE_BYTES = 17;
// Largest terrain the import accepts: 2^24 height points.
constexpr u64 TRN_MAX_POINTS = 1u << 24;
// Largest side of a default terrain, in height points.
constexpr u32 TRN_MAX_DIMS = 4096;
// Tile textures a terrain can hold.
constexpr u32 MAP_TILE_MAX_COUNT = 63;
// Steps of the sun elevation byte: pi / 508 each.
constexpr f32 TRN_ELEVATION_MAX = 1.5707964f;

struct TrnMapContext {
    TrnWorldRect mapRect;
};

// Appends the Bloated payload of a Stripped one to output. False for a malformed payload (the output then
// holds what was written).
bool TrnChunkBloat(const TrnMapContext *context, const void *data, u32 bytes, MsProgress *progress,
                   TArray<u8> *output);
// A client terrain from a Bloated payload, or null (logged) when the payload is malformed. textureNames: the
// component's dependency names, each ended by a zero, the block by an empty name; may be null.
TrnTerrain *TrnChunkImport(const TrnMapContext *context, u32 mapFlags, const void *data, u32 bytes,
                           const wchar *textureNames, MsProgress *progress);
// The import's header checks: at most 2^24 points, dims multiples of 32, a radius of 0 or more, an elevation
// from 0 to pi/2.
bool TrnChunkHeaderValid(const TrnDims &dims, f32 viewRadius, f32 elevation);
// A flat terrain at z -100 over the map rectangle, or null when the rectangle has a negative extent or more
// than 4096 heights a side.
TrnTerrain *TrnCreateDefault(const TrnWorldRect &mapRect, u32 mapFlags);
bool TrnCreateAdjustRect(const TrnWorldRect &mapRect, TrnDims *dims, TrnWorldRect *rect);

// Registers the Terrain row of the map's component table and the map's terrain calls; once, at start-up.
void TerrainRegister();
