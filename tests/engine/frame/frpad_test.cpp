#include "tests/engine/frame/frinputtest.h"

namespace frpad_test {

using namespace frinput;

namespace {

// The picture control's stand-in for the focus marker: it records the pictures it was given.
u32 g_images;
i32 ImageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}
void SetImage(u32, HGrMaterial material, FrameVec2 size, FrameVec2 sourceSize, FrameVec2 sourcePos) {
    EXPECT_TRUE(material);
    EXPECT_EQ(size.x, 32.0f);
    EXPECT_EQ(sourceSize.x, 1.0f);
    EXPECT_EQ(sourcePos.x, 0.0f);
    ++g_images;
}
const FrameMarkerImageProcs s_image{ImageProc, SetImage};

i32 g_cursorShows;
void ShowCursor(i32 show) {
    g_cursorShows += show ? 1 : -1;
}

class PadTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        cursor = g_frameCursorSeam.Defaults();
        cursor.show = ShowCursor;
        g_frameCursorSeam.Register(&cursor);
        g_cursorShows = 0;
        g_images = 0;
    }
    void TearDown() override {
        InputTest::TearDown();
        FrameRegisterMarkerImage(nullptr);
        g_frameCursorSeam.Register(nullptr);
    }
    static void Press(u32 button) {
        Pad(EVENT_GAMEPAD_DOWN, button);
        Pad(EVENT_GAMEPAD_UP, button);
    }
    static u32 Focus() { return FrameGetPointerFrame(); }
    // A 3 x 2 grid of focusable frames 100 units apart, the first at (100, 400).
    std::vector<u32> Grid(u32 parent) {
        std::vector<u32> ids;
        for (u32 row = 0; row < 2; ++row)
            for (u32 col = 0; col < 3; ++col) {
                u32 id = Make(parent, 100 + 100.0f * col, 400 - 100.0f * row, 50, 50);
                FrameSetGamepadFlags(id, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
                ids.push_back(id);
            }
        return ids;
    }
    FrameCursorProcs cursor;
};

TEST_F(PadTest, UnhandledButtonsReachRegisteredFramesByLayer) {
    u32 first = Make(0, 0, 0, 10, 10);
    u32 second = Make(0, 0, 0, 10, 10);
    u32 high = Make(0, 0, 0, 10, 10);
    FrameSetLayer(high, 5);
    for (u32 id : {first, second, high}) {
        FrameSetGamepadFlags(id, FRAME_GAMEPAD_BUTTONS, 0);
        FrameGamepadRegister(id);
    }
    Pad(EVENT_GAMEPAD_DOWN, 3);
    auto downs = Of(FRAME_MSG_GAMEPAD_BUTTON_DOWN);
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].frameId, high);
    EXPECT_EQ(downs[1].frameId, first);
    EXPECT_EQ(downs[2].frameId, second);
    // The first that handles it stops the walk.
    g_behaviour[first] = [](const FrameMsgHdr &hdr, void *, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_GAMEPAD_BUTTON_UP) *(i32 *)out = 1;
        return 0;
    };
    Pad(EVENT_GAMEPAD_UP, 3);
    auto ups = Of(FRAME_MSG_GAMEPAD_BUTTON_UP);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[1].frameId, first);
}

TEST_F(PadTest, ButtonSixTogglesFocusModeAndTheMarker) {
    auto grid = Grid(0);
    FrameRegisterMarkerImage(&s_image);
    FrameSetGamepadFocusArt(u"marker.tga", {32, 32}, {4, 4});
    Press(6);
    EXPECT_EQ(g_cursorShows, -1); // gamepad mode hides the cursor
    EXPECT_EQ(Focus(), grid[0]);  // nearest to the top-left corner
    auto hovers = Of(FRAME_MSG_MOUSE_HOVER, grid[0]);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0].value, 1u);
    EXPECT_EQ(g_images, 1u);
    if (g_images) {
        u32 marker = FrameGetRelative(FrameGetRootId(), 3, 0); // the last child
        EXPECT_TRUE(FrameIsShown(marker));
        FrameRect r = FrameGetFrameRect(grid[0]);
        FrameUpdatePositions();
        FrameRect m = FrameGetFrameRect(marker);
        EXPECT_FLOAT_EQ(m.x0, (r.x0 + r.x1) / 2 - 4);
        EXPECT_FLOAT_EQ(m.y1, (r.y0 + r.y1) / 2 + 4);
        Press(6);
        EXPECT_FALSE(FrameIsShown(marker));
    } else {
        Press(6);
    }
    EXPECT_EQ(Focus(), 0u);
    EXPECT_EQ(Of(FRAME_MSG_MOUSE_HOVER, grid[0]).back().value, 0u);
    // A mouse move leaves gamepad mode and shows the cursor again.
    Move(10, 10);
    EXPECT_EQ(g_cursorShows, 0);
    FrameSetGamepadFocusArt(nullptr, {0, 0}, {0, 0});
}

