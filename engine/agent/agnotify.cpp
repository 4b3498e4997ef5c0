// The cell maps and pair grids of the worlds, and the notification queue that carries what happened to the
// agents to the client modules owning their definitions, delivered only at the flush points.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/agent/agint.h"

namespace {

// A pair's value takes 2 bits, so one 32-bit word holds the values for 16 agents.
constexpr u32 PAIR_BLOCK_AGENTS = 16;

// Saturates instead of casting directly, because converting an out-of-range value to i8 is
// undefined. The negated test sends NaN to the minimum.
i8 CellCoord(double value) {
    if (!(value >= CELL_COORD_MIN)) return (i8)CELL_COORD_MIN;
    if (value > CELL_COORD_MAX) return (i8)CELL_COORD_MAX;
    return (i8)value;
}

void ClearBit(CBitArray *set, u32 bit) {
    u32 word = bit / 32;
    // A set too short to hold the bit already reads as clear, so nothing needs to grow.
    if (word >= set->Count()) return;
    set->m_data[word] &= ~(1u << (bit % 32));
    set->Trim(set->Count());
}

// The distance from the footprint's edge to the cell boundary ahead, on one axis.
float BoundaryDistance(float position, float radius, float velocity, i8 low, i8 high) {
    return velocity > 0 ? (float)high * CELL_SIZE - (position + radius)
                        : (position - radius) - (float)low * CELL_SIZE;
}

// Hands the entries of one buffer to their functions in the order posted. The flush makes sure
// that new notifications go into the other buffer, so this one does not grow during the walk.
void Deliver(AgentContext *ctx, u32 index) {
    TArray<AgentPendingNotification> &buffer = ctx->notifyQueue.m_buffers[index];
    for (u32 i = 0; i < buffer.Count(); ++i) {
        AgentPendingNotification entry = buffer[i];
        entry.func(&entry.notification);
        // The destroyed notification ends an agent's life: the client function has been told by
        // now, so both records can be freed. Freeing them earlier would leave nothing for the
        // client to look up during the call.
        if (entry.notification.type != AGENT_NOTIFY_DESTROYED) continue;
        u32 id = entry.notification.agent;
        Agent *synced = AgentFind(ctx, WORLD_SYNC, id);
        Agent *predicted = AgentFind(ctx, WORLD_ASYNC, id);
        ASSERTMSG(synced && predicted, "both records of a destroyed agent");
        AgentDelete(ctx, synced);
        AgentDelete(ctx, predicted);
    }
    buffer.Truncate(0);
}

} // namespace

// Gives a half-open rectangle of cells, in which merely touching a cell counts. In units of a
// cell, x 2.5 with r 0.25 gives x0 2 and x1 3, one column; x 2 with r 0 gives 1 and 3, the columns
// on both sides of the boundary.
CellRect CellRectOfPoint(float x, float y, float r) {
    CellRect rect;
    rect.x0 = CellCoord(std::ceil(((double)x - r) / CELL_SIZE) - 1);
    rect.y0 = CellCoord(std::ceil(((double)y - r) / CELL_SIZE) - 1);
    rect.x1 = CellCoord(std::floor(((double)x + r) / CELL_SIZE) + 1);
    rect.y1 = CellCoord(std::floor(((double)y + r) / CELL_SIZE) + 1);
    return rect;
}

// Empties the cells, so the rectangles stored in the agents no longer match them.
// AgentCellsRebuild must follow to enter the agents again.
void AgentCellMap::SetDims(const CellRect &dims) {
    m_dims = dims;
    for (TArray<CBitArray> &link : m_links) {
        link.Clear();
        link.SetCount(Width() * Height());
    }
}

