// The character summary: decoding the stored form of the account's character records, the form the game
// writes back after play, and the values the screens read from it.
#include "game/ui/char/chapi.h"

#include "base/core/assert.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/constmission.h"
#include "game/mission/cli/mscliapi.h"

#include <cstring>

namespace {

// The words of the mission client's 28-value summary.
enum : u32 {
    W_APPEARANCE = 0,
    W_CHAPTER = 1,
    W_GUILD_HALL = 2, // four words
    W_ITEM_COUNT = 6,
    // Items are stored as three parallel runs of five words: ids in 7 to 11, colors in 12 to 16,
    // values in 17 to 21. Item 1 is thus words 8, 13 and 18.
    W_ITEM_IDS = 7,
    W_ITEM_COLORS = 12,
    W_ITEM_VALUES = 17,
    W_LEVEL = 22,
    W_MAP = 23,
    W_MAP_CODE = 24,
    W_PVP = 25,
    W_PROF_SECONDARY = 26,
    W_DISPLAY = 27,
};
constexpr u32 LEGACY_APPEARANCE_BYTES = 8;
constexpr u32 MISSION_FLAG_NO_LOCATION = 0x400; // a map whose location is not stored with the summary

// Puts map, map code and guild hall back to none together, since they describe one place;
// HasGuildHall is false afterwards.
void ResetLocation(UiChSummary *s) {
    s->mapId = 0;
    s->mapCode = UI_CH_SUMMARY_MAP_CODE_NONE;
    memset(s->guildHallId, 0, sizeof(s->guildHallId));
}

} // namespace

// Accepts two short forms, which set just the appearance and the location, and the packed form,
// which fills the whole summary. The converted flag is cleared first, so it can be true only after
// a packed form was unpacked successfully.
bool UiChSummary::Decode(u32 bytes, const void *data, bool *converted) {
    if (converted) *converted = false;
    const u8 *in = (const u8 *)data;
    // In the eight-byte form the first four bytes are the appearance; a single zero byte means
    // appearance 0. Both count as success. The byte is read only when the length is 1, so empty
    // input is never touched.
    if (bytes == LEGACY_APPEARANCE_BYTES || (bytes == 1 && in[0] == 0)) {
        if (bytes == LEGACY_APPEARANCE_BYTES)
            memcpy(&appearance, in, 4);
        else
            appearance = 0;
        ResetLocation(this);
        return true;
    }
    MissionCliSummary packed;
    bool wasConverted = false;
    // Empty input skips the unpacking and fails like input that does not unpack: appearance and
    // level become 0, chapter 1, and the location is reset.
    if (!bytes || !MissionCliSummaryUnpack(bytes, data, &packed, &wasConverted)) {
        appearance = 0;
        chapter = 1;
        level = 0;
        profSecondary = 0;
        ResetLocation(this);
        return false;
    }
    const u32 *w = packed.w;
    appearance = w[W_APPEARANCE];
    chapter = w[W_CHAPTER];
    memcpy(guildHallId, &w[W_GUILD_HALL], 16);
    level = w[W_LEVEL];
    mapId = w[W_MAP];
    mapCode = w[W_MAP_CODE];
    isPvp = w[W_PVP];
    profSecondary = w[W_PROF_SECONDARY];
    displayFlag = w[W_DISPLAY];
    const u32 count = w[W_ITEM_COUNT];
    // The runs hold five items; a sixth id would be read from word 12, which is the first color.
    ASSERT(count <= UI_CH_SUMMARY_MAX_ITEMS);
    items.SetCount(count);
    for (u32 i = 0; i < count; ++i)
        items[i] = {w[W_ITEM_IDS + i], w[W_ITEM_COLORS + i], w[W_ITEM_VALUES + i]};
    if (converted) *converted = wasConverted;
    return true;
}

