/*
 * Turns the material records of a model geometry into renderer material handles. Layered records
 * are first read into an MdlLayerList, which the ordinary, fade, impostor and mip builders then
 * adjust and hand to a material creator. Binary records instead name a material file, which is
 * loaded with textures and transforms gathered from the geometry or from an effect entry. Where a
 * specialised form cannot be created, the layered builders try a plainer one, and many failures
 * end in a duplicate of the missing material. The geometry's tables must be filled before a call,
 * since every lookup goes through m_contents.
 */
#include "engine/model/mdlbuild.h"

#include "base/core/assert.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdltex.h"

#include <cstring>

namespace {

// The material creation's view of a layer list.
MdlMtlLayerList View(const MdlLayerList &l) {
    // The view borrows the arrays of the list instead of copying them, so the list has to outlive
    // the call that receives the view.
    return {l.count, l.textures, l.ops, l.arguments, l.coordSources, l.transforms};
}

const MdlMaterialRecord &Layered(const CModelGeom *geom, u32 material) {
    ASSERT(material < geom->m_contents.materialCount);
    return ((const MdlMaterialRecord *)geom->m_contents.materials)[material];
}
const MdlMaterial2Record &Binary(const CModelGeom *geom, u32 material) {
    ASSERT(material < geom->m_contents.materialCount2);
    return ((const MdlMaterial2Record *)geom->m_contents.materials2)[material];
}

// Sets up the built-in textures and materials on first use, so a builder can run without an
// earlier initialisation call.
MdlTexBuiltins Builtins() {
    if (!ModelTexIsInitialized()) ModelTexInitialize();
    return ModelTexGetBuiltins();
}

// Hands out a duplicate, because callers own the handle they get and may close it; returning the
// shared one would let a caller close it for everybody.
HGrMaterial Missing() {
    return (HGrMaterial)HandleDuplicate(Builtins().mtlMissing);
}

// pixelShaderId 1 and 2 ask for the glow form; 0 for none. The loader lets other values through, so they
// are file data: they draw as the plain form, logged.
bool WantsShader(const CModelGeom *geom, const MdlMaterialRecord &record) {
    if (record.pixelShaderId == 1 || record.pixelShaderId == 2) return true;
    // Zero is the ordinary case and stays silent. A value such as 3 is logged and then treated
    // like zero.
    if (record.pixelShaderId) {
        FileNameLabel label;
        FileNameLabelInit(&label, geom->FileName());
        LogPrintf(2, u"MdlBuild: '%s' names pixel shader %u", label.text, record.pixelShaderId);
    }
    return false;
}

// The plain layer material. A layer without texture (an effect's texType 2) samples white, as a stage
// without texture does; a material without layers (the file allows it) draws as the missing material.
HGrMaterial CreateLayers(const CModelGeom *geom, const MdlLayerList &l, u32 flags, u32 sortOrder) {
    if (!l.count) {
        FileNameLabel label;
        FileNameLabelInit(&label, geom->FileName());
        LogPrintf(2, u"MdlBuild: a material of '%s' has no layers", label.text);
        return Missing();
    }
    HGrTexture textures[MDLEXP_MAX_MTL_SHADERS];
    // Replaces null entries in a local copy, so the caller's list keeps its nulls.
    for (u32 i = 0; i < l.count; ++i) textures[i] = l.textures[i] ? l.textures[i] : Builtins().texWhite;
    return ModelMaterialCreateLayers(l.count, textures, l.ops, l.arguments, l.coordSources, l.transforms,
                                     flags, sortOrder);
}

// A binary material's run lies inside the geometry's texture references and transforms, and its name
// inside its names; the loader does not tie these counts together, so the builders check them.
bool BinaryRunFits(const CModelGeom *geom, u32 material, const MdlBinaryRun &run) {
    const MdlGeomContents &c = geom->m_contents;
    // The sums are made in 64 bits because a 32-bit sum could wrap: base 0xffffffff with 2
    // references would become 1 and pass. A run may end exactly at the table's end, so base 10
    // with 3 references fits a table of 13 but not one of 12.
    if (ModelBinaryMaterialName(geom, material) &&
        (u64)run.textureBase + ModelBinaryMaterialTexCount(geom, material) <= c.textureCount2 &&
        (u64)run.transformBase + ModelBinaryMaterialTransformCount(geom, material) <= c.transformCount)
        return true;
    FileNameLabel label;
    FileNameLabelInit(&label, geom->FileName());
    LogPrintf(2, u"MdlBuild: binary material %u of '%s' lies outside its tables", material, label.text);
    return false;
}

// Copies word1 of each transform record in the run. It does no range check, so BinaryRunFits must
// have accepted the run first, and the output needs room for the material's whole transform count.
void ReadTransforms(const CModelGeom *geom, u32 material, const MdlBinaryRun &run, u32 *transforms) {
    const auto *records = (const MdlMaterialTransform *)geom->m_contents.transforms;
    const u32 count = ModelBinaryMaterialTransformCount(geom, material);
    for (u32 i = 0; i < count; ++i) transforms[i] = records[run.transformBase + i].word1;
}

// The mip view's texture of a path index (s_texMissing past the paths; blit slots do not count).
HGrTexture MipTexture(const CModelGeom *geom, u32 pathWord) {
    const MdlGeomContents &c = geom->m_contents;
    const u32 index = pathWord & MDL_TEXREF_PATH_MASK;
    // The mask has already dropped the bits outside the path index. An index past the table, an
    // absent table and an empty entry all give the same texture, so callers never receive null
    // from an unfilled mip slot.
    if (index >= c.texPathCount || !c.mipTexs || !c.mipTexs[index]) return Builtins().texMissing;
    return c.mipTexs[index];
}

// A binary material's texture references hold at most 255 (a byte) textures; transforms likewise.
constexpr u32 MDL_MAX_BINARY_REFS = 256;

} // namespace

