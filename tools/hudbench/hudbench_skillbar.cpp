// hudbench skillbar: the controlled character's skill bar in a game map with five skills, one recharging,
// one pending and one disabled.
#include "game/ui/game/hud/gmclient.h"
#include "tools/hudbench/hudbench.h"
#include "tools/uicontent/uicontent.h"

namespace {

// The skills whose icons the sample art holds: three copies of one and skill 1.
void Setup(HudFakeState &state) {
    state.mapKind = MISSION_MAP_GAME;
    state.controlled = 7;
    state.liveAgents = {7};
    for (u32 hotkey = 0; hotkey < 5; ++hotkey) {
        HudFakeHotkey &h = HudFake::Hotkey(7, hotkey);
        h.skillId = hotkey < 3 ? UiContentSkillImageSkill() : 1;
        h.copy = hotkey < 3 ? hotkey : hotkey - 3;
    }
    HudFake::Hotkey(7, 1).rechargeMs = 4000;
    HudFake::Hotkey(7, 2).pending = 1;
    HudFake::Hotkey(7, 3).disabled = 1;
}

} // namespace

const HudBenchMode g_hudBenchSkillBar = {
    "skillbar", "skillbar", "the controlled character's skill bar in a game map", Setup, nullptr, nullptr};
