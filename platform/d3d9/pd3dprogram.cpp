// The interpreters of decoded programs: vs_1_1 on the vertices of a draw, ps_1_1 .. ps_1_4 on each pixel.
#include "platform/d3d9/pd3draster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Vec = f32[4];

// Two bits of the selector per output component, lowest pair first: 0xE4 leaves the order alone,
// 0xFF puts the last component in all four. The result is built from the unchanged input, so `in`
// and `out` must be different arrays.
void Swizzle(const f32 in[4], u8 swizzle, f32 out[4]) {
    for (u32 c = 0; c < 4; ++c) out[c] = in[(swizzle >> (2 * c)) & 3];
}

// Works in place on the swizzled copy, leaving the register itself as it was. Modifiers without a
// case here leave the value alone; the two dividing ones, PD3D_SRC_DZ and PD3D_SRC_DW, are handled
// in PsTexture because they need a whole vector rather than one component.
void Modify(u8 modifier, f32 v[4]) {
    if (modifier == PD3D_SRC_NONE) return; // the common case, without a switch per component
    for (u32 c = 0; c < 4; ++c) {
        f32 x = v[c];
        switch (modifier) {
        case PD3D_SRC_NEG: x = -x; break;
        case PD3D_SRC_BIAS: x = x - 0.5f; break;
        case PD3D_SRC_BIASNEG: x = 0.5f - x; break;
        case PD3D_SRC_SIGN: x = 2.0f * x - 1.0f; break;
        case PD3D_SRC_SIGNNEG: x = 1.0f - 2.0f * x; break;
        case PD3D_SRC_COMP: x = 1.0f - x; break;
        case PD3D_SRC_X2: x = 2.0f * x; break;
        case PD3D_SRC_X2NEG: x = -2.0f * x; break;
        default: break;
        }
        v[c] = x;
    }
}