TEST_F(PadTest, DirectionsMoveTheFocusInFocusModeAndAreKeysOtherwise) {
    auto grid = Grid(0);
    u32 mapping[GAMEPAD_BUTTON_COUNT] = {};
    mapping[16] = 40; // right -> F9
    mapping[3] = 50;
    FrameSetGamepadMapping(0, GAMEPAD_BUTTON_COUNT, mapping);
    u32 ctrl[GAMEPAD_BUTTON_COUNT] = {};
    ctrl[3] = 51;
    FrameSetGamepadMapping(10, GAMEPAD_BUTTON_COUNT, ctrl);
    u32 focus = Make(0, 0, 0, 10, 10);
    FrameSetKeyFocus(focus);
    Press(6);
    Press(16); // right
    EXPECT_EQ(Focus(), grid[1]);
    Press(13); // down
    EXPECT_EQ(Focus(), grid[4]);
    Press(14); // left
    EXPECT_EQ(Focus(), grid[3]);
    Press(14); // nothing further left: unchanged
    EXPECT_EQ(Focus(), grid[3]);
    Press(15); // up
    EXPECT_EQ(Focus(), grid[0]);
    EXPECT_TRUE(Of(FRAME_MSG_KEY_DOWN).empty());
    Press(6);
    Press(16);
    ASSERT_EQ(Of(FRAME_MSG_KEY_DOWN).size(), 1u);
    EXPECT_EQ(Of(FRAME_MSG_KEY_DOWN)[0].key.key, 40u);
    // Holding 10 and pressing 3 sends the key of button 10's table; its release follows the same key even
    // after 10 went up first.
    Pad(EVENT_GAMEPAD_DOWN, 10);
    Pad(EVENT_GAMEPAD_DOWN, 3);
    Pad(EVENT_GAMEPAD_UP, 10);
    Pad(EVENT_GAMEPAD_UP, 3);
    EXPECT_EQ(Of(FRAME_MSG_KEY_DOWN).back().key.key, 51u);
    EXPECT_EQ(Of(FRAME_MSG_KEY_UP).back().key.key, 51u);
    // A frame that handles the button does not stop the mapped key.
    u32 handler = Make(0, 0, 0, 10, 10);
    FrameSetGamepadFlags(handler, FRAME_GAMEPAD_BUTTONS, 0);
    FrameGamepadRegister(handler);
    g_behaviour[handler] = [](const FrameMsgHdr &hdr, void *, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_GAMEPAD_BUTTON_DOWN) *(i32 *)out = 1;
        return 0;
    };
    Press(3);
    EXPECT_EQ(Of(FRAME_MSG_GAMEPAD_BUTTON_DOWN, handler).size(), 1u);
    EXPECT_EQ(Of(FRAME_MSG_KEY_DOWN).back().key.key, 50u);
}

TEST_F(PadTest, EnterAndBackWithinTheScope) {
    u32 panel = Make(0, 100, 100, 400, 400);
    FrameSetGamepadFlags(panel, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    auto grid = Grid(panel);
    Press(6);
    EXPECT_EQ(Focus(), panel);
    Press(1); // enter
    EXPECT_EQ(Focus(), grid[0]);
    Press(2); // back to the panel
    EXPECT_EQ(Focus(), panel);
    // Back from a frame directly inside the scope ends focus mode.
    Press(2);
    EXPECT_EQ(Focus(), 0u);
    // Focus mode begun at the panel: back from its child ends it.
    EXPECT_EQ(FrameGamepadFocusBegin(panel), 1);
    Press(1);
    EXPECT_EQ(Focus(), grid[0]);
    Press(2);
    EXPECT_EQ(Focus(), 0u);
    // A focus frame that handles the focus button keeps the action from happening.
    EXPECT_EQ(FrameGamepadFocusBegin(panel), 1);
    FrameSetGamepadFlags(panel, FRAME_GAMEPAD_FOCUS_BUTTONS, 0);
    g_behaviour[panel] = [](const FrameMsgHdr &hdr, void *, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_GAMEPAD_FOCUS_BUTTON) *(i32 *)out = 1;
        return 0;
    };
    Press(1);
    EXPECT_EQ(Focus(), panel);
    // The focus frame going away ends focus mode.
    FrameDestroy(panel);
    EXPECT_EQ(Focus(), 0u);
}

} // namespace

} // namespace frpad_test
