/*
 * These tests run the Direct3D 9 device commands against the fixture's core, window system and
 * device, then check the context, the device state and what was reported back to the core.
 * Creating a device only opens its window; applying the pending changes builds the Direct3D device
 * from the core's metrics. After that, a clear opens the scene and the end of frame closes and
 * presents it. Losing the device, or a driver error, sets flags in the context that later commands
 * act on, so the order of commands within a test matters.
 */
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxwindow.h"
#include "tests/engine/gr/dx9/dxdevtest.h"

#include <gtest/gtest.h>

namespace dxdevice_test {

namespace {

using DxDeviceTest = DxDeviceFixture;

TEST_F(DxDeviceTest, CreationOpensTheWindowAndTheFirstApplyBuildsTheDevice) {
    ASSERT_EQ(Create(), DDI_OK);
    DxDeviceContext *context = Context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->device, nullptr);
    ASSERT_NE(Window(), nullptr);
    // This buffer receives the window's title, despite its name; the class is checked by the
    // lookup.
    char className[64] = {};
    EXPECT_EQ(PwFindWindowOfClass(DX_WINDOW_CLASS_NAME), Window());
    EXPECT_TRUE(PwGetWindowText(Window(), className, sizeof(className)));
    EXPECT_STREQ(className, "Tarnhollow test");
    EXPECT_EQ(context->frameCounter, 1u);
    EXPECT_EQ(context->devMode, (u32)GR_MODE_WINDOWED);
    EXPECT_EQ(context->cursorTexture, DDI_INVALID_ID);
    EXPECT_EQ(context->clipPlaneView, DDI_INVALID_ID);

    // The size has to be in the metrics before Apply, which reads them to size the back buffer and
    // the window's client area.
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 600);
    ASSERT_EQ(Apply(GR_PENDING_ALL), DDI_OK);
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(BackBuffer().Width, 800u);
    EXPECT_EQ(BackBuffer().Height, 600u);
    EXPECT_TRUE(context->hasStencil);
    EXPECT_EQ(context->depthFormat, D3DFMT_D24S8);
    // The window shows the client rectangle placed for it; the caps and the size went back to the core.
    PwRect client;
    PwGetClientRect(Window(), &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_TRUE(PwGetWindowStyle(Window()) & PW_STYLE_CAPTION);
    // The stencil bit is added to the adapter's own caps when they are reported, in line with the
    // D24S8 depth format chosen above. Video memory is checked in the full-screen row although the
    // device is windowed, so the report is not confined to the current mode.
    EXPECT_EQ(m_core.metrics[GR_MODE_WINDOWED][GR_METRIC_CAPS],
              context->adapterRecord.caps | DX_CAPS_STENCIL);
    EXPECT_EQ(m_core.metrics[GR_MODE_FULLSCREEN][GR_METRIC_VIDEO_MEMORY], context->adapterRecord.videoMemory);
    EXPECT_EQ(Destroy(), DDI_OK);
    EXPECT_EQ(Context(), nullptr);
}

TEST_F(DxDeviceTest, ViewportFractionsCountFromTheBottomLeft) {
    CreateWindowed();
    auto cmd = Cmd<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    // Direct3D counts Y from the top, so the fractions are flipped. In a 768-line back buffer, 0
    // to 0.5 from the bottom starts at 768 - 384 = 384 and is 384 high.
    cmd.x0 = 0, cmd.y0 = 0, cmd.x1 = 1, cmd.y1 = 0.5f, cmd.inFrame = 1;
    ASSERT_EQ(Run(cmd), DDI_OK);
    D3DVIEWPORT9 viewport;
    Device()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 384u);
    EXPECT_EQ(viewport.Width, 1024u);
    EXPECT_EQ(viewport.Height, 384u);
}

// One clear to try: compat is added to the adapter's flags, flags is what the command asks for,
// and colorCleared says whether the pixel should change.
struct ClearCase {
    const char *name;
    u32 compat;
    u32 flags;
    bool colorCleared;
};

class DxDeviceClearTest : public DxDeviceFixture, public testing::WithParamInterface<ClearCase> {};

