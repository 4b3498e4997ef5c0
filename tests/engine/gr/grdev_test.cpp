/*
 * Exercises the device layer against a recording back end that logs the commands it receives. A
 * test preloads answers in m_results or a handler in m_onCommand, makes calls, then checks the
 * log's order and contents, often with the pending mask. State changes either join the frame's
 * command stream or wait as pending bits until GrDeviceValidate or GrDeviceEndFrame applies them.
 * The fixture owns one device per test, and clearing the log separates set-up commands from those
 * under test. The last two tests need no device: they check frame time smoothing and command
 * layout.
 */
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <cstddef>
#include <gtest/gtest.h>

namespace grdev_test {

namespace {

// A texture stand-in: an id object of the texture type behind a 'grtx' handle.
HGrTexture MakeTexture(CIGrIdObject **object = nullptr) {
    // The raw pointer handed out through object lets a test read the id and reference count. It is
    // valid only while a handle or a device still holds the texture.
    auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
    if (object) *object = texture;
    return (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

// m_backEnd is a member, so it exists before SetUp creates the device and until after TearDown
// closes it. The create and destroy commands therefore still reach it.
class GrDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_id = GrDeviceGetDefaultId();
        m_backEnd.Clear();
    }
    void TearDown() override {
        if (m_device) HandleClose(m_device);
        // Closing the last device must also unbind the back end. A test that leaves a second
        // device open fails here.
        EXPECT_EQ(IGrDeviceGetCount(), 0u);
        EXPECT_FALSE(DxDdiIsBound());
        GrTransformInit();
    }
    // Puts the device into a frame with nothing pending.
    void Validate() {
        GrDeviceValidate(m_device);
        m_backEnd.Clear();
    }

    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
    u32 m_id = 0;
};

TEST_F(GrDeviceTest, CreationSendsTheCreateCommandWithTheServices) {
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_DX9, 3, nullptr);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u);
    const RecordedCommand &create = m_backEnd.m_log[0];
    EXPECT_EQ(create.m_type, (u32)DDI_CMD_CREATE_DEVICE);
    EXPECT_EQ(create.As<DdiCmdCreateDevice>().adapter, 3u);
    const GrDdiServices *services = create.As<DdiCmdCreateDevice>().services; // a packed field: read by value
    EXPECT_EQ(services, GrDdiGetServices());
    EXPECT_NE(create.m_deviceId, m_id);
    EXPECT_EQ(GrDeviceGetDefaultId(), m_id); // the first device stays the default
    EXPECT_EQ(IGrDeviceGetCount(), 2u);
    m_backEnd.Clear();
    HandleClose(second);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u);
    EXPECT_EQ(m_backEnd.m_log[0].m_type, (u32)DDI_CMD_DESTROY_DEVICE);
}

TEST_F(GrDeviceTest, FailedCreationReturnsNull) {
    // m_results is keyed by command type and sets the back end's answer. A refused create must
    // leave no device behind, so the count stays at the fixture's one.
    m_backEnd.m_results[DDI_CMD_CREATE_DEVICE] = DDI_NO_DEVICE;
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr), nullptr);
    EXPECT_EQ(IGrDeviceGetCount(), 1u);
    // The null interface answers 7 to everything, so no device can be made on it.
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr), nullptr);
    EXPECT_EQ(NullDdiExecute(0, 0, nullptr), (u32)DDI_UNAVAILABLE);
}

