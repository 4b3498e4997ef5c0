// The game buttons: faces, check boxes and insets by state (pictures of a framed button idle, hovered and
// checked), the plain and expand skins, the toggle button, and the hide-interface countdown.
#include "engine/controls/ctlbtn.h"
#include "engine/event/evint.h"
#include "engine/frame/frint.h"
#include "game/ui/controls/uictlbtn.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uictlbtn_test {

namespace {

// OverProc has no data of its own per frame, so the flags and the class below it travel through
// these two globals. Button sets them right before it creates the frame.
u32 s_flags;
FrameProc s_base;

// A class above the button under test: names it with class flags and records the coded captions it gets.
std::vector<std::u16string> s_captions;
// Naming s_base as the base class puts this procedure on top of the button. Captions are recorded
// and still passed down, so the button behaves as it would alone. The null check matters because a
// string cannot be built from a null pointer.
i32 OverProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        auto &base = *(FrameBaseClassData *)data;
        *base.baseProc = s_base;
        *base.baseFlags = s_flags;
        return 0;
    }
    if (hdr.msgId == CTL_BTN_MSG_SET_CODED_TEXT && data) s_captions.emplace_back((const char16_t *)data);
    return FrameCallBaseProc(hdr, data, out);
}

class UiCtlBtnTest : public UiTest {
protected:
    u32 Button(FrameProc proc, u32 flags, u32 styles, FrameRect rect, const wchar *caption = nullptr) {
        s_base = proc;
        s_flags = flags;
        return Make(0, OverProc, rect, styles, (void *)caption);
    }
    static FrameInsets Insets(u32 id) { return FrameGetInsets(id); }
};

// The shift keeps the room for the content the same size. Framed, {10, 11, 10, 9} becomes {11, 10,
// 9, 10}: x0 and x1 still add up to 20, and so do y0 and y1. With the tip face only the vertical
// pair moves, from 5 and 6 to 4 and 7. Checked and pushed together must give the same numbers as
// either alone.
TEST_F(UiCtlBtnTest, InsetsShiftOnceWhenCheckedAndPushed) {
    struct Case {
        u32 flags, styles;
        bool check, push;
        FrameInsets insets;
    } cases[] = {
        {0, 0x20000, false, false, {10, 11, 10, 9}},
        {0, 0x20000 | CTL_BTN_STYLE_CHECK, true, false, {11, 10, 9, 10}},
        {0, 0x20000 | CTL_BTN_STYLE_CHECK, true, true, {11, 10, 9, 10}},
        {0, 0x20000, false, true, {11, 10, 9, 10}},
        {UI_BTN_TIP_FACE, 0x20000, false, false, {6, 5, 8, 6}},
        {UI_BTN_TIP_FACE, 0x20000 | CTL_BTN_STYLE_CHECK, true, true, {6, 4, 8, 7}},
        {0, CTL_BTN_STYLE_CHECK, true, true, {0, 0, 0, 0}}, // unframed
    };
    for (const Case &c : cases) {
        const u32 id = Button(UiCtlBtnProc, c.flags, c.styles, {10, 10, 110, 42});
        if (c.check) CtlBtnSetChecked(id, 1);
        // The point is the middle of the 100 x 32 button; the pointer has to be over it before the
        // press.
        if (c.push) {
            Move(60, 26);
            Down(60, 26);
        }
        const FrameInsets in = Insets(id);
        EXPECT_EQ(in.x0, c.insets.x0) << c.flags << " " << c.styles << " " << c.check << c.push;
        EXPECT_EQ(in.y0, c.insets.y0) << c.flags << " " << c.styles << " " << c.check << c.push;
        EXPECT_EQ(in.x1, c.insets.x1) << c.flags << " " << c.styles << " " << c.check << c.push;
        EXPECT_EQ(in.y1, c.insets.y1) << c.flags << " " << c.styles << " " << c.check << c.push;
        // Released far outside the button and before the frame goes, so the next case starts with
        // no mouse button held.
        if (c.push) Up(300, 200);
        FrameDestroy(id);
    }
}

