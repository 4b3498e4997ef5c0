// The agent view's frame at 200, 1000 and 5000 agents (AvUpdate then AvCollectModels: turning, ground,
// partition moves, labels, the render pass's visibility stamps), and its rectangle query through the
// partition beside a walk over every record. The frame's budget is 16 ms.
#include "base/rtl/prop.h"
#include "bench/benchpair.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseam.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Half the side of the world: the map spans -20000 to 20000 on both axes.
constexpr f32 kWorld = 20000;

void NoNote(const AgentNotification *) {}
void Factory(u32, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = NoNote;
    *param = nullptr;
}

// Stands in for a drawable character. Render returns false and adds no model, so the frame's time
// holds the manager's work and no model cost.
class Record : public AvAgent {
public:
    explicit Record(u32 id) : AvAgent(id, AV_KIND_CHAR) {
        m_cylinder[1][0] = 20;
        m_cylinder[1][1] = 100;
    }
    bool Render(bool, f32, TArray<HGrModel> *) override { return false; }
};
AvAgent *MakeRecord(u32 agent, u32, u32, u32) {
    return new Record(agent);
}

// count walking agents with their views, the camera over the middle.
class View {
public:
    // Sets up one complete world per benchmark run. The context is made current first, the agent
    // definition and the record procs are registered before AvInitialize, and only then are agents
    // created, because creation goes through both.
    explicit View(u32 count) {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        AgentRegisterDef(2, Factory);
        AgentSetWorldDims(-kWorld, -kWorld, kWorld, kWorld);
        // Starts from the default procs and replaces only the character factory. The table is a
        // member because its address is handed to the seam, so it has to live until the destructor
        // registers nullptr.
        m_records = g_avRecordSeam.Defaults();
        m_records.createChar = MakeRecord;
        g_avRecordSeam.Register(&m_records);
        AvInitialize();
        // Seeded with the count, so two runs of the same size get the same crowd. The rectangle
        // query and the linear walk therefore answer the same question over the same agents.
        std::mt19937 random(count);
        std::uniform_real_distribution<f32> at(-kWorld * 0.9f, kWorld * 0.9f);
        for (u32 id = 1; id <= count; ++id) {
            // The agent is created by feeding the message handler a hand-built message of 29
            // words. Floats travel as their bit patterns, and record[3] carries the 2 under which
            // Factory was registered.
            std::vector<u32> record(29, 0);
            record[0] = 32;
            record[1] = id;
            record[3] = 2;
            record[5] = AgentFloatBits(at(random));
            record[6] = AgentFloatBits(at(random));
            record[8] = AgentFloatBits(1);
            record[10] = 1;
            record[11] = AgentFloatBits(150);
            record[12] = AgentFloatBits(1);
            record[13] = AgentFloatBits(20);
            // The handler table begins at AGENT_MSG_RECV_FIRST, so message 32, the same number as
            // in record[0], is found at that offset.
            g_agentMsgHandlers[32 - AGENT_MSG_RECV_FIRST](record.data(), nullptr);
            AvCreateChar(id, 0);
            const MapPoint target{at(random), at(random), 0, nullptr};
            AgentMoveTo(id, target, 1.0f, 0, 0);
        }
        AvSetCamera({0, 0, -2000}, {0, 1000, 0});
        AvSetFilterB(AV_KIND_CHAR);
    }
    // Shuts the view down while its record procs and context are still in place, and clears the
    // current context before destroying it so that no dangling pointer stays current.
    ~View() {
        AvShutdown();
        g_avRecordSeam.Register(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

private:
    PropContext *m_context = nullptr;
    AvRecordProcs m_records{};
};

void BM_AvFrame(benchmark::State &state) {
    View view((u32)state.range(0));
    TArray<HGrModel> models;
    for (auto _ : state) {
        AvUpdate(1.0f / 60);
        u32 first = 0, count = 0;
        AvCollectModels(1.0f / 60, &models, &first, &count);
        // Emptied each frame, so the list cannot grow from one iteration to the next.
        models.Truncate(0);
    }
}

// Order is min x, min y, max x, max y. The 3000 by 3000 square covers about 0.7% of the 36000 by
// 36000 area agents start in, so of 5000 agents some 35 are expected inside.
const f32 kRect[4] = {-1500, -1500, 1500, 1500};

void BM_AvQueryAgentsInRect(benchmark::State &state) {
    View view((u32)state.range(0));
    // One update before the loop and none within it, so each pass queries the same positions.
    AvUpdate(1.0f / 60);
    TArray<u32> found;
    for (auto _ : state) {
        found.Truncate(0);
        AvQueryAgentsInRect(kRect, AV_KIND_CHAR, &found);
        benchmark::DoNotOptimize(found.Ptr());
    }
}

void BM_LinearWalk(benchmark::State &state) {
    View view((u32)state.range(0));
    AvUpdate(1.0f / 60);
    TArray<u32> all, found;
    // The ids are gathered once outside the timing; the loop still pays for a ManagerFindAgent
    // lookup per id as well as the comparison.
    AvQueryAgents(AV_KIND_CHAR, &all);
    for (auto _ : state) {
        found.Truncate(0);
        for (u32 i = 0; i < all.Count(); ++i) {
            const AvAgent *agent = ManagerFindAgent(all[i]);
            const GrVec3 &p = agent->m_position;
            // Edges count as inside: an agent at x = 1500 exactly is found.
            if (p.x >= kRect[0] && p.x <= kRect[2] && p.y >= kRect[1] && p.y <= kRect[3]) found.Add(all[i]);
        }
        benchmark::DoNotOptimize(found.Ptr());
    }
}

} // namespace

BENCHMARK(BM_AvFrame)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AvQueryAgentsInRect)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearWalk)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

BENCH_MAIN_PAIRS({"BM_AvQueryAgentsInRect", "BM_LinearWalk"})
