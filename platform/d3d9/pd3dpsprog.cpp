// Pixel programs translated once into a flat list of operations on the four components of a register at once,
// and the sampling of 2-D textures from per-level floats: the interpreter's and the sampler's arithmetic step
// for step, in the same order (IEEE single precision either way, nothing fused), so the same pixels, without
// the switches and the conversions of every texel at every pixel.
#include "platform/d3d9/pd3draster.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <xmmintrin.h>

namespace {

// The register file of a translated program: r0..r5, t0..t5, v0, v1, c0..c7 and a register that reads 0.
constexpr u8 REG_R = 0, REG_T = 6, REG_V = 12, REG_C = 14, REG_ZERO = 22, REG_COUNT = 23;
constexpr u8 REG_NONE = 0xFF; // a destination that is not written

enum PsKind : u8 { KIND_ARITH, KIND_DEF, KIND_TEX, KIND_TEXCOORD, KIND_TEXKILL, KIND_TEXBEM };

struct PsSource {
    u8 reg;
    u8 swizzle;
    u8 modifier;
};

struct PsOp {
    u8 kind;
    u16 opcode;
    u8 srcCount;
    bool pairNext; // co-issued with the next operation: both read the registers before either writes
    u8 stage;      // texture operations: the stage (and coordinate set) they read
    PsSource src[3];
    u8 dst;
    u32 mask[4]; // lanes written, all ones or none
    bool whole;  // every lane written
    f32 scale;
    bool saturate;
    f32 literal[4]; // def
};

} // namespace

struct Pd3dPsCode {
    std::vector<PsOp> ops;
    bool kills = false; // has texkill: pixels may be discarded
    u32 sampled = 0;    // stages sampled (bits)
    bool readsColor = false;
};

void Pd3dPsCodeDeleter::operator()(Pd3dPsCode *code) const {
    delete code;
}

namespace {

u8 SourceRegister(const Pd3dOperand &o) {
    switch (o.type) {
    case PD3D_REG_TEMP: return o.index < 6 ? (u8)(REG_R + o.index) : REG_NONE;
    case PD3D_REG_INPUT: return o.index < 2 ? (u8)(REG_V + o.index) : REG_NONE;
    case PD3D_REG_CONST: return o.index < 8 ? (u8)(REG_C + o.index) : REG_NONE;
    case PD3D_REG_TEXTURE: return o.index < 6 ? (u8)(REG_T + o.index) : REG_NONE;
    default: return REG_ZERO;
    }
}

bool Destination(const Pd3dOperand &o, PsOp *op) {
    if (o.type == PD3D_REG_TEMP || o.type == PD3D_REG_TEXTURE) {
        if (o.index >= 6) return false;
        op->dst = (u8)((o.type == PD3D_REG_TEMP ? REG_R : REG_T) + o.index);
    } else {
        op->dst = REG_NONE;
    }
    for (u32 c = 0; c < 4; ++c) op->mask[c] = (o.mask & (1u << c)) ? 0xFFFFFFFFu : 0u;
    op->whole = (o.mask & 0xF) == 0xF;
    op->scale = o.shift >= 0 ? (f32)(1 << o.shift) : 1.0f / (f32)(1 << -o.shift);
    op->saturate = o.saturate;
    return true;
}

bool Source(const Pd3dOperand &o, PsSource *out) {
    if (o.modifier > PD3D_SRC_X2NEG || o.relative) return false;
    out->reg = SourceRegister(o);
    out->swizzle = o.swizzle;
    out->modifier = o.modifier;
    return out->reg != REG_NONE;
}

bool Arithmetic(u16 opcode) {
    switch (opcode) {
    case PD3D_OP_MOV:
    case PD3D_OP_ADD:
    case PD3D_OP_SUB:
    case PD3D_OP_MAD:
    case PD3D_OP_MUL:
    case PD3D_OP_DP3:
    case PD3D_OP_DP4:
    case PD3D_OP_LRP:
    case PD3D_OP_CND:
    case PD3D_OP_CMP: return true;
    default: return false;
    }
}

} // namespace

