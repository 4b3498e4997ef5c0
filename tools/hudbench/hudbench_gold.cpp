// hudbench gold: the character's gold (34,567) in a gold display and, below it, the gold entry in
// withdraw mode holding 12,500 of the storage's 50,000.
#include "game/ui/game/hud/gmgold.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudhost.h"

namespace {

void Setup(HudFakeState &state) {
    state.gold = 34567;
    state.goldStorage = 50000;
}

void Opened(u32 display) {
    const u32 view = FrameGetParent(display);
    const u32 entry = FrameCreate(view, GOLD_EDIT_STYLE_WITHDRAW, 121, GmGoldEditProc, nullptr, u"GoldEdit");
    const FrameRect r = FrameGetFrameRect(display);
    FrameSetPosition(entry, {r.x0, r.y0 - 40}, {200, 28});
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SET_VALUE, (void *)(unsigned_ptr)12500, nullptr);
}

} // namespace

const HudBenchMode g_hudBenchGold = {"gold", "gold", "the character's gold and the gold entry",
                                     Setup,  Opened, nullptr};
