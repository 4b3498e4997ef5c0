#include "tools/cpsgen/cpsgen.h"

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

CpsGenData CpsGenSampleData() {
    CpsGenData d;
    d.races = 3;
    d.records.push_back(CpsGenRecord(0, {}));
    u32 next = CPSGEN_FIRST_FILE;
    // A part with geometry for both sexes and four textures each (every texture id + 1 is its half size).
    auto part = [&](u32 type, u32 profession, u32 flags) {
        std::vector<u32> files(COMPOSITE_FILES, 0);
        for (u32 sex = 0; sex < 2; ++sex) {
            const u32 base = sex * COMPOSITE_SLOT_SEX1;
            files[base] = next++;
            for (u32 t = 1; t <= 4; ++t, next += 2) files[base + t] = next;
        }
        d.records.push_back(CpsGenRecord(CpsGenWord(type, profession, flags), files));
        return (u16)(d.records.size() - 1);
    };
    for (u32 race = 0; race < d.races; ++race) {
        for (u32 profession = 1; profession < COMPOSITE_PROFESSIONS; ++profession) {
            for (u32 type : {1u, 3u, 4u, 5u, 6u, 9u}) d.lists[{race, profession, type}] = {part(type, profession, 0)};
            for (u32 type : {10u, 11u, 12u, 13u}) {
                const u16 first = part(type, profession, 0);
                d.lists[{race, profession, type}] = {first, part(type, profession, 0)};
            }
        }
    }
    for (u32 profession = 1; profession < COMPOSITE_PROFESSIONS; ++profession) {
        for (u32 type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_TYPES; ++type)
            part(type, profession, type == 15 ? COMPOSITE_FLAG_OVERLAY : 0);
    }
    return d;
}
