// What the agent simulation's tests share: a property context of their own holding a fresh agent context, a
// recording factory for definitions 1 and 2, server records built field by field and handed to the handlers,
// and a map of circular obstacles in place of the path queries.
#pragma once

#include "base/rtl/prop.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace agtest {

inline u32 Bits(float f) {
    return AgentFloatBits(f);
}

// Message 32's fields, with the defaults of a solid standing agent of definition 1 at the origin.
struct CreateMsg {
    u32 agent = 1, defValue = 0, def = 1, flags = AGENT_FLAG_SOLID;
    float x = 0, y = 0;
    u32 plane = 0;
    float dirX = 1, dirY = 0;
    u32 facing = 1;
    float maxSpeed = 100, moveSpeed = 1, radius = 20;
    u32 team = 0;
    float teamRadius = 0;
    u32 stopMovement = 0, stopRotation = 0, baseTime = 0, avoidCount = 0;
    float vx = 0, vy = 0, tx = 0, ty = 0;
    u32 targetPlane = 0, targetAgent = 0;
    float sx = 0, sy = 0;
    u32 segmentPlane = 0;

    std::vector<u32> Fields() const {
        return {agent,          defValue,        def,          flags,       Bits(x),
                Bits(y),        plane,           Bits(dirX),   Bits(dirY),  facing,
                Bits(maxSpeed), Bits(moveSpeed), Bits(radius), team,        Bits(teamRadius),
                stopMovement,   stopRotation,    baseTime,     avoidCount,  Bits(vx),
                Bits(vy),       Bits(tx),        Bits(ty),     targetPlane, targetAgent,
                Bits(sx),       Bits(sy),        segmentPlane};
    }
};

// Hands a record {id, fields...} to the id's handler.
inline void Recv(u32 id, const std::vector<u32> &fields) {
    std::vector<u32> record = {id};
    record.insert(record.end(), fields.begin(), fields.end());
    ASSERT_TRUE(id >= AGENT_MSG_RECV_FIRST && id < AGENT_MSG_RECV_FIRST + AGENT_MSG_RECV_COUNT);
    EXPECT_EQ(g_agentMsgHandlers[id - AGENT_MSG_RECV_FIRST](record.data(), nullptr), 1u);
}
inline void Create(const CreateMsg &msg) {
    Recv(32, msg.Fields());
}

// Every notification delivered, in order.
inline std::vector<AgentNotification> &Notes() {
    static std::vector<AgentNotification> notes;
    return notes;
}
// A check a test runs inside each delivery (e.g. whether a destroyed agent's records still exist).
inline std::function<void(const AgentNotification &)> &OnNote() {
    static std::function<void(const AgentNotification &)> check;
    return check;
}
inline void RecordNote(const AgentNotification *note) {
    Notes().push_back(*note);
    if (OnNote()) OnNote()(*note);
}
// The object of an agent is 1000 + its id.
inline void Factory(u32 agent, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = RecordNote;
    *param = (void *)(uintptr_t)(1000 + agent);
}
inline std::vector<u32> NoteTypes(u32 agent) {
    std::vector<u32> types;
    for (const AgentNotification &note : Notes())
        if (note.agent == agent) types.push_back(note.type);
    return types;
}

// Circular obstacles, queried as the path map's obstacle grid answers (without the grid).
struct Circle {
    float x, y, r;
};
inline std::vector<Circle> &Circles() {
    static std::vector<Circle> circles;
    return circles;
}
inline bool StubWalkable(const MapPoint *p) {
    for (const Circle &c : Circles())
        if ((p->x - c.x) * (p->x - c.x) + (p->y - c.y) * (p->y - c.y) < c.r * c.r) return false;
    return true;
}
inline float StubObstacle(const MapPoint *start, const float move[2], float radius, const float[4],
                          float center[2], float *obstacleRadius) {
    center[0] = center[1] = AGENT_INF;
    *obstacleRadius = 0;
    float a = move[0] * move[0] + move[1] * move[1];
    if (a == 0) return AGENT_INF;
    float best = AGENT_INF;
    for (const Circle &c : Circles()) {
        float dx = start->x - c.x, dy = start->y - c.y;
        float b = dx * move[0] + dy * move[1];
        if (b >= 0) continue;
        float reach = c.r + radius;
        float distSq = dx * dx + dy * dy;
        if (distSq < reach * reach) {
            center[0] = c.x;
            center[1] = c.y;
            *obstacleRadius = c.r;
            return 0;
        }
        float cc = distSq - reach * reach;
        float disc = b * b - a * cc;
        float t = disc > 0 ? (-b - std::sqrt(disc)) / a : AGENT_INF;
        if (t < 0) t = AGENT_INF;
        if (t < best) {
            best = t;
            center[0] = c.x;
            center[1] = c.y;
            *obstacleRadius = c.r;
        }
    }
    return best;
}
inline void StubDir(const MapPoint *start, const float move[2], bool, u32 maxCount, u32 *count,
                    MapPoint *path) {
    *count = 0;
    if (!maxCount) return;
    path[0] = {start->x + move[0], start->y + move[1], start->plane, nullptr};
    *count = 1;
}
inline void StubFind(const MapPoint *, const MapPoint *goal, float, u32 maxCount, u32 *count,
                     MapPoint *path) {
    *count = maxCount ? 1 : 0;
    if (maxCount) path[0] = *goal;
}
inline float StubDistance(const MapPoint *a, const MapPoint *b, float maxDistance, bool) {
    float d = std::sqrt((a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y));
    return d > maxDistance + 1 ? maxDistance + 1 : d;
}
inline const AgentMapProcs s_stubMap = {StubWalkable, StubObstacle, StubDir, StubFind, StubDistance};

class AgentTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        AgentRegisterDef(1, Factory);
        AgentRegisterDef(2, Factory);
        ASSERT_TRUE(AgentSetWorldDims(-50000, -50000, 50000, 50000));
        Notes().clear();
        OnNote() = nullptr;
        Circles().clear();
        g_agentMapSeam.Register(&s_stubMap);
    }
    void TearDown() override {
        g_agentMapSeam.Register(nullptr);
        OnNote() = nullptr;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static AgentContext *Ctx() { return AgentCtx(); }
    static Agent *Sync(u32 id) { return AgentFind(AgentCtx(), WORLD_SYNC, id); }
    static Agent *Pred(u32 id) { return AgentFind(AgentCtx(), WORLD_ASYNC, id); }
    // Moves a world's clock directly (the prediction clock's scaling aside).
    static void Advance(u32 world, u32 ms) { AgentCtx()->world[world].timerQueue.Advance(ms); }
    static u32 Now(u32 world) { return AgentWorldTime(AgentCtx(), world); }
    static MapPoint Position(u32 world, u32 id) {
        return AgentPositionAt(AgentFind(AgentCtx(), world, id), Now(world));
    }
    static MapPoint Point(float x, float y) { return {x, y, 0, nullptr}; }

    PropContext *m_context = nullptr;
};

} // namespace agtest
