// Pictures of the software device: small scenes drawn through the interface, their pixels read back and
// compared with values the tests compute themselves.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/platform/d3d9/pd3drastertest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

#ifdef TN_TEST_SQUISH
#include <squish.h>
#endif

// Decoder of the sampling shadow, declared by the device's inside.
void Pd3dDecodeDxtBlock(D3DFORMAT format, const u8 *block, u32 out[16]);

namespace pd3draster_test {

namespace {

// Draws small scenes on the software device and checks the pixels, depths and stencil values that
// come back. Most tests follow one path: clear, set states, draw pre-transformed vertices through
// the fixture, then read single pixels or the whole picture. Expected values come from coverage
// rules, blend and stage formulas, or texels the test wrote itself. Tests that compare roads or
// thread counts draw the same vertices again under another setting and require identical results.
// Float states travel through this helper as bit patterns, because the Direct3D setters take
// 32-bit integers.
u32 F(f32 value) {
    u32 bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// Axis-aligned rectangles cover the pixel centres x0 <= x < x1, y0 <= y < y1: the left and top edges own
// the centres on them, the right and bottom edges do not.
TEST_F(Pd3dRasterTest, RectanglesCoverTheCentresTheFillRuleGivesThem) {
    struct Case {
        f32 x0, y0, x1, y1;
    };
    // Pixel centres lie on whole coordinates here. The second rectangle is the first moved by half
    // a pixel, and still covers 4x3 centres: columns 2 to 5, rows 2 to 4. The third holds row 3
    // alone, columns 1 to 9; the fourth just the centre (3, 3). The last two run past the target's
    // edges and are cut there.
    const Case cases[] = {{1, 1, 5, 4},       {1.5f, 1.5f, 5.5f, 4.5f}, {0.25f, 2.75f, 9.75f, 3.25f},
                          {3, 3, 3.5f, 3.5f}, {-4, -4, 2, 2},           {60.5f, 30.5f, 70, 40}};
    for (const Case &c : cases) {
        Clear(0);
        Draw(D3DPT_TRIANGLELIST, Quad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF), 2);
        const std::vector<u32> pixels = Pixels();
        for (u32 y = 0; y < HEIGHT; ++y) {
            for (u32 x = 0; x < WIDTH; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                // The target stores no alpha, so a pixel cleared to 0 is read back as 0xFF000000.
                // Expected values all over this file carry that full alpha.
                ASSERT_EQ(pixels[y * WIDTH + x], inside ? 0xFFFFFFFFu : 0xFF000000u)
                    << "rectangle " << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1 << " pixel " << x
                    << "," << y;
            }
        }
    }
}

// A mesh of triangles sharing edges and corners, drawn with additive blending: every pixel of the covered
// area is drawn exactly once.
TEST_F(Pd3dRasterTest, SharedEdgesAndCornersAreDrawnOnce) {
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> jitter(-0.45f, 0.45f);
    const u32 columns = 6, rows = 3;
    const f32 cell = 8.0f;
    // Grid points; inner points jittered off the pixel grid, some exactly on pixel centres.
    f32 gx[rows + 1][columns + 1], gy[rows + 1][columns + 1];
    // Points on the border are not jittered, which keeps the outline a rectangle with known
    // contents. Inner points move by at most 0.45 * 3 = 1.35, far less than half a cell of 8, so
    // no triangle turns over and overlaps its neighbour.
    for (u32 j = 0; j <= rows; ++j) {
        for (u32 i = 0; i <= columns; ++i) {
            const bool inner = i && j && i < columns && j < rows;
            const bool onCentre = (i + j) % 3 == 0;
            gx[j][i] = 4 + i * cell + (inner && !onCentre ? jitter(random) * 3 : 0);
            gy[j][i] = 3 + j * cell + (inner && !onCentre ? jitter(random) * 3 : 0);
        }
    }
    std::vector<RhwVertex> vertices;
    for (u32 j = 0; j < rows; ++j) {
        for (u32 i = 0; i < columns; ++i) {
            // Each channel adds 0x10 per draw. A pixel drawn twice would read 0x20 and a gap
            // between triangles 0x00, so one comparison catches both errors.
            auto at = [&](u32 a, u32 b) { return Vertex(gx[b][a], gy[b][a], 0x10101010); };
            // Alternate the diagonal so that corners are shared by four and by eight triangles.
            if ((i + j) & 1) {
                for (auto v :
                     {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                    vertices.push_back(v);
            } else {
                for (auto v :
                     {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)})
                    vertices.push_back(v);
            }
        }
    }
    Clear(0);
    SetState(D3DRS_ALPHABLENDENABLE, 1);
    SetState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Draw(D3DPT_TRIANGLELIST, vertices, (u32)vertices.size() / 3);
    const std::vector<u32> pixels = Pixels();
    for (u32 y = 0; y < HEIGHT; ++y) {
        for (u32 x = 0; x < WIDTH; ++x) {
            // The mesh spans x from 4 to 52 and y from 3 to 27, and the right and bottom borders
            // do not own the centres on them. That leaves columns 4 to 51 and rows 3 to 26.
            const bool inside = x >= 4 && x < 4 + columns * cell && y >= 3 && y < 3 + rows * cell;
            ASSERT_EQ(pixels[y * WIDTH + x], inside ? 0xFF101010u : 0xFF000000u) << x << "," << y;
        }
    }
}

// Wide triangles have the ends of their rows solved rather than walked: on a larger target, a mesh of cells
// wider than that threshold, jittered off the pixel grid, still has every pixel drawn exactly once, on both
// roads.
TEST_F(Pd3dRasterTest, WideTrianglesShareTheirEdgesToo) {
    constexpr u32 width = 400, height = 200;
    D3DPRESENT_PARAMETERS params = TestWindowedParams(width, height);
    // The larger back buffer needs a new device setup, so this comes ahead of the state changes
    // and draws below. WIDTH and HEIGHT no longer describe the target from here on; the local
    // width and height do.
    Reopen(params);
    std::mt19937 random(11);
    std::uniform_real_distribution<f32> jitter(-6, 6);
    const u32 columns = 4, rows = 2;
    const f32 cellX = 90.0f, cellY = 80.0f;
    f32 gx[rows + 1][columns + 1], gy[rows + 1][columns + 1];
    for (u32 j = 0; j <= rows; ++j) {
        for (u32 i = 0; i <= columns; ++i) {
            const bool inner = i && j && i < columns && j < rows;
            // The outer border stays fixed at fractional positions. Columns run from 10.5 to
            // 370.5, which holds the centres 11 to 370, and rows from 7.25 to 167.25, which holds
            // 8 to 167; the check at the end uses these bounds.
            gx[j][i] = 10.5f + i * cellX + (inner ? jitter(random) : 0);
            gy[j][i] = 7.25f + j * cellY + (inner ? jitter(random) : 0);
        }
    }
    std::vector<RhwVertex> vertices;
    for (u32 j = 0; j < rows; ++j) {
        for (u32 i = 0; i < columns; ++i) {
            auto at = [&](u32 a, u32 b) { return Vertex(gx[b][a], gy[b][a], 0x10101010); };
            for (auto v :
                 {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                vertices.push_back(v);
        }
    }
    SetState(D3DRS_ALPHABLENDENABLE, 1);
    SetState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    std::vector<u32> pictures[2];
    for (bool specialised : {true, false}) {
        Pd3dTestSetSpecialised(specialised);
        // Clearing inside the loop is essential with additive blending: the second road would
        // otherwise add its 0x10 to the first road's picture.
        Clear(0);
        Draw(D3DPT_TRIANGLELIST, vertices, (u32)vertices.size() / 3);
        pictures[specialised] = Pixels();
    }
    Pd3dTestSetSpecialised(true);
    EXPECT_EQ(pictures[0], pictures[1]);
    const std::vector<u32> &pixels = pictures[1];
    // Guards the loops below, which index with the local width: a picture of another size would be
    // read with the wrong row length or past its end.
    ASSERT_EQ(pixels.size(), (size_t)width * height);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const bool inside =
                x >= 11 && x < 11 + columns * (u32)cellX && y >= 8 && y < 8 + rows * (u32)cellY;
            ASSERT_EQ(pixels[y * width + x], inside ? 0xFF101010u : 0xFF000000u) << x << "," << y;
        }
    }
}

// The rows of a draw are dealt to the raster threads: any number of them draws the same pixels.
TEST_F(Pd3dRasterTest, EveryThreadCountDrawsTheSamePixels) {
    std::mt19937 random(21);
    std::uniform_real_distribution<f32> x(-8, WIDTH + 8), y(-8, HEIGHT + 8);
    // Enough vertices that their processing is shared among the threads too.
    std::vector<RhwVertex> triangles;
    for (u32 i = 0; i < 600; ++i) {
        // The remainder binds tighter than the OR, so the random part fills the colour and the
        // alpha stays 0x20. With such a weak alpha many overlapping triangles remain visible, and
        // since blending depends on order, threads that drew triangles in a different order would
        // change the result.
        RhwVertex v = Vertex(x(random), y(random), 0x20000000 | (u32)random() % 0xFFFFFF);
        v.u = x(random) / WIDTH;
        v.v = y(random) / HEIGHT;
        triangles.push_back(v);
    }
    IDirect3DTexture9 *texture = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // The factors keep each channel within its byte: the largest, 7 * 0x1F, is 0xD9. Red grows
    // with x and green with y, so a texel fetched from the wrong place changes the colour.
    FillTexture(texture, 0, [](u32 tx, u32 ty) { return 0xFF000000u | tx * 0x1F0000 | ty * 0x1F00 | 0x40; });
    m_device->SetTexture(0, texture);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetState(D3DRS_ALPHABLENDENABLE, 1);
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    std::vector<u32> first;
    for (u32 threads : {1u, 2u, 3u, 5u}) {
        Pd3dTestSetRasterThreads(threads);
        Clear(0xFF102030);
        Draw(D3DPT_TRIANGLELIST, triangles, (u32)triangles.size() / 3);
        // The single-threaded picture is taken first and serves as the reference for 2, 3 and 5
        // threads. Uneven counts make sure the rows do not divide neatly among the threads.
        if (first.empty())
            first = Pixels();
        else
            EXPECT_EQ(Pixels(), first) << threads << " threads";
    }
    // The count is set without naming the device, so it is put back here rather than left at 5 for
    // whatever runs next.
    Pd3dTestSetRasterThreads(0);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// The specialised road of the commonest state draws what the general road draws, pixel for pixel.
TEST_F(Pd3dRasterTest, TheSpecialisedRoadDrawsWhatTheGeneralOneDraws) {
    std::mt19937 random(33);
    std::uniform_real_distribution<f32> x(-8, WIDTH + 8), y(-8, HEIGHT + 8), uv(-1.5f, 2.5f);
    std::vector<RhwVertex> triangles;
    for (u32 i = 0; i < 240; ++i) {
        RhwVertex v = Vertex(x(random), y(random), (u32)random());
        v.u = uv(random);
        v.v = uv(random);
        v.specular = (u32)random(); // its alpha is the vertex fog factor
        triangles.push_back(v);
    }
    IDirect3DTexture9 *texture = Texture(8, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(texture, 0, [&](u32, u32) { return (u32)random(); });
    // One row of the table is one combination of states. The last two flags do not set states but
    // choose the vertices: varying or steady colours, and equal or differing reciprocal w.
    struct Case {
        bool textured, linear, wrap, blend, flat, alphaTest;
        u32 alphaOp;
        bool fog;
        bool steady;      // one colour and one fog factor at every vertex
        bool perspective; // a reciprocal w of its own at every vertex
    };
    const Case cases[] = {
        {true, true, true, true, false, false, D3DTOP_MODULATE, false, false, false},
        {true, false, false, true, false, false, D3DTOP_SELECTARG1, false, false, false},
        {true, true, false, false, true, false, D3DTOP_SELECTARG2, false, false, false},
        {false, false, true, true, false, true, D3DTOP_MODULATE, false, false, false},
        {true, false, true, false, false, true, D3DTOP_MODULATE, false, false, false},
        {true, true, true, true, false, false, D3DTOP_MODULATE, true, false, false},
        {false, false, false, false, true, true, D3DTOP_SELECTARG2, true, false, false},
        {true, false, true, true, false, true, D3DTOP_SELECTARG1, true, false, false},
        {true, true, true, true, false, false, D3DTOP_MODULATE, false, true, false},
        {false, false, false, true, false, true, D3DTOP_MODULATE, true, true, false},
        {false, false, false, true, false, true, D3DTOP_MODULATE, false, true, false},
        {false, false, false, true, true, true, D3DTOP_SELECTARG2, false, false, false},
        {false, false, false, false, true, false, D3DTOP_SELECTARG1, false, false, false},
        {true, true, true, true, false, false, D3DTOP_MODULATE, true, false, true},
        {true, false, false, false, false, true, D3DTOP_SELECTARG1, false, false, true},
        {true, true, false, true, false, true, D3DTOP_MODULATE, false, true, true},
        {false, false, false, true, false, true, D3DTOP_MODULATE, true, true, true},
        {false, false, false, true, true, true, D3DTOP_SELECTARG2, false, false, true},
    };
    std::vector<RhwVertex> steady = triangles;
    for (RhwVertex &v : steady) {
        // With equal values at all corners the interpolated colour and fog factor are constant
        // over each triangle. The diffuse alpha 0x90 is 144, above the alpha reference of 100, and
        // the specular alpha 0x70 gives a fog factor of 112/255.
        v.diffuse = 0x9080C0F0;
        v.specular = 0x70000000;
    }
    // The same triangles seen in perspective: w differs across each of them.
    std::uniform_real_distribution<f32> rhw(0.2f, 3.0f);
    std::vector<RhwVertex> deep = triangles, deepSteady = steady;
    // One random number is assigned to both lists, so vertex i has the same w in each. The steady
    // and the varying perspective cases then differ in colour and fog alone.
    for (size_t i = 0; i < deep.size(); ++i) deep[i].rhw = deepSteady[i].rhw = rhw(random);
    SetState(D3DRS_FOGCOLOR, 0xFF405060);
    for (const Case &c : cases) {
        m_device->SetTexture(0, c.textured ? texture : nullptr);
        const u32 filter = c.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        const u32 address = c.wrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        // Just the alpha operation changes from case to case. The colour operation keeps the value
        // it had at the start of the test.
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        SetState(D3DRS_ALPHABLENDENABLE, c.blend);
        SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        SetState(D3DRS_SHADEMODE, c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
        SetState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        SetState(D3DRS_ALPHAREF, 100);
        SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        SetState(D3DRS_FOGENABLE, c.fog);
        std::vector<u32> pictures[2];
        for (bool specialised : {true, false}) {
            Pd3dTestSetSpecialised(specialised);
            Clear(0xFF204060);
            // The two flags pick one of four lists of the same triangles, which share positions
            // and texture coordinates. Both roads draw the same list, so differences can come from
            // the road alone.
            const std::vector<RhwVertex> &drawn =
                c.perspective ? (c.steady ? deepSteady : deep) : (c.steady ? steady : triangles);
            Draw(D3DPT_TRIANGLELIST, drawn, (u32)drawn.size() / 3);
            pictures[specialised] = Pixels();
        }
        // Unlike most tests here this one has no expected values of its own: it proves agreement
        // between the roads, while the correctness of the general one rests on the other tests.
        // The streamed flags identify the failing row.
        EXPECT_EQ(pictures[0], pictures[1])
            << c.textured << c.linear << c.wrap << c.blend << c.flat << c.fog << c.steady << c.perspective;
    }
    SetState(D3DRS_FOGENABLE, 0);
    Pd3dTestSetSpecialised(true);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// Mipmapped textures on the specialised road: the same levels chosen and mixed as on the general road, for
// each filter between levels, with magnification and minification filters that differ, a first level and a
// level-of-detail bias, flat and in perspective.
TEST_F(Pd3dRasterTest, TheSpecialisedRoadChoosesMipLevelsAsTheGeneralOneDoes) {
    std::mt19937 random(52);
    std::uniform_real_distribution<f32> x(-8, WIDTH + 8), y(-8, HEIGHT + 8), uv(-3.0f, 4.0f), rhw(0.2f, 3.0f);
    std::vector<RhwVertex> triangles;
    for (u32 i = 0; i < 150; ++i) {
        RhwVertex v = Vertex(x(random), y(random), (u32)random());
        v.u = uv(random);
        // Shrinking v makes the two axes change at very different rates. Across its range u passes
        // 7 * 16 = 112 texels and v 1.75 * 8 = 14, so a level chosen from the wrong axis would
        // differ by several steps.
        v.v = uv(random) * 0.25f;
        triangles.push_back(v);
    }
    std::vector<RhwVertex> deep = triangles;
    for (RhwVertex &v : deep) v.rhw = rhw(random);
    // Five levels are the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1. Each is filled with its own
    // random texels, so reading a neighbouring level, or mixing two by a different fraction, shows
    // in the pixels.
    IDirect3DTexture9 *texture = Texture(16, 8, 5, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    for (u32 level = 0; level < 5; ++level)
        FillTexture(texture, level, [&](u32, u32) { return (u32)random(); });
    struct Case {
        u32 mag, min, mip, maxLevel;
        f32 bias;
        bool wrap, perspective;
    };
    // The rows cover point, linear and no filtering between levels. A first level of 2 in the last
    // row bars the 16x8 and 8x4 levels, and its bias of 1.5 pushes further down the chain; the row
    // before it has a negative bias, which favours larger levels.
    const Case cases[] = {
        {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 0, 0.0f, true, false},
        {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 0, 0.0f, true, false},
        {D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_NONE, 0, 0.0f, false, false},
        {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1, 0.5f, false, true},
        {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 0, -0.7f, true, true},
        {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 2, 1.5f, true, true},
    };
    m_device->SetTexture(0, texture);
    for (const Case &c : cases) {
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.mag);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, c.min);
        m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
        m_device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.maxLevel);
        u32 bits;
        memcpy(&bits, &c.bias, 4);
        m_device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, bits);
        const u32 address = c.wrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        std::vector<u32> pictures[2];
        for (bool specialised : {true, false}) {
            Pd3dTestSetSpecialised(specialised);
            Clear(0xFF204060);
            const std::vector<RhwVertex> &drawn = c.perspective ? deep : triangles;
            Draw(D3DPT_TRIANGLELIST, drawn, (u32)drawn.size() / 3);
            pictures[specialised] = Pixels();
        }
        EXPECT_EQ(pictures[0], pictures[1]) << c.mag << c.min << c.mip << c.maxLevel << " " << c.bias;
    }
    Pd3dTestSetSpecialised(true);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// Depth-tested draws on the specialised road: the same pixels and the same depths as on the general road, for
// each compare, with and without writes and bias, on 24- and 16-bit depth, flat and in perspective.
TEST_F(Pd3dRasterTest, TheSpecialisedRoadTestsDepthAsTheGeneralOneDoes) {
    std::mt19937 random(47);
    // The depth range reaches outside 0 to 1 on both sides, so the roads also have to agree on
    // what becomes of depths that the surface cannot hold.
    std::uniform_real_distribution<f32> x(-8, WIDTH + 8), y(-8, HEIGHT + 8), z(-0.2f, 1.2f), rhw(0.2f, 3.0f);
    std::vector<RhwVertex> triangles;
    for (u32 i = 0; i < 150; ++i) {
        RhwVertex v = Vertex(x(random), y(random), 0x80000000 | (u32)random() % 0xFFFFFF, z(random));
        v.u = x(random) / WIDTH;
        v.v = y(random) / HEIGHT;
        triangles.push_back(v);
    }
    std::vector<RhwVertex> deep = triangles;
    for (RhwVertex &v : deep) v.rhw = rhw(random);
    IDirect3DTexture9 *texture = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(texture, 0, [&](u32, u32) { return (u32)random(); });
    struct Case {
        D3DFORMAT format;
        u32 func;
        bool write, blend, perspective;
        f32 bias, slope;
    };
    // NOTEQUAL and EQUAL are the strictest rows, since a difference of one step in the stored
    // depth flips their result. The third row runs without depth writes, so its depths must still
    // be the cleared ones on both roads.
    const Case cases[] = {
        {D3DFMT_D24S8, D3DCMP_LESSEQUAL, true, false, false, 0.0f, 0.0f},
        {D3DFMT_D24S8, D3DCMP_LESS, true, true, true, 0.0f, 0.0f},
        {D3DFMT_D24S8, D3DCMP_GREATER, false, true, false, 0.01f, 0.5f},
        {D3DFMT_D24X8, D3DCMP_NOTEQUAL, true, false, true, -0.02f, 0.0f},
        {D3DFMT_D16, D3DCMP_LESSEQUAL, true, true, false, 0.0f, 1.0f},
        {D3DFMT_D16, D3DCMP_GREATEREQUAL, true, false, true, 0.0f, 0.0f},
        {D3DFMT_D16, D3DCMP_EQUAL, true, false, false, 0.0f, 0.0f},
    };
    m_device->SetTexture(0, texture);
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (const Case &c : cases) {
        IDirect3DSurface9 *depth = nullptr;
        // A surface is made for each case because the format changes. It has the size of the back
        // buffer, as a depth surface must be at least as large as the target it is used with.
        ASSERT_EQ(m_device->CreateDepthStencilSurface(WIDTH, HEIGHT, c.format, D3DMULTISAMPLE_NONE, 0, 0,
                                                      &depth, nullptr),
                  D3D_OK);
        ASSERT_EQ(m_device->SetDepthStencilSurface(depth), D3D_OK);
        SetState(D3DRS_ZENABLE, D3DZB_TRUE);
        SetState(D3DRS_ZFUNC, c.func);
        SetState(D3DRS_ZWRITEENABLE, c.write);
        SetState(D3DRS_ALPHABLENDENABLE, c.blend);
        u32 bits;
        memcpy(&bits, &c.bias, 4);
        SetState(D3DRS_DEPTHBIAS, bits);
        memcpy(&bits, &c.slope, 4);
        SetState(D3DRS_SLOPESCALEDEPTHBIAS, bits);
        std::vector<u32> pictures[2];
        std::vector<f32> depths[2];
        for (bool specialised : {true, false}) {
            Pd3dTestSetSpecialised(specialised);
            // Depth is cleared along with colour before each road. If the first road's depths
            // stayed, the second would test against them and reject different pixels.
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 0.6f, 0),
                      D3D_OK);
            const std::vector<RhwVertex> &drawn = c.perspective ? deep : triangles;
            Draw(D3DPT_TRIANGLELIST, drawn, (u32)drawn.size() / 3);
            pictures[specialised] = Pixels();
            // Reading all depths catches errors that the colours hide, such as a pixel drawn alike
            // by both roads but stored with a depth one step away.
            for (u32 py = 0; py < HEIGHT; ++py) {
                for (u32 px = 0; px < WIDTH; ++px) {
                    f32 value;
                    u32 stencil;
                    ASSERT_TRUE(Pd3dTestReadDepth(depth, px, py, &value, &stencil));
                    depths[specialised].push_back(value);
                }
            }
        }
        EXPECT_EQ(pictures[0], pictures[1]) << c.format << " " << c.func;
        EXPECT_EQ(depths[0], depths[1]) << c.format << " " << c.func;
        // The fixture's surface goes back first, so that the device no longer has this one bound
        // when the test drops its reference.
        ASSERT_EQ(m_device->SetDepthStencilSurface(m_depth), D3D_OK);
        depth->Release();
    }
    SetState(D3DRS_DEPTHBIAS, 0);
    SetState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    SetState(D3DRS_ZENABLE, D3DZB_FALSE);
    SetState(D3DRS_ALPHABLENDENABLE, 0);
    Pd3dTestSetSpecialised(true);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Pd3dRasterTest, CullingFollowsTheWindingOnScreen) {
    struct Case {
        u32 cull;
        bool clockwise;
        bool drawn;
    };
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_NONE, false, true},
                          {D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false},
                          {D3DCULL_CW, true, false},  {D3DCULL_CW, false, true}};
    for (const Case &c : cases) {
        Clear(0);
        SetState(D3DRS_CULLMODE, c.cull);
        // With y growing downwards, going right along the top and then to the lower left is
        // clockwise. Swapping the last two corners reverses the winding but leaves the area, so
        // (4, 4) lies inside either way: its coordinates add up to 8, and the long side is at 22.
        std::vector<RhwVertex> t = {Vertex(2, 2, 0xFFFF0000), Vertex(20, 2, 0xFFFF0000),
                                    Vertex(2, 20, 0xFFFF0000)};
        if (!c.clockwise) std::swap(t[1], t[2]);
        Draw(D3DPT_TRIANGLELIST, t, 1);
        EXPECT_EQ(At(4, 4), c.drawn ? 0xFFFF0000u : 0xFF000000u) << c.cull << " " << c.clockwise;
    }
}

// A trapezoid in perspective (reciprocal w falls from 1 at the bottom to 1/4 at the top) with a point-sampled
// texture whose texels all differ: each pixel shows the texel of the perspective-correct coordinates.
TEST_F(Pd3dRasterTest, PerspectiveTexturingMatchesTheAnalyticTexel) {
    const u32 size = 8;
    IDirect3DTexture9 *texture = Texture(size, size, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // Red tells the column and green the row in steps of 30, up to 210 for index 7, so a wrong
    // pixel reveals which texel was read. The constant blue 0x55 separates textured pixels from
    // the cleared ones.
    FillTexture(texture, 0, [](u32 x, u32 y) { return 0xFF000000u | (x * 30) << 16 | (y * 30) << 8 | 0x55; });
    m_device->SetTexture(0, texture);
    // Screen corners and their (u, v, rhw).
    struct Corner {
        f32 x, y, u, v, rhw;
    };
    // Corners 0 and 1 form the short upper edge and carry a quarter of the lower edge's reciprocal
    // w, as if they were four times as far away.
    const Corner c[4] = {{22, 1, 0, 0, 0.25f}, {42, 1, 1, 0, 0.25f}, {2, 30, 0, 1, 1}, {62, 30, 1, 1, 1}};
    std::vector<RhwVertex> quad;
    for (u32 i : {0, 1, 2, 2, 1, 3}) {
        RhwVertex v = Vertex(c[i].x, c[i].y, 0xFFFFFFFF);
        v.rhw = c[i].rhw;
        v.u = c[i].u;
        v.v = c[i].v;
        quad.push_back(v);
    }
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, quad, 2);
    const std::vector<u32> pixels = Pixels();
    u32 checked = 0;
    for (u32 y = 0; y < HEIGHT; ++y) {
        for (u32 x = 0; x < WIDTH; ++x) {
            // Which triangle holds the centre, and its barycentric weights there.
            const u32 tris[2][3] = {{0, 1, 2}, {2, 1, 3}};
            for (const auto &t : tris) {
                const Corner &a = c[t[0]], &b = c[t[1]], &d = c[t[2]];
                // Twice the signed area, in double precision. The same cross products with the
                // pixel centre in place of one corner, divided by this, give that corner's weight,
                // and the sign cancels, so the winding does not matter.
                const f64 area = (f64)(b.x - a.x) * (d.y - a.y) - (f64)(d.x - a.x) * (b.y - a.y);
                const f64 w0 = ((f64)(b.x - x) * (d.y - y) - (f64)(d.x - x) * (b.y - y)) / area;
                const f64 w1 = ((f64)(d.x - x) * (a.y - y) - (f64)(a.x - x) * (d.y - y)) / area;
                const f64 w2 = 1 - w0 - w1;
                const f64 margin = 1e-3;
                // A weight below the margin means the centre is outside this triangle or too close
                // to an edge to say who owns it. Thanks to the strict margin a pixel is checked
                // for at most one of the two triangles.
                if (w0 < margin || w1 < margin || w2 < margin) continue;
                // u / w and v / w are linear on the screen, u and v are not. Half-way between
                // corner 0 (v 0, rhw 0.25) and corner 2 (v 1, rhw 1), q is 0.625 and v is 0.5 /
                // 0.625 = 0.8, texel row 6; plain interpolation would give 0.5 and row 4.
                const f64 q = w0 * a.rhw + w1 * b.rhw + w2 * d.rhw;
                const f64 u = (w0 * a.u * a.rhw + w1 * b.u * b.rhw + w2 * d.u * d.rhw) / q * size;
                const f64 v = (w0 * a.v * a.rhw + w1 * b.v * b.rhw + w2 * d.v * d.rhw) / q * size;
                // Pixels whose coordinates lie on a texel edge could go either way.
                if (fabs(u - floor(u + 0.5)) < 0.01 || fabs(v - floor(v + 0.5)) < 0.01) continue;
                const u32 tx = (u32)u, ty = (u32)v;
                ASSERT_EQ(pixels[y * WIDTH + x], 0xFF000000u | (tx * 30) << 16 | (ty * 30) << 8 | 0x55)
                    << x << "," << y << " u " << u << " v " << v;
                ++checked;
            }
        }
    }
    // Pixels near edges and texel borders are skipped above, so this makes sure that the skipping
    // did not empty the test.
    EXPECT_GT(checked, 800u);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Pd3dRasterTest, BlendFactorsAndOperations) {
    // Channels and alphas are chosen to differ, so that a factor taken from the wrong channel or
    // the wrong side changes the result. The source alpha is 128/255, just over a half.
    const u32 dest = 0xFF402010 | 0x00000000, source = 0x80C06030;
    struct Case {
        u32 src, dst, op;
    };
    // The two BOTH modes are paired with ONE as a decoy: they define the destination factor too,
    // so the second column must be ignored there. The last four rows leave both factors at ONE and
    // vary the operation.
    const Case cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
        {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
        {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD},
        {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR, D3DBLENDOP_ADD},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX},
    };
    const u32 blendFactor = 0x00336699;
    for (const Case &c : cases) {
        Clear(dest);
        SetState(D3DRS_ALPHABLENDENABLE, 1);
        SetState(D3DRS_SRCBLEND, c.src);
        SetState(D3DRS_DESTBLEND, c.dst);
        SetState(D3DRS_BLENDOP, c.op);
        SetState(D3DRS_BLENDFACTOR, blendFactor);
        Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, source), 2);
        // The expected value, channel by channel, from the documented formulas. The target has no alpha,
        // so the destination alpha reads 1.
        f64 s[4], d[4], k[4];
        // Channels are numbered red, green, blue, alpha, at shifts 16, 8, 0 and 24. The conversion
        // of the result further down uses the same numbering for the first three.
        for (u32 ch = 0; ch < 4; ++ch) {
            const u32 shift = ch == 3 ? 24 : 16 - 8 * ch;
            s[ch] = ((source >> shift) & 0xFF) / 255.0;
            d[ch] = ch == 3 ? 1.0 : ((dest >> shift) & 0xFF) / 255.0;
            k[ch] = ((blendFactor >> shift) & 0xFF) / 255.0;
        }
        // Returns the weight of one channel for a blend mode. The side matters just for the two
        // BOTH modes, which give opposite weights to source and destination; the default stands
        // for the inverse blend factor, the one mode of the table left over.
        auto factor = [&](u32 f, u32 ch, bool forDest) -> f64 {
            switch (f) {
            case D3DBLEND_ZERO: return 0;
            case D3DBLEND_ONE: return 1;
            case D3DBLEND_SRCCOLOR: return s[ch];
            case D3DBLEND_INVSRCCOLOR: return 1 - s[ch];
            case D3DBLEND_SRCALPHA: return s[3];
            case D3DBLEND_INVSRCALPHA: return 1 - s[3];
            case D3DBLEND_DESTALPHA: return d[3];
            case D3DBLEND_INVDESTALPHA: return 1 - d[3];
            case D3DBLEND_DESTCOLOR: return d[ch];
            case D3DBLEND_INVDESTCOLOR: return 1 - d[ch];
            // As the destination alpha reads 1, this minimum is 0: the source drops out and the
            // expected colour is the destination itself.
            case D3DBLEND_SRCALPHASAT: return std::min(s[3], 1 - d[3]);
            case D3DBLEND_BOTHSRCALPHA: return forDest ? 1 - s[3] : s[3];
            case D3DBLEND_BOTHINVSRCALPHA: return forDest ? s[3] : 1 - s[3];
            case D3DBLEND_BLENDFACTOR: return k[ch];
            default: return 1 - k[ch];
            }
        };
        const bool both = c.src == D3DBLEND_BOTHSRCALPHA || c.src == D3DBLEND_BOTHINVSRCALPHA;
        const u32 got = At(2, 2);
        for (u32 ch = 0; ch < 3; ++ch) {
            const f64 fs = factor(c.src, ch, false), fd = factor(both ? c.src : c.dst, ch, true);
            f64 e;
            // Minimum and maximum compare the raw colours and take no notice of the factors. The
            // sums and differences may leave the range and are clamped afterwards, so the reverse
            // subtraction, whose source is brighter in each channel, ends at 0.
            switch (c.op) {
            case D3DBLENDOP_SUBTRACT: e = s[ch] * fs - d[ch] * fd; break;
            case D3DBLENDOP_REVSUBTRACT: e = d[ch] * fd - s[ch] * fs; break;
            case D3DBLENDOP_MIN: e = std::min(s[ch], d[ch]); break;
            case D3DBLENDOP_MAX: e = std::max(s[ch], d[ch]); break;
            default: e = s[ch] * fs + d[ch] * fd;
            }
            // For red with source alpha and its inverse: 192 * 128/255 + 64 * 127/255 = 96.4 +
            // 31.9, which rounds to 128. The comparison allows one step either way for the
            // device's own rounding.
            const i32 expected = (i32)lround(std::clamp(e, 0.0, 1.0) * 255);
            const i32 shift = 16 - 8 * (i32)ch;
            EXPECT_NEAR((i32)((got >> shift) & 0xFF), expected, 1)
                << "src " << c.src << " dst " << c.dst << " op " << c.op << " channel " << ch;
        }
    }
}

