// The frame API's content, text, form, image-list and cursor calls drawn together on the software device and
// read back: the [Login] form at 800 x 600 with an outline and a label per control, two text styles (DejaVu
// Sans rendered by tools/fntbuild at 14 and 20 pixels), a row of the numbered art sheet's images in the list
// and the software cursor in the middle of the screen (on the adapter profile without a hardware cursor).
// The picture is compared with tests/engine/frame/golden/login.tga; TN_UPDATE_GOLDENS=1 writes it anew.
// Glyph pixels depend on FreeType's version, so a different FreeType may need the golden written again.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "tests/engine/frame/frtestart.h"
#include "tests/engine/frame/frtestutil.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/testutil.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace frpicture_test {

namespace {

using frtest::Behaviour;
using frtest::TestProc;

constexpr u32 WIDTH = 800, HEIGHT = 600;

std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

class FramePictureTest : public testing::Test {
protected:
    void SetUp() override {
        frtest::g_behaviour.clear();
        setenv("TN_D3D9_PROFILE", "nocursor", 1);
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FrameCacheRegister();
        FrameContentRegister();
        FrameTimerRegister();
        FrameTextRegister();
        FrameFormRegisterPart();
        FrameCursorRegister();
        FrameCacheSetDevice(m_device);
        FrameCoreStartup((float)WIDTH, (float)HEIGHT, 1);
    }
    void TearDown() override {
        FrameCoreShutdown();
        if (m_list) HandleClose(m_list);
        for (HFile file : m_held) HandleClose(file);
        FrameModelFlushArt();
        FrameFontShutdown();
        FrameTextReset();
        FrameFormReset();
        FrameCacheSetDevice(nullptr);
        g_frameCacheSeam.Register(nullptr);
        g_frameContentSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
        g_frameTextStyleSeam.Register(nullptr);
        g_frameFontSeam.Register(nullptr);
        g_frameFormSeam.Register(nullptr);
        g_frameCursorSeam.Register(nullptr);
        g_frameCursorPartSeam.Register(nullptr);
        frtest::g_behaviour.clear();
        m_testDevice.Close();
        ExeFileWaitAllClosed();
        m_testDevice.Unregister();
        unsetenv("TN_D3D9_PROFILE");
    }
    // A file read once through a handle kept open, so that a texture load finds it at once.
    std::u16string Held(const std::string &path) {
        std::u16string wide = Wide(path);
        HFile file = FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
        u32 bytes;
        FileUnlockData(file, FileLockData(file, &bytes));
        m_held.push_back(file);
        return wide;
    }
    void Render() {
        FrameRectUpdatePass();
        GrDeviceValidate(m_device);
        FrameContentUpdate(1.0f / 60);
        FrameCursorUpdateHardware();
        GrDeviceClear(m_device, 3, 0xFF000000);
        FrameCacheRender(1.0f / 60);
        FrameCursorRender();
        GrDeviceEndFrame(m_device);
    }
    std::vector<u32> ReadPixels() {
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceFlush(m_device);
        for (u32 &p : pixels) p |= 0xFF000000;
        return pixels;
    }
    // A control of the form: an outline in its colour and its label, and for the list a row of images.
    u32 Control(const wchar *name, u32 color, const wchar *label, u32 layoutFlags) {
        const u32 id = FrameCreate(0, 0, ++m_codes, TestProc, nullptr, name);
        Behaviour b;
        b.paint = [this, color, label, layoutFlags](u32 frameId, const FramePaintData &paint) {
            if (paint.layers & 1) {
                // A dark fill of the control's colour, and its outline.
                HGrMaterial fill = GrMaterialCreateSolidColorFlags((color & 0x00FCFCFC) >> 2 | 0xFF000000, 0x3e0, 0);
                FrameAddTexture(frameId, paint.client, fill, {1, 1}, {0, 0}, 0, nullptr);
                HandleClose(fill);
                FrameAddColorRect({frameId, paint.client, color, 0xFFFFFFFF, 0, nullptr});
            }
            if (paint.layers & 1u << 6) {
                const FrameRect inner{paint.client.x0 + 4, paint.client.y0 + 2, paint.client.x1 - 4,
                                      paint.client.y1 - 2};
                FrameAddText(frameId, label, 1000, inner, layoutFlags, 0, 0, 0, nullptr, nullptr, 6);
            }
            if (m_list && frameId == m_listFrame && paint.layers & 1u << 4) {
                for (u32 i = 0; i < 8; ++i) {
                    const float x = 12 + 40.0f * (float)i, y1 = paint.client.y1 - 30;
                    FrameAddImage(frameId, {x, y1 - 32, x + 32, y1}, m_list, i * 4, 4, nullptr);
                }
            }
        };
        frtest::g_behaviour[id] = std::move(b);
        return id;
    }
    CTestDevice m_testDevice{TEST_DEVICE_FONT};
    HGrDevice m_device = nullptr;
    HFrameImageList m_list = nullptr;
    u32 m_listFrame = 0;
    u32 m_codes = 0;
    std::vector<HFile> m_held;
    TestTempDir m_dir;
};

TEST_F(FramePictureTest, LoginFormTextImagesAndSoftwareCursor) {
#ifndef TN_FNTBUILD
    GTEST_SKIP() << "fntbuild is not built (FreeType missing)";
#else
    // Fonts: slot 0 DejaVu Sans at 14 pixels, slot 1 at 20; style 0 white on slot 0, style 1 gold on slot 1.
    struct Size {
        u32 slot, pixels, cellWidth, cellHeight;
    };
    for (const Size &s : {Size{0, 14, 14, 17}, Size{1, 20, 20, 24}}) {
        const std::string file = m_dir.File("dejavu" + std::to_string(s.pixels) + ".rng");
        const std::string command = std::string(TN_FNTBUILD) + " range --size " + std::to_string(s.pixels) +
                                    " --cell " + std::to_string(s.cellWidth) + "," + std::to_string(s.cellHeight) +
                                    " 33 127 " + file + " >/dev/null";
        ASSERT_EQ(system(command.c_str()), 0);
        const std::u16string name = Wide(file);
        const wchar *names[1] = {name.c_str()};
        const FrameFontRange range[1] = {{33, 127}};
        const u32 extents[2] = {s.cellWidth, s.cellHeight};
        FrameFontDefine(0, 0, s.slot, 0, extents, 1, names, range);
    }
    const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF}, gold[4] = {0x40, 0xD0, 0xFF, 0xFF};
    FrameTextStyleSet(0, 0, 0, white, u"normal");
    FrameTextStyleSet(1, 1, 0, gold, u"title");

