// The score chart's curves on the whole frame system (software device, hidden), on the HUD bench's
// stand-ins: eight teams of 2000 samples each rebuilt into their vertex sets (the work a new sample or a
// scroll costs), beside the yardstick of copying those vertices' bytes with memcpy.
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "game/char/cli/chclimorale.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/panels/score.h"
#include "tools/hudbench/hudhost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr u32 TEAMS = 8, SAMPLES = 2000;
// A curve's vertices: two triangles a segment, 16 bytes a vertex (position and colour).
constexpr size_t CURVE_BYTES = (size_t)(SAMPLES - 1) * 6 * 16;

class ChartWorld {
public:
    ChartWorld() {
        m_world.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        m_world.Start(800, 600);
        PrefInit();
        m_host.Start();
        std::vector<u32> values;
        for (u32 team = 1; team <= TEAMS; ++team)
            for (u32 s = 0; s < SAMPLES; ++s)
                for (u32 type = 0; type < 3; ++type) values.push_back((s * team + type * 40) % 256);
        ScoreTableReset(SAMPLES, ((1u << TEAMS) - 1) << 1, (u32)values.size(), values.data());
        // The chart's graph alone, as wide as the samples: every one of them is built from the first on.
        m_history = FrameCreate(m_host.View(), 0, 59, ScoreHistoryProc,
                                (void *)(unsigned_ptr)ScoreChartLastType(), nullptr);
        FrameSetPosition(m_history, {0, 0}, {(float)SAMPLES + 16, 256});
        FrameTimerAdvanceAll(1.0f / 60);
        FrameUpdatePositions();
    }
    static ChartWorld &Get() {
        static ChartWorld world;
        return world;
    }
    // The curves marked dirty and built again; the vertices of all of them.
    u32 Rebuild() {
        FrameSendMessage(m_history, SCORE_HISTORY_MSG_SET_TYPE, (void *)(unsigned_ptr)ScoreChartLastType(),
                         nullptr);
        ScoreHistoryState state{};
        FrameSendMessage(m_history, SCORE_HISTORY_MSG_QUERY, nullptr, &state);
        u32 vertices = 0;
        for (u32 t = 0; t < state.teamCount; ++t) vertices += state.vertices[t];
        return vertices;
    }

private:
    UiBenchHost m_world;
    HudHost m_host;
    u32 m_history = 0;
};

void BM_ScoreChartEightCurvesOf2000(benchmark::State &state) {
    ChartWorld &world = ChartWorld::Get();
    u32 vertices = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vertices = world.Rebuild());
    state.counters["vertices"] = vertices;
    state.SetItemsProcessed(state.iterations() * TEAMS);
}
BENCHMARK(BM_ScoreChartEightCurvesOf2000)->Unit(benchmark::kMicrosecond);

// The yardstick: the same vertex bytes copied.
void BM_MemcpyOfEightCurvesVertices(benchmark::State &state) {
    std::vector<unsigned char> from(CURVE_BYTES * TEAMS, 1), to(CURVE_BYTES * TEAMS);
    for (auto _ : state) {
        for (u32 t = 0; t < TEAMS; ++t)
            memcpy(to.data() + t * CURVE_BYTES, from.data() + t * CURVE_BYTES, CURVE_BYTES);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(state.iterations() * TEAMS);
}
BENCHMARK(BM_MemcpyOfEightCurvesVertices)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
