// The item image: what it shows by flags, counts, hotkeys and kinds of items, its tooltips, its pending
// marker, and its picture on the software device.
#include "base/rtl/log.h"
#include "game/const/constitempvp.h"
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "tests/game/ui/uiitemtestutil.h"

#include <gtest/gtest.h>

namespace gmctlitemimage_test {

// Keys into the fake item table that SetUp fills. ITEM has a three-digit count, RARE_ITEM a single
// piece with a rarity flag, BIG_STACK a count too long for four digits.
constexpr u32 ITEM = 11, RARE_ITEM = 12, BIG_STACK = 13;

// Fixture that fills the fake item table before each test, makes images of those items and reads
// back the state they report.
class GmCtlItemImageTest : public UiItemTest {
protected:
    void SetUp() override {
        UiItemTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // setup would carry on after the failure.
        if (HasFatalFailure()) return;
        // Icon files that the sample archive holds (art files), so no pending marker shows.
        uiitemfake::g_items[ITEM] = {{0x1A678, 3, 0}, 250, 0xFF3060A0};
        // The inner braces end with the item's flags, then come its count and the colour of its
        // icon. The flag 0x400000 here is what the rarity rows below turn into the tint
        // 0xFFAF78FF.
        uiitemfake::g_items[RARE_ITEM] = {{0x1A678, 3, 0x400000}, 1, 0xFF30A060};
        uiitemfake::g_items[BIG_STACK] = {{0x1A678, 3, 0x20000}, 12345, 0xFFA06030};
    }
    // Makes a parentless image. Each call overwrites m_create, so a test changes the settings per
    // image by its arguments. The default rectangle is 64 units square, which the picture test's
    // scale relies on.
    u32 Image(u32 flags, u32 itemId, u32 type = 0, FrameRect rect = {100, 100, 164, 164}) {
        m_create = {flags, 0, itemId, type};
        return Make(0, GmCtlItemImageProc, rect, 0, &m_create);
    }
    // Starts from a zeroed state, so a field that the call leaves alone compares as 0 and not as
    // garbage.
    static GmCtlItemImageState State(u32 id) {
        GmCtlItemImageState s{};
        GmCtlItemImageGetState(id, &s);
        return s;
    }
    // Passed to Make by address; as a member it outlives the helper that fills it.
    GmCtlItemImageCreate m_create{};
};

// The keys 49 to 57 give images 0 to 8 (55 - 49 = 6), and 96 to 104 give the same ones again. Both
// 48 and 95 give image 9, and a key without an image gives -1.
TEST_F(GmCtlItemImageTest, HotkeyImages) {
    struct Case {
        u32 key;
        i32 image;
    } cases[] = {{49, 0}, {55, 6},  {57, 8},  {96, 0},  {104, 8}, {48, 9},
                 {95, 9}, {32, 10}, {43, 21}, {44, -1}, {0, -1}};
    for (const Case &c : cases) EXPECT_EQ(GmCtlItemImageHotkeyImage(c.key), c.image) << c.key;
}

// Digits come most significant first. Counts of 0 and 1 show none, and a count above 9999 shows as
// 9999, which is why a buffer of four is enough.
TEST_F(GmCtlItemImageTest, CountDigits) {
    struct Case {
        u32 count;
        std::vector<u32> digits;
    } cases[] = {{250, {2, 5, 0}},
                 {1, {}},
                 {0, {}},
                 {10, {1, 0}},
                 {9, {9}},
                 {1000, {1, 0, 0, 0}},
                 {12345, {9, 9, 9, 9}},
                 {9999, {9, 9, 9, 9}}};
    for (const Case &c : cases) {
        u32 digits[4];
        const u32 n = GmCtlItemImageCountDigits(c.count, digits);
        // Only the first n entries are compared, since the rest of the buffer is never initialised
        // here.
        EXPECT_EQ(std::vector<u32>(digits, digits + n), c.digits) << c.count;
    }
}

// When flags combine, one wins: 0x420000 holds both 0x400000 and 0x20000 and takes the tint of
// 0x400000. Adding 0x10000000 to 0x10 turns green into red, and no flag at all gives plain white.
TEST_F(GmCtlItemImageTest, RarityTints) {
    struct Case {
        u32 flags, tint;
    } cases[] = {{0x10, 0xFF00FF00},    {0x10000010, 0xFFED1C24}, {0x400000, 0xFFAF78FF},
                 {0x20000, 0xFFFFD232}, {0x420000, 0xFFAF78FF},   {0, 0xFFFFFFFF}};
    for (const Case &c : cases) EXPECT_EQ(GmCtlItemImageRarityTint(c.flags), c.tint) << std::hex << c.flags;
}

TEST_F(GmCtlItemImageTest, WhatEachSettingShows) {
    // One row per setting: first the inputs, then what the drawn image must report. A background
    // of (u32)-1 means none is drawn, an icon alpha of 0 means no icon, and a hotkey of -1 means
    // no hotkey image. The "no item" row sends key 55 and still expects -1.
    struct Case {
        const char *name;
        u32 flags, itemId, type, key, rarityPref;
        u32 background, overlay, color, alpha, marker;
        i32 hotkey;
        std::vector<u32> digits;
    } cases[] = {
        {"count", 0x20, ITEM, 0, 0, 0, 0, 0, 0xFFFFFFFF, 255, 0, -1, {2, 5, 0}},
        {"single", 0x20, RARE_ITEM, 0, 0, 0, 0, 0, 0xFFFFFFFF, 255, 0, -1, {}},
        {"server count", 0x20, BIG_STACK, 0, 0, 0, 0, 0, 0xFFFFFFFF, 255, 0, -1, {9, 9, 9, 9}},
        {"dimmed cell 3", 0x4 | 0x8, ITEM, 0, 0, 0, 3, 3, 0xFFFFFFFF, 192, 0, -1, {}},
        {"cell 2", 0x1000 | 0x800, ITEM, 0, 0, 0, 2, 1, 0xFFFFFFFF, 255, 0, -1, {}},
        {"no background", 0x1, ITEM, 0, 0, 0, (u32)-1, 0, 0, 255, 0, -1, {}},
        {"hotkey", 0, ITEM, 0, 55, 0, 0, 0, 0xFFFFFFFF, 255, 0, 6, {}},
        {"markers", 0xC0, ITEM, 0, 0, 0, 0, 0, 0xFFFFFFFF, 255, 5, -1, {}},
        {"marker A", 0x40, ITEM, 0, 0, 0, 0, 0, 0xFFFFFFFF, 255, 4, -1, {}},
        {"rarity", 0, RARE_ITEM, 0, 0, 1, 0, 0, 0xFFAF78FF, 255, 0, -1, {}},
        {"rarity not on cell 3", 0x4, RARE_ITEM, 0, 0, 1, 3, 3, 0xFFFFFFFF, 255, 0, -1, {}},
        {"rarity preference clear", 0, RARE_ITEM, 0, 0, 0, 0, 0, 0xFFFFFFFF, 255, 0, -1, {}},
        {"no item", 0x20, 0, 0, 55, 1, 0, 0, 0xFFFFFFFF, 0, 0, -1, {}},
        {"PvP out of range", 0x20, ITEM_PVP_ITEM_COUNT, 1, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, -1, {}},
        {"unlock out of range", 0, ITEM_PVP_UNLOCK_COUNT + 5, 2, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, -1, {}},
    };
    for (const Case &c : cases) {
        // Set for every row before its image is made, so no row inherits the preference of the one
        // before it.
        PrefSetFlag(GM_ITEM_IMAGE_RARITY_PREF, c.rarityPref);
        const u32 id = Image(c.flags, c.itemId, c.type);
        // A key of 0 stands for sending no message, which leaves the image as it was created.
        if (c.key)
            FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_SET_HOTKEY, (void *)(unsigned_ptr)c.key, nullptr);
        Render();
        const GmCtlItemImageState s = State(id);
        EXPECT_EQ(s.backgroundCell, c.background) << c.name;
        EXPECT_EQ(s.overlayCell, c.overlay) << c.name;
        // Without a background there is no colour to compare; the 0 in that row is only a filler.
        if (c.background != (u32)-1) EXPECT_EQ(s.backgroundColor, c.color) << c.name;
        EXPECT_EQ(s.iconAlpha, c.alpha) << c.name;
        EXPECT_EQ(s.marker, c.marker) << c.name;
        EXPECT_EQ(s.hotkeyImage, c.hotkey) << c.name;
        EXPECT_EQ(std::vector<u32>(s.digits, s.digits + s.digitCount), c.digits) << c.name;
        FrameDestroy(id);
    }
}

