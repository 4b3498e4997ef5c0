/*
 * Builds the token stream of a vs_1_1 vertex shader from a key, an FVF and one word per texture
 * coordinate. DxVsGenerate runs a one-shot generator: declarations come first, then position,
 * lighting, coordinates and haze append instructions, and a last pass gives the literals real
 * registers. Each named constant the code reads is also reported to the caller as a pair of words,
 * so that it can be loaded. The steps share a bit mask of live temporaries and a set of slots
 * caching derived vectors, so a vector made for lighting is reused by a later coordinate. Their
 * order therefore matters, and running out of constant registers is reported only at the end,
 * through the result.
 */
#include "engine/gr/dx9/dxvsgen.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxstate.h"

#include <cstring>

namespace {

// Marks a constant kind without a register, a derived vector not yet computed, and a coordinate
// word that names no source.
constexpr u32 NONE = 0xFFFFFFFF;

// Shader token encoding (vs_1_1): parameter tokens carry bit 31, the register type in bits 28-30, the
// write mask in bits 16-19 (destinations) or the swizzle in bits 16-23 and the modifier in bits 24-27
// (sources).
constexpr u32 PARAM = 0x80000000;
constexpr u32 REG_TEMP = 0x00000000;
constexpr u32 REG_INPUT = 0x10000000;
constexpr u32 REG_CONST = 0x20000000;
constexpr u32 REG_ADDR = 0x30000000;
constexpr u32 REG_RASTOUT = 0x40000000; // oPos 0, oFog 1
constexpr u32 REG_ATTROUT = 0x50000000; // oD
constexpr u32 REG_TEXOUT = 0x60000000;  // oT
constexpr u32 REG_TYPE = 0x70000000;
constexpr u32 REG_INDEX = 0x7FF;
constexpr u32 SRC_NEG = 0x01000000;
// Makes the register number relative to a0.x, which Generate loads from the vertex's group index.
constexpr u32 SRC_RELATIVE = 0x2000;
constexpr u32 SWIZZLE_SHIFT = 16;
constexpr u32 SWIZZLE_MASK = 0xFF0000;
constexpr u32 VERSION_VS_1_1 = 0xFFFE0101;
constexpr u32 END_TOKEN = 0x0000FFFF;

// Two bits per component, x lowest. 0x55 is 01 01 01 01, so all four read y; 0x27 gives x from w,
// y from y, z from z and w from x, which exchanges x and w.
constexpr u32 SWZ_XYZW = 0xE4, SWZ_X = 0x00, SWZ_Y = 0x55, SWZ_Z = 0xAA, SWZ_W = 0xFF, SWZ_WYZX = 0x27;
constexpr u32 MASK_X = 1, MASK_Y = 2, MASK_Z = 4, MASK_W = 8, MASK_XY = 3, MASK_XYZ = 7, MASK_ZW = 0xC,
              MASK_ALL = 0xF;

// vs_1_1 instruction tokens carry no length, so these bare opcodes are written to the stream as
// they are.
enum : u32 {
    OP_MOV = 1,
    OP_ADD = 2,
    OP_MAD = 4,
    OP_MUL = 5,
    OP_RCP = 6,
    OP_RSQ = 7,
    OP_DP3 = 8,
    OP_DP4 = 9,
    OP_MIN = 10,
    OP_MAX = 11,
    OP_SLT = 12,
    OP_M4X4 = 20,
    OP_M4X3 = 21,
    OP_M3X3 = 23,
    OP_DCL = 31,
    OP_DEF = 81,
};

// Declaration usages.
enum : u32 {
    USAGE_POSITION = 0,
    USAGE_BLENDINDICES = 2,
    USAGE_NORMAL = 3,
    USAGE_TEXCOORD = 5,
    USAGE_TANGENT = 6,
    USAGE_BINORMAL = 7,
    USAGE_COLOR = 10,
};

// Built-in constant kinds the generated code reads.
enum : u32 {
    // The light and texture-matrix kinds are families of eight: a light or coordinate index is
    // added to the base. An index of 8 would run into the next family, as 7 + 8 is
    // KIND_LIGHT_DIR_DIR.
    KIND_VIEW = 1,
    KIND_VIEW_PROJ = 2,
    KIND_WORLD = 3,
    KIND_WORLD_VIEW = 4,
    KIND_WORLD_VIEW_PROJ = 5,
    KIND_LIGHT_AMBIENT = 6,
    KIND_LIGHT_DIR_DIFFUSE = 7, // grLightDirDiffuse i: r, g, b, 0
    KIND_LIGHT_DIR_DIR = 15,    // grLightDirDir i: the direction the light travels, 0
    KIND_LIGHT_PT_DIFFUSE = 23, // grLightPtDiffuse k: r, g, b, clamped range
    KIND_LIGHT_PT_POS = 31,     // grLightPtPos k: position, range / 32
    KIND_TEX_TRANS = 39,
    KIND_CAMERA_POSITION = 47,
    KIND_HAZE_HEIGHT = 51,
    KIND_HAZE_PARAMS = 52,
    KIND_BONES = 53,
};

// Coordinate vectors (bits 0-3 of a coordinate word) and spaces (bits 4-7).
enum : u32 {
    COORD_EYE = 8,
    COORD_HALF = 9,
    COORD_LIGHT = 10,
    COORD_NORMAL = 11,
    COORD_POSITION = 12,
    COORD_DEPTH = 13,
};
enum : u32 { SPACE_OBJECT, SPACE_TANGENT, SPACE_VIEW, SPACE_WORLD };

u32 Dst(u32 reg, u32 mask) {
    return PARAM | reg | mask << 16;
}
// Starts with the identity swizzle, which Swz can then compose with. The argument is a bare
// register, not a token.
u32 Src(u32 reg) {
    return PARAM | reg | SWZ_XYZW << SWIZZLE_SHIFT;
}
// Toggles the bit, so negating an already negated source gives back the plain one.
u32 Neg(u32 src) {
    return src ^ SRC_NEG;
}
// The source read through another swizzle: component c of the result is component swz[c] of src.
u32 Swz(u32 src, u32 swz) {
    // The new swizzle is looked up in the old one, so calls compose: a source already read as
    // SWZ_WYZX and then through SWZ_X yields w in every component, because its x was w.
    const u32 old = (src & SWIZZLE_MASK) >> SWIZZLE_SHIFT;
    u32 result = 0;
    for (u32 c = 0; c < 4; ++c) result |= ((old >> (2 * ((swz >> (2 * c)) & 3))) & 3) << (2 * c);
    return (src & ~SWIZZLE_MASK) | result << SWIZZLE_SHIFT;
}

// One vector for a coordinate: a source token and how many components it has (2, 3 or 4).
struct Vector {
    // A complete source token, with its swizzle and sign, that can be passed straight to an
    // instruction.
    u32 src;
    u32 components;
};

// Good for a single Generate call: the literals, the register map and the cached slots are set up
// at construction and not reset. Both arrays belong to the caller and are filled in place.
class DxVsGenerator {
public:
    DxVsGenerator(TArray<u32> *tokens, TArray<u32> *constants, u32 key, u32 fvf, u32 groupCapacity)
        : m_tokens(tokens), m_constants(constants), m_key(key), m_fvf(fvf), m_groupCapacity(groupCapacity) {
        for (u32 &word : m_regMap) word = NONE;
        // 0x400E is the FVF position mask and 6 is D3DFVF_XYZB1, a position with one blend value.
        // Such vertices choose their world matrix by group index.
        m_skinned = (fvf & 0x400E) == 6;
    }

