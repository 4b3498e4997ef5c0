/*
 * Turns a draw batch, a packed run of variable-sized commands, into Direct3D 9 draw calls.
 * DxDrawBatch has BuildDrawList turn the geometry commands into a linked list of records, then
 * walks that list one shader at a time, pass by pass, and DrawRecord sets states, constants and
 * buffers before the call. The draw state in the context mirrors what the device holds, so
 * unchanged render states and constants are not sent again; DxDrawResetState puts it back to the
 * values of a fresh device. The list lives in file-level storage, so one batch must finish before
 * another starts.
 */
#include "engine/gr/dx9/dxdraw.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/time.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxbuffer.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/dx9/dxtexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Counters of the core's performance module (services slot 20).
constexpr u32 COUNTER_DRAW_CALLS = 2;
constexpr u32 COUNTER_MATERIALS = 6;
// Counts texture set-ups over the passes, while the materials counter takes only those of pass 0.
// A material of three passes drawn once adds 1 there and 3 here.
constexpr u32 COUNTER_MATERIAL_PASSES = 7;

// Built-in constant kinds the draw fills.
enum : u32 {
    // These numbers index registerMap, whose entry is negative when the current vertex shader does
    // not read the constant. Otherwise the low 16 bits hold the first register and the high 16
    // bits the register count. The pixel constant lists use the same numbering.
    KIND_PROJECTION = 0,
    KIND_VIEW = 1,
    KIND_VIEW_PROJ = 2,
    KIND_WORLD = 3,
    KIND_WORLD_VIEW = 4,
    KIND_WORLD_VIEW_PROJ = 5,
    KIND_LIGHT_AMBIENT = 6,
    // The light and texture-transform kinds are bases of blocks eight apart, and the draw adds the
    // light or coordinate index. The direction of the second directional light is 15 + 1 = 16.
    KIND_LIGHT_DIR_DIFFUSE = 7,
    KIND_LIGHT_DIR_DIR = 15,
    KIND_LIGHT_PT_DIFFUSE = 23,
    KIND_LIGHT_PT_POS = 31,
    KIND_TEX_TRANS = 39,
    KIND_CAMERA_POSITION = 47,
    KIND_MODEL_COLOR = 48,
    KIND_TIME = 49,
    KIND_HAZE_COLOR = 50,
    KIND_HAZE_HEIGHT = 51,
    KIND_HAZE_PARAMS = 52,
    KIND_BONES = 53,
};

// Shader-item flags (the material's shader flags).
constexpr u32 SHADER_NO_DEPTH_TEST = 0x80;
constexpr u32 SHADER_NO_DEPTH_WRITE = 0x100;
constexpr u32 SHADER_TEXTURE_FACTOR_COLOR = 0x20000;
constexpr u32 SHADER_TEXTURE_FACTOR_ZERO = 0x40000;
constexpr u32 SHADER_LIT = 0x80000;
constexpr u32 SHADER_DEPTH_WRITE_KEPT = 0x400000;
// Three bits, one of which is enough to turn depth writes off.
constexpr u32 SHADER_DEPTH_WRITE_OFF = 0x3800000;
// Turns depth writes off unless the shader also has the kept bit and the item has none of the
// sorted bits.
constexpr u32 SHADER_DEPTH_WRITE_UNLESS_KEPT = 0x4000000;
constexpr u32 SHADER_PASS_DEPTH_BIAS = 0x40000000;
// Draw-item flags (material flags).
constexpr u32 ITEM_DEPTH_EQUAL = 0x4;
constexpr u32 ITEM_DEPTH_LESS_EQUAL = 0x40;
constexpr u32 ITEM_NO_FOG = 0x100;
constexpr u32 ITEM_NO_MULTISAMPLE = 0x200;
// Three bits; one of them is enough to cancel the shader's kept depth write.
constexpr u32 ITEM_SORTED = 0xe0000;
// Drops directional lights from the draw's list, but their ambient colour still counts in the sum.
constexpr u32 ITEM_NO_DIRECTIONAL = 0x1000;
// Pass flags.
constexpr u32 PASS_NO_COLOR = 0x4;
constexpr u32 PASS_ALPHA_ONLY = 0x8;
// Gives a later pass the less-or-equal test of pass 0 instead of the equal test.
constexpr u32 PASS_FIRST_DEPTH_TEST = 0x10;
constexpr u32 PASS_NO_DEPTH_TEST = 0x20;
constexpr u32 PASS_NO_DEPTH_WRITE = 0x40;
constexpr u32 PASS_BUMP_MATRICES = 0x400;
constexpr u32 PASS_TEXTURE_TRANSFORMS = 0x800;
// A transform source that gives a bump matrix.
constexpr u32 SOURCE_BUMP = 0x100;
// A coordinate set-up word's 3-D flag.
constexpr u32 COORD_3D = 0x10000;

// grTime counts seconds within 8-hour stretches of the 100-ns clock.
constexpr u64 TIME_PERIOD = 288000000000ull;
// The period is 28800 seconds, which keeps the value small enough for an f32: near its end the
// step between two floats is still about 0.002 s. Shader time falls back to 0 at each boundary.
constexpr f64 TIME_UNITS_PER_SECOND = 10000000.0;

// Marks both the end of the list and an empty chain. Records link by index, which stays valid when
// the array grows.
constexpr u32 NO_RECORD = 0xFFFFFFFF;
// Vertex formats kept apart within one run; further formats share the last chain.
constexpr u32 CHAINS = 4;

// One geometry command with the shader and texture set that were in force when it was met. The
// command pointers lead into the batch's own memory, so a record is of no use once the batch has
// been handled.
struct DxDrawRecord {
    const DdiCmdDrawGeometry *item;
    const DdiCmdDrawTextureSet *textureSet;
    const DdiCmdDrawShader *shader;
    bool pretransformed;
    DxBufferAlloc *vertices;
    DxBufferAlloc *indices;
    u32 indexCount;
    u32 vertexCount;
    u32 fvf; // Direct3D code
    u32 next;
};

// The draw list, reused from batch to batch.
TArray<DxDrawRecord> s_records{256};
// The group matrices of a draw, reused.
TArray<f32> s_boneRows{192};
// Head of the finished list, set by the first run that closes with a record in it. It stays
// NO_RECORD for a batch that has nothing to draw.
u32 s_listStart = NO_RECORD;

