/*
 * Checks the input layer from scripted keyboard, mouse and window events to the records the game
 * reads. Events pass through the test window's procedure and the pump into a buffer, and reading
 * that buffer translates them; reading also has effects, such as taking the mouse capture or
 * destroying a closed window. Many tests therefore drain the buffer at exact points, and must
 * release held keys and buttons before they end. The fixture uses no display and a clock that
 * moves only when a test changes it. The last tests cover stick normalisation, which needs no
 * window.
 */
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osinput.h"
#include "platform/window/pwtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <vector>

namespace osinput_test {

namespace {

// In milliseconds. It is not set back between tests and only grows, so tests may rely on
// differences but not on absolute values.
u32 s_fixedTime = 1000;
u32 FixedClock() {
    return s_fixedTime;
}

class OsInputTest : public testing::Test {
protected:
    void SetUp() override {
        // Scripted input only: no display of the developer's may take part.
        unsetenv("DISPLAY");
        // The window backend is reset only after DISPLAY is gone, so it starts without one.
        PwTestResetBackend();
        PwTestReset();
        PwTestSetClock(FixedClock);
        PwClass windowClass{"TnTestGame", OsInputGameWindowProc, PW_CLASS_DBLCLKS, 0};
        PwRegisterClass(&windowClass);
        // Later tests depend on these numbers: the origin is at screen (100, 50) and the centre of
        // the 200 by 100 client area is (100, 50) too.
        m_window = PwCreateWindow("TnTestGame", "game", PW_STYLE_VISIBLE, 100, 50, 200, 100, nullptr);
        ASSERT_TRUE(m_window);
        // Discards the records the new window causes, so that a test sees only its own.
        Drain();
    }
    void TearDown() override {
        // Some tests end with the window already destroyed.
        if (PwIsWindow(m_window)) PwDestroyWindow(m_window);
        Drain();
        PwTestReset();
    }
    // Every record the queued input translates into.
    std::vector<OsInputMsg> Drain() {
        int quit = 0;
        // First everything queued goes into the input layer's buffer, then the loop below
        // translates it. Reading acts on a record as well: a close that is read destroys the
        // window.
        while (OsInputPumpWindows(&quit)) {
        }
        std::vector<OsInputMsg> records;
        OsInputMsg msg;
        while (OsInputGetNext(&msg)) records.push_back(msg);
        return records;
    }
    // Drains everything, so records of other types are lost; a test that needs several types must
    // call Drain once and sort them itself.
    std::vector<OsInputMsg> Only(u32 type) {
        std::vector<OsInputMsg> out;
        for (auto &m : Drain()) {
            if (m.type == type) out.push_back(m);
        }
        return out;
    }
    PwWindow m_window = nullptr;
};

// One physical key and the key number expected for it. The extended flag separates keys that share
// a scan code: 0x1C is the main Enter without it and the numeric-pad Enter with it. Letters have
// the number of their US capital, so 81 is Q.
struct KeyCase {
    const char *layout;
    u32 scan;
    bool extended;
    u32 key;
};

TEST_F(OsInputTest, KeysKeepTheirPhysicalPositionOnEveryLayout) {
    const KeyCase cases[] = {
        {"0000040C", 0x10, false, 81}, // the A of an AZERTY keyboard sits where US has Q
        {"0000040C", 0x1E, false, 65}, // and its Q where US has A
        {"00000407", 0x15, false, 89}, // the German Z is the US Y
        {"00000409", 0x38, false, 0},  // left Alt
        {"00000409", 0x38, true, 114}, // right Alt
        {"00000409", 0x1D, false, 1},  // left Ctrl
        {"00000409", 0x1D, true, 115}, // right Ctrl
        {"00000409", 0x36, false, 2},  // right Shift counts as Shift
        {"00000409", 0x1C, false, 20}, // main Enter
        {"00000409", 0x1C, true, 105}, // numeric-pad Enter
        {"00000409", 0x35, true, 93},  // numeric-pad divide
        {"00000409", 0x52, false, 95}, // numeric-pad 0, with or without Num Lock
        {"00000409", 0x53, false, 92}, // numeric-pad decimal point
        {"00000409", 0x52, true, 25},  // Insert of the navigation block
        {"00000409", 0x45, true, 11},  // Num Lock
        {"00000409", 0x37, true, 16},  // Print Screen by its virtual key
        {"00000409", 0x3E, false, 35}, // F4
        {"00000409", 0x5B, true, 116}, // a key the table does not have
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.layout << " scan " << std::hex << c.scan << " ext " << c.extended);
        // The layout changes what a key prints, but the expected number follows its position: scan
        // 0x10 gives 81 on the French layout although that key prints A.
        ASSERT_TRUE(PwTestSetKeyboardLayout(c.layout));
        PwTestKey(c.scan, c.extended, true);
        PwTestKey(c.scan, c.extended, false);
        auto records = Drain();
        // Keys that print also produce character records, which are left out here.
        std::vector<OsInputMsg> keys;
        for (auto &m : records) {
            if (m.type == OS_INPUT_KEY_DOWN || m.type == OS_INPUT_KEY_UP) keys.push_back(m);
        }
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].type, OS_INPUT_KEY_DOWN);
        EXPECT_EQ(keys[0].value, c.key);
        EXPECT_EQ(keys[0].flag, 0u);
        EXPECT_EQ(keys[1].type, OS_INPUT_KEY_UP);
        EXPECT_EQ(keys[1].value, c.key);
        // The key was down before this event, so the release carries the repeat flag even after a
        // single press.
        EXPECT_EQ(keys[1].flag, OS_INPUT_FLAG_REPEAT);
    }
}

