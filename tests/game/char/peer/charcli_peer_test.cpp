// The controlled character against tnpeer_game's live world (walk.tgs): the server gives the client its
// character, a walk the client orders is echoed and keeps the client's control, the server's teleport ends
// it, and a server move far off the client's path gives control up and puts every predicted agent back on
// the server's. The client's frames are the test's own calls; every wait is for something to arrive.
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chclibase.h"
#include "game/char/cli/chclicontext.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/seam/agentseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"
#include "tools/peers/game/peergamesrv.h"
#include "tools/peers/game/peerscript.h"

#include <cmath>

namespace charcli_peer_test {

using namespace gctest;

class CharCliPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        GcAgentRegister();
        InContext([] {
            CharCliGetContext(); // the character client takes definition 1
            ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000));
        });
    }
    void TearDown() override {
        GcGamePeerTest::TearDown();
        g_agMsgRecvSeam.Register(nullptr);
        g_gameAgentSeam.Register(nullptr);
        g_agentNetSeam.Register(nullptr);
    }
    template <typename F> auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
    u32 Controlled() {
        return In([] {
            CharObject *object = CharCliGetContext()->playerControlledChar;
            return object ? object->m_agent : 0u;
        });
    }
    bool ClientControls(u32 agent) {
        return In([agent] {
            AgentContext *ctx = AgentCtx();
            return agent < ctx->tracker.states.Count() && ctx->tracker.states[agent].clientControlled != 0;
        });
    }
    // A server step and a client frame until the condition holds (at most 100 of each).
    bool Steps(const std::function<bool()> &done) {
        for (u32 k = 0; k < 100; ++k) {
            if (done()) return true;
            tnpeer::GameStepWorlds(*m_gameServer, 100);
            u32 time = In([] { return AgentGetTime(); });
            if (!Pump([&] { return In([] { return AgentGetTime(); }) != time; })) return false;
            InContext([] { AgentAdvance(100); });
        }
        return done();
    }
    // The client walks its character to (x, y) along its own path and asks the server (message 60).
    void Walk(float x, float y) {
        InContext([=] {
            CharObject *object = CharCliGetContext()->playerControlledChar;
            ASSERT_TRUE(CharWalkToPoint(object, {x, y, 0, nullptr}));
            CharMsgSendOut60(x, y, 0);
        });
    }
};

TEST_F(CharCliPeerTest, TheServersWalkKeepsControlItsTeleportAndItsMoveOffThePathEndIt) {
    JoinWith("walk.tgs");
    ASSERT_TRUE(Pump([&] { return Controlled() != 0; }));
    const u32 agent = Controlled();

    // The walk the client orders comes back as the server's move (41) to the same point: control stays.
    Walk(600, 0);
    ASSERT_TRUE(Pump([&] { return !GameMessages(60).empty(); }));
    ASSERT_TRUE(
        Steps([&] { return In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->Walking(); }); }));
    EXPECT_TRUE(ClientControls(agent));
    EXPECT_EQ(In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->m_targetPoint.x; }), 600);

    // The turn report is answered with a stop and a teleport: control ends.
    InContext([] { CharMsgSendOut62(0, 0); });
    ASSERT_TRUE(Steps([&] { return !ClientControls(agent); }));
    EXPECT_FALSE(In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->Walking(); }));

    // The client walks again; the position report is answered with a move 150 units across the way: control
    // goes and every agent is put back where the server has it.
    Walk(1500, 0);
    ASSERT_TRUE(
        Steps([&] { return In([agent] { return AgentFind(AgentCtx(), WORLD_SYNC, agent)->Walking(); }); }));
    EXPECT_TRUE(ClientControls(agent));
    auto report = [&] {
        InContext([agent] {
            float x, y;
            AgentGetPositionXy(&x, &y, agent);
            CharMsgSendOut69(x, y, 0);
        });
    };
    auto syncedAt = [&] {
        return In([agent] {
            AgentContext *ctx = AgentCtx();
            return AgentPositionAt(AgentFind(ctx, WORLD_SYNC, agent), AgentWorldTime(ctx, WORLD_SYNC));
        });
    };
    auto predictedX = [&] {
        return In([agent] {
            float x, y;
            AgentGetPositionXy(&x, &y, agent);
            return x;
        });
    };
    // The server's copy walks off; while no server message names it, nothing tells the client.
    report();
    ASSERT_TRUE(Steps([&] { return syncedAt().y == 150; }));
    EXPECT_TRUE(ClientControls(agent));
    // Once the client's character is far from it (more than 300 units), the next report's answer finds the
    // server's copy off the client's path.
    const float offX = syncedAt().x;
    ASSERT_TRUE(Steps([&] { return predictedX() > offX + 350; }));
    EXPECT_TRUE(ClientControls(agent));
    report();
    ASSERT_TRUE(Steps([&] { return !ClientControls(agent); }));
    // Every predicted agent stands where the server has it (a frame of 100 ms later at most).
    InContext([] {
        AgentContext *ctx = AgentCtx();
        const u32 now = AgentWorldTime(ctx, WORLD_ASYNC);
        const TArray<Agent *> &agents = ctx->world[WORLD_ASYNC].agentArray;
        u32 checked = 0;
        for (u32 id = 0; id < agents.Count(); ++id) {
            Agent *predicted = AgentFind(ctx, WORLD_ASYNC, id), *synced = AgentFind(ctx, WORLD_SYNC, id);
            if (!predicted || !synced) continue;
            ++checked;
            MapPoint p = AgentPositionAt(predicted, now), x = AgentPositionAt(synced, now);
            EXPECT_LT(std::hypot(p.x - x.x, p.y - x.y), 25.0f) << id;
        }
        EXPECT_EQ(checked, 3u);
    });
}

} // namespace charcli_peer_test
