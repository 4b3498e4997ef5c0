/*
 * Turns a description of an effects table into the bytes of the binary table, and makes two ready
 * descriptions. Bytes are appended to one growing buffer in which positions are plain offsets, and
 * an offset field stores the distance from itself to its target. The header is reserved first; an
 * array of offset fields is reserved whole before the blocks it points to, so its slots stay
 * contiguous. The archive flag decides whether materials and textures are written as ids or as
 * links to UTF-16 paths.
 */
#include "tools/mdlgen/ametgen.h"

#include "engine/model/amet/ametformat.h"
#include "engine/model/mdlbytes.h"

#include <cstring>

namespace {

// Append-only buffer. Positions are offsets rather than pointers because Reserve may move the
// storage. A link is relative to its own field: a field at 8 that points to 40 stores 32.
class CWriter {
public:
    // Returns where the new bytes start. They are zero, and callers rely on that for string
    // terminators, absent entries and unset fields.
    u32 Reserve(u32 bytes) {
        const u32 at = (u32)m_bytes.size();
        m_bytes.resize(at + bytes, 0);
        return at;
    }
    // Overwrites four bytes that must already be reserved; it doesn't grow the buffer.
    void Put(u32 at, u32 value) { MdlPutU32(m_bytes.data() + at, value); }
    // The offset field at `field` points to `target`.
    void Link(u32 field, u32 target) { Put(field, target - field); }
    u32 Words(const std::vector<u32> &words) {
        const u32 at = Reserve(4 * (u32)words.size());
        for (size_t i = 0; i < words.size(); ++i) Put(at + 4 * (u32)i, words[i]);
        return at;
    }
    // The extra unit stays zero and ends the string, so three characters take 8 bytes.
    u32 Wide(const std::u16string &text) {
        const u32 at = Reserve(2 * ((u32)text.size() + 1));
        for (size_t i = 0; i < text.size(); ++i) MdlPutU16(m_bytes.data() + at + 2 * i, text[i]);
        return at;
    }
    // The copy leaves out the terminator; the extra reserved byte is already zero.
    u32 Narrow(const std::string &text) {
        const u32 at = Reserve((u32)text.size() + 1);
        memcpy(m_bytes.data() + at, text.c_str(), text.size());
        return at;
    }
    // count offset fields at `array`, pointing to what make(i) writes.
    template <typename Make> void Targets(u32 array, u32 count, Make make) {
        // make(i) usually appends to the buffer, which may move it. Its result is ready before
        // Link writes, and Link goes by offset, so the slot is still found.
        for (u32 i = 0; i < count; ++i) Link(array + 4 * i, make(i));
    }
    std::vector<u8> m_bytes;
};

// The array of words at the header's or a record's offset field, linked.
void LinkedWords(CWriter *w, u32 field, const std::vector<u32> &words) {
    // An empty list still gets a link, to the end of the buffer at that moment; the count stored
    // beside it tells a reader that nothing is there.
    w->Link(field, w->Words(words));
}

} // namespace

