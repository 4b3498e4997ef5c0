/*
 * Builds the materials of layered model surfaces, both shaded ones and ones for fading.
 * ModelMaterialCreateShaded picks a route from the device's capabilities and falls back to
 * ModelMaterialCreatePasses for combinations the glow data or program does not cover. The pass
 * forms gather their stages in a PassBuilder, whose Create validates the result on the device. The
 * fade builders accept only certain layer ops and return null for the rest. The material mode is
 * read while building, so a finished material does not follow a later change.
 */
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmatprog.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdltex.h"

#include <cstring>

namespace {

// ppgen::glow ... ppgen::glowBrightOpaque (AMAT data) and ppgen::glowProgram (a ps_1_1 token stream), made
// at build time from mdlglow.txt.
#include "engine/model/mdlglow.inc"

struct GlowData {
    const u8 *bytes;
    u32 size;
};
// Indexed by the kind itself, so the rows must stay in the order of the MDL_GLOW_ values.
const GlowData s_glowData[MDL_GLOW_MATERIALS] = {
    {ppgen::glow, sizeof(ppgen::glow)},
    {ppgen::glowOpaque, sizeof(ppgen::glowOpaque)},
    {ppgen::glowBright, sizeof(ppgen::glowBright)},
    {ppgen::glowBrightThree, sizeof(ppgen::glowBrightThree)},
    {ppgen::glowBrightOpaque, sizeof(ppgen::glowBrightOpaque)},
};

// The glow program's constants, in register order.
const char *const s_glowConstants[] = {"grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",
                                       "mdlGlowColor", "grZhot",         "grViewProjT0", "grViewProjT1",
                                       "grViewProjT2", "grViewProjT3",   "grOne",        "grHalf"};

// Layer ops, which double as frame-buffer ops and, for the two modulates, as stage ops (13 is
// 0x0d, 14 is 0x0e). LitOp and the fade pass rely on these numbers agreeing.
constexpr u32 OP_ADD = 3, OP_ADD_ALPHA = 4, OP_BLEND_ALPHA = 7, OP_MODULATE = 13, OP_MODULATE_2X = 14;
constexpr u32 BUFFER_LOAD = 0;
// Colour and alpha ops of the pass stages (the core's numbering): modulate, modulate x2, current.
constexpr u32 STAGE_MODULATE = 0x0d, STAGE_MODULATE_2X = 0x0e, STAGE_CURRENT = 0x10;
// Clears 0x0004007b from an argument. That includes both bits Glows tests, so glow must be decided
// on the unmasked argument.
constexpr u32 FADE_ARGUMENT_MASK = 0xfffbff84;

u32 LitOp() {
    return ModelMaterialModeGet() ? OP_MODULATE_2X : OP_MODULATE;
}

// The first pass's frame-buffer op: opaque sort order 2 writes through unless blending is forced.
u32 BlendOp(u32 sortOrder, bool forcedBlend) {
    return sortOrder == 2 && !forcedBlend ? BUFFER_LOAD : OP_BLEND_ALPHA;
}

bool Glows(u32 argument) {
    return (argument & 0x22) == 0x22;
}

u32 ArgumentOf(const MdlMtlLayerList &layers, u32 layer) {
    return layers.arguments ? layers.arguments[layer] : 0;
}

// Stages of the pass forms, gathered in the core's parallel arrays.
struct PassBuilder {
    // Room for three passes, the most ModelMaterialCreatePasses makes: its first one plus one each
    // for layers 2 and 3.
    u32 passCount = 0, bufferOps[3], stageCounts[3];
    u32 stageCount = 0, stageWords[MDLEXP_MAX_MTL_SHADERS], colorOps[MDLEXP_MAX_MTL_SHADERS],
        alphaOps[MDLEXP_MAX_MTL_SHADERS], arguments[MDLEXP_MAX_MTL_SHADERS];
    HGrTexture textures[MDLEXP_MAX_MTL_SHADERS];
    i32 coordSources[MDLEXP_MAX_MTL_SHADERS], transforms[MDLEXP_MAX_MTL_SHADERS];

