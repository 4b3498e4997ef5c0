// An edit in the game window on a virtual display of the test's own (Xvfb): keys that xdotool types and a
// Korean syllable that the desktop's input method (uim-xim with byeoru) composes take the whole road, from
// the window through the input layer's records and events to the frame system, into the edit's text.
#include "base/core/heap.h"
#include "base/os/osinput.h"
#include "engine/event/evint.h"
#include "engine/event/evqueue.h"
#include "platform/ime/pimtest.h"
#include "platform/ime/ptftest.h"
#include "tests/base/os/ime/ximtest.h"
#include "tests/engine/controls/ctledittest.h"

#include <string>

namespace ctledit_x11_test {

namespace {

class CtlEditX11Test : public CtlEditFixture {
protected:
    void SetUp() override {
        std::string why;
        switch (m_session.Start(&why)) {
        case KoreanXimSession::SKIP: GTEST_SKIP() << why;
        case KoreanXimSession::FAIL: FAIL() << why;
        case KoreanXimSession::READY: break;
        }
        PwTestReset();
        ASSERT_TRUE(PwTestResetBackend());
        PimTestReset();
        PtfTestReset();
        m_started = true;
        // The device's window is the game window: it starts the input-method layer on the display.
        CtlEditFixture::SetUp();
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        m_window = (PwWindow)GrDeviceGetWindow(m_device);
        ASSERT_TRUE(m_window);
        ASSERT_TRUE(PwTestIsX11());
        ASSERT_TRUE(PwTestWaitShown(m_window, 10000));
    }
    void TearDown() override {
        if (!m_started) return;
        CtlEditFixture::TearDown();
        Drain();
        PwTestResetBackend();
        PwTestReset();
        PimTestReset();
    }

    // The pump's input step: window messages become events, which the frame system's handlers take.
    void Pass() {
        PwWaitMessage(100);
        EventOsPoll(&m_queue);
        EventQueueReader reader;
        m_queue.BeginRead(&reader);
        u32 id = 0, bytes = 0;
        int source = 0;
        while (const void *data = m_queue.ReadNext(&reader, &id, &bytes, &source)) {
            int handled = 0;
            EventInfo info{0, id, bytes, &handled, nullptr};
            if (id == EVENT_IME_STATE) {
                FrameKeyOnImeState(&info, data);
            } else if (id < EVENTS && g_frameInputSeam.Get()->handlers[id]) {
                g_frameInputSeam.Get()->handlers[id](&info, data);
            }
        }
        m_queue.EndRead(&reader);
    }
    bool PumpUntil(u32 edit, const std::u16string &text) {
        for (int i = 0; i < 200; ++i) {
            Pass();
            if (Text(edit) == text) return true;
        }
        return false;
    }
    void Drain() {
        int quit;
        while (OsInputPumpWindows(&quit)) {
        }
        OsInputMsg msg;
        while (OsInputGetNext(&msg)) {
            if (msg.data) MemFree(msg.data);
        }
    }

    KoreanXimSession m_session;
    bool m_started = false;
    PwWindow m_window = nullptr;
    EventQueue m_queue;
};

TEST_F(CtlEditX11Test, TypedKeysAndAKoreanSyllableReachTheEdit) {
    u32 edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    const char *type[] = {"xdotool", "type", "--delay", "20", "ab", nullptr};
    ASSERT_EQ(RunTool(type), 0);
    EXPECT_TRUE(PumpUntil(edit, u"ab")) << "got \"" << Utf8(Text(edit).c_str()) << "\"";
    // Shift+Space turns the Korean mode on; g and k are the jamo of the syllable on the two-set layout,
    // composed in the field; Space commits it.
    const char *compose[] = {"xdotool", "key", "shift+space", "g", "k", nullptr};
    ASSERT_EQ(RunTool(compose), 0);
    EXPECT_TRUE(PumpUntil(edit, u"ab\uD558")) << "got \"" << Utf8(Text(edit).c_str()) << "\"";
    // Space commits it; Shift+Space leaves the Korean mode and c is typed after the syllable (and the
    // space, where the input method passes it on).
    const char *commit[] = {"xdotool", "key", "space", "shift+space", "c", nullptr};
    ASSERT_EQ(RunTool(commit), 0);
    bool committed = false;
    for (int i = 0; i < 200 && !committed; ++i) {
        Pass();
        const std::u16string text = Text(edit);
        committed = text == u"ab\uD558c" || text == u"ab\uD558 c";
    }
    EXPECT_TRUE(committed) << "got \"" << Utf8(Text(edit).c_str()) << "\"";
}

} // namespace

} // namespace ctledit_x11_test
