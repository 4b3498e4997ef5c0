/*
 * Feeds mouse events to frames and checks which frame hears of them and with what data. A test
 * builds frames with Make, sends input through Down, Move, Up, Mouse or Event, and reads the
 * recorded messages back by id with Of. The record in g_msgs grows through a test, so it is
 * cleared before a step whose messages are counted. A frame that must react gets a callback in
 * g_behaviour under its id. Heights grow upwards, and the last argument of Down, Move and Up is
 * the mask of buttons held after the event.
 */
#include "tests/engine/frame/frinputtest.h"

namespace frmouse_test {

using namespace frinput;

namespace {

class MouseTest : public InputTest {};

// A drag source that starts a drag on its press, and a target that accepts or refuses.
i32 g_accept;
// Drag flags of the current case, set before the press because the source's callback reads them
// when it begins the drag.
u32 g_dragFlags;

// Two overlapping frames share the point (200, 200), and each row changes only the top one. The
// bottom frame keeps its default flags, which take the left button but not the right.
TEST_F(MouseTest, PressTable) {
    struct Case {
        const char *name;
        u32 topClear;  // mouse flags cleared on the top frame
        u32 topSet;    // mouse flags set on the top frame
        u32 topStyles; // styles of the top frame
        u32 button;
        int expected; // 0 none, 1 bottom, 2 top
    } cases[] = {
        {"left to the top frame", 0, 0, 0, 0, 2},
        {"without the left flag the press passes through", FRAME_MOUSE_LEFT, 0, 0, 0, 1},
        {"a modal frame hides what lies below even without the mask", FRAME_MOUSE_LEFT, 0, FRAME_STYLE_MODAL,
         0, 0},
        {"right button needs the right flag", 0, 0, 0, 2, 0},
        {"right button with the flag", 0, FRAME_MOUSE_RIGHT, 0, 2, 2},
        {"middle button with the flag", 0, FRAME_MOUSE_MIDDLE, 0, 1, 2},
    };
    // Each row builds its own pair of frames, so flags and styles do not carry over to the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        u32 bottom = Make(0, 100, 100, 200, 200);
        u32 top = Make(0, 150, 150, 200, 200, c.topStyles);
        FrameSetMouseFlags(top, c.topSet, c.topClear);
        g_msgs.clear();
        // The mask has one bit per button number: left 0 gives 1, middle 1 gives 2, right 2 gives
        // 4.
        Down(c.button, 200, 200, 1u << c.button);
        auto downs = Of(FRAME_MSG_MOUSE_DOWN);
        if (c.expected == 0) {
            EXPECT_TRUE(downs.empty());
        } else {
            ASSERT_EQ(downs.size(), 1u);
            EXPECT_EQ(downs[0].frameId, c.expected == 1 ? bottom : top);
            EXPECT_EQ(downs[0].mouse.over, 1u);
            // Positions arrive relative to the frame that hears them: 200 - 100 = 100 in the
            // bottom frame, 200 - 150 = 50 in the top one.
            EXPECT_FLOAT_EQ(downs[0].mouse.x, 200 - (c.expected == 1 ? 100 : 150));
        }
        // The release comes before the frames go, so the next row starts with no button held.
        Up(c.button, 200, 200, 0);
        FrameDestroy(top);
        FrameDestroy(bottom);
    }
}

// While a button is down, the frame that got the press keeps the hover and receives the later
// mouse messages, wherever the mouse is.
TEST_F(MouseTest, SecondButtonKeepsHoverAndMovesReachEachHolderOnce) {
    u32 a = Make(0, 0, 0, 100, 100);
    u32 b = Make(0, 200, 0, 100, 100);
    // Frame b would take a right press of its own, so the right press below reaches a only because
    // a already holds the left button.
    FrameSetMouseFlags(b, FRAME_MOUSE_RIGHT, 0);
    Move(50, 50);
    EXPECT_TRUE(FrameIsMouseOver(a));
    Down(0, 50, 50, 1);
    Move(250, 50, 1);
    EXPECT_TRUE(FrameIsMouseOver(a));
    EXPECT_FALSE(FrameIsMouseOver(b));
    g_msgs.clear();
    Down(2, 250, 50, 5);
    auto downs = Of(FRAME_MSG_MOUSE_DOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].frameId, a);
    // Left and right together: 1 | 4 = 5.
    EXPECT_EQ(downs[0].mouse.buttonState, 5u);
    g_msgs.clear();
    Move(260, 60, 5);
    auto moves = Of(FRAME_MSG_MOUSE_MOVE);
    // Frame a holds two buttons here but must hear the move once, not once per button.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].frameId, a);
    EXPECT_EQ(moves[0].mouse.over, 0u);
    Up(2, 260, 60, 1);
    g_msgs.clear();
    // Released outside the window: the frame that got the press hears it with over = 0.
    Up(0, OUT, OUT, 0);
    auto ups = Of(FRAME_MSG_MOUSE_UP);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].frameId, a);
    EXPECT_EQ(ups[0].mouse.over, 0u);
    EXPECT_EQ(ups[0].mouse.buttonState, 0u);
}

