// Model files: chunk files of type 2 (or 5 with the user-interface images) in two forms. The shipped form
// comes from the file servers (archive stream 0): animation data delta-coded, normals packed, no detail
// levels. The bloated form is made from it when the file is stored: a model stream (2) and a collision stream
// (11). Only the bloated form is read at run time. Numbers are little-endian and records packed (mdlbytes.h).
#pragma once

#include "base/core/types.h"

// Chunk-file types of model files.
constexpr u32 MDL_RIFF_TYPE_MODEL = 2;
constexpr u32 MDL_RIFF_TYPE_MODEL_UI = 5; // also carries the user-interface images 4003 and 4010

// Archive streams of a model file id.
constexpr u8 MDL_STREAM_SHIPPED = 0;
constexpr u8 MDL_STREAM_UI_IMAGE = 1;   // chunk 4003's content, byte for byte
constexpr u8 MDL_STREAM_MODEL = 2;      // bloated chunks 4000, 4001, 4005, 4006, 4008, 4009, 4013, 4014
constexpr u8 MDL_STREAM_COLLISION = 11; // bloated chunks 4004, 4007, 4011, 4012 (chunk-file type 2)
constexpr u8 MDL_STREAM_UI_IMAGE2 = 12; // chunk 4010's content

// Shipped chunks.
constexpr u32 MDL_CHUNK_GEOMETRY = 3000;
constexpr u32 MDL_CHUNK_SKELETON = 3001;
constexpr u32 MDL_CHUNK_COLLISION = 3002;       // version 2, count, 16-byte records
constexpr u32 MDL_CHUNK_TEXTURE_NAMES = 3003;   // version 1, string list
constexpr u32 MDL_CHUNK_SOUND_NAMES = 3004;     // version 1, string list
constexpr u32 MDL_CHUNK_ANIM_FILES = 3005;      // version 1, count, names (read by the bloat only)
constexpr u32 MDL_CHUNK_OPAQUE = 3006;          // version 1, a body copied unchanged
constexpr u32 MDL_CHUNK_HULLS = 3007;           // version 1, collision hulls
constexpr u32 MDL_CHUNK_GEOMETRY_NAMES2 = 3008; // version 1, string list
constexpr u32 MDL_CHUNK_SKELETON_NAMES2 = 3009; // version 1, string list
constexpr u32 MDL_CHUNK_UI_IMAGE = 4003;        // type-5 files only
constexpr u32 MDL_CHUNK_UI_IMAGE2 = 4010;       // type-5 files only

// Bloated chunks.
constexpr u32 MDL_CHUNK_BLOATED_GEOMETRY = 4000;
constexpr u32 MDL_CHUNK_BLOATED_SKELETON = 4001;
constexpr u32 MDL_CHUNK_BLOATED_COLLISION = 4004;
constexpr u32 MDL_CHUNK_BLOATED_TEXTURE_NAMES = 4005; // string list without a version word
constexpr u32 MDL_CHUNK_BLOATED_SOUND_NAMES = 4006;   // string list
constexpr u32 MDL_CHUNK_BLOATED_CYLINDERS = 4007;     // version 1, count, 16-byte cylinders
constexpr u32 MDL_CHUNK_BLOATED_LINEAGE = 4008;       // string list of the joined animation files
constexpr u32 MDL_CHUNK_BLOATED_OPAQUE = 4009;        // version 1 and the body of 3006
constexpr u32 MDL_CHUNK_BLOATED_HULLS = 4011;
constexpr u32 MDL_CHUNK_BLOATED_CLASS_FLAGS = 4012;     // version 1, geometry and skeleton `classFlags`
constexpr u32 MDL_CHUNK_BLOATED_GEOMETRY_NAMES2 = 4013; // string list
constexpr u32 MDL_CHUNK_BLOATED_SKELETON_NAMES2 = 4014; // string list

