// Cursors on a device whose back end records its commands and answers the adapter query with or without
// the hardware-cursor bit: the built-in arrow, copies of the system cursors, which art is shown, the show
// count on both kinds of device, the software model's size across a display change, and the drag frame.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgdxt.h"
#include "tests/engine/frame/frtestart.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/testutil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace frcursor_test {

namespace {

CIGrTexture2dData *Data(HGrTexture texture) {
    return (CIGrTexture2dData *)IGrTextureFromHandle(texture)->m_data;
}

// The 32 x 32 DXT1 texture decoded to ARGB 8888, row 0 at the top.
std::vector<u32> DecodeDxt1(HGrTexture texture) {
    const u8 *blocks = (const u8 *)Data(texture)->m_bits[0];
    std::vector<u32> pixels(32 * 32);
    for (u32 b = 0; b < 64; ++b) {
        u32 block[16];
        ImgDxtDecodeBlock(block, blocks + b * 8, BLT_KIND_COLOR, BLT_MODE_PLAIN);
        for (u32 i = 0; i < 16; ++i) pixels[(b / 8 * 4 + i / 4) * 32 + b % 8 * 4 + i % 4] = block[i];
    }
    return pixels;
}

class FrameCursorTest : public testing::Test {
protected:
    void Start(bool hardwareCursor, bool hideBeforeTheRoot = false) {
        m_backEnd.m_onCommand = [hardwareCursor](DxDeviceContext *, const DdiCommand *cmd) {
            if (cmd->type == DDI_CMD_GET_ADAPTER_INFO) {
                auto *info = (const DdiCmdGetAdapterInfo *)cmd;
                if (info->outCaps) *info->outCaps = hardwareCursor ? 0x40 : 0;
            }
        };
        GrTransformInit();
        GrModelRegister();
        GrLightRegister();
        GrMaterialRegister();
        GrTextureRegister();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        FrameCursorRegister();
        if (hideBeforeTheRoot) g_frameCursorSeam.Get()->show(0); // as a playback's start does
        FrameCoreStartup(800, 600, 1);
    }
    void TearDown() override {
        FrameCoreShutdown();
        EXPECT_EQ(FrameCursorGetCount(), 0u);
        g_frameCursorPartSeam.Register(nullptr);
        g_frameCursorSeam.Register(nullptr);
        for (HFile file : m_held) HandleClose(file);
        HandleCloseSafe(m_device);
        ExeFileWaitAllClosed();
        g_grModelSeam.Register(nullptr);
        g_grLightSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        GrTransformInit();
    }
    u32 SetCursorCommands(bool withTexture) {
        u32 count = 0;
        for (const RecordedCommand &c : m_backEnd.m_log) {
            if (c.m_type == DDI_CMD_SET_CURSOR)
                count += (c.As<DdiCmdSetCursor>().textureId != DDI_INVALID_ID) == withTexture;
        }
        return count;
    }
    void Flush() { GrDeviceFlush(m_device); }
    std::u16string CursorFile() {
        const std::string path = m_dir.File("diamond.tga");
        TestWriteCursorImage(path);
        std::u16string wide(path.begin(), path.end());
        HFile file = FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
        u32 bytes;
        FileUnlockData(file, FileLockData(file, &bytes));
        m_held.push_back(file);
        return wide;
    }
    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
    TestTempDir m_dir;
    std::vector<HFile> m_held;
};

TEST_F(FrameCursorTest, TheArrowDecodesToItsShape) {
    Start(true);
    FrameCursorHotSpot hot{-1, -1};
    HGrTexture arrow = FrameCursorGetActiveTexture(&hot);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(hot.x, 0);
    EXPECT_EQ(hot.y, 0);
    const std::vector<u32> pixels = DecodeDxt1(arrow);
    u32 width = 0, height = 0;
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 32; ++x) {
            if (!(pixels[y * 32 + x] >> 24)) continue;
            width = std::max(width, x + 1);
            height = std::max(height, y + 1);
        }
    }
    EXPECT_EQ(width, 12u);
    EXPECT_EQ(height, 21u);
    EXPECT_EQ(pixels[0], 0xFF000000u);            // the tip is black
    EXPECT_EQ(pixels[1 * 32 + 1], 0xFF000000u);   // the outline's second row
    EXPECT_EQ(pixels[3 * 32 + 1], 0xFFFFFFFFu);   // white inside
    EXPECT_EQ(pixels[0 * 32 + 1] >> 24, 0u);      // transparent beside the tip
    EXPECT_EQ(pixels[20 * 32 + 11] >> 24, 0u);    // outside, below the right wing
}

