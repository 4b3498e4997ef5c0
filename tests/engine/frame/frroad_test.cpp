// The whole road from operating-system input to frame messages: scripted window input (the window
// stand-in's test control) and scripted pads (the pad stand-in's) go through the game window's procedure,
// the event pump's input translation and the frame system's input handlers into the frame tree.
#include "base/os/exe/exetime.h"
#include "base/os/osinput.h"
#include "base/rtl/prop.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "platform/window/pwtest.h"
#include "platform/xinput/pxtest.h"
#include "tests/engine/frame/frinputtest.h"

#include <cstdlib>

using namespace frinput;

namespace {

void OnStart(const EventInfo *, const void *) {
    FrameCoreStartup(800, 600, 1);
    FrameInputStartup();
    g_frameDrawOrderSeam.Register(&s_order);
}

class InputRoadTest : public testing::Test {
protected:
    void SetUp() override {
        g_msgs.clear();
        g_behaviour.clear();
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        PxTestReset();
        PxTestSetLibraryPresent(true);
        PxTestUseScript(true);
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(0x10000);
        PwClass windowClass{"TnTestInputRoad", OsInputGameWindowProc, PW_CLASS_DBLCLKS, 0};
        PwRegisterClass(&windowClass);
        m_window = PwCreateWindow("TnTestInputRoad", "game", PW_STYLE_VISIBLE, 0, 0, 800, 600, nullptr);
        ASSERT_TRUE(m_window);
        PwTestFocus(m_window);
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        Pass();
        PwTestResize(m_window, 800, 600);
        Pass();
    }
    void TearDown() override {
        EventQuitAll();
        Pass();
        if (PwIsWindow(m_window)) PwDestroyWindow(m_window);
        FrameCoreShutdown();
        FrameInputReset();
        g_frameDrawOrderSeam.Register(nullptr);
        g_frameMouseSeam.Register(nullptr);
        g_frameKeySeam.Register(nullptr);
        g_frameGamepadSeam.Register(nullptr);
        g_frameNonClientSeam.Register(nullptr);
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        PxTestReset();
        PwTestReset();
        g_behaviour.clear();
    }
    static void Pass() {
        ExeTimeTestClockAdvance(16);
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    static u32 Make(float x, float y, float w, float h) {
        u32 id = FrameCreate(0, 0, 0, Proc, nullptr, nullptr);
        FrameSetPosition(id, {x, y}, {w, h});
        FrameUpdatePositions();
        return id;
    }
    // Window client pixels to UI units: y grows downward in the window and upward in the UI.
    static i32 WinY(float uiY) { return 599 - (i32)uiY; }
    static std::vector<Msg> Of(u32 msgId, u32 frameId) {
        std::vector<Msg> out;
        for (const Msg &m : g_msgs)
            if (m.msgId == msgId && m.frameId == frameId) out.push_back(m);
        return out;
    }
    PwWindow m_window = nullptr;
};

TEST_F(InputRoadTest, MouseKeysAndPadReachTheFrames) {
    u32 a = Make(100, 100, 200, 200);
    u32 b = Make(400, 100, 200, 200);
    FrameSetGamepadFlags(a, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    FrameSetGamepadFlags(b, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    FrameSetKeyFocus(a);

    PwTestMouseMove(m_window, 150, WinY(200));
    Pass();
    EXPECT_TRUE(FrameIsMouseOver(a));
    PwTestMouseButton(m_window, 0, true, 150, WinY(200));
    PwTestMouseButton(m_window, 0, false, 150, WinY(200));
    Pass();
    auto downs = Of(FRAME_MSG_MOUSE_DOWN, a);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_NEAR(downs[0].mouse.x, 50, 1);
    EXPECT_NEAR(downs[0].mouse.y, 100, 1);
    EXPECT_EQ(Of(FRAME_MSG_MOUSE_UP, a).size(), 1u);

    // Typing into the focus frame: the key and its character.
    PwTestKey(0x1E, false, true);
    PwTestKey(0x1E, false, false);
    Pass();
    ASSERT_EQ(Of(FRAME_MSG_KEY_DOWN, a).size(), 1u);
    ASSERT_EQ(Of(FRAME_MSG_CHAR, a).size(), 1u);
    EXPECT_EQ(Of(FRAME_MSG_CHAR, a)[0].value, (unsigned_ptr)'a');
    EXPECT_EQ(Of(FRAME_MSG_KEY_UP, a).size(), 1u);

    // The pad: Back begins focus mode, right moves the focus.
    PxPadState pad{1, PX_BACK, 0, 0, 0, 0, 0, 0};
    PxTestSetPad(0, true, pad);
    Pass();
    EXPECT_EQ(FrameGetPointerFrame(), a);
    pad = {2, 0, 0, 0, 0, 0, 0, 0};
    PxTestSetPad(0, true, pad);
    Pass();
    pad = {3, PX_DPAD_RIGHT, 0, 0, 0, 0, 0, 0};
    PxTestSetPad(0, true, pad);
    Pass();
    EXPECT_EQ(FrameGetPointerFrame(), b);
    // A mouse move goes back to mouse mode.
    PwTestMouseMove(m_window, 450, WinY(200));
    Pass();
    EXPECT_EQ(FrameGetPointerFrame(), b);
    EXPECT_TRUE(FrameIsMouseOver(b));
}

} // namespace
