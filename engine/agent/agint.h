// The agent simulation's own records: the context of a thread, the two worlds with their agent arrays, cell
// maps, pair grids and timer queues, the agent record, the notification queue and the tracker. The module's
// files share them; tests read them to check the invariants.
#pragma once

#include "base/rtl/array.h"
#include "engine/agent/agapi.h"

#include <cmath>
#include <limits>

constexpr float AGENT_INF = std::numeric_limits<float>::infinity();
constexpr float AGENT_PI = 3.14159265358979f;
constexpr float AGENT_TWO_PI = 6.28318530717959f;

// The cell map's cells are squares of this many units; cell coordinates are signed bytes.
constexpr float CELL_SIZE = 2048.0f;
// The cell map's links: 0 the footprints of visible agents, 1 every agent in the world.
constexpr u32 LINKS = 2;
constexpr s32 CELL_COORD_MIN = -128;
constexpr s32 CELL_COORD_MAX = 127;
// The world rectangle is kept widened by this on every side.
constexpr float AGENT_WORLD_MARGIN = 1024.0f;
// A delay that never comes (ms), and the farthest an event is computed ahead before it is checked again.
constexpr u32 AGENT_NEVER_MS = 0x1FFFFFFF;
constexpr float AGENT_EVENT_CAP_MS = 60000.0f;
constexpr u32 AGENT_MAX_DETOURS = 6;
// Fires of one clock value past which re-queuing at that value is refused, and the hard limit.
constexpr u32 AGENT_TIMER_REPS_WARN = 3071;
constexpr u32 AGENT_TIMER_REPS_MAX = 4096;

// Internal flags (bits 16-21 of m_flags).
constexpr u32 INTERNAL_FLAG_DESTROYING = 0x10000;
constexpr u32 INTERNAL_FLAG_IN_WORLD = 0x20000;
constexpr u32 INTERNAL_FLAG_DETOUR = 0x40000;         // the segment ends at a detour point, not the target
constexpr u32 INTERNAL_FLAG_MOVEMENT_STALE = 0x80000; // speed or facing mode changed since the move began
constexpr u32 AGENT_INTERNAL_FLAGS = 0x3F0000;

// Tracking.
constexpr u32 TRACK_BLOCK_NODES = 256;
constexpr u32 TOLERANCE_TIME = 250;