// A rectangle wholly outside collapses to an empty one on the border: with columns 0 to 10, 12 to
// 14 becomes 10 to 10 and covers no cell.
CellRect AgentCellMap::Clamp(const CellRect &rect) const {
    auto clamp = [](i8 v, i8 lo, i8 hi) { return v < lo ? lo : v > hi ? hi : v; };
    CellRect out;
    out.x0 = clamp(rect.x0, m_dims.x0, m_dims.x1);
    out.y0 = clamp(rect.y0, m_dims.y0, m_dims.y1);
    out.x1 = clamp(rect.x1, m_dims.x0, m_dims.x1);
    out.y1 = clamp(rect.y1, m_dims.y0, m_dims.y1);
    ASSERTMSG(out.x0 <= out.x1 && out.y0 <= out.y1, "cell rectangle not inverted");
    return out;
}

// Clears the agent's bit in the cells of the stored rectangle, sets it in the new ones and stores
// the result. The stored rectangle must therefore be what the last Move left, or old bits would
// remain. An empty rectangle takes the agent off the link.
bool AgentCellMap::Move(u32 link, u32 agent, CellRect *stored, const CellRect &rect) {
    CellRect next = rect.IsEmpty() ? rect : Clamp(rect);
    if (next == *stored) return false;
    u32 width = Width();
    TArray<CBitArray> &cells = m_links[link];
    for (s32 y = stored->y0; y < stored->y1; ++y) {
        for (s32 x = stored->x0; x < stored->x1; ++x)
            ClearBit(&cells[(u32)(y - m_dims.y0) * width + (u32)(x - m_dims.x0)], agent);
    }
    for (s32 y = next.y0; y < next.y1; ++y) {
        for (s32 x = next.x0; x < next.x1; ++x)
            cells[(u32)(y - m_dims.y0) * width + (u32)(x - m_dims.x0)].SetBit(agent);
    }
    *stored = next;
    return true;
}

// Collects the agents by shared cells alone, so the result may include some that are not truly
// near; callers measure distances themselves if they need them.
void AgentCellMap::Gather(u32 link, const CellRect &rect, CBitArray *out) const {
    out->Truncate(0);
    if (rect.IsEmpty()) return;
    CellRect r = Clamp(rect);
    u32 width = Width();
    for (s32 y = r.y0; y < r.y1; ++y) {
        for (s32 x = r.x0; x < r.x1; ++x)
            out->Or(m_links[link][(u32)(y - m_dims.y0) * width + (u32)(x - m_dims.x0)]);
    }
}

u32 AgentCellMap::CountBits(u32 link, u32 agent) const {
    u32 count = 0;
    for (u32 i = 0; i < m_links[link].Count(); ++i) count += m_links[link][i].TestBit(agent) ? 1 : 0;
    return count;
}

// Each block has one word per id, so growing lengthens the existing blocks as well as the table of
// blocks. From 20 to 40 ids, an allocated block goes from 80 to 160 bytes, with the new tail
// zeroed, and the table from 2 blocks to 3.
void AgentPairGrid::Grow(u32 idCount) {
    if (idCount <= m_idCount) return;
    for (u32 b = 0; b < m_blocks.Count(); ++b) {
        if (!m_blocks[b]) continue;
        m_blocks[b] = (u32 *)REALLOC(m_blocks[b], idCount * 4);
        memset(m_blocks[b] + m_idCount, 0, (idCount - m_idCount) * 4);
    }
    u32 blocks = (idCount + PAIR_BLOCK_AGENTS - 1) / PAIR_BLOCK_AGENTS;
    u32 old = m_blocks.Count();
    if (blocks > old) {
        m_blocks.SetCount(blocks);
        m_blocks.ZeroRange(old, blocks - old);
    }
    m_idCount = idCount;
}

// The pair is ordered: (a, b) and (b, a) are separate values. For b 37 the value sits in block 2,
// word a, at bit 10. A block that was not allocated reads as zero.
u32 AgentPairGrid::Get(u32 a, u32 b) const {
    ASSERT(a < m_idCount && b < m_idCount);
    const u32 *block = m_blocks[b / PAIR_BLOCK_AGENTS];
    return block ? (block[a] >> (2 * (b % PAIR_BLOCK_AGENTS))) & 3 : 0;
}

