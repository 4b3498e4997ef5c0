// The HUD's small controls on the software device with the sample art: the gold display's coins and its
// red when the character cannot pay, the gold entry's coins, the status dots in their order with the combo
// image, and the core-action control's open menu and its choices. TN_UI_PICTURES=folder keeps the pictures.
#include "engine/controls/ctlframelist.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/hud/gmcoreaction.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmstatusdot.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace hudcontrols_test {

class HudControlsTest : public HudTest {
protected:
    std::vector<u32> Draw(const char *name) {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        return pixels;
    }
    static FrameRect RectOf(u32 frame) { return FrameGetFrameRect(frame); }
    static u32 Centre(const std::vector<u32> &px, u32 frame) {
        const FrameRect r = RectOf(frame);
        return PixelAt(px, (u32)((r.x0 + r.x1) / 2), (u32)((r.y0 + r.y1) / 2));
    }
    // How many pixels of a frame's rectangle are of a hue: the numbers' glyphs blend their colour into the
    // background at their edges, so the test asks for the hue rather than the exact colour.
    static u32 CountRed(const std::vector<u32> &px, u32 frame) {
        return Count(px, frame, [](u32 r, u32 g, u32 b) { return r > 0xB0 && g < 0x70 && b < 0x70; });
    }
    static u32 CountPale(const std::vector<u32> &px, u32 frame) {
        return Count(px, frame,
                     [](u32 r, u32 g, u32 b) { return r > 0xB0 && g > 0xA8 && b > 0x80 && b < g; });
    }
    template <typename F> static u32 Count(const std::vector<u32> &px, u32 frame, F hue) {
        const FrameRect r = RectOf(frame);
        u32 count = 0;
        for (u32 y = (u32)r.y0; y < (u32)r.y1 && y < HEIGHT; ++y)
            for (u32 x = (u32)r.x0; x < (u32)r.x1 && x < WIDTH; ++x) {
                const u32 c = PixelAt(px, x, y);
                count += hue((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF) ? 1 : 0;
            }
        return count;
    }
    // The image of cell index of an art file cut into cells of side, row by row.
    static u32 CellColor(u32 fileId, u32 side, u32 columns, u32 index) {
        return ArtColor(fileId, (index % columns) * side + side / 2, (index / columns) * side + side / 2);
    }
};

TEST_F(HudControlsTest, TheGoldDisplayAndEntry) {
    State().gold = 1999;
    State().goldStorage = 50000;
    const u32 display = FrameCreate(m_host.View(), GOLD_STYLE_AFFORDABLE | GOLD_STYLE_LEFT, 140, GmGoldProc,
                                    nullptr, nullptr);
    FrameSetPosition(display, {20, 200}, {240, 32});
    FrameSendMessage(display, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)234567, nullptr);
    const u32 entry = Open("goldedit", {20, 120, 220, 148});
    FrameSendMessage(entry, GM_GOLD_EDIT_MSG_SET_VALUE, (void *)(unsigned_ptr)12500, nullptr);
    std::vector<u32> px = Draw("hud_gold");
    // The coins: platinum image 0, gold image 1, on the display and on the entry.
    const u32 platinum = CellColor(GOLD_ART_COINS, 32, 2, 0), gold = CellColor(GOLD_ART_COINS, 32, 2, 1);
    EXPECT_TRUE(Near(Centre(px, FrameGetChild(display, GOLD_CHILD_PLATINUM_COIN)), platinum));
    EXPECT_TRUE(Near(Centre(px, FrameGetChild(display, GOLD_CHILD_GOLD_COIN)), gold));
    EXPECT_TRUE(Near(Centre(px, FrameGetChild(entry, GOLD_EDIT_CHILD_ICON_PLAT)), platinum));
    EXPECT_TRUE(Near(Centre(px, FrameGetChild(entry, GOLD_EDIT_CHILD_ICON_GOLD)), gold));
    // Left to right: platinum number, its coin, the gold number, its coin.
    EXPECT_LT(RectOf(FrameGetChild(display, GOLD_CHILD_PLATINUM_TEXT)).x1,
              RectOf(FrameGetChild(display, GOLD_CHILD_PLATINUM_COIN)).x1);
    EXPECT_LT(RectOf(FrameGetChild(display, GOLD_CHILD_PLATINUM_COIN)).x1,
              RectOf(FrameGetChild(display, GOLD_CHILD_GOLD_TEXT)).x1);
    // 234,567 is more than 1,999: the numbers are red; a price of 2,000 turns red at 1,999 gold too.
    EXPECT_GT(CountRed(px, FrameGetChild(display, GOLD_CHILD_GOLD_TEXT)), 0u);
    FrameSendMessage(display, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)2000, nullptr);
    Inject("UI_MSG_GOLD_CHARACTER_CHANGED gold=2000");
    px = Draw("hud_gold_affordable");
    EXPECT_EQ(CountRed(px, FrameGetChild(display, GOLD_CHILD_GOLD_TEXT)), 0u);
    EXPECT_GT(CountPale(px, FrameGetChild(display, GOLD_CHILD_GOLD_TEXT)), 0u);
    Inject("UI_MSG_GOLD_CHARACTER_CHANGED gold=1999");
    px = Draw("hud_gold_red");
    EXPECT_GT(CountRed(px, FrameGetChild(display, GOLD_CHILD_GOLD_TEXT)), 0u);
}

