// libFuzzer target of the agent simulation: the server's records into the agent message handlers, between
// them frames of the prediction clock and the interface's commands on the agents that exist, on a map with
// two circular obstacles. Nothing may crash, assert or leak, and after every step each agent's bits in the
// cell maps must be exactly the cells of its stored rectangles (an agent that is gone has none).
#include "base/rtl/prop.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// The handlers' refusals are logged; here they go nowhere.
void LogPrintfAtA(u32, const char *, s32, const char *, ...) {}

namespace {

constexpr float kWorld = 5000; // the map's half width
constexpr u32 kIds = 12;       // agent ids 1..kIds, mostly

// Two obstacles near the middle, as the path map answers for them.
const float kCircles[2][3] = {{300, 0, 80}, {-600, 400, 150}};

bool Walkable(const MapPoint *p) {
    for (const auto &c : kCircles)
        if ((p->x - c[0]) * (p->x - c[0]) + (p->y - c[1]) * (p->y - c[1]) < c[2] * c[2]) return false;
    return true;
}
float Obstacle(const MapPoint *start, const float move[2], float radius, const float[4], float center[2],
               float *r) {
    center[0] = center[1] = AGENT_INF;
    *r = 0;
    float a = move[0] * move[0] + move[1] * move[1];
    if (a == 0) return AGENT_INF;
    float best = AGENT_INF;
    for (const auto &c : kCircles) {
        float dx = start->x - c[0], dy = start->y - c[1];
        float b = dx * move[0] + dy * move[1];
        if (b >= 0) continue;
        float reach = c[2] + radius, distSq = dx * dx + dy * dy;
        float t = 0;
        if (distSq >= reach * reach) {
            float disc = b * b - a * (distSq - reach * reach);
            t = disc > 0 ? (-b - std::sqrt(disc)) / a : AGENT_INF;
            if (t < 0) t = AGENT_INF;
        }
        if (t < best) {
            best = t;
            center[0] = c[0];
            center[1] = c[1];
            *r = c[2];
        }
    }
    return best;
}
void Dir(const MapPoint *start, const float move[2], bool, u32 maxCount, u32 *count, MapPoint *path) {
    *count = maxCount ? 1 : 0;
    if (maxCount) path[0] = {start->x + move[0], start->y + move[1], start->plane, nullptr};
}
void Find(const MapPoint *, const MapPoint *goal, float, u32 maxCount, u32 *count, MapPoint *path) {
    *count = maxCount ? 1 : 0;
    if (maxCount) path[0] = *goal;
}
float Distance(const MapPoint *a, const MapPoint *b, float maxDistance, bool) {
    float d = std::hypot(a->x - b->x, a->y - b->y);
    return d > maxDistance + 1 ? maxDistance + 1 : d;
}
const AgentMapProcs s_map = {Walkable, Obstacle, Dir, Find, Distance};

// A notification function that sometimes steers the agent it hears of, as a client would.
void Note(const AgentNotification *note) {
    if (note->type == AGENT_NOTIFY_MOVE_ARRIVED && AgentExists(note->agent))
        AgentRotateTo(note->agent, 1.0f, 2.0f, 0);
}
void Factory(u32, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = Note;
    *param = nullptr;
}

class Input {
public:
    Input(const u8 *data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    u8 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    u32 Raw() {
        u32 v = 0;
        for (int k = 0; k < 4; ++k) v |= (u32)Byte() << (8 * k);
        return v;
    }
    // A field slot: a small number, a float of the map's scale, or any bits.
    u32 Slot() {
        u8 kind = Byte();
        switch (kind % 4) {
        case 0: return Byte() % (kIds + 2);
        case 1: return AgentFloatBits(((float)Byte() - 128) * (kWorld / 100));
        case 2: return AgentFloatBits((float)Byte() / 8);
        default: return Raw();
        }
    }

private:
    const u8 *m_data;
    size_t m_size;
    size_t m_at = 0;
};

void CheckCells(AgentContext *ctx) {
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        const AgentCellMap &map = ctx->world[w].cellMap;
        const TArray<Agent *> &agents = ctx->world[w].agentArray;
        u32 width = map.Width();
        for (u32 link = 0; link < LINKS; ++link) {
            // Every bit set belongs to an agent in the world whose rectangle holds the cell.
            for (u32 cell = 0; cell < map.m_links[link].Count(); ++cell) {
                const CBitArray &bits = map.m_links[link][cell];
                s32 x = map.m_dims.x0 + (s32)(cell % width), y = map.m_dims.y0 + (s32)(cell / width);
                for (u32 word = 0; word < bits.Count(); ++word) {
                    for (u32 set = bits.m_data[word]; set; set &= set - 1) {
                        u32 id = word * 32 + (u32)__builtin_ctz(set);
                        Agent *agent = id < agents.Count() ? agents[id] : nullptr;
                        if (!agent || !agent->InWorld()) abort();
                        const CellRect &r = agent->cellRects[link];
                        if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) abort();
                    }
                }
            }
            // And every cell of an agent's rectangle holds its bit.
            for (u32 id = 0; id < agents.Count(); ++id) {
                const Agent *agent = agents[id];
                if (!agent) continue;
                const CellRect &r = agent->cellRects[link];
                if (!agent->InWorld() && !r.IsEmpty()) abort();
                for (s32 y = r.y0; y < r.y1; ++y) {
                    for (s32 x = r.x0; x < r.x1; ++x) {
                        if (!map.m_links[link][(u32)(y - map.m_dims.y0) * width + (u32)(x - map.m_dims.x0)]
                                 .TestBit(id))
                            abort();
                    }
                }
            }
        }
    }
}