// Fills the list from the record's consecutive texture entries, starting at layerBase, which has
// to equal the record's own first entry. Only the first count elements of each array are written;
// the rest stay uninitialised.
void ModelLayersRead(const CModelGeom *geom, u32 material, u32 layerBase, const HGrTexture *blitTexs,
                     MdlLayerList *layers) {
    const MdlGeomContents &c = geom->m_contents;
    const MdlMaterialRecord &record = Layered(geom, material);
    // The comparison is strict so that one element stays free: ModelBuildImpostorMaterial appends
    // a layer of its own at index count.
    ASSERTMSG(record.textureCount < MDLEXP_MAX_MTL_SHADERS, "layerCount < MDLEXP_MAX_MTL_SHADERS");
    ASSERT(layerBase == record.firstTexture);
    const auto *textures = (const MdlMaterialTexRecord *)c.materialTextures;
    const auto *transforms = (const i32 *)c.materialLayers[MDL_MATERIAL_LAYER_TRANSFORM];
    layers->count = record.textureCount;
    for (u32 i = 0; i < record.textureCount; ++i) {
        const MdlMaterialTexRecord &t = textures[layerBase + i];
        // A negative texArray is no blit slot but goes on as the coordinate source. So texArray 3
        // looks up slot 3 and reads source 0, while -2 looks up no slot and gives source -2.
        const u32 slotWord = t.texArray >= 0 ? (u32)t.texArray : MDL_TEXREF_NO_SLOT;
        layers->textures[i] = ModelTexRefLookup(t.name, slotWord, c.baseTexs, c.texPathCount, blitTexs);
        layers->ops[i] = t.stage;
        layers->arguments[i] = t.flags;
        // The texture slot names the blit slot, not a set of texture coordinates: a layer reads the vertices'
        // first set, or the generated coordinates of a special slot.
        layers->coordSources[i] = t.texArray < 0 ? t.texArray : 0;
        // The transform table is optional; without it every layer gets 0.
        layers->transforms[i] = transforms ? transforms[layerBase + i] : 0;
    }
}

