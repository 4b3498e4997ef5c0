// The agent context of a thread (property slot 2), the definition table, the world rectangle, and the API
// the clients and the interface call: queries and commands on the predicted world.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agint.h"

namespace {

// Each operation that changes the predicted world mixes its own constant into the input hash.
constexpr u32 HASH_ADVANCE = 0x4A1C0E21;
constexpr u32 HASH_REMOVE_ALL = 0x4A1C0E22;
constexpr u32 HASH_SET_WORLD_DIMS = 0x4A1C0E23;
constexpr u32 HASH_MOVE_TO = 0x4A1C0E24;
constexpr u32 HASH_ROTATE_TO = 0x4A1C0E25;
constexpr u32 HASH_SET_FACING = 0x4A1C0E26;
constexpr u32 HASH_STOP = 0x4A1C0E27;
constexpr u32 HASH_STOP_ROTATION = 0x4A1C0E28;

// The constructor of this static object runs during start-up, before main, and hands the property
// system the pair of functions that make and delete the context for this slot.
struct AgentStartup {
    AgentStartup() {
        PropRegisterCreate(PROP_SLOT_AGENT, AgentContextCreate);
        PropRegisterDestroy(PROP_SLOT_AGENT, AgentContextDestroy);
    }
} s_agentStartup;

bool Walkable(const MapPoint *) {
    return true;
}
// An infinite distance with an infinite centre and a zero radius stands for nothing in the way, so
// movement without a real map is not held up by obstacles.
float NoObstacle(const MapPoint *, const float[2], float, const float[4], float center[2], float *radius) {
    center[0] = center[1] = AGENT_INF;
    *radius = 0;
    return AGENT_INF;
}
// The path is one point, the start displaced by the move and kept on the start's plane. With no
// room in the output the count stays 0 and path is not touched.
void StraightDir(const MapPoint *start, const float move[2], bool, u32 maxCount, u32 *count, MapPoint *path) {
    *count = 0;
    if (!maxCount) return;
    path[0] = {start->x + move[0], start->y + move[1], start->plane, nullptr};
    *count = 1;
}
void StraightFind(const MapPoint *, const MapPoint *goal, float, u32 maxCount, u32 *count, MapPoint *path) {
    *count = 0;
    if (!maxCount) return;
    path[0] = *goal;
    *count = 1;
}
// The result is capped just past the limit, so a caller still sees that the limit was exceeded:
// 500 units apart with maxDistance 300 gives 301, while 200 apart gives 200.
float StraightDistance(const MapPoint *a, const MapPoint *b, float maxDistance, bool) {
    float d = std::sqrt(AgentDistSq(a->x, a->y, b->x, b->y));
    return d > maxDistance + 1 ? maxDistance + 1 : d;
}
void NoSend(MsgConn *, u32, const void *) {}

// The agent a command names in the predicted world; a missing one is the caller's error.
Agent *Predicted(AgentContext *ctx, u32 id) {
    Agent *agent = AgentFind(ctx, WORLD_ASYNC, id);
    ASSERTMSG(agent, "agent");
    return agent;
}

// The borders count as inside, and worldDims is the widened rectangle, so a point up to
// AGENT_WORLD_MARGIN beyond the map's own edge passes. Until the dims are set they are all zero
// and only the origin passes.
bool InsideWorld(AgentContext *ctx, float x, float y) {
    const float *d = ctx->worldDims;
    return x >= d[0] && x <= d[2] && y >= d[1] && y <= d[3];
}

} // namespace

// constinit fixes both seams at compile time, so the defaults are in place before any static
// constructor runs.
constinit TSeam<AgentMapProcs> g_agentMapSeam{
    AgentMapProcs{Walkable, NoObstacle, StraightDir, StraightFind, StraightDistance}};
constinit TSeam<AgentNetProcs> g_agentNetSeam{AgentNetProcs{NoSend}};

void *AgentContextCreate() {
    return NEWZERO(AgentContext)();
}

void AgentContextDestroy(void *value) {
    auto *ctx = (AgentContext *)value;
    if (!ctx) return;
    AgentTrackDestroy(ctx);
    // Both queues are emptied before any record is deleted, since deleting a timer that is still
    // queued takes it out of its queue. Client timers in the synchronised queue are only unlinked
    // here; the loop below deletes just the records in the agent arrays.
    for (AgentWorld &world : ctx->world) world.timerQueue.UnlinkAll();
    // Records still present go with the context (the queues no longer hold them).
    for (AgentWorld &world : ctx->world) {
        for (u32 id = 0; id < world.agentArray.Count(); ++id) {
            if (Agent *agent = world.agentArray[id]) delete agent;
        }
        world.agentArray.Clear();
    }
    delete ctx;
}

