// The vocabulary shared by materials, their shaders, the stage planner and the back end's stage shaders:
// texture operations, texture flags, material flags, shader flags, sort orders and the nine-word stage
// definition.
#pragma once

#include "base/core/types.h"

// Texture operations. S is the incoming colour (the layer's texture, or for a frame-buffer operation the
// pass result), D the colour below it. Layers use only the operations below GR_TEXOP_FIRST_EFFECT; 16 to
// 23 come from planning, 17 to 22 being the reversed forms (S and D exchanged) of others.
enum : u32 {
    GR_TEXOP_LOAD = 0,                         // S
    GR_TEXOP_CUTOUT = 1,                       // S where S.alpha >= 128, else D
    GR_TEXOP_CUTOUT_INVERSE = 2,               // S where S.alpha <= 127, else D
    GR_TEXOP_ADD = 3,                          // S + D
    GR_TEXOP_ADD_ALPHA = 4,                    // S * S.alpha + D
    GR_TEXOP_ADD_MODULATE_ALPHA = 5,           // S + D * S.alpha
    GR_TEXOP_ADD_SMOOTH = 6,                   // S + D * (1 - S)
    GR_TEXOP_BLEND_ALPHA = 7,                  // S * S.alpha + D * (1 - S.alpha)
    GR_TEXOP_BLEND_INV_ALPHA = 8,              // S * (1 - S.alpha) + D * S.alpha
    GR_TEXOP_BLEND_COLOR = 9,                  // S * S + D * (1 - S)
    GR_TEXOP_BLEND_INV_COLOR = 10,             // S * (1 - S) + D * S
    GR_TEXOP_BLEND_PREMULTIPLIED = 11,         // S + D * (1 - S.alpha)
    GR_TEXOP_ADD_INV_ALPHA = 12,               // S * (1 - S.alpha) + D
    GR_TEXOP_MODULATE = 13,                    // S * D
    GR_TEXOP_MODULATE_2X = 14,                 // 2 * S * D
    GR_TEXOP_MODULATE_INV = 15,                // D * (1 - S)
    GR_TEXOP_CURRENT = 16,                     // D: keeps the value below
    GR_TEXOP_CUTOUT_INVERSE_REVERSED = 17,     // as a pass's frame-buffer operation: 1
    GR_TEXOP_CUTOUT_REVERSED = 18,             // 2
    GR_TEXOP_ADD_MODULATE_ALPHA_REVERSED = 19, // 4
    GR_TEXOP_ADD_ALPHA_REVERSED = 20,          // 5
    GR_TEXOP_BLEND_INV_ALPHA_REVERSED = 21,    // 7
    GR_TEXOP_BLEND_ALPHA_REVERSED = 22,        // 8
    GR_TEXOP_BUMP = 23, // bump-environment perturbation of the next stage's coordinates
    GR_TEXOPS = 24,     // also "none"
};
constexpr u32 GR_TEXOP_FIRST_EFFECT = 16;
// The alpha operation that marks the last definition of a pass (its frame definition).
constexpr u32 GR_TEXOP_PASS_END = GR_TEXOPS;

