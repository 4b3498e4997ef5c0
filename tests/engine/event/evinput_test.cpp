/*
 * Feeds synthetic window messages and a scripted gamepad into the OS input layer and checks the
 * engine events that come out. Raw and Key queue records, and Poll turns whatever is pending into
 * a list of copied events. Held keys, held buttons and the last pointer position outlive a Poll,
 * so the fixture resets input around each test and a test may poll several times to see state
 * carried over. The handler-side state is checked apart from this path, by applying events to it
 * directly.
 */
#include "base/os/osgamepad.h"
#include "base/os/osinput.h"
#include "engine/event/evint.h"
#include "platform/window/pwtest.h"
#include "platform/xinput/pxtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace evinput_test {

namespace {

// The payload is a copy in 32-bit words, so an event can still be examined after Poll's local
// queue is gone.
struct Ev {
    u32 id;
    std::vector<u32> m_words;
    // Copies the bytes rather than casting the pointer, which would break aliasing rules. Nothing
    // checks i, so it must be below the word count.
    float F(u32 i) const {
        float f;
        memcpy(&f, &m_words[i], 4);
        return f;
    }
};

class EventInputTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        OsInputGamepadRelease();
        PxTestReset();
        PxTestSetLibraryPresent(true);
        PxTestUseScript(true);
        PwClass windowClass{"TnTestEvents", OsInputGameWindowProc, PW_CLASS_DBLCLKS, 0};
        PwRegisterClass(&windowClass);
        m_window = PwCreateWindow("TnTestEvents", "game", PW_STYLE_VISIBLE, 0, 0, 200, 100, nullptr);
        ASSERT_TRUE(m_window);
        // Drains what creating the window queued before the input state is reset, so that a test
        // sees only its own events.
        Poll();
        EventInputReset();
        // Width goes in the low half and height in the high half. Positions are divided by this
        // size, so the 200 x 100 here fixes the fractions the mouse test expects.
        Raw(PW_MSG_SIZE, 0, 200 | (100 << 16));
        Poll();
    }
    void TearDown() override {
        if (PwIsWindow(m_window)) PwDestroyWindow(m_window);
        // Consumes what destroying the window queued, ahead of the reset, so nothing leaks into
        // the next test.
        Poll();
        EventInputReset();
        PwTestReset();
        OsInputGamepadRelease();
        PxTestReset();
    }
    void Raw(u32 message, u32 wParam, u32 lParam) {
        OsInputRawRecord record{m_window, message, wParam, lParam, nullptr};
        OsInputQueueRecord(&record);
    }
    void Key(u32 vk, u32 scan, bool down) {
        // The scan code starts at bit 16. As in a Win32 key message, a release also sets the top
        // two bits: previously down, and now going up.
        Raw(down ? PW_MSG_KEYDOWN : PW_MSG_KEYUP, vk, (scan << 16) | (down ? 0 : 0xC0000000u));
    }
    static u32 Point(u32 x, u32 y) { return x | (y << 16); }
    // Every event the pending input makes, in queue order.
    std::vector<Ev> Poll() {
        EventQueue queue;
        queue.SetDefaultSource(1);
        EventOsPoll(&queue);
        std::vector<Ev> events;
        EventQueueReader reader;
        queue.BeginRead(&reader);
        u32 id, bytes;
        int source;
        while (const void *data = queue.ReadNext(&reader, &id, &bytes, &source)) {
            EXPECT_EQ(source, 1);
            Ev ev{id, std::vector<u32>(bytes / 4)};
            // Bytes beyond the last whole word are dropped. Below four bytes the vector is empty
            // and the copy is skipped.
            if (bytes >= 4) memcpy(ev.m_words.data(), data, bytes / 4 * 4);
            events.push_back(ev);
        }
        queue.EndRead(&reader);
        return events;
    }
    static std::vector<u32> Ids(const std::vector<Ev> &events) {
        std::vector<u32> ids;
        for (auto &e : events) ids.push_back(e.id);
        return ids;
    }
    PwWindow m_window = nullptr;
};

TEST_F(EventInputTest, PrintScreenReleaseMakesItsOwnKeyDown) {
    Key(PW_VK_SNAPSHOT, 0x37, false);
    auto events = Poll();
    ASSERT_EQ(Ids(events), (std::vector<u32>{EVENT_KEY_DOWN, EVENT_KEY_UP}));
    EXPECT_EQ(events[0].m_words[0], KEY_PRINT_SCREEN);
    EXPECT_EQ(events[1].m_words[0], KEY_PRINT_SCREEN);
    // Any other key released without a press makes nothing.
    Key('A', 0x1E, false);
    EXPECT_TRUE(Poll().empty());
}

TEST_F(EventInputTest, ModifiersFollowTheKeysAndDeactivationReleasesEveryHeldKey) {
    Key(PW_VK_SHIFT, 0x2A, true);
    Key('A', 0x1E, true);
    auto events = Poll();
    ASSERT_EQ(Ids(events), (std::vector<u32>{EVENT_KEY_DOWN, EVENT_KEY_DOWN}));
    // The words are key, repeat and modifiers. The modifier key's own press already carries its
    // bit, 4.
    EXPECT_EQ(events[0].m_words, (std::vector<u32>{2, 0, 4}));
    EXPECT_EQ(events[1].m_words[2], 4u);
    Raw(PW_MSG_ACTIVATE, 0, 0);
    events = Poll();
    ASSERT_EQ(Ids(events), (std::vector<u32>{EVENT_KEY_UP, EVENT_KEY_UP}));
    EXPECT_EQ(events[0].m_words, (std::vector<u32>{2, 0, 0})); // lowest key first, repeat and modifiers 0
    EXPECT_EQ(events[1].m_words[1], 0u);
    EXPECT_EQ(events[1].m_words[2], 0u);
    Key('A', 0x1E, false); // already released
    EXPECT_TRUE(Poll().empty());
}

