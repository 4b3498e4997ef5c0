// The agent simulation on the game connection against tnpeer_game and its scripts: agents made, changed
// and removed by the server, the prediction clock (its lead, its rate, the silence and its messages), the
// guard of the player's agent, the tracker steering the predicted agents, and the server's bad input. The
// client's frames are the test's own calls; every wait is for something to arrive, never for time.
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/seam/agentseam.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"

namespace gcagent_peer_test {

using namespace gctest;
using tnpeer::Message;
using tnpeer::PeerAction;
using tnpeer::Value;

namespace {

// The agent whose server values mark how far the client has read (see Fence).
constexpr u32 FENCE_AGENT = 60000;

std::vector<AgentNotification> s_notes;
void RecordNote(const AgentNotification *note) {
    s_notes.push_back(*note);
}
void Factory(u32 agent, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = RecordNote;
    *param = (void *)(uintptr_t)(1000 + agent);
}

u32 Bits(float f) {
    return AgentFloatBits(f);
}
Message Msg(u32 id, std::vector<u32> words) {
    Message m{id, {}};
    for (u32 w : words) m.fields.push_back(Value::Int(w));
    return m;
}
// Message 32 of a standing solid agent of definition 1 (radius 20, speed 100) at (x, y).
Message Create(u32 agent, float x, float y, u32 def = 1) {
    return {32,
            {Value::Int(agent),
             Value::Int(0),
             Value::Int(def),
             Value::Int(1),
             Value::Ints({Bits(x), Bits(y)}),
             Value::Int(0),
             Value::Ints({Bits(1), Bits(0)}),
             Value::Int(1),
             Value::Int(Bits(100)),
             Value::Int(Bits(1)),
             Value::Int(Bits(20)),
             Value::Int(0),
             Value::Int(0),
             Value::Int(0),
             Value::Int(0),
             Value::Int(0),
             Value::Int(0),
             Value::Ints({0, 0}),
             Value::Ints({0, 0}),
             Value::Int(0),
             Value::Int(0),
             Value::Ints({0, 0}),
             Value::Int(0)}};
}
Message MoveTo(u32 agent, float x, float y) {
    return {41, {Value::Int(agent), Value::Ints({Bits(x), Bits(y)}), Value::Int(0), Value::Int(0)}};
}
Message Vec2Msg(u32 id, u32 agent, float x, float y, u32 last) {
    return {id, {Value::Int(agent), Value::Ints({Bits(x), Bits(y)}), Value::Int(last)}};
}

class GcAgentPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        s_notes.clear();
        GcAgentRegister();
        InContext([] {
            AgentRegisterDef(1, Factory);
            ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000));
        });
    }
    void TearDown() override {
        GcGamePeerTest::TearDown();
        g_agMsgRecvSeam.Register(nullptr);
        g_gameAgentSeam.Register(nullptr);
        g_agentNetSeam.Register(nullptr);
    }
    // Joins tnpeer_game running the script file (tools/peers/game/scripts), or the script text.
    void JoinWith(const std::string &name, const std::string &text = "") {
        auto script = std::make_shared<tnpeer::GameScript>();
        std::string error;
        bool loaded = text.empty() ? tnpeer::GameScriptLoad(std::string(TN_PEER_GAME_SCRIPTS) + "/" + name,
                                                            tnpeer::GameTable(), script.get(), &error)
                                   : tnpeer::GameScriptParse(text, name, tnpeer::GameTable(), nullptr,
                                                             script.get(), &error);
        ASSERT_TRUE(loaded) << error;
        m_game->m_config.script = script;
        Join(StartAndPlay());
        ASSERT_EQ(Joined().error, 0u);
    }
    // Sends the messages, then a server value to the fence agent, and pumps until the client has read them.
    void Fence(const std::vector<Message> &messages) {
        std::vector<PeerAction> actions;
        for (const Message &m : messages) actions.push_back(PeerAction::Send(m));
        if (!m_fenced) {
            actions.insert(actions.begin(), PeerAction::Send(Create(FENCE_AGENT, 15000, 15000)));
            m_fenced = true;
        }
        actions.push_back(PeerAction::Send(Msg(34, {FENCE_AGENT, ++m_fence})));
        tnpeer::GameRunOnAll(*m_gameServer, actions);
        u32 fence = m_fence;
        ASSERT_TRUE(Pump([&] {
            for (const AgentNotification &note : s_notes)
                if (note.agent == FENCE_AGENT && note.type == AGENT_NOTIFY_SERVER_VALUE &&
                    note.value == fence)
                    return true;
            return false;
        }));
    }
    // The notifications of an agent, by type.
    static std::vector<u32> Types(u32 agent) {
        std::vector<u32> types;
        for (const AgentNotification &note : s_notes)
            if (note.agent == agent) types.push_back(note.type);
        return types;
    }
    // A client frame of ms.
    void Frame(u32 ms) {
        InContext([ms] { AgentAdvance((s32)ms); });
    }
    template <typename F> auto Agents(F f) {
        decltype(f(nullptr)) result{};
        InContext([&] { result = f(AgentCtx()); });
        return result;
    }
    static Agent *Sync(AgentContext *ctx, u32 id) { return AgentFind(ctx, WORLD_SYNC, id); }
    static Agent *Pred(AgentContext *ctx, u32 id) { return AgentFind(ctx, WORLD_ASYNC, id); }

    u32 m_fence = 0;
    bool m_fenced = false;
};

