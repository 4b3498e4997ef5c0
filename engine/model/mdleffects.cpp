/*
 * Loads effects tables from files and finds, by effect key, the layers to append to a material and
 * the variant entry of a binary material. ModelEffectsInitialize must fill an empty table first;
 * lookups then resolve offset fields directly in the file bytes, so the records and entries they
 * return point into those bytes. The bytes are counted: the table has one count and
 * ModelEffectsHold adds more, so destroying a table closes its textures at once but frees the
 * bytes only at count zero. Tables of paths also share the art folder, read again at each load
 * that passes validation.
 */
#include "engine/model/mdleffects.h"

#include "base/core/assert.h"
#include "base/os/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex.h"
#include "engine/model/amet/ametformat.h"
#include "engine/model/amet/ametload.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdltex.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A table's file bytes. Material sets keep pointers into them (the table they were built with and their
// effect entries), so the bytes stay while the table or any such set holds them.
struct EffectBytes {
    TArray<u8> data;
    // Starts at 1 for the table itself, given up in ModelEffectsDestroy. Two material sets on a
    // loaded table make it 3.
    u32 holders = 1;
};

// One loaded file with the textures made from it. A null header means the table is empty;
// otherwise header is the start of bytes->data, and that address also identifies the table in
// ModelEffectsHold and ModelEffectsDrop.
struct EffectTable {
    EffectBytes *bytes = nullptr;
    const u8 *header = nullptr;
    // Both arrays own their handles and keep the file's order, because layers refer to them by
    // index.
    TArray<HGrTexture> textures;
    TArray<HGrTexture> colorTextures;
};

EffectTable s_effectTables[MDL_EFFECT_TABLES];
std::vector<EffectBytes *> s_retiredBytes; // of destroyed tables, still held by material sets
wchar s_artRoot[MAX_PATH];

// `at` counts bytes, not words, from `data`, which may be the header, a record or an entry.
u32 Word(const u8 *data, u32 at) {
    return MdlGetU32(data + at);
}

// Element i of the u32 array the offset field at `field` points to.
u32 ArrayWord(const u8 *data, u32 field, u32 i) {
    // AmetTarget's result counts from the same `data` it was given, so one helper serves header,
    // record and entry. Element 3 lies 12 bytes past the target.
    return Word(data, AmetTarget(data, field) + 4 * i);
}

// The UTF-16 path the offset field at `field` points to (validated as terminated at load), cut to
// MAX_PATH - 1 characters.
void ReadPath(const u8 *data, u32 field, wchar out[MAX_PATH]) {
    // Units are copied out with memcpy, so the path needs no particular alignment in the file
    // bytes.
    const u8 *at = data + AmetTarget(data, field);
    u32 n = 0;
    for (; n < MAX_PATH - 1; ++n) {
        u16 unit;
        memcpy(&unit, at + 2 * n, 2);
        if (!unit) break;
        out[n] = (wchar)unit;
    }
    out[n] = 0;
}

void ReadArtRoot() {
    // Cleared first, so an unset variable leaves an empty root instead of the one from an earlier
    // load.
    s_artRoot[0] = 0;
    if (const char *root = getenv("ArtRoot")) StrFromUtf8(s_artRoot, root, MAX_PATH);
}

// The art folder, normalised, with one separator at its end; false when it is not set.
bool ArtFolder(wchar root[MAX_PATH]) {
    // The limit of MAX_PATH - 1 leaves room for the separator that may be appended below.
    if (!s_artRoot[0] || !PathFromString(root, s_artRoot, MAX_PATH - 1)) return false;
    const u32 chars = StrLen(root);
    if (root[chars - 1] != '/') StrCat(root, u"/", MAX_PATH);
    return true;
}

// The full path of a path relative to the art folder, when the art folder is set and the normalised
// result stays inside it; else false (logged).
bool ArtPath(const wchar *relative, wchar out[MAX_PATH]) {
    out[0] = 0;
    wchar root[MAX_PATH], joined[MAX_PATH];
    if (!relative[0] || !PathIsRelative(relative) || !ArtFolder(root)) return false;
    PathCombine(joined, root, relative, MAX_PATH);
    if (!PathFromString(out, joined, MAX_PATH)) return false;
    // Compares only the first StrLen(root) characters. As root ends with a separator, "/art2/x"
    // does not pass for a file under "/art/": the two differ at the fifth character.
    if (StrCmp(out, root, StrLen(root))) {
        LogPrintf(2, u"ModelEffects: path '%s' leaves the art folder", relative);
        out[0] = 0;
        return false;
    }
    return true;
}

