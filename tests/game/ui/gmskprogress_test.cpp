// The skill progress control: layout side by side and stacked (above the control in the lower half of the
// screen), the bar's start, success and interruption, the skill's name on the bar, and the bar-only style.
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/controls/gmskprogress.h"
#include "game/ui/game/gmskseam.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace gmskprogress_test {

// Fixture that swaps in the skill client's procedure table for each test and compares child
// rectangles. Coordinates have y growing upwards, so y0 is the bottom edge and y1 the top.
class GmSkProgressTest : public UiTest {
protected:
    // The game's progress bars stand behind a seam: the engine's bar plays both here.
    void SetUp() override {
        UiTest::SetUp();
        // Starting from the defaults keeps the other entries filled; just the two bar procedures
        // are replaced. With the engine's bar in place, the tests can read its maximum and value
        // through the CtlProgress queries.
        m_procs = g_gmSkillClientSeam.Defaults();
        m_procs.uiCtlProgressRectProc = CtlProgressProc;
        m_procs.uiCtlProgressActionProc = CtlProgressProc;
        g_gmSkillClientSeam.Register(&m_procs);
    }
    void TearDown() override {
        // The seam is released last, so a frame procedure that still runs during the base teardown
        // finds the table registered.
        UiTest::TearDown();
        g_gmSkillClientSeam.Register(nullptr);
    }
    // Registered by address, so it must stay alive and in place until TearDown registers null.
    GmSkillClientProcs m_procs;
    // The rectangle is relative to the parent: a child at the control's lower-left corner starts
    // at 0, 0 wherever the control stands on the screen.
    static FrameRect Rect(u32 id) {
        FrameVec2 pos, size, parent;
        FrameGetLayout(id, &pos, &size, &parent, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    static void ExpectRect(FrameRect got, FrameRect want, const char *what) {
        EXPECT_NEAR(got.x0, want.x0, 0.01) << what;
        EXPECT_NEAR(got.y0, want.y0, 0.01) << what;
        EXPECT_NEAR(got.x1, want.x1, 0.01) << what;
        EXPECT_NEAR(got.y1, want.y1, 0.01) << what;
    }
};

TEST_F(GmSkProgressTest, WideControlsPutTheBarBesideTheIcon) {
    // 48 / 40 is exactly 1.2, which pins the boundary itself to the side-by-side layout.
    for (FrameVec2 size : {FrameVec2{100, 40}, FrameVec2{48, 40}}) { // ratios 2.5 and exactly 1.2
        const u32 id = Make(0, GmCtlSkProgressProc, {50, 200, 50 + size.x, 200 + size.y});
        FrameUpdatePositions();
        const u32 icon = FrameGetChild(id, GM_SKPROGRESS_CHILD_ICON);
        const u32 bar = FrameGetChild(id, GM_SKPROGRESS_CHILD_BAR);
        ExpectRect(Rect(icon), {0, 0, 40, 40}, "icon");
        // The bar takes its measured height but no more than the control's 40, and is centred on y
        // 20. At width 48 it is left with 8 units, from x 40 to 48.
        const float m = std::min(FrameMeasureUnbounded(bar).y, 40.0f);
        ExpectRect(Rect(bar), {40, 20 - m / 2, size.x, 20 + m / 2}, "bar");
        FrameDestroy(id);
    }
}

TEST_F(GmSkProgressTest, NarrowControlsStackTheBarBelowTheIconOrAboveTheControl) {
    struct Case {
        float y;
        u32 lower;
    } cases[] = {{200, 0}, {20, 1}}; // the screen is 300 high
    // The control is 40 by 60, a ratio of about 0.67, so it stacks. At y 20 its middle is at 50,
    // below the screen's middle of 150; at y 200 it is at 230.
    for (const Case &c : cases) {
        const u32 id = Make(0, GmCtlSkProgressProc, {50, c.y, 90, c.y + 60});
        FrameUpdatePositions();
        FrameUpdatePositions();
        EXPECT_EQ(GmCtlSkProgressIsLowerHalf(id), c.lower);
        const u32 bar = FrameGetChild(id, GM_SKPROGRESS_CHILD_BAR);
        const float m = FrameMeasureUnbounded(bar).y;
        ExpectRect(Rect(FrameGetChild(id, GM_SKPROGRESS_CHILD_ICON)), {0, 20, 40, 60},
                   "icon: the top square");
        // In the lower half the bar starts at the control's top edge, y 60, and so lies wholly
        // outside its rectangle. Otherwise it hangs down from the icon's bottom edge at y 20.
        if (c.lower)
            ExpectRect(Rect(bar), {0, 60, 40, 60 + m}, "bar above the control");
        else
            ExpectRect(Rect(bar), {0, 20 - m, 40, 20}, "bar below the icon");
        FrameDestroy(id);
    }
}

TEST_F(GmSkProgressTest, StartSucceedAndInterrupt) {
    const u32 id = Make(0, GmCtlSkProgressProc, {50, 200, 150, 240});
    const u32 bar = FrameGetChild(id, GM_SKPROGRESS_CHILD_BAR);
    f32 seconds = 1.25f;
    FrameSendMessage(id, GM_CTL_SKPROGRESS_MSG_START, &seconds, nullptr);
    // The bar counts in milliseconds: 1.25 s gives a maximum of 1250. No tick is sent, so the
    // value is still 0.
    EXPECT_EQ(CtlProgressGetMax(bar), 1250u);
    EXPECT_EQ(CtlQueryMsg70(bar), 0u);
    FrameSendMessage(id, GM_CTL_SKPROGRESS_MSG_SUCCEEDED, nullptr, nullptr);
    EXPECT_TRUE(FrameGetChild(id, GM_SKPROGRESS_CHILD_SUCCESS));
    FrameSendMessage(id, GM_CTL_SKPROGRESS_MSG_SUCCEEDED_FULL, nullptr, nullptr);
    // Maximum and value both become 1, which shows a full bar whatever duration was started
    // before.
    EXPECT_EQ(CtlProgressGetMax(bar), 1u);
    EXPECT_EQ(CtlQueryMsg70(bar), 1u);
    FrameSendMessage(id, GM_CTL_SKPROGRESS_MSG_INTERRUPTED, nullptr, nullptr);
    EXPECT_TRUE(FrameGetChild(id, GM_SKPROGRESS_CHILD_INTERRUPTED));
    EXPECT_TRUE(FrameGetChild(id, GM_SKPROGRESS_CHILD_INTERRUPTED_GLOW));
    // The skill reaches the icon; the control answers it.
    const u32 skill = 5;
    // The skill id travels in the pointer argument itself, unlike the start message, which passes
    // the address of its seconds.
    FrameSendMessage(id, GM_CTL_SKPROGRESS_MSG_SET_SKILL, (void *)(unsigned_ptr)skill, nullptr);
    u32 got = 0;
    FrameSendMessage(id, GM_CTL_SKPROGRESS_MSG_GET_SKILL, nullptr, &got);
    EXPECT_EQ(got, skill);
    EXPECT_EQ(GmCtlSkImageGetInstance(FrameGetChild(id, GM_SKPROGRESS_CHILD_ICON))->m_skillId, skill);
    // The answer is written through the result pointer, so asking without one asserts.
    TestExpectAssertion([&] { FrameSendMessage(id, GM_CTL_SKPROGRESS_MSG_GET_SKILL, nullptr, nullptr); },
                        "skillId");
}

TEST_F(GmSkProgressTest, BarOnlyChangesOnlyTheBar) {
    const u32 id = Make(0, GmCtlSkProgressProc, {50, 200, 150, 240}, GM_CTL_SKPROGRESS_STYLE_BAR_ONLY);
    FrameUpdatePositions();
    EXPECT_FALSE(FrameGetChild(id, GM_SKPROGRESS_CHILD_ICON));
    for (u32 msg : {GM_CTL_SKPROGRESS_MSG_SUCCEEDED, GM_CTL_SKPROGRESS_MSG_SUCCEEDED_FULL,
                    GM_CTL_SKPROGRESS_MSG_INTERRUPTED})
        FrameSendMessage(id, msg, nullptr, nullptr);
    // None of the three messages may create an icon or effect child in this style.
    for (u32 child : {1u, 2u, 3u}) EXPECT_FALSE(FrameGetChild(id, child));
    const u32 bar = FrameGetChild(id, GM_SKPROGRESS_CHILD_BAR);
    // With no icon to make room for, the bar starts at 0 instead of 40 and spans all 100 units.
    EXPECT_NEAR(Rect(bar).x0, 0, 0.01); // the whole width
    EXPECT_NEAR(Rect(bar).x1, 100, 0.01);
}

} // namespace gmskprogress_test