// The version word of the geometry and skeleton chunks.
constexpr u32 MDL_VERSION = 38;
// The version word of 3002/4004.
constexpr u32 MDL_COLLISION_VERSION = 2;
// The version word of the name lists, 3005, 3006/4009, 3007/4011, 4007, 4012 and the image chunks.
constexpr u32 MDL_CHUNK_VERSION = 1;

// ---- Geometry chunk ---------------------------------------------------------------------------------------
constexpr u32 MDL_GEOM_HEADER_BYTES = 48;
constexpr u32 MDL_GEOM_BLOATED_HEADER_BYTES = 84;

// Header offsets (both forms, then bloated only).
constexpr u32 MDL_GEOM_OFS_VERSION = 0;
constexpr u32 MDL_GEOM_OFS_WORD4 = 4;
constexpr u32 MDL_GEOM_OFS_SECTION_FLAGS = 8;
constexpr u32 MDL_GEOM_OFS_VALUE1 = 12;
constexpr u32 MDL_GEOM_OFS_VALUE2 = 16;
constexpr u32 MDL_GEOM_OFS_WORD20 = 20;
constexpr u32 MDL_GEOM_OFS_MATERIAL_COUNT = 24;
constexpr u32 MDL_GEOM_OFS_MATERIAL2_COUNT = 25;
constexpr u32 MDL_GEOM_OFS_CONST_COUNT = 26;
constexpr u32 MDL_GEOM_OFS_TEXTURE_COUNT = 28;
constexpr u32 MDL_GEOM_OFS_TEXTURE2_COUNT = 29;
constexpr u32 MDL_GEOM_OFS_TRANSFORM_COUNT = 30;
constexpr u32 MDL_GEOM_OFS_TEXTURE_LAYOUT = 32;
constexpr u32 MDL_GEOM_OFS_CLASS_FLAGS = 36;
constexpr u32 MDL_GEOM_OFS_REDUCTION1 = 40;
constexpr u32 MDL_GEOM_OFS_REDUCTION2 = 44;
constexpr u32 MDL_GEOM_OFS_LIGHT_COUNT = 48;
constexpr u32 MDL_GEOM_OFS_STREAK_COUNT = 49;
constexpr u32 MDL_GEOM_OFS_STREAK_EMITTER_COUNT = 50;
constexpr u32 MDL_GEOM_OFS_CLOUD_BLOCK_SIZE = 52;
constexpr u32 MDL_GEOM_OFS_CLOUD_COUNT = 56;
constexpr u32 MDL_GEOM_OFS_CLOUD_TRACK_COUNT = 60;
constexpr u32 MDL_GEOM_OFS_CLOUD_VALUE_COUNT = 64;
constexpr u32 MDL_GEOM_OFS_SUBMODEL_COUNT = 68;
constexpr u32 MDL_GEOM_OFS_LIST_RECORD_COUNT = 72;
constexpr u32 MDL_GEOM_OFS_COLLISION_LAYER_COUNT = 76;
constexpr u32 MDL_GEOM_OFS_SECONDARY_MESH_COUNT = 78;
constexpr u32 MDL_GEOM_OFS_KEY_TRACK_COUNT = 80;
constexpr u32 MDL_GEOM_OFS_LIGHTNING_COUNT = 82;

// Section flags of the geometry header.
constexpr u32 MDL_GEOM_SECTION_SUBMODEL_INPUT = 0x1; // an input of the submodel bloat (group vertex format)
constexpr u32 MDL_GEOM_SECTION_LIGHTS = 0x2;
constexpr u32 MDL_GEOM_SECTION_CLOUDS = 0x4;
constexpr u32 MDL_GEOM_SECTION_SUBMODELS = 0x8;
constexpr u32 MDL_GEOM_SECTION_COLLISION_LAYERS = 0x10;
constexpr u32 MDL_GEOM_SECTION_CLOTHS = 0x20;
constexpr u32 MDL_GEOM_SECTION_KEY_TRACKS = 0x40;
constexpr u32 MDL_GEOM_SECTION_LIGHTNINGS = 0x80;
constexpr u32 MDL_GEOM_SECTION_LIST_RECORDS = 0x100;
constexpr u32 MDL_GEOM_SECTION_STREAKS = 0x200;
constexpr u32 MDL_GEOM_SECTION_SECONDARY_MESHES = 0x400;