// One of the interface's commands on an agent that exists.
void Command(Input &in) {
    u32 id = 1 + in.Byte() % kIds;
    if (!AgentExists(id)) return;
    u8 which = in.Byte();
    MapPoint target = {((float)in.Byte() - 128) * 30, ((float)in.Byte() - 128) * 30, 0, nullptr};
    switch (which % 7) {
    case 0: AgentMoveTo(id, target, 0.01f + (float)(in.Byte() % 100) / 100, in.Byte() & 15, in.Byte()); break;
    case 1: AgentRotateTo(id, ((float)in.Byte() - 128) / 41, (float)(in.Byte() + 1) / 16, in.Byte()); break;
    case 2: {
        float direction[2] = {(float)in.Byte() - 128, (float)in.Byte() - 128};
        AgentSetFacing(id, direction, in.Byte() & 15);
        break;
    }
    case 3: AgentStop(id, in.Byte()); break;
    case 4: AgentStopRotation(id, in.Byte()); break;
    case 5: AgentReleaseControl(id); break;
    default: AgentResyncAll(); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    g_agentMapSeam.Register(&s_map);
    PropContext *context = PropContextCreate(0);
    PropContextSet(context);
    for (u32 def = 1; def <= 3; ++def) AgentRegisterDef(def, Factory); // 4..8 stay without a factory
    AgentSetWorldDims(-kWorld, -kWorld, kWorld, kWorld);
    Input in(data, size);
    std::vector<u32> record;
    while (in.More()) {
        u8 op = in.Byte();
        if (op < 200) {
            u32 id = AGENT_MSG_RECV_FIRST + op % AGENT_MSG_RECV_COUNT;
            // 29 slots hold the largest record (message 32).
            record.assign(30, 0);
            record[0] = id;
            for (u32 k = 1; k < record.size(); ++k) record[k] = in.Slot();
            g_agentMsgHandlers[id - AGENT_MSG_RECV_FIRST](record.data(), nullptr);
        } else if (op < 230) {
            AgentAdvance(in.Byte() * 8);
        } else {
            Command(in);
        }
        CheckCells(AgentCtx());
    }
    AgentRemoveAll(true);
    CheckCells(AgentCtx());
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