Pd3dPsCodePtr Pd3dPsTranslate(const Pd3dProgram &program) {
    // Programs before 1.4 only: 1.4's phases and texture registers read otherwise.
    if (!program.pixel || program.version < 0xFFFF0100 || program.version > 0xFFFF0103) return nullptr;
    Pd3dPsCodePtr code(new Pd3dPsCode);
    const std::vector<Pd3dInstruction> &list = program.code;
    for (size_t i = 0; i < list.size(); ++i) {
        const Pd3dInstruction &ins = list[i];
        if (ins.opcode == PD3D_OP_NOP || ins.opcode == PD3D_OP_PHASE) continue;
        PsOp op = {};
        op.opcode = ins.opcode;
        op.srcCount = ins.srcCount;
        if (ins.opcode == PD3D_OP_DEF) {
            if (ins.dst.index >= 8) return nullptr;
            op.kind = KIND_DEF;
            op.dst = (u8)(REG_C + ins.dst.index);
            memcpy(op.literal, ins.literal, sizeof(op.literal));
            code->ops.push_back(op);
            continue;
        }
        if (ins.srcCount > 3) return nullptr;
        for (u32 k = 0; k < ins.srcCount; ++k)
            if (!Source(ins.src[k], &op.src[k])) return nullptr;
        for (u32 k = 0; k < ins.srcCount; ++k)
            if (op.src[k].reg == REG_V + 0 || op.src[k].reg == REG_V + 1) code->readsColor = true;
        if (Arithmetic(ins.opcode)) {
            op.kind = KIND_ARITH;
            if (!Destination(ins.dst, &op)) return nullptr;
            if (i + 1 < list.size() && list[i + 1].coissue) {
                if (!Arithmetic(list[i + 1].opcode)) return nullptr;
                op.pairNext = true;
            }
            code->ops.push_back(op);
            continue;
        }
        if (ins.coissue) {
            // Only the second of an arithmetic pair may be co-issued (taken with its first above).
            if (code->ops.empty() || !code->ops.back().pairNext) return nullptr;
        }
        if (ins.dst.index >= 4) return nullptr;
        op.stage = (u8)ins.dst.index;
        switch (ins.opcode) {
        case PD3D_OP_TEX:
            if (ins.srcCount) return nullptr;
            op.kind = KIND_TEX;
            code->sampled |= 1u << op.stage;
            break;
        case PD3D_OP_TEXCOORD: op.kind = KIND_TEXCOORD; break;
        case PD3D_OP_TEXKILL:
            op.kind = KIND_TEXKILL;
            code->kills = true;
            op.dst =
                ins.dst.type == PD3D_REG_TEXTURE ? (u8)(REG_T + ins.dst.index) : (u8)(REG_R + ins.dst.index);
            code->ops.push_back(op);
            continue;
        case PD3D_OP_TEXBEM:
        case PD3D_OP_TEXBEML:
            if (ins.srcCount != 1) return nullptr;
            op.kind = KIND_TEXBEM;
            code->sampled |= 1u << op.stage;
            break;
        default: return nullptr;
        }
        if (!Destination(ins.dst, &op)) return nullptr;
        code->ops.push_back(op);
    }
    return code;
}