    void Pass(u32 bufferOp) {
        bufferOps[passCount] = bufferOp;
        stageCounts[passCount++] = 0;
    }
    // Appends to the pass opened last, so Pass must come first: with none open, passCount - 1
    // would wrap. A list without coordinate sources gives 0, one without transforms gives -1.
    void Stage(const MdlMtlLayerList &layers, u32 layer, u32 colorOp, u32 alphaOp, u32 argument, u32 word) {
        textures[stageCount] = layers.textures[layer];
        colorOps[stageCount] = colorOp;
        alphaOps[stageCount] = alphaOp;
        arguments[stageCount] = argument;
        stageWords[stageCount] = word;
        coordSources[stageCount] = layers.coordSources ? layers.coordSources[layer] : 0;
        transforms[stageCount] = layers.transforms ? layers.transforms[layer] : -1;
        ++stageCount;
        ++stageCounts[passCount - 1];
    }
    // The material, validated on the current device; null when the device refuses it.
    HGrMaterial Create(u32 flags, u32 sortOrder) const {
        HGrMaterial material = GrMaterialCreateFromPasses(passCount, bufferOps, stageCounts, stageCount,
                                                          stageWords, textures, colorOps, alphaOps, arguments,
                                                          coordSources, transforms, flags, sortOrder);
        // A refused material is closed here, since the caller gets only null and could not release
        // it.
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            HandleClose(material);
            return nullptr;
        }
        return material;
    }
};

} // namespace

HGrMaterialProgram ModelGlowProgramCreate() {
    return GrMaterialProgramCreate(GR_MATERIAL_PROGRAM_PIXEL, sizeof(ppgen::glowProgram), ppgen::glowProgram,
                                   sizeof(s_glowConstants) / sizeof(s_glowConstants[0]), s_glowConstants);
}

const u8 *ModelGlowMaterialData(u32 kind, u32 *bytes) {
    ASSERT(kind < MDL_GLOW_MATERIALS);
    *bytes = s_glowData[kind].size;
    return s_glowData[kind].bytes;
}

// Order 2 with first op 0 or 3 gives 11, with op 7 it gives 15; order 11 gives 15 whatever the op.
u32 ModelFadeSortOrder(u32 sortOrder, u32 firstOp) {
    const bool over = firstOp == 1 || firstOp == 2 || firstOp == 7 || firstOp == 8;
    return sortOrder == 11 || over ? 15 : 11;
}

HGrMaterial ModelMaterialCreateShaded(const MdlMtlLayerList &layers, u32 flags, u32 sortOrder,
                                      const void *effect, bool forcedBlend) {
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if (!(caps & DX_CAPS_PIXEL_SHADER_11))
        return ModelMaterialCreatePasses(layers, flags, sortOrder, effect, forcedBlend);
    // On this route only two layers have a program; three layers go to the pass form even where
    // the bright three-layer data would match.
    if (caps & MDL_CAPS_MATERIAL_PROGRAMS) {
        if (layers.count != 2)
            return ModelMaterialCreatePasses(layers, flags, sortOrder, effect, forcedBlend);
        if (!ModelTexIsInitialized()) ModelTexInitialize();
        const HGrMaterialProgram program = ModelTexGetBuiltins().glowProgram;
        const u32 textureCount = 2, blend = BlendOp(sortOrder, forcedBlend);
        const u32 arguments[2] = {ArgumentOf(layers, 0), ArgumentOf(layers, 1)};
        return GrMaterialCreateFromPrograms(1, &program, nullptr, &textureCount, layers.textures, arguments,
                                            layers.coordSources, layers.transforms, &blend,
                                            flags | MDL_MTL_PROGRAM_FLAGS, sortOrder);
    }
    // Two layers at order 2 without forced blending take an opaque kind. Three layers match only
    // when the mode is on and layer 2's op is 14; with the mode off they go to the passes.
    const bool mode = ModelMaterialModeGet() != 0;
    u32 kind;
    if (layers.count == 2 && sortOrder == 2 && !forcedBlend)
        kind = mode ? MDL_GLOW_BRIGHT_OPAQUE : MDL_GLOW_OPAQUE;
    else if (layers.count == 2)
        kind = mode ? MDL_GLOW_BRIGHT : MDL_GLOW;
    else if (layers.count == 3 && layers.ops[2] == OP_MODULATE_2X && mode)
        kind = MDL_GLOW_BRIGHT_THREE;
    else
        return ModelMaterialCreatePasses(layers, flags, sortOrder, effect, forcedBlend);
    const u32 textureCount = kind == MDL_GLOW_BRIGHT_THREE ? 3 : 2;
    return GrMaterialCreateFromData(s_glowData[kind].size, s_glowData[kind].bytes, textureCount,
                                    layers.textures, 0, nullptr, flags);
}