TEST_P(DxDeviceClearTest, ClearsColourWhenAskedOrWhenTheDriverWantsIt) {
    const ClearCase &c = GetParam();
    CreateWindowed(64, 48);
    // The flag is added after the device is built, so the clear has to consult the context's
    // record when it runs.
    Context()->adapterRecord.compatFlags |= c.compat;
    // A first frame in black gives the pixel a known value, so a second clear that leaves colour
    // alone still shows 0xFF000000.
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF000000), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    ASSERT_EQ(Clear(c.flags, 0xFF2040FF), DDI_OK);
    EXPECT_EQ(BackBufferPixels()[0], c.colorCleared ? 0xFF2040FFu : 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DxDeviceClearTest,
                         testing::Values(ClearCase{"Colour", 0, DDI_CLEAR_COLOR, true},
                                         ClearCase{"DepthOnly", 0, DDI_CLEAR_DEPTH, false},
                                         ClearCase{"NothingAsked", 0, 0, false},
                                         ClearCase{"AlwaysColour", COMPAT_CLEAR_ALWAYS_COLOR, 0, true}),
                         [](const testing::TestParamInfo<ClearCase> &info) { return info.param.name; });

// With colorBitsSet false the metric is left unset and the desktop's format is used. The
// storedBits value is what the core holds afterwards, which can differ from the request: 24 picks
// X8R8G8B8, whose pixels take 32 bits, so 32 is stored.
struct FullScreenCase {
    const char *name;
    bool colorBitsSet;
    u32 colorBits;
    D3DFORMAT format;
    u32 dither;
    u32 storedBits;
};

class DxDeviceFullScreenTest : public DxDeviceFixture, public testing::WithParamInterface<FullScreenCase> {};

TEST_P(DxDeviceFullScreenTest, ColourBitsPickTheBackBufferFormat) {
    const FullScreenCase &c = GetParam();
    m_core.mode = GR_MODE_FULLSCREEN;
    if (c.colorBitsSet) m_core.Set(GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, c.colorBits);
    ASSERT_EQ(Create(), DDI_OK);
    ASSERT_EQ(Apply(GR_PENDING_ALL), DDI_OK);
    EXPECT_EQ(BackBuffer().Format, c.format);
    EXPECT_EQ(BackBuffer().Width, 1024u); // the desktop's mode
    // Starting from 9, which is neither expected value, exposes a query that writes nothing.
    // Dithering is expected only with the 16-bit format.
    u32 dither = 9;
    Device()->GetRenderState(D3DRS_DITHERENABLE, &dither);
    EXPECT_EQ(dither, c.dither);
    EXPECT_EQ(m_core.metrics[GR_MODE_FULLSCREEN][GR_METRIC_COLOR_BITS], c.storedBits);
    EXPECT_TRUE(PwIsWindowFullScreen(Window()));
    EXPECT_TRUE(PwIsWindowTopmost(Window()));
    EXPECT_TRUE(PwGetWindowStyle(Window()) & PW_STYLE_POPUP);
    // The full-screen popup has no caption or border to grab, so even its corner must count as
    // client area.
    EXPECT_EQ(PwSendMessage(Window(), PW_MSG_NCHITTEST, 0, 0), PW_HT_CLIENT);
}

INSTANTIATE_TEST_SUITE_P(Cases, DxDeviceFullScreenTest,
                         testing::Values(FullScreenCase{"Bits16", true, 16, D3DFMT_R5G6B5, 1, 16},
                                         FullScreenCase{"Bits24StoredAs32", true, 24, D3DFMT_X8R8G8B8, 0, 32},
                                         FullScreenCase{"DesktopDefault", false, 0, D3DFMT_X8R8G8B8, 0, 32}),
                         [](const testing::TestParamInfo<FullScreenCase> &info) { return info.param.name; });