TEST_F(Pd3dRasterTest, DepthComparesAndWrites) {
    struct Case {
        u32 func;
        f32 z;
        bool drawn;
    };
    // The second column is the incoming depth, compared with the 0.5 already stored: LESS passes
    // when 0.25 < 0.5. Equality is tried for each compare where it decides the outcome. All three
    // depths are exact in binary.
    const Case cases[] = {
        {D3DCMP_NEVER, 0.25f, false},        {D3DCMP_LESS, 0.25f, true},
        {D3DCMP_LESS, 0.5f, false},          {D3DCMP_EQUAL, 0.5f, true},
        {D3DCMP_EQUAL, 0.75f, false},        {D3DCMP_LESSEQUAL, 0.5f, true},
        {D3DCMP_LESSEQUAL, 0.75f, false},    {D3DCMP_GREATER, 0.75f, true},
        {D3DCMP_GREATER, 0.5f, false},       {D3DCMP_NOTEQUAL, 0.5f, false},
        {D3DCMP_NOTEQUAL, 0.25f, true},      {D3DCMP_GREATEREQUAL, 0.5f, true},
        {D3DCMP_GREATEREQUAL, 0.25f, false}, {D3DCMP_ALWAYS, 0.75f, true},
    };
    for (const Case &c : cases) {
        // Cleared for each row because a passing draw replaces the stored 0.5, and the next
        // compare would then test against that depth instead.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
        SetState(D3DRS_ZENABLE, D3DZB_TRUE);
        SetState(D3DRS_ZFUNC, c.func);
        Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFF00FF00, c.z), 2);
        EXPECT_EQ(At(3, 3), c.drawn ? 0xFF00FF00u : 0xFF000000u) << c.func << " z " << c.z;
        f32 depth;
        u32 stencil;
        ASSERT_TRUE(Pd3dTestReadDepth(m_depth, 3, 3, &depth, &stencil));
        // A pixel that passes leaves its own depth, one that fails leaves the cleared value.
        // Checking this beside the colour catches a write that happens in spite of a failed test.
        EXPECT_NEAR(depth, c.drawn ? c.z : 0.5f, 1e-6) << c.func;
    }
    // Without depth writes the test still runs but the surface keeps its values.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    SetState(D3DRS_ZFUNC, D3DCMP_LESS);
    // The quad at 0.25 still passes against 0.5 and shows its colour, but the depth read below
    // must be 0.5. If the write were not suppressed it would read 0.25.
    SetState(D3DRS_ZWRITEENABLE, 0);
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFF0000FF, 0.25f), 2);
    f32 depth;
    u32 stencil;
    ASSERT_TRUE(Pd3dTestReadDepth(m_depth, 3, 3, &depth, &stencil));
    EXPECT_NEAR(depth, 0.5f, 1e-6);
    EXPECT_EQ(At(3, 3), 0xFF0000FFu);
}

