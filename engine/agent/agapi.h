// The agent simulation: every moving entity of the current map (characters, monsters, gadgets, items on the
// ground, cinematic actors), kept twice. The synchronised world (WORLD_SYNC) holds each agent as the game
// server last described it and moves on the server's clock messages; the predicted world (WORLD_ASYNC) is
// what the client shows and steers, moved by the frame clock and the local player's commands. Queries and
// commands act on the predicted world. Agents come and go only through the server's agent messages
// (engine/agent/agmsg.h) and AgentRemoveAll.
//
// Everything lives in one context per thread (property slot 2), created on its first use; nothing locks.
// Notification functions run inside the simulation's flush points and may call back into this API.
#pragma once

#include "base/core/types.h"
#include "engine/agent/agseam.h"

#include <limits>

struct MsgConn;

constexpr u32 WORLD_SYNC = 0;
constexpr u32 WORLD_ASYNC = 1;
constexpr u32 AGENT_WORLDS = 2;

// Definition numbers 1..8; 0 is never used.
constexpr u32 AGENT_MAX_DEF_COUNT = 9;
constexpr u32 TN_AGENTDEF_CHAR = 1;
// Agent ids are below this (the server's ids at or above it are refused).
constexpr u32 AGENT_ID_LIMIT = 65536;

// No position.
constexpr MapPoint AGENT_INVALID_POSITION = {std::numeric_limits<float>::infinity(),
                                             std::numeric_limits<float>::infinity(), 0, nullptr};

constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr float AGENT_MIN_ROTATION_RATE = 0.03141593f; // radians per second
constexpr float AGENT_MAX_ROTATION_RATE = 62.831856f;
constexpr u32 AGENT_FACING_MASK = 15;
// The extra distance kept between two agents of one definition.
constexpr float AGENT_DEF_SPACING = 56.0f;

// Flags from the server (bits 0-15).
constexpr u32 AGENT_FLAG_SOLID = 1 << 0;               // collides with agents and obstacles
constexpr u32 AGENT_FLAG_INVISIBLE = 1 << 1;           // never found by neighbour searches
constexpr u32 AGENT_FLAG_PERSISTENT_ROTATION = 1 << 2; // turns while walking; a segment keeps the turn
constexpr u32 AGENT_FLAG_NO_TARGET_STOP = 1 << 3;      // walks on when an obstacle covers its target

// Notification types.
enum AgentNotifyType : u32 {
    AGENT_NOTIFY_CREATED = 0,
    AGENT_NOTIFY_DESTROYED = 1,    // both records are deleted after the function returns
    AGENT_NOTIFY_SERVER_VALUE = 2, // message 34; other agent: the agent itself
    AGENT_NOTIFY_TEAM_TOKEN = 3,   // the new token
    AGENT_NOTIFY_MOVE_STOPPED = 4, // by a command, a blocker or an unreachable target
    AGENT_NOTIFY_MOVE_ARRIVED = 5, // other agent: the target agent when reached by contact
    AGENT_NOTIFY_ROTATION_STOPPED = 6,
    AGENT_NOTIFY_ROTATION_FINISHED = 7,
};

// What a definition's notification function receives; valid during the call only.
struct AgentNotification {
    u32 type;
    u32 agent;
    u32 def;
    void *object; // the object the definition's factory returned for the agent
    u32 other;    // another agent, or 0
    u32 otherDef;
    void *otherObject;
    u32 value;
};
static_assert(sizeof(void *) != 8 ||
              (offsetof(AgentNotification, object) == 16 && offsetof(AgentNotification, otherObject) == 32 &&
               offsetof(AgentNotification, value) == 40));

using AgentNotifyFunc = void (*)(const AgentNotification *notification);
// Called once per agent the server creates, with its id and the definition value of its creation (a word
// whose meaning belongs to the client). Fills *func and *param (the notification target: param comes back
// as the notification's object) and leaves the visibility radii and masks at 0.
using AgentFactoryFunc = void (*)(u32 agent, u32 defValue, u32 reserved, AgentNotifyFunc *func, void **param,
                                  float visibilityRadii[3], u32 visibilityMasks[3]);

class AgentTimerQueue;

// A timer on a world's clock: the agents are timers, and client modules put their own into the
// synchronised world's queue (AgentTimerSet) to run on the server's clock. Deleting a queued timer takes
// it out of its queue. Fire is called when the timer is due; it must queue the timer again later or take
// it out (AgentPriqRemoveAt).
class AgentTimer {
public:
    explicit AgentTimer(u32 tieBreak = 0) : m_tieBreak(tieBreak) {}
    AgentTimer(const AgentTimer &) = delete;
    AgentTimer &operator=(const AgentTimer &) = delete;
    virtual ~AgentTimer();
    virtual void Fire() = 0;

    AgentTimerQueue *m_queue = nullptr; // the queue holding the timer, null when not queued
    u32 m_heapIndex = 0;                // its index in that queue's heap
    u32 m_targetMs = 0;                 // due time on the queue's clock
    u32 m_tieBreak;                     // orders timers due together (agents: the agent id)
};

// Stores the target; a queued timer moves within its queue, another enters the synchronised world's queue.
// The target must not lie before that queue's clock.
void AgentTimerSet(AgentTimer *timer, u32 targetMs);
// Takes the timer at a heap index out of the queue.
void AgentPriqRemoveAt(AgentTimerQueue *queue, u32 heapIndex);

// Context and worlds.
void AgentRegisterDef(u32 def, AgentFactoryFunc factory);
// Moves the predicted world by a frame's elapsed ms (>= 0), scaled by the prediction clock. Returns -1.
s32 AgentAdvance(s32 elapsedMs);
// Removes every agent of both worlds; with advanceFirst the notifications are delivered before it returns.
void AgentRemoveAll(bool advanceFirst);
// The map's rectangle, once per map before agents are created. False (and nothing changes) for a
// rectangle that is not finite, is inverted or reaches past the cell map's range (about +-260,000).
bool AgentSetWorldDims(float x0, float y0, float x1, float y1);
// The game connection the clock messages go out on (null: none).
void AgentSetConnection(MsgConn *conn);
void AgentSuppressSyncWarning();

// Queries of the predicted world. An id without an agent is the caller's error (asserted), except for
// AgentExists and AgentGetDef.
bool AgentExists(u32 id);
// The synchronised agent's definition and the object its factory returned; 0 (both outputs 0) for none.
u32 AgentGetDef(u32 id, u32 *def, void **object);
void AgentGetPosition(MapPoint *point, u32 id);
void AgentGetPositionXy(float *x, float *y, u32 id);
void AgentGetDirection(float direction[2], u32 id);
void AgentGetVelocity(float velocity[2], u32 id);
u32 AgentGetTeamToken(u32 id);
// The synchronised world's clock, ms.
u32 AgentGetTime();

// Commands on the predicted world.
void AgentMoveTo(u32 id, const MapPoint &target, float moveSpeed, u32 facing, u32 notifyValue);
void AgentRotateTo(u32 id, float targetAngle, float rotationRate, u32 notifyValue);
void AgentSetFacing(u32 id, const float direction[2], u32 facing);
void AgentStop(u32 id, u32 notifyValue);
void AgentStopRotation(u32 id, u32 notifyValue);
void AgentReleaseControl(u32 id);
void AgentResyncAll();
