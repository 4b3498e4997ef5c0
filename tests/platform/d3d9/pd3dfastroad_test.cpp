// The specialised roads of screen-space drawing (one colour blended by tables of the target's bytes, flat
// textured runs of one colour, large point-sampled textures read as words, draws drawn a slab of rows at a
// time, the first stage's operations, one mip level chosen per triangle) against the general road, pixel for
// pixel, over targets whose pixels hold every byte.
#include "tests/platform/d3d9/pd3drastertest.h"

#include <random>
#include <set>

namespace pd3dfastroad_test {

namespace {

class Pd3dFastRoadTest : public Pd3dRasterTest {
protected:
    // Wider and taller than the back buffer: rows long enough for the blend tables, several slabs of rows.
    static constexpr u32 TARGET_WIDTH = 300, TARGET_HEIGHT = 150;

    void TearDown() override {
        Pd3dTestSetSpecialised(true);
        Pd3dTestSetRasterThreads(0);
        m_device->SetRenderTarget(0, m_back);
        m_device->SetTexture(0, nullptr);
        Pd3dRasterTest::TearDown();
    }
    // A lockable render target of the format, bound.
    IDirect3DSurface9 *Target(D3DFORMAT format, u32 width = TARGET_WIDTH, u32 height = TARGET_HEIGHT) {
        IDirect3DSurface9 *target = nullptr;
        EXPECT_EQ(
            m_device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr),
            D3D_OK);
        EXPECT_EQ(m_device->SetRenderTarget(0, target), D3D_OK);
        return target;
    }
    // The target's pixels set to words of a seeded generator: every byte value in every channel.
    void Scramble(IDirect3DSurface9 *target, u32 seed) {
        std::mt19937 random(seed);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(target->GetDesc(&desc), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
        for (u32 y = 0; y < desc.Height; ++y) {
            u32 *row = (u32 *)((u8 *)locked.pBits + y * locked.Pitch);
            for (u32 x = 0; x < desc.Width; ++x) row[x] = (u32)random();
        }
        ASSERT_EQ(target->UnlockRect(), D3D_OK);
    }
    std::vector<u32> PixelsOf(IDirect3DSurface9 *target) {
        std::vector<u32> pixels;
        u32 width = 0, height = 0;
        EXPECT_TRUE(Pd3dTestReadSurface(target, &width, &height, &pixels));
        return pixels;
    }
};

// Quads of one colour and one fog factor each (the commonest interface drawing), wide ones whose rows make
// blend tables and narrow ones that use the table of the colour before or blend per pixel, some of a colour
// used before, some at fractional positions; texture coordinates beyond the texture on both sides.
std::vector<RhwVertex> Panels(u32 seed, u32 width, u32 height) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<f32> unit(0.0f, 1.0f), uv(-1.5f, 2.5f);
    std::vector<RhwVertex> vertices;
    const u32 colors[] = {0xA0203040, 0x00FFFFFF, 0xFF80C0E0, 0x01020304, 0x7F7F7F7F, 0xFEFFFFFF};
    for (u32 i = 0; i < 48; ++i) {
        const bool wide = i % 3 == 0;
        const f32 w =
            wide ? (0.4f + 0.6f * unit(random)) * (f32)width : 2.0f + unit(random) * (f32)(width / 8);
        const f32 h = 1.0f + unit(random) * (f32)(height / 2);
        const f32 x = -4.0f + unit(random) * (f32)(width - w + 8),
                  y = -4.0f + unit(random) * (f32)(height - h + 8);
        const bool snapped = i % 2 == 0;
        const f32 x0 = snapped ? (f32)(i32)x : x, y0 = snapped ? (f32)(i32)y : y;
        const u32 color = i % 4 == 1 ? (u32)random() : colors[random() % 6];
        std::vector<RhwVertex> quad = Quad(x0, y0, x0 + w, y0 + h, color);
        const f32 u0 = uv(random), v0 = uv(random), u1 = uv(random), v1 = uv(random);
        const u32 fog = (u32)random() << 24; // the vertex fog factor, one per quad
        for (RhwVertex &v : quad) {
            v.specular = fog;
            v.u = v.u == 0.0f ? u0 : u1;
            v.v = v.v == 0.0f ? v0 : v1;
        }
        vertices.insert(vertices.end(), quad.begin(), quad.end());
    }
    return vertices;
}

TEST_F(Pd3dFastRoadTest, OneColourRunsDrawWhatTheGeneralRoadDraws) {
    struct Case {
        D3DFORMAT target;
        u32 textureSize; // 0: untextured
        bool linear, wrap, blend;
        u32 alphaOp;
        bool fog = false;
    };
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 0, false, false, true, D3DTOP_MODULATE},
        {D3DFMT_A8R8G8B8, 0, false, false, true, D3DTOP_MODULATE},
        {D3DFMT_A8R8G8B8, 0, false, false, true, D3DTOP_SELECTARG1},
        {D3DFMT_X8R8G8B8, 0, false, false, false, D3DTOP_SELECTARG2},
        {D3DFMT_X8R8G8B8, 8, true, true, false, D3DTOP_MODULATE},
        {D3DFMT_A8R8G8B8, 8, true, false, true, D3DTOP_MODULATE},
        {D3DFMT_A8R8G8B8, 8, false, true, true, D3DTOP_SELECTARG1},
        {D3DFMT_X8R8G8B8, 128, false, true, true, D3DTOP_MODULATE},
        {D3DFMT_A8R8G8B8, 128, false, false, true, D3DTOP_SELECTARG2},
        {D3DFMT_A8R8G8B8, 128, true, true, true, D3DTOP_MODULATE},
        {D3DFMT_X8R8G8B8, 128, true, false, false, D3DTOP_SELECTARG1},
        {D3DFMT_X8R8G8B8, 128, true, true, true, D3DTOP_MODULATE, true},
        {D3DFMT_A8R8G8B8, 8, false, false, true, D3DTOP_SELECTARG1, true},
        {D3DFMT_A8R8G8B8, 128, false, true, false, D3DTOP_MODULATE, true},
    };
    std::mt19937 random(71);
    IDirect3DTexture9 *small = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9 *large = Texture(128, 128, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(small, 0, [&](u32, u32) { return (u32)random(); });
    FillTexture(large, 0, [&](u32, u32) { return (u32)random(); });
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    u32 seed = 0;
    for (const Case &c : cases) {
        ++seed;
        IDirect3DSurface9 *target = Target(c.target);
        m_device->SetTexture(0, c.textureSize == 0 ? nullptr : c.textureSize == 8 ? small : large);
        const u32 filter = c.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        const u32 address = c.wrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        SetState(D3DRS_ALPHABLENDENABLE, c.blend);
        SetState(D3DRS_FOGENABLE, c.fog);
        SetState(D3DRS_FOGCOLOR, 0xFF405060);
        const std::vector<RhwVertex> panels = Panels(seed, TARGET_WIDTH, TARGET_HEIGHT);
        std::vector<u32> general, before;
        for (bool specialised : {false, true}) {
            for (u32 threads : {1u, 2u, 3u}) {
                if (!specialised && threads > 1) continue;
                Pd3dTestSetSpecialised(specialised);
                Pd3dTestSetRasterThreads(threads);
                Scramble(target, seed);
                if (before.empty()) before = PixelsOf(target);
                Draw(D3DPT_TRIANGLELIST, panels, (u32)panels.size() / 3);
                if (!specialised)
                    general = PixelsOf(target);
                else
                    EXPECT_EQ(PixelsOf(target), general) << "case " << seed << ", " << threads << " threads";
            }
        }
        // The panels cover most of the target.
        u32 changed = 0;
        for (size_t i = 0; i < general.size(); ++i) changed += general[i] != before[i];
        EXPECT_GT(changed, general.size() / 2) << "case " << seed;
        target->Release();
    }
    SetState(D3DRS_FOGENABLE, 0);
    small->Release();
    large->Release();
}

