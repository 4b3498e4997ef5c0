/*
 * Interns texture sets and materials, so that equal requests share one object. A creation call
 * turns handles into texture pointers, finds or makes the texture set, has a shader made from the
 * computed shader flags, then finds or makes the material for that pair and wraps it in a handle.
 * A material holds references on its set and shader, a set holds them on its textures, and the
 * destructors take the objects out of the tables. Materials made from a data object start
 * unresolved: the draw-info, range and validity getters resolve them first, while the readiness
 * queries only look. The texture module is reached through one seam, and GrMaterialRegister offers
 * this module's functions through another.
 */
#include "engine/gr/grmaterial.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grshader.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

// The table is made on first use and is not deleted, so a set destroyed late in shutdown can still
// unlink itself from it.
THash<CIGrTextureSet> &TextureSets() {
    static THash<CIGrTextureSet> *s_table = NEW(THash<CIGrTextureSet>)();
    return *s_table;
}

// Holds what MakeMaterial interns. Like the texture-set table it lives until the process ends.
THash<CIGrMaterial> &Materials() {
    static THash<CIGrMaterial> *s_table = NEW(THash<CIGrMaterial>)();
    return *s_table;
}

// Materials of material data have a table of their own: their sort order is not part of the key.
THash<CIGrMaterial> &DataMaterials() {
    static THash<CIGrMaterial> *s_table = NEW(THash<CIGrMaterial>)();
    return *s_table;
}

const GrTextureProcs *Textures() {
    return g_grTextureSeam.Get();
}

// The interned set of these texture objects, in this order.
CIGrTextureSet *MakeTextureSet(u32 count, CIGrIdObject *const *textures) {
    // The key is the array of pointer values, so {A, B} and {B, A} are different sets. The set
    // holds references on its textures, which keeps those addresses from being reused while it can
    // be found. An empty set has a fixed hash, because textures may then be null.
    const u32 hash = count ? HashBytes(textures, count * (u32)sizeof(CIGrIdObject *)) : HashU32(0);
    THash<CIGrTextureSet> &table = TextureSets();
    for (CIGrTextureSet *set = table.FindHash(hash); set; set = table.FindHashNext(set, hash)) {
        // Equal hashes do not prove equal sets. The count is compared first so that memcmp stays
        // inside the stored array, and an empty set skips memcmp and its possibly null pointers.
        if (set->m_texture.Count() == count &&
            (!count || !memcmp(set->m_texture.Ptr(), textures, count * sizeof(CIGrIdObject *))))
            return set;
    }
    auto *set = NEW(CIGrTextureSet)();
    // The generation is taken before the ids are read: if it moves on in between, the stamp is out
    // of date and the next RefreshIds reads the ids again.
    set->m_stamp = Textures()->getGeneration();
    for (u32 i = 0; i < count; ++i) {
        const CIGrIdObject *m_texture_layer = textures[i];
        ASSERTMSG(m_texture_layer, "m_texture[layer]");
        textures[i]->AddRef();
        set->m_texture.Add(textures[i]);
        set->m_textureId.Add(Textures()->getId(textures[i]));
        // Bit i marks layer i as a cube texture, so a cube in layer 3 sets 0x8. Masking the shift
        // with 31 keeps it defined for a 32-bit value.
        if (Textures()->getType(textures[i]) == DDI_TEXTURE_CUBE) set->m_cubeMask |= 1u << (i & 31);
    }
    // The id is what IGrTextureSetGetIds later uses to find this set again.
    set->IdAlloc(DDI_ID_TEXTURE_SET);
    GrInternAdd(table, set, &set->m_link, hash);
    return set;
}

bool IsOneOf(u32 value, std::initializer_list<u32> values) {
    for (u32 v : values) {
        if (v == value) return true;
    }
    return false;
}

