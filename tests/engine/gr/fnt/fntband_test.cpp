#include "engine/gr/fnt/fntband.h"

#include "base/rtl/math.h"
#include "tests/engine/gr/grtestutil.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace fntband_test {

namespace {

constexpr u32 MARGIN = 0xffffffff; // column -1: the first piece's margin

// A line of w x h pixels, by default drawn at its pixel size (one screen unit per pixel) inside a wide
// visible area.
class Band {
public:
    Band(u32 w, u32 h, GrVec2 origin = {0, 0}, GrRect visible = {-1e5f, -1e5f, 1e5f, 1e5f}, f32 height = 0) {
        FntBandInit(&m_band, height ? height : (f32)h, origin, visible, {w, h});
    }
    ~Band() { FntBandFree(&m_band); }
    FntBand *operator->() { return &m_band; }
    FntBand *Get() { return &m_band; }

private:
    FntBand m_band;
};

void ExpectRect(const FntRect &rect, const FntRect &expected) {
    EXPECT_EQ(rect.x0, expected.x0);
    EXPECT_EQ(rect.y0, expected.y0);
    EXPECT_EQ(rect.x1, expected.x1);
    EXPECT_EQ(rect.y1, expected.y1);
}

TEST(FntBand, SizesLevelsAndPagesOfLines) {
    struct Case {
        u32 w, h;
        ImgDims bandDims;
        u32 levels;
        u32 pageCount;
        ImgDims lastPageDims;
    } cases[] = {
        {300, 15, {256, 16}, 9, 1, {256, 32}},
        {300, 16, {256, 32}, 9, 1, {256, 64}},
        {100, 20, {128, 32}, 8, 1, {128, 32}},
        {4, 4, {8, 8}, 4, 1, {8, 8}},
        // One narrow piece on a short band: the page is never narrower than 8:1.
        {200, 2, {256, 4}, 9, 1, {256, 32}},
        // 17 pieces of 16 rows: 16 on the first page, the last alone on the second.
        {17 * 255 - 10, 15, {256, 16}, 9, 2, {256, 32}},
    };
    for (const Case &c : cases) {
        Band band(c.w, c.h);
        ExpectRect(band->m_clip, {0, 0, c.w, c.h});
        EXPECT_EQ(band->m_bandDims.cx, c.bandDims.cx) << c.w << "x" << c.h;
        EXPECT_EQ(band->m_bandDims.cy, c.bandDims.cy) << c.w << "x" << c.h;
        EXPECT_EQ(band->m_levels, c.levels) << c.w << "x" << c.h;
        u8 **levels = FntBandLevels(band.Get());
        for (u32 i = 1; i < band->m_levels; ++i) {
            u32 bytes = std::max(c.bandDims.cx >> (i - 1), 1u) * std::max(c.bandDims.cy >> (i - 1), 1u);
            EXPECT_EQ(levels[i], levels[i - 1] + bytes);
        }
        EXPECT_EQ((u8 *)levels[0], (u8 *)levels + c.levels * sizeof(u8 *));

        u32 pageCount, levelsFull, levelsLast;
        ImgDims pageDims, lastPageDims;
        u32 returned =
            FntBandLayoutPages(band.Get(), &pageCount, &pageDims, &lastPageDims, &levelsFull, &levelsLast);
        EXPECT_EQ(pageCount, c.pageCount) << c.w << "x" << c.h;
        EXPECT_EQ(lastPageDims.cx, c.lastPageDims.cx) << c.w << "x" << c.h;
        EXPECT_EQ(lastPageDims.cy, c.lastPageDims.cy) << c.w << "x" << c.h;
        ImgDims full = c.pageCount > 1 ? ImgDims{256, 256} : c.lastPageDims;
        EXPECT_EQ(pageDims.cx, full.cx);
        EXPECT_EQ(pageDims.cy, full.cy);
        u32 lastLevels = std::min(
            c.levels, std::max(MathHighBitPos(c.lastPageDims.cx), MathHighBitPos(c.lastPageDims.cy)) + 1);
        EXPECT_EQ(levelsLast, lastLevels) << c.w << "x" << c.h;
        EXPECT_EQ(returned, lastLevels);
        EXPECT_EQ(levelsFull, c.pageCount > 1 ? c.levels : lastLevels);
    }
}

TEST(FntBand, PiecesShareAColumnAndTheLastIsNarrower) {
    Band band(300, 15);
    ImgDims dims;
    FntRect clip;
    u32 nextLeft;
    ASSERT_TRUE(FntBandPiece(band.Get(), 0, &dims, &clip, &nextLeft));
    EXPECT_EQ(dims.cx, 256u);
    EXPECT_EQ(dims.cy, 16u);
    ExpectRect(clip, {MARGIN, 0, 255, 15});
    EXPECT_EQ(nextLeft, 254u);
    ASSERT_TRUE(FntBandPiece(band.Get(), 1, &dims, &clip, &nextLeft));
    EXPECT_EQ(dims.cx, 64u);
    ExpectRect(clip, {254, 0, 301, 15});
    EXPECT_EQ(nextLeft, 300u);
    EXPECT_FALSE(FntBandPiece(band.Get(), 2, &dims, nullptr, nullptr));

    u32 page;
    FntPos pos;
    FntBandPiecePos(band.Get(), 1, &page, &pos);
    EXPECT_EQ(page, 0u);
    EXPECT_EQ(pos.x, 0u);
    EXPECT_EQ(pos.y, 16u);
    FntBandPiecePos(band.Get(), 17, &page, &pos);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(pos.y, 16u);

    // A band is cleared piece by piece: only the piece's bytes of level 0.
    u8 **levels = FntBandLevels(band.Get());
    memset(levels[0], 7, 256 * 16);
    EXPECT_EQ(FntBandClear(band.Get(), {64, 16}), levels[0]);
    EXPECT_EQ(levels[0][64 * 16 - 1], 0);
    EXPECT_EQ(levels[0][64 * 16], 7);

    TestExpectAssertion([&] { FntBandPiece(band.Get(), 0, nullptr, nullptr, nullptr); },
                        "bandDims || bandClip || nextClipLeft");
}

TEST(FntBand, ClipsToTheVisibleRectangle) {
    struct Case {
        const char *what;
        u32 w, h;
        f32 height;
        GrVec2 origin;
        GrRect visible;
        FntRect clip;
    } cases[] = {
        // Half the line's width left of the visible area: x0 = w / 2 rounded down.
        {"left half", 101, 20, 20, {-50.5f, 0}, {0, -100, 500, 100}, {50, 0, 101, 20}},
        {"right part", 100, 20, 20, {0, 0}, {-10, -100, 30.5f, 100}, {0, 0, 31, 20}},
        // Two screen units per pixel.
        {"scaled", 100, 20, 40, {0, 0}, {-10, -100, 50, 100}, {0, 0, 25, 20}},
        // Rows count from the top: clipping the bottom cuts y1, the top y0.
        {"bottom", 100, 20, 20, {0, 0}, {-10, 5, 500, 100}, {0, 0, 100, 15}},
        {"top", 100, 20, 20, {0, 0}, {-10, -100, 500, 12}, {0, 8, 100, 20}},
        {"left of it", 100, 20, 20, {-200, 0}, {0, -100, 500, 100}, {0, 0, 0, 0}},
        {"right of it", 100, 20, 20, {600, 0}, {0, -100, 500, 100}, {0, 0, 0, 0}},
        {"below it", 100, 20, 20, {0, -300}, {-10, 0, 500, 100}, {0, 0, 0, 0}},
        {"above it", 100, 20, 20, {0, 300}, {-10, 0, 500, 100}, {0, 0, 0, 0}},
        {"no extent", 0, 20, 20, {0, 0}, {-10, -100, 500, 100}, {0, 0, 0, 0}},
        {"no height", 100, 20, 0, {0, 0}, {-10, -100, 500, 100}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        FntBand band;
        FntBandInit(&band, c.height, c.origin, c.visible, {c.w, c.h});
        SCOPED_TRACE(c.what);
        ExpectRect(band.m_clip, c.clip);
        FntBandFree(&band);
    }

    // Nothing visible: a 4 x 4 band of three levels whose piece 0 renders nothing.
    FntBand band;
    FntBandInit(&band, 20, {-200, 0}, {0, -100, 500, 100}, {100, 20});
    EXPECT_EQ(band.m_bandDims.cx, 4u);
    EXPECT_EQ(band.m_bandDims.cy, 4u);
    EXPECT_EQ(band.m_levels, 3u);
    FntRect clip;
    ASSERT_TRUE(FntBandPiece(&band, 0, nullptr, &clip, nullptr));
    ExpectRect(clip, {MARGIN, 0, 1, 0});
    EXPECT_FALSE(FntBandPiece(&band, 1, nullptr, &clip, nullptr));
    FntBandFree(&band);
}

TEST(FntBand, AllocWithoutLevels) {
    Band band(300, 15);
    EXPECT_EQ(FntBandAlloc(band.Get(), false), 1u);
    EXPECT_EQ(band->m_bandDims.cx, 302u);
    EXPECT_EQ(band->m_bandDims.cy, 16u);
    FntBandLevels(band.Get())[0][302 * 16 - 1] = 1;
    EXPECT_EQ(FntBandAlloc(band.Get(), true), 9u);
    EXPECT_EQ(band->m_bandDims.cx, 256u);
    // A band height that does not divide the page height.
    band->m_clip = {0, 0, 10, 9};
    FntBandAlloc(band.Get(), false);
    TestExpectAssertion(
        [&] {
            u32 page;
            FntPos pos;
            FntBandPiecePos(band.Get(), 0, &page, &pos);
        },
        "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
}

TEST(FntBand, QuadsOnePerPieceOneDrawPerPage) {
    // 600 x 100 pixels: bands 128 rows high, two per page; three pieces, the third on a page of its own.
    Band band(600, 100);
    ASSERT_EQ(band->m_bandDims.cy, 128u);
    TArray<FntVertex> vertices;
    TArray<u16> indices;
    TArray<u32> pageEnds;
    FntGeoBuild(100, {0, 0, 0.5f}, {-1000, -1000, 1000, 1000}, {600, 100}, band.Get(), 3, &vertices, &indices,
                &pageEnds);
    ASSERT_EQ(vertices.Count(), 12u);
    ASSERT_EQ(indices.Count(), 18u);
    ASSERT_EQ(pageEnds.Count(), 3u);
    std::vector<u16> index(indices.Ptr(), indices.Term());
    EXPECT_EQ(index, (std::vector<u16>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(pageEnds[0], 0u);
    EXPECT_EQ(pageEnds[1], 8u);
    EXPECT_EQ(pageEnds[2], 12u);

    struct Quad {
        f32 x0, x1, top, uRight, vTop, vBottom;
    } quads[] = {
        // Piece 0: 256 columns (the margin included) at the top of a 256 x 256 page.
        {0, 255, 100, 1.0f, 0, 100 / 256.0f},
        // Piece 1 in the page's second slot, starting where piece 0 ends.
        {255, 510, 100, 1.0f, 128 / 256.0f, 228 / 256.0f},
        // Piece 2: 92 columns on the last page of 128 x 128.
        {510, 601, 100, 92 / 128.0f, 0, 100 / 128.0f},
    };
    for (u32 i = 0; i < 3; ++i) {
        const FntVertex *v = vertices.Ptr() + 4 * i;
        const Quad &q = quads[i];
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[0].x, q.x0);
        EXPECT_FLOAT_EQ(v[0].y, q.top);
        EXPECT_FLOAT_EQ(v[1].x, q.x1);
        EXPECT_FLOAT_EQ(v[2].y, 0);
        EXPECT_FLOAT_EQ(v[3].x, q.x1);
        EXPECT_FLOAT_EQ(v[3].y, 0);
        for (u32 k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k].z, 0.5f);
        EXPECT_FLOAT_EQ(v[0].u, 0);
        EXPECT_FLOAT_EQ(v[2].u, 0);
        EXPECT_FLOAT_EQ(v[1].u, q.uRight);
        EXPECT_FLOAT_EQ(v[3].u, q.uRight);
        EXPECT_FLOAT_EQ(v[0].v, q.vTop);
        EXPECT_FLOAT_EQ(v[1].v, q.vTop);
        EXPECT_FLOAT_EQ(v[2].v, q.vBottom);
        EXPECT_FLOAT_EQ(v[3].v, q.vBottom);
    }
}

TEST(FntBand, QuadsStartAtTheVisibleCorner) {
    // Half of a 101-pixel line lies left of the visible area, drawn two screen units per pixel.
    Band band(101, 20, {-101, -10}, {0, 0, 500, 500}, 40);
    ExpectRect(band->m_clip, {50, 0, 101, 15});
    TArray<FntVertex> vertices;
    TArray<u16> indices;
    TArray<u32> pageEnds;
    FntGeoBuild(40, {-101, -10, 0}, {0, 0, 500, 500}, {101, 20}, band.Get(), 1, &vertices, &indices,
                &pageEnds);
    ASSERT_EQ(vertices.Count(), 4u);
    // Clip {49, 0, 102, 15}: 53 columns, 15 rows of two units each.
    EXPECT_FLOAT_EQ(vertices[0].x, 0);
    EXPECT_FLOAT_EQ(vertices[2].y, 0);
    EXPECT_FLOAT_EQ(vertices[1].x, 2 * 52);
    EXPECT_FLOAT_EQ(vertices[0].y, 2 * 15);
    EXPECT_EQ(pageEnds[1], 4u);
}

} // namespace

} // namespace fntband_test
