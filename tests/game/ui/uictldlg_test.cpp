// The dialog, tip and hint frames: insets, non-client hit zones, Escape and its preference, the moved
// broadcast, the background colour, and pictures of a titled resizable closable dialog.
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uictldlg_test {

namespace {

u32 s_flags;      // class flags a Panel gives its base
FrameProc s_base; // the base a Panel names

i32 PanelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        auto &base = *(FrameBaseClassData *)data;
        *base.baseProc = s_base;
        *base.baseFlags = s_flags;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

std::vector<u32> s_moved;
i32 MovedRecorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_DIALOG_MOVED) s_moved.push_back(*(const u32 *)data);
    return FrameCallBaseProc(hdr, data, out);
}

class UiCtlDlgTest : public UiTest {
protected:
    u32 Panel(FrameProc base, u32 flags, FrameRect rect, u32 parent = 0) {
        s_base = base;
        s_flags = flags;
        return Make(parent, PanelProc, rect);
    }
    static i32 HitTest(u32 frameId, float x, float y) {
        const FrameRect f = FrameGetFrameRect(frameId);
        i32 result = 1;
        FrameMsgHitTest hit{{x, y}, f.x1 - f.x0, f.y1 - f.y0, &result};
        FrameMsgSend(FrameFromId(frameId), FRAME_MSG_NC_HIT_TEST, &hit, nullptr);
        return result;
    }
};