// The context is made on the first call in a thread and stored in the slot, so later calls there
// find the same one.
AgentContext *AgentCtx() {
    auto *ctx = (AgentContext *)PropGet(PROP_SLOT_AGENT);
    if (!ctx) {
        ctx = (AgentContext *)AgentContextCreate();
        PropSet(PROP_SLOT_AGENT, ctx);
    }
    return ctx;
}

// Ids index the array directly, so an id past its end and an empty slot both give null. A record
// being destroyed is still returned; callers that care test Destroying.
Agent *AgentFind(AgentContext *ctx, u32 world, u32 id) {
    const TArray<Agent *> &agents = ctx->world[world].agentArray;
    return id < agents.Count() ? agents[id] : nullptr;
}

u32 AgentWorldTime(AgentContext *ctx, u32 world) {
    return ctx->world[world].timerQueue.m_time;
}

u32 AgentPredictedTime() {
    return AgentWorldTime(AgentCtx(), WORLD_ASYNC);
}

bool AgentMapWalkable(const MapPoint &p) {
    return g_agentMapSeam.Get()->isPointWalkable(&p);
}

float AgentMapDistance(const MapPoint &a, const MapPoint &b, float maxDistance) {
    return g_agentMapSeam.Get()->pathDistance(&a, &b, maxDistance, false);
}

// The entry goes into the calling thread's context, so a definition must be registered on the
// thread that runs the simulation. Registering a number again replaces its factory.
void AgentRegisterDef(u32 def, AgentFactoryFunc factory) {
    ASSERTMSG(def && def < AGENT_MAX_DEF_COUNT, "def < AGENT_MAX_DEF_COUNT");
    AgentDefEntry &entry = AgentCtx()->def[def];
    entry.classFactoryFunc = factory;
    entry.reserved = 0;
    entry.spacing = AGENT_DEF_SPACING;
}

// Only the predicted world's clock moves here. The frame pass comes before Advance and so sees
// that world at its old time.
s32 AgentAdvance(s32 elapsedMs) {
    ASSERT(elapsedMs >= 0);
    AgentContext *ctx = AgentCtx();
    AgentHashMix(&ctx->inputHash, HASH_ADVANCE);
    // The unscaled time is mixed in, so the hash follows the caller's input and not the scaling.
    AgentHashMix(&ctx->inputHash, (u32)elapsedMs);
    u32 scaled = AgentTrackScale(ctx, (u32)elapsedMs);
    AgentTrackFramePass(ctx);
    ctx->world[WORLD_ASYNC].timerQueue.Advance(scaled);
    return -1;
}

// With advanceFirst a zero-length advance runs before the removal and another after it. The second
// delivers the removal's notifications while apiClearing is still raised.
void AgentRemoveAll(bool advanceFirst) {
    AgentContext *ctx = AgentCtx();
    AgentHashMix(&ctx->inputHash, HASH_REMOVE_ALL);
    if (advanceFirst) AgentAdvance(0);
    ++ctx->apiClearing;
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        TArray<Agent *> &agents = ctx->world[w].agentArray;
        // Ids run downward: a count of 3 visits 2, 1, 0, and an empty array visits none. Agents
        // already being destroyed are skipped so that they are not removed twice.
        for (u32 id = agents.Count(); id-- > 0;) {
            Agent *agent = agents[id];
            if (agent && !agent->Destroying()) AgentRemoveFromWorld(agent);
        }
    }
    if (advanceFirst) AgentAdvance(0);
    --ctx->apiClearing;
}

