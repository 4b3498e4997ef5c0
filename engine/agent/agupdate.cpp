// Collision prediction and avoidance: each walking agent predicts when it next meets a map obstacle or
// another agent and keeps that as an event time; when the event comes it steps around the blocker through a
// detour point, stops, or arrives when the blocker is the agent it walks to.
#include "base/core/assert.h"
#include "engine/agent/agint.h"

namespace {

// Obstacle times beyond this many seconds never come.
constexpr float OBSTACLE_NEVER_SECONDS = 536870.9375f;
// A way is free when the first obstacle is at least this far ahead (seconds).
constexpr float WAY_FREE_SECONDS = 0.0005f;
// Blockers within this cosine of the walking direction (60 degrees) count.
constexpr float AHEAD_COSINE = 0.5f;
constexpr u32 DETOUR_PATH_POINTS = 4;

// Reads the velocity, not the target: an agent may have somewhere to go and still stand.
bool Moving(const Agent *agent) {
    return agent->velocity[0] != 0 || agent->velocity[1] != 0;
}

void SearchRect(const CellRect &rect, float out[4]) {
    out[0] = (float)rect.x0 * CELL_SIZE;
    out[1] = (float)rect.y0 * CELL_SIZE;
    out[2] = (float)rect.x1 * CELL_SIZE;
    out[3] = (float)rect.y1 * CELL_SIZE;
}

// The answer is in units of move, so a velocity per second as move gives seconds. The search
// covers the agent's cellRects[0], which has to fit its present place.
float QueryObstacle(const Agent *agent, const MapPoint &p, const float move[2], float center[2],
                    float *radius) {
    float search[4];
    SearchRect(agent->cellRects[0], search);
    return g_agentMapSeam.Get()->pathQueryObstacle(&p, move, agent->m_boundingRadius, search, center, radius);
}

// Event delays in ms from a time to contact in seconds.
u32 ContactDelayMs(float seconds) {
    // Capping first keeps an infinite or huge time within the integer. Rounding up and the minimum
    // of 1 put the event after the present: 0.0123 s gives 13 ms, and 0 gives 1.
    float ms = seconds * 1000.0f;
    ms = std::ceil(ms > AGENT_EVENT_CAP_MS ? AGENT_EVENT_CAP_MS : ms);
    return ms <= 0 ? 1 : (u32)ms;
}

void NotifyStopped(Agent *agent) {
    if (agent->m_world != WORLD_ASYNC) return;
    AgentNotifyPost(AgentCtx(), AGENT_NOTIFY_MOVE_STOPPED, agent->agent, 0, agent->moveNotifyValue);
    // Cleared so that the same value is not reported twice.
    agent->moveNotifyValue = 0;
}

// Visits the agents of a gathered set but one, until f returns false.
template <typename F> void ForEachAgent(const CBitArray &set, u32 world, u32 skip, F f) {
    AgentContext *ctx = AgentCtx();
    for (u32 w = 0; w < set.Count(); ++w) {
        // Clearing the lowest set bit each round visits the ids in ascending order; bit 3 of word
        // 1 is id 35.
        for (u32 bits = set.m_data[w]; bits; bits &= bits - 1) {
            u32 id = w * 32 + (u32)__builtin_ctz(bits);
            if (id == skip) continue;
            Agent *other = AgentFind(ctx, world, id);
            if (other && !f(other)) return;
        }
    }
}

// A point beside the blocker at centre q (squared clearance clearanceSq) that the agent can step to, on the
// side away from it.
bool DetourPoint(Agent *agent, const MapPoint &p, float qx, float qy, float clearanceSq, MapPoint *out) {
    const MapPoint &target = agent->m_targetPoint;
    if (!AgentPointValid(target) || (target.x == p.x && target.y == p.y)) return false;
    // The target itself lies within the blocker's clearance, so no step aside could lead to it.
    if (clearanceSq > AgentDistSq(target.x, target.y, qx, qy)) return false;
    float tx = target.x - p.x, ty = target.y - p.y;
    float length = std::sqrt(tx * tx + ty * ty);
    float ex = tx / length, ey = ty / length;
    // The blocker's signed distance from the line to the target. With p = (0, 0), target (100, 0),
    // blocker (20, 5) and clearance 30, s is -5 and side 35; walking along +x the agent steps to
    // (0, -35), which is 40 from the blocker across the line, its clearance plus 10.
    float s = (qx - p.x) * ey - (qy - p.y) * ex;
    float clearance = std::sqrt(clearanceSq);
    // The line to the target already passes the blocker with room to spare.
    if (std::fabs(s) > clearance + 1) return false;
    float side = clearance + 10 - std::fabs(s);
    float vx = agent->velocity[0], vy = agent->velocity[1];
    float speed = std::sqrt(vx * vx + vy * vy);
    if (speed == 0) return false;
    float ux = s >= 0 ? -vy / speed : vy / speed;
    float uy = s >= 0 ? vx / speed : -vx / speed;
    MapPoint point = {p.x + side * ux, p.y + side * uy, p.plane, nullptr};
    if (!AgentMapWalkable(point) || !AgentStraightWayFree(agent, p, point)) return false;
    float move[2] = {point.x - p.x, point.y - p.y};
    MapPoint path[DETOUR_PATH_POINTS];
    u32 count = 0;
    g_agentMapSeam.Get()->pathDir(&p, move, false, DETOUR_PATH_POINTS, &count, path);
    if (!count || count > DETOUR_PATH_POINTS) return false;
    // The detour point was given the plane of p, so a way that leaves this plane does not lead to
    // it.
    for (u32 i = 0; i < count; ++i) {
        if (path[i].plane != p.plane) return false;
    }
    *out = point;
    return true;
}

} // namespace

