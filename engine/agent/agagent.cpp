// The agent record: piecewise linear motion anchored at a base time, turns at a constant rate, and the
// event times that put the agent into its world's timer queue.
#include "base/core/assert.h"
#include "engine/agent/agint.h"

namespace {

// Each agent lives by the clock of its own world, so times of agents in different worlds cannot be
// compared without care; AgentResync reads both clocks for that reason.
u32 Now(const Agent *agent) {
    return AgentWorldTime(AgentCtx(), agent->m_world);
}

// Brings an angle into [-PI, PI] by one turn at most.
float WrapOnce(float angle) {
    // The difference of two angles in [-PI, PI] is at most two PI in size, so one turn is enough:
    // 6 becomes about -0.283. An infinite angle stays infinite and keeps its sign.
    if (angle > AGENT_PI) return angle - AGENT_TWO_PI;
    if (angle < -AGENT_PI) return angle + AGENT_TWO_PI;
    return angle;
}

// The unit vector of w; a zero vector stays zero.
void Normalize(float x, float y, float out[2]) {
    float length = std::sqrt(x * x + y * y);
    out[0] = length > 0 ? x / length : 0;
    out[1] = length > 0 ? y / length : 0;
}

// The agent's angle, derived from its direction when not yet known.
float CurrentAngle(Agent *agent) {
    // AGENT_INF in m_angle means "not derived yet". AgentSetFacingOf leaves it there, and the
    // first reader pays for the atan2 and stores the result.
    if (agent->m_angle == AGENT_INF) agent->m_angle = std::atan2(agent->direction[1], agent->direction[0]);
    return agent->m_angle;
}

// Posts only for an agent of WORLD_ASYNC and then zeroes the caller's value, so that one request
// is not reported twice. In another world the value stays as it is.
void PostIfPredicted(Agent *agent, u32 type, u32 *value) {
    if (agent->m_world != WORLD_ASYNC) return;
    AgentNotifyPost(AgentCtx(), type, agent->agent, 0, *value);
    *value = 0;
}

// Whether an event time has come at t.
bool Due(u32 eventMs, u32 t) {
    // An event time of 0 means that no event is pending, so it is never due.
    return eventMs && AgentTimeDiff(eventMs, t) <= 0;
}

} // namespace

// From the stop time on, a walking agent is exactly at its segment's end, so the rounding of the
// duration to whole milliseconds leaves no error there and a late query does not overshoot.
MapPoint AgentPositionAt(const Agent *agent, u32 t) {
    if (agent->Walking() && AgentTimeDiff(t, agent->m_timeStopMovement) >= 0) return agent->m_segmentPoint;
    return AgentOtherPositionAt(agent, t);
}

// Turns the shorter way round: from 3 towards -3 the difference -6 wraps to about 0.283, so the
// angle grows, and at rate 1 it is 3.1 after 100 ms. An infinite target turns on without end, its
// sign choosing the direction. The result is not held at the target, so a caller that may ask past
// m_timeStopRotation must limit t itself.
float AgentAngleAt(Agent *agent, u32 t) {
    float a0 = CurrentAngle(agent);
    if (!agent->Turning()) return a0;
    float diff = WrapOnce(agent->targetAngle - a0);
    float rate = diff >= 0 ? agent->rotationRate : -agent->rotationRate;
    float angle = a0 + (float)AgentTimeDiff(t, agent->baseTime) * 0.001f * rate;
    return WrapOnce(std::fmod(angle, AGENT_TWO_PI));
}

void AgentDirectionAt(Agent *agent, u32 t, float out[2]) {
    if (!agent->Turning()) {
        out[0] = agent->direction[0];
        out[1] = agent->direction[1];
        return;
    }
    // AgentAngleAt would run on past the target, so the time is held at the end of the turn.
    u32 at = AgentTimeDiff(t, agent->m_timeStopRotation) > 0 ? agent->m_timeStopRotation : t;
    float angle = AgentAngleAt(agent, at);
    out[0] = std::cos(angle);
    out[1] = std::sin(angle);
}