    bool Generate(u32 texGenCount, const u32 *texGen);

private:
    // Registers.
    u32 Const(u32 kind, u32 count);
    // Returns a placeholder register above the real constants, which FixLiterals later replaces.
    u32 Literal(f32 value);
    u32 AllocTemp();
    void FreeTemp(u32 reg);
    // One instruction of up to three sources.
    void Emit(u32 op, u32 dst, u32 src0 = 0, u32 src1 = 0, u32 src2 = 0, u32 srcCount = 0);
    void Op1(u32 op, u32 dst, u32 a) { Emit(op, dst, a, 0, 0, 1); }
    void Op2(u32 op, u32 dst, u32 a, u32 b) { Emit(op, dst, a, b, 0, 2); }
    void Op3(u32 op, u32 dst, u32 a, u32 b, u32 c) { Emit(op, dst, a, b, c, 3); }
    void Declare(u32 usage, u32 usageIndex, u32 input);
    void Normalize(u32 reg);
    // The register that holds matrix row `row` of the world transform (a group's when skinned).
    u32 WorldRow(u32 row);
    void WorldToObject(u32 a, u32 b);

    // Derived values: each computed once, kept in its slot.
    u32 PosWorld();
    u32 PosView();
    u32 NormalWorld();
    u32 NormalView();
    u32 NormalTangent();
    u32 EyeDirWorld();
    u32 EyeDirView();
    u32 EyeDirTangent();
    u32 HalfAngleWorld();
    u32 HalfAngleTangent();
    u32 HalfAngleView();
    u32 LightDirWorld();
    u32 LightDirObject();
    u32 LightDirTangent();
    u32 EyeFactor();
    // Dot products of a vector with the tangent frame, normalized: into a new temporary.
    u32 ToTangent(u32 src);

    void Lighting();
    void TexCoord(u32 index, u32 word, u32 *n, u32 *k);
    bool CoordVector(u32 word, Vector *v);
    void Haze();
    bool FixLiterals();