// The header starts at offset 0, so the AMET_OFS_ constants serve directly as buffer positions.
// The order of the steps below fixes the layout of the file.
std::vector<u8> AmetGenBuild(const AmetGenTable &t) {
    CWriter w;
    w.Reserve(AMET_HEADER_BYTES);
    w.Put(AMET_OFS_MAGIC, AMET_MAGIC);
    w.Put(AMET_OFS_VERSION, AMET_VERSION);
    w.Put(AMET_OFS_SIZE, AMET_HEADER_BYTES);
    w.Put(AMET_OFS_FLAGS, t.archive ? AMET_FLAG_ARCHIVE : 0);
    const u32 effects = (u32)t.effects.size();
    // Just one of the two lists is read, by the archive flag. This count also sets the number of
    // entries in the entry table of each effect.
    const u32 materials = (u32)(t.archive ? t.materialIds.size() : t.materialPaths.size());
    w.Put(AMET_OFS_EFFECT_COUNT, effects);
    std::vector<u32> keys;
    // Keys are written in the order given, without sorting, so the description must already hold
    // its effects by ascending key. Key i, record i and entry table i belong together.
    for (const AmetGenEffect &e : t.effects) keys.push_back(e.key);
    LinkedWords(&w, AMET_OFS_EFFECT_KEYS, keys);
    const u32 records = w.Reserve(4 * effects);
    w.Link(AMET_OFS_EFFECT_RECORDS, records);
    w.Targets(records, effects, [&](u32 i) {
        const AmetGenEffect &e = t.effects[i];
        const u32 at = w.Reserve(AMET_RECORD_BYTES);
        w.Put(at + AMET_RECORD_OFS_FLAGS, e.flags);
        w.Put(at + AMET_RECORD_OFS_LAYER_COUNT, (u32)e.layers.size());
        // The layers are split into five parallel arrays. Their order here must match the five
        // consecutive offset fields that start at AMET_RECORD_OFS_STAGES.
        std::vector<u32> columns[5];
        for (const AmetGenLayer &l : e.layers) {
            columns[0].push_back(l.stage);
            columns[1].push_back(l.texType);
            columns[2].push_back(l.texIndex);
            columns[3].push_back(l.flags);
            // The cast keeps the bits of a negative slot: -1 is stored as 0xFFFFFFFF.
            columns[4].push_back((u32)l.slot);
        }
        for (u32 c = 0; c < 5; ++c) LinkedWords(&w, at + AMET_RECORD_OFS_STAGES + 4 * c, columns[c]);
        return at;
    });
    w.Put(AMET_OFS_MATERIAL_KEY_COUNT, materials);
    if (t.archive) {
        LinkedWords(&w, AMET_OFS_MATERIAL_KEYS, t.materialIds);
    } else {
        const u32 array = w.Reserve(4 * materials);
        w.Link(AMET_OFS_MATERIAL_KEYS, array);
        w.Targets(array, materials, [&](u32 i) { return w.Wide(t.materialPaths[i]); });
    }
    const u32 tables = w.Reserve(4 * effects);
    w.Link(AMET_OFS_ENTRY_TABLES, tables);
    w.Targets(tables, effects, [&](u32 i) {
        // The whole block is reserved before the entries' own arrays, so that entry j lies at a
        // fixed stride from the start.
        const u32 at = w.Reserve(AMET_ENTRY_BYTES * materials);
        // A missing entry stays all zero, links included, and entries beyond the material count
        // are ignored. A default entry that is present does get links, to empty arrays.
        for (u32 j = 0; j < materials && j < t.effects[i].entries.size(); ++j) {
            const AmetGenEntry &e = t.effects[i].entries[j];
            const u32 entry = at + AMET_ENTRY_BYTES * j;
            // An archive table stores the id itself. A path table stores a link, and an empty path
            // leaves the zero that means no variant.
            if (t.archive)
                w.Put(entry + AMET_ENTRY_OFS_MATERIAL, e.materialId);
            else if (!e.materialPath.empty())
                w.Link(entry + AMET_ENTRY_OFS_MATERIAL, w.Wide(e.materialPath));
            // Pairs and triples become parallel arrays too: the two texture arrays share one
            // count, the three parameter arrays another.
            std::vector<u32> kinds, values, names, paramKinds, paramValues;
            for (const auto &[kind, value] : e.textures) {
                kinds.push_back(kind);
                values.push_back(value);
            }
            for (const AmetGenEntry::Param &p : e.params) {
                names.push_back(p.name);
                paramKinds.push_back(p.kind);
                paramValues.push_back(p.value);
            }
            w.Put(entry + AMET_ENTRY_OFS_TEX_COUNT, (u32)kinds.size());
            LinkedWords(&w, entry + AMET_ENTRY_OFS_TEX_KINDS, kinds);
            LinkedWords(&w, entry + AMET_ENTRY_OFS_TEX_VALUES, values);
            w.Put(entry + AMET_ENTRY_OFS_PARAM_COUNT, (u32)names.size());
            LinkedWords(&w, entry + AMET_ENTRY_OFS_PARAM_NAMES, names);
            LinkedWords(&w, entry + AMET_ENTRY_OFS_PARAM_KINDS, paramKinds);
            LinkedWords(&w, entry + AMET_ENTRY_OFS_PARAM_VALUES, paramValues);
        }
        return at;
    });
    w.Put(AMET_OFS_CONST_NAME_COUNT, (u32)t.constNames.size());
    const u32 names = w.Reserve(4 * (u32)t.constNames.size());
    w.Link(AMET_OFS_CONST_NAMES, names);
    w.Targets(names, (u32)t.constNames.size(), [&](u32 i) { return w.Narrow(t.constNames[i]); });
    w.Put(AMET_OFS_CONST_VALUE_COUNT, (u32)t.constValues.size());
    // Constants have a fixed size and lie inline, with no link per value. Floats beyond the fourth
    // are dropped and missing ones stay zero.
    const u32 values = w.Reserve(AMET_CONST_VALUE_BYTES * (u32)t.constValues.size());
    w.Link(AMET_OFS_CONST_VALUES, values);
    for (size_t i = 0; i < t.constValues.size(); ++i)
        for (size_t k = 0; k < 4 && k < t.constValues[i].size(); ++k)
            MdlPutF32(w.m_bytes.data() + values + AMET_CONST_VALUE_BYTES * i + 4 * k, t.constValues[i][k]);
    const u32 textures = (u32)(t.archive ? t.textureIds.size() : t.texturePaths.size());
    w.Put(AMET_OFS_TEXTURE_COUNT, textures);
    if (t.archive) {
        LinkedWords(&w, AMET_OFS_TEXTURES, t.textureIds);
    } else {
        const u32 array = w.Reserve(4 * textures);
        w.Link(AMET_OFS_TEXTURES, array);
        w.Targets(array, textures, [&](u32 i) { return w.Wide(t.texturePaths[i]); });
    }
    w.Put(AMET_OFS_COLOR_COUNT, (u32)t.colors.size());
    LinkedWords(&w, AMET_OFS_COLORS, t.colors);
    return w.m_bytes;
}