void AgentPairGrid::Set(u32 a, u32 b, u32 value) {
    ASSERT(a < m_idCount && b < m_idCount && value <= 3);
    // A reference to the table's slot, so that allocating and freeing below update the table
    // itself.
    u32 *&block = m_blocks[b / PAIR_BLOCK_AGENTS];
    if (!block) {
        if (!value) return;
        block = (u32 *)ALLOCZERO(m_idCount * 4);
    }
    u32 shift = 2 * (b % PAIR_BLOCK_AGENTS);
    block[a] = (block[a] & ~(3u << shift)) | value << shift;
    // Writing a zero may have emptied the block, which is then freed. An allocated block thus
    // holds at least one non-zero value between calls.
    if (value) return;
    for (u32 i = 0; i < m_idCount; ++i) {
        if (block[i]) return;
    }
    FREE(block);
    block = nullptr;
}

void AgentPairGrid::Clear() {
    for (u32 b = 0; b < m_blocks.Count(); ++b) FREE(m_blocks[b]);
    m_blocks.Clear();
    m_idCount = 0;
}

u32 AgentPairGrid::Bytes() const {
    u32 bytes = m_blocks.m_alloc * (u32)sizeof(u32 *);
    for (u32 b = 0; b < m_blocks.Count(); ++b) bytes += m_blocks[b] ? m_idCount * 4 : 0;
    return bytes;
}

// The cast widens the block count before the multiplications, so they run in 64 bits. For 20 ids
// it is 2 blocks of 20 words, 160 bytes.
u64 AgentPairGrid::DenseBytes(u32 idCount) {
    return (u64)((idCount + PAIR_BLOCK_AGENTS - 1) / PAIR_BLOCK_AGENTS) * idCount * 4;
}

float AgentSpacing(const Agent *agent) {
    return AgentCtx()->def[agent->agentDef].spacing;
}

// Enters the agent into its cells at position p and works out when its movement will next change
// them. Link 0 covers the body with half its spacing and is left empty for an invisible agent;
// link 1 covers the visibility radius, or the same area when there is none.
bool AgentUpdateCells(Agent *agent, u32 t, const MapPoint &p) {
    AgentCellMap &map = AgentCtx()->world[agent->m_world].cellMap;
    float r0 = agent->m_boundingRadius + 0.5f * AgentSpacing(agent);
    float r1 = agent->m_visibilityRadiusCount ? agent->visibilityRadii[0] : r0;
    bool placed = AgentPointValid(p) && agent->InWorld();
    CellRect rect0{}, rect1{};
    if (placed) {
        if (!agent->Invisible()) rect0 = CellRectOfPoint(p.x, p.y, r0);
        rect1 = CellRectOfPoint(p.x, p.y, r1);
    }
    bool changed = map.Move(0, agent->agent, &agent->cellRects[0], rect0);
    // Move stands before the || so that it runs even when link 0 has already changed.
    changed = map.Move(1, agent->agent, &agent->cellRects[1], rect1) || changed;
    // Zero means that no cell event is due, which holds for a resting or unplaced agent.
    agent->cellEventMs = 0;
    if (!placed || (agent->velocity[0] == 0 && agent->velocity[1] == 0)) return changed;
    float bestMs = AGENT_INF;
    for (u32 axis = 0; axis < 2; ++axis) {
        float v = agent->velocity[axis];
        if (v == 0) continue;
        float position = axis ? p.y : p.x;
        float distance = AGENT_INF;
        for (u32 link = agent->Invisible() ? 1 : 0; link < LINKS; ++link) {
            const CellRect &rect = agent->cellRects[link];
            float d = axis ? BoundaryDistance(position, link ? r1 : r0, v, rect.y0, rect.y1)
                           : BoundaryDistance(position, link ? r1 : r0, v, rect.x0, rect.x1);
            if (d < distance) distance = d;
        }
        // Clamping at the map's edge can leave the footprint past its boundary; that counts as
        // reached.
        if (distance < 0) distance = 0;
        // A distance of 50 at speed 200 gives 250 ms. Rounding up keeps the event from coming
        // before the crossing, and the minimum of 1 below keeps it from falling on the present
        // moment again and again.
        float ms = distance * 1000.0f / std::fabs(v);
        ms = std::ceil(ms > AGENT_EVENT_CAP_MS ? AGENT_EVENT_CAP_MS : ms);
        if (ms == 0) ms = 1;
        if (ms < bestMs) bestMs = ms;
    }
    agent->cellEventMs = AgentEventTime(t + (u32)bestMs);
    return changed;
}