// Reads the layers, lets an effect rewrite them if one is asked for, then tries the shader form
// before the plain one. resultFlags is only passed on to the effect step, so without an effect it
// keeps whatever the caller put there.
HGrMaterial ModelBuildLayeredMaterial(const CModelGeom *geom, u32 material, u32 layerBase, u32 effectKey,
                                      const HGrTexture *blitTexs, i32 transformSlot, u32 buildFlags,
                                      u32 *resultFlags) {
    const MdlMaterialRecord &record = Layered(geom, material);
    MdlLayerList layers;
    ModelLayersRead(geom, material, layerBase, blitTexs, &layers);
    const u8 *effect = nullptr;
    // Blend code 11 and a first layer with op 3 keep their own layers even when an effect key is
    // given. The count is tested first because ops[0] is unset in an empty list.
    if (effectKey && record.blendCode != 11 && !(layers.count && layers.ops[0] == 3)) {
        // The effect edits the list in place, count included, so everything below must use the
        // list and not the record's layer data.
        if (!ModelEffectApplyLayers(ModelEffectsTableOf(geom), effectKey, &layers.count, layers.textures,
                                    layers.ops, layers.arguments, layers.coordSources, layers.transforms,
                                    transformSlot, resultFlags, &effect)) {
            LogPrintf(1, u"no effect found for 0x%x", effectKey);
            return Missing();
        }
    }
    const u32 flags = record.renderState | buildFlags;
    if (WantsShader(geom, record)) {
        // A null result is not an error here; the plain layers below take over.
        if (HGrMaterial shaded =
                ModelMaterialCreateShaded(View(layers), flags, record.blendCode, effect, false))
            return shaded;
    }
    HGrMaterial created = CreateLayers(geom, layers, flags, record.blendCode);
    ASSERTMSG(created, "material");
    return created;
}

// Tries forms in a fixed order and returns the first that can be created: the shader form, the
// fade pass, the two-layer glow pass, the fade layers, and last the ordinary material without an
// effect. Each attempt reads the same unmodified list, so a failed one leaves nothing to undo
// there.
HGrMaterial ModelBuildFadeMaterial(const CModelGeom *geom, u32 material, u32 layerBase,
                                   const HGrTexture *blitTexs, i32 transformSlot, u32 buildFlags,
                                   u32 *resultFlags) {
    const MdlMaterialRecord &record = Layered(geom, material);
    MdlLayerList l;
    ModelLayersRead(geom, material, layerBase, blitTexs, &l);
    const u32 flags = record.renderState | buildFlags;
    if (WantsShader(geom, record)) {
        if (HGrMaterial m = ModelMaterialCreateShaded(View(l), flags, 15, nullptr, true)) return m;
    }
    if (HGrMaterial m = ModelMaterialCreateFadePass(View(l), flags, record.blendCode)) return m;
    // Two layers whose second glows: one pass, the glow layer first.
    if (l.count == 2 && l.ops[0] == 0 && l.ops[1] == 5 && (l.arguments[1] & 0x22) == 0x22) {
        const u32 bufferOp = 7, stageCount = 2;
        const u32 stageWords[2] = {0xc03, 9};
        // The layers are swapped here, and the arguments, coordinate sources and transforms below
        // must be swapped the same way, or a stage would sample one layer's texture with the
        // other's settings.
        const HGrTexture textures[2] = {l.textures[1], l.textures[0]};
        const u32 colorOps[2] = {ModelMaterialModeGet() ? 14u : 13u, 0x13};
        const u32 alphaOps[2] = {0, 0};
        // The mask clears bits 0, 1 and 3 to 6, which include the two tested above, and keeps bit
        // 2 and everything from bit 7 up: 0x26 becomes 0x04.
        const u32 arguments[2] = {l.arguments[1] & ~0x7bu, l.arguments[0] & ~0x7bu};
        const i32 coordSources[2] = {l.coordSources[1], l.coordSources[0]};
        const i32 transforms[2] = {l.transforms[1], l.transforms[0]};
        HGrMaterial pass = GrMaterialCreateFromPasses(1, &bufferOp, &stageCount, 2, stageWords, textures,
                                                      colorOps, alphaOps, arguments, coordSources, transforms,
                                                      flags, ModelFadeSortOrder(record.blendCode, 0));
        if (pass) {
            // Creation alone does not show that the device accepts the pass. A refused one is
            // closed before the next form is tried, otherwise its handle would leak.
            if (GrDeviceValidateMaterial(nullptr, pass)) return pass;
            HandleClose(pass);
        }
    }
    if (HGrMaterial m = ModelMaterialCreateFadeLayers(View(l), flags, record.blendCode)) return m;
    // Effect key 0 skips the effect step, so transformSlot and resultFlags are passed along but
    // not used on this path.
    return ModelBuildLayeredMaterial(geom, material, layerBase, 0, blitTexs, transformSlot, buildFlags,
                                     resultFlags);
}

