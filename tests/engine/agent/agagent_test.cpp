// The agent record: segments and their end times, positions derived from the anchored state, turns the
// short way round with clamped rates, and the API's queries and commands on the predicted world.
#include "tests/engine/agent/agtest.h"

namespace agagent_test {

using namespace agtest;

class AgentRecordTest : public AgentTest {};

// The speed is maxSpeed times moveSpeed: 200 * 0.5 = 100 units per second, so 100 units take 1000
// ms. A segment shorter than a unit gets no velocity but still lasts 1 ms, so it has an end time
// like the others.
TEST_F(AgentRecordTest, ASegmentEndsAfterItsLengthOverTheWalkingSpeed) {
    struct Case {
        float maxSpeed, moveSpeed, distance;
        u32 durationMs; // after the base time
        float speed;    // of the velocity
    } cases[] = {
        {200, 0.5f, 100, 1000, 100},
        {100, 1, 250, 2500, 100},
        {100, 1, 0.5f, 1, 0}, // shorter than a unit: no velocity, over in a millisecond
        {100, 1, 33, 330, 100},
    };
    // Agents are not removed between cases, so each case takes a new id (2 to 5) and its own
    // start, 1000 units further along x.
    u32 id = 1;
    for (const Case &c : cases) {
        CreateMsg msg;
        msg.agent = ++id;
        msg.x = (float)id * 1000;
        msg.maxSpeed = c.maxSpeed;
        msg.moveSpeed = c.moveSpeed;
        Create(msg);
        // Coordinates travel in the record as the bits of their floats.
        Recv(41, {id, Bits(msg.x + c.distance), Bits(0), 0, 0});
        Agent *agent = Sync(id);
        EXPECT_EQ(agent->m_timeStopMovement - agent->baseTime, c.durationMs) << c.distance;
        EXPECT_FLOAT_EQ(std::hypot(agent->velocity[0], agent->velocity[1]), c.speed);
        // Halfway it is extrapolated; after the end the segment point holds, not an extrapolation.
        MapPoint half = AgentPositionAt(agent, agent->baseTime + c.durationMs / 2);
        // Without velocity there is nothing to extrapolate, so the short segment is skipped here.
        if (c.speed) EXPECT_NEAR(half.x, msg.x + c.distance / 2, 0.1f);
        MapPoint after = AgentPositionAt(agent, agent->m_timeStopMovement + 5000);
        // Exact comparison is right, as the stored end point is returned and not a computed one.
        EXPECT_EQ(after.x, msg.x + c.distance);
    }
}

// Going from 3 to -3 directly would be 6 radians; the short way adds 0.283 and crosses PI, where
// the angle changes sign.
TEST_F(AgentRecordTest, ATurnGoesTheShortWayAndEndsOnItsTargetAngle) {
    CreateMsg msg;
    msg.dirX = std::cos(3.0f);
    msg.dirY = std::sin(3.0f);
    Create(msg);
    Recv(46, {1, Bits(-3.0f), Bits(1.0f)});
    Agent *agent = Sync(1);
    // 2 PI - 6 = 0.283 radians at 1 rad/s.
    EXPECT_EQ(agent->m_timeStopRotation - agent->baseTime, 283u);
    // The absolute value accepts either side of the sign change near PI.
    float halfway = AgentAngleAt(agent, agent->baseTime + 141);
    EXPECT_GT(std::fabs(halfway), 3.1f); // through PI, not through 0
    Recv(30, {300});
    // 300 ms exceed the 283 needed. A stop time of 0 means no turn is running, and the angle is
    // set to the target itself, so no rounding from the rate remains.
    EXPECT_EQ(agent->m_timeStopRotation, 0u);
    EXPECT_FLOAT_EQ(agent->m_angle, -3.0f);
    float direction[2];
    AgentDirectionAt(agent, Now(WORLD_SYNC), direction);
    EXPECT_NEAR(direction[0], std::cos(-3.0f), 1e-5f);
    EXPECT_NEAR(direction[1], std::sin(-3.0f), 1e-5f);
    // The predicted copy turned the same way and reports its end.
    Advance(WORLD_ASYNC, 300);
    // Both worlds have finished the turn, yet the list holds a single finish.
    EXPECT_EQ(NoteTypes(1), (std::vector<u32>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_ROTATION_FINISHED}));
}

// The clamped rate also sets the duration, cut to whole milliseconds: 1 radian at 62.83 rad/s is
// 15.9 ms and gives 15. An infinite target of either sign has no end to compute and gets
// AGENT_NEVER_MS.
TEST_F(AgentRecordTest, TurnRatesAreClampedAndAnEndlessTurnEndsOnlyAfterTheLongestDelay) {
    struct Case {
        float target, rate, expectedRate;
        u32 duration;
    } cases[] = {
        {1.0f, 100, 62.831856f, 15},
        {1.0f, 0.001f, 0.03141593f, 31830},
        {1.0f, 2.0f, 2.0f, 500},
        {AGENT_INF, 2.0f, 2.0f, AGENT_NEVER_MS},
        {-AGENT_INF, 2.0f, 2.0f, AGENT_NEVER_MS},
    };
    for (const Case &c : cases) {
        Create(CreateMsg{});
        AgentRotateTo(1, c.target, c.rate, 9);
        Agent *agent = Pred(1);
        EXPECT_FLOAT_EQ(agent->rotationRate, c.expectedRate);
        EXPECT_EQ(agent->m_timeStopRotation - agent->baseTime, c.duration) << c.rate;
        // Removes the agent, since the next case creates id 1 again.
        Recv(33, {1});
    }
}

