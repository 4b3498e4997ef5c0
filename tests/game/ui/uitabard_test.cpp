// The tabard cache (sharing, keys, ids) and the tabard picture: its fitted rectangle, its measure, the own
// guild's tabard, and the quarter-turned pattern read back from the software device.
#include "game/ui/uimsg.h"
#include "game/ui/uitabard.h"
#include "tests/game/ui/uiitemtestutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace uitabard_test {

// The bytes not listed are zero. The two patterns differ from the first byte on, so their keys
// differ too.
const u8 s_tabardA[GUILD_TABARD_BYTES] = {1, 2, 3, 4, 5, 6, 7};
const u8 s_tabardB[GUILD_TABARD_BYTES] = {9, 9, 9};

class UiTabardTest : public UiItemTest {
protected:
    u32 Tabard(FrameRect rect, const u8 *tabard, u32 styles = 0, u32 team = 0) {
        // The creation data is a member, so it stays valid after this call returns; the next call
        // overwrites it.
        m_data = {team, tabard};
        return Make(0, UiCtlTabardProc, rect, styles, &m_data);
    }
    static UiTabardCache &Cache() { return *UiTabardGetCache(); }
    UiCtlTabardData m_data{};
};

TEST_F(UiTabardTest, KeyIsHashedWhole) {
    UiTabardKey key;
    // The hash runs over all 36 bytes of the key, so bytes left unset would make equal keys hash
    // differently. Clearing the whole key first prevents that, and changing just the last tabard
    // byte, 27, must change the hash.
    memset(&key, 0, sizeof(key));
    key.teamColorId = 3;
    memcpy(key.tabard, s_tabardA, sizeof(key.tabard));
    EXPECT_EQ(UiTabardKeyHash(key), HashBytes(&key, 36, 0x325D1EAE));
    UiTabardKey other = key;
    other.tabard[27] = 1;
    EXPECT_NE(UiTabardKeyHash(key), UiTabardKeyHash(other));
}

TEST_F(UiTabardTest, ControlsShareOneEntryAndOneMaterial) {
    const u32 a = Tabard({0, 0, 100, 100}, s_tabardA);
    const u32 b = Tabard({100, 0, 200, 100}, s_tabardA);
    EXPECT_EQ(Cache().EntryCount(), 1u);
    Render();
    EXPECT_EQ(uiitemfake::g_tabardRenders, 1u);
    // The entry is counted by its users: destroying the first control leaves it for the second,
    // and destroying that one removes it.
    FrameDestroy(a);
    EXPECT_EQ(Cache().EntryCount(), 1u);
    FrameDestroy(b);
    EXPECT_EQ(Cache().EntryCount(), 0u);
}

TEST_F(UiTabardTest, FullResolutionIsAnotherEntry) {
    const u32 a = Tabard({0, 0, 100, 100}, s_tabardA);
    // Tabard and team are the same as for the first control, so the style alone keeps the two from
    // sharing.
    const u32 b = Tabard({100, 0, 200, 100}, s_tabardA, UI_TABARD_STYLE_FULL);
    EXPECT_EQ(Cache().EntryCount(), 2u);
    FrameDestroy(a);
    FrameDestroy(b);
}

TEST_F(UiTabardTest, IdsStartAtOneAndFreedIdsComeBackFirst) {
    UiTabardKey keys[4];
    memset(keys, 0, sizeof(keys));
    for (u32 i = 0; i < 4; ++i) keys[i].teamColorId = i + 1;
    EXPECT_EQ(Cache().Acquire(keys[0]), 1u);
    EXPECT_EQ(Cache().Acquire(keys[1]), 2u);
    EXPECT_EQ(Cache().Acquire(keys[2]), 3u);
    EXPECT_EQ(Cache().Acquire(keys[0]), 1u); // shared: a second reference
    Cache().Release(2);
    // 2 is freed before 3, so the next new key gets 3 and 2 stays free. That is why looking up 2
    // at the end must assert.
    Cache().Release(3);
    EXPECT_EQ(Cache().Acquire(keys[3]), 3u); // last freed first
    Cache().Release(1);
    EXPECT_EQ(Cache().Get(1)->refCount, 1u);
    Cache().Release(1);
    Cache().Release(3);
    EXPECT_EQ(Cache().EntryCount(), 0u);
    TestExpectAssertion([&] { Cache().Get(2); }, "m_idMgr.Validate(tabardId)");
}

TEST_F(UiTabardTest, SettingTheSameTabardKeepsTheEntry) {
    const u32 id = Tabard({0, 0, 100, 100}, s_tabardA);
    Render();
    UiCtlTabardData same{0, s_tabardA};
    FrameSendMessage(id, UI_TABARD_MSG_SET, &same, nullptr);
    Render();
    EXPECT_EQ(uiitemfake::g_tabardRenders, 1u);
    UiCtlTabardData other{0, s_tabardB};
    // The count stays at 1 because the control gives up the old tabard's entry when it takes the
    // new one.
    FrameSendMessage(id, UI_TABARD_MSG_SET, &other, nullptr);
    EXPECT_EQ(Cache().EntryCount(), 1u);
    FrameDestroy(id);
}