TEST_F(Pd3dRasterTest, DepthBiasMovesTheDepth) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    SetState(D3DRS_ZENABLE, D3DZB_TRUE);
    SetState(D3DRS_ZFUNC, D3DCMP_LESS);
    // The unbiased depth 0.55 would fail against 0.5; moved by -0.1 it becomes 0.45 and passes.
    // The later read shows that the moved depth is also the one stored, not just the one compared.
    SetState(D3DRS_DEPTHBIAS, F(-0.1f));
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFF00FF00, 0.55f), 2);
    EXPECT_EQ(At(3, 3), 0xFF00FF00u);
    f32 depth;
    u32 stencil;
    ASSERT_TRUE(Pd3dTestReadDepth(m_depth, 3, 3, &depth, &stencil));
    EXPECT_NEAR(depth, 0.45f, 1e-6);
}

TEST_F(Pd3dRasterTest, StencilPassesAndOperations) {
    struct Case {
        u32 func, ref, pass, fail, zfail;
        bool depthPasses;
        bool drawn;
        u32 stencil; // after the draw, from 3
    };
    // The reference is the left operand and the stored 3 the right one: LESS with 2 passes because
    // 2 < 3, and GREATER with 2 fails. Its INVERT turns 3 into 252, the complement in eight bits.
    // In the fifth row the stencil passes but the depth does not, so the third operation runs and
    // 3 drops to 2.
    const Case cases[] = {
        {D3DCMP_EQUAL, 3, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, true, true, 4},
        {D3DCMP_EQUAL, 2, D3DSTENCILOP_INCR, D3DSTENCILOP_ZERO, D3DSTENCILOP_KEEP, true, false, 0},
        {D3DCMP_LESS, 2, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, true, true, 2},
        {D3DCMP_GREATER, 2, D3DSTENCILOP_KEEP, D3DSTENCILOP_INVERT, D3DSTENCILOP_KEEP, true, false, 252},
        {D3DCMP_ALWAYS, 0, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR, false, false, 2},
        {D3DCMP_ALWAYS, 0, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, true, true, 2},
        {D3DCMP_NEVER, 0, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_KEEP, true, false, 4},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 3),
            D3D_OK);
        SetState(D3DRS_ZENABLE, D3DZB_TRUE);
        SetState(D3DRS_ZFUNC, D3DCMP_LESS);
        SetState(D3DRS_STENCILENABLE, 1);
        SetState(D3DRS_STENCILFUNC, c.func);
        SetState(D3DRS_STENCILREF, c.ref);
        SetState(D3DRS_STENCILPASS, c.pass);
        SetState(D3DRS_STENCILFAIL, c.fail);
        SetState(D3DRS_STENCILZFAIL, c.zfail);
        // Depth 0.25 passes LESS against the cleared 0.5 and 0.75 fails, which decides between the
        // pass and the depth-fail operation. The stencil test comes first: when it fails, depth
        // has no say.
        Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFFFFFF00, c.depthPasses ? 0.25f : 0.75f), 2);
        EXPECT_EQ(At(3, 3), c.drawn ? 0xFFFFFF00u : 0xFF000000u) << c.func << " ref " << c.ref;
        f32 depth;
        u32 stencil;
        ASSERT_TRUE(Pd3dTestReadDepth(m_depth, 3, 3, &depth, &stencil));
        EXPECT_EQ(stencil, c.stencil) << c.func << " ref " << c.ref;
        // A pixel far from the quad must still hold 3, so an operation applied to more than the
        // covered pixels is noticed.
        ASSERT_TRUE(Pd3dTestReadDepth(m_depth, 30, 3, &depth, &stencil));
        EXPECT_EQ(stencil, 3u) << "outside the quad";
    }
    // Two-sided stencil: faces turned away use their own operations.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.5f, 3), D3D_OK);
    SetState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    SetState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    SetState(D3DRS_TWOSIDEDSTENCILMODE, 1);
    SetState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_ZERO);
    // Going down first and then to the upper right is counter-clockwise on screen. The two faces
    // have different pass operations: if the ordinary increment ran, the stencil would read 4
    // instead of 0.
    std::vector<RhwVertex> ccw = {Vertex(0, 0, 0xFFFFFFFF), Vertex(0, 10, 0xFFFFFFFF),
                                  Vertex(10, 0, 0xFFFFFFFF)};
    Draw(D3DPT_TRIANGLELIST, ccw, 1);
    f32 depth;
    u32 stencil;
    ASSERT_TRUE(Pd3dTestReadDepth(m_depth, 2, 2, &depth, &stencil));
    EXPECT_EQ(stencil, 0u);
}

