/*
 * Drives the back end's window handling by sending messages to a simulated window and checking the
 * mode, the back buffer and the metrics that result. Most tests use a fixture with a fake core: a
 * message marks metrics on that core or switches the mode, and Apply with a mask of pending bits
 * carries marked values to the device. The mode and metrics a test starts from are therefore set
 * before Create or Apply. The last test replaces the fake with the real core, where ending a frame
 * does the applying.
 */
#include "engine/gr/dx9/dxwindow.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/dx9/dxdevtest.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace dxwindow_test {

namespace {

using DxWindowTest = DxDeviceFixture;

// Packs two coordinates the way a size message carries them, x in the low 16 bits and y in the
// high 16. Going through u16 first keeps a negative x from spilling into the half that holds y.
intptr_t Pack(i32 x, i32 y) {
    return (intptr_t)(u32)(((u32)(u16)x) | ((u32)(u16)y << 16));
}

// Looks for one (mode, metric, value) entry anywhere in the fake core's log. The log only grows,
// so a test clears it before the step whose marks it wants to see.
bool Marked(const FakeCore &core, u32 mode, u32 metric, u32 value) {
    const std::vector<u32> wanted = {mode, metric, value};
    return std::find(core.marked.begin(), core.marked.end(), wanted) != core.marked.end();
}

// One mode switch: the state before it, the way it is triggered, and the mode and refresh rate
// expected after it.
struct AltEnterCase {
    const char *name;
    u32 startMode;
    u32 fullScreenRefresh; // 0: unset
    u32 fullScreenWidth;   // 0: unset (the desktop's)
    u32 endMode;
    u32 refreshAfter; // the full-screen refresh metric afterwards
    bool throughKeys; // Alt+Enter typed (the character's default handling) rather than the command
};

class DxWindowAltEnterTest : public DxDeviceFixture, public testing::WithParamInterface<AltEnterCase> {};

TEST_P(DxWindowAltEnterTest, SwitchesModesWithTheRefreshRetryAndTheFallBack) {
    const AltEnterCase &c = GetParam();
    // The starting mode has to be in the core before Create and Apply, since these build the
    // window and device from it.
    m_core.mode = c.startMode;
    if (c.fullScreenRefresh) m_core.Set(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, c.fullScreenRefresh);
    if (c.fullScreenWidth) {
        m_core.Set(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, c.fullScreenWidth);
        // Height follows at 4:3, so a width of 1000 asks for 1000 x 750, a size that the fall-back
        // case needs to be unavailable.
        m_core.Set(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, c.fullScreenWidth * 3 / 4);
    }
    // The windowed size differs from the 1024-wide desktop, so the back buffer's width shows which
    // mode the device was really built for.
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 480);
    ASSERT_EQ(Create(), DDI_OK);
    ASSERT_EQ(Apply(GR_PENDING_ALL), DDI_OK);
    ASSERT_EQ(Context()->devMode, c.startMode);
    if (c.throughKeys) {
        PwSendMessage(Window(), PW_MSG_SYSCHAR, PW_VK_RETURN, (intptr_t)PW_KEY_ALT);
    } else {
        EXPECT_EQ(PwSendMessage(Window(), PW_MSG_SYSCOMMAND, PW_SC_KEYMENU, PW_VK_RETURN), 0);
    }
    EXPECT_EQ(Context()->devMode, c.endMode);
    // Device and core have to agree after the switch, also when it fell back, or the next apply
    // would try the failed mode again.
    EXPECT_EQ(m_core.mode, c.endMode);
    EXPECT_FALSE(Context()->devLost);
    EXPECT_EQ(PwIsWindowFullScreen(Window()), c.endMode == GR_MODE_FULLSCREEN);
    EXPECT_EQ(BackBuffer().Width, c.endMode == GR_MODE_WINDOWED ? 640u : 1024u);
    EXPECT_EQ(m_core.metrics[GR_MODE_FULLSCREEN][GR_METRIC_REFRESH_RATE], c.refreshAfter);
}

