/*
 * Keeps a copy in the device context of the Direct3D 9 render, sampler and texture-stage states,
 * so that applying a state block sends only what differs. A set mask bit means the copy holds the
 * device's value; a clear bit means the state is at its default, if it has one. DxStateReset
 * brings device and copy into step and has to run before any block is applied. The second half
 * finds or creates shader objects, which enter themselves in the context's array and list, and
 * binds a vertex shader with its constants for a pass. That last step expects the shader to exist
 * already, which selecting a pass ensures.
 */
#include "engine/gr/dx9/dxstate.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxhooks.h"
#include "engine/gr/dx9/dxstage.h"

#include <cstddef>
#include <cstring>

namespace {

// With no cache object the context's pointer stays null, so each DxStateReset asks for one again.
void *NoCache(DxDeviceContext *) {
    return nullptr;
}
u32 DestroyNoCache(DxDeviceContext *, void *) {
    return DDI_OK;
}
// The null result makes DxShaderSetupVertexShader return false before it looks at the constant
// table; count and table are still set so that the caller never reads leftovers.
IDirect3DVertexShader9 *NoVertexShader(DxDeviceContext *, u32, u32, u32, u32, const u32 *, u32, u32 *count,
                                       const u32 (**constants)[2]) {
    *count = 0;
    *constants = nullptr;
    return nullptr;
}
u32 NoRecord(DxDeviceContext *, const void *) {
    return DX_SHADER_NO_RECORD;
}
void NoRelease(DxDeviceContext *, u32) {}
IDirect3DPixelShader9 *NoPixelShader(DxDeviceContext *, u32, u32 *count, const u32 (**constants)[2]) {
    *count = 0;
    *constants = nullptr;
    return nullptr;
}
// Null sends DxShaderGet on to the stage shader, which needs neither shader binaries nor programs.
DxShader *NoShaderObject(DxDeviceContext *, u32) {
    return nullptr;
}

struct RenderDefault {
    u32 state;
    u32 value;
};
// DxStateReset sends this whole table, and blocks fall back to it for states they leave out. A
// state missing here has no default, so once a block has set it, the next render block must name
// it too.
constexpr RenderDefault s_renderDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_ALPHABLENDENABLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
};

// The 54 built-in constant names, sorted by name (ordinary byte comparison), with their kinds.
struct BuiltinName {
    const char *name;
    // Doubles as the index into registerMap, so it has to be unique and below
    // DX_SHADER_CONSTANT_BUILTINS. Kinds from that value up mean numbered constants instead.
    u32 kind;
};
// A new name has to go in at its sorted place, whatever its kind, or the binary search in
// DxShaderConstantLookup misses entries: grLightDirDiffuse7 comes before grLightDirDir0 because
// 'f' sorts before 'r'.
constexpr BuiltinName s_builtinNames[] = {
    {"grBones", 53},
    {"grCameraPosition", 47},
    {"grHazeColor", 50},
    {"grHazeHeight", 51},
    {"grHazeParams", 52},
    {"grLightAmbient", 6},
    {"grLightDirDiffuse0", 7},
    {"grLightDirDiffuse1", 8},
    {"grLightDirDiffuse2", 9},
    {"grLightDirDiffuse3", 10},
    {"grLightDirDiffuse4", 11},
    {"grLightDirDiffuse5", 12},
    {"grLightDirDiffuse6", 13},
    {"grLightDirDiffuse7", 14},
    {"grLightDirDir0", 15},
    {"grLightDirDir1", 16},
    {"grLightDirDir2", 17},
    {"grLightDirDir3", 18},
    {"grLightDirDir4", 19},
    {"grLightDirDir5", 20},
    {"grLightDirDir6", 21},
    {"grLightDirDir7", 22},
    {"grLightPtDiffuse0", 23},
    {"grLightPtDiffuse1", 24},
    {"grLightPtDiffuse2", 25},
    {"grLightPtDiffuse3", 26},
    {"grLightPtDiffuse4", 27},
    {"grLightPtDiffuse5", 28},
    {"grLightPtDiffuse6", 29},
    {"grLightPtDiffuse7", 30},
    {"grLightPtPos0", 31},
    {"grLightPtPos1", 32},
    {"grLightPtPos2", 33},
    {"grLightPtPos3", 34},
    {"grLightPtPos4", 35},
    {"grLightPtPos5", 36},
    {"grLightPtPos6", 37},
    {"grLightPtPos7", 38},
    {"grModelColor", 48},
    {"grProjection", 0},
    {"grTexTrans0", 39},
    {"grTexTrans1", 40},
    {"grTexTrans2", 41},
    {"grTexTrans3", 42},
    {"grTexTrans4", 43},
    {"grTexTrans5", 44},
    {"grTexTrans6", 45},
    {"grTexTrans7", 46},
    {"grTime", 49},
    {"grView", 1},
    {"grViewProj", 2},
    {"grWorld", 3},
    {"grWorldView", 4},
    {"grWorldViewProj", 5},
};
// The lookup uses the constant as its upper bound, so a shorter table would be read past its end.
// The sort order is not checked here.
static_assert(sizeof(s_builtinNames) / sizeof(s_builtinNames[0]) == DX_SHADER_CONSTANT_BUILTINS);

