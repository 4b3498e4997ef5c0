// The scroll bar's timing on the executive's test clock: the frame system started on an event context
// whose pump the test turns by hand, so the repeat timer and the glide run on the update and tick events
// the pump makes from the clock.
#include "base/os/exe/exetime.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "engine/gr/grdev.h"
#include "engine/frame/frint.h"
#include "tests/engine/frame/frinputtest.h"
#include "tests/engine/gr/grtestdevice.h"

namespace ctlscroll_road_test {

namespace {

HGrDevice s_device;
EventContext *s_context;

void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
    FrameSystemInit(s_device);
}

struct Note {
    u32 code, value;
};
std::vector<Note> g_notes;
bool g_apply;

i32 SkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == CTL_SCROLL_MSG_METRICS) *(CtlScrollMetrics *)data = {16, 16};
    return FrameCallBaseProc(hdr, data, out);
}

class CtlScrollRoadTest : public testing::Test {
protected:
    void SetUp() override {
        g_notes.clear();
        g_apply = false;
        frinput::g_behaviour.clear();
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(0x10000);
        s_device = m_testDevice.Start(160, 128);
        ASSERT_NE(s_device, nullptr);
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        Pass(20);
        ASSERT_TRUE(FrameSystemIsStarted());
        // No window here: the display size a window would report, so that the passes draw (the mouse
        // hits what was drawn).
        u32 size[2] = {1024, 768};
        EventInfo info{0, EVENT_WINDOW_SIZE, sizeof(size), nullptr, nullptr};
        FrameOnDisplaySize(&info, size);
    }
    void TearDown() override {
        frinput::StopFrameSystem(s_context);
        frinput::ResetFrameSystemSeams();
        m_testDevice.Stop();
        s_device = nullptr;
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
    }
    static void Pass(u32 ms) {
        ExeTimeTestClockAdvance(ms);
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    // A bar 16 x 132 at (100, 100) under a parent that records (and, with g_apply, applies) its requests.
    static u32 Bar() {
        u32 parent = FrameCreate(0, 0, 0, frinput::Proc, nullptr, nullptr);
        FrameSetPosition(parent, {0, 0}, {400, 300});
        frinput::g_behaviour[parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
            if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
            const FrameNotifyData &n = *(const FrameNotifyData *)data;
            if (n.notifyId < FRAME_NOTIFY_EX) return 0;
            g_notes.push_back({n.notifyId, n.value1});
            if (g_apply && n.notifyId == CTL_SCROLL_NOTIFY_POSITION) CtlScrollSetPos(n.childId, (i32)n.value1);
            return 0;
        };
        u32 bar = FrameCreate(parent, 0, 0, CtlScrollProc, nullptr, nullptr);
        FrameSubclass(bar, SkinProc, 0);
        FrameSetPosition(bar, {100, 100}, {16, 132});
        CtlScrollSetRange(bar, {0, 99});
        CtlScrollSetPageSize(bar, 10);
        CtlScrollSetPos(bar, 45);
        Pass(20); // positions and paints it
        return bar;
    }
    static void Mouse(u32 id, float x, float y, u32 buttons) {
        const FrameVec2 screen = FrameGetScreenSize();
        FrameMouseEvent evt{0, 0, x / screen.x, y / screen.y, buttons, 0};
        int handled = 0;
        EventInfo info{0, id, sizeof(evt), &handled, nullptr};
        if (id == EVENT_MOUSE_MOVE) FrameMouseOnMove(&info, &evt);
        if (id == EVENT_MOUSE_DOWN) FrameMouseOnDown(&info, &evt);
        if (id == EVENT_MOUSE_UP) FrameMouseOnUp(&info, &evt);
    }
    CTestDevice m_testDevice;
};

TEST_F(CtlScrollRoadTest, RepeatOnThePumpsClock) {
    Bar();
    Mouse(EVENT_MOUSE_MOVE, 108, 225, 0);
    Mouse(EVENT_MOUSE_DOWN, 108, 225, 1); // the back arrow
    ASSERT_EQ(g_notes.size(), 1u);
    for (int i = 0; i < 24; ++i) Pass(20); // 0.48 s
    EXPECT_EQ(g_notes.size(), 1u);
    Pass(20); // 0.5 s
    EXPECT_EQ(g_notes.size(), 2u);
    // Then one every tenth of a second, each within a pass of 20 ms (the timer sums the passes' seconds).
    for (int i = 0; i < 15; ++i) Pass(20); // 0.8 s
    EXPECT_GE(g_notes.size(), 4u);
    EXPECT_LE(g_notes.size(), 5u);
    const size_t held = g_notes.size();
    Mouse(EVENT_MOUSE_UP, 108, 225, 0);
    for (int i = 0; i < 10; ++i) Pass(20);
    EXPECT_EQ(g_notes.size(), held);
    for (const Note &n : g_notes) EXPECT_EQ(n.code, (u32)CTL_SCROLL_NOTIFY_STEP_BACK);
}

TEST_F(CtlScrollRoadTest, GlideOnTheTicks) {
    u32 bar = Bar();
    g_apply = true;
    CtlScrollGlide(bar, 40);
    int passes = 0;
    size_t before;
    do {
        before = g_notes.size();
        Pass(20);
        ++passes;
    } while (g_notes.size() != before || passes < 3);
    // The smoothed ticks add up to a quarter second within a few passes; the parent moved by the amount.
    EXPECT_GE(passes, 10);
    EXPECT_LE(passes, 20);
    EXPECT_NEAR(CtlScrollGetPos(bar), 85, 2);
}

} // namespace

} // namespace ctlscroll_road_test