// The log is opened before the image is made, so it also catches lines written during creation.
TEST_F(GmCtlItemImageTest, OutOfRangePvpIndexIsLogged) {
    TestLog log;
    const u32 id = Image(0, ITEM_PVP_ITEM_COUNT + 1, 1);
    // Starts at 1 so that the 0 expected below must have been written by the message.
    u32 itemId = 1;
    FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM_ID, nullptr, &itemId);
    EXPECT_EQ(itemId, 0u);
    bool found = false;
    for (const std::string &line : log.Lines())
        found |= line.find("PvP item 341 is out of range") != std::string::npos;
    EXPECT_TRUE(found);
    FrameDestroy(id);
}

// The override replaces the item's own count of 250 until (u32)-1 withdraws it. The number travels
// in the message's data pointer itself, not behind it.
TEST_F(GmCtlItemImageTest, StackCountOverrideAndQuantity) {
    const u32 id = Image(0x20, ITEM);
    u32 count = 0;
    FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_GET_STACK_COUNT, nullptr, &count);
    EXPECT_EQ(count, 250u);
    FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_SET_STACK_COUNT, (void *)(unsigned_ptr)7, nullptr);
    FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_GET_STACK_COUNT, nullptr, &count);
    EXPECT_EQ(count, 7u);
    Render();
    EXPECT_EQ(State(id).digitCount, 1u);
    FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_SET_STACK_COUNT, (void *)(unsigned_ptr)(u32)-1, nullptr);
    FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_GET_STACK_COUNT, nullptr, &count);
    EXPECT_EQ(count, 250u);
    TestExpectAssertion(
        [&] {
            FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_SET_STACK_COUNT, (void *)(unsigned_ptr)251, nullptr);
        },
        "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == (unsigned)-1");
    FrameDestroy(id);
}