// Limits of the geometry header and sections.
constexpr u32 MDL_MAX_MATERIALS = 254;
constexpr u32 MDL_MAX_CONSTANTS = 255;
constexpr u32 MDL_MAX_TEXTURES = 127;
constexpr u32 MDL_MAX_TRANSFORMS = 255;
constexpr u32 MDL_MAX_TEXTURE_LAYOUT = 7;
constexpr u32 MDL_MAX_LIGHTS = 4;
constexpr u32 MDL_MAX_SUBMODELS = 254;
constexpr u32 MDL_MAX_STREAKS = 32;
constexpr u32 MDL_MAX_STREAK_EMITTERS = 255;
constexpr u32 MDL_PIXEL_SHADER_AMAT = 8; // not allowed in a material record
constexpr i32 MDL_MIN_TEX_ARRAY = -3;    // -1, -2, -3 are special slots; lower values are invalid

// Record sizes.
constexpr u32 MDL_LIGHT_BYTES = 28;
constexpr u32 MDL_KEY_TRACK_HEAD_BYTES = 24;
constexpr u32 MDL_MATERIAL_BYTES = 8;
// A first-table material's value: the extra flags in its low byte, the colour key above.
constexpr u32 MDL_MATERIAL_KEY_SHIFT = 8;
constexpr u32 MDL_MATERIAL2_BYTES = 9;
constexpr u32 MDL_LIGHTNING_BYTES = 48;
constexpr u32 MDL_LIGHTNING_BOLT_BYTES = 24;
constexpr u32 MDL_LIGHTNING_BRANCH_BYTES = 16;
constexpr u32 MDL_LIGHTNING_OFS_BOLT_COUNT = 40;
constexpr u32 MDL_LIGHTNING_OFS_BRANCH_COUNT = 44;
// Lightning record: flags byte 0, u32 material 4, f32 life min 8 and max 12, f32 flicker rate 16, u32 segment
// count 20, f32 scroll rate 24, texture length 28, half width 32, jag amplitude 36, bolt and branch counts.
constexpr u32 MDL_LIGHTNING_FLAG_TARGET_HEIGHTS = 0x1;   // target heights from the instance's parameter 2
constexpr u32 MDL_LIGHTNING_FLAG_FROM_PARAMETERS = 0x2;  // sources and targets from the instance
constexpr u32 MDL_LIGHTNING_FLAG_RANDOM_PHASE = 0x4;     // each bolt's texture starts at a random phase
constexpr u32 MDL_LIGHTNING_OFS_MATERIAL = 4;
constexpr u32 MDL_LIGHTNING_OFS_LIFE = 8; // {min, max}
constexpr u32 MDL_LIGHTNING_OFS_FLICKER_RATE = 16;
constexpr u32 MDL_LIGHTNING_OFS_SEGMENT_COUNT = 20;
constexpr u32 MDL_LIGHTNING_OFS_SCROLL_RATE = 24;
constexpr u32 MDL_LIGHTNING_OFS_TEXTURE_LENGTH = 28;
constexpr u32 MDL_LIGHTNING_OFS_HALF_WIDTH = 32;
constexpr u32 MDL_LIGHTNING_OFS_JAG_AMPLITUDE = 36;
// Bolts (sources): u32 action point 0, kind 4, f32 period 8, range {min, max} 12, u32 target mask 20.
// Branches (targets): u32 action point 0, kind 4, range {min, max} 8.
constexpr u32 MDL_LIGHTNING_END_OFS_KIND = 4;
constexpr u32 MDL_LIGHTNING_BOLT_OFS_PERIOD = 8;
constexpr u32 MDL_LIGHTNING_BOLT_OFS_RANGE = 12;
constexpr u32 MDL_LIGHTNING_BOLT_OFS_TARGET_MASK = 20;
constexpr u32 MDL_LIGHTNING_BRANCH_OFS_RANGE = 8;
constexpr u32 MDL_SUBMODEL_HEAD_BYTES = 32;
constexpr u32 MDL_BLOATED_SUBMODEL_HEAD_BYTES = 36;
constexpr u32 MDL_LOCKED_VERTEX_BYTES = 12;
constexpr u32 MDL_SECONDARY_VERTEX_BYTES = 12;
constexpr u32 MDL_STREAK_BYTES = 16;
constexpr u32 MDL_STREAK_OFS_MATERIAL = 4;
constexpr u32 MDL_STREAK_OFS_NODE = 8;
// Streak emitter: flags byte 0 (low 3 bits the renderer's emitter flags; bit 3 the colour follows the first
// channel's time), u32 streak 4, emitter number within the streak 8, action points A 12 and B 16, colour key
// 20, f32 lifetime 24, drop period 28, texture scale 32, offset vector 44, direction vector 56.
constexpr u32 MDL_STREAK_EMITTER_BYTES = 84;
constexpr u32 MDL_STREAK_EMITTER_FLAG_CHANNEL_COLOR = 0x8;
constexpr u32 MDL_STREAK_EMITTER_OFS_STREAK = 4;
constexpr u32 MDL_STREAK_EMITTER_OFS_NUMBER = 8;
constexpr u32 MDL_STREAK_EMITTER_OFS_ACTION_POINT = 12; // A; B follows
constexpr u32 MDL_STREAK_EMITTER_OFS_ACTION_POINT_B = 16;
constexpr u32 MDL_STREAK_EMITTER_OFS_COLOR_KEY = 20;
constexpr u32 MDL_STREAK_EMITTER_OFS_LIFETIME = 24;
constexpr u32 MDL_STREAK_EMITTER_OFS_DROP_PERIOD = 28;
constexpr u32 MDL_STREAK_EMITTER_OFS_TEXTURE_SCALE = 32;
constexpr u32 MDL_STREAK_EMITTER_OFS_OFFSET = 44;
constexpr u32 MDL_STREAK_EMITTER_OFS_DIRECTION = 56;
constexpr u32 MDL_LIST_ENTRY_BYTES = 8;
// Cloud record: u32 flags 0 (the renderer's cloud flags), node 4, material 8, scale key 12 (a float track
// of the skeleton, 0 none), f32 scale 16, force 20, acceleration 32, drag 44, lifetime {min, max} 48,
// flipbook cells x 56, cells y 60, start 64, count 68, f32 frames per second 72, track count 80, u32
// obstacle count 84 (its obstacles follow those of the clouds before it).
constexpr u32 MDL_CLOUD_BYTES = 88;
constexpr u32 MDL_CLOUD_OFS_FLAGS = 0;
constexpr u32 MDL_CLOUD_OFS_NODE = 4;
constexpr u32 MDL_CLOUD_OFS_MATERIAL = 8;
constexpr u32 MDL_CLOUD_OFS_SCALE_KEY = 12;
constexpr u32 MDL_CLOUD_OFS_SCALE = 16; // f32, not negative
constexpr u32 MDL_CLOUD_OFS_FORCE = 20;
constexpr u32 MDL_CLOUD_OFS_ACCELERATION = 32;
constexpr u32 MDL_CLOUD_OFS_DRAG = 44;
constexpr u32 MDL_CLOUD_OFS_LIFETIME = 48;
constexpr u32 MDL_CLOUD_OFS_FLIPBOOK = 56; // cells x, cells y, start, count, f32 frames per second
constexpr u32 MDL_CLOUD_OFS_TRACK_COUNT = 80;
constexpr u32 MDL_CLOUD_OFS_OBSTACLE_COUNT = 84;
// Emitter track: kind byte 0, cloud index byte 1 and ordinal byte 2 (written by the combination; the loader
// keeps its own), f32 position 4 and u32 transform 76 (where a part's emitter sits: the combination makes
// an action point of them), u32 action point 16 (its low byte the sort key), f32 period 20, extent
// {min, max} 24, base velocity 32, path speed 44, radial speed 52, random velocity 60, mass 68.
constexpr u32 MDL_CLOUD_TRACK_BYTES = 80;
constexpr u32 MDL_CLOUD_TRACK_OFS_KIND = 0;
constexpr u32 MDL_CLOUD_TRACK_OFS_CLOUD = 1;
constexpr u32 MDL_CLOUD_TRACK_OFS_ORDINAL = 2;
constexpr u32 MDL_CLOUD_TRACK_OFS_POSITION = 4;
constexpr u32 MDL_CLOUD_TRACK_OFS_SORT_KEY = 16; // the action point the emitter sits on
constexpr u32 MDL_CLOUD_TRACK_OFS_PERIOD = 20;
constexpr u32 MDL_CLOUD_TRACK_OFS_EXTENT = 24;
constexpr u32 MDL_CLOUD_TRACK_OFS_BASE_VELOCITY = 32;
constexpr u32 MDL_CLOUD_TRACK_OFS_PATH_SPEED = 44;
constexpr u32 MDL_CLOUD_TRACK_OFS_RADIAL_SPEED = 52;
constexpr u32 MDL_CLOUD_TRACK_OFS_RANDOM_VELOCITY = 60;
constexpr u32 MDL_CLOUD_TRACK_OFS_MASS = 68;
constexpr u32 MDL_CLOUD_TRACK_OFS_TRANSFORM = 76;
// The 20-byte records: four per track (reserved, zero), then one obstacle per value {plane a, b, c, d,
// damping}; the value words are the obstacles' types.
constexpr u32 MDL_CLOUD_VALUE_RECORD_BYTES = 20;
constexpr u32 MDL_CLOUD_RECORDS_PER_TRACK = 4;
constexpr u32 MDL_COLLISION_RECORD_BYTES = 16;
constexpr u32 MDL_HULL_PLANE_BYTES = 16;
constexpr u32 MDL_CYLINDER_BYTES = 16;
constexpr u32 MDL_UI_IMAGE_HEAD_BYTES = 16;