TEST_F(DxDeviceTest, ALostDeviceSkipsWorkUntilItIsRebuiltAndTellsTheCore) {
    CreateWindowed(64, 48);
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF000000), DDI_OK);
    Pd3dTestLoseDevice(Device());
    // The loss comes to light at the end of frame, which still returns DDI_OK; the devLost flag is
    // what later commands go by.
    ASSERT_EQ(EndFrame(), DDI_OK);
    EXPECT_TRUE(Context()->devLost);
    auto prepare = Cmd<DdiCmdPrepareMaterial>(DDI_CMD_PREPARE_MATERIAL);
    // Dispatch is what makes DDI_LOST visible here, since DxDdiExecute reports it as DDI_OK.
    EXPECT_EQ(Dispatch(prepare), DDI_LOST);
    // While the device stays lost every clear tries to rebuild it and fails.
    auto clear = Cmd<DdiCmdClear>(DDI_CMD_CLEAR);
    clear.flags = DDI_CLEAR_COLOR;
    EXPECT_EQ(Dispatch(clear), DDI_LOST);
    // A failed rebuild must not leave a scene open or tell the core of a reset.
    EXPECT_FALSE(Context()->inScene);
    EXPECT_EQ(m_core.resets, 0u);
    InputCount(OS_INPUT_APP_MESSAGE_1);

    Pd3dTestRegainDevice(Device());
    // The clear that rebuilds the device also does its own work: the new green is in the back
    // buffer afterwards. The core learns of the rebuild both through its reset count and through
    // one input message.
    clear.color = 0xFF00FF00;
    EXPECT_EQ(Dispatch(clear), DDI_OK);
    EXPECT_FALSE(Context()->devLost);
    EXPECT_EQ(m_core.resets, 1u);
    EXPECT_EQ(InputCount(OS_INPUT_APP_MESSAGE_1), 1u);
    EXPECT_EQ(Pd3dTestGetStats(Device()).resets, 1u);
    EXPECT_EQ(BackBufferPixels()[0], 0xFF00FF00u);
}

