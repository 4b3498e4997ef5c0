// The cell maps and the notification queue: the cells a footprint touches, the cell events of walking
// agents, the invisible flag, and notifications delivered in order at the flush points, the destroyed one
// before its records go.
#include "tests/engine/agent/agtest.h"

namespace agnotify_test {

using namespace agtest;

class AgentCellsTest : public AgentTest {
protected:
    // How often each agent's bit is set in each link must match its stored rectangles.
    static void ExpectCellsMatch(u32 world) {
        AgentContext *ctx = Ctx();
        const AgentCellMap &map = ctx->world[world].cellMap;
        const TArray<Agent *> &agents = ctx->world[world].agentArray;
        for (u32 id = 0; id < agents.Count(); ++id) {
            Agent *agent = agents[id];
            for (u32 link = 0; link < LINKS; ++link) {
                u32 expected = 0;
                if (agent) {
                    const CellRect &r = agent->cellRects[link];
                    expected = (u32)(r.x1 - r.x0) * (u32)(r.y1 - r.y0);
                }
                EXPECT_EQ(map.CountBits(link, id), expected) << "agent " << id << " link " << link;
            }
        }
    }
};

TEST_F(AgentCellsTest, AFootprintTouchesEveryCellOfItsSquareBordersIncluded) {
    struct Case {
        float x, y, r;
        i8 x0, y0, x1, y1;
    } cases[] = {
        {4096, 100, 0, 1, 0, 3, 1}, // on a border: both cells
        {4095, 100, 0, 1, 0, 2, 1},     {-1, -1, 0, -1, -1, 0, 0},
        {100, 100, 2000, -1, -1, 2, 2}, // 2100 reaches the next cell
        {0, 0, 2048, -2, -2, 2, 2},
    };
    for (const Case &c : cases) {
        CellRect rect = CellRectOfPoint(c.x, c.y, c.r);
        EXPECT_EQ(rect, (CellRect{c.x0, c.y0, c.x1, c.y1})) << c.x << " " << c.y << " " << c.r;
    }
}

TEST_F(AgentCellsTest, AWalkingAgentHasACellEventOnlyOnTheAxesItMovesAlongCappedAtAMinute) {
    struct Case {
        float x, y, tx, ty, maxSpeed;
        u32 eventMs;
    } cases[] = {
        // Radius 20 + 28: the footprint's edge at 148 meets 2048 after 1900 units at 100/s.
        {100, 100, 1900, 100, 100, 19000},
        // Along y as well: the earlier axis counts (y edge 348 from 2048 at 60/s: 28334 ms; x at 80/s).
        {100, 300, 1900, 1650, 100, 23750},
        // Slow: 1900 units at 1/s would be 1900 s; checked again after 60 s.
        {100, 100, 1900, 100, 1, 60000},
    };
    for (const Case &c : cases) {
        CreateMsg msg;
        msg.x = c.x;
        msg.y = c.y;
        msg.maxSpeed = c.maxSpeed;
        Create(msg);
        Recv(41, {1, Bits(c.tx), Bits(c.ty), 0, 0});
        EXPECT_EQ(Sync(1)->cellEventMs - Now(WORLD_SYNC), c.eventMs) << c.tx << " " << c.ty;
        ExpectCellsMatch(WORLD_SYNC);
        Recv(33, {1});
    }
}

TEST_F(AgentCellsTest, CellsFollowWalkersInvisibilityAndRemovalAndANewRectangle) {
    for (u32 id = 1; id <= 3; ++id) {
        CreateMsg msg;
        msg.agent = id;
        msg.x = (float)id * 3000;
        Create(msg);
    }
    Recv(41, {1, Bits(-9000.0f), Bits(5000.0f), 0, 0});
    Recv(41, {2, Bits(9000.0f), Bits(-7000.0f), 0, 0});
    for (u32 ms = 0; ms < 200000; ms += 5000) {
        Recv(30, {5000});
        Advance(WORLD_ASYNC, 5000);
        ExpectCellsMatch(WORLD_SYNC);
        ExpectCellsMatch(WORLD_ASYNC);
    }
    // Invisible: out of link 0, still in link 1; visible again: back.
    Recv(38, {3, AGENT_FLAG_SOLID | AGENT_FLAG_INVISIBLE});
    EXPECT_TRUE(Sync(3)->cellRects[0].IsEmpty());
    EXPECT_FALSE(Sync(3)->cellRects[1].IsEmpty());
    ExpectCellsMatch(WORLD_SYNC);
    Recv(38, {3, AGENT_FLAG_SOLID});
    EXPECT_FALSE(Sync(3)->cellRects[0].IsEmpty());
    ExpectCellsMatch(WORLD_SYNC);
    Recv(33, {2});
    ExpectCellsMatch(WORLD_SYNC);
    ExpectCellsMatch(WORLD_ASYNC);
    // A new world rectangle takes every agent into the new cells.
    ASSERT_TRUE(AgentSetWorldDims(-10000, -10000, 100000, 100000));
    ExpectCellsMatch(WORLD_SYNC);
    ExpectCellsMatch(WORLD_ASYNC);
    EXPECT_FALSE(AgentSetWorldDims(-10000, -10000, 259073, 100000));
    EXPECT_TRUE(AgentSetWorldDims(-10000, -10000, 259071, 100000));
    EXPECT_FALSE(AgentSetWorldDims(-261121, 0, 0, 0));
    EXPECT_FALSE(AgentSetWorldDims(0, 0, AGENT_INF, 0));
    EXPECT_FALSE(AgentSetWorldDims(10, 0, 0, 0));
}

TEST_F(AgentCellsTest, AnAgentCreatedAndRemovedBeforeAFlushIsCreatedThenDestroyed) {
    std::vector<std::pair<u32, bool>> seen; // type, records still there
    OnNote() = [&](const AgentNotification &note) {
        seen.push_back({note.type, Sync(note.agent) != nullptr});
    };
    // Message 34 with agent 0 removes without a flush; the create's own flush has delivered "created".
    Create(CreateMsg{});
    Recv(34, {0, 0});
    // Notifications for it after the removal are dropped.
    Recv(34, {1, 5});
    Recv(30, {0});
    std::vector<std::pair<u32, bool>> expected = {{AGENT_NOTIFY_CREATED, true},
                                                  {AGENT_NOTIFY_DESTROYED, true}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(Sync(1));
    EXPECT_FALSE(Pred(1));
    EXPECT_EQ(Ctx()->tracker.m_agentCount, 0u);
}

TEST_F(AgentCellsTest, NotificationsPostedWhileDeliveringWaitForTheNextFlushOrItsSecondPass) {
    Create(CreateMsg{});
    AgentMoveTo(1, Point(500, 0), 1, 1, 5);
    Notes().clear();
    OnNote() = [](const AgentNotification &note) {
        if (note.type == AGENT_NOTIFY_SERVER_VALUE) AgentStop(1, 99);
        if (note.type == AGENT_NOTIFY_MOVE_STOPPED) AgentStopRotation(1, 7);
    };
    // The stop is posted while the second pass delivers the server value: it waits.
    Recv(34, {1, 2});
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].other, 1u);
    EXPECT_EQ(Notes()[0].otherObject, (void *)1001);
    EXPECT_EQ(Notes()[0].value, 2u);
    // The next flush delivers it first, and what its function posts in the same flush.
    Recv(30, {0});
    ASSERT_EQ(Notes().size(), 3u);
    EXPECT_EQ(Notes()[1].type, (u32)AGENT_NOTIFY_MOVE_STOPPED);
    EXPECT_EQ(Notes()[1].value, 99u);
    EXPECT_EQ(Notes()[2].type, (u32)AGENT_NOTIFY_ROTATION_STOPPED);
    EXPECT_EQ(Notes()[2].value, 7u);
    // A server value for an unknown agent is nothing.
    Recv(34, {7, 3});
    EXPECT_EQ(Notes().size(), 3u);
}

TEST_F(AgentCellsTest, ThePairGridKeepsOnlyBlocksHoldingAValue) {
    AgentPairGrid grid;
    grid.Grow(65536);
    u32 empty = grid.Bytes();
    EXPECT_LT(empty, 64u * 1024);
    EXPECT_EQ(AgentPairGrid::DenseBytes(65536), 4096ull * 65536 * 4);
    grid.Set(70, 33, 2);
    EXPECT_EQ(grid.Get(70, 33), 2u);
    EXPECT_EQ(grid.Get(33, 70), 0u);
    EXPECT_EQ(grid.Bytes(), empty + 65536 * 4);
    grid.Set(70, 33, 0);
    EXPECT_EQ(grid.Bytes(), empty);
}

} // namespace agnotify_test
