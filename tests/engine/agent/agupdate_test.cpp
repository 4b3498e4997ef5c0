// Collision prediction and avoidance on a map of circular obstacles: contact distances of team mates and
// strangers, arrival at a target agent, detours and their limit, agents that are not solid, blockers off
// the walking direction, and targets that an obstacle covers.
#include "tests/engine/agent/agtest.h"

namespace agupdate_test {

using namespace agtest;

class AgentCollisionTest : public AgentTest {
protected:
    // A walker (1) at the origin and a standing agent (2) at (x, y), both of definition 1, radius 20.
    void TwoAgents(float x, float y, u32 walkerFlags = AGENT_FLAG_SOLID, u32 team1 = 0, u32 team2 = 0) {
        CreateMsg walker;
        walker.flags = walkerFlags;
        walker.team = team1;
        walker.teamRadius = 20;
        Create(walker);
        CreateMsg other;
        other.agent = 2;
        other.x = x;
        other.y = y;
        other.team = team2;
        other.teamRadius = 20;
        Create(other);
        Notes().clear();
    }
    static float Distance(u32 a, u32 b) {
        MapPoint pa = Position(WORLD_ASYNC, a), pb = Position(WORLD_ASYNC, b);
        return std::hypot(pa.x - pb.x, pa.y - pb.y);
    }
    static std::vector<u32> Types() { return NoteTypes(1); }
    // A contact falls due at the contact distance and is handled at the end of the 64-ms slot its time
    // falls in: up to 6.4 units nearer at a speed of 100.
    static void ExpectContactHandled(float distance, float contact) {
        EXPECT_LE(distance, contact + 0.01f);
        EXPECT_GT(distance, contact - 6.4f);
    }
};

TEST_F(AgentCollisionTest, TeamMatesComeCloserThanStrangersOfOneDefinition) {
    struct Case {
        u32 team1, team2, def2;
        float contact; // the distance at which the walker's contact falls due
    } cases[] = {
        {7, 7, 1, 40}, // team mates: twice the smaller team radius
        {7, 8, 1, 96}, // strangers: both radii and the definition's spacing
        {0, 0, 1, 96},
        {7, 7, 2, 40}, // another definition: both radii
    };
    for (const Case &c : cases) {
        CreateMsg walker;
        walker.team = c.team1;
        walker.teamRadius = 20;
        Create(walker);
        CreateMsg other;
        other.agent = 2;
        other.def = c.def2;
        other.x = 500;
        other.team = c.team2;
        other.teamRadius = 20;
        Create(other);
        AgentMoveTo(1, Point(1000, 0), 1, 1, 0);
        u32 due = Pred(1)->m_timeRadiusEvent - Now(WORLD_ASYNC);
        EXPECT_EQ(due, (u32)std::ceil((500 - c.contact) * 10)) << c.team1 << " " << c.team2 << " " << c.def2;
        Advance(WORLD_ASYNC, due);
        EXPECT_NEAR(Distance(1, 2), c.contact, 0.5f);
        Recv(33, {1});
        Recv(33, {2});
    }
}

TEST_F(AgentCollisionTest, WalkingToAnAgentEndsAsArrivedNamingIt) {
    TwoAgents(500, 0);
    Agent *walker = Pred(1);
    walker->moveNotifyValue = 41;
    AgentMoveToPoint(walker, Point(500, 0), 2, 0xFFFFFFFF);
    Advance(WORLD_ASYNC, 10000);
    ASSERT_EQ(Types(), (std::vector<u32>{AGENT_NOTIFY_MOVE_ARRIVED}));
    EXPECT_EQ(Notes()[0].other, 2u);
    EXPECT_EQ(Notes()[0].otherDef, 1u);
    EXPECT_EQ(Notes()[0].otherObject, (void *)1002);
    EXPECT_EQ(Notes()[0].value, 41u);
    ExpectContactHandled(Distance(1, 2), 96);
    EXPECT_FALSE(walker->Walking());
}

TEST_F(AgentCollisionTest, BlockersAreAvoidedOrStopTheWalker) {
    struct Case {
        const char *name;
        float bx, by; // the standing agent
        u32 walkerFlags;
        u32 avoidCount; // detours taken before the contact
        std::vector<u32> types;
        bool arrives;
    } cases[] = {
        {"a detour round it", 500, 0, AGENT_FLAG_SOLID, 0, {AGENT_NOTIFY_MOVE_ARRIVED}, true},
        {"six detours taken: stop", 500, 0, AGENT_FLAG_SOLID, 6, {AGENT_NOTIFY_MOVE_STOPPED}, false},
        {"not solid: through it", 500, 0, 0, 0, {AGENT_NOTIFY_MOVE_ARRIVED}, true},
        {"beside the way, over 60 degrees off",
         0,
         60,
         AGENT_FLAG_SOLID,
         0,
         {AGENT_NOTIFY_MOVE_ARRIVED},
         true},
    };
    for (const Case &c : cases) {
        TwoAgents(c.bx, c.by, c.walkerFlags);
        AgentMoveTo(1, Point(1000, 0), 1, 1, 3);
        Pred(1)->avoidCount = c.avoidCount;
        Advance(WORLD_ASYNC, 30000);
        EXPECT_EQ(Types(), c.types) << c.name;
        MapPoint at = Position(WORLD_ASYNC, 1);
        EXPECT_EQ(at.x == 1000 && at.y == 0, c.arrives) << c.name;
        if (!c.arrives) ExpectContactHandled(Distance(1, 2), 96);
        Recv(33, {1});
        Recv(33, {2});
    }
}

TEST_F(AgentCollisionTest, ObstaclesAreWalkedRoundOrStopTheWalkerAtATargetTheyCover) {
    // The contact at x = 430 is handled up to 6.4 units later, at the end of its 64-ms slot.
    struct Case {
        const char *name;
        float tx;
        u32 flags;
        u32 avoidCount;
        std::vector<u32> types;
        float endXLow, endXHigh;
        float closestLow, closestHigh; // how near the walker came to the obstacle's centre
    } cases[] = {
        {"round it", 1000, AGENT_FLAG_SOLID, 0, {AGENT_NOTIFY_MOVE_ARRIVED}, 1000, 1000, 63.6f, 70},
        {"target inside its reach: stop",
         520,
         AGENT_FLAG_SOLID,
         0,
         {AGENT_NOTIFY_MOVE_STOPPED},
         430,
         436.4f,
         63.6f,
         70},
        // Without the stop there is no way round a target inside the reach: the walker goes in.
        {"no stop at the target: in",
         520,
         AGENT_FLAG_SOLID | AGENT_FLAG_NO_TARGET_STOP,
         0,
         {AGENT_NOTIFY_MOVE_ARRIVED},
         520,
         520,
         0,
         1},
        // Out of detours the obstacle checks end and the walker goes on through.
        {"six detours taken: through",
         1000,
         AGENT_FLAG_SOLID,
         6,
         {AGENT_NOTIFY_MOVE_ARRIVED},
         1000,
         1000,
         0,
         1},
        {"not solid: through", 1000, 0, 0, {AGENT_NOTIFY_MOVE_ARRIVED}, 1000, 1000, 0, 1},
    };
    for (const Case &c : cases) {
        Circles() = {{500, 0, 50}};
        CreateMsg walker;
        walker.flags = c.flags;
        Create(walker);
        Notes().clear();
        AgentMoveTo(1, Point(c.tx, 0), 1, 1, 3);
        Pred(1)->avoidCount = c.avoidCount;
        float closest = AGENT_INF;
        for (u32 ms = 0; ms < 30000; ms += 5) {
            Advance(WORLD_ASYNC, 5);
            MapPoint at = Position(WORLD_ASYNC, 1);
            closest = std::min(closest, std::hypot(at.x - 500, at.y));
        }
        EXPECT_EQ(Types(), c.types) << c.name;
        EXPECT_GE(Position(WORLD_ASYNC, 1).x, c.endXLow) << c.name;
        EXPECT_LE(Position(WORLD_ASYNC, 1).x, c.endXHigh) << c.name;
        EXPECT_GE(closest, c.closestLow) << c.name;
        EXPECT_LE(closest, c.closestHigh) << c.name;
        Recv(33, {1});
    }
}

} // namespace agupdate_test
