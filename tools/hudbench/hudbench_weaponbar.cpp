// hudbench weaponbar: the four weapon sets' slots with set 2 chosen (the request recorded), set 1 bound to
// key 2.
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmweaponbar.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"

namespace {

void Setup(HudFakeState &state) {
    for (u32 set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) PrefSetFlag(WEAPON_BAR_PREF_FIRST + set, 1);
    state.controlled = 7;
    u32 table[117] = {};
    table[50] = WEAPON_BAR_KEY_ACTION_FIRST + 1;
    FrameKeySetRemapTable(117, table);
}

void Opened(u32 bar) {
    FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)(unsigned_ptr)2, nullptr);
    HudHost::Step(0.5f);
}

} // namespace

const HudBenchMode g_hudBenchWeaponBar = {"weaponbar", "weaponbar", "the weapon sets' slots, set 2 chosen",
                                          Setup,       Opened,      nullptr};
