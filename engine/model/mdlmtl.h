// Model material creation: a list of texture layers into one material of the graphics core (a plain layer
// material, one of the embedded glow materials, the glow program, or explicit fixed-function passes), the
// see-through forms of a material, and the alternative-material mode that changes how materials are made.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatprog.h"

// Layers of one model material.
constexpr u32 MDLEXP_MAX_MTL_SHADERS = 16;

// The alternative-material mode (off at start), `s_materialMode`; the material sets switch it.
void ModelMaterialModeSet(u32 on);
u32 ModelMaterialModeGet();

// The plain layer material. While the mode is on, an argument with both 0x20 and 0x02 trades 0x02 for
// 0x04, and the material then gains flag 0x2000.
HGrMaterial ModelMaterialCreateLayers(u32 layerCount, const HGrTexture *textures, const u32 *ops,
                                      const u32 *arguments, const i32 *coordSources, const i32 *transforms,
                                      u32 flags, u32 sortOrder);

// A layer list: parallel arrays of `count` entries (at most MDLEXP_MAX_MTL_SHADERS). Textures may be null;
// ops are the core's texture ops (below 15); arguments are the core's texture flags.
struct MdlMtlLayerList {
    u32 count;
    const HGrTexture *textures;
    const u32 *ops;
    const u32 *arguments;
    const i32 *coordSources;
    const i32 *transforms;
};

// The device capability (caps metric) of material programs, beside the adapter's DX_CAPS_PIXEL_SHADER_11
// that the shaded form also reads. No adapter of ours reports it.
constexpr u32 MDL_CAPS_MATERIAL_PROGRAMS = 0x200;
// Bits the pass forms add to the material flags, and to the arguments of a second pass's stages.
constexpr u32 MDL_MTL_PROGRAM_FLAGS = 0x1800000;
constexpr u32 MDL_MTL_PASS_ARGUMENT = 0x80000;

// The glow forms on shader devices (the glow program with two layers where the device runs material
// programs, else an embedded glow material), else the pass form. `effect` is the effect record that added
// layers (its flags word first; bit 0 tints), or null.
HGrMaterial ModelMaterialCreateShaded(const MdlMtlLayerList &layers, u32 flags, u32 sortOrder,
                                      const void *effect, bool forcedBlend);
// The fixed-function pass form of layers 1..3 (layer 0 takes no part); null below two layers or when the
// device refuses it.
HGrMaterial ModelMaterialCreatePasses(const MdlMtlLayerList &layers, u32 flags, u32 sortOrder,
                                      const void *effect, bool forcedBlend);
// The see-through form of a material whose layers all add (op 3, no argument bits 0x07); null otherwise.
HGrMaterial ModelMaterialCreateFadeLayers(const MdlMtlLayerList &layers, u32 flags, u32 sortOrder);
// The see-through single pass of up to four layers (first op 0, 1, 2, 7 or 8, the others 13 or 14); null
// when it does not apply or the device refuses it.
HGrMaterial ModelMaterialCreateFadePass(const MdlMtlLayerList &layers, u32 flags, u32 sortOrder);
// The see-through sort order: 15 for sort order 11 or a first op of 1, 2, 7 or 8; else 11.
u32 ModelFadeSortOrder(u32 sortOrder, u32 firstOp);

// The glow program (made by the model textures' built-ins), from its embedded token stream.
HGrMaterialProgram ModelGlowProgramCreate();
// The embedded glow materials' AMAT data, by kind (tests and tools).
enum : u32 {
    MDL_GLOW,
    MDL_GLOW_OPAQUE,
    MDL_GLOW_BRIGHT,
    MDL_GLOW_BRIGHT_THREE,
    MDL_GLOW_BRIGHT_OPAQUE,
    MDL_GLOW_MATERIALS,
};
const u8 *ModelGlowMaterialData(u32 kind, u32 *bytes);