// A hardware cursor: hiding clears it once; shown again, the next update sets it again.
TEST_F(FrameCursorTest, ShowCountOnAHardwareCursor) {
    Start(true);
    EXPECT_EQ(FrameCursorGetModel(), nullptr);
    FrameCursorUpdateHardware();
    Flush();
    EXPECT_EQ(SetCursorCommands(true), 1u);
    FrameCursorUpdateHardware(); // not dirty: nothing
    Flush();
    EXPECT_EQ(SetCursorCommands(true), 1u);
    FrameShowCursor(-1);
    FrameShowCursor(-1);
    Flush();
    EXPECT_EQ(SetCursorCommands(false), 1u);
    FrameShowCursor(1);
    EXPECT_EQ(FrameCursorGetShowCount(), -1);
    FrameCursorUpdateHardware();
    Flush();
    EXPECT_EQ(SetCursorCommands(true), 1u);
    FrameShowCursor(1);
    FrameCursorUpdateHardware();
    Flush();
    EXPECT_EQ(SetCursorCommands(true), 2u);
}

// Without a hardware cursor the software model follows; hidden twice and shown once it stays hidden.
TEST_F(FrameCursorTest, ShowCountOnASoftwareCursor) {
    Start(false);
    ASSERT_NE(FrameCursorGetModel(), nullptr);
    FrameShowCursor(-1);
    FrameShowCursor(-1);
    FrameShowCursor(1);
    EXPECT_EQ(FrameCursorGetShowCount(), -1);
    FrameCursorUpdateHardware();
    Flush();
    EXPECT_EQ(SetCursorCommands(true) + SetCursorCommands(false), 0u);
    FrameShowCursor(1);
    EXPECT_EQ(FrameCursorGetShowCount(), 0);
}

// A playback hides the cursor before the root exists; the first frame keeps the count.
TEST_F(FrameCursorTest, HiddenBeforeTheFirstFrameStaysHidden) {
    Start(false, true);
    EXPECT_EQ(FrameCursorGetShowCount(), -1);
    FrameShowCursor(1);
    EXPECT_EQ(FrameCursorGetShowCount(), 0);
}

TEST_F(FrameCursorTest, FramesGetCopiesOfSystemCursors) {
    Start(true);
    const std::u16string file = CursorFile();
    const u32 frame = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    FrameSetCursor(frame, 3);
    HGrTexture own = FrameCursorGetFrameTexture(FrameFromId(frame));
    ASSERT_NE(own, nullptr);
    const std::vector<u32> before = DecodeDxt1(own);
    FrameSetSystemCursorFile(3, file.c_str(), {15, 15});
    EXPECT_EQ(DecodeDxt1(own), before);
    // The frame's copy is not the system cursor's texture.
    FrameCursorSelectSystem(3);
    FrameCursorHotSpot hot;
    HGrTexture system3 = FrameCursorGetActiveTexture(&hot);
    EXPECT_NE(Data(system3), Data(own));
    EXPECT_EQ(hot.x, 15);
    EXPECT_NE(DecodeDxt1(system3), before);
    FrameSetCursor(frame, 99); // refused
    FrameClearCursor(frame);
    EXPECT_EQ(FrameCursorGetFrameTexture(FrameFromId(frame)), nullptr);
}

// The frame under the mouse without art of its own shows system cursor 0, whatever the current system
// cursor; the current one shows only while no frame owns the cursor.
TEST_F(FrameCursorTest, WhichArtIsShown) {
    Start(true);
    const std::u16string file = CursorFile();
    const u32 plain = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    const u32 fancy = FrameCreate(0, 0, 2, nullptr, nullptr, nullptr);
    FrameSetSystemCursorFile(2, file.c_str(), {7, 8});
    FrameCursorSelectSystem(2);
    FrameCursorHotSpot hot;
    EXPECT_EQ(hot.x = 0, 0);
    FrameCursorGetActiveTexture(&hot);
    EXPECT_EQ(hot.x, 7);
    FrameCursorActivate(FrameFromId(plain));
    FrameCursorGetActiveTexture(&hot);
    EXPECT_EQ(hot.x, 0);
    FrameSetCursorArt(fancy, file.c_str(), {3, 4});
    FrameCursorGetActiveTexture(&hot);
    EXPECT_EQ(hot.y, 4);
    // Clearing the shown art chooses again: the owner without art shows system cursor 0.
    FrameClearCursor(fancy);
    FrameCursorGetActiveTexture(&hot);
    EXPECT_EQ(hot.x, 0);
    // The owner destroyed: the current system cursor.
    FrameDestroy(fancy);
    FrameCursorGetActiveTexture(&hot);
    EXPECT_EQ(hot.x, 7);
}

// After a display change the software cursor is still 32 screen pixels.
TEST_F(FrameCursorTest, SoftwareCursorKeeps32PixelsAfterResize) {
    Start(false);
    auto Extent = [] {
        CIGrModel *model = GrModelGetObject(FrameCursorGetModel());
        const CIGrGeoset *geoset = model->m_submodel[0].geoset;
        const CIGrGeosetData *data = geoset->m_data;
        float maxX = 0;
        for (u32 i = 0; i < data->m_vertexCount; ++i)
            maxX = std::max(maxX, *(const float *)(data->m_vertex.Ptr() + i * data->m_stride));
        return maxX;
    };
    EXPECT_EQ(Extent(), 32);
    FrameRectSetScreen(400, 300, 0.5f);
    FrameCursorRebuildModel();
    EXPECT_EQ(Extent(), 16);
}