// The draw state of a device that was just reset. The cached values have to agree with the device
// or differ from whatever a draw can ask for, since an equal value is not sent.
const DxDrawState s_template = [] {
    DxDrawState state = {};
    state.cameraPosition[3] = 1;
    // Draws ask for 0, 8 or 15, so this value matches none of them and the first draw sends its
    // mask.
    state.colorWriteMask = 0xFFFFFFFF;
    state.textureFactor = 0xFFFFFFFF;
    state.depthFunc = D3DCMP_LESSEQUAL;
    state.depthWrite = 1;
    state.depthTest = 1;
    // No view is loaded yet, so the first record fetches its matrices.
    state.viewId = DDI_INVALID_ID;
    // A reset device draws without fog (its default render state) until an item asks for it.
    state.itemFlags = ITEM_NO_FOG;
    // With no vertex shader set up, no built-in constant has a register.
    for (i32 &entry : state.registerMap) entry = -1;
    return state;
}();

// Sent where a constant has no source, so that the register does not keep the value of an earlier
// draw.
const f32 s_zero[4] = {0, 0, 0, 0};
const f32 s_identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

u32 FloatBits(f32 value) {
    u32 bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// Reorders alpha, red, green, blue bytes into red, green, blue, alpha floats from 0 to 1:
// 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ColorToFloats(u32 argb, f32 out[4]) {
    out[0] = (f32)((argb >> 16) & 0xFF) / 255.0f;
    out[1] = (f32)((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (f32)(argb & 0xFF) / 255.0f;
    out[3] = (f32)(argb >> 24) / 255.0f;
}

void AddCounter(DxDeviceContext *context, u32 counter, u32 amount) {
    // The performance module may not be there yet.
    if (!amount || !context->services->slot[GR_DDI_SVC_PERF_ADD_COUNTER]) return;
    GrDdiService<GrDdiSvcPerfAddCounter>(context->services, GR_DDI_SVC_PERF_ADD_COUNTER)(counter, amount);
}

// A render state held in the draw-state cache: sent when it differs.
void SetCachedState(DxDeviceContext *context, u32 *cached, D3DRENDERSTATETYPE state, u32 value) {
    // The cached word stands for the device's value. Code that sets one of these states by another
    // way must update the word too, or a needed change is skipped here.
    if (*cached == value) return;
    *cached = value;
    DX_CHECK(context->device->SetRenderState(state, value));
}

// A built-in constant the current vertex shader reads, as one register.
void SetBuiltin(DxDeviceContext *context, u32 kind, const f32 value[4]) {
    // Valid only after DxShaderSetupVertexShader filled the map for this draw; before that it
    // describes the previous shader.
    const i32 word = context->drawState.registerMap[kind];
    if (word >= 0) DxDrawSetVertexConstant(context, (u32)word, value);
}

// A built-in matrix the current vertex shader reads: transposed, through the range setter.
void SetBuiltinMatrix(DxDeviceContext *context, u32 kind, const f32 m[16]) {
    // The upper half of the word says how many registers the shader reads. The word 0x0003000A
    // sends three rows of the transposed matrix to registers 10 to 12 and leaves the fourth out.
    const i32 word = context->drawState.registerMap[kind];
    if (word < 0) return;
    f32 transposed[16];
    // The matrices here multiply row vectors. After the transpose each register holds one column,
    // so a dot product with the position gives one output component.
    DxMatrixTranspose(m, transposed);
    const u32 count = std::min<u32>((u32)word >> 16, 4);
    DxDrawSetVertexRange(context, ((u32)word & 0xFFFF) | (count << 16), transposed);
}

// ---- Building the draw list

struct Chain {
    u32 fvf;
    u32 head, tail;
};

// Links the records of a run so that equal vertex formats follow one another, while the runs keep
// their order. Within a run, formats A, B, A, C come out as A, A, B, C, so records that share a
// run number must not depend on their drawing order.
struct ListBuilder {
    Chain chains[CHAINS];
    u32 tail = NO_RECORD; // last record of the closed runs

    ListBuilder() { Empty(); }
    void Empty() {
        for (Chain &chain : chains) chain = {0, NO_RECORD, NO_RECORD};
    }
    void Append(u32 index) {
        const u32 fvf = s_records[index].fvf;
        // Looks for a chain of this format or the first empty one. The search stops at the last
        // chain without comparing, so with formats A to E both D and E land in chain 3, in the
        // order they came.
        u32 c = 0;
        while (c < CHAINS - 1 && chains[c].head != NO_RECORD && chains[c].fvf != fvf) ++c;
        Chain &chain = chains[c];
        if (chain.head == NO_RECORD) {
            chain.fvf = fvf;
            chain.head = index;
        } else {
            // The old tail links to the new record, so a chain keeps the order of the batch.
            s_records[chain.tail].next = index;
        }
        chain.tail = index;
    }
    // Joins the chains of the run to the list in the order their formats first appeared, then
    // empties them for the next run. With no records it changes nothing, so closing an empty run
    // is harmless.
    void CloseRun() {
        for (Chain &chain : chains) {
            if (chain.head == NO_RECORD) continue;
            if (tail == NO_RECORD)
                s_listStart = chain.head;
            else
                s_records[tail].next = chain.head;
            tail = chain.tail;
        }
        Empty();
    }
};

// Walks the commands behind the batch header. Shader and texture-set commands set what later
// geometry uses until the next one of their kind; geometry commands become records. Commands of
// other types are stepped over by their size.
void BuildDrawList(DxDeviceContext *context, const DdiCmdDrawBatch *batch) {
    s_records.Truncate(0);
    s_listStart = NO_RECORD;
    ListBuilder builder;
    const u8 *curr = (const u8 *)batch + batch->size;
    // The byte count includes the header, so both ends are measured from the start of the batch.
    const u8 *term = (const u8 *)batch + batch->batchBytes;
    const DdiCmdDrawShader *shader = nullptr;
    const DdiCmdDrawTextureSet *textureSet = nullptr;
    u32 run = 0;
    while (curr < term) {
        const auto *cmd = (const DdiCommand *)curr;
        ASSERT(cmd->size);
        // A size of zero would leave the cursor in place and loop for ever.
        if (!cmd->size) break;
        if (cmd->type == DDI_CMD_DRAW_SHADER) {
            shader = (const DdiCmdDrawShader *)cmd;
            curr += cmd->size;
            // A shader or texture set has to be followed by something that uses it, so it may not
            // end the batch.
            ASSERT(curr != term);
            continue;
        }
        if (cmd->type == DDI_CMD_DRAW_TEXTURE_SET) {
            textureSet = (const DdiCmdDrawTextureSet *)cmd;
            curr += cmd->size;
            ASSERT(curr != term);
            continue;
        }
        if (cmd->type == DDI_CMD_DRAW_DYNAMIC || cmd->type == DDI_CMD_DRAW_GEOSET) {
            const auto *item = (const DdiCmdDrawGeometry *)cmd;
            ASSERTMSG(shader, "!curr || curr->shader");
            // Without a shader there is no pass to draw with, so the geometry is left out of the
            // list.
            if (!shader) {
                curr += cmd->size;
                continue;
            }
            // The run number starts at 0, so a batch whose first item has another number closes an
            // empty run first.
            if (item->run != run) {
                builder.CloseRun();
                run = item->run;
            }
            // Cleared first, so that a lookup that fills nothing leaves null vertices, which
            // DxDrawBatch passes over.
            DxGeometryBuffers buffers = {};
            if (cmd->type == DDI_CMD_DRAW_DYNAMIC)
                DxBufferGetDynamic(context, item, &buffers);
            else
                DxBufferGetGeoset(context, shader->shaderFlags, item, &buffers);
            DxDrawRecord record = {item,
                                   textureSet,
                                   shader,
                                   buffers.pretransformed,
                                   buffers.vertices,
                                   buffers.indices,
                                   buffers.indexCount,
                                   buffers.vertexCount,
                                   buffers.fvf,
                                   NO_RECORD};
            // Taken before the add, so it is the index the new record will have.
            const u32 index = s_records.Count();
            s_records.Add(record);
            builder.Append(index);
        }
        curr += cmd->size;
    }
    // The last run is still in the chains here; without this call its records would not reach the
    // list.
    builder.CloseRun();
}

// ---- One draw

// Textures of the pass from the record's texture set.
void BindTextures(DxDeviceContext *context, const DxDrawRecord &record, const DxPassOutputs &pass) {
    // Without a texture set there are no ids, and a sampler that names no layer gets the invalid
    // id.
    u32 count = 0;
    const u32 *ids = nullptr;
    if (record.textureSet)
        GrDdiService<GrDdiSvcTextureSetGetIds>(context->services, GR_DDI_SVC_TEXTURE_SET_GET_IDS)(
            record.textureSet->textureSetId, &count, &ids);
    u32 bound[SHADER_MAX_STAGES];
    const u32 samplers = std::min<u32>(pass.samplerCount, SHADER_MAX_STAGES);
    for (u32 s = 0; s < samplers; ++s) {
        // Each sampler names a layer of the texture set: with layers 2, 0 and ids 10, 11, 12 the
        // samplers get 12 and 10. A missing table counts as no layer for every sampler.
        const u32 layer = pass.samplerLayers ? pass.samplerLayers[s] : 0xFFFFFFFF;
        bound[s] = DDI_INVALID_ID;
        if (layer == 0xFFFFFFFF) continue;
        const u32 layerCount = count;
        ASSERT(layer < layerCount);
        if (layer < layerCount) bound[s] = ids[layer];
    }
    DxTextureBind(context, samplers, bound, record.textureSet ? record.textureSet->depth : 0.0f);
}

// The lights of a lit draw: up to seven of each kind, from the highest slot of the mask down; every light
// of the mask adds its ambient colour.
void ChooseLights(DxDeviceContext *context, const DxDrawRecord &record) {
    // Fills the light lists in the draw state. Their counts go to the vertex shader set-up and
    // their contents to the vertex and pixel constants, so this has to run before those steps.
    DxDrawState &state = context->drawState;
    state.directional.count = 0;
    state.point.count = 0;
    memset(state.ambientSum, 0, sizeof(state.ambientSum));
    // Unlit shaders and vertices that carry their own diffuse colour get no lights and an ambient
    // sum of zero.
    if (!(record.shader->shaderFlags & SHADER_LIT) || (record.fvf & D3DFVF_DIFFUSE)) return;
    for (u32 mask = record.item->lightMask; mask;) {
        // Takes the highest set bit: mask 0x12 gives slot 4, then slot 1. The zero test of the
        // loop matters, since the count of leading zeros is undefined for 0.
        const u32 lightIndex = 31 - (u32)__builtin_clz(mask);
        mask &= ~(1u << lightIndex);
        const DxLight &light = context->lights[lightIndex];
        if (light.type == DX_LIGHT_DIRECTIONAL) {
            if (state.directional.count < DX_LIGHTS_PER_KIND &&
                !(record.item->materialFlags & ITEM_NO_DIRECTIONAL))
                state.directional.lights[state.directional.count++] = &light;
        } else if (light.type == DX_LIGHT_OMNI) {
            if (state.point.count < DX_LIGHTS_PER_KIND) state.point.lights[state.point.count++] = &light;
        } else {
            ASSERTMSG(false, "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        }
        // Runs for lights that found no room or were barred by the item as well, so their ambient
        // part is not lost.
        for (u32 c = 0; c < 3; ++c) state.ambientSum[c] += light.ambient[c];
    }
}

void SendLightConstants(DxDeviceContext *context) {
    DxDrawState &state = context->drawState;
    SetBuiltin(context, KIND_LIGHT_AMBIENT, state.ambientSum);
    for (u32 i = 0; i < state.directional.count; ++i) {
        const DxLight &light = *state.directional.lights[i];
        // For a directional light the position fields hold its direction.
        const f32 direction[4] = {light.position[0], light.position[1], light.position[2], 0};
        SetBuiltin(context, KIND_LIGHT_DIR_DIFFUSE + i, light.diffuse);
        SetBuiltin(context, KIND_LIGHT_DIR_DIR + i, direction);
    }
    for (u32 i = 0; i < state.point.count; ++i) {
        const DxLight &light = *state.point.lights[i];
        // The spare fourth components carry the range: the diffuse colour takes the clamped range,
        // and the position takes the range divided by 32, undoing the reciprocal stored with the
        // light.
        const f32 diffuse[4] = {light.diffuse[0], light.diffuse[1], light.diffuse[2], light.clampedRange};
        const f32 position[4] = {light.position[0], light.position[1], light.position[2],
                                 1.0f / light.invScaledRange};
        SetBuiltin(context, KIND_LIGHT_PT_DIFFUSE + i, diffuse);
        SetBuiltin(context, KIND_LIGHT_PT_POS + i, position);
    }
    // The registers would otherwise keep the directional light of an earlier draw, and a shader
    // that reads the first one would still be lit by it.
    if (!state.directional.count) {
        SetBuiltin(context, KIND_LIGHT_DIR_DIR, s_zero);
        SetBuiltin(context, KIND_LIGHT_DIR_DIFFUSE, s_zero);
    }
}

// Works out comparison, write, test and bias from the shader, item and pass flags, then sends
// those that differ from the cache.
void ApplyDepthStates(DxDeviceContext *context, const DxDrawRecord &record, u32 pass, u32 passFlags) {
    DxDrawState &state = context->drawState;
    const u32 shaderFlags = record.shader->shaderFlags;
    const u32 itemFlags = record.item->materialFlags;
    u32 func;
    if (context->depthDisabled)
        func = D3DCMP_ALWAYS;
    else if (itemFlags & ITEM_DEPTH_EQUAL)
        func = D3DCMP_EQUAL;
    else if (!pass || (passFlags & PASS_FIRST_DEPTH_TEST) || (itemFlags & ITEM_DEPTH_LESS_EQUAL))
        func = D3DCMP_LESSEQUAL;
    else
        func = D3DCMP_EQUAL;
    // A later pass normally tests for equal depth, so it touches just the pixels whose depth
    // matches what pass 0 left.
    SetCachedState(context, &state.depthFunc, D3DRS_ZFUNC, func);

    // The kept bit matters only against the unless-kept flag below; the other reasons to stop
    // writing still win over it.
    const bool keptWrite = (shaderFlags & SHADER_DEPTH_WRITE_KEPT) && !(itemFlags & ITEM_SORTED);
    const bool noWrite = context->depthDisabled || (shaderFlags & SHADER_DEPTH_WRITE_OFF) ||
                         ((shaderFlags & SHADER_DEPTH_WRITE_UNLESS_KEPT) && !keptWrite) ||
                         (shaderFlags & SHADER_NO_DEPTH_WRITE) || (passFlags & PASS_NO_DEPTH_WRITE);
    SetCachedState(context, &state.depthWrite, D3DRS_ZWRITEENABLE, noWrite ? 0 : 1);

    const bool noTest = (shaderFlags & SHADER_NO_DEPTH_TEST) || (passFlags & PASS_NO_DEPTH_TEST);
    // Direct3D 9 writes no depth either while the test is disabled, whatever the write state says.
    SetCachedState(context, &state.depthTest, D3DRS_ZENABLE, noTest ? D3DZB_FALSE : D3DZB_TRUE);

    // Pulls later passes towards the viewer by an amount that grows with the pass: pass 2 gets -2
    // / 65535, about -0.00003. Pass 0 and shaders without the flag get 0.
    const f32 bias = pass && (shaderFlags & SHADER_PASS_DEPTH_BIAS) ? -(f32)pass / 65535.0f : 0.0f;
    SetCachedState(context, &state.depthBias, D3DRS_DEPTHBIAS, FloatBits(bias));
}

// A new view's matrices, with the user clip plane folded into the projection.
void LoadView(DxDeviceContext *context, u32 viewId) {
    DxDrawState &state = context->drawState;
    // Remembered so that following records of the same view skip this work. DxDrawBatch clears the
    // id at its end, so the matrices are fetched again for the next batch.
    state.viewId = viewId;
    GrVec3 eye = {};
    GrDdiService<GrDdiSvcViewGetMatrices>(context->services, GR_DDI_SVC_VIEW_GET_MATRICES)(
        viewId, state.view, state.projection, &eye);
    state.cameraPosition[0] = eye.x;
    state.cameraPosition[1] = eye.y;
    state.cameraPosition[2] = eye.z;
    state.cameraPosition[3] = 1;
    if (context->clipPlaneCount) {
        // Every adapter takes the plane through the projection: in clip space, z becomes the plane's
        // value, so the device's near clipping cuts along the plane.
        ASSERT(context->clipPlaneCount == 1);
        // The plane is given in world space. A point p becomes p * M in clip space, so its plane
        // value is (p * M) times the inverse of M times the plane, and that last product is the
        // plane in clip space.
        f32 m[16], inverse[16], n[16];
        DxMatrixMultiply(state.view, state.projection, m);
        DxMatrixInverse(m, inverse);
        DxMatrixTranspose(inverse, n);
        const GrVec4 &plane = context->clipPlanes[0];
        const f32 row[4] = {plane.x, plane.y, plane.z, plane.w};
        f32 c[16];
        // Starting from the identity and replacing the third column leaves x, y and w alone and
        // makes the new z the plane value. The device clips where z is below 0, which is the far
        // side of the plane.
        memcpy(c, s_identity, sizeof(c));
        for (u32 col = 0; col < 4; ++col) {
            f32 q = 0;
            for (u32 k = 0; k < 4; ++k) q += row[k] * n[4 * k + col];
            // Each pass of the loop gives one component of the clip-space plane, stored in the z
            // column of its row.
            c[4 * col + 2] = q;
        }
        f32 folded[16];
        DxMatrixMultiply(state.projection, c, folded);
        memcpy(state.projection, folded, sizeof(folded));
    }
    // Has to come after the fold, or the combined matrix would ignore the clip plane.
    DxMatrixMultiply(state.view, state.projection, state.viewProj);
}

void SendTransforms(DxDeviceContext *context, const DxDrawRecord &record) {
    DxDrawState &state = context->drawState;
    // The map was filled for the current vertex shader, so the matrices below are offered again
    // for each record even when the view stays the same.
    if (record.item->viewId != state.viewId) LoadView(context, record.item->viewId);
    SetBuiltinMatrix(context, KIND_PROJECTION, state.projection);
    SetBuiltinMatrix(context, KIND_VIEW, state.view);
    SetBuiltinMatrix(context, KIND_VIEW_PROJ, state.viewProj);

    f32 world[16];
    // Stays the identity for pretransformed vertices, which therefore must already be in world
    // space.
    memcpy(world, s_identity, sizeof(world));
    if (!record.pretransformed) {
        u32 count = 0;
        const GrMatrix *transforms = nullptr;
        GrDdiService<GrDdiSvcModelGetTransforms>(context->services, GR_DDI_SVC_MODEL_GET_TRANSFORMS)(
            record.item->modelId, record.item->submodel, &count, &transforms);
        ASSERT(count);
        if (count && transforms) {
            // Only a vertex shader that reads the group matrices makes the copy worth doing.
            const i32 bones = state.registerMap[KIND_BONES];
            if (bones >= 0) {
                // Three rows of four per group, as the model keeps them.
                s_boneRows.SetCount(12 * count);
                for (u32 i = 0; i < count; ++i)
                    memcpy(&s_boneRows[12 * i], transforms[i].m, 12 * sizeof(f32));
                // Three registers per group: 10 groups fill 120 floats and 30 registers. These
                // rows go out as they are, without a transpose, because the model already keeps
                // one output component per row.
                DxDrawSetVertexRange(context, ((u32)bones & 0xFFFF) | ((3 * count) << 16), s_boneRows.Ptr());
            }
            // The first group's transform serves as the world matrix. The model keeps three rows
            // with the translation in m[3], m[7] and m[11]; this turns them into a 4x4 matrix for
            // row vectors, with the translation in the bottom row.
            const f32 *m = transforms[0].m;
            const f32 rows4[16] = {m[0], m[4], m[8],  0, m[1], m[5], m[9],  0,
                                   m[2], m[6], m[10], 0, m[3], m[7], m[11], 1};
            memcpy(world, rows4, sizeof(world));
        }
    }
    SetBuiltin(context, KIND_CAMERA_POSITION, state.cameraPosition);
    SetBuiltinMatrix(context, KIND_WORLD, world);
    f32 worldView[16], worldViewProj[16];
    DxMatrixMultiply(world, state.view, worldView);
    SetBuiltinMatrix(context, KIND_WORLD_VIEW, worldView);
    DxMatrixMultiply(worldView, state.projection, worldViewProj);
    SetBuiltinMatrix(context, KIND_WORLD_VIEW_PROJ, worldViewProj);
}

// A material constant for a pixel shader: the draw's own value, the device's, else zero.
const f32 *MaterialConstant(DxDeviceContext *context, const DdiCmdDrawGeometry *item, u32 index) {
    // A binary search, so the overrides of an item have to be sorted by rising index. An unsorted
    // list would miss entries and fall back to the device's constant.
    const auto *overrides = (const DxConstantOverride *)item->params;
    // Without overrides the range is empty and the search ends at once.
    u32 low = 0, high = overrides ? item->paramCount : 0;
    while (low < high) {
        const u32 mid = (low + high) / 2;
        if (overrides[mid].index == index) return overrides[mid].value;
        if (overrides[mid].index < index)
            low = mid + 1;
        else
            high = mid;
    }
    u32 count = 0;
    const GrVec4 *constants = nullptr;
    GrDdiService<GrDdiSvcDeviceGetConstants>(context->services, GR_DDI_SVC_DEVICE_GET_CONSTANTS)(
        context->deviceId, &count, &constants);
    // A pointer into the service's own array, not a copy; the caller sends it straight away.
    return index < count ? &constants[index].x : s_zero;
}

void SendPixelConstants(DxDeviceContext *context, const DxDrawRecord &record, const DxPassOutputs &pass) {
    if (!pass.pixelConstants) return;
    const DxDrawState &state = context->drawState;
    // The list is a pair count followed by pairs of kind and register: the words 1, 50, 3 send the
    // haze colour to register 3.
    const auto *words = (const u32 *)pass.pixelConstants;
    const u32 pairs = words[0];
    // Pixel shaders get a single directional light, the one from the highest slot of the mask.
    const DxLight *first = state.directional.count ? state.directional.lights[0] : nullptr;
    for (u32 i = 0; i < pairs; ++i) {
        const u32 kind = words[1 + 2 * i];
        const u32 reg = words[2 + 2 * i] & 0xFFFF;
        f32 value[4];
        // A light kind without a light sends zeros, so the register does not keep the last draw's
        // light.
        const f32 *send = s_zero;
        switch (kind) {
        case KIND_LIGHT_AMBIENT: send = state.ambientSum; break;
        case KIND_LIGHT_DIR_DIFFUSE:
            if (first && !(record.item->materialFlags & ITEM_NO_DIRECTIONAL)) send = first->diffuse;
            break;
        case KIND_LIGHT_DIR_DIR:
            if (first) {
                value[0] = first->position[0], value[1] = first->position[1], value[2] = first->position[2];
                value[3] = 0;
                send = value;
            }
            break;
        case KIND_MODEL_COLOR:
            ColorToFloats(record.item->color, value);
            send = value;
            break;
        case KIND_HAZE_COLOR: send = context->hazeColorF; break;
        default:
            // Built-in kinds not handled above are passed over and their register stays as it was.
            // Numbers from the end of the built-in range on are material constants, indexed from 0
            // after the subtraction.
            if (kind < DX_SHADER_CONSTANT_BUILTINS) continue;
            send = MaterialConstant(context, record.item, kind - DX_SHADER_CONSTANT_BUILTINS);
            break;
        }
        DxDrawSetPixelConstant(context, reg, send);
    }
}

void SendTextureTransforms(DxDeviceContext *context, const DxDrawRecord &record, const DxPassOutputs &pass) {
    const u32 count = pass.texCoordCount;
    ASSERTMSG(count <= 7, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    // The arrays below have seven places, so a larger count sends nothing.
    if (!count || count > 7 || !pass.transformSources) return;
    const DxDrawState &state = context->drawState;
    i32 sources[7], full[7];
    bool any = false;
    for (u32 i = 0; i < count; ++i) {
        sources[i] = (i32)pass.transformSources[i];
        // Asks for the full transform where the set-up word marks three-dimensional coordinates.
        full[i] = pass.coordWords && (pass.coordWords[i] & COORD_3D) ? 1 : 0;
        // A transform is wanted only when the pass names a source and the vertex shader has a
        // register for it; -1 marks the others for the call and for the loop below.
        if (sources[i] == -1 || state.registerMap[KIND_TEX_TRANS + i] < 0)
            sources[i] = -1;
        else
            any = true;
    }
    // Saves the model lookup when no coordinate set needs a matrix.
    if (!any) return;
    f32 matrices[7][16];
    GrDdiService<GrDdiSvcModelGetGroupTransforms4x4>(
        context->services, GR_DDI_SVC_MODEL_GET_GROUP_TRANSFORMS_4X4)(record.item->modelId, count, sources,
                                                                      full, matrices);
    for (u32 i = 0; i < count; ++i) {
        if (sources[i] == -1) continue;
        // The same register word as the built-in matrices, so a shader that reads two rows gets
        // just those two.
        const u32 word = (u32)state.registerMap[KIND_TEX_TRANS + i];
        f32 transposed[16];
        DxMatrixTranspose(matrices[i], transposed);
        const u32 registers = std::min<u32>(word >> 16, 4);
        DxDrawSetVertexRange(context, (word & 0xFFFF) | (registers << 16), transposed);
    }
}

void SendBumpMatrices(DxDeviceContext *context, const DxDrawRecord &record, const DxPassOutputs &pass) {
    const u32 stages = std::min<u32>(pass.texCoordCount, SHADER_MAX_STAGES);
    if (!stages || !pass.transformSources) return;
    i32 groups[SHADER_MAX_STAGES];
    f32 matrices[SHADER_MAX_STAGES][4];
    bool any = false;
    for (u32 s = 0; s < stages; ++s) {
        const u32 source = pass.transformSources[s];
        // Sources without the bump bit are ordinary texture transforms, which go to the vertex
        // shader instead; -1 leaves the stage out.
        groups[s] = source != 0xFFFFFFFF && (source & SOURCE_BUMP) ? (i32)source : -1;
        any |= groups[s] != -1;
        for (f32 &element : matrices[s]) element = -1.0f;
    }
    if (!any) return;
    GrDdiService<GrDdiSvcModelMapGroupIndices>(context->services, GR_DDI_SVC_MODEL_MAP_GROUP_INDICES)(
        record.item->modelId, stages, groups, matrices);
    static constexpr D3DTEXTURESTAGESTATETYPE s_states[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                                             D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11};
    for (u32 s = 0; s < stages; ++s) {
        if (groups[s] == -1) continue;
        for (u32 e = 0; e < 4; ++e) {
            const f32 element = matrices[s][e];
            // The matrix arrives over the marker the call leaves where it has nothing.
            ASSERT(element != -1.0f);
            ASSERT(element >= -1.0f && element <= 1.0f);
            // The stage state wants the bits of the float, not a converted integer.
            const u32 bits = FloatBits(element);
            DX_CHECK(context->device->SetTextureStageState(s, s_states[e], bits));
            // The state tracking of the stage blocks learns what the device now holds.
            context->tssValue[s][s_states[e]] = bits;
            // A mask bit marks a state whose value is not zero. D3DTSS_BUMPENVMAT00 is 7, so a
            // non-zero first element sets bit 7 of the stage's mask.
            if (bits)
                context->tssMask[s] |= 1u << s_states[e];
            else
                context->tssMask[s] &= ~(1u << s_states[e]);
        }
    }
}

// Everything of one record after the pass was applied; false ends the walk.
void DrawRecord(DxDeviceContext *context, const DxDrawRecord &record, u32 pass, bool newRunOrPass,
                const DxPassOutputs &outputs, u32 *drawCalls, u32 *materials, u32 *materialPasses) {
    DxDrawState &state = context->drawState;
    ASSERT(record.shader);
    ASSERT(record.item);
    // These fields describe the draw in progress. DxDrawBatch clears the pointers at its end,
    // since they lead into the batch's memory.
    state.drawItem = record.item;
    state.shaderItem = record.shader;
    state.samplerCount = outputs.samplerCount;
    state.texCoordCount = outputs.texCoordCount;
    const u32 shaderFlags = record.shader->shaderFlags;
    const u32 itemFlags = record.item->materialFlags;

    // Textures are bound once for neighbouring records that share a texture-set command. The first
    // draw of a pass binds even when the set is the same, because the pass chooses which layer
    // each sampler takes.
    if (newRunOrPass || record.textureSet != state.textureSet || pass != state.textureSetPass) {
        state.textureSet = record.textureSet;
        state.textureSetPass = pass;
        BindTextures(context, record, outputs);
        ++*materialPasses;
        if (!pass) ++*materials;
    }

    // Comes before the shader set-up, because the light counts are among the things that set-up is
    // given.
    ChooseLights(context, record);

    const u32 grFvf = DxFvfToGr(record.fvf);
    if (!DxShaderSetupVertexShader(context, record.shader->shaderId, itemFlags, pass, grFvf,
                                   state.directional.count, state.point.count,
                                   (const DxConstantOverride *)record.item->params, record.item->paramCount,
                                   state.registerMap))
        return;

    // From here on constants can be sent, as the register map now belongs to this draw's vertex
    // shader.
    if (shaderFlags & SHADER_LIT) SendLightConstants(context);

    // Bits 1, 2 and 4 are red, green and blue and bit 8 is alpha, so 15 writes everything. No
    // colour wins when a pass has both flags.
    const u32 writeMask = (outputs.passFlags & PASS_NO_COLOR)     ? 0
                          : (outputs.passFlags & PASS_ALPHA_ONLY) ? 8
                                                                  : 15;
    SetCachedState(context, &state.colorWriteMask, D3DRS_COLORWRITEENABLE, writeMask);

    // Zero wins over the item's colour. With neither flag the device keeps the factor of an
    // earlier draw.
    if (shaderFlags & SHADER_TEXTURE_FACTOR_ZERO) {
        SetCachedState(context, &state.textureFactor, D3DRS_TEXTUREFACTOR, 0);
    } else if (shaderFlags & SHADER_TEXTURE_FACTOR_COLOR) {
        SetCachedState(context, &state.textureFactor, D3DRS_TEXTUREFACTOR, record.item->color);
    }

    f32 color[4];
    ColorToFloats(record.item->color, color);
    SetBuiltin(context, KIND_MODEL_COLOR, color);

    // With haze off the item is treated as if it had asked for no fog.
    const u32 flags = itemFlags | (context->hazeOn ? 0 : ITEM_NO_FOG);
    // The exclusive or leaves the bits that differ from the flags kept in the draw state; a bit
    // equal in both causes no device call.
    const u32 changed = flags ^ state.itemFlags;
    if (changed & ITEM_NO_FOG)
        DX_CHECK(context->device->SetRenderState(D3DRS_FOGENABLE, (flags & ITEM_NO_FOG) ? 0 : 1));
    // The state matters only for a multisampled target, so the call is saved otherwise.
    if ((changed & ITEM_NO_MULTISAMPLE) && context->multiSampleType != D3DMULTISAMPLE_NONE)
        DX_CHECK(context->device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,
                                                 (flags & ITEM_NO_MULTISAMPLE) ? 0 : 1));
    state.itemFlags = flags;

    ApplyDepthStates(context, record, pass, outputs.passFlags);

    SetBuiltin(context, KIND_HAZE_COLOR, context->hazeColorF);
    SetBuiltin(context, KIND_HAZE_HEIGHT, context->hazeHeightParams);
    SetBuiltin(context, KIND_HAZE_PARAMS, context->hazeParams);

    SendTransforms(context, record);
    // Reads the lights that ChooseLights left in the draw state.
    SendPixelConstants(context, record, outputs);

    // The remainder is taken on the integer clock, before any conversion; a full 100-ns clock
    // value would lose its seconds in an f32.
    const f32 seconds = (f32)((f64)(TimeGetFileTime() % TIME_PERIOD) / TIME_UNITS_PER_SECOND);
    const f32 time[4] = {seconds, seconds, seconds, seconds};
    SetBuiltin(context, KIND_TIME, time);

    if (outputs.passFlags & PASS_TEXTURE_TRANSFORMS) SendTextureTransforms(context, record, outputs);
    if (outputs.passFlags & PASS_BUMP_MATRICES) SendBumpMatrices(context, record, outputs);

    DxBufferBindVertices(context, record.vertices);
    state.vertexAlloc = record.vertices;
    u32 first = 0, count = 0;
    // The allocation is a stretch of a larger buffer, and first is where it begins, counted in
    // vertices.
    DxBufferGetRange(record.vertices, &first, &count);
    HRESULT result;
    if (record.indices) {
        DxBufferBindIndices(context, record.indices);
        u32 startIndex = 0, indexCount = 0;
        DxBufferGetRange(record.indices, &startIndex, &indexCount);
        // The start of the vertices goes in as the base index, so indices count from the item's
        // own first vertex: with first at 100, index 5 reads vertex 105. 36 indices make 12
        // triangles.
        result = context->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (i32)first, 0, record.vertexCount,
                                                       startIndex, record.indexCount / 3);
    } else {
        // Without indices, each three vertices in a row form a triangle.
        result = context->device->DrawPrimitive(D3DPT_TRIANGLELIST, first, record.vertexCount / 3);
    }
    if (result == D3DERR_DRIVERINTERNALERROR) DxDeviceMarkNeedsReset(context);
    ++*drawCalls;
}

// Asked again after each draw, because a draw itself can lead to a reset request.
bool WalkStops(const DxDeviceContext *context) {
    return context->needsReset || context->devLost;
}

} // namespace

// Row-major product for row vectors: a is applied first, then b. The result is built apart and
// copied, so out may be one of the inputs.
void DxMatrixMultiply(const f32 a[16], const f32 b[16], f32 out[16]) {
    f32 result[16];
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 4; ++c) {
            f32 sum = 0;
            for (u32 k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
            result[4 * r + c] = sum;
        }
    }
    memcpy(out, result, sizeof(result));
}

// Built apart and copied, so out may be the same matrix as m.
void DxMatrixTranspose(const f32 m[16], f32 out[16]) {
    f32 result[16];
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) result[4 * c + r] = m[4 * r + c];
    memcpy(out, result, sizeof(result));
}