inline MapPoint AgentInvalidPoint() {
    return AGENT_INVALID_POSITION;
}
inline bool AgentPointValid(const MapPoint &p) {
    return !(p.x == AGENT_INF && p.y == AGENT_INF);
}
inline bool AgentPointsEqual(const MapPoint &a, const MapPoint &b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}
inline float AgentDistSq(float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    return dx * dx + dy * dy;
}
// Signed difference of two clock values (a - b).
inline s32 AgentTimeDiff(u32 a, u32 b) {
    return (s32)(a - b);
}
// An event time: 0 means "none", so a computed 0 is stored as 1.
inline u32 AgentEventTime(u32 t) {
    return t ? t : 1;
}
inline u32 AgentFloatBits(float f) {
    u32 bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// A rectangle of cells: x1 and y1 exclusive. All zero is the empty rectangle.
struct CellRect {
    i8 x0, y0, x1, y1;
    bool operator==(const CellRect &other) const = default;
    bool IsEmpty() const { return x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0; }
    u32 Packed() const { return (u8)x0 | (u32)(u8)y0 << 8 | (u32)(u8)x1 << 16 | (u32)(u8)y1 << 24; }
};
// Every cell the square of half-width r around (x, y) touches, borders included (not clamped; coordinates
// beyond a byte are held at its range).
CellRect CellRectOfPoint(float x, float y, float r);

class Agent;
class AgentTimerQueue;

// Per world: which agents overlap each cell, in two links (0: the footprints of visible agents; 1: every
// agent in the world).
class AgentCellMap {
public:
    CellRect m_dims{};
    TArray<CBitArray> m_links[LINKS];

    AgentCellMap() : m_links{TArray<CBitArray>(64), TArray<CBitArray>(64)} {}
    u32 Width() const { return (u32)(m_dims.x1 - m_dims.x0); }
    u32 Height() const { return (u32)(m_dims.y1 - m_dims.y0); }
    // New dims; every cell starts empty.
    void SetDims(const CellRect &dims);
    CellRect Clamp(const CellRect &rect) const;
    // Moves the agent's bit from the old to the new rectangle of a link (clamped first); false when the
    // clamped rectangle equals the stored one.
    bool Move(u32 link, u32 agent, CellRect *stored, const CellRect &rect);
    // out = every agent of the link's cells inside the (clamped) rectangle.
    void Gather(u32 link, const CellRect &rect, CBitArray *out) const;
    // How many times the agent's bit is set in the link (tests and the fuzzer recount the cells).
    u32 CountBits(u32 link, u32 agent) const;
};

// The 2-bit values of ordered pairs of agent ids, in blocks of 16 agents (a word per agent id and block).
// The client never sets a value (its agents have no visibility radii), so only blocks that hold a
// non-zero value are kept: a full grid of 65536 ids would take a gigabyte.
class AgentPairGrid {
public:
    AgentPairGrid() : m_blocks(64) {}
    ~AgentPairGrid() { Clear(); }
    AgentPairGrid(const AgentPairGrid &) = delete;
    AgentPairGrid &operator=(const AgentPairGrid &) = delete;
    // Ids below idCount take part.
    void Grow(u32 idCount);
    u32 Get(u32 a, u32 b) const;
    void Set(u32 a, u32 b, u32 value);
    void Clear();
    // Heap bytes the grid holds.
    u32 Bytes() const;
    // What a grid that keeps every block holds for idCount ids.
    static u64 DenseBytes(u32 idCount);
    u32 IdCount() const { return m_idCount; }

private:
    u32 m_idCount = 0;
    TArray<u32 *> m_blocks; // by block (id / 16); null while all its values are 0
};

// The timers of one world, a binary min-heap by due time (signed difference, so the clock may wrap), then
// tie-break id.
class AgentTimerQueue {
public:
    TArray<AgentTimer *> m_heap;
    u32 m_time = 0; // the world's clock, ms
    bool m_advancing = false;
    bool m_errorRepsAtTime = false; // more than AGENT_TIMER_REPS_WARN fires at this clock value

    AgentTimerQueue() : m_heap(64) {}
    ~AgentTimerQueue() { UnlinkAll(); }
    AgentTimerQueue(const AgentTimerQueue &) = delete;
    AgentTimerQueue &operator=(const AgentTimerQueue &) = delete;

    // Returns the delay target - clock.
    u32 Insert(AgentTimer *timer);
    // A queued timer whose target changed takes its place (as a removal and an insertion would).
    void Reposition(AgentTimer *timer);
    void RemoveAt(u32 index);
    // Fires what falls due within elapsed ms; the delay to the next timer, or -1 when none is queued.
    s32 Advance(u32 elapsedMs);
    // Sets the clock, keeping every queued timer's remaining delay.
    void SetTime(u32 t);
    void UnlinkAll();

private:
    static bool Before(const AgentTimer *a, const AgentTimer *b);
    void Place(AgentTimer *timer, u32 index);
    void SiftUp(u32 index);
    void SiftDown(u32 index);
};

// The definition table.
struct AgentDefEntry {
    AgentFactoryFunc classFactoryFunc;
    u32 reserved;
    float spacing;
};

struct AgentNotifyReg {
    u32 reserved;
    AgentNotifyFunc func;
    void *param;
};
struct AgentPendingNotification {
    AgentNotifyFunc func;
    AgentNotification notification;
};
struct AgentNotifyQueue {
    TArray<AgentNotifyReg> m_regs{21};
    TArray<AgentPendingNotification> m_buffers[2]{TArray<AgentPendingNotification>(7),
                                                  TArray<AgentPendingNotification>(7)};
    u32 m_current = 0;
    bool m_flushing = false;
};

struct AgentHistoryNode {
    u32 time;
    AgentHistoryNode *older;
    MapPoint point;
    float velocity[2];
    float maxSpeed;
    float moveSpeed;
    u32 facing;
};
struct AgentHistoryBlock {
    AgentHistoryBlock *older;
    u32 count;
    AgentHistoryNode nodes[TRACK_BLOCK_NODES];
};
struct AgentTrackState {
    u32 clientControlled;
    AgentHistoryNode *history; // newest node
    MapPoint lastEndPoint;     // where and when the recorded motion ends
    u32 lastEndTime;
};
struct AgentTracker {
    u32 m_agentCount = 0; // records in both worlds
    u32 rateRemainder = 0;
    AgentHistoryBlock *blocks = nullptr; // newest first
    u32 lastControlledAgent = 0;
    u32 prevMsSinceTick = 0;
    MsgConn *conn = nullptr;
    TArray<AgentTrackState> states{9};
};

struct AgentWorld {
    TArray<Agent *> agentArray{64};
    AgentPairGrid pairGrid;
    AgentCellMap cellMap;
    AgentTimerQueue timerQueue;
};

struct AgentContext {
    CBitArray gatherScratch0, gatherScratch1;
    u32 apiClearing = 0;
    AgentDefEntry def[AGENT_MAX_DEF_COUNT] = {};
    AgentNotifyQueue notifyQueue;
    u32 inputHash = 0;
    u32 stateHash = 0;
    AgentWorld world[AGENT_WORLDS];
    float worldDims[4] = {}; // x0, y0, x1, y1, widened by AGENT_WORLD_MARGIN
    s32 syncLead = 0;
    u32 msSinceTick = 0;
    bool syncWarningOff = false;
    AgentTracker tracker;
};

// The calling thread's context (made on first use).
AgentContext *AgentCtx();
void *AgentContextCreate();
void AgentContextDestroy(void *context);
// Mixes a value into a running hash.
inline void AgentHashMix(u32 *hash, u32 value) {
    *hash = (*hash >> 24) ^ (*hash * 7 + value);
}

// The agent record: one per agent and world.
class Agent : public AgentTimer {
public:
    explicit Agent(u32 id) : AgentTimer(id), agent(id) {}
    void Fire() override;

    u32 agent;
    u32 userValue = 0;
    u32 defValue = 0;
    u32 agentDef = 0;
    u32 m_flags = 0;
    u32 m_world = 0;
    u32 cellEventMs = 0;
    u32 obstacleEventMs = 0;
    u32 m_timeRadiusEvent = 0;
    u32 m_timeStopMovement = 0; // 0: standing
    u32 m_timeStopRotation = 0; // 0: not turning
    u32 moveNotifyValue = 0;
    u32 rotateNotifyValue = 0;
    u32 baseTime = 0;
    float maxSpeed = 0;
    float moveSpeed = 1;
    u32 avoidCount = 0;
    MapPoint lastWalkablePoint = AgentInvalidPoint();
    MapPoint m_point = AgentInvalidPoint();
    MapPoint m_segmentPoint = AgentInvalidPoint();
    u32 targetAgent = 0;
    MapPoint m_targetPoint = AgentInvalidPoint();
    float velocity[2] = {};
    float m_angle = AGENT_INF; // +infinity: not yet derived from direction
    float direction[2] = {1, 0};
    u32 facing = 0;
    float rotationRate = 0;
    float targetAngle = 0;
    float m_boundingRadius = 0;
    u32 visibilityMasks[2] = {};
    float visibilityRadii[2] = {};
    u32 m_visibilityRadiusCount = 0;
    u32 teamToken = 0;
    float m_teamRadius = 0;
    CellRect cellRects[LINKS] = {};

    bool Walking() const { return m_timeStopMovement != 0; }
    bool Turning() const { return m_timeStopRotation != 0; }
    bool InWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool Destroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }
    bool Solid() const { return (m_flags & AGENT_FLAG_SOLID) != 0; }
    bool Invisible() const { return (m_flags & AGENT_FLAG_INVISIBLE) != 0; }
};

