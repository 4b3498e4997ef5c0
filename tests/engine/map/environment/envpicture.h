// The environment drawn on the software device: texture files written into a temporary folder and read
// before the environment asks for them (so that they are there at once), a camera at the origin looking
// north and a little up, the environment's models rendered and the pixels read back; and the comparison
// with a golden picture under golden/ (TN_UPDATE_GOLDENS=1 writes it anew).
#pragma once

#include "base/rtl/file.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grrender.h"
#include "engine/gr/img/imgfile.h"
#include "platform/d3d9/pd3dprofile.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/map/environment/envtestutil.h"
#include "tests/testutil.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace envtest {

class EnvPicture {
public:
    static constexpr u32 WIDTH = 64, HEIGHT = 48;

    explicit EnvPicture(u32 modules = TEST_DEVICE_LIGHT) : m_device(modules) {}
    ~EnvPicture() { Stop(); }

    // The software device; without pixel shaders when asked (a device of fixed-function stages).
    HGrDevice Start(bool pixelShaders = true) {
        ImgRegister();
        m_device.Register();
        if (!pixelShaders) {
            Pd3dProfile profile;
            Pd3dProfileBuiltIn("soft", &profile);
            for (Pd3dAdapterProfile &adapter : profile.adapters) adapter.caps.PixelShaderVersion = 0xFFFF0000;
            Pd3dTestSetProfile(profile);
        }
        return m_device.Create(WIDTH, HEIGHT);
    }
    void Stop() {
        for (HFile file : m_held) HandleClose(file);
        m_held.clear();
        m_device.Stop();
    }

    // A texture file of w x h texels from colour(x, y); its full path.
    std::u16string Texture(const std::string &name, u32 w, u32 h, const std::function<u32(u32, u32)> &colour) {
        std::vector<u32> texels(w * h);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) texels[y * w + x] = colour(x, y);
        const std::string path = m_dir.File(name + ".tga");
        const std::u16string wide(path.begin(), path.end());
        const void *levels[1] = {texels.data()};
        EXPECT_TRUE(GrImageSave(wide.c_str(), levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{w, h}, 1));
        HFile file = FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
        EXPECT_NE(file, nullptr);
        if (file) {
            u32 bytes;
            FileUnlockData(file, FileLockData(file, &bytes));
            m_held.push_back(file);
        }
        return wide;
    }

    // The camera at eye looking along (0, 1, -rise) with up toward -z; vertical field of view 90 degrees.
    static void Camera(const MathVec3 &eye, f32 rise) {
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5707964f, 60000, (f32)WIDTH / HEIGHT,
                               GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {eye.x, eye.y + 1, eye.z - rise},
                          {0, 0, -1});
    }

    // The environment's models drawn over the clear colour.
    std::vector<u32> Frame(Environment *environment, const MathVec3 &eye, u32 clearColor = 0xFF000000) {
        TArray<HGrModel> models;
        EnvAddRenderModels(environment, eye, &models);
        m_drawn = models.Count();
        GrModelCaptureViewArray(models.Count(), models.Ptr());
        GrDeviceClear(m_device.Get(), DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, clearColor);
        if (models.Count()) GrDeviceRenderModels(m_device.Get(), models.Count(), models.Ptr(), 0);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device.Get(), GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceEndFrame(m_device.Get());
        return pixels;
    }
    u32 Drawn() const { return m_drawn; }

    static u32 At(const std::vector<u32> &pixels, u32 x, u32 y) { return pixels[y * WIDTH + x] & 0xFFFFFF; }

    // Compares with golden/NAME.bmp: every channel of every pixel within tolerance.
    static void Golden(const std::vector<u32> &pixels, const std::string &name, u32 tolerance = 2) {
        const std::string path = std::string(TN_ENV_GOLDEN_DIR) + "/" + name + ".bmp";
        const char *update = getenv("TN_UPDATE_GOLDENS");
        if (update && !strcmp(update, "1")) {
            const void *levels[1] = {pixels.data()};
            TArray<u8> bytes;
            ASSERT_TRUE(ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, ImgDims{WIDTH, HEIGHT}, 1, &bytes));
            std::filesystem::create_directories(TN_ENV_GOLDEN_DIR);
            FILE *file = fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            fwrite(bytes.Ptr(), 1, bytes.Count(), file);
            fclose(file);
            return;
        }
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
        for (u32 i = 0; i < WIDTH * HEIGHT; ++i) {
            for (u32 shift = 0; shift < 24; shift += 8) {
                const i32 a = (i32)((pixels[i] >> shift) & 0xFF), b = (i32)((golden[i] >> shift) & 0xFF);
                if (std::abs(a - b) > (i32)tolerance) {
                    ++off;
                    break;
                }
            }
        }
        EXPECT_EQ(off, 0u) << name;
    }

private:
    CTestDevice m_device;
    TestTempDir m_dir;
    std::vector<HFile> m_held;
    u32 m_drawn = 0;
};

} // namespace envtest