    // The numbered art sheet as an image list of 32 x 32 images.
    TestWriteArtSheet(m_dir.File("sheet.tga"));
    const std::u16string sheet = Held(m_dir.File("sheet.tga"));
    m_list = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {32, 32}, {256, 128}, sheet.c_str(), 32);
    ASSERT_NE(m_list, nullptr);

    // The form file of the [Login] section, as a UTF-16 profile with its mark.
    const std::string forms = m_dir.File("forms.txt");
    {
        const std::string text = "[Login]\r\nDefSize=640,480\r\nName=20,40,200,24,LT\r\nOk=550,446,80,24,RB\r\n"
                                  "List=10,80,620,300,LRTB,100,50\r\n";
        std::string bytes = "\xFF\xFE";
        for (char c : text) bytes += std::string{c, '\0'};
        std::ofstream(forms, std::ios::binary) << bytes;
    }
    FrameLoadFormFile(Wide(forms).c_str());
    Control(u"Name", 0xFF40C0FF, u"Name: Tarn", 0);
    Control(u"Ok", 0xFF40FF40, u"Ok", FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER);
    m_listFrame = Control(u"List", 0xFFFF8040,
                          u"The list holds every fourth image of the art sheet, numbered in binary at each foot, and this "
                          u"line wraps where the list's width ends: text styles, forms and image lists together.",
                          FRAME_TEXT_BOTTOM);
    FrameApplyForm(0, u"Login");

    // A title in the second style across the top of the screen.
    const u32 title = FrameCreate(0, 0, 100, TestProc, nullptr, nullptr);
    FrameSetPosition(title, {0, (float)HEIGHT - 40}, {(float)WIDTH, 40});
    Behaviour t;
    t.paint = [](u32 frameId, const FramePaintData &paint) {
        if (paint.layers & 1u << 6)
            FrameAddText(frameId, u"Tarnhollow", 10, paint.client, FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER, 1, 0, 0,
                         nullptr, nullptr, 6);
    };
    frtest::g_behaviour[title] = std::move(t);

    ASSERT_NE(FrameCursorGetModel(), nullptr) << "the adapter has no hardware cursor";
    FrameCursorOnMouseMove({0.5f, 0.5f});
    Render();
    const std::vector<u32> pixels = ReadPixels();

    const std::string path = std::string(TN_FRAME_GOLDEN_DIR) + "/login.tga";
    const char *update = getenv("TN_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        const void *levels[1] = {pixels.data()};
        TArray<u8> bytes;
        ASSERT_TRUE(ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, 1, &bytes));
        std::filesystem::create_directories(TN_FRAME_GOLDEN_DIR);
        std::ofstream(path, std::ios::binary).write((const char *)bytes.Ptr(), bytes.Count());
        GTEST_SKIP() << "wrote " << path;
    }
    // Spot checks that do not depend on glyph pixels: the Ok control's fill from (710, 566) to (789, 589)
    // from the top left, its outline through its top-left pixel and just outside its bottom-right one, the
    // list's the same from (10, 80), the cursor's black tip at the middle.
    auto at = [&](u32 x, u32 yFromTop) { return pixels[yFromTop * WIDTH + x]; };
    EXPECT_EQ(at(710, 566), 0xFF40FF40u);
    EXPECT_EQ(at(711, 567), 0xFF103F10u);
    EXPECT_EQ(at(789, 589), 0xFF103F10u);
    EXPECT_EQ(at(790, 590), 0xFF40FF40u);
    EXPECT_EQ(at(709, 566), 0xFF000000u);
    EXPECT_EQ(at(10, 80), 0xFFFF8040u);
    EXPECT_EQ(at(11, 81), 0xFF3F2010u);
    EXPECT_EQ(at(789, 499), 0xFF3F2010u);
    EXPECT_EQ(at(400, 300), 0xFF000000u);
    EXPECT_EQ(at(401, 303), 0xFFFFFFFFu);

    const std::string file = TestReadFile(path);
    ASSERT_FALSE(file.empty()) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
    u32 format = 0, levels = 0;
    ImgDims dims = {};
    ASSERT_TRUE(ImgTgaProbe(file.data(), (u32)file.size(), &format, &dims, &levels));
    ASSERT_EQ(dims.cx, WIDTH);
    ASSERT_EQ(dims.cy, HEIGHT);
    std::vector<u32> golden(WIDTH * HEIGHT);
    void *bits[1] = {golden.data()};
    ImgTgaRead(file.data(), (u32)file.size(), GR_FORMAT_ARGB8888, dims, 1, bits, nullptr);
    u32 off = 0;
    for (u32 i = 0; i < WIDTH * HEIGHT; ++i) off += (pixels[i] & 0xFFFFFF) != (golden[i] & 0xFFFFFF);
    EXPECT_EQ(off, 0u);
#endif
}

} // namespace

} // namespace frpicture_test