// A press that the frame's hit test claims as title becomes a non-client message, with neither a
// client press nor a hover.
TEST_F(MouseTest, TitlePressGoesToTheNonClientLayerOnly) {
    u32 a = Make(0, 100, 100, 200, 200);
    g_behaviour[a] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId == FRAME_MSG_NC_HIT_TEST) {
            // The hit point is relative to the frame: the press at y = 290 on a frame starting at
            // 100 gives 190, which is at or above 200 - 20 = 180.
            auto *hit = (FrameMsgHitTest *)data;
            if (hit->point.y >= hit->height - 20) *hit->result = FRAME_NC_TITLE;
        }
        return 0;
    };
    Down(0, 150, 290, 1);
    EXPECT_TRUE(Of(FRAME_MSG_MOUSE_DOWN).empty());
    auto nc = Of(FRAME_MSG_NONCLIENT, a);
    ASSERT_EQ(nc.size(), 1u);
    EXPECT_EQ(nc[0].nc.click, FRAME_NC_TITLE);
    EXPECT_FALSE(FrameIsMouseOver(a));
    Up(0, 150, 290, 0);
}

// Buttons 3 and 4 never show up as mouse presses; they become keys 110 and 111 and go to the frame
// with the key focus, hence the FrameSetKeyFocus call.
TEST_F(MouseTest, ExtraButtonsAreKeys) {
    u32 a = Make(0, 0, 0, 100, 100);
    FrameSetKeyFocus(a);
    Down(3, 50, 50, 8);
    Up(3, 50, 50, 0);
    Down(4, 50, 50, 16);
    Up(4, 50, 50, 0);
    EXPECT_TRUE(Of(FRAME_MSG_MOUSE_DOWN).empty());
    auto keys = Of(FRAME_MSG_KEY_DOWN);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key.key, 110u);
    EXPECT_EQ(keys[1].key.key, 111u);
    EXPECT_EQ(Of(FRAME_MSG_KEY_UP).size(), 2u);
}

// Disabling a frame that is hovered and pressed ends both at once: it hears a hover with value 0
// and a release with over = 0.
TEST_F(MouseTest, DisablingTheHoveredFrameReleasesIt) {
    u32 a = Make(0, 0, 0, 100, 100);
    Move(50, 50);
    Down(0, 50, 50, 1);
    g_msgs.clear();
    FrameEnable(a, 0);
    auto hovers = Of(FRAME_MSG_MOUSE_HOVER, a);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0].value, 0u);
    ASSERT_EQ(Of(FRAME_MSG_MOUSE_UP, a).size(), 1u);
    EXPECT_EQ(Of(FRAME_MSG_MOUSE_UP, a)[0].mouse.over, 0u);
    g_msgs.clear();
    // The real release follows later and must not reach the frame a second time.
    Up(0, 50, 50, 0);
    EXPECT_TRUE(Of(FRAME_MSG_MOUSE_UP).empty());
}