    TArray<u32> *m_tokens;
    // Pairs of words: the kind, then the first register with the register count in the upper 16
    // bits.
    TArray<u32> *m_constants;
    u32 m_key;
    u32 m_fvf;
    u32 m_groupCapacity;
    bool m_skinned;
    // Sticky: generation carries on after an overflow, and the final result turns false.
    bool m_overflow = false;
    // Register of each kind already requested, with its register type but without a swizzle, or
    // NONE.
    u32 m_regMap[DX_SHADER_CONSTANT_BUILTINS];
    TArray<f32> m_literals{64};
    // Next free constant register. Named constants take registers from 0 upwards and the literals
    // follow them; the bones are not counted here.
    u32 m_constRegIndex = 0;
    // Bit n is set while temporary n is in use.
    u32 m_tempRegisters = 0;
    // Bare registers, without the parameter bit or a swizzle. NONE means the value has not been
    // computed yet, and the methods that derive a vector test this before emitting code.
    struct {
        u32 oPos = NONE;
        u32 eyeDirWorld = NONE;
        u32 halfAngleWorld = NONE;
        u32 lightAccum = NONE;
        u32 lightAccumDual = NONE;
        u32 posWorld = NONE;
        u32 posView = NONE;
        u32 normalWorld = NONE;
        u32 normalView = NONE;
        u32 normalTangent = NONE;
        u32 eyeDirView = NONE;
        u32 eyeDirTangent = NONE;
        u32 halfAngleView = NONE;
        u32 halfAngleTangent = NONE;
        u32 lightDirObject = NONE;
        u32 lightDirTangent = NONE;
        u32 lightDirWorld = NONE;
        u32 eyeFactor = NONE;
        // Input registers, or temporaries holding the unpacked vectors of a packed frame.
        u32 normal = REG_INPUT | 2;
        u32 tangent = REG_INPUT | 3;
        u32 binormal = REG_INPUT | 4;
    } m_temp;
};

// The count matters only at the first request of a kind; later calls return the same register. So
// every user of a kind must ask for the same count. If KIND_WORLD_VIEW_PROJ with 4 registers is
// the first request, it gets c0 and adds the pair 5, 0x40000.
u32 DxVsGenerator::Const(u32 kind, u32 count) {
    ASSERT(kind < DX_SHADER_CONSTANT_BUILTINS);
    if (m_regMap[kind] != NONE) return m_regMap[kind];
    u32 regIndex;
    // The bones start just above the range for named constants, so their size does not move the
    // registers of the others.
    if (kind == KIND_BONES) {
        regIndex = SHADER_MAX_VS_CONST;
    } else {
        regIndex = m_constRegIndex;
        m_constRegIndex += count;
        // Named constants stay in the registers the back end caches and below grBones.
        if (regIndex + count > SHADER_MAX_VS_CONST) m_overflow = true;
    }
    m_constants->Add(kind);
    m_constants->Add(regIndex | count << 16);
    m_regMap[kind] = REG_CONST | regIndex;
    return m_regMap[kind];
}

u32 DxVsGenerator::Literal(f32 value) {
    // Equal values share one entry. FixLiterals replaces the whole token, so a negation put on a
    // literal is lost: harmless for 0, but any other negative value needs a literal of its own, as
    // -1.0 has in Generate.
    for (u32 k = 0; k < m_literals.Count(); ++k) {
        if (m_literals[k] == value) return REG_CONST | (CONST_FLOAT_OFFSET + k);
    }
    return REG_CONST | (CONST_FLOAT_OFFSET + m_literals.Add(value));
}

u32 DxVsGenerator::AllocTemp() {
    // __builtin_ctz is undefined for 0, so at least one bit must be free.
    ASSERT(m_tempRegisters != (unsigned)-1);
    // Takes the lowest free number: with temporaries 0, 1 and 2 in use the mask is 7 and the
    // result is 3. As REG_TEMP is 0, the register value equals its bit number, which FreeTemp and
    // TexCoord rely on.
    const u32 reg = (u32)__builtin_ctz(~m_tempRegisters);
    m_tempRegisters |= 1u << reg;
    return REG_TEMP | reg;
}

void DxVsGenerator::FreeTemp(u32 reg) {
    const u32 bit = 1u << (reg & 31);
    // The register must be live; freeing it twice stops here. A register kept in a slot must not
    // be freed while the slot still names it, or later code would read a reused temporary.
    ASSERT(bit & m_tempRegisters);
    m_tempRegisters &= ~bit;
}

void DxVsGenerator::Emit(u32 op, u32 dst, u32 src0, u32 src1, u32 src2, u32 srcCount) {
    m_tokens->Add(op);
    m_tokens->Add(dst);
    const u32 sources[3] = {src0, src1, src2};
    for (u32 i = 0; i < srcCount; ++i) m_tokens->Add(sources[i]);
}

// Input is a plain register number. The numbers used by Generate are fixed, so the other methods
// can read an input without looking up its declaration: position 0, normal 2, colour 5, texture
// set i at 7 + i.
void DxVsGenerator::Declare(u32 usage, u32 usageIndex, u32 input) {
    m_tokens->Add(OP_DCL);
    m_tokens->Add(PARAM | usage | usageIndex << 16);
    m_tokens->Add(Dst(REG_INPUT | input, MASK_ALL));
}

// Uses w as scratch and leaves 1 / length there, so a caller must not expect w to survive. For (0,
// 3, 4) the dot product is 25, rsq gives 0.2 and the result is (0, 0.6, 0.8).
void DxVsGenerator::Normalize(u32 reg) {
    Op2(OP_DP3, Dst(reg, MASK_W), Src(reg), Src(reg));
    Op1(OP_RSQ, Dst(reg, MASK_W), Swz(Src(reg), SWZ_W));
    Op2(OP_MUL, Dst(reg, MASK_XYZ), Src(reg), Swz(Src(reg), SWZ_W));
}

u32 DxVsGenerator::WorldRow(u32 row) {
    // Row is added to the first bone register and a0.x selects the group at run time. The matrix
    // instructions read the following registers themselves, so callers of those pass row 0.
    if (m_skinned) return Src(Const(KIND_BONES, 3 * m_groupCapacity) + row) | SRC_RELATIVE;
    return Src(Const(KIND_WORLD, 3) + row);
}

// The inverse rotation of a rigid world matrix: b = a.x M0 + a.y M1 + a.z M2.
void DxVsGenerator::WorldToObject(u32 a, u32 b) {
    // Register b must differ from the one a reads, since b is overwritten here while a is still
    // needed by the next two instructions. The w of b ends up as a mix of the rows' w and is no
    // part of the direction.
    Op2(OP_MUL, Dst(b, MASK_ALL), Swz(a, SWZ_X), WorldRow(0));
    Op3(OP_MAD, Dst(b, MASK_ALL), Swz(a, SWZ_Y), WorldRow(1), Src(b));
    Op3(OP_MAD, Dst(b, MASK_ALL), Swz(a, SWZ_Z), WorldRow(2), Src(b));
}

u32 DxVsGenerator::PosWorld() {
    if (m_temp.posWorld != NONE) return m_temp.posWorld;
    const u32 t = AllocTemp();
    Op2(OP_M4X3, Dst(t, MASK_XYZ), Src(REG_INPUT | 0), WorldRow(0));
    // m4x3 leaves w unwritten, and the view and projection transforms that read this position need
    // w = 1 to apply their translation.
    Op1(OP_MOV, Dst(t, MASK_W), Swz(Src(Literal(1.0f)), SWZ_X));
    return m_temp.posWorld = t;
}

u32 DxVsGenerator::PosView() {
    if (m_temp.posView != NONE) return m_temp.posView;
    u32 t;
    // A skinned vertex has its own world matrix, so no single world-view matrix fits and the
    // position goes through world space. Otherwise one combined matrix does it in a single step.
    if (m_skinned) {
        const u32 world = PosWorld();
        t = AllocTemp();
        Op2(OP_M4X3, Dst(t, MASK_XYZ), Src(world), Src(Const(KIND_VIEW, 3)));
    } else {
        t = AllocTemp();
        Op2(OP_M4X3, Dst(t, MASK_XYZ), Src(REG_INPUT | 0), Src(Const(KIND_WORLD_VIEW, 3)));
    }
    Op1(OP_MOV, Dst(t, MASK_W), Swz(Src(Literal(1.0f)), SWZ_X));
    return m_temp.posView = t;
}

u32 DxVsGenerator::NormalWorld() {
    if (m_temp.normalWorld != NONE) return m_temp.normalWorld;
    const u32 t = AllocTemp();
    // Reads the slot rather than the input register, because for a packed frame the slot names the
    // unpacked temporary. Generate must have done the unpacking before this runs.
    Op2(OP_M3X3, Dst(t, MASK_XYZ), Src(m_temp.normal), WorldRow(0));
    Normalize(t);
    return m_temp.normalWorld = t;
}

u32 DxVsGenerator::NormalView() {
    if (m_temp.normalView != NONE) return m_temp.normalView;
    u32 t;
    if (m_skinned) {
        // Same split as in PosView: the group's matrix is applied by NormalWorld, then only the
        // view rotation remains.
        const u32 world = NormalWorld();
        t = AllocTemp();
        Op2(OP_M3X3, Dst(t, MASK_XYZ), Src(world), Src(Const(KIND_VIEW, 3)));
    } else {
        t = AllocTemp();
        Op2(OP_M3X3, Dst(t, MASK_XYZ), Src(m_temp.normal), Src(Const(KIND_WORLD_VIEW, 3)));
    }
    Normalize(t);
    return m_temp.normalView = t;
}

u32 DxVsGenerator::NormalTangent() {
    if (m_temp.normalTangent != NONE) return m_temp.normalTangent;
    const u32 t = AllocTemp();
    // In tangent space the normal is the z axis by definition, so this is the constant (0, 0, 1,
    // 1).
    Op1(OP_MOV, Dst(t, MASK_XY), Swz(Src(Literal(0.0f)), SWZ_X));
    Op1(OP_MOV, Dst(t, MASK_ZW), Swz(Src(Literal(1.0f)), SWZ_X));
    return m_temp.normalTangent = t;
}

u32 DxVsGenerator::EyeDirWorld() {
    if (m_temp.eyeDirWorld != NONE) return m_temp.eyeDirWorld;
    const u32 world = PosWorld();
    const u32 t = AllocTemp();
    // Camera minus vertex: the result points from the vertex to the eye.
    Op2(OP_ADD, Dst(t, MASK_XYZ), Src(Const(KIND_CAMERA_POSITION, 1)), Neg(Src(world)));
    Normalize(t);
    return m_temp.eyeDirWorld = t;
}

u32 DxVsGenerator::EyeDirView() {
    if (m_temp.eyeDirView != NONE) return m_temp.eyeDirView;
    const u32 view = PosView();
    const u32 t = AllocTemp();
    // The eye is the origin of view space, so the direction is the negated position. The length is
    // worked out in the new temporary because the cached view position must stay intact for
    // others, such as Haze.
    Op2(OP_DP3, Dst(t, MASK_W), Src(view), Src(view));
    Op1(OP_RSQ, Dst(t, MASK_W), Swz(Src(t), SWZ_W));
    Op2(OP_MUL, Dst(t, MASK_XYZ), Neg(Src(view)), Swz(Src(t), SWZ_W));
    return m_temp.eyeDirView = t;
}

u32 DxVsGenerator::ToTangent(u32 src) {
    // Expects a source token in object space, the space of the vertex's frame; callers bring world
    // vectors there with WorldToObject. Nothing is cached here: the caller stores the returned
    // temporary in its slot or frees it.
    const u32 t = AllocTemp();
    Op2(OP_DP3, Dst(t, MASK_X), Src(m_temp.tangent), src);
    Op2(OP_DP3, Dst(t, MASK_Y), Src(m_temp.binormal), src);
    Op2(OP_DP3, Dst(t, MASK_Z), Src(m_temp.normal), src);
    Normalize(t);
    return t;
}

u32 DxVsGenerator::EyeDirTangent() {
    if (m_temp.eyeDirTangent != NONE) return m_temp.eyeDirTangent;
    const u32 eye = EyeDirWorld();
    const u32 e = AllocTemp();
    WorldToObject(Src(eye), e);
    // Points from the eye to the vertex.
    m_temp.eyeDirTangent = ToTangent(Neg(Src(e)));
    FreeTemp(e);
    return m_temp.eyeDirTangent;
}

u32 DxVsGenerator::HalfAngleWorld() {
    if (m_temp.halfAngleWorld != NONE) return m_temp.halfAngleWorld;
    const u32 eye = EyeDirWorld();
    ASSERT(m_temp.eyeDirWorld != (unsigned)-1);
    const u32 t = AllocTemp();
    // The constant is the direction in which light 0 travels, so subtracting it adds the direction
    // to the light. The normalized sum lies halfway between eye and light.
    Op2(OP_ADD, Dst(t, MASK_XYZ), Src(eye), Neg(Src(Const(KIND_LIGHT_DIR_DIR, 1))));
    Normalize(t);
    return m_temp.halfAngleWorld = t;
}

u32 DxVsGenerator::HalfAngleTangent() {
    if (m_temp.halfAngleTangent != NONE) return m_temp.halfAngleTangent;
    const u32 half = HalfAngleWorld();
    ASSERT(m_temp.halfAngleWorld != (unsigned)-1);
    const u32 h = AllocTemp();
    WorldToObject(Src(half), h);
    m_temp.halfAngleTangent = ToTangent(Src(h));
    FreeTemp(h);
    return m_temp.halfAngleTangent;
}

u32 DxVsGenerator::HalfAngleView() {
    if (m_temp.halfAngleView != NONE) return m_temp.halfAngleView;
    const u32 half = HalfAngleWorld();
    ASSERT(m_temp.halfAngleWorld != (unsigned)-1);
    const u32 t = AllocTemp();
    // A plain rotation by the three view rows. There is no Normalize, as the world vector already
    // has unit length and a rotation keeps it.
    const u32 view = Const(KIND_VIEW, 3);
    Op2(OP_DP3, Dst(t, MASK_X), Src(half), Src(view));
    Op2(OP_DP3, Dst(t, MASK_Y), Src(half), Src(view + 1));
    Op2(OP_DP3, Dst(t, MASK_Z), Src(half), Src(view + 2));
    return m_temp.halfAngleView = t;
}

u32 DxVsGenerator::LightDirWorld() {
    if (m_temp.lightDirWorld != NONE) return m_temp.lightDirWorld;
    const u32 t = AllocTemp();
    Op1(OP_MOV, Dst(t, MASK_ALL), Src(Const(KIND_LIGHT_DIR_DIR, 1)));
    // Turns the direction of travel into the direction to the light.
    Op1(OP_MOV, Dst(t, MASK_ALL), Neg(Src(t)));
    return m_temp.lightDirWorld = t;
}

u32 DxVsGenerator::LightDirObject() {
    if (m_temp.lightDirObject != NONE) return m_temp.lightDirObject;
    const u32 t = AllocTemp();
    // Unlike LightDirTangent, which frees its object-space vector after use, this one keeps it as
    // the cached result.
    WorldToObject(Neg(Src(Const(KIND_LIGHT_DIR_DIR, 1))), t);
    return m_temp.lightDirObject = t;
}

u32 DxVsGenerator::LightDirTangent() {
    if (m_temp.lightDirTangent != NONE) return m_temp.lightDirTangent;
    const u32 l = AllocTemp();
    WorldToObject(Neg(Src(Const(KIND_LIGHT_DIR_DIR, 1))), l);
    m_temp.lightDirTangent = ToTangent(Src(l));
    FreeTemp(l);
    return m_temp.lightDirTangent;
}

u32 DxVsGenerator::EyeFactor() {
    if (m_temp.eyeFactor != NONE) return m_temp.eyeFactor;
    const u32 eye = EyeDirWorld();
    const u32 normal = NormalWorld();
    const u32 f = AllocTemp();
    // Only x is written, so readers must replicate x. The value is not clamped and turns negative
    // when the normal faces away from the eye.
    Op2(OP_DP3, Dst(f, MASK_X), Src(eye), Src(normal));
    return m_temp.eyeFactor = f;
}

// Ambient and the draw's lights into oD0 and oD1.
void DxVsGenerator::Lighting() {
    // The diffuse bit asks for oD0 and the dual bit for oD1. With both, directional light 0 goes
    // to oD0 and everything else to oD1.
    const bool diffuse = m_key & DX_VS_KEY_DIFFUSE;
    const bool dualLighting = m_key & DX_VS_KEY_DUAL;
    if (!diffuse && !dualLighting) return;
    if ((m_key & DX_VS_KEY_EYE_FACTOR) && m_temp.eyeFactor == NONE) EyeFactor();
    // Vertex colours replace the lighting: they are copied to the requested outputs and no light
    // constant is requested.
    if (m_fvf & D3DFVF_DIFFUSE) {
        if (diffuse) Op1(OP_MOV, Dst(REG_ATTROUT | 0, MASK_ALL), Src(REG_INPUT | 5));
        if (dualLighting) Op1(OP_MOV, Dst(REG_ATTROUT | 1, MASK_ALL), Src(REG_INPUT | 5));
        return;
    }
    // Without a normal no light can be evaluated, so the outputs are plain white.
    if (!(m_fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT_FRAME))) {
        if (diffuse) Op1(OP_MOV, Dst(REG_ATTROUT | 0, MASK_ALL), Swz(Src(Literal(1.0f)), SWZ_X));
        if (dualLighting) Op1(OP_MOV, Dst(REG_ATTROUT | 1, MASK_ALL), Swz(Src(Literal(1.0f)), SWZ_X));
        return;
    }
    const u32 ambient = Const(KIND_LIGHT_AMBIENT, 1);
    // One accumulator starts from the ambient colour. In dual mode the ambient goes to the second
    // accumulator and the first starts at 0, so that oD0 holds light 0 alone.
    if (!dualLighting) {
        m_temp.lightAccum = AllocTemp();
        Op1(OP_MOV, Dst(m_temp.lightAccum, MASK_ALL), Src(ambient));
    } else {
        m_temp.lightAccumDual = AllocTemp();
        if (diffuse) {
            m_temp.lightAccum = AllocTemp();
            Op1(OP_MOV, Dst(m_temp.lightAccum, MASK_ALL), Swz(Src(Literal(0.0f)), SWZ_X));
        }
        Op1(OP_MOV, Dst(m_temp.lightAccumDual, MASK_ALL), Src(ambient));
    }
    ASSERT(diffuse || dualLighting);
    const bool eyeFactor = m_temp.eyeFactor != NONE;
    // The directional count sits in the lowest bits of the key and needs no shift; the omni count
    // begins at bit 3.
    const u32 directional = m_key & DX_VS_KEY_DIRECTIONAL;
    const u32 omni = (m_key & DX_VS_KEY_OMNI) >> 3;
    if (directional) {
        u32 t = NONE;
        // Without oD0 there is no place for light 0, so it is skipped: a count of 3 then adds
        // lights 1 and 2, and the first accumulator, which was not allocated, is never touched.
        for (u32 i = diffuse ? 0 : 1; i < directional; ++i) {
            const u32 normal = NormalWorld();
            if (t == NONE) t = AllocTemp();
            Op2(OP_DP3, Dst(t, MASK_X), Src(normal), Neg(Src(Const(KIND_LIGHT_DIR_DIR + i, 1))));
            // The wrapped term runs from 0 at N.L = -1 through 0.25 at 0 to 1 at 1, so surfaces
            // turned away from the light still receive some.
            if (m_key & DX_VS_KEY_WRAP) {
                // ((N.L + 1) / 2)^2
                Op3(OP_MAD, Dst(t, MASK_X), Swz(Src(t), SWZ_X), Src(Literal(0.5f)), Src(Literal(0.5f)));
                Op2(OP_MUL, Dst(t, MASK_X), Swz(Src(t), SWZ_X), Swz(Src(t), SWZ_X));
            }
            // The eye factor takes the place of the clamp, so a term may be negative: N.L = -0.5
            // with a factor of 0.8 adds -0.4 times the colour. Without the factor, negative terms
            // are cut to 0.
            if (eyeFactor)
                Op2(OP_MUL, Dst(t, MASK_X), Swz(Src(t), SWZ_X), Swz(Src(m_temp.eyeFactor), SWZ_X));
            else
                Op2(OP_MAX, Dst(t, MASK_X), Swz(Src(t), SWZ_X), Src(Literal(0.0f)));
            u32 target;
            if (dualLighting && i > 0) {
                ASSERT(m_temp.lightAccumDual != (unsigned)-1);
                target = m_temp.lightAccumDual;
            } else {
                ASSERT(m_temp.lightAccum != (unsigned)-1);
                target = m_temp.lightAccum;
            }
            Op3(OP_MAD, Dst(target, MASK_ALL), Swz(Src(t), SWZ_X), Src(Const(KIND_LIGHT_DIR_DIFFUSE + i, 1)),
                Src(target));
        }
        if (t != NONE) FreeTemp(t);
    }
    if (omni) {
        // In dual mode the point lights join the ambient and the further directional lights.
        const u32 outReg = dualLighting ? m_temp.lightAccumDual : m_temp.lightAccum;
        ASSERT(outReg != (unsigned)-1);
        const u32 world = PosWorld();
        const u32 normal = NormalWorld();
        // These hold the range switch, the light's strength and the vector to the light. They are
        // reused for each light, so the number of point lights does not raise the number of
        // temporaries.
        const u32 s = AllocTemp(), a = AllocTemp(), l = AllocTemp();
        for (u32 k = 0; k < omni; ++k) {
            const u32 pos = Const(KIND_LIGHT_PT_POS + k, 1);
            Op2(OP_ADD, Dst(l, MASK_ALL), Src(pos), Neg(Src(world)));
            // l.w = 1 / d, l the unit vector to the light.
            Op2(OP_DP3, Dst(l, MASK_W), Src(l), Src(l));
            Op1(OP_RSQ, Dst(l, MASK_W), Swz(Src(l), SWZ_W));
            Op2(OP_MUL, Dst(l, MASK_XYZ), Src(l), Swz(Src(l), SWZ_W));
            Op2(OP_DP3, Dst(a, MASK_ALL), Src(normal), Src(l));
            if (eyeFactor)
                Op2(OP_MUL, Dst(a, MASK_ALL), Src(a), Swz(Src(m_temp.eyeFactor), SWZ_X));
            else
                Op2(OP_MAX, Dst(a, MASK_ALL), Src(a), Src(Literal(0.0f)));
            // (range / 32) / d, then 0 at or beyond the range.
            Op2(OP_MUL, Dst(a, MASK_ALL), Src(a), Swz(Src(l), SWZ_W));
            // Turns 1 / d back into d for the range test. It must come after the multiplication
            // above, which still needs 1 / d.
            Op1(OP_RCP, Dst(l, MASK_W), Swz(Src(l), SWZ_W));
            // With a range of 320, pos.w is 10: at d = 20 the light has a strength of 0.5, at d =
            // 10 it has 1, and nearer it exceeds 1.
            Op2(OP_MUL, Dst(a, MASK_ALL), Src(a), Swz(Src(pos), SWZ_W));
            const u32 color = Const(KIND_LIGHT_PT_DIFFUSE + k, 1);
            // Gives 1 while d is less than the range in color.w, else 0. The falloff has not
            // reached 0 there, so the light ends in a step of 1/32 of N.L.
            Op2(OP_SLT, Dst(s, MASK_X), Swz(Src(l), SWZ_W), Swz(Src(color), SWZ_W));
            Op2(OP_MUL, Dst(a, MASK_ALL), Src(a), Swz(Src(s), SWZ_X));
            Op3(OP_MAD, Dst(outReg, MASK_ALL), Src(a), Src(color), Src(outReg));
        }
        FreeTemp(l);
        FreeTemp(a);
        FreeTemp(s);
    }
    const bool half = m_key & DX_VS_KEY_HALF;
    // mov, or mul by 0.5 for halved output.
    auto output = [&](u32 dst, u32 src) {
        if (half)
            Op2(OP_MUL, dst, src, Src(Literal(0.5f)));
        else
            Op1(OP_MOV, dst, src);
    };
    // Halving applies to the colour alone here; alpha is written separately as 1.
    if (!dualLighting) {
        output(Dst(REG_ATTROUT | 0, MASK_XYZ), Src(m_temp.lightAccum));
        Op1(OP_MOV, Dst(REG_ATTROUT | 0, MASK_W), Swz(Src(Literal(1.0f)), SWZ_X));
    } else {
        if (diffuse) {
            // With a single light there is no sum of others to take into account.
            if (directional + omni == 1) {
                output(Dst(REG_ATTROUT | 0, MASK_ALL), Src(m_temp.lightAccum));
            } else {
                // The first light also carries the negative part of the others' sum.
                const u32 m = AllocTemp();
                // Colour outputs are clamped at 0, so a negative sum would be lost in oD1. If the
                // first light gives 0.7 and the rest sum to -0.2, oD0 gets 0.5; a positive sum
                // adds nothing here.
                Op2(OP_MIN, Dst(m, MASK_ALL), Src(m_temp.lightAccumDual), Src(Literal(0.0f)));
                Op2(OP_ADD, Dst(m, MASK_ALL), Src(m_temp.lightAccum), Src(m));
                output(Dst(REG_ATTROUT | 0, MASK_ALL), Src(m));
                FreeTemp(m);
            }
        }
        output(Dst(REG_ATTROUT | 1, MASK_XYZ), Src(m_temp.lightAccumDual));
        Op1(OP_MOV, Dst(REG_ATTROUT | 1, MASK_W), Swz(Src(Literal(1.0f)), SWZ_X));
    }
    // The accumulators end with this method, and their registers become free for the coordinates.
    // The slots are reset so that nothing reads them afterwards.
    if (m_temp.lightAccum != NONE) FreeTemp(m_temp.lightAccum);
    if (m_temp.lightAccumDual != NONE) FreeTemp(m_temp.lightAccumDual);
    m_temp.lightAccum = m_temp.lightAccumDual = NONE;
}

