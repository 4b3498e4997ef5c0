#include "game/ui/options/dlgoptcustomize.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/options/dlgoptpages.h"
#include "tests/game/ui/uifakeview.h"
#include "tests/game/ui/uilargescreen.h"

namespace dlgoptcustomize_test {

namespace {

constexpr u32 PREF_PARTY = 20, PREF_MAP = 21, PREF_CHAT = 22;
constexpr u32 CODE_PARTY = 3, CODE_MAP = 4, CODE_CHAT = 5, CODE_ABSENT = 6, PREF_ABSENT = 23;

class DlgOptCustomizeTest : public UiLargeScreenTest {
protected:
    void SetUp() override {
        UiLargeScreenTest::SetUp();
        if (HasFatalFailure()) return;
        m_view = FakeView::Create({
            {CODE_PARTY, PREF_PARTY, 0, {20, 400, 220, 600}, u"Party"},
            {CODE_MAP, PREF_MAP, 0, {700, 500, 1000, 740}, u"Map"},
            {CODE_CHAT, PREF_CHAT, UI_CUSTOMIZE_WINDOW_UNLISTED, {20, 20, 420, 200}, u"Chat"},
            {CODE_ABSENT, PREF_ABSENT, 0, {0, 0, 0, 0}, u"Absent"},
        });
        // A window the view names but has not made: placed, never listed.
        FrameDestroy(FakeView::Window(CODE_ABSENT));
    }
    u32 Open() { return OpenPage(DlgOptCustomizeProc, {240, 120, 680, 480}, FRAME_STYLE_POPUP); }
    u32 List() const { return CtlViewGetPage(Child(DLG_CUSTOMIZE_CHILD_VIEW)); }
    u32 Place(u32 index) const { return FrameGetChild(m_view, FakeView::FIRST_PLACE_CODE + index); }
    static void Nudge(u32 place, u32 key) {
        FrameKeyMsg msg{key, 0, 0};
        SendSystem(place, FRAME_MSG_KEY_DOWN, &msg, nullptr);
        FrameUpdatePositions();
    }

    u32 m_view = 0;
};

TEST_F(DlgOptCustomizeTest, ListsShownWindowsAndPlacesEveryOne) {
    PrefSetWindowVisible(PREF_MAP, 1);
    PrefSetWindowVisible(PREF_PARTY, 0);
    Open();
    // Check boxes for the windows that exist and are listed, named by their preference.
    const u32 list = List();
    ASSERT_NE(list, 0u);
    EXPECT_NE(FrameGetChild(list, PREF_PARTY), 0u);
    EXPECT_NE(FrameGetChild(list, PREF_MAP), 0u);
    EXPECT_EQ(FrameGetChild(list, PREF_CHAT), 0u);
    EXPECT_EQ(FrameGetChild(list, PREF_ABSENT), 0u);
    EXPECT_FALSE(CtlBtnIsChecked(FrameGetChild(list, PREF_PARTY)));
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(list, PREF_MAP)));
    // A hidden placement control for each window the view names, unlisted and absent ones too.
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_NE(Place(i), 0u) << i;
        EXPECT_FALSE(FrameIsShown(Place(i))) << i;
    }
    UiMsgFlag on{1};
    FrameBroadcastMessage(UI_MSG_CUSTOMIZE_MODE, &on, nullptr);
    EXPECT_TRUE(FrameIsShown(Place(0)));
    // Ticking a box shows the window; a change made elsewhere ticks the box.
    FrameNotifyParent(FrameGetChild(list, PREF_PARTY), 7, 0, 0);
    EXPECT_TRUE(PrefIsWindowVisible(PREF_PARTY));
    PrefSetWindowVisible(PREF_MAP, 0);
    EXPECT_FALSE(CtlBtnIsChecked(FrameGetChild(list, PREF_MAP)));
    // Closing the page ends the customisation: the controls go, the windows stay.
    FrameDestroy(m_page);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Place(i), 0u) << i;
    EXPECT_NE(FakeView::Window(CODE_PARTY), 0u);
}

