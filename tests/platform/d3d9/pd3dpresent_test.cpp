// Present: the frame kept for the test control, the window's pixels (scaled to its client area) and gamma
// in full screen.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/window/pwindow.h"
#include "platform/window/pwtest.h"
#include "tests/platform/d3d9/pd3drastertest.h"

#include <gtest/gtest.h>
#include <vector>

namespace pd3dpresent_test {

namespace {

intptr_t TestWindowProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    return PwDefWindowProc(window, message, wParam, lParam);
}

// Repeated calls reuse the one static class description and register it again. The caller owns the
// returned window and has to destroy it.
PwWindow MakeWindow(i32 width, i32 height) {
    static const PwClass windowClass = {"Pd3dPresentTest", TestWindowProc, 0, 0};
    PwRegisterClass(&windowClass);
    return PwCreateWindow("Pd3dPresentTest", "present", 0, 0, 0, width, height, nullptr);
}

class Pd3dPresentTest : public Pd3dRasterTest {
protected:
    // Four coloured quadrants.
    void DrawQuadrants() {
        // Quad is given left, top, right and bottom, with right and bottom exclusive, so the four
        // rectangles meet without overlap and fill a 64 by 32 buffer.
        Clear(0);
        Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 32, 16, 0xFFFF0000), 2);
        Draw(D3DPT_TRIANGLELIST, Quad(32, 0, 64, 16, 0xFF00FF00), 2);
        Draw(D3DPT_TRIANGLELIST, Quad(0, 16, 32, 32, 0xFF0000FF), 2);
        Draw(D3DPT_TRIANGLELIST, Quad(32, 16, 64, 32, 0xFF808080), 2);
    }
};

TEST_F(Pd3dPresentTest, ThePresentedFrameIsTheBackBuffer) {
    u32 width, height;
    std::vector<u32> frame;
    // Nothing has been presented yet, so there is no frame to hand out and the read reports false.
    EXPECT_FALSE(Pd3dTestReadPresented(m_device, &width, &height, &frame));
    DrawQuadrants();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(Pd3dTestReadPresented(m_device, &width, &height, &frame));
    EXPECT_EQ(width, WIDTH);
    EXPECT_EQ(height, HEIGHT);
    EXPECT_EQ(frame, Pixels());
    // Drawing after the present leaves the presented frame alone.
    Clear(0xFFFFFFFF);
    // The first pixel is still the red of the top left quadrant; a read of the live back buffer
    // would give the white of the clear.
    ASSERT_TRUE(Pd3dTestReadPresented(m_device, &width, &height, &frame));
    EXPECT_EQ(frame[0], 0xFFFF0000u);
}

TEST_F(Pd3dPresentTest, TheWindowShowsTheFrameScaledToItsClientArea) {
    PwWindow window = MakeWindow(128, 64);
    ASSERT_NE(window, nullptr);
    D3DPRESENT_PARAMETERS params = TestWindowedParams(WIDTH, HEIGHT);
    params.hDeviceWindow = (HWND)window;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // Reopen comes before the drawing because the quadrants have to land in the buffer of the
    // device that presents to this window.
    Reopen(params);
    DrawQuadrants();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The window is twice the buffer in both directions, so each quadrant fills 64 by 32 window
    // pixels. The points are opposite corners of each: x 63 comes from buffer column 31, still
    // red, and x 64 from column 32, already green.
    const struct {
        i32 x, y;
        PwColor color;
    } expected[] = {{0, 0, PwRgb(255, 0, 0)},       {63, 31, PwRgb(255, 0, 0)},
                    {64, 0, PwRgb(0, 255, 0)},      {127, 31, PwRgb(0, 255, 0)},
                    {0, 32, PwRgb(0, 0, 255)},      {63, 63, PwRgb(0, 0, 255)},
                    {64, 32, PwRgb(128, 128, 128)}, {127, 63, PwRgb(128, 128, 128)}};
    for (const auto &e : expected) {
        PwColor color;
        ASSERT_TRUE(PwTestReadPixel(window, e.x, e.y, &color));
        EXPECT_EQ(color, e.color) << e.x << "," << e.y;
    }
    // A copy swap chain presents a part of the buffer into a part of the window.
    params.SwapEffect = D3DSWAPEFFECT_COPY;
    Reopen(params);
    DrawQuadrants();
    // The source is the grey quadrant, halved to 16 by 8 at the window's top left. Pixel (5, 5)
    // lies inside it and would be red if the whole buffer had been presented.
    const RECT source = {32, 16, 64, 32}, dest = {0, 0, 16, 8};
    ASSERT_EQ(m_device->Present(&source, &dest, nullptr, nullptr), D3D_OK);
    PwColor color;
    ASSERT_TRUE(PwTestReadPixel(window, 5, 5, &color));
    EXPECT_EQ(color, PwRgb(128, 128, 128));
    // The right edge is exclusive, so 64 would still fit; 65 reaches one column past the buffer
    // and the call is refused.
    const RECT outside = {32, 16, 65, 32};
    EXPECT_EQ(m_device->Present(&outside, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    Drop();
    Stop();
    PwDestroyWindow(window);
}

TEST_F(Pd3dPresentTest, FullScreenAppliesTheGammaRamp) {
    D3DPRESENT_PARAMETERS params = TestWindowedParams(640, 480);
    params.Windowed = 0;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    Reopen(params);
    D3DGAMMARAMP ramp;
    for (u32 i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 8 bits over 16, so 255 becomes 65535. Red is inverted, green
        // kept and blue removed, which tells the three channels apart.
        ramp.red[i] = (u16)((255 - i) * 257);
        ramp.green[i] = (u16)(i * 257);
        ramp.blue[i] = 0;
    }
    m_device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    Clear(0xFF204060);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    u32 width, height;
    std::vector<u32> frame;
    ASSERT_TRUE(Pd3dTestReadPresented(m_device, &width, &height, &frame));
    EXPECT_EQ(width, 640u);
    // Red 0x20 becomes 255 - 32 = 223, or 0xDF, green stays 0x40 and blue 0x60 drops to 0. The
    // clear is uniform, so any index would do.
    EXPECT_EQ(frame[1000], 0xFFDF4000u);
}

} // namespace

} // namespace pd3dpresent_test