// Asserts that each layer's flags fit together; it changes nothing and reports nothing to the
// caller.
void ValidateTexFlags(u32 count, const u32 *texFlags) {
    bool anyDxtl = false, anyConstant = false;
    for (u32 layer = 0; layer < count; ++layer) {
        const u32 flags = texFlags[layer];
        // An identity layer samples no texture, so without an argument operation it would have
        // nothing to apply.
        ASSERT(!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK));
        // This check and the next one tie operation and argument together: an argument operation
        // needs a colour or alpha argument, and an argument needs an operation.
        ASSERT(!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) ||
               (flags & GR_TEXFLAG_ARG_ALPHA_MASK));
        ASSERT(!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) ||
               (flags & GR_TEXFLAG_OP_ARG_MASK));
        // At most one source per argument: the value must equal its own lowest set bit. 0x20
        // (vertex colour) passes, while 0x28 (factor and vertex colour) has lowest bit 0x8 and
        // fails. The alpha check works the same way.
        ASSERT(!(flags & GR_TEXFLAG_ARG_COLOR_MASK) ||
               ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == MathLowBitValue(flags & GR_TEXFLAG_ARG_COLOR_MASK)));
        ASSERT(!(flags & GR_TEXFLAG_ARG_ALPHA_MASK) ||
               ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == MathLowBitValue(flags & GR_TEXFLAG_ARG_ALPHA_MASK)));
        ASSERT(!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK));
        anyDxtl = anyDxtl || (flags & GR_TEXFLAG_DXTL);
        anyConstant = anyConstant || (flags & GR_TEXFLAG_ARG_FACTOR_MASK);
    }
    // This holds across layers, not within one: a DXTL layer already blends by the texture factor,
    // so no layer may also read the factor as its extra argument.
    ASSERT(!anyDxtl || !anyConstant);
}

// The interned material; the texture set and shader are taken over by a new material or dropped.
CIGrMaterial *MakeMaterial(CIGrTextureSet *set, CIGrMaterialShader *shader, u32 materialFlags,
                           u32 sortOrder) {
    // Resolved before the lookup, so that a request for the default order and one for the order it
    // resolves to share a material: with an opaque shader and no stencil flags, 0 and 2 both
    // become 2.
    sortOrder = GrMaterialResolveSortOrder(materialFlags, shader->m_shaderFlags, sortOrder);
    // These flags matter only to shaders with mixed blends. Clearing them before hashing avoids
    // duplicates that differ in nothing else: 0x20040 becomes 0x40.
    if (!(shader->m_shaderFlags & GR_SHADER_MIXED_BLENDS)) materialFlags &= ~GR_MATERIAL_TRANSLUCENCY_MASK;
    const bool binary = shader->IsBinary();
    // The sort order is left out of the hash, so materials that differ only in it share a hash
    // value and are told apart by the comparison below.
    u32 hash = HashFixed((unsigned_ptr)set) ^ HashFixed((unsigned_ptr)shader) ^ HashU32(materialFlags);
    THash<CIGrMaterial> &table = Materials();
    for (CIGrMaterial *m = table.FindHash(hash); m; m = table.FindHashNext(m, hash)) {
        // For a binary shader the sort order is not compared, since the material's data may still
        // replace it.
        if (m->m_textureSet == set && m->m_shader == shader && m->m_materialFlags == materialFlags &&
            (binary || m->m_sortOrder == sortOrder))
            return m;
    }
    auto *material = NEW(CIGrMaterial)();
    // The material's own references keep the set and shader alive, and with them the addresses
    // that form its key.
    set->AddRef();
    shader->AddRef();
    material->m_textureSet = set;
    material->m_shader = shader;
    material->m_materialFlags = materialFlags;
    material->m_sortOrder = sortOrder;
    material->m_resolved = !binary;
    material->m_valid = true;
    GrInternAdd(table, material, &material->m_link, hash);
    return material;
}