// A refresh rate of 85 alone makes the first attempt fail, and the retry succeeds with the metric
// reset to 0. With a width of 1000 the retry fails too, so the device returns to windowed mode and
// the requested 85 is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, DxWindowAltEnterTest,
    testing::Values(
        AltEnterCase{"WindowedToFullScreen", GR_MODE_WINDOWED, 0, 0, GR_MODE_FULLSCREEN, 0, false},
        AltEnterCase{"TypedKeys", GR_MODE_WINDOWED, 0, 0, GR_MODE_FULLSCREEN, 0, true},
        AltEnterCase{"FullScreenToWindowed", GR_MODE_FULLSCREEN, 0, 0, GR_MODE_WINDOWED, 0, false},
        AltEnterCase{"RetryAtTheDefaultRefresh", GR_MODE_WINDOWED, 85, 0, GR_MODE_FULLSCREEN, 0, false},
        AltEnterCase{"FallBackToWindowed", GR_MODE_WINDOWED, 85, 1000, GR_MODE_WINDOWED, 85, false}),
    [](const testing::TestParamInfo<AltEnterCase> &info) { return info.param.name; });

// The window is created at the work area's size while the device is hidden, and the input layer ignores a
// hidden window's messages: whether the windowed size differs from that or not, the input layer learns the
// size the window is shown at.
TEST_F(DxWindowTest, TheInputLayerLearnsTheSizeTheWindowIsShownAt) {
    // The first case asks for exactly the work area's size, where showing the window changes
    // nothing and no size message would come of its own accord. The second asks for a size that
    // does differ.
    PwRect work;
    ASSERT_TRUE(PwGetWorkArea(&work));
    const struct {
        u32 width, height;
    } cases[] = {{(u32)(work.right - work.left), (u32)(work.bottom - work.top)}, {640, 480}};
    for (const auto &c : cases) {
        CreateWindowed(c.width, c.height);
        u32 sizes = 0;
        OsInputMsg msg;
        // Empties the input queue. Several size events are allowed, but each has to carry the
        // final size, so a leftover from the hidden window would fail here.
        while (OsInputGetNext(&msg)) {
            if (msg.type != OS_INPUT_SIZE) continue;
            ++sizes;
            EXPECT_EQ((u32)msg.x, c.width);
            EXPECT_EQ((u32)msg.y, c.height);
        }
        EXPECT_GE(sizes, 1u) << c.width << " x " << c.height;
        // The device is destroyed so that the next case goes through window creation again.
        ASSERT_EQ(Destroy(), DDI_OK);
    }
}

// A maximize command is answered with a mode switch, so the back buffer takes the desktop's width
// and not that of an enlarged window.
TEST_F(DxWindowTest, MaximizingSwitchesToFullScreen) {
    CreateWindowed(640, 480);
    EXPECT_EQ(PwSendMessage(Window(), PW_MSG_SYSCOMMAND, PW_SC_MAXIMIZE, 0), 0);
    EXPECT_EQ(Context()->devMode, (u32)GR_MODE_FULLSCREEN);
    EXPECT_EQ(BackBuffer().Width, 1024u);
    // Other keys of the system menu do nothing.
    EXPECT_EQ(PwSendMessage(Window(), PW_MSG_SYSCOMMAND, PW_SC_KEYMENU, 'x'), 0);
    EXPECT_EQ(Context()->devMode, (u32)GR_MODE_FULLSCREEN);
}

TEST_F(DxWindowTest, AResizedWindowGetsABackBufferOfItsSizeAtTheNextApply) {
    CreateWindowed(640, 480);
    // Creating the window can leave marks of its own; clearing them ties the checks below to the
    // messages sent here.
    m_core.marked.clear();
    // A maximized size message is no size of the windowed mode.
    PwSendMessage(Window(), PW_MSG_SIZE, PW_SIZE_MAXIMIZED, Pack(900, 700));
    EXPECT_TRUE(m_core.marked.empty());
    PwTestResize(Window(), 500, 400);
    EXPECT_TRUE(Marked(m_core, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 500));
    EXPECT_TRUE(Marked(m_core, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 400));
    // The resize has only marked the metrics so far. This apply is the step that brings the back
    // buffer to 500 x 400.
    ASSERT_EQ(Apply(0x2000), DDI_OK);
    EXPECT_EQ(BackBuffer().Width, 500u);
    EXPECT_EQ(BackBuffer().Height, 400u);
}

// Two monitors stand side by side, 1024 wide each. The move to x = 100 stays on the first and
// marks only the position. The move to 1300 lands on the second, and the width is marked although
// it is still 640.
TEST_F(DxWindowTest, AMoveAcrossMonitorsMarksTheSizeAgain) {
    const PwRect monitors[2] = {{0, 0, 1024, 768}, {1024, 0, 2048, 768}};
    PwTestSetMonitors(monitors, monitors, 2);
    CreateWindowed(640, 480);
    EXPECT_EQ(Context()->monitor, PwMonitorFromWindow(Window(), PW_MONITOR_DEFAULT_NULL));
    m_core.marked.clear();
    PwMoveWindow(Window(), 100, 50, 640, 480);
    EXPECT_TRUE(Marked(m_core, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 100));
    EXPECT_FALSE(Marked(m_core, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640));
    PwMoveWindow(Window(), 1300, 50, 640, 480);
    EXPECT_TRUE(Marked(m_core, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 1300));
    EXPECT_TRUE(Marked(m_core, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640));
}