TEST_F(GcAgentPeerTest, TheGameStartRegistersTheAgentsHooksInIdOrder) {
    const MsgHandler *hooks = (const MsgHandler *)g_agMsgRecvSeam.Get();
    for (u32 k = 0; k < AGENT_MSG_RECV_COUNT; ++k) EXPECT_EQ(hooks[k], g_agentMsgHandlers[k]) << k + 30;
    EXPECT_EQ(g_gameAgentSeam.Get()->agentSetConnection, AgentSetConnection);
    EXPECT_EQ(g_agentNetSeam.Get()->send, MsgConnSend);
}

TEST_F(GcAgentPeerTest, TheServersAgentsAreMadeChangedAndAllRemovedByAgentZero) {
    JoinWith("agents.tgs");
    Fence({});
    EXPECT_EQ(Types(10), (std::vector<u32>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_SERVER_VALUE}));
    EXPECT_EQ(Types(11), (std::vector<u32>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_TEAM_TOKEN}));
    EXPECT_EQ(Types(12), (std::vector<u32>{AGENT_NOTIFY_CREATED}));
    for (const AgentNotification &note : s_notes) {
        if (note.type != AGENT_NOTIFY_SERVER_VALUE || note.agent != 10) continue;
        EXPECT_EQ(note.value, 77u);
        EXPECT_EQ(note.object, (void *)1010);
        EXPECT_EQ(note.other, 10u);
    }
    InContext([] {
        u32 def;
        void *object;
        EXPECT_EQ(AgentGetDef(11, &def, &object), 1u);
        EXPECT_EQ(object, (void *)1011);
        EXPECT_EQ(AgentGetTeamToken(11), 5u);
    });
    // The predicted copy of the walker follows the server's walk through the frames.
    for (u32 frame = 0; frame < 20; ++frame) Frame(16);
    float x, y;
    InContext([&] { AgentGetPositionXy(&x, &y, 12); });
    EXPECT_GT(x, 10);
    EXPECT_EQ(y, 500);
    // Agent 0 removes every agent (the fence's too); the destroyed notifications wait for the next flush
    // point.
    Fence({Msg(34, {0, 0}), Msg(30, {0}), Create(FENCE_AGENT, 15000, 15000)});
    EXPECT_FALSE(
        Agents([](AgentContext *) { return AgentExists(10) || AgentExists(11) || AgentExists(12); }));
    EXPECT_EQ(Types(12), (std::vector<u32>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_DESTROYED}));
    EXPECT_EQ(Agents([](AgentContext *ctx) { return Sync(ctx, 12) == nullptr && Pred(ctx, 12) == nullptr; }),
              true);
}