// Draws over a target taller than a slab of rows: every row drawn, each pixel by the draws in their order,
// on either road and any number of threads.
TEST_F(Pd3dFastRoadTest, EveryRowIsDrawnInTheOrderOfTheDraws) {
    IDirect3DSurface9 *target = Target(D3DFMT_X8R8G8B8);
    for (bool specialised : {false, true}) {
        for (u32 threads : {1u, 2u, 3u}) {
            Pd3dTestSetSpecialised(specialised);
            Pd3dTestSetRasterThreads(threads);
            Scramble(target, 5);
            ASSERT_EQ(m_device->BeginScene(), D3D_OK);
            ASSERT_EQ(m_device->SetFVF(RHW_FVF), D3D_OK);
            // A fill of the whole target, a band across the slabs' edges above it, a sliver of one row.
            const std::vector<RhwVertex> quads[] = {Quad(0, 0, TARGET_WIDTH, TARGET_HEIGHT, 0xFF102030),
                                                    Quad(10, 50, 290, 131, 0xFF405060),
                                                    Quad(0, 64, TARGET_WIDTH, 65, 0xFF708090)};
            for (const std::vector<RhwVertex> &quad : quads)
                ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(RhwVertex)),
                          D3D_OK);
            ASSERT_EQ(m_device->EndScene(), D3D_OK);
            const std::vector<u32> pixels = PixelsOf(target);
            ASSERT_EQ(pixels.size(), (size_t)TARGET_WIDTH * TARGET_HEIGHT);
            for (u32 y = 0; y < TARGET_HEIGHT; ++y) {
                for (u32 x = 0; x < TARGET_WIDTH; ++x) {
                    const u32 expected = y == 64                                    ? 0x708090u
                                         : x >= 10 && x < 290 && y >= 50 && y < 131 ? 0x405060u
                                                                                    : 0x102030u;
                    ASSERT_EQ(pixels[y * TARGET_WIDTH + x] & 0xFFFFFF, expected)
                        << x << "," << y << " specialised " << specialised << ", " << threads << " threads";
                }
            }
        }
    }
    target->Release();
}