void DxMatrixInverse(const f32 m[16], f32 out[16]) {
    // Cofactors of the transpose-free adjugate (inv[i] is the cofactor of element [i % 4][i / 4]).
    f32 inv[16];
    // Each entry is a signed 3x3 determinant, already placed where the inverse needs it, so that
    // only the division by the determinant remains.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row, whose cofactors sit in the first column of inv.
    const f32 det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A mirrored camera has a negative determinant and an inverse all the same.
    if (std::fabs(det) <= 1e-8f) {
        // A matrix that cannot be inverted gives all zeros, and the caller gets no other sign of
        // it. The limit is absolute: a uniform scale of 0.001 has a determinant of 1e-9 and
        // already counts as singular.
        memset(out, 0, 16 * sizeof(f32));
        return;
    }
    const f32 scale = 1.0f / det;
    // Scales of 2 on three axes give a determinant of 8; inv[0] is 4 and becomes 0.5. The source
    // is no longer read here, so out may be m.
    for (u32 i = 0; i < 16; ++i) out[i] = inv[i] * scale;
}

void DxDrawSetVertexConstant(DxDeviceContext *context, u32 registerWord, const f32 value[4]) {
    // Accepts a full register word and drops the count in its upper half, as one register is sent.
    DxStateSetVertexConstant(context, registerWord & 0xFFFF, value);
}