// The sum runs strictly left to right. The translated pixel programs in pd3dpsprog.cpp add in the
// same order to give identical pixels, so a reordering here would have to be made there too.
f32 Dot3(const f32 a[4], const f32 b[4]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

f32 Dot4(const f32 a[4], const f32 b[4]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The operations both kinds of program have, on swizzled and modified sources; false for the others.
bool Shared(u16 opcode, const f32 a[4], const f32 b[4], const f32 c[4], f32 r[4]) {
    // One switch per instruction, then the four components.
    switch (opcode) {
    // Each case fills all four components of `r`; the write mask is applied later by Write. `r` is
    // the caller's scratch array, so an instruction may name the same register as source and
    // destination.
    case PD3D_OP_MOV:
        for (u32 i = 0; i < 4; ++i) r[i] = a[i];
        return true;
    case PD3D_OP_ADD:
        for (u32 i = 0; i < 4; ++i) r[i] = a[i] + b[i];
        return true;
    case PD3D_OP_SUB:
        for (u32 i = 0; i < 4; ++i) r[i] = a[i] - b[i];
        return true;
    case PD3D_OP_MAD:
        for (u32 i = 0; i < 4; ++i) r[i] = a[i] * b[i] + c[i];
        return true;
    case PD3D_OP_MUL:
        for (u32 i = 0; i < 4; ++i) r[i] = a[i] * b[i];
        return true;
    case PD3D_OP_DP3: r[0] = r[1] = r[2] = r[3] = Dot3(a, b); return true;
    case PD3D_OP_DP4: r[0] = r[1] = r[2] = r[3] = Dot4(a, b); return true;
    default: return false;
    }
}

// Writes a result through the destination's mask, shift and saturation, clamped to the profile's range.
void Write(const Pd3dOperand &dst, const f32 value[4], f32 range, f32 reg[4]) {
    // The shift is a power of two: 2 multiplies by 4, -1 halves. It comes before saturation and
    // range, so 0.75 with shift 1 becomes 1.5 and is then cut to 1 when saturated.
    const f32 scale = dst.shift >= 0 ? (f32)(1 << dst.shift) : 1.0f / (f32)(1 << -dst.shift);
    for (u32 c = 0; c < 4; ++c) {
        if (!(dst.mask & (1u << c))) continue;
        f32 x = value[c] * scale;
        if (dst.saturate) x = Pd3dSaturate(x);
        // A range of 0 means no limit, which vertex results and texture results use. Otherwise the
        // value is held to -range..range; a NaN fails both comparisons and passes through.
        if (range > 0.0f) x = x < -range ? -range : x > range ? range : x;
        reg[c] = x;
    }
}

// Vertex programs.

struct VsState {
    // One state serves every vertex of a draw. Pd3dRunVertexShader sets `c` and `constCount` once
    // and resets the registers, a0, the outputs and the two flags before each vertex.
    Vec r[12];
    Vec v[16];
    const f32 *c; // constants, four floats each
    u32 constCount;
    i32 a0;
    Vec oPos, oD[2], oT[8], oFog, oPts;
    bool fogWritten, ptsWritten;
};

// Returned wherever a read has no register behind it, so callers can swizzle the result without
// testing for null.
const f32 s_zero[4] = {0, 0, 0, 0};

// Finds a source register without copying it. `offset` counts constants from the named one, which
// is how the matrix instructions reach their further rows; it has no effect on the other register
// types.
const f32 *VsRegister(VsState &s, const Pd3dOperand &o, i32 offset) {
    switch (o.type) {
    case PD3D_REG_TEMP: return s.r[o.index];
    case PD3D_REG_INPUT: return s.v[o.index];
    case PD3D_REG_CONST: {
        // The sum is signed and 64 bits wide so that a negative address stays negative: constant 5
        // with a0 at -7 gives -2, which the range test turns into zeros instead of a wrapped, huge
        // index.
        const i64 index = (i64)o.index + offset + (o.relative ? s.a0 : 0);
        // Constants outside the device's set read as zero.
        return index >= 0 && index < (i64)s.constCount ? s.c + 4 * index : s_zero;
    }
    default: return s_zero;
    }
}

void VsRead(VsState &s, const Pd3dOperand &o, i32 offset, f32 out[4]) {
    Swizzle(VsRegister(s, o, offset), o.swizzle, out);
    Modify(o.modifier, out);
}

// Besides finding the destination, this records that fog or point size was written, so it must be
// called only for a result that is about to be stored. A null return means the result is dropped.
f32 *VsDst(VsState &s, const Pd3dOperand &o) {
    switch (o.type) {
    case PD3D_REG_TEMP: return s.r[o.index];
    case PD3D_REG_RASTOUT:
        // Among these outputs index 0 is the position, 1 the fog and 2 the point size.
        if (o.index == 1) s.fogWritten = true;
        if (o.index == 2) s.ptsWritten = true;
        return o.index == 0 ? s.oPos : o.index == 1 ? s.oFog : s.oPts;
    case PD3D_REG_ATTROUT: return s.oD[o.index];
    case PD3D_REG_TEXCRDOUT: return s.oT[o.index];
    default: return nullptr;
    }
}

// Runs the whole program for one vertex. Results gather in a local `r` and reach a register only
// at the end of each instruction, so a matrix product may overwrite its own source vector.
void RunVs(const Pd3dProgram &program, VsState &s) {
    for (const Pd3dInstruction &ins : program.code) {
        // Definitions and declarations were already applied by Pd3dRunVertexShader, ahead of the
        // first vertex.
        if (ins.opcode == PD3D_OP_DEF || ins.opcode == PD3D_OP_DCL || ins.opcode == PD3D_OP_NOP) continue;
        f32 a[4] = {}, b[4] = {}, c[4] = {}, r[4] = {};
        if (ins.srcCount > 0) VsRead(s, ins.src[0], 0, a);
        // The matrix instructions are left out because their second source is a run of consecutive
        // registers, read row by row in their own case. The test relies on the other two-source
        // opcodes being numbered below PD3D_OP_M4X4.
        if (ins.srcCount > 1 && ins.opcode < PD3D_OP_M4X4) VsRead(s, ins.src[1], 0, b);
        if (ins.srcCount > 2) VsRead(s, ins.src[2], 0, c);
        if (!Shared(ins.opcode, a, b, c, r)) {
            // Scalar operations read the last component of their swizzled source (a replicate swizzle).
            const f32 w = a[3];
            switch (ins.opcode) {
            // No test for zero: the IEEE division gives an infinity of the operand's sign, and the
            // reciprocal square root below likewise gives infinity for zero.
            case PD3D_OP_RCP: r[0] = r[1] = r[2] = r[3] = w == 1.0f ? 1.0f : 1.0f / w; break;
            case PD3D_OP_RSQ: r[0] = r[1] = r[2] = r[3] = 1.0f / sqrtf(fabsf(w)); break;
            case PD3D_OP_MIN:
                // The comparison picks `b` whenever it fails, so a NaN in either source yields
                // `b`; the maximum below does the same.
                for (u32 i = 0; i < 4; ++i) r[i] = a[i] < b[i] ? a[i] : b[i];
                break;
            case PD3D_OP_MAX:
                for (u32 i = 0; i < 4; ++i) r[i] = a[i] >= b[i] ? a[i] : b[i];
                break;
            case PD3D_OP_SLT:
                for (u32 i = 0; i < 4; ++i) r[i] = a[i] < b[i] ? 1.0f : 0.0f;
                break;
            case PD3D_OP_SGE:
                for (u32 i = 0; i < 4; ++i) r[i] = a[i] >= b[i] ? 1.0f : 0.0f;
                break;
            case PD3D_OP_EXP: r[0] = r[1] = r[2] = r[3] = exp2f(w); break;
            case PD3D_OP_LOG: {
                const f32 x = fabsf(w);
                // Works on the magnitude, so -8 gives 3. Zero gives minus infinity.
                r[0] = r[1] = r[2] = r[3] = x != 0.0f ? log2f(x) : -HUGE_VALF;
                break;
            }
            case PD3D_OP_EXPP: {
                // Splits the power into a whole and a fractional part, with the full value beside
                // them. For -1.25 the floor is -2, so r[0] is 0.25, r[1] is 0.75 and r[2] is about
                // 0.42.
                const f32 f = floorf(w);
                r[0] = exp2f(f);
                r[1] = w - f;
                r[2] = exp2f(w);
                r[3] = 1.0f;
                break;
            }
            case PD3D_OP_LOGP: {
                const f32 x = fabsf(w);
                // Zero has no exponent to extract, so it gets minus infinity with a mantissa of 1.
                if (x == 0.0f) {
                    r[0] = r[2] = -HUGE_VALF;
                    r[1] = 1.0f;
                } else {
                    i32 e;
                    const f32 m = frexpf(x, &e); // x = m 2^e, m in [0.5, 1)
                    // frexpf puts the mantissa in [0.5, 1), while the result wants [1, 2), hence
                    // one off the exponent and a doubled mantissa. For 12, m is 0.75 and e is 4,
                    // giving 3 and 1.5, and 1.5 times 2^3 is 12 again.
                    r[0] = (f32)(e - 1);
                    r[1] = 2.0f * m;
                    r[2] = log2f(x);
                }
                r[3] = 1.0f;
                break;
            }
            case PD3D_OP_LIT: {
                // Lighting coefficients: a[0] gives the diffuse term, a[1] the specular base and
                // a[3] the exponent, held to -128..128. The specular term needs both a[0] and a[1]
                // positive, which also keeps powf away from a zero or negative base.
                f32 power = a[3] < -128.0f ? -128.0f : a[3] > 128.0f ? 128.0f : a[3];
                r[0] = r[3] = 1.0f;
                r[1] = a[0] > 0.0f ? a[0] : 0.0f;
                r[2] = a[0] > 0.0f && a[1] > 0.0f ? powf(a[1], power) : 0.0f;
                break;
            }
            case PD3D_OP_DST:
                r[0] = 1.0f;
                r[1] = a[1] * b[1];
                r[2] = a[2];
                r[3] = b[3];
                break;
            case PD3D_OP_FRC:
                // Uses the floor, not truncation, so the result is not negative for negative
                // input: -0.25 gives 0.75.
                for (u32 i = 0; i < 4; ++i) r[i] = a[i] - floorf(a[i]);
                break;
            case PD3D_OP_M4X4:
            case PD3D_OP_M4X3:
            case PD3D_OP_M3X4:
            case PD3D_OP_M3X3:
            case PD3D_OP_M3X2: {
                // Relies on the opcode order: the two forms with four-component rows come first
                // among the matrix instructions. The first digit of the name is the row length and
                // the second the number of rows.
                const bool four = ins.opcode <= PD3D_OP_M4X3;
                const u32 rows = ins.opcode == PD3D_OP_M4X4 || ins.opcode == PD3D_OP_M3X4 ? 4
                                 : ins.opcode == PD3D_OP_M3X2                             ? 2
                                                                                          : 3;
                for (u32 row = 0; row < rows; ++row) {
                    f32 m[4];
                    // Row `row` lies that many registers after the named one, with the same
                    // swizzle and modifier applied to each. Components of `r` beyond the last row
                    // stay 0.
                    VsRead(s, ins.src[1], (i32)row, m);
                    r[row] = four ? Dot4(a, m) : Dot3(a, m);
                }
                break;
            }
            default: break;
            }
        }
        if (ins.dst.type == PD3D_REG_ADDR) {
            // a0.x takes the floor of the value.
            const f32 f = floorf(r[0]);
            // The bounds keep the conversion to an integer defined: values outside them,
            // infinities and NaN set the address to 0. The floor makes -0.5 address -1, not 0.
            s.a0 = f > -65536.0f && f < 65536.0f ? (i32)f : 0;
            continue;
        }
        if (f32 *dst = VsDst(s, ins.dst)) Write(ins.dst, r, 0.0f, dst);
    }
}

// Pixel programs.

struct PsState {
    // `t` and `coord` are kept apart because a texture instruction overwrites `t`, while later
    // instructions still need the untouched interpolated coordinates.
    Vec r[6], t[6], v[2], c[8];
    Vec coord[PD3D_TEXCOORDS]; // the interpolated texture coordinates
    f32 range;
    f32 pad[2]; // texm3x2pad and texm3x3pad results waiting for their group's last row
    u32 padCount;
};

const f32 *PsRegister(PsState &s, const Pd3dOperand &o) {
    switch (o.type) {
    case PD3D_REG_TEMP: return s.r[o.index];
    case PD3D_REG_INPUT: return s.v[o.index];
    case PD3D_REG_CONST: return s.c[o.index];
    case PD3D_REG_TEXTURE: return s.t[o.index];
    default: return s_zero;
    }
}

void PsRead(PsState &s, const Pd3dOperand &o, f32 out[4]) {
    Swizzle(PsRegister(s, o), o.swizzle, out);
    Modify(o.modifier, out);
}

// Only temporary and texture registers can be written; for other destinations the callers drop the
// result.
f32 *PsDst(PsState &s, const Pd3dOperand &o) {
    return o.type == PD3D_REG_TEMP ? s.r[o.index] : o.type == PD3D_REG_TEXTURE ? s.t[o.index] : nullptr;
}

// Samples a stage at coordinates with the derivatives of the stage's own coordinate set.
void PsSample(const Pd3dPixelState *state, const Pd3dPixelIn &in, u32 stage, const f32 coord[4], f32 out[4]) {
    Pd3dSample(state, stage, coord, in.texDx[stage], in.texDy[stage], 0.0f, out);
}

// Stage states hold floats as raw 32-bit words, so they are reinterpreted here, not converted. It
// also serves the luminance scale and offset, not just the matrix.
f32 BumpMatrix(const Pd3dPixelState *state, u32 stage, u32 type) {
    return Pd3dStateFloat(state->m_stageStates[stage][type]);
}

// The texture instructions; false when texkill discards the pixel.
bool PsTexture(const Pd3dPixelState *state, Pd3dPixelIn &in, const Pd3dInstruction &ins, bool ps14,
               PsState &s) {
    // The destination's index does double duty: it names the register written and also the stage
    // sampled and the coordinate set used.
    const u32 n = ins.dst.index;
    f32 src[4] = {}, result[4] = {0, 0, 0, 1}, coord[4] = {0, 0, 0, 1};
    if (ins.srcCount) {
        // Texture registers of ps_1_4 read as the coordinates of their set.
        const Pd3dOperand &o = ins.src[0];
        Swizzle(o.type == PD3D_REG_TEXTURE && ps14 ? s.coord[o.index] : PsRegister(s, o), o.swizzle, src);
        if (o.modifier == PD3D_SRC_DZ || o.modifier == PD3D_SRC_DW) {
            // Projective division: one modifier divides x and y by z, the other x, y and z by w. A
            // zero divisor gives zero coordinates instead of infinities, so (2, 4, 2) divided by z
            // becomes (1, 2, 2).
            const f32 q = src[o.modifier == PD3D_SRC_DZ ? 2 : 3];
            const f32 inv = q != 0.0f ? 1.0f / q : 0.0f;
            src[0] *= inv;
            src[1] *= inv;
            if (o.modifier == PD3D_SRC_DW) src[2] *= inv;
        } else {
            Modify(o.modifier, src);
        }
    }
    switch (ins.opcode) {
    case PD3D_OP_TEX: PsSample(state, in, n, ps14 ? src : s.coord[n], result); break;
    case PD3D_OP_TEXCOORD:
        if (ps14) {
            memcpy(result, src, sizeof(result));
        } else {
            // Only three components are copied, so the fourth keeps the 1 that `result` started
            // with.
            for (u32 c = 0; c < 3; ++c) result[c] = Pd3dSaturate(s.coord[n][c]);
        }
        break;
    case PD3D_OP_TEXKILL: {
        // Before ps_1_4 this tests the register's present contents, which are the coordinates
        // until an instruction overwrites them. The fourth component is not tested, and a NaN does
        // not discard.
        const f32 *reg = ins.dst.type == PD3D_REG_TEXTURE ? (ps14 ? s.coord[n] : s.t[n]) : s.r[n];
        for (u32 c = 0; c < 3; ++c)
            if (reg[c] < 0.0f) return false;
        return true;
    }
    case PD3D_OP_TEXDEPTH: {
        const f32 *r5 = s.r[n];
        // Replaces the pixel's depth through `in`, which is why that parameter is not const. A
        // zero divisor gives the far depth 1. No register is written.
        in.z = Pd3dSaturate(r5[1] != 0.0f ? r5[0] / r5[1] : 1.0f);
        return true;
    }
    case PD3D_OP_TEXBEM:
    case PD3D_OP_TEXBEML:
        // The first source component is weighted by entries 00 and 01, the second by 10 and 11.
        // The offset moves only the sample position; PsSample still uses the stage's unperturbed
        // derivatives.
        coord[0] = s.coord[n][0] + BumpMatrix(state, n, D3DTSS_BUMPENVMAT00) * src[0] +
                   BumpMatrix(state, n, D3DTSS_BUMPENVMAT10) * src[1];
        coord[1] = s.coord[n][1] + BumpMatrix(state, n, D3DTSS_BUMPENVMAT01) * src[0] +
                   BumpMatrix(state, n, D3DTSS_BUMPENVMAT11) * src[1];
        PsSample(state, in, n, coord, result);
        if (ins.opcode == PD3D_OP_TEXBEML) {
            const f32 l = Pd3dSaturate(src[2] * BumpMatrix(state, n, D3DTSS_BUMPENVLSCALE) +
                                       BumpMatrix(state, n, D3DTSS_BUMPENVLOFFSET));
            for (u32 c = 0; c < 3; ++c) result[c] *= l;
        }
        break;
    case PD3D_OP_TEXREG2AR:
    case PD3D_OP_TEXREG2GB:
    case PD3D_OP_TEXREG2RGB:
        // The address comes from an earlier result instead of this stage's coordinates. With a
        // source of (0.2, 0.4, 0.6, 0.8) the first form samples at (0.8, 0.2), the second at (0.4,
        // 0.6), and the last takes the first three components.
        if (ins.opcode == PD3D_OP_TEXREG2AR) {
            coord[0] = src[3];
            coord[1] = src[0];
        } else if (ins.opcode == PD3D_OP_TEXREG2GB) {
            coord[0] = src[1];
            coord[1] = src[2];
        } else {
            memcpy(coord, src, 3 * sizeof(f32));
        }
        PsSample(state, in, n, coord, result);
        break;
    case PD3D_OP_TEXM3X2PAD:
    case PD3D_OP_TEXM3X3PAD:
        // A two-row group leaves one result here and a three-row group two, in program order. The
        // test keeps further rows from running past the end of `pad`.
        if (s.padCount < 2) s.pad[s.padCount++] = Dot3(s.coord[n], src);
        return true;
    case PD3D_OP_TEXM3X2TEX:
    case PD3D_OP_TEXM3X2DEPTH:
        // Frees the slots for the next group; the stored values themselves stay readable for the
        // lines below.
        s.padCount = 0;
        coord[0] = s.pad[0];
        coord[1] = Dot3(s.coord[n], src);
        if (ins.opcode == PD3D_OP_TEXM3X2DEPTH) {
            in.z = Pd3dSaturate(coord[1] != 0.0f ? coord[0] / coord[1] : 1.0f);
            return true;
        }
        PsSample(state, in, n, coord, result);
        break;
    case PD3D_OP_TEXM3X3TEX:
    case PD3D_OP_TEXM3X3:
    case PD3D_OP_TEXM3X3SPEC:
    case PD3D_OP_TEXM3X3VSPEC: {
        s.padCount = 0;
        const f32 normal[4] = {s.pad[0], s.pad[1], Dot3(s.coord[n], src), 1.0f};
        if (ins.opcode == PD3D_OP_TEXM3X3) {
            memcpy(result, normal, sizeof(result));
            break;
        }
        if (ins.opcode == PD3D_OP_TEXM3X3TEX) {
            PsSample(state, in, n, normal, result);
            break;
        }
        f32 eye[4] = {0, 0, 0, 0};
        if (ins.opcode == PD3D_OP_TEXM3X3SPEC) {
            Swizzle(PsRegister(s, ins.src[1]), ins.src[1].swizzle, eye);
        } else {
            // The eye vector rides in the w of the group's three coordinate sets.
            eye[0] = n >= 2 ? s.coord[n - 2][3] : 0.0f;
            // The index tests keep a group that ends in a low stage from reading before the first
            // coordinate set; such a component is 0.
            eye[1] = n >= 1 ? s.coord[n - 1][3] : 0.0f;
            eye[2] = s.coord[n][3];
        }
        const f32 nn = Dot3(normal, normal), ne = Dot3(normal, eye);
        // Reflects the eye vector about a normal of any length, which is why the dot product is
        // divided by nn. Normal (0, 0, 2) and eye (0, 1, 1) give nn 4, ne 2 and k 1, so the lookup
        // direction is (0, -1, 1). A zero normal leaves the negated eye.
        const f32 k = nn != 0.0f ? 2.0f * ne / nn : 0.0f;
        for (u32 c = 0; c < 3; ++c) coord[c] = k * normal[c] - eye[c];
        PsSample(state, in, n, coord, result);
        break;
    }
    case PD3D_OP_TEXDP3TEX:
        coord[0] = Dot3(s.coord[n], src);
        coord[1] = 0.0f;
        PsSample(state, in, n, coord, result);
        break;
    case PD3D_OP_TEXDP3: result[0] = result[1] = result[2] = result[3] = Dot3(s.coord[n], src); break;
    default: return true;
    }
    // Texture results get the destination's shift, saturation and mask but no range limit, unlike
    // arithmetic results.
    if (f32 *dst = PsDst(s, ins.dst)) Write(ins.dst, result, 0.0f, dst);
    return true;
}

// Computes into `r` without touching a register, so that the caller can evaluate both halves of a
// co-issued pair before storing either.
void PsArithmetic(const Pd3dPixelState *state, const Pd3dInstruction &ins, bool ps14, PsState &s, f32 r[4]) {
    f32 a[4] = {}, b[4] = {}, c[4] = {};
    if (ins.srcCount > 0) PsRead(s, ins.src[0], a);
    if (ins.srcCount > 1) PsRead(s, ins.src[1], b);
    if (ins.srcCount > 2) PsRead(s, ins.src[2], c);
    if (Shared(ins.opcode, a, b, c, r)) return;
    switch (ins.opcode) {
    case PD3D_OP_LRP:
        for (u32 i = 0; i < 4; ++i) r[i] = a[i] * b[i] + (1.0f - a[i]) * c[i];
        break;
    case PD3D_OP_CND:
        // Before ps_1_4 the condition is r0's alpha for every component.
        for (u32 i = 0; i < 4; ++i) r[i] = (ps14 ? a[i] : a[3]) > 0.5f ? b[i] : c[i];
        break;
    case PD3D_OP_CMP:
        // Zero counts as passing, and so does negative zero; a NaN picks `c`.
        for (u32 i = 0; i < 4; ++i) r[i] = a[i] >= 0.0f ? b[i] : c[i];
        break;
    case PD3D_OP_BEM: {
        // The matrix is that of the stage with the destination's number: a result for r3 uses
        // stage 3.
        const u32 n = ins.dst.index;
        r[0] = a[0] + BumpMatrix(state, n, D3DTSS_BUMPENVMAT00) * b[0] +
               BumpMatrix(state, n, D3DTSS_BUMPENVMAT10) * b[1];
        r[1] = a[1] + BumpMatrix(state, n, D3DTSS_BUMPENVMAT01) * b[0] +
               BumpMatrix(state, n, D3DTSS_BUMPENVMAT11) * b[1];
        r[2] = r[3] = 0.0f;
        break;
    }
    default: r[0] = r[1] = r[2] = r[3] = 0.0f; break;
    }
}

} // namespace

// Returns false before touching `out` or `*transformed` when the program cannot be run. Otherwise
// `out` must have room for `count` vertices, and out[v] belongs to indices[v].
bool Pd3dRunVertexShader(CPd3dDevice *device, const Pd3dVertexSource &source, const u32 *indices, u32 count,
                         Pd3dVertexOut *out, bool *transformed) {
    const CPd3dShaderData *shader = device->m_vertexShader;
    if (!shader->m_runnable) return false;
    const Pd3dProgram &program = shader->m_program;
    *transformed = false;
    // The program's own constants stand in for the device's.
    std::vector<f32> constants = device->m_vsConstants;
    // Definitions go into a private copy, so they do not leak into the device's constants. One
    // whose index lies past the set is ignored.
    const u32 constCount = (u32)constants.size() / 4;
    for (const Pd3dInstruction &ins : program.code)
        if (ins.opcode == PD3D_OP_DEF && ins.dst.index < constCount)
            memcpy(&constants[4 * (size_t)ins.dst.index], ins.literal, sizeof(ins.literal));
    Pd3dElement elements[MAXD3DDECLLENGTH];
    const u32 elementCount = Pd3dInputElements(device, elements);
    // Which element feeds each declared input.
    i32 feed[16];
    // -1 marks an input that no element feeds. If several elements match one declaration, the last
    // wins, since the search does not stop at the first.
    for (i32 &f : feed) f = -1;
    for (const Pd3dInstruction &ins : program.code) {
        if (ins.opcode != PD3D_OP_DCL) continue;
        for (u32 e = 0; e < elementCount; ++e) {
            const u8 usage =
                elements[e].usage == D3DDECLUSAGE_POSITIONT ? D3DDECLUSAGE_POSITION : elements[e].usage;
            if (usage == ins.usage && elements[e].usageIndex == ins.usageIndex) feed[ins.dst.index] = (i32)e;
        }
    }
    VsState s;
    s.c = constants.data();
    s.constCount = constCount;
    for (u32 v = 0; v < count; ++v) {
        memset(s.r, 0, sizeof(s.r));
        for (u32 i = 0; i < 16; ++i) {
            // An input without an element reads (0, 0, 0, 1). The defaults are set before the
            // fetch, so fetched values replace them.
            s.v[i][0] = s.v[i][1] = s.v[i][2] = 0.0f;
            s.v[i][3] = 1.0f;
            if (feed[i] >= 0) Pd3dFetchElement(device, source, elements[feed[i]], indices[v], s.v[i]);
        }
        s.a0 = 0;
        memset(s.oPos, 0, sizeof(s.oPos));
        // Starting values for outputs the program may leave unwritten: a white first colour, and a
        // black second colour and zero coordinates with a last component of 1.
        const Vec white = {1, 1, 1, 1}, black = {0, 0, 0, 1}, unit = {0, 0, 0, 1};
        memcpy(s.oD[0], white, sizeof(white));
        memcpy(s.oD[1], black, sizeof(black));
        for (Vec &t : s.oT) memcpy(t, unit, sizeof(unit));
        memset(s.oFog, 0, sizeof(s.oFog));
        memset(s.oPts, 0, sizeof(s.oPts));
        s.fogWritten = s.ptsWritten = false;
        RunVs(program, s);
        Pd3dVertexOut &o = out[v];
        memcpy(o.pos, s.oPos, sizeof(o.pos));
        for (u32 i = 0; i < 2; ++i)
            for (u32 c = 0; c < 4; ++c) o.color[i][c] = Pd3dSaturate(s.oD[i][c]);
        memcpy(o.tex, s.oT, sizeof(o.tex));
        // The flag separates a fog value of 0 that the program wrote from one it did not write,
        // which must mean 1, as the zeroed register alone cannot tell them apart.
        o.fog = s.fogWritten ? Pd3dSaturate(s.oFog[0]) : 1.0f;
        o.psize = s.ptsWritten ? s.oPts[0] : 0.0f;
    }
    return true;
}

// Texture instructions of pixel programs (the others are arithmetic).
static bool PsTextureOpcode(u16 opcode) {
    // A numeric range with exceptions: an arithmetic opcode numbered above PD3D_OP_TEXCOORD must
    // be listed here, or it would go to PsTexture, which ignores opcodes it does not know.
    return opcode >= PD3D_OP_TEXCOORD && opcode != PD3D_OP_EXPP && opcode != PD3D_OP_LOGP &&
           opcode != PD3D_OP_CND && opcode != PD3D_OP_CMP && opcode != PD3D_OP_BEM && opcode != PD3D_OP_DEF &&
           opcode != PD3D_OP_PHASE;
}

// The result is a count of leading sets, not of the sets used: a program that touches only t2
// gives 3. It is capped at PD3D_TEXCOORDS, and 0 means no texture register or stage is named.
u32 Pd3dPixelProgramTexSets(const Pd3dProgram &program) {
    u32 sets = 0;
    auto note = [&](u32 index) { sets = std::max(sets, std::min(index + 1, PD3D_TEXCOORDS)); };
    for (const Pd3dInstruction &ins : program.code) {
        // A texture instruction samples the stage it writes, with the derivatives of that stage's set.
        if (ins.hasDst && (ins.dst.type == PD3D_REG_TEXTURE || PsTextureOpcode(ins.opcode)))
            note(ins.dst.index);
        for (u32 k = 0; k < ins.srcCount; ++k)
            if (ins.src[k].type == PD3D_REG_TEXTURE) note(ins.src[k].index);
    }
    return sets;
}

// False covers both a program that cannot be run and a pixel discarded by texkill; `out` is then
// untouched, though `in.z` may already have been replaced.
bool Pd3dRunPixelShader(const Pd3dPixelState *state, Pd3dPixelIn &in, f32 out[4]) {
    const CPd3dShaderData *shader = state->m_pixelShader;
    if (!shader->m_runnable) return false;
    const Pd3dProgram &program = shader->m_program;
    const bool ps14 = program.version == 0xFFFF0104;
    PsState s;
    memset(&s, 0, sizeof(s));
    // The limit for arithmetic results: -8..8 in ps_1_4 and -1..1 before it.
    s.range = ps14 ? 8.0f : 1.0f;
    memcpy(s.coord, in.tex, sizeof(s.coord));
    // Earlier versions can read a texture register as coordinates without loading it first. In
    // ps_1_4 those reads go through `coord`, so `t` stays zero.
    for (u32 i = 0; i < 4 && !ps14; ++i) memcpy(s.t[i], in.tex[i], sizeof(Vec));
    memcpy(s.v, in.color, sizeof(s.v));
    const u32 constCount = (u32)state->m_psConstants.size() / 4;
    // Constants the device does not supply stay zero. The program's own definitions overwrite
    // these as the loop below meets them.
    for (u32 i = 0; i < 8 && i < constCount; ++i) memcpy(s.c[i], &state->m_psConstants[4 * i], sizeof(Vec));
    const std::vector<Pd3dInstruction> &code = program.code;
    for (size_t i = 0; i < code.size(); ++i) {
        const Pd3dInstruction &ins = code[i];
        if (ins.opcode == PD3D_OP_DEF) {
            memcpy(s.c[ins.dst.index], ins.literal, sizeof(Vec));
            continue;
        }
        if (ins.opcode == PD3D_OP_NOP || ins.opcode == PD3D_OP_PHASE) continue;
        if (PsTextureOpcode(ins.opcode)) {
            if (!PsTexture(state, in, ins, ps14, s)) return false;
            continue;
        }
        // A co-issued pair reads the registers as they were before either writes.
        f32 first[4];
        PsArithmetic(state, ins, ps14, s, first);
        if (i + 1 < code.size() && code[i + 1].coissue) {
            f32 second[4];
            PsArithmetic(state, code[i + 1], ps14, s, second);
            // Both results are ready by now, so a colour write to r0 cannot alter what the paired
            // alpha instruction read. The second is stored last and wins where the masks overlap,
            // and the extra step of `i` keeps it from running again.
            if (f32 *dst = PsDst(s, ins.dst)) Write(ins.dst, first, s.range, dst);
            if (f32 *dst = PsDst(s, code[i + 1].dst)) Write(code[i + 1].dst, second, s.range, dst);
            ++i;
            continue;
        }
        if (f32 *dst = PsDst(s, ins.dst)) Write(ins.dst, first, s.range, dst);
    }
    // The pixel's colour is whatever r0 holds at the end, brought from the wider register range to
    // 0..1.
    for (u32 c = 0; c < 4; ++c) out[c] = Pd3dSaturate(s.r[0][c]);
    return true;
}