TEST_F(GrDeviceTest, InterfaceChoiceAndDirectQueries) {
    // The null interface answers 7, so the choice falls to the graphics API's back end.
    m_backEnd.m_onCommand = [](DxDeviceContext *context, const DdiCommand *cmd) {
        EXPECT_EQ(context, nullptr); // direct queries carry device id 0
        if (cmd->type == DDI_CMD_GET_ADAPTER_INFO) {
            auto *info = (const DdiCmdGetAdapterInfo *)cmd;
            u32 *caps = info->outCaps, *memory = info->outVideoMemory;
            if (caps) *caps = 0x10;
            if (memory) *memory = 256u << 20;
        } else if (cmd->type == DDI_CMD_GET_DISPLAY_MODE) {
            auto *mode = (const DdiCmdGetDisplayMode *)cmd;
            u32 *width = mode->outWidth;
            *width = 1024;
        }
    };
    EXPECT_EQ(GrDeviceChooseInterface(), GR_INTERFACE_DX9);
    u32 caps = 1, memory = 1;
    // The handler writes no name, so the terminator found in name[0] comes from the query itself,
    // which replaces the filler.
    wchar name[8] = u"xxxxxxx";
    EXPECT_TRUE(GrDeviceGetAdapterInfo(0, 0, 8, name, &caps, &memory));
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(caps, 0x10u);
    EXPECT_EQ(memory, 256u << 20);
    EXPECT_FALSE(GrDeviceGetAdapterInfo(GR_INTERFACE_NULL, 0, 0, nullptr, &caps, &memory));
    EXPECT_EQ(caps, 0u); // cleared outputs stay cleared

    // The handler sets only the width and the answer is a failure. Width still reads 1024 while
    // height drops from 7 to 0, so the outputs are cleared before the command is sent, and a
    // failure does not undo what the back end wrote.
    u32 width = 0, height = 7, bits = 7, refresh = 7;
    m_backEnd.m_results[DDI_CMD_GET_DISPLAY_MODE] = DDI_BAD_INDEX;
    EXPECT_FALSE(GrDeviceGetDisplayMode(0, 0, 99, &width, &height, &bits, &refresh));
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 0u);
    TestExpectAssertion([&] { GrDeviceGetDisplayMode(0, 0, 0, &width, &height, &bits, nullptr); },
                        "refreshRate");
    // The handler expects the null context of a direct query, so it is removed before TearDown
    // closes the device and sends a destroy command.
    m_backEnd.m_onCommand = nullptr;
}

TEST_F(GrDeviceTest, TemplateDeviceLendsItsSettings) {
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
    GrDeviceSetTitle(m_device, u"Main");
    HGrDevice copy = GrDeviceCreate(GR_INTERFACE_DX9, 0, m_device);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GrDeviceGetMode(copy), GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetMetric(copy, GR_METRIC_WIDTH), 640u);
    // The title is queried by id, and the copy's id is obtained by making it the default for a
    // moment. The first device becomes the default again before the copy closes.
    GrDeviceSetDefault(copy);
    EXPECT_STREQ(IGrDeviceGetTitle(GrDeviceGetDefaultId()), "Main");
    GrDeviceSetDefault(m_device);
    HandleClose(copy);
    TestExpectAssertion([&] { GrDeviceSetDebugMode(m_device, GR_DEBUGS); }, "debugMode < GR_DEBUGS");
}

TEST_F(GrDeviceTest, MetricsAndPendingBits) {
    Validate();
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0u);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), GR_PENDING_ALL);
    Validate();
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0u);

    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, 1);
    // One metric can mark several pending bits: 0x82400 is 0x80000, 0x2000 and 0x400 together. The
    // PCI device metric below marks none.
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0x82400u);
    Validate();
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_PCI_DEVICE, 7);
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0u);
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800);
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0u); // not the current mode

    // Unset in the current mode reads 0 even when another mode has it.
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_WIDTH), 0u);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 800u);
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_SHADER_QUALITY), 3u);
    EXPECT_EQ(IGrDeviceGetShaderQuality(m_id), 3u);

    // The public setter refuses this metric. It is stored through IGrDeviceSetModeMetric instead,
    // as ServicesReportBackToTheDevice does with 2048.
    TestExpectAssertion([&] { GrDeviceSetModeMetric(m_device, 0, GR_METRIC_TEXTURE_MAX_CX, 1); },
                        "metric != GR_METRIC_TEXTURE_MAX_CX");
    TestExpectAssertion([&] { GrDeviceSetMode(m_device, 3); }, "mode < GR_MODES");
}

