/*
 * Checks how raw pad states and joystick events become the program's gamepad state, and how
 * clipboard text is copied out within a given size. Pads come from a script of states or from a
 * folder of device files, and the clipboard from a test double that counts writes, hands out raw
 * bytes or refuses to open. Both keep process-wide state, so each fixture resets its own before
 * and after every test.
 */
#include "base/os/osgamepad.h"
#include "base/rtl/str.h"
#include "platform/clipboard/pctest.h"
#include "platform/xinput/pxtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <linux/input.h>
#include <linux/joystick.h>

// Compiled alone, outside the unity units (no namespace of its own): <linux/joystick.h> defines KEY_* macros
// that would rename the key table's constants in the files after it.
namespace {

class OsGamepadTest : public testing::Test {
protected:
    void SetUp() override {
        // The result of looking for the library is kept between calls. Without the release, a test
        // would go on with what an earlier one found.
        OsInputGamepadRelease();
        PxTestReset();
        PxTestSetLibraryPresent(true);
        PxTestUseScript(true);
    }
    void TearDown() override {
        OsInputGamepadRelease();
        PxTestReset();
    }
};

TEST_F(OsGamepadTest, SticksTriggersAndButtons) {
    PxPadState raw{};
    raw.thumbLX = 32767;
    raw.thumbLY = 32767;
    raw.thumbRX = -32768;
    raw.leftTrigger = 1;
    raw.buttons = PX_A | PX_DPAD_UP | PX_BACK | PX_RIGHT_THUMB;
    PxTestSetPad(2, true, raw);
    GamepadState state;
    ASSERT_TRUE(OsInputGetGamepad(2, &state));
    // Both axes are at full, which would be a length of 1.41. The stick is held to the unit
    // circle, so each axis gives 1 / sqrt(2) = 0.7071.
    EXPECT_NEAR(state.leftStickX, 0.7071, 0.005);
    EXPECT_NEAR(state.leftStickY, 0.7071, 0.005);
    EXPECT_NEAR(state.rightStickX, -1.0, 0.005);
    EXPECT_NEAR(state.rightStickY, 0.0, 0.0001);
    EXPECT_FLOAT_EQ(state.leftTrigger, 1.0f / 255.0f);
    EXPECT_EQ(state.rightTrigger, 0.0f);
    // The trigger at 1 of 255 also counts as a pressed button, beside the four buttons set in the
    // raw state.
    EXPECT_EQ(state.buttons, GAMEPAD_BUTTON_A | GAMEPAD_BUTTON_DPAD_UP | GAMEPAD_BUTTON_BACK |
                                 GAMEPAD_BUTTON_RIGHT_STICK | GAMEPAD_BUTTON_LEFT_TRIGGER);
    // No button uses the lowest bit.
    EXPECT_EQ(state.buttons & 1u, 0u);
    // Only pad 2 was connected, and a missing pad is reported by the return value.
    EXPECT_FALSE(OsInputGetGamepad(0, &state));
}

TEST_F(OsGamepadTest, TheLibraryIsProbedOncePerRun) {
    PxTestSetLibraryPresent(false);
    GamepadState state;
    EXPECT_FALSE(OsInputGetGamepad(0, &state));
    EXPECT_EQ(PxTestLoadAttempts(), 4u); // every name once
    PxTestSetLibraryPresent(true);
    // The library is there by now, but the earlier failure is remembered, so the number of
    // attempts stays at 4.
    EXPECT_FALSE(OsInputGetGamepad(1, &state));
    EXPECT_EQ(PxTestLoadAttempts(), 4u);
    OsInputGamepadRelease();
    PxTestSetPad(1, true, PxPadState{});
    EXPECT_TRUE(OsInputGetGamepad(1, &state));
    // The release allows a new search but does not reset the count: 4 + 1 = 5.
    EXPECT_EQ(PxTestLoadAttempts(), 5u); // the first name loads
}

TEST_F(OsGamepadTest, JoystickDevicesAreRead) {
    TestTempDir dir;
    PxTestUseScript(false);
    PxTestSetDeviceFolder(dir.Path().c_str());
    // Without the driver's maps the device is taken as the usual pad: axis 0 left x, axis 1 left y
    // (growing downward), axis 2 the left trigger, button 0 A.
    js_event events[] = {
        {0, 32767, JS_EVENT_AXIS | JS_EVENT_INIT, 0},
        {0, -32767, JS_EVENT_AXIS, 1},
        {0, 32767, JS_EVENT_AXIS, 2},
        {0, 1, JS_EVENT_BUTTON, 0},
        {0, 1, JS_EVENT_BUTTON, 7},
    };
    // A plain file of event records takes the device's place. The number in its name is the pad
    // index, so pad 1 is found and pad 0 is not. The first record carries the init flag, which the
    // driver sets on the starting state, and must count like any other.
    FILE *f = fopen(dir.File("js1").c_str(), "wb");
    fwrite(events, sizeof(events), 1, f);
    fclose(f);
    GamepadState state;
    EXPECT_FALSE(OsInputGetGamepad(0, &state));
    ASSERT_TRUE(OsInputGetGamepad(1, &state));
    EXPECT_NEAR(state.leftStickX, 0.7071, 0.005);
    // The raw value is -32767, as joysticks count downward; the sign is turned so that up is
    // positive.
    EXPECT_NEAR(state.leftStickY, 0.7071, 0.005);
    EXPECT_FLOAT_EQ(state.leftTrigger, 1.0f);
    // Button 7 is Start on the usual pad, and the fully pulled trigger adds its own button.
    EXPECT_EQ(state.buttons, GAMEPAD_BUTTON_A | GAMEPAD_BUTTON_START | GAMEPAD_BUTTON_LEFT_TRIGGER);
}

TEST(OsGamepadDeathTest, OnlyFourPads) {
    GamepadState state;
    // Valid indexes are 0 to 3, so 4 is the first one refused.
    TestExpectAssertion([&] { OsInputGetGamepad(4, &state); }, "index < OS_INPUT_MAX_GAMEPADS");
}

class OsClipboardTest : public testing::Test {
protected:
    void SetUp() override { PcTestReset(); }
    void TearDown() override { PcTestReset(); }
};

TEST_F(OsClipboardTest, TextRoundTripsAndIsCutToMaxMinusOne) {
    OsClipboardSetText(u"Hello");
    EXPECT_EQ(PcTestSetCount(), 1u);
    TArray<wchar> text;
    EXPECT_EQ(StrCmp(OsClipboardGetText(100, &text), u"Hello"), 0);
    // Five letters and the terminator.
    EXPECT_EQ(text.Count(), 6u);
    // The size counts the terminator: 1 leaves an empty text, 3 leaves two letters.
    const u32 maxes[] = {1, 3};
    const wchar *expect[] = {u"", u"He"};
    for (u32 i = 0; i < 2; ++i) {
        TArray<wchar> cut;
        EXPECT_EQ(StrCmp(OsClipboardGetText(maxes[i], &cut), expect[i]), 0);
    }
}

TEST_F(OsClipboardTest, ForeignTextWithoutTerminatorIsBoundedByItsBlock) {
    const wchar bare[3] = {'a', 'b', 'c'};
    // These 6 bytes hold no terminator, so only the size of the block can end the copy after three
    // letters.
    PcTestSetRaw(bare, sizeof(bare));
    TArray<wchar> text;
    EXPECT_EQ(StrCmp(OsClipboardGetText(50, &text), u"abc"), 0);
    // An odd byte at the end is not half a character.
    const u8 odd[3] = {'x', 0, 'y'};
    // The first two bytes form the unit 'x' (low byte first); the third has no partner and is
    // dropped.
    PcTestSetRaw(odd, sizeof(odd));
    TArray<wchar> second;
    EXPECT_EQ(StrCmp(OsClipboardGetText(50, &second), u"x"), 0);
}

TEST_F(OsClipboardTest, FailuresGiveEmptyTextOrLeaveTheClipboard) {
    TArray<wchar> text;
    EXPECT_EQ(OsClipboardGetText(10, &text)[0], 0); // nothing there
    OsClipboardSetText(u"kept");
    PcTestFailOpen(true);
    // The clipboard can't be opened, so this write must not clear or replace the text already
    // there.
    OsClipboardSetText(u"lost");
    TArray<wchar> unread;
    EXPECT_EQ(OsClipboardGetText(10, &unread)[0], 0);
    PcTestFailOpen(false);
    TArray<wchar> read;
    EXPECT_EQ(StrCmp(OsClipboardGetText(10, &read), u"kept"), 0);
}

} // namespace
