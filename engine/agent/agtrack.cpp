// The tracker joins the two worlds: it records a short history of each agent's motion, steers the predicted
// copies of the agents the server moves along it, checks the server's view of the agent the player steers
// against the client's own path, and owns the prediction clock with its stall messages.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/agent/agint.h"

namespace {

// The prediction clock: the rate in 32nds while the server's ticks arrive, slowing after a silence.
constexpr u32 STALL_START_MS = 1250;
// From here on the prediction clock stands still; between the two limits its rate falls linearly.
constexpr u32 STALL_STOP_MS = 3250;
constexpr s32 LEAD_FAST = 250;         // the server's clock this far ahead: run faster
constexpr s32 LEAD_SLOW = -50;         // this far behind: slower
constexpr u32 NODE_MAX_AGE_MS = 2500;  // a state unchanged this long still gets a new node
constexpr u32 BLOCK_RECYCLE_MS = 5000; // the oldest block's newest node is this old: reuse the block
constexpr u32 RECORD_AGAIN_MS = 3333;  // the frame pass records again a state this old
constexpr u32 MATCH_STALE_MS = 251;    // the recorded motion ended this long ago: go to its end
constexpr float VALIDATE_RANGE = 100;  // the server's point may lie this far from the client's path
constexpr float VALIDATE_REACH = 300;  // or this far from the predicted agent by a walking path
constexpr float STEER_RANGE = 25;      // farther from the history point the agent is put on it
// Both the limit handed to pathFind and the size of the buffer it fills.
constexpr u32 VALIDATE_PATH_POINTS = 4;

// The states are indexed by agent id; an id beyond the array gives null.
AgentTrackState *StateOf(AgentContext *ctx, u32 id) {
    return id < ctx->tracker.states.Count() ? &ctx->tracker.states[id] : nullptr;
}

void SendClockMessage(AgentContext *ctx, u32 id) {
    if (!ctx->tracker.conn) return;
    g_agentNetSeam.Get()->send(ctx->tracker.conn, sizeof(id), &id);
}

bool InBlock(const AgentHistoryBlock *block, const AgentHistoryNode *node) {
    return node >= block->nodes && node < block->nodes + TRACK_BLOCK_NODES;
}

// Hands out nodes in order from the head block. When that is full, the block at the tail of the
// list is reused if its last node is old enough, otherwise a new one is allocated. Reuse cuts
// every history at the point where it enters the block, so a history can end early or become
// empty.
AgentHistoryNode *AllocNode(AgentContext *ctx, u32 t) {
    AgentTracker &tracker = ctx->tracker;
    AgentHistoryBlock *newest = tracker.blocks;
    if (!newest || newest->count >= TRACK_BLOCK_NODES) {
        AgentHistoryBlock *oldest = newest, *beforeOldest = nullptr;
        while (oldest && oldest->older) {
            beforeOldest = oldest;
            oldest = oldest->older;
        }
        if (oldest && oldest->count &&
            AgentTimeDiff(t, oldest->nodes[oldest->count - 1].time) > (s32)BLOCK_RECYCLE_MS) {
            // Nothing may point into the block any more.
            for (AgentHistoryBlock *block = tracker.blocks; block; block = block->older) {
                if (block == oldest) continue;
                for (u32 i = 0; i < block->count; ++i) {
                    if (block->nodes[i].older && InBlock(oldest, block->nodes[i].older))
                        block->nodes[i].older = nullptr;
                }
            }
            for (u32 id = 0; id < tracker.states.Count(); ++id) {
                AgentTrackState &state = tracker.states[id];
                if (state.history && InBlock(oldest, state.history)) state.history = nullptr;
            }
            // Nodes are taken from the head of the list, so the reused block moves there. A lone
            // block is the head already.
            if (beforeOldest) {
                beforeOldest->older = nullptr;
                oldest->older = tracker.blocks;
                tracker.blocks = oldest;
            }
            oldest->count = 0;
        } else {
            auto *block = (AgentHistoryBlock *)ALLOC(sizeof(AgentHistoryBlock));
            block->older = tracker.blocks;
            block->count = 0;
            tracker.blocks = block;
        }
        newest = tracker.blocks;
    }
    AgentHistoryNode *node = &newest->nodes[newest->count++];
    *node = {};
    node->time = t;
    return node;
}

// Adds a node when the motion differs from the newest one or that one has grown old. A node holds
// where a stretch of motion starts; its end is the next newer node, or lastEndPoint and
// lastEndTime for the newest.
void Record(AgentContext *ctx, AgentTrackState *state, Agent *agent) {
    if (!AgentPointValid(agent->m_point)) return;
    u32 t = AgentWorldTime(ctx, agent->m_world);
    MapPoint pos = AgentPositionAt(agent, t);
    MapPoint end = agent->Walking() ? agent->m_segmentPoint : pos;
    u32 endTime = agent->Walking() ? agent->m_timeStopMovement : t;
    const AgentHistoryNode *newest = state->history;
    bool make = !newest || AgentTimeDiff(t, newest->time) > (s32)NODE_MAX_AGE_MS ||
                !AgentPointsEqual(state->lastEndPoint, end) || newest->velocity[0] != agent->velocity[0] ||
                newest->velocity[1] != agent->velocity[1] || newest->maxSpeed != agent->maxSpeed ||
                newest->moveSpeed != agent->moveSpeed || newest->facing != agent->facing;
    if (!make) {
        // A standing agent's end time moves along with the clock, so FindHistoryPoint does not
        // take its stretch for one that ended long ago.
        if (!agent->Walking()) {
            state->lastEndPoint = end;
            state->lastEndTime = endTime;
        }
        return;
    }
    state->lastEndPoint = end;
    state->lastEndTime = endTime;
    AgentHistoryNode *node = AllocNode(ctx, t);
    node->point = pos;
    node->velocity[0] = agent->velocity[0];
    node->velocity[1] = agent->velocity[1];
    node->maxSpeed = agent->maxSpeed;
    node->moveSpeed = agent->moveSpeed;
    node->facing = agent->facing;
    // Read after the allocation, which may have cut this state's history.
    node->older = state->history;
    state->history = node;
}

// Whether p lies within r of the segment a-b by a walking way.
bool NearSegment(const MapPoint &p, const MapPoint &a, const MapPoint &b, float r) {
    // A segment without length would divide by zero below.
    if (a.x == b.x && a.y == b.y) return AgentDistSq(p.x, p.y, a.x, a.y) < r * r;
    float dx = b.x - a.x, dy = b.y - a.y;
    // Projects p on the segment, as a fraction of its length. For a = (0, 0), b = (200, 0) and p =
    // (50, 60), s is 0.25 and the closest point (50, 0), 60 away, which passes a range of 100.
    float s = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    float cx = a.x + s * dx, cy = a.y + s * dy;
    if (AgentDistSq(p.x, p.y, cx, cy) >= r * r) return false;
    // Close to the end b itself is taken, since it carries its own plane; elsewhere the plane of a
    // stands in.
    MapPoint closest = s >= 0.99f ? b : MapPoint{cx, cy, a.plane, nullptr};
    return AgentMapDistance(p, closest, r) <= r;
}

// Whether the server's agent (synced) still lies on or near the client's recent path.
bool Validate(AgentContext *ctx, AgentTrackState *state, Agent *synced) {
    if ((synced->Walking() && synced->facing == 9) || !AgentPointValid(synced->m_point)) return true;
    MapPoint previous = state->lastEndPoint;
    AgentHistoryNode *remembered = nullptr;
    // Goes from the newest stretch to the oldest without stopping at a match, so remembered ends
    // as the oldest stretch that fits the server's point.
    for (AgentHistoryNode *node = state->history; node; node = node->older) {
        if (AgentPointValid(previous) && NearSegment(synced->m_point, node->point, previous, VALIDATE_RANGE))
            remembered = node;
        previous = node->point;
    }
    if (remembered) {
        // The server has come this far along the path, so what lies before it is no longer
        // accepted as a match.
        remembered->older = nullptr;
        return true;
    }
    // Off the recorded path the server's point still passes if the predicted agent is within
    // walking reach and the first leg towards it is free. With no predicted agent or no path the
    // check fails.
    Agent *predicted = AgentFind(ctx, WORLD_ASYNC, synced->agent);
    if (!predicted) return false;
    MapPoint x = AgentPositionAt(synced, AgentWorldTime(ctx, WORLD_SYNC));
    MapPoint p = AgentPositionAt(predicted, AgentWorldTime(ctx, WORLD_ASYNC));
    if (!AgentPointValid(x) || !AgentPointValid(p)) return false;
    if (!(AgentMapDistance(x, p, VALIDATE_REACH) <= VALIDATE_REACH)) return false;
    MapPoint path[VALIDATE_PATH_POINTS];
    u32 count = 0;
    g_agentMapSeam.Get()->pathFind(&x, &p, VALIDATE_REACH, VALIDATE_PATH_POINTS, &count, path);
    if (!count || count > VALIDATE_PATH_POINTS) return false;
    return AgentStraightWayFree(synced, x, path[0]);
}

// At the end time the recorded end is returned exactly, with its own plane. Before that the point
// is reckoned from the node's velocity: 40 units a second gives 20 units after 500 ms.
MapPoint Interpolate(const AgentHistoryNode *node, const MapPoint &next, u32 nextTime, u32 e) {
    if (e == nextTime) return next;
    float seconds = (float)AgentTimeDiff(e, node->time) * 0.001f;
    return {node->point.x + node->velocity[0] * seconds, node->point.y + node->velocity[1] * seconds,
            node->point.plane, nullptr};
}

bool NodeWalks(const AgentHistoryNode *node) {
    return node->velocity[0] != 0 || node->velocity[1] != 0;
}

// Where on its recorded history the agent (at pos at time t) should be (*q) and where it heads (*d, or
// invalid); the node chosen (its older history is dropped), or null when the motion ended long ago.
AgentHistoryNode *FindHistoryPoint(u32 t, const MapPoint &pos, AgentTrackState *state, const Agent *predicted,
                                   MapPoint *q, MapPoint *d) {
    *d = AgentInvalidPoint();
    // The caller must have checked that the history is not empty, as it is read without a test
    // from here on.
    if (AgentTimeDiff(t, state->lastEndTime) >= (s32)MATCH_STALE_MS) {
        *q = AgentPointValid(state->lastEndPoint) ? state->lastEndPoint : state->history->point;
        return nullptr;
    }
    AgentHistoryNode *node = state->history;
    MapPoint nextPoint = state->lastEndPoint;
    u32 nextTime = state->lastEndTime;
    // Skips stretches that begin too far after t. If even the oldest does, its start point is the
    // answer and there is no heading.
    while (AgentTimeDiff(node->time, t) > (s32)TOLERANCE_TIME) {
        nextPoint = node->point;
        nextTime = node->time;
        if (!node->older) {
            *q = node->point;
            return node;
        }
        node = node->older;
    }
    AgentHistoryNode *chosen = nullptr;
    bool matched = false;
    float best = STEER_RANGE * STEER_RANGE;
    for (;;) {
        // The moment within this stretch that is nearest to t.
        u32 e = t;
        if (AgentTimeDiff(node->time, t) > 0) {
            e = node->time;
        } else if (AgentTimeDiff(nextTime, t) < 0) {
            e = nextTime;
        }
        bool walks = NodeWalks(node);
        // The answer by time alone, kept until a match by distance replaces it. The newest
        // candidate is taken first, then older ones as long as their stretch reaches t, which ends
        // on the stretch that covers t.
        if (!matched && (!chosen || AgentTimeDiff(e, t) >= 0)) {
            chosen = node;
            *q = AgentPointValid(nextPoint) ? Interpolate(node, nextPoint, nextTime, e) : node->point;
            *d = walks ? nextPoint : AgentInvalidPoint();
        }
        if (walks) {
            float s = 0;
            float dx = nextPoint.x - node->point.x, dy = nextPoint.y - node->point.y;
            float lengthSq = dx * dx + dy * dy;
            if (lengthSq > 1) {
                s = ((pos.x - node->point.x) * dx + (pos.y - node->point.y) * dy) / lengthSq;
                s = s < 0 ? 0 : s > 1 ? 1 : s;
            }
            s32 span = AgentTimeDiff(nextTime, node->time);
            // Turns the agent's place along the stretch into the time at which the history was
            // there: a quarter of the way from 1000 to 1400 is 1100. The clamp below keeps that
            // within TOLERANCE_TIME of t, so the agent may run a little early or late without
            // being corrected.
            u32 match = node->time + (u32)(s32)std::lround((float)span * s);
            if (AgentTimeDiff(match, t - TOLERANCE_TIME) < 0) match = t - TOLERANCE_TIME;
            if (AgentTimeDiff(match, t + TOLERANCE_TIME) > 0) match = t + TOLERANCE_TIME;
            // After the clamp the time may fall outside this stretch; a neighbouring one then has
            // to answer for it.
            if (AgentTimeDiff(match, node->time) >= 0 && AgentTimeDiff(nextTime, match) >= 0) {
                MapPoint x = Interpolate(node, nextPoint, nextTime, match);
                float distSq = AgentDistSq(pos.x, pos.y, x.x, x.y);
                if (distSq <= best) {
                    *q = x;
                    *d = nextPoint;
                    best = distSq;
                    chosen = node;
                    matched = true;
                }
            }
        } else {
            float distSq = AgentDistSq(pos.x, pos.y, node->point.x, node->point.y);
            if (distSq <= best) {
                *q = node->point;
                *d = AgentInvalidPoint();
                best = distSq;
                chosen = node;
                matched = true;
            }
        }
        // A stretch that begins more than the tolerance before t is the last that can matter,
        // since older ones end before the allowed window. A standing agent is content with its
        // first match.
        if ((!predicted->Walking() && matched) || AgentTimeDiff(t, node->time) > (s32)TOLERANCE_TIME ||
            !node->older)
            break;
        nextPoint = node->point;
        nextTime = node->time;
        node = node->older;
    }
    // The first pass always sets chosen, so it is not null here. Dropping what is older keeps
    // later calls from matching the agent to motion it has passed.
    chosen->older = nullptr;
    return chosen;
}

} // namespace

