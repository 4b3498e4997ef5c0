// The agent message table's receive handlers: the server's description of every agent of the map turned
// into changes of the synchronised world and, where the local player does not steer the agent, of the
// predicted world. What the server sends is checked before it reaches the simulation; a record that the
// simulation cannot take is logged and dropped.
#include "engine/agent/agmsg.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/agent/agint.h"

#include <cstring>

namespace {

// Bounds of the server's values that keep the predictions' arithmetic finite.
constexpr float MAX_SPEED_LIMIT = 1000000.0f;
constexpr float RADIUS_LIMIT = 1000000.0f;

// The unpacked record: the id, then every field in a 4-byte slot.
class Record {
public:
    // Keeps the pointer and copies nothing, so a Record is good only as long as the buffer handed
    // to the handler.
    explicit Record(const void *record) : m_bytes((const u8 *)record) {}
    // Slot 0 holds the message id, so a message's first field is slot 1, at byte offset 4. memcpy
    // reads it without asking for an aligned buffer; the caller keeps the slot within the fields
    // of its message.
    u32 U(u32 slot) const {
        u32 value;
        memcpy(&value, m_bytes + 4 * slot, 4);
        return value;
    }
    float F(u32 slot) const {
        float value;
        memcpy(&value, m_bytes + 4 * slot, 4);
        return value;
    }

private:
    const u8 *m_bytes;
};

// A macro, so that __FILE__ and __LINE__ name the place of the drop. It logs and nothing more: the
// handler must leave by its own return.
#define DROP(...) LogPrintfAtA(2, __FILE__, __LINE__, __VA_ARGS__)

// The dimensions are ordered low x, low y, high x, high y, and a point on the border counts as
// inside. NaN and the infinities are refused.
bool InsideWorld(const AgentContext *ctx, float x, float y) {
    const float *d = ctx->worldDims;
    return std::isfinite(x) && std::isfinite(y) && x >= d[0] && x <= d[2] && y >= d[1] && y <= d[3];
}

// Both records of a live agent of the id; false (logged) when there is none.
bool Pair(AgentContext *ctx, const char *operation, u32 id, Agent **synced, Agent **predicted) {
    *synced = id && id < AGENT_ID_LIMIT ? AgentFind(ctx, WORLD_SYNC, id) : nullptr;
    *predicted = *synced ? AgentFind(ctx, WORLD_ASYNC, id) : nullptr;
    // An agent whose destruction has begun counts as absent, even though its records stay until
    // the queue has delivered its end. Ids of zero or beyond the limit are not looked up at all.
    if (*synced && *predicted && !(*synced)->Destroying() && !(*predicted)->Destroying()) return true;
    DROP("%s (agent %u): no such agent", operation, id);
    return false;
}

// The flush runs client functions and may free agents whose destroyed notification is queued.
// Handlers therefore call it as their last step and use no Agent pointer after it.
u32 Flushed(AgentContext *ctx) {
    AgentNotifyFlush(ctx);
    return 1;
}

// A handler of a message naming a live agent: f(record, synchronised, predicted) when there is one, then
// the flush.
template <typename F> u32 OnAgent(const void *record, const char *operation, F f) {
    // The flush follows even when the agent is missing or f drops the record, so notifications
    // queued earlier still go out at this point.
    AgentContext *ctx = AgentCtx();
    Record r(record);
    Agent *synced, *predicted;
    if (Pair(ctx, operation, r.U(1), &synced, &predicted)) f(ctx, r, synced, predicted);
    return Flushed(ctx);
}

// The fields of message 32.
struct CreateFields {
    u32 agent, defValue, agentDef, flags;
    MapPoint position;
    float direction[2];
    u32 facing;
    float maxSpeed, moveSpeed, boundingRadius;
    u32 teamToken;
    float teamRadius;
    // The two stop values are times on the synchronised clock, and zero means no such motion is
    // under way. When stopMovement is zero, avoidCount, velocity, target, targetAgent and segment
    // are neither checked nor used.
    u32 stopMovement, stopRotation, baseTime, avoidCount;
    float velocity[2];
    MapPoint target;
    u32 targetAgent;
    MapPoint segment;
};

// The 23 fields fill slots 1 to 28, because the position, direction, velocity, target and segment
// vectors take two slots each. The slot numbers must follow the sender's layout exactly: a field
// added in the middle moves all those after it.
CreateFields ReadCreate(const Record &r) {
    CreateFields f;
    f.agent = r.U(1);
    f.defValue = r.U(2);
    f.agentDef = r.U(3);
    f.flags = r.U(4);
    f.position = {r.F(5), r.F(6), r.U(7), nullptr};
    f.direction[0] = r.F(8);
    f.direction[1] = r.F(9);
    f.facing = r.U(10);
    f.maxSpeed = r.F(11);
    f.moveSpeed = r.F(12);
    f.boundingRadius = r.F(13);
    f.teamToken = r.U(14);
    f.teamRadius = r.F(15);
    f.stopMovement = r.U(16);
    f.stopRotation = r.U(17);
    f.baseTime = r.U(18);
    f.avoidCount = r.U(19);
    f.velocity[0] = r.F(20);
    f.velocity[1] = r.F(21);
    f.target = {r.F(22), r.F(23), r.U(24), nullptr};
    f.targetAgent = r.U(25);
    f.segment = {r.F(26), r.F(27), r.U(28), nullptr};
    return f;
}

// Why message 32 cannot be taken, or null.
const char *RefuseCreate(AgentContext *ctx, const CreateFields &f) {
    // Runs before either world is touched, so a refused message changes nothing. The id and
    // definition ranges come first because the later tests use both values as indices.
    if (!f.agent || f.agent >= AGENT_ID_LIMIT) return "agent id out of range";
    if (!f.agentDef || f.agentDef >= AGENT_MAX_DEF_COUNT || !ctx->def[f.agentDef].classFactoryFunc)
        return "no factory for the definition";
    // The id must be free in both worlds, since Create puts a record into each and asserts that
    // the slot is empty.
    if (AgentFind(ctx, WORLD_SYNC, f.agent) || AgentFind(ctx, WORLD_ASYNC, f.agent)) return "agent id taken";
    if (!InsideWorld(ctx, f.position.x, f.position.y)) return "position outside the world";
    if (!std::isfinite(f.direction[0]) || !std::isfinite(f.direction[1])) return "bad direction";
    if (f.facing > AGENT_FACING_MASK) return "bad facing";
    // Written as a negated range because comparisons with NaN are false: NaN fails the range and
    // is refused. moveSpeed needs only to be finite here, as Create clamps it.
    if (!(f.maxSpeed >= 0 && f.maxSpeed <= MAX_SPEED_LIMIT) || !std::isfinite(f.moveSpeed))
        return "bad speed";
    if (!(f.boundingRadius >= 0 && f.boundingRadius <= RADIUS_LIMIT) ||
        !(f.teamRadius >= 0 && f.teamRadius <= RADIUS_LIMIT))
        return "bad radius";
    // The motion fields matter only with a running movement, so a resting agent may carry anything
    // in them. The fabs tests refuse infinities and NaN along with speeds over the limit.
    if (f.stopMovement) {
        if (!(std::fabs(f.velocity[0]) <= MAX_SPEED_LIMIT && std::fabs(f.velocity[1]) <= MAX_SPEED_LIMIT))
            return "bad velocity";
        if (!InsideWorld(ctx, f.target.x, f.target.y) || !InsideWorld(ctx, f.segment.x, f.segment.y))
            return "target outside the world";
    }
    return nullptr;
}

// A non-zero time of the synchronised clock on a world's clock.
u32 ConvertTime(AgentContext *ctx, u32 world, u32 t) {
    // Adds the distance between the two clocks in wrapping u32 arithmetic. With the synchronised
    // clock at 5000 and the predicted one at 4800, the time 6000 becomes 5800, still 1000 ahead;
    // for the synchronised world itself the shift is 0. Zero stays zero because it means that
    // there is no such time.
    return t ? AgentEventTime(t + (AgentWorldTime(ctx, world) - AgentWorldTime(ctx, WORLD_SYNC))) : 0;
}

// NaN would pass both comparisons and come out unchanged, so callers test for a finite speed
// first.
float ClampMoveSpeed(float speed) {
    return speed < AGENT_MIN_MOVE_SPEED   ? AGENT_MIN_MOVE_SPEED
           : speed > AGENT_MAX_MOVE_SPEED ? AGENT_MAX_MOVE_SPEED
                                          : speed;
}

// Builds the agent's record in one world from fields that RefuseCreate has passed. The record
// enters the agent array before anything looks it up by id, the motion is filled in before the
// position is computed from it, and the cells, neighbours and schedule come last because they
// depend on both.
void Create(AgentContext *ctx, u32 world, const CreateFields &f) {
    auto *agent = NEW(Agent)(f.agent);
    agent->defValue = f.defValue;
    agent->agentDef = f.agentDef;
    // The server sets only the low 16 bits; the internal flags are added below as the record takes
    // shape.
    agent->m_flags = f.flags & 0xFFFF;
    agent->m_world = world;
    agent->maxSpeed = f.maxSpeed;
    agent->moveSpeed = ClampMoveSpeed(f.moveSpeed);
    agent->direction[0] = f.direction[0];
    agent->direction[1] = f.direction[1];
    agent->facing = f.facing;
    agent->m_boundingRadius = f.boundingRadius;
    agent->teamToken = f.teamToken;
    agent->m_teamRadius = f.teamRadius;
    agent->baseTime = f.baseTime;
    TArray<Agent *> &agents = ctx->world[world].agentArray;
    // A null pointer marks a free slot, so the slots gained by growing must be zeroed. With 5
    // slots and agent 9 the array grows to 10, and the 5 slots from index 5 on are cleared.
    if (agents.Count() <= f.agent) {
        u32 old = agents.Count();
        agents.SetCount(f.agent + 1);
        agents.ZeroRange(old, f.agent + 1 - old);
    }
    ASSERTMSG(!agents[f.agent], "a free agent slot");
    agents[f.agent] = agent;
    AgentTrackAdded(ctx, f.agent);
    // The factory runs once per agent, for the synchronised record, and returns the function and
    // parameter that receive the agent's notifications. They must be registered before the created
    // notification below, as AgentNotifyPost asserts that a function is there.
    if (world == WORLD_SYNC) {
        AgentNotifyFunc func = nullptr;
        void *param = nullptr;
        float radii[3] = {};
        u32 masks[3] = {};
        ctx->def[f.agentDef].classFactoryFunc(f.agent, f.defValue, 0, &func, &param, radii, masks);
        ASSERTMSG(radii[0] == 0, "no visibility radii in the client");
        AgentNotifyRegister(ctx, f.agent, func, param);
    }
    // The pair grid asserts that both ids of a pair lie below its count, so it must cover this id
    // before neighbours are worked out.
    ctx->world[world].pairGrid.Grow(f.agent + 1);
    // This only queues the notification. AgentMsgCreate flushes after both calls of Create, so
    // that flush finds both records in place.
    if (world == WORLD_SYNC) AgentNotifyPost(ctx, AGENT_NOTIFY_CREATED, f.agent, 0, agent->userValue);
    // Must be set before AgentUpdateCells, which gives an agent outside the world empty cell
    // rectangles.
    agent->m_flags |= INTERNAL_FLAG_IN_WORLD;
    agent->m_point = agent->lastWalkablePoint = f.position;
    // A non-zero time means that the agent appears in mid-movement. The end time is moved to this
    // world's clock, while velocity and points are taken as they came.
    if (f.stopMovement) {
        agent->m_timeStopMovement = ConvertTime(ctx, world, f.stopMovement);
        agent->avoidCount = f.avoidCount;
        agent->velocity[0] = f.velocity[0];
        agent->velocity[1] = f.velocity[1];
        agent->m_segmentPoint = f.segment;
        agent->m_targetPoint = f.target;
        agent->targetAgent = f.targetAgent;
        // When the current segment ends somewhere other than the target, the agent is on its way
        // round something and must be marked so.
        if (!AgentPointsEqual(f.segment, f.target)) agent->m_flags |= INTERNAL_FLAG_DETOUR;
    }
    if (f.stopRotation) agent->m_timeStopRotation = ConvertTime(ctx, world, f.stopRotation);
    // Everything below uses one moment and one position. The obstacle and radius events are set to
    // that moment, so they are due at once, and AgentReschedule runs last, when the event times
    // are all in place.
    u32 now = AgentWorldTime(ctx, world);
    MapPoint p = AgentPositionAt(agent, now);
    AgentUpdateCells(agent, now, p);
    agent->obstacleEventMs = AgentEventTime(now);
    agent->m_timeRadiusEvent = AgentEventTime(now);
    AgentNeighbourUpdate(agent, now, p, true, false);
    AgentReschedule(agent, now);
}

// Reads slots 2 to 5, which messages 41 and 42 share. The outputs are written even when the answer
// is false, so the caller may use them only on true.
bool MoveFields(AgentContext *ctx, const Record &r, const char *operation, MapPoint *target, u32 *plane) {
    *target = {r.F(2), r.F(3), r.U(4), nullptr};
    *plane = r.U(5);
    if (InsideWorld(ctx, target->x, target->y)) return true;
    DROP("%s (agent %u): target outside the world", operation, r.U(1));
    return false;
}

} // namespace

