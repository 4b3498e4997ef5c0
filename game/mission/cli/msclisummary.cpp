// The character summary record: the packed form of the summary that the character screens show and the
// game frame sends with the character. Version 6 is written; versions 3 to 5 are read through the staged
// upgrades. The word at 4 (the map code the character screens keep with the location) has all 32 bits.
#include "base/core/assert.h"
#include "base/services/datastage.h"
#include "game/mission/cli/mscliapi.h"

#include <cstring>

namespace {

// Header: version at 0, map at 2, summary word at 4, main word at 8, key at 12 to 27, bit word at
// 28, item count at 32, then four zero bytes. Items start at 37.
constexpr u32 HEADER_BYTES = 37;
constexpr u32 ITEM_BYTES_V6 = 5, ITEM_BYTES_OLD = 4;
// Indices into MissionCliSummary::w. The item values are three parallel runs of five words, 7 to
// 11, 12 to 16 and 17 to 21, so more than five items would spill into the next run.
constexpr u32 W_MAIN = 0, W_BITS4 = 1, W_KEY = 2, W_COUNT = 6, W_ITEM_A = 7, W_ITEM_B = 12, W_ITEM_C = 17;
constexpr u32 W_BITS5 = 22, W_MAP = 23, W_SUMMARY = 24, W_BIT9 = 25, W_BITS10 = 26, W_BIT14 = 27;

u16 Get16(const u8 *at) {
    u16 v;
    memcpy(&v, at, 2);
    return v;
}
u32 Get32(const u8 *at) {
    u32 v;
    memcpy(&v, at, 4);
    return v;
}
void Put16(u8 *at, u32 v) {
    u16 w = (u16)v;
    memcpy(at, &w, 2);
}
void Put32(u8 *at, u32 v) {
    memcpy(at, &v, 4);
}

// Passed to each stage as its user pointer. Only the 3 to 4 stage sets it, so records of version 4
// or 5 are upgraded without being reported as converted.
struct StageState {
    bool converted;
};

// 3 -> 4: the bit word is made from the main word's profession; items move behind the reserved bytes.
u32 Stage3To4(u32 bytes, const void *data, void *user, TArray<u8> *out) {
    const u8 *in = (const u8 *)data;
    if (bytes <= 36 || Get16(in) != 3) return 0;
    // Version 3 has its items right after the count, at 33. Two items need 33 + 8 = 41 bytes and
    // become 37 + 8 = 45.
    u32 count = in[32];
    if (count > MISSION_SUMMARY_ITEMS || bytes < 33 + ITEM_BYTES_OLD * count) return 0;
    ((StageState *)user)->converted = true;
    out->SetCount(HEADER_BYTES + ITEM_BYTES_OLD * count);
    u8 *o = out->Ptr();
    // Leaves the reserved bytes 33 to 36 zero, as nothing below writes them.
    memset(o, 0, out->Count());
    Put16(o, 4);
    Put16(o + 2, Get16(in + 2));
    Put32(o + 4, Get32(in + 4));
    memcpy(o + 8, in + 8, 20);
    // The profession is bits 20 to 23 of the main word: 0x00700000 gives 7 and so a bit word of 2.
    u32 profession = (Get32(in + 8) >> 20) & 0xF;
    Put32(o + 28, profession == 7 || profession == 8 ? 2 : 1);
    o[32] = (u8)count;
    for (u32 i = 0; i < count; ++i) memcpy(o + 37 + 4 * i, in + 33 + 4 * i, 4);
    return 1;
}

// 4 -> 5: bit 14 of the bit word is set.
u32 Stage4To5(u32 bytes, const void *data, void *, TArray<u8> *out) {
    const u8 *in = (const u8 *)data;
    if (bytes < HEADER_BYTES) return 0;
    u32 count = in[32];
    if (count > MISSION_SUMMARY_ITEMS || bytes < HEADER_BYTES + ITEM_BYTES_OLD * count) return 0;
    // Copies just the counted items, dropping bytes that trail them.
    out->Copy(in, HEADER_BYTES + ITEM_BYTES_OLD * count);
    u8 *o = out->Ptr();
    Put16(o, 5);
    // Bits 0 to 13 are kept and whatever stood above them is discarded: 1 becomes 0x4001.
    Put32(o + 28, (Get32(in + 28) & 0x3FFF) | 0x4000);
    return 1;
}

// 5 -> 6: each item gains its third value, 0.
u32 Stage5To6(u32 bytes, const void *data, void *, TArray<u8> *out) {
    const u8 *in = (const u8 *)data;
    if (bytes < HEADER_BYTES) return 0;
    u32 count = in[32];
    if (count > MISSION_SUMMARY_ITEMS || bytes < HEADER_BYTES + ITEM_BYTES_OLD * count) return 0;
    out->SetCount(HEADER_BYTES + ITEM_BYTES_V6 * count);
    u8 *o = out->Ptr();
    // Supplies the zero third value, since the loop copies four of each item's five bytes.
    memset(o, 0, out->Count());
    memcpy(o, in, HEADER_BYTES);
    // The copied header still says 5, so the version is written after the copy.
    Put16(o, 6);
    Put32(o + 28, Get32(in + 28) & 0x7FFF);
    for (u32 i = 0; i < count; ++i) memcpy(o + 37 + 5 * i, in + 37 + 4 * i, 4);
    return 1;
}

// Indexed by the version a stage starts from: entry 3 turns 3 into 4.
const DataStageProc s_stages[MISSION_SUMMARY_VERSION] = {nullptr, nullptr, nullptr, Stage3To4, Stage4To5, Stage5To6};

} // namespace