// Slots added by growth are zeroed; a slot used before was already cleared by AgentTrackRemoved.
// The two calls must pair up, because m_agentCount decides when the tracker is emptied.
void AgentTrackAdded(AgentContext *ctx, u32 id) {
    AgentTracker &tracker = ctx->tracker;
    if (tracker.states.Count() <= id) {
        u32 old = tracker.states.Count();
        tracker.states.SetCount(id + 1);
        tracker.states.ZeroRange(old, id + 1 - old);
    }
    ++tracker.m_agentCount;
    // A new agent under this id must not inherit the guard of the one that had it before.
    if (id == tracker.lastControlledAgent) tracker.lastControlledAgent = 0;
}

void AgentTrackRemoved(AgentContext *ctx, u32 id) {
    AgentTracker &tracker = ctx->tracker;
    if (AgentTrackState *state = StateOf(ctx, id)) *state = {};
    ASSERT(tracker.m_agentCount);
    if (--tracker.m_agentCount) return;
    tracker.rateRemainder = 0;
    tracker.lastControlledAgent = 0;
    tracker.prevMsSinceTick = 0;
    AgentTrackDestroy(ctx);
}

// Frees the blocks and drops the states with them, as their histories point into the blocks.
void AgentTrackDestroy(AgentContext *ctx) {
    AgentTracker &tracker = ctx->tracker;
    while (AgentHistoryBlock *block = tracker.blocks) {
        tracker.blocks = block->older;
        FREE(block);
    }
    tracker.states.Clear();
}

