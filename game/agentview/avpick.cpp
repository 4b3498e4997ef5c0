// Picking the agent under the mouse (and the agents the mouse ray passes close to) and cycling targets
// around the view agent by keyboard.
#include "base/rtl/list.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"

#include <cmath>

namespace {

// Finds the agent under a mouse ray and moves a keyboard target through the agents that match a
// filter mask. Picking intersects the ray with the agents of the current pass and refreshes the
// hover candidate list on the way. Cycling keeps one shared Cycle record whose visited list is
// threaded through the agents' own m_selectLink, so an agent must leave it through
// ManagerCycleRemove. The cycling entry points refresh the reference position with CheckMask, rank
// agents with Score and end in Finish, which stores the target and publishes it.
constexpr f32 PICK_MAX_DISTANCE = 5000.0f;
// Mostly a distance limit: the angle adds at most about 10 to a score, while one point of filter
// penalty adds 750.
constexpr f32 CYCLE_MAX_SCORE = 4500.0f;
constexpr f32 TWO_PI = 6.28318531f;
constexpr f32 PI = 3.14159265f;

// The list order is the stepping order: forward steps append at the tail, backward steps at the
// head, and current marks the place between them. The reference fields are overwritten by
// CheckMask.
struct Cycle {
    AvAgent *current = nullptr;
    u32 mask = 0;
    f32 refX = 0, refY = 0, refAngle = 0;
    TList<AvAgent> visited;
};
Cycle &C() {
    static Cycle cycle;
    static bool ready = false;
    if (!ready) {
        ready = true;
        // The list is intrusive and must know where the link sits inside AvAgent before its first
        // use.
        cycle.visited.SetLinkOffset(AvAgent::SelectLinkOffset());
    }
    return cycle;
}

bool VisibleThisPass(const AvAgent *agent) {
    const u32 stamp = ManagerGetPassStamp();
    return agent->m_visibleStamp[0] == stamp || agent->m_visibleStamp[1] == stamp;
}

// fmod keeps the sign of its input, so a negative remainder is shifted up: -1 becomes about 5.283.
f32 Wrap2Pi(f32 angle) {
    angle = std::fmod(angle, TWO_PI);
    return angle < 0 ? angle + TWO_PI : angle;
}

void ResetCycle(Cycle &c) {
    c.current = nullptr;
    c.visited.UnlinkAll();
}

bool CheckMask(u32 mask) {
    Cycle &c = C();
    // A different mask makes the visited order meaningless, so the history goes before the new
    // mask is stored. The same mask keeps it.
    if (mask != c.mask) {
        ResetCycle(c);
        c.mask = mask;
    }
    AvAgent *view = ManagerFindAgent(ManagerGetViewAgent());
    // Without a view agent there is no reference point; callers then finish with no target.
    if (!view) return false;
    c.refX = view->m_position.x;
    c.refY = view->m_position.y;
    c.refAngle = Wrap2Pi(view->m_facingAngle);
    return true;
}

// The cycle score, or a negative value when the record does not take part.
f32 Score(AvAgent *agent) {
    Cycle &c = C();
    f32 penalty = 0;
    if (!agent || !agent->MatchFilter(c.mask, &penalty)) return -1;
    const f32 dx = agent->m_position.x - c.refX, dy = agent->m_position.y - c.refY;
    const f32 a = Wrap2Pi(std::atan2(dy, dx));
    f32 diff = Wrap2Pi(c.refAngle - a);
    // Folds the difference to the shorter way round: facing 0.1 against a bearing of 0.2 gives
    // about 6.183 after wrapping, then 0.1.
    if (diff > PI) diff = TWO_PI - diff;
    // An agent 1000 units away, a quarter turn off the facing and with a penalty of 1 scores about
    // 5 + 1000 + 750 = 1755. Angle therefore decides only between nearly equal distances.
    const f32 score = diff * 3.1830988f + std::sqrt(dx * dx + dy * dy) + penalty * 750.0f;
    return score > CYCLE_MAX_SCORE ? -1 : score;
}

// Keeps the cycle position and the manual target in step; a null agent publishes id 0.
u32 Finish(AvAgent *agent) {
    C().current = agent;
    const u32 id = agent ? agent->m_agentId : 0;
    AvSelectSetManualTarget(id);
    return id;
}

// Walks the visited list from `from` in the direction given; the first record that still scores is
// returned; records that no longer score are unlinked on the way.
AvAgent *WalkVisited(AvAgent *from, bool forward) {
    Cycle &c = C();
    AvAgent *agent = from;
    while (agent) {
        // The neighbour is read first because unlinking the record would lose it.
        AvAgent *next = forward ? c.visited.Next(agent) : c.visited.Prev(agent);
        if (Score(agent) >= 0) return agent;
        agent->m_selectLink.Unlink();
        agent = next;
    }
    return nullptr;
}

u32 Step(u32 mask, bool forward) {
    if (!CheckMask(mask)) return Finish(nullptr);
    Cycle &c = C();
    // Retraces the visited order first, so going back after going forward returns to the agents
    // seen before.
    if (c.current) {
        AvAgent *start = forward ? c.visited.Next(c.current) : c.visited.Prev(c.current);
        if (AvAgent *agent = WalkVisited(start, forward)) return Finish(agent);
    }
    // The best unvisited record: the smallest score going forward, the largest going back; the last of
    // equal scores in table order either way.
    TArray<AvAgent *> agents;
    ManagerListAgents(&agents);
    AvAgent *best = nullptr;
    f32 bestScore = 0;
    for (u32 i = 0; i < agents.Count(); ++i) {
        // A linked agent is already in the visited order and is reached by walking the list
        // instead.
        if (agents[i]->m_selectLink.IsLinked()) continue;
        const f32 score = Score(agents[i]);
        if (score < 0) continue;
        if (!best || (forward ? score <= bestScore : score >= bestScore)) {
            best = agents[i];
            bestScore = score;
        }
    }
    if (best) {
        if (forward) c.visited.LinkTail(best);
        else c.visited.LinkHead(best);
        return Finish(best);
    }
    // With no unvisited agent left, the walk wraps to the other end of the list.
    if (!c.current || !c.visited.Head()) return Finish(nullptr);
    AvAgent *agent = WalkVisited(forward ? c.visited.Head() : c.visited.Tail(), forward);
    if (!agent) return Finish(nullptr);
    // Moving the record keeps current at the end it steps towards: going forward from C in A, B, C
    // picks A and leaves B, C, A, so the next step picks B.
    agent->m_selectLink.Unlink();
    if (forward) c.visited.LinkTail(agent);
    else c.visited.LinkHead(agent);
    return Finish(agent);
}

bool ScreenPoint(const AvAgent *agent, GrVec3 *out) {
    // The result is left undivided: callers divide x and y by z, and must check z first.
    GrVec3 point = agent->m_position;
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &point);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &point);
    *out = point;
    return true;
}