// A new device has every bit pending, so this test skips Validate. Because the refused apply
// leaves the mask whole, the second validate can send the same changes again; clearing the mask
// before the answer would lose them.
TEST_F(GrDeviceTest, ApplyChangesKeepsTheMaskUntilTheBackEndAccepts) {
    m_backEnd.m_results[DDI_CMD_APPLY_CHANGES] = DDI_FAIL;
    EXPECT_FALSE(GrDeviceValidate(m_device));
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), GR_PENDING_ALL);
    ASSERT_EQ(m_backEnd.m_log.size(), 1u);
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdApplyChanges>().pendingMask, GR_PENDING_ALL);
    m_backEnd.m_results[DDI_CMD_APPLY_CHANGES] = DDI_OK;
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0u);
}

TEST_F(GrDeviceTest, ServicesReportBackToTheDevice) {
    auto services = GrDdiGetServices();
    EXPECT_STREQ(GrDdiService<GrDdiSvcDeviceGetTitle>(services, GR_DDI_SVC_DEVICE_GET_TITLE)(m_id),
                 "Untitled");
    // The title goes in as UTF-16 and is read back as UTF-8, so U+00E9 becomes the two bytes C3
    // A9.
    GrDeviceSetTitle(m_device, u"Tarnhollow \u00e9");
    EXPECT_STREQ(IGrDeviceGetTitle(m_id), "Tarnhollow \xc3\xa9");
    EXPECT_TRUE(GrDeviceGetPendingMask(m_device) & GR_PENDING_TITLE);

    u32 mode = 99;
    EXPECT_FALSE(IGrDeviceGetMode(m_id, &mode));
    Validate();
    // With false as the last argument the mode is stored but no bit is marked, unlike
    // GrDeviceSetMode, which marks them all when the mode changes.
    IGrDeviceSetMode(m_id, GR_MODE_FULLSCREEN, false);
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0u);
    EXPECT_TRUE(IGrDeviceGetMode(m_id, &mode));
    EXPECT_EQ(mode, GR_MODE_FULLSCREEN);
    IGrDeviceSetModeMetric(m_id, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 32, false);
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0u);
    u32 value = 0;
    EXPECT_TRUE(IGrDeviceGetMetric(m_id, GR_METRIC_COLOR_BITS, &value));
    EXPECT_EQ(value, 32u);
    // A metric that was not set makes this query return false, whereas GrDeviceGetMetric reads an
    // unset width as 0.
    EXPECT_FALSE(IGrDeviceGetMetric(m_id, GR_METRIC_GAMMA, &value));
    IGrDeviceSetModeMetric(m_id, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_MAX_CX, 2048, true);
    EXPECT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_TEXTURE_MAX_CX), 2048u);

    // Setting slot 2 first grows the list to three entries, and slot 0 reads as zero though
    // nothing wrote it.
    GrDeviceSetMaterialConstant(m_device, 2, {1, 2, 3, 4});
    u32 count = 0;
    const GrVec4 *constants = nullptr;
    IGrDeviceGetConstants(m_id, &count, &constants);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(constants[0].x, 0);
    EXPECT_EQ(constants[2].w, 4);

    TestExpectAssertion([] { IGrDeviceGetMode(12345, nullptr); }, "ptr");
}

TEST_F(GrDeviceTest, EndFrameOfAnEmptyFrameStillAppliesAndEnds) {
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, 1);
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_APPLY_CHANGES, DDI_CMD_END_FRAME}));
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdEndFrame>().skipPresent, 0u);
    EXPECT_FALSE(GrDeviceInFrame(m_device));
    EXPECT_FALSE(GrDeviceInSubFrame(m_device));

    // After a reset the next end of frame does not present, once.
    u32 resets = GrDeviceGetResetCount(m_device);
    IGrDeviceNotifyReset(m_id);
    EXPECT_EQ(GrDeviceGetResetCount(m_device), resets + 1);
    m_backEnd.Clear();
    GrDeviceEndFrame(m_device);
    GrDeviceEndFrame(m_device);
    // The earlier end of frame applied the pending changes and the reset marks no new ones, so no
    // apply command appears here.
    EXPECT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_END_FRAME, DDI_CMD_END_FRAME}));
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdEndFrame>().skipPresent, 1u);
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdEndFrame>().skipPresent, 0u);
}

