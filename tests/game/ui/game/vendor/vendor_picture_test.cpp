// Pictures of the merchant pages on the software device with the sample art: the buy page draws its detail
// over the stock rows when a row is selected and nothing there when none is; the learn page's cost line turns
// to the warning colour in its skill-point part, its gold part or both, and not with enough of each; the
// unlock-hero page paints a short hero's cost in red until the points suffice; the trader's sell page draws
// the quoted item; the craft page paints a material the player lacks in red; the tabard designer draws its
// colour picker beside the figure and its emblem thumbnails upright.
// TN_UI_PICTURES=folder keeps them to look at.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constitem.h"
#include "game/gamemsg.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vnint.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vendor_picture_test {

class VendorPictureTest : public HudTest {
protected:
    std::vector<u32> Draw(const char *name) {
        FrameUpdatePositions();
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        return pixels;
    }
    u32 Window() {
        const u32 window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(window, {0, 0}, {400, 300});
        return window;
    }
    static u32 AddPage(u32 window, VnTabDesc desc) {
        FrameSendMessage(window, VnFrameAddService, &desc, nullptr);
        u32 page = 0;
        FrameSendMessage(FrameGetChild(window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)0, &page);
        return page;
    }
    // How many pixels of a frame's rectangle are near a colour, and how many differ from the clear colour.
    static u32 Count(const std::vector<u32> &px, FrameRect rect, bool (*test)(u32)) {
        u32 count = 0;
        for (u32 y = (u32)rect.y0; y < (u32)rect.y1 && y < HEIGHT; ++y)
            for (u32 x = (u32)rect.x0; x < (u32)rect.x1 && x < WIDTH; ++x)
                if (test(PixelAt(px, x, y))) ++count;
        return count;
    }
    static bool Drawn(u32 c) { return (c & 0xFFFFFF) != 0; }
    static bool Near(u32 a, u32 b) {
        for (u32 shift : {0u, 8u, 16u})
            if (std::abs((i32)(a >> shift & 0xFF) - (i32)(b >> shift & 0xFF)) > 12) return false;
        return true;
    }
    static bool Reddish(u32 c) {
        const u32 r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        return r > 150 && g < 110 && b < 110;
    }
};

TEST_F(VendorPictureTest, TheBuyPageWithItsDetail) {
    HudFake::State().gold = 1000;
    HudFake::State().items[7].value = 10;
    HudFake::State().items[8].value = 25;
    static const u32 ids[] = {7, 8};
    VnTabDesc desc{};
    desc.service = CHAR_TRANSACTION_BUY;
    desc.buy.factor = 1.0f;
    desc.buy.count = 2;
    desc.buy.ids = ids;
    const u32 page = AddPage(Window(), desc);
    const u32 detail = FrameGetChild(page, 4);
    std::vector<u32> px = Draw("vendor_buy_detail");
    ASSERT_TRUE(FrameIsShown(detail));
    const FrameRect rect = FrameGetFrameRect(detail);
    const u32 withDetail = Count(px, rect, Drawn);
    EXPECT_GT(withDetail, 100u);
    // Each offered item has its row in the list, drawn.
    const u32 rows = CtlViewGetPage(FrameGetChild(page, 2));
    for (u32 id : ids) {
        const u32 row = CtlFrameListGetItemFrameId(rows, id);
        ASSERT_NE(row, 0u) << id;
        const FrameRect r = FrameGetFrameRect(row);
        EXPECT_GE(std::abs(r.y1 - r.y0), 32.0f) << id;
        EXPECT_GT(Count(px, r, Drawn), 100u) << id;
    }
    // No selection: the detail is gone and its place shows less.
    CtlFrameListClearSelection(CtlViewGetPage(FrameGetChild(page, 2)));
    px = Draw("vendor_buy_none");
    EXPECT_FALSE(FrameIsShown(detail));
    EXPECT_LT(Count(px, rect, Drawn), withDetail);
}

