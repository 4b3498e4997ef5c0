#include "game/ui/game/map/gmmapfog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace gmmapfog_test {

// An explored grid of 64 x rows cells the test sets cell by cell.
struct Grid {
    u32 columns, rows;
    std::vector<u32> words;
    Grid(u32 c, u32 r) : columns(c), rows(r), words(c / 32 * r) {}
    void Set(u32 x, u32 y) { words[y * (columns / 32) + x / 32] |= 1u << (x % 32); }
    GmMapExplored View() const { return {columns, rows, words.data(), (u32)words.size()}; }
};

u32 TexelAlpha(u64 alpha, u32 r, u32 c) {
    return (u32)(alpha >> (4 * (4 * r + c))) & 15;
}

TEST(GmMapFog, NeighbourMasksAndBlockAlpha) {
    Grid grid(64, 8);
    grid.Set(10, 3); // a lone cell
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 30; x < 33; ++x) grid.Set(x, y); // a full block across a word boundary
    grid.Set(63, 7);                                  // the last cell
    GmMapExplored e = grid.View();
    EXPECT_EQ(GmMapExploredNeighbours(e, 10, 3), 1u << 4);
    EXPECT_EQ(GmMapExploredNeighbours(e, 11, 3), 1u << 3);
    EXPECT_EQ(GmMapExploredNeighbours(e, 31, 1), 0x1FFu);
    EXPECT_EQ(GmMapExploredNeighbours(e, 63, 7), 1u << 4) << "cells outside the array are unexplored";
    EXPECT_EQ(GmMapExploredNeighbours(e, 64, 8), 1u << 0);
    EXPECT_EQ(GmMapExploredNeighbours(e, -1, -1), 0u);

    struct Case {
        u32 mask;
        u32 t00, t03, t33, t30;
    } cases[] = {
        {1u << 4, 3, 3, 3, 3}, // a lone cell never shows fully
        {0x1FF, 15, 15, 15, 15},
        {0, 0, 0, 0, 0},
        {(1u << 4) | (1u << 5), 3, 6, 6, 3}, // brighter toward the explored right neighbour
    };
    for (const Case &c : cases) {
        u64 a = GmMapFogBlockAlpha(c.mask);
        EXPECT_EQ(TexelAlpha(a, 0, 0), c.t00) << c.mask;
        EXPECT_EQ(TexelAlpha(a, 0, 3), c.t03) << c.mask;
        EXPECT_EQ(TexelAlpha(a, 3, 3), c.t33) << c.mask;
        EXPECT_EQ(TexelAlpha(a, 3, 0), c.t30) << c.mask;
    }
    // A short word array: the missing words are unexplored, nothing is read past it.
    GmMapExplored shortArray = {64, 8, grid.words.data(), 2};
    EXPECT_EQ(GmMapExploredNeighbours(shortArray, 63, 7), 0u);
}

TEST(GmMapFog, ChunkMeshCarriesCornerFractions) {
    Grid grid(64, 64);
    grid.Set(17, 16); // chunk (1, 1)'s cell (1, 0)
    std::vector<GmMapFogVertex> v(GM_MAP_FOG_VERTICES);
    std::vector<u16> idx(GM_MAP_FOG_INDICES);
    GmMapChunkFogMeshBuild(1, 1, grid.View(), v.data(), idx.data());
    const GmMapFogVertex &first = v[4 * 1]; // row 0, column 1
    EXPECT_FLOAT_EQ(first.x, 512 + 32);
    EXPECT_FLOAT_EQ(first.y, -512);
    EXPECT_FLOAT_EQ(first.u, 1 / 16.0f);
    EXPECT_FLOAT_EQ(first.s, 0.25f);
    EXPECT_FLOAT_EQ(first.t, 0.25f);
    EXPECT_FLOAT_EQ(v[4 * 1 + 3].y, -(512 + 32));
    EXPECT_FLOAT_EQ(v[0].s, 0) << "far from the cell";
    EXPECT_FLOAT_EQ(v[4 * 2 + 0].s, 0.25f) << "the right neighbour shares the cell's corner";
    EXPECT_EQ(idx[6], 4);
    EXPECT_EQ(idx[7], 7);
    EXPECT_EQ(idx[8], 6);
}

TEST(GmMapFog, UpdateRectsAroundAChange) {
    GmMapFogUpdateRects r = GmMapFogUpdateRectsOf(600, 100, 700, 200);
    EXPECT_EQ(r.chunkLeft, 0);
    EXPECT_EQ(r.chunkTop, 0);
    EXPECT_EQ(r.chunkRight, 2);
    EXPECT_EQ(r.chunkBottom, 1);
    EXPECT_EQ(r.texelLeft, 59);
    EXPECT_EQ(r.texelTop, 0);
    EXPECT_EQ(r.texelRight, 104);
    EXPECT_EQ(r.texelBottom, 41);
}