TEST_F(FrameCursorTest, ClosingTheDragFrameTwiceIsHarmless) {
    Start(true);
    const u32 drag = FrameCreateDragFrame(0, FrameDefProc, nullptr, {10, 10}, {2, 2});
    ASSERT_TRUE(FrameIsValid(drag));
    EXPECT_TRUE(FrameCursorIsDragFrame(FrameFromId(drag)));
    FrameCursorOnMouseMove({0.5f, 0.5f});
    FrameUpdatePositions();
    EXPECT_EQ(FrameGetFrameRect(drag).x0, 398);
    FrameDestroyDragFrame();
    FrameIdSweep();
    EXPECT_FALSE(FrameIsValid(drag));
    FrameDestroyDragFrame();
    FrameCursorCloseDragFrame();
}

// The cursor on the software device through the back end, as the program draws it: on an adapter profile
// without a hardware cursor the interface draws the arrow itself over the frames, texel for pixel from the
// hot spot at the mouse; on the plain software adapter the cursor is the window's and the picture holds none.
class FrameCursorPictureTest : public testing::Test {
protected:
    static constexpr u32 WIDTH = 96, HEIGHT = 64, CLEAR = 0xFF406080;

    void Start(const char *profile) {
        setenv("TN_D3D9_PROFILE", profile, 1);
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FrameCacheRegister();
        FrameContentRegister();
        FrameTimerRegister();
        FrameCursorRegister();
        FrameCacheSetDevice(m_device);
        FrameCoreStartup((float)WIDTH, (float)HEIGHT, 1);
    }
    void Stop() {
        if (!m_device) return;
        FrameCoreShutdown();
        FrameModelFlushArt();
        FrameCacheSetDevice(nullptr);
        g_frameCacheSeam.Register(nullptr);
        g_frameContentSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
        g_frameCursorSeam.Register(nullptr);
        g_frameCursorPartSeam.Register(nullptr);
        m_testDevice.Stop();
        m_device = nullptr;
        unsetenv("TN_D3D9_PROFILE");
    }
    void TearDown() override { Stop(); }
    // One pass as the program's: the hardware cursor's update, the frames, then the software cursor.
    std::vector<u32> Picture() {
        FrameRectUpdatePass();
        GrDeviceValidate(m_device);
        FrameContentUpdate(1.0f / 60);
        FrameCursorUpdateHardware();
        GrDeviceClear(m_device, 3, CLEAR);
        FrameCacheRender(1.0f / 60);
        FrameCursorRender();
        GrDeviceEndFrame(m_device);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceFlush(m_device);
        for (u32 &p : pixels) p |= 0xFF000000;
        return pixels;
    }

    CTestDevice m_testDevice;
    HGrDevice m_device = nullptr;
};

TEST_F(FrameCursorPictureTest, WithoutAHardwareCursorTheInterfaceDrawsTheArrow) {
    struct Case {
        const char *profile;
        bool drawn;
    } const cases[] = {{"nocursor", true}, {"soft", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        Start(c.profile);
        u32 caps = 0;
        ASSERT_TRUE(GrDeviceGetAdapterInfo(0, 0, 0, nullptr, &caps, nullptr));
        EXPECT_EQ((caps & 0x40) == 0, c.drawn);
        EXPECT_EQ(FrameCursorGetModel() != nullptr, c.drawn);
        // The hot spot at the middle of the screen: pixel (48, 32) from the top left.
        FrameCursorOnMouseMove({0.5f, 0.5f});
        const std::vector<u32> pixels = Picture();
        const std::vector<u32> arrow = DecodeDxt1(FrameCursorGetActiveTexture(nullptr));
        u32 opaque = 0, shown = 0, elsewhere = 0;
        for (u32 y = 0; y < HEIGHT; ++y) {
            for (u32 x = 0; x < WIDTH; ++x) {
                const u32 pixel = pixels[y * WIDTH + x];
                const bool inArrow = x >= 48 && x < 80 && y >= 32;
                const u32 texel = inArrow ? arrow[(y - 32) * 32 + x - 48] : 0;
                if (texel >> 24) {
                    ++opaque;
                    shown += pixel == (texel | 0xFF000000);
                } else {
                    elsewhere += pixel != CLEAR;
                }
            }
        }
        EXPECT_GT(opaque, 100u);
        EXPECT_EQ(shown, c.drawn ? opaque : 0u);
        EXPECT_EQ(elsewhere, 0u);
        Stop();
    }
}

} // namespace

} // namespace frcursor_test