// Texture flags, per layer or stage.
constexpr u32 GR_TEXFLAG_OP_ARG_ADD = 0x1;        // the texture is added to the extra argument
constexpr u32 GR_TEXFLAG_OP_ARG_MODULATE = 0x2;   // modulated with it
constexpr u32 GR_TEXFLAG_MODULATE_2X_ARG = 0x4;   // modulated x2
constexpr u32 GR_TEXFLAG_OP_ARG_MASK = 0x7;       // at most one of the three
constexpr u32 GR_TEXFLAG_ARG_COLOR_FACTOR = 0x8;  // extra colour argument: the texture factor
constexpr u32 GR_TEXFLAG_ARG_ALPHA_FACTOR = 0x10; // extra alpha argument: the texture factor
constexpr u32 GR_TEXFLAG_ARG_COLOR_VERTEX = 0x20; // extra colour argument: the vertex colour
constexpr u32 GR_TEXFLAG_ARG_ALPHA_VERTEX = 0x40; // extra alpha argument: the vertex alpha
constexpr u32 GR_TEXFLAG_ARG_COLOR_MASK = 0x28;
constexpr u32 GR_TEXFLAG_ARG_ALPHA_MASK = 0x50;
constexpr u32 GR_TEXFLAG_ARG_FACTOR_MASK = 0x18; // either argument reads the texture factor
constexpr u32 GR_TEXFLAG_ARG_VERTEX_MASK = 0x60; // either argument reads the vertex colour
constexpr u32 GR_TEXFLAG_CLAMP_U = 0x80;
constexpr u32 GR_TEXFLAG_CLAMP_V = 0x100;
constexpr u32 GR_TEXFLAG_TRANSFORM = 0x800;  // the stage's texture-transform index is valid
constexpr u32 GR_TEXFLAG_PROJECTED = 0x1000; // projected 3-D coordinates (generated ones only)
constexpr u32 GR_TEXFLAG_ANISOTROPIC = 0x2000;
constexpr u32 GR_TEXFLAG_LOD_BIAS_UP = 0x4000;   // mip LOD bias +0.5
constexpr u32 GR_TEXFLAG_LOD_BIAS_DOWN = 0x8000; // mip LOD bias -0.5
constexpr u32 GR_TEXFLAG_MIP_POINT = 0x10000;
constexpr u32 GR_TEXFLAG_MIP_LINEAR = 0x20000;
constexpr u32 GR_TEXFLAG_HIGH_ALPHA_REF =
    0x40000; // alpha reference 192; kept for operations 1, 2, 4, 5, 7, 8
constexpr u32 GR_TEXFLAG_NO_FIRST_DEPTH = 0x80000;    // the pass does not keep the first pass's depth test
constexpr u32 GR_TEXFLAG_DXTL = 0x100000;             // blends the texture with the factor by its alpha
constexpr u32 GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000; // samples no texture; only the extra argument applies
constexpr u32 GR_TEXFLAG_NEW_PASS = 0x400000;        // starts a pass of its own (frame definition: wireframe)
constexpr u32 GR_TEXFLAG_BUMP_MATRIX = 0x800000;     // the texture transform is a bump matrix
constexpr u32 DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000; // set by the core for generated (negative) sources

// Material flags.
constexpr u32 GR_MATERIAL_WAIT_TEXTURES = 0x2; // readiness waits for the textures
constexpr u32 GR_MATERIAL_NO_COLOR_WRITE = 0x8;
constexpr u32 GR_MATERIAL_ALPHA_WRITE_ONLY = 0x10;
constexpr u32 GR_MATERIAL_NO_DEPTH_TEST = 0x20;
constexpr u32 GR_MATERIAL_NO_DEPTH_WRITE = 0x40;
constexpr u32 GR_MATERIAL_DISABLE_CULLING = 0x80;
constexpr u32 GR_MATERIAL_NO_FOG = 0x100; // drawn without the device's haze
constexpr u32 GR_MATERIAL_DATA_VS_FLAG = 0x4000; // material data only
constexpr u32 GR_MATERIAL_STENCIL_INCREMENT = 0x100000;
constexpr u32 GR_MATERIAL_STENCIL_DECREMENT = 0x200000;
constexpr u32 GR_MATERIAL_STENCIL_TEST = 0x400000;
constexpr u32 GR_MATERIAL_TEXTURE_FACTOR = 0x800000; // program materials only
constexpr u32 GR_MATERIAL_VERTEX_COLOR = 0x1000000;  // program materials only
// Kept only when the shader's translucent passes blend differently (shader flag 0x400000).
constexpr u32 GR_MATERIAL_TRANSLUCENCY_MASK = 0x20000 | 0x40000 | 0x80000;
// What materials made from material data must not carry.
constexpr u32 GR_MATERIAL_DATA_INVALID_FLAGS = 0x718418;