// Every blend factor (but the saturated source alpha and the "both" pair) and every operation on the
// specialised road against the general road, over a target holding every byte (its alpha too): untextured
// and textured, one colour a quad or one a vertex, with and without fog.
TEST_F(Pd3dFastRoadTest, BlendFactorsAndOperationsDrawWhatTheGeneralRoadDraws) {
    const u32 factors[] = {D3DBLEND_ZERO,         D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,
                           D3DBLEND_INVSRCCOLOR,  D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA,
                           D3DBLEND_DESTALPHA,    D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR,
                           D3DBLEND_INVDESTCOLOR, D3DBLEND_BLENDFACTOR,  D3DBLEND_INVBLENDFACTOR};
    const u32 ops[] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN,
                       D3DBLENDOP_MAX};
    std::mt19937 random(93);
    IDirect3DTexture9 *texture = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(texture, 0, [&](u32, u32) { return (u32)random(); });
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetState(D3DRS_ALPHABLENDENABLE, 1);
    SetState(D3DRS_BLENDFACTOR, 0x60C03090);
    SetState(D3DRS_FOGCOLOR, 0xFF405060);
    // A small target: the pairs are many.
    IDirect3DSurface9 *target = Target(D3DFMT_A8R8G8B8, 64, 32);
    const std::vector<RhwVertex> panels = Panels(17, 64, 32);
    // The same quads with a colour of their own at every corner.
    std::vector<RhwVertex> shaded = panels;
    for (RhwVertex &v : shaded) v.diffuse = (u32)random();
    u32 round = 0;
    for (u32 src : factors) {
        for (u32 dest : factors) {
            // Every pair once, each with the operation, texture, colours and fog of its turn.
            ++round;
            const u32 op = ops[round % 5];
            const bool textured = round % 2 == 0, vertexColours = round % 3 == 0, fog = round % 4 == 1;
            SetState(D3DRS_SRCBLEND, src);
            SetState(D3DRS_DESTBLEND, dest);
            SetState(D3DRS_BLENDOP, op);
            SetState(D3DRS_FOGENABLE, fog);
            m_device->SetTexture(0, textured ? texture : nullptr);
            std::vector<u32> pictures[2];
            for (bool specialised : {false, true}) {
                Pd3dTestSetSpecialised(specialised);
                Scramble(target, round);
                const std::vector<RhwVertex> &drawn = vertexColours ? shaded : panels;
                Draw(D3DPT_TRIANGLELIST, drawn, (u32)drawn.size() / 3);
                pictures[specialised] = PixelsOf(target);
            }
            ASSERT_EQ(pictures[1], pictures[0]) << "factors " << src << ", " << dest << ", operation " << op
                                                << (textured ? ", textured" : "") << (fog ? ", fog" : "");
        }
    }
    SetState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    SetState(D3DRS_ALPHABLENDENABLE, 0);
    SetState(D3DRS_FOGENABLE, 0);
    target->Release();
    texture->Release();
}