TEST_F(Pd3dRasterTest, AlphaTestAgainstTheReference) {
    const u32 refs[] = {1, 128, 192};
    const u32 alphas[] = {0, 1, 127, 128, 191, 192, 255};
    for (u32 ref : refs) {
        Clear(0);
        SetState(D3DRS_ALPHATESTENABLE, 1);
        SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        SetState(D3DRS_ALPHAREF, ref);
        // The seven alphas stand side by side in columns 8 pixels wide, filling 56 of the 64, and
        // each is read at the centre of its column. One clear per reference therefore serves all
        // seven draws.
        for (u32 i = 0; i < 7; ++i)
            Draw(D3DPT_TRIANGLELIST, Quad((f32)i * 8, 0, (f32)i * 8 + 8, 8, alphas[i] << 24 | 0xFFFFFF), 2);
        // The references sit right at or next to tested alphas: with 128, alpha 127 is dropped and
        // 128 kept. An off-by-one in the compare, or GREATER in place of GREATEREQUAL, would fail
        // here.
        for (u32 i = 0; i < 7; ++i)
            EXPECT_EQ(At(i * 8 + 4, 4), alphas[i] >= ref ? 0xFFFFFFFFu : 0xFF000000u)
                << "ref " << ref << " alpha " << alphas[i];
    }
}

TEST_F(Pd3dRasterTest, FogFromTheVertexAndFromTheTable) {
    // Vertex fog: pre-transformed vertices carry the factor in the specular alpha.
    Clear(0);
    SetState(D3DRS_FOGENABLE, 1);
    SetState(D3DRS_FOGCOLOR, 0xFF0000FF);
    std::vector<RhwVertex> quad = Quad(0, 0, 8, 8, 0xFFFF0000);
    for (RhwVertex &v : quad) v.specular = 0x40000000; // factor 64/255
    Draw(D3DPT_TRIANGLELIST, quad, 2);
    // The factor is the share of the object's own colour, the rest is fog. 64/255 leaves red at 64
    // and brings blue to 191; taking the factor the wrong way round would swap the two.
    const f64 f = 64 / 255.0;
    const u32 red = (u32)lround(255 * f), blue = (u32)lround(255 * (1 - f));
    const u32 got = At(3, 3);
    EXPECT_NEAR((i32)((got >> 16) & 0xFF), (i32)red, 1);
    EXPECT_NEAR((i32)(got & 0xFF), (i32)blue, 1);
    // Linear table fog over the depth: start 0.2, end 0.6, at z 0.5 a quarter of the colour stays.
    Clear(0);
    // From here the table decides the fog instead of the specular alpha. The factor is (end - z) /
    // (end - start) = (0.6 - 0.5) / 0.4 = 0.25, so red ends at 64 and blue at 191.
    SetState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    SetState(D3DRS_FOGSTART, F(0.2f));
    SetState(D3DRS_FOGEND, F(0.6f));
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFFFF0000, 0.5f), 2);
    const u32 table = At(3, 3);
    EXPECT_NEAR((i32)((table >> 16) & 0xFF), 64, 1);
    EXPECT_NEAR((i32)(table & 0xFF), 191, 1);
    // Exponential table fog: e^(-density z).
    Clear(0);
    SetState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    // Density 2 at depth 0.5 gives the exponent -1, so red keeps e^-1 of 255, about 94. The start
    // and end set for linear fog are still in place and must have no effect.
    SetState(D3DRS_FOGDENSITY, F(2.0f));
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFFFF0000, 0.5f), 2);
    EXPECT_NEAR((i32)((At(3, 3) >> 16) & 0xFF), (i32)lround(255 * exp(-1.0)), 1);
}

TEST_F(Pd3dRasterTest, ColourWriteMaskKeepsTheOtherChannels) {
    Clear(0x00123456);
    // White is drawn, but just the green byte may change: 0x34 becomes 0xFF while 0x12 and 0x56
    // stay. The following draw with an empty mask is black, so a write to any channel would darken
    // it.
    SetState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN);
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFFFFFFFF), 2);
    EXPECT_EQ(At(3, 3), 0xFF12FF56u);
    SetState(D3DRS_COLORWRITEENABLE, 0);
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFF000000), 2);
    EXPECT_EQ(At(3, 3), 0xFF12FF56u);
}