TEST_F(UiTabardTest, MeasuresHalfAsWideAsHigh) {
    const u32 id = Tabard({0, 0, 100, 100}, s_tabardA);
    // The picture is 64 x 128 at most and keeps that 1 to 2 shape. In 100 x 100 the height limits
    // it, giving 50 x 100; in 30 x 300 the width does, giving 30 x 60.
    struct Case {
        FrameVec2 avail, size;
    } cases[] = {{{100, 300}, {64, 128}}, {{100, 100}, {50, 100}}, {{30, 300}, {30, 60}}};
    for (const Case &c : cases) {
        const FrameVec2 size = FrameMeasure(id, c.avail);
        EXPECT_FLOAT_EQ(size.x, c.size.x) << c.avail.x << "x" << c.avail.y;
        EXPECT_FLOAT_EQ(size.y, c.size.y) << c.avail.x << "x" << c.avail.y;
    }
    EXPECT_EQ(FrameGetMouseFlags(id), 0u);
    FrameDestroy(id);
}

TEST_F(UiTabardTest, FittedRectangles) {
    // The picture is centred in what is left over. A 100 x 100 frame takes a width of 50, so 25
    // stays free on each side: 125 to 175. A 40 x 100 frame takes a height of 80, with 10 free
    // above and below: 110 to 190.
    struct Case {
        FrameRect frame, inside;
    } cases[] = {{{100, 100, 200, 200}, {125, 100, 175, 200}}, {{100, 100, 140, 200}, {100, 110, 140, 190}}};
    for (const Case &c : cases) {
        const u32 id = Tabard(c.frame, s_tabardA);
        Render();
        const std::vector<u32> px = ReadPixels();
        auto lit = [&](float x, float y) { return PixelAt(px, (u32)x, (u32)y) != 0xFF000000u; };
        EXPECT_TRUE(lit(c.inside.x0 + 1, c.inside.y0 + 1)) << c.frame.x1;
        EXPECT_TRUE(lit(c.inside.x1 - 2, c.inside.y1 - 2)) << c.frame.x1;
        // The second half of each condition skips a side where the picture reaches the frame's
        // edge, since there is no gap there to be dark.
        EXPECT_FALSE(lit(c.inside.x0 - 2, c.inside.y0 + 1) && c.inside.x0 > c.frame.x0) << c.frame.x1;
        EXPECT_FALSE(lit(c.inside.x1 + 1, c.inside.y1 - 2) && c.inside.x1 < c.frame.x1) << c.frame.x1;
        EXPECT_FALSE(lit(c.inside.x0 + 1, c.inside.y0 - 2) && c.inside.y0 > c.frame.y0) << c.frame.x1;
        FrameDestroy(id);
    }
}

TEST_F(UiTabardTest, PatternIsQuarterTurned) {
    // 100 x 200 has the picture's own shape, so it fills the frame and its quadrants meet at 150,
    // 200. The sample points below lie well inside them.
    const u32 id = Tabard({100, 100, 200, 300}, s_tabardA);
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "uitabard");
    // The texture's quadrants (top: red, green; bottom: blue, white) turned a quarter: the screen's top
    // left shows the texture's top right, and so on.
    struct Case {
        // The y coordinate grows upwards, so 260 is the upper half. There the left shows green,
        // the texture's top right, and the right shows white, its bottom right, which makes the
        // turn counter-clockwise.
        u32 x, y, color;
    } cases[] = {
        {120, 260, 0xFF00FF00}, {180, 260, 0xFFFFFFFF}, {120, 140, 0xFFFF0000}, {180, 140, 0xFF0000FF}};
    for (const Case &c : cases)
        EXPECT_TRUE(Near(PixelAt(px, c.x, c.y), c.color))
            << c.x << "," << c.y << std::hex << " " << PixelAt(px, c.x, c.y);
    FrameDestroy(id);
}

TEST_F(UiTabardTest, OwnGuildFollowsTheBroadcast) {
    const u32 id = Tabard({0, 0, 100, 100}, nullptr, UI_TABARD_STYLE_OWN_GUILD);
    EXPECT_EQ(Cache().EntryCount(), 0u);
    // The control looks up the own guild's tabard again on this broadcast. While there is none it
    // holds no cache entry; once g_ownTabard is set, the same message makes it take one.
    FrameBroadcastMessage(UI_MSG_GUILD_TABARD_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Cache().EntryCount(), 0u); // no tabard yet: unchanged
    uiitemfake::g_ownTabard = s_tabardB;
    FrameBroadcastMessage(UI_MSG_GUILD_TABARD_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Cache().EntryCount(), 1u);
    FrameDestroy(id);
    EXPECT_EQ(Cache().EntryCount(), 0u);
}

TEST_F(UiTabardTest, WithoutComposites) {
    // The default composite seam leaves the texture cleared: the picture still draws.
    g_gameCompositeSeam.Register(nullptr);
    const u32 id = Tabard({0, 0, 100, 100}, s_tabardA, UI_TABARD_STYLE_OVERLAY);
    Render();
    EXPECT_EQ(Cache().EntryCount(), 1u);
    FrameDestroy(id);
}

} // namespace uitabard_test
