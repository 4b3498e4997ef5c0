// The tournament window's party list with 128 parties (64 pairs) of one running instance on the whole frame
// system (software device, hidden), on the HUD bench's stand-ins: one rebuild a party-list answer (both
// categories from scratch), beside the yardstick of as many plain frames made and destroyed.
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/panels/atn.h"
#include "tools/hudbench/hudfake.h"
#include "tools/hudbench/hudhost.h"

#include <benchmark/benchmark.h>

namespace {

constexpr u32 PARTIES = 128;

class TournWorld {
public:
    TournWorld() {
        m_world.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_world.Start(800, 600);
        PrefInit();
        m_host.Start();
        AtnContextCreate();
        HudFakeState::Tourn &t = HudFake::State().tourn;
        MissionCliTournament &r = t.tournaments[5];
        r.tournamentId = 5;
        r.instanceCount = 1;
        r.roundCount = 4;
        r.round = 2;
        r.period = 2;
        r.descTextId = 100298;
        std::vector<MissionCliTournMatch> &parties = t.parties[{5, 1}];
        parties.resize(PARTIES);
        for (u32 i = 0; i < PARTIES; ++i) {
            MissionCliTournMatch &m = parties[i];
            m.name[0] = u'A' + i % 26;
            m.opponent = (i32)(i ^ 1);
            m.active = i % 3 != 0;
            m.state = 1 + i % 12;
            m.sequence = i + 1;
        }
        m_window = m_host.OpenDialog(9, AtnMainProc, u"AutoTourn", nullptr);
        FrameSetPosition(m_window, {0, 0}, {800, 560});
        PrefSetValue(PrefValue::AutoTournPartySort, 0);
        FrameNotifyParent(FrameGetChild(m_window, ATN_CHILD_LIST_PAGE), 7, 5, 0);
        Frame();
    }
    static TournWorld &Get() {
        static TournWorld world;
        return world;
    }
    // The server's answer for the shown instance: the page rebuilds its party list.
    static void Answer() {
        const UiMsgTournamentList list{5, 1};
        FrameBroadcastMessage(UI_MSG_TOURNAMENT_LIST, (void *)&list, nullptr);
    }
    static void Frame() {
        FrameTimerAdvanceAll(1.0f / 60);
        FrameRectUpdatePass();
    }
    u32 View() const { return m_host.View(); }

private:
    UiBenchHost m_world;
    HudHost m_host;
    u32 m_window = 0;
};

void BM_TournPartyListRebuildOf128(benchmark::State &state) {
    TournWorld::Get();
    for (auto _ : state) TournWorld::Answer();
    state.SetItemsProcessed(state.iterations());
    TournWorld::Frame();
}
BENCHMARK(BM_TournPartyListRebuildOf128)->Unit(benchmark::kMicrosecond);

// The yardstick: as many plain frames (a row's six frames each, both categories) made and destroyed.
void BM_PlainFramesOf128Rows(benchmark::State &state) {
    TournWorld &world = TournWorld::Get();
    for (auto _ : state) {
        const u32 parent = FrameCreate(world.View(), 0, 500, FrameDefProc, nullptr, nullptr);
        for (u32 i = 0; i < PARTIES * 2 * 6; ++i) FrameCreate(parent, 0, i, FrameDefProc, nullptr, nullptr);
        FrameDestroy(parent);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFramesOf128Rows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
