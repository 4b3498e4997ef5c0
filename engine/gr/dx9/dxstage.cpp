/*
 * Translates the stage definitions of a material shader into flat lists of words once, and replays
 * them on the device when a pass is applied. DxStageBuildPasses asks a source for the definitions
 * of one pass after another and retries with fewer when a pass does not fit. DxStageBuildPass
 * writes a pass as three header words, three arrays with one word per definition, a texture-stage
 * and a sampler block per definition, and a render-state block. DxStageApplyPassWords walks the
 * same layout with no markers to guide it, so the two must change together.
 */
#include "engine/gr/dx9/dxstage.h"

#include "base/core/assert.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/grdev.h"

#include <cstring>

namespace {

// Stands for "no value" throughout: a state not set in a Block, a missing texture or transform in
// a pass's words, and a definition without a program.
constexpr u32 NONE = 0xFFFFFFFF;

// How each texture operation runs as a stage and as a frame-buffer blend.
struct TexOpForm {
    u32 d3dOp;        // D3DTOP_DISABLE: no fixed-function form
    bool swap;        // the arguments change places
    bool complement;  // argument 1 is complemented unless its flag says otherwise
    bool fogOverride; // a pass blending this way hazes towards fogColor instead of the haze colour
    u32 fogColor;
    u32 srcBlend;
    u32 destBlend;
    bool alphaTest;
};

// Indexed by the operation's number, so rows must keep that order. The override fog colours leave
// the frame buffer unchanged where haze is full: black for an added layer, white for a multiplied
// one, and 0x7F grey for the doubled product, where 2 * 0.5 is about 1.
constexpr TexOpForm s_texOps[GR_TEXOPS] = {
    {D3DTOP_SELECTARG1, false, false, false, 0, D3DBLEND_ONE, D3DBLEND_ZERO, false},
    {D3DTOP_DISABLE, false, false, false, 0, D3DBLEND_ONE, D3DBLEND_ZERO, true},
    {D3DTOP_DISABLE, false, false, false, 0, D3DBLEND_ONE, D3DBLEND_ZERO, true},
    {D3DTOP_ADD, false, false, true, 0, D3DBLEND_ONE, D3DBLEND_ONE, false},
    {D3DTOP_DISABLE, false, false, true, 0, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, false, false, true, 0, D3DBLEND_ONE, D3DBLEND_SRCALPHA, true},
    {D3DTOP_ADDSMOOTH, false, false, true, 0, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, false},
    {D3DTOP_BLENDTEXTUREALPHA, false, false, false, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
    {D3DTOP_DISABLE, false, false, false, 0, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true},
    {D3DTOP_DISABLE, false, false, true, 0, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, false},
    {D3DTOP_DISABLE, false, false, true, 0xFFFFFFFF, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, false},
    {D3DTOP_BLENDTEXTUREALPHAPM, false, false, true, 0, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false},
    {D3DTOP_DISABLE, false, false, true, 0, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, true},
    {D3DTOP_MODULATE, false, false, true, 0xFFFFFFFF, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, false},
    {D3DTOP_MODULATE2X, false, false, true, 0xFF7F7F7F, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, false},
    {D3DTOP_MODULATE, false, true, true, 0, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false},
    {D3DTOP_SELECTARG2, false, false, false, 0, D3DBLEND_ZERO, D3DBLEND_ONE, false},
    {D3DTOP_DISABLE, false, false, false, 0, D3DBLEND_ONE, D3DBLEND_ZERO, true},
    {D3DTOP_DISABLE, false, false, false, 0, D3DBLEND_ONE, D3DBLEND_ZERO, true},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, true, false, true, 0, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true},
    {D3DTOP_DISABLE, false, false, true, 0, D3DBLEND_ONE, D3DBLEND_SRCALPHA, true},
    {D3DTOP_BLENDCURRENTALPHA, false, false, false, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
    {D3DTOP_BLENDCURRENTALPHA, true, false, false, 0, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true},
    {D3DTOP_BUMPENVMAP, false, false, false, 0, D3DBLEND_ZERO, D3DBLEND_ZERO, false},
};

// The range test comes first because it guards the table access.
bool HasForm(u32 op) {
    return op < GR_TEXOPS && s_texOps[op].d3dOp != D3DTOP_DISABLE;
}

// A block under construction: states in ascending order, those equal to their default dropped.
class Block {
public:
    Block(u32 masks, u32 (*defaultOf)(u32 stage, u32 state), u32 stage)
        : m_masks(masks), m_defaultOf(defaultOf), m_stage(stage) {
        // A state set to 0xFFFFFFFF cannot be told from one never set, so that value cannot be
        // stored in a block.
        for (u32 &value : m_value) value = NONE;
    }
    void Set(u32 state, u32 value) { m_value[state] = value; }
    // Writes the masks, then one value per set bit. With one mask and states 1 and 5 kept, the
    // words are 0x22, the value of state 1 and the value of state 5.
    void Append(TArray<u32> *words) const {
        u32 mask[2] = {};
        for (u32 state = 0; state < 32 * m_masks; ++state) {
            if (Kept(state)) mask[state / 32] |= 1u << (state % 32);
        }
        for (u32 i = 0; i < m_masks; ++i) words->Add(mask[i]);
        // Must use the same test and order as the mask loop, as a reader matches values to bits by
        // position alone.
        for (u32 state = 0; state < 32 * m_masks; ++state) {
            if (Kept(state)) words->Add(m_value[state]);
        }
    }

private:
    bool Kept(u32 state) const {
        return m_value[state] != NONE && m_value[state] != m_defaultOf(m_stage, state);
    }
    u32 m_masks;
    u32 (*m_defaultOf)(u32 stage, u32 state);
    u32 m_stage;
    // Room for two masks of 32 states; a state from 64 up would write past the end.
    u32 m_value[64];
};

// The stage is ignored; the parameter is there so that the function fits Block's pointer, which
// StageDefault needs with a stage.
u32 RenderDefault(u32, u32 state) {
    return DxStateRenderDefaultOrNone(state);
}
u32 SamplerDefault(u32, u32 state) {
    return DxStateSamplerDefaultOrNone(state);
}
u32 StageDefault(u32 stage, u32 state) {
    return DxStateStageDefaultOrNone(stage, state);
}

// Direct3D takes float states as the bits of a 32-bit word: -0.5 goes in as 0xBF000000.
u32 FloatBits(f32 value) {
    u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The coordinate word of a definition: which coordinates the vertex shader hands the stage.
u32 CoordWord(const GrStageDef &def) {
    if (def.texLayer < 0) return NONE;
    const i32 texArray = def.texArray;
    // A projected texture must also carry the 3D flag and use one of the negative coordinate
    // sources; the assertions hold definitions to that.
    const bool procedural = def.texFlags & GR_TEXFLAG_PROJECTED;
    if (procedural) {
        ASSERT(def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D);
        ASSERT(texArray < 0);
    }
    u32 word;
    if (texArray >= 0) {
        word = (u32)texArray;
    } else {
        // Negative numbers choose a special source by a fixed word. Only -3 to -1 are known, and
        // others are fatal.
        switch (texArray) {
        case -3: word = 0x2028; break;
        case -2: word = 0x2B; break;
        case -1: word = 0x2C; break;
        default: FATAL("No valid case for switch variable 'texArray'");
        }
    }
    if (procedural) word += 0x100;
    // A transform adds one of two bits, and a special source without a transform gets 0x200
    // instead. Array 1 with a plain transform gives 0x8001; source -1, projected and transformed,
    // gives 0x2C + 0x100 + 0x10000 = 0x1012C.
    if (def.texTransform >= 0)
        word += (def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
    else if (texArray < 0)
        word += 0x200;
    return word;
}

// Argument selections of one stage's colour or alpha.
struct ArgBits {
    u32 texture, diffuse, factor, complement1; // argument 1
    u32 diffuse2, factor2, complement2;        // argument 2
};
constexpr ArgBits s_colorArgs = {0x1, 0x10, 0x4, 0x40, 0x400, 0x100, 0x1000};
// Each alpha bit is the colour bit above it shifted left by one.
constexpr ArgBits s_alphaArgs = {0x2, 0x20, 0x8, 0x80, 0x800, 0x200, 0x2000};

// The operation indexes the table unchecked and may lack a fixed-function form, so the caller
// tests it with HasForm first.
void SetOperation(Block *block, u32 stage, u32 op, u32 argFlags, const ArgBits &bits, u32 opState,
                  u32 arg1State, u32 arg2State) {
    const TexOpForm &form = s_texOps[op];
    u32 arg1;
    if (argFlags & bits.texture)
        arg1 = D3DTA_TEXTURE;
    else if (argFlags & bits.diffuse)
        arg1 = D3DTA_DIFFUSE;
    else if (argFlags & bits.factor)
        arg1 = D3DTA_TFACTOR;
    else {
        // With no source flag the argument is the result of the stage before, which stage 0 does
        // not have.
        ASSERT(stage);
        arg1 = D3DTA_CURRENT;
    }
    // Flag and form cancel out. An operation that multiplies by the inverse of its texture
    // complements argument 1 by itself, and the definition's flag then turns that off.
    if (((argFlags & bits.complement1) != 0) != form.complement) arg1 |= D3DTA_COMPLEMENT;
    u32 arg2 = (argFlags & bits.diffuse2)  ? D3DTA_DIFFUSE
               : (argFlags & bits.factor2) ? D3DTA_TFACTOR
                                           : D3DTA_CURRENT;
    if (argFlags & bits.complement2) arg2 |= D3DTA_COMPLEMENT;
    block->Set(opState, form.d3dOp);
    // Direct3D's MODULATEALPHA_ADDCOLOR computes arg1 + arg1 alpha * arg2. With the places
    // changed, the alpha of the current colour scales the texture instead.
    block->Set(form.swap ? arg2State : arg1State, arg1);
    block->Set(form.swap ? arg1State : arg2State, arg2);
}

// False means the stage cannot run as fixed function. The refusals come before anything is
// appended. alphaRef is only ever raised, so it gathers over the stages of a pass.
bool BuildStage(const DxStageDevice &device, u32 stage, const GrStageDef &def, bool *alphaRef,
                TArray<u32> *words) {
    const bool bump = def.colorOp == GR_TEXOP_BUMP || def.alphaOp == GR_TEXOP_BUMP;
    if (bump && (device.compatFlags & COMPAT_NO_BUMP_MAPPING)) return false;
    if (!HasForm(def.colorOp)) return false;
    if (def.alphaOp != GR_TEXOP_CURRENT && !HasForm(def.alphaOp)) return false;

    Block states(1, StageDefault, stage);
    SetOperation(&states, stage, def.colorOp, def.argFlags, s_colorArgs, D3DTSS_COLOROP, D3DTSS_COLORARG1,
                 D3DTSS_COLORARG2);
    if (def.alphaOp == GR_TEXOP_CURRENT) {
        // Passes the incoming alpha through: argument 2 is not set, and Direct3D's default for it
        // is the current value.
        states.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    } else {
        SetOperation(&states, stage, def.alphaOp, def.argFlags, s_alphaArgs, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1,
                     D3DTSS_ALPHAARG2);
        if (def.texFlags & GR_TEXFLAG_HIGH_ALPHA_REF) *alphaRef = true;
    }

    Block sampler(1, SamplerDefault, stage);
    sampler.Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Needs a device with at least 4 samples and a request from the definition or the device
    // setting. Bump stages are left out, and magnification stays linear in either case.
    const bool anisotropic = (device.caps & DX_CAPS_ANISOTROPY_4) &&
                             ((def.texFlags & GR_TEXFLAG_ANISOTROPIC) || device.filterMetric) && !bump;
    if (anisotropic) {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        sampler.Set(D3DSAMP_MAXANISOTROPY, (device.caps & DX_CAPS_ANISOTROPY_16)  ? 16
                                           : (device.caps & DX_CAPS_ANISOTROPY_8) ? 8
                                                                                  : 4);
    } else {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    // The point flag wins over the linear one. With neither, mip levels are blended when the
    // filter metric or the mip option asks for it.
    const bool pointMip =
        (def.texFlags & GR_TEXFLAG_MIP_POINT) ||
        (!(def.texFlags & GR_TEXFLAG_MIP_LINEAR) && !device.filterMetric && !device.linearMipOption);
    sampler.Set(D3DSAMP_MIPFILTER, pointMip ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    // A negative bias selects a larger, sharper mip level. If both flags are set, this one wins.
    if (def.texFlags & GR_TEXFLAG_LOD_BIAS_DOWN)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.5f));
    else if (def.texFlags & GR_TEXFLAG_LOD_BIAS_UP)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(0.5f));

    if (def.texLayer >= 0) {
        if (def.texFlags & GR_TEXFLAG_PROJECTED) states.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        if (def.texFlags & GR_TEXFLAG_CLAMP_U) sampler.Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        if (def.texFlags & GR_TEXFLAG_CLAMP_V) sampler.Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // Stage block first, then sampler block: the order in which DxStageApplyPassWords reads them.
    states.Append(words);
    sampler.Append(words);
    return true;
}

void BuildFrame(const GrStageDef &def, u32 shaderFlags, bool alphaRef, TArray<u32> *words) {
    // Two masks cover states 0 to 63; the highest one set here is D3DRS_STENCILFUNC, 56.
    Block render(2, RenderDefault, 0);
    const u32 op = def.colorOp;
    ASSERT(op < GR_TEXOPS);
    const TexOpForm &form = s_texOps[op];
    // A plain load overwrites the frame buffer, so blending and alpha test stay at their defaults.
    if (op != GR_TEXOP_LOAD) {
        render.Set(D3DRS_SRCBLEND, form.srcBlend);
        render.Set(D3DRS_DESTBLEND, form.destBlend);
        render.Set(D3DRS_ALPHABLENDENABLE, 1);
        if (form.alphaTest) {
            render.Set(D3DRS_ALPHATESTENABLE, 1);
            if (op == GR_TEXOP_ADD_MODULATE_ALPHA) {
                // Alpha is never below 0, so the test passes every pixel; those with alpha 0 still
                // add their colour in this blend.
                render.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                render.Set(D3DRS_ALPHAREF, 0);
            } else {
                const u32 ref = alphaRef                                                   ? 192
                                : (op == GR_TEXOP_CUTOUT || op == GR_TEXOP_CUTOUT_INVERSE) ? 128
                                                                                           : 1;
                // The inverse operations keep the low alphas, with the reference mirrored. A
                // cutout keeps 128 and up and its inverse 127 and down; the blends use 1 and up
                // against 254 and down, which drops pixels that would change nothing.
                const bool below = op == GR_TEXOP_CUTOUT_INVERSE || op == GR_TEXOP_BLEND_INV_ALPHA;
                render.Set(D3DRS_ALPHAFUNC, below ? D3DCMP_LESSEQUAL : D3DCMP_GREATEREQUAL);
                render.Set(D3DRS_ALPHAREF, below ? 255 - ref : ref);
            }
        }
    }
    render.Set(D3DRS_CULLMODE, (shaderFlags & GR_SHADER_CULL_CCW)  ? D3DCULL_CCW
                               : (shaderFlags & GR_SHADER_CULL_CW) ? D3DCULL_CW
                                                                   : D3DCULL_NONE);
    // The first matching flag decides, and just one stencil state is set. With no flag the pass
    // writes the reference value where it draws.
    if (shaderFlags & GR_SHADER_STENCIL_INCREMENT)
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    else if (shaderFlags & GR_SHADER_STENCIL_DECREMENT)
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    else if (shaderFlags & GR_SHADER_STENCIL_TEST)
        render.Set(D3DRS_STENCILFUNC, D3DCMP_LESS);
    else
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    if (def.texFlags & GR_TEXFLAG_NEW_PASS) render.Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // The frame definition has no texture stage of its own, but an empty mask in each place lets
    // the apply loop treat it like the others.
    words->Add(0); // the empty texture-stage block
    words->Add(0); // the empty sampler block
    render.Append(words);
}

// Skips one block of `masks` masks.
const u32 *SkipBlock(const u32 *words, u32 masks) {
    // A block is its masks plus one word per set bit: mask 0x22 has two bits, so the next block
    // starts 3 words on.
    u32 bits = 0;
    for (u32 i = 0; i < masks; ++i) bits += (u32)__builtin_popcount(words[i]);
    return words + masks + bits;
}

} // namespace

// The last definition describes the frame-buffer blend and those before it the texture stages. On
// false, words may already hold part of the pass, and the caller has to cut it off.
bool DxStageBuildPass(const DxStageDevice &device, u32 pass, u32 count, const GrStageDef *definitions,
                      u32 shaderFlags, TArray<u32> *words) {
    ASSERT(count >= 1);
    const GrStageDef &frame = definitions[count - 1];
    // Passes with programs are refused here; a caller that handles them must clear these fields
    // before it uses this function.
    if (frame.pixelProgram != NONE || frame.vertexProgram != NONE) return false;
    u32 passFlags = 0;
    if (shaderFlags & 0x1800020)
        passFlags |= DX_PASS_COLOR_WRITE_NONE;
    else if (shaderFlags & GR_SHADER_ALPHA_WRITE_ONLY)
        passFlags |= DX_PASS_COLOR_WRITE_ALPHA;
    // Never set for pass 0, and taken back below if one of the texture stages carries the
    // no-first-depth flag.
    if (pass && (shaderFlags & 0x44000000)) passFlags |= DX_PASS_LATER;
    u32 vertexColor = 0;
    for (u32 i = 0; i + 1 < count; ++i) {
        const GrStageDef &def = definitions[i];
        if (def.texFlags & GR_TEXFLAG_NO_FIRST_DEPTH) passFlags &= ~DX_PASS_LATER;
        if (def.texTransform >= 0) {
            passFlags |= DX_PASS_TEXTURE_TRANSFORM;
            if (def.texFlags & GR_TEXFLAG_BUMP_MATRIX) passFlags |= DX_PASS_BUMP_MATRIX;
        }
        // 0x30 joins the diffuse bits of argument 1 for colour (0x10) and alpha (0x20).
        if ((def.texFlags & GR_TEXFLAG_ARG_VERTEX_MASK) || (def.argFlags & 0x30)) vertexColor = 1;
    }
    words->Add(frame.colorOp);
    words->Add(passFlags);
    words->Add(vertexColor);
    // The three arrays include the frame definition. With a count of 3 they fill words 3 to 5, 6
    // to 8 and 9 to 11 of the pass, and the blocks begin at word 12.
    for (u32 i = 0; i < count; ++i) words->Add(CoordWord(definitions[i]));
    for (u32 i = 0; i < count; ++i) words->Add((u32)definitions[i].texLayer);
    for (u32 i = 0; i < count; ++i) {
        const GrStageDef &def = definitions[i];
        u32 source = NONE;
        if (def.texTransform >= 0) {
            source = (u32)def.texTransform;
            // Marks the transform as a bump matrix: index 2 becomes 0x102.
            if (def.texFlags & GR_TEXFLAG_BUMP_MATRIX) source += 0x100;
        }
        words->Add(source);
    }
    // Gathered from the stages before BuildFrame runs, because the alpha reference it picks
    // depends on them.
    bool alphaRef = false;
    for (u32 stage = 0; stage + 1 < count; ++stage) {
        if (!BuildStage(device, stage, definitions[stage], &alphaRef, words)) return false;
    }
    const u32 stage = count - 1;
    // A pass needs at least one texture stage besides the frame definition.
    ASSERT(stage);
    BuildFrame(frame, shaderFlags, alphaRef, words);
    return true;
}

void DxStageGetDevice(DxDeviceContext *context, DxStageDevice *device) {
    DxAdapter adapter = {};
    DxAdapterGetRecord(context->adapter, &adapter);
    device->textureStages = adapter.textureStages;
    device->caps = adapter.caps;
    device->compatFlags = adapter.compatFlags;
    auto getMetric = GrDdiService<GrDdiSvcDeviceGetMetric>(context->services, GR_DDI_SVC_DEVICE_GET_METRIC);
    u32 filter = 0, mip = 0;
    // A metric that cannot be read counts as off. The texture filter must be exactly 1, while the
    // mip filter may be any nonzero value if the adapter supports it.
    device->filterMetric = getMetric(context->deviceId, GR_METRIC_TEXTURE_FILTER, &filter) && filter == 1;
    device->linearMipOption = getMetric(context->deviceId, GR_METRIC_MIP_FILTER, &mip) && mip &&
                              (adapter.caps & DX_CAPS_MIP_LINEAR);
}

// Gives the number of passes, or 0 when one cannot be built. Passes are recorded as offsets, since
// words may move in memory while it grows.
u32 DxStageBuildPasses(const DxStageDevice &device, DxStagePassSource source, void *param, TArray<u32> *words,
                       u32 count[SHADER_MAX_PASSES], u32 offset[SHADER_MAX_PASSES]) {
    u32 counts[SHADER_MAX_PASSES] = {};
    for (u32 pass = 0;; ++pass) {
        ASSERT(pass < SHADER_MAX_PASSES);
        // One more than the texture stages, for the frame definition: a device with 4 stages
        // starts with a budget of 5 unless SHADER_MAX_STAGES is lower.
        u32 budget =
            device.textureStages + 1 < SHADER_MAX_STAGES ? device.textureStages + 1 : SHADER_MAX_STAGES;
        const u32 start = words->Count();
        u32 last = 0;
        bool built = false;
        while (budget && !built) {
            GrStageDef definitions[SHADER_MAX_STAGES];
            u32 shaderFlags = 0;
            // Goes in as the most definitions the pass may take and comes back as the number it
            // got. The counts of earlier passes stay in the array for the source to see.
            counts[pass] = budget;
            if (!source(param, pass, counts, definitions, &shaderFlags, &last)) break;
            const u32 n = counts[pass];
            // A count of 0 wraps round to a huge number here and is refused as well.
            built = n - 1 <= device.textureStages &&
                    DxStageBuildPass(device, pass, n, definitions, shaderFlags, words);
            if (!built) {
                // The source is asked again with one definition fewer, after the words of the
                // failed attempt are cut off.
                --budget;
                words->SetCount(start);
            }
        }
        if (!built) {
            words->SetCount(start);
            return 0;
        }
        count[pass] = counts[pass];
        offset[pass] = start;
        // The source decides which pass is the last, so the loop has no other successful end.
        if (last) return pass + 1;
    }
}

namespace {

u32 CorePassSource(void *param, u32 pass, u32 *counts, GrStageDef *definitions, u32 *shaderFlags,
                   u32 *lastPass) {
    // Called while the DxStageShader constructor is still running; the context and id it reads
    // were already set by the base class.
    auto *shader = (DxStageShader *)param;
    auto getPass = GrDdiService<GrDdiSvcShaderGetPassStages>(shader->m_context->services,
                                                             GR_DDI_SVC_SHADER_GET_PASS_STAGES);
    return getPass(shader->m_shaderId, pass, counts, (u32 *)definitions, shaderFlags, lastPass);
}

} // namespace

DxStageShader::DxStageShader(DxDeviceContext *context, u32 shaderId) : DxShader(context, shaderId) {
    DxStageDevice device;
    DxStageGetDevice(context, &device);
    m_passCount = DxStageBuildPasses(device, CorePassSource, this, &m_words, m_count, m_offset);
    // Done whatever the pass count, so a shader that got no passes is entered with the device too.
    GrDdiService<GrDdiSvcDeviceAddId>(context->services, GR_DDI_SVC_DEVICE_ADD_ID)(context->deviceId,
                                                                                   DDI_ID_SHADER, shaderId);
}

// The pointer leads into m_words and holds as long as that array is not changed.
const u32 *DxStageShader::GetPassWords(u32 pass, u32 *count) const {
    ASSERT(pass < m_passCount);
    *count = m_count[pass];
    return m_words.Ptr() + m_offset[pass];
}

u32 DxStageShader::ApplyPass(u32 pass, DxPassOutputs *outputs) {
    u32 n;
    const u32 *words = GetPassWords(pass, &n);
    DxStageApplyPassWords(m_context, words, n, outputs);
    // A pixel shader left from an earlier draw would override the texture stages. The tracked
    // pointer saves the call when none is set.
    if (m_context->pixelShader) {
        DX_CHECK(m_context->device->SetPixelShader(nullptr));
        m_context->pixelShader = nullptr;
    }
    return 1;
}

void DxStageApplyPassWords(DxDeviceContext *context, const u32 *words, u32 n, DxPassOutputs *outputs) {
    // The colour depends on the pass's blend: an added layer hazes towards black, so that distant
    // parts add nothing, while an opaque one takes the haze colour.
    if (context->hazeOn) {
        const TexOpForm &form = s_texOps[words[DX_PASS_WORD_FRAME_OP]];
        const u32 fog = form.fogOverride ? form.fogColor : context->hazeColor;
        // The tracked value mirrors the device's whether or not it is the default (see the reset of states).
        if (fog != context->rsValue[D3DRS_FOGCOLOR]) {
            DX_CHECK(context->device->SetRenderState(D3DRS_FOGCOLOR, fog));
            context->rsValue[D3DRS_FOGCOLOR] = fog;
        }
    }
    outputs->pixelConstants = nullptr;
    // Leaves out the frame definition, though the arrays below still have n words each.
    outputs->samplerCount = n - 1;
    outputs->texCoordCount = n - 1;
    // These pointers lead into the pass's words, which must stay in place until the draw has used
    // the outputs.
    outputs->coordWords = words + DX_PASS_WORD_COORDS;
    outputs->samplerLayers = words + DX_PASS_WORD_COORDS + n;
    outputs->transformSources = words + DX_PASS_WORD_COORDS + 2 * n;
    outputs->passFlags = words[DX_PASS_WORD_FLAGS];
    const u32 *block = words + DX_PASS_WORD_COORDS + 3 * n;
    // Runs over the frame definition as well; its two empty blocks have to be stepped over to
    // reach the render states. The lengths handed on include the mask word.
    for (u32 stage = 0; stage < n; ++stage) {
        const u32 *sampler = SkipBlock(block, 1);
        DxStateApplyStageBlock(context, stage, (u32)(sampler - block), block);
        block = SkipBlock(sampler, 1);
        DxStateApplySamplerBlock(context, stage, (u32)(block - sampler), sampler);
    }
    DxStateApplyRenderBlock(context, (u32)(SkipBlock(block, 2) - block), block);
}

void DxStageShader::GetVertexShaderDesc(u32 pass, DxVertexShaderDesc *desc) const {
    u32 n;
    const u32 *words = GetPassWords(pass, &n);
    // No record, so the cache generates a vertex shader; first and second reach it as the number
    // of coordinate words and the words themselves.
    desc->descriptor = NONE;
    desc->flags = words[DX_PASS_WORD_VERTEX_COLOR];
    desc->first = n - 1;
    desc->second = words + DX_PASS_WORD_COORDS;
}
