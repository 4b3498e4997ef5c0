// The character views fed by the character and cinematic clients against tnpeer_game (avchar.tgs): what the
// server tells about the player's character, and what its cut scene has it do, reaches the character's
// queues in the order it was told and plays out over the frames; a burst of 2,000 actions drains a bounded
// share a frame, so frames keep going; the death told behind them leaves the character shown dead. The view's
// frames are the test's own calls; every wait is for something to arrive.
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/net/cli/gcapi.h"
#include "game/seam/agentseam.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "game/seam/charseam.h"
#include "game/world/cinematic/cicliapi.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/gadget/gdcliapi.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/char/peer/charpeertest.h"
#include "tests/game/net/cli/gctest.h"

#include <vector>

namespace avchar_peer_test {

using namespace gctest;

// The game view's part in a cut scene: the camera it starts from.
i32 GameView(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_CINEMATIC_CAMERA) {
        auto *m = (const UiMsgCinematicCamera *)data;
        m->position[0] = 1000;
        m->position[1] = 0;
        m->position[2] = 500;
        m->lookAt[0] = m->lookAt[1] = m->lookAt[2] = 0;
    }
    return 0;
}

// No sound system runs here: the volumes stay as they are.
const CinematicSoundProcs s_sound = {
    [](u32) { return 1.0f; },
    [](u32, float) {},
    [](u32, float, u32) {},
    [](u32, u32, const float *) -> unsigned_ptr { return 0; },
    [](unsigned_ptr, float) {},
    [](unsigned_ptr, u32) {},
    [](u32, i32) {},
    [](void (*)(), u32) {},
    [](u32) {},
};

class AvCharPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        GcAgentRegister();
        MissionCliRegister();
        CharCliRegister();
        FrameCoreStartup(800, 600, 1);
        FrameRegisterMessage(FrameCreate(0, 0, 1, GameView, nullptr, nullptr), UI_MSG_CINEMATIC_CAMERA);
        g_cinematicSoundSeam.Register(&s_sound);
        CinematicCliRegister();
        InContext([] {
            CharCliGetContext(); // the character client takes definition 1
            ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000));
            ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
            AvRegister();
            AvInitialize();
        });
    }
    void TearDown() override {
        InContext([] {
            CinematicCliReset();
            AvShutdown();
            if (MapIsCreated()) MapDestroy();
        });
        FrameCoreShutdown();
        GcGamePeerTest::TearDown();
        g_gameAvSeam.Register(nullptr);
        g_gameAvCharSeam.Register(nullptr);
        g_gadgetAvSeam.Register(nullptr);
        g_cinematicAvSeam.Register(nullptr);
        g_avMapSeam.Register(nullptr);
        g_avRecordSeam.Register(nullptr);
        g_avModuleSeam.Register(nullptr);
        g_ciCliApiRecvSeam.Register(nullptr);
        g_cinematicSoundSeam.Register(nullptr);
        UnregisterCharacterClients();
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
    // The codes of the character's queued actions, in queue order.
    std::vector<u32> Queued(u32 agent) {
        return In([agent] {
            std::vector<u32> codes;
            if (AvChar *c = AvCharFind(agent))
                for (AvActionChar *a = c->m_actionQueue.Head(); a; a = c->m_actionQueue.Next(a))
                    codes.push_back(a->code);
            return codes;
        });
    }
};

TEST_F(AvCharPeerTest, TheServersFightPlaysInOrderAndABurstKeepsFramesGoing) {
    JoinWith("avchar.tgs");
    ASSERT_TRUE(Pump([&] { return Controlled() != 0; }));
    const u32 agent = Controlled();
    // The character's view, as the game view makes it for the agent.
    InContext([agent] {
        AvCreateChar(agent, CHAR_CLASS_MONSTER_BASE | 1);
        ASSERT_NE(AvCharFind(agent), nullptr);
    });

    // Attack, hit, skill and equipment queue in the order told; the cut scene's first moment puts both hands'
    // items away behind them; all of it plays out over the frames.
    InContext([] { CharMsgSendOut12(0, 0, 0); });
    ASSERT_TRUE(
        Pump([&] { return Queued(agent).size() == 4 && In([] { return CinematicCliIsPlaying(); }); }));
    EXPECT_EQ(Queued(agent), (std::vector<u32>{3, 0, 21, 9}));
    InContext([] {
        float position[3], lookAt[3], fov;
        u32 flags = 0;
        CinematicCliUpdate(0.1f, position, lookAt, &fov, &flags);
    });
    EXPECT_EQ(Queued(agent), (std::vector<u32>{3, 0, 21, 9, 27, 27}));
    InContext([] {
        for (u32 frame = 0; frame < 4; ++frame) AvUpdate(0.01f);
    });
    InContext([agent] { AvCharFind(agent)->FlushPending(); });
    EXPECT_TRUE(Queued(agent).empty());

    // 2,000 attacks: one frame plays its share of them and the next frames the rest.
    InContext([] { CharMsgSendOut13(0, 0, 0); });
    ASSERT_TRUE(Pump([&] { return Queued(agent).size() == 2000; }));
    const size_t burst = Queued(agent).size();
    InContext([] { AvUpdate(0.01f); });
    EXPECT_EQ(Queued(agent).size(), burst - AV_DISPATCH_ROUNDS);
    u32 frames = 1;
    while (!Queued(agent).empty() && frames < 20) {
        InContext([] { AvUpdate(0.01f); });
        ++frames;
    }
    EXPECT_TRUE(Queued(agent).empty());
    EXPECT_LE(frames, (u32)((burst + AV_DISPATCH_ROUNDS - 1) / AV_DISPATCH_ROUNDS) + 1);

    // The death told behind them shows once the queue reaches it.
    InContext([] { CharMsgSendOut14(0, 0, nullptr, nullptr); });
    ASSERT_TRUE(Pump([&] {
        return In([agent] {
            const AvChar *c = AvCharFind(agent);
            return c->m_effectQueue.Head() != nullptr || (c->m_viewFlags & AV_CHAR_VIEW_DEAD) != 0;
        });
    }));
    InContext([agent] {
        for (u32 frame = 0; frame < 4; ++frame) AvUpdate(0.01f);
        AvCharFind(agent)->FlushPending();
        EXPECT_TRUE(AvCharFind(agent)->m_viewFlags & AV_CHAR_VIEW_DEAD);
    });
}

} // namespace avchar_peer_test