// Specular colours and table fog on the specialised road against the general road: each fog mode, flat and
// smooth shading, flat and in perspective, with a depth bias, with and without a depth test.
TEST_F(Pd3dFastRoadTest, SpecularAndTableFogDrawWhatTheGeneralRoadDraws) {
    std::mt19937 random(57);
    std::uniform_real_distribution<f32> x(-8, WIDTH + 8), y(-8, HEIGHT + 8), z(-0.2f, 1.2f), uv(-1.5f, 2.5f),
        rhw(0.2f, 3.0f);
    std::vector<RhwVertex> triangles;
    for (u32 i = 0; i < 150; ++i) {
        RhwVertex v = Vertex(x(random), y(random), (u32)random(), z(random));
        v.specular = (u32)random();
        v.u = uv(random);
        v.v = uv(random);
        triangles.push_back(v);
    }
    std::vector<RhwVertex> deep = triangles;
    for (RhwVertex &v : deep) v.rhw = rhw(random);
    IDirect3DTexture9 *texture = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(texture, 0, [&](u32, u32) { return (u32)random(); });
    m_device->SetTexture(0, texture);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    auto bits = [](f32 value) {
        u32 out;
        memcpy(&out, &value, 4);
        return out;
    };
    SetState(D3DRS_FOGCOLOR, 0xFF405060);
    SetState(D3DRS_FOGSTART, bits(0.1f));
    SetState(D3DRS_FOGEND, bits(0.9f));
    SetState(D3DRS_FOGDENSITY, bits(1.7f));
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    struct Case {
        bool specular;
        bool fog;
        u32 table; // D3DFOG_NONE: the vertices' factor
        bool flat, perspective, depth, blend;
        f32 bias;
    };
    const Case cases[] = {
        {true, false, D3DFOG_NONE, false, false, false, true, 0.0f},
        {true, false, D3DFOG_NONE, true, true, false, false, 0.0f},
        {true, true, D3DFOG_NONE, false, true, true, true, 0.0f},
        {false, true, D3DFOG_LINEAR, false, false, false, true, 0.0f},
        {false, true, D3DFOG_EXP, false, true, true, false, 0.05f},
        {true, true, D3DFOG_EXP2, true, false, false, true, -0.1f},
        {true, true, D3DFOG_LINEAR, false, true, true, true, 0.02f},
    };
    u32 index = 0;
    for (const Case &c : cases) {
        ++index;
        SetState(D3DRS_SPECULARENABLE, c.specular);
        SetState(D3DRS_FOGENABLE, c.fog);
        SetState(D3DRS_FOGTABLEMODE, c.table);
        SetState(D3DRS_SHADEMODE, c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
        SetState(D3DRS_ZENABLE, c.depth ? D3DZB_TRUE : D3DZB_FALSE);
        SetState(D3DRS_ALPHABLENDENABLE, c.blend);
        SetState(D3DRS_DEPTHBIAS, bits(c.bias));
        std::vector<u32> pictures[2];
        for (bool specialised : {false, true}) {
            Pd3dTestSetSpecialised(specialised);
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 0.6f, 0),
                      D3D_OK);
            const std::vector<RhwVertex> &drawn = c.perspective ? deep : triangles;
            Draw(D3DPT_TRIANGLELIST, drawn, (u32)drawn.size() / 3);
            pictures[specialised] = Pixels();
        }
        EXPECT_EQ(pictures[1], pictures[0]) << "case " << index;
    }
    SetState(D3DRS_SPECULARENABLE, 0);
    SetState(D3DRS_FOGENABLE, 0);
    SetState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    SetState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    SetState(D3DRS_ZENABLE, D3DZB_FALSE);
    SetState(D3DRS_ALPHABLENDENABLE, 0);
    SetState(D3DRS_DEPTHBIAS, 0);
    texture->Release();
}

