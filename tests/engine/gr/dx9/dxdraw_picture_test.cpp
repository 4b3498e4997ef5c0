// The whole road of a model to pixels: a lit box (a directional light and two ranged omni lights) made
// through the core's models, materials, textures and lights, queued by the render queue, executed by the
// draw batches on the software device and read back, against a golden picture. The golden is the frame
// halved to 128 x 128 (each pixel the mean of four), a binary PPM beside this test, compared with a
// tolerance of a few levels per channel. TN_UPDATE_GOLDENS=1 writes it anew, and the full frame as
// litbox.bmp in the working folder for looking at.
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfile.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/window/pwtest.h"
#include "tools/grdemo/grscene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dxdraw_picture_test {

namespace {

constexpr u32 SIZE = 256;
constexpr u32 GOLDEN_SIZE = SIZE / 2;
constexpr i32 TOLERANCE = 4;

std::string GoldenPath(const char *name, const char *extension) {
    return std::string(TN_GR_GOLDEN_DIR) + "/" + name + extension;
}

std::vector<u32> Halve(const std::vector<u32> &pixels) {
    std::vector<u32> out((size_t)GOLDEN_SIZE * GOLDEN_SIZE);
    for (u32 y = 0; y < GOLDEN_SIZE; ++y) {
        for (u32 x = 0; x < GOLDEN_SIZE; ++x) {
            u32 sum[3] = {};
            for (u32 k = 0; k < 4; ++k) {
                const u32 p = pixels[(size_t)(2 * y + k / 2) * SIZE + 2 * x + k % 2];
                for (u32 c = 0; c < 3; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
            }
            out[(size_t)y * GOLDEN_SIZE + x] =
                0xFF000000 | ((sum[2] + 2) / 4) << 16 | ((sum[1] + 2) / 4) << 8 | (sum[0] + 2) / 4;
        }
    }
    return out;
}

void WritePpm(const std::string &path, const std::vector<u32> &pixels) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << GOLDEN_SIZE << " " << GOLDEN_SIZE << "\n255\n";
    for (u32 p : pixels) {
        const char rgb[3] = {(char)((p >> 16) & 0xFF), (char)((p >> 8) & 0xFF), (char)(p & 0xFF)};
        out.write(rgb, 3);
    }
}

bool ReadPpm(const std::string &path, std::vector<u32> *pixels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    u32 width, height, max;
    if (!(in >> magic >> width >> height >> max) || magic != "P6" || max != 255 || width != GOLDEN_SIZE ||
        height != GOLDEN_SIZE)
        return false;
    in.get();
    pixels->assign((size_t)width * height, 0);
    for (u32 &p : *pixels) {
        unsigned char rgb[3];
        if (!in.read((char *)rgb, 3)) return false;
        p = 0xFF000000 | (u32)rgb[0] << 16 | (u32)rgb[1] << 8 | rgb[2];
    }
    return true;
}

void WriteBmp(const std::string &path, const std::vector<u32> &pixels) {
    const void *levels[1] = {pixels.data()};
    TArray<u8> bytes;
    if (!ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, {SIZE, SIZE}, 1, &bytes)) return;
    if (FILE *file = fopen(path.c_str(), "wb")) {
        fwrite(bytes.Ptr(), 1, bytes.Count(), file);
        fclose(file);
    }
}

class DxDrawPictureTest : public testing::Test {
protected:
    void SetUp() override {
        Pd3dTestReset();
        PwTestReset();
        ImgRegister();
        DxRegisterHandlers();
        GrTransformInit();
        GrMaterialRegister();
        GrTextureRegister();
        GrLightRegister();
        GrModelRegister();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, SIZE);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, SIZE);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    }
    void TearDown() override {
        GrSceneLitBoxDestroy(&m_scene);
        if (m_device) HandleClose(m_device);
        g_grMaterialSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        g_grModelSeam.Register(nullptr);
        g_grLightSeam.Register(nullptr);
        GrTransformInit();
        EXPECT_EQ(Pd3dTestGetLive().devices, 0u);
        Pd3dTestReset();
        PwTestReset();
    }
    std::vector<u32> Frame() {
        GrSceneLitBoxDraw(&m_scene, m_device, 0, 0xFF203040);
        GrDeviceEndFrame(m_device);
        std::vector<u32> pixels((size_t)SIZE * SIZE);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, {SIZE, SIZE}, pixels.data());
        return pixels;
    }

    HGrDevice m_device = nullptr;
    GrSceneLitBox m_scene;
};

TEST_F(DxDrawPictureTest, LitBoxMatchesItsGolden) {
    GrSceneLitBoxCreate(&m_scene, 3);
    // The first frame loads the texture; the second draws with everything in place.
    Frame();
    const std::vector<u32> pixels = Frame();
    const std::vector<u32> small = Halve(pixels);
    const char *update = getenv("TN_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        WritePpm(GoldenPath("litbox", ".ppm"), small);
        WriteBmp("litbox.bmp", pixels);
        GTEST_SKIP() << "wrote " << GoldenPath("litbox", ".ppm");
    }
    std::vector<u32> golden;
    ASSERT_TRUE(ReadPpm(GoldenPath("litbox", ".ppm"), &golden))
        << GoldenPath("litbox", ".ppm") << " (TN_UPDATE_GOLDENS=1 writes it)";
    u32 off = 0;
    for (size_t i = 0; i < small.size(); ++i) {
        for (u32 shift = 0; shift < 24; shift += 8) {
            const i32 a = (i32)((small[i] >> shift) & 0xFF), b = (i32)((golden[i] >> shift) & 0xFF);
            if (abs(a - b) > TOLERANCE) {
                if (++off <= 5)
                    ADD_FAILURE() << "pixel " << i % GOLDEN_SIZE << "," << i / GOLDEN_SIZE << " is "
                                  << std::hex << small[i] << ", the golden " << golden[i];
                break;
            }
        }
    }
    EXPECT_EQ(off, 0u);
}

// Each light adds to the picture: the box is darker with fewer lights, and lit at all with one.
TEST_F(DxDrawPictureTest, EveryLightAddsLight) {
    u64 previous = 0;
    for (u32 lights = 0; lights <= 3; ++lights) {
        GrSceneLitBoxDestroy(&m_scene);
        GrSceneLitBoxCreate(&m_scene, lights);
        Frame();
        u64 sum = 0;
        for (u32 p : Frame()) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        if (lights) EXPECT_GT(sum, previous) << lights;
        previous = sum;
    }
}

} // namespace

} // namespace dxdraw_picture_test