namespace {

// A texel index along one axis under an address mode (unknown modes wrap); -1 for the border.
inline i32 Address(i32 i, i32 size, i32 mask, u32 mode) {
    if (mask >= 0) return i & mask; // wrapping on a power of two, negative indices included
    switch (mode) {
    case D3DTADDRESS_CLAMP: return i < 0 ? 0 : i >= size ? size - 1 : i;
    case D3DTADDRESS_BORDER: return i < 0 || i >= size ? -1 : i;
    case D3DTADDRESS_MIRROR: {
        const i32 period = 2 * size;
        i32 m = i % period;
        if (m < 0) m += period;
        return m < size ? m : period - 1 - m;
    }
    case D3DTADDRESS_MIRRORONCE:
        if (i < 0) i = -1 - i;
        return i >= size ? size - 1 : i;
    default: {
        const i32 m = i % size;
        return m < 0 ? m + size : m;
    }
    }
}

inline __m128 LevelTexel(const Pd3dPsSampler &s, const Pd3dPsLevel &level, i32 x, i32 y) {
    x = Address(x, level.width, level.maskU, s.addressU);
    y = Address(y, level.height, level.maskV, s.addressV);
    if (x < 0 || y < 0) return _mm_loadu_ps(s.border);
    const size_t at = (size_t)y * (u32)level.width + (u32)x;
    if (level.lanes) return _mm_loadu_ps(level.lanes + 4 * at);
    f32 out[4];
    Pd3dTexelFloats(s.format, level.texels[at], out);
    return _mm_loadu_ps(out);
}

// One level, point sampled or bilinear, as the sampler reads it. Texels inside the level read the same under
// every address mode: footprints wholly inside are read straight from the rows.
inline __m128 SampleLevel(const Pd3dPsSampler &s, u32 index, bool linear, f32 u, f32 v) {
    const Pd3dPsLevel &level = s.levels[index];
    const f32 x = Pd3dTexelBounded(u * level.fwidth), y = Pd3dTexelBounded(v * level.fheight);
    f32 floored;
    if (!linear) {
        const i32 ix = Pd3dTexelFloor(x, &floored), iy = Pd3dTexelFloor(y, &floored);
        if ((u32)ix < (u32)level.width && (u32)iy < (u32)level.height) {
            const size_t at = (size_t)iy * (u32)level.width + (u32)ix;
            if (level.lanes) return _mm_loadu_ps(level.lanes + 4 * at);
        }
        return LevelTexel(s, level, ix, iy);
    }
    // Texel centres lie at half-integers of the scaled coordinates.
    const f32 gx = x - 0.5f, gy = y - 0.5f;
    f32 fx, fy;
    const i32 x0 = Pd3dTexelFloor(gx, &fx), y0 = Pd3dTexelFloor(gy, &fy);
    const __m128 tx = _mm_set1_ps(gx - fx), ty = _mm_set1_ps(gy - fy);
    __m128 t00, t10, t01, t11;
    const bool inside = (u32)x0 < (u32)level.width - 1 && (u32)y0 < (u32)level.height - 1;
    if (inside && level.lanes) {
        const f32 *top = level.lanes + 4 * ((size_t)y0 * (u32)level.width + (u32)x0);
        const f32 *bottom = top + 4 * (size_t)(u32)level.width;
        t00 = _mm_loadu_ps(top);
        t10 = _mm_loadu_ps(top + 4);
        t01 = _mm_loadu_ps(bottom);
        t11 = _mm_loadu_ps(bottom + 4);
    } else {
        t00 = LevelTexel(s, level, x0, y0);
        t10 = LevelTexel(s, level, x0 + 1, y0);
        t01 = LevelTexel(s, level, x0, y0 + 1);
        t11 = LevelTexel(s, level, x0 + 1, y0 + 1);
    }
    const __m128 top = _mm_add_ps(t00, _mm_mul_ps(_mm_sub_ps(t10, t00), tx));
    const __m128 bottom = _mm_add_ps(t01, _mm_mul_ps(_mm_sub_ps(t11, t01), tx));
    return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), ty));
}

// hypotf's value without its call: the squares are exact in double, and the one rounding of the sum and of
// the root give the correctly rounded length of every finite pair; infinite and NaN pairs keep hypotf's
// rules.
inline f32 Length(f32 a, f32 b) {
    const f32 length = (f32)sqrt((f64)a * a + (f64)b * b);
    return std::isfinite(length) ? length : hypotf(a, b);
}

// The sampler's rho for every mipmapped stage: the larger of the lengths hypotf(u'x w, v'x h) and
// hypotf(u'y w, v'y h) of the top level's size w, h. For finite values that is the root of the larger sum of
// squares (the root and the rounding to single precision keep the order of the sums); the sums come first and
// the roots after them, side by side.
void Rhos(const Pd3dPsDraw &draw, const Pd3dPsPixel &in, f32 rho[PD3D_PS_STAGES]) {
    f64 larger[PD3D_PS_STAGES];
    u32 roots = 0;
    for (u32 stage = 0; stage < PD3D_PS_STAGES; ++stage) {
        if (!(draw.mipmapped & (1u << stage))) continue;
        const Pd3dPsSampler &s = draw.samplers[stage];
        const Pd3dPsLevel &top = s.levels[s.first];
        const f32 ax = in.dx[stage][0] * top.fwidth, ay = in.dx[stage][1] * top.fheight;
        const f32 bx = in.dy[stage][0] * top.fwidth, by = in.dy[stage][1] * top.fheight;
        const f64 a = (f64)ax * ax + (f64)ay * ay, b = (f64)bx * bx + (f64)by * by;
        if (std::isfinite(a) && std::isfinite(b)) {
            larger[stage] = a > b ? a : b;
            roots |= 1u << stage;
        } else {
            const f32 ex = Length(ax, ay), ey = Length(bx, by);
            rho[stage] = ex > ey ? ex : ey;
        }
    }
    for (u32 stage = 0; stage < PD3D_PS_STAGES; ++stage)
        if (roots & (1u << stage)) rho[stage] = (f32)sqrt(larger[stage]);
}