u32 Side(u32 mask, f32 side) {
    if (!CheckMask(mask)) return Finish(nullptr);
    Cycle &c = C();
    f32 currentX = 0;
    if (c.current) {
        GrVec3 p;
        ScreenPoint(c.current, &p);
        // A current agent behind the camera counts as standing at the screen centre.
        currentX = p.z >= 0 && p.z != 0 ? p.x / p.z : 0;
    }
    TArray<AvAgent *> agents;
    ManagerListAgents(&agents);
    AvAgent *onSide = nullptr, *wrap = nullptr;
    f32 onSideX = 0, wrapX = 0;
    for (u32 i = 0; i < agents.Count(); ++i) {
        AvAgent *agent = agents[i];
        if (agent == c.current || Score(agent) < 0) continue;
        GrVec3 p;
        ScreenPoint(agent, &p);
        if (p.z <= 0) continue;
        const f32 x = p.x / p.z, y = p.y / p.z;
        if (x < -1 || x > 1 || y < -1 || y > 1) continue;
        // Takes the nearest agent on the requested side. With current at 0.2 and side 1, agents at
        // 0.5 and 0.3 lead to 0.3.
        if (side * (x - currentX) > 0) {
            if (!onSide || std::fabs(x - currentX) < std::fabs(onSideX - currentX)) {
                onSide = agent;
                onSideX = x;
            }
        } else if (!wrap || side * (wrapX - x) > 0) {
            // Keeps the agent farthest towards the opposite edge, used when the requested side is
            // empty: going right, -0.6 beats -0.1.
            wrap = agent;
            wrapX = x;
        }
    }
    AvAgent *result = onSide ? onSide : wrap;
    if (!result) return Finish(c.current);
    // The result may already have a place in the visited order, so it is taken out before it
    // becomes the newest entry.
    result->m_selectLink.Unlink();
    c.visited.LinkTail(result);
    return Finish(result);
}

} // namespace

AvAgent *ManagerPickAgent(u32 mask, f32 screenX, f32 screenY) {
    const GrVec3 nearPoint = GrTransformScreenToWorld(screenX, screenY, false);
    const GrVec3 farPoint = GrTransformScreenToWorld(screenX, screenY, true);
    GrVec3 dir{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const f32 length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length > 0) dir = {dir.x / length, dir.y / length, dir.z / length};
    return AvPickAlongRay(mask, nearPoint, dir);
}

