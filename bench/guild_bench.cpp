// The guild roster holding 500 members on the whole frame system (software device, hidden), on the HUD
// bench's stand-ins: one change a message (a member's online status flips, which re-sorts its row and
// recounts its group) and the 60 s tick that refreshes every offline time, beside the yardstick of
// std::stable_sort of the 500 members' keys.
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/panels/guild.h"
#include "game/world/guild/gucliapi.h"
#include "tools/hudbench/hudfake.h"
#include "tools/hudbench/hudhost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr u32 MEMBERS = 500;

class GuildWorld {
public:
    GuildWorld() {
        m_world.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_world.Start(800, 600);
        PrefInit();
        m_host.Start();
        GuildContextCreate();
        HudFakeState::Guild &g = HudFake::State().guild;
        g.infoReceived = 1;
        g.myGuildId = 1;
        g.myRank = 5;
        g.myName = u"M000";
        g.guilds[1].name = u"Bench";
        g.guilds[1].status = 40;
        g.members.resize(MEMBERS);
        for (u32 i = 0; i < MEMBERS; ++i) {
            GuildMember &m = g.members[i];
            m = GuildMember{};
            const wchar name[] = {u'M', (wchar)(u'0' + i / 100), (wchar)(u'0' + i / 10 % 10), (wchar)(u'0' + i % 10), 0};
            StrCopy(m.name, name, GUILD_MEMBER_NAME_CHARS);
            m.rank = 2 + i % 4;
            m.memberValue3 = i % 3 == 0 ? 1 : 0;
            m.memberValue1 = (i * 7919) % 100000;
            m.changeTime = TimeGetMs();
            m.slot = i;
        }
        m_window = FrameCreate(m_host.View(), 32, 32, GuildPanelProc, nullptr, u"Guild");
        FrameSetPosition(m_window, {0, 0}, {600, 560});
        Frame();
    }
    static GuildWorld &Get() {
        static GuildWorld world;
        return world;
    }
    // The next member comes online or goes offline.
    void Status() {
        m_next = (m_next + 1) % MEMBERS;
        GuildMember &m = HudFake::State().guild.members[m_next];
        m.memberValue3 = m.memberValue3 ? 0 : 1;
        UiMsgGuildMemberUpdated msg{&m, m.changeTime, m.memberValue3};
        FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_UPDATED, &msg, nullptr);
    }
    // A minute passes: the 60 s timer refreshes every offline time.
    static void Tick() { FrameTimerAdvanceAll(60); }
    static void Frame() {
        FrameTimerAdvanceAll(1.0f / 60);
        FrameRectUpdatePass();
    }

private:
    UiBenchHost m_world;
    HudHost m_host;
    u32 m_window = 0, m_next = 0;
};

void BM_GuildStatusOf500(benchmark::State &state) {
    GuildWorld &world = GuildWorld::Get();
    for (auto _ : state) world.Status();
    state.SetItemsProcessed(state.iterations());
    GuildWorld::Frame();
}
BENCHMARK(BM_GuildStatusOf500)->Unit(benchmark::kMicrosecond);

void BM_GuildMinuteTickOf500(benchmark::State &state) {
    GuildWorld::Get();
    for (auto _ : state) GuildWorld::Tick();
    state.SetItemsProcessed(state.iterations());
    GuildWorld::Frame();
}
BENCHMARK(BM_GuildMinuteTickOf500)->Unit(benchmark::kMicrosecond);

// The yardstick: the 500 members' (online, unit, count) keys stable-sorted from scratch.
void BM_StdStableSortOf500Keys(benchmark::State &state) {
    std::vector<u64> keys(MEMBERS), work;
    for (u32 i = 0; i < MEMBERS; ++i) keys[i] = ((u64)(i % 3 == 0) << 40) | ((i * 7919) % 100000);
    for (auto _ : state) {
        work = keys;
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdStableSortOf500Keys)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