// Adds a clear-texture layer behind the material's own and tries the shader form with the full
// list. The plain form uses either that list or a single white layer. Unlike the other layered
// builders, it leaves the record's renderState out of the flags.
HGrMaterial ModelBuildImpostorMaterial(const CModelGeom *geom, u32 material, u32 layerBase,
                                       const HGrTexture *blitTexs, u32 buildFlags) {
    const MdlMaterialRecord &record = Layered(geom, material);
    MdlLayerList l;
    ModelLayersRead(geom, material, layerBase, blitTexs, &l);
    const u32 flags = buildFlags | 0x10;
    const MdlTexBuiltins builtins = Builtins();
    // n is the count before the append, thus the index of the new layer; the strict limit in
    // ModelLayersRead guarantees that it exists. With no layers of its own the material still has
    // one afterwards, so CreateLayers does not fall back to the missing material.
    const u32 n = l.count;
    l.textures[n] = builtins.texClear;
    l.ops[n] = 1;
    l.arguments[n] = 0;
    l.coordSources[n] = -1;
    l.transforms[n] = 0;
    l.count = n + 1;
    if (WantsShader(geom, record)) {
        if (HGrMaterial m = ModelMaterialCreateShaded(View(l), flags, record.blendCode, nullptr, false))
            return m;
    }
    // With ops {0, 5} only the first layer is kept, its texture replaced by white but its
    // arguments, coordinates and transform retained. With a first op of 3, all layers including
    // the appended one are used.
    if (!n || l.ops[0] != 0) return CreateLayers(geom, l, flags, 0);
    const HGrTexture white = builtins.texWhite;
    return ModelMaterialCreateLayers(1, &white, &l.ops[0], &l.arguments[0], &l.coordSources[0],
                                     &l.transforms[0], flags, 0);
}

// Builds the plain layers with each texture exchanged for its mip view counterpart. Neither the
// shader form nor an effect is considered, so the result follows the record's own layers.
HGrMaterial ModelBuildMipMaterial(const CModelGeom *geom, u32 material, u32 layerBase) {
    const MdlMaterialRecord &record = Layered(geom, material);
    MdlLayerList l;
    // The layers' own textures are replaced below; a layer of a blit slot finds the geometry's texture.
    ModelLayersRead(geom, material, layerBase, geom->m_contents.blitBaseTexs, &l);
    const auto *textures = (const MdlMaterialTexRecord *)geom->m_contents.materialTextures;
    for (u32 i = 0; i < l.count; ++i) {
        // Goes back to the raw record for the path index, because the list holds only resolved
        // textures.
        l.textures[i] = MipTexture(geom, textures[layerBase + i].name);
        l.arguments[i] |= 0x10000;
    }
    HGrMaterial mtl = CreateLayers(geom, l, record.renderState, record.blendCode);
    ASSERTMSG(mtl, "mtl");
    return mtl;
}