// A requested window position, the pending bits it is applied with, and the position the window
// should end up at.
struct PlaceCase {
    const char *name;
    i32 x, y;
    u32 mask;
    i32 placedX, placedY;
};

class DxWindowPlaceTest : public DxDeviceFixture, public testing::WithParamInterface<PlaceCase> {};

TEST_P(DxWindowPlaceTest, AFramedWindowStaysOnItsWorkArea) {
    const PlaceCase &c = GetParam();
    // The work area leaves out 30 rows at the top and 28 at the bottom, so its corner (0, 30) can
    // be told from the monitor's corner.
    const PwRect monitor = {0, 0, 1024, 768}, work = {0, 30, 1024, 740};
    PwTestSetMonitors(&monitor, &work, 1);
    CreateWindowed(640, 480);
    // Metrics are unsigned, so a negative position is stored as its two's complement and cast back
    // to i32 where it is read.
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, (u32)c.x);
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, (u32)c.y);
    ASSERT_EQ(Apply(c.mask), DDI_OK);
    EXPECT_EQ(Context()->clientRect.left, c.placedX);
    EXPECT_EQ(Context()->clientRect.top, c.placedY);
    PwRect outer;
    PwGetWindowRect(Window(), &outer);
    EXPECT_EQ(outer.left, c.placedX);
    EXPECT_EQ(outer.top, c.placedY);
    // The corrected y has to be written back to the core, so that the metric tells where the
    // window really is.
    EXPECT_EQ((i32)m_core.metrics[GR_MODE_WINDOWED][GR_METRIC_WINDOW_Y], c.placedY);
}

// x may run from minus the window's width to the right edge of the work area: -900 becomes -640
// and 1100 becomes 1024. y is raised to at least 30. With mask 0x80400 the requested position is
// ignored and the window goes to the work area's corner.
INSTANTIATE_TEST_SUITE_P(Cases, DxWindowPlaceTest,
                         testing::Values(PlaceCase{"AboveTheWorkArea", 100, 10, 0x400, 100, 30},
                                         PlaceCase{"Inside", 100, 200, 0x400, 100, 200},
                                         PlaceCase{"PastTheRightEdge", 1100, 200, 0x400, 1024, 200},
                                         PlaceCase{"LeftOfTheScreen", -900, 200, 0x400, -640, 200},
                                         PlaceCase{"StyleChanged", 100, 200, 0x80400, 0, 30}),
                         [](const testing::TestParamInfo<PlaceCase> &info) { return info.param.name; });

TEST_F(DxWindowTest, WithoutTheMonitorFunctionsAPseudoMonitorStandsIn) {
    CreateWindowed(640, 480);
    PwTestSetMonitorFunctions(false);
    EXPECT_EQ(DxWindowMonitorFromWindow(Window(), PW_MONITOR_DEFAULT_NULL), DX_PSEUDO_MONITOR);
    // At x = -700 a window 640 wide ends at -60, entirely off the screen. Asking for no default
    // then gives 0, while asking for the nearest still gives the pseudo monitor.
    PwMoveWindow(Window(), -700, 10, 640, 480);
    EXPECT_EQ(DxWindowMonitorFromWindow(Window(), PW_MONITOR_DEFAULT_NULL), 0u);
    EXPECT_EQ(DxWindowMonitorFromWindow(Window(), PW_MONITOR_DEFAULT_NEAREST), DX_PSEUDO_MONITOR);
    PwMonitorInfo info;
    ASSERT_TRUE(DxWindowMonitorInfo(DX_PSEUDO_MONITOR, &info));
    EXPECT_EQ(info.monitor.right, 1024);
    EXPECT_EQ(info.monitor.bottom, 768);
    EXPECT_EQ(info.flags, PW_MONITOR_PRIMARY);
    EXPECT_STREQ(info.device, "DISPLAY");
    // Placing without a monitor keeps x and clamps y.
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, (u32)-700);
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 10);
    ASSERT_EQ(Apply(0x400), DDI_OK);
    EXPECT_EQ(Context()->monitor, DX_PSEUDO_MONITOR); // nearest
}