TEST_F(GcAgentPeerTest, ThePredictedClockCatchesUpOnlyWhenTheServerLeadsByMoreThanASecond) {
    JoinWith("agents.tgs");
    struct Case {
        u32 tick;
        s32 lead;
        u32 predicted;
    } cases[] = {{1000, 1000, 0}, {1001, 0, 1001}, {300, 300, 0}};
    for (const Case &c : cases) {
        Fence({Msg(31, {0}), Msg(30, {c.tick})});
        EXPECT_EQ(Agents([](AgentContext *ctx) { return ctx->syncLead; }), c.lead) << c.tick;
        EXPECT_EQ(Agents([](AgentContext *) { return AgentPredictedTime(); }), c.predicted) << c.tick;
    }
    // A lead of 300 runs the predicted clock at 33/32: four frames of 10 ms advance 10, 10, 10 and 11.
    std::vector<u32> steps;
    for (u32 k = 0; k < 4; ++k) {
        u32 before = Agents([](AgentContext *) { return AgentPredictedTime(); });
        Frame(10);
        steps.push_back(Agents([](AgentContext *) { return AgentPredictedTime(); }) - before);
    }
    EXPECT_EQ(steps, (std::vector<u32>{10, 10, 10, 11}));
}

TEST_F(GcAgentPeerTest, SilenceSendsOneStallAndStopsThePredictedClockTheNextTickResumes) {
    // The clock messages as the agents send them, with the silence then (and on to the connection).
    static std::vector<std::pair<u32, u32>> s_sent;
    s_sent.clear();
    static const AgentNetProcs s_recording = {[](MsgConn *conn, u32 bytes, const void *record) {
        u32 id;
        memcpy(&id, record, 4);
        s_sent.push_back({id, AgentCtx()->msSinceTick});
        MsgConnSend(conn, bytes, record);
    }};
    g_agentNetSeam.Register(&s_recording);
    JoinWith("stall.tgs");
    ASSERT_TRUE(Pump([&] { return Agents([](AgentContext *) { return AgentGetTime(); }) == 100; }));
    u32 predictedAt1250 = 0, predictedAt3250 = 0;
    for (u32 m = 50; m <= 4000; m += 50) {
        Frame(50);
        u32 predicted = Agents([](AgentContext *) { return AgentPredictedTime(); });
        if (m == 1250) predictedAt1250 = predicted;
        if (m == 3250) predictedAt3250 = predicted;
    }
    EXPECT_EQ(s_sent, (std::vector<std::pair<u32, u32>>{{10, 1250}}));
    ASSERT_TRUE(Pump([&] { return !GameMessages(10).empty(); }));
    // Until 1250 ms the predicted clock runs; then slower, and from 3250 on it stands still.
    EXPECT_EQ(predictedAt1250, 1250u);
    EXPECT_GT(predictedAt3250 - predictedAt1250, 0u);
    EXPECT_LT(predictedAt3250 - predictedAt1250, 2000u);
    EXPECT_EQ(Agents([](AgentContext *) { return AgentPredictedTime(); }), predictedAt3250);
    // The next tick: the frame after it says the clock runs again, once.
    Fence({Msg(30, {100})});
    Frame(16);
    Frame(16);
    EXPECT_EQ(s_sent, (std::vector<std::pair<u32, u32>>{{10, 1250}, {11, 16}}));
    ASSERT_TRUE(Pump([&] { return !GameMessages(11).empty(); }));
    EXPECT_EQ(GameMessages(10).size(), 1u);
    EXPECT_EQ(GameMessages(11).size(), 1u);
}