// Advances the synchronised clock by the server's step and measures how far it then leads the
// predicted one. A lead from -10000 to 1000 is left standing in syncLead; one of 1500 is made up
// at once by advancing the predicted clock 1500, after which syncLead is 0.
u32 AgentMsgTick(const void *record, void *) {
    AgentContext *ctx = AgentCtx();
    u32 elapsed = Record(record).U(1);
    // A step with the top bit set would look like a move backwards to the signed clock
    // differences, so it is refused before any clock moves.
    if ((s32)elapsed < 0) {
        DROP("AgentMsgTick (elapsed %u): negative", elapsed);
        return 1;
    }
    ctx->world[WORLD_SYNC].timerQueue.Advance(elapsed);
    ctx->msSinceTick = 0;
    ctx->syncLead = AgentTimeDiff(AgentWorldTime(ctx, WORLD_SYNC), AgentWorldTime(ctx, WORLD_ASYNC));
    // The clocks wrap at 32 bits and are only advanced here, so a predicted clock too far ahead is
    // sent round in two steps. At a lead of -12000, advancing by 0x7FFFFFFF makes the difference
    // wrap to 2147471649; the next tick sees that as a large positive lead and advances the rest.
    if (ctx->syncLead < -10000) {
        // The next tick finds the predicted clock far behind and completes its turn of the clock.
        ctx->world[WORLD_ASYNC].timerQueue.Advance(0x7FFFFFFF);
        ctx->syncLead = 0;
    } else if (ctx->syncLead > 1000) {
        ctx->world[WORLD_ASYNC].timerQueue.Advance((u32)ctx->syncLead);
        ctx->syncLead = 0;
    }
    return Flushed(ctx);
}