TEST_F(OsInputTest, AltEnterAndAltF4GiveOnlyTheirKeyUp) {
    // 0x1C is Enter and 0x3E is F4; 0x38 is Alt, held around them.
    for (u32 scan : {0x1Cu, 0x3Eu}) {
        PwTestKey(0x38, false, true);
        PwTestKey(scan, false, true);
        PwTestKey(scan, false, false);
        PwTestKey(0x38, false, false);
        auto keys = Drain();
        std::vector<std::pair<u32, u32>> seen;
        for (auto &m : keys) {
            if (m.type == OS_INPUT_KEY_DOWN || m.type == OS_INPUT_KEY_UP) seen.push_back({m.type, m.value});
        }
        u32 key = scan == 0x1C ? 20 : 35;
        // The press of the second key is missing while its release is not, so code that reads
        // these records can meet a release without a press.
        std::vector<std::pair<u32, u32>> expected = {
            {OS_INPUT_KEY_DOWN, 0}, {OS_INPUT_KEY_UP, key}, {OS_INPUT_KEY_UP, 0}};
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(OsInputTest, HeldKeyRepeatsWithTheRepeatFlagAndTypesCharacters) {
    PwTestKey(0x2A, false, true); // Shift
    PwTestKey(0x1E, false, true); // A
    // A second press with no release between is how a held key repeats. It gives another 'A' with
    // the repeat flag set.
    PwTestKey(0x1E, false, true);
    PwTestKey(0x1E, false, false);
    PwTestKey(0x2A, false, false);
    PwTestKey(0x0E, false, true); // Backspace types a control character: no character record
    PwTestKey(0x0E, false, false);
    auto chars = Only(OS_INPUT_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].value, (u32)'A');
    EXPECT_EQ(chars[0].flag, 0u);
    EXPECT_EQ(chars[1].value, (u32)'A');
    EXPECT_EQ(chars[1].flag, OS_INPUT_FLAG_REPEAT);
}

TEST_F(OsInputTest, DoubleClickIsOneButtonDownWithFlagAndCaptureFollowsHeldButtons) {
    PwTestMouseButton(m_window, 0, true, 10, 20);
    // Drained on its own because the capture is taken only when the press is read, not when it is
    // queued.
    auto first = Drain();
    EXPECT_EQ(PwGetCapture(), m_window); // taken when the press is read
    PwTestMouseButton(m_window, 0, false, 10, 20);
    // 100 ms later and one pixel away still counts as a double click.
    s_fixedTime += 100;
    PwTestMouseButton(m_window, 0, true, 11, 20);
    PwTestMouseButton(m_window, 0, false, 11, 20);
    auto records = Drain();
    // Puts the first press back in front, so that the indexes below follow the order down, up,
    // down, up.
    records.insert(records.begin(), first.begin(), first.end());
    std::vector<OsInputMsg> buttons;
    for (auto &m : records) {
        if (m.type == OS_INPUT_BUTTON_DOWN || m.type == OS_INPUT_BUTTON_UP) buttons.push_back(m);
    }
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].type, OS_INPUT_BUTTON_DOWN);
    EXPECT_EQ(buttons[0].flag, 0u);
    EXPECT_EQ(buttons[0].x, 10);
    EXPECT_EQ(buttons[0].y, 20);
    EXPECT_EQ(buttons[2].type, OS_INPUT_BUTTON_DOWN);
    // The second press is a single record with the flag, not a press followed by a separate double
    // click.
    EXPECT_EQ(buttons[2].flag, OS_INPUT_FLAG_DOUBLE_CLICK);
    EXPECT_EQ(buttons[3].type, OS_INPUT_BUTTON_UP);
    // The last held button is up again, so the capture is given back.
    EXPECT_EQ(PwGetCapture(), nullptr);
    // A late second press is a plain press again.
    s_fixedTime += 1000;
    PwTestMouseButton(m_window, 2, true, 11, 20);
    PwTestMouseButton(m_window, 2, false, 11, 20);
    // 600 ms after the first press is too late for a double click, while 100 ms above was not.
    s_fixedTime += 600;
    PwTestMouseButton(m_window, 2, true, 11, 20);
    auto downs = Only(OS_INPUT_BUTTON_DOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[1].value, 2u);
    EXPECT_EQ(downs[1].flag, 0u);
    PwTestMouseButton(m_window, 2, false, 11, 20);
    Drain();
}

