// The material side of the combination: when two materials of the parts are the same (so that what they
// draw shares one combo set), the de-duplicated texture and material-file path lists, and the result's two
// material tables with every path index rewritten to the new lists. Textures of the instance's blit slots
// all take the path of the first texture met in their slot.
#include "base/core/assert.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/model/mdlcombint.h"
#include "engine/model/mdltex.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Makes the combo hash depend on the order of the textures, since a plain xor would give swapped
// textures the same value. The three bits pushed out at the top come back at the bottom:
// 0x20000001 becomes 0x00000009.
u32 Rotl3(u32 h) {
    return (h << 3) | (h >> 29);
}

// Lowers ASCII letters alone. Other characters are left as they are and slashes are not unified,
// so two spellings of one path that differ there stay two entries.
std::u16string Fold(const std::u16string &s) {
    std::u16string out = s;
    for (char16_t &c : out)
        if (c >= u'A' && c <= u'Z') c = (char16_t)(c + (u'a' - u'A'));
    return out;
}

// The path's index in the list, added when absent.
u32 PathFindOrAdd(ComboPaths *paths, const std::u16string &name) {
    // The folded form serves as the key only; the list keeps the spelling that came first.
    // "Skin.dds" followed by "skin.DDS" gives one entry, written "Skin.dds".
    const std::u16string key = Fold(name);
    auto found = paths->index.find(key);
    if (found != paths->index.end()) return found->second;
    const u32 index = (u32)paths->names.size();
    paths->index.emplace(key, index);
    paths->names.push_back(name);
    // Running size of the text that NameList copies, terminators included: a name of 5 characters
    // adds 12 bytes. It has to grow together with names, or the copy there would run past its
    // block.
    paths->bytes += 2 * ((u32)name.size() + 1);
    return index;
}

// The path joined to the source folder when the folder is not empty and the path is relative.
std::u16string Joined(const wchar *srcDir, const wchar *path) {
    // Without the join, the same relative name in models from two folders would fold to one key
    // and share an entry, though it means two files.
    if (!srcDir[0] || !PathIsRelative(path)) return path;
    wchar joined[MAX_PATH];
    PathCombine(joined, srcDir, path, MAX_PATH);
    return joined;
}

// The blit id of a layer (its coordinate source doubles as its slot), MDL_TEXREF_NO_SLOT for none.
u32 LayerSlotWord(const MdlMaterialTexRecord &layer) {
    return layer.texArray >= 0 ? (u32)layer.texArray : MDL_TEXREF_NO_SLOT;
}
u32 BlitId(u32 slotWord) {
    // Callers take a masked id at or above MODEL_NUM_TEX_BLITIDS as no slot, so MDL_TEXREF_NO_SLOT
    // must still lie in that range after the mask.
    return slotWord & MDL_TEXREF_SLOT_MASK;
}

// Textures are compared by their index in the combined list, not by name, so both sets must have
// got their paths from the same table. Equal texture counts are settled first because one bound
// then serves both layer runs.
bool LayeredEqual(const ComboSet &a, const ComboSet &b) {
    const MdlMaterialRecord &x = *a.layered, &y = *b.layered;
    if (x.renderState != y.renderState || x.blendState != y.blendState || x.blendCode != y.blendCode ||
        x.value != y.value || x.pixelShaderId != y.pixelShaderId || x.textureCount != y.textureCount)
        return false;
    for (u32 i = 0; i < x.textureCount; ++i) {
        const MdlMaterialTexRecord &s = a.layers[i], &t = b.layers[i];
        // srcPathWord is the whole word from the source file, path bits included. Two layers that
        // reach the same texture through different source indexes therefore do not match.
        if (a.texPathIndex[i] != b.texPathIndex[i] || a.srcPathWord[i] != b.srcPathWord[i] ||
            s.texArray != t.texArray || s.flags != t.flags || s.stage != t.stage ||
            s.addressing != t.addressing || s.transformHash != t.transformHash)
            return false;
    }
    return true;
}