u32 AgentMsgSetTime(const void *record, void *) {
    AgentContext *ctx = AgentCtx();
    u32 time = Record(record).U(1);
    // What is pending belongs to the old clock: it is delivered first.
    AgentNotifyFlush(ctx);
    // Both clocks end at the same time, so no lead is left to carry over.
    ctx->syncLead = 0;
    ctx->msSinceTick = 0;
    u32 delta[AGENT_WORLDS];
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        // Each world has its own shift because the clocks may differ: with one at 1000 and the
        // other at 900, a new time of 5000 gives 4000 and 4100. A move backwards works too,
        // through unsigned wrapping.
        delta[w] = time - AgentWorldTime(ctx, w);
        // The agents' own times move with the clock, so that their motions go on where they were.
        TArray<Agent *> &agents = ctx->world[w].agentArray;
        for (u32 id = 0; id < agents.Count(); ++id) {
            if (agents[id]) AgentShiftTimes(agents[id], delta[w]);
        }
    }
    // The tracker keeps times of both worlds and needs both shifts. The clocks themselves are set
    // afterwards, since the shifts were measured from their old values.
    AgentTrackShiftTimes(ctx, delta[WORLD_SYNC], delta[WORLD_ASYNC]);
    ctx->world[WORLD_ASYNC].timerQueue.SetTime(time);
    ctx->world[WORLD_SYNC].timerQueue.SetTime(time);
    return 1;
}

