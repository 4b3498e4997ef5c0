// The agent simulation: a world of 500 to 2000 walking agents among circular obstacles (server ticks and
// client frames per simulated second), the timer queue's fire-and-requeue beside std::priority_queue, the
// cell map's neighbour gather beside a scan of every agent, and the pair grid's bytes beside a grid that
// keeps every block (ids 1000, 10000 and 65535).
#include "base/rtl/prop.h"
#include "bench/benchpair.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"

#include <cmath>
#include <memory>
#include <queue>
#include <random>
#include <vector>

namespace {

constexpr float kWorld = 20000; // half the map's width
constexpr u32 kCircles = 64;

std::vector<float> &Circles() {
    static std::vector<float> circles = [] {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> at(-kWorld, kWorld), radius(50, 300);
        std::vector<float> out;
        for (u32 k = 0; k < kCircles; ++k) out.insert(out.end(), {at(random), at(random), radius(random)});
        return out;
    }();
    return circles;
}

// The obstacles as the path map answers: the circles of the search rectangle.
float Obstacle(const MapPoint *start, const float move[2], float radius, const float rect[4], float center[2],
               float *r) {
    center[0] = center[1] = AGENT_INF;
    *r = 0;
    float a = move[0] * move[0] + move[1] * move[1];
    if (a == 0) return AGENT_INF;
    float best = AGENT_INF;
    const std::vector<float> &c = Circles();
    for (size_t k = 0; k < c.size(); k += 3) {
        if (c[k] + c[k + 2] < rect[0] || c[k] - c[k + 2] > rect[2] || c[k + 1] + c[k + 2] < rect[1] ||
            c[k + 1] - c[k + 2] > rect[3])
            continue;
        float dx = start->x - c[k], dy = start->y - c[k + 1];
        float b = dx * move[0] + dy * move[1];
        if (b >= 0) continue;
        float reach = c[k + 2] + radius, distSq = dx * dx + dy * dy;
        float t = 0;
        if (distSq >= reach * reach) {
            float disc = b * b - a * (distSq - reach * reach);
            t = disc > 0 ? (-b - std::sqrt(disc)) / a : AGENT_INF;
        }
        if (t >= 0 && t < best) {
            best = t;
            center[0] = c[k];
            center[1] = c[k + 1];
            *r = c[k + 2];
        }
    }
    return best;
}
bool Walkable(const MapPoint *p) {
    const std::vector<float> &c = Circles();
    for (size_t k = 0; k < c.size(); k += 3)
        if ((p->x - c[k]) * (p->x - c[k]) + (p->y - c[k + 1]) * (p->y - c[k + 1]) < c[k + 2] * c[k + 2])
            return false;
    return true;
}
void Dir(const MapPoint *start, const float move[2], bool, u32 maxCount, u32 *count, MapPoint *path) {
    *count = 1;
    path[0] = {start->x + move[0], start->y + move[1], start->plane, nullptr};
}
void Find(const MapPoint *, const MapPoint *goal, float, u32, u32 *count, MapPoint *path) {
    *count = 1;
    path[0] = *goal;
}
float Distance(const MapPoint *a, const MapPoint *b, float maxDistance, bool) {
    float d = std::hypot(a->x - b->x, a->y - b->y);
    return d > maxDistance + 1 ? maxDistance + 1 : d;
}
const AgentMapProcs s_map = {Walkable, Obstacle, Dir, Find, Distance};

void NoNote(const AgentNotification *) {}
void Factory(u32, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = NoNote;
    *param = nullptr;
}

void Recv(std::vector<u32> record) {
    g_agentMsgHandlers[record[0] - AGENT_MSG_RECV_FIRST](record.data(), nullptr);
}

// A property context with a world of count agents at random walkable points.
class World {
public:
    explicit World(u32 count) : m_random(count) {
        g_agentMapSeam.Register(&s_map);
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        AgentRegisterDef(1, Factory);
        AgentSetWorldDims(-kWorld, -kWorld, kWorld, kWorld);
        for (u32 id = 1; id <= count; ++id) {
            // Message 32: a standing solid agent of definition 1, radius 20, speed 150, facing +x.
            MapPoint p = RandomPoint();
            std::vector<u32> record(29, 0);
            record[0] = 32;
            record[1] = id;
            record[3] = 1;
            record[4] = AGENT_FLAG_SOLID;
            record[5] = AgentFloatBits(p.x);
            record[6] = AgentFloatBits(p.y);
            record[8] = AgentFloatBits(1);
            record[10] = 1;
            record[11] = AgentFloatBits(150);
            record[12] = AgentFloatBits(1);
            record[13] = AgentFloatBits(20);
            Recv(record);
        }
    }
    ~World() {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        g_agentMapSeam.Register(nullptr);
    }
    MapPoint RandomPoint() {
        std::uniform_real_distribution<float> at(-kWorld, kWorld);
        for (;;) {
            MapPoint p = {at(m_random), at(m_random), 0, nullptr};
            if (Walkable(&p)) return p;
        }
    }
    // The server sends each standing agent somewhere new.
    void SendOff(u32 count) {
        for (u32 id = 1; id <= count; ++id) {
            if (AgentFind(AgentCtx(), WORLD_SYNC, id)->Walking()) continue;
            MapPoint p = RandomPoint();
            Recv({41, id, AgentFloatBits(p.x), AgentFloatBits(p.y), 0, 0});
        }
    }

private:
    std::mt19937 m_random;
    PropContext *m_context;
};

// A simulated second: ten server ticks and sixty client frames, with every standing agent sent off.
void BM_AgentWorldSecond(benchmark::State &state) {
    u32 count = (u32)state.range(0);
    World world(count);
    for (auto _ : state) {
        world.SendOff(count);
        for (u32 tick = 0; tick < 10; ++tick) {
            Recv({30, 100});
            for (u32 frame = 0; frame < 6; ++frame) AgentAdvance(16);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["agent_seconds"] =
        benchmark::Counter((double)state.iterations() * count, benchmark::Counter::kIsRate);
}

// The pattern of the agents' queue: the first timer fires and goes back in further on.
class BenchTimer : public AgentTimer {
public:
    explicit BenchTimer(u32 id) : AgentTimer(id) {}
    void Fire() override {
        m_state = m_state * 1664525 + 1013904223;
        AgentTimerSet(this, m_queue->m_time + 1 + (m_state >> 20) % 4000);
    }
    u32 m_state = 1;
};

void BM_AgentTimerQueue(benchmark::State &state) {
    u32 count = (u32)state.range(0);
    PropContext *context = PropContextCreate(0);
    PropContextSet(context);
    std::vector<std::unique_ptr<BenchTimer>> timers;
    for (u32 k = 0; k < count; ++k) {
        timers.push_back(std::make_unique<BenchTimer>(k));
        timers.back()->m_state = k + 1;
        AgentTimerSet(timers.back().get(), 1 + k % 4000);
    }
    AgentTimerQueue &queue = AgentCtx()->world[WORLD_SYNC].timerQueue;
    for (auto _ : state) queue.Advance(100);
    timers.clear(); // each leaves the queue
    PropContextSet(nullptr);
    PropContextDestroy(context);
    state.SetItemsProcessed(state.iterations() * 100);
}

struct StdEntry {
    u32 time, tieBreak, state;
    bool operator>(const StdEntry &other) const {
        s32 diff = (s32)(time - other.time);
        return diff > 0 || (diff == 0 && tieBreak > other.tieBreak);
    }
};

void BM_StdPriorityQueue(benchmark::State &state) {
    u32 count = (u32)state.range(0);
    std::priority_queue<StdEntry, std::vector<StdEntry>, std::greater<StdEntry>> queue;
    for (u32 k = 0; k < count; ++k) queue.push({1 + k % 4000, k, k + 1});
    u32 now = 0;
    for (auto _ : state) {
        // The same: advance 100 ms, firing and requeuing what falls due.
        u32 end = now + 100;
        while ((s32)(queue.top().time - end) <= 0) {
            StdEntry top = queue.top();
            queue.pop();
            now = top.time;
            top.state = top.state * 1664525 + 1013904223;
            top.time = now + 1 + (top.state >> 20) % 4000;
            queue.push(top);
        }
        now = end;
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

// The agents near each agent: the cell map's gather of its cells.
void BM_AgentCellGather(benchmark::State &state) {
    u32 count = (u32)state.range(0);
    World world(count);
    AgentContext *ctx = AgentCtx();
    CBitArray near;
    u64 found = 0;
    for (auto _ : state) {
        for (u32 id = 1; id <= count; ++id) {
            Agent *agent = AgentFind(ctx, WORLD_SYNC, id);
            ctx->world[WORLD_SYNC].cellMap.Gather(0, agent->cellRects[1], &near);
            for (u32 w = 0; w < near.Count(); ++w) found += (u32)__builtin_popcount(near.m_data[w]);
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * count);
}

// The same neighbours by looking at every agent's distance.
void BM_AgentScanAll(benchmark::State &state) {
    u32 count = (u32)state.range(0);
    World world(count);
    AgentContext *ctx = AgentCtx();
    std::vector<MapPoint> points;
    for (u32 id = 1; id <= count; ++id) points.push_back(AgentFind(ctx, WORLD_SYNC, id)->m_point);
    const float range = CELL_SIZE; // what one cell's reach amounts to
    u64 found = 0;
    for (auto _ : state) {
        for (u32 a = 0; a < count; ++a) {
            for (u32 b = 0; b < count; ++b) {
                float dx = points[a].x - points[b].x, dy = points[a].y - points[b].y;
                found += dx * dx + dy * dy < range * range;
            }
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * count);
}

// The pair grid of agents with ids below the argument: the bytes it holds, and what a grid that keeps
// every block would hold (counters; the time is that of growing it).
void BM_AgentPairGridBytes(benchmark::State &state) {
    u32 ids = (u32)state.range(0);
    u32 bytes = 0;
    for (auto _ : state) {
        AgentPairGrid grid;
        for (u32 id = 1; id < ids; id += ids / 64) grid.Grow(id + 1);
        grid.Grow(ids);
        bytes = grid.Bytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = bytes;
    state.counters["dense_bytes"] = (double)AgentPairGrid::DenseBytes(ids);
}

} // namespace

BENCHMARK(BM_AgentWorldSecond)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentTimerQueue)->Arg(2000)->Arg(20000);
BENCHMARK(BM_StdPriorityQueue)->Arg(2000)->Arg(20000);
BENCHMARK(BM_AgentCellGather)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentScanAll)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentPairGridBytes)->Arg(1000)->Arg(10000)->Arg(65535);

BENCH_MAIN_PAIRS({"BM_AgentTimerQueue", "BM_StdPriorityQueue"}, {"BM_AgentCellGather", "BM_AgentScanAll"})