// The squared distance at which two agents touch. The walking agent goes first, because the
// spacing is taken from a. Team mates of one agentDef use twice the smaller team radius, 8 and 10
// giving 16 squared, unless one of them targets the other.
float AgentCombinedRadiusSq(const Agent *a, const Agent *b) {
    float r;
    if (a->agentDef != b->agentDef) {
        r = a->m_boundingRadius + b->m_boundingRadius;
    } else if (a->teamToken && a->teamToken == b->teamToken && a->targetAgent != b->agent &&
               b->targetAgent != a->agent) {
        // Team mates may crowd.
        r = 2 * (a->m_teamRadius < b->m_teamRadius ? a->m_teamRadius : b->m_teamRadius);
    } else {
        r = a->m_boundingRadius + b->m_boundingRadius + AgentSpacing(a);
    }
    return r * r;
}

// Solves |d + w * t| = radius for the earlier t, with d the offset and w the relative velocity.
// For d = (50, 0), w = (-10, 0) and a squared radius of 400: a = 2100, b = 100, c = -500, so t =
// (500 - 200) / 100 = 3 s, when 20 units remain. Turning both vectors round gives the same time.
float AgentTimeToContact(float dx, float dy, float wx, float wy, float radiusSq) {
    float a = dx * dx + dy * dy - radiusSq;
    // Already overlapping: the result is 0 when closing in and infinite when moving apart.
    if (a < 0) a = 0;
    float b = wx * wx + wy * wy;
    float c = dx * wx + dy * wy;
    if (b == 0) return AGENT_INF;
    float disc = c * c - a * b;
    if (!(disc > 0)) return AGENT_INF;
    float t = (-c - std::sqrt(disc)) / b;
    return t < 0 ? AGENT_INF : t;
}

// Carries the motion on in a straight line from baseTime and clamps it to the world's bounds;
// walls and the end of the segment are not considered. An invalid point comes back unchanged.
MapPoint AgentOtherPositionAt(const Agent *agent, u32 t) {
    if (!AgentPointValid(agent->m_point)) return agent->m_point;
    const float *dims = AgentCtx()->worldDims;
    float seconds = (float)AgentTimeDiff(t, agent->baseTime) * 0.001f;
    float x = agent->m_point.x + agent->velocity[0] * seconds;
    float y = agent->m_point.y + agent->velocity[1] * seconds;
    x = x < dims[0] ? dims[0] : x > dims[2] ? dims[2] : x;
    y = y < dims[1] ? dims[1] : y > dims[3] ? dims[3] : y;
    return {x, y, agent->m_point.plane, nullptr};
}

