// The party search window holding 500 listings in five categories on the whole frame system (software
// device, hidden), on the HUD bench's stand-ins: one change a message (a request that arrives or ends, which
// re-sorts and refilters that listing's row in its group; a listing's size), beside the yardstick of sorting
// the 500 order keys with std::sort.
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptparty.h"
#include "tools/hudbench/hudfake.h"
#include "tools/hudbench/hudhost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr u32 LISTINGS = 500;

class SearchWorld {
public:
    SearchWorld() {
        m_world.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_world.Start(800, 600);
        PrefInit();
        m_host.Start();
        HudFakeState &state = HudFake::State();
        state.mapKind = MISSION_MAP_OUTPOST;
        state.partyId = 1;
        state.partyLeader = 1;
        state.party.playerId = 1;
        state.party.players[0] = {PartyPlayer{1, 0, 1}};
        for (u32 id = 1; id <= LISTINGS; ++id) {
            PartySearchEntry e{};
            e.searchId = id;
            e.searchType = id % PT_SEARCH_CATEGORIES;
            e.value5 = 1 + id % 7;
            e.sortValue = (id * 7919) % 1009;
            e.name[0] = u'A' + id % 26;
            state.party.search[id] = e;
        }
        m_window = FrameCreate(m_host.View(), 32, 91, PtSearchProc, nullptr, u"PartySearch");
        FrameSetPosition(m_window, {0, 0}, {800, 560});
        Frame();
    }
    static SearchWorld &Get() {
        static SearchWorld world;
        return world;
    }
    // The next listing asks the own party, or its request ends.
    void Request() {
        m_next = m_next % LISTINGS + 1;
        HudFakeState::Party &p = HudFake::State().party;
        const bool asked = p.searchIn.count(m_next) != 0;
        if (asked)
            p.searchIn.erase(m_next);
        else
            p.searchIn.insert(m_next);
        UiMsgValue value{m_next};
        FrameBroadcastMessage(asked ? UI_MSG_PARTY_SEARCH_REQUEST_ENDED : UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED, &value,
                              nullptr);
    }
    // The next listing's size changes.
    void Size() {
        m_next = m_next % LISTINGS + 1;
        PartySearchEntry &e = HudFake::State().party.search[m_next];
        e.value5 = 1 + (e.value5 + 1) % 7;
        const UiMsgPartySearchEntry msg{&e, 1};
        FrameBroadcastMessage(UI_MSG_PARTY_SEARCH_ENTRY_CHANGED, (void *)&msg, nullptr);
    }
    static void Frame() {
        FrameTimerAdvanceAll(1.0f / 60);
        FrameRectUpdatePass();
    }

private:
    UiBenchHost m_world;
    HudHost m_host;
    u32 m_window = 0, m_next = 0;
};

void BM_PartySearchRequestOf500(benchmark::State &state) {
    SearchWorld &world = SearchWorld::Get();
    for (auto _ : state) world.Request();
    state.SetItemsProcessed(state.iterations());
    SearchWorld::Frame();
}
BENCHMARK(BM_PartySearchRequestOf500)->Unit(benchmark::kMicrosecond);

void BM_PartySearchSizeOf500(benchmark::State &state) {
    SearchWorld &world = SearchWorld::Get();
    for (auto _ : state) world.Size();
    state.SetItemsProcessed(state.iterations());
    SearchWorld::Frame();
}
BENCHMARK(BM_PartySearchSizeOf500)->Unit(benchmark::kMicrosecond);

// The yardstick: the 500 order keys sorted from scratch.
void BM_StdSortOf500Keys(benchmark::State &state) {
    std::vector<u32> keys(LISTINGS), work;
    for (u32 id = 1; id <= LISTINGS; ++id) keys[id - 1] = (id * 7919) % 1009;
    for (auto _ : state) {
        work = keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdSortOf500Keys)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
