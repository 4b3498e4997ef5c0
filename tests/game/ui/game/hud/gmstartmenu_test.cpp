// The start menu: which items each situation shows and allows, the key search, the popup's rows, its place
// and mirroring, choosing by press-drag-release, and pinning and unpinning icons on the view.
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmstartmenu_test {

class StartMenuTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().mapKind = 1;
        State().observer = 0;
        State().partyId = 0;
        State().scoreSlices = 0;
    }
    u32 OpenBar() {
        const u32 bar = Open("startmenu", {300, 8, 384, 29}); // the test screen is 400 x 300
        EXPECT_NE(bar, 0u);
        return bar;
    }
    static u32 Popup(u32 bar) { return FrameGetChild(bar, 0); }
    static std::vector<u32> Rows(u32 popup) {
        std::vector<u32> codes;
        for (u32 child = FrameGetRelative(popup, 1, 0); child; child = FrameGetRelative(popup, 5, child))
            codes.push_back(FrameGetChildCode(child));
        return codes;
    }
    static GmStartMenuPopupState Query(u32 popup) {
        GmStartMenuPopupState state{};
        FrameSendMessage(popup, GM_START_MENU_MSG_QUERY, nullptr, &state);
        return state;
    }
    // The middle of a child of the popup, in the popup's coordinates.
    static FrameVec2 Middle(u32 popup, u32 code) {
        const u32 row = FrameGetChild(popup, code);
        const FrameRect r = FrameGetClientRect(row);
        return FrameMapPoint(row, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, popup);
    }
};

TEST_F(StartMenuTest, SituationsShowAndAllowItems) {
    struct Case {
        u32 mapKind, observer, partyId, scoreSlices;
        u32 item;
        bool shown, enabled;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 13, false, false}, // the party window: game maps only
        {1, 0, 0, 0, 13, true, true},
        {1, 1, 0, 0, 10, false, false}, // observers see 11, not 10
        {1, 1, 0, 0, 11, true, true},
        {0, 0, 0, 0, 10, true, true},   // 10 is for outposts
        {1, 0, 0, 0, 10, true, false},
        {0, 0, 0, 0, 14, true, false}, // the party search: outposts, with a party
        {0, 0, 5, 0, 14, true, true},
        {1, 0, 5, 0, 14, false, false},
        {0, 0, 0, 0, 16, true, false}, // the score chart needs a history
        {0, 0, 0, 3, 16, true, true},
        {1, 1, 0, 0, 0, true, false}, // observers do not open their inventory
    };
    for (const Case &c : cases) {
        State().mapKind = c.mapKind;
        State().observer = c.observer;
        State().partyId = c.partyId;
        State().scoreSlices = c.scoreSlices;
        EXPECT_EQ(GmStartMenuItemIsShown(c.item), c.shown) << "item " << c.item << " kind " << c.mapKind;
        EXPECT_EQ(GmStartMenuItemIsEnabled(c.item), c.enabled) << "item " << c.item << " kind " << c.mapKind;
    }
}

TEST_F(StartMenuTest, SharedKeysCycleTheirItems) {
    u32 position = 0;
    EXPECT_EQ(GmStartMenuFindItemByKey(194, &position), 10u);
    EXPECT_EQ(GmStartMenuFindItemByKey(194, &position), 11u);
    EXPECT_EQ(GmStartMenuFindItemByKey(194, &position), START_MENU_NONE);
    EXPECT_EQ(GmStartMenuFindItemsByKey(191), (1u << 13) | (1u << 14));
    EXPECT_EQ(GmStartMenuFindItemsByKey(142), 1u << 15);
    EXPECT_EQ(GmStartMenuFindItemsByKey(1), 0u);
}