TEST_F(DxWindowTest, FullScreenActivationClipsTheCursorToTheWindow) {
    m_core.mode = GR_MODE_FULLSCREEN;
    ASSERT_EQ(Create(), DDI_OK);
    ASSERT_EQ(Apply(GR_PENDING_ALL), DDI_OK);
    PwSendMessage(Window(), PW_MSG_ACTIVATEAPP, 1, 0);
    PwRect clip;
    PwGetClipCursor(&clip);
    EXPECT_EQ(clip.right, 1024);
    // The window and the screen were both 1024 wide, so the first check could not tell a clipped
    // cursor from a free one. Enlarging the screen separates the two: 1024 means clipped, and 2048
    // after deactivation means released.
    PwTestSetScreenSize(2048, 1536);
    PwGetClipCursor(&clip);
    EXPECT_EQ(clip.right, 1024); // still clipped
    PwSendMessage(Window(), PW_MSG_ACTIVATEAPP, 0, 0);
    PwGetClipCursor(&clip);
    EXPECT_EQ(clip.right, 2048);
}

// Exactly one reset is expected, and it happens while the message is handled: no frame or apply
// follows, and nothing may be left in the deferred mask.
TEST_F(DxWindowTest, ADisplayChangeRebuildsAWindowedDevice) {
    CreateWindowed(640, 480);
    const u32 resets = Pd3dTestGetStats(Device()).resets;
    PwTestDisplayChange(1280, 1024, 32);
    EXPECT_EQ(Pd3dTestGetStats(Device()).resets, resets + 1);
    EXPECT_EQ(Context()->deferredMask, 0u);
}

TEST_F(DxWindowTest, CloseIsCarriedOutByTheInputLayerAfterTheFrame) {
    CreateWindowed(640, 480);
    EXPECT_EQ(PwSendMessage(Window(), PW_MSG_ERASEBKGND, 0, 0), 1);
    PwTestClose(Window());
    ASSERT_NE(Window(), nullptr); // taken: no default destruction
    // Closing only records a request, because the window must not disappear while a frame still
    // uses it. Within these three frames the request is carried out, and the device ends in the
    // hidden mode.
    ASSERT_EQ(EndFrame(), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(Context()->devMode, (u32)GR_MODE_HIDDEN);
}

// The core's own device: its pending metrics reach the back end at the next frame.
TEST(DxWindowWithTheCore, AResizedWindowHasABackBufferOfItsSizeAfterTheNextFrame) {
    // The simulated device and window system keep state between tests, so both are reset first.
    // The handlers have to be registered before the core creates a DX9 device.
    Pd3dTestReset();
    PwTestReset();
    DxRegisterHandlers();
    GrTransformInit();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_NE(device, nullptr);
    // The size is set before the mode, so the window already opens at 320 x 200.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 320);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 200);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    const u32 color = 0xFF2040FF;
    auto frame = [&] {
        GrDeviceClear(device, DDI_CLEAR_COLOR, color);
        GrDeviceEndFrame(device);
    };
    auto backBuffer = [&] {
        D3DSURFACE_DESC desc = {};
        IDirect3DSurface9 *back = nullptr;
        // Without a context or device the zeroed description is returned, and the test fails on
        // its numbers instead of on a null pointer. GetBackBuffer adds a reference, which has to
        // be released or it would hinder a later reset.
        DxDeviceContext *context = DxDdiGetContext(GrDeviceGetDefaultId());
        if (context && context->device &&
            SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            back->GetDesc(&desc);
            back->Release();
        }
        return desc;
    };
    frame();
    EXPECT_EQ(backBuffer().Width, 320u);
    PwWindow window = (PwWindow)GrDeviceGetWindow(device);
    ASSERT_NE(window, nullptr);
    // Nothing is applied by hand here: the resize message marks the core's metrics, and the frame
    // that follows resizes the back buffer.
    PwTestResize(window, 400, 300);
    frame();
    EXPECT_EQ(backBuffer().Width, 400u);
    EXPECT_EQ(backBuffer().Height, 300u);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_WIDTH), 400u);
    // What the window shows is the cleared frame.
    PwColor shown = 0;
    ASSERT_TRUE(PwTestReadPixel(window, 10, 10, &shown));
    // The clear colour is ARGB, so 0xFF2040FF shows as red 0x20, green 0x40 and blue 0xFF.
    EXPECT_EQ(shown, PwRgb(0x20, 0x40, 0xFF));
    // Closing the only device has to unbind the back end, which is checked before Direct3D itself
    // is let go.
    HandleClose(device);
    EXPECT_FALSE(DxDdiIsBound());
    DxTestUnbindDirect3D();
}

} // namespace

} // namespace dxwindow_test
