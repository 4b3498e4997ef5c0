// The icon caches (eviction order, forgetting, keys of the PvP caches) and the skill icons drawn with
// their overlays.
#include "game/const/constitempvp.h"
#include "game/const/constskill.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/uiitemtestutil.h"

#include <gtest/gtest.h>

#include <functional>

namespace uiicon_test {

// Collects the cached keys in the order ForEachKey visits them. The eviction test relies on that
// order running from the least recently used key to the most recent, so its front is the next to
// be evicted.
std::vector<u32> Keys(const UiIconCache &cache) {
    std::vector<u32> keys;
    cache.ForEachKey([&](u32 key) { keys.push_back(key); });
    return keys;
}

// Compares the three low bytes one by one and leaves the top byte, alpha, out. A difference of 8
// either way still passes: 0x80 against 0x88 is near, 0x80 against 0x89 is not. The casts to int
// keep a negative difference from wrapping.
bool NearDxt(u32 a, u32 b) {
    for (u32 shift = 0; shift < 24; shift += 8) {
        const int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if (d < -8 || d > 8) return false;
    }
    return true;
}

// Item ids in the order they were broadcast. The list outlives a single test, so a test that reads
// it clears it first.
std::vector<u32> s_broadcasts;
// Records the item id of an icon update and still hands every message to FrameDefProc, so the
// listener otherwise behaves as a plain frame.
i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_ICON_UPDATED) s_broadcasts.push_back(((const UiMsgIconUpdated *)data)->itemId);
    return FrameDefProc(hdr, data, out);
}

using UiIconTest = UiItemTest;

TEST_F(UiIconTest, ItemCacheEvictsTheLeastRecent) {
    UiIconCache &cache = *UiIconGetCache(0);
    EXPECT_EQ(cache.MaxCount(), 54u);
    // Each returned handle is closed at once; the count of 54 afterwards shows that the cache
    // keeps the icons by itself.
    for (u32 id = 1; id <= 54; ++id) HandleClose(UiIconGetItem(id));
    EXPECT_EQ(cache.Count(), 54u);
    // A repeat moves item 1 to the recent end: the 55th icon evicts item 2.
    HandleClose(UiIconGetItem(1));
    // Still 54 loads: the repeated request for item 1 was answered from the cache and only changed
    // its place in the order.
    EXPECT_EQ(uiitemfake::g_iconLoads, 54u);
    HandleClose(UiIconGetItem(55));
    EXPECT_EQ(cache.Count(), 54u);
    // The order is now 3 to 54 (52 keys), then 1, then 55: 54 keys in all, with item 2 gone.
    std::vector<u32> keys = Keys(cache);
    ASSERT_EQ(keys.size(), 54u);
    EXPECT_EQ(keys.front(), 3u);
    EXPECT_EQ(keys[keys.size() - 2], 1u);
    EXPECT_EQ(keys.back(), 55u);
    // Item 2 is loaded again; 1 stays cached.
    HandleClose(UiIconGetItem(1));
    // 55 loads are the first 54 and item 55. Item 1 is asked for before item 2 because loading 2
    // into the full cache evicts another icon.
    EXPECT_EQ(uiitemfake::g_iconLoads, 55u);
    HandleClose(UiIconGetItem(2));
    EXPECT_EQ(uiitemfake::g_iconLoads, 56u);
}

TEST_F(UiIconTest, CapacitiesOfTheFourCaches) {
    const u32 expected[4] = {54, 54, 54, 64};
    for (u32 kind = 0; kind < 4; ++kind) EXPECT_EQ(UiIconGetCache(kind)->MaxCount(), expected[kind]) << kind;
}

TEST_F(UiIconTest, HandlesAreNewReferencesTheCacheOutlives) {
    HGrTexture a = UiIconGetItem(7);
    HGrTexture b = UiIconGetItem(7);
    ASSERT_NE(a, nullptr);
    // Two requests give two different handles for one load, so each caller has to close its own.
    EXPECT_NE(a, b);
    EXPECT_EQ(uiitemfake::g_iconLoads, 1u);
    HandleClose(a);
    HandleClose(b);
    // Closing both handles must not have taken the icon from the cache's side: a third request
    // still gets a usable handle.
    HGrTexture c = UiIconGetItem(7);
    EXPECT_NE(c, nullptr);
    HandleClose(c);
}

