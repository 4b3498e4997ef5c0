// hudbench skillbar: the controlled character's skill bar in a game map with five skills, one recharging,
// one pending and one disabled.
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/ui/game/hud/gmclient.h"
#include "tools/hudbench/hudbench.h"

namespace {

// The first skills of the table that have icons, one of each kind the bar shows.
void Setup(HudFakeState &state) {
    state.mapKind = MISSION_MAP_GAME;
    state.controlled = 7;
    state.liveAgents = {7};
    u32 hotkey = 0;
    for (u32 skill = 1; skill < SKILLS && hotkey < 5; ++skill) {
        if (!ConstSkillGet(skill)->icon) continue;
        HudFake::Hotkey(7, hotkey).skillId = skill;
        ++hotkey;
    }
    HudFake::Hotkey(7, 1).rechargeMs = 4000;
    HudFake::Hotkey(7, 2).pending = 1;
    HudFake::Hotkey(7, 3).disabled = 1;
}

} // namespace

const HudBenchMode g_hudBenchSkillBar = {
    "skillbar", "skillbar", "the controlled character's skill bar in a game map", Setup, nullptr, nullptr};