TEST_F(DxDeviceTest, ADriverErrorOnARenderTargetAsksForAResetAtTheEndOfFrame) {
    CreateWindowed(64, 48);
    m_textures.sizes[7] = {32, 32};
    Pd3dTestInjectResult("SetRenderTarget", 1, 1, D3DERR_DRIVERINTERNALERROR);
    auto target = Cmd<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target.textureId = 7;
    EXPECT_EQ(Dispatch(target), DDI_DRIVER_ERROR);
    // The failed command only marks the context. The end of frame turns the mark into one message
    // and clears it, without rebuilding: two frames end this way, yet the core counts a single
    // reset at the end of the test, the one from the explicit reset command.
    EXPECT_TRUE(Context()->needsReset);
    InputCount(OS_INPUT_APP_MESSAGE_0);
    ASSERT_EQ(EndFrame(), DDI_OK);
    EXPECT_FALSE(Context()->needsReset);
    EXPECT_EQ(InputCount(OS_INPUT_APP_MESSAGE_0), 1u);
    // Inside a scene a device flagged for a reset skips its draw batches.
    ASSERT_EQ(Clear(DDI_CLEAR_COLOR, 0xFF000000), DDI_OK);
    Pd3dTestInjectResult("SetRenderTarget", 1, 1, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(Dispatch(target), DDI_DRIVER_ERROR);
    auto batch = Cmd<DdiCmdDrawBatch>(DDI_CMD_DRAW_BATCH);
    // The batch size covers the header alone, so the batch holds no draw items.
    batch.batchBytes = sizeof(batch);
    EXPECT_EQ(Dispatch(batch), DDI_OK);
    ASSERT_EQ(EndFrame(), DDI_OK);
    // Outside a scene it goes to the batch executor, which opens one; an empty batch draws nothing.
    EXPECT_EQ(Dispatch(batch), DDI_OK);
    EXPECT_TRUE(Context()->inScene);
    // The reset command rebuilds and reports the reset.
    auto reset = Cmd<DdiCommand>(DDI_CMD_RESET_DEVICE);
    EXPECT_EQ(Run(reset), DDI_OK);
    EXPECT_EQ(m_core.resets, 1u);
}

TEST_F(DxDeviceTest, RenderTargetTexturesGetTheirOwnViewportAndDepth) {
    CreateWindowed(64, 48);
    // The texture is wider than the 64 x 48 back buffer but less high. The private depth surface
    // takes the texture's size, 128 x 16, and not the larger of each dimension.
    m_textures.sizes[7] = {128, 16};
    auto target = Cmd<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target.textureId = 7;
    target.useDepthBuffer = 1;
    ASSERT_EQ(Dispatch(target), DDI_OK);
    EXPECT_EQ(IDxDeviceGetRenderTarget(Context()), 7u);
    // Wider than the back buffer: the private depth surface, grown to the texture.
    EXPECT_EQ(Context()->privateDepthWidth, 128u);
    EXPECT_EQ(Context()->privateDepthHeight, 16u);
    auto viewport = Cmd<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    // The context keeps the fractions and applies them again when the target changes. From 0.5 to
    // 1 is X 64 and width 64 on the 128-wide texture; back on the 64-wide back buffer it becomes X
    // 32 and width 32, with no new viewport command.
    viewport.x0 = 0.5f, viewport.y0 = 0, viewport.x1 = 1, viewport.y1 = 1, viewport.inFrame = 1;
    ASSERT_EQ(Run(viewport), DDI_OK);
    D3DVIEWPORT9 v;
    Device()->GetViewport(&v);
    EXPECT_EQ(v.X, 64u);
    EXPECT_EQ(v.Width, 64u);
    EXPECT_EQ(v.Height, 16u);
    target.textureId = DDI_INVALID_ID;
    ASSERT_EQ(Dispatch(target), DDI_OK);
    Device()->GetViewport(&v);
    EXPECT_EQ(v.X, 32u);
    EXPECT_EQ(v.Width, 32u);
    EXPECT_EQ(v.Height, 48u);
    EXPECT_FALSE(Context()->depthDisabled);
}

TEST_F(DxDeviceTest, TheFrameLimiterSleepsTheRestOfTheFrameOnTheExecutivesClock) {
    // The limit is set before the device exists so that it is in force from the first frame: 1000
    // / 50 gives 20 ms per frame.
    m_core.Set(GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, 50);
    CreateWindowed(64, 48);
    EXPECT_EQ(Context()->minFrameMs, 20u);
    ASSERT_EQ(EndFrame(), DDI_OK);
    // Frames of 5 ms each wait the rest of their 20 ms, every one of them.
    ExeTimeTestClockAdvance(5);
    ASSERT_EQ(EndFrame(), DDI_OK);
    ExeTimeTestClockAdvance(5);
    ASSERT_EQ(EndFrame(), DDI_OK);
    ExeTimeTestClockAdvance(25);
    ASSERT_EQ(EndFrame(), DDI_OK);
    // A frame without a present does not wait.
    ExeTimeTestClockAdvance(1);
    ASSERT_EQ(EndFrame(true), DDI_OK);
    // Two frames of 5 ms sleep 20 - 5 = 15 each. The first frame, the 25 ms one that is already
    // over the limit, and the one without a present add nothing.
    EXPECT_EQ(s_sleeps, std::vector<u32>({15, 15}));
    // The counter starts at 1 and the five frame ends bring it to 6, including the one that skips
    // its present; that is why there are only 4 presents.
    EXPECT_EQ(Context()->frameCounter, 6u);
    EXPECT_EQ(Pd3dTestGetStats(Device()).presents, 4u);
    // Video memory went to the counters: the 1024 x 768 x 32-bit desktop frame buffer, every frame.
    EXPECT_EQ(m_core.counters[GR_COUNTER_VIDMEM_TOTAL], 5u * 1024 * 768 * 4);
}

TEST_F(DxDeviceTest, HazeAndClipPlanesAreKeptForTheDraws) {
    CreateWindowed(64, 48);
    auto haze = Cmd<DdiCmdSetHaze>(DDI_CMD_SET_HAZE);
    // The ramp is stored ready for use: 1 / (30 - 10) = 0.05 and 30 / 20 = 1.5, so 1.5 - 0.05 * z
    // falls from 1 at distance 10 to 0 at 30. Colour channels become fractions, red first: 0x33 /
    // 255 = 0.2.
    haze.color = 0xFF336699, haze.start = 10, haze.end = 30;
    ASSERT_EQ(Run(haze), DDI_OK);
    EXPECT_TRUE(Context()->hazeOn);
    EXPECT_FLOAT_EQ(Context()->hazeParams[2], 1.0f / 20);
    EXPECT_FLOAT_EQ(Context()->hazeParams[3], 30.0f / 20);
    EXPECT_FLOAT_EQ(Context()->hazeColorF[0], 0x33 / 255.0f);
    haze.end = 5; // below the start: off, the old ramp stays
    ASSERT_EQ(Run(haze), DDI_OK);
    EXPECT_FALSE(Context()->hazeOn);
    EXPECT_FLOAT_EQ(Context()->hazeParams[1], 30);

    // Planes go to the device unless the driver wants them in the projection.
    Context()->adapterRecord.compatFlags &= ~COMPAT_CLIP_PLANES_IN_PROJECTION;
    // The planes must follow the header directly in memory, as the command carries them as
    // trailing data. Its size is therefore widened to the whole struct, and the same length is
    // given to DxDdiExecute.
    struct {
        DdiCmdSetClipPlanes header;
        f32 planes[2][4];
    } clip = {Cmd<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES), {{1, 0, 0, 2}, {0, 1, 0, 3}}};
    clip.header.size = sizeof(clip);
    clip.header.applyNow = 1;
    clip.header.planeCount = 2;
    ASSERT_EQ(DxDdiExecute(DEVICE, sizeof(clip), &clip), DDI_OK);
    f32 plane[4];
    Device()->GetClipPlane(1, plane);
    EXPECT_EQ(plane[3], 3.0f);
    u32 enabled;
    Device()->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    // Each plane has one bit in the enable mask, so two planes give binary 11, which is 3.
    EXPECT_EQ(enabled, 3u);
    // Through a matrix that doubles everything.
    const f32 matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    // Setting a view sends the kept planes to the device again without a new command. The matrix
    // is applied as given, not inverted: plane (1, 0, 0, 2) becomes (2, 0, 0, 4). The 5 is the id
    // the context reports back for this view.
    DxDeviceSetClipPlaneView(Context(), matrix, 5);
    EXPECT_EQ(DxDeviceGetClipPlaneView(Context()), 5u);
    Device()->GetClipPlane(0, plane);
    EXPECT_EQ(plane[0], 2.0f);
    EXPECT_EQ(plane[3], 4.0f);
}

