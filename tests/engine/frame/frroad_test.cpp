// The whole road from operating-system input to frame messages: scripted window input (the window
// stand-in's test control) and scripted pads (the pad stand-in's) go through the game window's procedure,
// the event pump's input translation and the frame system's input handlers into the frame tree.
#include "base/os/exe/exetime.h"
#include "base/os/osgamepad.h"
#include "base/os/osinput.h"
#include "base/rtl/prop.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "engine/gr/grdev.h"
#include "platform/window/pwtest.h"
#include "platform/xinput/pxtest.h"
#include "tests/engine/frame/frinputtest.h"
#include "tests/engine/gr/grtestdevice.h"

#include <cstdlib>

namespace frroad_test {

using namespace frinput;

namespace {

HGrDevice s_device;
EventContext *s_context;
bool s_startWithOwnHandle;

// With s_startWithOwnHandle the start hands the frame system a handle of its own and closes it at once, as
// the interface's start does.
void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
    if (!s_startWithOwnHandle) {
        FrameSystemInit(s_device);
        return;
    }
    HGrDevice own = (HGrDevice)HandleDuplicate(s_device);
    FrameSystemInit(own);
    HandleClose(own);
}

// A window of 1280 x 1024 pixels gives a UI of the same size (1 unit per pixel); the software device draws
// the passes into a small hidden back buffer.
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
        // The pad library is bound once per run: an earlier test's pump may have found none.
        OsInputGamepadRelease();
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(0x10000);
        s_device = m_testDevice.Start(160, 128);
        ASSERT_NE(s_device, nullptr);
        // The back end's game window is not this test's window: its messages are this window's own while
        // the test runs (the back end gets its table back before the device goes).
        m_gameWindowProcs = g_osInputGameWindowSeam.Get();
        g_osInputGameWindowSeam.Register(nullptr);
        PwTestSetScreenSize(2560, 1600);
        PwClass windowClass{"TnTestInputRoad", OsInputGameWindowProc, PW_CLASS_DBLCLKS, 0};
        PwRegisterClass(&windowClass);
        m_window = PwCreateWindow("TnTestInputRoad", "game", PW_STYLE_VISIBLE, 600, 150, 1280, 1024, nullptr);
        ASSERT_TRUE(m_window);
        PwTestFocus(m_window);
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        Pass();
        // The size the game window's procedure reports when it is shown.
        OsInputRawRecord size{m_window, PW_MSG_SIZE, 0, 1280 | (1024u << 16), nullptr};
        OsInputQueueRecord(&size);
        ASSERT_TRUE(FrameSystemIsStarted());
        Pass();
        ASSERT_EQ(FrameGetScreenSize().x, 1280.0f);
    }
    void TearDown() override {
        StopFrameSystem(s_context);
        if (PwIsWindow(m_window)) PwDestroyWindow(m_window);
        ResetFrameSystemSeams();
        g_osInputGameWindowSeam.Register(m_gameWindowProcs);
        m_testDevice.Stop();
        s_device = nullptr;
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        OsInputGamepadRelease();
        PxTestReset();
        PwTestReset();
        g_behaviour.clear();
    }
    static void Pass() {
        ExeTimeTestClockAdvance(20);
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    static u32 Make(float x, float y, float w, float h) {
        u32 id = FrameCreate(0, 0, 0, Proc, nullptr, nullptr);
        FrameSetPosition(id, {x, y}, {w, h});
        FrameUpdatePositions();
        return id;
    }
    // Window client pixels to UI units: y grows downward in the window and upward in the UI.
    static i32 WinY(float uiY) { return 1023 - (i32)uiY; }
    static std::vector<Msg> Of(u32 msgId, u32 frameId) {
        std::vector<Msg> out;
        for (const Msg &m : g_msgs)
            if (m.msgId == msgId && m.frameId == frameId) out.push_back(m);
        return out;
    }
    CTestDevice m_testDevice;
    PwWindow m_window = nullptr;
    const OsInputGameWindowProcs *m_gameWindowProcs = nullptr;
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
    Pass();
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

// The first input-method state 3 with a first word of 0 sets metric 2 of the full-screen mode to 1 and its
// metric 5 to 0, once: with metric 2 set it is left alone. The key focus frame hears the state.
TEST_F(InputRoadTest, ImeStateThreeSetsTheFullScreenMetricsOnce) {
    u32 a = Make(100, 100, 200, 200);
    FrameSetKeyFocus(a);
    GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, 5, 7);
    auto post = [](u32 first, u32 state) {
        u32 record[3] = {first, 4, state};
        int handled = 0;
        EventInfo info{0, EVENT_IME_STATE, sizeof(record), &handled, nullptr};
        FrameOnImeState(&info, record);
    };
    post(1, 3);
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, 2), 0u);
    post(0, 3);
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, 2), 1u);
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, 5), 0u);
    GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, 5, 7);
    post(0, 3);
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, 5), 7u);
    EXPECT_EQ(Of(FRAME_MSG_IME_STATE, a).size(), 3u);
}

// The frame system keeps a handle of its own: the caller's closed handle does not end the drawn passes.
class InputRoadOwnHandleTest : public InputRoadTest {
protected:
    void SetUp() override {
        s_startWithOwnHandle = true;
        InputRoadTest::SetUp();
    }
    void TearDown() override {
        InputRoadTest::TearDown();
        s_startWithOwnHandle = false;
    }
};

TEST_F(InputRoadOwnHandleTest, PassesRunAfterTheCallerClosedItsHandle) {
    Make(100, 100, 200, 200);
    Pass();
    Pass();
    HGrDevice held = FrameSystemGetDevice();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, s_device);
    GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, 5, 7);
    EXPECT_EQ(GrDeviceGetModeMetric(held, GR_MODE_FULLSCREEN, 5), 7u);
}

} // namespace

} // namespace frroad_test