// One check covers both worlds, and then both receive a record. The other handlers rely on this
// pairing, as Pair accepts an agent only when it finds the two.
u32 AgentMsgCreate(const void *record, void *) {
    AgentContext *ctx = AgentCtx();
    CreateFields f = ReadCreate(Record(record));
    if (const char *why = RefuseCreate(ctx, f)) {
        DROP("AgentMsgCreate (agent %u, def %u): %s", f.agent, f.agentDef, why);
        return 1;
    }
    Create(ctx, WORLD_SYNC, f);
    Create(ctx, WORLD_ASYNC, f);
    return Flushed(ctx);
}

// Takes the agent out of both worlds without freeing it here: Deliver frees the two records after
// handing over a destroyed notification.
u32 AgentMsgRemove(const void *record, void *) {
    return OnAgent(record, "AgentMsgRemove",
                   [](AgentContext *, const Record &, Agent *synced, Agent *predicted) {
                       AgentRemoveFromWorld(synced);
                       AgentRemoveFromWorld(predicted);
                   });
}

// Id zero removes all agents. Any other id passes the value in slot 2 to the agent's client
// function, and an unknown id is ignored without a log line.
u32 AgentMsgServerValue(const void *record, void *) {
    AgentContext *ctx = AgentCtx();
    Record r(record);
    u32 id = r.U(1);
    if (!id) {
        // The destroyed notifications wait for the next flush point.
        AgentRemoveAll(false);
        return 1;
    }
    Agent *synced = id < AGENT_ID_LIMIT ? AgentFind(ctx, WORLD_SYNC, id) : nullptr;
    if (!synced) return 1;
    // The agent is named as its own other party, so the notification's other fields carry its own
    // definition and object.
    AgentNotifyPost(ctx, AGENT_NOTIFY_SERVER_VALUE, id, id, r.U(2));
    return Flushed(ctx);
}