TEST_F(DxDeviceTest, SmallCommandsAnswerFromTheContext) {
    CreateWindowed(64, 48);
    void *window = nullptr;
    auto get = Cmd<DdiCmdGetWindow>(DDI_CMD_GET_WINDOW);
    get.outWindow = &window;
    ASSERT_EQ(Run(get), DDI_OK);
    EXPECT_EQ(window, (void *)Window());

    wchar text[8];
    u32 flag = 9;
    auto deviceText = Cmd<DdiCmdGetDeviceText>(DDI_CMD_GET_DEVICE_TEXT);
    // The capacity counts characters including the terminator, so 8 leaves room for 7.
    deviceText.outFlag = &flag, deviceText.capacity = 8, deviceText.buffer = text;
    ASSERT_EQ(Run(deviceText), DDI_OK);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(std::u16string(text), u"Tarnhol"); // truncated and terminated

    auto disable = Cmd<DdiCmdDisableCaps>(DDI_CMD_DISABLE_CAPS);
    // Switching off 1.1 vertex shaders must also clear the bit saying vertex shaders are used. The
    // reduced caps are then reported to the core again, with the stencil bit still added.
    disable.caps = DX_CAPS_VERTEX_SHADER_11;
    ASSERT_EQ(Run(disable), DDI_OK);
    EXPECT_FALSE(Context()->adapterRecord.caps & (DX_CAPS_VERTEX_SHADER_11 | DX_CAPS_VERTEX_SHADERS_USED));
    EXPECT_EQ(m_core.metrics[GR_MODE_WINDOWED][GR_METRIC_CAPS],
              Context()->adapterRecord.caps | DX_CAPS_STENCIL);
}

// The Direct3D device outlives its window, so the statistics can still be read from it at the end.
// Commands arriving in between must cope with a device that has no window.
TEST_F(DxDeviceTest, DestroyingTheWindowLeavesTheDeviceToTheDestroyCommand) {
    CreateWindowed(64, 48);
    auto cmd = Cmd<DdiCommand>(DDI_CMD_DESTROY_WINDOW);
    ASSERT_EQ(Run(cmd), DDI_OK);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(Context()->devMode, (u32)GR_MODE_HIDDEN);
    EXPECT_EQ(DxDeviceGetShownWindowCount(), 0u);
    // Without a window the end of frame does nothing and applying changes succeeds doing nothing.
    EXPECT_EQ(EndFrame(), DDI_OK);
    EXPECT_EQ(Apply(GR_PENDING_ALL), DDI_OK);
    EXPECT_EQ(Pd3dTestGetStats(Device()).presents, 0u);
}

TEST_F(DxDeviceTest, WithoutTheRuntimeCreationFailsAndLeavesNoBinding) {
    // The failure leaves no window behind, and the destroy command must still succeed after it so
    // that a caller can clean up in the usual way.
    Pd3dTestSetLibrary("d3d9.dll", PD3D_LIBRARY_MISSING);
    EXPECT_EQ(Create(), DDI_NO_API);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(Destroy(), DDI_OK);
    EXPECT_EQ(Context(), nullptr);
}

TEST_F(DxDeviceTest, AnUnknownAdapterFailsTheCreation) {
    EXPECT_EQ(Create(5), DDI_NO_DEVICE);
    EXPECT_EQ(Window(), nullptr);
}

} // namespace

} // namespace dxdevice_test
