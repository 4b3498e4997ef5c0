// Draws wait for their tiles until something reads or writes what they draw. Whatever the program does
// between a draw and the read (new states, texels, constants, targets, released objects), the pixels are
// those of drawing each draw whole at its call.
#include "tests/platform/d3d9/pd3drastertest.h"
#include "tools/d3dasm/d3dasm.h"

#include <random>
#include <string>

namespace pd3dbin_test {

namespace {

class Pd3dDeferredTest : public Pd3dRasterTest {
protected:
    void TearDown() override {
        Pd3dTestSetDeferred(true);
        Pd3dTestSetRasterThreads(0);
        Pd3dRasterTest::TearDown();
    }
    // The back buffer after the scene, drawn by two threads with draws waiting, and the same drawn with every
    // draw whole at its call; both must be equal.
    std::vector<u32> SameBothWays(const std::function<void()> &scene) {
        Pd3dTestSetRasterThreads(2);
        std::vector<u32> pixels[2];
        for (bool deferred : {false, true}) {
            Pd3dTestSetDeferred(deferred);
            Clear(0xFF000000);
            scene();
            pixels[deferred] = Pixels();
        }
        EXPECT_EQ(pixels[1], pixels[0]);
        return pixels[1];
    }
    // A quad drawn inside its own scene.
    void DrawQuad(f32 x0, f32 y0, f32 x1, f32 y1, u32 diffuse, f32 z = 0.0f) {
        Draw(D3DPT_TRIANGLELIST, Quad(x0, y0, x1, y1, diffuse, z), 2);
    }
    IDirect3DTexture9 *Filled(u32 width, u32 height, u32 texel) {
        IDirect3DTexture9 *texture = Texture(width, height, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        FillTexture(texture, 0, [=](u32, u32) { return texel; });
        return texture;
    }
    IDirect3DPixelShader9 *PixelShader(const std::string &text) {
        std::vector<u32> tokens;
        std::string error;
        EXPECT_TRUE(D3dAssemble(text, &tokens, &error)) << error;
        IDirect3DPixelShader9 *shader = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
        return shader;
    }
};

// Texels written, a texture released, between a draw and the read: each draw shows the texels it was
// given.
TEST_F(Pd3dDeferredTest, DrawsSeeTheTexelsOfTheirCall) {
    const std::vector<u32> pixels = SameBothWays([&] {
        IDirect3DTexture9 *texture = Filled(4, 4, 0xFFFF0000);
        m_device->SetTexture(0, texture);
        DrawQuad(0, 0, 20, HEIGHT, 0xFFFFFFFF);
        FillTexture(texture, 0, [](u32, u32) { return 0xFF00FF00u; });
        DrawQuad(20, 0, 40, HEIGHT, 0xFFFFFFFF);
        IDirect3DTexture9 *other = Filled(4, 4, 0xFF0000FF);
        m_device->SetTexture(0, other);
        DrawQuad(40, 0, 60, HEIGHT, 0xFFFFFFFF);
        m_device->SetTexture(0, nullptr);
        texture->Release();
        other->Release();
    });
    for (u32 y : {0u, 17u, 31u}) {
        EXPECT_EQ(pixels[y * WIDTH + 5], 0xFFFF0000u);
        EXPECT_EQ(pixels[y * WIDTH + 25], 0xFF00FF00u);
        EXPECT_EQ(pixels[y * WIDTH + 45], 0xFF0000FFu);
    }
}

// Render, stage and sampler states, and a pixel program's constants, changed between overlapping draws.
TEST_F(Pd3dDeferredTest, DrawsSeeTheStatesOfTheirCall) {
    IDirect3DPixelShader9 *shader = PixelShader("ps_1_1\nmov r0, c0");
    const std::vector<u32> pixels = SameBothWays([&] {
        DrawQuad(0, 0, WIDTH, HEIGHT, 0xFF808080);
        SetState(D3DRS_ALPHABLENDENABLE, 1);
        SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawQuad(0, 0, 32, HEIGHT, 0x80FF0000);
        SetState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        DrawQuad(16, 0, 48, HEIGHT, 0x800000FF);
        SetState(D3DRS_ALPHABLENDENABLE, 0);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        SetState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
        DrawQuad(48, 0, 56, 16, 0xFFFFFFFF);
        SetState(D3DRS_TEXTUREFACTOR, 0xFFFFFF00);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_device->SetPixelShader(shader);
        const f32 red[4] = {1, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        m_device->SetPixelShaderConstantF(0, red, 1);
        DrawQuad(56, 0, 64, 16, 0xFFFFFFFF);
        m_device->SetPixelShaderConstantF(0, white, 1);
        DrawQuad(48, 16, 64, 32, 0xFFFFFFFF);
        m_device->SetPixelShader(nullptr);
    });
    shader->Release();
    EXPECT_EQ(pixels[20 * WIDTH + 4], 0xFFC04040u);
    EXPECT_EQ(pixels[20 * WIDTH + 40], 0xFF8080FFu);
    EXPECT_EQ(pixels[4 * WIDTH + 50], 0xFF00FF00u);
    EXPECT_EQ(pixels[4 * WIDTH + 60], 0xFFFF0000u);
    EXPECT_EQ(pixels[20 * WIDTH + 60], 0xFFFFFFFFu);
}

// A texture drawn into and then sampled, and drawn into again while a draw that samples it waits: the
// sampling draw sees the texels drawn before it, never those drawn after.
TEST_F(Pd3dDeferredTest, RenderTargetTexturesAreDrawnBeforeTheyAreSampled) {
    IDirect3DTexture9 *texture =
        Texture(WIDTH, HEIGHT, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DSurface9 *surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    const std::vector<u32> pixels = SameBothWays([&] {
        m_device->SetRenderTarget(0, surface);
        DrawQuad(0, 0, WIDTH, HEIGHT, 0xFF00FF00);
        DrawQuad(0, 8, WIDTH, 24, 0xFFFF0000);
        m_device->SetRenderTarget(0, m_back);
        m_device->SetTexture(0, texture);
        DrawQuad(0, 0, WIDTH, HEIGHT, 0xFFFFFFFF);
        m_device->SetTexture(0, nullptr);
        m_device->SetRenderTarget(0, surface);
        DrawQuad(0, 0, WIDTH, HEIGHT, 0xFF0000FF);
        m_device->SetRenderTarget(0, m_back);
    });
    EXPECT_EQ(pixels[2 * WIDTH + 10], 0xFF00FF00u);
    EXPECT_EQ(pixels[16 * WIDTH + 10], 0xFFFF0000u);
    EXPECT_EQ(pixels[30 * WIDTH + 60], 0xFF00FF00u);
    // The last draw into the texture is there too.
    u32 width, height;
    std::vector<u32> texels;
    ASSERT_TRUE(Pd3dTestReadSurface(surface, &width, &height, &texels));
    EXPECT_EQ(texels[16 * WIDTH + 10], 0xFF0000FFu);
    surface->Release();
    texture->Release();
}

// Clears, depth tests and copies among waiting draws keep the order of the calls.
TEST_F(Pd3dDeferredTest, ClearsDepthAndCopiesKeepTheOrderOfTheCalls) {
    IDirect3DSurface9 *copy = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(WIDTH, HEIGHT, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                    nullptr),
              D3D_OK);
    std::vector<u32> copied;
    const std::vector<u32> pixels = SameBothWays([&] {
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        SetState(D3DRS_ZENABLE, D3DZB_TRUE);
        DrawQuad(0, 0, 40, HEIGHT, 0xFFFF0000, 0.25f);
        DrawQuad(20, 0, WIDTH, HEIGHT, 0xFF00FF00, 0.5f);
        SetState(D3DRS_ZENABLE, D3DZB_FALSE);
        const RECT area = {0, 0, 8, 8};
        ASSERT_EQ(m_device->Clear(1, &area, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->GetRenderTargetData(m_back, copy), D3D_OK);
        DrawQuad(4, 4, 12, 12, 0xFFFFFFFF);
    });
    u32 width, height;
    ASSERT_TRUE(Pd3dTestReadSurface(copy, &width, &height, &copied));
    copy->Release();
    EXPECT_EQ(pixels[20 * WIDTH + 30], 0xFFFF0000u);
    EXPECT_EQ(pixels[20 * WIDTH + 50], 0xFF00FF00u);
    EXPECT_EQ(pixels[2 * WIDTH + 2], 0xFF0000FFu);
    EXPECT_EQ(pixels[6 * WIDTH + 6], 0xFFFFFFFFu);
    // The copy was taken before the last draw.
    EXPECT_EQ(copied[6 * WIDTH + 6], 0xFF0000FFu);
    EXPECT_EQ(copied[20 * WIDTH + 30], 0xFFFF0000u);
}

// Many small draws over the rows of every band, some of them blended over one another.
TEST_F(Pd3dDeferredTest, ManySmallDrawsLandAsTheyWouldOneByOne) {
    IDirect3DTexture9 *texture = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    std::mt19937 texels(4);
    FillTexture(texture, 0, [&](u32, u32) { return (u32)texels(); });
    SameBothWays([&] {
        std::mt19937 random(8);
        std::uniform_real_distribution<f32> x(-4, WIDTH + 4), y(-4, HEIGHT + 4), size(1, 12);
        SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (u32 i = 0; i < 300; ++i) {
            SetState(D3DRS_ALPHABLENDENABLE, i % 3 != 0);
            m_device->SetTexture(0, i % 2 ? texture : nullptr);
            const f32 left = x(random), top = y(random);
            DrawQuad(left, top, left + size(random), top + size(random), (u32)random());
        }
        m_device->SetTexture(0, nullptr);
        SetState(D3DRS_ALPHABLENDENABLE, 0);
    });
    texture->Release();
}

// Reads and writes of surfaces and textures no waiting draw touches leave the draws waiting; those of what
// they write or sample have them drawn first.
TEST_F(Pd3dDeferredTest, OnlyWhatTheWaitingDrawsTouchWaitsForThem) {
    IDirect3DTexture9 *sampled = Filled(4, 4, 0xFFFF0000), *unused = Filled(4, 4, 0xFF00FF00);
    IDirect3DSurface9 *offscreen = nullptr;
    ASSERT_EQ(
        m_device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &offscreen, nullptr),
        D3D_OK);
    auto flushes = [&] { return Pd3dTestGetStats(m_device).flushes; };
    auto lock = [&](IDirect3DTexture9 *texture, u32 flags) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, flags), D3D_OK);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    };
    Clear(0xFF000000);
    m_device->SetTexture(0, sampled);
    DrawQuad(0, 0, 20, HEIGHT, 0xFFFFFFFF);
    const u32 waiting = flushes();
    struct Step {
        const char *what;
        std::function<void()> run;
        bool draws; // whether the waiting draws are drawn by it
    };
    const Step steps[] = {
        {"a write of a texture no draw samples", [&] { lock(unused, 0); }, false},
        {"a read of the sampled texture", [&] { lock(sampled, D3DLOCK_READONLY); }, false},
        {"a read of another target",
         [&] {
             u32 width, height;
             std::vector<u32> pixels;
             ASSERT_TRUE(Pd3dTestReadSurface(offscreen, &width, &height, &pixels));
         },
         false},
        {"a level of detail of another texture", [&] { unused->SetLOD(0); }, false},
        {"the depth surface no draw tests",
         [&] {
             f32 depth;
             u32 stencil;
             ASSERT_TRUE(Pd3dTestReadDepth(m_depth, 0, 0, &depth, &stencil));
         },
         false},
        {"a write of the sampled texture", [&] { lock(sampled, 0); }, true},
    };
    u32 expected = waiting;
    for (const Step &step : steps) {
        if (step.draws) {
            // Something to draw again.
            DrawQuad(0, 0, 20, HEIGHT, 0xFFFFFFFF);
            ++expected;
        }
        step.run();
        EXPECT_EQ(flushes(), expected) << step.what;
    }
    // A read-back of the target the draws write.
    DrawQuad(20, 0, 40, HEIGHT, 0xFFFFFFFF);
    EXPECT_EQ(At(25, 3), 0xFFFF0000u);
    EXPECT_EQ(flushes(), expected + 1);
    // The texture no draw sampled released while a draw waits, then a present.
    DrawQuad(40, 0, 60, HEIGHT, 0xFFFFFFFF);
    unused->Release();
    EXPECT_EQ(flushes(), expected + 1);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(flushes(), expected + 2);
    EXPECT_EQ(At(45, 3), 0xFFFF0000u);
    m_device->SetTexture(0, nullptr);
    sampled->Release();
    offscreen->Release();
}

} // namespace

} // namespace pd3dbin_test