TEST_F(UiIconTest, ForgettingDropsAndBroadcasts) {
    s_broadcasts.clear();
    const u32 listener = FrameCreate(0, 0, 0, ListenerProc, nullptr, nullptr);
    // The listener is registered before anything is forgotten, or the first broadcast would be
    // missed.
    FrameRegisterMessage(listener, UI_MSG_ICON_UPDATED);
    HandleClose(UiIconGetItem(4));
    HandleClose(UiIconGetItem(5));
    // The rows build on each other: two icons are cached at the start, and each broadcast list is
    // everything received so far. Forgetting 4 leaves one icon, 9 changes no count, and the quiet
    // call drops 5 without adding to the list.
    struct Case {
        u32 itemId;
        bool quiet;
        u32 countAfter;
        std::vector<u32> broadcasts;
    } cases[] = {
        {4, false, 1, {4}},
        {9, false, 1, {4, 9}}, // not cached: only the broadcast
        {5, true, 0, {4, 9}},
    };
    for (const Case &c : cases) {
        if (c.quiet)
            UiIconForgetItemQuiet(c.itemId);
        else
            UiIconForgetItem(c.itemId);
        EXPECT_EQ(UiIconGetCache(0)->Count(), c.countAfter) << c.itemId;
        EXPECT_EQ(s_broadcasts, c.broadcasts) << c.itemId;
    }
    HandleClose(UiIconGetItem(4));
    // Items 4 and 5 were loaded once each, and 4 a second time because it had been forgotten:
    // three loads.
    EXPECT_EQ(uiitemfake::g_iconLoads, 3u);
    FrameDestroy(listener);
}

// The key is index * 340 + parameter, so (3, 2) gives 1022 and (3, 5) gives 1025. The repeated (3,
// 2) reaches the composite fake only once, which is why two calls are expected for three requests.
TEST_F(UiIconTest, PvpCachesKeyByIndexAndParameter) {
    HandleClose(UiIconGetPvpItem(3, 2));
    HandleClose(UiIconGetPvpItem(3, 2));
    HandleClose(UiIconGetPvpItem(3, 5));
    // The expected text is built from the constant table's own row, so the test checks which
    // fields are passed on and in what order, not their values.
    const ConstItemPvpItem &row = *ConstItemPvpGetItem(3);
    const std::string head = "pvp " + std::to_string(row.key) + " " + std::to_string(row.properties) + " " +
                             std::to_string(row.value1) + " ";
    EXPECT_EQ(uiitemfake::g_calls, (std::vector<std::string>{head + "2", head + "5"}));
    EXPECT_EQ(Keys(*UiIconGetCache(1)), (std::vector<u32>{3 * 340 + 2, 3 * 340 + 5}));

    uiitemfake::g_calls.clear();
    HandleClose(UiIconGetPvpUnlock(12));
    const ConstItemPvpUnlock &unlock = *ConstItemPvpGetUnlock(12);
    EXPECT_EQ(uiitemfake::g_calls, (std::vector<std::string>{"unlock " + std::to_string(unlock.imageFile) +
                                                             " " + std::to_string(unlock.properties)}));
}

TEST_F(UiIconTest, ZeroIdsAreProgramFaults) {
    TestExpectAssertion([&] { UiIconGetItem(0); }, "itemId");
    TestExpectAssertion([&] { UiIconGetPvpItem(0, 1); }, "pvpIndex");
    TestExpectAssertion([&] { UiIconGetPvpUnlock(0); }, "unlockIndex");
}

// ---- Skill icons ----

std::function<void(u32, const FramePaintData &)> s_paint;
// A frame procedure is a plain function and cannot capture a fixture, so painting goes through
// s_paint. While that is empty, the frame paints nothing of its own.
i32 PaintProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT && s_paint) s_paint(hdr.frameId, *(const FramePaintData *)data);
    return FrameDefProc(hdr, data, out);
}

// Draws skill icons into image 0 of one list and reads them back from the screen. A test calls
// UiIconDrawSkill, then Show, then looks at single pixels with ImagePixel and compares them with
// the source art.
class UiIconDrawTest : public UiItemTest {
protected:
    void SetUp() override {
        UiItemTest::SetUp();
        if (HasFatalFailure()) return;
        UiIconInitOverlays();
        m_list = UiIconCreateImageList(1, 1);
    }
    // The paint function holds a pointer to this fixture, so it is cleared first. The list may
    // still be null if the set-up stopped early.
    void TearDown() override {
        s_paint = nullptr;
        HandleCloseSafe(m_list);
        UiItemTest::TearDown();
    }
    // Image 0 of the list drawn at (100, 100) - (156, 156); the pixel at (x, y) of the image from its top.
    std::vector<u32> Show() {
        // The image is added only when layer bit 1 is being painted. The function stays set after
        // Show, but the frame using it is destroyed there.
        s_paint = [this](u32 id, const FramePaintData &paint) {
            if (paint.layers & 1) FrameAddImage(id, paint.client, m_list, 0, 0, nullptr);
        };
        const u32 id = Make(0, PaintProc, {100, 100, 156, 156});
        Render();
        std::vector<u32> px = ReadPixels();
        FrameDestroy(id);
        return px;
    }
    // The frame covers rows 100 to 155 with y growing upward, so row 0 of the image is 155: image
    // pixel (2, 2) is read at (102, 153).
    static u32 ImagePixel(const std::vector<u32> &px, u32 x, u32 yFromTop) {
        return PixelAt(px, 100 + x, 155 - yFromTop);
    }
    // Overlay art: five 56 x 56 images in a 256 x 128 art, four a row.
    static u32 OverlayColor(u32 overlay, u32 x, u32 y) {
        return ArtColor(104946, 56 * (overlay % 4) + x, 56 * (overlay / 4) + y);
    }
    HFrameImageList m_list = nullptr;
};