// A frame without the wheel flag lets the wheel through to its parent; once the child has the
// flag, the child alone hears it.
TEST_F(MouseTest, WheelGoesToTheFrameUnderTheMouseOnly) {
    u32 parent = Make(0, 0, 0, 400, 400);
    u32 child = Make(parent, 10, 10, 100, 100);
    FrameSetMouseFlags(parent, FRAME_MOUSE_WHEEL, 0);
    Mouse(EVENT_MOUSE_WHEEL, (u32)-120, 50, 50, 0);
    // The size is tested first, so an empty list is not indexed.
    EXPECT_TRUE(Of(FRAME_MSG_MOUSE_WHEEL).size() == 1 && Of(FRAME_MSG_MOUSE_WHEEL)[0].frameId == parent);
    FrameSetMouseFlags(child, FRAME_MOUSE_WHEEL, 0);
    g_msgs.clear();
    Mouse(EVENT_MOUSE_WHEEL, (u32)-120, 50, 50, 0);
    auto wheels = Of(FRAME_MSG_MOUSE_WHEEL);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].frameId, child);
    // The wheel step travels in the unsigned button field and has to be cast back to read its
    // sign.
    EXPECT_EQ((i32)wheels[0].mouse.button, -120);
}

TEST_F(MouseTest, PositionOutsideTheWindowHitsNothing) {
    Make(0, 0, 0, 800, 600);
    Down(0, OUT, OUT, 1);
    EXPECT_TRUE(Of(FRAME_MSG_MOUSE_DOWN).empty());
    Up(0, OUT, OUT, 0);
}

// One way for a drag to run; name also becomes the suffix of the test's name.
struct DragCase {
    const char *name;
    u32 flags;   // drag flags
    bool accept; // the target accepts
    bool escape; // Escape ends the drag before the decision
};

class DragTest : public MouseTest, public testing::WithParamInterface<DragCase> {};

// The source starts a drag from its own press, the mouse carries it over the target, and the case
// decides how it ends. However it ends, the source hears exactly one end and the target is left
// again.
TEST_P(DragTest, DragAndDrop) {
    const DragCase &c = GetParam();
    u32 source = Make(0, 0, 0, 100, 100);
    u32 target = Make(0, 300, 0, 100, 100);
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    g_accept = c.accept;
    g_dragFlags = c.flags;
    // Static, so the source's callback can use it without capturing it.
    static const u32 payload[2] = {7, 9};
    g_behaviour[source] = [source](const FrameMsgHdr &hdr, void *, void *) -> i32 {
        if (hdr.msgId == FRAME_MSG_MOUSE_DOWN)
            FrameDragBegin(source, 0, g_dragFlags, 42, payload, sizeof(payload));
        return 0;
    };
    u32 seenKind = 0, seenPayload = 0;
    g_behaviour[target] = [&](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId == FRAME_MSG_DRAG_OVER || hdr.msgId == FRAME_MSG_DROP) {
            auto *msg = (FrameDragTargetMsg *)data;
            seenKind = msg->kind;
            seenPayload = ((const u32 *)msg->payload)[1];
            // The answer is given while the drag hovers; a refusing target simply leaves accept as
            // it was.
            if (hdr.msgId == FRAME_MSG_DRAG_OVER && g_accept) *msg->accept = 1;
        }
        return 0;
    };
    Down(0, 50, 50, 1);
    Move(350, 50, 1);
    // The state marks the target under the drag, not its consent, so it is set in the refused case
    // too.
    EXPECT_TRUE(FrameGetState(target) & FRAME_STATE_DRAG_TARGET);
    EXPECT_EQ(seenKind, 42u);
    EXPECT_EQ(seenPayload, 9u);
    bool clickToDrop = c.flags & FRAME_DRAG_CLICK_TO_DROP;
    if (c.escape) {
        // With the key focus on the source, an Escape that was not consumed would show up as a key
        // message.
        FrameSetKeyFocus(source);
        KeyDown(9);
        EXPECT_TRUE(Of(FRAME_MSG_KEY_DOWN).empty()); // consumed
        KeyUp(9);
        // The button is still down after Escape; its release must neither drop nor end the drag
        // again.
        Up(0, 350, 50, 0);
    } else {
        Up(0, 350, 50, 0);
        if (clickToDrop) {
            // The release that follows the starting press does not drop.
            EXPECT_TRUE(Of(FRAME_MSG_DRAG_END).empty());
            // The drag goes on with no button held, and 360 is still inside the target, which
            // spans 300 to 400.
            Move(360, 50, 0);
            Down(0, 360, 50, 1);
            Up(0, 360, 50, 0);
        }
    }
    auto ends = Of(FRAME_MSG_DRAG_END, source);
    ASSERT_EQ(ends.size(), 1u);
    // The Escape case has an accepting target, so only the key can be what prevents its drop.
    bool dropped = c.accept && !c.escape;
    EXPECT_EQ(ends[0].drag.accepted != 0, dropped);
    EXPECT_EQ(Of(FRAME_MSG_DROP, target).size(), dropped ? 1u : 0u);
    EXPECT_FALSE(FrameGetState(target) & FRAME_STATE_DRAG_TARGET);
    auto enters = Of(FRAME_MSG_DRAG_ENTER, target);
    // The target hears DRAG_ENTER twice, the second time with value 0 for leaving, even when the
    // drag ends on top of it.
    ASSERT_EQ(enters.size(), 2u);
    EXPECT_EQ(enters[1].value, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DragTest,
                         testing::Values(DragCase{"ReleaseDrops", 0, true, false},
                                         DragCase{"Refused", 0, false, false},
                                         DragCase{"ClickToDrop", FRAME_DRAG_CLICK_TO_DROP, true, false},
                                         DragCase{"Escape", 0, true, true}),
                         [](const testing::TestParamInfo<DragCase> &info) {
                             // GoogleTest allows only letters, digits and underscores here, so the
                             // case names have no spaces.
                             return std::string(info.param.name);
                         });

