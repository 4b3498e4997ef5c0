// hudbench effects: the controlled character's effects row; a script adds and removes buffs and sets the
// morale ("UI_MSG_BUFF_TARGET_ADDED agent=7 skill=5 buff=1 seconds=20").
#include "tools/hudbench/hudbench.h"

namespace {

void Setup(HudFakeState &state) {
    state.controlled = 7;
}

} // namespace

const HudBenchMode g_hudBenchEffects = {"effects", "effects", "the controlled character's effects row",
                                        Setup,     nullptr,   nullptr};