// The vector a coordinate word names; false for an unhandled vector and space (logged, the literal 0).
bool DxVsGenerator::CoordVector(u32 word, Vector *v) {
    const u32 coordIndex = word & 0xF;
    const u32 space = (word >> 4) & 0xF;
    // Two components by default; a vector that needs three sets it below, or the word's 3D flag
    // raises it in TexCoord.
    v->components = 2;
    // A space above SPACE_WORLD is sent to a value that has no case, so that it ends in the
    // default branch whatever the vector is.
    switch (space > SPACE_WORLD ? COORD_DEPTH + 1 : coordIndex) {
    case COORD_EYE:
        if (space == SPACE_OBJECT) break;
        v->src = Src(space == SPACE_TANGENT ? EyeDirTangent()
                     : space == SPACE_VIEW  ? EyeDirView()
                                            : EyeDirWorld());
        if (space == SPACE_TANGENT) v->components = 3;
        return true;
    case COORD_HALF:
        if (space == SPACE_OBJECT) break;
        v->src = Src(space == SPACE_TANGENT ? HalfAngleTangent()
                     : space == SPACE_VIEW  ? HalfAngleView()
                                            : HalfAngleWorld());
        v->components = 3;
        return true;
    case COORD_LIGHT:
        if (space == SPACE_VIEW) break;
        v->src = Src(space == SPACE_OBJECT    ? LightDirObject()
                     : space == SPACE_TANGENT ? LightDirTangent()
                                              : LightDirWorld());
        v->components = 3;
        return true;
    case COORD_NORMAL:
        v->src = Src(space == SPACE_OBJECT    ? m_temp.normal
                     : space == SPACE_TANGENT ? NormalTangent()
                     : space == SPACE_VIEW    ? NormalView()
                                              : NormalWorld());
        return true;
    case COORD_POSITION:
        // Object and tangent space both use the position as it comes from the vertex.
        v->src = Src(space <= SPACE_TANGENT ? REG_INPUT | 0 : space == SPACE_VIEW ? PosView() : PosWorld());
        return true;
    default: break;
    }
    LogPrintfA(2, "Unhandled vector / space combination %u, %u.", coordIndex, space);
    v->src = Swz(Src(Literal(0.0f)), SWZ_X);
    return false;
}