void DxDrawSetVertexRange(DxDeviceContext *context, u32 registerWord, const f32 *values) {
    // Low half is the first register, high half the count: 0x001E0014 means 30 registers from 20
    // on.
    const u32 first = registerWord & 0xFFFF, count = registerWord >> 16;
    if (!count) return;
    // Registers past the cache are sent each time, with no comparison.
    if (first >= DX_VS_CONSTANT_CACHE) {
        DX_CHECK(context->device->SetVertexShaderConstantF(first, values, count));
        return;
    }
    // A range that starts inside the cache must end there too, since the comparison below sees
    // just the cached part.
    ASSERT(first + count <= DX_VS_CONSTANT_CACHE);
    const u32 cached = std::min(count, DX_VS_CONSTANT_CACHE - first);
    // The range is compared as a whole, so one changed float sends every register of it again.
    if (!memcmp(context->vsConstantCache[first], values, (size_t)cached * 4 * sizeof(f32))) return;
    memcpy(context->vsConstantCache[first], values, (size_t)cached * 4 * sizeof(f32));
    DX_CHECK(context->device->SetVertexShaderConstantF(first, values, count));
}

void DxDrawSetPixelConstant(DxDeviceContext *context, u32 reg, const f32 value[4]) {
    ASSERT(reg < DX_PS_CONSTANT_CACHE);
    if (reg >= DX_PS_CONSTANT_CACHE) return;
    // Compares bits, not numbers, so 0 and -0 count as different and are sent.
    if (!memcmp(context->psConstantCache[reg], value, 4 * sizeof(f32))) return;
    memcpy(context->psConstantCache[reg], value, 4 * sizeof(f32));
    DX_CHECK(context->device->SetPixelShaderConstantF(reg, value, 1));
}

