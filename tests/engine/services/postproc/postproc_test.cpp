/*
 * Checks the post-processing service against a back end that records device commands. Tests set
 * effect values, either as an environment baseline or as requests that fade in and out, advance
 * them with PostProcUpdate, then call PostProcRenderScene and look at the recorded commands, the
 * shader constants and the chosen compose pass. They keep that order, so a render shows the values
 * of the latest update. What the adapter can do comes from mode metrics, which the fixture sets to
 * imitate good or poor hardware before PostProcCheckDevice looks at them.
 */
#include "engine/services/postproc/postproc.h"

#include "engine/gr/dx9/dxbinary.h"
#include "engine/gr/gramat.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>

namespace postproc_test {

namespace {

// The device on the recording back end, with an adapter that can post-process (unless a test says
// otherwise) and a back buffer of 1,024 x 768.
class PostProcTest : public testing::Test {
protected:
    void SetUp() override {
        GrTransformInit();
        GrMaterialRegister();
        GrTextureRegister();
        GrModelRegister();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        Adapter(POSTPROC_CAPS_RENDER_TARGET_TEXTURES | POSTPROC_CAPS_ANY_TEXTURE_SIZE, 64u << 20);
        Metric(GR_METRIC_WIDTH, 1024);
        Metric(GR_METRIC_HEIGHT, 768);
        GrDeviceValidate(m_device);
        // Drops the commands of device creation and validation, so that a test's log starts with
        // its own.
        m_backEnd.Clear();
    }
    void TearDown() override {
        // The reset comes first, while the device is still open. The seams are cleared after the
        // device is closed, so the next SetUp starts with nothing registered in them.
        PostProcReset();
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        g_grMaterialSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        g_grModelSeam.Register(nullptr);
        GrTransformInit();
    }
    void Metric(u32 metric, u32 value) { GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, metric, value); }
    void Adapter(u32 caps, u32 videoMemory) {
        Metric(GR_METRIC_CAPS, caps);
        Metric(GR_METRIC_VIDEO_MEMORY, videoMemory);
    }
    // The pointers lead into m_log, so they must not be used after the log is cleared.
    std::vector<const RecordedCommand *> Of(u32 type) const {
        std::vector<const RecordedCommand *> found;
        for (const RecordedCommand &c : m_backEnd.m_log)
            if (c.m_type == type) found.push_back(&c);
        return found;
    }
    // The index that registration returns for the name is looked up in the default device's
    // constant array. An index past the array fails the test and gives zeros instead of reading
    // out of bounds.
    static GrVec4 Constant(const char *name) {
        const u32 index = GrMaterialConstantRegister1(name);
        u32 count = 0;
        const GrVec4 *constants = nullptr;
        IGrDeviceGetConstants(GrDeviceGetDefaultId(), &count, &constants);
        EXPECT_LT(index, count) << name;
        return index < count ? constants[index] : GrVec4{};
    }
    static ImgDims Dims(HGrTexture texture) {
        u32 width = 0, height = 0, levels = 0, flags = 0;
        IGrTextureGetDesc(IGrTextureGetId(IGrTextureFromHandle(texture)), &width, &height, &levels, &flags);
        return {width, height};
    }

    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
};

TEST_F(PostProcTest, EveryPassMaterialIsWholeForTheCoreAndTheBackEnd) {
    PostProcCheckDevice();
    const HGrTexture textures[2] = {PostProcGetRenderTarget(3), PostProcGetRenderTarget(1)};
    for (u32 pass = 0; pass < POSTPROC_PASSES; ++pass) {
        u32 bytes = 0;
        const u8 *data = PostProcGetPassData(pass, &bytes);
        GrAmatChunk chunk;
        // Stops on a missing chunk, because the validation below would read an unset one.
        ASSERT_TRUE(GrAmatFindChunk(data, bytes, AMAT_DATA_CHUNK_DX9S, &chunk)) << pass;
        EXPECT_TRUE(DxBinaryValidate(chunk)) << pass;
        HGrMaterial material = GrMaterialCreateFromData(bytes, data, 2, textures, 0, nullptr, 0);
        ASSERT_NE(material, nullptr) << pass;
        EXPECT_TRUE(IGrMaterialIsValid(GrMaterialGetObject(material))) << pass;
        HandleClose(material);
    }
}

// The memory limit is inclusive: 32 << 20 bytes qualifies and one byte less does not. A poor
// adapter still counts as initialised, only with nothing available, until PostProcReset.
TEST_F(PostProcTest, OnlyAnAdapterWithBothCapsAndThirtyTwoMegabytesPostProcesses) {
    const u32 both = POSTPROC_CAPS_RENDER_TARGET_TEXTURES | POSTPROC_CAPS_ANY_TEXTURE_SIZE;
    const struct {
        u32 caps;
        u32 memory;
        u32 available;
    } cases[] = {{both, 32u << 20, POSTPROC_EFFECTS},
                 {both, (32u << 20) - 1, 0},
                 {POSTPROC_CAPS_RENDER_TARGET_TEXTURES, 64u << 20, 0},
                 {POSTPROC_CAPS_ANY_TEXTURE_SIZE, 64u << 20, 0}};
    for (const auto &c : cases) {
        Adapter(c.caps, c.memory);
        PostProcCheckDevice();
        EXPECT_TRUE(PostProcIsInitialized());
        EXPECT_EQ(PostProcGetAvailable(), c.available) << c.caps << " " << c.memory;
    }
    PostProcReset();
    EXPECT_FALSE(PostProcIsInitialized());
}

TEST_F(PostProcTest, TargetsAndBlurParamsFollowTheBackBuffer) {
    PostProcCheckDevice();
    ASSERT_EQ(PostProcGetAvailable(), POSTPROC_EFFECTS);
    EXPECT_EQ(PostProcGetRenderTarget(0), nullptr);
    EXPECT_EQ(PostProcGetRenderTarget(4), nullptr); // not requested
    const ImgDims quarter = {256, 192}, full = {1024, 768};
    for (u32 index : {1u, 2u}) {
        ASSERT_NE(PostProcGetRenderTarget(index), nullptr);
        EXPECT_EQ(Dims(PostProcGetRenderTarget(index)).cx, quarter.cx);
        EXPECT_EQ(Dims(PostProcGetRenderTarget(index)).cy, quarter.cy);
    }
    EXPECT_EQ(Dims(PostProcGetRenderTarget(3)).cx, full.cx);
    EXPECT_EQ(Dims(PostProcGetRenderTarget(3)).cy, full.cy);
    // Binding every target once, then the back buffer, then a reset of the device.
    std::vector<u32> bound;
    for (const RecordedCommand *c : Of(DDI_CMD_SET_RENDER_TARGET))
        bound.push_back(c->As<DdiCmdSetRenderTarget>().textureId);
    const u32 id3 = IGrTextureGetId(IGrTextureFromHandle(PostProcGetRenderTarget(3)));
    const u32 id1 = IGrTextureGetId(IGrTextureFromHandle(PostProcGetRenderTarget(1)));
    const u32 id2 = IGrTextureGetId(IGrTextureFromHandle(PostProcGetRenderTarget(2)));
    EXPECT_EQ(bound, (std::vector<u32>{id3, id1, id2, DDI_INVALID_ID}));
    EXPECT_EQ(Of(DDI_CMD_RESET_DEVICE).size(), 1u);

    PostProcSetEnvironmentBloom(1.0f, false);
    PostProcUpdate(0.02f);
    PostProcRenderScene(0, nullptr, 0, nullptr, true, 0);
    // The blur steps are one texel of the quarter-size targets, 1 / 256 and 1 / 192, while the
    // screen constant uses the full back buffer.
    const GrVec4 blur = Constant("BlurParams");
    EXPECT_FLOAT_EQ(blur.x, 1.0f / 256);
    EXPECT_FLOAT_EQ(blur.y, 1.0f / 192);
    EXPECT_EQ(blur.z, 0.0f);
    EXPECT_EQ(blur.w, 1.0f);
    const GrVec4 dims = Constant("ScreenDimsInv");
    EXPECT_FLOAT_EQ(dims.x, 1.0f / 1024);
    EXPECT_FLOAT_EQ(dims.y, 1.0f / 768);
    // The constant is not the raw amount: 1.0 reaches the shader as 1.0 * 0.98 + 0.008 = 0.988.
    // Saturation goes through the same scaling in a later test.
    EXPECT_FLOAT_EQ(Constant("BloomAmount").x, 1.0f * 0.98f + 0.008f);
    EXPECT_EQ(PostProcGetComposePass(), (u32)POSTPROC_PASS_BLOOM);
}

TEST_F(PostProcTest, AFadeOfAThousandthClearsTheRequests) {
    PostProcSetEnvironmentBloom(0.25f, false);
    PostProcSetBloom(2.0f);
    PostProcSetMotionBlur(0.5f, 1.1f);
    PostProcFadeIn(10.0f);
    while (PostProcGetFrame().fade < 0.0009f) PostProcUpdate(0.002f);
    // A reference to the live frame: the checks after the next update read the new values through
    // it.
    const PostProcFrame &frame = PostProcGetFrame();
    // The loop leaves the fade between 0.0009 and 1 / 512 (about 0.00195), small but not zero, so
    // the requests are still held.
    ASSERT_LT(frame.fade, 1.0f / 512);
    EXPECT_EQ(frame.requests, POSTPROC_BLOOM | POSTPROC_MOTION_BLUR);
    EXPECT_GT(frame.bloom, 0.25f); // the request shows, scaled by the fade
    PostProcFadeOut(1.0f);
    // No time passes, so the fade cannot run down; the requests go because it is already this
    // small. What stays is the environment's bloom of 0.25, and motion blur returns to its neutral
    // opacity 0 and zoom 1.
    PostProcUpdate(0.0f);
    EXPECT_EQ(frame.requests, 0u);
    EXPECT_EQ(frame.bloom, 0.25f);
    EXPECT_EQ(frame.motionOpacity, 0.0f);
    EXPECT_EQ(frame.motionZoom, 1.0f);
    EXPECT_EQ(frame.active, POSTPROC_BLOOM);
}

TEST_F(PostProcTest, AFadeOutOfNoTimeStopsEverythingAtTheNextUpdate) {
    PostProcSetColorTint(0.5f, 0xFF8040C0, 0.5f);
    PostProcSetDistort(0.1f, 2.0f, 1.0f);
    PostProcFadeIn(0.1f);
    // One second in all, ten times the fade-in, so the values have settled near their targets.
    for (u32 i = 0; i < 50; ++i) PostProcUpdate(0.02f);
    const PostProcFrame &frame = PostProcGetFrame();
    EXPECT_NEAR(frame.fade, 1.0f, 0.01f);
    // The colour 0xFF8040C0 is unpacked red first: 0x80, 0x40, 0xC0, each over 255.
    EXPECT_NEAR(frame.tintColor[0], 0x80 / 255.0f, 0.01f);
    EXPECT_NEAR(frame.tintColor[1], 0x40 / 255.0f, 0.01f);
    EXPECT_NEAR(frame.tintColor[2], 0xC0 / 255.0f, 0.01f);
    // Distortion was requested too but sets no bit in active; its progress shows in distortTime.
    EXPECT_EQ(frame.active, POSTPROC_COLOR);
    EXPECT_GT(frame.distortTime, 0.5f);
    PostProcFadeOut(0);
    PostProcUpdate(0.02f);
    EXPECT_EQ(frame.requests, 0u);
    EXPECT_EQ(frame.active, 0u);
    EXPECT_EQ(frame.saturation, 1.0f);
    EXPECT_EQ(frame.tintColor[0], 1.0f);
}

TEST_F(PostProcTest, SaturationBelowTheThresholdTakesTheColourPass) {
    PostProcCheckDevice();
    // 0.97 is under the saturation threshold and 0.98 is not. A tint takes the tint pass even when
    // saturation is low as well, and the screen flag alone, with bloom 0, activates nothing.
    // POSTPROC_PASSES, one past the last pass, stands for no compose pass.
    const struct {
        f32 tint;
        f32 saturation;
        bool screen;
        u32 pass;
    } cases[] = {{0, 0.97f, false, POSTPROC_PASS_COLOR},
                 {0.5f, 0.97f, false, POSTPROC_PASS_TINT},
                 {0, 0.98f, false, POSTPROC_PASSES}, // nothing active: drawn plainly
                 {0, 1.0f, true, POSTPROC_PASSES}};
    for (const auto &c : cases) {
        PostProcSetEnvironmentTint(c.tint, 0xFFFFFFFF, c.saturation);
        PostProcSetEnvironmentBloom(0, c.screen);
        PostProcUpdate(0.02f);
        PostProcRenderScene(0, nullptr, 0, nullptr, true, 0);
        EXPECT_EQ(PostProcGetComposePass(), c.pass) << c.tint << " " << c.saturation;
        if (c.pass == POSTPROC_PASS_COLOR)
            EXPECT_FLOAT_EQ(Constant("PostProcSaturation").x, 0.97f * 0.98f + 0.008f);
    }
    // Screen-blended bloom alone takes its own pass.
    PostProcSetEnvironmentBloom(0.5f, true);
    // The last row left tint 0 and saturation 1, so bloom is the only effect here.
    PostProcUpdate(0.02f);
    PostProcRenderScene(0, nullptr, 0, nullptr, true, 0);
    EXPECT_EQ(PostProcGetComposePass(), (u32)POSTPROC_PASS_BLOOM_SCREEN);
    // A distortion request composes through the displaced grid, whatever the other effects.
    PostProcSetEnvironmentBloom(0.5f, false);
    PostProcSetDistort(0.02f, 4.0f, 1.0f);
    PostProcFadeIn(0.1f);
    for (u32 i = 0; i < 10; ++i) PostProcUpdate(0.02f);
    PostProcRenderScene(0, nullptr, 0, nullptr, true, 0);
    EXPECT_EQ(PostProcGetComposePass(), (u32)POSTPROC_PASS_DISTORT);
    const GrVec4 aft = Constant("DistortAFT");
    // The requested frequency arrives multiplied by pi: 4.0 becomes about 12.566.
    EXPECT_NEAR(aft.y, 4.0f * 3.14159265f, 1e-4f);
    EXPECT_EQ(aft.z, PostProcGetFrame().distortTime);
}

TEST_F(PostProcTest, MultisamplingDrawsIntoTheBackBufferAndCopiesIt) {
    PostProcCheckDevice();
    for (bool multisample : {false, true}) {
        Metric(GR_METRIC_MULTISAMPLE, multisample ? 4 : 0);
        PostProcSetEnvironmentBloom(1.0f, false);
        PostProcUpdate(0.02f);
        // Cleared just before rendering, so targets[0] is the first bind of this frame.
        m_backEnd.Clear();
        PostProcRenderScene(0, nullptr, 0, nullptr, true, 0);
        const u32 id3 = IGrTextureGetId(IGrTextureFromHandle(PostProcGetRenderTarget(3)));
        const auto targets = Of(DDI_CMD_SET_RENDER_TARGET);
        ASSERT_FALSE(targets.empty());
        // With multisampling the scene is drawn into the back buffer and one copy brings it into
        // target 3. Without it the scene goes into target 3 directly and no copy is made.
        EXPECT_EQ(targets[0]->As<DdiCmdSetRenderTarget>().textureId, multisample ? DDI_INVALID_ID : id3);
        EXPECT_EQ(targets[0]->As<DdiCmdSetRenderTarget>().useDepthBuffer, 1u);
        const auto copies = Of(DDI_CMD_COPY_BACK_BUFFER);
        ASSERT_EQ(copies.size(), multisample ? 1u : 0u);
        if (multisample) EXPECT_EQ(copies[0]->As<DdiCmdTexture>().textureId, id3);
        // The frame ends on the back buffer.
        EXPECT_EQ(targets.back()->As<DdiCmdSetRenderTarget>().textureId, DDI_INVALID_ID);
    }
}

TEST_F(PostProcTest, WithoutEffectsBloomBrightensThroughTheFallbackQuad) {
    Adapter(0, 0);
    PostProcCheckDevice();
    const struct {
        bool screen;
        u32 color;
    } cases[] = {{false, 0xBFBFBFBF}, {true, 0x9F9F9F9F}}; // 191 and 159
    for (const auto &c : cases) {
        PostProcSetEnvironmentBloom(1.0f, c.screen);
        PostProcUpdate(0.02f);
        std::vector<u32> colors;
        // Draws come packed in a batch: after the header, items follow one another, each giving
        // its own size, so the walk starts at header->size and steps by item->size up to
        // batchBytes.
        m_backEnd.m_onCommand = [&](DxDeviceContext *, const DdiCommand *cmd) {
            if (cmd->type != DDI_CMD_DRAW_BATCH) return;
            auto *header = (const DdiCmdDrawBatch *)cmd;
            for (u32 at = header->size; at < header->batchBytes;) {
                auto *item = (const DdiCommand *)((const u8 *)cmd + at);
                if (item->type == DDI_CMD_DRAW_GEOSET)
                    colors.push_back(((const DdiCmdDrawGeometry *)item)->color);
                at += item->size;
            }
        };
        PostProcRenderScene(0, nullptr, 0, nullptr, true, 0);
        // The callback holds a reference to colors, which dies at the end of this round, so it
        // must be taken off before then.
        m_backEnd.m_onCommand = nullptr;
        // Comparing the whole list also checks that exactly one geometry item was drawn. The
        // brightness sits in all four bytes of its colour.
        EXPECT_EQ(colors, std::vector<u32>{c.color}) << c.screen;
        EXPECT_EQ(PostProcGetComposePass(), (u32)POSTPROC_PASSES);
    }
}

} // namespace

} // namespace postproc_test