u32 AgentMsgCheckPosition(const void *record, void *) {
    AgentContext *ctx = AgentCtx();
    Record r(record);
    u32 id = r.U(1);
    Agent *synced = id && id < AGENT_ID_LIMIT ? AgentFind(ctx, WORLD_SYNC, id) : nullptr;
    if (!synced) {
        DROP("AgentMsgCheckPosition (agent %u): no such agent", id);
        return 1;
    }
    // The checksum is the XOR of the raw bits, so it matches only on exact values: even 0.0 and
    // -0.0 differ, in the top bit. It takes the stored m_point, not the position moved on to the
    // present time.
    u32 sum = AgentFloatBits(synced->m_point.x) ^ AgentFloatBits(synced->m_point.y) ^ synced->m_point.plane ^
              AgentFloatBits(synced->velocity[0]) ^ AgentFloatBits(synced->velocity[1]);
    // A mismatch is reported but not corrected, and syncWarningOff silences the report.
    if (sum != r.U(2) && !ctx->syncWarningOff) LogPrintfA(2, "Agent %u position out of sync with server", id);
    return 1;
}

u32 AgentMsgSetDefValue(const void *record, void *) {
    return OnAgent(record, "AgentMsgSetDefValue",
                   [](AgentContext *, const Record &r, Agent *synced, Agent *predicted) {
                       synced->defValue = predicted->defValue = r.U(2);
                   });
}