// Moves the base of the motion to t without changing the path: position and angle are worked out
// from the old base first, and only then is baseTime replaced. Writing baseTime earlier would lose
// the part of the turn already made. Callers anchor before they change a rate or a velocity, so
// that the new value counts from now on.
void AgentAnchor(Agent *agent, u32 t) {
    AgentContext *ctx = AgentCtx();
    ASSERTMSG(t == AgentWorldTime(ctx, agent->m_world), "anchor at the world clock");
    if (agent->Walking()) agent->m_point = AgentPositionAt(agent, t);
    if (agent->Turning()) {
        agent->m_angle = AgentAngleAt(agent, t);
        agent->direction[0] = std::cos(agent->m_angle);
        agent->direction[1] = std::sin(agent->m_angle);
    }
    agent->baseTime = t;
    // Every anchor, in either world, feeds the context's one state hash, so adding or dropping an
    // anchor call changes what goes into it. The angle goes in as stored, even when it is still
    // AGENT_INF.
    u32 *hash = &ctx->stateHash;
    AgentHashMix(hash, AgentFloatBits(agent->m_point.x));
    AgentHashMix(hash, AgentFloatBits(agent->m_point.y));
    AgentHashMix(hash, agent->m_point.plane);
    AgentHashMix(hash, AgentFloatBits(agent->m_angle));
    AgentHashMix(hash, agent->m_timeStopMovement);
    AgentHashMix(hash, agent->m_timeStopRotation);
    AgentHashMix(hash, t);
}

// Starts a straight walk from where the agent is now to s. It sets only the motion: the cell,
// obstacle, contact and neighbour checks and the rescheduling are left to the caller, as in
// AgentMoveToPoint and Agent::Fire.
void AgentStartSegment(Agent *agent, const MapPoint &s, bool detour, bool setFacing) {
    ASSERTMSG(AgentPointValid(s) && AgentPointValid(agent->m_point), "valid segment");
    AgentAnchor(agent, Now(agent));
    if (AgentMapWalkable(agent->m_point)) agent->lastWalkablePoint = agent->m_point;
    // Without the persistent flag a walk ends any turn. The anchor above has already stored the
    // angle reached, so the agent does not snap back.
    if (!(agent->m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) {
        agent->rotationRate = 0;
        agent->targetAngle = 0;
        agent->m_timeStopRotation = 0;
    }
    // While this flag is set, the end of the segment is not an arrival: Agent::Fire then starts a
    // direct segment to m_targetPoint, which clears the flag and avoidCount again.
    if (detour) {
        agent->m_flags |= INTERNAL_FLAG_DETOUR;
    } else {
        agent->avoidCount = 0;
        agent->m_flags &= ~INTERNAL_FLAG_DETOUR;
    }
    float dx = s.x - agent->m_point.x, dy = s.y - agent->m_point.y;
    float lengthSq = dx * dx + dy * dy;
    // Within one unit of s the agent is put on it, which also avoids dividing by a length of 0.
    // The stop time is still set, 1 ms ahead, so that the arrival goes through Agent::Fire like
    // any other. The facing is kept.
    if (lengthSq <= 1) {
        agent->m_point = s;
        agent->m_segmentPoint = s;
        agent->velocity[0] = agent->velocity[1] = 0;
        agent->m_timeStopMovement = AgentEventTime(agent->baseTime + 1);
        return;
    }
    float speed = agent->maxSpeed * agent->moveSpeed;
    // Written as a negation so that a speed that is not a number is caught as well.
    if (!(speed >= 0.001f)) {
        // Too slow to get anywhere: the movement ends where it starts, and the owner hears so.
        PostIfPredicted(agent, AGENT_NOTIFY_MOVE_STOPPED, &agent->moveNotifyValue);
        AgentStopAt(agent, agent->m_point);
        return;
    }
    float length = std::sqrt(lengthSq);
    agent->m_segmentPoint = s;
    // Length 500 at speed 150 gives 3333 ms, rounded down. The limit is applied while the value is
    // still a double, because converting one too large for a u32 is undefined.
    double ms = std::floor((double)length * 1000.0 / speed);
    u32 duration = ms > AGENT_NEVER_MS ? AGENT_NEVER_MS : (u32)ms;
    agent->m_timeStopMovement = AgentEventTime(agent->baseTime + duration);
    // Velocity is in map units per second, while all times are in milliseconds.
    agent->velocity[0] = dx / length * speed;
    agent->velocity[1] = dy / length * speed;
    if (setFacing) {
        float v[2] = {dx / length, dy / length};
        AgentSetFacingOf(agent, v, agent->facing);
    }
    AgentTrackOnChanged(agent);
}

// The plane 0xFFFFFFFF keeps the agent's present plane. m_targetPoint holds the final goal and
// m_segmentPoint the end of the current leg; they differ during a detour.
void AgentMoveToPoint(Agent *agent, const MapPoint &target, u32 targetAgent, u32 plane) {
    agent->m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != 0xFFFFFFFF) agent->m_point.plane = plane;
    agent->m_segmentPoint = target;
    agent->m_targetPoint = target;
    agent->targetAgent = targetAgent;
    AgentStartSegment(agent, target, false, true);
    u32 now = Now(agent);
    // A copy, so that all the checks get the same starting point even if one of them changes
    // m_point. Rescheduling comes last because it reads the event times.
    MapPoint p = agent->m_point;
    AgentUpdateCells(agent, now, p);
    AgentObstacleCheck(agent, now, p);
    AgentContactCheck(agent, now, p, true, false);
    AgentNeighbourUpdate(agent, now, p, true, false);
    AgentReschedule(agent, now);
}