// The levels a pixel reads from a mipmapped texture: one level and its filter, or two neighbouring levels
// mixed by a fraction. It depends on the sampled stage's derivatives alone, so every stage's is found before
// the program runs, their roots and logarithms side by side rather than each at the head of its sample's
// chain.
struct MipChoice {
    u32 level;
    bool linear;
    bool mixed; // level and level + 1, by `fraction`
    f32 fraction;
};

// The general sampler's choice, step for step.
MipChoice Choose(const Pd3dPsSampler &s, f32 rho) {
    // Without a bias, a texel no smaller than a pixel magnifies (log2 of at most 1 is at most 0).
    if (s.bias == 0.0f && rho <= 1.0f) return {s.first, s.magLinear, false, 0.0f};
    f32 lod = (rho > 0.0f ? log2f(rho) : -100.0f) + s.bias + 0.0f;
    if (!(lod == lod)) lod = 0.0f;
    if (lod <= 0.0f) return {s.first, s.magLinear, false, 0.0f};
    switch (s.mipFilter) {
    case D3DTEXF_NONE: return {s.first, s.minLinear, false, 0.0f};
    case D3DTEXF_POINT: {
        const f32 level = (f32)s.first + floorf(lod + 0.5f);
        return {level > (f32)s.last ? s.last : (u32)level, s.minLinear, false, 0.0f};
    }
    default: {
        const f32 level = (f32)s.first + lod;
        if (level >= (f32)s.last) return {s.last, s.minLinear, false, 0.0f};
        const u32 low = (u32)level;
        return {low, s.minLinear, true, level - (f32)low};
    }
    }
}

// Sampling at a stage: u, v for 2-D textures, all of `coord` for the others; `choice` for mipmapped 2-D ones.
__m128 Sample(const Pd3dPsDraw &draw, u32 stage, f32 u, f32 v, const f32 dx[4], const f32 dy[4],
              const f32 coord[4], const MipChoice &choice) {
    const Pd3dPsSampler &s = draw.samplers[stage];
    if (s.kind == PD3D_PS_SAMPLER_NONE) return _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    if (s.kind == PD3D_PS_SAMPLER_GENERAL) {
        f32 out[4];
        Pd3dSample(draw.state, stage, coord, dx, dy, 0.0f, out);
        return _mm_loadu_ps(out);
    }
    if (s.single) return SampleLevel(s, s.first, s.magLinear, u, v);
    const __m128 a = SampleLevel(s, choice.level, choice.linear, u, v);
    if (!choice.mixed) return a;
    const __m128 b = SampleLevel(s, choice.level + 1, choice.linear, u, v);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(choice.fraction)));
}

// Swizzles by a runtime selector: the immediate of every one of the 256, made once.
template <int S> __m128 SwizzleBy(__m128 v) {
    return _mm_shuffle_ps(v, v, S);
}
using SwizzleFn = __m128 (*)(__m128);
template <size_t... S> constexpr std::array<SwizzleFn, 256> SwizzleTable(std::index_sequence<S...>) {
    return {SwizzleBy<(int)S>...};
}
constexpr std::array<SwizzleFn, 256> s_swizzles = SwizzleTable(std::make_index_sequence<256>());
constexpr u8 SWIZZLE_IDENTITY = 0xE4;

