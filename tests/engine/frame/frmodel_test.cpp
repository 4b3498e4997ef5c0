// Frame models: the nine-part grid's vertices and texture coordinates against their formulas (the
// collapsed case too), and pictures of quads, art and a dashed outline on the software device.
#include "engine/gr/img/imgfile.h"
#include "tests/engine/frame/frtestutil.h"
#include "tests/testutil.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>

namespace frmodel_test {

namespace {

using frtest::FrameDrawTest;

struct GridCase {
    FrameRect rect, margins;
    FrameDims art;
};

// The formulas restated per axis: positions and texture coordinates of the four grid lines.
void ExpectedAxis(float p0, float p1, float m0, float m1, float size, bool vertical, float pos[4],
                  float tex[4]) {
    float h = 0.5f / size;
    bool mirrored = p1 < p0;
    float a = mirrored ? p0 - m0 : p0 + m0, b = mirrored ? p1 + m1 : p1 - m1;
    bool collapsed = mirrored ? a <= b : a >= b;
    pos[0] = p0, pos[3] = p1;
    if (collapsed) {
        float s = p0 + (p1 - p0) * m0 / (m0 + m1);
        pos[1] = pos[2] = s;
        if (vertical) {
            tex[1] = 1 - std::fabs(p1 - s) / size;
            tex[2] = std::fabs(s - p0) / size;
        } else {
            tex[1] = std::fabs(s - p0) / size;
            tex[2] = 1 - std::fabs(p1 - s) / size;
        }
    } else {
        pos[1] = a, pos[2] = b;
        if (vertical) {
            tex[1] = h + (1 - m1 / size) * (1 - 2 * h);
            tex[2] = h + (m0 / size) * (1 - 2 * h);
        } else {
            tex[1] = h + (m0 / size) * (1 - 2 * h);
            tex[2] = h + (1 - m1 / size) * (1 - 2 * h);
        }
    }
    tex[0] = vertical ? 1 - h : h;
    tex[3] = vertical ? h : 1 - h;
}

TEST(FrameModelGridTest, VerticesAndUvsFollowTheFormulas) {
    const GridCase cases[] = {
        {{10, 20, 110, 70}, {8, 6, 8, 6}, {64, 32}}, // plain
        {{0, 0, 10, 10}, {8, 8, 8, 8}, {64, 64}},    // both axes collapse to the middle
        {{0, 0, 12, 40}, {9, 4, 3, 4}, {32, 16}},    // x collapses unevenly (9 : 3)
        {{100, 50, 20, 10}, {8, 6, 8, 6}, {64, 32}}, // mirrored on both axes
        {{5, 5, 21, 21}, {8, 8, 8, 8}, {32, 32}},    // exactly as wide as the margins: collapsed
    };
    // Block order: bottom-left, bottom-right, top-right, top-left; (column, row) of each vertex.
    const int cell[16][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1},
                             {2, 2}, {3, 2}, {3, 3}, {2, 3}, {0, 2}, {1, 2}, {1, 3}, {0, 3}};
    for (const GridCase &c : cases) {
        FrameModelVertex v[16];
        FrameModelGridVertices(c.rect, c.margins, c.art, v);
        float xs[4], us[4], ys[4], vs[4];
        ExpectedAxis(c.rect.x0, c.rect.x1, c.margins.x0, c.margins.x1, (float)c.art.w, false, xs, us);
        ExpectedAxis(c.rect.y0, c.rect.y1, c.margins.y0, c.margins.y1, (float)c.art.h, true, ys, vs);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(testing::Message()
                         << "rect x0 " << c.rect.x0 << " x1 " << c.rect.x1 << " vertex " << i);
            EXPECT_FLOAT_EQ(v[i].x, xs[cell[i][0]]);
            EXPECT_FLOAT_EQ(v[i].y, ys[cell[i][1]]);
            EXPECT_FLOAT_EQ(v[i].z, 0);
            EXPECT_FLOAT_EQ(v[i].u, us[cell[i][0]]);
            EXPECT_FLOAT_EQ(v[i].v, vs[cell[i][1]]);
        }
    }
    // Every one of the nine quads uses four distinct corners of one cell.
    for (int q = 0; q < 9; ++q) {
        std::set<u16> corners(g_frameModelGridIndices + q * 6, g_frameModelGridIndices + q * 6 + 6);
        EXPECT_EQ(corners.size(), 4u) << q;
    }
}

// The art file of the art tests: 16 x 16, the left half red, the right half blue, the top-left texel green.
std::u16string WriteArt(const TestTempDir &dir) {
    std::vector<u32> pixels(16 * 16);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) pixels[y * 16 + x] = x < 8 ? 0xFFFF0000 : 0xFF0000FF;
    const void *levels[1] = {pixels.data()};
    TArray<u8> bytes;
    EXPECT_TRUE(ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, {16, 16}, 1, &bytes));
    std::string path = dir.File("art.bmp");
    FILE *file = fopen(path.c_str(), "wb");
    fwrite(bytes.Ptr(), 1, bytes.Count(), file);
    fclose(file);
    return std::u16string(path.begin(), path.end());
}

