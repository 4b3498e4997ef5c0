// Helpers of the software device's picture tests: a device with a 64 x 32 back buffer and its depth
// surface, pre-transformed vertices, quads, draws inside a scene and the back buffer's pixels.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/platform/d3d9/pd3dtestutil.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

struct RhwVertex {
    f32 x, y, z, rhw;
    u32 diffuse, specular;
    f32 u, v;
};
constexpr u32 RHW_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

inline RhwVertex Vertex(f32 x, f32 y, u32 diffuse, f32 z = 0.0f) {
    return {x, y, z, 1.0f, diffuse, 0xFF000000, 0.0f, 0.0f};
}

// Two clockwise triangles covering [x0, x1) x [y0, y1), texture coordinates 0..1 across.
inline std::vector<RhwVertex> Quad(f32 x0, f32 y0, f32 x1, f32 y1, u32 diffuse, f32 z = 0.0f) {
    RhwVertex a = Vertex(x0, y0, diffuse, z), b = Vertex(x1, y0, diffuse, z), c = Vertex(x0, y1, diffuse, z),
              d = Vertex(x1, y1, diffuse, z);
    b.u = d.u = 1.0f;
    c.v = d.v = 1.0f;
    return {a, b, c, c, b, d};
}

inline Pd3dProfile Soft() {
    Pd3dProfile profile;
    Pd3dProfileBuiltIn("soft", &profile);
    return profile;
}

class Pd3dRasterTest : public Pd3dDeviceTest {
protected:
    static constexpr u32 WIDTH = 64, HEIGHT = 32;

    void SetUp() override {
        Pd3dDeviceTest::SetUp();
        Restart();
    }
    void TearDown() override {
        Drop();
        Pd3dDeviceTest::TearDown();
    }
    // A new device on other parameters.
    void Reopen(const D3DPRESENT_PARAMETERS &params) {
        Drop();
        Start(Soft(), params);
        Restart();
    }
    void Drop() {
        if (m_back) m_back->Release();
        if (m_depth) m_depth->Release();
        m_back = m_depth = nullptr;
    }
    // The surfaces of the device and the states every picture starts from: no depth test, no culling.
    void Restart() {
        ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_back), D3D_OK);
        if (m_device->GetDepthStencilSurface(&m_depth) != D3D_OK) m_depth = nullptr;
        SetState(D3DRS_ZENABLE, D3DZB_FALSE);
        SetState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Alpha from the texture times the vertex's, as the colour is (a stage without a texture reads
        // white).
        ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
    }
    void SetState(D3DRENDERSTATETYPE state, u32 value) {
        ASSERT_EQ(m_device->SetRenderState(state, value), D3D_OK);
    }
    void Clear(u32 color) { ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK); }
    void Draw(D3DPRIMITIVETYPE type, const std::vector<RhwVertex> &vertices, u32 primitives) {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_device->SetFVF(RHW_FVF), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(RhwVertex)), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
    }
    std::vector<u32> Pixels() {
        std::vector<u32> pixels;
        u32 width = 0, height = 0;
        EXPECT_TRUE(Pd3dTestReadSurface(m_back, &width, &height, &pixels));
        return pixels;
    }
    u32 At(u32 x, u32 y) { return Pixels()[y * WIDTH + x]; }
    u32 Count(u32 color) {
        u32 count = 0;
        for (u32 p : Pixels()) count += p == color;
        return count;
    }
    void FillTexture(IDirect3DTexture9 *texture, u32 level, const std::function<u32(u32, u32)> &texel) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (u32 y = 0; y < desc.Height; ++y) {
            for (u32 x = 0; x < desc.Width; ++x) {
                const u32 value = texel(x, y);
                memcpy((u8 *)locked.pBits + y * locked.Pitch + x * 4, &value, 4);
            }
        }
        texture->UnlockRect(level);
    }

    IDirect3DSurface9 *m_back = nullptr;
    IDirect3DSurface9 *m_depth = nullptr;
};