inline __m128 Modify(u8 modifier, __m128 x) {
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
    switch (modifier) {
    case PD3D_SRC_NEG: return _mm_xor_ps(x, _mm_set1_ps(-0.0f));
    case PD3D_SRC_BIAS: return _mm_sub_ps(x, half);
    case PD3D_SRC_BIASNEG: return _mm_sub_ps(half, x);
    case PD3D_SRC_SIGN: return _mm_sub_ps(_mm_mul_ps(two, x), one);
    case PD3D_SRC_SIGNNEG: return _mm_sub_ps(one, _mm_mul_ps(two, x));
    case PD3D_SRC_COMP: return _mm_sub_ps(one, x);
    case PD3D_SRC_X2: return _mm_mul_ps(two, x);
    case PD3D_SRC_X2NEG: return _mm_mul_ps(_mm_set1_ps(-2.0f), x);
    default: return x;
    }
}

inline __m128 Read(const __m128 *reg, const PsSource &s) {
    __m128 x = reg[s.reg];
    switch (s.swizzle) {
    case SWIZZLE_IDENTITY: break;
    case 0x00: x = _mm_shuffle_ps(x, x, 0x00); break;
    case 0x55: x = _mm_shuffle_ps(x, x, 0x55); break;
    case 0xAA: x = _mm_shuffle_ps(x, x, 0xAA); break;
    case 0xFF: x = _mm_shuffle_ps(x, x, 0xFF); break;
    default: x = s_swizzles[s.swizzle](x); break;
    }
    return s.modifier == PD3D_SRC_NONE ? x : Modify(s.modifier, x);
}

inline f32 Lane(__m128 v, int lane) {
    alignas(16) f32 out[4];
    _mm_store_ps(out, v);
    return out[lane];
}

// Saturation that keeps a NaN, as the scalar comparisons do.
inline __m128 Saturate(__m128 v) {
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v));
}

__attribute__((always_inline)) inline __m128 Compute(const PsOp &op, const __m128 *reg) {
    const __m128 a = op.srcCount > 0 ? Read(reg, op.src[0]) : _mm_setzero_ps();
    const __m128 b = op.srcCount > 1 ? Read(reg, op.src[1]) : _mm_setzero_ps();
    const __m128 c = op.srcCount > 2 ? Read(reg, op.src[2]) : _mm_setzero_ps();
    switch (op.opcode) {
    case PD3D_OP_MOV: return a;
    case PD3D_OP_ADD: return _mm_add_ps(a, b);
    case PD3D_OP_SUB: return _mm_sub_ps(a, b);
    case PD3D_OP_MAD: return _mm_add_ps(_mm_mul_ps(a, b), c);
    case PD3D_OP_MUL: return _mm_mul_ps(a, b);
    case PD3D_OP_DP3:
    case PD3D_OP_DP4: {
        alignas(16) f32 p[4];
        _mm_store_ps(p, _mm_mul_ps(a, b));
        f32 sum = p[0] + p[1] + p[2];
        if (op.opcode == PD3D_OP_DP4) sum = sum + p[3];
        return _mm_set1_ps(sum);
    }
    case PD3D_OP_LRP: return _mm_add_ps(_mm_mul_ps(a, b), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), a), c));
    case PD3D_OP_CND: {
        // Before 1.4 the condition is the first source's alpha for every component.
        const __m128 pick = _mm_cmpgt_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)), _mm_set1_ps(0.5f));
        return _mm_or_ps(_mm_and_ps(pick, b), _mm_andnot_ps(pick, c));
    }
    case PD3D_OP_CMP: {
        const __m128 pick = _mm_cmpge_ps(a, _mm_setzero_ps());
        return _mm_or_ps(_mm_and_ps(pick, b), _mm_andnot_ps(pick, c));
    }
    default: return _mm_setzero_ps();
    }
}

// The destination's shift, saturation and range (1 for arithmetic results, none for texture results), then
// the write through its mask.
inline void Store(const PsOp &op, __m128 value, bool ranged, __m128 *reg) {
    if (op.dst == REG_NONE) return;
    __m128 x = _mm_mul_ps(value, _mm_set1_ps(op.scale));
    if (op.saturate) x = Saturate(x);
    if (ranged) x = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(-1.0f), x));
    if (op.whole) {
        reg[op.dst] = x;
        return;
    }
    const __m128 mask = _mm_loadu_ps((const f32 *)op.mask);
    reg[op.dst] = _mm_or_ps(_mm_and_ps(mask, x), _mm_andnot_ps(mask, reg[op.dst]));
}

} // namespace

