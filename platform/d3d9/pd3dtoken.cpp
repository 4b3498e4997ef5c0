/*
 * Decodes Direct3D shader token streams of vs_1_1 and ps_1_1 to ps_1_4 into instruction records
 * and rejects streams that break the rules of their profile. The version token selects a profile
 * bit and its register limits; each instruction is then looked up in the opcode table, which tells
 * how many operand tokens follow. Operands are first split into fields and then checked against
 * the profile, and the main loop adds the rules on order and instruction count. The first failure
 * ends decoding, with a message if the caller gave a string for it.
 */
#include "platform/d3d9/pd3dtoken.h"

#include <cstring>

namespace {

// Profiles as bits.
constexpr u8 VS11 = 1, PS11 = 2, PS12 = 4, PS13 = 8, PS14 = 16;
constexpr u8 PS = PS11 | PS12 | PS13 | PS14, PS13DOWN = PS11 | PS12 | PS13, ALL = VS11 | PS;

// One row per opcode and shape. The dst and src counts set how many operand tokens the decoder
// takes after the opcode, so a wrong count would misread the rest of the stream.
struct OpInfo {
    u16 opcode;
    const char *name;
    u8 dst, src;
    u8 profiles;
    bool texture; // a texture-address instruction of the pixel profiles
    u8 slots;     // vertex instruction slots
};

// An opcode may have two rows if its name and operands differ between profiles: tex has no source
// before ps_1_4, while texld has one. Their profile bits must not overlap, because FindOp takes
// the first row that matches.
const OpInfo s_ops[] = {
    {PD3D_OP_NOP, "nop", 0, 0, ALL, false, 1},
    {PD3D_OP_MOV, "mov", 1, 1, ALL, false, 1},
    {PD3D_OP_ADD, "add", 1, 2, ALL, false, 1},
    {PD3D_OP_SUB, "sub", 1, 2, ALL, false, 1},
    {PD3D_OP_MAD, "mad", 1, 3, ALL, false, 1},
    {PD3D_OP_MUL, "mul", 1, 2, ALL, false, 1},
    {PD3D_OP_RCP, "rcp", 1, 1, VS11, false, 1},
    {PD3D_OP_RSQ, "rsq", 1, 1, VS11, false, 1},
    {PD3D_OP_DP3, "dp3", 1, 2, ALL, false, 1},
    {PD3D_OP_DP4, "dp4", 1, 2, VS11 | PS12 | PS13 | PS14, false, 1},
    {PD3D_OP_MIN, "min", 1, 2, VS11, false, 1},
    {PD3D_OP_MAX, "max", 1, 2, VS11, false, 1},
    {PD3D_OP_SLT, "slt", 1, 2, VS11, false, 1},
    {PD3D_OP_SGE, "sge", 1, 2, VS11, false, 1},
    {PD3D_OP_EXP, "exp", 1, 1, VS11, false, 10},
    {PD3D_OP_LOG, "log", 1, 1, VS11, false, 10},
    {PD3D_OP_LIT, "lit", 1, 1, VS11, false, 3},
    {PD3D_OP_DST, "dst", 1, 2, VS11, false, 1},
    {PD3D_OP_LRP, "lrp", 1, 3, PS, false, 1},
    {PD3D_OP_FRC, "frc", 1, 1, VS11, false, 3},
    {PD3D_OP_M4X4, "m4x4", 1, 2, VS11, false, 4},
    {PD3D_OP_M4X3, "m4x3", 1, 2, VS11, false, 3},
    {PD3D_OP_M3X4, "m3x4", 1, 2, VS11, false, 4},
    {PD3D_OP_M3X3, "m3x3", 1, 2, VS11, false, 3},
    {PD3D_OP_M3X2, "m3x2", 1, 2, VS11, false, 2},
    {PD3D_OP_TEXCOORD, "texcoord", 1, 0, PS13DOWN, true, 0},
    {PD3D_OP_TEXCOORD, "texcrd", 1, 1, PS14, true, 0},
    {PD3D_OP_TEXKILL, "texkill", 1, 0, PS, true, 0},
    {PD3D_OP_TEX, "tex", 1, 0, PS13DOWN, true, 0},
    {PD3D_OP_TEX, "texld", 1, 1, PS14, true, 0},
    {PD3D_OP_TEXBEM, "texbem", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_TEXBEML, "texbeml", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_TEXREG2AR, "texreg2ar", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_TEXREG2GB, "texreg2gb", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_TEXM3X2PAD, "texm3x2pad", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_TEXM3X2TEX, "texm3x2tex", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_TEXM3X3PAD, "texm3x3pad", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_TEXM3X3TEX, "texm3x3tex", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_TEXM3X3SPEC, "texm3x3spec", 1, 2, PS13DOWN, true, 0},
    {PD3D_OP_TEXM3X3VSPEC, "texm3x3vspec", 1, 1, PS13DOWN, true, 0},
    {PD3D_OP_EXPP, "expp", 1, 1, VS11, false, 1},
    {PD3D_OP_LOGP, "logp", 1, 1, VS11, false, 1},
    {PD3D_OP_CND, "cnd", 1, 3, PS, false, 1},
    {PD3D_OP_TEXREG2RGB, "texreg2rgb", 1, 1, PS12 | PS13, true, 0},
    {PD3D_OP_TEXDP3TEX, "texdp3tex", 1, 1, PS12 | PS13, true, 0},
    {PD3D_OP_TEXM3X2DEPTH, "texm3x2depth", 1, 1, PS13, true, 0},
    {PD3D_OP_TEXDP3, "texdp3", 1, 1, PS12 | PS13, true, 0},
    {PD3D_OP_TEXM3X3, "texm3x3", 1, 1, PS12 | PS13, true, 0},
    {PD3D_OP_TEXDEPTH, "texdepth", 1, 0, PS14, true, 0},
    {PD3D_OP_CMP, "cmp", 1, 3, PS12 | PS13 | PS14, false, 1},
    {PD3D_OP_BEM, "bem", 1, 2, PS14, false, 1},
    {PD3D_OP_PHASE, "phase", 0, 0, PS14, false, 0},
    {PD3D_OP_DEF, "def", 1, 0, ALL, false, 0},
    {PD3D_OP_DCL, "dcl", 1, 0, VS11, false, 0},
};

// The high half tells vertex (0xFFFE) from pixel (0xFFFF), the low half holds major and minor
// version. The result 0 matches no table row, so it also serves as the answer for unknown
// versions.
u8 ProfileOf(u32 version) {
    switch (version) {
    case 0xFFFE0101: return VS11;
    case 0xFFFF0101: return PS11;
    case 0xFFFF0102: return PS12;
    case 0xFFFF0103: return PS13;
    case 0xFFFF0104: return PS14;
    default: return 0;
    }
}

const OpInfo *FindOp(u16 opcode, u8 profile) {
    for (const OpInfo &op : s_ops)
        if (op.opcode == opcode && (op.profiles & profile)) return &op;
    return nullptr;
}

struct Limits {
    u16 temps, inputs, consts, textures;
};

// These are counts, so the highest index is one less: 6 temporaries in ps_1_4 are r0 to r5. Only
// the vertex constant count comes from the caller.
Limits LimitsOf(u8 profile, u32 vsConstants) {
    if (profile == VS11) return {12, 16, (u16)vsConstants, 0};
    if (profile == PS14) return {6, 2, 8, 6};
    return {2, 2, 8, 4};
}

struct Decoder {
    const u32 *tokens;
    size_t max;
    size_t at;
    u8 profile;
    Limits limits;
    std::string *error;