// Returns a duplicate handle, so that ModelEffectsDestroy can close it like the table's other
// textures while the built-in one stays open.
HGrTexture MissingTexture() {
    if (!ModelTexIsInitialized()) ModelTexInitialize();
    return GrTextureDuplicate(ModelTexGetBuiltins().texMissing);
}

void ReportFailure(const wchar *fileName) {
    FileNameLabel label;
    FileNameLabelInit(&label, fileName);
    LogPrintf(2, u"ModelEffectsInitialize() failed on file '%s'", label.text);
}

// Binary search of a u32 among count ascending words at the target of the offset field.
i32 FindWord(const u8 *data, u32 field, u32 count, u32 value) {
    // The match, if there is one, lies in [lo, hi). For 40 in 10, 20, 30, 40, 50: mid 2 holds 30,
    // so lo is 3; mid 4 holds 50, so hi is 4; mid 3 matches and 3 is returned. A count of 0 gives
    // -1.
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        const u32 at = ArrayWord(data, field, mid);
        if (at == value) return (i32)mid;
        if (at < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

} // namespace

void ModelEffectsLoad(u32 fileId, const wchar *fileName) {
    // ModelEffectsInitialize asserts that its table is empty, so both are cleared first. The two
    // loads are independent: a failure of the first does not stop the second.
    for (u32 t = 0; t < MDL_EFFECT_TABLES; ++t) ModelEffectsDestroy(t);
    if (fileId) {
        wchar path[3];
        MakeArchiveFilePath(fileId, path);
        ModelEffectsInitialize(MDL_EFFECT_TABLE_ARCHIVE, path);
    }
    if (fileName) ModelEffectsInitialize(MDL_EFFECT_TABLE_LOOSE, fileName);
}

bool ModelEffectsInitialize(u32 table, const wchar *fileName) {
    ASSERT(table < MDL_EFFECT_TABLES);
    EffectTable &t = s_effectTables[table];
    ASSERTMSG(!t.header, "!effectData->header");
    const u8 *data = nullptr;
    t.bytes = new EffectBytes;
    if (!AmetLoad(fileName, &t.bytes->data, &data)) data = nullptr;
    // Paths of a table resolve under the art folder; the archive's table names archive files only.
    if (data && table == MDL_EFFECT_TABLE_ARCHIVE && !(Word(data, AMET_OFS_FLAGS) & AMET_FLAG_ARCHIVE)) {
        LogPrintf(2, u"ModelEffects: the archive's table names paths");
        data = nullptr;
    }
    // Nothing but the bytes exists yet and no set can hold them, since the header was not
    // published; they are deleted directly, without the retired list.
    if (!data) {
        ReportFailure(fileName);
        t.header = nullptr;
        delete t.bytes;
        t.bytes = nullptr;
        return false;
    }
    AmetConvertTextures(t.bytes->data.Ptr());
    t.header = t.bytes->data.Ptr();
    // Has to precede the texture loop, where ArtPath resolves against this root.
    ReadArtRoot();
    const bool archive = Word(t.header, AMET_OFS_FLAGS) & AMET_FLAG_ARCHIVE;
    const u32 texCount = Word(t.header, AMET_OFS_TEXTURE_COUNT);
    // With no textures the offset field is not followed; the 0 is never used, as the loop below
    // does not run.
    const u32 texStart = texCount ? AmetTarget(t.header, AMET_OFS_TEXTURES) : 0;
    t.textures.SetCount(texCount);
    for (u32 i = 0; i < texCount; ++i) {
        wchar path[MAX_PATH];
        if (archive) {
            // In an archive table the word is a file id; in a table of paths the same word is an
            // offset field leading to the path.
            MakeArchiveFilePath(Word(t.header, texStart + 4 * i), path);
            t.textures[i] = GrTextureLoad(path, 0);
        } else {
            wchar relative[MAX_PATH];
            ReadPath(t.header, texStart + 4 * i, relative);
            t.textures[i] = ArtPath(relative, path) ? GrTextureLoad(path, 0) : MissingTexture();
        }
    }
    const u32 colorCount = Word(t.header, AMET_OFS_COLOR_COUNT);
    t.colorTextures.SetCount(colorCount);
    for (u32 i = 0; i < colorCount; ++i)
        t.colorTextures[i] = GrTextureCreateSolidColor(ArrayWord(t.header, AMET_OFS_COLORS, i));
    return true;
}

void ModelEffectsDestroy(u32 table) {
    ASSERT(table < MDL_EFFECT_TABLES);
    EffectTable &t = s_effectTables[table];
    if (!t.header) return;
    for (u32 i = 0; i < t.textures.Count(); ++i)
        if (t.textures[i]) HandleClose(t.textures[i]);
    for (u32 i = 0; i < t.colorTextures.Count(); ++i)
        if (t.colorTextures[i]) HandleClose(t.colorTextures[i]);
    t.textures.Clear();
    t.colorTextures.Clear();
    t.header = nullptr;
    // With two sets holding the bytes the count goes from 3 to 2, and the bytes move to the
    // retired list at the same address, so the sets' pointers stay valid. Without sets it reaches
    // 0 and they are freed here.
    if (--t.bytes->holders)
        s_retiredBytes.push_back(t.bytes);
    else
        delete t.bytes;
    t.bytes = nullptr;
}

// Only a loaded table can gain holders; retired bytes can only lose them. Each call needs one
// matching ModelEffectsDrop.
void ModelEffectsHold(const u8 *header) {
    for (EffectTable &t : s_effectTables) {
        if (t.header == header) {
            ++t.bytes->holders;
            return;
        }
    }
    ASSERTMSG(false, "a table that is not loaded");
}

void ModelEffectsDrop(const u8 *header) {
    for (EffectTable &t : s_effectTables) {
        if (t.header == header) {
            // The table's own count must remain after the drop; only ModelEffectsDestroy gives
            // that one up.
            ASSERT(t.bytes->holders > 1);
            --t.bytes->holders;
            return;
        }
    }
    // The table was destroyed after the set took its hold, so the bytes are found by their start
    // address, which the header pointer equals.
    for (size_t i = 0; i < s_retiredBytes.size(); ++i) {
        EffectBytes *bytes = s_retiredBytes[i];
        if (bytes->data.Ptr() != header) continue;
        if (!--bytes->holders) {
            delete bytes;
            s_retiredBytes.erase(s_retiredBytes.begin() + (std::ptrdiff_t)i);
        }
        return;
    }
    ASSERTMSG(false, "a table nobody holds");
}

u32 ModelEffectsRetiredCount() {
    return (u32)s_retiredBytes.size();
}

void ModelEffectsDestroyAll() {
    // Bytes that sets still hold go to the retired list and outlive this call until their last
    // drop.
    for (u32 t = 0; t < MDL_EFFECT_TABLES; ++t) ModelEffectsDestroy(t);
}

const u8 *ModelEffectsHeader(u32 table) {
    ASSERT(table < MDL_EFFECT_TABLES);
    return s_effectTables[table].header;
}

const HGrTexture *ModelEffectsTextures(u32 table) {
    ASSERT(table < MDL_EFFECT_TABLES);
    return s_effectTables[table].textures.Ptr();
}

const wchar *ModelEffectsArtRoot() {
    return s_artRoot;
}

i32 ModelEffectFind(const u8 *header, u32 effectKey) {
    // A table that is not loaded behaves like one without the key, which spares callers a separate
    // test.
    if (!header) return -1;
    return FindWord(header, AMET_OFS_EFFECT_KEYS, Word(header, AMET_OFS_EFFECT_COUNT), effectKey);
}

const u8 *ModelEffectRecord(const u8 *header, u32 index) {
    // Two steps: the records field leads to an array of offset fields, and field `index` of that
    // array leads to the record. For index 2 the field lies 8 bytes into the array.
    const u32 field = AmetTarget(header, AMET_OFS_EFFECT_RECORDS) + 4 * index;
    return header + AmetTarget(header, field);
}

u32 ModelEffectRecordFlags(const u8 *record) {
    return Word(record, AMET_RECORD_OFS_FLAGS);
}

bool ModelEffectApplyLayers(u32 table, u32 effectKey, u32 *layerCount, HGrTexture *textures, u32 *ops,
                            u32 *arguments, i32 *coordSources, i32 *transforms, i32 transformSlot,
                            u32 *resultFlags, const u8 **effectRecord) {
    ASSERT(table < MDL_EFFECT_TABLES);
    const EffectTable &t = s_effectTables[table];
    const i32 index = ModelEffectFind(t.header, effectKey);
    if (index < 0) return false;
    const u8 *record = ModelEffectRecord(t.header, (u32)index);
    const u32 flags = ModelEffectRecordFlags(record);
    const u32 layers = Word(record, AMET_RECORD_OFS_LAYER_COUNT);
    // Layers go after those already present: with *layerCount at 2 and room left, an effect of
    // three layers fills slots 2 to 4 and leaves 5. Reaching the limit is no failure; the result
    // flags are still set and true is returned.
    for (u32 i = 0; i < layers && *layerCount < MDLEXP_MAX_MTL_SHADERS; ++i) {
        const u32 n = *layerCount;
        const u32 texType = ArrayWord(record, AMET_RECORD_OFS_TEX_TYPE, i);
        const u32 texIndex = ArrayWord(record, AMET_RECORD_OFS_TEX_INDEX, i);
        switch (texType) {
        case AMET_TEX_COLOR:
            ASSERTMSG(texIndex < t.colorTextures.Count(),
                      "effect->texIndex[layerIndex]<effectData->colorCount");
            // The handle is not duplicated here; the table's copy is closed by
            // ModelEffectsDestroy.
            textures[n] = t.colorTextures[texIndex];
            break;
        case AMET_TEX_TABLE:
            ASSERTMSG(texIndex < t.textures.Count(), "effect->texIndex[layerIndex]<effectData->texCount");
            textures[n] = t.textures[texIndex];
            break;
        case AMET_TEX_NONE: textures[n] = nullptr; break;
        default: ASSERTMSG(false, "No valid case for switch variable 'effect->texType'");
        }
        ops[n] = ArrayWord(record, AMET_RECORD_OFS_STAGES, i);
        arguments[n] = ArrayWord(record, AMET_RECORD_OFS_TEX_FLAGS, i);
        coordSources[n] = (i32)ArrayWord(record, AMET_RECORD_OFS_TEX_SLOTS, i);
        transforms[n] = (flags & AMET_RECORD_FLAG_PROJECT) ? transformSlot : 0;
        *layerCount = n + 1;
    }
    // Flags are or-ed in, so results of effects applied earlier to the same material remain.
    if (flags & AMET_RECORD_FLAG_TINT) *resultFlags |= MDL_EFFECT_RESULT_TINT;
    if (flags & AMET_RECORD_FLAG_PROJECT) *resultFlags |= MDL_EFFECT_RESULT_PROJECT;
    // The record lies in the table's bytes, so keeping it beyond the table's life takes a
    // ModelEffectsHold.
    if (effectRecord) *effectRecord = record;
    return true;
}

const u8 *ModelEffectEntryFind(const CModelGeom *geom, u32 effectKey, const wchar *binaryMtlName,
                               wchar materialFile[MAX_PATH]) {
    materialFile[0] = 0;
    const u8 *header = ModelEffectsHeader(ModelEffectsTableOf(geom));
    const i32 effect = ModelEffectFind(header, effectKey);
    if (effect < 0) {
        LogPrintf(2, u"no effect found for 0x%x", effectKey);
        return nullptr;
    }
    const u32 keyCount = Word(header, AMET_OFS_MATERIAL_KEY_COUNT);
    // Entries form a grid: each effect has its own entry table, indexed by the position of the
    // material's key. The effect index picks the offset field of that table, and the key index
    // found below picks the entry in it.
    const u32 entryTable = AmetTarget(header, AmetTarget(header, AMET_OFS_ENTRY_TABLES) + 4 * (u32)effect);
    if (Word(header, AMET_OFS_FLAGS) & AMET_FLAG_ARCHIVE) {
        u8 stream;
        const u32 fileId = ExtractArchiveFileId(binaryMtlName, &stream);
        const i32 key = fileId ? FindWord(header, AMET_OFS_MATERIAL_KEYS, keyCount, fileId) : -1;
        const u8 *entry = key < 0 ? nullptr : header + entryTable + AMET_ENTRY_BYTES * (u32)key;
        // An entry whose material word is 0 counts as lacking, just like a material without a key.
        if (!entry || !Word(entry, AMET_ENTRY_OFS_MATERIAL)) {
            LogPrintf(1, u"binary material 0x%x lacks effect entry for for 0x%x", fileId, effectKey);
            return nullptr;
        }
        wchar path[3];
        MakeArchiveFilePath(Word(entry, AMET_ENTRY_OFS_MATERIAL), path);
        StrCopy(materialFile, path, MAX_PATH);
        return entry;
    }
    // A table of paths: the key is the material's path relative to the art folder, lower-cased.
    wchar folder[MAX_PATH], joined[MAX_PATH], full[MAX_PATH], relative[MAX_PATH], root[MAX_PATH];
    // The material name is taken relative to the geometry's folder. With root "/art/", a geometry
    // in "/art/tree" and the name "Bark.mtl", the relative path is "./tree/Bark.mtl" and the key
    // becomes "tree/bark.mtl".
    PathGetDir(folder, geom->FileName(), MAX_PATH);
    PathCombine(joined, folder, binaryMtlName, MAX_PATH);
    const bool rooted = ArtFolder(root) && PathFromString(full, joined, MAX_PATH) &&
                        PathMakeRelative(relative, PATH_FLAG_DIRECTORY, root, 0, full, MAX_PATH);
    // A path that climbs out of the art folder has no key there either.
    if (!rooted || relative[0] != '.' || relative[1] != '/' || StrStr(relative, u"../")) {
        FileNameLabel label;
        FileNameLabelInit(&label, geom->FileName());
        LogPrintf(1, u"unable to create effect key for model %s", label.text);
        return nullptr;
    }
    StrLower(relative);
    const wchar *key = relative + 2;
    // The same search as FindWord, but over paths, which must be in ascending order without regard
    // to case.
    u32 lo = 0, hi = keyCount;
    const u32 keys = AmetTarget(header, AMET_OFS_MATERIAL_KEYS);
    const u8 *entry = nullptr;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        wchar at[MAX_PATH];
        ReadPath(header, keys + 4 * mid, at);
        const int order = StrCmpI(at, key);
        if (!order) {
            // Order ignores case but a match does not: a stored key that differs from the
            // lower-cased one only in case ends the search without an entry.
            if (!StrCmp(at, key)) entry = header + entryTable + AMET_ENTRY_BYTES * mid;
            break;
        }
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    wchar variant[MAX_PATH];
    variant[0] = 0;
    // The variant path's offset field is resolved from the entry, not from the header. An empty
    // path means that the effect has no variant for this material.
    if (entry) ReadPath(entry, AMET_ENTRY_OFS_MATERIAL, variant);
    if (!entry || !variant[0]) {
        LogPrintf(1, u"binary material '%s' lacks effect entry for 0x%x", key, effectKey);
        return nullptr;
    }
    // The path comes from the file, so it must pass the same art folder check as the table's
    // textures.
    if (!ArtPath(variant, materialFile)) return nullptr;
    return entry;
}

// The accessors from here on read straight from the file bytes, so `entry` must be non-null and
// its bytes still loaded or held.
u32 ModelEffectEntryTexCount(const u8 *entry) {
    return Word(entry, AMET_ENTRY_OFS_TEX_COUNT);
}
// Kind i and value i describe the same texture; the caller keeps i below ModelEffectEntryTexCount.
u32 ModelEffectEntryTexKind(const u8 *entry, u32 i) {
    return ArrayWord(entry, AMET_ENTRY_OFS_TEX_KINDS, i);
}
u32 ModelEffectEntryTexValue(const u8 *entry, u32 i) {
    return ArrayWord(entry, AMET_ENTRY_OFS_TEX_VALUES, i);
}
u32 ModelEffectEntryParamCount(const u8 *entry) {
    return Word(entry, AMET_ENTRY_OFS_PARAM_COUNT);
}
// Parameters are paired by index in the same way, with i below ModelEffectEntryParamCount.
u32 ModelEffectEntryParamKind(const u8 *entry, u32 i) {
    return ArrayWord(entry, AMET_ENTRY_OFS_PARAM_KINDS, i);
}
u32 ModelEffectEntryParamValue(const u8 *entry, u32 i) {
    return ArrayWord(entry, AMET_ENTRY_OFS_PARAM_VALUES, i);
}