TEST_F(HudControlsTest, StatusDotsInTheirOrderWithTheCombo) {
    State().liveAgents = {7, 8, 9};
    State().kinds = {{7, AGENT_KIND_CHARACTER}, {8, AGENT_KIND_GADGET}, {9, AGENT_KIND_CHARACTER}};
    State().charFlags[7] = 0x8802;
    State().combos[7] = 2;
    State().controlled = 7;
    const u32 dots = Open("dots", {100, 100, 200, 116});
    std::vector<u32> px = Draw("hud_dots");
    // From the right edge leftward: the combo image, then children 2, 3 and 4.
    const u32 order[] = {STATUS_DOT_CHILD_COMBO, 2, 3, 4};
    for (u32 i = 0; i < 4; ++i) {
        const FrameRect r = RectOf(FrameGetChild(dots, order[i]));
        EXPECT_EQ(r.x1, 200 - 16.0f * (f32)i) << order[i];
    }
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dots, 1)));
    EXPECT_TRUE(
        Near(Centre(px, FrameGetChild(dots, STATUS_DOT_CHILD_COMBO)), CellColor(STATUS_COMBO_ART, 16, 2, 1)));
    EXPECT_TRUE(Near(Centre(px, FrameGetChild(dots, 2)), CellColor(STATUS_DOT_ART, 16, 2, 1)));
    EXPECT_TRUE(Near(Centre(px, FrameGetChild(dots, 4)), CellColor(STATUS_DOT_ART, 16, 2, 3)));
    FrameVec2 size = FrameMeasureUnbounded(dots);
    EXPECT_EQ(size.x, 64.0f);
    // Another agent's combo hides ours; a state the client does not know hides it too; flags outside the
    // mask change nothing, another agent's flags neither.
    Inject("UI_MSG_AGENT_COMBO_STATE agent=9 state=1");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dots, STATUS_DOT_CHILD_COMBO)));
    Inject("UI_MSG_AGENT_COMBO_STATE agent=7 state=3");
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dots, STATUS_DOT_CHILD_COMBO)));
    Inject("UI_MSG_AGENT_COMBO_STATE agent=7 state=4");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dots, STATUS_DOT_CHILD_COMBO)));
    Inject("UI_MSG_AGENT_STATUS_FLAGS agent=7 flags=0x80 mask=0x1");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dots, 1)));
    Inject("UI_MSG_AGENT_STATUS_FLAGS agent=9 flags=0x80 mask=0x80");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dots, 1)));
    Inject("UI_MSG_AGENT_STATUS_FLAGS agent=7 flags=0x80 mask=0x80");
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dots, 1)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dots, 2)));
    // A gadget shows nothing.
    FrameSendMessage(dots, GM_STATUS_DOT_MSG_SET_AGENT, (void *)(unsigned_ptr)8, nullptr);
    for (u32 code = 0; code < STATUS_DOT_CHILDREN; ++code)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(dots, code)));
    EXPECT_EQ(FrameMeasureUnbounded(dots).x, 0.0f);
}

TEST_F(HudControlsTest, TheCoreActionMenuOpenAndItsChoices) {
    State().liveAgents = {7, 9};
    State().controlled = 7;
    State().kinds = {{7, AGENT_KIND_CHARACTER}, {9, AGENT_KIND_CHARACTER}};
    State().allegiances[9] = 6;
    State().charData = {9};
    const u32 control = Open("coreaction", {100, 200, 140, 224});
    FrameSendMessage(control, GM_CORE_ACTION_MSG_SET_AGENT, (void *)(unsigned_ptr)9, nullptr);
    const u32 menu = FrameGetChild(control, GM_CORE_ACTION_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    FrameSetPosition(menu, {0, 0}, {40, 24});
    const std::vector<u32> closed = Draw("hud_coreaction_closed");
    // The menu's button opens the list, which the control fills.
    FrameNotifyParent(FrameGetChild(menu, UI_DROP_MENU_CHILD_BUTTON), 7, 0, 0);
    const u32 list = FrameGetChild(menu, CTL_LIST_ENTRIES);
    ASSERT_NE(list, 0u);
    EXPECT_FALSE(CtlFrameListIsEmpty(list));
    const std::vector<u32> open = Draw("hud_coreaction_open");
    const FrameRect r = RectOf(list);
    EXPECT_GT(r.y1 - r.y0, 20.0f); // three entries
    u32 changed = 0;
    for (u32 y = (u32)std::max(r.y0, 0.0f); y < (u32)r.y1; ++y)
        for (u32 x = (u32)r.x0; x < (u32)r.x1; ++x) changed += PixelAt(open, x, y) != PixelAt(closed, x, y);
    EXPECT_GT(changed, 50u);
    // Choices: the call (a character with data but not of view flag 0x10: the target call kind), an action.
    Calls();
    FrameNotifyParent(menu, UI_DROP_MENU_NOTIFY_CHOSEN, CORE_ACTION_CALL_TARGET, 0);
    FrameNotifyParent(menu, UI_DROP_MENU_NOTIFY_CHOSEN, CORE_ACTION_WORLD_FIRST + 2, 0);
    State().charFlags[9] = 0x10;
    FrameNotifyParent(menu, UI_DROP_MENU_NOTIFY_CHOSEN, CORE_ACTION_CALL_TARGET, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendTargetCall 10 9", "CharCliSendCoreAction55 9 0",
                                                 "CharCliSendTargetCall 0 9"}));
}

} // namespace hudcontrols_test