// byte6, constCount and byte8 are the lengths of the texture, constant and uv animation runs, so
// they must agree before the loops below index both sets with one bound.
bool BinaryEqual(const ComboSet &a, const ComboSet &b) {
    const MdlMaterial2Record &x = *a.binary, &y = *b.binary;
    if (x.renderState != y.renderState || x.blendState != y.blendState || x.byte1 != y.byte1 ||
        x.value != y.value || x.byte6 != y.byte6 || x.byte8 != y.byte8 || x.constCount != y.constCount)
        return false;
    for (u32 i = 0; i < x.byte6; ++i) {
        if (a.texPathIndex[i] != b.texPathIndex[i] || a.srcPathWord[i] != b.srcPathWord[i] ||
            a.textures[i].flags != b.textures[i].flags || a.textures[i].addressing != b.textures[i].addressing)
            return false;
    }
    // Only the two words of each constant are compared; the first set's constants stand.
    for (u32 i = 0; i < x.constCount; ++i)
        if (a.constants[i].word0 != b.constants[i].word0 || a.constants[i].word1 != b.constants[i].word1)
            return false;
    for (u32 i = 0; i < x.byte8; ++i)
        if (a.uvAnims[i].word0 != b.uvAnims[i].word0 || a.uvAnims[i].word1 != b.uvAnims[i].word1) return false;
    return true;
}

bool ComboEqual(const ComboSet &a, const ComboSet &b) {
    // visTrack is not part of the hash, so sets that differ in it alone meet in one bucket and are
    // told apart here. The type must match before either comparison runs, because a set has only
    // its own kind of record pointer filled.
    if (a.mtlType != b.mtlType || a.visTrack != b.visTrack || a.hash != b.hash) return false;
    return a.mtlType == LAYERED_MTL ? LayeredEqual(a, b) : BinaryEqual(a, b);
}

} // namespace

// A binary record stores no start for its textures or uv animations. Their runs lie back to back
// in record order, so a start is the sum of the counts before it: with byte6 values 2, 1 and 3,
// material 2 begins at texture 3. The index counts within the binary table, not over both tables.
ComboBinaryRun ComboBinaryRunOf(const CModelGeom *geom, u32 material) {
    const auto *records = (const MdlMaterial2Record *)geom->m_contents.materials2;
    ComboBinaryRun run{0, 0};
    for (u32 i = 0; i < material; ++i) {
        run.textureBase += records[i].byte6;
        run.uvAnimBase += records[i].byte8;
    }
    return run;
}

// Turns into a reported failure what ComboSetGet asserts or takes for granted about the file's
// tables. On failure *why points to a string literal, which is not to be freed; on success it is
// left untouched.
bool ComboMaterialCheck(const CModelGeom *geom, u32 m, const char **why) {
    const MdlGeomContents &c = geom->m_contents;
    if (m >= c.materialCount + c.materialCount2) {
        *why = "a material index past the material tables";
        return false;
    }
    if (m < c.materialCount) {
        const MdlMaterialRecord &r = ((const MdlMaterialRecord *)c.materials)[m];
        if (r.textureCount > MDL_COMBINE_MAX_SHADERS) {
            *why = "more than 15 layers in a material";
            return false;
        }
        const auto *layers = (const MdlMaterialTexRecord *)c.materialTextures + r.firstTexture;
        for (u32 i = 0; i < r.textureCount; ++i) {
            if (layers[i].transformHash && !(layers[i].flags & 0x800)) {
                *why = "a texture animation on a layer without the transform flag";
                return false;
            }
        }
        return true;
    }
    // Material indexes run through the layered table and then on into the binary one. With 4
    // layered and 3 binary materials, m = 5 is binary record 1, and m = 7 has already been
    // refused.
    const u32 b = m - c.materialCount;
    const MdlMaterial2Record &r = ((const MdlMaterial2Record *)c.materials2)[b];
    const ComboBinaryRun run = ComboBinaryRunOf(geom, b);
    if (r.byte1 >= c.textureName2Count) {
        *why = "a material file index past the names";
        return false;
    }
    // The limit of 16 is the length of slotWords in ComboSetGet. The sums are widened to 64 bits
    // because a start near the top of the range would wrap and pass: 0xFFFFFFFF + 2 is 1 in 32
    // bits.
    if (r.byte6 > 16 || (u64)run.textureBase + r.byte6 > c.textureCount2 ||
        (u64)run.uvAnimBase + r.byte8 > c.transformCount || (u64)r.firstConst + r.constCount > c.constCount) {
        *why = "a binary material's run past its tables";
        return false;
    }
    const auto *textures = (const MdlMaterial2TexRecord *)c.materialTextures2 + run.textureBase;
    for (u32 i = 0; i < r.byte6; ++i) {
        // A binary texture must name a real path. A layer may go without one, which ComboSetGet
        // records as MDL_COMBINE_NO_PATH, so the layered branch above makes no such test.
        if ((textures[i].byte & MDL_TEXREF_PATH_MASK) >= c.texPathCount) {
            *why = "a texture path index past the paths";
            return false;
        }
    }
    return true;
}