// The agent of an id in a world, or null.
Agent *AgentFind(AgentContext *ctx, u32 world, u32 id);
u32 AgentWorldTime(AgentContext *ctx, u32 world);

// Record operations (agagent.cpp). now is the agent's world clock.
// The point at t: the segment point once the segment has ended, else extrapolated (AgentOtherPositionAt).
MapPoint AgentPositionAt(const Agent *agent, u32 t);
float AgentAngleAt(Agent *agent, u32 t);
void AgentDirectionAt(Agent *agent, u32 t, float out[2]);
void AgentAnchor(Agent *agent, u32 t);
void AgentStartSegment(Agent *agent, const MapPoint &s, bool detour, bool setFacing);
void AgentMoveToPoint(Agent *agent, const MapPoint &target, u32 targetAgent, u32 plane);
void AgentStopAt(Agent *agent, const MapPoint &p);
void AgentPlaceAt(Agent *agent, const MapPoint &p);
void AgentStopMovement(Agent *agent);
void AgentStopRotationOf(Agent *agent);
void AgentSetMoveMode(Agent *agent, float moveSpeed, u32 facing);
void AgentSetMaxSpeed(Agent *agent, float maxSpeed);
void AgentSetFlags(Agent *agent, u32 flags);
void AgentSetTeamToken(Agent *agent, u32 token);
void AgentSetFacingOf(Agent *agent, const float v[2], u32 mode);
void AgentRotate(Agent *agent, float targetAngle, float rate);
void AgentReschedule(Agent *agent, u32 t);
void AgentResync(Agent *predicted, Agent *synced, bool withRotation);
void AgentRemoveFromWorld(Agent *agent);
// Deletes a record taken out of its world (flush of a destroyed notification, context end).
void AgentDelete(AgentContext *ctx, Agent *agent);
// Moves every time of the agent's record by delta (the world's clock was set).
void AgentShiftTimes(Agent *agent, u32 delta);

