/*
 * Loads the textures that a geometry's materials name, keeps a shared set of solid-color textures
 * and materials, and builds textures with tinted mip levels. ModelGeomLoadTextures walks both
 * kinds of materials and hands each reference to LoadReference, which fills the geometry's shared
 * tables and the instance's blit slots; ModelTexRefLookup later turns the same two words back into
 * a texture. File loads resolve their path against the model's folder first. The built-ins are
 * file-wide state guarded by s_texInitialized: made up front or on first need, and given up by
 * ModelTexShutdown.
 */
#include "engine/model/mdltex.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlmtlseam.h"

#include <cstring>

namespace {

bool s_texInitialized;
HGrTexture s_texClear, s_texMissing, s_texRed, s_texGreen, s_texWhite, s_texRed60, s_texGreen60, s_texBlue60;
HGrMaterial s_mtlRed, s_mtlGreen, s_mtlWhite, s_mtlLines, s_mtlMissing, s_mtlRed60, s_mtlGreen60, s_mtlBlue60,
    s_mtlWhiteView;
HGrMaterialProgram s_glowProgram;

bool IsPowerOfTwo(u32 v) {
    // Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, 48 & 47 is 32.
    // Zero is ruled out separately.
    return v && !(v & (v - 1));
}

HGrMaterial OneLayer(HGrTexture texture, u32 op, u32 argument, u32 flags) {
    const i32 source = 0, transform = -1;
    return ModelMaterialCreateLayers(1, &texture, &op, &argument, &source, &transform, flags, 0);
}

// A new reference to the white built-in (made first when needed).
HGrTexture WhiteReference() {
    if (!s_texInitialized) ModelTexInitialize();
    // The duplicate belongs to the caller, who can close it without taking the built-in away from
    // others.
    return GrTextureDuplicate(s_texWhite);
}

// One texture reference of a geometry's materials for an instance.
void LoadReference(CModelGeom *geom, u32 pathWord, u32 slotWord, u32 materialFlags, bool fastLoad,
                   HGrTexture *blitTexs, u32 instanceFlags, bool layered) {
    MdlGeomContents &c = geom->m_contents;
    const u32 index = pathWord & MDL_TEXREF_PATH_MASK;
    // A bad index is skipped here without a message; ModelTexRefLookup then answers it with the
    // missing texture.
    if (index >= c.texPathCount) return;
    const bool cube = (pathWord & MDL_TEXREF_CUBE) != 0;
    const u32 slot = slotWord & MDL_TEXREF_SLOT_MASK;
    if (slot < MODEL_NUM_TEX_BLITIDS) {
        // A texture the instance already has in this slot wins, and the file's default for it
        // isn't even loaded.
        if (blitTexs[slot]) return;
        // The default is loaded once per geometry and shared. If loading is barred and no default
        // exists yet, the slot stays null.
        if (!c.blitBaseTexs[slot] && !(instanceFlags & MDL_TEX_INSTANCE_NO_BLIT_LOAD)) {
            const u32 flags =
                materialFlags | (cube ? 0 : GR_TEXTURE_ENABLE_MODIFICATION) | (fastLoad ? 0x80 : 0);
            c.blitBaseTexs[slot] = ModelTextureLoad(geom->FileName(), c.texPaths[index], cube, flags);
            // The companion is the next path in the table, so the index after this one needs its
            // own range check.
            if ((slotWord & MDL_TEXREF_COMPANION) && !c.blitBaseTexs2[slot] && index + 1 < c.texPathCount)
                c.blitBaseTexs2[slot] = ModelTextureLoad(geom->FileName(), c.texPaths[index + 1], cube, 0);
        }
        // The instance gets its own reference; the geometry keeps the one in its table.
        if (c.blitBaseTexs[slot]) blitTexs[slot] = GrTextureDuplicate(c.blitBaseTexs[slot]);
        return;
    }
    // Several materials may name the same path; the first one loads it, and its flags are the ones
    // that count.
    if (!c.baseTexs[index])
        c.baseTexs[index] =
            ModelTextureLoad(geom->FileName(), c.texPaths[index], cube, layered ? materialFlags : 0);
}

} // namespace

// ---- built-ins ------------------------------------------------------------------------------------------