// A slot's node is negative until the first texture claims it. If slot 3 first gets path index 7,
// a later texture in slot 3 also gets 7 and its own path is never added to the list. The outcome
// thus depends on the order in which the materials are added.
u32 ComboPathGet(ComboTable *table, const wchar *srcDir, const wchar *path, u32 blitWord) {
    const u32 id = BlitId(blitWord);
    if (id < MODEL_NUM_TEX_BLITIDS && table->blit[id].node >= 0) return (u32)table->blit[id].node;
    const u32 index = PathFindOrAdd(&table->texPaths, Joined(srcDir, path));
    if (id < MODEL_NUM_TEX_BLITIDS) table->blit[id].node = (i32)index;
    return index;
}

namespace {

// Sets of finished combinations, kept with their buffers for the next one: a rebuild combines the same
// parts again, and buffers of a character's size would otherwise be mapped and faulted in every time.
// Combinations run on the game thread only.
constexpr size_t SPARE_SETS = 64;

std::vector<ComboSet *> &SpareSets() {
    // Never destroyed: the sets stay reachable until the process ends.
    static auto *s_spares = new std::vector<ComboSet *>();
    return *s_spares;
}

// A spare is reset when it is taken, not when it is given back, so a parked set still holds the
// pointers of its last use.
ComboSet *ComboSetNew() {
    std::vector<ComboSet *> &spares = SpareSets();
    if (spares.empty()) return new ComboSet();
    ComboSet *combo = spares.back();
    spares.pop_back();
    combo->Reset();
    return combo;
}

} // namespace

// A field missing here would carry the previous combination's value into a reused set. The record
// pointers are simply dropped, because ComboSetGet aims them into the model's own tables and the
// set does not own that memory.
void ComboSet::Reset() {
    hash = mtlType = material = 0;
    geom = nullptr;
    layered = nullptr;
    layers = nullptr;
    binary = nullptr;
    textures = nullptr;
    constants = nullptr;
    uvAnims = nullptr;
    mtlIndex = 0;
    visTrack = amatPathIndex = texCount = 0;
    std::fill(std::begin(texPathIndex), std::end(texPathIndex), 0u);
    std::fill(std::begin(srcPathWord), std::end(srcPathWord), 0u);
    fvf = vertexSize = vertexCount = 0;
    std::fill(std::begin(indexCounts), std::end(indexCounts), 0u);
    dropped = false;
    // clear() empties a vector but keeps its capacity, and that capacity is what makes a spare set
    // worth keeping.
    for (std::vector<const u8 *> *list : {&geosets, &clouds, &emitters, &obstacles, &cloths}) list->clear();
    obstacleTypes.clear();
    groups.clear();
    groupHash.clear();
    for (std::vector<u16> &t : tris) t.clear();
    verts.clear();
    texAnimIds.clear();
}

// The set may be handed out again by the next ComboSetNew, so no table or caller may still hold
// the pointer. Once 64 spares are waiting, a further set is deleted.
void ComboSetDestroy(ComboSet *combo) {
    std::vector<ComboSet *> &spares = SpareSets();
    if (spares.size() < SPARE_SETS) spares.push_back(combo);
    else delete combo;
}

