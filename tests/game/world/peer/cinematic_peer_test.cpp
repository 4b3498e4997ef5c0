// The cinematic client against tnpeer_game: cinematic.tgs sends the pan of tools/cinetool in chunks, a
// character, the start, two tracks and a preparation notice; the camera follows the script, and a skip
// request goes to the server, whose skip ends the cut scene at the next frame.
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/world/cinematic/cicliapi.h"
#include "game/world/cinematic/cicliseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"

#include <cmath>
#include <vector>

namespace cinematic_peer_test {

using namespace gctest;

inline std::vector<u32> s_messages;

i32 GameView(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_CINEMATIC_CAMERA) {
        auto *m = (const UiMsgCinematicCamera *)data;
        m->position[0] = 1000;
        m->position[1] = 0;
        m->position[2] = 500;
        m->lookAt[0] = m->lookAt[1] = m->lookAt[2] = 0;
        return 0;
    }
    s_messages.push_back(hdr.msgId);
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

class CinematicPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        FrameCoreStartup(800, 600, 1);
        u32 view = FrameCreate(0, 0, 1, GameView, nullptr, nullptr);
        for (u32 msg : {UI_MSG_CINEMATIC_CAMERA, UI_MSG_CINEMATIC_STARTED, UI_MSG_CINEMATIC_PREPARE,
                        UI_MSG_CINEMATIC_ENDED, UI_MSG_CINEMATIC_FADE, UI_MSG_CINEMATIC_LETTERBOX})
            FrameRegisterMessage(view, msg);
        g_cinematicSoundSeam.Register(&s_sound);
        CinematicCliRegister();
        s_messages.clear();
    }
    void TearDown() override {
        InContext([] { CinematicCliReset(); });
        g_ciCliApiRecvSeam.Register(nullptr);
        g_cinematicSoundSeam.Register(nullptr);
        FrameCoreShutdown();
        GcGamePeerTest::TearDown();
    }
    bool Seen(u32 msg) { return std::find(s_messages.begin(), s_messages.end(), msg) != s_messages.end(); }
};

TEST_F(CinematicPeerTest, TheScriptPlaysAndASkipEndsIt) {
    JoinWith("cinematic.tgs");
    ASSERT_TRUE(Pump([&] { return Seen(UI_MSG_CINEMATIC_PREPARE); }));
    EXPECT_TRUE(Seen(UI_MSG_CINEMATIC_STARTED));
    float pos[3], look[3], fov;
    u32 flags = 0;
    InContext([&] {
        ASSERT_TRUE(CinematicCliIsPlaying());
        CinematicCliUpdate(2.0f, pos, look, &fov, &flags);
    });
    // Half way round the point at (200, 0, 50).
    EXPECT_EQ(look[0], 200.0f);
    EXPECT_EQ(look[2], 50.0f);
    EXPECT_NEAR(std::hypot(pos[0] - 200, pos[1]), 600 * std::cos(20 * 3.14159265 / 180), 0.5);
    EXPECT_TRUE(Seen(UI_MSG_CINEMATIC_FADE) || Seen(UI_MSG_CINEMATIC_LETTERBOX));
    EXPECT_EQ(flags, 0u);

    InContext([] { CinematicCliRequestSkip(); });
    ASSERT_TRUE(Pump([&] {
        InContext([&] { CinematicCliUpdate(0.1f, pos, look, &fov, &flags); });
        return (flags & CINEMATIC_UPDATE_ENDED) != 0;
    }));
    EXPECT_TRUE(Seen(UI_MSG_CINEMATIC_ENDED));
    ASSERT_EQ(GameMessages(97).size(), 1u);
    InContext([] { EXPECT_FALSE(CinematicCliIsPlaying()); });
}

} // namespace cinematic_peer_test