// Draws one batch and returns DDI_OK, or a code for a missing device, a lost device or a pending
// reset. Inside a stretch of records with the same shader, pass 0 goes over every record before
// pass 1 begins, so the pass's states are applied once for the stretch.
u32 DxDrawBatch(DxDeviceContext *context, const DdiCommand *cmd) {
    if (!context || !context->device) {
        ASSERTMSG(false, "context->device");
        return DDI_NO_DEVICE;
    }
    // The scene is opened by the first batch that needs it; a failure is handed back and nothing
    // is drawn.
    if (!context->inScene) {
        const u32 result = DxDeviceBeginScene(context);
        if (result) return result;
    }
    if (context->devLost) return DDI_LOST;
    const auto *batch = (const DdiCmdDrawBatch *)cmd;
    // Compared with the value last sent, which DxDrawResetState sets to the default of a reset
    // device.
    if (batch->ambientColor != context->ambientColor) {
        context->ambientColor = batch->ambientColor;
        DX_CHECK(context->device->SetRenderState(D3DRS_AMBIENT, batch->ambientColor));
    }
    BuildDrawList(context, batch);
    // Nothing was bound yet, so the clean-up at the end is not needed.
    if (s_listStart == NO_RECORD) return DDI_OK;
    if (context->needsReset) return DDI_DRIVER_ERROR;

    context->drawInBatch = true;
    u32 drawCalls = 0, materials = 0, materialPasses = 0;
    u32 at = s_listStart;
    while (at != NO_RECORD && !WalkStops(context)) {
        // Each pass starts over from this record.
        const u32 runStart = at;
        // The command's address is compared, not the shader id, so two shader commands with the
        // same id make two stretches.
        const DdiCmdDrawShader *shader = s_records[at].shader;
        u32 end = NO_RECORD;
        for (u32 pass = 0;; ++pass) {
            DxPassOutputs outputs = {};
            // Starts as the last pass, so the loop ends if the selection does not write it.
            u32 lastPass = 1;
            const bool applied =
                DxShaderSelectPass(context, shader->shaderId, pass, &outputs, &lastPass) != 0;
            bool newRunOrPass = true;
            u32 i = runStart;
            for (; i != NO_RECORD && s_records[i].shader == shader; i = s_records[i].next) {
                // When the pass could not be applied the walk still runs on without drawing,
                // because it has to find where the next shader begins.
                if (!applied || !s_records[i].vertices) continue;
                DrawRecord(context, s_records[i], pass, newRunOrPass, outputs, &drawCalls, &materials,
                           &materialPasses);
                // Cleared after a real draw only, so records skipped for lack of vertices do not
                // use up the forced texture binding.
                newRunOrPass = false;
                if (WalkStops(context)) break;
            }
            end = i;
            if (!applied || lastPass || WalkStops(context)) break;
        }
        // The first record belongs to its own stretch, so end lies beyond it and the walk moves
        // forward.
        at = WalkStops(context) ? NO_RECORD : end;
    }

    IDirect3DDevice9 *device = context->device;
    // A device holds references to the buffers set on it; setting null releases them.
    DX_CHECK(device->SetStreamSource(0, nullptr, 0, 0));
    DX_CHECK(device->SetIndices(nullptr));
    // Must change together with the device calls above, or the next batch would take its buffers
    // for already bound.
    context->boundVertexBuffer = nullptr;
    context->boundIndexBuffer = nullptr;
    context->boundStride = 0;
    context->drawInBatch = false;
    DxTextureUnbindAll(context);
    DX_CHECK(device->SetPixelShader(nullptr));
    DX_CHECK(device->SetVertexShader(nullptr));
    DxDrawState &state = context->drawState;
    // Textures are rebound when this pointer differs, and a later batch could have a command at
    // the same address, so the old pointer must not stay.
    state.textureSet = nullptr;
    state.viewId = DDI_INVALID_ID;
    // A reset device draws without fog (its default render state) until an item asks for it.
    state.itemFlags = ITEM_NO_FOG;
    state.vertexAlloc = nullptr;
    state.shaderItem = nullptr;
    state.drawItem = nullptr;
    context->pixelShader = nullptr;
    context->vertexShader = nullptr;
    // The totals go out once per batch, including what was drawn before an early stop.
    AddCounter(context, COUNTER_DRAW_CALLS, drawCalls);
    AddCounter(context, COUNTER_MATERIALS, materials);
    AddCounter(context, COUNTER_MATERIAL_PASSES, materialPasses);
    return context->needsReset ? DDI_DRIVER_ERROR : DDI_OK;
}