TEST_F(GcAgentPeerTest, TheServerTurnsOnlyTheSynchronisedCopyOfTheAgentThePlayerSteers) {
    JoinWith("agents.tgs");
    Fence({});
    // The player steers 10.
    InContext([] {
        float direction[2] = {0, 1};
        AgentSetFacing(10, direction, 1);
    });
    struct Case {
        const char *name;
        std::vector<Message> before; // the server's, first
        std::function<void()> client;
        bool predictedFollows;
    } cases[] = {
        {"steered", {}, nullptr, false},
        // A teleport ends the control, but 10 is still the agent most recently steered.
        {"teleported, steered last", {Vec2Msg(44, 10, 0, 0, 0)}, nullptr, false},
        {"another steered since",
         {},
         [] {
             float direction[2] = {1, 0};
             AgentSetFacing(11, direction, 1);
         },
         true},
    };
    for (const Case &c : cases) {
        Fence(c.before);
        if (c.client) InContext(c.client);
        Fence({Vec2Msg(37, 10, -1, 0, 1), Msg(46, {10, Bits(2.0f), Bits(1.0f)})});
        float predicted[2], synced[2];
        bool predictedTurns = Agents([&](AgentContext *ctx) {
            AgentDirectionAt(Sync(ctx, 10), AgentWorldTime(ctx, WORLD_SYNC), synced);
            AgentDirectionAt(Pred(ctx, 10), AgentWorldTime(ctx, WORLD_ASYNC), predicted);
            return Pred(ctx, 10)->Turning();
        });
        EXPECT_NEAR(synced[0], -1, 1e-6f) << c.name;
        EXPECT_TRUE(Agents([](AgentContext *ctx) { return Sync(ctx, 10)->Turning(); })) << c.name;
        EXPECT_EQ(std::fabs(predicted[0] + 1) < 1e-6f, c.predictedFollows) << c.name;
        EXPECT_EQ(predictedTurns, c.predictedFollows) << c.name;
        Fence({Msg(45, {10})});
        EXPECT_FALSE(Agents([](AgentContext *ctx) { return Sync(ctx, 10)->Turning(); })) << c.name;
        EXPECT_EQ(Agents([](AgentContext *ctx) { return Pred(ctx, 10)->Turning(); }), false) << c.name;
    }
}

TEST_F(GcAgentPeerTest, APredictedAgentNearTheServersHistoryIsSteeredFartherItIsPutOnIt) {
    JoinWith("agents.tgs");
    Fence({});
    struct Case {
        u32 id;
        float y, offset;
        bool teleported;
    } cases[] = {{21, -3000, 20, false}, {22, -5000, 30, true}};
    for (const Case &c : cases) {
        u32 id = c.id;
        Fence({Create(id, 0, c.y)});
        // The predicted copy stands apart from the server's agent, which then walks off.
        InContext([&] { AgentPlaceAt(Pred(AgentCtx(), id), {0, c.y + c.offset, 0, nullptr}); });
        Fence({MoveTo(id, 1000, c.y)});
        Frame(0);
        MapPoint at = Agents([&](AgentContext *ctx) {
            return AgentPositionAt(Pred(ctx, id), AgentWorldTime(ctx, WORLD_ASYNC));
        });
        EXPECT_EQ(at.y, c.teleported ? c.y : c.y + c.offset) << c.offset;
        EXPECT_TRUE(Agents([&](AgentContext *ctx) { return Pred(ctx, id)->Walking(); })) << c.offset;
        EXPECT_EQ(Agents([&](AgentContext *ctx) { return Pred(ctx, id)->m_targetPoint.x; }), 1000)
            << c.offset;
    }
}

