// hudbench startmenu: the start menu's bar in the lower right corner of an outpost with its popup open
// above it; the items the bar performs and the icons pinned and unpinned are printed as the bench hears them.
#include "game/ui/game/hud/gmstartmenu.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"

namespace {

void Setup(HudFakeState &state) {
    state.mapKind = 0;
    state.partyId = 1;
}

void Opened(u32 bar) {
    FrameSendMessage(bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    HudHost::Step(0.1f);
}

} // namespace

const HudBenchMode g_hudBenchStartMenu = {"startmenu", "startmenu", "the start menu's bar with its popup open",
                                          Setup,       Opened,      nullptr};
