/*
 * Builds small sets of solid-coloured materials and lets them replace the state of recorded draws.
 * GrDebugCreate picks a builder by mode; the builder turns colours into textures and textures into
 * materials, and FillSlot stores each material's draw info beside it. Select then only picks a
 * slot from the draw's flags and copies the stored values, so no material is queried per draw.
 * GrDebugRegister puts these functions behind the seam through which the device creates renderers
 * and adjusts its clears.
 */
#include "engine/gr/grdebug.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgdxt.h"

namespace {

// Material flags of the two materials of every pair; the second marks the draws with flag 0x80.
constexpr u32 PAIR_FLAGS[2] = {0x100, 0x180};
constexpr u32 SELECT_SECOND = 0x80;
// Mode 5: the material flags and shader flag that choose the pair.
constexpr u32 PAIR_2_MATERIAL_FLAGS = 0xE0000;
constexpr u32 PAIR_1_SHADER_FLAG = 0x04000000;

// A 4 x 4 one-level DXT1 texture of one colour (0xRRGGBB), one reference.
CIGrTexture *SolidTexture(u32 color) {
    // A DXT1 block takes 8 bytes and covers 4 x 4 texels, so these two words are the whole
    // texture.
    u32 block[2];
    ImgDxtEncodeSolid(block, color & 0xFFFFFF, false);
    const void *bits[1] = {block};
    return IGrTextureCreate(bits, GR_FORMAT_DXT1, ImgDims{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
}

struct LayerSpec {
    u32 op;
    u32 flags;
};

// Fills slot with a material of the layers over the textures.
void FillSlot(GrDebugSlot *slot, u32 layerCount, CIGrTexture *const *textures, const LayerSpec *layers,
              u32 materialFlags) {
    // Room for two layers, which makes 2 the upper limit of layerCount here and in PairRenderer.
    CIGrIdObject *texture[2];
    u32 ops[2], flags[2];
    i32 sources[2];
    for (u32 i = 0; i < layerCount; ++i) {
        texture[i] = textures[i];
        ops[i] = layers[i].op;
        flags[i] = layers[i].flags;
        sources[i] = -1;
    }
    CIGrMaterial *material =
        IGrMaterialCreate(layerCount, texture, ops, flags, sources, nullptr, materialFlags, 0);
    ASSERT(material);
    // The draw info is read once, while the slot is filled; Select relies on these copies and
    // would not see a later change in the material.
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(material, &info);
    slot->m_material = material;
    slot->m_textureSetId = info.textureSetId;
    slot->m_shaderId = info.shaderId;
    slot->m_shaderFlags = info.shaderFlags;
    slot->m_materialFlags = info.materialFlags;
}

// A two-slot renderer: one pair of materials over the same layers.
CIGrDebugRenderer *PairRenderer(u32 layerCount, const u32 *colors, const LayerSpec *layers, u32 forceClear) {
    auto *renderer = NEW(CIGrDebugRenderer);
    renderer->AddRef();
    CIGrTexture *textures[2];
    // Equal colours share one texture: with 0x202020 twice, the second entry is the first texture
    // with one more reference. Each entry thus owns a reference, and the loop of releases below
    // gives back one per layer in either case.
    for (u32 i = 0; i < layerCount; ++i)
        textures[i] =
            i && colors[i] == colors[0] ? (textures[0]->AddRef(), textures[0]) : SolidTexture(colors[i]);
    for (u32 slot = 0; slot < 2; ++slot)
        FillSlot(&renderer->m_slots[slot], layerCount, textures, layers, PAIR_FLAGS[slot]);
    renderer->m_slotCount = 2;
    renderer->m_forceClear = forceClear;
    for (u32 i = 0; i < layerCount; ++i) textures[i]->Release();
    return renderer;
}

CIGrDebugRenderer *MaterialsRenderer() {
    static const u32 s_colors[6] = {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0};
    static const LayerSpec s_layer[1] = {{0, 34}};
    auto *renderer = NEW(CIGrDebugRenderer);
    renderer->AddRef();
    // Slots 0-1, 2-3 and 4-5 form pairs, and slot & 1 gives the odd one the second set of flags.
    // SelectSlot depends on this layout.
    for (u32 slot = 0; slot < 6; ++slot) {
        CIGrTexture *texture = SolidTexture(s_colors[slot]);
        FillSlot(&renderer->m_slots[slot], 1, &texture, s_layer, PAIR_FLAGS[slot & 1]);
        texture->Release();
    }
    renderer->m_slotCount = 6;
    return renderer;
}

void QueuePerfHud(u32 show) {
    auto *cmd =
        (DdiCmdPerfHud *)GrDdiCommandAlloc(GrDeviceGetDefaultId(), GR_QUEUE_UPKEEP, sizeof(DdiCmdPerfHud));
    cmd->type = DDI_CMD_PERF_HUD;
    cmd->show = show;
}

} // namespace

// Releases the first m_slotCount slots only, so a builder has to set the count once it has filled
// that many.
CIGrDebugRenderer::~CIGrDebugRenderer() {
    for (u32 i = 0; i < m_slotCount; ++i) {
        ASSERTMSG(m_slots[i].m_material, "m_material");
        m_slots[i].m_material->Release();
    }
}

// The material flags win over the shader flag. With six slots, material flags 0x20080 give pair 2
// and second 1, so slot 5; shader flag 0x04000000 with material flags 0 gives slot 2.
u32 CIGrDebugRenderer::SelectSlot(u32 shaderFlags, u32 materialFlags) const {
    const u32 second = (materialFlags & SELECT_SECOND) ? 1 : 0;
    if (m_slotCount == 2) return second;
    const u32 pair = (materialFlags & PAIR_2_MATERIAL_FLAGS) ? 2 : (shaderFlags & PAIR_1_SHADER_FLAG) ? 1 : 0;
    return 2 * pair + second;
}

void CIGrDebugRenderer::Select(u32 *shaderId, u32 *shaderFlags, u32 *textureSetId, u32 *materialFlags) const {
    // The slot is chosen before the outputs are written, because the same variables carry the
    // draw's own flags in.
    const GrDebugSlot &slot = m_slots[SelectSlot(*shaderFlags, *materialFlags)];
    ASSERTMSG(slot.m_material, "m_material");
    *shaderId = slot.m_shaderId;
    *shaderFlags = slot.m_shaderFlags;
    *textureSetId = slot.m_textureSetId;
    *materialFlags = slot.m_materialFlags;
}

CIGrDebugRenderer *GrDebugCreate(u32 debugMode) {
    static const u32 s_grey[2] = {0x202020, 0x202020};
    static const u32 s_blues[2] = {0xE0E0FF, 0x303040};
    static const LayerSpec s_flat[1] = {{3, 0}};
    static const LayerSpec s_flatTwo[2] = {{3, 0}, {3, 0x400000}};
    static const LayerSpec s_blueLayers[2] = {{0, 34}, {0, 0x400000}};
    CIGrDebugRenderer *renderer = nullptr;
    switch (debugMode) {
    case GR_DEBUG_FLAT: renderer = PairRenderer(1, s_grey, s_flat, 1); break;
    case GR_DEBUG_FLAT_LIT: renderer = PairRenderer(2, s_grey, s_flatTwo, 1); break;
    case GR_DEBUG_TWO_BLUES: renderer = PairRenderer(2, s_blues, s_blueLayers, 0); break;
    case GR_DEBUG_MATERIALS: renderer = MaterialsRenderer(); break;
    default: break;
    }
    // Sent for every mode, so that leaving mode 1 hides the overlay again. A default device has to
    // exist by now, as GrDdiCommandAlloc asserts that the id leads to one.
    QueuePerfHud(debugMode == GR_DEBUG_PERF_HUD ? 1 : 0);
    return renderer;
}

void GrDebugAdjustClear(CRefObject *renderer, u32 *flags, u32 *color) {
    if (!((CIGrDebugRenderer *)renderer)->m_forceClear) return;
    *flags |= 1;
    *color = GR_DEBUG_CLEAR_COLOR;
}

void GrDebugRegister() {
    // Static because Register receives its address. Starting from the defaults keeps a valid entry
    // in members that are not replaced below.
    static GrDebugProcs s_procs = g_grDebugSeam.Defaults();
    s_procs.create = [](u32 debugMode) -> CRefObject * { return GrDebugCreate(debugMode); };
    s_procs.adjustClear = GrDebugAdjustClear;
    s_procs.select = [](CRefObject *renderer, u32 *shaderId, u32 *shaderFlags, u32 *textureSetId,
                        u32 *materialFlags) {
        ((CIGrDebugRenderer *)renderer)->Select(shaderId, shaderFlags, textureSetId, materialFlags);
    };
    g_grDebugSeam.Register(&s_procs);
}
