// The effects table file: what effects add to the materials of model instances (the model effects use it).
// Little-endian u32 fields; an offset field ("->") is self-relative: it holds the distance from its own
// position to its target (forward). The whole file is read into memory and used in place.
//
// Header (76 bytes):
//    0  magic "AMET"                   4  version 1
//    8  a u32 below the file size (the writer puts the header size there)
//   12  flags (AMET_FLAG_ARCHIVE)     16  effect count n
//   20  -> n effect keys, ascending   24  reserved (0)
//   28  -> n offsets (each self-relative) to the effect records
//   32  material key count k          36  -> k material keys, ascending: file ids (archive tables) or
//                                           offsets to UTF-16 paths (path tables, case-insensitive order)
//   40  -> n offsets to entry tables, each k effect entries of 32 bytes (entry j: material key j)
//   44  constant name count           48  -> offsets to the zero-terminated narrow names
//   52  constant value count          56  -> the values, 16 bytes (four floats) each
//   60  texture count                 64  -> texture entries: file ids, or offsets to UTF-16 paths
//   68  colour count                  72  -> colours, ARGB
//
// Effect record (28 bytes), the layers an effect adds to layered materials; each array has one u32 a layer:
//    0  flags (AMET_RECORD_FLAG_*)     4  layer count m
//    8  -> texture stage codes, turned into texture operations at load
//   12  -> texType (AMET_TEX_*)       16  -> texIndex: a colour (texType 0) or a table texture (1)
//   20  -> texture flag words, turned into the core's texture flags at load
//   24  -> texture slots (s32), the layers' texture coordinate sources
//
// Effect entry (32 bytes), an effect's variant of one binary material:
//    0  material file: a file id (archive tables) or an offset to a UTF-16 path; 0 or an empty path: none
//    4  texture count t                8  -> t texture kinds (AMET_ENTRY_TEX_*)
//   12  -> t texture values: a table texture, or the number of one of the material's own textures
//   16  parameter count p             20  -> p constant name indices
//   24  -> p parameter kinds (AMET_PARAM_*)
//   28  -> p parameter values: a constant value, or one of the material's animated constants
#pragma once

#include "base/core/types.h"

constexpr u32 AMET_MAGIC = 0x54454D41; // the bytes "AMET"
constexpr u32 AMET_VERSION = 1;

constexpr u32 AMET_OFS_MAGIC = 0;
constexpr u32 AMET_OFS_VERSION = 4;
constexpr u32 AMET_OFS_SIZE = 8;
constexpr u32 AMET_OFS_FLAGS = 12;
constexpr u32 AMET_OFS_EFFECT_COUNT = 16;
constexpr u32 AMET_OFS_EFFECT_KEYS = 20;
constexpr u32 AMET_OFS_RESERVED = 24;
constexpr u32 AMET_OFS_EFFECT_RECORDS = 28;
constexpr u32 AMET_OFS_MATERIAL_KEY_COUNT = 32;
constexpr u32 AMET_OFS_MATERIAL_KEYS = 36;
constexpr u32 AMET_OFS_ENTRY_TABLES = 40;
constexpr u32 AMET_OFS_CONST_NAME_COUNT = 44;
constexpr u32 AMET_OFS_CONST_NAMES = 48;
constexpr u32 AMET_OFS_CONST_VALUE_COUNT = 52;
constexpr u32 AMET_OFS_CONST_VALUES = 56;
constexpr u32 AMET_OFS_TEXTURE_COUNT = 60;
constexpr u32 AMET_OFS_TEXTURES = 64;
constexpr u32 AMET_OFS_COLOR_COUNT = 68;
constexpr u32 AMET_OFS_COLORS = 72;
constexpr u32 AMET_HEADER_BYTES = 76;

// Header flags: texture entries and material keys are archive file ids (else paths under the art folder).
constexpr u32 AMET_FLAG_ARCHIVE = 0x1;

constexpr u32 AMET_RECORD_OFS_FLAGS = 0;
constexpr u32 AMET_RECORD_OFS_LAYER_COUNT = 4;
constexpr u32 AMET_RECORD_OFS_STAGES = 8;
constexpr u32 AMET_RECORD_OFS_TEX_TYPE = 12;
constexpr u32 AMET_RECORD_OFS_TEX_INDEX = 16;
constexpr u32 AMET_RECORD_OFS_TEX_FLAGS = 20;
constexpr u32 AMET_RECORD_OFS_TEX_SLOTS = 24;
constexpr u32 AMET_RECORD_BYTES = 28;

constexpr u32 AMET_RECORD_FLAG_TINT = 0x1;    // the effect tints the instance
constexpr u32 AMET_RECORD_FLAG_PROJECT = 0x2; // the effect projects a texture

// texType of a layer.
constexpr u32 AMET_TEX_COLOR = 0; // a solid colour texture of the table's colours
constexpr u32 AMET_TEX_TABLE = 1; // a texture of the table
constexpr u32 AMET_TEX_NONE = 2;

constexpr u32 AMET_ENTRY_OFS_MATERIAL = 0;
constexpr u32 AMET_ENTRY_OFS_TEX_COUNT = 4;
constexpr u32 AMET_ENTRY_OFS_TEX_KINDS = 8;
constexpr u32 AMET_ENTRY_OFS_TEX_VALUES = 12;
constexpr u32 AMET_ENTRY_OFS_PARAM_COUNT = 16;
constexpr u32 AMET_ENTRY_OFS_PARAM_NAMES = 20;
constexpr u32 AMET_ENTRY_OFS_PARAM_KINDS = 24;
constexpr u32 AMET_ENTRY_OFS_PARAM_VALUES = 28;
constexpr u32 AMET_ENTRY_BYTES = 32;

constexpr u32 AMET_ENTRY_TEX_TABLE = 1;    // a texture of the table
constexpr u32 AMET_ENTRY_TEX_MATERIAL = 2; // one of the material's own textures
constexpr u32 AMET_PARAM_CONST = 3;        // a constant value of the table
constexpr u32 AMET_PARAM_ANIMATED = 4;     // one of the material's animated constants

constexpr u32 AMET_CONST_VALUE_BYTES = 16;