// The history changes its source here, from the server's motion to the client's own, so the old
// nodes are dropped. An agent already controlled keeps its history. The agent must have been added
// before.
void AgentTrackMarkControlled(AgentContext *ctx, u32 id) {
    AgentTrackState *state = StateOf(ctx, id);
    ASSERT(state);
    if (state->clientControlled) return;
    ctx->tracker.lastControlledAgent = id;
    state->clientControlled = 1;
    state->history = nullptr;
}

// lastControlledAgent stays as it is, so AgentTrackGuarded still answers true for an agent just
// released.
void AgentTrackRelease(AgentContext *ctx, u32 id) {
    AgentTrackState *state = StateOf(ctx, id);
    if (!state || !state->clientControlled) return;
    state->clientControlled = 0;
    state->history = nullptr;
}

bool AgentTrackGuarded(AgentContext *ctx, u32 id) {
    AgentTrackState *state = StateOf(ctx, id);
    return (state && state->clientControlled) || id == ctx->tracker.lastControlledAgent;
}

// Each agent's history has one source: the synced copy normally, the predicted copy while the
// client controls the agent. In the second case a change of the synced copy is checked against
// that history instead of being recorded.
void AgentTrackOnChanged(Agent *agent) {
    AgentContext *ctx = AgentCtx();
    AgentTrackState *state = StateOf(ctx, agent->agent);
    if (!state) return;
    if (!state->clientControlled) {
        if (agent->m_world == WORLD_SYNC) Record(ctx, state, agent);
        return;
    }
    if (agent->m_world == WORLD_ASYNC) {
        Record(ctx, state, agent);
        return;
    }
    if (Validate(ctx, state, agent)) return;
    // The server has the agent elsewhere: the client gives up control and every predicted agent follows
    // the server again.
    AgentTrackRelease(ctx, agent->agent);
    Record(ctx, state, agent);
    TArray<Agent *> &predicted = ctx->world[WORLD_ASYNC].agentArray;
    for (u32 id = 0; id < predicted.Count(); ++id) {
        Agent *p = predicted[id];
        if (!p || p->Destroying()) continue;
        Agent *synced = AgentFind(ctx, WORLD_SYNC, id);
        if (!synced) continue;
        // With an empty history the frame pass leaves the agent alone until something is recorded
        // for it again.
        if (AgentTrackState *other = StateOf(ctx, id)) {
            other->clientControlled = 0;
            other->history = nullptr;
        }
        AgentResync(p, synced, id != ctx->tracker.lastControlledAgent);
    }
}

