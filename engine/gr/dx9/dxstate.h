// Render, sampler and texture-stage states of a device context, and its back-end shader objects.
//
// The context tracks which states differ from a fixed default table and their values. Materials reach the
// device as state blocks (render-state block: two masks over states 0-31 and 32-63, then one value per set
// bit in ascending order; sampler and texture-stage blocks: one mask, then the values): applying a block
// resets what the previous blocks left non-default and the new one does not name, and sends only values
// that differ from what the device holds.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxshader.h"

// A state without a default: it must never be left to its default.
constexpr u32 NODEF = 0xFFFFFFFF;

void DxStateApplyRenderBlock(DxDeviceContext *context, u32 count, const u32 *block);
void DxStateApplySamplerBlock(DxDeviceContext *context, u32 sampler, u32 count, const u32 *block);
void DxStateApplyStageBlock(DxDeviceContext *context, u32 stage, u32 count, const u32 *block);
// Sends one render state when it differs from what the device holds and tracks it.
void DxStateSetRenderState(DxDeviceContext *context, u32 state, u32 value);
// The defaults; a state without one is an assertion, except that the coordinate index is the stage's.
u32 DxStateGetRenderDefault(u32 state);
u32 DxStateGetSamplerDefault(u32 state);
u32 DxStateGetStageDefault(u32 stage, u32 state);
// The defaults as tables, NODEF where there is none.
u32 DxStateRenderDefaultOrNone(u32 state);
u32 DxStateSamplerDefaultOrNone(u32 state);
u32 DxStateStageDefaultOrNone(u32 stage, u32 state);

// After device creation or reset: forgets the tracking, creates the vertex-shader cache when there is none
// and sends every default and both shader-constant caches.
void DxStateReset(DxDeviceContext *context);
// Before the back end draws its own textured quads: alpha-blended, point-sampled, texture by diffuse.
void DxStateSetNeutral(DxDeviceContext *context);
// Writes a vertex-shader constant register through the context's cache (registers below 53 are cached).
void DxStateSetVertexConstant(DxDeviceContext *context, u32 reg, const f32 value[4]);

// The kind of a built-in constant name, or DX_SHADER_CONSTANT_BUILTINS.
u32 DxShaderConstantLookup(const char *name);
// The name of a built-in kind (0-53).
const char *DxShaderConstantName(u32 kind);

// The shader object of a material shader id, made on first use.
DxShader *DxShaderGet(DxDeviceContext *context, u32 shaderId);
// Destroys the object of an id, if any (release of DDI_ID_SHADER).
void DxShaderRelease(DxDeviceContext *context, u32 shaderId);
// Destroys every shader object and then the vertex-shader cache; the cache's result.
u32 DxShaderReleaseAll(DxDeviceContext *context);
// Command 32: 0 when the shader has a pass, else DDI_UNAVAILABLE.
u32 DxShaderPrepareMaterial(DxDeviceContext *context, const DdiCommand *cmd);
// Applies a pass; 0 without applying when the shader has no pass.
u32 DxShaderSelectPass(DxDeviceContext *context, u32 shaderId, u32 pass, DxPassOutputs *outputs,
                       u32 *lastPass);

// A material constant's value for one draw.
struct DxConstantOverride {
    u32 index;
    f32 value[4];
};
// Chooses and sets the vertex shader of a draw and fills registerMap (54 entries, -1 for kinds the shader
// does not read) with the registers of the built-in constants; material constants are sent here. False
// when no program exists for the pass (a key from a material file the cache could not reduce to one the
// device takes): nothing is set and the caller skips the draw.
bool DxShaderSetupVertexShader(DxDeviceContext *context, u32 shaderId, u32 itemFlags, u32 pass, u32 fvf,
                               u32 directionalCount, u32 pointCount, const DxConstantOverride *overrides,
                               u32 overrideCount, i32 registerMap[DX_SHADER_CONSTANT_BUILTINS]);

// Calls into the shader cache.
struct DxShaderCacheProcs {
    // Makes the context's vertex-shader cache. Default: none (null).
    void *(*create)(DxDeviceContext *context);
    // Destroys it; its result. Default: DDI_OK.
    u32 (*destroy)(DxDeviceContext *context, void *cache);
    // The vertex shader of a description and key, with its constant list of (kind, register word) pairs.
    // Default: none, so the draw set-up skips the draw.
    IDirect3DVertexShader9 *(*getVertexShader)(DxDeviceContext *context, u32 descriptor, u32 key, u32 fvf,
                                               u32 first, const u32 *second, u32 boneCapacity,
                                               u32 *constantCount, const u32 (**constants)[2]);
    // ---- Shader records of material binaries (laid out as in their DX9S chunk; the record's 8 + byte count
    // bytes are copied).
    // Add shader: the id of the record, equal records sharing one. Default: DX_SHADER_NO_RECORD (no cache).
    u32 (*addShader)(DxDeviceContext *context, const void *record);
    // Release shader: gives back one reference to an id. Default: nothing.
    void (*releaseShader)(DxDeviceContext *context, u32 id);
    // Get pixel shader: the Direct3D pixel shader of an id (made on first use) and its constant list of
    // (kind, register word) pairs. Default: none.
    IDirect3DPixelShader9 *(*getPixelShader)(DxDeviceContext *context, u32 id, u32 *constantCount,
                                             const u32 (**constants)[2]);
};
extern TSeam<DxShaderCacheProcs> g_dxShaderCacheSeam;
constexpr u32 DX_SHADER_NO_RECORD = 0xFFFFFFFF;

// The shader objects tried before the fixed-function stage shader, one seam per module: the material shader
// binaries (DxBinaryRegister) and the program material shaders (DxProgramShaderRegister).
struct DxShaderBinaryProcs {
    // The object of a binary material shader, entered in the context's array. Default: none.
    DxShader *(*createBinary)(DxDeviceContext *context, u32 shaderId);
};
extern TSeam<DxShaderBinaryProcs> g_dxShaderBinarySeam;
struct DxShaderProgramProcs {
    // The object of a program material shader. Default: none (the stage shader refuses program passes).
    DxShader *(*createProgram)(DxDeviceContext *context, u32 shaderId);
};
extern TSeam<DxShaderProgramProcs> g_dxShaderProgramSeam;

// Installs the handler of command 32 and the release of DDI_ID_SHADER.
void DxStateRegister();