// Each case fixes the art for one mix of flags, styles and state. Style bits 0x4000 and 0x400000
// both turn the idle 134705 into 134702, and 0x4000 on a checked button gives 195338 instead of
// 134704. The tip face has its own idle, checked and disabled art.
TEST_F(UiCtlBtnTest, FaceArtByState) {
    struct Case {
        u32 flags, styles;
        bool disable, check;
        u32 art;
    } cases[] = {
        {0, 0x20000, false, false, 134705},
        {0, 0x20000 | 0x4000, false, false, 134702},
        {0, 0x20000 | 0x400000, false, false, 134702},
        {0, 0x20000 | CTL_BTN_STYLE_CHECK, false, true, 134704},
        {0, 0x20000 | CTL_BTN_STYLE_CHECK | 0x4000, false, true, 195338},
        {0, 0x20000, true, false, 134703},
        {UI_BTN_TIP_FACE, 0x20000, false, false, 134709},
        {UI_BTN_TIP_FACE, 0x20000 | CTL_BTN_STYLE_CHECK, false, true, 134708},
        {UI_BTN_TIP_FACE, 0x20000, true, false, 134707},
    };
    for (const Case &c : cases) {
        const u32 id = Button(UiCtlBtnProc, c.flags, c.styles, {100, 100, 200, 160});
        if (c.check) CtlBtnSetChecked(id, 1);
        if (c.disable) FrameEnable(id, 0);
        Render();
        const std::vector<u32> px = ReadPixels();
        // Two samples tell the art and its layout apart: the middle of the button must show part
        // (1, 1) and a point 3 pixels inside the low x, low y corner part (0, 2). Part rows
        // therefore count from the high y edge.
        EXPECT_TRUE(Near(PixelAt(px, 150, 130), GridColor(c.art, 1, 1))) << c.art;
        EXPECT_TRUE(Near(PixelAt(px, 103, 103), GridColor(c.art, 0, 2))) << c.art;
        FrameDestroy(id);
    }
}

// A framed push button idle, hovered (the hover art blended over the face) and checked.
TEST_F(UiCtlBtnTest, PictureOfAFramedButtonIdleHoveredAndChecked) {
    const u32 id = Button(UiCtlBtnProc, 0, 0x20000 | CTL_BTN_STYLE_CHECK, {100, 100, 220, 140});
    Render();
    const std::vector<u32> idle = ReadPixels();
    Keep(idle, "button-idle");
    EXPECT_TRUE(Near(PixelAt(idle, 160, 120), GridColor(134705, 1, 1)));
    EXPECT_TRUE(Near(PixelAt(idle, 216, 136), GridColor(134705, 2, 0)));
    // One pixel left of the button the picture must still be the black background, so the face
    // does not spill over its rectangle.
    EXPECT_EQ(PixelAt(idle, 99, 120), 0xFF000000u);

    Move(160, 120);
    Render();
    const std::vector<u32> hovered = ReadPixels();
    Keep(hovered, "button-hovered");
    // The hover art covers the whole face: the face's middle is no longer the plain face colour, and the
    // corner parts change alike.
    EXPECT_FALSE(Near(PixelAt(hovered, 160, 120), GridColor(134705, 1, 1)));
    EXPECT_FALSE(Near(PixelAt(hovered, 103, 103), GridColor(134705, 0, 2)));

    // Press and release on the same spot make a click, which checks the button. The pointer then
    // leaves, because the hover art would otherwise be blended over the checked face and the
    // colour comparison would fail.
    Down(160, 120);
    Up(160, 120);
    Move(300, 250);
    Render();
    const std::vector<u32> checked = ReadPixels();
    Keep(checked, "button-checked");
    EXPECT_EQ(CtlBtnIsChecked(id), 1u);
    EXPECT_TRUE(Near(PixelAt(checked, 160, 120), GridColor(134704, 1, 1)));
}