// Shipped submodel flags.
constexpr u32 MDL_SUBMODEL_FLAG_NO_REDUCTION1 = 0x2;
constexpr u32 MDL_SUBMODEL_FLAG_NO_REDUCTION2 = 0x4;
constexpr u32 MDL_SUBMODEL_FLAG_SECOND_VECTORS = 0x8;
constexpr u32 MDL_SUBMODEL_FLAG_THIRD_VECTORS = 0x10;
constexpr u32 MDL_SUBMODEL_FLAG_BLOATED_BIT0 = 0x20; // becomes bit 0 of the bloated flags

// Cloth records.
constexpr u32 MDL_CLOTH_HEAD_BYTES = 31;
constexpr u32 MDL_BLOATED_CLOTH_HEAD_BYTES = 46;
constexpr u32 MDL_CLOTH_RECORD36_BYTES = 36;
constexpr u32 MDL_CLOTH_WEIGHT_BYTES = 3; // u16 vertex, byte weight
constexpr u32 MDL_CLOTH_FLAG_NO_TRANSITION = 0x2;
constexpr u32 MDL_CLOTH_FLAG_ALL_VERTICES = 0x40; // the per-vertex list covers every vertex
// The cloth byte is the simulation's rigidness.
constexpr u32 MDL_CLOTH_MIN_RIGIDNESS = 1;
constexpr u32 MDL_CLOTH_MAX_RIGIDNESS = 31;
// Visibility objects (list record entries {type, index}).
enum : u32 {
    MDL_VIS_GEOSET = 0,
    MDL_VIS_LIGHT = 1,
    MDL_VIS_CLOUD = 2,
    MDL_VIS_ACTION_POINT = 3,
    MDL_VIS_CLOTH = 4,
    MDL_VIS_GEOSET2 = 5,
};