TEST_F(Pd3dRasterTest, GouraudAndFlatShading) {
    Clear(0);
    std::vector<RhwVertex> t = {Vertex(0, 0, 0xFFFF0000), Vertex(32, 0, 0xFF00FF00),
                                Vertex(0, 32, 0xFF0000FF)};
    Draw(D3DPT_TRIANGLELIST, t, 1);
    // At (8, 8) the weights are 1/2, 1/4, 1/4.
    const u32 g = At(8, 8);
    EXPECT_NEAR((i32)((g >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR((i32)((g >> 8) & 0xFF), 64, 1);
    EXPECT_NEAR((i32)(g & 0xFF), 64, 1);
    // Flat shading takes the colour of the triangle's first vertex, red here. The two pixels read
    // below had different mixtures under Gouraud shading, yet both must now be pure red.
    SetState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    Draw(D3DPT_TRIANGLELIST, t, 1);
    EXPECT_EQ(At(8, 8), 0xFFFF0000u);
    EXPECT_EQ(At(20, 2), 0xFFFF0000u);
}

TEST_F(Pd3dRasterTest, LinesPointsAndWireframe) {
    Clear(0);
    std::vector<RhwVertex> line = {Vertex(2, 5, 0xFFFFFFFF), Vertex(10, 5, 0xFFFFFFFF)};
    // Without the last pixel the line from 2 to 10 lights columns 2 to 9. Turning the state on
    // afterwards, without a clear in between, has to add column 10.
    SetState(D3DRS_LASTPIXEL, 0);
    Draw(D3DPT_LINELIST, line, 1);
    for (u32 x = 0; x < 14; ++x) EXPECT_EQ(At(x, 5), x >= 2 && x < 10 ? 0xFFFFFFFFu : 0xFF000000u) << x;
    SetState(D3DRS_LASTPIXEL, 1);
    Draw(D3DPT_LINELIST, line, 1);
    EXPECT_EQ(At(10, 5), 0xFFFFFFFFu);
    // A steep line takes one pixel per row.
    Clear(0);
    // The line moves 4 columns over 16 rows, so y is the major axis. Both ends count because the
    // last-pixel state is still on, which gives rows 2 to 18 with one pixel in each.
    std::vector<RhwVertex> steep = {Vertex(20, 2, 0xFFFFFFFF), Vertex(24, 18, 0xFFFFFFFF)};
    Draw(D3DPT_LINESTRIP, steep, 1);
    for (u32 y = 2; y <= 18; ++y) {
        u32 count = 0;
        for (u32 x = 0; x < WIDTH; ++x) count += At(x, y) == 0xFFFFFFFFu;
        EXPECT_EQ(count, 1u) << y;
    }
    // Points of size 1 land on the pixel whose centre is nearest; bigger points are squares.
    Clear(0);
    std::vector<RhwVertex> points = {Vertex(3.2f, 4.4f, 0xFFFF0000), Vertex(40, 20, 0xFF00FF00)};
    // The count of 1 draws just the first point although the list has two; the green one waits for
    // the larger point size below.
    Draw(D3DPT_POINTLIST, points, 1);
    EXPECT_EQ(At(3, 4), 0xFFFF0000u);
    EXPECT_EQ(Count(0xFFFF0000u), 1u);
    // A square of side 4 around (40, 20) reaches from 38 to 42 and owns the centres on its left
    // and top sides: columns 38 to 41 and rows 18 to 21, 16 pixels. The two corners read below fix
    // its position, the count its size.
    SetState(D3DRS_POINTSIZE, F(4.0f));
    Draw(D3DPT_POINTLIST, {points[1]}, 1);
    EXPECT_EQ(Count(0xFF00FF00u), 16u);
    EXPECT_EQ(At(38, 18), 0xFF00FF00u);
    EXPECT_EQ(At(41, 21), 0xFF00FF00u);
    // Wireframe: only the edges of the triangle.
    Clear(0);
    SetState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    Draw(D3DPT_TRIANGLELIST, Quad(4, 4, 20, 20, 0xFFFFFFFF), 2);
    // The first two pixels lie on the upper and the left edge. (9, 14) is inside, and off both
    // possible diagonals: 9 and 14 are unequal and add up to 23, not 24.
    EXPECT_EQ(At(12, 4), 0xFFFFFFFFu);
    EXPECT_EQ(At(4, 12), 0xFFFFFFFFu);
    EXPECT_EQ(At(9, 14), 0xFF000000u);
}

// The pixels of a colour in the back buffer, as (x, y) pairs in row order.
std::vector<std::pair<u32, u32>> Lit(const std::vector<u32> &pixels, u32 color) {
    constexpr u32 width = 64; // the back buffer's
    std::vector<std::pair<u32, u32>> lit;
    // Turns an index into a position by the row length: index 325 is (5, 5). Row order matters,
    // since callers compare the result with a list element by element.
    for (u32 i = 0; i < pixels.size(); ++i)
        if (pixels[i] == color) lit.emplace_back(i % width, i / width);
    return lit;
}

// Pixels (x0, y) .. (x1, y) or (x, y0) .. (x, y1), in row order.
std::vector<std::pair<u32, u32>> Span(u32 x0, u32 y0, u32 x1, u32 y1) {
    // Both ends are included, and the rows form the outer loop, so the pairs come in the order Lit
    // gives them. A span wider than one pixel both ways yields a filled block, such as the nine
    // pixels of a point of size 3.
    std::vector<std::pair<u32, u32>> run;
    for (u32 y = y0; y <= y1; ++y)
        for (u32 x = x0; x <= x1; ++x) run.emplace_back(x, y);
    return run;
}

// A line lights the pixels whose diamonds (|x - px| + |y - py| < 1/2, with their left and top corners) it
// leaves: from centre to centre every pixel but the last; the last too with the last-pixel state; a start
// past a centre line in its diamond, or outside every diamond, and ties half-way between two rows.
TEST_F(Pd3dRasterTest, LinesLightThePixelsWhoseDiamondsTheyLeave) {
    // Take the line at y 5.4 from 2.3 to 8.3. Its start is 0.3 + 0.4 = 0.7 from pixel 2, outside
    // that diamond, so pixel 2 stays dark; it crosses the diamonds of 3 to 8 and has left the last
    // of them before its end. The steep line moves a third of a column per row: x is 3, 3.33,
    // 3.67, 4, 4.33 and 4.67, which rounds to the columns listed.
    struct Case {
        f32 x0, y0, x1, y1;
        bool lastPixel;
        std::vector<std::pair<u32, u32>> lit;
    } const cases[] = {
        {2, 5, 6, 5, false, Span(2, 5, 5, 5)},
        {6, 5, 2, 5, false, Span(3, 5, 6, 5)},             // the other way: the other end is left out
        {2, 5, 6, 5, true, Span(2, 5, 6, 5)},              // the last pixel drawn
        {1.5f, 5, 5.5f, 5, false, Span(2, 5, 5, 5)},       // on the left corners of pixels 2 and 6
        {1.5f, 5, 5.5f, 5, true, Span(2, 5, 6, 5)},        // 6 holds the end point
        {2.25f, 5, 6, 5, false, Span(2, 5, 5, 5)},         // starts in 2's diamond past its centre
        {2.3f, 5.4f, 8.3f, 5.4f, false, Span(3, 5, 8, 5)}, // in no diamond at either end
        {2.3f, 5.4f, 8.3f, 5.4f, true, Span(3, 5, 8, 5)},  // nothing holds the end point
        {2, 5.5f, 6, 5.5f, false, Span(2, 6, 5, 6)},       // half-way between rows: the lower one
        {10, 3.5f, 10, 7.5f, false, Span(10, 4, 10, 7)},   // a column on the top corners
        {4, 4, 4, 4, false, {}},                           // no length
        {4, 4, 4, 4, true, {{4, 4}}},
        {3, 1, 5, 7, false, {{3, 1}, {3, 2}, {4, 3}, {4, 4}, {4, 5}, {5, 6}}}, // steep: a pixel a row
    };
    for (const Case &c : cases) {
        Clear(0);
        SetState(D3DRS_LASTPIXEL, c.lastPixel);
        // Each line is drawn on a cleared target and the whole picture is compared, so a stray
        // pixel anywhere fails the case as surely as a missing one.
        Draw(D3DPT_LINELIST, {Vertex(c.x0, c.y0, 0xFFFFFFFF), Vertex(c.x1, c.y1, 0xFFFFFFFF)}, 1);
        EXPECT_EQ(Lit(Pixels(), 0xFFFFFFFF), c.lit)
            << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " last pixel " << c.lastPixel;
    }
}

// Edges drawn as triangles without area (a, b, b), as the interface's outlines are: wireframe fill draws
// the edge there and back, point fill its two corners at the point size. The rectangle's four edges lie on
// pixel edges, half-way between centres: each takes the centres on its right and below, and the corner
// that no edge's diamonds reach stays clear.
TEST_F(Pd3dRasterTest, WireframeAndPointFillDrawTrianglesWithoutArea) {
    const f32 x0 = 3.5f, y0 = 3.5f, x1 = 19.5f, y1 = 11.5f;
    // Two corners per edge, in the order top, bottom, left, right. The index pattern 0, 1, 1 in
    // the loop below repeats the second corner, which makes each edge a triangle without area.
    const RhwVertex corners[8] = {Vertex(x0, y0, 0xFFFFFFFF), Vertex(x1, y0, 0xFFFFFFFF),
                                  Vertex(x0, y1, 0xFFFFFFFF), Vertex(x1, y1, 0xFFFFFFFF),
                                  Vertex(x0, y0, 0xFFFFFFFF), Vertex(x0, y1, 0xFFFFFFFF),
                                  Vertex(x1, y0, 0xFFFFFFFF), Vertex(x1, y1, 0xFFFFFFFF)};
    std::vector<RhwVertex> outline;
    for (u32 edge = 0; edge < 4; ++edge)
        for (u32 i : {0u, 1u, 1u}) outline.push_back(corners[2 * edge + i]);
    struct Case {
        // Neither state may change the picture. A triangle without area has no winding for culling
        // to judge, and since the edge is traced in both directions, the pixel one direction
        // leaves out at its end is lit by the other.
        u32 lastPixel, cull;
    } const cases[] = {{1, D3DCULL_NONE}, {0, D3DCULL_NONE}, {1, D3DCULL_CW}, {0, D3DCULL_CCW}};
    std::vector<std::pair<u32, u32>> expected;
    // The horizontal edges light columns 4 to 19 in rows 4 and 12, the vertical ones rows 4 to 11
    // in columns 4 and 20. That leaves (20, 12) dark, the corner at the lower right. Scanning by
    // rows puts the pairs in the order Lit returns.
    for (u32 y = 4; y <= 12; ++y)
        for (u32 x = 4; x <= 20; ++x)
            if (((y == 4 || y == 12) && x <= 19) || ((x == 4 || x == 20) && y <= 11))
                expected.emplace_back(x, y);
    SetState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    for (const Case &c : cases) {
        Clear(0);
        SetState(D3DRS_LASTPIXEL, c.lastPixel);
        SetState(D3DRS_CULLMODE, c.cull);
        Draw(D3DPT_TRIANGLELIST, outline, 4);
        EXPECT_EQ(Lit(Pixels(), 0xFFFFFFFF), expected) << c.lastPixel << " " << c.cull;
    }
    SetState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetState(D3DRS_FILLMODE, D3DFILL_POINT);
    const std::vector<RhwVertex> edge = {Vertex(30, 10, 0xFFFFFFFF), Vertex(40, 20, 0xFFFFFFFF),
                                         Vertex(40, 20, 0xFFFFFFFF)};
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, edge, 1);
    EXPECT_EQ(Lit(Pixels(), 0xFFFFFFFF), (std::vector<std::pair<u32, u32>>{{30, 10}, {40, 20}}));
    Clear(0);
    // At size 3 each point covers one pixel more on each side: 29 to 31 and 9 to 11 around (30,
    // 10). The corner that occurs twice falls on the same square and adds nothing.
    SetState(D3DRS_POINTSIZE, F(3.0f));
    Draw(D3DPT_TRIANGLELIST, edge, 1);
    std::vector<std::pair<u32, u32>> squares = Span(29, 9, 31, 11);
    const std::vector<std::pair<u32, u32>> second = Span(39, 19, 41, 21);
    // The second square can simply be appended because all its rows, 19 to 21, come after those of
    // the first, 9 to 11. Squares sharing rows would have to be interleaved to match the scan
    // order.
    squares.insert(squares.end(), second.begin(), second.end());
    EXPECT_EQ(Lit(Pixels(), 0xFFFFFFFF), squares);
}

// Wireframe keeps culling by the winding on screen; the edges clipping makes are not drawn, only what is left
// of the triangle's own.
TEST_F(Pd3dRasterTest, WireframeCullsByWindingAndDrawsNoClippedEdge) {
    const std::vector<RhwVertex> clockwise = {Vertex(4, 4, 0xFFFF0000), Vertex(12, 4, 0xFFFF0000),
                                              Vertex(4, 12, 0xFFFF0000)};
    const std::vector<RhwVertex> counter = {Vertex(40, 4, 0xFF00FF00), Vertex(40, 12, 0xFF00FF00),
                                            Vertex(48, 4, 0xFF00FF00)};
    const std::vector<RhwVertex> flat = {Vertex(20, 20, 0xFF0000FF), Vertex(30, 20, 0xFF0000FF),
                                         Vertex(30, 20, 0xFF0000FF)};
    struct Case {
        u32 cull;
        bool clockwiseShown, counterShown;
    } const cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
    SetState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    for (const Case &c : cases) {
        Clear(0);
        SetState(D3DRS_CULLMODE, c.cull);
        for (const std::vector<RhwVertex> *t : {&clockwise, &counter, &flat}) Draw(D3DPT_TRIANGLELIST, *t, 1);
        // The pixels read lie in the middle of an upper edge of the red and of the green triangle.
        // The blue one, without area, has to show under each cull mode.
        EXPECT_EQ(At(8, 4), c.clockwiseShown ? 0xFFFF0000u : 0xFF000000u) << c.cull;
        EXPECT_EQ(At(44, 4), c.counterShown ? 0xFF00FF00u : 0xFF000000u) << c.cull;
        EXPECT_EQ(At(25, 20), 0xFF0000FFu) << c.cull;
    }
    // In clip space, the triangle's lower part cut off by a user plane that keeps y >= 0: what is left of the
    // left edge and the whole upper edge show; the cut along the middle row does not.
    struct V {
        f32 x, y, z, w;
        u32 color;
    };
    const V tri[3] = {
        {-1, 1, 0.5f, 1, 0xFFFFFFFF}, {1, 0, 0.5f, 1, 0xFFFFFFFF}, {-1, -1, 0.5f, 1, 0xFFFFFFFF}};
    // A user plane keeps the points where its four numbers times (x, y, z, w) add up to zero or
    // more, which here is just y >= 0, the upper half of the screen.
    const f32 plane[4] = {0, 1, 0, 0};
    ASSERT_EQ(m_device->SetClipPlane(0, plane), D3D_OK);
    SetState(D3DRS_CLIPPLANEENABLE, 1);
    SetState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetState(D3DRS_LIGHTING, 0);
    Clear(0);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZW | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_EQ(At(0, 8), 0xFFFFFFFFu);  // the left edge, kept part
    EXPECT_EQ(At(0, 24), 0xFF000000u); // its part below the plane
    EXPECT_EQ(At(32, 8), 0xFFFFFFFFu); // the upper edge from (0, 0) to (64, 16)
    // The upper edge falls one row every four columns and reaches row 16 at the far right, while
    // the left edge occupies the first columns. Staying between 4 and 55 avoids both, so a lit
    // pixel could come from the cut alone.
    for (u32 x = 4; x < 56; ++x) EXPECT_EQ(At(x, 16), 0xFF000000u) << x;
}

// Vertices in clip space through the identity transforms: the viewport maps x = -1 to the centre of its
// first pixel column, so a quad from -1 to 1 covers it exactly.
TEST_F(Pd3dRasterTest, ClipSpaceVerticesMapThroughTheViewport) {
    struct V {
        f32 x, y, z;
        u32 color;
    };
    const V quad[6] = {{-1, 1, 0.5f, 0xFF00FF00},  {1, 1, 0.5f, 0xFF00FF00}, {-1, -1, 0.5f, 0xFF00FF00},
                       {-1, -1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00}};
    // The rectangle starts at (8, 4) and is 16 wide and 8 high, so columns 8 to 23 and rows 4 to
    // 11 must be filled and nothing around them. The offset and unequal sides reveal swapped axes
    // or a forgotten origin.
    D3DVIEWPORT9 vp = {8, 4, 16, 8, 0, 1};
    ASSERT_EQ(m_device->SetViewport(&vp), D3D_OK);
    Clear(0);
    // Vertices of this format go through the fixed-function pipeline, where lighting would replace
    // their colour by one computed from the material. It is off for the coverage part and on for
    // the second half.
    SetState(D3DRS_LIGHTING, 0);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(V)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    for (u32 y = 0; y < HEIGHT; ++y)
        for (u32 x = 0; x < WIDTH; ++x)
            ASSERT_EQ(At(x, y), x >= 8 && x < 24 && y >= 4 && y < 12 ? 0xFF00FF00u : 0xFF000000u)
                << x << "," << y;
    // Lit, the colour is the material's emissive plus the ambient light on its ambient colour.
    Clear(0);
    SetState(D3DRS_LIGHTING, 1);
    SetState(D3DRS_AMBIENT, 0xFF808080);
    D3DMATERIAL9 material = {};
    // Red comes from the emissive part alone, 0.25 * 255 = 64. Green is the ambient light 0x80
    // times a material ambient of 1, which is 128. Blue has no contribution and must be exactly 0.
    material.Emissive = {0.25f, 0, 0, 0};
    material.Ambient = {0, 1, 0, 0};
    material.Diffuse = {0, 0, 0, 1};
    ASSERT_EQ(m_device->SetMaterial(&material), D3D_OK);
    SetState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // The FVF and the viewport are still those of the first draw. With lighting on, the green of
    // the vertices must no longer appear at full strength.
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(V)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    const u32 lit = At(12, 6);
    EXPECT_NEAR((i32)((lit >> 16) & 0xFF), 64, 1);
    EXPECT_NEAR((i32)((lit >> 8) & 0xFF), 128, 1);
    EXPECT_EQ(lit & 0xFF, 0u);
}

TEST_F(Pd3dRasterTest, ClippingCutsAtTheNearPlaneAndUserPlanes) {
    struct V {
        f32 x, y, z, w;
        u32 color;
    };
    // A triangle whose right half lies in front of the near plane (z < 0).
    const V tri[3] = {
        {-1, 1, 0.5f, 1, 0xFFFFFFFF}, {1, 0, -0.5f, 1, 0xFFFFFFFF}, {-1, -1, 0.5f, 1, 0xFFFFFFFF}};
    Clear(0);
    SetState(D3DRS_LIGHTING, 0);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZW | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // z reaches 0 at x = 0: the screen's middle column.
    EXPECT_EQ(At(8, 16), 0xFFFFFFFFu);
    EXPECT_EQ(At(30, 16), 0xFFFFFFFFu);
    EXPECT_EQ(At(34, 16), 0xFF000000u);
    EXPECT_EQ(At(50, 16), 0xFF000000u);
    // A user plane keeps y >= 0 (the upper half).
    Clear(0);
    const f32 plane[4] = {0, 1, 0, 0};
    ASSERT_EQ(m_device->SetClipPlane(0, plane), D3D_OK);
    // Now both cuts apply to the same triangle. (8, 10) is above the middle row 16 and in front of
    // the near cut, so it stays; (8, 20) is inside the triangle too but on the side the plane
    // removes.
    SetState(D3DRS_CLIPPLANEENABLE, 1);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_EQ(At(8, 10), 0xFFFFFFFFu);
    EXPECT_EQ(At(8, 20), 0xFF000000u);
}

TEST_F(Pd3dRasterTest, IndexedDrawsAndDeclarations) {
    // Four vertices in a buffer, two triangles by 16-bit indices, read through a declaration whose colour
    // is a D3DCOLOR: bytes B, G, R, A.
    struct V {
        f32 x, y, z, rhw;
        u8 bgra[4];
    };
    const V vertices[4] = {{0, 0, 0, 1, {0x30, 0x20, 0x10, 0xFF}},
                           {16, 0, 0, 1, {0x30, 0x20, 0x10, 0xFF}},
                           {0, 16, 0, 1, {0x30, 0x20, 0x10, 0xFF}},
                           {16, 16, 0, 1, {0x30, 0x20, 0x10, 0xFF}}};
    // The second triangle starts at index 2 and runs over 1 and 3, so both triangles share the
    // diagonal and have the same winding. Ignoring the indices and reading vertices in sequence
    // would not give the full square.
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    IDirect3DVertexBuffer9 *vb = nullptr;
    IDirect3DIndexBuffer9 *ib = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    void *data;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    memcpy(data, vertices, sizeof(vertices));
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    // Offset 16 is where the colour bytes start, after the four floats of the position, so this
    // table has to follow any change to the struct. The transformed-position usage keeps the
    // vertices from being transformed again.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END};
    IDirect3DVertexDeclaration9 *decl = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    Clear(0);
    ASSERT_EQ(m_device->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, vb, 0, sizeof(V)), D3D_OK);
    ASSERT_EQ(m_device->SetIndices(ib), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // The square covers 16x16 centres. The colour also checks the byte order: the first byte,
    // 0x30, must end up as blue, and reading the bytes as R, G, B, A would give 0x302010.
    EXPECT_EQ(Count(0xFF102030u), 256u);
    // The buffers and the declaration are unbound before they are released, so that the device is
    // not left drawing from them.
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    m_device->SetVertexDeclaration(nullptr);
    decl->Release();
    vb->Release();
    ib->Release();
}

// Sampling: filters, addressing, mip levels and cube faces, each against texels the test wrote.
TEST_F(Pd3dRasterTest, SamplingFiltersAndAddressModes) {
    IDirect3DTexture9 *texture = Texture(2, 2, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // Row by row: black and red above, green and blue below. Each texel has its own colour, so one
    // pixel is enough to tell which was sampled.
    const u32 texels[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    FillTexture(texture, 0, [&](u32 x, u32 y) { return texels[y * 2 + x]; });
    m_device->SetTexture(0, texture);
    struct Case {
        u32 address;
        f32 u, v;
        u32 expected;
    };
    // Coordinates at a quarter and three quarters hit texel centres. Wrapping takes -0.25 to 0.75,
    // the second texel; mirroring takes 1.25 back to 0.75 and 2.25 to 0.25; mirroring once uses
    // the distance from zero, so -0.75 becomes 0.75. Clamping keeps 5.0 at the last texel, and
    // border shows its own colour for 1.25.
    const Case cases[] = {
        {D3DTADDRESS_WRAP, 0.25f, 0.25f, 0xFF000000},
        {D3DTADDRESS_WRAP, 1.75f, 0.25f, 0xFFFF0000},
        {D3DTADDRESS_WRAP, -0.25f, 0.75f, 0xFF0000FF},
        {D3DTADDRESS_CLAMP, 5.0f, 0.25f, 0xFFFF0000},
        {D3DTADDRESS_CLAMP, -3.0f, 0.75f, 0xFF00FF00},
        {D3DTADDRESS_MIRROR, 1.25f, 0.25f, 0xFFFF0000},
        {D3DTADDRESS_MIRROR, 2.25f, 0.25f, 0xFF000000},
        {D3DTADDRESS_BORDER, 1.25f, 0.25f, 0xFF336699},
        {D3DTADDRESS_MIRRORONCE, -0.25f, 0.25f, 0xFF000000},
        {D3DTADDRESS_MIRRORONCE, -0.75f, 0.25f, 0xFFFF0000},
    };
    for (const Case &c : cases) {
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
        m_device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF336699);
        Clear(0);
        std::vector<RhwVertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFF);
        // All corners get the same coordinates, so the whole quad samples one point, and the
        // position of the pixel read does not matter.
        for (RhwVertex &v : quad) {
            v.u = c.u;
            v.v = c.v;
        }
        Draw(D3DPT_TRIANGLELIST, quad, 2);
        EXPECT_EQ(At(3, 3), c.expected) << "address " << c.address << " u " << c.u << " v " << c.v;
    }
    // Linear filtering halfway between the four texel centres averages them.
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    Clear(0);
    std::vector<RhwVertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFF);
    // The point 0.5, 0.5 touches all four texels with equal weights. Red, green and blue each
    // occur at full strength in one texel of four, which gives 255 / 4, about 64, in each channel.
    for (RhwVertex &v : quad) v.u = v.v = 0.5f;
    Draw(D3DPT_TRIANGLELIST, quad, 2);
    const u32 mid = At(3, 3);
    EXPECT_NEAR((i32)((mid >> 16) & 0xFF), 64, 1);
    EXPECT_NEAR((i32)((mid >> 8) & 0xFF), 64, 1);
    EXPECT_NEAR((i32)(mid & 0xFF), 64, 1);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Pd3dRasterTest, MipLevelsFollowTheScreenSizeAndTheLevelOfDetail) {
    IDirect3DTexture9 *texture = Texture(16, 16, 3, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
    const u32 colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (u32 level = 0; level < 3; ++level)
        FillTexture(texture, level, [&](u32, u32) { return colors[level]; });
    m_device->SetTexture(0, texture);
    m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    // Maps the whole 16-texel texture onto a quad of the given size, so the texels per pixel are
    // 16 / size and the expected level is the base-2 logarithm of that. The pixel (1, 1) lies
    // inside even the smallest quad, of size 2.
    auto drawScaled = [&](f32 size) {
        Clear(0);
        std::vector<RhwVertex> quad = Quad(0, 0, size, size, 0xFFFFFFFF);
        for (RhwVertex &v : quad) {
            v.u = v.x / size;
            v.v = v.y / size;
        }
        Draw(D3DPT_TRIANGLELIST, quad, 2);
        return At(1, 1);
    };
    EXPECT_EQ(drawScaled(16), colors[0]); // one texel per pixel
    EXPECT_EQ(drawScaled(8), colors[1]);  // two per pixel
    EXPECT_EQ(drawScaled(4), colors[2]);  // four per pixel
    // Eight texels per pixel would ask for level 3, but the texture has three levels, so the
    // choice stops at level 2.
    EXPECT_EQ(drawScaled(2), colors[2]);  // past the last level
    // The sampler's largest level and the texture's level of detail both skip top levels.
    m_device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 1);
    EXPECT_EQ(drawScaled(16), colors[1]);
    // Put back before the texture's own level of detail is tried, so that each limit is tested
    // alone. The same holds for the reset to 0 ahead of the bias.
    m_device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    texture->SetLOD(2);
    EXPECT_EQ(drawScaled(16), colors[2]);
    texture->SetLOD(0);
    // A bias of one level.
    m_device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, F(1.0f));
    EXPECT_EQ(drawScaled(16), colors[1]);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Pd3dRasterTest, CubeMapsPickTheFaceOfTheLargestCoordinate) {
    IDirect3DCubeTexture9 *cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // One colour per face in the order of the face numbers: +x, -x, +y, -y, +z, -z. The directions
    // below follow the same order, so index n of one must return index n of the other.
    const u32 colors[6] = {0xFF110000, 0xFF220000, 0xFF330000, 0xFF440000, 0xFF550000, 0xFF660000};
    for (u32 face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(face, 0, &locked, nullptr, 0), D3D_OK);
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x)
                memcpy((u8 *)locked.pBits + y * locked.Pitch + x * 4, &colors[face], 4);
        cube->UnlockRect(face, 0);
    }
    m_device->SetTexture(0, cube);
    // The component of 1 or -1 is the largest in size and picks the face, its sign the side. The
    // other two are small but not zero, so a selection by anything but the largest component could
    // go wrong visibly.
    const f32 directions[6][3] = {{1, 0.2f, 0.1f},  {-1, 0.1f, 0.3f}, {0.2f, 1, 0.1f},
                                  {0.1f, -1, 0.2f}, {0.3f, 0.1f, 1},  {0.1f, 0.2f, -1}};
    struct V {
        f32 x, y, z, rhw;
        u32 color;
        f32 s, t, r;
    };
    for (u32 face = 0; face < 6; ++face) {
        std::vector<V> quad;
        for (const RhwVertex &q : Quad(0, 0, 8, 8, 0xFFFFFFFF))
            quad.push_back(
                {q.x, q.y, 0, 1, 0xFFFFFFFF, directions[face][0], directions[face][1], directions[face][2]});
        Clear(0);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        // The shifted 1 gives coordinate set 0 three floats, matching s, t and r in the struct.
        // Without it the set would have two, and both the stride and the third direction component
        // would be lost.
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 | (1u << 16)), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(V)), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        EXPECT_EQ(At(3, 3), colors[face]) << face;
    }
    m_device->SetTexture(0, nullptr);
    cube->Release();
}