u32 BitCount(u32 mask) {
    return (u32)__builtin_popcount(mask);
}

// Logs the state number before asserting, since the assertion alone would not tell which state was
// left without a default.
u32 DefaultOrAssert(u32 result, u32 index) {
    if (result == NODEF) {
        LogPrintfA(2, "index %u", index);
        ASSERT(result != NODEF);
    }
    return result;
}

// One mask of a block: resets what the device holds non-default outside the mask, then sends the values
// of the mask that the device does not already hold.
template <typename Send, typename Default>
const u32 *ApplyMask(u32 *heldMask, u32 *heldValue, u32 newMask, const u32 *state, u32 firstIndex, Send send,
                     Default defaultOf) {
    // Walks the bits from lowest to highest, clearing the lowest each round. With 1010 held and
    // 0110 new, only bit 3 is reset; bits 1 and 2 are left to the loop below.
    for (u32 reset = *heldMask & ~newMask; reset; reset &= reset - 1) {
        const u32 bit = (u32)__builtin_ctz(reset);
        heldValue[bit] = DefaultOrAssert(defaultOf(firstIndex + bit), firstIndex + bit);
        send(firstIndex + bit, heldValue[bit]);
    }
    for (u32 set = newMask; set; set &= set - 1) {
        const u32 bit = (u32)__builtin_ctz(set);
        // Values are packed in ascending bit order, one per set bit, so the pointer advances even
        // when the value need not be sent.
        const u32 value = *state++;
        // The stored value counts only while its mask bit is set: DxStateReset clears the masks
        // but leaves old sampler and stage values behind.
        if (!((*heldMask >> bit) & 1) || heldValue[bit] != value) send(firstIndex + bit, value);
        heldValue[bit] = value;
    }
    *heldMask = newMask;
    // Points just past the last value used, where the render block's second half continues and
    // where callers check that the block was consumed exactly.
    return state;
}

} // namespace

// Constant initialisation makes these procs available before any dynamic initialiser runs.
constinit TSeam<DxShaderCacheProcs> g_dxShaderCacheSeam{
    {NoCache, DestroyNoCache, NoVertexShader, NoRecord, NoRelease, NoPixelShader}};
constinit TSeam<DxShaderBinaryProcs> g_dxShaderBinarySeam{{NoShaderObject}};
constinit TSeam<DxShaderProgramProcs> g_dxShaderProgramSeam{{NoShaderObject}};

// Returns NODEF for a state without a default, which lets DxStateSetRenderState treat the device's
// value as unknown rather than assert.
u32 DxStateRenderDefaultOrNone(u32 state) {
    ASSERT(state < SHADER_RS_COUNT);
    for (const RenderDefault &entry : s_renderDefaults) {
        if (entry.state == state) return entry.value;
    }
    return NODEF;
}