// For x0 = 0 and x1 = 10000 the widened edges are -1024 and 11024. They give cells -1 and 5,
// stored as -1 and the exclusive 6.
bool AgentSetWorldDims(float x0, float y0, float x1, float y1) {
    AgentContext *ctx = AgentCtx();
    AgentHashMix(&ctx->inputHash, HASH_SET_WORLD_DIMS);
    float wide[4] = {x0 - AGENT_WORLD_MARGIN, y0 - AGENT_WORLD_MARGIN, x1 + AGENT_WORLD_MARGIN,
                     y1 + AGENT_WORLD_MARGIN};
    // The cells are signed bytes: the widened rectangle must lie within cells -128 to 126 (127 exclusive).
    bool ok = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && x0 <= x1 &&
              y0 <= y1;
    // The finite test has to come first, because a NaN cell compares false against both limits and
    // would pass the loop.
    if (ok) {
        for (u32 k = 0; k < 4; ++k) {
            float cell = std::floor(wide[k] / CELL_SIZE) + (k >= 2 ? 1.0f : 0.0f);
            if (cell < (float)CELL_COORD_MIN || cell > (float)CELL_COORD_MAX) ok = false;
        }
    }
    if (!ok) {
        LogPrintfA(2, "AgentSetWorldDims (%g, %g, %g, %g): outside the cell map's range", x0, y0, x1, y1);
        return false;
    }
    memcpy(ctx->worldDims, wide, sizeof(wide));
    CellRect dims;
    // These repeat the formulas of the range check, so each value is known to fit a signed byte.
    dims.x0 = (i8)std::floor(wide[0] / CELL_SIZE);
    dims.y0 = (i8)std::floor(wide[1] / CELL_SIZE);
    dims.x1 = (i8)(std::floor(wide[2] / CELL_SIZE) + 1);
    dims.y1 = (i8)(std::floor(wide[3] / CELL_SIZE) + 1);
    // SetDims leaves every cell empty, so the rebuild must follow to enter existing agents again.
    for (AgentWorld &world : ctx->world) world.cellMap.SetDims(dims);
    AgentCellsRebuild(ctx);
    return true;
}

void AgentSetConnection(MsgConn *conn) {
    AgentCtx()->tracker.conn = conn;
}

void AgentSuppressSyncWarning() {
    AgentCtx()->syncWarningOff = true;
}

// A removed agent's record can stay in the array until its destroyed notification is flushed; it
// already counts as gone here.
bool AgentExists(u32 id) {
    Agent *agent = AgentFind(AgentCtx(), WORLD_ASYNC, id);
    return agent && !agent->Destroying();
}

u32 AgentGetDef(u32 id, u32 *def, void **object) {
    AgentContext *ctx = AgentCtx();
    Agent *agent = AgentFind(ctx, WORLD_SYNC, id);
    if (!agent) {
        if (def) *def = 0;
        if (object) *object = nullptr;
        return 0;
    }
    if (def) *def = agent->agentDef;
    // The registrations are a separate array that may be shorter than the agent array; an id past
    // its end gives a null object.
    if (object) *object = id < ctx->notifyQueue.m_regs.Count() ? ctx->notifyQueue.m_regs[id].param : nullptr;
    return 1;
}

// The position is computed from the recorded motion at the predicted clock; the record itself is
// not changed.
void AgentGetPosition(MapPoint *point, u32 id) {
    ASSERT(point);
    AgentContext *ctx = AgentCtx();
    *point = AgentPositionAt(Predicted(ctx, id), AgentWorldTime(ctx, WORLD_ASYNC));
    ASSERTMSG(InsideWorld(ctx, point->x, point->y), "position inside the world");
}

void AgentGetPositionXy(float *x, float *y, u32 id) {
    MapPoint point;
    AgentGetPosition(&point, id);
    *x = point.x;
    *y = point.y;
}

void AgentGetDirection(float direction[2], u32 id) {
    AgentContext *ctx = AgentCtx();
    AgentDirectionAt(Predicted(ctx, id), AgentWorldTime(ctx, WORLD_ASYNC), direction);
}

void AgentGetVelocity(float velocity[2], u32 id) {
    AgentContext *ctx = AgentCtx();
    Agent *agent = Predicted(ctx, id);
    // Walking is tested first because a stop time of 0 means standing. The signed difference
    // survives a clock wrap: clock 0xFFFFFFF0 and stop time 0x10 give -32, still moving. At the
    // stop time itself the velocity is already 0.
    bool moving =
        agent->Walking() && AgentTimeDiff(AgentWorldTime(ctx, WORLD_ASYNC), agent->m_timeStopMovement) < 0;
    velocity[0] = moving ? agent->velocity[0] : 0;
    velocity[1] = moving ? agent->velocity[1] : 0;
}

u32 AgentGetTeamToken(u32 id) {
    return Predicted(AgentCtx(), id)->teamToken;
}

u32 AgentGetTime() {
    return AgentWorldTime(AgentCtx(), WORLD_SYNC);
}