// ---- Skeleton chunk ---------------------------------------------------------------------------------------
constexpr u32 MDL_SKEL_HEADER_BYTES = 44;
constexpr u32 MDL_SKEL_BLOATED_HEADER_BYTES = 88;

constexpr u32 MDL_SKEL_OFS_VERSION = 0;
constexpr u32 MDL_SKEL_OFS_WORD4 = 4;
constexpr u32 MDL_SKEL_OFS_SECTION_FLAGS = 8;
constexpr u32 MDL_SKEL_OFS_MODEL_SIGNATURE = 12;
constexpr u32 MDL_SKEL_OFS_VIS_SIGNATURE = 16;
constexpr u32 MDL_SKEL_OFS_CYLINDER_COUNT = 20;
constexpr u32 MDL_SKEL_OFS_SEQUENCE_COUNT = 24;
constexpr u32 MDL_SKEL_OFS_CLASS_FLAGS = 28;
constexpr u32 MDL_SKEL_OFS_IMPOSTOR_DISTANCE = 32;
constexpr u32 MDL_SKEL_OFS_LINK_ACTION_POINT = 36;
constexpr u32 MDL_SKEL_OFS_BASE_SCALE = 40;
constexpr u32 MDL_SKEL_OFS_NODE_COUNT = 44;
constexpr u32 MDL_SKEL_OFS_NODE_WORD = 48;
constexpr u32 MDL_SKEL_OFS_ACTION_POINT_COUNT = 52;
constexpr u32 MDL_SKEL_OFS_SPAN_COUNT = 56;
constexpr u32 MDL_SKEL_OFS_MARKER_COUNT = 60;
constexpr u32 MDL_SKEL_OFS_PAIR_COUNT = 62;
constexpr u32 MDL_SKEL_OFS_SOUND_EVENT_COUNT = 64;
constexpr u32 MDL_SKEL_OFS_SOUND_ITEM_COUNT = 68;
constexpr u32 MDL_SKEL_OFS_TEXTURE_ANIM_COUNT = 72;
constexpr u32 MDL_SKEL_OFS_TEXTURE_ANIM_WORD = 76;
constexpr u32 MDL_SKEL_OFS_COLOR_TRACK_COUNT = 80;
constexpr u32 MDL_SKEL_OFS_INDEX_LIST_COUNT = 82;
constexpr u32 MDL_SKEL_OFS_VALUE_TRACK_COUNT = 84;
constexpr u32 MDL_SKEL_OFS_FLOAT_TRACK_COUNT = 85;
constexpr u32 MDL_SKEL_OFS_BYTE_TRACK_COUNT = 86;
constexpr u32 MDL_SKEL_OFS_VECTOR_TRACK_COUNT = 87;