TEST_F(GrDeviceTest, FrameBrackets) {
    Validate();
    u32 color = 0xff102030;
    GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, color);
    EXPECT_TRUE(GrDeviceInFrame(m_device));
    EXPECT_TRUE(GrDeviceInSubFrame(m_device));
    EXPECT_TRUE(m_backEnd.m_log.empty()); // recorded, not yet sent
    // Inside a frame the viewport is recorded behind the clear with inFrame set to 1, and it
    // leaves no pending bit.
    GrDeviceSetViewport(m_device, {0, 0, 0.5f, 1});
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_FALSE(GrDeviceInSubFrame(m_device));
    ASSERT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_CLEAR, DDI_CMD_SET_VIEWPORT}));
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdClear>().color, color);
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdSetViewport>().inFrame, 1u);
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdSetViewport>().x1, 0.5f);
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), 0u);

    TestExpectAssertion([&] { GrDeviceSetViewport(m_device, {0, 0, 1.5f, 1}); }, "viewport.x1 <= 1");
    GrDeviceEndFrame(m_device);
    // Outside a frame the viewport and clip planes wait as pending changes.
    GrDeviceSetViewport(m_device, {0, 0, 1, 1});
    const GrPlane planes[2] = {{1, 0, 0, 1}, {0, 1, 0, 2}};
    GrDeviceSetClipPlanes(m_device, 2, planes);
    EXPECT_EQ(GrDeviceGetPendingMask(m_device), GR_PENDING_VIEWPORT | GR_PENDING_CLIP_PLANES);
    m_backEnd.Clear();
    // The state commands go out before the apply command, so the back end has the new values when
    // it is told to apply them.
    GrDeviceValidate(m_device);
    ASSERT_EQ(m_backEnd.Types(),
              (std::vector<u32>{DDI_CMD_SET_VIEWPORT, DDI_CMD_SET_CLIP_PLANES, DDI_CMD_APPLY_CHANGES}));
    const RecordedCommand &clip = m_backEnd.m_log[1];
    // The planes follow the fixed part of the command directly, so its size grows with their
    // count. The cast below steps over that fixed part to read the second plane.
    EXPECT_EQ(clip.m_bytes.size(), sizeof(DdiCmdSetClipPlanes) + 2 * sizeof(GrPlane));
    EXPECT_EQ(clip.As<DdiCmdSetClipPlanes>().applyNow, 0u);
    EXPECT_EQ(((const GrPlane *)(clip.m_bytes.data() + sizeof(DdiCmdSetClipPlanes)))[1].w, 2.0f);
}

TEST_F(GrDeviceTest, HazePopRestoresTheEarlierHazeWithTwoCommands) {
    Validate();
    GrDeviceSetHaze(m_device, 0xff808080, 10, 100);
    GrDeviceSetHazeHeight(m_device, 5, 50);
    // The push sends nothing. The log runs: range 10 to 100, height 5 to 50, range 1 to 2, then
    // the pop repeats the first two at indices 3 and 4, and the apply command comes last.
    GrDeviceHazePush(m_device);
    GrDeviceSetHaze(m_device, 0xff0000ff, 1, 2);
    GrDeviceHazePop(m_device);
    GrDeviceValidate(m_device);
    ASSERT_EQ(m_backEnd.Types(),
              (std::vector<u32>{DDI_CMD_SET_HAZE, DDI_CMD_SET_HAZE_HEIGHT, DDI_CMD_SET_HAZE, DDI_CMD_SET_HAZE,
                                DDI_CMD_SET_HAZE_HEIGHT, DDI_CMD_APPLY_CHANGES}));
    const DdiCmdSetHaze &restored = m_backEnd.m_log[3].As<DdiCmdSetHaze>();
    EXPECT_EQ(restored.color, 0xff808080u);
    EXPECT_EQ(restored.start, 10.0f);
    EXPECT_EQ(restored.end, 100.0f);
    EXPECT_EQ(restored.inFrame, 0u);
    EXPECT_EQ(m_backEnd.m_log[4].As<DdiCmdSetHazeHeight>().end, 50.0f);
    EXPECT_EQ(m_backEnd.m_log[5].As<DdiCmdApplyChanges>().pendingMask, GR_PENDING_HAZE);
    // One entry must remain as the current haze, so a pop without a matching push asserts.
    TestExpectAssertion([&] { GrDeviceHazePop(m_device); }, "ptr->m_haze.Count() > 1");
}