void AgentMoveTo(u32 id, const MapPoint &target, float moveSpeed, u32 facing, u32 notifyValue) {
    ASSERTMSG(AgentPointValid(target), "target != AGENT_INVALID_POSITION");
    ASSERTMSG(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed");
    AgentContext *ctx = AgentCtx();
    AgentHashMix(&ctx->inputHash, HASH_MOVE_TO);
    AgentHashMix(&ctx->inputHash, id);
    ASSERTMSG(InsideWorld(ctx, target.x, target.y), "target inside the world");
    Agent *agent = Predicted(ctx, id);
    AgentTrackMarkControlled(ctx, id);
    u32 mode = facing & AGENT_FACING_MASK;
    // Speed and mode are set before the move starts, and only when one of them differs, so
    // repeating a command does not count as a mode change.
    if (agent->moveSpeed != moveSpeed || agent->facing != mode) AgentSetMoveMode(agent, moveSpeed, mode);
    // Stored before the call, so the value is already in place if the move ends inside it.
    agent->moveNotifyValue = notifyValue;
    AgentMoveToPoint(agent, target, 0, 0xFFFFFFFF);
}

// An infinite angle is accepted besides the range -pi to pi and is passed on unchanged. Unlike
// AgentMoveTo, this does not mark the agent as controlled.
void AgentRotateTo(u32 id, float targetAngle, float rotationRate, u32 notifyValue) {
    ASSERTMSG(std::isinf(targetAngle) || (targetAngle >= -AGENT_PI && targetAngle <= AGENT_PI),
              "targetAngle");
    ASSERTMSG(rotationRate > 0, "rotationRate > 0");
    AgentContext *ctx = AgentCtx();
    AgentHashMix(&ctx->inputHash, HASH_ROTATE_TO);
    AgentHashMix(&ctx->inputHash, id);
    Agent *agent = Predicted(ctx, id);
    // A positive rate outside the limits is clamped, not refused: 100 becomes 62.831856 and 0.01
    // becomes 0.03141593.
    float rate = rotationRate > AGENT_MAX_ROTATION_RATE ? AGENT_MAX_ROTATION_RATE : rotationRate;
    if (rate < AGENT_MIN_ROTATION_RATE) rate = AGENT_MIN_ROTATION_RATE;
    agent->rotateNotifyValue = notifyValue;
    AgentRotate(agent, targetAngle, rate);
}

// The mode must already fit the mask here, whereas AgentMoveTo cuts off higher bits.
void AgentSetFacing(u32 id, const float direction[2], u32 facing) {
    ASSERTMSG(facing <= AGENT_FACING_MASK, "facing <= AGENT_FACING_MASK");
    AgentContext *ctx = AgentCtx();
    AgentHashMix(&ctx->inputHash, HASH_SET_FACING);
    AgentHashMix(&ctx->inputHash, id);
    Agent *agent = Predicted(ctx, id);
    AgentTrackMarkControlled(ctx, id);
    AgentSetFacingOf(agent, direction, facing);
}

void AgentStop(u32 id, u32 notifyValue) {
    AgentContext *ctx = AgentCtx();
    AgentHashMix(&ctx->inputHash, HASH_STOP);
    AgentHashMix(&ctx->inputHash, id);
    Agent *agent = Predicted(ctx, id);
    agent->moveNotifyValue = notifyValue;
    AgentStopMovement(agent);
}

void AgentStopRotation(u32 id, u32 notifyValue) {
    AgentContext *ctx = AgentCtx();
    AgentHashMix(&ctx->inputHash, HASH_STOP_ROTATION);
    AgentHashMix(&ctx->inputHash, id);
    Agent *agent = Predicted(ctx, id);
    agent->rotateNotifyValue = notifyValue;
    AgentStopRotationOf(agent);
}

void AgentReleaseControl(u32 id) {
    AgentTrackRelease(AgentCtx(), id);
}

// Agents being destroyed and those without a synchronised record are left as they are.
void AgentResyncAll() {
    AgentContext *ctx = AgentCtx();
    TArray<Agent *> &agents = ctx->world[WORLD_ASYNC].agentArray;
    for (u32 id = 0; id < agents.Count(); ++id) {
        Agent *predicted = agents[id];
        if (!predicted || predicted->Destroying()) continue;
        Agent *synced = AgentFind(ctx, WORLD_SYNC, id);
        if (!synced) continue;
        // The tracker's states may be fewer than the agents. Dropping the history pointer frees
        // nothing, as the nodes live inside the tracker's blocks.
        if (id < ctx->tracker.states.Count()) {
            ctx->tracker.states[id].clientControlled = 0;
            ctx->tracker.states[id].history = nullptr;
        }
        // The last controlled agent is resynchronised without its rotation; the others take the
        // rotation too.
        AgentResync(predicted, synced, id != ctx->tracker.lastControlledAgent);
    }
}