// Flags 0x8 and 0x400 each suppress the tip, and so does having no item. No frame is rendered
// before the check, so the tip must be there as soon as the image is made.
TEST_F(GmCtlItemImageTest, TooltipsByKind) {
    struct Case {
        u32 flags, itemId, type;
        bool tip;
    } cases[] = {{0, ITEM, 0, true},
                 {0x8, ITEM, 0, false},
                 {0x400, ITEM, 0, false},
                 {0, 0, 0, false},
                 {0, 5, 2, true}};
    for (const Case &c : cases) {
        const u32 id = Image(c.flags, c.itemId, c.type);
        EXPECT_EQ(FrameHasTip(id), c.tip) << c.flags << " " << c.itemId;
        FrameDestroy(id);
    }
}

TEST_F(GmCtlItemImageTest, PvpItemWithoutIconFileShowsOnlyTheOverlay) {
    // A row whose icon file is the composite geometry of its file: the fake answers none for this one.
    u32 index = 0;
    // Row 0 is skipped because an index of 0 means that nothing has been found yet; the loop ends
    // at the first plain row with a key.
    for (u32 i = 1; i < ITEM_PVP_ITEM_COUNT && !index; ++i)
        if (ConstItemPvpGetItem(i)->key && !(ConstItemPvpGetItem(i)->properties & ITEM_FLAG_COMPOSITE))
            index = i;
    ASSERT_NE(index, 0u);
    // Static so that the lambda below can read it without a capture; a lambda without captures
    // converts to a plain function pointer.
    static u32 s_noGeometryFor;
    s_noGeometryFor = ConstItemPvpGetItem(index)->key;
    m_procs.composite.compositeGetGeometry = [](u32 fileId) {
        return fileId == s_noGeometryFor ? 0u : fileId;
    };
    for (u32 i = 1; i < ITEM_PVP_ITEM_COUNT; ++i) {
        const ConstItemPvpItem &row = *ConstItemPvpGetItem(i);
        // Checks only the first row that is composite or has no key, then stops. A row without a
        // key must report item 0, any other its own index.
        if (!row.key || (row.properties & ITEM_FLAG_COMPOSITE)) {
            const u32 id = Image(0x20, i, 1);
            Render();
            const GmCtlItemImageState s = State(id);
            EXPECT_EQ(s.itemId, row.key ? i : 0u) << i;
            FrameDestroy(id);
            break;
        }
    }
    // A plain row keeps its item and draws the icon.
    const u32 id = Image(0, index, 1);
    Render();
    // The fake answers 0 for this row's key, yet the item must stay and its icon must be drawn at
    // full alpha.
    EXPECT_EQ(State(id).itemId, index);
    EXPECT_EQ(State(id).iconAlpha, 255u);
    FrameDestroy(id);
}