// Ephemeral frames close on Escape or on a press elsewhere, but stay open for a press on their
// opener or when a menu opens inside them.
TEST_F(MouseTest, EphemeralMenus) {
    u32 opener = Make(0, 0, 0, 100, 50);
    u32 other = Make(0, 400, 0, 100, 50);
    auto open = [&] { return Make(opener, 0, 60, 100, 100, FRAME_STYLE_EPHEMERAL); };
    u32 menu = open();
    // The opener keeps its menu.
    Down(0, 50, 25, 1);
    Up(0, 50, 25, 0);
    EXPECT_TRUE(FrameIsValid(menu));
    // A sub-menu inside the menu keeps its parent open.
    u32 sub = Make(menu, 100, 0, 50, 50, FRAME_STYLE_EPHEMERAL);
    EXPECT_TRUE(FrameIsValid(menu));
    FrameDestroy(sub);
    // Escape closes the menu and is consumed.
    FrameSetKeyFocus(other);
    g_msgs.clear();
    // Key 9 is Escape.
    KeyDown(9);
    EXPECT_FALSE(FrameIsValid(menu));
    EXPECT_TRUE(Of(FRAME_MSG_KEY_DOWN).empty());
    KeyUp(9);
    // Without menu or drag Escape reaches the focus frame.
    KeyDown(9);
    EXPECT_EQ(Of(FRAME_MSG_KEY_DOWN, other).size(), 1u);
    KeyUp(9);
    // A press elsewhere closes it.
    menu = open();
    Down(0, 450, 25, 1);
    Up(0, 450, 25, 0);
    EXPECT_FALSE(FrameIsValid(menu));
}

// Three bad records in a row must each leave one log line and produce no press.
TEST_F(MouseTest, BadMouseRecordsAreDroppedWithALogLine) {
    Make(0, 0, 0, 800, 600);
    FrameMouseEvent evt{5, 0, 0.5f, 0.5f, 32, 0};
    Event(EVENT_MOUSE_DOWN, &evt, sizeof(evt));
    // Button 0 is valid again, so the NaN position is what makes the second record bad.
    evt.button = 0;
    evt.x = std::numeric_limits<float>::quiet_NaN();
    Event(EVENT_MOUSE_DOWN, &evt, sizeof(evt));
    FrameMouseEvent delta{5, 0, 0.1f, 0.1f, 0, 0};
    Event(EVENT_MOUSE_DELTA, &delta, sizeof(delta));
    EXPECT_TRUE(Of(FRAME_MSG_MOUSE_DOWN).empty());
    EXPECT_EQ(g_logLines.size(), 3u);
}

} // namespace

} // namespace frmouse_test