// Drops objects that a failed creation made and nobody holds.
void DropUnused(CRefObject *object) {
    // An object with holders is left alone. For an unheld one the count goes from 0 to 1 and back,
    // so that Release sees the last reference go and destroys it.
    if (object && !object->GetRefCount()) {
        object->AddRef();
        object->Release();
    }
}

// Call this only after the material has taken its references: the set and shader then have a count
// above 0 and survive DropUnused. Either may be null when the caller has nothing to drop, and a
// null material gives a null handle.
HGrMaterial MakeHandle(CIGrMaterial *material, CIGrTextureSet *set, CIGrMaterialShader *shader) {
    DropUnused(set);
    DropUnused(shader);
    if (!material) return nullptr;
    ASSERT(PropIsInteractive());
    return (HGrMaterial)HandleCreate(material, "HGrMaterial", GR_MATERIAL_ACCESS_KEY, nullptr, nullptr);
}

CIGrIdObject *ResolveTexture(HGrTexture texture) {
    return (CIGrIdObject *)HandleGetObject(texture, GR_TEXTURE_ACCESS_KEY);
}

// Binary materials are resolved by the material-file module, which applies their data; until then their
// ranges, flags and sort order are not known.
void Resolve(CIGrMaterial *material) {
    if (!material->m_resolved) IGrMaterialResolve(material);
}

// The entries are matched by position, so their order must follow the members of GrMaterialProcs.
const GrMaterialProcs s_materialProcs = {
    GrMaterialPollLoads,    GrDeviceHookMaterialShaderReady, IGrTextureSetGetIds,
    IGrShaderGetPassStages, GrMaterialConstantRegister,      IGrMaterialConstantGetName,
    IGrShaderGetBinary,     IGrPixelProgramGetInfo,          IGrVertexProgramGetInfo,
    IGrShaderIsBinary,
};

} // namespace

// The set leaves the table first, so no lookup can find it while its textures are being released.
CIGrTextureSet::~CIGrTextureSet() {
    TextureSets().Unlink(this);
    for (u32 i = 0; i < m_texture.Count(); ++i) m_texture[i]->Release();
}

// Texture ids are cached and read again only when the texture module's generation has changed. The
// array is rewritten in place, so its length stays that of the set. Call this before using
// m_textureId.
void CIGrTextureSet::RefreshIds() {
    const u32 generation = Textures()->getGeneration();
    if (generation == m_stamp) return;
    for (u32 i = 0; i < m_texture.Count(); ++i) m_textureId[i] = Textures()->getId(m_texture[i]);
    m_stamp = generation;
}

// The links are undone directly rather than through a table, because a material may be in either
// the normal or the data table. This comes before the releases, since the set and shader addresses
// are its key.
CIGrMaterial::~CIGrMaterial() {
    // Out of whichever table holds it.
    m_link.m_linkToFull.Unlink();
    m_link.m_linkToSlot.Unlink();
    m_textureSet->Release();
    m_shader->Release();
}

// Translates material flags into the shader flags requested at creation. Flags 0 with the default
// order give 0x4, counter-clockwise culling. Stencil decrement (0x200000) gives 0x1000008: its
// stencil bit plus clockwise culling, with the usual culling bit left out.
u32 GrMaterialComputeShaderFlags(u32 materialFlags, u32 sortOrder) {
    static const u32 map[][2] = {{0x1, 0x2},
                                 {0x8, 0x20},
                                 {0x10, 0x40},
                                 {0x20, 0x80},
                                 {0x40, 0x100},
                                 {0x80, 0x10},
                                 {0x400, 0x800},
                                 {0x8000, 0x8000},
                                 {0x100000, 0x800000},
                                 {0x200000, 0x1000000 | GR_SHADER_CULL_CW},
                                 {0x400000, 0x2000000},
                                 {0x800000, 0x20000},
                                 {0x1000000, 0x80000}};
    u32 flags = 0;
    for (const auto &entry : map) {
        if (materialFlags & entry[0]) flags |= entry[1];
    }
    if (materialFlags & (0x8000 | 0x400)) flags |= GR_SHADER_VERTEX_PROGRAMS;
    // Any of the three stencil flags (0x700000 together) suppresses this bit.
    if ((materialFlags & 0x10000) && !(materialFlags & 0x700000)) flags |= 0x10000;
    // Disabled culling and stencil decrement bring their own cull bits from the map, so the
    // default must not be added to them.
    if (!(materialFlags & (GR_MATERIAL_DISABLE_CULLING | GR_MATERIAL_STENCIL_DECREMENT)))
        flags |= GR_SHADER_CULL_CCW;
    // This tests the order as the caller gave it, before GrMaterialResolveSortOrder may change it.
    if (sortOrder == 1) flags |= GR_SHADER_SORT_1;
    return flags;
}

