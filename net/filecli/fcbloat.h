// Expansion by file type: the archive writer decides a received file's type from its decompressed bytes
// and hands it to the module that expands (bloats) that type. Those modules sit above the network client
// and register their expanders here; until one does, its files are stored as received with a log line.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

// File types, decided from the decompressed data.
constexpr u32 FC_TYPE_NONE = 0;       // none of the below (also data of fewer than 4 bytes)
constexpr u32 FC_TYPE_ATEX = 1;       // first u32 "ATEX": texture
constexpr u32 FC_TYPE_SERVER_MAP = 2; // chunk file of type 1: a server map
constexpr u32 FC_TYPE_MAP = 3;        // chunk file of type 3: map, expanded on the event thread
constexpr u32 FC_TYPE_MODEL_2 = 4;    // chunk file of type 2: model
constexpr u32 FC_TYPE_MODEL_5 = 5;    // chunk file of type 5: model
constexpr u32 FC_TYPE_ATTX = 6;       // first u32 "ATTX": terrain texture
constexpr u32 FC_TYPE_RIFF_8 = 7;     // chunk file of type 8
constexpr u32 FC_TYPE_RIFF_OTHER = 8; // a chunk file of any other type
constexpr u32 FC_TYPES = 9;

constexpr u32 FC_SIGNATURE_ATEX = 0x58455441; // the bytes "ATEX"
constexpr u32 FC_SIGNATURE_ATTX = 0x58545441; // the bytes "ATTX"

u32 FcBloatGetType(u32 bytes, const void *data);

// One step of an expansion. *state is null at the first call and stays non-null while the expansion is
// unfinished; incremental asks expansions that can work in steps to do so. A finished expansion sets
// *failed on failure and may leave new data in newData (empty: the input is stored as it is).
using FcBloatProc = void (*)(u32 fileId, u32 bytes, const void *data, bool incremental, bool *failed,
                             TArray<u8> *newData, void **state);

// One seam per expanding module, each registered by that module; a null expander (the default of each)
// stores the type's files as received.
struct FcBloatAtexProcs {
    FcBloatProc atex; // texture expansion (ImgAtexBloat), in steps. Default: none.
};
extern TSeam<FcBloatAtexProcs> g_fcBloatAtexSeam;
struct FcBloatModelProcs {
    FcBloatProc model; // model expansion (MdlBloatFile), in steps; types 4 and 5. Default: none.
};
extern TSeam<FcBloatModelProcs> g_fcBloatModelSeam;
struct FcBloatMapProcs {
    // Map expansion (MapBloatFile) on the event thread; the map module stores its result. Default: none.
    FcBloatProc map;
    // Terrain texture conversion (MapConvertTerrainTexture); its result is not used. Default: none.
    FcBloatProc attx;
};
extern TSeam<FcBloatMapProcs> g_fcBloatMapSeam;

// The texture expander (ImgAtexExpand of the image module): in steps when incremental, else in one call;
// a file that does not decode fails.
void ImgAtexBloat(u32 fileId, u32 bytes, const void *data, bool incremental, bool *failed,
                  TArray<u8> *newData, void **state);
// Registers the texture expander (g_fcBloatAtexSeam); the program's start-up calls it.
void FcBloatRegisterAtex();

// The map expander (MapBloatFile of the map module, which writes the bloated map as the file's stream 1); the
// file is stored as received whether or not the bloat succeeds, since the map loader bloats it again.
void MapBloatDownloaded(u32 fileId, u32 bytes, const void *data, bool incremental, bool *failed,
                        TArray<u8> *newData, void **state);
// The terrain texture conversion (MapConvertTerrainTexture of the terrain); the downloaded file is stored as
// received, the terrain bloats it in the archive when it first reads the tile.
void TerrainTextureConvertDownloaded(u32 fileId, u32 bytes, const void *data, bool incremental, bool *failed,
                                     TArray<u8> *newData, void **state);
// Registers the map expander and the terrain texture conversion (g_fcBloatMapSeam); the program's start-up and
// tnfetch call it.
void FcBloatRegisterMap();

// The model expander (MdlBloatFile of the model module, which writes the bloated streams 2 and 11 of the file
// and a type-5 file's images, in two steps when incremental); the file is stored as received whether or not
// every chunk bloats, since the model loader bloats it again from stream 0.
void MdlBloatDownloaded(u32 fileId, u32 bytes, const void *data, bool incremental, bool *failed,
                        TArray<u8> *newData, void **state);
// Registers the model expander (g_fcBloatModelSeam); the program's start-up and tnfetch call it.
void MdlBloatRegister();
