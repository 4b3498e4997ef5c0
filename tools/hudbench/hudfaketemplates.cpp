// The recording stand-ins of the build templates' calls: agents' professions, secondary professions and
// attributes, the PvP character, PvP items and worn PvP pieces from the state; the requests that apply a
// template are logged ("CharCliSkillSetBar 7 8 1 2 3 0 0 0 0 0") and leave the state as it is.
#include "base/rtl/array.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Fetches the templates part of the fake state afresh at each use, so a change a test makes
// between two calls shows in the next answer.
HudFakeState::Templates &T() {
    return HudFake::State().templates;
}

// Each number gets a leading blank, so the result can be glued straight behind a count: {7, 8}
// gives " 7 8", and a count of 0 gives an empty string without touching the pointer.
std::string Words(u32 count, const u32 *words) {
    std::string out;
    for (u32 i = 0; i < count; ++i) out += " " + std::to_string(words[i]);
    return out;
}

void Log(const std::string &line) {
    HudFake::Calls().push_back(line);
}

} // namespace

// The lambdas capture nothing and look the state up when they are called, not when they are
// installed, so tests may fill or change the state after this has run.
void HudFake::FillTemplates(UiItemCliProcs *items, GameCharCliProcs *character) {
    character->charCliAgentGetPrimaryProfession = [](u32 agent) -> u32 {
        // One entry holds both professions, the primary in [0] and the secondary in [1]; an agent
        // without an entry answers 0 for either.
        auto it = State().professions.find(agent);
        return it != State().professions.end() ? it->second[0] : 0;
    };
    character->charCliAgentGetProfessionSecondary = [](u32 agent) -> u32 {
        auto it = State().professions.find(agent);
        return it != State().professions.end() ? it->second[1] : 0;
    };
    character->charCliIsPvpCharacter = [] { return T().pvpCharacter; };
    character->charCliAgentGetSecondaryProfessionBits = [](u32 agent) -> u32 {
        // The count test comes first because operator[] alone would insert an entry for an agent
        // that was merely asked about.
        return T().secondaryBits.count(agent) ? T().secondaryBits[agent] : 0;
    };
    // The caller starts with a cursor of 0 and calls until false. With two attributes the calls
    // return true, true, false while the cursor goes 0, 1, 2; the false call leaves the cursor and
    // both outputs as they were.
    character->charCliAgentEnumAttributes = [](u32 agent, u32 *cursor, u32 *attribute, u32 *rank) {
        auto it = T().attributes.find(agent);
        if (it == T().attributes.end() || *cursor >= it->second.size()) return false;
        *attribute = it->second[*cursor][0];
        *rank = it->second[*cursor][1];
        ++*cursor;
        return true;
    };
    character->charCliSendSecondProfession = [](u32 agent, u32 profession) {
        Log("CharCliSendSecondProfession " + std::to_string(agent) + " " + std::to_string(profession));
    };
    // The slash parts attributes from ranks: agent 7 with attributes {17, 20} at ranks {12, 9}
    // logs "CharCliAttribSendTemplate 7 2 17 20 / 12 9".
    character->charCliAttribSendTemplate = [](u32 agent, u32 count, const u32 *attributes, const u32 *ranks) {
        Log("CharCliAttribSendTemplate " + std::to_string(agent) + " " + std::to_string(count) +
            Words(count, attributes) + " /" + Words(count, ranks));
    };
    character->charCliSkillSetBar = [](u32 agent, u32 count, const u32 *skills) {
        Log("CharCliSkillSetBar " + std::to_string(agent) + " " + std::to_string(count) + Words(count, skills));
    };
    items->itemCliGetPvpItemIndex = [](u32 item) -> u32 { return T().pvpItems.count(item) ? T().pvpItems[item] : 0; };
    items->itemCliInventoryGetPvpEquip = [](u32 inventory, AccountTemplateEquipData *data) {
        // An inventory without an entry returns false and leaves *data unwritten, so the caller
        // must test the result before reading it.
        auto it = T().pvpEquip.find(inventory);
        if (it == T().pvpEquip.end()) return false;
        *data = it->second;
        return true;
    };
    items->itemCliInventoryRequestPvpEquip = [](u32 inventory) {
        Log("ItemCliInventoryRequestPvpEquip " + std::to_string(inventory));
    };
    // Reports success after logging although no item comes into being; a test that needs the item
    // must put it into the state itself.
    items->itemCliCreatePvpItem = [](u32 inventory, u32 index, u32 count, const u32 *unlocks, u32 value, u32 slot,
                                     u32 flag) {
        Log("ItemCliCreatePvpItem " + std::to_string(inventory) + " " + std::to_string(index) + " " +
            std::to_string(count) + Words(count, unlocks) + " " + std::to_string(value) + " " + std::to_string(slot) +
            " " + std::to_string(flag));
        return true;
    };
}