TEST_F(DlgOptCustomizeTest, ButtonsFollowMovesResetsAndReverts) {
    Open();
    // All at their defaults: nothing to reset, nothing to revert.
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_REVERT));
    // Moving a window through its placement control enables both.
    Nudge(Place(1), 30);
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_REVERT));
    EXPECT_FLOAT_EQ(FakeView::Rect(CODE_MAP).x0, 701);
    // Reset all: every window back to its default, which is where they all were at opening.
    Nudge(Place(0), 31);
    Push(DLG_CUSTOMIZE_CHILD_RESET);
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_REVERT));
    EXPECT_TRUE(PrefIsWindowDefault(PREF_PARTY));
    EXPECT_TRUE(PrefIsWindowDefault(PREF_MAP));
    FrameUpdatePositions();
    EXPECT_FLOAT_EQ(FakeView::Rect(CODE_PARTY).y0, 400);
    EXPECT_FLOAT_EQ(FakeView::Rect(CODE_MAP).x0, 700);
}

TEST_F(DlgOptCustomizeTest, ResetAfterAMoveEnablesRevertWhenTheOpeningPlacesDiffer) {
    // The party window starts away from its default.
    PrefWindow moved{};
    PrefGetWindow(PREF_PARTY, &moved);
    FramePlacement placement{};
    FrameGetPlacement(FakeView::Window(CODE_PARTY), &placement);
    placement.x0 += 50;
    placement.x1 += 50;
    PrefWindowFromPosition(PREF_PARTY, placement, &moved);
    PrefSetWindow(PREF_PARTY, moved);
    FrameUpdatePositions();
    Open();
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_REVERT));
    Push(DLG_CUSTOMIZE_CHILD_RESET);
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_REVERT));
    FrameUpdatePositions();
    EXPECT_FLOAT_EQ(FakeView::Rect(CODE_PARTY).x0, 20);
    // Revert puts the opening placement back.
    Push(DLG_CUSTOMIZE_CHILD_REVERT);
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_REVERT));
    EXPECT_TRUE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    PrefWindow now{};
    PrefGetWindow(PREF_PARTY, &now);
    EXPECT_TRUE(PrefWindowEqual(now, moved));
    FrameUpdatePositions();
    EXPECT_FLOAT_EQ(FakeView::Rect(CODE_PARTY).x0, 70);
}

TEST_F(DlgOptCustomizeTest, OtherPreferencesDoNotTouchTheButtons) {
    Open();
    PrefWindow other{};
    PrefGetWindow(40, &other);
    other.flags &= ~PREF_WINDOW_DEFAULT_PLACEMENT;
    other.x1 += 30;
    PrefSetWindow(40, other);
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_RESET));
    EXPECT_FALSE(Enabled(DLG_CUSTOMIZE_CHILD_REVERT));
}

TEST_F(DlgOptCustomizeTest, LaysOutTheHeaderColumnAndList) {
    Open();
    Decode();
    FrameUpdatePositions();
    KeepLarge(Picture(), "dlgoptcustomize_page");
    const FrameRect page = FrameGetClientRect(m_page);
    const FrameRect header = FrameGetFrameRect(Child(DLG_CUSTOMIZE_CHILD_HEADER));
    const FrameRect view = FrameGetFrameRect(Child(DLG_CUSTOMIZE_CHILD_VIEW));
    const FrameRect reset = FrameGetFrameRect(Child(DLG_CUSTOMIZE_CHILD_RESET));
    const FrameRect revert = FrameGetFrameRect(Child(DLG_CUSTOMIZE_CHILD_REVERT));
    EXPECT_FLOAT_EQ(header.y1, page.y1);
    EXPECT_FLOAT_EQ(view.y0, page.y0);
    EXPECT_LE(view.y1, header.y0);
    EXPECT_LT(view.x1, reset.x0);
    EXPECT_FLOAT_EQ(reset.x1 - reset.x0, 140);
    EXPECT_FLOAT_EQ(revert.y1, reset.y0); // revert right under reset
}

} // namespace

} // namespace dlgoptcustomize_test
