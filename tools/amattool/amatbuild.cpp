/*
 * Turns a line-based text description of an AMAT material file into its bytes, and turns such
 * bytes back into readable text while checking their structure. Building collects statements into
 * plain records, lays each chunk out in its own Writer, and joins the chunks behind the signature
 * and version. Dumping walks the chunks in file order and reads them through bounds-checked
 * accessors, stopping at the first thing that does not fit. Both sides share one layout
 * convention: a reference is stored as the distance from its own field to its target, and offsets
 * are counted from the chunk's header. A layout change therefore has to be made in both halves.
 */
#include "tools/amattool/amatbuild.h"

#include "engine/gr/gramat.h"
#include "tools/d3dasm/d3dasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// ---- Writing ------------------------------------------------------------------------------------------

// A chunk's bytes with positions counted from its header, and rel fields patched once targets are known.
struct Writer {
    // Grows only at the end. Code keeps offsets into it, never pointers, because a push_back may
    // move the storage.
    std::vector<u8> b;
    u32 Pos() const { return (u32)b.size(); }
    // Writes little-endian whatever the host is, and returns the field's offset, so a caller can
    // put down a zero now and fill it in later with Set32 or SetRel.
    u32 Put32(u32 value) {
        const u32 at = Pos();
        for (u32 i = 0; i < 4; ++i) b.push_back((u8)(value >> (8 * i)));
        return at;
    }
    void Put16(u32 value) {
        b.push_back((u8)value);
        b.push_back((u8)(value >> 8));
    }
    // Overwrites four bytes that must exist already; it does not extend the buffer.
    void Set32(u32 at, u32 value) {
        for (u32 i = 0; i < 4; ++i) b[at + i] = (u8)(value >> (8 * i));
    }
    // The stored value is target minus field, both counted from the chunk header. A field at 12
    // that names data at 32 holds 20. Because it is a difference, the chunk can be placed anywhere
    // in the file without patching.
    void SetRel(u32 field, u32 target) { Set32(field, (u32)((i32)target - (i32)field)); }
    void Align() {
        while (b.size() % 4) b.push_back(0);
    }
    // Returns where the text starts, for a SetRel. The terminating zero is what the dumper's Str
    // relies on, and the padding keeps the next record on a word boundary.
    u32 PutString(const std::string &text) {
        const u32 at = Pos();
        for (char c : text) b.push_back((u8)c);
        b.push_back(0);
        Align();
        return at;
    }
    // An array of words; the rel field at `field` names it.
    void PutArray(u32 field, const std::vector<u32> &words) {
        // Padding comes before the position is taken, so the field names the first word and not
        // the filler.
        Align();
        SetRel(field, Pos());
        for (u32 w : words) Put32(w);
    }
};

// The key=value words of one statement. Has separates a field that is absent from one given with
// an empty value, which Get alone cannot do.
struct Fields {
    std::map<std::string, std::string> values;
    bool Has(const std::string &key) const { return values.count(key) != 0; }
    std::string Get(const std::string &key) const {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so "010" is 8. A negative
// number wraps to 32 bits: "-1" becomes 0xFFFFFFFF, which is also what the dumper prints as -1. On
// failure *value is left alone, so a caller's default survives.
bool ParseNumber(const std::string &text, u32 *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    const long long v = strtoll(text.c_str(), &end, 0);
    if (*end) return false;
    *value = (u32)v;
    return true;
}

// An empty text is a valid empty list, which lets a pass leave such fields out. An empty item
// between two commas is refused, because ParseNumber rejects it.
bool ParseList(const std::string &text, std::vector<u32> *values) {
    values->clear();
    if (text.empty()) return true;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        u32 v;
        if (!ParseNumber(item, &v)) return false;
        values->push_back(v);
    }
    return true;
}

// "state:value" pairs as a block: the mask(s) of the states, then the values in ascending state order.
bool ParseStates(const std::string &text, u32 maskWords, std::vector<u32> *block) {
    // The map sorts by state, since the block stores no state numbers beside the values: a reader
    // pairs them by counting mask bits upwards. A state given twice keeps its last value.
    std::map<u32, u32> states;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        const size_t colon = item.find(':');
        u32 state, value;
        if (colon == std::string::npos || !ParseNumber(item.substr(0, colon), &state) ||
            !ParseNumber(item.substr(colon + 1), &value) || state >= 32 * maskWords)
            return false;
        states[state] = value;
    }
    // With one mask word, "5:2,1:3" gives 0x22, 3, 2: bits 1 and 5 are set, and the value of state
    // 1 comes first. With two mask words, state 33 is bit 1 of the second.
    block->assign(maskWords, 0);
    for (auto &s : states) (*block)[s.first / 32] |= 1u << (s.first % 32);
    for (auto &s : states) block->push_back(s.second);
    return true;
}