// Turns real elapsed time into prediction time and counts the silence since the last tick. The
// rate is in 32nds: 32 is real time, 33 and 31 close a gap between the clocks slowly.
u32 AgentTrackScale(AgentContext *ctx, u32 elapsedMs) {
    AgentTracker &tracker = ctx->tracker;
    // Added in 64 bits and capped, as a wrapped sum would look like a tick that has just arrived.
    u64 sum = (u64)ctx->msSinceTick + elapsedMs;
    u32 m = sum > 0xFFFFFFFF ? 0xFFFFFFFF : (u32)sum;
    ctx->msSinceTick = m;
    u32 rate;
    if (m >= STALL_STOP_MS) {
        rate = 0;
    } else if (m < STALL_START_MS) {
        rate = ctx->syncLead > LEAD_FAST ? 33 : ctx->syncLead < LEAD_SLOW ? 31 : 32;
    } else {
        // Falls from 32 towards 0 over the 2000 ms between the limits: at 2250 ms of silence, 32 -
        // 32000 / 2000 gives 16, half speed.
        rate = 32 - (m * 32 - STALL_START_MS * 32) / ((STALL_STOP_MS - STALL_START_MS));
    }
    u64 scaled = (u64)rate * elapsedMs + tracker.rateRemainder;
    // Carries the part below a whole millisecond to the next call, so short frames lose no time.
    // 50 ms at rate 33 is 1650 / 32: 51 ms, with 18 left over.
    tracker.rateRemainder = (u32)(scaled & 31);
    scaled >>= 5;
    // Both messages go out on crossing the limit, not on each call: 10 when the silence reaches
    // it, 11 when ticks are back.
    if (m >= STALL_START_MS && tracker.prevMsSinceTick < STALL_START_MS) {
        SendClockMessage(ctx, 10);
    } else if (m < STALL_START_MS && tracker.prevMsSinceTick >= STALL_START_MS) {
        SendClockMessage(ctx, 11);
    }
    tracker.prevMsSinceTick = m;
    return scaled > 0x7FFFFFFF ? 0x7FFFFFFF : (u32)scaled;
}