TEST_F(GcAgentPeerTest, TheServersBadInputIsDroppedAndChangesNothing) {
    JoinWith("agents.tgs");
    Fence({});
    const u32 nan = 0x7FC00000, inf = 0x7F800000;
    struct Case {
        const char *name;
        std::vector<Message> messages;
        std::function<bool(AgentContext *)> unchanged;
    } cases[] = {
        {"agent ids 0 and 65536",
         {Create(0, 5, 5), Create(65536, 5, 5)},
         [](AgentContext *ctx) { return ctx->world[WORLD_SYNC].agentArray.Count() <= FENCE_AGENT + 1; }},
        {"unknown agents",
         {Msg(33, {99}), Msg(40, {99}), Msg(47, {70000, 1}), Msg(35, {99, 0}), Msg(34, {99, 1})},
         [](AgentContext *ctx) { return Sync(ctx, 99) == nullptr; }},
        {"definitions 0, 9 and one without a factory",
         {Create(30, 5, 5, 0), Create(31, 5, 5, 9), Create(32, 5, 5, 3)},
         [](AgentContext *ctx) { return !Sync(ctx, 30) && !Sync(ctx, 31) && !Sync(ctx, 32); }},
        {"a taken id",
         {Create(11, 900, 900)},
         [](AgentContext *ctx) { return Sync(ctx, 11)->m_point.x == -500; }},
        {"points not finite or outside the world",
         {Create(33, AGENT_INF, 0),
          Create(34, 0, 30000),
          Vec2Msg(44, 10, 0, 25000, 0),
          {41, {Value::Int(10), Value::Ints({nan, 0}), Value::Int(0), Value::Int(0)}},
          MoveTo(10, -30000, 0)},
         [](AgentContext *ctx) { return !Sync(ctx, 33) && !Sync(ctx, 34) && !Sync(ctx, 10)->Walking(); }},
        {"a negative elapsed time",
         {Msg(30, {0x80000000})},
         [](AgentContext *ctx) { return AgentWorldTime(ctx, WORLD_SYNC) == 0; }},
        {"bad speeds",
         {Msg(39, {10, Bits(-1.0f)}), Msg(39, {10, nan}), Msg(39, {10, inf}), Msg(43, {10, nan, 1})},
         [](AgentContext *ctx) { return Sync(ctx, 10)->maxSpeed == 100 && Sync(ctx, 10)->moveSpeed == 1; }},
        {"bad facings",
         {Msg(43, {10, Bits(0.5f), 16}), Vec2Msg(37, 10, 0, 1, 20), Vec2Msg(37, 10, nan, 1, 1)},
         [](AgentContext *ctx) { return Sync(ctx, 10)->facing == 1 && Sync(ctx, 10)->direction[0] == 1; }},
        {"bad turns",
         {Msg(46, {10, Bits(1.0f), 0}), Msg(46, {10, Bits(1.0f), Bits(-1.0f)}),
          Msg(46, {10, nan, Bits(1.0f)}), Msg(46, {10, Bits(4.0f), Bits(1.0f)})},
         [](AgentContext *ctx) { return !Sync(ctx, 10)->Turning(); }},
    };
    for (const Case &c : cases) {
        Fence(c.messages);
        EXPECT_TRUE(Agents(c.unchanged)) << c.name;
    }
    // Move speeds are clamped into [0.01, 1], turn rates into [PI/100, 20 PI].
    Fence({Msg(43, {10, Bits(5.0f), 1}), Msg(46, {11, Bits(1.0f), Bits(1000.0f)})});
    EXPECT_EQ(Agents([](AgentContext *ctx) { return Sync(ctx, 10)->moveSpeed; }), 1.0f);
    EXPECT_EQ(Agents([](AgentContext *ctx) { return Sync(ctx, 11)->rotationRate; }), AGENT_MAX_ROTATION_RATE);
    Fence({Msg(43, {10, Bits(0.0f), 1})});
    EXPECT_EQ(Agents([](AgentContext *ctx) { return Sync(ctx, 10)->moveSpeed; }), AGENT_MIN_MOVE_SPEED);
    // A walking speed under 0.001 ends a movement where it starts.
    Fence({Msg(39, {10, Bits(0.0f)}), MoveTo(10, 500, 0)});
    EXPECT_FALSE(Agents([](AgentContext *ctx) { return Sync(ctx, 10)->Walking(); }));
    // A clock reset with notifications pending delivers them first.
    size_t before = s_notes.size();
    Fence({Msg(34, {0, 0}), Msg(31, {5000}), Create(FENCE_AGENT, 15000, 15000)});
    EXPECT_EQ(Types(10).back(), (u32)AGENT_NOTIFY_DESTROYED);
    EXPECT_GT(s_notes.size(), before);
    EXPECT_EQ(Agents([](AgentContext *) { return AgentGetTime(); }), 5000u);
    // The connection went on throughout.
    EXPECT_EQ(CountEvents(GC_EVENT_GAME_LOST), 0u);
}

