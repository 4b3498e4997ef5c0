// cpsgen: the composite data file and the parts it names, written from a description. The same
// description always gives the same bytes.
#pragma once

#include "base/core/types.h"
#include "game/composite/data/cpsdata.h"

#include <map>
#include <tuple>
#include <vector>

struct CpsGenData {
    u32 races = 0;
    // Id lists by (race, profession, type); absent lists are empty.
    std::map<std::tuple<u32, u32, u32>, std::vector<u16>> lists;
    // Records in id order; record 0 is the reserved one. A record's files are written for its non-zero
    // slots (the word's file bits follow them).
    std::vector<CompositeRecord> records;
};

// The record word of a type, profession and flags (file bits are added by the writer).
inline u32 CpsGenWord(u32 type, u32 profession, u32 flags = 0) {
    return type << COMPOSITE_TYPE_SHIFT | profession << COMPOSITE_PROFESSION_SHIFT | flags;
}
// A record of the word with the files of slot 0.. in order (0: absent).
CompositeRecord CpsGenRecord(u32 word, std::vector<u32> files);

// The file bytes of the description.
std::vector<u8> CpsGenDataBytes(const CpsGenData &data);

// The sample content's data file: for each of three races and professions 1..10 a skeleton (type 1, and
// the same record as the alternate skeleton, type 2), two
// faces and two hair styles for each sex (types 10-13), the four base body parts (types 3-6) and an
// emblem (type 9); for each profession one armour item of each item type (14-19), type 15 an overlay.
// Records share their files (CpsGenSampleFiles): one skeleton (with the action points items link to), body
// and head geometry for every race, sex and profession, a skin texture per race, two face and two hair
// textures, and per armour type one model (its icon in the armour's colour) and one texture in that colour.
// The body, head, armour and costume models draw the body model's main blit texture, where the composite
// paints their textures. Beside the records: a weapon model for item data to name and a monster model with
// its skin.
// Costumes: a record for every piece the costume tables name for professions 1..10 (a body set's four
// pieces, a hat set's one), all sharing one model and texture per kind; the ids are the tables' own, so the
// ids between them are empty records (no type, no files).
constexpr u32 CPSGEN_FIRST_FILE = 0x60000;
enum : u32 {
    CPSGEN_FILE_SKELETON = CPSGEN_FIRST_FILE,
    CPSGEN_FILE_BODY,
    CPSGEN_FILE_HEAD,
    CPSGEN_FILE_WEAPON,  // a weapon item's model (linked at the body's action points), with its icon
    CPSGEN_FILE_MONSTER, // a monster's model whose material takes the skin blit slot
    CPSGEN_FILE_EMBLEM,  // the emblem's geometry, drawn with the tabard composed into the emblem blit slot
    CPSGEN_FILE_ITEM_MODEL = CPSGEN_FIRST_FILE + 0x10,    // + type - 14
    CPSGEN_FILE_COSTUME_MODEL = CPSGEN_FIRST_FILE + 0x20, // + 0 body pieces, + 1 hats
    // Textures take two ids each: the full size (512 x 512) and the half size after it.
    CPSGEN_FILE_SKIN = CPSGEN_FIRST_FILE + 0x100,       // + 2 race
    CPSGEN_FILE_FACE = CPSGEN_FILE_SKIN + 6,            // + 2 style
    CPSGEN_FILE_HAIR = CPSGEN_FILE_FACE + 4,            // + 2 style
    CPSGEN_FILE_ARMOUR = CPSGEN_FILE_HAIR + 4,          // + 2 (type - 14)
    CPSGEN_FILE_MONSTER_SKIN = CPSGEN_FILE_ARMOUR + 12, // 64 x 64, one size
    CPSGEN_FILE_COSTUME = CPSGEN_FILE_MONSTER_SKIN + 1, // + 0 body pieces, + 2 hats
};
constexpr u32 CPSGEN_WEAPON_COLOUR = 0xFF808080;
constexpr u32 CPSGEN_MONSTER_SKIN_COLOUR = 0xFF840000; // exact in the DXT codes
// The composite type of a costume body set's piece 0..3: the piece a costume puts on the feet (equip slot
// 5), legs (3), hands (6) and torso (2); a hat's piece covers the head in place of the hair.
constexpr u32 CPSGEN_COSTUME_PIECE_TYPES[4] = {18, 16, 14, 15};
constexpr u32 CPSGEN_COSTUME_HAT_TYPE = 17;
constexpr u32 CPSGEN_COSTUME_COLOURS[2] = {0xFFFFFFFF, 0xFF840084}; // body pieces, hats (exact in DXT)
constexpr u32 CPSGEN_TEXTURE_SIDE = 512;
constexpr u32 CPSGEN_ICON_SIDE = 64;
CpsGenData CpsGenSampleData();
// The record id of the sample's armour item of the profession (1..10) and item type (14..19).
u16 CpsGenSampleItem(u32 profession, u32 type);
// The colour of an armour type's texture and icon (opaque, exact in the DXT codes).
u32 CpsGenArmourColour(u32 type);
// Every file of the sample content by file id: the data file (COMPOSITE_DATA_FILE_ID), the shipped model
// files and the DDS textures (DXT5, each with its half size under the next id).
std::map<u32, std::vector<u8>> CpsGenSampleFiles();
