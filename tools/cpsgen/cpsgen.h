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

// The sample content's data file: for each of three races and professions 1..10 a skeleton (type 1), two
// faces and two hair styles for each sex (types 10-13), the four base body parts (types 3-6) and an
// emblem (type 9); for each profession one armour item of each item type (14-19); files numbered from
// CPSGEN_FIRST_FILE in record order (geometry for both sexes, main texture with its mask and second
// texture with its mask; texture files leave the next id free for their half-size file).
constexpr u32 CPSGEN_FIRST_FILE = 0x60000;
CpsGenData CpsGenSampleData();