TEST_F(UiCtlBtnTest, CheckBoxImageByStateAndNoFaceUnframed) {
    // An unframed check button: no face, a 18 x 18 box at the left, centred vertically.
    const u32 id = Button(UiCtlBtnProc, 0, CTL_BTN_STYLE_CHECK, {100, 100, 200, 120});
    // Gives the expected colour of one box image. The images lie side by side 21 pixels apart and
    // are sampled 10 pixels in, so image 2 is read at x = 52. The states below use 0 for plain, 2
    // for checked, 4 for checked and disabled, 5 for disabled and 1 for pressed.
    auto box = [&](u32 image) { return ArtColor(134699, 21 * image + 10, 10); };
    Render();
    std::vector<u32> px = ReadPixels();
    // The box covers x from 100 to 118 and is centred on y = 110, so this point lies in its
    // middle.
    EXPECT_TRUE(Near(PixelAt(px, 109, 110), box(0)));
    EXPECT_EQ(PixelAt(px, 180, 110), 0xFF000000u); // no face
    CtlBtnSetChecked(id, 1);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 109, 110), box(2)));
    FrameEnable(id, 0);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 109, 110), box(4)));
    CtlBtnSetChecked(id, 0);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 109, 110), box(5)));
    // Enabled again and still unchecked, the button is held down while the picture is taken; the
    // release comes only after the check.
    FrameEnable(id, 1);
    Move(150, 110);
    Down(150, 110);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 109, 110), box(1)));
    Up(150, 110);
}

TEST_F(UiCtlBtnTest, MeasureWidensToTheMinimumWidths) {
    for (auto [flags, width] :
         {std::pair<u32, float>{UI_BTN_MIN_WIDTH_100, 100}, {UI_BTN_MIN_WIDTH_120, 120}}) {
        const u32 id = Button(UiCtlBtnProc, flags, 0, {10, 10, 20, 20}, nullptr);
        const FrameVec2 size = FrameMeasure(id, {400, 300});
        // Without a caption the width comes from the flag alone. The upper bound leaves less than
        // one unit for rounding, so a button that is simply wide does not pass.
        EXPECT_GE(size.x, width);
        EXPECT_LT(size.x, width + 1);
        FrameDestroy(id);
    }
    // The "+" button: framed, tip face, 16 wider than the framed button with the same caption.
    const u32 plus = Make(0, UiCtlPlusBtnProc, {10, 10, 60, 30});
    // No styles are passed for this button, so the framed bit has to come from its own class.
    EXPECT_TRUE(FrameTestStyles(plus, 0x20000));
    const u32 same = Button(UiCtlBtnProc, UI_BTN_TIP_FACE, 0x20000, {10, 40, 60, 60});
    CtlBtnSetText(same, u"+");
    EXPECT_EQ(FrameMeasure(plus, {400, 300}).x, FrameMeasure(same, {400, 300}).x + 16);
}

// ---- Toggle button

