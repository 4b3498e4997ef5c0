// The map file's numbers: stages, chunk ids, component ids, map types and the world's chunk size. A map is
// a chunk file (base/rtl/riff.h) whose chunks each hold one component in one stage of preparation.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"

// Stages of a map file: the authoring form, the transport form (record lengths left out) and the expanded
// form the client loads.
constexpr u32 MAP_STAGE_RAW = 0;
constexpr u32 MAP_STAGE_STRIP = 1;
constexpr u32 MAP_STAGE_BLOAT = 2;
constexpr u32 MAP_STAGES = 3;

// Chunk types.
constexpr u32 MAP_CHUNK_DATA = 0;
constexpr u32 MAP_CHUNK_DEPENDENCIES = 1;
constexpr u32 MAP_CHUNK_TYPES = 2;

// Chunk id: bits 0-23 the component, bits 24-27 the chunk type, bits 28-31 the stage.
constexpr u32 TYPE_SHIFT = 24;
constexpr u32 MAP_STAGE_SHIFT = 28;
inline u32 MapChunkId(u32 baseId, u32 chunkType, u32 stage) {
    ASSERT(baseId < (1 << TYPE_SHIFT));
    ASSERT(stage < 16);
    return baseId | chunkType << TYPE_SHIFT | stage << MAP_STAGE_SHIFT;
}

// Components, by id.
constexpr u32 MAP_COMPONENT_HEADER = 0;
constexpr u32 MAP_COMPONENT_EDITOR_OLD = 1;
constexpr u32 MAP_COMPONENT_TERRAIN = 2;
constexpr u32 MAP_COMPONENT_ZONES = 3;
constexpr u32 MAP_COMPONENT_PROPS = 4;
constexpr u32 MAP_COMPONENT_OBSOLETE_1 = 5;
constexpr u32 MAP_COMPONENT_WATER = 6;
constexpr u32 MAP_COMPONENT_MISSION = 7;
constexpr u32 MAP_COMPONENT_PATH = 8;
constexpr u32 MAP_COMPONENT_ENVIRONMENT = 9;
constexpr u32 MAP_COMPONENT_LOCATIONS = 10;
constexpr u32 MAP_COMPONENT_OBSOLETE_2 = 11;
constexpr u32 MAP_COMPONENT_MAP_PARAMETERS = 12;
constexpr u32 MAP_COMPONENT_EDITOR = 13;
constexpr u32 MAP_COMPONENT_COLLISION = 14;
constexpr u32 MAP_COMPONENT_LIGHT = 15;
constexpr u32 MAP_COMPONENT_SHORE = 16;
constexpr u32 MAP_COMPONENT_SIGHT = 17;
constexpr u32 MAP_COMPONENT_SOUND = 18;
constexpr u32 MAP_COMPONENT_CUBEMAP = 19;
constexpr u32 MAP_COMPONENT_VISDATA = 20;
constexpr u32 MAP_COMPONENT_OCCLUDERS = 21;
constexpr u32 MAP_COMPONENT_PATHENGINE = 22;
constexpr u32 MAP_COMPONENTS = 23;

// Map types: the client's map is the only one this program creates, loads and bloats.
constexpr u32 MAP_TYPE_CLIENT = 0;
constexpr u32 MAP_TYPE_EDIT = 1;
constexpr u32 MAP_TYPE_SERVER = 2;
constexpr u32 MAP_TYPE_FULL = 3;
constexpr u32 MAP_TYPES = 4;

// The chunk-file type of client maps; every other map is of type 1.
constexpr u32 MAP_RIFF_TYPE_CLIENT = 3;
constexpr u32 MAP_RIFF_TYPE_OTHER = 1;

// Header chunk (component 0): 8 bytes, magic and version.
constexpr u32 MAP_HEADER_MAGIC = 0x39871124;
constexpr u32 MAP_HEADER_VERSION = 3;
constexpr u32 MAP_HEADER_BYTES = 8;

// World units on a side of a terrain chunk; map rectangles are whole multiples of it.
constexpr u32 CHUNK_DIMS = 3072;
// Chunks on a side of the largest map the loader accepts: partitions of 16-tile cells stay below 256 cells.
constexpr u32 MAP_MAX_CHUNKS_XY = 127;
// The default map's width and height.
constexpr f32 MAP_DEFAULT_DIMS = 6144.0f;