void ModelTexInitialize() {
    // Not to be called twice without a shutdown between, or the first set of handles would be
    // overwritten and lost. Callers that need a built-in test the flag first.
    ASSERTMSG(!s_texInitialized, "!s_texInitialized");
    s_texClear = GrTextureCreateSolidColor(0x00000000);
    s_texMissing = GrTextureCreateSolidColor(0xFF300000);
    s_texRed = GrTextureCreateSolidColor(0xFFFF0000);
    s_texGreen = GrTextureCreateSolidColor(0xFF00FF00);
    s_texWhite = GrTextureCreateSolidColor(0xFFFFFFFF);
    s_texRed60 = GrTextureCreateSolidColor(0x60FF0000);
    s_texGreen60 = GrTextureCreateSolidColor(0x6000FF00);
    s_texBlue60 = GrTextureCreateSolidColor(0x600000FF);
    s_mtlRed = OneLayer(s_texRed, 0, 0, 0x80);
    s_mtlGreen = OneLayer(s_texGreen, 0, 0, 0x80);
    s_mtlWhite = OneLayer(s_texWhite, 0, 0, 0x80);
    s_mtlLines = OneLayer(s_texWhite, 0, 0x400000, 0x80);
    s_mtlMissing = OneLayer(s_texWhite, 0, 0x400062, 0x80);
    s_mtlRed60 = OneLayer(s_texRed60, 7, 0, 0x80);
    s_mtlGreen60 = OneLayer(s_texGreen60, 7, 0, 0x80);
    s_mtlBlue60 = OneLayer(s_texBlue60, 7, 0, 0x80);
    s_mtlWhiteView = OneLayer(s_texWhite, 7, 0x1a, 0);
    s_glowProgram = ModelGlowProgramCreate();
    s_texInitialized = true;
}

bool ModelTexIsInitialized() {
    return s_texInitialized;
}

MdlTexBuiltins ModelTexGetBuiltins() {
    // Hands out the handles without new references, so the caller must not close them. Before
    // initialization they are all null.
    return {s_texClear,   s_texMissing, s_texRed,     s_texGreen,  s_texWhite,     s_texRed60,
            s_texGreen60, s_texBlue60,  s_mtlRed,     s_mtlGreen,  s_mtlWhite,     s_mtlLines,
            s_mtlMissing, s_mtlRed60,   s_mtlGreen60, s_mtlBlue60, s_mtlWhiteView, s_glowProgram};
}

void ModelTexShutdown() {
    if (s_texInitialized) {
        const void *handles[] = {s_texClear,  s_texMissing,   s_texRed,     s_texGreen, s_texWhite,
                                 s_texRed60,  s_texGreen60,   s_texBlue60,  s_mtlRed,   s_mtlGreen,
                                 s_mtlWhite,  s_mtlLines,     s_mtlMissing, s_mtlRed60, s_mtlGreen60,
                                 s_mtlBlue60, s_mtlWhiteView, s_glowProgram};
        for (const void *handle : handles)
            if (handle) HandleClose(handle);
        // The closed handles are set to null along with the flag, so a later use can create the
        // whole set again.
        for (HGrTexture *t : {&s_texClear, &s_texMissing, &s_texRed, &s_texGreen, &s_texWhite, &s_texRed60,
                              &s_texGreen60, &s_texBlue60})
            *t = nullptr;
        for (HGrMaterial *m : {&s_mtlRed, &s_mtlGreen, &s_mtlWhite, &s_mtlLines, &s_mtlMissing, &s_mtlRed60,
                               &s_mtlGreen60, &s_mtlBlue60, &s_mtlWhiteView})
            *m = nullptr;
        s_glowProgram = nullptr;
        s_texInitialized = false;
    }
    // Runs even when the built-ins were never made, because the material set keeps its own state.
    g_mdlMaterialSetSeam.Get()->modelEffectsDestroy();
    g_mdlMaterialSetSeam.Get()->modelMtlsFlushIdle();
}

// ---- paths and loads ------------------------------------------------------------------------------------

