/*
 * Drives the back-buffer capture, back-buffer copy, cursor and gamma-ramp paths of the device
 * through its command interface. A test creates a 64 by 48 window, sets up the fake core or
 * textures, sends a filled-in command and then checks the returned code together with the context,
 * the device or the pixels. Captured pixels come back through a callback that stores them in one
 * shared static record, which the test reads after the dispatch returns. Failures are produced by
 * injecting results into named Direct3D calls, or by clearing capability bits after the window
 * exists, since the tests edit the live adapter record.
 */
#include "engine/gr/dx9/dxadapter.h"
#include "tests/engine/gr/dx9/dxdevtest.h"

#include <cmath>
#include <gtest/gtest.h>

namespace dxbackbuf_test {

namespace {

using DxBackBufferTest = DxDeviceFixture;

// What the capture callback was handed.
struct Captured {
    bool called = false;
    bool hadBits = false;
    u32 format = 0, width = 0, height = 0;
    std::vector<u32> pixels;
};
Captured s_captured;

void CapturePixels(void *, u32, u32, u32, const void *sourceBits, u32 sourceFormat, u32 sourceCx,
                   u32 sourceCy, u32 sourcePitch) {
    s_captured = {};
    s_captured.called = true;
    s_captured.hadBits = sourceBits != nullptr;
    s_captured.format = sourceFormat;
    s_captured.width = sourceCx;
    s_captured.height = sourceCy;
    // Null bits are a legal call: hadBits stays false and pixels stays empty, so a test must check
    // one of them before it indexes pixels.
    if (!sourceBits) return;
    for (u32 y = 0; y < sourceCy; ++y) {
        // Rows lie sourcePitch bytes apart, which may be more than sourceCx * 4, so the copy steps
        // by pitch and packs the rows tightly.
        const u32 *row = (const u32 *)((const u8 *)sourceBits + (size_t)y * sourcePitch);
        s_captured.pixels.insert(s_captured.pixels.end(), row, row + sourceCx);
    }
}

TEST_F(DxBackBufferTest, CapturingReadsTheBackBufferThroughTheKeptSurface) {
    CreateWindowed(64, 48);
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF2040FF), DDI_OK);
    auto cmd = Cmd<DdiCmdCaptureBackBuffer>(DDI_CMD_CAPTURE_BACK_BUFFER);
    cmd.pixelProc = CapturePixels;
    ASSERT_EQ(Dispatch(cmd), DDI_OK);
    ASSERT_TRUE(s_captured.hadBits);
    EXPECT_EQ(s_captured.format, (u32)GR_FORMAT_ARGB8888);
    EXPECT_EQ(s_captured.width, 64u);
    EXPECT_EQ(s_captured.height, 48u);
    EXPECT_EQ(s_captured.pixels[0] & 0xFFFFFF, 0x2040FFu);
    // A borrowed pointer, held just to compare identity after the second capture.
    IDirect3DSurface9 *kept = Context()->captureSurface;
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(Dispatch(cmd), DDI_OK);
    EXPECT_EQ(Context()->captureSurface, kept); // kept between captures of one size
    EXPECT_FALSE(Context()->inScene);
}

