// The login frame drawn on the software device with the sample content's art and forms on a 1024 x 768
// screen: the logo at the top, the bar at the bottom, the login dialog in its place. Probe pixels against the
// sample art, and the whole picture against tests/game/ui/account/golden/login.tga (TN_UPDATE_GOLDENS=1
// writes it anew).
#include "base/os/install/install.h"
#include "engine/frame/frint.h"
#include "engine/gr/img/imgfile.h"
#include "game/main/maincli.h"
#include "game/ui/account/actapi.h"
#include "platform/registry/pregistry.h"
#include "tests/game/ui/uilargescreen.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace actpicture_test {

namespace {

class ActPictureTest : public UiLargeScreenTest {
protected:
    void SetUp() override {
        // Forms place the screens' children.
        FrameFormRegisterPart();
        UiLargeScreenTest::SetUp();
        if (HasFatalFailure()) return;
        PrSetHiveFile(PR_ROOT_MACHINE, m_hives.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_hives.File("user.hive").c_str());
        InReset();
        MainCliInitInstall();
        const std::string forms = m_hives.File("forms.txt");
        const std::vector<u8> bytes = UiContentFormFile();
        std::ofstream(forms, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
    }
    void TearDown() override {
        if (m_frame && FrameIsValid(m_frame)) FrameDestroy(m_frame);
        UiLargeScreenTest::TearDown();
        FrameFormReset();
        g_frameFormSeam.Register(nullptr);
        InReset();
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
    }

    TestTempDir m_hives;
    u32 m_frame = 0;
};

TEST_F(ActPictureTest, TheLoginFrameWithTheSampleArt) {
    m_frame = FrameCreate(0, 128, 1, ActFrLoginProc, nullptr, nullptr);
    FrameSetPosition(m_frame, {0, 0}, {(float)SCREEN_WIDTH, (float)SCREEN_HEIGHT});
    FrameUpdatePositions();
    Decode();
    Picture();
    const std::vector<u32> pixels = Picture();
    // The bar: art 301210 (256 x 64, cells of 86 x 22) stretched across the width, 64 high at the bottom;
    // its top-left cell at the screen's left, 63 units up.
    const UiContentArt *bar = UiContentArtFind(301210);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(Near(At(pixels, 2, 62), UiContentArtPixel(*bar, 1, 1))) << std::hex << At(pixels, 2, 62);
    // The logo: art 134737 (512 x 128, cells of 128 x 64) centred at the top, its top edge 18 units below
    // the screen's.
    const UiContentArt *logo = UiContentArtFind(134737);
    ASSERT_TRUE(logo);
    for (auto [x, y] : {std::pair<u32, u32>{60, 30}, {300, 100}})
        EXPECT_TRUE(Near(At(pixels, 256 + x, SCREEN_HEIGHT - 18 - y), UiContentArtPixel(*logo, x, y)))
            << x << " " << y << " " << std::hex << At(pixels, 256 + x, SCREEN_HEIGHT - 18 - y);
    // The login dialog covers the middle of the screen with its frame art: not the clear colour.
    EXPECT_NE(At(pixels, 512, 400), 0xFF000000u);

    const std::string path = std::string(TN_ACT_GOLDEN_DIR) + "/login.tga";
    const char *update = getenv("TN_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        const void *levels[1] = {pixels.data()};
        TArray<u8> bytes;
        ASSERT_TRUE(ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{SCREEN_WIDTH, SCREEN_HEIGHT}, 1,
                                &bytes));
        std::filesystem::create_directories(TN_ACT_GOLDEN_DIR);
        std::ofstream(path, std::ios::binary).write((const char *)bytes.Ptr(), bytes.Count());
        GTEST_SKIP() << "wrote " << path;
    }
    const std::string file = TestReadFile(path);
    ASSERT_FALSE(file.empty()) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
    u32 format = 0, levels = 0;
    ImgDims dims = {};
    ASSERT_TRUE(ImgTgaProbe(file.data(), (u32)file.size(), &format, &dims, &levels));
    ASSERT_EQ(dims.cx, SCREEN_WIDTH);
    ASSERT_EQ(dims.cy, SCREEN_HEIGHT);
    std::vector<u32> golden(SCREEN_WIDTH * SCREEN_HEIGHT);
    void *bits[1] = {golden.data()};
    ImgTgaRead(file.data(), (u32)file.size(), GR_FORMAT_ARGB8888, dims, 1, bits, nullptr);
    u32 off = 0;
    for (u32 i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        off += (pixels[i] & 0xFFFFFF) != (golden[i] & 0xFFFFFF);
    EXPECT_EQ(off, 0u);
}

} // namespace

} // namespace actpicture_test
