// The gadget client against tnpeer_game: gadgets.tgs defines kinds, makes gadget agents and drives the props,
// the agents' views and a dialogue; recording map and agent-view tables take what the client passes on.
#include "engine/agent/agapi.h"
#include "engine/agent/agseam.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcapi.h"
#include "game/seam/agentseam.h"
#include "game/world/gadget/gdcliapi.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"
#include "tests/game/world/gdrecord.h"

#include <string>
#include <vector>

namespace gadgets_peer_test {

using gdrecord::s_av;
using gdrecord::s_calls;
using gdrecord::s_map;
using namespace gctest;


inline std::vector<std::pair<u32, std::u16string>> s_messages; // message, its text

// Keeps the two messages in one list, so their order relative to each other can be checked.
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_GADGET_NOTICE)
        s_messages.push_back({hdr.msgId, ((const UiMsgGadgetNotice *)data)->text});
    if (hdr.msgId == UI_MSG_OPEN_NPC_INTERACT) {
        const wchar *text = ((const UiMsgOpenNpcInteract *)data)->text;
        // A string cannot be built from a null pointer, so a missing text is recorded as a visible
        // marker that no expected text equals.
        s_messages.push_back({hdr.msgId, text ? text : u"<null>"});
    }
    return 0;
}

class GadgetsPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        FrameRegisterMessage(recorder, UI_MSG_GADGET_NOTICE);
        FrameRegisterMessage(recorder, UI_MSG_OPEN_NPC_INTERACT);
        // The recording tables are in place before the gadget client registers, so no call into
        // the map or the views is missed.
        g_gadgetMapSeam.Register(&s_map);
        g_gadgetAvSeam.Register(&s_av);
        GadgetCliRegister();
        s_calls.clear();
        s_messages.clear();
    }
    // Clears the gadget seams before the frame and the peer are shut down, and the three agent
    // seams only after the peer's own teardown.
    void TearDown() override {
        g_gdCliApiRecvSeam.Register(nullptr);
        g_gadgetRecvSeam.Register(nullptr);
        g_gdCliBaseRecvSeam.Register(nullptr);
        g_gadgetMapSeam.Register(nullptr);
        g_gadgetAvSeam.Register(nullptr);
        FrameCoreShutdown();
        GcGamePeerTest::TearDown();
        g_agMsgRecvSeam.Register(nullptr);
        g_gameAgentSeam.Register(nullptr);
        g_agentNetSeam.Register(nullptr);
    }
};

TEST_F(GadgetsPeerTest, TheScriptDrivesPropsViewsAndADialogue) {
    // The agent handlers and the world's dimensions are set before joining, since the script
    // starts making agents once the client is in.
    GcAgentRegister();
    InContext([] { ASSERT_TRUE(AgentSetWorldDims(-20000, -20000, 20000, 20000)); });
    JoinWith("gadgets.tgs");
    // The notice is the last message of the script, so once it arrives all the calls compared
    // below have been recorded.
    ASSERT_TRUE(Pump([&] { return !s_messages.empty() && s_messages.back().first == UI_MSG_GADGET_NOTICE; }));
    // The whole list is compared, order included. Agents 30 and 31 are made with gadgets 40 and
    // 41; the final 1 of textureProc says a procedure was passed. Each open is followed by a
    // marked call, 33 giving 1 and plain 1 giving 0.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create 30 40", "create 31 41", "sequence 12 1025477234 7",
                                                 "restore 12 1", "restore 12 2", "textureProc 12 1 1",
                                                 "pathPlane 12 0 1", "sight 12 1", "pathPlane 12 2 0",
                                                 "sight 12 2", "color 30 4", "open 30 33", "marked 30 1",
                                                 "open 30 1", "marked 30 0", "launch 31"}));
    ASSERT_EQ(s_messages.size(), 2u);
    EXPECT_EQ(s_messages[0], std::make_pair(UI_MSG_OPEN_NPC_INTERACT, std::u16string(u"Pull the lever?")));
    EXPECT_EQ(s_messages[1].second, u"done");
    InContext([] {
        EXPECT_EQ(std::u16string(GadgetCliGetName(30)), u"Lever");
        EXPECT_EQ(std::u16string(GadgetCliGetName(31)), u"Old gate");
        // Names are asked for by agent, but the entry by gadget: 41 is the kind that agent 31 was
        // created with.
        EXPECT_EQ(GadgetCliGetEntry(41)->scale, 120u);
    });
}

} // namespace gadgets_peer_test