TEST(GmMapFog, PatchesStayInsideTheLayerAndTheirTile) {
    struct Case {
        i32 left, top, right, bottom;
        u32 tileSize, tilesX, tilesY;
        std::vector<GmMapFogPatch> expected;
    } cases[] = {
        // Inside one tile: aligned to blocks, sized up to powers of two.
        {5, 9, 30, 20, 256, 1, 2, {{0, 4, 8, 32, 16, 4, 8, 32, 16}}},
        // At the far right and bottom of the layer the image shifts inward.
        {250, 500, 256, 512, 256, 1, 2, {{1, 248, 496, 8, 16, 248, 240, 8, 16}}},
        // Across an inner tile edge: each tile gets its own patch, clipped to the tile.
        {240, 0, 270, 8, 256, 2, 1, {{0, 240, 0, 16, 8, 240, 0, 16, 8}, {1, 256, 0, 16, 8, 0, 0, 16, 8}}},
        // Reaching past an inner tile's edge after rounding up: the copy stops at the edge.
        {200, 0, 250, 4, 256, 2, 1, {{0, 200, 0, 64, 4, 200, 0, 56, 4}}},
        // Outside the layer: nothing.
        {600, 0, 700, 4, 256, 2, 1, {}},
        // Inverted across or down: nothing (the sizes once ran past 2^31 and never ended).
        {100, 0, 50, 8, 256, 1, 1, {}},
        {0, 100, 8, 50, 256, 1, 1, {}},
    };
    for (const Case &c : cases) {
        TArray<GmMapFogPatch> patches;
        GmMapFogPlanPatches(c.left, c.top, c.right, c.bottom, c.tileSize, c.tilesX, c.tilesY, &patches);
        ASSERT_EQ(patches.Count(), c.expected.size()) << c.left << "," << c.top;
        for (u32 i = 0; i < patches.Count(); ++i) {
            const GmMapFogPatch &p = patches[i], &e = c.expected[i];
            EXPECT_EQ(std::vector<u32>({p.tile, p.ux, p.uy, p.width, p.height, p.destX, p.destY, p.copyWidth,
                                        p.copyHeight}),
                      std::vector<u32>({e.tile, e.ux, e.uy, e.width, e.height, e.destX, e.destY, e.copyWidth,
                                        e.copyHeight}))
                << c.left << "," << c.top << " patch " << i;
        }
    }
}

TEST(GmMapFog, PatchBlocksAndMismatchedLayers) {
    Grid grid(64, 8);
    grid.Set(2, 1);
    GmMapFogPatch patch = {0, 8, 4, 8, 4, 8, 4, 8, 4}; // cells (2, 1) and (3, 1)
    std::vector<u8> blocks(2 * 16, 0xEE);
    GmMapFogFillPatch(grid.View(), patch, blocks.data());
    u64 a0, a1;
    memcpy(&a0, &blocks[0], 8);
    memcpy(&a1, &blocks[16], 8);
    EXPECT_EQ(a0, GmMapFogBlockAlpha(1u << 4));
    EXPECT_EQ(a1, GmMapFogBlockAlpha(1u << 3));
    EXPECT_EQ(blocks[8], 0xEE) << "the colour half is left alone";

    EXPECT_EQ(GmMapExploredForLayer(grid.View(), 256).words, grid.View().words);
    EXPECT_EQ(GmMapExploredForLayer(grid.View(), 512).words, nullptr) << "a mismatch shows nothing explored";
    EXPECT_EQ(GmMapExploredNeighbours(GmMapExploredForLayer(grid.View(), 512), 2, 1), 0u);
}

TEST(GmMapFog, BorderFrame) {
    GmMapViewRect world = {286, -1440, 1536, -190};
    EXPECT_EQ(GmMapBorderWidth(world, world), 85.0f);
    EXPECT_EQ(GmMapBorderWidth({2000, -1440, 2500, -190}, world), 16.0f);
    EXPECT_EQ(GmMapBorderWidth({286, -190, 1536, 0}, world), 16.0f) << "touching is no overlap";
    GmMapViewRect inner = GmMapBorderInner(world, 1, 2);
    EXPECT_FLOAT_EQ(inner.x0, 290);
    EXPECT_FLOAT_EQ(inner.yb, -194);
    GmMapBorderVertex v[GM_MAP_BORDER_VERTICES];
    u16 idx[GM_MAP_BORDER_INDICES];
    GmMapBuildGradientFrameGeometry(inner, 85, {0, -2000, 2000, 0}, v, idx);
    EXPECT_FLOAT_EQ(v[1].x, 375);
    EXPECT_FLOAT_EQ(v[1].u, 31.5f / 32);
    EXPECT_FLOAT_EQ(v[12].x, 0);
    EXPECT_FLOAT_EQ(v[12].u, 0.5f / 32);
    EXPECT_FLOAT_EQ(v[9].y, -194 - 85);
    EXPECT_EQ(idx[47], 15);
    EXPECT_EQ(GmMapBorderRampTexel(0), 255);
    EXPECT_EQ(GmMapBorderRampTexel(31), 0);
    EXPECT_EQ(GmMapBorderRampTexel(16), 255 - 131);
}

} // namespace gmmapfog_test