// The packed words start at zero, so unused item places are written as zeros.
void UiChSummary::Encode(TArray<u8> *output) const {
    MissionCliSummary packed = {};
    u32 *w = packed.w;
    w[W_APPEARANCE] = appearance;
    w[W_CHAPTER] = chapter;
    memcpy(&w[W_GUILD_HALL], guildHallId, 16);
    // Limited here because an item past the end of its run would overwrite the next one; surplus
    // items are left out of the stored form.
    const u32 count = items.Count() < UI_CH_SUMMARY_MAX_ITEMS ? items.Count() : UI_CH_SUMMARY_MAX_ITEMS;
    w[W_ITEM_COUNT] = count;
    for (u32 i = 0; i < count; ++i) {
        w[W_ITEM_IDS + i] = items[i].compositeId;
        w[W_ITEM_COLORS + i] = items[i].color;
        w[W_ITEM_VALUES + i] = items[i].value;
    }
    w[W_LEVEL] = level;
    w[W_MAP] = mapId;
    w[W_MAP_CODE] = mapCode;
    w[W_PVP] = isPvp;
    w[W_PROF_SECONDARY] = profSecondary;
    w[W_DISPLAY] = displayFlag;
    MissionCliSummaryPack(packed, output);
}

// An index past the end returns false and zeroes the outputs, so callers may use them without
// testing the result. The value pointer may be null, the other two may not.
bool UiChSummary::GetItem(u32 index, u32 *compositeId, u32 *color, u32 *value) const {
    ASSERTMSG(compositeId, "compositeId");
    ASSERTMSG(color, "color");
    const bool found = index < items.Count();
    *compositeId = found ? items[index].compositeId : 0;
    *color = found ? items[index].color : 0;
    if (value) *value = found ? items[index].value : 0;
    return found;
}

// The profession has no field of its own; it is taken out of the packed appearance.
u32 UiChSummary::GetProfession() const {
    return CharCliAppearanceDecode(3, appearance);
}

bool UiChSummary::HasGuildHall() const {
    for (u8 b : guildHallId)
        if (b) return true;
    return false;
}

// Returns false and changes nothing when the compared values match the stored ones, otherwise
// stores the new ones and returns true.
bool UiChSummary::SetFromGame(u32 pvp, u32 updateLocation, u32 newMapId, u32 newMapCode,
                              const u8 newGuildHallId[16], u32 newAppearance, u32 newChapter, u32 itemCount,
                              const u32 *compositeIds, const u32 *colors, const u32 *values,
                              u32 newProfSecondary, u32 newLevel, u32 newDisplayFlag) {
    ASSERT(itemCount <= UI_CH_SUMMARY_MAX_ITEMS);
    // The item counts are compared here first, so the loop below cannot index past the stored
    // items.
    bool same = pvp == isPvp && newAppearance == appearance && newLevel == level && newChapter == chapter &&
                newProfSecondary == profSecondary && itemCount == items.Count();
    // The location takes part in the comparison only if the caller asked for it to be updated.
    if (same && updateLocation)
        same = !memcmp(newGuildHallId, guildHallId, 16) && newMapId == mapId && newMapCode == mapCode;
    for (u32 i = 0; same && i < itemCount; ++i)
        same = items[i].compositeId == compositeIds[i] && items[i].color == colors[i] && items[i].value == values[i];
    if (same) return false;
    if (updateLocation) {
        // Maps that keep no location (and ids outside the table) store the location; the others keep the
        // last stored one.
        const bool store = newMapId >= UI_CH_MAPS ||
                           !(ConstMissionGetClientData(newMapId)->flags & MISSION_FLAG_NO_LOCATION);
        // The three values move together. A map within the table that has the flag set leaves the
        // previous guild hall, map and code in place.
        if (store) {
            memcpy(guildHallId, newGuildHallId, 16);
            mapId = newMapId;
            mapCode = newMapCode;
        }
    }
    appearance = newAppearance;
    level = newLevel;
    profSecondary = newProfSecondary;
    chapter = newChapter;
    isPvp = pvp;
    displayFlag = newDisplayFlag;
    // A PvP character arriving with chapter 1 is stored with chapter 0; other chapters are kept.
    if (isPvp && chapter == 1) chapter = 0;
    items.SetCount(itemCount);
    for (u32 i = 0; i < itemCount; ++i) items[i] = {compositeIds[i], colors[i], values[i]};
    return true;
}

bool UiChSummaryDecodeRecord(const GcCharacterInfo &record, UiChSummary *summary, bool *converted) {
    // The length comes from the record itself, so it is checked against the size of the array
    // before Decode reads that many bytes.
    if (record.summaryBytes > sizeof(record.summary)) {
        if (converted) *converted = false;
        // The same defined state as any summary that does not decode.
        summary->Decode(0, record.summary, nullptr);
        return false;
    }
    return summary->Decode(record.summaryBytes, record.summary, converted);
}
