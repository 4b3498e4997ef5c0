#include "tools/cpsgen/cpsgen.h"

#include "base/core/assert.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/model/mdlformat.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpstex.h"
#include "game/const/constcostume.h"
#include "tools/mdlgen/mdlgen.h"

#include <string>

namespace {

void PutU16(std::vector<u8> *out, u32 v) {
    out->push_back((u8)v);
    out->push_back((u8)(v >> 8));
}
void PutU32(std::vector<u8> *out, u32 v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

} // namespace

CompositeRecord CpsGenRecord(u32 word, std::vector<u32> files) {
    CompositeRecord r{};
    r.word = word;
    for (u32 i = 0; i < files.size() && i < COMPOSITE_FILES; ++i) r.file[i] = files[i];
    return r;
}

std::vector<u8> CpsGenDataBytes(const CpsGenData &data) {
    std::vector<u8> out;
    out.push_back((u8)data.races);
    for (u32 race = 0; race < data.races; ++race) {
        for (u32 profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession) {
            for (u32 type = 0; type < COMPOSITE_TYPES; ++type) {
                const auto it = data.lists.find({race, profession, type});
                const u32 n = it == data.lists.end() ? 0 : (u32)it->second.size();
                PutU16(&out, n);
                for (u32 i = 0; i < n; ++i) PutU16(&out, it->second[i]);
            }
        }
    }
    for (const CompositeRecord &r : data.records) {
        u32 word = r.word & ~COMPOSITE_FILE_BITS;
        for (u32 slot = 0; slot < COMPOSITE_FILES; ++slot)
            if (r.file[slot]) word |= 1u << slot;
        PutU32(&out, word);
        for (u32 slot = 0; slot < COMPOSITE_FILES; ++slot)
            if (r.file[slot]) PutU32(&out, r.file[slot]);
    }
    return out;
}

namespace {

constexpr u32 SAMPLE_RACES = 3;
constexpr u32 SAMPLE_RECORDS_PER_PROFESSION = 14;
constexpr u32 ARMOUR_COLOURS[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
constexpr u32 SKIN_COLOURS[SAMPLE_RACES] = {0xFFC68A65, 0xFF8C5A39, 0xFFE7C3A5};
constexpr u32 FACE_COLOURS[2] = {0xFFD6A27B, 0xFFB58463};
constexpr u32 HAIR_COLOURS[2] = {0xFF423018, 0xFFA5824A};

// A record whose both sexes use the geometry and the main texture (0: none).
CompositeRecord SharedRecord(u32 word, u32 geometry, u32 texture) {
    std::vector<u32> files(COMPOSITE_FILES, 0);
    files[0] = files[COMPOSITE_SLOT_SEX1] = geometry;
    files[1] = files[COMPOSITE_SLOT_SEX1 + 1] = texture;
    return CpsGenRecord(word, files);
}

} // namespace

u32 CpsGenArmourColour(u32 type) {
    return type >= COMPOSITE_TYPE_FIRST_ITEM && type < COMPOSITE_TYPES
               ? ARMOUR_COLOURS[type - COMPOSITE_TYPE_FIRST_ITEM]
               : 0;
}

u16 CpsGenSampleItem(u32 profession, u32 type) {
    return (u16)(1 + SAMPLE_RACES * (COMPOSITE_PROFESSIONS - 1) * SAMPLE_RECORDS_PER_PROFESSION +
                 (profession - 1) * (COMPOSITE_TYPES - COMPOSITE_TYPE_FIRST_ITEM) + type -
                 COMPOSITE_TYPE_FIRST_ITEM);
}

CpsGenData CpsGenSampleData() {
    CpsGenData d;
    d.races = SAMPLE_RACES;
    d.records.push_back(CpsGenRecord(0, {}));
    auto add = [&](const CompositeRecord &r) {
        d.records.push_back(r);
        return (u16)(d.records.size() - 1);
    };
    for (u32 race = 0; race < d.races; ++race) {
        for (u32 profession = 1; profession < COMPOSITE_PROFESSIONS; ++profession) {
            d.lists[{race, profession, 1}] = {
                add(SharedRecord(CpsGenWord(1, profession), CPSGEN_FILE_SKELETON, 0))};
            // The alternate skeleton (character select's and the doll's figures) is the same one.
            d.lists[{race, profession, 2}] = d.lists[{race, profession, 1}];
            for (u32 type : {3u, 4u, 5u, 6u})
                d.lists[{race, profession, type}] = {add(SharedRecord(
                    CpsGenWord(type, profession), CPSGEN_FILE_BODY, CPSGEN_FILE_SKIN + 2 * race))};
            // The emblem's picture is the guild's tabard, composed at run time: the record names its
            // geometry.
            d.lists[{race, profession, 9}] = {
                add(SharedRecord(CpsGenWord(9, profession), CPSGEN_FILE_EMBLEM, 0))};
            for (u32 type : {10u, 11u, 12u, 13u}) {
                const u32 first = type < 12 ? CPSGEN_FILE_FACE : CPSGEN_FILE_HAIR;
                std::vector<u16> &list = d.lists[{race, profession, type}];
                for (u32 style = 0; style < 2; ++style)
                    list.push_back(
                        add(SharedRecord(CpsGenWord(type, profession), CPSGEN_FILE_HEAD, first + 2 * style)));
            }
        }
    }
    for (u32 profession = 1; profession < COMPOSITE_PROFESSIONS; ++profession) {
        for (u32 type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_TYPES; ++type) {
            const u32 flags = type == 15 ? COMPOSITE_FLAG_OVERLAY : 0;
            add(SharedRecord(CpsGenWord(type, profession, flags),
                             CPSGEN_FILE_ITEM_MODEL + type - COMPOSITE_TYPE_FIRST_ITEM,
                             CPSGEN_FILE_ARMOUR + 2 * (type - COMPOSITE_TYPE_FIRST_ITEM)));
        }
    }
    // The tables' column of profession p holds the pieces of the composite profession p + 1; the last
    // column belongs to no profession a player can have, so it names nothing here.
    std::map<u32, CompositeRecord> costumes;
    for (u32 p = 0; p + 1 < COMPOSITE_PROFESSIONS; ++p) {
        for (u32 set = 1; set <= COSTUME_BODY_COUNT; ++set)
            for (u32 piece = 0; piece < COSTUME_BODY_SLOTS; ++piece)
                costumes[ConstCostumeGetBodyPart(set, piece, p)] =
                    SharedRecord(CpsGenWord(CPSGEN_COSTUME_PIECE_TYPES[piece], p + 1),
                                 CPSGEN_FILE_COSTUME_MODEL, CPSGEN_FILE_COSTUME);
        for (u32 set = 1; set <= COSTUME_HAT_COUNT; ++set)
            costumes[ConstCostumeGetHatItem(set, p)] =
                SharedRecord(CpsGenWord(CPSGEN_COSTUME_HAT_TYPE, p + 1), CPSGEN_FILE_COSTUME_MODEL + 1,
                             CPSGEN_FILE_COSTUME + 2);
    }
    // An id is its record's position: the tables' ids lie above the records written so far.
    ASSERT(costumes.empty() || costumes.begin()->first >= d.records.size());
    ASSERT(costumes.empty() || costumes.rbegin()->first <= 0xFFFF);
    for (const auto &[id, record] : costumes) {
        d.records.resize(id, CpsGenRecord(0, {}));
        d.records.push_back(record);
    }
    return d;
}

namespace {

// A solid texture of side x side in DXT5, as a DDS file.
std::vector<u8> SolidDds(u32 side, u32 colour) {
    const ImgDims dims{side, side};
    std::vector<u32> texels((size_t)side * side, colour);
    std::vector<u8> blocks((size_t)side * side); // DXT5: a byte a texel
    const void *argb[1] = {texels.data()};
    void *dxt[1] = {blocks.data()};
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    const void *levels[1] = {blocks.data()};
    TArray<u8> out;
    if (!ImgDdsWrite(levels, nullptr, GR_FORMAT_DXT5, dims, 1, &out)) return {};
    return std::vector<u8>(out.Ptr(), out.Ptr() + out.Count());
}

// A solid picture as a TGA file (the icons).
MdlBytes SolidTga(u32 side, u32 colour) {
    std::vector<u32> pixels((size_t)side * side, colour);
    const void *levels[1] = {pixels.data()};
    TArray<u8> out;
    if (!ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{side, side}, 1, &out)) return {};
    return MdlBytes(out.Ptr(), out.Ptr() + out.Count());
}

// The shipped file of a preset (changed by edit when given), with an icon when colour is not 0; empty when
// it does not build.
std::vector<u8> Model(const char *preset, u32 iconColour, void (*edit)(MdlGenModel *) = nullptr) {
    MdlGenModel m;
    if (!MdlGenPreset(preset, &m)) return {};
    if (edit) edit(&m);
    if (iconColour) {
        m.type = MDL_RIFF_TYPE_MODEL_UI;
        m.hasUiImage = true;
        m.uiImage.image = SolidTga(CPSGEN_ICON_SIDE, iconColour);
    }
    MdlBytes file;
    std::string error;
    if (!MdlGenBuild(m, &file, &error)) return {};
    return std::vector<u8>(file.begin(), file.end());
}

// A character part: its material draws the body model's main blit texture, into which the composite
// paints the parts' textures region by region, so the part shows what the composite composed (its own
// texture path is only the geometry's stand-in for that slot).
std::vector<u8> Part(const char *preset, u32 iconColour = 0) {
    return Model(preset, iconColour, [](MdlGenModel *m) {
        for (MdlMaterial &material : m->geometry.materials)
            for (MdlMaterialTexture &texture : material.textures) texture.texArray = (i8)COMPOSITE_BLIT_MAIN;
    });
}

} // namespace

std::map<u32, std::vector<u8>> CpsGenSampleFiles() {
    std::map<u32, std::vector<u8>> files;
    files[COMPOSITE_DATA_FILE_ID] = CpsGenDataBytes(CpsGenSampleData());
    // The composited body's links: right and left hand, the back and the head, where items are held.
    files[CPSGEN_FILE_SKELETON] = Model("parts/skel", 0, [](MdlGenModel *m) {
        const f32 at[COMPOSITE_LINKS][3] = {{12, 0, -50}, {-12, 0, -50}, {0, 8, -80}, {0, 0, -105}};
        for (u32 link = 0; link < COMPOSITE_LINKS; ++link) {
            MdlActionPoint point;
            point.id = g_compositeActionPoints[link];
            for (u32 i = 0; i < 3; ++i) point.position[i] = at[link][i];
            m->skeleton.actionPoints.push_back(point);
        }
    });
    files[CPSGEN_FILE_WEAPON] = Model("box", CPSGEN_WEAPON_COLOUR);
    files[CPSGEN_FILE_MONSTER] = Model("box", 0, [](MdlGenModel *m) {
        m->geometry.materials[0].textures[0].texArray = MODEL_TEX_BLITID_SKIN;
    });
    // The emblem's geometry is a sleeve over the body's (a little wider), so the tabard shows over the torso.
    files[CPSGEN_FILE_EMBLEM] = Model("parts/body", 0, [](MdlGenModel *m) {
        m->geometry.materials[0].textures[0].texArray = COMPOSITE_BLIT_EMBLEM;
        for (MdlGenSubmodel &s : m->submodels)
            for (size_t i = 0; i < s.positions.size(); i += 3) {
                s.positions[i] *= 1.15f;
                s.positions[i + 1] *= 1.15f;
            }
    });
    files[CPSGEN_FILE_MONSTER_SKIN] = SolidDds(64, CPSGEN_MONSTER_SKIN_COLOUR);
    files[CPSGEN_FILE_BODY] = Part("parts/body");
    files[CPSGEN_FILE_HEAD] = Part("parts/head");
    auto texture = [&](u32 id, u32 colour) {
        files[id] = SolidDds(CPSGEN_TEXTURE_SIDE, colour);
        files[id + 1] = SolidDds(CPSGEN_TEXTURE_SIDE / 2, colour);
    };
    for (u32 race = 0; race < SAMPLE_RACES; ++race) texture(CPSGEN_FILE_SKIN + 2 * race, SKIN_COLOURS[race]);
    for (u32 style = 0; style < 2; ++style) {
        texture(CPSGEN_FILE_FACE + 2 * style, FACE_COLOURS[style]);
        texture(CPSGEN_FILE_HAIR + 2 * style, HAIR_COLOURS[style]);
    }
    for (u32 type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_TYPES; ++type) {
        const u32 i = type - COMPOSITE_TYPE_FIRST_ITEM;
        files[CPSGEN_FILE_ITEM_MODEL + i] = Part(type == 17 ? "parts/head" : "parts/body", ARMOUR_COLOURS[i]);
        texture(CPSGEN_FILE_ARMOUR + 2 * i, ARMOUR_COLOURS[i]);
    }
    for (u32 kind = 0; kind < 2; ++kind) {
        files[CPSGEN_FILE_COSTUME_MODEL + kind] =
            Part(kind ? "parts/head" : "parts/body", CPSGEN_COSTUME_COLOURS[kind]);
        texture(CPSGEN_FILE_COSTUME + 2 * kind, CPSGEN_COSTUME_COLOURS[kind]);
    }
    // A file that did not build leaves the whole content unwritten.
    for (const auto &[id, bytes] : files)
        if (bytes.empty()) return {};
    return files;
}