TEST_F(VendorPictureTest, TheLearnPageWarnsInRed) {
    HudFake::State().controlled = 5;
    HudFake::State().gold = 10; // less than any price
    HudFake::State().stats[13] = 0;
    static const u32 pairs[] = {1, 0};
    VnTabDesc desc{};
    desc.service = CHAR_TRANSACTION_LEARN_SKILL;
    desc.learn.count = 1;
    desc.learn.pairs = pairs;
    const u32 page = AddPage(Window(), desc);
    const u32 cost = FrameGetChild(page, 4);
    std::vector<u32> px = Draw("vendor_learn_cost");
    const u32 bothShort = Count(px, FrameGetFrameRect(cost), Reddish);
    EXPECT_GT(bothShort, 10u);
    // Each short part is red on its own, and nothing is with enough of both.
    struct Case {
        i32 points;
        u32 gold;
        bool red;
    } cases[] = {{1, 10, true}, {0, 1000, true}, {1, 1000, false}};
    for (const Case &c : cases) {
        HudFake::State().stats[13] = c.points;
        HudFake::State().gold = c.gold;
        const u32 stat = 13;
        FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)&stat, nullptr);
        px = Draw("vendor_learn_cost_part");
        const u32 red = Count(px, FrameGetFrameRect(cost), Reddish);
        if (c.red) {
            EXPECT_GT(red, 5u) << c.points << " " << c.gold;
            EXPECT_LT(red, bothShort) << c.points << " " << c.gold;
        } else {
            EXPECT_EQ(red, 0u) << c.points << " " << c.gold;
        }
    }
}

TEST_F(VendorPictureTest, TheUnlockHeroPageShowsAShortCostInRed) {
    HudFake::State().stats[11] = 0;
    VnTabDesc desc{};
    desc.service = CHAR_TRANSACTION_UNLOCK_HERO;
    const u32 page = AddPage(Window(), desc);
    CharHeroData hero{};
    hero.hero = 1;
    hero.profPrimary = 2;
    const GameMsgHeroUnlock result{0, 1, &hero};
    FrameBroadcastMessage(UI_MSG_UNLOCK_HERO_RESULT, (void *)&result, nullptr);
    FrameUpdatePositions();
    const u32 rows = CtlViewGetPage(FrameGetChild(FrameGetChild(page, 3), 1));
    const u32 row = CtlFrameListGetItemFrameId(rows, 1);
    ASSERT_NE(row, 0u);
    std::vector<u32> px = Draw("vendor_unlock_hero");
    EXPECT_GT(Count(px, FrameGetFrameRect(FrameGetChild(row, 2)), Reddish), 5u);
    // Enough points: the cost is no longer red.
    HudFake::State().stats[11] = 1000000;
    const u32 stat = 11;
    FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)&stat, nullptr);
    px = Draw("vendor_unlock_hero_affordable");
    EXPECT_GT(Count(px, FrameGetFrameRect(FrameGetChild(row, 2)), Drawn), 5u);
    EXPECT_EQ(Count(px, FrameGetFrameRect(FrameGetChild(row, 2)), Reddish), 0u);
}

TEST_F(VendorPictureTest, TheTraderSellPageWithAQuote) {
    HudFakeState &state = HudFake::State();
    state.playerInventory = 1;
    state.vendor.bagItems[0] = 100;
    state.items[100].inventory = 1;
    for (u32 id : {5u, 6u}) {
        HudFakeState::Item &item = state.items[id];
        item.itemType = 11;
        item.flags = 0x80020;
        item.inventory = 1;
        item.inBag = 0;
        item.quantity = id == 5 ? 25 : 7;
    }
    const u32 window = Window();
    VnTabDesc desc{};
    desc.service = CHAR_TRANSACTION_TRADE_SELL;
    desc.words[0] = 11;
    desc.words[1] = 10;
    const u32 page = AddPage(window, desc);
    const u32 inventory = FrameGetChild(page, 6), detail = FrameGetChild(page, 5);
    u32 row = 0;
    FrameSendMessage(inventory, VnPlayerInventoryGetItemFrame, (void *)5, &row);
    ASSERT_NE(row, 0u);
    FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, 0, 0);
    FrameSendMessage(FrameGetChild(page, 2), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    const GameMsgPair quote{5, 120};
    FrameBroadcastMessage(UI_MSG_TRADER_QUOTE_DONE, (void *)&quote, nullptr);
    ASSERT_TRUE(FrameIsShown(detail));
    const std::vector<u32> px = Draw("vendor_trader_sell_quote");
    EXPECT_GT(Count(px, FrameGetFrameRect(detail), Drawn), 100u);
}