// Shader flags.
constexpr u32 GR_SHADER_CULL_CCW = 0x4;
constexpr u32 GR_SHADER_CULL_CW = 0x8;
constexpr u32 GR_SHADER_NO_CULL = 0x10;
constexpr u32 GR_SHADER_NO_COLOR_WRITE = 0x20;
constexpr u32 GR_SHADER_ALPHA_WRITE_ONLY = 0x40;
constexpr u32 GR_SHADER_NO_DEPTH_TEST = 0x80;
constexpr u32 GR_SHADER_NO_DEPTH_WRITE = 0x100;
constexpr u32 GR_SHADER_SORT_1 = 0x2000;             // sort order 1 was asked for
constexpr u32 GR_SHADER_BUMP = 0x4000;               // a stage bumps or uses bump matrices
constexpr u32 GR_SHADER_TEXTURE_FACTOR = 0x20000;    // a stage reads the texture factor
constexpr u32 GR_SHADER_DXTL = 0x40000;              // a layer is DXTL
constexpr u32 GR_SHADER_VERTEX_COLOR = 0x80000;      // a stage reads the vertex colour (drawn lit)
constexpr u32 GR_SHADER_GENERATED_COORDS = 0x100000; // a stage uses generated coordinates -2 or -3
constexpr u32 GR_SHADER_MIXED_BLENDS = 0x400000;     // translucent passes do not all blend the same way
constexpr u32 GR_SHADER_STENCIL_INCREMENT = 0x800000;
constexpr u32 GR_SHADER_STENCIL_DECREMENT = 0x1000000;
constexpr u32 GR_SHADER_STENCIL_TEST = 0x2000000;
constexpr u32 GR_SHADER_TRANSLUCENT = 0x4000000;
constexpr u32 GR_SHADER_ALL_BLEND = 0x8000000; // no pass replaces the frame buffer
constexpr u32 GR_SHADER_PROGRAMS = 0x10000000;
constexpr u32 GR_SHADER_VERTEX_PROGRAMS = 0x20000000;
constexpr u32 GR_SHADER_OWN_PASS = 0x40000000; // some layer starts a pass of its own
// What creation keeps of the flags computed from the material flags.
constexpr u32 GR_SHADER_CREATE_MASK = 0x3381b9fe;

// Sort orders.
enum : u32 {
    GR_SORT_DEFAULT = 0, // resolved at creation, never stored
    GR_SORT_OPAQUE = 2,
    GR_SORT_TRANSLUCENT = 11,
    GR_SORT_STENCIL_INCREMENT = 12,
    GR_SORT_STENCIL_DECREMENT = 13,
    GR_SORT_STENCIL_TEST = 14,
    GR_SORTS = 17,
};

// Texture sources below 0: generated coordinates.
constexpr i32 GR_TEXARRAY_GENERATED_1 = -1;
constexpr i32 GR_TEXARRAY_GENERATED_2 = -2;
constexpr i32 GR_TEXARRAY_GENERATED_3 = -3;
// The source of a definition that samples no layer.
constexpr i32 GR_TEXARRAY_NONE = 0x7fffffff;

// One stage of a pass; the last definition of a pass is its frame definition, whose colour operation is the
// pass's frame-buffer operation and whose alpha operation is GR_TEXOP_PASS_END. Nine words, 36 bytes.
struct GrStageDef {
    u32 argFlags;     // argument selection (see the back end's stage shaders)
    u32 colorOp;      // texture operation
    u32 alphaOp;      // texture operation; GR_TEXOP_CURRENT keeps the current alpha
    u32 texFlags;     // texture flags
    i32 texLayer;     // texture-set layer sampled, -1 none
    i32 texArray;     // texture source: a coordinate set, or -1..-3 generated
    i32 texTransform; // texture-transform index, -1 none
    u32 pixelProgram; // pixel-program id, DDI_INVALID_ID unless made of programs
    u32 vertexProgram;
};
static_assert(sizeof(GrStageDef) == 36);

// The colour-argument operation a layer's flags ask for (0x1 add, 0x100000 blend, 0x2 modulate, 0x4
// modulate x2, in this order), or GR_TEXOPS.
inline u32 GrTexFlagsArgOp(u32 flags) {
    if (flags & GR_TEXFLAG_OP_ARG_ADD) return GR_TEXOP_ADD;
    if (flags & GR_TEXFLAG_DXTL) return GR_TEXOP_BLEND_ALPHA;
    if (flags & GR_TEXFLAG_OP_ARG_MODULATE) return GR_TEXOP_MODULATE;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG) return GR_TEXOP_MODULATE_2X;
    return GR_TEXOPS;
}
