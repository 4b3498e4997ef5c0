// The network-wait dialog: hidden for 3 seconds, then shown once with the key focus; destroyed early it is
// never seen.
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace dlgnetcancel_test {

class DlgNetCancelTest : public UiTest {
protected:
    u32 Open(u32 parent) { return Make(parent, DlgNetCancelProc, {100, 50, 300, 200}); }
};

TEST_F(DlgNetCancelTest, ShownOnceAfterThreeSecondsWithTheFocus) {
    const u32 parent = Parent();
    const u32 dialog = Open(parent);
    Render();
    FrameSetKeyFocus(parent);
    // Hidden, with the one button kept open after a press (the screen decides what a cancel does).
    EXPECT_TRUE(FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_2 | DLG_MSG_STYLE_KEEP_OPEN));
    EXPECT_NE(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_2), 0u);
    EXPECT_FALSE(FrameIsShown(dialog));
    FrameTimerAdvanceAll(2.9f);
    EXPECT_FALSE(FrameIsShown(dialog));
    EXPECT_EQ(FrameGetKeyFocus(), parent);
    FrameTimerAdvanceAll(0.1f);
    EXPECT_TRUE(FrameIsShown(dialog));
    // The dialog took the focus from the parent (a dialog hands it on to its first tab stop).
    EXPECT_NE(FrameGetKeyFocus(), parent);
    EXPECT_EQ(FrameTimerGetFrameCount(), 0u);
    // Hidden again by its screen, it stays hidden: the timer is not restarted.
    FrameShow(dialog, 0);
    FrameTimerAdvanceAll(10);
    EXPECT_FALSE(FrameIsShown(dialog));
}

TEST_F(DlgNetCancelTest, DestroyedEarlyIsNeverSeen) {
    const u32 parent = Parent();
    const u32 dialog = Open(parent);
    FrameTimerAdvanceAll(2);
    EXPECT_FALSE(FrameIsShown(dialog));
    FrameDestroy(dialog);
    FrameTimerAdvanceAll(2);
    EXPECT_EQ(FrameTimerGetFrameCount(), 0u);
}

} // namespace dlgnetcancel_test
