// Debug modes on the back end and the software device: the forced clear of mode 2, and a scene of three
// squares facing the camera (plain, material flag 0x80, flags 0x20080) in mode 5 against its golden picture
// (tests/engine/gr/golden/debugmode5.bmp): the plain square takes slot 0's grey, the others slot 1's blue
// (a translucency flag such as 0x20000 stays on a material only with a shader of mixed blends, so the
// third pair's slots are checked in the renderer's own tests). TN_UPDATE_GOLDENS=1 writes the picture anew.
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfile.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/gr/grtestutil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace grdebug_picture_test {

namespace {

constexpr u32 WIDTH = 64, HEIGHT = 48;

class GrDebugPictureTest : public testing::Test {
protected:
    void SetUp() override {
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        for (HGrModel model : m_models) HandleClose(model);
        for (HGrMaterial material : m_materials) HandleClose(material);
        if (m_geoset) HandleClose(m_geoset);
        if (m_texture) HandleClose(m_texture);
        if (m_device) GrDeviceSetDebugMode(m_device, 0);
        m_testDevice.Close();
        if (m_zone) HandleClose(m_zone);
        m_testDevice.Unregister();
    }
    // Three squares side by side in front of an orthographic camera, facing it.
    void Scene() {
        static const u32 s_white[16] = {
            0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
            0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        const void *bits[1] = {s_white};
        m_texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
        static const f32 s_square[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        static const u16 s_indices[6] = {0, 2, 1, 2, 3, 1};
        m_geoset = GrGeosetCreate(4, GR_FVF_POSITION, s_square, 6, s_indices, 0);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, 4, 3}, 10);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        const u32 flags[3] = {0, 0x80, 0x20080};
        for (u32 i = 0; i < 3; ++i) {
            const u32 op = GR_TEXOP_LOAD, texFlags = 0;
            const i32 noTransform = -1;
            m_materials.push_back(GrMaterialCreate(1, &m_texture, &op, &texFlags, nullptr, &noTransform,
                                                   flags[i], GR_SORT_OPAQUE));
            m_models.push_back(
                GrModelCreate(1, (const void *const *)&m_geoset, &m_materials.back(), nullptr, nullptr));
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, {0.25f + 1.25f * i, 1.0f, 1.0f});
            GrModelSetTransform(m_models.back(), 0);
            GrModelCaptureView(m_models.back());
        }
        // The debug materials modulate by the vertex colour, so they are drawn lit: a white ambient light
        // shows each slot's colour as it is.
        m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_SELF_CONTAINED);
        HGrLight light = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, 0xFF000000, 0);
        GrLightSetAmbient(light, 0xFFFFFFFF, 1.0f);
        GrLightSetDirection(light, {0, 0, 1}, false);
        GrModelSetLightZone((u32)m_models.size(), m_models.data(), m_zone);
    }
    std::vector<u32> Frame(u32 clearColor) {
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, clearColor);
        if (!m_models.empty()) GrDeviceRenderModels(m_device, (u32)m_models.size(), m_models.data(), 0);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    u32 Draws() {
        DxDeviceContext *context = DxDdiGetContext(GrDeviceGetDefaultId());
        return context && context->device ? Pd3dTestGetStats(context->device).draws : 0;
    }

    CTestDevice m_testDevice{TEST_DEVICE_LIGHT | TEST_DEVICE_DEBUG};
    HGrDevice m_device = nullptr;
    HGrTexture m_texture = nullptr;
    HGrGeoset m_geoset = nullptr;
    HGrLightZone m_zone = nullptr;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrModel> m_models;
};

TEST_F(GrDebugPictureTest, ModeTwoClearsToDarkBlue) {
    GrDeviceSetDebugMode(m_device, 2);
    for (u32 pixel : Frame(0xFFFFFFFF)) ASSERT_EQ(pixel & 0xFFFFFF, 0x000080u);
    GrDeviceSetDebugMode(m_device, 0);
    for (u32 pixel : Frame(0xFFFFFFFF)) ASSERT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(GrDebugPictureTest, ModeFiveColoursEachSquareByItsSlot) {
    Scene();
    GrDeviceSetDebugMode(m_device, 5);
    const u32 drawsBefore = Draws();
    const std::vector<u32> pixels = Frame(0xFF000000);
    const std::string path = std::string(TN_GR_GOLDEN_DIR) + "/debugmode5.bmp";
    const char *update = getenv("TN_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        const void *levels[1] = {pixels.data()};
        TArray<u8> bytes;
        ASSERT_TRUE(ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, ImgDims{WIDTH, HEIGHT}, 1, &bytes));
        std::filesystem::create_directories(TN_GR_GOLDEN_DIR);
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.Ptr(), 1, bytes.Count(), file);
        fclose(file);
        GTEST_SKIP() << "wrote " << path;
    }
    ASSERT_GT(Draws(), drawsBefore) << "the squares were drawn";
    // The squares' middles: slot 0's grey and slot 1's blue, as their DXT1 blocks hold them.
    EXPECT_EQ(pixels[24 * WIDTH + 12] & 0xFFFFFF, 0xDEDFDEu);
    EXPECT_EQ(pixels[24 * WIDTH + 32] & 0xFFFFFF, 0x009FFFu);
    EXPECT_EQ(pixels[24 * WIDTH + 52] & 0xFFFFFF, 0x009FFFu);
    const std::string file = TestReadFile(path);
    ASSERT_FALSE(file.empty()) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
    u32 format = 0, levels = 0;
    ImgDims dims = {};
    ASSERT_TRUE(ImgBmpProbe(file.data(), (u32)file.size(), &format, &dims, &levels));
    ASSERT_EQ(dims.cx, WIDTH);
    ASSERT_EQ(dims.cy, HEIGHT);
    std::vector<u32> golden(WIDTH * HEIGHT);
    void *bits[1] = {golden.data()};
    ImgBmpRead(file.data(), (u32)file.size(), format, dims, 1, bits, nullptr);
    u32 off = 0;
    for (u32 i = 0; i < WIDTH * HEIGHT; ++i) off += (pixels[i] & 0xFFFFFF) != (golden[i] & 0xFFFFFF);
    EXPECT_EQ(off, 0u);
}

} // namespace

} // namespace grdebug_picture_test