// Turns a requested order into one that suits the shader; the result is never GR_SORT_DEFAULT. An
// unsuitable request is logged and replaced, not refused.
u32 GrMaterialResolveSortOrder(u32 materialFlags, u32 shaderFlags, u32 sortOrder) {
    ASSERT(sortOrder < GR_SORTS);
    const bool translucent = shaderFlags & GR_SHADER_TRANSLUCENT;
    if (sortOrder == GR_SORT_DEFAULT) {
        // If several stencil flags are set, increment wins over decrement and decrement over test.
        // All three win over translucency.
        if (materialFlags & GR_MATERIAL_STENCIL_INCREMENT) return GR_SORT_STENCIL_INCREMENT;
        if (materialFlags & GR_MATERIAL_STENCIL_DECREMENT) return GR_SORT_STENCIL_DECREMENT;
        if (materialFlags & GR_MATERIAL_STENCIL_TEST) return GR_SORT_STENCIL_TEST;
        return translucent ? GR_SORT_TRANSLUCENT : GR_SORT_OPAQUE;
    }
    // A translucent shader keeps any explicit order from 4 up, so 12 stays 12 while 2 becomes 11.
    if (translucent && sortOrder <= 3) {
        LogPrintfA(2, "Sort order %u not valid for translucent material", sortOrder);
        return GR_SORT_TRANSLUCENT;
    }
    // An opaque shader keeps only the listed orders, so 11 becomes 2.
    if (!translucent && !IsOneOf(sortOrder, {1, 2, 3, 12, 13, 14})) {
        LogPrintfA(2, "Sort order %u not valid for opaque material", sortOrder);
        return GR_SORT_OPAQUE;
    }
    return sortOrder;
}

// Works on texture objects instead of handles and returns the material with one reference that the
// caller must release. A repeated request returns the same material with a further reference.
// texFlags may be null.
CIGrMaterial *IGrMaterialCreate(u32 layerCount, CIGrIdObject *const *texture, const u32 *texOp,
                                const u32 *texFlags, const i32 *texArray, const i32 *texTransform,
                                u32 materialFlags, u32 sortOrder) {
    ASSERT(layerCount);
    ASSERT(texture);
    ASSERT(texOp);
    ASSERT(sortOrder < GR_SORTS);
    CIGrTextureSet *set = MakeTextureSet(layerCount, texture);
    const u32 shaderFlags = GrMaterialComputeShaderFlags(materialFlags, sortOrder);
    if (texFlags) ValidateTexFlags(layerCount, texFlags);
    CIGrMaterialShader *shader =
        GrShaderMakeLayers(layerCount, texOp, texFlags, texArray, texTransform, shaderFlags);
    CIGrMaterial *material = MakeMaterial(set, shader, materialFlags, sortOrder);
    material->AddRef();
    return material;
}