// First steers the predicted copies of server-moved agents along their histories, then refreshes
// histories that have had no new node for long. Agents under client control are left out of the
// steering, since their history is their own predicted motion.
void AgentTrackFramePass(AgentContext *ctx) {
    AgentTracker &tracker = ctx->tracker;
    u32 t = AgentWorldTime(ctx, WORLD_ASYNC);
    for (u32 id = 0; id < tracker.states.Count(); ++id) {
        AgentTrackState *state = &tracker.states[id];
        if (!state->history || state->clientControlled) continue;
        Agent *predicted = AgentFind(ctx, WORLD_ASYNC, id);
        if (!predicted || predicted->Destroying()) continue;
        MapPoint pos = AgentPositionAt(predicted, t);
        if (!AgentPointValid(pos)) continue;
        MapPoint q, d;
        AgentHistoryNode *node = FindHistoryPoint(t, pos, state, predicted, &q, &d);
        if (!AgentPointValid(q)) continue;
        bool headed = node && AgentPointValid(d);
        if (AgentMapDistance(q, pos, STEER_RANGE) <= STEER_RANGE) {
            // Near enough to its history point, the agent is not moved; it gets a new order only
            // if it is heading elsewhere, so an order already under way is not restarted.
            if (headed && !AgentPointsEqual(d, pos) && !AgentPointsEqual(d, predicted->m_targetPoint)) {
                AgentSetMoveMode(predicted, node->moveSpeed, node->facing);
                AgentMoveToPoint(predicted, d, 0, 0xFFFFFFFF);
            }
        } else {
            // Too far off to walk back in line: the agent is set on the history point first, and
            // then walks on from there.
            AgentPlaceAt(predicted, q);
            if (headed && !AgentPointsEqual(d, q)) {
                AgentSetMoveMode(predicted, node->moveSpeed, node->facing);
                AgentMoveToPoint(predicted, d, 0, 0xFFFFFFFF);
            }
        }
    }
    for (u32 id = 0; id < tracker.states.Count(); ++id) {
        AgentTrackState *state = &tracker.states[id];
        // Keeps a fresh node for agents whose motion does not change, ahead of the age at which
        // BLOCK_RECYCLE_MS lets their block be reused.
        if (!state->history || AgentTimeDiff(t, state->history->time) <= (s32)RECORD_AGAIN_MS) continue;
        Agent *agent = AgentFind(ctx, state->clientControlled ? WORLD_ASYNC : WORLD_SYNC, id);
        if (agent && !agent->Destroying()) Record(ctx, state, agent);
    }
}

// A history is timed by the clock of the world it was recorded in, so it shifts with that clock. A
// node belongs to one history and is therefore shifted once.
void AgentTrackShiftTimes(AgentContext *ctx, u32 syncDelta, u32 asyncDelta) {
    for (u32 id = 0; id < ctx->tracker.states.Count(); ++id) {
        AgentTrackState &state = ctx->tracker.states[id];
        u32 delta = state.clientControlled ? asyncDelta : syncDelta;
        state.lastEndTime += delta;
        for (AgentHistoryNode *node = state.history; node; node = node->older) node->time += delta;
    }
}