// Cells, notifications (agnotify.cpp).
bool AgentUpdateCells(Agent *agent, u32 t, const MapPoint &p);
float AgentSpacing(const Agent *agent);
void AgentNotifyRegister(AgentContext *ctx, u32 id, AgentNotifyFunc func, void *param);
void AgentNotifyPost(AgentContext *ctx, u32 type, u32 agent, u32 other, u32 value);
void AgentNotifyFlush(AgentContext *ctx);
// Rebuilds both worlds' cells for the current dims.
void AgentCellsRebuild(AgentContext *ctx);

// Collision prediction and avoidance (agupdate.cpp).
float AgentCombinedRadiusSq(const Agent *a, const Agent *b);
float AgentTimeToContact(float dx, float dy, float wx, float wy, float radiusSq);
// The anchored point moved on by the velocity to t (not cut at the segment's end), held in the world.
MapPoint AgentOtherPositionAt(const Agent *agent, u32 t);
bool AgentObstacleCheck(Agent *agent, u32 t, const MapPoint &p);
bool AgentContactCheck(Agent *agent, u32 t, const MapPoint &p, bool full, bool force);
void AgentNeighbourUpdate(Agent *agent, u32 t, const MapPoint &p, bool full, bool force);
bool AgentStraightWayFree(Agent *agent, const MapPoint &p, const MapPoint &e);

// Tracking and the prediction clock (agtrack.cpp).
void AgentTrackAdded(AgentContext *ctx, u32 id);
void AgentTrackRemoved(AgentContext *ctx, u32 id);
void AgentTrackMarkControlled(AgentContext *ctx, u32 id);
void AgentTrackRelease(AgentContext *ctx, u32 id);
bool AgentTrackGuarded(AgentContext *ctx, u32 id);
void AgentTrackOnChanged(Agent *agent);
u32 AgentTrackScale(AgentContext *ctx, u32 elapsedMs);
void AgentTrackFramePass(AgentContext *ctx);
void AgentTrackShiftTimes(AgentContext *ctx, u32 syncDelta, u32 asyncDelta);
void AgentTrackDestroy(AgentContext *ctx);

// The map's queries through the seam.
bool AgentMapWalkable(const MapPoint &p);
float AgentMapDistance(const MapPoint &a, const MapPoint &b, float maxDistance);

// What tests read.
u32 AgentPredictedTime();
