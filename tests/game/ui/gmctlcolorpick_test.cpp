// The colour picker: its grid, its tinted swatches read back from the software device, the hover growth
// of a swatch, selection by message and by refilling.
#include "engine/controls/ctldef.h"
#include "engine/frame/frint.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/tool/constitemcolor.h"
#include "game/ui/game/controls/gmctlcolorpick.h"
#include "tests/game/ui/uiitemtestutil.h"

#include <gtest/gtest.h>

namespace gmctlcolorpick_test {

// Ten dye colours, one dye each.
const u32 s_dyes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

class GmCtlColorPickTest : public UiItemTest {
protected:
    u32 Picker(u32 parent, FrameRect rect, u32 hideFirst, u32 selection = 0, u32 rows = 2) {
        m_create = {s_dyes, 0, hideFirst, 10, rows, selection};
        return Make(parent, GmCtlColorPickProc, rect, 0, &m_create);
    }
    static FrameRect Rect(u32 id) {
        FrameVec2 pos, size, parentSize;
        u32 flags;
        FrameGetLayout(id, &pos, &size, &parentSize, &flags);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    static void Tick(float dt) {
        FrameTickData tick{dt, dt};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    GmCtlColorPickCreate m_create{};
};

TEST_F(GmCtlColorPickTest, GridOfTwoRows) {
    const u32 id = Picker(0, {100, 100, 300, 200}, 0);
    struct Case {
        u32 index;
        FrameRect rect;
    } cases[] = {
        {0, {0, 60, 40, 100}}, {4, {160, 60, 200, 100}}, {5, {0, 20, 40, 60}}, {9, {160, 20, 200, 60}}};
    for (const Case &c : cases) {
        const FrameRect r = Rect(FrameGetChild(id, c.index));
        EXPECT_FLOAT_EQ(r.x0, c.rect.x0) << c.index;
        EXPECT_FLOAT_EQ(r.y0, c.rect.y0) << c.index;
        EXPECT_FLOAT_EQ(r.x1, c.rect.x1) << c.index;
        EXPECT_FLOAT_EQ(r.y1, c.rect.y1) << c.index;
    }
    FrameDestroy(id);
}

TEST_F(GmCtlColorPickTest, TintedSwatchesAndHideFirst) {
    const u32 id = Picker(0, {100, 100, 300, 200}, 1, 9);
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "gmctlcolorpick");
    // Swatch j's centre on the screen: row 0 along the top.
    auto centre = [&](u32 j) { return PixelAt(px, 100 + 40 * (j % 5) + 20, 200 - 40 * (j / 5) - 20); };
    // Hidden first swatch: the frame's transparent middle shows the cleared screen.
    EXPECT_EQ(centre(0), 0xFF000000u);
    // The grey base tinted by each colour's shift: colours differ from one another and from black.
    const u32 base = UiContentArtColor(GM_COLOR_PICK_ART, 3);
    for (u32 j = 1; j < 10; ++j) {
        EXPECT_NE(centre(j), 0xFF000000u) << j;
        ConstColorShift shift;
        ConstItemColorGetShift(s_dyes[j], ITEM_FLAG_DYED, 0, &shift);
        const bool identity =
            shift.v[0] == 0 && shift.v[1] == 1 && shift.v[2] == 0 && shift.v[3] == 1 && shift.v[4] == 1;
        if (!identity) EXPECT_FALSE(Near(centre(j), base)) << j;
    }
    u32 distinct = 0;
    for (u32 j = 1; j < 9; ++j) distinct += centre(j) != centre(j + 1);
    EXPECT_GE(distinct, 6u);
    // The idle frame (image 0) at a swatch's edge, drawn 85 % of the cell and centred: 3 units in.
    const u32 edge = PixelAt(px, 100 + 40 + 4, 200 - 20);
    EXPECT_TRUE(Near(edge, UiContentArtColor(GM_COLOR_PICK_ART, 0))) << std::hex << edge;
    // The selected swatch (9) is drawn active: frame image 2 (still at 85 %: no tick has passed). Its
    // selection marker lies over the frame; without it the frame shows alone.
    FrameDestroy(FrameGetChild(FrameGetChild(id, 9), 0));
    Render();
    const u32 selectedEdge = PixelAt(ReadPixels(), 100 + 160 + 4, 200 - 40 - 20);
    EXPECT_TRUE(Near(selectedEdge, UiContentArtColor(GM_COLOR_PICK_ART, 2))) << std::hex << selectedEdge;
    FrameDestroy(id);
}

// The selected swatch carries the animated selection marker over its whole cell: two rings of the rings
// art, added to what lies below, whose band (10/77 of the cell) covers the margin the 85 % frame leaves
// clear; the other swatches show none. The second ring's pattern scrolls round the cell.
TEST_F(GmCtlColorPickTest, TheSelectedSwatchShowsTheAnimatedMarker) {
    const u32 id = Picker(0, {100, 100, 300, 200}, 0, 9);
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "gmctlcolorpick_marker");
    // Swatch 9 holds x 260-300, y 120-160; swatch 8 to its left, x 220-260. One unit inside a cell's edge
    // lies in the marker's band and outside the frame, where only the cleared screen is below.
    struct Point {
        u32 x, y;
    } selected[] = {{261, 140}, {298, 140}, {280, 121}, {280, 158}, {261, 121}},
      other[] = {{221, 140}, {258, 140}, {240, 121}, {240, 158}};
    for (const Point &p : selected) EXPECT_NE(PixelAt(px, p.x, p.y), 0xFF000000u) << p.x << "," << p.y;
    for (const Point &p : other) EXPECT_EQ(PixelAt(px, p.x, p.y), 0xFF000000u) << p.x << "," << p.y;
    // The marker is each swatch's child 0, shown on the selected one only.
    const u32 marker = FrameGetChild(FrameGetChild(id, 9), 0);
    ASSERT_NE(marker, 0u);
    EXPECT_TRUE(FrameIsShown(marker));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(id, 8), 0)));
    // A quarter of a second later the pattern has moved round the ring.
    std::vector<u32> band;
    for (u32 x = 261; x < 299; ++x) band.push_back(PixelAt(px, x, 121));
    FrameTimerAdvanceAll(0.25f);
    Render();
    const std::vector<u32> later = ReadPixels();
    u32 moved = 0;
    for (u32 x = 261; x < 299; ++x) moved += PixelAt(later, x, 121) != band[x - 261];
    EXPECT_GT(moved, 0u);
    FrameDestroy(id);
}