// Section flags of the skeleton header.
constexpr u32 MDL_SKEL_SECTION_COMPOSITED = 0x1; // gives the record flag MODEL_SKELETON_FLAG_COMPOSITED
constexpr u32 MDL_SKEL_SECTION_IMPOSTOR_A = 0x2; // 0x2 or 0x4: the model may be drawn as an impostor
constexpr u32 MDL_SKEL_SECTION_IMPOSTOR_B = 0x4;
constexpr u32 MDL_SKEL_SECTION_ACTION_POINTS = 0x8;
constexpr u32 MDL_SKEL_SECTION_NODES = 0x10;
constexpr u32 MDL_SKEL_SECTION_TEXTURE_ANIMS = 0x20;
constexpr u32 MDL_SKEL_SECTION_COLOR_TRACKS = 0x40;
constexpr u32 MDL_SKEL_SECTION_SPANS = 0x80;
constexpr u32 MDL_SKEL_SECTION_MARKERS = 0x100;
constexpr u32 MDL_SKEL_SECTION_SOUND_EVENTS = 0x200;
constexpr u32 MDL_SKEL_SECTION_VALUE_TRACKS = 0x400;
constexpr u32 MDL_SKEL_SECTION_FLOAT_TRACKS = 0x800;
constexpr u32 MDL_SKEL_SECTION_VECTOR_TRACKS = 0x1000;
constexpr u32 MDL_SKEL_SECTION_BYTE_TRACKS = 0x2000;
constexpr u32 MDL_SKEL_SECTION_INDEX_LISTS = 0x4000;
constexpr u32 MDL_SKEL_SECTION_PAIRS = 0x8000;