// The defaults do not depend on the sampler number, unlike those of the texture stages.
u32 DxStateSamplerDefaultOrNone(u32 state) {
    ASSERT(state < SHADER_SAMPLER_STATE_COUNT);
    switch (state) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV: return D3DTADDRESS_WRAP;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: return D3DTEXF_POINT;
    case D3DSAMP_MIPFILTER: return D3DTEXF_NONE;
    case D3DSAMP_MIPMAPLODBIAS: return 0;
    case D3DSAMP_MAXANISOTROPY: return 1;
    default: return NODEF;
    }
}

// Stage 0 defaults to texture times current colour with the texture's alpha, and later stages are
// disabled, which ends the texture cascade there. The coordinate index defaults to the stage's own
// number, so stage 2 reads coordinate set 2.
u32 DxStateStageDefaultOrNone(u32 stage, u32 state) {
    ASSERT(state < SHADER_TSS_COUNT);
    switch (state) {
    case D3DTSS_COLOROP: return stage ? D3DTOP_DISABLE : D3DTOP_MODULATE;
    case D3DTSS_COLORARG1: return D3DTA_TEXTURE;
    case D3DTSS_COLORARG2: return D3DTA_CURRENT;
    case D3DTSS_ALPHAOP: return stage ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
    case D3DTSS_ALPHAARG1: return D3DTA_TEXTURE;
    case D3DTSS_ALPHAARG2: return D3DTA_CURRENT;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11: return 0;
    case D3DTSS_TEXCOORDINDEX: return stage;
    case D3DTSS_TEXTURETRANSFORMFLAGS: return 0;
    default: return NODEF;
    }
}

// For callers that require a default: a state without one is an error here, not a case to handle.
// The sampler and stage versions below work alike.
u32 DxStateGetRenderDefault(u32 state) {
    u32 result = DxStateRenderDefaultOrNone(state);
    ASSERT(result != NODEF);
    return result;
}

u32 DxStateGetSamplerDefault(u32 state) {
    u32 result = DxStateSamplerDefaultOrNone(state);
    ASSERT(result != NODEF);
    return result;
}

u32 DxStateGetStageDefault(u32 stage, u32 state) {
    u32 result = DxStateStageDefaultOrNone(stage, state);
    ASSERT(result != NODEF);
    return result;
}

// A block is two mask words, for states 0 to 31 and 32 to 63, followed by one value per set bit;
// count includes the masks. States that the block leaves out return to their defaults, so a block
// describes the full render state and not a change to it.
void DxStateApplyRenderBlock(DxDeviceContext *context, u32 count, const u32 *block) {
    ASSERT(count >= 2);
    const u32 bits = BitCount(block[0]) + BitCount(block[1]);
    ASSERT(count == 2 + bits);
    IDirect3DDevice9 *device = context->device;
    auto send = [device](u32 state, u32 value) {
        DX_CHECK(device->SetRenderState((D3DRENDERSTATETYPE)state, value));
    };
    const u32 *state = block + 2;
    const u32 *term = block + count;
    // The second mask starts at state 32, so its bit 2 is state 34, D3DRS_FOGCOLOR. The value
    // pointer carries over from the first half.
    for (u32 half = 0; half < 2; ++half) {
        state = ApplyMask(&context->rsMask[half], &context->rsValue[32 * half], block[half], state, 32 * half,
                          send, DxStateRenderDefaultOrNone);
    }
    ASSERT(state == term);
}

// One mask word and then its values; an empty block, a single zero word, returns the sampler to
// its defaults.
void DxStateApplySamplerBlock(DxDeviceContext *context, u32 sampler, u32 count, const u32 *block) {
    ASSERT(sampler < SHADER_MAX_STAGES);
    ASSERT(count >= 1);
    const u32 bits = BitCount(block[0]);
    ASSERT(count == 1 + bits);
    IDirect3DDevice9 *device = context->device;
    auto send = [device, sampler](u32 state, u32 value) {
        DX_CHECK(device->SetSamplerState(sampler, (D3DSAMPLERSTATETYPE)state, value));
    };
    const u32 *state = ApplyMask(&context->samplerMask[sampler], context->samplerValue[sampler], block[0],
                                 block + 1, 0, send, DxStateSamplerDefaultOrNone);
    const u32 *term = block + count;
    ASSERT(state == term);
}

