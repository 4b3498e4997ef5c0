/*
 * Answers character, account and item queries from one record shared by the whole module, and
 * writes requests to the common call log. Npc() hands out that record, and the installed lambdas
 * read it on each call, so changes show at once. FillNpc empties the record before it installs
 * anything, so a test has to fill it afterwards. Player names and dye colours absent from the
 * record are asked of the procedures the tables held before, which therefore need to be installed
 * first.
 */
#include "tools/hudbench/hudfakenpc.h"

#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <cstdio>

namespace {

HudFakeNpcState s_npc;

// The value is logged in upper-case hexadecimal, so 26 appears as 0x1A. A line longer than 95
// characters is cut.
void Line(const char *name, u32 value) {
    char line[96];
    snprintf(line, sizeof(line), "%s 0x%X", name, value);
    HudFake::Calls().push_back(line);
}

} // namespace

HudFakeNpcState &HudFake::Npc() {
    return s_npc;
}

void HudFake::FillNpc(GameCharCliProcs *character, UiItemCliProcs *items, UiAccountCliProcs *account) {
    s_npc = HudFakeNpcState{};
    character->charCliSendNpcInteract = [](u32 answer) { Line("CharCliSendNpcInteract", answer); };
    character->charCliLabelEnum = [](u32 *cursor, const wchar **text, u32 *flags) {
        // Past the last blurb both outputs are cleared and the cursor stays where it is, so
        // repeated calls keep answering false.
        if (*cursor >= s_npc.blurbs.size()) return *text = nullptr, *flags = 0, false;
        const auto &entry = s_npc.blurbs[(*cursor)++];
        *text = entry.first.c_str();
        *flags = entry.second;
        return true;
    };
    character->charCliSetAppearance = [](u32 appearance) { Line("CharCliSetAppearance", appearance); };
    // Names and dye colours the window's own state lacks come from the merchants' fakes installed before.
    static auto s_otherName = character->charCliPlayerGetCharacterName;
    // The static's initialiser runs only the first time, so this assignment picks up the current
    // procedure when FillNpc runs again on a fresh table.
    s_otherName = character->charCliPlayerGetCharacterName;
    character->charCliPlayerGetCharacterName = [](u32 player) -> const wchar * {
        auto it = s_npc.characterNames.find(player);
        if (it != s_npc.characterNames.end()) return it->second.c_str();
        const wchar *other = s_otherName ? s_otherName(player) : nullptr;
        // A null from the earlier procedure becomes an empty string, so the window always gets a
        // text it can read.
        return other ? other : u"";
    };
    character->charCliHeroDataGet = [](u32 hero) -> const CharHeroData * {
        auto it = s_npc.heroes.find(hero);
        return it == s_npc.heroes.end() ? nullptr : &it->second;
    };
    character->charCliHeroRosterSet = [](u32 hero, u32 chatter) {
        char line[96];
        snprintf(line, sizeof(line), "CharCliHeroRosterSet %u %u", hero, chatter);
        HudFake::Calls().push_back(line);
    };
    character->charCliHeroRosterRemove = [](u32 hero) {
        char line[96];
        snprintf(line, sizeof(line), "CharCliHeroRosterRemove %u", hero);
        HudFake::Calls().push_back(line);
    };
    account->accountCliFeatureGetCount = [](u32 feature) -> u32 {
        auto it = s_npc.featureCounts.find(feature);
        return it == s_npc.featureCounts.end() ? 0 : it->second;
    };
    account->accountCliFeatureGetUnused = [](u32 feature) -> u32 {
        auto it = s_npc.featureUnused.find(feature);
        return it == s_npc.featureUnused.end() ? 0 : it->second;
    };
    static auto s_otherDye = items->itemCliGetDyeColors;
    s_otherDye = items->itemCliGetDyeColors;
    items->itemCliGetDyeColors = [](u32 item, u32 *second) -> u32 {
        // Cleared first because an answer from the record returns without touching it, and the
        // caller would otherwise read a stale second colour. The earlier procedure may still set
        // it.
        if (second) *second = 0;
        auto it = s_npc.dyeColors.find(item);
        if (it != s_npc.dyeColors.end()) return it->second;
        return s_otherDye ? s_otherDye(item, second) : 14;
    };
    items->itemCliDyeMix = [](u32 item, u32 count, const u32 *dyes) {
        std::string line = "ItemCliDyeMix " + std::to_string(item);
        // The dyes are logged in the order given: item 7 with dyes 3 and 4 logs "ItemCliDyeMix 7 3
        // 4". The array must hold at least count entries.
        for (u32 i = 0; i < count; ++i) line += " " + std::to_string(dyes[i]);
        HudFake::Calls().push_back(line);
        return true;
    };
    items->itemCliTypeGetEquipSlot = [](u32 type) -> u32 {
        auto it = s_npc.typeSlots.find(type);
        return it == s_npc.typeSlots.end() ? 9 : it->second;
    };
}
