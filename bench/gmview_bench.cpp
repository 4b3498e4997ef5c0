// The game view's frame with 200 walking agents over a map of hills: its update (camera, the agent view's
// camera), tick (agents) and render (models, map, lights, hover test) as the frame system sends them, beside
// what the frame cannot do without, the agents' step with AvCollectModels and the map's update and MapRender
// alone. The view's own work is the difference; the frame's budget is 16 ms.
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/benchpair.h"
#include "bench/uibenchhost.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avseam.h"
#include "game/const/constmissioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmview.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr u32 AGENTS = 200;
constexpr f32 STEP = 1.0f / 60;

void NoNote(const AgentNotification *) {}
// Gives an agent a callback that does nothing and a null parameter; the float and the last output
// are left as the caller set them.
void Factory(u32, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = NoNote;
    *param = nullptr;
}

class Record : public AvAgent {
public:
    explicit Record(u32 id) : AvAgent(id, AV_KIND_CHAR) {
        m_cylinder[1][0] = 20;
        m_cylinder[1][1] = 100;
    }
    // Returns false without touching the model array, so these records add no models of their own
    // through this call.
    bool Render(bool, f32, TArray<HGrModel> *) override { return false; }
};
AvAgent *MakeRecord(u32 agent, u32, u32, u32) {
    return new Record(agent);
}

// The interface on a hidden software device, a map of 8 x 8 chunks of hills, 200 agents walking over it
// and the game view.
struct World {
    World() {
        host.CreateContext();
        TimeSetContextClock(0x1000000, 0);
        host.Start(640, 480);
        PrefInit();
        TerrainRegister();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const f32 dims[2] = {8 * 3072, 8 * 3072};
        map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
        TrnMapMgr &mgr = map->terrain->mapMgr;
        // Both loops include the upper bound, so (dims.x + 1) x (dims.y + 1) heights are written.
        // They lie between -800 and 0, with -400 at grid point 0, 0; up is negative z.
        for (u32 y = 0; y <= mgr.dims.y; ++y)
            for (u32 x = 0; x <= mgr.dims.x; ++x)
                mgr.heights.At(x, y) = -400.0f * (1 + std::sin((f32)x * 0.09f) * std::cos((f32)y * 0.07f));
        // MapGetRect and the other map calls below take no map argument, so the slot is filled
        // before they run.
        PropSet(PROP_SLOT_MAP, map);
        MapSetTerrainBudget(MAP_TERRAIN_BUDGET_UNLIMITED);
        MapRect rect;
        MapGetRect(&rect);
        AgentRegisterDef(2, Factory);
        AgentSetWorldDims(rect.minX, rect.minY, rect.maxX, rect.maxY);
        // Starts from the default procedures and replaces only the one that creates characters.
        // The table is a member because its address is registered and has to stay valid until the
        // destructor registers null.
        records = g_avRecordSeam.Defaults();
        records.createChar = MakeRecord;
        g_avRecordSeam.Register(&records);
        AvInitialize();
        // A fixed seed gives the agents the same starts and targets in each run.
        std::mt19937 random(AGENTS);
        std::uniform_real_distribution<f32> x(rect.minX * 0.2f, rect.maxX * 0.2f), y(rect.minY * 0.2f, rect.maxY * 0.2f);
        for (u32 id = 1; id <= AGENTS; ++id) {
            // The creation message is built by hand as 29 zeroed words, with floats stored as
            // their bit patterns, and goes straight to its handler. The handler table starts at
            // the first received message id, hence the subtraction from 32.
            std::vector<u32> record(29, 0);
            record[0] = 32;
            record[1] = id;
            record[3] = 2;
            record[5] = AgentFloatBits(x(random));
            record[6] = AgentFloatBits(y(random));
            record[8] = AgentFloatBits(1);
            record[10] = 1;
            record[11] = AgentFloatBits(150);
            record[12] = AgentFloatBits(1);
            record[13] = AgentFloatBits(20);
            g_agentMsgHandlers[32 - AGENT_MSG_RECV_FIRST](record.data(), nullptr);
            // The agent has been through the message handler before its view record is made and
            // its walk is ordered.
            AvCreateChar(id, 0);
            AgentMoveTo(id, {x(random), y(random), 0, nullptr}, 1.0f, 0, 0);
        }
        AvSetViewAgent(1);
        view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, nullptr, nullptr);
    }
    // Takes things down in reverse: the view, the agent view, the registered procedures, then the
    // map. The slot is cleared before the map is destroyed, so it does not point at a dead map.
    ~World() {
        FrameDestroy(view);
        AvShutdown();
        g_avRecordSeam.Register(nullptr);
        PropSet(PROP_SLOT_MAP, nullptr);
        MapDataDestroy(map);
    }
    // Calls the view's procedure directly with a hand-made header, so no frame system dispatch is
    // timed.
    void Send(u32 msg, void *data) { GmViewProc(FrameMsgHdr{view, msg, nullptr, 0, 0, 0}, data, nullptr); }

    // Declared first, so it is destroyed last and still exists while the destructor's body runs.
    UiBenchHost host;
    MapData *map = nullptr;
    AvRecordProcs records{};
    u32 view = 0;
};

World &TheWorld() {
    // Built once, on the first call, and shared by both benchmarks; the agents go on from wherever
    // the earlier benchmark left them.
    static World s_world;
    return s_world;
}

void BM_GmViewFrame(benchmark::State &state) {
    World &world = TheWorld();
    FrameUpdateData update{STEP, STEP, nullptr};
    FrameTickData tick{STEP, STEP};
    f32 elapsed = STEP;
    for (auto _ : state) {
        world.Send(FRAME_MSG_UPDATE, &update);
        world.Send(FRAME_MSG_TICK, &tick);
        world.Send(FRAME_MSG_RENDER, &elapsed);
    }
}
BENCHMARK(BM_GmViewFrame)->Unit(benchmark::kMillisecond);

void BM_MapRenderAndAgentsAlone(benchmark::State &state) {
    // Called only to make sure the world exists before timing starts.
    TheWorld();
    TArray<HGrModel> models, extra;
    // With negative z up, the eye is 1,100 above the target and 1,500 away from it along y.
    const MathVec3 eye{0, -1500, -1500}, target{0, 0, -400};
    for (auto _ : state) {
        AvUpdate(STEP);
        MathVec3 dir;
        MapUpdate(STEP, eye, target, {0, 0, -1}, &dir);
        u32 first = 0, count = 0, clear = 0, color = 0;
        AvCollectModels(STEP, &models, &first, &count);
        MapRender(STEP, &models, &extra, &clear, &color);
        // Emptied each pass, so that models do not pile up from one iteration to the next.
        models.Truncate(0);
        extra.Truncate(0);
    }
}
BENCHMARK(BM_MapRenderAndAgentsAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_PAIRS({"BM_GmViewFrame", "BM_MapRenderAndAgentsAlone"})