// Returns null for a material that is left out, otherwise the set to draw into: an equal one
// already in the table, or the new one. The set refers to the file's records without copying them,
// so the file must stay loaded until the material tables have been written.
ComboSet *ComboSetGet(ComboTable *table, const CModelGeom *file, u32 m, u32 flags, u32 track,
                      const HGrTexture *blitPresent) {
    const MdlGeomContents &c = file->m_contents;
    wchar srcDir[MAX_PATH] = {0};
    // When ExtractArchiveFileId accepts the model's name the folder stays empty, and Joined then
    // leaves the paths as they are.
    if (!ExtractArchiveFileId(file->FileName(), nullptr)) PathGetDir(srcDir, file->FileName(), MAX_PATH);
    ASSERTMSG(m < c.materialCount + c.materialCount2, "mtlIndex < layeredMtls.mtlCount+binaryMtls.mtlCount");

    ComboSet *combo = ComboSetNew();
    combo->geom = file;
    // Stays -1 until MdlCombineNumberMtls runs, as the final number depends on how many layered
    // sets there are.
    combo->mtlIndex = -1;
    combo->visTrack = track;
    u32 slotWords[16];
    if (m < c.materialCount) {
        combo->mtlType = LAYERED_MTL;
        combo->material = m;
        combo->layered = (const MdlMaterialRecord *)c.materials + m;
        combo->layers = (const MdlMaterialTexRecord *)c.materialTextures + combo->layered->firstTexture;
        combo->texCount = combo->layered->textureCount;
        ASSERTMSG(combo->texCount <= MDL_COMBINE_MAX_SHADERS, "mtlData->shaderCount < arrsize(combo->texPathIndex)");
        for (u32 i = 0; i < combo->texCount; ++i) slotWords[i] = LayerSlotWord(combo->layers[i]);
    } else {
        combo->mtlType = BINARY_MTL;
        combo->material = m - c.materialCount;
        combo->binary = (const MdlMaterial2Record *)c.materials2 + combo->material;
        const ComboBinaryRun run = ComboBinaryRunOf(file, combo->material);
        combo->textures = (const MdlMaterial2TexRecord *)c.materialTextures2 + run.textureBase;
        combo->constants = (const MdlMaterialConstant *)c.constants + combo->binary->firstConst;
        combo->uvAnims = (const MdlMaterialTransform *)c.transforms + run.uvAnimBase;
        combo->texCount = combo->binary->byte6;
        // Texture references of a binary material name no blit slot.
        for (u32 i = 0; i < combo->texCount; ++i) slotWords[i] = MDL_TEXREF_NO_SLOT;
    }

    // Under flag 0x10 a material that needs an absent blit texture is left out with what it draws.
    if (flags & MODEL_GEOMETRY_FLAG_CREATE_BIT0) {
        // This test comes before anything is added to the table, so a material left out leaves
        // behind no path, no claimed slot and no count. blitPresent is read nowhere else.
        for (u32 i = 0; i < combo->texCount; ++i) {
            const u32 id = BlitId(slotWords[i]);
            if (id < MODEL_NUM_TEX_BLITIDS && !blitPresent[id]) {
                ComboSetDestroy(combo);
                return nullptr;
            }
        }
    }

    for (u32 i = 0; i < combo->texCount; ++i) {
        const u32 word = combo->mtlType == LAYERED_MTL ? combo->layers[i].name : combo->textures[i].byte;
        // The full word is kept because its bits above the path mask go back into the result
        // beside the new path index.
        combo->srcPathWord[i] = word;
        const u32 pathIndex = word & MDL_TEXREF_PATH_MASK;
        // Pushed before the path test below, so that texAnimIds has one entry for each layer,
        // including layers without a texture.
        if (combo->mtlType == LAYERED_MTL) combo->texAnimIds.push_back(combo->layers[i].transformHash);
        if (pathIndex >= c.texPathCount) {
            // A layer that samples no texture (the loader lets it name none).
            combo->texPathIndex[i] = MDL_COMBINE_NO_PATH;
            continue;
        }
        ASSERTMSG(pathIndex < c.texPathCount, "texPathIndex < texPathCount");
        combo->texPathIndex[i] = ComboPathGet(table, srcDir, c.texPaths[pathIndex], slotWords[i]);
    }
    if (combo->mtlType == BINARY_MTL) {
        ASSERTMSG(combo->binary->byte1 < c.textureName2Count, "mtlData->amatIndex < amatPathCount");
        combo->amatPathIndex =
            PathFindOrAdd(&table->amatPaths, Joined(srcDir, c.textureNames2[combo->binary->byte1]));
    }
    // Counts distinct slots: two layers in slot 2 raise blitUsedCount once. A layer without a path
    // still marks its slot as used here.
    for (u32 i = 0; i < combo->texCount; ++i) {
        const u32 id = BlitId(slotWords[i]);
        if (id < MODEL_NUM_TEX_BLITIDS && !table->blit[id].used) {
            table->blit[id].used = true;
            ++table->blitUsedCount;
        }
    }

    // The path indexes must be final by now, as the binary hash is built from them. With material
    // file 1 and textures 4 and 5 it goes 1, 40, 360; with the textures swapped it ends at 288.
    // The layered hash leaves the paths out, so materials with different textures can share a
    // bucket and LayeredEqual decides.
    u32 h;
    if (combo->mtlType == LAYERED_MTL) {
        h = combo->layered->renderState;
        for (u32 i = 0; i < combo->texCount; ++i) h = Rotl3(h ^ combo->layers[i].stage ^ combo->layers[i].flags);
    } else {
        h = combo->amatPathIndex;
        for (u32 i = 0; i < combo->texCount; ++i) h = Rotl3(h ^ combo->texPathIndex[i]);
    }
    combo->hash = h;
    auto range = table->comboHash.equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
        if (ComboEqual(*it->second, *combo)) {
            ComboSetDestroy(combo);
            return it->second;
        }
    }
    // The order of combos becomes the order of the written records, and the counters below become
    // the sizes of their arrays. A set added without its counts would overrun those arrays.
    table->combos.push_back(combo);
    table->comboHash.emplace(h, combo);
    if (combo->mtlType == LAYERED_MTL) {
        table->layeredMtlCount += 1;
        table->shaderCount += combo->texCount;
    } else {
        table->binaryMtlCount += 1;
        table->binaryTextureCount += combo->texCount;
        table->binaryMtlConstCount += combo->binary->constCount;
        table->binaryMtlUVAnimCount += combo->binary->byte8;
    }
    return combo;
}