// Deals with an obstacle touched now and asks again after each change of motion, until the next
// contact lies ahead; that becomes the event. Returns whether the agent had to react.
bool AgentObstacleCheck(Agent *agent, u32 t, const MapPoint &p) {
    if (!Moving(agent) || !agent->Solid()) {
        agent->obstacleEventMs = 0;
        return false;
    }
    bool acted = false;
    u32 delay;
    for (;;) {
        float center[2], radius;
        float seconds = QueryObstacle(agent, p, agent->velocity, center, &radius);
        // Written as a negated comparison so that infinity counts as never. A contact less than
        // half a millisecond away rounds to 0 and is handled at once.
        delay = !(seconds <= OBSTACLE_NEVER_SECONDS) ? AGENT_NEVER_MS
                : seconds <= 0                       ? 0
                                                     : (u32)std::lround(seconds * 1000.0f);
        if (delay) break;
        acted = true;
        float reach = agent->m_boundingRadius + radius;
        const MapPoint &target = agent->m_targetPoint;
        if (!(agent->m_flags & AGENT_FLAG_NO_TARGET_STOP) && AgentPointValid(target) &&
            reach * reach > AgentDistSq(target.x, target.y, center[0], center[1])) {
            // The target lies within the obstacle's reach: this is as far as the agent gets.
            NotifyStopped(agent);
            AgentStopAt(agent, p);
            continue;
        }
        MapPoint detour;
        // The count goes up even if no detour is found, so repeated attempts come to an end.
        if (agent->avoidCount++ < AGENT_MAX_DETOURS &&
            DetourPoint(agent, p, center[0], center[1], reach * reach, &detour)) {
            AgentStartSegment(agent, detour, true, false);
            // The next query searches the agent's cell rectangles, which must follow the new
            // segment.
            AgentUpdateCells(agent, t, p);
            continue;
        }
        agent->obstacleEventMs = 0;
        return true;
    }
    agent->obstacleEventMs = delay == AGENT_NEVER_MS ? 0 : AgentEventTime(t + delay);
    return acted;
}

// Tests the start of the way rather than its whole length: no agent ahead may be touching already,
// and no map obstacle may be met at once at walking speed.
bool AgentStraightWayFree(Agent *agent, const MapPoint &p, const MapPoint &e) {
    AgentContext *ctx = AgentCtx();
    float dx = e.x - p.x, dy = e.y - p.y;
    float length = std::sqrt(dx * dx + dy * dy);
    // With p equal to e there is no direction; only an agent at exactly the same place then counts
    // as ahead.
    float ux = length > 0 ? dx / length : 0, uy = length > 0 ? dy / length : 0;
    u32 now = AgentWorldTime(ctx, agent->m_world);
    // A scratch set of its own, because AgentContactCheck calls this through DetourPoint while it
    // is visiting gatherScratch0.
    CBitArray &near = ctx->gatherScratch1;
    ctx->world[agent->m_world].cellMap.Gather(0, agent->cellRects[0], &near);
    bool blocked = false;
    ForEachAgent(near, agent->m_world, agent->agent, [&](Agent *other) {
        MapPoint b = AgentOtherPositionAt(other, now);
        if (!AgentPointValid(b)) return true;
        float bx = b.x - p.x, by = b.y - p.y;
        float distSq = bx * bx + by * by;
        float distance = std::sqrt(distSq);
        bool ahead = distance == 0 || (ux * bx + uy * by) / distance > AHEAD_COSINE;
        if (ahead && distSq <= AgentCombinedRadiusSq(agent, other)) blocked = true;
        return !blocked;
    });
    if (blocked) return false;
    float speed = agent->maxSpeed * agent->moveSpeed;
    float move[2] = {ux * speed, uy * speed};
    float center[2], radius;
    return QueryObstacle(agent, p, move, center, &radius) >= WAY_FREE_SECONDS;
}