void DxStateApplyStageBlock(DxDeviceContext *context, u32 stage, u32 count, const u32 *block) {
    ASSERT(stage < SHADER_MAX_STAGES);
    ASSERT(count >= 1);
    const u32 bits = BitCount(block[0]);
    ASSERT(count == 1 + bits);
    IDirect3DDevice9 *device = context->device;
    auto send = [device, stage](u32 state, u32 value) {
        DX_CHECK(device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, value));
    };
    // Binds the stage, because ApplyMask passes only the state number while the colour and alpha
    // operations and the coordinate index default differently per stage.
    auto defaultOf = [stage](u32 state) { return DxStateStageDefaultOrNone(stage, state); };
    const u32 *state = ApplyMask(&context->tssMask[stage], context->tssValue[stage], block[0], block + 1, 0,
                                 send, defaultOf);
    const u32 *term = block + count;
    ASSERT(state == term);
}

// Changes one state and leaves the others alone, unlike a block, while keeping the same mask and
// values so that both can be mixed.
void DxStateSetRenderState(DxDeviceContext *context, u32 state, u32 value) {
    ASSERT(state < SHADER_RS_COUNT);
    u32 &mask = context->rsMask[state / 32];
    const u32 bit = 1u << (state % 32);
    const u32 defaultValue = DxStateRenderDefaultOrNone(state);
    // Without a default the device's value is unknown until the state is sent.
    const bool known = (mask & bit) || defaultValue != NODEF;
    // A clear bit means the default is in force, so setting a state to its default when it is
    // already there sends nothing.
    const u32 held = (mask & bit) ? context->rsValue[state] : defaultValue;
    if (!known || held != value) DX_CHECK(context->device->SetRenderState((D3DRENDERSTATETYPE)state, value));
    // Going back to the default clears the bit, and later blocks then have nothing to reset. From
    // a reset device, cull mode none is sent and sets the bit, D3DCULL_CCW is sent and clears it,
    // and a second D3DCULL_CCW sends nothing.
    if (value == defaultValue)
        mask &= ~bit;
    else
        mask |= bit;
    context->rsValue[state] = value;
}

// Sends every default without comparing, because after a device reset nothing recorded about the
// device can be relied on.
void DxStateReset(DxDeviceContext *context) {
    memset(context->rsMask, 0, sizeof(context->rsMask));
    memset(context->samplerMask, 0, sizeof(context->samplerMask));
    memset(context->tssMask, 0, sizeof(context->tssMask));
    // A reset device holds no shaders and no vertex format.
    context->pixelShader = nullptr;
    context->vertexShader = nullptr;
    context->vertexFormat = 0;
    // An existing cache survives the reset; a new one is made only the first time or after
    // DxShaderReleaseAll has dropped it.
    if (!context->vertexShaderCache) context->vertexShaderCache = g_dxShaderCacheSeam.Get()->create(context);
    IDirect3DDevice9 *device = context->device;
    for (const RenderDefault &entry : s_renderDefaults) {
        DX_CHECK(device->SetRenderState((D3DRENDERSTATETYPE)entry.state, entry.value));
        context->rsValue[entry.state] = entry.value;
    }
    // Samplers and stages 7 and up are reset too, though blocks never address them.
    for (u32 stage = 0; stage < 8; ++stage) {
        for (u32 state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state) {
            const u32 value = DxStateSamplerDefaultOrNone(state);
            // The value is not recorded, as with the masks cleared ApplyMask ignores the stored
            // one.
            if (value != NODEF) DX_CHECK(device->SetSamplerState(stage, (D3DSAMPLERSTATETYPE)state, value));
        }
        for (u32 state = 0; state < SHADER_TSS_COUNT; ++state) {
            const u32 value = DxStateStageDefaultOrNone(stage, state);
            if (value != NODEF)
                DX_CHECK(device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, value));
        }
    }
    // Sends the cached constants back instead of clearing the cache. DxStateSetVertexConstant
    // skips values equal to the cached ones, so device and cache must agree from here on.
    DX_CHECK(device->SetPixelShaderConstantF(0, &context->psConstantCache[0][0], DX_PS_CONSTANT_CACHE));
    DX_CHECK(device->SetVertexShaderConstantF(0, &context->vsConstantCache[0][0], DX_VS_CONSTANT_CACHE));
}