TEST_F(UiCtlDlgTest, DialogInsetsByFlags) {
    struct Case {
        u32 flags;
        FrameInsets insets;
    } cases[] = {
        {0, {14, 16, 14, 10}},
        {UI_DLG_THIN, {9, 10, 9, 3}},
        {UI_DLG_CLOSE, {14, 16, 14, 16}},
        {UI_DLG_TITLE, {14, 16, 14, 30}},
        {UI_DLG_TITLE | UI_DLG_CLOSE | UI_DLG_THIN, {9, 10, 9, 23}},
        {UI_DLG_RESIZE_X, {14, 16, 14, 30}}, // resizable means a title bar
        {UI_DLG_RESIZE_Y | UI_DLG_CLOSE, {14, 16, 14, 30}},
    };
    for (const Case &c : cases) {
        const u32 id = Panel(UiCtlDlgProc, c.flags, {10, 10, 210, 160});
        const FrameInsets in = FrameGetInsets(id);
        EXPECT_EQ(in.x0, c.insets.x0) << c.flags;
        EXPECT_EQ(in.y0, c.insets.y0) << c.flags;
        EXPECT_EQ(in.x1, c.insets.x1) << c.flags;
        EXPECT_EQ(in.y1, c.insets.y1) << c.flags;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlDlgTest, DialogHitZones) {
    // A 100 x 30 frame: the grip (x 72..100, y 0..24), the close square and the title band (y 10..30)
    // overlap.
    struct Case {
        u32 flags;
        float x, y;
        i32 result;
    } cases[] = {
        {UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y | UI_DLG_CLOSE, 80, 15, FRAME_NC_BOTTOM_RIGHT}, // the grip wins
        {UI_DLG_RESIZE_X | UI_DLG_CLOSE, 80, 15, FRAME_NC_RIGHT},
        {UI_DLG_RESIZE_Y | UI_DLG_CLOSE, 99, 0, FRAME_NC_BOTTOM},
        {UI_DLG_RESIZE_Y | UI_DLG_CLOSE, 71, 15, FRAME_NC_TITLE}, // left of the grip, left of the close
        {UI_DLG_RESIZE_Y | UI_DLG_CLOSE, 80, 25, FRAME_NC_CLOSE}, // above the grip: close, x 76..92 y 12..28
        {UI_DLG_RESIZE_Y | UI_DLG_CLOSE, 80, 29, FRAME_NC_TITLE}, // above the close square
        {UI_DLG_RESIZE_X, 10, 25, FRAME_NC_TITLE},                // resizable: the title's move zone
        {UI_DLG_CLOSE, 80, 25, FRAME_NC_CLOSE},                   // untitled: x 74..90, y 16..32
        {UI_DLG_CLOSE, 80, 31, FRAME_NC_CLOSE},
        {UI_DLG_CLOSE, 80, 15, 1}, // below it: the preset result stays
        {UI_DLG_CLOSE, 10, 25, 1}, // no title bar
        {0, 80, 25, 1},
    };
    for (const Case &c : cases) {
        const u32 id = Panel(UiCtlDlgProc, c.flags, {10, 10, 110, 40});
        EXPECT_EQ(HitTest(id, c.x, c.y), c.result) << "flags " << c.flags << " at " << c.x << "," << c.y;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlDlgTest, TipAndHintCloseZonesAndInsets) {
    const u32 tip = Panel(UiCtlTipProc, UI_TIP_CLOSE, {10, 10, 110, 60});
    EXPECT_EQ(FrameGetInsets(tip).y1, 20);
    EXPECT_EQ(HitTest(tip, 90, 40), FRAME_NC_CLOSE); // square x 80..96, y 30..46
    EXPECT_EQ(HitTest(tip, 97, 40), 1);
    const u32 hint = Panel(UiCtlHintProc, UI_HINT_CLOSE | UI_HINT_WARNING, {10, 100, 110, 150});
    EXPECT_EQ(FrameGetInsets(hint).y1, 26);
    EXPECT_EQ(FrameGetInsets(hint).x0, 10);
    EXPECT_EQ(HitTest(hint, 90, 30), FRAME_NC_CLOSE); // square x 82..98, y 24..40
    EXPECT_EQ(HitTest(hint, 90, 41), 1);
    const u32 plain = Panel(UiCtlTipProc, 0, {200, 10, 300, 60});
    EXPECT_EQ(FrameGetInsets(plain).y1, 9);
    EXPECT_EQ(HitTest(plain, 90, 40), 1);
}

TEST_F(UiCtlDlgTest, EscapeClosesUnlessForbiddenAndPreference69RemovesItFromEveryOpenDialog) {
    const u32 a = Panel(UiCtlDlgProc, UI_DLG_CLOSE, {10, 10, 110, 110});
    const u32 b = Panel(UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE, {120, 10, 220, 110});
    const u32 noEscape = Panel(UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_NO_ESCAPE, {230, 10, 330, 110});
    const u32 noClose = Panel(UiCtlDlgProc, UI_DLG_TITLE, {10, 120, 110, 220});
    // The preference on: Escape closes nothing.
    PrefIntSetFlag(UI_PREF_FLAG_ESCAPE_NO_CLOSE, 1, false);
    Key(9);
    for (u32 id : {a, b, noEscape, noClose}) EXPECT_TRUE(FrameIsValid(id));
    // Off again: each Escape closes one closable dialog; the others never.
    PrefIntSetFlag(UI_PREF_FLAG_ESCAPE_NO_CLOSE, 0, false);
    Key(9);
    Key(9);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
    Key(9);
    EXPECT_TRUE(FrameIsValid(noEscape));
    EXPECT_TRUE(FrameIsValid(noClose));
}

TEST_F(UiCtlDlgTest, MoveAndResizeEndBroadcastTheFrameIdUnlessFlag4) {
    const u32 recorder = Make(0, MovedRecorderProc, {0, 0, 1, 1});
    FrameRegisterMessage(recorder, UI_MSG_DIALOG_MOVED);
    s_moved.clear();
    const u32 moving = Panel(UiCtlDlgProc, UI_DLG_TITLE, {10, 10, 110, 110});
    const u32 quiet = Panel(UiCtlDlgProc, UI_DLG_TITLE | UI_DLG_NO_MOVED_MSG, {120, 10, 220, 110});
    for (u32 id : {moving, quiet}) {
        FrameMsgSend(FrameFromId(id), FRAME_MSG_MOVE_END, nullptr, nullptr);
        FrameMsgSend(FrameFromId(id), FRAME_MSG_RESIZE_END, nullptr, nullptr);
    }
    EXPECT_EQ(s_moved, (std::vector<u32>{moving, moving}));
}

// The picture of a titled, resizable, closable dialog at (40, 40)-(240, 200): title strip and body art,
// the close button's three states, the background colour's quad and body art.
TEST_F(UiCtlDlgTest, PictureOfATitledResizableClosableDialog) {
    const u32 id = Panel(UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y, {40, 40, 240, 200});
    Render();
    std::vector<u32> px = ReadPixels();
    Keep(px, "dialog");
    // Art rect: x 37..243, y 35..212; strip y 180..212, body y 35..180. Nine-part margins: a third of the
    // cell (42.7 across, 10.7 up the strip; 42.7 in the body).
    EXPECT_TRUE(Near(PixelAt(px, 45, 208), GridColor(134731, 0, 0)));  // strip's top-left part
    EXPECT_TRUE(Near(PixelAt(px, 140, 196), GridColor(134731, 1, 1))); // strip's middle
    EXPECT_TRUE(Near(PixelAt(px, 45, 40), GridColor(134711, 0, 2)));   // body's bottom-left part
    EXPECT_TRUE(Near(PixelAt(px, 140, 110), GridColor(134711, 1, 1))); // body's middle
    EXPECT_TRUE(Near(PixelAt(px, 238, 40), GridColor(134711, 2, 2)));  // body's bottom-right: the grip
    // Close button: x 216..232, y 182..198, image 0 of the 64 x 16 art (16 x 16 cells).
    EXPECT_TRUE(Near(PixelAt(px, 224, 190), ArtColor(134733, 8, 8)));

    // Hovered, then pressed, the close element shows images 1 and 2.
    Move(224, 190);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 224, 190), ArtColor(134733, 24, 8)));
    Down(224, 190);
    Render();
    px = ReadPixels();
    Keep(px, "dialog-pressed");
    EXPECT_TRUE(Near(PixelAt(px, 224, 190), ArtColor(134733, 40, 8)));
    Move(150, 20);
    Up(150, 20);

    // A background colour: a quad over the body less 10 left and right and 14 at the bottom, under the
    // body art of a coloured dialog; alpha 0 takes both back.
    UiCtlDlgSetBackgroundColor(id, 0xFF204080);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 140, 110), GridColor(158484, 1, 1)));
    UiCtlDlgSetBackgroundColor(id, 0x00204080);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 140, 110), GridColor(134711, 1, 1)));
}

} // namespace