    // Returns false so that checks can be written as condition || Fail(why): a register in range
    // yields true, and otherwise the message is set and the whole expression is false.
    bool Fail(const char *why) {
        if (error) *error = why;
        return false;
    }
    // At the end of the stream the token is left unset, so callers must test the result before
    // using it.
    bool Next(u32 *token) {
        if (at >= max) return false;
        *token = tokens[at++];
        return true;
    }
};

// The type is split in the token: bits 28 to 30 give its low three bits, bits 11 and 12 the upper
// two. A token with only bit 11 set among these has type 8.
u8 RegType(u32 token) {
    return (u8)(((token >> 28) & 7) | ((token >> 8) & 0x18));
}

// Splits the token and refuses what no profile here accepts. Limits that depend on the profile are
// left to CheckDst, or to the def and dcl branches, which make their own checks.
bool DecodeDst(Decoder &d, u32 token, Pd3dOperand *out) {
    if (!(token & 0x80000000)) return d.Fail("a destination token without its marker bit");
    if (token & 0x0000E000) return d.Fail("a destination with reserved bits set");
    out->type = RegType(token);
    out->index = (u16)(token & 0x7FF);
    out->mask = (u8)((token >> 16) & 0xF);
    const u32 result = (token >> 20) & 0xF;
    if (result & ~1u) return d.Fail("a result modifier the profile lacks");
    out->saturate = result & 1;
    // The shift is a signed 4-bit number: 1 stays 1, 15 becomes -1 and 13 becomes -3.
    const i32 shift = (i32)((token >> 24) & 0xF);
    out->shift = (i8)(shift >= 8 ? shift - 16 : shift);
    // 0xE4 holds the component numbers 0, 1, 2, 3 in two bits each from the bottom, so the order
    // x, y, z, w is unchanged.
    out->swizzle = 0xE4;
    out->modifier = PD3D_SRC_NONE;
    out->relative = false;
    if (!out->mask) return d.Fail("an empty write mask");
    return true;
}

bool DecodeSrc(Decoder &d, u32 token, Pd3dOperand *out) {
    if (!(token & 0x80000000)) return d.Fail("a source token without its marker bit");
    if (token & 0x0000C000) return d.Fail("a source with reserved bits set");
    out->type = RegType(token);
    out->index = (u16)(token & 0x7FF);
    // The bit is accepted here for every profile; CheckSrc refuses it wherever relative addressing
    // does not exist.
    out->relative = token & 0x2000;
    out->swizzle = (u8)((token >> 16) & 0xFF);
    out->modifier = (u8)((token >> 24) & 0xF);
    out->mask = 0xF;
    out->saturate = false;
    out->shift = 0;
    return true;
}

bool CheckSrc(Decoder &d, const Pd3dInstruction &ins, const Pd3dOperand &s) {
    const Limits &l = d.limits;
    if (d.profile == VS11) {
        // This relies on the numeric order of the modifiers: everything above PD3D_SRC_NEG is
        // refused.
        if (s.modifier > PD3D_SRC_NEG) return d.Fail("a source modifier vertex programs lack");
        if (s.relative && s.type != PD3D_REG_CONST)
            return d.Fail("relative addressing of a register that has none");
        switch (s.type) {
        case PD3D_REG_TEMP: return s.index < l.temps || d.Fail("a temporary register out of range");
        case PD3D_REG_INPUT: return s.index < l.inputs || d.Fail("an input register out of range");
        case PD3D_REG_CONST:
            // With relative addressing the final index depends on the address register at run
            // time, so only a direct index can be checked here.
            return s.relative || s.index < l.consts || d.Fail("a constant register out of range");
        default: return d.Fail("a source register type vertex programs cannot read");
        }
    }
    if (s.relative) return d.Fail("relative addressing in a pixel program");
    if (s.modifier > PD3D_SRC_DW) return d.Fail("an unknown source modifier");
    if (s.modifier == PD3D_SRC_X2 || s.modifier == PD3D_SRC_X2NEG) {
        if (d.profile != PS14) return d.Fail("_x2 before ps_1_4");
    }
    // These two modifiers divide texture coordinates, so they pass only on the ps_1_4 instructions
    // that take coordinates from a source.
    if (s.modifier == PD3D_SRC_DZ || s.modifier == PD3D_SRC_DW) {
        if (d.profile != PS14 || (ins.opcode != PD3D_OP_TEX && ins.opcode != PD3D_OP_TEXCOORD))
            return d.Fail("_dz and _dw outside texld and texcrd");
    }
    switch (s.type) {
    case PD3D_REG_TEMP: return s.index < l.temps || d.Fail("a temporary register out of range");
    case PD3D_REG_INPUT: return s.index < l.inputs || d.Fail("a colour register out of range");
    case PD3D_REG_CONST: return s.index < l.consts || d.Fail("a constant register out of range");
    case PD3D_REG_TEXTURE: return s.index < l.textures || d.Fail("a texture register out of range");
    default: return d.Fail("a source register type pixel programs cannot read");
    }
}

bool CheckDst(Decoder &d, const Pd3dInstruction &ins, const OpInfo &op) {
    const Pd3dOperand &o = ins.dst;
    const Limits &l = d.limits;
    if (d.profile == VS11) {
        if (o.saturate || o.shift) return d.Fail("a result modifier vertex programs lack");
        switch (o.type) {
        case PD3D_REG_TEMP: return o.index < l.temps || d.Fail("a temporary register out of range");
        case PD3D_REG_ADDR:
            // A mask of 1 is the x component alone, the only one the address register has in this
            // profile.
            if (ins.opcode != PD3D_OP_MOV || o.index || o.mask != 1)
                return d.Fail("a0.x is only written by mov");
            return true;
        case PD3D_REG_RASTOUT: return o.index < 3 || d.Fail("a position output out of range");
        case PD3D_REG_ATTROUT: return o.index < 2 || d.Fail("a colour output out of range");
        case PD3D_REG_TEXCRDOUT: return o.index < 8 || d.Fail("a texture output out of range");
        default: return d.Fail("a destination register type vertex programs cannot write");
        }
    }
    // ps_1_4 accepts shifts from -3 to 3, earlier pixel profiles from -1 to 2, that is from
    // halving to multiplying by four.
    const i32 lowShift = d.profile == PS14 ? -3 : -1, highShift = d.profile == PS14 ? 3 : 2;
    if (o.shift < lowShift || o.shift > highShift) return d.Fail("a result shift the profile lacks");
    if (op.texture) {
        // texkill carries the register it tests in the destination slot. In ps_1_4 that may be a
        // texture register, although other texture instructions there write to temporaries.
        if (d.profile == PS14 && ins.opcode == PD3D_OP_TEXKILL && o.type == PD3D_REG_TEXTURE) {
            if (o.index >= l.textures) return d.Fail("a texture register out of range");
        } else if (d.profile == PS14) {
            if (o.type != PD3D_REG_TEMP || o.index >= l.temps)
                return d.Fail("a texture result outside r0..r5");
        } else if (o.type != PD3D_REG_TEXTURE || o.index >= l.textures) {
            return d.Fail("a texture result outside t0..t3");
        }
        if (o.saturate || o.shift) return d.Fail("a result modifier on a texture instruction");
        return true;
    }
    if (o.type == PD3D_REG_TEMP) return o.index < l.temps || d.Fail("a temporary register out of range");
    if (o.type == PD3D_REG_TEXTURE && d.profile != PS14)
        return o.index < l.textures || d.Fail("a texture register out of range");
    return d.Fail("a destination register type pixel programs cannot write");
}

} // namespace