// Sets up alpha-blended drawing of one point-sampled texture times the vertex colour. The pixel
// shader has to go first, since the texture stages have no effect while one is bound. Stages and
// samplers above 0 and the vertex shader are left as they are.
void DxStateSetNeutral(DxDeviceContext *context) {
    if (context->pixelShader) {
        DX_CHECK(context->device->SetPixelShader(nullptr));
        context->pixelShader = nullptr;
    }
    // All three states lie below 32, so the second mask is zero; the values follow in the order of
    // the state numbers, and 2 masks plus 3 values give the count of 5.
    const u32 render[] = {(1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE),
                          0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
    const u32 sampler[] = {(1u << D3DSAMP_MAGFILTER) | (1u << D3DSAMP_MINFILTER), D3DTEXF_POINT,
                           D3DTEXF_POINT};
    // The second alpha argument is left at its default, D3DTA_CURRENT, which in stage 0 is the
    // diffuse colour, so alpha is modulated like colour.
    const u32 stage[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1) | (1u << D3DTSS_COLORARG2) |
                             (1u << D3DTSS_ALPHAOP) | (1u << D3DTSS_ALPHAARG1),
                         D3DTOP_MODULATE,
                         D3DTA_TEXTURE,
                         D3DTA_DIFFUSE,
                         D3DTOP_MODULATE,
                         D3DTA_TEXTURE};
    DxStateApplyRenderBlock(context, 5, render);
    DxStateApplySamplerBlock(context, 0, 3, sampler);
    DxStateApplyStageBlock(context, 0, 6, stage);
}

// Registers beyond the cache are sent each time. The comparison is by bytes, so 0 and -0 count as
// different. Setting a cached register on the device by another route would make later calls skip
// values that are needed.
void DxStateSetVertexConstant(DxDeviceContext *context, u32 reg, const f32 value[4]) {
    if (reg < DX_VS_CONSTANT_CACHE) {
        if (!memcmp(context->vsConstantCache[reg], value, 4 * sizeof(f32))) return;
        memcpy(context->vsConstantCache[reg], value, 4 * sizeof(f32));
    }
    DX_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
}