// Ends the walk at p and forgets its target. A turn in progress goes on, and m_timeRadiusEvent is
// kept. The timer queue is not touched, so the caller must call AgentReschedule afterwards.
void AgentStopAt(Agent *agent, const MapPoint &p) {
    AgentAnchor(agent, Now(agent));
    agent->velocity[0] = agent->velocity[1] = 0;
    // p may be a reference to agent->m_point itself, as in AgentStopMovement; the anchor has then
    // already brought it up to date and the agent stops where it is.
    agent->m_point = p;
    agent->m_segmentPoint = AgentInvalidPoint();
    agent->m_targetPoint = AgentInvalidPoint();
    agent->targetAgent = 0;
    agent->cellEventMs = 0;
    agent->obstacleEventMs = 0;
    agent->m_timeStopMovement = 0;
    if (AgentMapWalkable(p)) agent->lastWalkablePoint = p;
    AgentTrackOnChanged(agent);
}

// Puts the agent at p at once, ending any walk. p may be invalid, as when an agent without a
// position leaves the world, so validity is tested before the map is asked.
void AgentPlaceAt(Agent *agent, const MapPoint &p) {
    if (!agent->Walking()) {
        agent->m_point = p;
        if (AgentPointValid(p) && AgentMapWalkable(p)) agent->lastWalkablePoint = p;
        AgentTrackOnChanged(agent);
    } else {
        AgentStopAt(agent, p);
    }
    u32 now = Now(agent);
    AgentUpdateCells(agent, now, p);
    agent->obstacleEventMs = 0;
    AgentContactCheck(agent, now, p, true, false);
    AgentNeighbourUpdate(agent, now, p, true, false);
    AgentReschedule(agent, now);
}