// A cube map's level of detail follows its face's coordinates: on the x and y faces the face's u runs along
// the direction's z or x, and the major axis divides. Quads squeezing a face's width of 8 texels into 8, 4
// and 2 pixels read levels 0, 1 and 2; a direction whose major axis alone grows across the quad reads by the
// quotient's derivative.
TEST_F(Pd3dRasterTest, CubeMapLevelsFollowTheFaceCoordinates) {
    IDirect3DCubeTexture9 *cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(8, 4, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // One colour per level, the same on all six faces, so the pixel tells the level and not the
    // face.
    const u32 colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (u32 face = 0; face < 6; ++face) {
        for (u32 level = 0; level < 4; ++level) {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(cube->LockRect(face, level, &locked, nullptr, 0), D3D_OK);
            // The edge halves with each level: 8, 4, 2 and 1 texels. The fill goes row by row
            // through the pitch, which may be larger than the row.
            const u32 size = 8 >> level;
            for (u32 y = 0; y < size; ++y)
                for (u32 x = 0; x < size; ++x)
                    memcpy((u8 *)locked.pBits + y * locked.Pitch + x * 4, &colors[level], 4);
            cube->UnlockRect(face, level);
        }
    }
    m_device->SetTexture(0, cube);
    m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    struct V {
        f32 x, y, z, rhw;
        u32 color;
        f32 s, t, r;
    };
    struct Case {
        f32 width;             // of the quad, in pixels
        f32 left[3], right[3]; // directions at its left and right edges (the same at top and bottom)
        u32 level;             // expected
    };
    const Case cases[] = {
        {8, {1, 0.1f, 1}, {1, 0.1f, -1}, 0}, // +x face: u = (-z / x + 1) / 2
        {4, {1, 0.1f, 1}, {1, 0.1f, -1}, 1},
        {2, {1, 0.1f, 1}, {1, 0.1f, -1}, 2},
        {4, {-1, 0.2f, -1}, {-1, 0.2f, 1}, 1}, // -x face
        {2, {-1, -1, 0.1f}, {1, -1, 0.1f}, 2}, // -y face: u = (x / -y + 1) / 2
        // +y face, only the major axis changing (by 2 a pixel): u = (x / y + 1) / 2 moves by x * 2 / 2 = 0.2
        // of the face, 1.6 texels, and so does v: 2.26 texels a pixel.
        {8, {0.2f, 1, 0.2f}, {0.2f, 17, 0.2f}, 1},
    };
    for (const Case &c : cases) {
        std::vector<V> quad;
        for (const RhwVertex &q : Quad(0, 0, c.width, 8, 0xFFFFFFFF)) {
            // Corners on the left edge, at x 0, get the left direction and the others the right
            // one. Top and bottom agree, so the coordinates change along x alone.
            const f32 *d = q.x == 0 ? c.left : c.right;
            quad.push_back({q.x, q.y, 0, 1, 0xFFFFFFFF, d[0], d[1], d[2]});
        }
        Clear(0);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 | (1u << 16)), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(V)), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        // The first column is read because in the last case the change per pixel is largest where
        // the major axis is still 1, and shrinks as it grows to 17. 2.26 texels per pixel are a
        // level of about 1.2, so point filtering between levels picks level 1.
        EXPECT_EQ(At(0, 3), colors[c.level])
            << "width " << c.width << ", left " << c.left[0] << " " << c.left[1] << " " << c.left[2];
    }
    m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    m_device->SetTexture(0, nullptr);
    cube->Release();
}

