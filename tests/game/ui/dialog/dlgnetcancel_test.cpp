// The network-wait dialog: hidden for 3 seconds, then shown once with the key focus; its button tells the
// parent 7; destroyed early it is never seen.
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace dlgnetcancel_test {

class DlgNetCancelTest : public UiTest {
protected:
    u32 Open(u32 parent) { return Make(parent, DlgNetCancelProc, {100, 50, 300, 200}); }
    std::string ButtonText(u32 dialog) {
        Decode();
        TArray<wchar> text;
        FrameSendMessage(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_2), 72, nullptr, &text);
        std::string out;
        for (u32 i = 0; i + 1 < text.Count(); ++i) out += (char)text[i];
        return out;
    }
};

TEST_F(DlgNetCancelTest, ShownOnceAfterThreeSecondsWithTheFocus) {
    const u32 parent = Parent();
    RecordNotes(parent);
    const u32 dialog = Open(parent);
    EXPECT_TRUE(FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_2 | DLG_MSG_STYLE_KEEP_OPEN));
    EXPECT_FALSE(FrameIsShown(dialog));
    FrameTimerAdvanceAll(2.9f);
    EXPECT_FALSE(FrameIsShown(dialog));
    FrameTimerAdvanceAll(0.1f);
    EXPECT_TRUE(FrameIsShown(dialog));
    EXPECT_TRUE(FrameHasKeyFocus(dialog));
    EXPECT_EQ(FrameTimerGetFrameCount(), 0u);
    // Hidden again by its screen, it stays hidden: the timer is not restarted.
    FrameShow(dialog, 0);
    FrameTimerAdvanceAll(10);
    EXPECT_FALSE(FrameIsShown(dialog));
    FrameShow(dialog, 1);
    // The one button cancels: the parent hears 7.
    Render();
    const FrameRect button = FrameGetViewRect(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_2));
    Click((button.x0 + button.x1) / 2, (button.y0 + button.y1) / 2);
    bool cancelled = false;
    for (const auto &[code, value] : Notes(dialog)) cancelled |= code == DLG_MSG_NOTIFY_BTN_2;
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(FrameIsValid(dialog));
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
