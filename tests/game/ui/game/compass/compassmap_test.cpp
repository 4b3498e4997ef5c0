// The compass minimap: block copies into the wrap-around window, the window's 32-texel steps and the strips
// they fill, and the fill image where the map has no picture.
#include "tests/game/ui/game/compass/compasstestutil.h"

#include <cstring>
#include <vector>

namespace compassmap_test {

// A DXT1 image whose blocks each hold their own index in the first four bytes.
struct Numbered {
    u32 width, height;
    std::vector<u8> bits;
    Numbered(u32 w, u32 h) : width(w), height(h), bits((size_t)(w / 4) * (h / 4) * 8, 0) {
        for (u32 i = 0; i < bits.size() / 8; ++i) memcpy(&bits[i * 8], &i, 4);
    }
    CompassDxtImage Image() const { return {bits.data(), width, height}; }
};

u32 BlockNumber(const std::vector<u8> &window, u32 d, i32 x, i32 y) {
    u32 n;
    const size_t block =
        (size_t)(CompassEuclidMod(y, (i32)d) / 4) * (d / 4) + CompassEuclidMod(x, (i32)d) / 4;
    memcpy(&n, &window[block * 8], 4);
    return n;
}

TEST(CompassMapFill, TiledCopiesWrapNegativeTexelsAndTileTheSource) {
    const Numbered image(16, 8); // 4 x 2 blocks
    std::vector<u8> window(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 2, 0xEE);
    const CompassTexRect rect{-8, -4, 12, 8};
    CompassMapFillTiled(window.data(), COMPASS_MAP_SIZE, rect, image.Image(), 0, 0);
    for (i32 y = rect.y0; y < rect.y1; y += 4)
        for (i32 x = rect.x0; x < rect.x1; x += 4) {
            const u32 expected = (u32)(CompassEuclidMod(y >> 2, 2) * 4 + CompassEuclidMod(x >> 2, 4));
            EXPECT_EQ(BlockNumber(window, COMPASS_MAP_SIZE, x, y), expected) << x << "," << y;
        }
    // Outside the rectangle nothing was written; -8 wrapped to the window's far columns.
    EXPECT_EQ(window[(size_t)((COMPASS_MAP_SIZE / 4) * 3 + 5) * 8], 0xEE);
    EXPECT_EQ(BlockNumber(window, COMPASS_MAP_SIZE, COMPASS_MAP_SIZE - 8, 0), 2u);
}

TEST(CompassMapFill, ChunksCopyTheirBlocksAndAChunkOfAnotherSizeTakesTheFill) {
    static const Numbered chunk(512, 512), small(256, 256);
    static const u8 white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const CompassDxtImage fill{white, 1, 1};
    for (bool usable : {true, false}) {
        std::vector<u8> window(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 2, 0);
        CompassChunkSource source{&usable, [](void *context, u32, u32) {
                                      return *(bool *)context ? chunk.Image() : small.Image();
                                  }};
        // Texels 0..64 of a map whose area starts at world-map pixel (500, 1020): chunks (0, 1) and (1, 1)
        // and across the chunk row border at 1024.
        CompassMapFillChunks(window.data(), COMPASS_MAP_SIZE, {0, 0, 64, 64}, 500, 1020, source, fill);
        for (i32 y = 0; y < 64; y += 4)
            for (i32 x = 0; x < 64; x += 4) {
                const u32 expected = usable ? ((y + 1020) % 512 / 4) * 128 + (x + 500) % 512 / 4 : 0xFFFFFFFF;
                EXPECT_EQ(BlockNumber(window, COMPASS_MAP_SIZE, x, y), expected)
                    << usable << " " << x << "," << y;
            }
    }
}

class CompassMapTest : public CompassTest {};

TEST_F(CompassMapTest, TheWindowMovesInStripsOf32Texels) {
    const u32 id = OpenCompass();
    CompassMap *map = Objects(id).map;
    ASSERT_NE(map, nullptr);
    // The view at the map's centre: texels 53.1..146.9 across, 28.1..121.9 down.
    EXPECT_EQ(map->Window().x0, 32);
    EXPECT_EQ(map->Window().x1, 160);
    EXPECT_EQ(map->Window().y0, 0);
    EXPECT_EQ(map->Window().y1, 128);
    EXPECT_EQ(map->UpdateCount(), 1u);
    map->FilledRects().Truncate(0);
    struct Step {
        float x, y;
        u32 updates;
        std::vector<std::array<i32, 4>> filled;
    } steps[] = {
        {480, -300, 1, {}},                                           // less than a strip: nothing
        {1300, 0, 2, {{160, 0, 192, 128}}},                           // east across a border: one strip
        {4400, -1300, 3, {{96, 128, 224, 160}, {192, 32, 224, 128}}}, // south-east: rows below, columns right
    };
    for (const Step &step : steps) {
        m_state.agents[7] = {step.x, step.y};
        RenderCompass(id, 0.01f);
        EXPECT_EQ(map->UpdateCount(), step.updates) << step.x;
        std::vector<std::array<i32, 4>> filled;
        for (u32 i = 0; i < map->FilledRects().Count(); ++i) {
            const CompassTexRect &r = map->FilledRects()[i];
            if (r.x1 > r.x0 && r.y1 > r.y0) filled.push_back({r.x0, r.y0, r.x1, r.y1});
        }
        EXPECT_EQ(filled, step.filled) << step.x;
        map->FilledRects().Truncate(0);
    }
}

TEST_F(CompassMapTest, AtTheMapsOriginAndWithoutChunkFilesTheFillImageShows) {
    // A world whose table names no chunk files, the view at the map's minimum x and maximum y: the window
    // reaches 64 texels beyond both edges, which wrap into the window's far blocks.
    m_state.world = 0;
    Row(40).world = 0;
    m_state.agents[7] = {m_state.mapRect[0], m_state.mapRect[3]};
    const u32 id = OpenCompass();
    CompassMap *map = Objects(id).map;
    EXPECT_EQ(map->Window().x0, -64);
    EXPECT_EQ(map->Window().y0, -64);
    const CompassDxtImage &fill = map->FillImage();
    ASSERT_NE(fill.bits, nullptr);
    for (i32 y = -64; y < 64; y += 4)
        for (i32 x = -64; x < 64; x += 4)
            ASSERT_EQ(memcmp(map->BlockAt(x, y), fill.bits, 8), 0) << x << "," << y;
}

TEST_F(CompassMapTest, AMapWithoutAreaOrImageShowsOnlyTheFillImage) {
    for (u32 i = 0; i < 4; ++i) Row(40).rect1[i] = Row(40).rect2[i] = 0;
    const u32 id = OpenCompass();
    CompassMap *map = Objects(id).map;
    const CompassTexRect &w = map->Window();
    for (i32 y = w.y0; y < w.y1; y += 4)
        for (i32 x = w.x0; x < w.x1; x += 4)
            ASSERT_EQ(memcmp(map->BlockAt(x, y), map->FillImage().bits, 8), 0);
    EXPECT_EQ(map->ChunkLoads(), 0u);
}

} // namespace compassmap_test