bool Pd3dPsSetUp(const Pd3dPixelState *state, Pd3dPsDraw *draw) {
    const CPd3dShaderData *shader = state->m_pixelShader;
    if (!shader || !shader->m_runnable || !shader->m_psCode) return false;
    const Pd3dPsCode &code = *shader->m_psCode;
    draw->code = &code;
    draw->state = state;
    draw->kills = code.kills;
    draw->sampled = code.sampled;
    draw->readsColor = code.readsColor;
    draw->mipmapped = 0;
    memset(draw->constants, 0, sizeof(draw->constants));
    const u32 constCount = (u32)state->m_psConstants.size() / 4;
    for (u32 i = 0; i < 8 && i < constCount; ++i)
        memcpy(draw->constants[i], &state->m_psConstants[4 * i], 4 * sizeof(f32));
    for (u32 stage = 0; stage < 4; ++stage) {
        const u32 *st = state->m_stageStates[stage];
        for (u32 k = 0; k < 4; ++k) draw->bump[stage][k] = Pd3dStateFloat(st[D3DTSS_BUMPENVMAT00 + k]);
        draw->bumpScale[stage] = Pd3dStateFloat(st[D3DTSS_BUMPENVLSCALE]);
        draw->bumpOffset[stage] = Pd3dStateFloat(st[D3DTSS_BUMPENVLOFFSET]);
        Pd3dPsSampler &s = draw->samplers[stage];
        s.kind = PD3D_PS_SAMPLER_NONE;
        if (!(code.sampled & (1u << stage))) continue;
        CPd3dTextureData *texture = state->m_textures[stage];
        if (!texture) continue;
        s.kind = PD3D_PS_SAMPLER_GENERAL;
        if (texture->m_kind != PD3D_KIND_TEXTURE || texture->m_levels > PD3D_PS_LEVELS) continue;
        const u32 *ss = state->m_samplerStates[stage];
        u32 first = texture->m_lod > ss[D3DSAMP_MAXMIPLEVEL] ? texture->m_lod : ss[D3DSAMP_MAXMIPLEVEL];
        if (first >= texture->m_levels) first = texture->m_levels - 1;
        s.first = first;
        s.last = texture->m_levels - 1;
        s.single = ss[D3DSAMP_MAGFILTER] == ss[D3DSAMP_MINFILTER] &&
                   (first == s.last || ss[D3DSAMP_MIPFILTER] == D3DTEXF_NONE);
        s.magLinear = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        s.minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        s.mipFilter = ss[D3DSAMP_MIPFILTER];
        s.bias = Pd3dStateFloat(ss[D3DSAMP_MIPMAPLODBIAS]);
        s.addressU = ss[D3DSAMP_ADDRESSU];
        s.addressV = ss[D3DSAMP_ADDRESSV];
        s.format = texture->m_format;
        Pd3dColorToFloats(ss[D3DSAMP_BORDERCOLOR], s.border);
        auto powerOfTwo = [](u32 size) { return (size & (size - 1)) == 0; };
        // The modes that wrap (the wrap mode and the unknown ones) as a mask on power-of-two sizes.
        auto wraps = [](u32 mode) {
            return mode != D3DTADDRESS_CLAMP && mode != D3DTADDRESS_BORDER && mode != D3DTADDRESS_MIRROR &&
                   mode != D3DTADDRESS_MIRRORONCE;
        };
        for (u32 index = first; index <= (s.single ? first : s.last); ++index) {
            CPd3dSurface *surface = texture->Surface(0, index);
            const Pd3dShadow shadow = Pd3dSurfaceShadow(surface);
            Pd3dPsLevel &level = s.levels[index];
            level.texels = shadow.texels;
            level.lanes = Pd3dSurfaceFloats(surface);
            level.width = (i32)shadow.width;
            level.height = (i32)shadow.height;
            level.fwidth = (f32)shadow.width;
            level.fheight = (f32)shadow.height;
            level.maskU = wraps(s.addressU) && powerOfTwo(shadow.width) ? (i32)shadow.width - 1 : -1;
            level.maskV = wraps(s.addressV) && powerOfTwo(shadow.height) ? (i32)shadow.height - 1 : -1;
        }
        s.kind = PD3D_PS_SAMPLER_2D;
        if (!s.single) draw->mipmapped |= 1u << stage;
    }
    return true;
}