// Stage operations on fixed arguments: diffuse (the vertex colour), the texture factor and a one-texel
// texture, each combination against the documented formula.
TEST_F(Pd3dRasterTest, StageOperations) {
    IDirect3DTexture9 *texture = Texture(1, 1, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // The three inputs differ in colour and alpha, so an operation that takes the wrong argument
    // or the wrong alpha gets a different result in at least one channel.
    const u32 tex = 0x80406080, diffuse = 0x40C02010, factor = 0xC0204060;
    FillTexture(texture, 0, [&](u32, u32) { return tex; });
    m_device->SetTexture(0, texture);
    SetState(D3DRS_TEXTUREFACTOR, factor);
    // Picks channel i, counted red, green, blue, alpha, as a fraction of 1. It serves the inputs
    // and the pixel read back alike.
    auto ch = [](u32 c, u32 i) { return ((c >> (i == 3 ? 24 : 16 - 8 * i)) & 0xFF) / 255.0; };
    struct Case {
        u32 op;
        u32 arg1, arg2, arg0;
        // Gets the three arguments of one channel, third argument first, then the alphas of
        // diffuse, texture and factor, which just the blending operations use. It returns the
        // unclamped result; the caller clamps it.
        f64 (*expect)(f64 a0, f64 a1, f64 a2, f64 diffA, f64 texA, f64 factA);
    };
    // The current colour equals the diffuse one in stage 0, as no stage precedes it, so the row
    // for the current alpha uses the diffuse alpha. The sums and differences deliberately include
    // results outside 0 to 1: red minus diffuse red is 0x40 - 0xC0, which must end at 0.
    const Case cases[] = {
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64, f64, f64, f64) { return a; }},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64, f64 b, f64, f64, f64) { return b; }},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64 b, f64, f64, f64) { return a * b; }},
        {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_TFACTOR, 0,
         [](f64, f64 a, f64 b, f64, f64, f64) { return 2 * a * b; }},
        {D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64 b, f64, f64, f64) { return 4 * a * b; }},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, [](f64, f64 a, f64 b, f64, f64, f64) { return a + b; }},
        {D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64 b, f64, f64, f64) { return a + b - 0.5; }},
        {D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64 b, f64, f64, f64) { return 2 * (a + b - 0.5); }},
        {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64 b, f64, f64, f64) { return a - b; }},
        {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64 b, f64, f64, f64) { return a + b - a * b; }},
        {D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, 0,
         [](f64, f64 a, f64 b, f64 d, f64, f64) { return a * d + b * (1 - d); }},
        {D3DTOP_BLENDTEXTUREALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0,
         [](f64, f64 a, f64 b, f64, f64 t, f64) { return a * t + b * (1 - t); }},
        {D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64 b, f64, f64, f64 f) { return a * f + b * (1 - f); }},
        {D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0,
         [](f64, f64 a, f64 b, f64, f64 t, f64) { return a + b * (1 - t); }},
        {D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, 0,
         [](f64, f64 a, f64 b, f64 d, f64, f64) { return a * d + b * (1 - d); }},
        {D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR,
         [](f64 z, f64 a, f64 b, f64, f64, f64) { return z + a * b; }},
        {D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR,
         [](f64 z, f64 a, f64 b, f64, f64, f64) { return z * a + (1 - z) * b; }},
        // The argument arrives complemented.
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0,
         [](f64, f64 a, f64, f64, f64, f64) { return a; }},
    };
    for (const Case &c : cases) {
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG0, c.arg0);
        Clear(0);
        Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, diffuse), 2);
        const u32 got = At(3, 3);
        // Recomputes what the stage should receive: the low four bits of the argument name the
        // source, and the complement flag turns the value into 1 minus itself. That is why the
        // expectation of the complemented row can just return its argument.
        auto value = [&](u32 arg, u32 i) {
            u32 source = (arg & 0xF) == D3DTA_TEXTURE ? tex : (arg & 0xF) == D3DTA_TFACTOR ? factor : diffuse;
            const f64 v = ch(source, i);
            return (arg & D3DTA_COMPLEMENT) ? 1 - v : v;
        };
        for (u32 i = 0; i < 3; ++i) {
            const f64 e = c.expect(value(c.arg0, i), value(c.arg1, i), value(c.arg2, i), ch(diffuse, 3),
                                   ch(tex, 3), ch(factor, 3));
            // For MODULATE2X the red channel is 2 * 64/255 * 32/255 = 0.063, or 16 after scaling
            // and rounding. Both sides are compared as whole steps with one step of tolerance.
            EXPECT_NEAR(lround(ch(got, i) * 255), lround(std::clamp(e, 0.0, 1.0) * 255), 1)
                << "op " << c.op << " channel " << i;
        }
    }
    // The dot product of signed colours, replicated into every channel.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, diffuse), 2);
    f64 dot = 0;
    // Shifting by a half makes the colours signed, and the factor 4 below makes up for the halved
    // range of both operands. The three products are about 0.0933, 0.0308 and -0.0002, together
    // 0.1238; times 4 and 255 that is 126.
    for (u32 i = 0; i < 3; ++i) dot += (ch(tex, i) - 0.5) * (ch(factor, i) - 0.5);
    const i32 expected = (i32)lround(std::clamp(4 * dot, 0.0, 1.0) * 255);
    EXPECT_NEAR((i32)(At(3, 3) & 0xFF), expected, 1);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// Bump mapping: stage 0 reads du, dv from a V8U8 texture and moves the coordinates of stage 1.