Fields ParseFields(std::istringstream &line) {
    Fields fields;
    std::string word;
    while (line >> word) {
        // Only the first '=' splits, so a value may contain more of them. A word without one is
        // kept as a key with an empty value, which is how "version" finds its bare number. Spaces
        // end a field, so lists are written without them.
        const size_t eq = word.find('=');
        if (eq == std::string::npos)
            fields.values[word] = "";
        else
            fields.values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

// An empty block means that no states were given. It differs from a block holding just a zero
// mask, which has a length of one word.
struct Sampler {
    u32 layer;
    std::vector<u32> block;
};
// The listing stays text until the dx9s block closes. In a constant's word the low half is the
// first register and the high half the number of registers: register 4 with count 2 is 0x00020004.
struct Shader {
    std::string listing;
    std::vector<std::pair<std::string, u32>> constants; // name, register word
};
// The defaults are what a bare "pass" gets: pixel shader 0 and 0xFFFFFFFF for the vertex shader,
// which the dump shows as -1. renderStates holds a block from ParseStates with two mask words.
struct Pass {
    u32 ps = 0, vs = 0xFFFFFFFF, vsFlags = 0, flags = 0;
    std::vector<u32> samplers, coords, transforms, renderStates;
};
struct Technique {
    std::string name;
    u32 ps = 0, vs = 0;
    std::vector<Pass> passes;
};

// Lays out the whole DX9S chunk. The writer must be empty on entry, because the byte count is
// patched at offset 4 and positions are taken from the chunk's start. shaders holds the assembled
// tokens and shaderText the constants of the same shaders, so the two must have equal length and
// order.
void BuildDx9s(const std::vector<Sampler> &samplers, const std::vector<std::vector<u32>> &shaders,
               const std::vector<Shader> &shaderText, const std::vector<Technique> &techniques, Writer *w) {
    w->Put32(AMAT_DATA_CHUNK_DX9S);
    w->Put32(0); // byte count, set at the end
    w->Put32((u32)samplers.size());
    const u32 samplerTable = w->Put32(0);
    w->Put32((u32)shaders.size());
    const u32 shaderTable = w->Put32(0);
    w->Put32((u32)techniques.size());
    const u32 techniqueTable = w->Put32(0);
    // Reserves a table of zero words, points the field at it, and returns the offset of each slot.
    // The slots are filled as the records are written, since a record's place is unknown until
    // everything before it has been laid out.
    auto table = [&](u32 field, size_t count) {
        w->Align();
        w->SetRel(field, w->Pos());
        std::vector<u32> slots;
        for (size_t i = 0; i < count; ++i) slots.push_back(w->Put32(0));
        return slots;
    };
    std::vector<u32> samplerSlots = table(samplerTable, samplers.size());
    std::vector<u32> shaderSlots = table(shaderTable, shaders.size());
    std::vector<u32> techniqueSlots = table(techniqueTable, techniques.size());
    for (size_t i = 0; i < samplers.size(); ++i) {
        // No padding is needed before a record: what precedes it was written in whole words or
        // padded by PutArray or PutString.
        w->SetRel(samplerSlots[i], w->Pos());
        w->Put32(samplers[i].layer);
        w->Put32((u32)samplers[i].block.size());
        const u32 field = w->Put32(0);
        w->PutArray(field, samplers[i].block);
    }
    for (size_t i = 0; i < shaders.size(); ++i) {
        // The start is kept because the record's size can only be set after its tokens, registers
        // and names have been written.
        const u32 start = w->Pos();
        w->SetRel(shaderSlots[i], start);
        w->Put32(0);
        const u32 sizeField = w->Put32(0);
        w->Put32((u32)shaders[i].size());
        const u32 tokens = w->Put32(0);
        const auto &constants = shaderText[i].constants;
        w->Put32((u32)constants.size());
        const u32 regs = w->Put32(0);
        const u32 names = w->Put32(0);
        w->PutArray(tokens, shaders[i]);
        if (!constants.empty()) {
            std::vector<u32> words;
            for (auto &c : constants) words.push_back(c.second);
            w->PutArray(regs, words);
            w->Align();
            // Names need two steps: a table of references first, then the strings, with each slot
            // pointed at its string as that is written.
            w->SetRel(names, w->Pos());
            std::vector<u32> nameSlots;
            for (size_t k = 0; k < constants.size(); ++k) nameSlots.push_back(w->Put32(0));
            for (size_t k = 0; k < constants.size(); ++k)
                w->SetRel(nameSlots[k], w->PutString(constants[k].first));
        }
        w->Align();
        // The size leaves out the record's first two words, as a chunk's byte count leaves out its
        // header; the dumper adds the 8 back when it checks the record.
        w->Set32(sizeField, w->Pos() - start - 8);
    }
    for (size_t t = 0; t < techniques.size(); ++t) {
        const Technique &tech = techniques[t];
        w->SetRel(techniqueSlots[t], w->Pos());
        w->Put32(AMAT_DATA_CHUNK_TECHNIQUE);
        w->Put32(0);
        const u32 nameField = w->Put32(0);
        w->Put32(0);
        w->Put32((u32)tech.passes.size());
        const u32 passTable = w->Put32(0);
        // The two versions share one word, ps in the low half and vs in the high half. Together
        // they keep the name that follows on a word boundary.
        w->Put16(tech.ps);
        w->Put16(tech.vs);
        w->SetRel(nameField, w->PutString(tech.name));
        std::vector<u32> passSlots = table(passTable, tech.passes.size());
        for (size_t p = 0; p < tech.passes.size(); ++p) {
            // The record is 13 words, 52 bytes, and the dumper reads it by word index, so the
            // order of these writes is the format.
            const Pass &pass = tech.passes[p];
            w->SetRel(passSlots[p], w->Pos());
            w->Put32(AMAT_DATA_CHUNK_PASS);
            w->Put32(0);
            w->Put32((u32)pass.renderStates.size());
            const u32 rs = w->Put32(0);
            w->Put32((u32)pass.samplers.size());
            const u32 samplerIndices = w->Put32(0);
            w->Put32(pass.ps);
            w->Put32(pass.vs);
            w->Put32((u32)pass.coords.size());
            const u32 coords = w->Put32(0);
            const u32 transforms = w->Put32(0);
            w->Put32(pass.vsFlags);
            w->Put32(pass.flags);
            // An empty list leaves its reference at zero and its count at zero. The dumper looks
            // at a reference only when the count is not zero.
            if (!pass.renderStates.empty()) w->PutArray(rs, pass.renderStates);
            if (!pass.samplers.empty()) w->PutArray(samplerIndices, pass.samplers);
            if (!pass.coords.empty()) {
                w->PutArray(coords, pass.coords);
                std::vector<u32> t = pass.transforms;
                // Both arrays are read with the one coords count, so transforms must match it in
                // length. With coords=0,1,2 and transforms=4 the second array becomes 4,
                // 0xFFFFFFFF, 0xFFFFFFFF; surplus transforms are dropped.
                t.resize(pass.coords.size(), 0xFFFFFFFF);
                w->PutArray(transforms, t);
            }
        }
    }
    // The byte count covers what follows the two header words.
    w->Set32(4, w->Pos() - 8);
}

} // namespace

// Reads line by line as a small state machine. A statement appends to the block in progress, and
// "end" turns that block into a finished chunk. *bytes is written only on success; on failure
// *error names the line reached.
bool AmatBuild(const std::string &text, std::vector<u8> *bytes, std::string *error) {
    std::istringstream input(text);
    std::string raw;
    u32 lineNumber = 0, version = AMAT_VERSION;
    auto fail = [&](const std::string &reason) {
        *error = "line " + std::to_string(lineNumber) + ": " + reason;
        return false;
    };
    std::vector<Writer> chunks;
    // Block state.
    enum { TOP, GRSN, DX9S, SHADER, TECHNIQUE } block = TOP;
    // One column for each layer field rather than one record for each layer, because the GRSN
    // chunk stores them as five parallel arrays.
    Writer grsnLayers[5];
    u32 layerCount = 0;
    std::vector<Sampler> samplers;
    std::vector<Shader> shaders;
    std::vector<Technique> techniques;
    while (std::getline(input, raw)) {
        ++lineNumber;
        const size_t hash = raw.find('#');
        // Inside a shader only "//" starts a comment and a '#' stays in the listing; elsewhere '#'
        // does. When neither is found, substr takes the whole line.
        const std::string line = block == SHADER ? raw.substr(0, raw.find("//")) : raw.substr(0, hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        // Shader lines are handled before field parsing because they belong to the assembler:
        // apart from "end" and "const" they are collected as they stand, less their comment.
        if (block == SHADER) {
            if (keyword == "end") {
                block = DX9S;
            } else if (keyword == "const") {
                std::string name;
                u32 reg, count;
                if (!(words >> name >> reg >> count)) return fail("const needs NAME REGISTER COUNT");
                shaders.back().constants.push_back({name, reg | count << 16});
            } else {
                shaders.back().listing += line + "\n";
            }
            continue;
        }
        Fields f = ParseFields(words);
        u32 v;
        if (block == TOP) {
            if (keyword == "version") {
                if (!ParseNumber(f.values.empty() ? "" : f.values.begin()->first, &version))
                    return fail("version needs a number");
            } else if (keyword == "grmt") {
                Writer w;
                w.Put32(AMAT_DATA_CHUNK_GRMT);
                // The size is fixed at 24: four bytes, two 16-bit values and four 32-bit masks.
                // DumpGrmt reads the same places from offset 8 on.
                w.Put32(24);
                u32 byteFields[4] = {0, 0, 0, 0};
                const char *names[4] = {"range", "textures", "transforms", "sort"};
                for (u32 i = 0; i < 4; ++i) {
                    if (f.Has(names[i]) && !ParseNumber(f.Get(names[i]), &byteFields[i]))
                        return fail(std::string("bad ") + names[i]);
                    w.b.push_back((u8)byteFields[i]);
                }
                u32 flags = 0, cube = 0;
                if ((f.Has("flags") && !ParseNumber(f.Get("flags"), &flags)) ||
                    (f.Has("cube") && !ParseNumber(f.Get("cube"), &cube)))
                    return fail("bad flags or cube mask");
                w.Put16(flags);
                w.Put16(cube);
                std::vector<u32> masks;
                // Masks left out mean all bits set in all four. Masks that are given must be
                // exactly four; an empty "masks=" is an empty list and is refused.
                if (!ParseList(f.Has("masks") ? f.Get("masks")
                                              : "0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF",
                               &masks) ||
                    masks.size() != 4)
                    return fail("masks needs four numbers");
                for (u32 m : masks) w.Put32(m);
                chunks.push_back(w);
            } else if (keyword == "grsn") {
                block = GRSN;
                layerCount = 0;
                // The columns are reused by each grsn block, so what an earlier one left has to go
                // first.
                for (Writer &w : grsnLayers) w.b.clear();
            } else if (keyword == "dx9s") {
                block = DX9S;
                samplers.clear();
                shaders.clear();
                techniques.clear();
            } else if (keyword == "chunk") {
                // The statement is read again from the start, because ParseFields has used up the
                // words and sorted them into a map, which loses their order.
                std::istringstream again(line);
                std::string k, id, data;
                again >> k >> id >> data;
                if (id.size() != 4) return fail("a chunk id has four characters");
                Writer w;
                w.Put32(GR_AMAT_FOURCC(id[0], id[1], id[2], id[3]));
                w.Put32(0);
                std::stringstream list(data);
                std::string item;
                while (std::getline(list, item, ',')) w.b.push_back((u8)strtoul(item.c_str(), nullptr, 16));
                // The payload length is known only now. It may be any number of bytes: chunks are
                // joined without padding, and the next one counts its offsets from its own header.
                w.Set32(4, w.Pos() - 8);
                chunks.push_back(w);
            } else {
                return fail("unknown statement " + keyword);
            }
        } else if (block == GRSN) {
            if (keyword == "end") {
                Writer w;
                w.Put32(AMAT_DATA_CHUNK_GRSN);
                w.Put32(0);
                w.Put32(layerCount);
                u32 fields[5];
                for (u32 i = 0; i < 5; ++i) fields[i] = w.Put32(0);
                // The columns follow the 32 bytes of header, count and references. With two layers
                // they start at 32, 40, 48, 56 and 64, and the byte count is 72 - 8 = 64.
                for (u32 i = 0; i < 5; ++i) {
                    w.Align();
                    w.SetRel(fields[i], w.Pos());
                    w.b.insert(w.b.end(), grsnLayers[i].b.begin(), grsnLayers[i].b.end());
                }
                w.Set32(4, w.Pos() - 8);
                chunks.push_back(w);
                block = TOP;
            } else if (keyword == "layer") {
                const char *names[5] = {"op", "source", "transform", "flags", "slot"};
                // A layer's slot defaults to its own index, so the third layer gets 2 unless told
                // otherwise. This is why layerCount goes up only after the fields are stored.
                const u32 defaults[5] = {0, 0, 0xFFFFFFFF, 0, layerCount};
                for (u32 i = 0; i < 5; ++i) {
                    v = defaults[i];
                    if (f.Has(names[i]) && !ParseNumber(f.Get(names[i]), &v))
                        return fail(std::string("bad ") + names[i]);
                    grsnLayers[i].Put32(v);
                }
                ++layerCount;
            } else {
                return fail("unknown layer statement " + keyword);
            }
        } else if (block == DX9S || block == TECHNIQUE) {
            if (keyword == "end") {
                if (block == TECHNIQUE) {
                    // Closing a technique must not fall through to the code below, which finishes
                    // the whole dx9s block.
                    block = DX9S;
                    continue;
                }
                std::vector<std::vector<u32>> tokens;
                // Shaders are assembled only when the block closes, so an assembly error carries
                // the line number of that "end", and the reason has to say what is wrong.
                for (const Shader &s : shaders) {
                    std::vector<u32> t;
                    std::string reason;
                    if (!D3dAssemble(s.listing, &t, &reason)) return fail("shader: " + reason);
                    tokens.push_back(t);
                }
                Writer w;
                BuildDx9s(samplers, tokens, shaders, techniques, &w);
                chunks.push_back(w);
                block = TOP;
            } else if (keyword == "sampler" && block == DX9S) {
                Sampler s{0xFFFFFFFF, {}};
                if (f.Has("layer") && !ParseNumber(f.Get("layer"), &s.layer)) return fail("bad layer");
                if (f.Has("states") && !ParseStates(f.Get("states"), 1, &s.block)) return fail("bad states");
                samplers.push_back(s);
            } else if (keyword == "shader" && block == DX9S) {
                // The empty entry is added first; the shader state then appends its lines and
                // constants to shaders.back(). Techniques and their passes work the same way.
                shaders.push_back({});
                block = SHADER;
            } else if (keyword == "technique" && block == DX9S) {
                Technique t;
                t.name = f.Get("name");
                if ((f.Has("ps") && !ParseNumber(f.Get("ps"), &t.ps)) ||
                    (f.Has("vs") && !ParseNumber(f.Get("vs"), &t.vs)))
                    return fail("bad technique versions");
                techniques.push_back(t);
                block = TECHNIQUE;
            } else if (keyword == "pass" && block == TECHNIQUE) {
                Pass p;
                // Lists can be parsed without asking Has, since an absent field reads as an empty
                // and valid list. "rs" needs the question: ParseStates turns an empty text into
                // two zero mask words, which would give each pass without render states a block of
                // its own.
                bool ok = (!f.Has("ps") || ParseNumber(f.Get("ps"), &p.ps)) &&
                          (!f.Has("vs") || ParseNumber(f.Get("vs"), &p.vs)) &&
                          (!f.Has("vsflags") || ParseNumber(f.Get("vsflags"), &p.vsFlags)) &&
                          (!f.Has("flags") || ParseNumber(f.Get("flags"), &p.flags)) &&
                          ParseList(f.Get("samplers"), &p.samplers) &&
                          ParseList(f.Get("coords"), &p.coords) &&
                          ParseList(f.Get("transforms"), &p.transforms) &&
                          (!f.Has("rs") || ParseStates(f.Get("rs"), 2, &p.renderStates));
                if (!ok) return fail("bad pass fields");
                techniques.back().passes.push_back(p);
            } else {
                return fail("unknown statement " + keyword);
            }
        }
    }
    // Without this check a missing "end" would silently leave out the unfinished block. The line
    // number reported is that of the last line read.
    if (block != TOP) return fail("a block is not closed with end");
    Writer file;
    file.Put32(AMAT_SIGNATURE);
    // A "version" statement can put another number here; AmatDump then refuses the file, as it
    // accepts AMAT_VERSION only.
    file.Put32(version);
    for (const Writer &c : chunks) file.b.insert(file.b.end(), c.b.begin(), c.b.end());
    *bytes = file.b;
    return true;
}

// ---- Dumping ------------------------------------------------------------------------------------------

namespace {

// A view of one chunk with the two places for output. Offsets handed to it count from the chunk's
// header, and chunkOffset is added only for printing, so that records appear with their place in
// the file. It owns none of what it points to.
struct Dumper {
    GrAmatChunk c;
    u32 chunkOffset;
    std::string *out;
    std::string *error;

    // Returns false so that a check can be written as "read || Fail(...)" and the reason is
    // recorded where the failure is found.
    bool Fail(const std::string &what) {
        *error = what;
        return false;
    }
    // The attribute makes the compiler check the arguments against the format. The format counts
    // as parameter 2 because the implicit this is the first.
    void Line(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        *out += text;
        *out += "\n";
    }
    bool Word(u32 at, u32 *v, const char *what) {
        return c.U32(at, v) || Fail(std::string(what) + " lies outside its chunk");
    }
    bool Target(u32 at, u32 *t, const char *what) {
        return c.Rel(at, t) || Fail(std::string(what) + " points outside its chunk");
    }
    bool Array(u32 at, u32 count, u32 *t, const char *what) {
        return c.RelArray(at, count, t) || Fail(std::string(what) + " does not fit its chunk");
    }
    bool Str(u32 at, std::string *text, const char *what) {
        // The text is copied as a C string, so a terminator inside the chunk has to be proven
        // before base is touched.
        if (!c.String(at)) return Fail(std::string(what) + " is not terminated inside its chunk");
        *text = (const char *)c.base + at;
        return true;
    }
};

bool DumpGrmt(Dumper &d) {
    u32 r, t, x, s, flags, cube, masks[4];
    if (!d.c.U8(8, &r) || !d.c.U8(9, &t) || !d.c.U8(10, &x) || !d.c.U8(11, &s) || !d.c.U16(12, &flags) ||
        !d.c.U16(14, &cube))
        return d.Fail("GRMT is too short");
    for (u32 i = 0; i < 4; ++i)
        if (!d.Word(16 + 4 * i, &masks[i], "GRMT layer mask")) return false;
    // Printed ahead of the range checks, so the values that caused a refusal can still be read in
    // the text.
    d.Line("  range=%u textures=%u transforms=%u sort=%u flags=0x%x cube=0x%x masks=0x%x,0x%x,0x%x,0x%x", r,
           t, x, s, flags, cube, masks[0], masks[1], masks[2], masks[3]);
    if (r > 8) return d.Fail("GRMT texture-source range above 8");
    if (x > 8) return d.Fail("GRMT texture-transform range above 8");
    return true;
}

bool DumpGrsn(Dumper &d) {
    u32 count, at[5];
    if (!d.Word(8, &count, "GRSN layer count")) return false;
    const char *names[5] = {"op", "source", "transform", "flags", "slot"};
    // The loop checks all five columns for the full count before a layer is read, so the reads
    // below need no checks of their own.
    for (u32 i = 0; i < 5; ++i)
        if (!d.Array(12 + 4 * i, count, &at[i], names[i])) return false;
    for (u32 layer = 0; layer < count; ++layer) {
        u32 w[5];
        for (u32 i = 0; i < 5; ++i) d.c.U32(at[i] + 4 * layer, &w[i]);
        d.Line("  layer op=%u source=%d transform=%d flags=0x%x slot=%u", w[0], (i32)w[1], (i32)w[2], w[3],
               w[4]);
    }
    return true;
}

// Follows the references that BuildDx9s wrote: three tables, then records, then arrays. Each count
// and reference is checked before what it leads to is read.
bool DumpDx9s(Dumper &d) {
    u32 samplerCount, shaderCount, techniqueCount, samplers = 0, shaders = 0, techniques = 0;
    if (!d.Word(8, &samplerCount, "sampler count") || !d.Word(16, &shaderCount, "shader count") ||
        !d.Word(24, &techniqueCount, "technique count") ||
        !d.Array(12, samplerCount, &samplers, "sampler-block table") ||
        !d.Array(20, shaderCount, &shaders, "shader table") ||
        !d.Array(28, techniqueCount, &techniques, "technique table"))
        return false;
    for (u32 i = 0; i < samplerCount; ++i) {
        u32 rec, layer, words, block = 0;
        if (!d.Target(samplers + 4 * i, &rec, "sampler record") || !d.Word(rec, &layer, "sampler layer") ||
            !d.Word(rec + 4, &words, "sampler word count") ||
            (words && !d.Array(rec + 8, words, &block, "sampler block")))
            return false;
        std::string states;
        u32 mask = 0;
        if (words) d.c.U32(block, &mask);
        // Index 0 is the mask, so values start at 1. For the block 0x22, 3, 2 the loop yields
        // "1:3,5:2" and ends at 3, equal to the word count; either a shortage or a surplus is an
        // error.
        u32 value = 1;
        for (u32 bit = 0; bit < 32; ++bit) {
            if (!(mask >> bit & 1)) continue;
            u32 v = 0;
            if (value >= words) return d.Fail("sampler block shorter than its mask");
            d.c.U32(block + 4 * value++, &v);
            states += (states.empty() ? "" : ",") + std::to_string(bit) + ":" + std::to_string(v);
        }
        if (words && value != words) return d.Fail("sampler block longer than its mask");
        d.Line("  sampler %u @0x%x layer=%d states=%s", i, d.chunkOffset + rec, (i32)layer, states.c_str());
    }
    for (u32 i = 0; i < shaderCount; ++i) {
        u32 rec, size, tokenCount, tokens, constantCount, regs = 0, names = 0;
        if (!d.Target(shaders + 4 * i, &rec, "shader record") || !d.Word(rec + 4, &size, "shader size") ||
            !d.Word(rec + 8, &tokenCount, "token count") ||
            !d.Word(rec + 16, &constantCount, "constant count") ||
            !d.Array(rec + 12, tokenCount, &tokens, "shader tokens") ||
            (constantCount && (!d.Array(rec + 20, constantCount, &regs, "constant registers") ||
                               !d.Array(rec + 24, constantCount, &names, "constant names"))))
            return false;
        // The sum is made in 64 bits, so a size close to the 32-bit limit cannot wrap round to a
        // small one and pass.
        if (!d.c.Fits(rec, 8 + (u64)size)) return d.Fail("shader record beyond its chunk");
        std::vector<u32> words(tokenCount);
        for (u32 k = 0; k < tokenCount; ++k) d.c.U32(tokens + 4 * k, &words[k]);
        std::string listing, reason;
        if (!D3dDisassemble(words.data(), words.size(), &listing, &reason))
            return d.Fail("shader " + std::to_string(i) + ": " + reason);
        d.Line("  shader %u @0x%x tokens=%u", i, d.chunkOffset + rec, tokenCount);
        *d.out += listing;
        for (u32 k = 0; k < constantCount; ++k) {
            u32 reg, nameAt;
            std::string name;
            d.c.U32(regs + 4 * k, &reg);
            // The high half is the register count, and a constant that covers no register is
            // refused.
            if (!(reg >> 16)) return d.Fail("constant with no registers");
            if (!d.Target(names + 4 * k, &nameAt, "constant name") || !d.Str(nameAt, &name, "constant name"))
                return false;
            // Printed in the form of the builder's own "const NAME REGISTER COUNT" statement.
            d.Line("  const %s %u %u", name.c_str(), reg & 0xFFFF, reg >> 16);
        }
    }
    for (u32 t = 0; t < techniqueCount; ++t) {
        u32 rec, id, nameAt, passCount, passes, versions;
        std::string name;
        if (!d.Target(techniques + 4 * t, &rec, "technique record") || !d.Word(rec, &id, "technique id") ||
            !d.Target(rec + 8, &nameAt, "technique name") || !d.Str(nameAt, &name, "technique name") ||
            !d.Word(rec + 16, &passCount, "pass count") ||
            !d.Array(rec + 20, passCount, &passes, "pass table") ||
            !d.Word(rec + 24, &versions, "technique versions"))
            return false;
        if (id != AMAT_DATA_CHUNK_TECHNIQUE) return d.Fail("technique record without TECH");
        d.Line("  technique %u @0x%x name=%s ps=0x%x vs=0x%x passes=%u", t, d.chunkOffset + rec, name.c_str(),
               versions & 0xFFFF, versions >> 16, passCount);
        for (u32 p = 0; p < passCount; ++p) {
            u32 pr, w[13];
            if (!d.Target(passes + 4 * p, &pr, "pass record")) return false;
            // Each of the 13 words is checked on its own, so a record cut off by the end of the
            // chunk is refused before its fields are used.
            for (u32 k = 0; k < 13; ++k)
                if (!d.Word(pr + 4 * k, &w[k], "pass record")) return false;
            if (w[0] != AMAT_DATA_CHUNK_PASS) return d.Fail("pass record without PASS");
            u32 at;
            // The counts sit at words 2, 4 and 8, with their references in the words after them;
            // word 8 governs two arrays. The target is not kept, since only the fit matters: the
            // dump prints counts, not contents.
            if ((w[2] && !d.Array(pr + 12, w[2], &at, "render-state block")) ||
                (w[4] && !d.Array(pr + 20, w[4], &at, "sampler indices")) ||
                (w[8] &&
                 (!d.Array(pr + 36, w[8], &at, "coordinates") || !d.Array(pr + 40, w[8], &at, "transforms"))))
                return false;
            if (w[8] > 7) return d.Fail("more than 7 coordinates");
            // A pass needs an existing pixel shader. Its default index of 0 is therefore refused
            // too when the chunk has no shaders.
            if (w[6] >= shaderCount) return d.Fail("pixel-shader index beyond the shaders");
            d.Line("    pass %u @0x%x rs=%u samplers=%u ps=%u vs=%d coords=%u vsflags=0x%x flags=0x%x", p,
                   d.chunkOffset + pr, w[2], w[4], w[6], (i32)w[7], w[8], w[11], w[12]);
        }
    }
    return true;
}

} // namespace

// The text is built up as the walk goes on, so after a failure it still holds what was read before
// the fault, and *error holds the reason.
bool AmatDump(const u8 *bytes, size_t size, std::string *text, std::string *error) {
    text->clear();
    // The chunk reader serves for the file header as well. Its length is cut to what exists, so a
    // short file fails the reads below and is not read past its end.
    GrAmatChunk header{bytes, (u32)(size < AMAT_HEADER_BYTES ? size : AMAT_HEADER_BYTES)};
    u32 signature = 0, version = 0;
    if (!header.U32(0, &signature) || !header.U32(4, &version)) {
        *error = "No or insufficient data";
        return false;
    }
    if (signature != AMAT_SIGNATURE) {
        *error = "Incorrect signature";
        return false;
    }
    if (version != AMAT_VERSION) {
        *error = "Incorrect version";
        return false;
    }
    *text += "AMAT version 4\n";
    size_t at = AMAT_HEADER_BYTES;
    while (at + 8 <= size) {
        GrAmatChunk h{bytes + at, 8};
        u32 id, count;
        h.U32(0, &id);
        h.U32(4, &count);
        // Written as a subtraction because at + 8 + count could overflow where size_t has 32 bits.
        // The loop's condition keeps the right side from going below zero.
        if (count > size - at - 8) {
            *error = "chunk at 0x" + std::to_string(at) + " runs past the end";
            return false;
        }
        char name[5] = {(char)id, (char)(id >> 8), (char)(id >> 16), (char)(id >> 24), 0};
        char line[64];
        snprintf(line, sizeof(line), "chunk %s @0x%zx bytes=%u\n", name, at, count);
        *text += line;
        // The window covers this chunk's header and payload only, so a reference cannot lead into
        // a neighbouring chunk. Chunks with other ids are listed by their header line and skipped.
        Dumper d{{bytes + at, 8 + count}, (u32)at, text, error};
        if (id == AMAT_DATA_CHUNK_GRMT && !DumpGrmt(d)) return false;
        if (id == AMAT_DATA_CHUNK_GRSN && !DumpGrsn(d)) return false;
        if (id == AMAT_DATA_CHUNK_DX9S && !DumpDx9s(d)) return false;
        at += 8 + (size_t)count;
    }
    // The loop stops when fewer than 8 bytes remain. One to seven left over cannot be a chunk
    // header, so the file is refused.
    if (at != size) {
        *error = "trailing bytes after the last chunk";
        return false;
    }
    return true;
}