TEST_F(EventInputTest, ButtonsMovesAndWheelNormalisePositions) {
    Raw(PW_MSG_LBUTTONDOWN, 0, Point(50, 24));
    Raw(PW_MSG_LBUTTONDOWN, 0, Point(50, 24)); // already down: nothing
    Raw(PW_MSG_MOUSEMOVE, 0, Point(50, 24));   // same position: nothing
    Raw(PW_MSG_MOUSEMOVE, 0, Point(100, 49));
    Raw(PW_MSG_LBUTTONUP, 0, Point(100, 49));
    Raw(PW_MSG_LBUTTONUP, 0, Point(100, 49)); // not down: nothing
    auto events = Poll();
    ASSERT_EQ(Ids(events), (std::vector<u32>{EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE, EVENT_MOUSE_UP}));
    EXPECT_EQ(events[0].m_words[0], 0u);
    // 50 / 200 = 0.25.
    EXPECT_FLOAT_EQ(events[0].F(2), 0.25f);
    EXPECT_FLOAT_EQ(events[0].F(3), 0.75f); // y grows upward: 1 - (24 + 1) / 100
    // Word 4 tells which buttons are down once the event has happened: 1 after the press, 0 after
    // the release.
    EXPECT_EQ(events[0].m_words[4], 1u);
    EXPECT_EQ(events[1].m_words[0], 5u);
    EXPECT_FLOAT_EQ(events[1].F(2), 0.5f);
    // 1 - (49 + 1) / 100 = 0.5.
    EXPECT_FLOAT_EQ(events[1].F(3), 0.5f);
    EXPECT_EQ(events[2].m_words[4], 0u);
}

TEST_F(EventInputTest, LosingTheCaptureReleasesEveryHeldButton) {
    Raw(PW_MSG_LBUTTONDOWN, 0, Point(10, 10));
    Raw(PW_MSG_RBUTTONDOWN, 0, Point(10, 10));
    Poll();
    Raw(PW_MSG_CAPTURECHANGED, 0, 0);
    auto events = Poll();
    ASSERT_EQ(Ids(events), (std::vector<u32>{EVENT_MOUSE_UP, EVENT_MOUSE_UP}));
    EXPECT_EQ(events[0].m_words[0], 0u);
    EXPECT_EQ(events[1].m_words[0], 2u);
    // The first release already reports no button held, although the second release is still to
    // come.
    EXPECT_EQ(events[0].m_words[4], 0u);
    EXPECT_EQ(events[1].m_words[4], 0u);
}

TEST_F(EventInputTest, HandlerSideStateFollowsAppliedEvents) {
    u32 down[3] = {65, 0, 2};
    EventTrackState(EVENT_KEY_DOWN, down);
    u32 size[2] = {640, 480};
    EventTrackState(EVENT_WINDOW_SIZE, size);
    EXPECT_EQ(EventIsKeyDown(65), 1);
    u32 window[2];
    EventGetWindowSize(window);
    EXPECT_EQ(window[0], 640u);
    EXPECT_EQ(window[1], 480u);
    // The same array serves for the release, where the key in its first word is what counts.
    EventTrackState(EVENT_KEY_UP, down);
    EXPECT_EQ(EventIsKeyDown(65), 0);
    EXPECT_EQ(EventIsButtonDown(0), 0);
}

TEST_F(EventInputTest, AnUnpluggedPadReleasesItsButtonsBeforeItDisconnects) {
    PxPadState raw{};
    raw.buttons = PX_A;
    raw.thumbLX = 32767;
    PxTestSetPad(1, true, raw);
    auto events = Poll();
    ASSERT_EQ(Ids(events),
              (std::vector<u32>{EVENT_GAMEPAD_CONNECT, EVENT_GAMEPAD_STATE, EVENT_GAMEPAD_DOWN}));
    EXPECT_EQ(events[0].m_words[0], 1u);
    EXPECT_EQ(events[2].m_words, (std::vector<u32>{1, 1})); // pad 1, bit of A
    EXPECT_TRUE(Poll().empty());                            // nothing changed
    PxTestSetPad(1, false, PxPadState{});
    events = Poll();
    ASSERT_EQ(Ids(events),
              (std::vector<u32>{EVENT_GAMEPAD_STATE, EVENT_GAMEPAD_UP, EVENT_GAMEPAD_DISCONNECT}));
    // The stick goes back to zero before the button is released and the pad leaves, so a handler
    // is not left with stale input.
    EXPECT_EQ(events[0].F(1), 0.0f);
    EXPECT_EQ(events[1].m_words, (std::vector<u32>{1, 1}));
    EXPECT_EQ(events[2].m_words[0], 1u);
}

} // namespace

} // namespace evinput_test