// Layered sets are numbered first, which matches the two-table numbering ComboMaterialCheck
// expects. Sets added as layered, binary, layered get 0, 2 and 1. It must run after the last
// ComboSetGet, since one more layered set would shift the binary numbers.
void MdlCombineNumberMtls(ComboTable *table) {
    i32 next = 0;
    for (u32 type : {LAYERED_MTL, BINARY_MTL})
        for (ComboSet *combo : table->combos)
            if (combo->mtlType == type) combo->mtlIndex = next++;
}

namespace {

// A name list as the loader keeps one: the pointers, then the names, in one allocation.
wchar **NameList(const ComboPaths &paths) {
    if (paths.names.empty()) return nullptr;
    // With 8-byte pointers, the names "a" and "bc" take 16 + 4 + 6 = 26 bytes. The pointers come
    // first so that they stay aligned, and freeing the list frees the names with it.
    u8 *block = (u8 *)ALLOCZERO(sizeof(wchar *) * paths.names.size() + paths.bytes);
    wchar **pointers = (wchar **)block;
    wchar *text = (wchar *)(block + sizeof(wchar *) * paths.names.size());
    for (size_t i = 0; i < paths.names.size(); ++i) {
        pointers[i] = text;
        memcpy(text, paths.names[i].c_str(), 2 * (paths.names[i].size() + 1));
        text += paths.names[i].size() + 1;
    }
    return pointers;
}

// A count of zero gives null instead of an empty block, so readers of the result must go by the
// counts.
template <typename T> T *Array(u32 count) {
    return count ? (T *)ALLOCZERO(sizeof(T) * count) : nullptr;
}

} // namespace

void MdlCombinePathList(const ComboTable &table, MdlGeomContents *dst) {
    dst->texPathCount = (u32)table.texPaths.names.size();
    dst->texPaths = NameList(table.texPaths);
    // One texture handle per path, in the same order as texPaths and zeroed at the start.
    dst->baseTexs = Array<HGrTexture>(dst->texPathCount);
    dst->textureName2Count = (u32)table.amatPaths.names.size();
    dst->textureNames2 = NameList(table.amatPaths);
}

