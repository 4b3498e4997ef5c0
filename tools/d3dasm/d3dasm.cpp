/*
 * Converts Direct3D 9 shader programs between text and tokens, for vertex version 1.1 and pixel
 * versions 1.1 to 1.4 on the way in. Assembling cuts the text into statements and passes them in
 * order to one Assembler, which appends to the caller's token list. The first statement must name
 * the version, because register names and opcodes are read according to it. The finished list is
 * then run through the decoder as a check. Disassembling starts from that same decoder and prints
 * its instructions, using the same usage and shift tables as the assembler.
 */
#include "tools/d3dasm/d3dasm.h"

#include "platform/d3d9/pd3dtoken.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The position in this table is the usage code stored in a dcl token, so the order is fixed. The
// search in Statement stops at 14, the table's length.
const char *const s_usages[] = {"position", "blendweight", "blendindices", "normal",     "psize",
                                "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                "color",    "fog",         "depth",        "sample"};

// A source suffix with its code for the plain operand and for the one with a leading minus; 0xFF
// marks a suffix that has no negated form.
struct Modifier {
    const char *suffix;
    u8 plain, negated;
};
// _db and _da are other spellings of _dz and _dw with the same codes, so disassembly writes them
// back as _dz and _dw.
const Modifier s_srcSuffixes[] = {{"_bias", PD3D_SRC_BIAS, PD3D_SRC_BIASNEG},
                                  {"_bx2", PD3D_SRC_SIGN, PD3D_SRC_SIGNNEG},
                                  {"_x2", PD3D_SRC_X2, PD3D_SRC_X2NEG},
                                  {"_dz", PD3D_SRC_DZ, 0xFF},
                                  {"_db", PD3D_SRC_DZ, 0xFF},
                                  {"_dw", PD3D_SRC_DW, 0xFF},
                                  {"_da", PD3D_SRC_DW, 0xFF}};

// The shift is a signed power of two: _x4 is 2 and _d8 is -3. Zero means no suffix and has no
// entry.
struct Shift {
    const char *suffix;
    i8 shift;
};
const Shift s_shifts[] = {{"_x2", 1}, {"_x4", 2}, {"_x8", 3}, {"_d2", -1}, {"_d4", -2}, {"_d8", -3}};

// The token splits the register type: its low three bits go to bits 28 to 30 and the next two to
// bits 11 and 12. Type 3 gives 0x30000000, type 8 gives 0x800.
u32 TypeBits(u8 type) {
    return ((u32)(type & 7) << 28) | ((u32)(type & 0x18) << 8);
}

// The casts are needed because isspace is undefined for negative char values. Text of nothing but
// blanks gives an empty string.
std::string Trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a])) ++a;
    while (b > a && isspace((unsigned char)s[b - 1])) --b;
    return s.substr(a, b - a);
}