TEST_F(Pd3dRasterTest, BumpMappingOffsetsTheNextStage) {
    IDirect3DTexture9 *bump = Texture(1, 1, 1, D3DFMT_V8U8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // V8U8 stores signed bytes with du first, and 127 stands for 1. Opposite signs make sure that
    // the two offsets are not exchanged.
    const i8 duv[2] = {127, -127}; // du = 1, dv = -1
    memcpy(locked.pBits, duv, 2);
    bump->UnlockRect(0);
    IDirect3DTexture9 *colors = Texture(4, 4, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(colors, 0, [](u32 x, u32 y) { return 0xFF000000u | x * 0x40 << 16 | y * 0x40 << 8; });
    m_device->SetTexture(0, bump);
    m_device->SetTexture(1, colors);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    // Just the diagonal of the matrix is set, so du moves u by 0.25 and dv moves v by -0.5. The
    // values have to be on stage 0, the stage that reads the bump texture, and not on the one
    // whose coordinates move.
    m_device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, F(0.25f));
    m_device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, F(0.5f));
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The vertices have one useful coordinate set, so stage 1 is pointed at set 0 and starts from
    // the same (0.1, 0.6) as the bump stage.
    m_device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    std::vector<RhwVertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFF);
    for (RhwVertex &v : quad) {
        v.u = 0.1f;
        v.v = 0.6f;
    }
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, quad, 2);
    // (0.1 + 0.25, 0.6 - 0.5) = (0.35, 0.1): texel (1, 0).
    EXPECT_EQ(At(3, 3), 0xFF400000u);
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    bump->Release();
    colors->Release();
}

TEST_F(Pd3dRasterTest, ProjectedCoordinatesAreDividedByTheLastOne) {
    IDirect3DTexture9 *texture = Texture(2, 1, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(texture, 0, [](u32 x, u32) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2 | D3DTTFF_PROJECTED);
    std::vector<RhwVertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFF);
    for (RhwVertex &v : quad) {
        v.u = 0.8f; // over v = 2: 0.4, the first texel
        v.v = 2.0f;
    }
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, quad, 2);
    EXPECT_EQ(At(3, 3), 0xFF000000u);
    // The same vertices without the projection: u stays 0.8 and falls on the second, white texel.
    // The pair of draws shows that the division, and not the coordinates alone, chose the black
    // one before.
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, quad, 2);
    EXPECT_EQ(At(3, 3), 0xFFFFFFFFu);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Pd3dRasterTest, DitherSpreadsAColourOverSixteenBitPixels) {
    D3DPRESENT_PARAMETERS params = TestWindowedParams(WIDTH, HEIGHT);
    // A 16-bit target has five bits of red, so most 8-bit reds cannot be stored exactly. The
    // read-back widens the pixels to eight bits per channel again.
    params.BackBufferFormat = D3DFMT_R5G6B5;
    params.EnableAutoDepthStencil = 0;
    Reopen(params);
    // Red 0x84 lies between the 5-bit levels 16 (0x84 is 16.5 of 31).
    SetState(D3DRS_DITHERENABLE, 1);
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFF840000), 2);
    std::map<u32, u32> reds;
    f64 sum = 0;
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) {
            const u32 r = (At(x, y) >> 16) & 0xFF;
            ++reds[r];
            sum += r;
        }
    }
    // Exactly two reds over the 4x4 block means neighbouring pixels were rounded to different
    // levels, one on each side of the colour asked for. Their average has to stay near the
    // original, or the dither would brighten or darken the picture.
    EXPECT_EQ(reds.size(), 2u);
    EXPECT_NEAR(sum / 16, 0x84, 5);
    SetState(D3DRS_DITHERENABLE, 0);
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFF840000), 2);
    // With dithering off a uniform colour rounds the same way everywhere, so neighbours must
    // agree.
    EXPECT_EQ(At(0, 0), At(1, 0));
}

TEST(Pd3dDxt, BlocksDecodeAsLibsquishDoes) {
#ifndef TN_TEST_SQUISH
    GTEST_SKIP() << "libsquish not installed";
#else
    std::mt19937 random(11);
    // DXT2 shares the layout of DXT3, and DXT4 that of DXT5; the formats differ in whether colours
    // count as premultiplied by alpha, which does not change decoding. So five formats map to
    // three decoders of the library.
    const struct {
        D3DFORMAT format;
        int flags;
        u32 bytes;
    } formats[] = {{D3DFMT_DXT1, squish::kDxt1, 8},
                   {D3DFMT_DXT2, squish::kDxt3, 16},
                   {D3DFMT_DXT3, squish::kDxt3, 16},
                   {D3DFMT_DXT4, squish::kDxt5, 16},
                   {D3DFMT_DXT5, squish::kDxt5, 16}};
    for (const auto &f : formats) {
        for (u32 round = 0; round < 2000; ++round) {
            u8 block[16];
            for (u8 &b : block) b = (u8)random();
            // Both orders of the end colours (and of the alpha ends) in turn.
            if (round & 1) {
                // Colours start at byte 0 in the 8-byte format and at byte 8, behind the alpha
                // half, in the others. Swapping both bytes of the two 16-bit end colours reverses
                // their order, which in DXT1 switches between four colours and three plus
                // transparent. The alpha ends of DXT5 likewise choose between two ways of
                // interpolating.
                const u32 at = f.bytes == 8 ? 0 : 8;
                std::swap(block[at], block[at + 2]);
                std::swap(block[at + 1], block[at + 3]);
                std::swap(block[0], block[1]);
            }
            u32 ours[16];
            Pd3dDecodeDxtBlock(f.format, block, ours);
            u8 theirs[64];
            squish::Decompress(theirs, block, f.flags);
            for (u32 i = 0; i < 16; ++i) {
                // The library writes bytes in the order red, green, blue, alpha, while the
                // device's decoder gives packed ARGB values. The comparison is exact, so the
                // rounding of interpolated colours has to agree too.
                const u32 expected = (u32)theirs[4 * i + 3] << 24 | (u32)theirs[4 * i] << 16 |
                                     (u32)theirs[4 * i + 1] << 8 | theirs[4 * i + 2];
                ASSERT_EQ(ours[i], expected) << "format " << f.format << " round " << round << " texel " << i;
            }
        }
    }
#endif
}

TEST_F(Pd3dRasterTest, DxtTexturesAreSampledThroughTheirDecodedTexels) {
    IDirect3DTexture9 *texture = Texture(4, 4, 1, D3DFMT_DXT1, D3DPOOL_MANAGED);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // End colours pure red and pure blue, every texel index 0 except texel (1, 0), index 1.
    const u8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x04, 0x00, 0x00, 0x00};
    memcpy(locked.pBits, block, 8);
    texture->UnlockRect(0);
    m_device->SetTexture(0, texture);
    std::vector<RhwVertex> quad = Quad(0, 0, 4, 4, 0xFFFFFFFF);
    for (RhwVertex &v : quad) {
        // One texel per pixel: the centre of column x gets the coordinate x / 4, the left edge of
        // texel x. Quarters are exact in binary, so the sample does not slip into the texel
        // before.
        v.u = v.x / 4;
        v.v = v.y / 4;
    }
    Clear(0);
    Draw(D3DPT_TRIANGLELIST, quad, 2);
    EXPECT_EQ(At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(1, 0), 0xFF0000FFu);
    // A texel of a later row must be red again, which shows that the index bits of the first row
    // are not applied to the others.
    EXPECT_EQ(At(2, 2), 0xFFFF0000u);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Pd3dRasterTest, ReadBackSeesEveryWrite) {
    Clear(0xFF203040);
    std::vector<u32> pixels;
    u32 width, height;
    ASSERT_TRUE(Pd3dTestReadSurface(m_back, &width, &height, &pixels));
    EXPECT_EQ(width, WIDTH);
    EXPECT_EQ(height, HEIGHT);
    // Pixel 5 is checked before the draw and pixel 0 after it. The second read must reflect the
    // quad, so a copy kept from the first read would be caught.
    EXPECT_EQ(pixels[5], 0xFF203040u);
    Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 8, 8, 0xFFFFFFFF), 2);
    ASSERT_TRUE(Pd3dTestReadSurface(m_back, &width, &height, &pixels));
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    // The depth surface holds no colour.
    EXPECT_FALSE(Pd3dTestReadSurface(m_depth, &width, &height, &pixels));
}

} // namespace

} // namespace pd3draster_test