void AgentCellsRebuild(AgentContext *ctx) {
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        TArray<Agent *> &agents = ctx->world[w].agentArray;
        for (u32 id = 0; id < agents.Count(); ++id) {
            // The stored rectangles are reset first, or Move would clear bits by coordinates of
            // the former dimensions.
            if (agents[id]) agents[id]->cellRects[0] = agents[id]->cellRects[1] = CellRect{};
        }
        u32 now = AgentWorldTime(ctx, w);
        for (u32 id = 0; id < agents.Count(); ++id) {
            Agent *agent = agents[id];
            if (!agent || !agent->InWorld()) continue;
            AgentUpdateCells(agent, now, AgentPositionAt(agent, now));
            AgentReschedule(agent, now);
        }
    }
}

void AgentNotifyRegister(AgentContext *ctx, u32 id, AgentNotifyFunc func, void *param) {
    ASSERTMSG(id && func, "id && func");
    TArray<AgentNotifyReg> &regs = ctx->notifyQueue.m_regs;
    if (regs.Count() <= id) {
        u32 old = regs.Count();
        regs.SetCount(id + 1);
        regs.ZeroRange(old, id + 1 - old);
    }
    regs[id] = {0, func, param};
}

void AgentNotifyPost(AgentContext *ctx, u32 type, u32 agent, u32 other, u32 value) {
    Agent *a = AgentFind(ctx, WORLD_SYNC, agent);
    Agent *b = other ? AgentFind(ctx, WORLD_SYNC, other) : nullptr;
    // Notifications about an agent being destroyed are discarded, so its last one must be posted
    // before it is marked.
    if (!a || a->Destroying() || (other && (!b || b->Destroying()))) return;
    const TArray<AgentNotifyReg> &regs = ctx->notifyQueue.m_regs;
    ASSERTMSG(agent < regs.Count() && regs[agent].func, "a notification function for the agent");
    AgentPendingNotification entry{};
    // Function and object are copied now, so a later registration does not redirect what is
    // already queued.
    entry.func = regs[agent].func;
    entry.notification.type = type;
    entry.notification.agent = agent;
    entry.notification.def = a->agentDef;
    entry.notification.object = regs[agent].param;
    if (b) {
        entry.notification.other = other;
        entry.notification.otherDef = b->agentDef;
        entry.notification.otherObject = other < regs.Count() ? regs[other].param : nullptr;
    }
    entry.notification.value = value;
    AgentNotifyQueue &queue = ctx->notifyQueue;
    queue.m_buffers[queue.m_current].Add(entry);
}

void AgentNotifyFlush(AgentContext *ctx) {
    AgentNotifyQueue &queue = ctx->notifyQueue;
    // A function that reaches a flush point itself leaves its notifications to the flush running.
    if (queue.m_flushing || (!queue.m_buffers[0].Count() && !queue.m_buffers[1].Count())) return;
    queue.m_flushing = true;
    // The buffer not in use for posting holds what was left over from the last flush, so it goes
    // first to keep the order. What its functions post joins the current buffer, delivered next.
    Deliver(ctx, 1 - queue.m_current);
    if (queue.m_buffers[queue.m_current].Count()) {
        u32 former = queue.m_current;
        queue.m_current = 1 - former;
        Deliver(ctx, former);
        // Functions of the second delivery posted into the new current buffer. Switching again
        // makes that buffer the older one, which the next flush delivers first.
        if (queue.m_buffers[queue.m_current].Count()) queue.m_current = 1 - queue.m_current;
    }
    queue.m_flushing = false;
}