// The address modes the specialised road reads by (all but the border) against the general road: each pair
// of modes on textures of power-of-two and other sizes, point, bilinear and through mip levels, coordinates
// well beyond the texture on both sides.
TEST_F(Pd3dFastRoadTest, AddressModesReadWhatTheGeneralRoadReads) {
    std::mt19937 random(61);
    std::uniform_real_distribution<f32> x(-8, WIDTH + 8), y(-8, HEIGHT + 8), uv(-2.5f, 3.5f);
    std::vector<RhwVertex> triangles;
    for (u32 i = 0; i < 120; ++i) {
        RhwVertex v = Vertex(x(random), y(random), 0xFFFFFFFF);
        v.u = uv(random);
        v.v = uv(random);
        triangles.push_back(v);
    }
    IDirect3DTexture9 *square = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9 *odd = Texture(6, 5, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9 *mipped = Texture(16, 8, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(square, 0, [&](u32, u32) { return (u32)random(); });
    FillTexture(odd, 0, [&](u32, u32) { return (u32)random(); });
    for (u32 level = 0; level < 4; ++level)
        FillTexture(mipped, level, [&](u32, u32) { return (u32)random(); });
    const u32 modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRRORONCE};
    u32 round = 0;
    for (u32 u : modes) {
        for (u32 v : modes) {
            for (IDirect3DTexture9 *texture : {square, odd, mipped}) {
                ++round;
                const u32 filter = round % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
                m_device->SetTexture(0, texture);
                m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
                m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
                m_device->SetSamplerState(0, D3DSAMP_MIPFILTER,
                                          texture == mipped ? D3DTEXF_LINEAR : D3DTEXF_NONE);
                m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, u);
                m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, v);
                std::vector<u32> pictures[2];
                for (bool specialised : {false, true}) {
                    Pd3dTestSetSpecialised(specialised);
                    Clear(0xFF204060);
                    Draw(D3DPT_TRIANGLELIST, triangles, (u32)triangles.size() / 3);
                    pictures[specialised] = Pixels();
                }
                EXPECT_EQ(pictures[1], pictures[0]) << "modes " << u << ", " << v << ", round " << round;
            }
        }
    }
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    m_device->SetTexture(0, nullptr);
    square->Release();
    odd->Release();
    mipped->Release();
}