// Without the persistent flag a segment ends the running turn, and a turn received while walking
// is not started. With the flag both go on. No time passes in between, so the agent is still
// walking at the second check.
TEST_F(AgentRecordTest, TurnsWhileWalkingNeedPersistentRotationAndASegmentCancelsOthers) {
    struct Case {
        u32 flags;
        bool turnsWhileWalking;
    } cases[] = {{AGENT_FLAG_SOLID, false}, {AGENT_FLAG_SOLID | AGENT_FLAG_PERSISTENT_ROTATION, true}};
    for (const Case &c : cases) {
        CreateMsg msg;
        msg.flags = c.flags;
        Create(msg);
        Recv(46, {1, Bits(2.0f), Bits(1.0f)});
        ASSERT_TRUE(Sync(1)->Turning());
        Recv(41, {1, Bits(1000.0f), Bits(0), 0, 0});
        EXPECT_EQ(Sync(1)->Turning(), c.turnsWhileWalking);
        Recv(46, {1, Bits(-2.0f), Bits(1.0f)});
        EXPECT_EQ(Sync(1)->Turning(), c.turnsWhileWalking);
        Recv(33, {1});
    }
}

TEST_F(AgentRecordTest, QueriesAnswerForIdsWithoutAnAgent) {
    CreateMsg msg;
    msg.agent = 5;
    msg.defValue = 77;
    Create(msg);
    EXPECT_TRUE(AgentExists(5));
    u32 def = 9;
    void *object = &def;
    // The result only tells whether the agent was found; the definition comes back through the
    // pointer and is not the record's defValue of 77.
    EXPECT_EQ(AgentGetDef(5, &def, &object), 1u);
    EXPECT_EQ(def, 1u);
    EXPECT_EQ(object, (void *)1005);
    // The first failing call finds the values of agent 5 in def and object, so a failed query has
    // to clear them. The ids cover zero, both neighbours of 5 and one far beyond it.
    for (u32 id : {0u, 4u, 6u, 1000u}) {
        EXPECT_FALSE(AgentExists(id));
        EXPECT_EQ(AgentGetDef(id, &def, &object), 0u);
        EXPECT_EQ(def, 0u);
        EXPECT_EQ(object, nullptr);
    }
    // Between its removal and the next flush the agent is on its way out.
    Recv(34, {0, 0});
    // The queries already deny the agent while its record stays, because the destroyed
    // notification is yet to be delivered.
    EXPECT_FALSE(AgentExists(5));
    EXPECT_TRUE(Sync(5));
    // Advances by 0 ms, but still flushes: this delivers the notification and then drops the
    // record.
    Recv(30, {0});
    EXPECT_FALSE(Sync(5));
    EXPECT_EQ(NoteTypes(5), (std::vector<u32>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_DESTROYED}));
}

TEST_F(AgentRecordTest, AMoveToTheAgentsOwnPointArrivesOnTheNextMillisecond) {
    Create(CreateMsg{});
    AgentMoveTo(1, Point(0.5f, 0), 1.0f, 1, 77);
    float velocity[2];
    AgentGetVelocity(velocity, 1);
    EXPECT_EQ(velocity[0], 0);
    // A frame of 0 ms must not report the arrival yet; it is due 1 ms after the command.
    Advance(WORLD_ASYNC, 0);
    EXPECT_EQ(NoteTypes(1).size(), 1u);
    Advance(WORLD_ASYNC, 1);
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[1].type, (u32)AGENT_NOTIFY_MOVE_ARRIVED);
    EXPECT_EQ(Notes()[1].value, 77u);
    EXPECT_EQ(Notes()[1].object, (void *)1001);
}

// The target is 500 units away and the speed 50, split 0.6 to 0.8 over the axes, so the velocity
// is (30, 40). After 5 s the agent has walked 250 units and stands at (150, 200), halfway.
TEST_F(AgentRecordTest, APredictedMoveWalksArrivesAndReportsItsValueOnce) {
    Create(CreateMsg{});
    AgentMoveTo(1, Point(300, 400), 0.5f, 1, 12);
    float velocity[2], x, y;
    AgentGetVelocity(velocity, 1);
    EXPECT_NEAR(velocity[0], 30, 1e-3f);
    EXPECT_NEAR(velocity[1], 40, 1e-3f);
    Advance(WORLD_ASYNC, 5000);
    AgentGetPositionXy(&x, &y, 1);
    EXPECT_FLOAT_EQ(x, 150);
    EXPECT_FLOAT_EQ(y, 200);
    AgentStop(1, 34);
    // Together with the 5 s before, this is longer than the 10 s the whole walk takes, so a move
    // that survived the stop would show up as an arrival.
    Advance(WORLD_ASYNC, 10000);
    AgentGetPositionXy(&x, &y, 1);
    EXPECT_FLOAT_EQ(x, 150);
    std::vector<u32> expected = {AGENT_NOTIFY_CREATED, AGENT_NOTIFY_MOVE_STOPPED};
    EXPECT_EQ(NoteTypes(1), expected);
    // The stop reports its own value 34; the 12 given to the move is not reported.
    EXPECT_EQ(Notes().back().value, 34u);
}

} // namespace agagent_test