TEST_F(StartMenuTest, ThePopupListsTheShownItemsAboveALowRightBar) {
    State().mapKind = 0; // an outpost: item 13 is not listed, item 10 is
    const u32 bar = OpenBar();
    FrameSendMessage(bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    FrameUpdatePositions();
    const u32 popup = Popup(bar);
    ASSERT_NE(popup, 0u);
    const std::vector<u32> rows = Rows(popup);
    const std::vector<u32> expected = {3, 12, 6, (u32)-16, 16, 14, 5, 4, (u32)-15, 10, 9, 8, (u32)-14, 15, 2, 0, 7, 1};
    EXPECT_EQ(rows, expected);
    const GmStartMenuPopupState state = Query(popup);
    EXPECT_TRUE(state.above);
    EXPECT_TRUE(state.mirrorX);
    EXPECT_FALSE(state.mirrorY);
    // The toggle closes it again.
    FrameSendMessage(bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    EXPECT_EQ(Popup(bar), 0u);
}

TEST_F(StartMenuTest, PressDragReleaseChoosesTheItemUnderThePointer) {
    State().mapKind = 0;
    const u32 bar = OpenBar();
    FrameSendMessage(bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    FrameUpdatePositions();
    u32 popup = Popup(bar);
    ASSERT_NE(popup, 0u);
    // Dragging over row 15 highlights it; over a separator nothing.
    FrameVec2 at = Middle(popup, 15);
    FrameSendMessage(popup, GM_START_MENU_MSG_HIGHLIGHT, &at, nullptr);
    EXPECT_EQ(Query(popup).highlighted, 15u);
    FrameVec2 gap = Middle(popup, (u32)-14);
    FrameSendMessage(popup, GM_START_MENU_MSG_HIGHLIGHT, &gap, nullptr);
    EXPECT_EQ(Query(popup).highlighted, START_MENU_NONE);
    // Releasing over the separator chooses nothing and the menu stays.
    FrameSendMessage(popup, GM_START_MENU_MSG_CHOOSE, &gap, nullptr);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(Popup(bar), popup);
    // Releasing over an item the situation does not allow leaves the menu open (16: no score history).
    FrameVec2 score = Middle(popup, 16);
    FrameSendMessage(popup, GM_START_MENU_MSG_CHOOSE, &score, nullptr);
    EXPECT_TRUE(Heard().empty());
    ASSERT_EQ(Popup(bar), popup);
    // Releasing over the quest log performs it and closes the menu.
    FrameSendMessage(popup, GM_START_MENU_MSG_CHOOSE, &at, nullptr);
    EXPECT_EQ(Heard(), std::vector<std::string>{"start menu 15"});
    EXPECT_EQ(Popup(bar), 0u);
}

TEST_F(StartMenuTest, PinnedIconsKeepTheirPlaceAndUnpin) {
    const u32 bar = OpenBar();
    const u32 view = m_host.View();
    EXPECT_FALSE(GmStartMenuItemIsPinned(9));
    // The bar tells the view an item was dragged out at a point: pinned there.
    FrameVec2 point{100, 600};
    FrameNotifyParent(bar, GM_START_MENU_NOTIFY_PIN, 9, (unsigned_ptr)&point);
    FrameUpdatePositions();
    EXPECT_EQ(Heard(), std::vector<std::string>{"pin 9"});
    const u32 icon = FrameGetChild(view, HUD_CODE_START_MENU_ICON_FIRST + 9);
    ASSERT_NE(icon, 0u);
    EXPECT_TRUE(GmStartMenuItemIsPinned(9));
    PrefWindow window{};
    GmStartMenuItemGetWindowPref(9, &window);
    EXPECT_EQ(window.flags & 0x3, PREF_WINDOW_SHOWN);
    FrameVec2 pos{};
    FrameGetLayout(icon, &pos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 100);
    EXPECT_FLOAT_EQ(pos.y, 600);
    // A view made again restores it from the preference; an unpinned item gets none.
    FrameDestroy(icon);
    GmStartMenuRestoreIcon(9, view, HUD_CODE_START_MENU_ICON_FIRST + 9);
    GmStartMenuRestoreIcon(4, view, HUD_CODE_START_MENU_ICON_FIRST + 4);
    FrameUpdatePositions();
    const u32 restored = FrameGetChild(view, HUD_CODE_START_MENU_ICON_FIRST + 9);
    ASSERT_NE(restored, 0u);
    EXPECT_EQ(FrameGetChild(view, HUD_CODE_START_MENU_ICON_FIRST + 4), 0u);
    FrameGetLayout(restored, &pos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 100);
    EXPECT_FLOAT_EQ(pos.y, 600);
    // Dropped on the bar: unpinned, the preference back to flags 3.
    FrameNotifyParent(restored, GM_START_MENU_ICON_NOTIFY_UNPIN, 9, 0);
    EXPECT_EQ(Heard(), std::vector<std::string>{"unpin 9"});
    EXPECT_EQ(FrameGetChild(view, HUD_CODE_START_MENU_ICON_FIRST + 9), 0u);
    EXPECT_FALSE(GmStartMenuItemIsPinned(9));
    GmStartMenuItemGetWindowPref(9, &window);
    EXPECT_EQ(window.flags, 3u);
}

} // namespace gmstartmenu_test