u32 AgentMsgSetFacing(const void *record, void *) {
    return OnAgent(
        record, "AgentMsgSetFacing", [](AgentContext *ctx, const Record &r, Agent *synced, Agent *predicted) {
            float direction[2] = {r.F(2), r.F(3)};
            u32 facing = r.U(4);
            if (!std::isfinite(direction[0]) || !std::isfinite(direction[1]) || facing > AGENT_FACING_MASK) {
                DROP("AgentMsgSetFacing (agent %u, facing %u): bad direction or facing", r.U(1), facing);
                return;
            }
            AgentSetFacingOf(synced, direction, facing);
            // While the tracker guards the agent, the predicted record keeps its own facing; the
            // synchronised one takes the server's either way.
            if (!AgentTrackGuarded(ctx, synced->agent)) AgentSetFacingOf(predicted, direction, facing);
        });
}

u32 AgentMsgSetFlags(const void *record, void *) {
    return OnAgent(record, "AgentMsgSetFlags",
                   [](AgentContext *, const Record &r, Agent *synced, Agent *predicted) {
                       AgentSetFlags(synced, r.U(2));
                       AgentSetFlags(predicted, r.U(2));
                   });
}

u32 AgentMsgSetMaxSpeed(const void *record, void *) {
    return OnAgent(record, "AgentMsgSetMaxSpeed",
                   [](AgentContext *, const Record &r, Agent *synced, Agent *predicted) {
                       float speed = r.F(2);
                       // The negated range also drops NaN. A speed outside it is refused, not
                       // clamped as in message 43.
                       if (!(speed >= 0 && speed <= MAX_SPEED_LIMIT)) {
                           DROP("AgentMsgSetMaxSpeed (agent %u): bad speed", r.U(1));
                           return;
                       }
                       AgentSetMaxSpeed(synced, speed);
                       AgentSetMaxSpeed(predicted, speed);
                   });
}

// Unlike the facing and rotation messages, a stop reaches the predicted record without asking
// AgentTrackGuarded.
u32 AgentMsgStop(const void *record, void *) {
    return OnAgent(record, "AgentMsgStop",
                   [](AgentContext *, const Record &, Agent *synced, Agent *predicted) {
                       AgentStopMovement(synced);
                       AgentStopMovement(predicted);
                   });
}

// Messages 41 and 42 change only the synchronised agent; the predicted one follows through the tracker.
u32 AgentMsgMoveTo(const void *record, void *) {
    return OnAgent(record, "AgentMsgMoveTo", [](AgentContext *ctx, const Record &r, Agent *synced, Agent *) {
        MapPoint target;
        u32 plane;
        // The 0 means no target agent; message 42 passes its slot 6 in that place.
        if (MoveFields(ctx, r, "AgentMsgMoveTo", &target, &plane)) AgentMoveToPoint(synced, target, 0, plane);
    });
}

u32 AgentMsgMoveToAgent(const void *record, void *) {
    return OnAgent(record, "AgentMsgMoveToAgent",
                   [](AgentContext *ctx, const Record &r, Agent *synced, Agent *) {
                       MapPoint target;
                       u32 plane;
                       if (MoveFields(ctx, r, "AgentMsgMoveToAgent", &target, &plane))
                           AgentMoveToPoint(synced, target, r.U(6), plane);
                   });
}