// Flags of the skeleton record (m_skeletonFlags): bit 0 impostors allowed, bit 1 per-frame update.
constexpr u32 MODEL_SKELETON_FLAG_COMPOSITED = 0x4;

// Record sizes.
constexpr u32 MDL_ACTION_POINT_BYTES = 24;
constexpr u32 MDL_NODE_BYTES = 22;
constexpr u32 MDL_BLOATED_NODE_BYTES = 16;
constexpr u32 MDL_KEY_BLOCK_HEAD_BYTES = 6;
constexpr u32 MDL_SEQUENCE_BYTES = 22;
constexpr u32 MDL_BLOATED_SEQUENCE_BYTES = 23;
constexpr u32 MDL_INDEX_LIST_HEAD_BYTES = 16;
constexpr u32 MDL_INDEX_LIST_OFS_COUNT = 12;
constexpr u32 MDL_SOUND_EVENT_BYTES = 20;
constexpr u32 MDL_SOUND_EVENT_WIDE_BYTES = 21;
constexpr u32 MDL_RESOLVED_SOUND_EVENT_BYTES = 18;
constexpr u32 MDL_SOUND_ITEM_BYTES = 12;
constexpr u32 MDL_SOUND_EVENTS_WIDE = 0x10000; // bit 16 of the head word: records already in the 21-byte form
constexpr u32 MDL_SOUND_EVENT_COUNT_MASK = 0xFFFF;
constexpr u32 MDL_TEXTURE_ANIM_BYTES = 24;
constexpr u32 MDL_BLOATED_TEXTURE_ANIM_BYTES = 20;
constexpr u32 MDL_SPAN_HEAD_BYTES = 12;
constexpr u32 MDL_SPAN_OFS_COUNT = 4;
constexpr u32 MDL_VECTOR_TRACK_VALUE_BYTES = 16;

// Node flags: the low byte is the pop count (or, in a composited skeleton, the 1-based parent index).
constexpr u32 MDL_NODE_FLAG_LEVEL_MASK = 0xFF;
constexpr u32 MDL_NODE_FLAG_ACTION_POINT_MASK = 0x1F00;
constexpr u32 MDL_NODE_FLAG_ACTION_POINT_SHIFT = 8;
constexpr u32 MDL_NODE_FLAG_LIGHT = 0x04000000;
constexpr u32 MDL_NODE_FLAG_SLOTLESS = 0x10000000;
constexpr u32 MDL_NODE_FLAG_BILLBOARD = 0x40000000;
constexpr u32 MDL_NODE_FLAG_BILLBOARD_VERTICAL = 0x80000000;

// The sequence index of a sound event that belongs to no sequence, and the sequence id that marks one.
constexpr u32 MDL_SOUND_NO_SEQUENCE = 0x10000;
constexpr u32 MDL_SOUND_AMBIENT_SEQUENCE_ID = 0xD3BDF2C9;

// Model ticks: every time of the model system, 100000 per second.
constexpr u32 MDL_TICKS_PER_SECOND = 100000;