void ModelTexturePathResolve(const wchar *modelName, const wchar *texPath, wchar *out) {
    // The path is copied first, so each early return below leaves the name just as it was given.
    StrCopy(out, texPath, MAX_PATH);
    if (ExtractArchiveFileId(modelName, nullptr)) return;
    wchar dir[MAX_PATH], joined[MAX_PATH];
    PathGetDir(dir, modelName, MAX_PATH);
    // Only a relative path is joined, and only when the model's name has a folder part.
    if (!dir[0] || !PathIsRelative(texPath)) return;
    PathCombine(joined, dir, texPath, MAX_PATH);
    // If the joined path can't be converted, it is used as it stands and skips the lowercasing.
    if (!PathFromString(out, joined, MAX_PATH)) {
        StrCopy(out, joined, MAX_PATH);
        return;
    }
    for (wchar *p = out; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = (wchar)(*p - 'A' + 'a');
}

HGrTexture ModelTextureLoad(const wchar *modelName, const wchar *texPath, bool cube, u32 loadFlags) {
    wchar path[MAX_PATH];
    ModelTexturePathResolve(modelName, texPath, path);
    return cube ? (HGrTexture)GrTextureCubeLoad(path, loadFlags) : GrTextureLoad(path, loadFlags);
}

// Returns a borrowed handle, to be duplicated by whoever wants to keep it. The order is: bad
// index, instance slot, geometry texture.
HGrTexture ModelTexRefLookup(u32 pathWord, u32 slotWord, const HGrTexture *baseTexs, u32 texPathCount,
                             const HGrTexture *blitTexs) {
    const u32 index = pathWord & MDL_TEXREF_PATH_MASK;
    if (index >= texPathCount) {
        if (!s_texInitialized) ModelTexInitialize();
        return s_texMissing;
    }
    const u32 slot = slotWord & MDL_TEXREF_SLOT_MASK;
    if (slot < MODEL_NUM_TEX_BLITIDS && blitTexs && blitTexs[slot]) return blitTexs[slot];
    // A path reached only through a blit slot has no entry in baseTexs, so its slot must be filled
    // by the time of this lookup.
    ASSERTMSG(baseTexs[index], "baseTexs[texPathIndex]");
    return baseTexs[index];
}

void ModelGeomLoadTextures(CModelGeom *geom, bool fastLoad, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                           u32 instanceFlags) {
    MdlGeomContents &c = geom->m_contents;
    // Allocated once per geometry and zeroed, since LoadReference takes a null entry to mean not
    // loaded yet. Later instances reuse the table.
    if (c.texPathCount && !c.baseTexs)
        c.baseTexs = (HGrTexture *)ALLOCZERO(sizeof(HGrTexture) * c.texPathCount);
    // The layered materials: a layer's slot is its texture slot (the special slots -1, -2, -3 are none),
    // its path word the name byte; material value bit 3 asks for load flag 0x20.
    const auto *materials = (const MdlMaterialRecord *)c.materials;
    const auto *textures = (const MdlMaterialTexRecord *)c.materialTextures;
    for (u32 m = 0; m < c.materialCount; ++m) {
        ASSERTMSG(materials[m].textureCount < MDL_MAX_MATERIAL_LAYERS,
                  "shaderCount < MDLEXP_MAX_MTL_SHADERS");
        const u32 flags = (materials[m].value & 0x8) ? 0x20 : 0;
        for (u32 k = 0; k < materials[m].textureCount; ++k) {
            const MdlMaterialTexRecord &t = textures[materials[m].firstTexture + k];
            // Negative slots are turned into the no-slot value, which sends the texture to the
            // shared baseTexs.
            const u32 slot = t.texArray >= 0 ? (u32)t.texArray : MDL_TEXREF_NO_SLOT;
            LoadReference(geom, t.name, slot, flags, fastLoad, blitTexs, instanceFlags, true);
        }
    }
    // The binary materials' textures: the file gives them no blit slot.
    const auto *textures2 = (const MdlMaterial2TexRecord *)c.materialTextures2;
    for (u32 i = 0; i < c.textureCount2; ++i)
        LoadReference(geom, textures2[i].byte, MDL_TEXREF_NO_SLOT, 0, fastLoad, blitTexs, instanceFlags,
                      false);
}

// ---- the mip-level view ---------------------------------------------------------------------------------

u32 ModelMipLevelCount(u32 width, u32 height) {
    if (width <= 1 && height <= 1) return 1;
    u32 levels = 2;
    // Counts down until the shorter side reaches 1. For 64x16 the levels are 64x16, 32x8, 16x4,
    // 8x2 and 4x1, so the result is 5.
    for (u32 w = width / 2, h = height / 2; w / 2 && h / 2; w /= 2, h /= 2) ++levels;
    return levels;
}

// Overwrites the two endpoint colors of each block from level 1 on, keeping the 2-bit indices, so
// the picture's pattern stays visible in the tint. Level 0 is untouched; levels 1 and 2 have their
// own row and later ones share the third.
void ModelMipTint(void *const *levels, u32 format, u32 width, u32 height, u32 levelCount) {
    static const u32 s_words[3][2] = {
        {0xF000F800, 0xF800F000}, {0x07D007E0, 0x07E007D0}, {0x001E001F, 0x001F001E}};
    const bool dxt1 = format == GR_FORMAT_DXT1;
    const u32 blockBytes = dxt1 ? 8 : 16;
    u32 w = width / 2, h = height / 2;
    for (u32 level = 1; level < levelCount && w >= 1 && h >= 1; ++level, w /= 2, h /= 2) {
        const u32 *words = s_words[level < 3 ? level - 1 : 2];
        u8 *bits = (u8 *)levels[level];
        // A block covers 4x4 texels: 16x16 has 16 blocks. Levels with fewer than 16 texels give 0
        // and keep their colors.
        const u32 blocks = (w * h) / 16;
        for (u32 i = 0; i < blocks; ++i) {
            u8 *block = bits + (size_t)blockBytes * i;
            if (dxt1) {
                u32 pair;
                memcpy(&pair, block, 4);
                // In DXT1 the order of the endpoints selects the mode: first above second means
                // four colors, otherwise three plus transparent. Each row has the same pair in
                // both orders, so the block keeps its mode and its transparent texels.
                const u32 word = (pair & 0xFFFF) > (pair >> 16) ? words[0] : words[1];
                memcpy(block, &word, 4);
            } else {
                // DXT3 and DXT5 blocks store 8 bytes of alpha first, which stay; their color part
                // has no mode to preserve.
                memcpy(block + 8, &words[0], 4);
            }
        }
    }
}

// Each failure handled here gives a reference to the white texture, so callers get something to
// draw and close it like any other.
HGrTexture ModelMipTextureLoad(const wchar *modelName, const wchar *texPath) {
    wchar path[MAX_PATH];
    ModelTexturePathResolve(modelName, texPath, path);
    if (!path[0]) return WhiteReference();
    void **levels = nullptr;
    u32 format = 0, levelCount = 0;
    ImgDims dims{};
    FileNameLabel label;
    FileNameLabelInit(&label, path);
    if (!GrImageLoad(path, &levels, nullptr, &format, &dims, &levelCount)) {
        LogPrintf(2, u"MdlTex: can't load texture '%s'", label.text);
        return WhiteReference();
    }
    if (!IsPowerOfTwo(dims.cx) || !IsPowerOfTwo(dims.cy)) {
        LogPrintf(2, u"MdlTex: Invalid texture dimensions for '%s'", label.text);
        // The decoded levels belong to this function until GrTextureCreate takes them over, so the
        // exits in between must free them.
        GrImageFree(levels);
        return WhiteReference();
    }
    // The tint writes into DXT blocks, so other formats can't be handled.
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
        GrImageFree(levels);
        return WhiteReference();
    }
    // The count follows the dimensions, not the file (the decoder allocates the whole chain).
    const u32 count = ModelMipLevelCount(dims.cx, dims.cy);
    ModelMipTint(levels, format, dims.cx, dims.cy, count);
    return GrTextureCreate(levels, format, dims, count, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTexture ModelWhiteTextureCreate(u32 flags) {
    // Each level one DXT1 block: both endpoints white, every index 2.
    static const u8 s_block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    // The levels 4x4, 2x2 and 1x1 each take one whole block, so all three can share it. With equal
    // endpoints index 2 is their average, which is white again.
    const void *levels[3] = {s_block, s_block, s_block};
    return GrTextureCreate(levels, GR_FORMAT_DXT1, ImgDims{4, 4}, 3, flags);
}