TEST_F(DxBackBufferTest, CapturingWhileARenderTargetIsCurrentReadsTheTexture) {
    CreateWindowed(64, 48);
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF000000), DDI_OK);
    // A size unlike the window's, so the captured width and height tell which surface was read.
    m_textures.sizes[9] = {16, 8};
    auto target = Cmd<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target.textureId = 9;
    ASSERT_EQ(Dispatch(target), DDI_OK);
    // This clear lands in texture 9. The back buffer stays black, so a red first pixel can come
    // from nowhere but the texture.
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFFFF0000), DDI_OK);
    auto cmd = Cmd<DdiCmdCaptureBackBuffer>(DDI_CMD_CAPTURE_BACK_BUFFER);
    cmd.pixelProc = CapturePixels;
    ASSERT_EQ(Dispatch(cmd), DDI_OK);
    EXPECT_EQ(s_captured.width, 16u);
    EXPECT_EQ(s_captured.height, 8u);
    ASSERT_FALSE(s_captured.pixels.empty());
    EXPECT_EQ(s_captured.pixels[0] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(DxBackBufferTest, AReadBackThatFailsIsReported) {
    CreateWindowed(64, 48);
    auto cmd = Cmd<DdiCmdCaptureBackBuffer>(DDI_CMD_CAPTURE_BACK_BUFFER);
    cmd.pixelProc = CapturePixels;
    // The arguments are the first call to fail, how many fail, and the result. Counting starts
    // anew with each injection, which is why the second one also names call 1.
    Pd3dTestInjectResult("GetRenderTargetData", 1, 1, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Dispatch(cmd), DDI_UNAVAILABLE);
    Pd3dTestInjectResult("GetRenderTargetData", 1, 1, D3DERR_DEVICELOST);
    EXPECT_EQ(Dispatch(cmd), DDI_LOST);
    // The surface still locks: the callback gets what it holds.
    EXPECT_TRUE(s_captured.called);
    // Unlike a failed read-back, a failed lock is not an error of the command: it returns DDI_OK
    // and the callback gets null bits.
    Pd3dTestInjectResult("LockRect", 1, 1, D3DERR_INVALIDCALL);
    EXPECT_EQ(Dispatch(cmd), DDI_OK);
    EXPECT_TRUE(s_captured.called);
    EXPECT_FALSE(s_captured.hadBits);
}

struct CopyCase {
    const char *name;
    u32 width, height;
    u32 result;
};

class DxBackBufferCopyTest : public DxDeviceFixture, public testing::WithParamInterface<CopyCase> {};

TEST_P(DxBackBufferCopyTest, CopiesOnlyIntoATextureOfTheBackBuffersSize) {
    const CopyCase &c = GetParam();
    CreateWindowed(64, 48);
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF00FF00), DDI_OK);
    m_textures.sizes[3] = {c.width, c.height};
    auto cmd = Cmd<DdiCmdTexture>(DDI_CMD_COPY_BACK_BUFFER);
    cmd.textureId = 3;
    ASSERT_EQ(Dispatch(cmd), c.result);
    IDirect3DSurface9 *level = nullptr;
    // GetSurfaceLevel adds a reference, which the Release below gives back. The texture exists in
    // the refused case too.
    m_textures.textures[3]->GetSurfaceLevel(0, &level);
    u32 w, h;
    std::vector<u32> pixels;
    ASSERT_TRUE(Pd3dTestReadSurface(level, &w, &h, &pixels));
    level->Release();
    // Compares two truths: after DDI_OK the first pixel must be green, and after a refusal it must
    // not be.
    EXPECT_EQ((pixels[0] & 0xFFFFFF) == 0x00FF00, c.result == DDI_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, DxBackBufferCopyTest,
                         testing::Values(CopyCase{"SameSize", 64, 48, DDI_OK},
                                         CopyCase{"OtherSize", 32, 32, DDI_UNAVAILABLE}),
                         [](const testing::TestParamInfo<CopyCase> &info) { return info.param.name; });

struct CursorCase {
    const char *name;
    u32 color;
    // Alpha becomes one bit, split at half: 0x80 gives 0xFF and 0x7F gives 0.
    u32 alphaSeen; // of every cursor pixel
};

class DxCursorTest : public DxDeviceFixture, public testing::WithParamInterface<CursorCase> {};

