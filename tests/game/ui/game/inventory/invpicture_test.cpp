// Pictures of the inventory windows on the software device with the sample art: the bags bar draws each
// empty slot's background and the trash; the open bag draws its background grid around its slots and
// follows the bag chosen; the material storage draws its grid and each element's icon, bright for a held
// material and dim for an empty one. TN_UI_PICTURES=folder keeps them to look at.
#include "engine/gr/grtex.h"
#include "game/const/constitem.h"
#include "game/pref/prapi.h"
#include "game/seam/cpsseam.h"
#include "game/ui/uiart.h"
#include "game/ui/uiicon.h"
#include "tests/game/ui/game/inventory/invtestutil.h"

#include <gtest/gtest.h>

namespace invpicture_test {

using namespace invtest;

class InvPictureTest : public InvTest {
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
    // How many pixels of a frame's rectangle are near one of the colours of an art's cells.
    static std::vector<u32> All(u32 cells) {
        std::vector<u32> all(cells);
        for (u32 i = 0; i < cells; ++i) all[i] = i;
        return all;
    }
    static u32 Count(const std::vector<u32> &px, u32 frame, u32 art, std::initializer_list<u32> cells) {
        return Count(px, frame, art, std::vector<u32>(cells));
    }
    static u32 Count(const std::vector<u32> &px, u32 frame, u32 art, const std::vector<u32> &cells) {
        const FrameRect rect = FrameGetFrameRect(frame);
        u32 count = 0;
        for (u32 y = (u32)std::max(0.0f, rect.y0); y < (u32)rect.y1 && y < HEIGHT; ++y)
            for (u32 x = (u32)std::max(0.0f, rect.x0); x < (u32)rect.x1 && x < WIDTH; ++x)
                for (u32 cell : cells)
                    if (Near(PixelAt(px, x, y), UiContentArtColor(art, cell))) {
                        ++count;
                        break;
                    }
        return count;
    }
};

TEST_F(InvPictureTest, TheBagsBarAndAnOpenBag) {
    State().controlled = 50;
    Bag(0, 30, {0, 0, 0, 0, 0, 0, 0});
    Bag(1, 31, {0, 0, 0});
    PrefSetValue(INV_PREF_OPEN_BAG, 0);
    const u32 window = FrameCreate(m_parent, 0, 35, InvFrameProc, nullptr, u"Inventory");
    FrameSetPosition(window, {100, -104}, {260, 660}); // the bags bar and the bag's top on the screen
    FrameSendMessage(window, INV_MSG_TOGGLE, (void *)(unsigned_ptr)0, nullptr);
    std::vector<u32> px = Draw("inventory_bag0");
    const u32 bar = FrameGetChild(window, INV_CHILD_BAGS_BAR);
    // The empty bar slots show their own backgrounds (slot 3: image 11, slot 4: image 12; the sheet's cells
    // count ten a row across its 512 pixels); the bag slots' items cover theirs.
    auto cell = [](u32 image) { return image / 5 * 10 + image % 5; };
    EXPECT_GT(Count(px, FrameGetChild(bar, 3), 380101, {cell(11)}), 200u);
    EXPECT_GT(Count(px, FrameGetChild(bar, 4), 380101, {cell(12)}), 200u);
    EXPECT_EQ(Count(px, FrameGetChild(bar, 3), 380101, {cell(12)}), 0u);
    // The trash icon and the open bag's grid.
    EXPECT_GT(Count(px, FrameGetChild(bar, INV_BAR_CHILD_TRASH), 380103, {0}), 100u);
    const u32 bag = FrameGetChild(window, 0);
    ASSERT_NE(bag, 0u);
    EXPECT_GT(Count(px, bag, 380107, {0, 1, 2, 3}), 500u);

    // An item in the open bag shows its icon (the composites answer with the materials picture's art) in its
    // slot.
    GameCompositeProcs composites = *g_gameCompositeSeam.Get();
    const GameCompositeProcs *before =
        g_gameCompositeSeam.IsRegistered() ? g_gameCompositeSeam.Get() : nullptr;
    composites.compositeGetItemIcon = [](u32 item) -> HGrTexture {
        return item == 61 ? GrTextureLoad(UiArtFile(380106).path, 0) : nullptr;
    };
    g_gameCompositeSeam.Register(&composites);
    Item(61, 2).icon = 380106;
    State().inventory.bags[0][1] = 61;
    const u32 record[4] = {1, 61, 0, 1};
    FrameBroadcastMessage(UI_MSG_BAG_CHANGED, (void *)record, nullptr);
    px = Draw("inventory_bag0_item");
    // (The empty slot beside it shows a little of a near colour through its background.)
    const u32 filled = Count(px, FrameGetChild(bag, INV_BAG_SLOT_CHILD_FIRST + 1), 380106, {0});
    const u32 empty = Count(px, FrameGetChild(bag, INV_BAG_SLOT_CHILD_FIRST + 2), 380106, {0});
    EXPECT_GT(filled, 300u);
    EXPECT_GT(filled, 4 * empty) << empty;
    UiIconForgetItemQuiet(61);
    g_gameCompositeSeam.Register(before);

    // Bag 1 instead: the mark moves.
    FrameSendMessage(window, INV_MSG_TOGGLE, (void *)(unsigned_ptr)1, nullptr);
    px = Draw("inventory_bag1");
    EXPECT_GT(Count(px, FrameGetChild(window, 1), 380107, {0, 1, 2, 3}), 200u);
}

TEST_F(InvPictureTest, TheSlotBackgroundsComeFromTheSheetOfThePlayersSex) {
    // {packed appearance of the local player, the sheet}: only the sex field chooses; no player, the first.
    const struct {
        u32 player, appearance, art;
    } cases[] = {
        {3, 0x00A00000, 380101}, // profession 10, sex 0
        {3, 0x00A00001, 380102}, // profession 10, sex 1
        {3, 0xFFFFFFFE, 380101}, // every other field full
        {0, 0x00000001, 380101}, // no local player
    };
    auto cell = [](u32 image) { return image / 5 * 10 + image % 5; };
    for (const auto &c : cases) {
        State().party.playerId = c.player;
        State().vendor.playerData[3] = c.appearance;
        // The shared list is made by the first slot and freed with the last.
        const u32 slot = InvSlotCreate(m_parent, 0, 9, nullptr);
        FrameSetPosition(slot, {100, 100}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        FrameSendMessage(slot, INV_SLOT_MSG_SET_BACKGROUND, (void *)(unsigned_ptr)11, nullptr);
        const std::vector<u32> px = Draw("inventory_slot_sheet");
        const u32 other = c.art == 380101 ? 380102 : 380101;
        EXPECT_GT(Count(px, slot, c.art, {cell(11)}), 200u) << c.appearance;
        EXPECT_EQ(Count(px, slot, other, {cell(11)}), 0u) << c.appearance;
        FrameDestroy(slot);
    }
}

TEST_F(InvPictureTest, TheMaterialStorage) {
    State().inventory.bags[5] = std::vector<u32>(41, 0);
    Item(61, 11).element = 0;
    State().inventory.bags[5][0] = 61;
    const u32 bag = FrameCreate(m_parent, 0x1000, 37, InvElementBagProc, (void *)(unsigned_ptr)5, nullptr);
    const FrameVec2 size = FrameMeasureUnbounded(bag);
    FrameSetPosition(bag, {100, 100}, {size.x, size.y});
    const std::vector<u32> px = Draw("inventory_materials");
    EXPECT_GT(Count(px, bag, 380107, {0, 1, 2, 3}), 1000u);
    // The element holding an item shows its icon from the bright sheet, an empty one (the next element shown)
    // from the dim sheet; each slot's child code is its element's place plus one.
    u32 next = 1;
    while (next < ITEM_ELEMENTS && (ConstItemGetElement(next)->value & 2)) ++next;
    ASSERT_LT(next, ITEM_ELEMENTS);
    const u32 held = FrameGetChild(bag, ConstItemGetElement(0)->position + 1);
    const u32 empty = FrameGetChild(bag, ConstItemGetElement(next)->position + 1);
    ASSERT_NE(held, 0u);
    ASSERT_NE(empty, 0u);
    EXPECT_GT(Count(px, held, 380105, All(64)), 20u);
    EXPECT_EQ(Count(px, held, 380114, All(64)), 0u);
    EXPECT_GT(Count(px, empty, 380114, All(64)), 20u);
}

} // namespace invpicture_test

namespace invpicture_test {

// The icons lie over the tabs' art: they show however the graphics ids of the art and the icons fall, so
// also in a window opened again after one was closed (which hands the ids out again in another order).
TEST_F(InvPictureTest, TheStorageTabsShowTheirIcons) {
    State().inventory.panes = 3;
    for (u32 i = 0; i < 3; ++i) State().inventory.bags[7 + i] = {0, 0, 0, 0, 0};
    static const InvAccountCreate create{0, 1};
    for (const char *name : {"inventory_storage", "inventory_storage_again"}) {
        const u32 storage = FrameCreate(m_parent, 0, 36, InvAccountProc, (void *)&create, u"InvAccount");
        FrameSetPosition(storage, {0, -120}, {400, 420});
        const std::vector<u32> px = Draw(name);
        const u32 pages = FrameGetChild(storage, INV_ACCOUNT_CHILD_PAGES);
        // Tab 0 shows icon 0, tab 14 (the materials) icon 17; the sheet counts eight icons a row.
        const u32 first = FrameGetChild(pages, ~0u), materials = FrameGetChild(pages, ~14u);
        ASSERT_NE(first, 0u);
        ASSERT_NE(materials, 0u);
        EXPECT_GT(Count(px, first, 380104, {0}), 50u) << name;
        EXPECT_EQ(Count(px, first, 380104, {17}), 0u) << name;
        EXPECT_GT(Count(px, materials, 380104, {17}), 50u) << name;
        FrameDestroy(storage);
        Render();
    }
}

} // namespace invpicture_test