TEST_F(OsInputTest, LosingTheCaptureWhileAButtonIsHeldIsReported) {
    PwTestMouseButton(m_window, 0, true, 5, 5);
    Drain();
    PwClass other{"TnTestOther", PwDefWindowProc, 0, 0};
    PwRegisterClass(&other);
    PwWindow thief = PwCreateWindow("TnTestOther", "other", 0, 0, 0, 10, 10, nullptr);
    // Another window takes the capture while button 0 is still down, which the game must hear
    // about because the release may go elsewhere.
    PwSetCapture(thief);
    EXPECT_EQ(Only(OS_INPUT_CAPTURE_LOST).size(), 1u);
    PwDestroyWindow(thief);
    // The button is still held as far as the input layer knows; without the release it would stay
    // so for the next test.
    PwTestMouseButton(m_window, 0, false, 5, 5);
    Drain();
}

TEST_F(OsInputTest, UnreadInputIsDroppedAfterTwoPresentedFrames) {
    int quit;
    PwTestKey(0x10, false, true); // Q arrives before the first frame
    while (OsInputPumpWindows(&quit)) {
    }
    // Each call stands for one presented frame. Q is older than the first and W older than the
    // second, so the third call drops Q and still keeps W.
    OsInputCompact(m_window);
    PwTestKey(0x11, false, true); // W arrives before the second
    while (OsInputPumpWindows(&quit)) {
    }
    OsInputCompact(m_window);
    OsInputCompact(m_window); // the third frame drops what had arrived before the first
    OsInputMsg msg;
    std::vector<u32> keys;
    while (OsInputGetNext(&msg)) {
        if (msg.type == OS_INPUT_KEY_DOWN) keys.push_back(msg.value);
    }
    // 87 is W; Q would be 81.
    EXPECT_EQ(keys, std::vector<u32>{87});
    // What was read goes at the next frame; the buffer is empty again.
    OsInputCompact(m_window);
    EXPECT_FALSE(OsInputGetNext(&msg));
    PwTestKey(0x10, false, false);
    PwTestKey(0x11, false, false);
    Drain();
}

TEST_F(OsInputTest, CloseIsActedOnWhenReadOrWhenDropped) {
    PwTestClose(m_window);
    int quit;
    while (OsInputPumpWindows(&quit)) {
    }
    // After two frames the close is still waiting unread, so the window must live; it goes with
    // the third.
    OsInputCompact(m_window);
    OsInputCompact(m_window);
    EXPECT_TRUE(PwIsWindow(m_window));
    OsInputCompact(m_window); // dropped unread: the window goes
    EXPECT_FALSE(PwIsWindow(m_window));
    Drain();

    // Stored in the fixture's member, so that TearDown would destroy it if reading the close did
    // not.
    m_window = PwCreateWindow("TnTestGame", "game", PW_STYLE_VISIBLE, 0, 0, 50, 50, nullptr);
    Drain();
    PwTestClose(m_window);
    Drain(); // reading the close destroys the window
    EXPECT_FALSE(PwIsWindow(m_window));
}