bool Pd3dDecodableVersion(u32 version) {
    return ProfileOf(version) != 0;
}

// For an unknown version any profile's row will do, so a name can still be shown; an opcode with
// two rows then gets the name of the first, such as tex.
const char *Pd3dOpcodeName(u16 opcode, u32 version) {
    const u8 profile = ProfileOf(version);
    const OpInfo *op = FindOp(opcode, profile ? profile : ALL);
    return op ? op->name : nullptr;
}

// An unknown version finds no row here and gives false, leaving both counts untouched, since a
// guessed shape would make a caller skip the wrong number of tokens.
bool Pd3dOpcodeShape(u16 opcode, u32 version, u32 *dst, u32 *src) {
    const OpInfo *op = FindOp(opcode, ProfileOf(version));
    if (!op) return false;
    *dst = op->dst;
    *src = op->src;
    return true;
}

// On failure the program keeps the instructions decoded so far and its token count is not set, so
// its contents count only when the result is true.
bool Pd3dDecodeProgram(const u32 *tokens, size_t maxTokens, Pd3dProgram *program, std::string *error,
                       u32 vsConstants) {
    Decoder d = {tokens, maxTokens, 0, 0, {}, error};
    program->code.clear();
    u32 version;
    if (!tokens || !d.Next(&version)) return d.Fail("no version token");
    d.profile = ProfileOf(version);
    if (!d.profile) return d.Fail("a version the decoder does not read");
    d.limits = LimitsOf(d.profile, vsConstants);
    program->version = version;
    program->pixel = d.profile != VS11;

    // seenCode closes the section for def and dcl. seenArith closes the texture section of a phase
    // and also tells whether there is an instruction to pair with. lastCoissued prevents a third
    // instruction from joining a pair.
    bool seenCode = false, seenPhase = false, seenArith = false, lastCoissued = false;
    u32 vertexSlots = 0, texOps = 0, arithOps = 0;
    for (;;) {
        u32 token;
        if (!d.Next(&token)) return d.Fail("no end token inside the stream");
        if (token == 0x0000FFFF) break;
        if (token & 0x80000000) return d.Fail("a parameter token where an instruction was expected");
        const u16 opcode = (u16)(token & 0xFFFF);
        if (opcode == PD3D_OP_COMMENT) {
            const u32 length = (token >> 16) & 0x7FFF;
            // Compared with the tokens left, not added to the position, so the sum cannot wrap.
            // The position never passes max, so the subtraction cannot either.
            if (length > d.max - d.at) return d.Fail("a comment past the stream's end");
            d.at += length;
            continue;
        }
        const bool coissue = token & 0x40000000;
        if (token & 0x3FFF0000) return d.Fail("an instruction with reserved bits set");
        const OpInfo *op = FindOp(opcode, d.profile);
        if (!op) return d.Fail("an opcode the profile lacks");
        Pd3dInstruction ins = {};
        ins.opcode = opcode;
        ins.coissue = coissue;
        ins.hasDst = op->dst != 0;
        ins.srcCount = op->src;

        if (opcode == PD3D_OP_DEF) {
            u32 t;
            if (!d.Next(&t) || !DecodeDst(d, t, &ins.dst)) return d.Fail("a def without its register");
            if (ins.dst.type != PD3D_REG_CONST || ins.dst.index >= d.limits.consts || ins.dst.mask != 0xF)
                return d.Fail("a def of something else than a whole constant");
            for (f32 &value : ins.literal) {
                if (!d.Next(&t)) return d.Fail("a def past the stream's end");
                // The token holds the bits of a float, so they are copied and not converted as a
                // number.
                memcpy(&value, &t, 4);
            }
            // def and dcl do not set seenCode themselves, so they may follow each other in any
            // order before the first instruction.
            if (seenCode) return d.Fail("a def after the first instruction");
            program->code.push_back(ins);
            continue;
        }
        if (opcode == PD3D_OP_DCL) {
            u32 usage, reg;
            if (!d.Next(&usage) || !d.Next(&reg)) return d.Fail("a dcl past the stream's end");
            // Allowed are the marker bit, the usage in the low five bits up to 13, and the usage
            // index in bits 16 to 19; any other bit is an error.
            if (!(usage & 0x80000000) || (usage & 0x7FF0FFE0) || (usage & 0x1F) > 13)
                return d.Fail("a dcl with an unknown usage");
            ins.usage = (u8)(usage & 0x1F);
            ins.usageIndex = (u8)((usage >> 16) & 0xF);
            if (!DecodeDst(d, reg, &ins.dst)) return false;
            if (ins.dst.type != PD3D_REG_INPUT || ins.dst.index >= d.limits.inputs || ins.dst.saturate ||
                ins.dst.shift)
                return d.Fail("a dcl of something else than an input register");
            if (seenCode) return d.Fail("a dcl after the first instruction");
            program->code.push_back(ins);
            continue;
        }
        if (opcode == PD3D_OP_PHASE) {
            if (seenPhase) return d.Fail("a second phase");
            seenPhase = true;
            seenCode = true;
            // Each phase has its own texture section and budget, so a ps_1_4 program can hold 6
            // texture and 8 arithmetic instructions on each side of the marker. Clearing seenArith
            // also stops the first instruction of the new phase from pairing with one before the
            // marker.
            seenArith = false;
            texOps = arithOps = 0;
            program->code.push_back(ins);
            continue;
        }
        if (ins.hasDst) {
            u32 t;
            if (!d.Next(&t) || !DecodeDst(d, t, &ins.dst))
                return d.Fail("an instruction without its destination");
            if (!CheckDst(d, ins, *op)) return false;
        }
        for (u32 i = 0; i < ins.srcCount; ++i) {
            u32 t;
            if (!d.Next(&t) || !DecodeSrc(d, t, &ins.src[i]))
                return d.Fail("an instruction without its sources");
            if (!CheckSrc(d, ins, ins.src[i])) return false;
            // In ps_1_4 texture registers hold only coordinates, which must first be brought into
            // a temporary by texld or texcrd.
            if (d.profile == PS14 && !op->texture && ins.src[i].type == PD3D_REG_TEXTURE)
                return d.Fail("arithmetic on a texture register in ps_1_4");
        }
        // Rules of order and of the instruction budget.
        seenCode = true;
        if (d.profile == VS11) {
            if (coissue) return d.Fail("co-issue in a vertex program");
            // Slots count what an instruction expands to, not the instruction itself: twelve exp
            // at 10 slots and eight mov make exactly 128, and one more mov fails.
            vertexSlots += op->slots;
            if (vertexSlots > 128) return d.Fail("more than 128 instruction slots");
        } else if (op->texture) {
            if (coissue) return d.Fail("a co-issued texture instruction");
            if (seenArith) return d.Fail("a texture instruction after arithmetic");
            if (++texOps > (d.profile == PS14 ? 6u : 4u)) return d.Fail("too many texture instructions");
            // A temporary holds coordinates only after the first phase has computed them, so a
            // dependent read has to wait for the second.
            if (d.profile == PS14 && opcode == PD3D_OP_TEX && ins.src[0].type == PD3D_REG_TEMP && !seenPhase)
                return d.Fail("texld from a temporary register before the phase");
            if (d.profile == PS14 && ins.srcCount && ins.src[0].type != PD3D_REG_TEXTURE &&
                !(seenPhase && opcode == PD3D_OP_TEX && ins.src[0].type == PD3D_REG_TEMP))
                return d.Fail("texture coordinates from a register that holds none");
            if (d.profile != PS14 && ins.srcCount && ins.src[0].type != PD3D_REG_TEXTURE)
                return d.Fail("a texture instruction reading something else than a texture register");
            // Stages run in order, so a stage can read only earlier ones: texbem t1, t0 passes,
            // texbem t1, t1 does not. Only the first source is compared; the second one of
            // texm3x3spec is left to CheckSrc.
            if (d.profile != PS14 && ins.srcCount && ins.src[0].index >= ins.dst.index)
                return d.Fail("a texture instruction reading a later texture register");
        } else if (opcode != PD3D_OP_NOP) {
            if (coissue) {
                // A co-issued instruction runs together with the one before it, so it needs an
                // arithmetic partner in the same phase that is not itself the second half of a
                // pair. It is not counted, so eight pairs, 16 instructions in all, stay within the
                // limit of 8.
                if (!seenArith || lastCoissued) return d.Fail("co-issue without an instruction to pair with");
            } else if (++arithOps > 8) {
                return d.Fail("too many arithmetic instructions");
            }
            seenArith = true;
        }
        lastCoissued = coissue;
        program->code.push_back(ins);
    }
    // Counts every token consumed, including the version, comments and the end token: a program of
    // one nop gives 3.
    program->tokens = (u32)d.at;
    return true;
}
