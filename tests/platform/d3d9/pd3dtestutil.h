// Helpers of the Direct3D stand-in's tests: a factory on a chosen profile and a windowed device on it.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"

#include <gtest/gtest.h>

// Any window: the device only keeps it.
inline HWND TestWindow() {
    static int window;
    return (HWND)&window;
}

inline D3DPRESENT_PARAMETERS TestWindowedParams(u32 width = 64, u32 height = 32) {
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = TestWindow();
    params.Windowed = 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    return params;
}

// A factory and a device on the built-in profile (or the one given), torn down with a check that every
// reference went back.
class Pd3dDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        Pd3dTestReset();
        Pd3dProfile profile;
        ASSERT_TRUE(Pd3dProfileBuiltIn("soft", &profile));
        Start(profile);
    }
    void TearDown() override { Stop(); }

    void Start(const Pd3dProfile &profile, D3DPRESENT_PARAMETERS params = TestWindowedParams()) {
        Stop();
        Pd3dTestSetProfile(profile);
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &params, &m_device),
                  D3D_OK);
    }
    void Stop() {
        if (m_device) {
            EXPECT_EQ(m_device->Release(), 0u) << "objects of the device are still referenced";
        }
        if (m_d3d) {
            EXPECT_EQ(m_d3d->Release(), 0u);
        }
        m_device = nullptr;
        m_d3d = nullptr;
        Pd3dLiveCounts live = Pd3dTestGetLive();
        for (u32 pool = 0; pool < 4; ++pool) EXPECT_EQ(live.pool[pool], 0u) << "pool " << pool;
        EXPECT_EQ(live.devices, 0u);
        EXPECT_EQ(live.factories, 0u);
    }

    IDirect3DTexture9 *Texture(u32 width, u32 height, u32 levels, D3DFORMAT format, D3DPOOL pool,
                               u32 usage = 0) {
        IDirect3DTexture9 *texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, levels, usage, format, pool, &texture, nullptr),
                  D3D_OK);
        return texture;
    }

    IDirect3D9 *m_d3d = nullptr;
    IDirect3DDevice9 *m_device = nullptr;
};