// Ids and paths are both filled in, so one description can be built in either form; the argument
// changes nothing but the flag.
AmetGenTable AmetGenSample(bool archive) {
    AmetGenTable t;
    t.archive = archive;
    t.materialIds = {0x1200, 0x1300};
    t.materialPaths = {u"mtl/glow.amat", u"mtl/metal.amat"};
    t.constNames = {"tint", "glow"};
    t.constValues = {{1, 0.5f, 0.25f, 1}, {0, 0, 0, 0}};
    t.textureIds = {0x2001, 0x2002};
    t.texturePaths = {u"fx/ice.atex", u"fx/fire.atex"};
    t.colors = {0xFFFF7F00, 0x80FFFFFF};
    AmetGenEffect tint;
    tint.key = 0x3;
    tint.flags = 0x1;
    tint.layers = {{1, 0, 1, 0x1 | 0x4, -1}, {6, 2, 0, 0, 0}};
    AmetGenEntry variant;
    variant.materialId = 0x1201;
    variant.materialPath = u"mtl/glow_ice.amat";
    variant.textures = {{1, 0}, {2, 1}};
    // The first number indexes constNames, so {1, 4, 2} sets "glow" with kind 4 and value 2.
    variant.params = {{0, 3, 0}, {1, 4, 2}};
    // Entries go by material position: this effect varies material 0, while the next one varies
    // material 1.
    tint.entries = {variant, AmetGenEntry{}};
    AmetGenEffect project;
    project.key = 0x305;
    project.flags = 0x2;
    project.layers = {{8, 1, 1, 0x8 | 0x2, -3}};
    project.entries = {AmetGenEntry{}, variant};
    // Ascending by key, 0x3 before 0x305, as AmetGenBuild doesn't sort.
    t.effects = {tint, project};
    return t;
}

// The path lists stay empty, since AmetGenBuild doesn't read them for an archive table.
AmetGenTable AmetGenKit() {
    AmetGenTable t;
    t.archive = true;
    t.materialIds = {AMET_GEN_KIT_MATERIAL_IDS[0], AMET_GEN_KIT_MATERIAL_IDS[1]};
    t.constNames = {"tint", "glow"};
    t.constValues = {{1, 0.75f, 0.5f, 1}, {0.25f, 0.5f, 1, 1}};
    t.textureIds = {AMET_GEN_KIT_TEXTURE_IDS[0], AMET_GEN_KIT_TEXTURE_IDS[1]};
    t.colors = {0xFFFFC040, 0xFF40A0FF, 0x80FFFFFF};
    // A variant of material 0: table texture 1 and the material's own texture 0, a table constant and the
    // material's animated constant 0.
    AmetGenEntry variant;
    variant.materialId = AMET_GEN_KIT_VARIANT_ID;
    variant.textures = {{1, 1}, {2, 0}};
    variant.params = {{0, 3, 0}, {1, 4, 0}};
    // Gives an effect two entries to match the two material ids; a variant, if wanted, goes to
    // material 0.
    auto effect = [&](u32 key, u32 flags, std::vector<AmetGenLayer> layers, bool withVariant) {
        AmetGenEffect e;
        e.key = key;
        e.flags = flags;
        e.layers = std::move(layers);
        e.entries = {withVariant ? variant : AmetGenEntry{}, AmetGenEntry{}};
        return e;
    };
    // Layers as {stage code, texType, texIndex, texture flags, slot}.
    t.effects = {
        effect(0x2, 0, {{1, 2, 0, 0, 0}}, true),                            // impostor capture: no texture
        effect(0x3, 0x1, {{6, 0, 0, 0x1 | 0x4, -1}}, true),                 // tint by colour 0
        effect(0x4, 0x1, {{6, 0, 1, 0x1 | 0x4, -1}}, false),                // tint by colour 1
        effect(0x5, 0x2, {{8, 1, 0, 0x8 | 0x2, -3}}, false),                // projects table texture 0
        effect(0x8, 0x1, {{6, 0, 2, 0x1, -1}, {8, 1, 1, 0x8, -2}}, true),   // colour 2 and texture 1
        effect(0xA, 0, {{1, 2, 0, 0, 0}, {6, 0, 0, 0x1 | 0x4, -1}}, false), // no texture, then colour 0
    };
    return t;
}