TEST_F(OsInputTest, TheGameWindowTakesTheCloseAndLeavesOtherMessagesToTheDefaultHandling) {
    // The close request is taken: the window lives until the input layer reads the close.
    EXPECT_EQ(PwSendMessage(m_window, PW_MSG_CLOSE, 0, 0), 0);
    EXPECT_TRUE(PwIsWindow(m_window));
    Drain();
    EXPECT_FALSE(PwIsWindow(m_window));

    // Nobody takes the system command, so the default handling turns it into a close request.
    m_window = PwCreateWindow("TnTestGame", "game", PW_STYLE_VISIBLE, 0, 0, 50, 50, nullptr);
    Drain();
    // The close request made by the default handling goes the same way as a direct one, so the
    // window again lives until the record is read.
    PwSendMessage(m_window, PW_MSG_SYSCOMMAND, PW_SC_CLOSE, 0);
    Drain();
    EXPECT_FALSE(PwIsWindow(m_window));
}

TEST_F(OsInputTest, AMessageTheInputMethodConsumesSkipsTheDefaultHandling) {
    // Starts from the default procedures and replaces one, so the others keep working.
    OsInputImeProcs ime = g_osInputImeSeam.Defaults();
    // A result other than 0 means the message is consumed.
    ime.filterMessage = [](OsInputRawRecord *record) { return (int)(record->message == PW_MSG_SYSCOMMAND); };
    g_osInputImeSeam.Register(&ime);
    PwSendMessage(m_window, PW_MSG_SYSCOMMAND, PW_SC_CLOSE, 0);
    Drain();
    // In the test before, the same command closed the window through the default handling; here
    // that step is skipped.
    EXPECT_TRUE(PwIsWindow(m_window));
    // Without this the filter would go on swallowing system commands in later tests.
    g_osInputImeSeam.Register(nullptr);
}

TEST_F(OsInputTest, TheDevicesOwnHandlingComesFirstAndItsHiddenWindowGivesNoInput) {
    // Static because the procedures are plain function pointers; set again below so that a
    // repeated run starts the same way.
    static bool s_hidden;
    s_hidden = false;
    static const OsInputGameWindowProcs device{
        [](PwWindow, u32 message, uintptr_t, intptr_t, intptr_t *result) {
            // Messages the device does not take go on to the usual handling.
            if (message != PW_MSG_APP && message != PW_MSG_SYSCOMMAND) return false;
            *result = 42;
            return true;
        },
        [](PwWindow) { return s_hidden; }};
    g_osInputGameWindowSeam.Register(&device);
    // A message the device took still reaches the input layer; the device's result is the answer.
    EXPECT_EQ(PwSendMessage(m_window, PW_MSG_APP, 0, 0), 42);
    // Taking a message decides its answer, not whether the input layer sees it.
    EXPECT_EQ(Only(OS_INPUT_APP_MESSAGE_0).size(), 1u);
    PwSendMessage(m_window, PW_MSG_SYSCOMMAND, PW_SC_CLOSE, 0);
    Drain();
    EXPECT_TRUE(PwIsWindow(m_window)); // taken: no default handling
    s_hidden = true;
    // While the window counts as hidden, the device still answers with its result, but no record
    // is made.
    EXPECT_EQ(PwSendMessage(m_window, PW_MSG_APP, 0, 0), 42);
    EXPECT_TRUE(Only(OS_INPUT_APP_MESSAGE_0).empty());
    g_osInputGameWindowSeam.Register(nullptr);
}

