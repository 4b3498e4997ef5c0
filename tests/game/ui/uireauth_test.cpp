// The re-authentication panel: one wait box for two presses, the button after the box ends, and the
// layout of its two children.
#include "game/ui/uireauth.h"

#include "engine/controls/ctlbtn.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uireauth_test {

class UiReauthTest : public UiTest {
protected:
    // The size of 400 by 200 is what the numbers in LayoutOf400By200 are worked out from.
    u32 Panel() { return Make(0, UiReauthProc, {0, 0, 400, 200}); }
    static void Press(u32 panel) {
        // The press goes straight to the button as a message, so no mouse position or finished
        // layout is needed.
        const u32 button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
        FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    }
};

TEST_F(UiReauthTest, TwoPressesOpenOneWaitBox) {
    const u32 panel = Panel();
    const u32 button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
    EXPECT_TRUE(FrameIsEnabled(button));
    Press(panel);
    const u32 wait = FrameGetChild(panel, UI_REAUTH_CHILD_WAIT);
    EXPECT_NE(wait, 0u);
    EXPECT_FALSE(FrameIsEnabled(button));
    Press(panel); // disabled: no click
    // The same id as before shows that the second press neither added a box nor replaced the first
    // one.
    EXPECT_EQ(FrameGetChild(panel, UI_REAUTH_CHILD_WAIT), wait);
    FrameDestroy(panel);
}

TEST_F(UiReauthTest, WaitBoxEndings) {
    struct Case {
        u32 notification;
        bool enabledAfter;
    } cases[] = {{6, true}, {7, false}};
    for (const Case &c : cases) {
        // Each case needs a new panel, because notification 7 leaves the button disabled and a
        // later press on that panel would open nothing.
        const u32 panel = Panel();
        const u32 button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
        Press(panel);
        const u32 wait = FrameGetChild(panel, UI_REAUTH_CHILD_WAIT);
        FrameNotifyParent(wait, c.notification, 0, 0);
        EXPECT_EQ(FrameIsEnabled(button), c.enabledAfter) << c.notification;
        FrameDestroy(panel);
    }
}

TEST_F(UiReauthTest, LayoutOf400By200) {
    const u32 panel = Panel();
    FrameUpdatePositions();
    FrameVec2 pos, size, parentSize;
    u32 flags;
    FrameGetLayout(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT), &pos, &size, &parentSize, &flags);
    // The text keeps 50 free on both sides (50 + 300 + 50 = 400) and 10 beyond its far edge in y
    // (90 + 100 + 10 = 200).
    EXPECT_FLOAT_EQ(pos.x, 50);
    EXPECT_FLOAT_EQ(pos.y, 90);
    EXPECT_FLOAT_EQ(size.x, 300);
    EXPECT_FLOAT_EQ(size.y, 100);
    const u32 button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
    const FrameVec2 measured = FrameMeasure(button, {400, 200});
    FrameGetLayout(button, &pos, &size, &parentSize, &flags);
    // The button's width is measured and not fixed, so the test derives the centred position from
    // it: a width of 100 would give x = 150.
    EXPECT_FLOAT_EQ(pos.x, (400 - measured.x) / 2);
    EXPECT_FLOAT_EQ(pos.y, 50);
    FrameDestroy(panel);
}

} // namespace uireauth_test