// Stops the agent where it is now and tells the owner MOVE_STOPPED, not MOVE_ARRIVED. There is no
// test for walking, so a standing agent posts too. A turn goes on.
void AgentStopMovement(Agent *agent) {
    if (!agent->InWorld()) return;
    PostIfPredicted(agent, AGENT_NOTIFY_MOVE_STOPPED, &agent->moveNotifyValue);
    u32 now = Now(agent);
    AgentAnchor(agent, now);
    AgentStopAt(agent, agent->m_point);
    AgentNeighbourUpdate(agent, now, agent->m_point, true, false);
    AgentReschedule(agent, now);
}

void AgentStopRotationOf(Agent *agent) {
    if (!agent->InWorld()) return;
    PostIfPredicted(agent, AGENT_NOTIFY_ROTATION_STOPPED, &agent->rotateNotifyValue);
    u32 now = Now(agent);
    // The anchor must come before the rate is cleared, as it turns the progress made so far into
    // the stored angle.
    AgentAnchor(agent, now);
    agent->rotationRate = 0;
    agent->targetAngle = 0;
    agent->m_timeStopRotation = 0;
    AgentReschedule(agent, now);
}

// Only stores the mode: velocity and stop time keep their old values until the next segment
// starts. The stale flag makes Agent::Fire restart a walk if no move has followed by then.
void AgentSetMoveMode(Agent *agent, float moveSpeed, u32 facing) {
    ASSERTMSG(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed");
    ASSERTMSG(facing <= AGENT_FACING_MASK, "facing <= AGENT_FACING_MASK");
    ASSERTMSG(agent->InWorld(), "agent in the world");
    agent->moveSpeed = moveSpeed;
    agent->facing = facing;
    agent->m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void AgentSetMaxSpeed(Agent *agent, float maxSpeed) {
    ASSERT(maxSpeed >= 0);
    AgentAnchor(agent, Now(agent));
    agent->maxSpeed = maxSpeed;
    // Velocity and stop time were computed from the old speed, so a walk is started again to the
    // same target: 400 units at speed 200 take 2000 ms, at 100 they take 4000. A detour is dropped
    // in favour of the direct way.
    if (agent->InWorld() && AgentPointValid(agent->m_targetPoint))
        AgentMoveToPoint(agent, agent->m_targetPoint, agent->targetAgent, 0xFFFFFFFF);
}

void AgentSetFlags(Agent *agent, u32 flags) {
    u32 old = agent->m_flags;
    // Callers cannot set or clear the internal bits; those keep their old state whatever is passed
    // in.
    agent->m_flags = (old & AGENT_INTERNAL_FLAGS) | (flags & ~AGENT_INTERNAL_FLAGS);
    if (!((old ^ agent->m_flags) & AGENT_FLAG_INVISIBLE)) return;
    // The cells follow the flag through a placement, which a walking agent gets at its current position.
    if (agent->Walking()) AgentStopMovement(agent);
    AgentPlaceAt(agent, agent->m_point);
}

void AgentSetTeamToken(Agent *agent, u32 token) {
    agent->teamToken = token;
    if (agent->m_world == WORLD_ASYNC)
        AgentNotifyPost(AgentCtx(), AGENT_NOTIFY_TEAM_TOKEN, agent->agent, 0, token);
}

// Sets the direction relative to the motion v. For v = (1, 0), mode 1 gives (1, 0), 2 and 3 about
// (0.89, -0.45) and (0.89, 0.45), 4 gives (-1, 0), 5 and 6 about (-0.71, -0.71) and (-0.71, 0.71),
// 7 and 8 give (0, -1) and (0, 1).
void AgentSetFacingOf(Agent *agent, const float v[2], u32 mode) {
    float d[2];
    switch (mode) {
    case 1: Normalize(v[0], v[1], d); break;
    case 2: Normalize(2 * v[0] + v[1], 2 * v[1] - v[0], d); break;
    case 3: Normalize(2 * v[0] - v[1], 2 * v[1] + v[0], d); break;
    case 4: Normalize(-v[0], -v[1], d); break;
    case 5: Normalize(-v[0] + v[1], -v[1] - v[0], d); break;
    case 6: Normalize(-v[0] - v[1], -v[1] + v[0], d); break;
    case 7: Normalize(v[1], -v[0], d); break;
    case 8: Normalize(-v[1], v[0], d); break;
    default: return; // 0 and 9-15 keep the facing
    }
    // The old angle no longer fits the new direction; CurrentAngle derives it again when it is
    // needed.
    agent->m_angle = AGENT_INF;
    agent->direction[0] = d[0];
    agent->direction[1] = d[1];
}

// rate is a size in radians per second; AgentAngleAt takes the direction from the shorter way to
// the target. A walking agent ignores the call unless its rotation is persistent.
void AgentRotate(Agent *agent, float targetAngle, float rate) {
    ASSERTMSG(agent->InWorld(), "agent in the world");
    if (agent->Walking() && !(agent->m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) return;
    // Anchored before the new turn is stored, so that a turn in progress ends where it has come.
    u32 now = Now(agent);
    AgentAnchor(agent, now);
    agent->targetAngle = targetAngle;
    agent->rotationRate = rate;
    u32 end;
    if (std::isinf(targetAngle)) {
        end = agent->baseTime + AGENT_NEVER_MS;
    } else {
        float diff = WrapOnce(targetAngle - CurrentAngle(agent));
        // From -3 to 3 the difference 6 wraps to about -0.283, so at rate 1 the turn takes 283 ms.
        // Agent::Fire sets the exact target at the end, which removes the rounding.
        end = agent->baseTime + (u32)std::floor(std::fabs(diff) * 1000.0f / rate);
    }
    agent->m_timeStopRotation = AgentEventTime(end);
    AgentReschedule(agent, now);
}

// Queues the agent for the earliest of its pending times, or takes it out of the queue when it has
// none. It must run after any change to those times, since the queue holds one entry for the
// agent, not one per event.
void AgentReschedule(Agent *agent, u32 t) {
    u32 delay = AGENT_NEVER_MS;
    // A movement or turn whose end lies in the past (a creation that came late) ends at once.
    if (agent->Walking()) {
        u32 d = AgentTimeDiff(agent->m_timeStopMovement, t) <= 0 ? 0 : agent->m_timeStopMovement - t;
        // A walk that ends 0x20000000 ms (about 6.2 days) or more ahead does not set the delay.
        if (d < 0x20000000 && d < delay) delay = d;
    }
    if (agent->Turning()) {
        u32 d = AgentTimeDiff(agent->m_timeStopRotation, t) <= 0 ? 0 : agent->m_timeStopRotation - t;
        if (d < delay) delay = d;
    }
    // The checks run at the last millisecond of the 64-ms slot their time falls in.
    for (u32 e : {agent->cellEventMs, agent->obstacleEventMs, agent->m_timeRadiusEvent}) {
        if (!e) continue;
        // Times 960 to 1023 all run at 1023, so checks that fall close together share one firing.
        u32 d = AgentTimeDiff(e | 63, t) <= 0 ? 0 : (e | 63) - t;
        if (d < delay) delay = d;
    }
    if (!agent->Walking() && !agent->Turning() && !agent->cellEventMs && !agent->obstacleEventMs &&
        !agent->m_timeRadiusEvent) {
        if (agent->m_queue) agent->m_queue->RemoveAt(agent->m_heapIndex);
        return;
    }
    // Stored before the queue is told, and read back by Agent::Fire as the time of the event.
    agent->m_targetMs = t + delay;
    if (agent->m_queue) {
        agent->m_queue->Reposition(agent);
    } else {
        AgentCtx()->world[agent->m_world].timerQueue.Insert(agent);
    }
}

// Handles everything due at m_targetMs: the ends of walk and turn first, then cells, obstacles,
// contacts and neighbours, where a later check also runs when an earlier one changed something.
// The world clock must stand at m_targetMs meanwhile, because ending a turn anchors at that time
// and AgentAnchor asserts it.
void Agent::Fire() {
    u32 t = m_targetMs;
    if (m_flags & INTERNAL_FLAG_MOVEMENT_STALE) {
        // A move mode from the server without the move that should follow it: the movement restarts at
        // the new speed.
        if (Walking() && AgentPointValid(m_targetPoint)) {
            AgentMoveToPoint(this, m_targetPoint, targetAgent, 0xFFFFFFFF);
            return;
        }
        m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    }
    MapPoint point = AgentPositionAt(this, t);
    bool segmentEnd = Walking() && AgentTimeDiff(t, m_timeStopMovement) >= 0;
    if (segmentEnd) {
        if ((m_flags & INTERNAL_FLAG_DETOUR) && AgentPointValid(m_targetPoint)) {
            // The facing is left alone when a detour goes over into the direct way, and no arrival
            // is posted.
            AgentStartSegment(this, m_targetPoint, false, false);
        } else {
            MapPoint target = AgentPointValid(m_targetPoint) ? m_targetPoint : point;
            // The value is taken and zeroed in both worlds, but only the asynchronous one posts
            // it.
            u32 value = moveNotifyValue;
            moveNotifyValue = 0;
            AgentStopAt(this, target);
            if (m_world == WORLD_ASYNC)
                AgentNotifyPost(AgentCtx(), AGENT_NOTIFY_MOVE_ARRIVED, agent, 0, value);
        }
        // Ending a segment has moved or anchored the agent, so the checks below need the new
        // point.
        point = m_point;
    }
    if (Turning() && AgentTimeDiff(t, m_timeStopRotation) >= 0) {
        // A turn whose rate is not known (a creation message carries only its end) keeps its facing.
        float final = std::isinf(targetAngle) || rotationRate == 0 ? AgentAngleAt(this, t) : targetAngle;
        // Cleared before the anchor, so that the anchor takes the turn as over; the final angle is
        // read above, while the turn still counts.
        m_timeStopRotation = 0;
        AgentAnchor(this, t);
        m_angle = final;
        direction[0] = std::cos(final);
        direction[1] = std::sin(final);
        rotationRate = 0;
        targetAngle = 0;
        PostIfPredicted(this, AGENT_NOTIFY_ROTATION_FINISHED, &rotateNotifyValue);
    }
    bool cellsChanged = false;
    if (Due(cellEventMs, t) || segmentEnd) cellsChanged = AgentUpdateCells(this, t, point);
    bool obstacleActed = false;
    if (Due(obstacleEventMs, t) || segmentEnd || cellsChanged)
        obstacleActed = AgentObstacleCheck(this, t, point);
    bool agentActed = false;
    if (Due(m_timeRadiusEvent, t) || segmentEnd) {
        agentActed = AgentContactCheck(this, t, point, true, false);
    } else if (cellsChanged) {
        // With nothing but a change of cells the flag is false; in the other cases that reach a
        // contact check it is true.
        agentActed = AgentContactCheck(this, t, point, obstacleActed, false);
    } else if (obstacleActed) {
        agentActed = AgentContactCheck(this, t, point, true, false);
    }
    if (segmentEnd) {
        AgentNeighbourUpdate(this, t, point, true, false);
    } else if (cellsChanged) {
        AgentNeighbourUpdate(this, t, point, obstacleActed || agentActed, false);
    } else if (obstacleActed || agentActed) {
        AgentNeighbourUpdate(this, t, point, true, false);
    }
    AgentReschedule(this, t);
}

// Brings the predicted agent to where the synced one will be at the asynchronous clock, then
// repeats what is left of its walk and, if asked, of its turn. Without a valid point it only stops
// the predicted walk.
void AgentResync(Agent *predicted, Agent *synced, bool withRotation) {
    AgentContext *ctx = AgentCtx();
    u32 tP = AgentWorldTime(ctx, WORLD_ASYNC), tS = AgentWorldTime(ctx, WORLD_SYNC);
    if (predicted->Walking()) AgentStopMovement(predicted);
    MapPoint point = synced->Walking() && AgentTimeDiff(tP, synced->m_timeStopMovement) >= 0
                         ? synced->m_segmentPoint
                         : AgentPositionAt(synced, tP);
    if (!AgentPointValid(point)) return;
    AgentPlaceAt(predicted, point);
    if (synced->Walking() && AgentTimeDiff(tP, tS) >= 0 &&
        AgentTimeDiff(synced->m_timeStopMovement, tP) >= 0 && AgentPointValid(synced->m_targetPoint)) {
        // The mode comes before the move, because the new segment computes its velocity and facing
        // from it.
        AgentSetMoveMode(predicted, synced->moveSpeed, synced->facing);
        AgentMoveToPoint(predicted, synced->m_targetPoint, synced->targetAgent, 0xFFFFFFFF);
    }
    if (!withRotation) return;
    if (predicted->Turning()) AgentStopRotationOf(predicted);
    u32 at = synced->Turning() && AgentTimeDiff(synced->m_timeStopRotation, tP) < 0
                 ? synced->m_timeStopRotation
                 : tP;
    float angle = AgentAngleAt(synced, at);
    predicted->m_angle = angle;
    predicted->direction[0] = std::cos(angle);
    predicted->direction[1] = std::sin(angle);
    // Comes after the walk was restarted, so AgentRotate drops the turn if the predicted agent
    // walks without persistent rotation.
    if (synced->Turning() && AgentTimeDiff(tP, tS) >= 0 && AgentTimeDiff(synced->m_timeStopRotation, tP) >= 0)
        AgentRotate(predicted, synced->targetAngle, synced->rotationRate);
}

void AgentRemoveFromWorld(Agent *agent) {
    if (agent->Destroying()) return;
    u32 now = Now(agent);
    // The position is worked out while the walk still stands, as the placement below ends it.
    MapPoint p = AgentPointValid(agent->m_point) ? AgentPositionAt(agent, now) : agent->m_point;
    agent->m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    // Out of the world, the placement takes the agent out of the cells.
    AgentPlaceAt(agent, p);
    if (agent->m_world == WORLD_SYNC) AgentNotifyPost(AgentCtx(), AGENT_NOTIFY_DESTROYED, agent->agent, 0, 0);
    // Set last; it makes a second removal do nothing and is what AgentDelete demands.
    agent->m_flags |= INTERNAL_FLAG_DESTROYING;
}

void AgentDelete(AgentContext *ctx, Agent *agent) {
    ASSERTMSG(agent->Destroying() && !agent->InWorld(), "deleting an agent taken out of its world");
    u32 id = agent->agent;
    // The registration table may be shorter than the id. Clearing the entry keeps a later agent
    // with the same id from inheriting this one's callback.
    if (agent->m_world == WORLD_SYNC && id < ctx->notifyQueue.m_regs.Count()) {
        ctx->notifyQueue.m_regs[id].func = nullptr;
        ctx->notifyQueue.m_regs[id].param = nullptr;
    }
    ctx->world[agent->m_world].agentArray[id] = nullptr;
    AgentTrackRemoved(ctx, id);
    delete agent;
}

// Moves the base and the pending times together, so that the intervals between them stay: with
// delta 5000, base 1000 and stop 3000 become 6000 and 8000. A time of 0 stays 0, or it would turn
// into an event. m_targetMs and the queue are not touched here.
void AgentShiftTimes(Agent *agent, u32 delta) {
    agent->baseTime += delta;
    for (u32 *t : {&agent->cellEventMs, &agent->obstacleEventMs, &agent->m_timeRadiusEvent,
                   &agent->m_timeStopMovement, &agent->m_timeStopRotation}) {
        if (*t) *t = AgentEventTime(*t + delta);
    }
}