// One coordinate word: texture output n or colour output k.
void DxVsGenerator::TexCoord(u32 index, u32 word, u32 *n, u32 *k) {
    auto zero = [this] { return Swz(Src(Literal(0.0f)), SWZ_X); };
    // An unused coordinate still takes a texture output, so the outputs after it keep their
    // numbers.
    if (word == NONE) {
        Op1(OP_MOV, Dst(REG_TEXOUT | (*n)++, MASK_XY), zero());
        return;
    }
    const u32 coordIndex = word & 0xF;
    const u32 space = (word >> 4) & 0xF;
    // Remembered so that the end of the method can tell which temporaries this coordinate made.
    const u32 tempsBefore = m_tempRegisters;
    Vector v = {};
    if (coordIndex < 8) {
        const u32 textureSets = (m_fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        // A texture set that the vertex lacks reads as 0 but still uses up its output. A colour
        // beyond the second is only counted, as there is no register for it.
        if (coordIndex >= textureSets) {
            if ((word & DX_TEXGEN_COLOR) && *k >= 2)
                ++*k;
            else if (word & DX_TEXGEN_COLOR)
                Op1(OP_MOV, Dst(REG_ATTROUT | (*k)++, MASK_ALL), zero());
            else
                Op1(OP_MOV, Dst(REG_TEXOUT | (*n)++, MASK_XY), zero());
            return;
        }
        v = {Src(REG_INPUT | (7 + coordIndex)), 2};
    } else if (coordIndex == COORD_DEPTH && space <= SPACE_WORLD) {
        // Output registers cannot be read back, so Generate keeps the clip position in a temporary
        // when any word asks for depth.
        ASSERT(m_temp.oPos != (unsigned)-1);
        const u32 t = AllocTemp();
        Op1(OP_RCP, Dst(t, MASK_Y), Swz(Src(m_temp.oPos), SWZ_W));
        // The coordinate is (z / w, 1 / w): a clip position with z = 9 and w = 10 gives (0.9,
        // 0.1).
        Op2(OP_MUL, Dst(t, MASK_X), Swz(Src(m_temp.oPos), SWZ_Z), Swz(Src(t), SWZ_Y));
        v = {Src(t), 2};
    } else {
        // The result can be ignored, because on failure the vector holds the literal 0 and the
        // coordinate goes on with that.
        CoordVector(word, &v);
    }
    if (word & DX_TEXGEN_3D) v.components = 3 > v.components ? 3 : v.components;
    if (word & DX_TEXGEN_REFLECT) {
        u32 normal;
        switch (space) {
        case SPACE_OBJECT: normal = Src(m_temp.normal); break;
        case SPACE_TANGENT: normal = Src(NormalTangent()); break;
        case SPACE_VIEW: normal = Src(NormalView()); break;
        case SPACE_WORLD: normal = Src(NormalWorld()); break;
        default: normal = zero(); break;
        }
        // 2 (v.N) N - v
        const u32 r = AllocTemp();
        // Each step carries the opposite sign, undone in the last one. For v = (0.6, 0, 0.8) and N
        // = (0, 0, 1), r is -0.8, then -1.6, and 1.6 N - v gives (-0.6, 0, 0.8).
        Op2(OP_DP3, Dst(r, MASK_ALL), Neg(v.src), normal);
        Op2(OP_ADD, Dst(r, MASK_ALL), Src(r), Src(r));
        Op3(OP_MAD, Dst(r, MASK_XYZ), Neg(Src(r)), normal, Neg(v.src));
        v.src = Src(r);
    }
    if (word & DX_TEXGEN_SCALE_BIAS) {
        const u32 t = AllocTemp();
        // Maps -1..1 to 0..1 with y flipped: (-1, 1) becomes (0, 0) and (1, -1) becomes (1, 1).
        // The result has two components, whatever came in.
        Op3(OP_MAD, Dst(t, MASK_X), Swz(v.src, SWZ_X), Src(Literal(0.5f)), Src(Literal(0.5f)));
        Op3(OP_MAD, Dst(t, MASK_Y), Neg(Swz(v.src, SWZ_Y)), Src(Literal(0.5f)), Src(Literal(0.5f)));
        v = {Src(t), 2};
    }
    if (word & (DX_TEXGEN_TRANSFORM_2D | DX_TEXGEN_TRANSFORM_3D)) {
        // Index is the position of the word in the list, not the output number, so a matrix stays
        // with its word even when colour words come earlier.
        const u32 matrix = Const(KIND_TEX_TRANS + index, 3);
        const u32 u = AllocTemp();
        // A 2D coordinate becomes (x, y, 1, 1), so both the third and fourth columns of the matrix
        // act as an offset. A 3D one keeps its z and sets only w to 1.
        if (word & DX_TEXGEN_TRANSFORM_2D) {
            Op1(OP_MOV, Dst(u, MASK_XY), v.src);
            Op1(OP_MOV, Dst(u, MASK_ZW), Swz(Src(Literal(1.0f)), SWZ_X));
            v.components = 2;
        } else {
            Op1(OP_MOV, Dst(u, MASK_XYZ), v.src);
            Op1(OP_MOV, Dst(u, MASK_W), Swz(Src(Literal(1.0f)), SWZ_X));
        }
        const u32 r = AllocTemp();
        Op2(OP_DP4, Dst(r, MASK_X), Src(u), Src(matrix));
        Op2(OP_DP4, Dst(r, MASK_Y), Src(u), Src(matrix + 1));
        // The third row goes to z and w alike, so a projected coordinate finds its divisor in w.
        // For a plain 2D coordinate the row is left out, since z and w are not copied to the
        // output.
        if (v.components == 3 || (word & DX_TEXGEN_PROJECTED))
            Op2(OP_DP4, Dst(r, MASK_ZW), Src(u), Src(matrix + 2));
        v.src = Src(r);
    }
    if ((word & DX_TEXGEN_COLOR) && *k >= 2) {
        // vs_1_1 has two colour outputs; a further one (the words come from material files) is left out.
        LogPrintfA(2, "Unhandled vector / space combination %u, %u.", coordIndex, space);
        ++*k;
    } else if (word & DX_TEXGEN_COLOR) {
        const u32 src = (word & DX_TEXGEN_COLOR_SWAP) ? Swz(v.src, SWZ_WYZX) : v.src;
        // A colour output cannot carry negative values, so a vector in -1..1 is packed into 0..1.
        Op3(OP_MAD, Dst(REG_ATTROUT | (*k)++, MASK_ALL), src, Src(Literal(0.5f)), Src(Literal(0.5f)));
    } else {
        const u32 mask = (word & DX_TEXGEN_PROJECTED) ? MASK_ALL : v.components == 3 ? MASK_XYZ : MASK_XY;
        Op1(OP_MOV, Dst(REG_TEXOUT | (*n)++, mask), v.src);
    }
    // Temporaries of this coordinate go; derived values made for it stay.
    const u32 made = m_tempRegisters & ~tempsBefore;
    // Visits the temporaries made since the snapshot, lowest first; each round clears the lowest
    // set bit.
    for (u32 bits = made; bits; bits &= bits - 1) {
        const u32 reg = (u32)__builtin_ctz(bits);
        // A new cached slot must be added here. If it were missing, its register would be freed
        // while the slot still names it, and a later coordinate could overwrite the value. The
        // clip position and the unpacked frame need no entry, as Generate allocates them before
        // the first coordinate.
        const u32 derived[] = {m_temp.posWorld,        m_temp.posView,          m_temp.normalWorld,
                               m_temp.normalView,      m_temp.normalTangent,    m_temp.eyeDirWorld,
                               m_temp.eyeDirView,      m_temp.eyeDirTangent,    m_temp.halfAngleWorld,
                               m_temp.halfAngleView,   m_temp.halfAngleTangent, m_temp.lightDirObject,
                               m_temp.lightDirTangent, m_temp.lightDirWorld,    m_temp.eyeFactor};
        bool isDerived = false;
        for (u32 slot : derived) isDerived |= slot == reg;
        if (!isDerived) FreeTemp(reg);
    }
}

// Haze into oFog: a depth ramp, or the larger of (the smaller of the depth and height ramps) and a longer
// depth ramp.
void DxVsGenerator::Haze() {
    // Mode 0 is the depth ramp alone and mode 1 adds height. With DX_VS_HAZE_NONE, oFog is not
    // written and no haze constant is requested.
    const u32 hazeMode = (m_key & DX_VS_KEY_HAZE) >> DX_VS_KEY_HAZE_SHIFT;
    switch (hazeMode) {
    case 0:
    case 1: break;
    case DX_VS_HAZE_NONE: return;
    default: FATAL("No valid case for switch variable 'hazeMode'"); return;
    }
    const u32 params = Const(KIND_HAZE_PARAMS, 1);
    // The view depth: posView.z when it exists, else a temporary freed after use.
    u32 depth = NONE, depthTemp = NONE;
    // Runs after the coordinates, so a view position made for one of them can be reused. Otherwise
    // a single dp4 with the third matrix row is cheaper than the full transform.
    if (m_temp.posView != NONE) {
        depth = Swz(Src(m_temp.posView), SWZ_Z);
    } else {
        u32 source, row;
        if (m_skinned) {
            source = Src(PosWorld());
            depthTemp = AllocTemp();
            row = Const(KIND_VIEW, 3) + 2;
        } else {
            source = Src(REG_INPUT | 0);
            depthTemp = AllocTemp();
            row = Const(KIND_WORLD_VIEW, 3) + 2;
        }
        Op2(OP_DP4, Dst(depthTemp, MASK_Z), source, Src(row));
        depth = Swz(Src(depthTemp), SWZ_Z);
    }
    const u32 fog = Dst(REG_RASTOUT | 1, MASK_ALL);
    if (hazeMode == 0) {
        // Fog is params.w - depth * params.z: with z = 0.01 and w = 1.5 it is 1 at depth 50 and
        // 0.5 at depth 100.
        Op3(OP_MAD, fog, Neg(depth), Swz(Src(params), SWZ_Z), Swz(Src(params), SWZ_W));
    } else {
        const u32 height = Const(KIND_HAZE_HEIGHT, 1);
        const u32 world = PosWorld();
        const u32 t = AllocTemp();
        // The x, y and z of this temporary hold the depth ramp, the height ramp and the longer
        // depth ramp, which starts at 1 for depth 0. With 0.3, 0.6 and 0.1 the fog is max(min(0.3,
        // 0.6), 0.1) = 0.3.
        Op3(OP_MAD, Dst(t, MASK_X), Neg(depth), Swz(Src(params), SWZ_Z), Swz(Src(params), SWZ_W));
        Op3(OP_MAD, Dst(t, MASK_Y), Neg(Swz(Src(world), SWZ_Z)), Swz(Src(height), SWZ_Z),
            Swz(Src(height), SWZ_W));
        Op3(OP_MAD, Dst(t, MASK_Z), Neg(depth), Swz(Src(height), SWZ_Y), Swz(Src(Literal(1.0f)), SWZ_X));
        Op2(OP_MIN, Dst(t, MASK_X), Swz(Src(t), SWZ_X), Swz(Src(t), SWZ_Y));
        Op2(OP_MAX, fog, Swz(Src(t), SWZ_X), Swz(Src(t), SWZ_Z));
        FreeTemp(t);
    }
    if (depthTemp != NONE) FreeTemp(depthTemp);
}

// Literals become def registers after the named constants; each placeholder reads its component.
bool DxVsGenerator::FixLiterals() {
    while (m_literals.Count() % 4) m_literals.Add(0.0f);
    // The padding above fills the last register, so four literals share each def and the copy
    // below never reads past the array.
    const u32 n = m_literals.Count() / 4;
    const u32 b = m_constRegIndex;
    m_constRegIndex += n;
    ASSERT(m_constRegIndex <= CONST_FLOAT_OFFSET);
    // With groups the literals must stay below grBones.
    if (m_regMap[KIND_BONES] != NONE && m_constRegIndex > SHADER_MAX_VS_CONST) m_overflow = true;
    // Must run before the def tokens are inserted: their raw floats could pass for parameter
    // tokens, since a negative float also has bit 31 set.
    for (u32 t = 0; t < m_tokens->Count(); ++t) {
        u32 &token = (*m_tokens)[t];
        // Skips opcodes, registers of other types, and tokens using bits 11 and 12, which extend
        // the register type.
        if (!(token & PARAM) || (token & REG_TYPE) != REG_CONST || (token & 0x1800)) continue;
        const u32 index = token & REG_INDEX;
        if (index < CONST_FLOAT_OFFSET) continue;
        const u32 component = (index - CONST_FLOAT_OFFSET) & 3;
        // Placeholder 5 becomes the y component of the second def register: 5 & 3 is 1, which
        // gives swizzle 0x55, and 5 >> 2 is 1. The token is rebuilt from nothing, so its old
        // swizzle and sign are dropped.
        token = 0xA0000000 | (component * 0x55) << SWIZZLE_SHIFT | (b + ((index - CONST_FLOAT_OFFSET) >> 2));
    }
    for (u32 i = 0; i < n; ++i) {
        u32 def[6] = {OP_DEF, 0xA00F0000 | (b + i)};
        memcpy(def + 2, m_literals.Ptr() + 4 * i, 4 * sizeof(f32));
        // Index 0 is the version token, so the defs go right behind it, ahead of the declarations.
        // Each takes six words: the first starts at index 1, the second at 7.
        for (u32 j = 0; j < 6; ++j) m_tokens->Insert(def[j], 1 + 6 * i + j);
    }
    return !m_overflow;
}

// Returns false when the constants did not fit; the arrays are filled even then, so the caller
// must check the result before using them.
bool DxVsGenerator::Generate(u32 texGenCount, const u32 *texGen) {
    m_tokens->SetCount(0);
    m_tokens->Reserve(512);
    m_constants->SetCount(0);
    m_tokens->Add(VERSION_VS_1_1);
    const u32 fvf = m_fvf;
    const bool packed = fvf & D3DFVF_TANGENT_FRAME;
    Declare(USAGE_POSITION, 0, 0);
    // Input 1 is declared for skinned vertices alone; the other inputs keep their numbers either
    // way.
    if (m_skinned) Declare(USAGE_BLENDINDICES, 0, 1);
    if (fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT_FRAME)) Declare(USAGE_NORMAL, 0, 2);
    if (fvf & (D3DFVF_TANGENT | D3DFVF_TANGENT_FRAME)) Declare(USAGE_TANGENT, 0, 3);
    if (fvf & (D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME)) Declare(USAGE_BINORMAL, 0, 4);
    if (fvf & D3DFVF_DIFFUSE) Declare(USAGE_COLOR, 0, 5);
    const u32 textureSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (u32 i = 0; i < textureSets; ++i) Declare(USAGE_TEXCOORD, i, 7 + i);
    // The address register has to be loaded before the first use of WorldRow, whose skinned rows
    // are all relative to it.
    if (m_skinned) {
        // The group index becomes a register offset of three registers per group.
        const u32 t = AllocTemp();
        Op2(OP_MUL, Dst(t, MASK_X), Swz(Src(REG_INPUT | 1), SWZ_Z), Src(Literal(768.0f)));
        Op1(OP_MOV, Dst(REG_ADDR | 0, MASK_X), Swz(Src(t), SWZ_X));
        FreeTemp(t);
    }
    // A packed frame stores -1..1 as 0..1, so 0.75 unpacks to 0.5. The slots then name the
    // temporaries instead of the inputs; these are not freed, as any later step may read them.
    if (packed) {
        u32 *slots[3] = {&m_temp.normal, &m_temp.tangent, &m_temp.binormal};
        for (u32 i = 0; i < 3; ++i) {
            const u32 t = AllocTemp();
            Op3(OP_MAD, Dst(t, MASK_XYZ), Src(REG_INPUT | (2 + i)), Src(Literal(2.0f)), Src(Literal(-1.0f)));
            *slots[i] = t;
        }
    }
    // The clip-space position is kept in a temporary when a coordinate reads the projected depth.
    u32 position = REG_RASTOUT | 0;
    for (u32 i = 0; i < texGenCount; ++i) {
        if (texGen[i] != NONE && (texGen[i] & 0xF) == COORD_DEPTH) {
            position = m_temp.oPos = AllocTemp();
            break;
        }
    }
    if (m_skinned) {
        // Leaves the world position in its slot, so lighting and haze get it without further
        // instructions.
        const u32 world = PosWorld();
        Op2(OP_M4X4, Dst(position, MASK_ALL), Src(world), Src(Const(KIND_VIEW_PROJ, 4)));
    } else {
        Op2(OP_M4X4, Dst(position, MASK_ALL), Src(REG_INPUT | 0), Src(Const(KIND_WORLD_VIEW_PROJ, 4)));
    }
    if (m_temp.oPos != NONE) Op1(OP_MOV, Dst(REG_RASTOUT | 0, MASK_ALL), Src(m_temp.oPos));
    // Lighting comes before the coordinates so that its accumulators are freed for them, while the
    // vectors it derived remain cached.
    Lighting();
    // Texture and colour outputs are counted separately, so a colour word does not leave a gap
    // among the texture outputs.
    u32 n = 0, k = 0;
    for (u32 i = 0; i < texGenCount; ++i) TexCoord(i, texGen[i], &n, &k);
    Haze();
    m_tokens->Add(END_TOKEN);
    // Has to be last: the base register of the literals is known only once all named constants
    // have been requested.
    return FixLiterals();
}

} // namespace

// Clears both arrays and refills them, so earlier contents are lost. GroupCapacity matters only
// for skinned vertices, where it sets the bone range to three registers per group.
bool DxVsGenerate(TArray<u32> *tokens, TArray<u32> *constants, u32 key, u32 fvf, u32 texGenCount,
                  const u32 *texGen, u32 groupCapacity) {
    ASSERT(texGenCount <= DX_VS_MAX_TEXGEN);
    DxVsGenerator generator(tokens, constants, key, fvf, groupCapacity);
    return generator.Generate(texGenCount, texGen);
}