TEST_F(GcAgentPeerTest, TheLiveWorldTicksWalksItsWanderersAndEchoesThePlayersWalk) {
    JoinWith("live.tgs", "world 3 -2000 -2000 2000 2000\n");
    // The player's agent (1) and three wanderers.
    ASSERT_TRUE(Pump([] {
        size_t created = 0;
        for (const AgentNotification &note : s_notes) created += note.type == AGENT_NOTIFY_CREATED;
        return created == 4;
    }));
    for (u32 k = 1; k <= 5; ++k) {
        tnpeer::GameStepWorlds(*m_gameServer, 100);
        ASSERT_TRUE(Pump([&] { return Agents([](AgentContext *) { return AgentGetTime(); }) == 100 * k; }));
    }
    EXPECT_TRUE(Agents([](AgentContext *ctx) { return Sync(ctx, 2)->Walking() && Sync(ctx, 4)->Walking(); }));
    // The player walks; the server's echo moves its copy along the player's path, and control stays.
    InContext([] { AgentMoveTo(1, {300, 400, 0, nullptr}, 1, 1, 0); });
    Frame(16);
    InContext([] {
        u32 record[4] = {60, Bits(300), Bits(400), 0};
        MsgConnSend(GcGetGameConnection(), sizeof(record), record);
    });
    ASSERT_TRUE(Pump([&] { return Agents([](AgentContext *ctx) { return Sync(ctx, 1)->Walking(); }); }));
    EXPECT_EQ(Agents([](AgentContext *ctx) { return Sync(ctx, 1)->m_targetPoint.y; }), 400);
    EXPECT_TRUE(Agents([](AgentContext *ctx) { return ctx->tracker.states[1].clientControlled != 0; }));
}

TEST_F(GcAgentPeerTest, AWorldInAnAnswerStartsAtTheFirstMessageItAnswers) {
    // The world waits for the player's first walk (a map loaded, in the local runs), then starts once.
    JoinWith("answered.tgs", "on char 60\n    world 2 -2000 -2000 2000 2000\n");
    auto created = [] {
        size_t count = 0;
        for (const AgentNotification &note : s_notes) count += note.type == AGENT_NOTIFY_CREATED;
        return count;
    };
    EXPECT_EQ(created(), 0u);
    for (int walk = 0; walk < 2; ++walk)
        InContext([] {
            u32 record[4] = {60, Bits(300), Bits(400), 0};
            MsgConnSend(GcGetGameConnection(), sizeof(record), record);
        });
    // The player's agent (1) and two wanderers, once however often the message comes.
    ASSERT_TRUE(Pump([&] { return created() == 3; }));
    tnpeer::GameStepWorlds(*m_gameServer, 100);
    ASSERT_TRUE(Pump([&] { return Agents([](AgentContext *) { return AgentGetTime(); }) == 100; }));
    EXPECT_EQ(created(), 3u);
}

} // namespace

} // namespace gcagent_peer_test