HGrMaterial GrMaterialCreate(u32 layerCount, const HGrTexture *texture, const u32 *texOp, const u32 *texFlags,
                             const i32 *texArray, const i32 *texTransform, u32 materialFlags, u32 sortOrder) {
    ASSERT(layerCount);
    ASSERT(texture);
    ASSERT(texOp);
    ASSERT(sortOrder < GR_SORTS);
    // Layers below the topmost load layer would be overwritten by it: they are dropped.
    u32 first = 0;
    // Searches from the top layer down and stops above layer 0, which is the default start anyway;
    // this also keeps the unsigned counter from wrapping. With operations load, modulate, load,
    // add the search ends at layer 2, so first is 2 and two layers remain.
    for (u32 layer = layerCount - 1; layer >= 1; --layer) {
        ASSERT(texOp[layer] < GR_TEXOP_FIRST_EFFECT);
        if (texOp[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    layerCount -= first;
    TArray<CIGrIdObject *> texturePtr;
    for (u32 layer = 0; layer < layerCount; ++layer) {
        texturePtr.Add(ResolveTexture(texture[first + layer]));
        ASSERT(texturePtr[layer]);
    }
    // The optional arrays are shifted by the same amount as the textures so that they stay aligned
    // with the kept layers; a null array must stay null.
    CIGrMaterial *material =
        IGrMaterialCreate(layerCount, texturePtr.Ptr(), texOp + first, texFlags ? texFlags + first : nullptr,
                          texArray ? texArray + first : nullptr,
                          texTransform ? texTransform + first : nullptr, materialFlags, sortOrder);
    // The set and shader are already held by the material, so there is nothing to drop here.
    HGrMaterial handle = MakeHandle(material, nullptr, nullptr);
    material->Release(); // the handle holds the material now
    return handle;
}

// Builds a material from explicit stages. The per-stage arrays run through the passes one after
// another, with stageCount giving each pass its share; the shares must add up to stageTotalCount.
HGrMaterial GrMaterialCreateFromPasses(u32 passCount, const u32 *bufferOp, const u32 *stageCount,
                                       u32 stageTotalCount, const u32 *argFlags, const HGrTexture *texture,
                                       const u32 *texColorOp, const u32 *texAlphaOp, const u32 *texFlags,
                                       const i32 *texArray, const i32 *texTransform, u32 materialFlags,
                                       u32 sortOrder) {
    ASSERT(passCount);
    ASSERT(bufferOp);
    ASSERT(stageCount);
    ASSERT(stageTotalCount);
    ASSERT(texture);
    ASSERT(texColorOp);
    ASSERT(texAlphaOp);
    ASSERT(sortOrder < GR_SORTS);
    u32 total = 0;
    for (u32 pass = 0; pass < passCount; ++pass) total += stageCount[pass];
    ASSERT(total == stageTotalCount);
    // Stages with a texture sample consecutive layers of the set.
    TArray<CIGrIdObject *> textures;
    TArray<i32> stageLayer;
    for (u32 stage = 0; stage < stageTotalCount; ++stage) {
        CIGrIdObject *ptr = texture[stage] ? ResolveTexture(texture[stage]) : nullptr;
        // The layer is the number of textures collected so far: textures A, none, B give layers 0,
        // -1, 1 and a set of {A, B}. A texture used by two stages takes two layers.
        stageLayer.Add(ptr ? (i32)textures.Count() : -1);
        if (ptr) textures.Add(ptr);
    }
    if (texFlags) ValidateTexFlags(stageTotalCount, texFlags);
    CIGrTextureSet *set = MakeTextureSet(textures.Count(), textures.Ptr());
    CIGrMaterialShader *shader = GrShaderMakePasses(
        passCount, bufferOp, stageCount, stageTotalCount, argFlags, stageLayer.Ptr(), texColorOp, texAlphaOp,
        texFlags, texArray, texTransform, GrMaterialComputeShaderFlags(materialFlags, sortOrder));
    return MakeHandle(MakeMaterial(set, shader, materialFlags, sortOrder), set, shader);
}

// Takes one pixel program per pass and, if vertexProgram is given, one vertex program per pass.
// The textures of the passes follow each other in one array, and textureCount says how many belong
// to each.
HGrMaterial GrMaterialCreateFromPrograms(u32 passCount, const HGrMaterialProgram *pixelProgram,
                                         const HGrMaterialProgram *vertexProgram, const u32 *textureCount,
                                         const HGrTexture *texture, const u32 *texFlags, const i32 *texArray,
                                         const i32 *texTransform, const u32 *frameBlend, u32 materialFlags,
                                         u32 sortOrder) {
    ASSERT(passCount);
    ASSERT(pixelProgram);
    ASSERT(textureCount);
    ASSERT(frameBlend);
    ASSERT(sortOrder < GR_SORTS);
    u32 total = 0;
    for (u32 pass = 0; pass < passCount; ++pass) total += textureCount[pass];
    // Passes without any textures are allowed; texture may then be null and the set is empty.
    if (total) ASSERT(texture);
    TArray<CIGrMaterialProgram *> pixel, vertex;
    for (u32 pass = 0; pass < passCount; ++pass) {
        pixel.Add(GrMaterialProgramGetObject(pixelProgram[pass]));
        ASSERT(pixel[pass]);
        vertex.Add(vertexProgram ? GrMaterialProgramGetObject(vertexProgram[pass]) : nullptr);
    }
    TArray<CIGrIdObject *> textures;
    for (u32 i = 0; i < total; ++i) textures.Add(ResolveTexture(texture[i]));
    CIGrTextureSet *set = MakeTextureSet(total, textures.Ptr());
    CIGrMaterialShader *shader = GrShaderMakePrograms(
        passCount, pixel.Ptr(), vertexProgram ? vertex.Ptr() : nullptr, textureCount, texFlags, texArray,
        texTransform, frameBlend, GrMaterialComputeShaderFlags(materialFlags, sortOrder));
    return MakeHandle(MakeMaterial(set, shader, materialFlags, sortOrder), set, shader);
}

// Makes or finds a material whose details come from a data object. It is interned in the data
// table by set, shader and flags, and returns null if a texture handle does not resolve.
HGrMaterial IGrMaterialCreateFromDataObject(CRefObject *data, u32 textureCount, const HGrTexture *texture,
                                            u32 texTransformCount, const u32 *texTransform,
                                            u32 materialFlags) {
    TArray<CIGrIdObject *> texturePtr;
    for (u32 index = 0; index < textureCount; ++index) {
        texturePtr.Add(ResolveTexture(texture[index]));
        if (!texturePtr[index]) {
            ASSERT(texturePtr[index]);
            return nullptr;
        }
    }
    CIGrTextureSet *set = MakeTextureSet(textureCount, texturePtr.Ptr());
    CIGrMaterialShader *shader =
        GrShaderMakeBinary(data, texTransformCount, texTransform, GrMaterialDataShaderFlags(materialFlags));
    const u32 hash = HashFixed((unsigned_ptr)set) ^ HashFixed((unsigned_ptr)shader) ^ HashU32(materialFlags);
    THash<CIGrMaterial> &table = DataMaterials();
    CIGrMaterial *material = nullptr;
    for (CIGrMaterial *m = table.FindHash(hash); m; m = table.FindHashNext(m, hash)) {
        if (m->m_textureSet == set && m->m_shader == shader && m->m_materialFlags == materialFlags) {
            material = m;
            break;
        }
    }
    if (!material) {
        material = NEW(CIGrMaterial)();
        set->AddRef();
        shader->AddRef();
        material->m_textureSet = set;
        material->m_shader = shader;
        material->m_materialFlags = materialFlags;
        material->m_sortOrder = GR_SORT_OPAQUE; // until the data gives one
        // Marks the flags and sort order above as provisional, so that the getters call Resolve
        // before reading them.
        material->m_resolved = false;
        material->m_valid = true;
        GrInternAdd(table, material, &material->m_link, hash);
    }
    return MakeHandle(material, set, shader);
}

CIGrMaterial *GrMaterialGetObject(HGrMaterial material) {
    return (CIGrMaterial *)HandleGetObject(material, GR_MATERIAL_ACCESS_KEY);
}

bool GrMaterialIsReady(HGrMaterial material) {
    CIGrMaterial *ptr = GrMaterialGetObject(material);
    ASSERT(ptr);
    return IGrMaterialIsReady(ptr);
}

// An invalid material is never ready. One without the wait flag is ready at once, even if
// unresolved. The others need to be resolved and to have their textures ready; this only polls and
// does not start the resolving.
bool IGrMaterialIsReady(CIGrMaterial *material) {
    if (!material->m_valid) return false;
    if (!(material->m_materialFlags & GR_MATERIAL_WAIT_TEXTURES)) return true;
    if (!material->m_resolved) return false;
    CIGrTextureSet *set = material->m_textureSet;
    if (set->m_ready) return true;
    for (u32 i = 0; i < set->m_texture.Count(); ++i) {
        if (!Textures()->isReady(set->m_texture[i])) return false;
    }
    // Remembered on the set, so other materials that share it skip the polling too. Nothing here
    // clears it again, and an empty set gets here at once.
    set->m_ready = true;
    return true;
}

void IGrMaterialGetDrawInfo(CIGrMaterial *material, GrMaterialDrawInfo *info) {
    // This must come first, because resolving may change the flags and sort order copied below.
    Resolve(material);
    ASSERT(material->m_sortOrder != GR_SORT_DEFAULT);
    ASSERT(material->m_shader);
    info->shaderId = material->m_shader->GetId();
    info->shaderFlags = material->m_shader->m_shaderFlags;
    info->textureSetId = material->m_textureSet->GetId();
    info->materialFlags = material->m_materialFlags;
    info->sortOrder = material->m_sortOrder;
}

u32 IGrMaterialGetTexArrayRange(CIGrMaterial *material) {
    Resolve(material);
    return material->m_shader->m_texArrayRange;
}

u32 IGrMaterialGetTexTransformRange(CIGrMaterial *material) {
    Resolve(material);
    return material->m_shader->m_texTransformRange;
}

bool IGrMaterialIsValid(CIGrMaterial *material) {
    Resolve(material);
    return material->m_valid;
}

// The cached ids are refreshed before being passed on, and the shader's layer mask for this usage
// goes with them to select among the layers.
void IGrMaterialTouchTextures(CIGrMaterial *material, u32 deviceId, u32 usage, i32 depth) {
    CIGrTextureSet *set = material->m_textureSet;
    set->RefreshIds();
    const u32 mask = material->m_shader->GetLayerMask(usage);
    GrIdTouch(deviceId, set->m_textureId.Count(), set->m_textureId.Ptr(), mask, depth);
}

// The returned pointer leads into the set's own array, so it is valid only while the set lives,
// and a later refresh changes the ids behind it.
void IGrTextureSetGetIds(u32 textureSetId, u32 *count, const u32 **textureIds) {
    auto *set = (CIGrTextureSet *)GrIdDeref(DDI_ID_TEXTURE_SET, textureSetId);
    set->RefreshIds();
    *count = set->m_textureId.Count();
    *textureIds = set->m_textureId.Ptr();
}

// Returns false, leaving shaderId untouched, while the material is unresolved or invalid. Unlike
// the getters above it does not trigger resolving.
bool GrDeviceHookMaterialShaderReady(CRefObject *material, u32 *shaderId) {
    auto *ptr = (CIGrMaterial *)material;
    if (!ptr->m_resolved || !ptr->m_valid) return false;
    *shaderId = ptr->m_shader->GetId();
    return true;
}

void GrMaterialRegister() {
    g_grMaterialSeam.Register(&s_materialProcs);
    GrMaterialFileRegister();
}