// Like the two move messages, this changes the synchronised record alone. The speed must be finite
// before it is clamped, because the clamp lets NaN through.
u32 AgentMsgSetMoveMode(const void *record, void *) {
    return OnAgent(
        record, "AgentMsgSetMoveMode", [](AgentContext *, const Record &r, Agent *synced, Agent *) {
            float speed = r.F(2);
            u32 facing = r.U(3);
            if (!std::isfinite(speed) || facing > AGENT_FACING_MASK) {
                DROP("AgentMsgSetMoveMode (agent %u, facing %u): bad speed or facing", r.U(1), facing);
                return;
            }
            AgentSetMoveMode(synced, ClampMoveSpeed(speed), facing);
        });
}

u32 AgentMsgTeleport(const void *record, void *) {
    return OnAgent(record, "AgentMsgTeleport",
                   [](AgentContext *ctx, const Record &r, Agent *synced, Agent *predicted) {
                       MapPoint point = {r.F(2), r.F(3), r.U(4), nullptr};
                       if (!InsideWorld(ctx, point.x, point.y)) {
                           DROP("AgentMsgTeleport (agent %u): position outside the world", r.U(1));
                           return;
                       }
                       // The tracker lets go first, and then both records are placed, even if the
                       // agent was guarded until now.
                       AgentTrackRelease(ctx, synced->agent);
                       AgentPlaceAt(synced, point);
                       AgentPlaceAt(predicted, point);
                   });
}

u32 AgentMsgStopRotation(const void *record, void *) {
    return OnAgent(record, "AgentMsgStopRotation",
                   [](AgentContext *ctx, const Record &, Agent *synced, Agent *predicted) {
                       AgentStopRotationOf(synced);
                       if (!AgentTrackGuarded(ctx, synced->agent)) AgentStopRotationOf(predicted);
                   });
}

u32 AgentMsgRotate(const void *record, void *) {
    return OnAgent(record, "AgentMsgRotate",
                   [](AgentContext *ctx, const Record &r, Agent *synced, Agent *predicted) {
                       float angle = r.F(2), rate = r.F(3);
                       // Either infinity is accepted besides the range from -pi to pi, while NaN
                       // fails each test and is dropped.
                       bool angleOk = std::isinf(angle) || (angle >= -AGENT_PI && angle <= AGENT_PI);
                       if (!angleOk || !(rate > 0)) {
                           DROP("AgentMsgRotate (agent %u): bad angle or rate", r.U(1));
                           return;
                       }
                       // The rate is held where the interface's turns are, which bounds the turn's end time.
                       rate = std::fmin(std::fmax(rate, AGENT_MIN_ROTATION_RATE), AGENT_MAX_ROTATION_RATE);
                       AgentRotate(synced, angle, rate);
                       if (!AgentTrackGuarded(ctx, synced->agent)) AgentRotate(predicted, angle, rate);
                   });
}

u32 AgentMsgSetTeamToken(const void *record, void *) {
    return OnAgent(record, "AgentMsgSetTeamToken",
                   [](AgentContext *, const Record &r, Agent *synced, Agent *predicted) {
                       AgentSetTeamToken(synced, r.U(2));
                       AgentSetTeamToken(predicted, r.U(2));
                   });
}

// The position in the table is the message id minus 30, so the order is part of the protocol:
// message 44 reads entry 14, AgentMsgTeleport.
const AgentMsgHandler g_agentMsgHandlers[AGENT_MSG_RECV_COUNT] = {
    AgentMsgTick,        AgentMsgSetTime,       AgentMsgCreate,      AgentMsgRemove,
    AgentMsgServerValue, AgentMsgCheckPosition, AgentMsgSetDefValue, AgentMsgSetFacing,
    AgentMsgSetFlags,    AgentMsgSetMaxSpeed,   AgentMsgStop,        AgentMsgMoveTo,
    AgentMsgMoveToAgent, AgentMsgSetMoveMode,   AgentMsgTeleport,    AgentMsgStopRotation,
    AgentMsgRotate,      AgentMsgSetTeamToken,
};