// The fixture's set-up has already built the overlays, so the call here is the second one and must
// trip the assertion.
TEST_F(UiIconDrawTest, OverlaysBuiltOnce) {
    EXPECT_NE(UiIconGetOverlays(), nullptr);
    TestExpectAssertion([&] { UiIconInitOverlays(); }, "!s_overlaysSkills");
}

TEST_F(UiIconDrawTest, OverlaysByState) {
    // The overlay art is framed: its border (6 pixels) shows at the image's edge, the icon inside it.
    u32 elite = 0;
    for (u32 skill = 1; skill < 3433 && !elite; ++skill)
        if (ConstSkillGet(skill)->flags & SKILLFLAG_ELITE) elite = skill;
    // Without a match the id would stay 0, and the elite row would silently test an empty slot.
    ASSERT_NE(elite, 0u);
    // An empty slot shows overlay 1, a locked one 0, a normal skill 0 and an elite skill 2. Mark B
    // selects 4 and mark A selects 3; with both flags set, mark A wins.
    struct Case {
        u32 skillId, flags, overlay;
    } cases[] = {{0, 0, 1},
                 {0, UI_ICON_DRAW_LOCKED, 0},
                 {1, 0, 0},
                 {elite, 0, 2},
                 {0, UI_ICON_DRAW_MARK_B, 4},
                 {1, UI_ICON_DRAW_MARK_A, 3},
                 {1, UI_ICON_DRAW_MARK_A | UI_ICON_DRAW_MARK_B, 3}};
    for (const Case &c : cases) {
        // All cases draw into the same image, so each also checks that the previous overlay is
        // fully replaced.
        UiIconDrawSkill(m_list, 0, c.skillId, c.flags);
        const std::vector<u32> px = Show();
        EXPECT_TRUE(Near(ImagePixel(px, 2, 2), OverlayColor(c.overlay, 2, 2)))
            << c.skillId << " " << c.flags << std::hex << " " << ImagePixel(px, 2, 2);
    }
}

TEST_F(UiIconDrawTest, SkillIconFromItsFourthPixel) {
    // The skill's icon texture is taken from (4, 4). The list's first layer is DXT1: colours within 8.
    UiIconDrawSkill(m_list, 0, 1, 0);
    const std::vector<u32> px = Show();
    Keep(px, "uiicon");
    const u32 file = ConstSkillGetIconFile(1);
    // The four points lie well inside the 6 pixel border, where the icon shows. Image pixel (12,
    // 12) must match art pixel (16, 16).
    struct Case {
        u32 x, y;
    } cases[] = {{12, 12}, {40, 12}, {12, 40}, {40, 40}};
    for (const Case &c : cases)
        EXPECT_TRUE(NearDxt(ImagePixel(px, c.x, c.y), ArtColor(file, c.x + 4, c.y + 4)))
            << c.x << "," << c.y << std::hex << " " << ImagePixel(px, c.x, c.y);
}

TEST_F(UiIconDrawTest, GreyedLowersSaturation) {
    UiIconDrawSkill(m_list, 0, 1, 0);
    const u32 plain = ImagePixel(Show(), 28, 28);
    UiIconDrawSkill(m_list, 0, 1, UI_ICON_DRAW_GREYED);
    const u32 grey = ImagePixel(Show(), 28, 28);
    // The gap between the strongest and weakest channel stands for saturation: 0xFF804020 gives
    // 128 - 32 = 96, a pure grey gives 0. The comparison is strict, so the sampled centre pixel
    // must have some colour when plain.
    auto spread = [](u32 c) {
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b});
    };
    EXPECT_LT(spread(grey), spread(plain)) << std::hex << plain << " " << grey;
}

// An empty slot greyed in a list that was shown before anything was drawn into it: the image's first layer
// is an empty page then, which reads as transparent. The greyed slot looks as the plain one: overlay 1 on top
// (its frame covers the greyed copy beneath) and the background inside, where both layers are clear.
TEST_F(UiIconDrawTest, GreyedEmptySlotOfAListShownBefore) {
    // This Show has to come before the first draw: it brings about the empty page and also
    // supplies the background that the later pictures are compared with.
    const std::vector<u32> before = Show();
    UiIconDrawSkill(m_list, 0, 0, 0);
    const std::vector<u32> plain = Show();
    UiIconDrawSkill(m_list, 0, 0, UI_ICON_DRAW_GREYED);
    const std::vector<u32> grey = Show();
    for (const std::vector<u32> *px : {&plain, &grey}) {
        EXPECT_TRUE(Near(ImagePixel(*px, 2, 2), OverlayColor(1, 2, 2))) << std::hex << ImagePixel(*px, 2, 2);
        EXPECT_EQ(ImagePixel(*px, 28, 28), ImagePixel(before, 28, 28)) << std::hex << ImagePixel(*px, 28, 28);
    }
}

TEST_F(UiIconDrawTest, DrawFileNeedsAName) {
    TestExpectAssertion([&] { UiIconDrawFile(m_list, 0, u""); }, "filename && filename[0]");
}

} // namespace uiicon_test