std::vector<std::pair<u32, u32>> s_kinds; // {kind, value} content requests with their layer in the high bits
// Sits above the toggle button and answers its content requests of nonzero kind itself, so the
// base class never handles them and the test sees just what was asked for. Layer and kind share
// one number: layer 1 with kind 5 is stored as 256 + 5 = 261.
i32 ToggleLookProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = UiCtlToggleBtnProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) {
        const auto &add = *(const FrameAddContentData *)data;
        if (add.kind != 0) {
            s_kinds.push_back({add.layer << 8 | add.kind, add.value});
            return 1;
        }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Off, the button asks for kind 2 on layer 0 and kind 5 on layer 1; on, for kinds 1 and 4. The
// layer 1 request carries the art value, 77 at first, read through the pointer given at creation.
// Hovering adds kind 3 on layer 2, but only while the button is off.
TEST_F(UiCtlBtnTest, ToggleFlipsOnPressAndAsksItsClassesForItsLook) {
    const u32 parent = Parent();
    RecordNotes(parent);
    u32 art = 77;
    const u32 id = Make(parent, ToggleLookProc, {100, 100, 124, 124}, 0, &art);
    s_kinds.clear();
    Render();
    using P = std::pair<u32, u32>;
    EXPECT_EQ(s_kinds, (std::vector<P>{{0 << 8 | 2, 0}, {1 << 8 | 5, 77}}));
    Move(110, 110);
    s_kinds.clear();
    Render();
    EXPECT_EQ(s_kinds, (std::vector<P>{{0 << 8 | 2, 0}, {1 << 8 | 5, 77}, {2 << 8 | 3, 0}})); // hovered
    Down(110, 110);
    Up(110, 110);
    EXPECT_EQ(Notes(id), (std::vector<P>{{7, 0}}));
    s_kinds.clear();
    Render();
    EXPECT_EQ(s_kinds, (std::vector<P>{{0 << 8 | 1, 0}, {1 << 8 | 4, 77}})); // on: no highlight
    Down(110, 110);
    // The second note is already there before the release, which shows that the flip happens on
    // the press. Turning on reports 7 and turning off reports 6; the list keeps growing over the
    // test.
    EXPECT_EQ(Notes(id), (std::vector<P>{{7, 0}, {6, 0}}));
    Up(110, 110);
    // Class messages: art parameter and on bit.
    FrameSendMessage(id, UI_TOGGLE_MSG_ART, (void *)5, nullptr);
    // The last press left the button off, so this message turns it on again. The render below must
    // then show the on kinds with the new art value 5 in place of 77.
    FrameSendMessage(id, UI_TOGGLE_MSG_ON, (void *)1, nullptr);
    Move(300, 250);
    s_kinds.clear();
    Render();
    EXPECT_EQ(s_kinds, (std::vector<P>{{0 << 8 | 1, 0}, {1 << 8 | 4, 5}}));
    // The width is 24 but never more than the room offered: 100 leaves it at 24, 20 cuts it to 20.
    EXPECT_EQ(FrameMeasure(id, {100, 30}).x, 24);
    EXPECT_EQ(FrameMeasure(id, {20, 30}).x, 20);
}

// ---- Hide-interface button

class UiCtlHideUiTest : public UiCtlBtnTest {
protected:
    void SetUp() override {
        UiCtlBtnTest::SetUp();
        // The handlers go to the event context in this thread's property slot.
        m_events = (EventContext *)PropGet(PROP_SLOT_EVENT);
        // The captions live in a global that other tests fill too, and the tests below rely on an
        // empty list to tell that none has been set yet.
        s_captions.clear();
    }
    // Sends one input event with an all-zero payload. Events of variable size go out with size 0;
    // for the others the 32 bytes of words must be enough for the event's fixed size.
    void Input(u32 id) {
        u32 words[8] = {};
        EventDispatch(m_events, 0, id, s_sizeof[id] == EVENT_SIZE_VARIABLE ? 0 : s_sizeof[id], words,
                      nullptr);
    }
    // Moves only the countdown. The delay before it runs on frame timers, which
    // FrameTimerAdvanceAll drives, so a test can step the two apart.
    static void Tick(float seconds) {
        FrameTickData tick{seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    // The latest caption the button was given, decoded to plain text, or an empty string if none
    // has been recorded.
    std::u16string Caption() { return s_captions.empty() ? u"" : DecodeNow(s_captions.back().c_str()); }

    EventContext *m_events = nullptr;
};

// Follows one full run: a delay of 1 second in two halves, then ten seconds of countdown. After
// two half ticks 9 seconds are left, after eight whole ones 1, and the last tick of 1.5 goes past
// zero and hides the interface.
TEST_F(UiCtlHideUiTest, CountsDownAfterTheDelayAndHidesTheInterface) {
    const u32 id = Button(UiCtlHideUiProc, 0, 0x20000, {10, 10, 200, 40});
    Click(100, 25); // checked
    FrameTimerAdvanceAll(0.5f);
    EXPECT_TRUE(s_captions.empty()); // the caption set at creation stays until the delay is over
    FrameTimerAdvanceAll(0.5f);
    EXPECT_EQ(Caption(), u"Hide interface 00:10");
    Tick(0.5f);
    EXPECT_EQ(Caption(), u"Hide interface 00:10"); // floor(-9.5) = -10: the whole seconds did not change
    Tick(0.5f);
    EXPECT_EQ(Caption(), u"Hide interface 00:09");
    for (int i = 0; i < 8; ++i) Tick(1);
    EXPECT_EQ(Caption(), u"Hide interface 00:01");
    EXPECT_TRUE(FrameIsUiShown());
    Tick(1.5f);
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_EQ(Caption(), u"Hide interface");
    // Input shows it again and restarts the delay.
    Input(EVENT_MOUSE_MOVE);
    EXPECT_TRUE(FrameIsUiShown());
    FrameTimerAdvanceAll(1);
    EXPECT_EQ(Caption(), u"Hide interface 00:10");
    // Destroyed in the middle of a new countdown, the button must leave the interface visible.
    FrameDestroy(id);
    EXPECT_TRUE(FrameIsUiShown());
}

TEST_F(UiCtlHideUiTest, InputDuringTheCountdownRestoresTheCaptionAndRestartsTheDelay) {
    const u32 id = Button(UiCtlHideUiProc, 0, 0x20000, {10, 10, 200, 40});
    Click(100, 25);
    FrameTimerAdvanceAll(1);
    // Three of the ten seconds pass, so the caption reads 00:07 when the key event arrives.
    Tick(3);
    EXPECT_EQ(Caption(), u"Hide interface 00:07");
    Input(EVENT_KEY_DOWN);
    EXPECT_EQ(Caption(), u"Hide interface");
    // Twice the length of a whole countdown: had the old one survived the input, the interface
    // would be hidden now.
    Tick(20); // no countdown runs now
    EXPECT_TRUE(FrameIsUiShown());
    // The delay counts afresh from the input, so 0.9 seconds change nothing and the remaining 0.1
    // completes the second that starts a new countdown at 10.
    FrameTimerAdvanceAll(0.9f);
    EXPECT_EQ(Caption(), u"Hide interface");
    FrameTimerAdvanceAll(0.1f);
    EXPECT_EQ(Caption(), u"Hide interface 00:10");
    // Unchecked: nothing hides, input is no longer watched.
    Click(100, 25);
    // The second click unchecks the button in the middle of a countdown. Time enough for both the
    // delay and the countdown then passes without effect, and the caption is the plain one again.
    EXPECT_EQ(CtlBtnIsChecked(id), 0u);
    FrameTimerAdvanceAll(2);
    Tick(20);
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_EQ(Caption(), u"Hide interface");
}

// Only one such button lives at a time: creating the second destroys the first, whose id is no
// longer valid afterwards.
TEST_F(UiCtlHideUiTest, ASecondButtonDestroysTheFirst) {
    const u32 first = Button(UiCtlHideUiProc, 0, 0, {10, 10, 200, 40});
    const u32 second = Button(UiCtlHideUiProc, 0, 0, {10, 50, 200, 80});
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
    // Checked by message, it counts down as by a click.
    FrameSendMessage(second, UI_HIDEUI_MSG_SET, (void *)1, nullptr);
    EXPECT_EQ(CtlBtnIsChecked(second), 1u);
    FrameTimerAdvanceAll(1);
    EXPECT_EQ(Caption(), u"Hide interface 00:10");
}

} // namespace

} // namespace uictlbtn_test