bool StartsWith(const std::string &s, const char *prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

// The length is tested first because the subtraction would wrap around for a string shorter than
// the suffix.
bool EndsWith(const std::string &s, const char *suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Takes one to four digits and nothing else, so the value stays at or below 9999 and atoi cannot
// overflow. On failure out is left untouched.
bool Number(const std::string &s, u32 *out) {
    if (s.empty() || s.size() > 4) return false;
    for (char c : s)
        if (!isdigit((unsigned char)c)) return false;
    *out = (u32)atoi(s.c_str());
    return true;
}

// A register name: type and index.
bool Register(const std::string &name, bool pixel, u8 *type, u32 *index) {
    // A numbered register reads its index from the digits after the prefix; the others must match
    // the whole name and take the fixed index.
    struct Named {
        const char *prefix;
        u8 type;
        bool numbered;
        u32 fixed;
    };
    static const Named names[] = {{"oPos", PD3D_REG_RASTOUT, false, 0}, {"oFog", PD3D_REG_RASTOUT, false, 1},
                                  {"oPts", PD3D_REG_RASTOUT, false, 2}, {"oD", PD3D_REG_ATTROUT, true, 0},
                                  {"oT", PD3D_REG_TEXCRDOUT, true, 0},  {"a0", PD3D_REG_ADDR, false, 0},
                                  {"r", PD3D_REG_TEMP, true, 0},        {"v", PD3D_REG_INPUT, true, 0},
                                  {"c", PD3D_REG_CONST, true, 0},       {"t", PD3D_REG_TEXTURE, true, 0}};
    for (const Named &n : names) {
        if (!StartsWith(name, n.prefix)) continue;
        // Address and texture registers share one type code in Direct3D 9, so the shader kind
        // decides which name is valid: t0 in pixel shaders, a0 in vertex shaders.
        if ((n.type == PD3D_REG_TEXTURE && !strcmp(n.prefix, "t") && !pixel) ||
            (!strcmp(n.prefix, "a0") && pixel))
            continue;
        if (!n.numbered) {
            if (name != n.prefix) continue;
            *type = n.type;
            *index = n.fixed;
            return true;
        }
        if (Number(name.substr(strlen(n.prefix)), index)) {
            *type = n.type;
            return true;
        }
    }
    return false;
}

// x, y, z, w or r, g, b, a; a short swizzle repeats its last letter.
bool Components(const std::string &s, u8 out[4], u32 *count) {
    static const char *const sets[] = {"xyzw", "rgba"};
    if (s.empty() || s.size() > 4) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char *at = strchr(sets[0], s[i]);
        // A colour letter is mapped to the same place in "xyzw", so b becomes z and gives 2. The
        // test of *at is there because strchr also finds the terminating zero when asked for a
        // zero character.
        if (!at || !*at) at = strchr(sets[1], s[i]) ? sets[0] + (strchr(sets[1], s[i]) - sets[1]) : nullptr;
        if (!at || !*at) return false;
        out[i] = (u8)(at - sets[0]);
    }
    *count = (u32)s.size();
    return true;
}

// Holds what carries over between statements. The token list belongs to the caller and must be set
// before the first statement; pixel is set by the version statement, and error has meaning after a
// method returned false.
struct Assembler {
    bool pixel = false;
    std::vector<u32> *tokens;
    std::string error;

    bool Fail(const std::string &why) {
        error = why;
        return false;
    }

    // Appends the token of a destination operand. Without a dot the mask stays 0xF, which writes
    // all four components.
    bool Dst(std::string s, u8 saturate, i8 shift) {
        u32 mask = 0xF;
        const size_t dot = s.find('.');
        if (dot != std::string::npos) {
            u8 comps[4];
            u32 count;
            if (!Components(s.substr(dot + 1), comps, &count)) return Fail("bad write mask in \"" + s + "\"");
            mask = 0;
            for (u32 i = 0; i < count; ++i) {
                // Letters must strictly rise, which also refuses repeats: "xz" gives mask 5, while
                // "zx" and "xx" fail.
                if (i && comps[i] <= comps[i - 1]) return Fail("write mask out of order in \"" + s + "\"");
                mask |= 1u << comps[i];
            }
            s = s.substr(0, dot);
        }
        u8 type;
        u32 index;
        if (!Register(s, pixel, &type, &index)) return Fail("unknown register \"" + s + "\"");
        // The index sits in the low bits, the mask in bits 16 to 19, saturate in bit 20 and the
        // shift in bits 24 to 27 as four-bit two's complement, so _d2 (-1) is stored as 0xF.
        tokens->push_back(0x80000000 | TypeBits(type) | index | mask << 16 | (u32)saturate << 20 |
                          ((u32)shift & 0xF) << 24);
        return true;
    }

    // Peels the operand from the outside in: sign or "1-", swizzle, suffix, then the bracket. The
    // order matters, since a suffix is recognised only once the swizzle behind it is gone, as in
    // "-r0_bx2.x".
    bool Src(std::string s) {
        bool negate = false, complement = false;
        if (StartsWith(s, "-")) {
            negate = true;
            s = Trim(s.substr(1));
        } else if (StartsWith(s, "1-")) {
            complement = true;
            s = Trim(s.substr(2));
        }
        // The swizzle that changes nothing: two bits per component, lowest first, so 0, 1, 2, 3
        // pack to 0xE4.
        u32 swizzle = 0xE4;
        const size_t dot = s.rfind('.');
        // A dot with a closing bracket after it belongs to a0.x inside the address and is not a
        // swizzle; in "c[a0.x].y" the last dot is.
        if (dot != std::string::npos && s.find(']', dot) == std::string::npos) {
            u8 comps[4];
            u32 count;
            if (!Components(s.substr(dot + 1), comps, &count)) return Fail("bad swizzle in \"" + s + "\"");
            swizzle = 0;
            // Missing letters repeat the last one: "xy" becomes x, y, y, y, which packs to 0x54.
            for (u32 i = 0; i < 4; ++i) swizzle |= (u32)comps[i < count ? i : count - 1] << (2 * i);
            s = s.substr(0, dot);
        }
        u8 modifier = negate ? PD3D_SRC_NEG : complement ? PD3D_SRC_COMP : PD3D_SRC_NONE;
        for (const Modifier &m : s_srcSuffixes) {
            if (!EndsWith(s, m.suffix)) continue;
            // "1-" goes with no suffix, and a minus goes only with suffixes that have a negated
            // code: -r0_bx2 is accepted, -r0_dz and 1-r0_bias are refused.
            if (complement || (negate && m.negated == 0xFF)) return Fail("modifiers that do not combine");
            modifier = negate ? m.negated : m.plain;
            s = s.substr(0, s.size() - strlen(m.suffix));
            break;
        }
        bool relative = false;
        u32 offset = 0;
        const size_t open = s.find('[');
        if (open != std::string::npos) {
            // c[a0.x] or c[a0.x + n]
            if (s.back() != ']' || s.substr(0, open) != "c")
                return Fail("bad relative address \"" + s + "\"");
            std::string inside = s.substr(open + 1, s.size() - open - 2);
            inside.erase(std::remove_if(inside.begin(), inside.end(), ::isspace), inside.end());
            if (!StartsWith(inside, "a0.x")) return Fail("relative addresses use a0.x");
            inside = inside.substr(4);
            // The offset is optional and stays 0 when absent. "c[a0.x + 12]" becomes register c12,
            // which is then looked up like a plain constant, with bit 13 of the token marking it
            // as relative.
            if (!inside.empty() && (inside[0] != '+' || !Number(inside.substr(1), &offset)))
                return Fail("bad relative offset in \"" + s + "\"");
            relative = true;
            s = "c" + std::to_string(offset);
        }
        u8 type;
        u32 index;
        if (!Register(s, pixel, &type, &index)) return Fail("unknown register \"" + s + "\"");
        tokens->push_back(0x80000000 | TypeBits(type) | index | swizzle << 16 | (u32)modifier << 24 |
                          (relative ? 0x2000u : 0u));
        return true;
    }

    // Turns one statement into tokens: a version, a declaration, a constant definition or an
    // instruction. Blank text succeeds and adds nothing. After a failure the tokens already
    // appended stay in the list.
    bool Statement(const std::string &statement, bool first) {
        std::string s = Trim(statement);
        if (s.empty()) return true;
        size_t space = s.find_first_of(" \t");
        std::string name = s.substr(0, space);
        std::vector<std::string> operands;
        if (space != std::string::npos) {
            std::string rest = s.substr(space + 1);
            size_t start = 0;
            for (;;) {
                const size_t comma = rest.find(',', start);
                // At the last operand comma is npos, so the length is huge and substr stops at the
                // end of the text. A trailing comma yields an empty operand, which counts as one.
                operands.push_back(Trim(rest.substr(start, comma - start)));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        if (first) {
            static const struct {
                const char *name;
                u32 version;
            } versions[] = {{"vs_1_1", 0xFFFE0101},
                            {"ps_1_1", 0xFFFF0101},
                            {"ps_1_2", 0xFFFF0102},
                            {"ps_1_3", 0xFFFF0103},
                            {"ps_1_4", 0xFFFF0104}};
            for (const auto &v : versions) {
                if (name == v.name && operands.empty()) {
                    tokens->push_back(v.version);
                    // The upper half of the version token tells the kinds apart: 0xFFFF for pixel,
                    // 0xFFFE for vertex.
                    pixel = v.version >> 16 == 0xFFFF;
                    return true;
                }
            }
            return Fail("the first statement names no version");
        }
        // Token 0 exists here, because the first statement either pushed the version or failed.
        const u32 version = (*tokens)[0];
        u32 coissue = 0;
        // The plus must touch the name: in "+ add" the name is just "+", which leaves an empty
        // name that matches no instruction.
        if (StartsWith(name, "+")) {
            coissue = 0x40000000;
            name = name.substr(1);
        }
        if (StartsWith(name, "dcl_")) {
            std::string usage = name.substr(4);
            u32 index = 0;
            // Splits trailing digits off the usage: "texcoord3" gives texcoord and 3, and a usage
            // without digits gets index 0.
            size_t digits = usage.size();
            while (digits && isdigit((unsigned char)usage[digits - 1])) --digits;
            if (digits < usage.size() && !Number(usage.substr(digits), &index))
                return Fail("bad usage index");
            usage = usage.substr(0, digits);
            u32 code = 0;
            while (code < 14 && usage != s_usages[code]) ++code;
            if (code == 14 || index > 15 || operands.size() != 1)
                return Fail("unknown declaration \"" + name + "\"");
            tokens->push_back(PD3D_OP_DCL);
            // The usage code fills the low bits and its index starts at bit 16, in a four-bit
            // field, hence the limit of 15 above.
            tokens->push_back(0x80000000 | code | index << 16);
            return Dst(operands[0], 0, 0);
        }
        if (name == "def") {
            if (operands.size() != 5) return Fail("def takes a register and four numbers");
            tokens->push_back(PD3D_OP_DEF);
            if (!Dst(operands[0], 0, 0)) return false;
            for (u32 i = 1; i < 5; ++i) {
                char *end = nullptr;
                const f32 value = strtof(operands[i].c_str(), &end);
                // Leftover characters after the number are refused. Empty text needs its own test,
                // since strtof stops at once on the terminating zero and *end alone would look
                // fine.
                if (!end || *end || operands[i].empty()) return Fail("bad number \"" + operands[i] + "\"");
                u32 bits;
                // The token holds the float's own bit pattern, not a converted integer.
                memcpy(&bits, &value, 4);
                tokens->push_back(bits);
            }
            return true;
        }
        u8 saturate = 0;
        i8 shift = 0;
        // Strips suffixes until a pass finds none, so _sat and a shift may stand in either order:
        // add_sat_x2 and add_x2_sat give the same token.
        for (bool again = true; again;) {
            again = false;
            if (EndsWith(name, "_sat")) {
                saturate = 1;
                name = name.substr(0, name.size() - 4);
                again = true;
            }
            for (const Shift &sh : s_shifts) {
                if (EndsWith(name, sh.suffix)) {
                    shift = sh.shift;
                    name = name.substr(0, name.size() - strlen(sh.suffix));
                    again = true;
                }
            }
        }
        u16 opcode = 0;
        bool found = false;
        // Instruction opcodes lie below 128, and phase.
        for (u32 candidate = 0; candidate <= 128 && !found; ++candidate) {
            const u16 code = candidate == 128 ? (u16)PD3D_OP_PHASE : (u16)candidate;
            // The name is looked up for the program's version, so an instruction that version
            // lacks is not found. dcl and def are shut out below because their tokens are laid out
            // differently and were handled above.
            const char *known = Pd3dOpcodeName(code, version);
            u32 d, sc;
            if (known && name == known && code != PD3D_OP_DCL && code != PD3D_OP_DEF &&
                Pd3dOpcodeShape(code, version, &d, &sc)) {
                opcode = code;
                found = true;
            }
        }
        if (!found) return Fail("unknown instruction \"" + name + "\"");
        u32 dstCount, srcCount;
        Pd3dOpcodeShape(opcode, version, &dstCount, &srcCount);
        // The counts come from the decoder's own table; a destination, if there is one, is the
        // first operand and the sources follow.
        if (operands.size() != dstCount + srcCount) return Fail("wrong operand count for \"" + name + "\"");
        tokens->push_back(opcode | coissue);
        if (dstCount && !Dst(operands[0], saturate, shift)) return false;
        for (u32 i = 0; i < srcCount; ++i)
            if (!Src(operands[dstCount + i])) return false;
        return true;
    }
};

// Nine significant digits are enough to read a 32-bit float back to exactly the same value.
std::string Float(f32 value) {
    char text[32];
    snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

// The shared address and texture code is told apart by pixel, the reverse of the choice made in
// Register.
std::string RegisterName(const Pd3dOperand &o, bool pixel) {
    switch (o.type) {
    case PD3D_REG_TEMP: return "r" + std::to_string(o.index);
    case PD3D_REG_INPUT: return "v" + std::to_string(o.index);
    case PD3D_REG_CONST: return "c" + std::to_string(o.index);
    case PD3D_REG_ADDR: return pixel ? "t" + std::to_string(o.index) : "a0";
    case PD3D_REG_RASTOUT: return o.index == 0 ? "oPos" : o.index == 1 ? "oFog" : "oPts";
    case PD3D_REG_ATTROUT: return "oD" + std::to_string(o.index);
    case PD3D_REG_TEXCRDOUT: return "oT" + std::to_string(o.index);
    default: return "?";
    }
}

std::string DstText(const Pd3dOperand &o, bool pixel) {
    std::string text = RegisterName(o, pixel);
    if (o.mask != 0xF) {
        text += '.';
        for (u32 c = 0; c < 4; ++c)
            if (o.mask & (1u << c)) text += "xyzw"[c];
    }
    return text;
}

// Writes the operand in the order Src peels it: prefix, register, suffix, swizzle. An offset of 0
// is left out, giving "c[a0.x]".
std::string SrcText(const Pd3dOperand &o, bool pixel) {
    std::string reg = o.relative
                          ? "c[a0.x" + (o.index ? " + " + std::to_string(o.index) : std::string()) + "]"
                          : RegisterName(o, pixel);
    std::string prefix, suffix;
    switch (o.modifier) {
    case PD3D_SRC_NEG: prefix = "-"; break;
    case PD3D_SRC_BIAS: suffix = "_bias"; break;
    case PD3D_SRC_BIASNEG: prefix = "-", suffix = "_bias"; break;
    case PD3D_SRC_SIGN: suffix = "_bx2"; break;
    case PD3D_SRC_SIGNNEG: prefix = "-", suffix = "_bx2"; break;
    case PD3D_SRC_COMP: prefix = "1-"; break;
    case PD3D_SRC_X2: suffix = "_x2"; break;
    case PD3D_SRC_X2NEG: prefix = "-", suffix = "_x2"; break;
    case PD3D_SRC_DZ: suffix = "_dz"; break;
    case PD3D_SRC_DW: suffix = "_dw"; break;
    default: break;
    }
    std::string text = prefix + reg + suffix;
    if (o.swizzle != 0xE4) {
        // The shortest form: a short swizzle repeats its last letter.
        u32 length = 4;
        // 0x54 holds x, y, y, y: the last two comparisons match twice, length drops from 4 to 2
        // and ".xy" is written. Four equal letters shrink to one.
        while (length > 1 &&
               ((o.swizzle >> (2 * (length - 1))) & 3) == ((o.swizzle >> (2 * (length - 2))) & 3))
            --length;
        text += '.';
        for (u32 c = 0; c < length; ++c) text += "xyzw"[(o.swizzle >> (2 * c)) & 3];
    }
    return text;
}

} // namespace

// Clears the list first and fills it as it goes, so after a false answer its contents are not a
// usable program. error may be null.
bool D3dAssemble(const std::string &text, std::vector<u32> *tokens, std::string *error) {
    Assembler a;
    a.tokens = tokens;
    tokens->clear();
    u32 line = 1;
    bool first = true;
    size_t at = 0;
    // The bound includes the end of the text, where an empty statement is read and skipped; at
    // then moves past the size and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find_first_of("\n;", at);
        if (end == std::string::npos) end = text.size();
        std::string statement = text.substr(at, end - at);
        const size_t comment = statement.find("//");
        if (comment != std::string::npos) statement = statement.substr(0, comment);
        // The listing's minus sign (U+2212) reads as '-'.
        for (size_t p; (p = statement.find("\xE2\x88\x92")) != std::string::npos;)
            statement.replace(p, 3, "-");
        if (!Trim(statement).empty()) {
            if (!a.Statement(statement, first)) {
                if (error) *error = "line " + std::to_string(line) + ": " + a.error;
                return false;
            }
            // Blank and comment lines leave first set, so they may come before the version.
            first = false;
        }
        // Only a newline counts, so statements parted by semicolons report the same line number.
        if (end < text.size() && text[end] == '\n') ++line;
        at = end + 1;
    }
    if (first) {
        if (error) *error = "no version";
        return false;
    }
    tokens->push_back(0x0000FFFF);
    Pd3dProgram program;
    std::string why;
    // Decodes the result just to test it against rules that the statement-by-statement pass does
    // not look at; the decoded program itself is dropped.
    if (!Pd3dDecodeProgram(tokens->data(), tokens->size(), &program, &why, 8192)) {
        if (error) *error = "the program breaks a rule: " + why;
        return false;
    }
    return true;
}

// text is cleared only after decoding succeeds, so a failure leaves the caller's string as it was.
bool D3dDisassemble(const u32 *tokens, size_t count, std::string *text, std::string *error) {
    Pd3dProgram program;
    std::string why;
    if (!Pd3dDecodeProgram(tokens, count, &program, &why, 8192)) {
        if (error) *error = why;
        return false;
    }
    const bool pixel = program.pixel;
    const u32 version = program.version;
    text->clear();
    *text += pixel ? "ps_1_" : "vs_1_";
    *text += std::to_string(version & 0xFF) + "\n";
    for (const Pd3dInstruction &ins : program.code) {
        std::string line;
        if (ins.opcode == PD3D_OP_DCL) {
            // Usage 5, texcoord, is written with its index even when that is 0, as in
            // dcl_texcoord0; the others drop a zero, as in dcl_position. Statement reads both
            // forms.
            line = std::string("dcl_") + s_usages[ins.usage] +
                   (ins.usageIndex || ins.usage == 5 ? std::to_string(ins.usageIndex) : std::string()) + " " +
                   DstText(ins.dst, pixel);
        } else if (ins.opcode == PD3D_OP_DEF) {
            line = "def " + DstText(ins.dst, pixel);
            for (f32 value : ins.literal) line += ", " + Float(value);
        } else {
            line = (ins.coissue ? "+" : "") + std::string(Pd3dOpcodeName(ins.opcode, version));
            if (ins.hasDst) {
                if (ins.dst.saturate) line += "_sat";
                // A shift of 0 matches no entry, so nothing is added.
                for (const Shift &sh : s_shifts)
                    if (sh.shift == ins.dst.shift) line += sh.suffix;
            }
            // Collected apart from the name, so the first operand gets no comma and an instruction
            // without operands gets no trailing space.
            std::string operands;
            if (ins.hasDst) operands = DstText(ins.dst, pixel);
            for (u32 i = 0; i < ins.srcCount; ++i)
                operands += (operands.empty() ? "" : ", ") + SrcText(ins.src[i], pixel);
            if (!operands.empty()) line += " " + operands;
        }
        *text += line + "\n";
    }
    return true;
}
