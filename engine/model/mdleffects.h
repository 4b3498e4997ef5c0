// The model effects tables: what an effect key (up to four effect ids packed into 32 bits) adds to the
// layered materials of a geometry, and the variants of its binary materials. Table 0 serves geometries of
// the archive, table 1 those of loose files (MODEL_GEOMETRY_FLAG_LOOSE_FILE). The file format is
// engine/model/amet/ametformat.h; the tables hold the whole file, its textures and a solid-colour texture
// per colour. All calls come from the game-logic thread.
#pragma once

#include "base/core/types.h"
#include "base/rtl/path.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlrecord.h"

constexpr u32 MDL_EFFECT_TABLE_ARCHIVE = 0;
constexpr u32 MDL_EFFECT_TABLE_LOOSE = 1;
constexpr u32 MDL_EFFECT_TABLES = 2;
// The effects table the interface start-up loads.
constexpr u32 MDL_EFFECTS_FILE_ID = 0x325AF;

// Result flags an effect gives the instance.
constexpr u32 MDL_EFFECT_RESULT_PROJECT = 0x800;
constexpr u32 MDL_EFFECT_RESULT_TINT = 0x1000;

// Destroys both tables; then loads table 0 from the archive file of fileId (when not 0) and table 1 from
// fileName (when given).
void ModelEffectsLoad(u32 fileId, const wchar *fileName);
// Loads one table from the file (which must be empty); false with the failure logged and the table left
// empty. The art folder (s_artRoot) is read again from the environment variable "ArtRoot" (empty when
// unset: paths of a table then resolve to nothing). A table of paths is taken only as table 1.
bool ModelEffectsInitialize(u32 table, const wchar *fileName);
// Closes the table's textures and empties it; an empty table stays as it is.
void ModelEffectsDestroy(u32 table);
// Both tables (the model textures' shutdown).
void ModelEffectsDestroyAll();
// A material set built with a table holds its bytes (the header and the entries it points at), which
// outlive the table's destruction until the last set drops them.
void ModelEffectsHold(const u8 *header);
void ModelEffectsDrop(const u8 *header);
// Bytes of destroyed tables still held (for tests).
u32 ModelEffectsRetiredCount();

// The table's file bytes (the header), null while it is not loaded; its textures, texCount of them.
const u8 *ModelEffectsHeader(u32 table);
const HGrTexture *ModelEffectsTextures(u32 table);
// The art folder of the last load ("" when "ArtRoot" was unset).
const wchar *ModelEffectsArtRoot();
// The table a geometry's effects come from.
inline u32 ModelEffectsTableOf(const CModelGeom *geom) {
    return (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE) ? MDL_EFFECT_TABLE_LOOSE
                                                                    : MDL_EFFECT_TABLE_ARCHIVE;
}

// Index of the effect key in the table's keys (binary search), or -1. The key is looked up whole: the ids
// packed into it are not looked up one by one.
i32 ModelEffectFind(const u8 *header, u32 effectKey);
// The record of effect index `index`, and its flags (AMET_RECORD_FLAG_*).
const u8 *ModelEffectRecord(const u8 *header, u32 index);
u32 ModelEffectRecordFlags(const u8 *record);

// Appends the effect's layers to the five layer arrays (MDLEXP_MAX_MTL_SHADERS entries each) of a material
// being built, up to that many layers (further layers are dropped). A projecting effect's layers take
// transformSlot as their texture transform index. Result flags gain MDL_EFFECT_RESULT_*. False when the
// table is not loaded or lacks the key.
bool ModelEffectApplyLayers(u32 table, u32 effectKey, u32 *layerCount, HGrTexture *textures, u32 *ops,
                            u32 *arguments, i32 *coordSources, i32 *transforms, i32 transformSlot,
                            u32 *resultFlags, const u8 **effectRecord);

// The effect entry of a binary material under an effect key (not 0) in the geometry's table, or null with
// the reason logged. materialFile receives the variant's material file: an archive path, or a path under
// the art folder. binaryMtlName is the material file name the geometry gives the material.
const u8 *ModelEffectEntryFind(const CModelGeom *geom, u32 effectKey, const wchar *binaryMtlName,
                               wchar materialFile[MAX_PATH]);

// Fields of an effect entry (ametformat.h): texture count, kind and value of texture i; parameter count,
// kind and value of parameter i.
u32 ModelEffectEntryTexCount(const u8 *entry);
u32 ModelEffectEntryTexKind(const u8 *entry, u32 i);
u32 ModelEffectEntryTexValue(const u8 *entry, u32 i);
u32 ModelEffectEntryParamCount(const u8 *entry);
u32 ModelEffectEntryParamKind(const u8 *entry, u32 i);
u32 ModelEffectEntryParamValue(const u8 *entry, u32 i);