TEST_F(OsInputTest, RelativeMotionWhileTheCursorIsHidden) {
    // The button stays down while the cursor is hidden and is released only at the end.
    PwTestMouseButton(m_window, 0, true, 30, 30);
    Drain();
    PwPoint before;
    PwGetCursorPos(&before);
    ASSERT_TRUE(OsInputHideCursor());
    EXPECT_EQ(PwTestGetCursorCounter(), -1);
    // The basis is the client centre taken as a screen point.
    PwPoint basis;
    PwGetCursorPos(&basis);
    // The centre is 200 / 2 and 100 / 2. The window's origin is not added, so on the screen this
    // is the top left corner of the client area.
    EXPECT_EQ(basis.x, 100);
    EXPECT_EQ(basis.y, 50);
    Drain();
    // Client (10, -5) is screen (110, 45), since the origin is at (100, 50). Less the basis (100,
    // 50), the move must read as (10, -5).
    PwTestMouseMove(m_window, 100 - 100 + 10, 50 - 50 - 5); // screen (110, 45)
    auto moves = Only(OS_INPUT_MOUSE_MOVE);
    ASSERT_GE(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 10);
    EXPECT_EQ(moves[0].y, -5);
    PwPoint now;
    PwGetCursorPos(&now);
    // After the move is read the cursor is back on the basis, so the next move is measured from
    // the same point and can't run into the screen edge.
    EXPECT_EQ(now.x, 100);
    EXPECT_EQ(now.y, 50);
    OsInputShowCursor();
    EXPECT_EQ(PwTestGetCursorCounter(), 0);
    PwGetCursorPos(&now);
    // Showing the cursor returns it to where it was before it was hidden.
    EXPECT_EQ(now.x, before.x);
    EXPECT_EQ(now.y, before.y);
    PwTestMouseButton(m_window, 0, false, 30, 30);
    Drain();
}

TEST_F(OsInputTest, WheelSizeActivationAndFocusRecords) {
    PwTestWheel(m_window, -120, 5, 6);
    auto wheel = Only(OS_INPUT_WHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    // The value field is unsigned, so a wheel turned backward has to be cast to get its sign back.
    EXPECT_EQ((i32)wheel[0].value, -120);
    EXPECT_EQ(wheel[0].x, 5);
    EXPECT_EQ(wheel[0].y, 6);

    PwTestResize(m_window, 300, 40);
    auto size = Only(OS_INPUT_SIZE);
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0].x, 300);
    EXPECT_EQ(size[0].y, 40);

    // Giving the focus to no window takes it from the whole program, so three things are reported:
    // lost focus, and the window and the program going inactive. Their order is not checked.
    PwTestFocus(nullptr);
    auto records = Drain();
    std::vector<u32> types;
    for (auto &m : records) types.push_back(m.type);
    EXPECT_NE(std::find(types.begin(), types.end(), OS_INPUT_FOCUS_LOST), types.end());
    bool appOff = false, windowOff = false;
    for (auto &m : records) {
        appOff |= m.type == OS_INPUT_APP_ACTIVATE && m.value == 0;
        windowOff |= m.type == OS_INPUT_WINDOW_ACTIVATE && m.value == 0;
    }
    EXPECT_TRUE(appOff);
    EXPECT_TRUE(windowOff);
}

TEST_F(OsInputTest, KeyToCharNamesThePrintedCharacterOfTheUsersLayout) {
    ASSERT_TRUE(PwTestSetKeyboardLayout("00000409"));
    // The argument is a key's position, named as on the US layout. The position 81 prints Q there
    // and A on the French layout; 14 prints a semicolon there and M on the French one.
    EXPECT_EQ(OsInputKeyToChar(81), (u32)'Q');
    EXPECT_EQ(OsInputKeyToChar(14), (u32)';');
    ASSERT_TRUE(PwTestSetKeyboardLayout("0000040C"));
    EXPECT_EQ(OsInputKeyToChar(81), (u32)'A');
    EXPECT_EQ(OsInputKeyToChar(14), (u32)'M');
    ASSERT_TRUE(PwTestSetKeyboardLayout("00000407"));
    // The circumflex is a dead key on the German layout: it waits for the next letter. The extra
    // bit marks this, so a caller must mask it off before showing the character.
    EXPECT_EQ(OsInputKeyToChar(17), (u32)'^' | PW_CHAR_DEAD);
    EXPECT_EQ(OsInputKeyToChar(44), 0u); // no key
}