bool Pd3dPsRun(const Pd3dPsDraw &draw, const Pd3dPsPixel &in, f32 out[4]) {
    __m128 reg[REG_COUNT];
    for (u32 i = 0; i < REG_COUNT; ++i) reg[i] = _mm_setzero_ps();
    // Before 1.4 the texture registers start as the coordinates of the first four sets.
    for (u32 i = 0; i < 4; ++i) reg[REG_T + i] = _mm_loadu_ps(in.coord[i]);
    if (draw.readsColor) {
        reg[REG_V] = _mm_loadu_ps(in.color[0]);
        reg[REG_V + 1] = _mm_loadu_ps(in.color[1]);
    }
    for (u32 i = 0; i < 8; ++i) reg[REG_C + i] = _mm_loadu_ps(draw.constants[i]);
    MipChoice choices[PD3D_PS_STAGES];
    if (draw.mipmapped) {
        f32 rho[PD3D_PS_STAGES];
        Rhos(draw, in, rho);
        for (u32 stage = 0; stage < PD3D_PS_STAGES; ++stage)
            if (draw.mipmapped & (1u << stage)) choices[stage] = Choose(draw.samplers[stage], rho[stage]);
    }
    const std::vector<PsOp> &ops = draw.code->ops;
    const size_t count = ops.size();
    for (size_t i = 0; i < count; ++i) {
        const PsOp &op = ops[i];
        switch (op.kind) {
        case KIND_ARITH: {
            const __m128 first = Compute(op, reg);
            if (op.pairNext) {
                const __m128 second = Compute(ops[i + 1], reg);
                Store(op, first, true, reg);
                Store(ops[i + 1], second, true, reg);
                ++i;
                continue;
            }
            Store(op, first, true, reg);
            continue;
        }
        case KIND_DEF: reg[op.dst] = _mm_loadu_ps(op.literal); continue;
        case KIND_TEXKILL: {
            const __m128 negative = _mm_cmplt_ps(reg[op.dst], _mm_setzero_ps());
            if (_mm_movemask_ps(negative) & 7) return false;
            continue;
        }
        case KIND_TEXCOORD: {
            const __m128 coord = Saturate(_mm_loadu_ps(in.coord[op.stage]));
            const __m128 w = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
            Store(op, _mm_or_ps(_mm_andnot_ps(w, coord), _mm_and_ps(w, _mm_set1_ps(1.0f))), false, reg);
            continue;
        }
        case KIND_TEX: {
            const f32 *coord = in.coord[op.stage];
            Store(op,
                  Sample(draw, op.stage, coord[0], coord[1], in.dx[op.stage], in.dy[op.stage], coord,
                         choices[op.stage]),
                  false, reg);
            continue;
        }
        case KIND_TEXBEM: {
            const u32 n = op.stage;
            const __m128 src = Read(reg, op.src[0]);
            const f32 s0 = Lane(src, 0), s1 = Lane(src, 1);
            const f32 *m = draw.bump[n];
            f32 coord[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            // The matrix's entries 00, 01, 10, 11 in the stage states' order.
            coord[0] = in.coord[n][0] + m[0] * s0 + m[2] * s1;
            coord[1] = in.coord[n][1] + m[1] * s0 + m[3] * s1;
            __m128 result = Sample(draw, n, coord[0], coord[1], in.dx[n], in.dy[n], coord, choices[n]);
            if (op.opcode == PD3D_OP_TEXBEML) {
                const f32 l = Pd3dSaturate(Lane(src, 2) * draw.bumpScale[n] + draw.bumpOffset[n]);
                const __m128 rgb = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
                result = _mm_or_ps(_mm_and_ps(rgb, _mm_mul_ps(result, _mm_set1_ps(l))),
                                   _mm_andnot_ps(rgb, result));
            }
            Store(op, result, false, reg);
            continue;
        }
        default: continue;
        }
    }
    _mm_storeu_ps(out, Saturate(reg[REG_R]));
    return true;
}