TEST_F(GrDeviceTest, RenderTargetsCursorAndWindow) {
    Validate();
    TestExpectAssertion([&] { GrDeviceSetRenderTarget(m_device, nullptr, false); },
                        "texture || useDepthBuffer");
    CIGrIdObject *textureObject;
    HGrTexture texture = MakeTexture(&textureObject);
    GrDeviceSetRenderTarget(m_device, texture, true);
    EXPECT_TRUE(GrDeviceInSubFrame(m_device)); // drawing goes to the texture
    EXPECT_TRUE(m_backEnd.m_log.empty());
    // Going back to the null target ends the sub-frame and sends both commands. Null is encoded as
    // DDI_INVALID_ID.
    GrDeviceSetRenderTarget(m_device, nullptr, true);
    EXPECT_FALSE(GrDeviceInSubFrame(m_device));
    ASSERT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_SET_RENDER_TARGET, DDI_CMD_SET_RENDER_TARGET}));
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdSetRenderTarget>().textureId, textureObject->GetId());
    EXPECT_EQ(m_backEnd.m_log[1].As<DdiCmdSetRenderTarget>().textureId, DDI_INVALID_ID);
    GrDeviceEndFrame(m_device);

    // The device holds its cursor texture.
    m_backEnd.Clear();
    GrDeviceSetCursor(m_device, texture, 3, 4);
    // With the test's own handle closed, the remaining count of 1 is the device's reference, which
    // also keeps textureObject valid for the checks.
    HandleClose(texture);
    EXPECT_EQ(textureObject->GetRefCount(), 1u);
    m_backEnd.m_onCommand = [](DxDeviceContext *, const DdiCommand *cmd) {
        if (cmd->type == DDI_CMD_GET_WINDOW) *((const DdiCmdGetWindow *)cmd)->outWindow = (void *)0x1234;
    };
    EXPECT_EQ(GrDeviceGetWindow(m_device), (void *)0x1234);
    ASSERT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_SET_CURSOR, DDI_CMD_GET_WINDOW}));
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdSetCursor>().hotSpotY, 4);
    GrDeviceSetCursor(m_device, nullptr, 0, 0); // releases the texture
}

TEST_F(GrDeviceTest, CaptureConvertsTheOverlapOrZeroFills) {
    Validate();
    u32 source[2 * 3] = {0xff000001, 0xff000002, 0xff000003, 0xff000004, 0xff000005, 0xff000006}; // 2 x 3
    bool withSource = true;
    m_backEnd.m_onCommand = [&](DxDeviceContext *, const DdiCommand *cmd) {
        // This handler stays installed through TearDown, when the locals it captures are gone, so
        // it must return for other commands before touching them.
        if (cmd->type != DDI_CMD_CAPTURE_BACK_BUFFER) return;
        auto *capture = (const DdiCmdCaptureBackBuffer *)cmd;
        // Plays the back end's part by handing its pixels to pixelProc. The final 8 is the source
        // pitch: 2 pixels of 4 bytes.
        capture->pixelProc(capture->destBits, capture->destFormat, capture->destCx, capture->destCy,
                           withSource ? source : nullptr, GR_FORMAT_ARGB8888, 2, 3, 8);
    };
    u32 dest[4 * 2];
    // The fill value shows which pixels get written. A 4 x 2 destination and a 2 x 3 source
    // overlap in 2 x 2 pixels: dest[4] starts the second row and receives source[2], while the
    // third source row is dropped.
    for (u32 &d : dest) d = 0xdeadbeef;
    GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, {4, 2}, dest);
    EXPECT_EQ(dest[0], 0xff000001u);
    EXPECT_EQ(dest[1], 0xff000002u);
    EXPECT_EQ(dest[2], 0xdeadbeefu); // outside the overlap
    EXPECT_EQ(dest[4], 0xff000003u);
    // Without a source all 8 pixels become zero, including those the first capture left alone.
    withSource = false;
    GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, {4, 2}, dest);
    for (u32 d : dest) EXPECT_EQ(d, 0u);
    TestExpectAssertion(
        [&] {
            GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_DXT1, {4, 4}, dest);
        },
        "!(flags & IMG_FMT_COMPRESSED)");
}