AvAgent *AvPickAlongRay(u32 mask, const GrVec3 &origin, const GrVec3 &dir) {
    f32 maxDistance = PICK_MAX_DISTANCE;
    f32 terrain = maxDistance;
    // Ground in the way shortens the ray, so agents behind a hill are out of reach.
    if (MapIsCreated() && MapIntersectTerrain({origin.x, origin.y, origin.z}, {dir.x, dir.y, dir.z}, &terrain) &&
        terrain < maxDistance)
        maxDistance = terrain;
    f32 minDistance = 500.0f;
    if (AvAgent *view = ManagerFindAgent(ManagerGetViewAgent())) {
        const f32 dx = view->m_position.x - origin.x, dy = view->m_position.y - origin.y,
                  dz = view->m_position.z - origin.z;
        // Keeps cylinder picks from landing on agents well in front of the view agent: with it
        // 1000 units from the ray's origin, a rank must exceed 900.
        minDistance = 0.9f * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const bool active = ManagerIsActive();
    TArray<AvAgent *> &candidates = ManagerHoverCandidates();
    for (u32 i = 0; i < candidates.Count(); ++i) {
        AvAgent *agent = candidates[i];
        f32 penalty = 0;
        // An existing candidate is held with the tolerance 0.125 but a new one must pass 0.025
        // below, which stops flicker at the edge. The flag carries membership over while the list
        // is emptied and refilled.
        if (!VisibleThisPass(agent) || !agent->MatchFilter(mask, &penalty) || !active ||
            !AvAgentRayNearCylinder(agent, origin, dir, maxDistance, 0.125f))
            AvAgentSetFlags(agent, AV_AGENT_FLAG_HOVER_CANDIDATE, false);
    }
    candidates.Truncate(0);
    TArray<AvAgent *> agents;
    ManagerListAgents(&agents);
    AvAgent *cylinderPick = nullptr, *modelPick = nullptr;
    f32 cylinderRank = maxDistance, modelRank = maxDistance;
    const TArray<HGrModel> &frameModels = ManagerGetFrameModels();
    for (u32 i = 0; i < agents.Count(); ++i) {
        AvAgent *agent = agents[i];
        f32 penalty = 0;
        if (!VisibleThisPass(agent) || !agent->MatchFilter(mask, &penalty)) continue;
        if (active) {
            if (agent->m_flags & AV_AGENT_FLAG_HOVER_CANDIDATE) {
                candidates.Add(agent);
            } else if (AvAgentRayNearCylinder(agent, origin, dir, maxDistance, 0.025f)) {
                candidates.Add(agent);
                AvAgentSetFlags(agent, AV_AGENT_FLAG_HOVER_CANDIDATE, true);
            }
        }
        f32 distance = cylinderRank;
        if (agent->HitTest(origin, dir, &distance)) {
            // Each penalty point counts as 200 units. The cap lets a penalised agent still win
            // when nothing ranks better: 4500 with penalty 3 becomes 5000, equal to the starting
            // rank on an unblocked ray.
            const f32 rank = std::fmin(penalty * 200 + distance, maxDistance);
            if (rank > minDistance && rank <= cylinderRank) {
                cylinderPick = agent;
                cylinderRank = rank;
            }
        }
        // Models are tested only until a cylinder is picked, and a cylinder found later still
        // outranks an earlier model hit.
        if (!cylinderPick) {
            f32 hit = maxDistance;
            if (AvAgentRayHitsModel(agent, frameModels, origin, dir, &hit)) {
                const f32 rank = std::fmin(penalty * 200 + hit, maxDistance);
                if (rank > 20 && rank <= modelRank) {
                    modelPick = agent;
                    modelRank = rank;
                }
            }
        }
    }
    return cylinderPick ? cylinderPick : modelPick;
}

u32 AvPickAgent(u32 mask, f32 screenX, f32 screenY) {
    AvAgent *agent = ManagerPickAgent(mask, screenX, screenY);
    return agent ? agent->m_agentId : 0;
}

u32 AvTargetNearest(u32 mask) {
    Cycle &c = C();
    ResetCycle(c);
    c.mask = mask;
    if (!CheckMask(mask)) return Finish(nullptr);
    TArray<AvAgent *> agents;
    ManagerListAgents(&agents);
    AvAgent *best = nullptr;
    f32 bestScore = 0;
    for (u32 i = 0; i < agents.Count(); ++i) {
        const f32 score = Score(agents[i]);
        // The strict comparison keeps the first of equal scores in table order, unlike Step. The
        // winner is linked so that later steps continue from it.
        if (score >= 0 && (!best || score < bestScore)) {
            best = agents[i];
            bestScore = score;
        }
    }
    if (best) c.visited.LinkTail(best);
    return Finish(best);
}

u32 AvTargetNext(u32 mask) {
    return Step(mask, true);
}
u32 AvTargetPrevious(u32 mask) {
    return Step(mask, false);
}
u32 AvTargetRight(u32 mask) {
    return Side(mask, 1);
}
u32 AvTargetLeft(u32 mask) {
    return Side(mask, -1);
}

void AvTargetClear() {
    Cycle &c = C();
    ResetCycle(c);
    c.mask = 0;
    AvSelectSetManualTarget(0);
    AvSelectSetHover(0);
}

void ManagerCycleRemove(AvAgent *agent) {
    ASSERTMSG(agent->m_selectLink.IsLinked(), "agent->m_selectLink.IsLinked()");
    Cycle &c = C();
    if (c.current == agent) {
        // The replacement is sought before the unlink, while the neighbours are still reachable:
        // later entries first, then earlier ones. The manual target is not updated here.
        AvAgent *next = WalkVisited(c.visited.Next(agent), true);
        if (!next) next = WalkVisited(c.visited.Prev(agent), false);
        c.current = next;
    }
    agent->m_selectLink.Unlink();
}

// Forgets the cycle but, unlike AvTargetClear, leaves the manual target and hover alone.
void ManagerCycleReset() {
    Cycle &c = C();
    ResetCycle(c);
    c.mask = 0;
}