void MdlCombineLayeredMtls(const ComboTable &table, MdlGeomContents *dst) {
    dst->materialCount = table.layeredMtlCount;
    dst->textureCount = table.shaderCount;
    auto *records = Array<MdlMaterialRecord>(table.layeredMtlCount);
    auto *layers = Array<MdlMaterialTexRecord>(table.shaderCount);
    u32 mtlIndex = 0, shaderIndex = 0;
    for (const ComboSet *combo : table.combos) {
        if (combo->mtlType != LAYERED_MTL) continue;
        MdlMaterialRecord &r = records[mtlIndex++];
        r = *combo->layered;
        // Set after the whole record was copied, which brought the source file's start along. Two
        // materials of 2 and 3 layers get 0 and 2.
        r.firstTexture = shaderIndex;
        for (u32 i = 0; i < combo->texCount; ++i) {
            MdlMaterialTexRecord &t = layers[shaderIndex++];
            t = combo->layers[i];
            // The path bits come from the combined list, the remaining bits from the source word.
            t.name = combo->texPathIndex[i] | (combo->srcPathWord[i] & ~MDL_TEXREF_PATH_MASK);
        }
    }
    // Checks that the walk met exactly what ComboSetGet counted, since the arrays were sized from
    // those counters.
    ASSERTMSG(table.layeredMtlCount == mtlIndex, "tbl.layeredMtlCount==mtlIndex");
    ASSERTMSG(table.shaderCount == shaderIndex, "tbl.shaderCount==shaderIndex");
    dst->materials = (u8 *)records;
    dst->materialTextures = (u8 *)layers;
}

// Only the constants get an explicit start in the record. Textures and uv animations must be
// appended in record order without gaps, because ComboBinaryRunOf finds them again by summing
// byte6 and byte8.
void MdlCombineBinaryMtls(const ComboTable &table, MdlGeomContents *dst) {
    dst->materialCount2 = table.binaryMtlCount;
    dst->textureCount2 = table.binaryTextureCount;
    dst->constCount = table.binaryMtlConstCount;
    dst->transformCount = table.binaryMtlUVAnimCount;
    auto *records = Array<MdlMaterial2Record>(table.binaryMtlCount);
    auto *textures = Array<MdlMaterial2TexRecord>(table.binaryTextureCount);
    auto *constants = Array<MdlMaterialConstant>(table.binaryMtlConstCount);
    auto *uvAnims = Array<MdlMaterialTransform>(table.binaryMtlUVAnimCount);
    u32 mtlIndex = 0, texIndex = 0, constIndex = 0, uvAnimIndex = 0;
    for (const ComboSet *combo : table.combos) {
        if (combo->mtlType != BINARY_MTL) continue;
        MdlMaterial2Record &r = records[mtlIndex++];
        r = *combo->binary;
        // The material file index now points into textureNames2 as MdlCombinePathList writes it
        // from the same table.
        r.byte1 = combo->amatPathIndex;
        r.firstConst = constIndex;
        for (u32 i = 0; i < combo->texCount; ++i) {
            MdlMaterial2TexRecord &t = textures[texIndex++];
            t = combo->textures[i];
            t.byte = combo->texPathIndex[i] | (combo->srcPathWord[i] & ~MDL_TEXREF_PATH_MASK);
        }
        // The loop bounds come from the copied record, so constCount and byte8 must stay as they
        // were in the source.
        for (u32 i = 0; i < r.constCount; ++i) constants[constIndex++] = combo->constants[i];
        for (u32 i = 0; i < r.byte8; ++i) uvAnims[uvAnimIndex++] = combo->uvAnims[i];
    }
    ASSERTMSG(table.binaryMtlCount == mtlIndex, "tbl.binaryMtlCount==mtlIndex");
    ASSERTMSG(table.binaryTextureCount == texIndex, "tbl.binaryTextureCount==texIndex");
    ASSERTMSG(table.binaryMtlConstCount == constIndex, "tbl.binaryMtlConstCount==constIndex");
    ASSERTMSG(table.binaryMtlUVAnimCount == uvAnimIndex, "tbl.binaryMtlUVAnimCount==uvAnimIndex");
    dst->materials2 = (u8 *)records;
    dst->materialTextures2 = (u8 *)textures;
    dst->constants = (u8 *)constants;
    dst->transforms = (u8 *)uvAnims;
}