TEST_F(OsInputTest, ShiftAndCapsLockQueries) {
    EXPECT_FALSE(OsInputIsShiftDown(2));
    EXPECT_FALSE(OsInputIsKeyHeld(2));
    // Both queries see the press though nothing has been drained yet.
    PwTestKey(0x2A, false, true);
    EXPECT_TRUE(OsInputIsShiftDown(2));
    EXPECT_TRUE(OsInputIsKeyHeld(2));
    PwTestKey(0x2A, false, false);
    PwTestKey(0x3A, false, true);
    PwTestKey(0x3A, false, false);
    // Caps Lock is a toggle: it stays on after the key is released. The second press turns it off
    // again, so later tests don't type capitals.
    EXPECT_TRUE(OsInputIsCapsLockOn(5));
    PwTestKey(0x3A, false, true);
    PwTestKey(0x3A, false, false);
    EXPECT_FALSE(OsInputIsCapsLockOn(5));
    Drain();
}

TEST_F(OsInputTest, PageDownIsSynthesisedAsAKeyPress) {
    OsInputSendPageDown();
    auto downs = Only(OS_INPUT_KEY_DOWN);
    ASSERT_EQ(downs.size(), 1u);
    // The scan code alone is sent, so the key reads as the numeric pad's 3.
    EXPECT_EQ(downs[0].value, 98u);
}

TEST_F(OsInputTest, TheThreadReportKeysAreDLAltShiftAndCtrlTogether) {
    const u32 scans[] = {0x20, 0x26, 0x38, 0x2A, 0x1D}; // D, L, Alt, Shift, Ctrl
    for (u32 scan : scans) {
        // Checked before each press, so none of the incomplete sets met on the way, from no key to
        // four, is enough.
        EXPECT_FALSE(ErrThreadReportKeysHeld());
        PwTestKey(scan, false, true);
    }
    EXPECT_TRUE(ErrThreadReportKeysHeld());
    // Releasing L alone ends the combination at once.
    PwTestKey(0x26, false, false);
    EXPECT_FALSE(ErrThreadReportKeysHeld());
    for (u32 scan : scans) PwTestKey(scan, false, false);
    Drain();
}

TEST(OsInputDeathTest, KeyHeldAcceptsOnlyItsFiveKeys) {
    // Key 5 has no case in the switch, so the call asserts instead of answering "not held".
    TestExpectAssertion([&] { OsInputIsKeyHeld(5); }, "No valid case for switch variable 'key'");
}

// Raw axis values from -32768 to 32767, with the result expected in the range -1 to 1.
struct StickCase {
    i16 x, y;
    float expectX, expectY;
};

TEST(OsInputStick, DeadZoneFullDeflectionAndDiagonal) {
    // The dead zone is a circle, not a limit for each axis: 5000 / 32767 is 0.153, and both axes
    // together have the length 0.216, below 0.24. At the full diagonal the length would be 1.41
    // and is held to 1, which leaves 0.7071 on each axis.
    const StickCase cases[] = {
        {0, 0, 0.0f, 0.0f},
        {5000, -5000, 0.0f, 0.0f},        // inside the 0.24 circle
        {32767, 0, 1.0f, 0.0f},           // full right
        {-32768, 0, -1.0f, 0.0f},         // full left
        {0, 32767, 0.0f, 1.0f},           // full up
        {32767, 32767, 0.7071f, 0.7071f}, // full diagonal: scaled by its direction
        {-32768, -32768, -0.7071f, -0.7071f},
    };
    for (const StickCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        OsInputStick s = OsInputStickNormalize(c.x, c.y);
        EXPECT_NEAR(s.x, c.expectX, 0.005);
        EXPECT_NEAR(s.y, c.expectY, 0.005);
        // Inside the dead zone the result must be exactly zero. The tolerance above would let a
        // small drift pass, and that would slowly move whatever the stick controls.
        if (c.expectX == 0.0f && c.expectY == 0.0f) {
            EXPECT_EQ(s.x, 0.0f);
            EXPECT_EQ(s.y, 0.0f);
        }
    }
    // Halfway out along an axis: (0.5 - 0.24) / 0.76.
    EXPECT_NEAR(OsInputStickNormalize(16384, 0).x, (0.5 - 0.24) / 0.76, 0.002);
}

} // namespace

} // namespace osinput_test