// Gives null when the record's name index lies past the name table. BinaryRunFits turns that into
// a refusal, so builders may use the name unchecked after it.
const wchar *ModelBinaryMaterialName(const CModelGeom *geom, u32 material) {
    const MdlGeomContents &c = geom->m_contents;
    const u32 index = Binary(geom, material).byte1;
    return index < c.textureName2Count ? c.textureNames2[index] : nullptr;
}

u32 ModelBinaryMaterialTexCount(const CModelGeom *geom, u32 material) {
    return Binary(geom, material).byte6;
}

u32 ModelBinaryMaterialTransformCount(const CModelGeom *geom, u32 material) {
    return Binary(geom, material).byte8;
}

// With a base file name, the material name is resolved against it; with null, materialFile is
// taken as the path itself. Returns null when the path is refused, and otherwise whatever the
// loader gives, so callers must supply their own fallback.
HGrMaterial ModelMaterialLoadFile(const wchar *baseFileName, const wchar *materialFile, u32 textureCount,
                                  const HGrTexture *textures, u32 transformCount, const u32 *transforms,
                                  u32 flags) {
    wchar path[MAX_PATH];
    if (baseFileName) {
        ModelTexturePathResolve(baseFileName, materialFile, path);
        // A loose model's material stays in its folder (the resolved path is lower-cased like the folder).
        wchar folder[MAX_PATH];
        PathGetDir(folder, baseFileName, MAX_PATH);
        StrLower(folder);
        const u32 folderChars = StrLen(folder);
        // Only the first folderChars characters are compared, so the resolved path has to begin
        // with the model's folder. Models inside an archive, base names without a folder and
        // absolute material names are not held to this.
        if (!ExtractArchiveFileId(baseFileName, nullptr) && folderChars && PathIsRelative(materialFile) &&
            StrCmp(path, folder, folderChars)) {
            FileNameLabel label;
            FileNameLabelInit(&label, baseFileName);
            LogPrintf(2, u"MdlBuild: material '%s' of '%s' leaves its folder", materialFile, label.text);
            return nullptr;
        }
    } else {
        StrCopy(path, materialFile, MAX_PATH);
    }
    if (!ModelMaterialModeGet()) flags |= GR_MATERIAL_DATA_VS_FLAG;
    return GrMaterialLoad(path, textureCount, textures, transformCount, transforms, flags);
}

