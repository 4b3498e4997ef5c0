// The PvP equipment window opened and closed on the whole frame system (software device, hidden), on the
// HUD bench's stand-ins with a worn-PvP record and the unlocks known, so every page fills its four lists;
// beside the yardstick of as many plain text labels made and destroyed as the window makes frames. The
// goal is one 60 fps frame (16.7 ms, release) for an open.
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frint.h"
#include "game/gamemsg.h"
#include "game/mission/account/accttemplcode.h"
#include "game/pref/prapi.h"
#include "game/ui/game/panels/pvpitem.h"
#include "tools/hudbench/hudfake.h"
#include "tools/hudbench/hudhost.h"

#include <benchmark/benchmark.h>

namespace {

class PvpWorld {
public:
    PvpWorld() {
        m_world.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_world.Start(800, 600);
        PrefInit();
        m_host.Start();
        HudFakeState &s = HudFake::State();
        s.controlled = 7;
        s.playerAgents[s.party.playerId] = 7;
        s.playerInventory = 50;
        s.templates.pvpCharacter = 1;
        s.templates.pvpEquip[50] = AccountTemplateEquipData{};
    }
    static PvpWorld &Get() {
        static PvpWorld world;
        return world;
    }
    u32 Open() {
        const u32 window = FrameCreate(m_host.View(), 0, 100, PvpItemCreateProc, nullptr, nullptr);
        FrameSetPosition(window, {0, 0}, {700, 560});
        FrameSendMessage(window, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED, nullptr, nullptr);
        FrameRectUpdatePass();
        return window;
    }
    u32 View() { return m_host.View(); }

private:
    UiBenchHost m_world;
    HudHost m_host;
};

u32 CountFrames(u32 frame) {
    u32 count = 1;
    for (u32 code = 0; code < 8; ++code)
        if (const u32 child = FrameGetChild(frame, code)) count += CountFrames(child);
    return count;
}

void BM_PvpWindowOpen(benchmark::State &state) {
    PvpWorld &world = PvpWorld::Get();
    for (auto _ : state) FrameDestroy(world.Open());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PvpWindowOpen)->Unit(benchmark::kMillisecond);

// The yardstick: as many plain text labels as the window's frames (counted by child codes 0-7, a floor).
void BM_PlainLabelsLikeTheWindow(benchmark::State &state) {
    PvpWorld &world = PvpWorld::Get();
    const u32 window = world.Open();
    const u32 frames = CountFrames(window);
    FrameDestroy(window);
    for (auto _ : state) {
        const u32 parent = FrameCreate(world.View(), 0, 101, CtlTextProc, nullptr, nullptr);
        for (u32 i = 0; i < frames; ++i) FrameCreate(parent, 0, 1000 + i, CtlTextProc, nullptr, nullptr);
        FrameRectUpdatePass();
        FrameDestroy(parent);
    }
    state.counters["labels"] = frames;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainLabelsLikeTheWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