namespace {

// The tip button: one game button inside a tip frame, with the tip face, passing class messages down and
// its clicks up.
TEST_F(UiCtlDlgTest, TipButtonHoldsOneGameButton) {
    const u32 parent = Parent();
    RecordNotes(parent);
    const u32 tip = Make(parent, UiCtlTipBtnProc, {100, 100, 220, 140}, 0x8000, (void *)TextEncodeId(25));
    const u32 button = FrameGetChild(tip, 0);
    ASSERT_NE(button, 0u);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    EXPECT_EQ(FrameTestStyles(button, 0xFFFFFFFF), 0x8000u | 0x280u);
    const FrameInsets in = FrameGetInsets(tip);
    EXPECT_EQ((std::vector<float>{in.x0, in.y0, in.x1, in.y1}), (std::vector<float>{5, 7, 5, 7}));
    EXPECT_EQ(FrameGetMouseFlags(button), 17u);
    // Class messages go to the button: 71 checks it.
    FrameSendMessage(tip, CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
    EXPECT_EQ(CtlBtnIsChecked(button), 1u);
    // A click on the button reaches the tip's parent from the tip, codes from 6 up.
    FrameUpdatePositions();
    const FrameRect r = FrameGetFrameRect(button);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    EXPECT_EQ(Notes(tip), (std::vector<std::pair<u32, u32>>{{8, 0}, {6, 0}}));
    // Disabled: the button too, and neither takes the mouse.
    FrameEnable(tip, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(FrameGetMouseFlags(button), 0u);
    EXPECT_EQ(FrameGetMouseFlags(tip), 0u);
}

// The game message box: the engine dialog with game buttons and the game scroll view on its children.
TEST_F(UiCtlDlgTest, MessageBoxUsesTheGameButtonsAndView) {
    const u32 box = Make(0, UiCtlDlgMsgProc, {50, 50, 350, 250}, 0, (void *)TextEncodeId(26));
    u32 buttons = 0, views = 0;
    for (u32 code = 0; code < 16; ++code) {
        const u32 child = FrameGetChild(box, code);
        if (!child) continue;
        buttons += FrameHasClass(child, UiCtlBtnProc);
        views += FrameHasClass(child, UiCtlViewProc);
    }
    EXPECT_GE(buttons, 1u);
    EXPECT_EQ(views, 1u);
}

} // namespace

} // namespace uictldlg_test
