// The token decoder of the stand-in's programs: vs_1_1 and ps_1_1 .. ps_1_4 token streams (the interface's
// public encoding) decoded into instructions and checked against the profile's rules. Shader creation, the
// interpreters and tools/d3dasm all read programs through it.
#pragma once

#include "base/core/types.h"

#include <string>
#include <vector>

// Opcodes (the public numbers).
enum : u16 {
    PD3D_OP_NOP = 0,
    PD3D_OP_MOV = 1,
    PD3D_OP_ADD = 2,
    PD3D_OP_SUB = 3,
    PD3D_OP_MAD = 4,
    PD3D_OP_MUL = 5,
    PD3D_OP_RCP = 6,
    PD3D_OP_RSQ = 7,
    PD3D_OP_DP3 = 8,
    PD3D_OP_DP4 = 9,
    PD3D_OP_MIN = 10,
    PD3D_OP_MAX = 11,
    PD3D_OP_SLT = 12,
    PD3D_OP_SGE = 13,
    PD3D_OP_EXP = 14,
    PD3D_OP_LOG = 15,
    PD3D_OP_LIT = 16,
    PD3D_OP_DST = 17,
    PD3D_OP_LRP = 18,
    PD3D_OP_FRC = 19,
    PD3D_OP_M4X4 = 20,
    PD3D_OP_M4X3 = 21,
    PD3D_OP_M3X4 = 22,
    PD3D_OP_M3X3 = 23,
    PD3D_OP_M3X2 = 24,
    PD3D_OP_DCL = 31,
    PD3D_OP_TEXCOORD = 64, // texcrd in ps_1_4
    PD3D_OP_TEXKILL = 65,
    PD3D_OP_TEX = 66, // texld in ps_1_4
    PD3D_OP_TEXBEM = 67,
    PD3D_OP_TEXBEML = 68,
    PD3D_OP_TEXREG2AR = 69,
    PD3D_OP_TEXREG2GB = 70,
    PD3D_OP_TEXM3X2PAD = 71,
    PD3D_OP_TEXM3X2TEX = 72,
    PD3D_OP_TEXM3X3PAD = 73,
    PD3D_OP_TEXM3X3TEX = 74,
    PD3D_OP_TEXM3X3SPEC = 76,
    PD3D_OP_TEXM3X3VSPEC = 77,
    PD3D_OP_EXPP = 78,
    PD3D_OP_LOGP = 79,
    PD3D_OP_CND = 80,
    PD3D_OP_DEF = 81,
    PD3D_OP_TEXREG2RGB = 82,
    PD3D_OP_TEXDP3TEX = 83,
    PD3D_OP_TEXM3X2DEPTH = 84,
    PD3D_OP_TEXDP3 = 85,
    PD3D_OP_TEXM3X3 = 86,
    PD3D_OP_TEXDEPTH = 87,
    PD3D_OP_CMP = 88,
    PD3D_OP_BEM = 89,
    PD3D_OP_PHASE = 0xFFFD,
    PD3D_OP_COMMENT = 0xFFFE,
    PD3D_OP_END = 0xFFFF,
};

// Register types.
enum : u8 {
    PD3D_REG_TEMP = 0,      // r
    PD3D_REG_INPUT = 1,     // v
    PD3D_REG_CONST = 2,     // c
    PD3D_REG_ADDR = 3,      // a0 in vertex programs, t in pixel programs
    PD3D_REG_RASTOUT = 4,   // oPos, oFog, oPts
    PD3D_REG_ATTROUT = 5,   // oD
    PD3D_REG_TEXCRDOUT = 6, // oT
};
constexpr u8 PD3D_REG_TEXTURE = PD3D_REG_ADDR;

// Source modifiers.
enum : u8 {
    PD3D_SRC_NONE,
    PD3D_SRC_NEG,
    PD3D_SRC_BIAS,
    PD3D_SRC_BIASNEG,
    PD3D_SRC_SIGN, // _bx2
    PD3D_SRC_SIGNNEG,
    PD3D_SRC_COMP,
    PD3D_SRC_X2,
    PD3D_SRC_X2NEG,
    PD3D_SRC_DZ,
    PD3D_SRC_DW,
};

struct Pd3dOperand {
    u8 type;
    u16 index;
    u8 mask;       // destinations: x, y, z, w in bits 0-3
    u8 swizzle;    // sources: two bits per component, x first
    u8 modifier;   // sources: PD3D_SRC_*
    bool relative; // sources: c[a0.x + index]
    bool saturate; // destinations
    i8 shift;      // destinations: result times 2^shift
};

struct Pd3dInstruction {
    u16 opcode;
    bool coissue;
    u8 srcCount;
    bool hasDst;
    Pd3dOperand dst;
    Pd3dOperand src[3];
    f32 literal[4]; // def
    u8 usage;       // dcl
    u8 usageIndex;
};

struct Pd3dProgram {
    u32 version = 0; // the version token
    bool pixel = false;
    std::vector<Pd3dInstruction> code; // without comments, defs and dcls are kept in place
    u32 tokens = 0;                    // tokens up to and including the end token
};

// Decodes and checks a token stream of at most maxTokens tokens. False, with the reason in *error when
// given, for any fault: an unknown or misplaced opcode, a register, index, mask or modifier the profile
// does not allow, too many instructions, or no end token inside maxTokens.
// Vertex programs may name constants below vsConstants.
bool Pd3dDecodeProgram(const u32 *tokens, size_t maxTokens, Pd3dProgram *program,
                       std::string *error = nullptr, u32 vsConstants = 256);
// Whether a version token is one the decoder reads.
bool Pd3dDecodableVersion(u32 version);
// The instruction's name in the listing syntax ("mov", "texld" for ps_1_4's tex); null for unknown opcodes.
const char *Pd3dOpcodeName(u16 opcode, u32 version);
// Source and destination counts of an opcode in a version; false for opcodes the version lacks.
bool Pd3dOpcodeShape(u16 opcode, u32 version, u32 *dst, u32 *src);
