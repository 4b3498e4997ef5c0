/*
 * Computes a pixel's colour before fog by running the fixed-function texture stages in order.
 * Pd3dRunStages starts the current register with the diffuse colour; a stage then samples its
 * texture if it needs one, fetches its arguments through Arg, combines them with Operate and
 * stores the result in the current or temporary register. Bump and premodulating stages also leave
 * values for the texture read of the stage right after them. The first disabled stage ends the
 * chain.
 */
#include "platform/d3d9/pd3draster.h"

namespace {

// The registers of one pixel. texture is replaced at every stage that runs, tfactor stays fixed,
// and temp reads as zero until a stage writes it.
struct Regs {
    f32 current[4];
    f32 temp[4];
    f32 texture[4];
    f32 tfactor[4];
};

void Arg(const Pd3dPixelState *state, const Pd3dPixelIn &in, const Regs &r, u32 stage, u32 arg, f32 out[4]) {
    const f32 *source;
    f32 constant[4];
    // The low four bits name the source; the bits above them are modifiers, applied after the
    // choice.
    switch (arg & 0xF) {
    case D3DTA_DIFFUSE: source = in.color[0]; break;
    case D3DTA_CURRENT: source = r.current; break;
    case D3DTA_TEXTURE: source = r.texture; break;
    case D3DTA_TFACTOR: source = r.tfactor; break;
    case D3DTA_SPECULAR: source = in.color[1]; break;
    case D3DTA_TEMP: source = r.temp; break;
    case D3DTA_CONSTANT:
        Pd3dColorToFloats(state->m_stageStates[stage][D3DTSS_CONSTANT], constant);
        source = constant;
        break;
    default: source = r.current; break;
    }
    // Replication comes before the complement: with both flags and an alpha of 0.25, all four
    // channels become 0.75. Working on a copy leaves the register itself unchanged.
    for (u32 c = 0; c < 4; ++c) out[c] = source[(arg & D3DTA_ALPHAREPLICATE) ? 3 : c];
    if (arg & D3DTA_COMPLEMENT)
        for (u32 c = 0; c < 4; ++c) out[c] = 1.0f - out[c];
}

// One operation on channels [from, to) of the arguments; results are clamped to 0..1 as the stage
// registers are.
void Operate(u32 op, const f32 a0[4], const f32 a1[4], const f32 a2[4], const Pd3dPixelIn &in, const Regs &r,
             u32 from, u32 to, f32 out[4]) {
    // The caller runs colour as [0, 3) and alpha as [3, 4), so the two halves can use different
    // operations on one result; channels outside the range are not written.
    for (u32 c = from; c < to; ++c) {
        f32 v;
        switch (op) {
        case D3DTOP_SELECTARG2: v = a2[c]; break;
        case D3DTOP_MODULATE: v = a1[c] * a2[c]; break;
        case D3DTOP_MODULATE2X: v = 2.0f * a1[c] * a2[c]; break;
        case D3DTOP_MODULATE4X: v = 4.0f * a1[c] * a2[c]; break;
        case D3DTOP_ADD: v = a1[c] + a2[c]; break;
        // 0.5 acts as zero here: adding 0.5 leaves the first argument as it is.
        case D3DTOP_ADDSIGNED: v = a1[c] + a2[c] - 0.5f; break;
        case D3DTOP_ADDSIGNED2X: v = 2.0f * (a1[c] + a2[c] - 0.5f); break;
        case D3DTOP_SUBTRACT: v = a1[c] - a2[c]; break;
        case D3DTOP_ADDSMOOTH: v = a1[c] + a2[c] - a1[c] * a2[c]; break;
        case D3DTOP_BLENDDIFFUSEALPHA: v = a1[c] * in.color[0][3] + a2[c] * (1.0f - in.color[0][3]); break;
        case D3DTOP_BLENDTEXTUREALPHA: v = a1[c] * r.texture[3] + a2[c] * (1.0f - r.texture[3]); break;
        case D3DTOP_BLENDFACTORALPHA: v = a1[c] * r.tfactor[3] + a2[c] * (1.0f - r.tfactor[3]); break;
        // The first argument is taken as already multiplied by its alpha, so only the second is
        // scaled.
        case D3DTOP_BLENDTEXTUREALPHAPM: v = a1[c] + a2[c] * (1.0f - r.texture[3]); break;
        case D3DTOP_BLENDCURRENTALPHA: v = a1[c] * r.current[3] + a2[c] * (1.0f - r.current[3]); break;
        // This and the next three mix alpha into colour; on the alpha channel they pass the first
        // argument's alpha.
        case D3DTOP_MODULATEALPHA_ADDCOLOR: v = c < 3 ? a1[c] + a1[3] * a2[c] : a1[3]; break;
        case D3DTOP_MODULATECOLOR_ADDALPHA: v = c < 3 ? a1[c] * a2[c] + a1[3] : a1[3]; break;
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: v = c < 3 ? (1.0f - a1[3]) * a2[c] + a1[c] : a1[3]; break;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: v = c < 3 ? (1.0f - a1[c]) * a2[c] + a1[3] : a1[3]; break;
        case D3DTOP_DOTPRODUCT3:
            // Maps 0..1 to -1..1, as 4 (x - 0.5)(y - 0.5) equals (2x - 1)(2y - 1). The vector
            // (0.5, 0.5, 1) with itself gives 4 * 0.25 = 1.
            v = 4.0f * ((a1[0] - 0.5f) * (a2[0] - 0.5f) + (a1[1] - 0.5f) * (a2[1] - 0.5f) +
                        (a1[2] - 0.5f) * (a2[2] - 0.5f));
            break;
        case D3DTOP_MULTIPLYADD: v = a0[c] + a1[c] * a2[c]; break;
        // Argument 0 is the weight of argument 1: 0.25 takes a quarter of it and three quarters of
        // argument 2.
        case D3DTOP_LERP: v = a0[c] * a1[c] + (1.0f - a0[c]) * a2[c]; break;
        default:
            v = a1[c];
            break; // SELECTARG1, PREMODULATE and the bump operations pass their first argument
        }
        out[c] = Pd3dSaturate(v);
    }
}

// Tells whether a stage has to sample. Arguments count even if the operation ignores them, which
// costs a sample but does not alter the result. The operations tested at the end read the texture
// without naming it in an argument.
bool UsesTexture(const u32 *states) {
    const u32 args[] = {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                        D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
    for (u32 arg : args)
        if ((states[arg] & 0xF) == D3DTA_TEXTURE) return true;
    const u32 op = states[D3DTSS_COLOROP];
    return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || op == D3DTOP_BUMPENVMAP ||
           op == D3DTOP_BUMPENVMAPLUMINANCE || states[D3DTSS_ALPHAOP] == D3DTOP_BLENDTEXTUREALPHA ||
           states[D3DTSS_ALPHAOP] == D3DTOP_BLENDTEXTUREALPHAPM;
}

} // namespace

void Pd3dRunStages(const Pd3dPixelState *state, const Pd3dPixelIn &in, f32 out[4]) {
    Regs r = {};
    // If stage 0 is disabled, this diffuse colour is the result.
    for (u32 c = 0; c < 4; ++c) r.current[c] = in.color[0][c];
    Pd3dColorToFloats(state->m_renderStates[D3DRS_TEXTUREFACTOR], r.tfactor);
    // What a bump stage hands the next one: an offset of its coordinates, a luminance factor, and what a
    // premodulating stage multiplies the next texture by.
    f32 bump[2] = {0.0f, 0.0f}, luminance = 1.0f, premodulate[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool bumped = false;
    for (u32 stage = 0; stage < PD3D_STAGES; ++stage) {
        const u32 *st = state->m_stageStates[stage];
        const u32 colorOp = st[D3DTSS_COLOROP];
        // Zero and out-of-range operations end the chain just as a disabled one does.
        if (colorOp == D3DTOP_DISABLE || colorOp > D3DTOP_LERP || !colorOp) break;
        if (UsesTexture(st) && state->m_textures[stage]) {
            // The low half picks the coordinate set. A set out of range leaves the default (0, 0,
            // 0, 1) with zero derivatives.
            const u32 set = st[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            f32 coord[4] = {0, 0, 0, 1}, dx[4] = {}, dy[4] = {};
            if (set < PD3D_TEXCOORDS) {
                for (u32 c = 0; c < 4; ++c) {
                    coord[c] = in.tex[set][c];
                    dx[c] = in.texDx[set][c];
                    dy[c] = in.texDy[set][c];
                }
            }
            const u32 flags = st[D3DTSS_TEXTURETRANSFORMFLAGS];
            const u32 count = flags & 0xFF;
            if ((flags & D3DTTFF_PROJECTED) && count >= 2 && count <= 4) {
                // Divided by the last coordinate the count names; the derivatives are scaled alike.
                const f32 q = coord[count - 1];
                // With a count of 3, (2, 4, 2) becomes u = 1, v = 2. A zero divisor gives zero
                // coordinates instead of infinities.
                const f32 inv = q != 0.0f ? 1.0f / q : 0.0f;
                for (u32 c = 0; c < count - 1; ++c) {
                    coord[c] *= inv;
                    dx[c] *= inv;
                    dy[c] *= inv;
                }
            }
            // Added after the projection, so the offset itself is not divided.
            if (bumped) {
                coord[0] += bump[0];
                coord[1] += bump[1];
            }
            Pd3dSample(state, stage, coord, dx, dy, 0.0f, r.texture);
            // Luminance dims the colour only; the premodulating factor applies to alpha too.
            for (u32 c = 0; c < 3; ++c) r.texture[c] *= luminance * premodulate[c];
            r.texture[3] *= premodulate[3];
        } else {
            // A stage without a texture reads opaque white, so untextured draws show their colours.
            for (f32 &c : r.texture) c = 1.0f;
        }
        // Reset once the texture has been read and before this stage can set them anew, so a
        // handed-on value lasts exactly one stage, even when that stage samples nothing.
        bumped = false;
        luminance = 1.0f;
        for (f32 &p : premodulate) p = 1.0f;
        if (colorOp == D3DTOP_BUMPENVMAP || colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
            // The stage's texture holds du, dv (and a luminance); the matrix turns them into an offset
            // of the next stage's coordinates. The current colour passes on.
            const f32 m00 = Pd3dStateFloat(st[D3DTSS_BUMPENVMAT00]),
                      m01 = Pd3dStateFloat(st[D3DTSS_BUMPENVMAT01]);
            const f32 m10 = Pd3dStateFloat(st[D3DTSS_BUMPENVMAT10]),
                      m11 = Pd3dStateFloat(st[D3DTSS_BUMPENVMAT11]);
            // With m00 = 0.1, the other entries 0 and du = 0.5, the next stage's u moves by 0.05.
            bump[0] = m00 * r.texture[0] + m10 * r.texture[1];
            bump[1] = m01 * r.texture[0] + m11 * r.texture[1];
            bumped = true;
            if (colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
                luminance = Pd3dSaturate(r.texture[2] * Pd3dStateFloat(st[D3DTSS_BUMPENVLSCALE]) +
                                         Pd3dStateFloat(st[D3DTSS_BUMPENVLOFFSET]));
            }
            // Skips the arguments and the register write, leaving current and temp as they were.
            continue;
        }
        f32 a0[4], a1[4], a2[4], result[4];
        Arg(state, in, r, stage, st[D3DTSS_COLORARG0], a0);
        Arg(state, in, r, stage, st[D3DTSS_COLORARG1], a1);
        Arg(state, in, r, stage, st[D3DTSS_COLORARG2], a2);
        Operate(colorOp, a0, a1, a2, in, r, 0, 3, result);
        if (colorOp == D3DTOP_DOTPRODUCT3) {
            // The dot product goes to alpha as well, whatever the alpha operation says.
            result[3] = result[0];
        } else {
            u32 alphaOp = st[D3DTSS_ALPHAOP];
            // A disabled alpha operation carries the current alpha over, even when the result goes
            // to temp.
            if (alphaOp == D3DTOP_DISABLE || !alphaOp || alphaOp > D3DTOP_LERP) {
                result[3] = r.current[3];
            } else {
                Arg(state, in, r, stage, st[D3DTSS_ALPHAARG0], a0);
                Arg(state, in, r, stage, st[D3DTSS_ALPHAARG1], a1);
                Arg(state, in, r, stage, st[D3DTSS_ALPHAARG2], a2);
                Operate(alphaOp, a0, a1, a2, in, r, 3, 4, result);
            }
        }
        // The operation itself only passes its first argument; its effect is this factor on the
        // next stage's texture.
        if (colorOp == D3DTOP_PREMODULATE)
            for (u32 c = 0; c < 4; ++c) premodulate[c] = result[c];
        // Written only after colour and alpha are both computed, so the alpha arguments still see
        // the values the stage started with.
        f32 *target = st[D3DTSS_RESULTARG] == D3DTA_TEMP ? r.temp : r.current;
        for (u32 c = 0; c < 4; ++c) target[c] = result[c];
    }
    // Only the current register leaves the stages; a result left in temp is lost.
    for (u32 c = 0; c < 4; ++c) out[c] = r.current[c];
    if (state->m_renderStates[D3DRS_SPECULARENABLE])
        for (u32 c = 0; c < 3; ++c) out[c] = Pd3dSaturate(out[c] + in.color[1][c]);
}