TEST_F(GmCtlItemImageTest, PendingMarkerUntilTheIconArrives) {
    uiitemfake::g_items[40] = {{987654, 3, 0}, 1, 0xFF808080}; // a file the archive lacks
    const u32 id = Image(0, 40);
    Render();
    const u32 pending = FrameGetChild(id, 0);
    EXPECT_NE(pending, 0u);
    // Its timer finds nothing and starts again; replacing the item drops the marker.
    GmCtlItemImageItem item{0, ITEM, 0};
    FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
    // Accepts a marker that is already gone or still being destroyed; after the next Render it
    // must no longer be a child.
    EXPECT_FALSE(FrameIsValid(pending) && !FrameIsDestroying(pending));
    Render();
    EXPECT_EQ(FrameGetChild(id, 0), 0u);
    FrameDestroy(id);
}

// Key 55 picks hotkey image 6, and the item's count of 250 supplies the three digits.
TEST_F(GmCtlItemImageTest, PictureWithCountAndHotkey) {
    // 64 units high: the unit square scaled by 64 x 1.1111112 = 71.1.
    const u32 id = Image(0x20, ITEM, 0, {100, 100, 164, 164});
    FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_SET_HOTKEY, (void *)(unsigned_ptr)55, nullptr);
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "gmctlitemimage");
    const float s = 64 * 1.1111112f;
    // Turns a point of the unit square into a screen pixel: (0.77, 0.55) becomes 100 + 54 and 100
    // + 39, so (154, 139). Here v runs upwards while rows of the art run downwards, so the lower
    // left corner is compared with row 62 of a cell 64 high.
    auto at = [&](float u, float v) { return PixelAt(px, 100 + (u32)(u * s), 100 + (u32)(v * s)); };
    // The icon (model 2) shows right of the overlay cell, which covers the rest of it.
    EXPECT_TRUE(Near(at(0.77f, 0.55f), 0xFF3060A0)) << std::hex << at(0.77f, 0.55f);
    // Count digits 2, 5, 0 along the top: 20 x 20 cells of the 128 x 64 digit art, six a row.
    EXPECT_TRUE(Near(at(0.1875f * 0 + 0.15f, 0.78f), ArtColor(0x1A30E, 2 * 20 + 10, 10)));
    // Digits stand 0.1875 apart, about 13 pixels. Digit 5 is the last cell of the first row, with
    // its centre at 5 x 20 + 10 = 110.
    EXPECT_TRUE(Near(at(0.1875f * 1 + 0.15f, 0.78f), ArtColor(0x1A30E, 5 * 20 + 10, 10)));
    EXPECT_TRUE(Near(at(0.1875f * 2 + 0.15f, 0.78f), ArtColor(0x1A30E, 0 * 20 + 10, 10)));
    // Hotkey image 6 (24 x 24 cells of the 128 x 128 art, five a row: column 1, row 1) at the bottom right.
    EXPECT_TRUE(Near(at(0.6f, 0.2f), ArtColor(0x22EB7, 24 + 12, 24 + 12))) << std::hex << at(0.6f, 0.2f);
    // The overlay's frame (cell 0 of the 52 x 64 cells) at the lower left corner.
    EXPECT_TRUE(Near(at(0.02f, 0.02f), ArtColor(0x1A67A, 1, 62))) << std::hex << at(0.02f, 0.02f);
    FrameDestroy(id);
}

} // namespace gmctlitemimage_test