// Finds the agent's next contact with another agent and reacts to one that is touching now.
// Without full, an event still ahead is kept as the limit and can only be brought nearer; full
// starts from never. Agents that are moving apart are passed over unless force is set.
bool AgentContactCheck(Agent *agent, u32 t, const MapPoint &p, bool full, bool force) {
    AgentContext *ctx = AgentCtx();
    u32 start = AGENT_NEVER_MS;
    if (!full && agent->m_timeRadiusEvent && AgentTimeDiff(agent->m_timeRadiusEvent, t) > 0)
        start = agent->m_timeRadiusEvent - t;
    u32 horizon = start;
    CBitArray &near = ctx->gatherScratch0;
    bool acted = false;
    for (bool restart = true; restart;) {
        restart = false;
        // Gathered again after every change of motion: what changed it may have used the scratch set.
        ctx->world[agent->m_world].cellMap.Gather(0, agent->cellRects[1], &near);
        ForEachAgent(near, agent->m_world, agent->agent, [&](Agent *other) {
            MapPoint b = AgentOtherPositionAt(other, t);
            if (!AgentPointValid(b)) return true;
            float dx = b.x - p.x, dy = b.y - p.y;
            float wx = other->velocity[0] - agent->velocity[0], wy = other->velocity[1] - agent->velocity[1];
            float c = dx * wx + dy * wy;
            if (!((c <= 0 || force) && Moving(agent) && agent->Solid() && other->Solid() &&
                  (dx != 0 || dy != 0)))
                return true;
            float distance = std::sqrt(dx * dx + dy * dy);
            float speed =
                std::sqrt(agent->velocity[0] * agent->velocity[0] + agent->velocity[1] * agent->velocity[1]);
            // Neither factor of the divisor can be zero, as the test above requires motion and a
            // distance.
            if ((dx * agent->velocity[0] + dy * agent->velocity[1]) / (distance * speed) <= AHEAD_COSINE)
                return true;
            float radiusSq = AgentCombinedRadiusSq(agent, other);
            if (dx * dx + dy * dy > radiusSq) {
                float seconds = AgentTimeToContact(dx, dy, wx, wy, radiusSq);
                if (seconds * 1000.0f < (float)horizon) horizon = ContactDelayMs(seconds);
                return true;
            }
            // Touching now.
            acted = true;
            // Touching the agent it walks to means arrival, so this is reported as such and no
            // detour is tried.
            if (other->agent == agent->targetAgent) {
                if (agent->m_world == WORLD_ASYNC) {
                    AgentNotifyPost(ctx, AGENT_NOTIFY_MOVE_ARRIVED, agent->agent, other->agent,
                                    agent->moveNotifyValue);
                    agent->moveNotifyValue = 0;
                }
                AgentStopAt(agent, p);
            } else {
                const MapPoint &target = agent->m_targetPoint;
                MapPoint detour;
                bool stepped = false;
                if (AgentPointValid(target) &&
                    (target.x != agent->m_point.x || target.y != agent->m_point.y) &&
                    agent->avoidCount++ < AGENT_MAX_DETOURS &&
                    DetourPoint(agent, p, b.x, b.y, radiusSq, &detour)) {
                    AgentStartSegment(agent, detour, true, false);
                    // The velocity is new, so the obstacle event reckoned from the old one no
                    // longer holds.
                    AgentObstacleCheck(agent, t, p);
                    AgentUpdateCells(agent, t, p);
                    stepped = true;
                }
                if (!stepped) {
                    NotifyStopped(agent);
                    AgentStopAt(agent, p);
                }
            }
            // The motion changed: every candidate is looked at again.
            horizon = AGENT_NEVER_MS;
            restart = true;
            return false;
        });
    }
    agent->m_timeRadiusEvent = horizon == AGENT_NEVER_MS ? 0 : AgentEventTime(t + horizon);
    return acted;
}

// The counterpart of AgentContactCheck: after this agent's motion changes, walkers nearby may meet
// it earlier than they had reckoned. Their events are moved nearer but not put off, as an event
// that comes too early just makes them look again.
void AgentNeighbourUpdate(Agent *agent, u32 t, const MapPoint &p, bool full, bool force) {
    if (agent->Invisible() && !full) return;
    AgentContext *ctx = AgentCtx();
    CBitArray &near = ctx->gatherScratch0;
    ctx->world[agent->m_world].cellMap.Gather(1, agent->cellRects[0], &near);
    ForEachAgent(near, agent->m_world, agent->agent, [&](Agent *other) {
        MapPoint b = AgentOtherPositionAt(other, t);
        if (!AgentPointValid(b)) return true;
        float dx = p.x - b.x, dy = p.y - b.y;
        float wx = agent->velocity[0] - other->velocity[0], wy = agent->velocity[1] - other->velocity[1];
        float c = dx * wx + dy * wy;
        if (!((c <= 0 || force) && Moving(other) && agent->Solid() && other->Solid() && (dx != 0 || dy != 0)))
            return true;
        float radiusSq = AgentCombinedRadiusSq(other, agent);
        // A walker that touches already gets time 0, which ContactDelayMs turns into 1 ms: it
        // reacts in its own event and not inside this call.
        float seconds = radiusSq >= dx * dx + dy * dy ? 0 : AgentTimeToContact(dx, dy, wx, wy, radiusSq);
        // Without an event any finite contact time is sooner; infinity means they do not meet.
        bool sooner = other->m_timeRadiusEvent
                          ? seconds < (float)AgentTimeDiff(other->m_timeRadiusEvent, t) * 0.001f
                          : std::isfinite(seconds);
        if (!sooner) return true;
        other->m_timeRadiusEvent = AgentEventTime(t + ContactDelayMs(seconds));
        // The walker's timer was set for the old event times, so it has to be set again after the
        // change.
        AgentReschedule(other, t);
        return true;
    });
}