u32 DxDrawSetLight(DxDeviceContext *context, const DdiCommand *cmd) {
    const auto *c = (const DdiCmdSetLight *)cmd;
    const u32 lightIndex = c->slot;
    if (!context) return DDI_OK;
    ASSERT(lightIndex < arrsize(context->lights));
    // The command comes with its own slot number, so one outside the table is ignored and the
    // batch stream goes on.
    if (lightIndex >= DX_LIGHT_SLOTS) return DDI_OK;
    DxLight &light = context->lights[lightIndex];
    light.type = c->lightType;
    // The record carries blue, green, red.
    for (u32 i = 0; i < 3; ++i) {
        light.diffuse[i] = c->diffuse[2 - i];
        light.ambient[i] = c->ambient[2 - i];
        light.position[i] = c->position[i];
    }
    // The fourth component is free; SendLightConstants puts the clamped range there when it sends
    // a point light.
    light.diffuse[3] = light.ambient[3] = 0;
    const f32 range = c->farDistance;
    // A distance of 64 stores 0.5, and SendLightConstants sends the reciprocal, 2, which is 64 /
    // 32.
    light.invScaledRange = 32.0f / range;
    // Keeps an unlimited range finite: an infinite distance is stored as 1e19.
    light.clampedRange = std::min(range, 1e19f);
    return DDI_OK;
}

void DxDrawResetState(DxDeviceContext *context) {
    // For a device that has just been created or reset. On a device still in use the cache would
    // no longer match it, and needed state changes would be skipped.
    context->drawState = s_template;
    // A reset device holds the default ambient colour.
    context->ambientColor = 0;
}

void DxDrawForgetVertexFormat(DxDeviceContext *context) {
    context->vertexFormat = 0;
}

void DxDrawRegister() {
    // Until these are set, batches and light commands do not reach the functions above.
    DxDdiSetHandler(DDI_CMD_DRAW_BATCH, DxDrawBatch);
    DxDdiSetHandler(DDI_CMD_SET_LIGHT, DxDrawSetLight);
}