TEST_P(DxCursorTest, TheCursorIsMadeFromTheTextureWithAnAlphaMask) {
    const CursorCase &c = GetParam();
    CreateWindowed(64, 48);
    m_core.textureColor = c.color;
    auto cmd = Cmd<DdiCmdSetCursor>(DDI_CMD_SET_CURSOR);
    cmd.textureId = 4, cmd.hotSpotX = 3, cmd.hotSpotY = 5;
    ASSERT_EQ(Run(cmd), DDI_OK);
    PwCursor cursor = Context()->cursor;
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(PwGetCursor(), cursor);
    EXPECT_EQ(PwTestGetClassCursor(Window()), cursor);
    i32 width, height, hotX, hotY;
    u32 pixels[64 * 64];
    ASSERT_TRUE(PwTestReadCursor(cursor, &width, &height, &hotX, &hotY, pixels));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(hotX, 3);
    EXPECT_EQ(hotY, 5);
    for (u32 i = 0; i < 32 * 32; ++i) ASSERT_EQ(pixels[i] >> 24, c.alphaSeen) << i;
    // The colour of a fully transparent pixel is left unchecked.
    if (c.alphaSeen) EXPECT_EQ(pixels[0] & 0xFFFFFF, c.color & 0xFFFFFF);
    // Moving the mouse shows it again; no texture takes it away.
    PwSetCursor(nullptr);
    PwSendMessage(Window(), PW_MSG_MOUSEMOVE, 0, 0);
    EXPECT_EQ(PwGetCursor(), cursor);
    cmd.textureId = DDI_INVALID_ID;
    ASSERT_EQ(Run(cmd), DDI_OK);
    EXPECT_EQ(Context()->cursor, nullptr);
    EXPECT_EQ(PwGetCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, DxCursorTest,
                         testing::Values(CursorCase{"Opaque", 0xFF123456, 0xFF},
                                         CursorCase{"HalfAlphaShows", 0x80123456, 0xFF},
                                         CursorCase{"Transparent", 0x7F123456, 0}),
                         [](const testing::TestParamInfo<CursorCase> &info) { return info.param.name; });

TEST_F(DxBackBufferTest, WithoutAHardwareCursorTheCursorStays) {
    CreateWindowed(64, 48);
    auto cmd = Cmd<DdiCmdSetCursor>(DDI_CMD_SET_CURSOR);
    cmd.textureId = 4;
    ASSERT_EQ(Run(cmd), DDI_OK);
    PwCursor cursor = Context()->cursor;
    // Cleared after the cursor was made, so the removal below is refused while there is a cursor
    // to keep.
    Context()->adapterRecord.caps &= ~DX_CAPS_HARDWARE_DEVICE;
    cmd.textureId = DDI_INVALID_ID;
    EXPECT_EQ(Dispatch(cmd), DDI_UNAVAILABLE);
    EXPECT_EQ(Context()->cursor, cursor);
    EXPECT_EQ(Context()->cursorTexture, 4u);
}

TEST_F(DxBackBufferTest, AGammaRampEqualToTheCurrentOneIsSentWithTheLastBitFlipped) {
    // Gamma is 16.16 fixed point: 2 * 65536 is 2.0, and the ramp's exponent is its inverse, 0.5.
    // Entry 64 is then floor(0.50098 * 65535) = 32831.
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 2 * 65536);
    // The first apply sets the ramp twice, by the rebuild and by the re-sends: the second is the same ramp.
    CreateWindowed(64, 48);
    D3DGAMMARAMP ramp;
    Device()->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.red[0], 0);
    EXPECT_EQ(ramp.red[64], (u16)floor(pow(64 / 255.0, 0.5) * 65535.0));
    EXPECT_EQ(ramp.red[254], (u16)floor(pow(254 / 255.0, 0.5) * 65535.0));
    // Entry 255 computes to 65535. The second, equal send flips its lowest bit to 65534, and the
    // two applies below flip it to 65535 and back.
    EXPECT_EQ(ramp.red[255], 65534);
    EXPECT_EQ(ramp.green[255], 65534);
    EXPECT_EQ(ramp.blue[255], 65534);
    ASSERT_EQ(Apply(0x20), DDI_OK);
    Device()->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.blue[255], 65535);
    ASSERT_EQ(Apply(0x20), DDI_OK);
    Device()->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.blue[255], 65534);
    // Without the adapter's gamma capability nothing is sent.
    Context()->adapterRecord.caps &= ~DX_CAPS_FULLSCREEN_GAMMA;
    // Gamma 1.0 would make entry 64 equal 64 * 257 = 16448, so finding the old 32831 shows that
    // the ramp was not sent.
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 65536);
    ASSERT_EQ(Apply(0x20), DDI_OK);
    Device()->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.red[64], (u16)floor(pow(64 / 255.0, 0.5) * 65535.0));
}

} // namespace

} // namespace dxbackbuf_test
