// Present on a real X11 window of a virtual display of the test's own (Xvfb): a textured triangle, read
// back from the display server.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/window/pwindow.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/xvfb.h"
#include "tests/platform/d3d9/pd3dtestutil.h"

#include <cstring>
#include <gtest/gtest.h>

#ifdef TN_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace pd3dpresent_x11_test {

namespace {

intptr_t TestWindowProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    return PwDefWindowProc(window, message, wParam, lParam);
}

TEST(Pd3dPresentX11, ATexturedTriangleReachesTheDisplay) {
#ifndef TN_HAVE_X11
    GTEST_SKIP() << "built without libX11: windows are headless";
#else
    VirtualDisplay display;
    std::string why;
    if (!StartDisplayOrExplain(&display, {"Xvfb"}, &why)) GTEST_SKIP() << why;
    PwTestReset();
    ASSERT_TRUE(PwTestResetBackend());
    Pd3dTestReset();
    static const PwClass windowClass = {"Pd3dX11Present", TestWindowProc, 0, 0};
    PwRegisterClass(&windowClass);
    // Without a window manager the window stands where it was put.
    PwWindow window = PwCreateWindow("Pd3dX11Present", "present", PW_STYLE_VISIBLE, 20, 30, 64, 32, nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PwTestIsX11());
    ASSERT_TRUE(PwTestWaitShown(window, 10000));

    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS params = TestWindowedParams(64, 32);
    params.hDeviceWindow = (HWND)window;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9 *device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, (HWND)window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                &device),
              D3D_OK);
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const u32 texels[2] = {0xFFFF8000, 0xFF0080FF};
    memcpy(locked.pBits, texels, sizeof(texels));
    texture->UnlockRect(0);
    struct V {
        f32 x, y, z, rhw, u, v;
    };
    // A right triangle over the left 48 columns; u runs 0..1 across it.
    const V triangle[3] = {{0, 0, 0, 1, 0, 0}, {48, 0, 0, 1, 1, 0}, {0, 32, 0, 1, 0, 1}};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, texture);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(V)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    Display *x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    auto screenPixel = [&](int px, int py) {
        XImage *image = XGetImage(x, DefaultRootWindow(x), 20 + px, 30 + py, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
        if (image) XDestroyImage(image);
        return (u32)pixel & 0xFFFFFF;
    };
    // The display may take a moment to show what was drawn.
    u32 left = 0;
    for (int i = 0; i < 100 && left != 0xFF8000; ++i) {
        PwWaitMessage(20);
        left = screenPixel(4, 4);
    }
    EXPECT_EQ(left, 0xFF8000u);               // u < 1/2: the first texel
    EXPECT_EQ(screenPixel(30, 2), 0x0080FFu); // u > 1/2: the second
    EXPECT_EQ(screenPixel(60, 28), 0u);       // outside the triangle
    // A local server takes the frame through shared memory.
    if (PwTestCanSharePresents()) EXPECT_GT(PwTestSharedPresents(), 0u);
    // More frames over the first, through the image kept from it, then over the connection.
    for (u32 color : {0xFF00FF00u, 0xFF2040C0u, 0xFFC08020u}) {
        if (color == 0xFFC08020u) PwTestAllowSharedPresents(false);
        const u32 shared = PwTestSharedPresents();
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        u32 cleared = 0;
        for (int i = 0; i < 100 && cleared != (color & 0xFFFFFF); ++i) {
            PwWaitMessage(20);
            cleared = screenPixel(4, 4);
        }
        EXPECT_EQ(cleared, color & 0xFFFFFF);
        EXPECT_EQ(screenPixel(60, 28), color & 0xFFFFFF);
        if (color == 0xFFC08020u) EXPECT_EQ(PwTestSharedPresents(), shared);
    }
    PwTestAllowSharedPresents(true);
    XCloseDisplay(x);

    device->SetTexture(0, nullptr);
    texture->Release();
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    PwDestroyWindow(window);
    EXPECT_TRUE(PwTestResetBackend());
    PwTestReset();
#endif
}

} // namespace

} // namespace pd3dpresent_x11_test