TEST_F(GrDeviceTest, ResetIsSentDirectlyAfterAFlush) {
    Validate();
    u32 color = 0;
    // The recorded clear has to reach the back end before the reset does. The back end's answer is
    // passed on to the caller, and the reset is counted even though it failed.
    GrDeviceClear(m_device, DDI_CLEAR_COLOR, color);
    m_backEnd.m_results[DDI_CMD_RESET_DEVICE] = DDI_NO_DEVICE;
    EXPECT_EQ(GrDeviceReset(m_device), (u32)DDI_NO_DEVICE);
    EXPECT_EQ(m_backEnd.Types(), (std::vector<u32>{DDI_CMD_CLEAR, DDI_CMD_RESET_DEVICE}));
    EXPECT_EQ(GrDeviceGetResetCount(m_device), 1u);
}

// The first step moves the average an eighth of the way from 0.03 to 0.05, shows the resulting
// 0.0325 and carries 0.0175. The 0.3 step bypasses the average, shows 0.3175 and empties the
// carry. The 0.02 step averages again from 0.0325 and gives 0.0309375.
TEST(GrFrameTime, LongFramesShowThemselvesAndZeroTheCarry) {
    GrFrameTimeFilter filter;
    f32 shown = GrFrameTimeFilterStep(&filter, 0.05f);
    EXPECT_FLOAT_EQ(filter.average, 0.03f + (0.05f - 0.03f) * 0.125f);
    EXPECT_FLOAT_EQ(shown, filter.average);
    EXPECT_FLOAT_EQ(filter.carry, 0.05f - shown);
    f32 average = filter.average, carry = filter.carry;
    EXPECT_FLOAT_EQ(GrFrameTimeFilterStep(&filter, 0.3f), 0.3f + carry);
    EXPECT_EQ(filter.carry, 0.0f);
    EXPECT_EQ(filter.average, average);
    GrFrameTimeFilterStep(&filter, 0.02f);
    EXPECT_FLOAT_EQ(filter.average, average + (0.02f - average) * 0.125f);
}

// The commands are packed: services sits at 12, not a multiple of 8, so no padding precedes it. In
// the draw command, params at 40 and paramCount at 48 show the pointer's eight bytes. Adding or
// resizing a field shifts the offsets after it.
TEST(GrDdiLayout, PointerFieldsTakeEightBytes) {
    EXPECT_EQ(offsetof(DdiCmdCreateDevice, services), 12u);
    EXPECT_EQ(offsetof(DdiCmdCaptureBackBuffer, destBits), 28u);
    EXPECT_EQ(offsetof(DdiCmdGetAdapterInfo, outVideoMemory), 32u);
    EXPECT_EQ(offsetof(DdiCmdGetDisplayMode, outRefreshRate), 40u);
    EXPECT_EQ(offsetof(DdiCmdPerfGraph, values), 12u);
    EXPECT_EQ(offsetof(DdiCmdDrawGeometry, params), 40u);
    EXPECT_EQ(offsetof(DdiCmdDrawGeometry, paramCount), 48u);
    EXPECT_EQ(offsetof(DdiCmdSetLight, farDistance), 56u);
    EXPECT_EQ(offsetof(DdiCmdTextureBits, y1), 24u);
}

} // namespace

} // namespace grdev_test