// Returns the kind, or DX_SHADER_CONSTANT_BUILTINS for a name that is not built in. For grTime the
// search looks at entries 27, 41 and 48 and returns kind 49.
u32 DxShaderConstantLookup(const char *name) {
    if (strncmp(name, "gr", 2)) return DX_SHADER_CONSTANT_BUILTINS;
    u32 low = 0, high = DX_SHADER_CONSTANT_BUILTINS;
    while (low < high) {
        const u32 mid = (low + high) / 2;
        const int order = strcmp(name, s_builtinNames[mid].name);
        if (!order) return s_builtinNames[mid].kind;
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return DX_SHADER_CONSTANT_BUILTINS;
}

// Searches linearly because the table is sorted by name, not by kind. An unknown kind gives an
// empty string, never null.
const char *DxShaderConstantName(u32 kind) {
    for (const BuiltinName &entry : s_builtinNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "";
}

// Grows the array with nulls up to the id, takes the slot and links itself at the head of the
// list. The slot has to be empty: a shader displaced from it would fail the assertion in its
// destructor.
DxShader::DxShader(DxDeviceContext *context, u32 shaderId) : m_context(context), m_shaderId(shaderId) {
    TArray<DxShader *> &shaders = context->shaderArray;
    while (shaders.Count() <= shaderId) shaders.Add(nullptr);
    shaders[shaderId] = this;
    m_next = context->shaderList;
    if (m_next) m_next->m_prev = this;
    context->shaderList = this;
}

// Undoes the constructor's registration, so deleting a shader is all that a release needs; without
// a predecessor the shader was the list head, and the head moves on.
DxShader::~DxShader() {
    ASSERT(m_context->shaderArray[m_shaderId] == this);
    m_context->shaderArray[m_shaderId] = nullptr;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_context->shaderList = m_next;
    if (m_next) m_next->m_prev = m_prev;
}

// Returns the existing object or creates one, trying a binary or a program first and falling back
// to the stage shader. The result is not null but may have no passes, so callers check for that.
// Such a stage shader keeps its slot and is not rebuilt on later calls.
DxShader *DxShaderGet(DxDeviceContext *context, u32 shaderId) {
    TArray<DxShader *> &shaders = context->shaderArray;
    while (shaders.Count() <= shaderId) shaders.Add(nullptr);
    DxShader *shader = shaders[shaderId];
    if (shader) return shader;
    auto isBinary = GrDdiService<GrDdiSvcShaderIsBinary>(context->services, GR_DDI_SVC_SHADER_IS_BINARY);
    if (isBinary(shaderId)) {
        shader = g_dxShaderBinarySeam.Get()->createBinary(context, shaderId);
        if (shader && !shader->GetPassCount()) {
            delete shader;
            // The destructor has emptied the slot, so this reads null and lets the stage shader
            // take over for a binary without passes.
            shader = context->shaderArray[shaderId];
            ASSERT(!shader);
        }
    } else {
        shader = g_dxShaderProgramSeam.Get()->createProgram(context, shaderId);
    }
    if (!shader) shader = NEW(DxStageShader)(context, shaderId);
    ASSERT(shader);
    return shader;
}

// Does nothing for a null context, an id past the array or an empty slot, so releasing a shader
// that was never drawn is harmless.
void DxShaderRelease(DxDeviceContext *context, u32 shaderId) {
    if (!context || shaderId >= context->shaderArray.Count() || !context->shaderArray[shaderId]) return;
    delete context->shaderArray[shaderId];
    ASSERT(context->shaderArray[shaderId] == NULL);
}

// The loop ends because each destructor moves the list head. The cache pointer is cleared even if
// destroying the cache fails, and that failure is what the caller gets back.
u32 DxShaderReleaseAll(DxDeviceContext *context) {
    while (context->shaderList) delete context->shaderList;
    u32 result = DDI_OK;
    if (context->vertexShaderCache) {
        result = g_dxShaderCacheSeam.Get()->destroy(context, context->vertexShaderCache);
        context->vertexShaderCache = nullptr;
    }
    return result;
}

// Creates the shader now if need be, so the cost does not fall on the first draw, and reports
// whether it can be drawn.
u32 DxShaderPrepareMaterial(DxDeviceContext *context, const DdiCommand *cmd) {
    const auto *prepare = (const DdiCmdPrepareMaterial *)cmd;
    return DxShaderGet(context, prepare->shaderId)->Validate() ? DDI_OK : DDI_UNAVAILABLE;
}

// Passes count from 0, so with two passes *lastPass becomes true at pass 1. A shader without
// passes returns 0 and leaves both outputs untouched.
u32 DxShaderSelectPass(DxDeviceContext *context, u32 shaderId, u32 pass, DxPassOutputs *outputs,
                       u32 *lastPass) {
    DxShader *shader = DxShaderGet(context, shaderId);
    const u32 passCount = shader->GetPassCount();
    if (!passCount) return 0;
    *lastPass = passCount == pass + 1;
    return shader->ApplyPass(pass, outputs);
}

// Picks the vertex shader for the pass, lights, haze and vertex format, then loads its numbered
// constants. Built-in constants are only reported, as registers in registerMap, for the caller to
// fill. When no vertex shader is to be had it returns false before touching the device or the map.
bool DxShaderSetupVertexShader(DxDeviceContext *context, u32 shaderId, u32 itemFlags, u32 pass, u32 fvf,
                               u32 directionalCount, u32 pointCount, const DxConstantOverride *overrides,
                               u32 overrideCount, i32 registerMap[DX_SHADER_CONSTANT_BUILTINS]) {
    ASSERT(shaderId < context->shaderArray.Count());
    DxShader *shader = context->shaderArray[shaderId];
    ASSERT(shader);
    DxVertexShaderDesc desc;
    shader->GetVertexShaderDesc(pass, &desc);
    if (itemFlags & 0x800) desc.flags |= 8;
    // Mode 2 is no haze, either globally or for this item; 1 is haze with height and 0 haze
    // without it.
    const u32 hazeMode = !context->hazeOn || (itemFlags & 0x100) ? 2 : context->hazeHeightOn ? 1 : 0;
    // Each light count has a 3-bit field in the key.
    ASSERT(pointCount <= 7);
    ASSERT(directionalCount <= 7);
    // From the lowest bit: 3 bits of directional lights, 3 of point lights, 2 of haze mode, then
    // the flags. Flags 8, haze mode 2, one point light and three directional ones give 2048 + 128
    // + 8 + 3 = 2187.
    const u32 key = ((((desc.flags << 2) | hazeMode) << 3) | pointCount) << 3 | directionalCount;
    DxAdapter adapter = {};
    DxAdapterGetRecord(context->adapter, &adapter);
    // Zero unless the adapter has more registers than the cache covers. The division rounds down:
    // 203 registers left after the subtraction give 67 bones.
    const u32 boneCapacity = adapter.vsConstants > DX_VS_CONSTANT_CACHE ? (adapter.vsConstants - 53) / 3 : 0;
    u32 constantCount = 0;
    const u32(*constants)[2] = nullptr;
    IDirect3DVertexShader9 *vertexShader =
        g_dxShaderCacheSeam.Get()->getVertexShader(context, desc.descriptor, key, fvf, desc.first,
                                                   desc.second, boneCapacity, &constantCount, &constants);
    if (!vertexShader) return false;
    if (vertexShader != context->vertexShader) {
        DX_CHECK(context->device->SetVertexShader(vertexShader));
        context->vertexShader = vertexShader;
    }
    // The context remembers the engine's format word, not the converted Direct3D one, so the
    // comparison has to use fvf as passed in.
    if (fvf != context->vertexFormat) {
        DxFvfSet(context, DxFvfFromGr(fvf));
        context->vertexFormat = fvf;
    }
    // -1 marks a built-in constant that this vertex shader does not use.
    for (u32 i = 0; i < DX_SHADER_CONSTANT_BUILTINS; ++i) registerMap[i] = -1;
    u32 deviceCount = 0;
    const GrVec4 *deviceConstants = nullptr;
    bool deviceRead = false;
    for (u32 i = 0; i < constantCount; ++i) {
        const u32 kind = constants[i][0], word = constants[i][1];
        if (kind < DX_SHADER_CONSTANT_BUILTINS) {
            registerMap[kind] = (i32)word;
            continue;
        }
        // Kinds past the built-in ones number the other constants from 0, so kind 57 is constant
        // 3.
        const u32 index = kind - DX_SHADER_CONSTANT_BUILTINS;
        const f32 *value = nullptr;
        // The overrides must be sorted by ascending index for this search; one that is found takes
        // precedence over the device's constant.
        u32 low = 0, high = overrideCount;
        while (low < high && !value) {
            const u32 mid = (low + high) / 2;
            if (overrides[mid].index == index)
                value = overrides[mid].value;
            else if (overrides[mid].index < index)
                low = mid + 1;
            else
                high = mid;
        }
        if (!value) {
            // The device's constants are fetched at most once per call, and not at all when
            // overrides cover every numbered constant.
            if (!deviceRead) {
                GrDdiService<GrDdiSvcDeviceGetConstants>(context->services, GR_DDI_SVC_DEVICE_GET_CONSTANTS)(
                    context->deviceId, &deviceCount, &deviceConstants);
                deviceRead = true;
            }
            if (index < deviceCount) value = &deviceConstants[index].x;
        }
        // The register is in the low 16 bits of the word. A constant with neither an override nor
        // a device value leaves its register unchanged.
        if (value) DxStateSetVertexConstant(context, word & 0xFFFF, value);
    }
    return true;
}

namespace {

// What the device code calls at creation, reset and destruction, and before its own quads.
const DxStateProcs s_stateProcs = {
    DxStateReset,
    [](DxDeviceContext *context) { DxShaderReleaseAll(context); },
    DxStateSetNeutral,
};

} // namespace

void DxStateRegister() {
    DxDdiSetHandler(DDI_CMD_PREPARE_MATERIAL, DxShaderPrepareMaterial);
    DxDdiSetReleaseHandler(DDI_ID_SHADER, DxShaderRelease);
    // Hands over a pointer to a static table.
    g_dxStateSeam.Register(&s_stateProcs);
}