TEST_F(VendorPictureTest, TheCraftPageShowsAShortMaterialInRed) {
    HudFakeState &state = HudFake::State();
    state.playerInventory = 1;
    state.gold = 1000;
    u32 formula = 0;
    for (; formula < ITEM_FORMULAS; ++formula) {
        const ConstItemFormula &f = *ConstItemGetFormula(formula);
        if (f.count == 1 && !f.flags && f.cost <= 1000 && f.materials[0].amount >= 2) break;
    }
    ASSERT_LT(formula, ITEM_FORMULAS);
    const ConstItemMaterial &m = ConstItemGetFormula(formula)->materials[0];
    HudFakeState::Item &stack = state.items[10];
    stack.itemType = 11;
    stack.element = m.element;
    stack.quantity = m.amount - 1;
    stack.inventory = 1;
    stack.inBag = 0;
    state.inventory.formulas[50] = formula;
    state.items[50].formulaArg = 1;
    static const u32 ids[] = {50};
    VnTabDesc desc{};
    desc.service = CHAR_TRANSACTION_CRAFT;
    desc.buy.count = 1;
    desc.buy.ids = ids;
    const u32 page = AddPage(Window(), desc);
    const u32 detail = FrameGetChild(page, 4);
    ASSERT_TRUE(FrameIsShown(detail));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 0)));
    std::vector<u32> px = Draw("vendor_craft_short");
    const FrameRect cell = FrameGetFrameRect(FrameGetChild(FrameGetChild(detail, 4), 0));
    const u32 red = Count(px, cell, Reddish);
    EXPECT_GT(red, 5u) << cell.x0 << " " << cell.y0 << " " << cell.x1 << " " << cell.y1;
    // One more piece covers the craft: the count turns from red.
    stack.quantity = m.amount;
    const u32 changed = 10;
    FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, (void *)&changed, nullptr);
    px = Draw("vendor_craft_enough");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 0)));
    EXPECT_LT(Count(px, cell, Reddish), red);
}

TEST_F(VendorPictureTest, TheTabardDesignerBesideTheFigure) {
    HudFake::State().guild.myGuildId = 1;
    HudFake::State().guild.myRank = 5;
    HudFake::State().gold = 10000;
    VnTabDesc desc{};
    desc.service = CHAR_TRANSACTION_GUILD_TABARD;
    desc.value = 5000;
    const u32 page = AddPage(Window(), desc);
    const u32 colors = FrameGetChild(page, 2);
    ASSERT_NE(colors, 0u);
    const std::vector<u32> px = Draw("vendor_tabard_designer");
    // The swatches and slot buttons draw in the picker's visible part.
    const FrameRect rect = FrameGetFrameRect(colors);
    EXPECT_GT(Count(px, rect, Drawn), 100u) << rect.x0 << " " << rect.y0 << " " << rect.x1 << " " << rect.y1;
}

// The thumbnails compose the frame art and the emblem in the picker's image list, which keeps images the way
// up their files hold them: drawn as they are, the art's upper half shows at the thumbnail's top.
TEST_F(VendorPictureTest, TheEmblemThumbnailsStandUpright) {
    HudFake::State().guild.myGuildId = 1;
    HudFake::State().guild.myRank = 5;
    VnTabDesc desc{};
    desc.service = CHAR_TRANSACTION_GUILD_TABARD;
    desc.value = 5000;
    const u32 page = AddPage(Window(), desc);
    const u32 list = CtlViewGetPage(FrameGetChild(FrameGetChild(page, 3), 0));
    // The second thumbnail is not selected: its frame image 0 lies over the rest.
    const u32 thumb = CtlFrameListGetItemFrameId(list, 1);
    ASSERT_NE(thumb, 0u);
    const std::vector<u32> px = Draw("vendor_tabard_emblems");
    const FrameRect r = FrameGetFrameRect(thumb);
    const u32 x = (u32)((r.x0 + r.x1) / 2);
    // Frame y grows upward: y1 is the thumbnail's top. Frame image 0 is the art's first column of cells.
    const u32 top = PixelAt(px, x, (u32)(r.y1 - (r.y1 - r.y0) / 4));
    const u32 bottom = PixelAt(px, x, (u32)(r.y0 + (r.y1 - r.y0) / 4));
    EXPECT_TRUE(Near(top, UiContentArtColor(61201, 0))) << std::hex << top;
    EXPECT_TRUE(Near(bottom, UiContentArtColor(61201, 4))) << std::hex << bottom;
}

} // namespace vendor_picture_test