// Loads the material's file with its own texture references, or with the file and textures of an
// effect entry. effectEntry is set only when an effect material really loaded; on every other
// return it is null, so a caller can use it to tell the two apart.
HGrMaterial ModelBuildBinaryMaterial(const CModelGeom *geom, u32 material, const MdlBinaryRun &run,
                                     const HGrTexture *blitTexs, u32 buildFlags, u32 effectKey,
                                     const u8 **effectEntry) {
    ASSERTMSG(effectEntry, "effect");
    *effectEntry = nullptr;
    // Has to come before the reference pointer is formed and the name copied, since both rely on
    // the run and the name index being in range.
    if (!BinaryRunFits(geom, material, run)) return Missing();
    const MdlGeomContents &c = geom->m_contents;
    const MdlMaterial2Record &record = Binary(geom, material);
    const auto *refs = (const MdlMaterial2TexRecord *)c.materialTextures2 + run.textureBase;
    const u32 refCount = ModelBinaryMaterialTexCount(geom, material);
    const u32 table = ModelEffectsTableOf(geom);
    HGrTexture textures[MDL_MAX_BINARY_REFS];
    u32 textureCount = refCount;
    const wchar *base = geom->FileName();
    wchar file[MAX_PATH];
    StrCopy(file, ModelBinaryMaterialName(geom, material), MAX_PATH);
    // Without a key, or without an effects header for this geometry, the material keeps its own
    // textures and file name.
    if (!effectKey || !ModelEffectsHeader(table)) {
        for (u32 i = 0; i < refCount; ++i)
            textures[i] =
                ModelTexRefLookup(refs[i].byte, MDL_TEXREF_NO_SLOT, c.baseTexs, c.texPathCount, blitTexs);
    } else {
        const u8 *entry =
            ModelEffectEntryFind(geom, effectKey, ModelBinaryMaterialName(geom, material), file);
        if (!entry) return Missing();
        *effectEntry = entry;
        // With the base cleared, ModelMaterialLoadFile takes the entry's file as it stands instead
        // of resolving it against the model's folder.
        base = nullptr;
        const HGrTexture *tableTextures = ModelEffectsTextures(table);
        textureCount = ModelEffectEntryTexCount(entry);
        // The count comes from the entry and not from a byte-sized record field, so it is cut to
        // the array: an entry with 300 textures would use the first 256.
        if (textureCount > MDL_MAX_BINARY_REFS) textureCount = MDL_MAX_BINARY_REFS;
        for (u32 i = 0; i < textureCount; ++i) {
            const u32 value = ModelEffectEntryTexValue(entry, i);
            switch (ModelEffectEntryTexKind(entry, i)) {
            case 1: textures[i] = tableTextures[value]; break;
            // With 3 references, value 2 picks the last of them and value 3 gives the missing
            // texture.
            case 2:
                // The number of one of the material's own references; past them, the missing texture.
                textures[i] = value < refCount ? ModelTexRefLookup(refs[value].byte, MDL_TEXREF_NO_SLOT,
                                                                   c.baseTexs, c.texPathCount, blitTexs)
                                               : Builtins().texMissing;
                break;
            default: ASSERTMSG(false, "No valid case for switch variable '(*effect)->texType[i]'");
            }
        }
    }
    u32 transforms[MDL_MAX_BINARY_REFS];
    // The transforms come from the material's own run even when an effect supplied the textures.
    ReadTransforms(geom, material, run, transforms);
    HGrMaterial mtl = ModelMaterialLoadFile(base, file, textureCount, textures,
                                            ModelBinaryMaterialTransformCount(geom, material), transforms,
                                            record.renderState | buildFlags);
    // The entry is withdrawn along with the failed material, so the caller does not apply effect
    // data to the missing material.
    if (!mtl) {
        FileNameLabel label;
        FileNameLabelInit(&label, file);
        LogPrintf(2, u"MdlBuild: material file '%s' did not load", label.text);
        *effectEntry = nullptr;
        return Missing();
    }
    return mtl;
}

// The mip view of a binary material: the same file and transforms as without an effect, but with
// each reference replaced by its mip texture. Reference and transform counts are bytes, so they
// fit the 256-element arrays without a clamp.
HGrMaterial ModelBuildMipBinaryMaterial(const CModelGeom *geom, u32 material, const MdlBinaryRun &run) {
    if (!BinaryRunFits(geom, material, run)) return Missing();
    const MdlGeomContents &c = geom->m_contents;
    const auto *refs = (const MdlMaterial2TexRecord *)c.materialTextures2 + run.textureBase;
    const u32 refCount = ModelBinaryMaterialTexCount(geom, material);
    HGrTexture textures[MDL_MAX_BINARY_REFS];
    for (u32 i = 0; i < refCount; ++i) textures[i] = MipTexture(geom, refs[i].byte);
    u32 transforms[MDL_MAX_BINARY_REFS];
    ReadTransforms(geom, material, run, transforms);
    HGrMaterial mtl = ModelMaterialLoadFile(
        geom->FileName(), ModelBinaryMaterialName(geom, material), refCount, textures,
        ModelBinaryMaterialTransformCount(geom, material), transforms, Binary(geom, material).renderState);
    return mtl ? mtl : Missing();
}
