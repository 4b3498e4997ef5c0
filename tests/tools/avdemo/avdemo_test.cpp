// avdemo over the meadow and hills worlds on the software device: characters with their rings, the target
// cursor, bars and shadows (blobs at level 0, fitted shadows at level 3), a fight with chests and items,
// and a fight of twenty on the meadow.
// Pictures are probed and compared with golden/NAME.bmp (TN_UPDATE_GOLDENS=1 writes them).
#include "tests/game/agentview/avgolden.h"
#include "tools/avdemo/avdemo.h"

#include <gtest/gtest.h>

namespace avdemo_test {

constexpr u32 SIZE = 128;

AvDemoOptions Meadow(u32 agents, u32 shadows) {
    AvDemoOptions o;
    o.world = "meadow";
    o.worldsDir = TN_MAP_WORLDS_DIR;
    o.agents = agents;
    o.shadowLevel = shadows;
    o.frames = 12;
    o.width = o.height = SIZE;
    return o;
}

// The frame against its golden picture: fewer than 1 % of the pixels more than 6 steps off in a channel.
void ExpectGolden(const std::vector<u32> &pixels, const std::string &name) {
    avtest::GoldenIn(TN_AVDEMO_GOLDEN_DIR, pixels, SIZE, SIZE, name, 6, SIZE * SIZE / 100 - 1);
}

u32 Count(const std::vector<u32> &pixels, bool (*test)(u32 r, u32 g, u32 b)) {
    u32 n = 0;
    for (u32 p : pixels) n += test(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    return n;
}

// Close over the target (a foe: its ring and bar are red, the cursor beside it) at shadow levels 0 (blobs)
// and 3 (the silhouettes drawn from the sun).
TEST(AvDemo, RingsBarsTheCursorAndShadowsOnMeadow) {
    AvDemoOptions o = Meadow(6, 0);
    o.frames = 1;
    const AvDemoResult first = AvDemoRun(o, nullptr);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.characters, 6u);
    const MathVec3 t = first.targetPosition;
    // Past the first swap of shadow textures (a quarter second out, a quarter in).
    o.frames = 20;
    o.fixedCamera = true;
    o.eye = {t.x, t.y - 285, t.z - 210};
    o.target = {t.x, t.y, t.z + 20};
    std::vector<u32> pictures[2];
    for (u32 level : {0u, 3u}) {
        o.shadowLevel = level;
        const AvDemoResult r = AvDemoRun(o, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_GT(r.drawn, 0u);
        EXPECT_GT(r.models, 0u);
        const u32 red = Count(r.pixels, [](u32 r, u32 g, u32 b) { return r > 150 && g < 90 && b < 90; });
        EXPECT_GT(red, 20u) << "the target's ring and bar at level " << level;
        // Ground darkened by a shadow: green, well below the meadow's own green (143).
        const u32 shaded = Count(r.pixels, [](u32 r, u32 g, u32 b) { return g > r && g > b && g < 128; });
        EXPECT_GT(shaded, 10u) << "shadows at level " << level;
        pictures[level ? 1 : 0] = r.pixels;
        ExpectGolden(r.pixels, level ? "meadow_target_3" : "meadow_target_0");
    }
    EXPECT_NE(pictures[0], pictures[1]);
}

TEST(AvDemo, AFightWithChestsAndItemsOnHills) {
    AvDemoOptions o;
    o.world = "hills";
    o.worldsDir = TN_MAP_WORLDS_DIR;
    o.agents = 8;
    o.fight = true;
    o.items = true;
    o.frames = 50;
    o.width = o.height = 64;
    const AvDemoResult r = AvDemoRun(o, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.characters, 8u);
    EXPECT_EQ(r.gadgets, 1u);
    EXPECT_GT(r.dead, 0u);
    // The chest's two items fell when it opened, the loose one lies beside it, and the dead dropped theirs.
    EXPECT_EQ(r.visibleItems, r.items);
    EXPECT_GE(r.items, 3u + r.dead);
}

// Twenty characters fighting on the meadow for the demo's default 45 frames: ranged attacks launch their
// projectiles from points that can be placed on the map.
TEST(AvDemo, ATwentyCharacterFightOnMeadowRunsItsFrames) {
    AvDemoOptions o = Meadow(20, 0);
    o.fight = true;
    o.frames = 45;
    o.width = o.height = 64;
    const AvDemoResult r = AvDemoRun(o, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.characters, 20u);
    EXPECT_GT(r.drawn, 0u);
}

} // namespace avdemo_test
