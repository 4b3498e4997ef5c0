// The model file loader: the bloated chunks of a model file (archive stream 2, or a loose file) into the
// shared skeleton and geometry records of the loaded-file table (mdlrecord.h), once per file name. Every
// piece of file data is checked here, so that what the records hold can be used without further checks:
// a chunk that does not pass is rejected with a reason number (logged with the file's name), and its record
// stays in the table empty. A skeleton that does not parse makes the loader bloat the file again once.
//
// The preload asks for model files ahead of need and keeps up to MDL_PRELOAD_KEEP built models ready.
#pragma once

#include "base/core/types.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "engine/model/mdlrecord.h"

// Why a chunk was rejected.
enum : u32 {
    MDL_LOAD_OK = 0,
    MDL_LOAD_LINEAGE_FILE = 2, // a joined animation file failed to load
    MDL_LOAD_HEADER = 3,       // the chunk is shorter than its fixed header
    MDL_LOAD_TRAILING = 4,     // bytes after the last section (geometry); a failed lineage (skeleton)
    MDL_LOAD_VERSION = 6,      // shorter than 4 bytes, or a version word other than 38
    MDL_LOAD_SEQUENCES = 8,    // no sequences, or sequences that do not fit
    MDL_LOAD_ACTION_POINTS = 9,
    MDL_LOAD_MATERIALS = 11, // either material table
    MDL_LOAD_NODES = 12,     // no nodes, or node tracks that do not fit
    MDL_LOAD_TEXTURE_ANIMS = 13,
    MDL_LOAD_SUBMODELS = 14, // submodels or collision layers
    MDL_LOAD_CLOUDS = 15,    // clouds (geometry); value tracks (skeleton)
    MDL_LOAD_CLOTHS = 16,
    MDL_LOAD_SPANS = 17,
    MDL_LOAD_COLOR_TRACKS = 18,
    MDL_LOAD_CYLINDERS = 19,
    MDL_LOAD_LIGHTS = 20, // lights or key track records
    MDL_LOAD_MARKERS = 23,
    MDL_LOAD_SOUND_EVENTS = 25,
    MDL_LOAD_LIGHTNINGS = 27,
    MDL_LOAD_LIST_RECORDS = 28,
    MDL_LOAD_STREAKS = 29,
    MDL_LOAD_FLOAT_TRACKS = 30,
    MDL_LOAD_BYTE_TRACKS = 31,
    MDL_LOAD_VECTOR_TRACKS = 32,
    MDL_LOAD_INDEX_LISTS = 33,
    MDL_LOAD_PAIRS = 34,
};

// The depth of the world transform stack a skeleton's nodes may use while it is posed.
constexpr u32 MDL_NODE_STACK_DEPTH = 30;
// Textures (layers) of one material of the first table: fewer than this.
constexpr u32 MDL_MAX_MATERIAL_LAYERS = 16;
// Ready models the preload keeps.
constexpr u32 MDL_PRELOAD_KEEP = 32;

// ---- native material records -----------------------------------------------------------------------------
// The first material table: one record per material, its textures in a column of their own.
// The material value: its low byte the extra flags, the rest the colour key (a colour track of the skeleton;
// 0 none). colorTrack is the build's: the 1-based index of that track (0 none).
struct MdlMaterialRecord {
    u32 renderState, blendState, blendCode, value, pixelShaderId, firstTexture, textureCount;
    u32 colorTrack;
};
// Bit 0 of a material's blend-state word: texture-animated (its clouds and lightnings take its colour track).
constexpr u32 MDL_MATERIAL_TEXTURE_ANIMATED = 0x1;
struct MdlMaterialTexRecord {
    u32 flags;    // the renderer's texture flags
    i32 texArray; // a texture name's slot, or -1, -2, -3 for the special slots
    u32 transformHash;
    u32 stage;      // the renderer's stage code
    u32 name;       // the name byte: its low 7 bits index the texture names
    u32 addressing; // the renderer's addressing code
};
// The second material table: constants and transforms follow the materials.
// Its value is the colour key; colorTrack as for the first table.
struct MdlMaterial2Record {
    u32 renderState, blendState, byte1, value, byte6, firstConst, constCount, byte8, colorTrack;
};
struct MdlMaterial2TexRecord {
    u32 flags, byte, addressing;
};
// An animated constant: flags (bits 1 and 2 choose the skeleton's track list), the key of its track, the
// renderer's register of its name, and the build's 1-based index of the track in its list (0 none).
struct MdlMaterialConstant {
    u32 word0, word1;
    u32 reg;
    u32 track;
};
struct MdlMaterialTransform {
    u32 word0, word1;
};

// ---- conversions of file codes into the renderer's
// --------------------------------------------------------- (Stage codes and texture flags: mdltexconv.h.)
u32 MdlConvertBlendCode(u32 blendByte);
u32 MdlConvertAddressing(u32 addressingByte);
// The render-state and blend-state words of a material's flag byte.
void MdlConvertMaterialFlags(u32 flagByte, u32 *renderState, u32 *blendState);

// ---- the loader -----------------------------------------------------------------------------------------
// Fills the requested records (geometry, skeleton; either may be null) from the table or by loading them,
// without adding a holder. With file, the open bloated file is handed to the caller (null when it did not
// open), else it is closed. A record that cannot be loaded stays in the table empty.
void MdlLoadFile(const wchar *fileName, CModelGeom **geometry, CModelSkel **skeleton, HFile *file);
bool MdlIsFileLoaded(u32 kind, const wchar *fileName);
// Stream 2 of an archive name (bloated from stream 0 first when missing, unless flags ask for writing), or
// the loose file itself; null when it does not open.
HFile MdlOpenBloatedFile(const wchar *fileName, u32 flags);
// "Model: load failed on '<name>' (<reason>)" at severity 2.
void MdlReportLoadFailure(const wchar *fileName, u32 reason);

// The skeleton chunks of an open chunk file into an empty skeleton: the name lists, chunk 4001 and the
// joined animation files' skeletons. 0 or a reason (the skeleton is then empty).
u32 MdlLoadSkeletonChunks(CModelSkel *skeleton, const wchar *fileName, HRiff riff);
// One chunk into an empty record: 0, or a reason with the record left empty. The geometry's texture names
// must already be in it.
u32 MdlParseGeometryChunk(CModelGeom *geometry, const u8 *chunk, u32 bytes);
u32 MdlParseSkeletonChunk(CModelSkel *skeleton, const u8 *chunk, u32 bytes);

// ---- the preload ----------------------------------------------------------------------------------------
// True when the model of the file is ready to be created quickly; also for a name that is not an archive
// path, a file whose geometry is loaded and an archive file without a model stream.
bool ModelPreload(const wchar *fileName);
// Each frame: finishes the entries whose data has arrived and destroys the least recently used ready ones
// above MDL_PRELOAD_KEEP.
void ModelPreloadUpdate();
// Destroys every entry.
void ModelPreloadShutdown();
// Entries held, and those still waiting for their data (for tests and diagnostics).
u32 ModelPreloadCount();
u32 ModelPreloadPendingCount();
// Waits until the data of every pending entry has arrived (tests: the file layer reads in the background).
void ModelPreloadTestWait();