// Appends to the output and keeps what it already holds. The count must be within the limit, or
// the loop would read past the item runs.
void MissionCliSummaryPack(const MissionCliSummary &summary, TArray<u8> *output) {
    const u32 *w = summary.w;
    u32 count = w[W_COUNT];
    ASSERT(count <= MISSION_SUMMARY_ITEMS);
    u32 at = output->Count();
    output->SetCount(at + HEADER_BYTES + ITEM_BYTES_V6 * count);
    // Taken after SetCount, which may move the buffer.
    u8 *o = output->Ptr() + at;
    memset(o, 0, HEADER_BYTES + ITEM_BYTES_V6 * count);
    Put16(o, MISSION_SUMMARY_VERSION);
    Put16(o + 2, w[W_MAP]);
    Put32(o + 4, w[W_SUMMARY]);
    Put32(o + 8, w[W_MAIN]);
    for (u32 i = 0; i < 4; ++i) Put32(o + 12 + 4 * i, w[W_KEY + i]);
    // Bits 0 to 3, 4 to 8, 9, 10 to 13 and 14; each mask stops a large value from spilling into
    // its neighbour. W_BITS4 3, W_BITS5 2 and W_BIT14 1, with the rest 0, give 0x4023.
    u32 bits = (w[W_BITS4] & 0xF) | (w[W_BITS5] & 0x1F) << 4 | (w[W_BIT9] & 1) << 9 | (w[W_BITS10] & 0xF) << 10 |
               (w[W_BIT14] & 1) << 14;
    Put32(o + 28, bits);
    o[32] = (u8)count;
    for (u32 i = 0; i < count; ++i) {
        u8 *item = o + HEADER_BYTES + ITEM_BYTES_V6 * i;
        Put16(item, w[W_ITEM_A + i]);
        Put16(item + 2, w[W_ITEM_B + i]);
        item[4] = (u8)w[W_ITEM_C + i];
    }
}

// The summary counts only when the result is true: a failure may leave it untouched, zeroed or
// partly filled, even with a count above the limit.
bool MissionCliSummaryUnpack(u32 bytes, const void *data, MissionCliSummary *summary, bool *converted) {
    *converted = false;
    if (bytes < 2) return false;
    u32 version = Get16((const u8 *)data);
    if (version > MISSION_SUMMARY_VERSION) return false;
    // Declared outside the branch because in points into it until the last item is read.
    TArray<u8> upgraded;
    StageState state = {false};
    const u8 *in = (const u8 *)data;
    if (version < MISSION_SUMMARY_VERSION) {
        // Versions 0 to 2 have no stage: the runner stops at once and the version stays below 6.
        if (DataRunStages(bytes, data, version, MISSION_SUMMARY_VERSION, s_stages, &state, &upgraded) !=
            MISSION_SUMMARY_VERSION)
            return false;
        *converted = state.converted;
        in = upgraded.Ptr();
        bytes = upgraded.Count();
        if (bytes < 2 || Get16(in) != MISSION_SUMMARY_VERSION) return false;
    }
    memset(summary, 0, sizeof(*summary));
    if (bytes < HEADER_BYTES) return false;
    u32 *w = summary->w;
    w[W_MAP] = Get16(in + 2);
    w[W_SUMMARY] = Get32(in + 4);
    w[W_MAIN] = Get32(in + 8);
    for (u32 i = 0; i < 4; ++i) w[W_KEY + i] = Get32(in + 12 + 4 * i);
    // Splits the word at the same positions MissionCliSummaryPack uses; bits above 14 are ignored.
    u32 bits = Get32(in + 28);
    w[W_BITS4] = bits & 0xF;
    w[W_BITS5] = (bits >> 4) & 0x1F;
    w[W_BIT9] = (bits >> 9) & 1;
    w[W_BITS10] = (bits >> 10) & 0xF;
    w[W_BIT14] = (bits >> 14) & 1;
    u32 count = in[32];
    w[W_COUNT] = count;
    // The count limit keeps the writes inside the item runs, the length test keeps the reads
    // inside the record. Two items need 37 + 10 = 47 bytes.
    if (count > MISSION_SUMMARY_ITEMS || bytes < HEADER_BYTES + ITEM_BYTES_V6 * count) return false;
    for (u32 i = 0; i < count; ++i) {
        const u8 *item = in + HEADER_BYTES + ITEM_BYTES_V6 * i;
        w[W_ITEM_A + i] = Get16(item);
        w[W_ITEM_B + i] = Get16(item + 2);
        w[W_ITEM_C + i] = item[4];
    }
    return true;
}