class FrameModelTest : public FrameDrawTest {};

TEST_F(FrameModelTest, QuadsArtAndOutlineDrawWhereTheyShould) {
    TestTempDir dir;
    std::u16string art = WriteArt(dir);
    frtest::Behaviour b;
    b.paint = [&](u32 id, const FramePaintData &paint) {
        if (!(paint.layers & 1)) return;
        frtest::AddColorQuad(id, 0, {0, 0, 40, 30}, 0xFF00FF00);
        HGrModel quad = FrameModelArtQuad({50, 0, 90, 30}, art.c_str(), {16, 16}, {8, 0}, {8, 16}, 7, 0);
        HGrModel outline = FrameModelOutline({100, 10, 164, 40}, 0xFFFFFFFF, 0xFCFCFCFC);
        HGrModel grid = FrameModelArtGrid({0, 60, 60, 100}, {4, 4, 4, 4}, art.c_str(), {16, 16}, 7, 0);
        HGrModel models[3] = {quad, outline, grid};
        FrameContentAddModels(FrameFromId(id), 3, models, 0, 1);
    };
    u32 f = Make(0, 1, {0, 0, (float)WIDTH, (float)HEIGHT}, 0, b);
    ASSERT_TRUE(FrameIsValid(f));
    Render();
    Render();
    std::vector<u32> pixels = ReadPixels();
    EXPECT_EQ(PixelAt(pixels, 20, 15), 0xFF00FF00u); // the colour quad
    EXPECT_EQ(PixelAt(pixels, 70, 15), 0xFF0000FFu); // the art's right half
    EXPECT_EQ(PixelAt(pixels, 45, 15), 0xFF000000u); // between them: the clear colour
    EXPECT_EQ(PixelAt(pixels, 10, 80), 0xFFFF0000u); // the grid's left column
    EXPECT_EQ(PixelAt(pixels, 50, 80), 0xFF0000FFu); // its right column
    // The outline's pattern: 0xFCFCFCFC is six texels on, two off, a texel a unit from each edge's start.
    // Its edges are triangles without area drawn as wireframe lines through the centres of the pixels at
    // the rectangle's lower and left edges (the pixels just outside it at the others). A line samples the
    // pattern half-way between two texels at each pixel: of every eight, five are white, one black and the
    // two at the ends of a dash half covered (grey).
    auto dash = [](u32 k) { return k % 8 >= 3 ? '#' : k % 8 == 1 ? '.' : '+'; };
    auto shade = [](u32 pixel) {
        const u32 r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return r == 255 && g == 255 && b == 255 ? '#' : !r && !g && !b ? '.' : r == g && g == b ? '+' : '?';
    };
    std::string lower, upper, left, right, expected, expectedSide;
    for (u32 k = 1; k < 64; ++k) {
        lower += shade(PixelAt(pixels, 100 + k, 9));
        upper += shade(PixelAt(pixels, 100 + k, 39));
        expected += dash(k);
    }
    for (u32 k = 1; k < 30; ++k) {
        left += shade(PixelAt(pixels, 100, 9 + k));
        right += shade(PixelAt(pixels, 164, 9 + k));
        expectedSide += dash(k);
        EXPECT_EQ(PixelAt(pixels, 132, 9 + k), 0xFF000000u) << "inside " << k;
    }
    EXPECT_EQ(lower, expected);
    EXPECT_EQ(upper, expected);
    EXPECT_EQ(left, expectedSide);
    EXPECT_EQ(right, expectedSide);
    u32 row[32];
    FrameModelOutlineRow(0xFFFFFFFF, 0xFCFCFCFC, row);
    std::string dashes;
    for (u32 x = 0; x < 16; ++x) dashes += row[x] ? '#' : '.';
    EXPECT_EQ(dashes, "..######..######");
    FrameModelOutlineRow(0x80FF0000, ~0u, row);
    for (u32 x = 0; x < 32; ++x) EXPECT_EQ(row[x], 0x80FF0000u);
    // Every frame model has the frame tag and layer; the art file is cached once.
    EXPECT_EQ(FrameModelArtCount(), 1u);
    HGrModel probe = FrameModelOutline({0, 0, 1, 1}, 0xFFFFFFFF, ~0u);
    EXPECT_EQ(GrModelGetObject(probe)->m_debugTag, FRAME_MODEL_DEBUG_TAG);
    EXPECT_EQ(GrModelGetObject(probe)->m_layer, FRAME_MODEL_LAYER);
    HandleClose(probe);
}

} // namespace

} // namespace frmodel_test