// Stencil-tested draws on the specialised road: the same pixels, depths and stencil values
// as on the general road, for compares, operations on pass, fail and depth fail, masks, two-sided stencil on
// triangles of both faces, with and without a depth test.
TEST_F(Pd3dFastRoadTest, StencilDrawsWhatTheGeneralRoadDraws) {
    std::mt19937 random(83);
    std::uniform_real_distribution<f32> x(-8, WIDTH + 8), y(-8, HEIGHT + 8), z(-0.2f, 1.2f), uv(-1.5f, 2.5f);
    std::vector<RhwVertex> triangles;
    for (u32 i = 0; i < 150; ++i) {
        RhwVertex v = Vertex(x(random), y(random), 0x80000000 | (u32)random() % 0xFFFFFF, z(random));
        v.u = uv(random);
        v.v = uv(random);
        triangles.push_back(v);
    }
    IDirect3DTexture9 *texture = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(texture, 0, [&](u32, u32) { return (u32)random(); });
    m_device->SetTexture(0, texture);
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    struct Case {
        D3DFORMAT format;
        bool stencil, depth, twoSided, blend;
        u32 func, pass, fail, zfail, ref, readMask, writeMask;
    };
    const Case cases[] = {
        {D3DFMT_D24S8, true, true, false, false, D3DCMP_ALWAYS, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP,
         D3DSTENCILOP_DECRSAT, 0, 0xFF, 0xFF},
        {D3DFMT_D24S8, true, false, false, true, D3DCMP_EQUAL, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_ZERO,
         D3DSTENCILOP_KEEP, 3, 0x03, 0xFF},
        {D3DFMT_D24S8, true, true, true, true, D3DCMP_LESSEQUAL, D3DSTENCILOP_REPLACE, D3DSTENCILOP_INVERT,
         D3DSTENCILOP_INCR, 5, 0xFF, 0x0F},
        {D3DFMT_D24S8, true, true, false, false, D3DCMP_NOTEQUAL, D3DSTENCILOP_DECR, D3DSTENCILOP_REPLACE,
         D3DSTENCILOP_ZERO, 2, 0xFE, 0xFF},
        {D3DFMT_D24S8, true, true, true, false, D3DCMP_GREATEREQUAL, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCRSAT,
         D3DSTENCILOP_DECR, 1, 0x7F, 0xF0},
    };
    u32 index = 0;
    for (const Case &c : cases) {
        ++index;
        IDirect3DSurface9 *depth = nullptr;
        ASSERT_EQ(m_device->CreateDepthStencilSurface(WIDTH, HEIGHT, c.format, D3DMULTISAMPLE_NONE, 0, 0,
                                                      &depth, nullptr),
                  D3D_OK);
        ASSERT_EQ(m_device->SetDepthStencilSurface(depth), D3D_OK);
        SetState(D3DRS_STENCILENABLE, c.stencil);
        SetState(D3DRS_ZENABLE, c.depth ? D3DZB_TRUE : D3DZB_FALSE);
        SetState(D3DRS_ZFUNC, D3DCMP_LESS);
        SetState(D3DRS_ALPHABLENDENABLE, c.blend);
        SetState(D3DRS_TWOSIDEDSTENCILMODE, c.twoSided);
        SetState(D3DRS_STENCILFUNC, c.func);
        SetState(D3DRS_STENCILPASS, c.pass);
        SetState(D3DRS_STENCILFAIL, c.fail);
        SetState(D3DRS_STENCILZFAIL, c.zfail);
        SetState(D3DRS_CCW_STENCILFUNC, D3DCMP_GREATER);
        SetState(D3DRS_CCW_STENCILPASS, c.fail);
        SetState(D3DRS_CCW_STENCILFAIL, c.pass);
        SetState(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INVERT);
        SetState(D3DRS_STENCILREF, c.ref);
        SetState(D3DRS_STENCILMASK, c.readMask);
        SetState(D3DRS_STENCILWRITEMASK, c.writeMask);
        std::vector<u32> pictures[2];
        std::vector<f32> depths[2];
        std::vector<u32> stencils[2];
        for (bool specialised : {false, true}) {
            Pd3dTestSetSpecialised(specialised);
            const u32 clearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (c.stencil ? D3DCLEAR_STENCIL : 0);
            ASSERT_EQ(m_device->Clear(0, nullptr, clearFlags, 0xFF204060, 0.6f, 2), D3D_OK);
            // Twice over: the second draw meets the stencil values the first left.
            Draw(D3DPT_TRIANGLELIST, triangles, (u32)triangles.size() / 3);
            Draw(D3DPT_TRIANGLELIST, triangles, (u32)triangles.size() / 3);
            pictures[specialised] = Pixels();
            for (u32 py = 0; py < HEIGHT; ++py) {
                for (u32 px = 0; px < WIDTH; ++px) {
                    f32 value = 0.0f;
                    u32 stencil = 0;
                    ASSERT_TRUE(Pd3dTestReadDepth(depth, px, py, &value, &stencil));
                    depths[specialised].push_back(value);
                    stencils[specialised].push_back(stencil);
                }
            }
        }
        EXPECT_EQ(pictures[1], pictures[0]) << "case " << index;
        EXPECT_EQ(depths[1], depths[0]) << "case " << index;
        EXPECT_EQ(stencils[1], stencils[0]) << "case " << index;
        ASSERT_EQ(m_device->SetDepthStencilSurface(m_depth), D3D_OK);
        depth->Release();
    }
    SetState(D3DRS_STENCILENABLE, 0);
    SetState(D3DRS_ZENABLE, D3DZB_FALSE);
    SetState(D3DRS_TWOSIDEDSTENCILMODE, 0);
    SetState(D3DRS_ALPHABLENDENABLE, 0);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// The first stage's operations the specialised road draws besides "texture times diffuse": the texture alone,
// either argument order, the texture factor in place of the diffuse colour, the current alpha passed on, each
// over one-level and mipmapped textures (a DXT1 texture of three levels read at every level and magnified,
// mip levels chosen by nearest level or mixed), with alpha test and blending, against the general road.
TEST_F(Pd3dFastRoadTest, StageOperationsDrawWhatTheGeneralRoadDraws) {
    struct Operation {
        u32 op, arg1, arg2;
    };
    struct Case {
        Operation color, alpha;
    };
    const Case cases[] = {
        {{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT},
         {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT}},
        {{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT}, {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR}},
        {{D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TEXTURE},
         {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE}},
        {{D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE}, {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE}},
        {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR}, {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_TEXTURE}},
        {{D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE}, {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT}},
        {{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT},
         {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR}},
    };
    std::mt19937 random(29);
    // Texels of every value; DXT1 blocks of random bytes (both of its colour modes).
    IDirect3DTexture9 *plain = Texture(16, 16, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillTexture(plain, 0, [&](u32, u32) { return (u32)random(); });
    IDirect3DTexture9 *dxt = Texture(16, 16, 3, D3DFMT_DXT1, D3DPOOL_MANAGED);
    for (u32 level = 0; level < 3; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(dxt->LockRect(level, &locked, nullptr, 0), D3D_OK);
        const u32 blocks = std::max(1u, (16u >> level) / 4);
        for (u32 row = 0; row < blocks; ++row)
            for (u32 i = 0; i < blocks * 8; ++i) ((u8 *)locked.pBits)[row * locked.Pitch + i] = (u8)random();
        ASSERT_EQ(dxt->UnlockRect(level), D3D_OK);
    }
    // Quads that read the 16 x 16 texture magnified, at its size and at each smaller level, a quad whose
    // coordinates are too large to choose one level for the triangle, and triangles in perspective.
    std::vector<RhwVertex> triangles;
    const f32 spans[] = {0.25f, 1.0f, 2.0f, 4.0f, 8.0f, 1.5f, 3.0f};
    for (u32 i = 0; i < 7; ++i) {
        const f32 x0 = (f32)(i % 4) * 16.0f - 0.5f, y0 = (f32)(i / 4) * 16.0f + 0.25f;
        std::vector<RhwVertex> quad = Quad(x0, y0, x0 + 16.0f, y0 + 16.0f, (u32)random());
        for (RhwVertex &v : quad) {
            v.u = v.u * spans[i] - 0.3f;
            v.v = v.v * spans[i] + 0.1f;
        }
        triangles.insert(triangles.end(), quad.begin(), quad.end());
    }
    std::vector<RhwVertex> huge = Quad(48, 16, 64, 32, 0xC0408020);
    for (RhwVertex &v : huge) v.u = v.u * 1e30f;
    triangles.insert(triangles.end(), huge.begin(), huge.end());
    std::uniform_real_distribution<f32> x(-8, WIDTH + 8), y(-8, HEIGHT + 8), uv(-1.5f, 2.5f), rhw(0.2f, 3.0f);
    for (u32 i = 0; i < 30; ++i) {
        RhwVertex v = Vertex(x(random), y(random), (u32)random());
        v.u = uv(random);
        v.v = uv(random);
        v.rhw = i < 15 ? 1.0f : rhw(random);
        triangles.push_back(v);
    }
    SetState(D3DRS_TEXTUREFACTOR, 0x9C30B0E0);
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    SetState(D3DRS_ALPHAREF, 0x60);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    u32 round = 0;
    for (const Case &c : cases) {
        for (u32 texture = 0; texture < 4; ++texture) {
            ++round;
            // One level; mip levels by the nearest level, bilinear or point sampled; mixed levels.
            const u32 mipFilter = texture == 3 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
            const u32 filter = texture == 2 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
            m_device->SetTexture(0, texture ? dxt : plain);
            m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter);
            m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
            m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
            m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.color.op);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG1, c.color.arg1);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG2, c.color.arg2);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alpha.op);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alpha.arg1);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alpha.arg2);
            SetState(D3DRS_ALPHABLENDENABLE, round % 2);
            SetState(D3DRS_ALPHATESTENABLE, round % 3 == 0);
            SetState(D3DRS_SHADEMODE, round % 5 == 0 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
            std::vector<u32> pictures[2];
            for (bool specialised : {false, true}) {
                Pd3dTestSetSpecialised(specialised);
                Clear(0xFF204060);
                const u32 before = Pd3dTestGetStats(m_device).specialised;
                Draw(D3DPT_TRIANGLELIST, triangles, (u32)triangles.size() / 3);
                pictures[specialised] = Pixels();
                EXPECT_EQ(Pd3dTestGetStats(m_device).specialised - before, specialised ? 1u : 0u);
            }
            EXPECT_EQ(pictures[1], pictures[0]) << "case " << (&c - cases) << ", texture " << texture;
            // The picture shows the texture: not one colour.
            EXPECT_GT(std::set<u32>(pictures[0].begin(), pictures[0].end()).size(), 50u)
                << "case " << (&c - cases) << ", texture " << texture;
        }
    }
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    SetState(D3DRS_ALPHABLENDENABLE, 0);
    SetState(D3DRS_ALPHATESTENABLE, 0);
    SetState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    plain->Release();
    dxt->Release();
}

} // namespace

} // namespace pd3dfastroad_test