TEST_F(GmCtlColorPickTest, HoverGrowsWithoutOvershoot) {
    const u32 id = Picker(0, {100, 100, 300, 200}, 0, 9);
    const u32 swatch = FrameGetChild(id, 2);
    Render();
    Move(100 + 80 + 20, 200 - 20);
    Render();
    float scale = 0, target = 0, last = 0;
    GmCtlColorSwatchGetScale(swatch, &scale, &target);
    EXPECT_FLOAT_EQ(target, 1.0f);
    EXPECT_FLOAT_EQ(scale, GM_COLOR_SWATCH_IDLE);
    last = scale;
    for (u32 i = 0; i < 18; ++i) { // 0.3 s
        Tick(1.0f / 60);
        Render();
        GmCtlColorSwatchGetScale(swatch, &scale, &target);
        EXPECT_GE(scale, last) << i;
        EXPECT_LE(scale, 1.0f) << i;
        last = scale;
    }
    EXPECT_GT(scale, 0.99f);
    FrameDestroy(id);
}

TEST_F(GmCtlColorPickTest, MessageSelectsLikeAClick) {
    const u32 parent = Parent();
    RecordNotes(parent);
    const u32 id = Picker(parent, {100, 100, 300, 200}, 0, 0);
    FrameSendMessage(id, GM_CTL_COLOR_PICK_MSG_SELECT, (void *)(unsigned_ptr)3, nullptr);
    EXPECT_EQ(Notes(id), (std::vector<std::pair<u32, u32>>{{6, 3}}));
    u32 selection = 0;
    FrameSendMessage(id, GM_CTL_COLOR_PICK_MSG_GET_SELECTION, nullptr, &selection);
    EXPECT_EQ(selection, 3u);
    EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(id, 3)), 1u);
    EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(id, 0)), 0u);
    TestExpectAssertion(
        [&] { FrameSendMessage(id, GM_CTL_COLOR_PICK_MSG_SELECT, (void *)(unsigned_ptr)10, nullptr); },
        "colorIndex < m_colorCount");
    FrameDestroy(parent);
}

TEST_F(GmCtlColorPickTest, RefillChecksOnlyTheNewSelection) {
    const u32 id = Picker(0, {100, 100, 300, 200}, 0, 2);
    const u32 other[10] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    GmCtlColorPickFill fill{other, 7};
    FrameSendMessage(id, GM_CTL_COLOR_PICK_MSG_FILL, &fill, nullptr);
    u32 checked = 0;
    for (u32 i = 0; i < 10; ++i) checked += CtlBtnIsChecked(FrameGetChild(id, i));
    EXPECT_EQ(checked, 1u);
    EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(id, 7)), 1u);
    EXPECT_NE(FrameGetChild(id, 9), 0u);
    EXPECT_EQ(FrameGetChild(id, 10), 0u);
    FrameDestroy(id);
}

} // namespace gmctlcolorpick_test