HGrMaterial ModelMaterialCreatePasses(const MdlMtlLayerList &layers, u32 flags, u32 sortOrder,
                                      const void *effect, bool forcedBlend) {
    // Layer 0 never becomes a stage here; it only counts towards the number of layers, while layer
    // 1 appears in every pass.
    if (layers.count < 2) return nullptr;
    u32 effectFlags = 0;
    if (effect) memcpy(&effectFlags, effect, sizeof(effectFlags));
    const bool tint = (effectFlags & 0x1) != 0;
    const u32 blend = BlendOp(sortOrder, forcedBlend);
    // A later pass's frame-buffer op and its first stage's alpha op, by the layer's own op.
    auto passOp = [&](u32 layer) { return layers.ops[layer] == OP_ADD ? OP_ADD_ALPHA : layers.ops[layer]; };
    auto alphaOp = [&](u32 layer) { return layers.ops[layer] == OP_BLEND_ALPHA ? 0x15u : STAGE_CURRENT; };
    const u32 arg1 = ArgumentOf(layers, 1);
    PassBuilder b;
    b.Pass(blend);
    // Two layers return before the tint is applied, and use modulate x2 for colour whatever the
    // material mode.
    if (layers.count == 2) {
        b.Stage(layers, 1, STAGE_MODULATE_2X, STAGE_MODULATE_2X, arg1, 0x603);
        return b.Create(flags, sortOrder);
    }
    b.Stage(layers, 1, LitOp(), STAGE_MODULATE_2X, arg1, 0xc03);
    // Each further layer (up to layer 3) is a pass of its own over layer 1; the last one takes the tint.
    const u32 last = layers.count == 3 ? 2 : 3;
    // Three layers with op 3 on layer 2 give two passes and three stages: the second pass has
    // frame-buffer op 4 and holds layer 2, then layer 1 again. Four layers give three passes and
    // five stages.
    for (u32 layer = 2; layer <= last; ++layer) {
        const bool tinted = tint && layer == last;
        b.Pass(passOp(layer));
        b.Stage(layers, layer, tinted ? STAGE_MODULATE : 0, alphaOp(layer),
                ArgumentOf(layers, layer) | MDL_MTL_PASS_ARGUMENT, tinted ? 0x303 : 3);
        b.Stage(layers, 1, STAGE_CURRENT, STAGE_MODULATE_2X, arg1 | MDL_MTL_PASS_ARGUMENT, 2);
    }
    return b.Create(flags, sortOrder);
}

HGrMaterial ModelMaterialCreateFadeLayers(const MdlMtlLayerList &layers, u32 flags, u32 sortOrder) {
    ASSERT(layers.count <= MDLEXP_MAX_MTL_SHADERS);
    u32 ops[MDLEXP_MAX_MTL_SHADERS], arguments[MDLEXP_MAX_MTL_SHADERS];
    for (u32 i = 0; i < layers.count; ++i) {
        const u32 argument = ArgumentOf(layers, i);
        // One layer with another op, or with any of the low three argument bits set, rejects the
        // whole material. An accepted argument 0x20 becomes 0x32.
        if (layers.ops[i] != OP_ADD || (argument & 0x07)) return nullptr;
        ops[i] = OP_ADD_ALPHA;
        arguments[i] = argument | 0x12;
    }
    return GrMaterialCreate(layers.count, layers.textures, ops, arguments, layers.coordSources,
                            layers.transforms, flags, ModelFadeSortOrder(sortOrder, OP_ADD));
}

HGrMaterial ModelMaterialCreateFadePass(const MdlMtlLayerList &layers, u32 flags, u32 sortOrder) {
    if (!layers.count || layers.count > 4) return nullptr;
    const u32 first = layers.ops[0];
    if (first != 0 && first != 1 && first != 2 && first != 7 && first != 8) return nullptr;
    bool glows = false;
    for (u32 i = 0; i < layers.count; ++i) {
        if (i && layers.ops[i] != OP_MODULATE && layers.ops[i] != OP_MODULATE_2X) return nullptr;
        glows = glows || Glows(ArgumentOf(layers, i));
    }
    PassBuilder b;
    b.Pass(OP_BLEND_ALPHA);
    // With glow the stage word is 0x603 for a non-zero first op and 0x621 for op 0; without glow
    // it is 0x203 or 0x221.
    b.Stage(layers, 0, glows ? LitOp() : 0, STAGE_MODULATE, ArgumentOf(layers, 0) & FADE_ARGUMENT_MASK,
            (glows ? 0x601 : 0x201) | (first ? 2 : 0x20));
    for (u32 i = 1; i < layers.count; ++i) {
        const u32 argument = ArgumentOf(layers, i);
        // Such a layer gets no stage, yet it has already set glows and so still changes the first
        // stage. Layer 0 is not tested, so the pass has at least one stage.
        if ((argument & 0x200022) == 0x200022) continue;
        b.Stage(layers, i, layers.ops[i], STAGE_CURRENT, argument & FADE_ARGUMENT_MASK, 1);
    }
    return b.Create(flags, ModelFadeSortOrder(sortOrder, first));
}
