// The map kit's tile textures as the terrain reads them: the world tiles and the gradient bloat into tile
// files whose average colour is their base colour, the DXT1 file is refused, and the alpha holds the corner
// shapes the pieces are cut from.
#include "engine/gr/img/imgblt.h"
#include "engine/map/terrain/trntexfile.h"
#include "tools/mapgen/mapgentiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace trntilekit_test {

u32 Rgb565(u32 rgb) {
    return ((rgb >> 16 & 0xFF) * 31 + 127) / 255 << 11 | ((rgb >> 8 & 0xFF) * 63 + 127) / 255 << 5 |
           ((rgb & 0xFF) * 31 + 127) / 255;
}

TEST(TrnTileKit, CornerShapesByQuadrant) {
    struct Case {
        const char *what;
        u32 x, y;
        u8 alpha;
    };
    const Case cases[] = {
        {"top-left quadrant: its top is open", 64, 8, 0},
        {"top-left quadrant: its bottom covered", 64, 120, 255},
        {"top-right quadrant: the top-right corner covered", 250, 5, 255},
        {"top-right quadrant: its bottom-left open", 135, 120, 0},
        {"bottom-left quadrant: its left covered", 5, 192, 255},
        {"bottom-left quadrant: its right open", 122, 192, 0},
        {"bottom-right quadrant: the bottom-right corner covered", 250, 250, 255},
        {"bottom-right quadrant: its top-left open", 135, 135, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(MapGenTileAlpha(c.x, c.y), c.alpha) << c.what;
    // The edges are soft: half way across the top-left quadrant's edge lies between.
    const u8 middle = MapGenTileAlpha(0, 64);
    EXPECT_GT(middle, 20);
    EXPECT_LT(middle, 235);
}

TEST(TrnTileKit, TilesBloatWithTheirColours) {
    ImgRegister();
    std::map<u32, MapGenBytes> kit;
    for (auto &[id, bytes] : MapGenTileKit()) kit[id] = bytes;
    ASSERT_EQ(kit.size(), 6u);
    const std::pair<u32, u32> colours[] = {{MAPGEN_KIT_TILE_LOW, MAPGEN_TILE_LOW_COLOR},
                                           {MAPGEN_KIT_TILE_SLOPE, MAPGEN_TILE_SLOPE_COLOR},
                                           {MAPGEN_KIT_TILE_HIGH, MAPGEN_TILE_HIGH_COLOR}};
    for (const auto &[id, rgb] : colours) {
        TArray<u8> tile;
        ASSERT_TRUE(TrnTexFileBloat(kit[id].data(), (u32)kit[id].size(), &tile)) << id;
        TrnTileTexture record{};
        ASSERT_TRUE(TrnTileFileParse(&record, tile.Count(), tile.Ptr())) << id;
        // The pattern shades about the base colour: the average keeps it within a few 565 steps.
        const u32 want = Rgb565(rgb), got = record.averageColor;
        EXPECT_NEAR((int)(got >> 11), (int)(want >> 11), 2) << id;
        EXPECT_NEAR((int)(got >> 5 & 63), (int)(want >> 5 & 63), 4) << id;
        EXPECT_NEAR((int)(got & 31), (int)(want & 31), 2) << id;
        TrnTileTextureDestroy(&record);
    }
    for (u32 id : {MAPGEN_KIT_TILE_GRADIENT, MAPGEN_KIT_TILE_SHINE}) {
        TArray<u8> tile;
        EXPECT_TRUE(TrnTexFileBloat(kit[id].data(), (u32)kit[id].size(), &tile)) << id;
    }
    // The gradient's average lies half way between its ends.
    TArray<u8> gradient;
    ASSERT_TRUE(TrnTexFileBloat(kit[MAPGEN_KIT_TILE_GRADIENT].data(), (u32)kit[MAPGEN_KIT_TILE_GRADIENT].size(),
                                &gradient));
    TrnTileTexture record{};
    ASSERT_TRUE(TrnTileFileParse(&record, gradient.Count(), gradient.Ptr()));
    const u32 mid = Rgb565(0x808080);
    EXPECT_NEAR((int)(record.averageColor >> 11), (int)(mid >> 11), 3);
    TrnTileTextureDestroy(&record);
    // The DXT1 texture is no tile texture.
    TArray<u8> refused;
    EXPECT_FALSE(TrnTexFileBloat(kit[MAPGEN_KIT_TILE_DXT1].data(), (u32)kit[MAPGEN_KIT_TILE_DXT1].size(), &refused));
    EXPECT_EQ(refused.Count(), 0u);
}

} // namespace trntilekit_test
