// The frame-file request: the frame system started on an event context whose pump the test turns by hand,
// drawing into the software device. A request makes the next drawn frame a BMP file holding exactly what the
// device holds at the end of that frame; without a request nothing is written; a path that can't be written
// or named costs one log line and the frames go on.
#include "base/os/exe/exetime.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "engine/frame/frint.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfile.h"
#include "tests/engine/frame/frinputtest.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/testutil.h"

#include <filesystem>
#include <string>
#include <vector>

namespace frframefile_test {

namespace {

constexpr u32 WIDTH = 96, HEIGHT = 64;

HGrDevice s_device;
EventContext *s_context;
u32 s_frames;                          // frames drawn since the fixture started
std::vector<u32> s_lastFrame;          // the device's back buffer at the end of the last frame drawn
std::vector<std::string> s_frameLines; // the frame system's log lines
u64 s_bytesOutstandingAtLine;          // the file layer's writes not yet done when a frame line was logged

void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
    FrameSystemInit(s_device);
}

void Sink(u32, const wchar *text) {
    std::string line;
    for (const wchar *p = text; *p; ++p) line += (char)*p;
    if (line.rfind("Frame:", 0) == 0) {
        s_frameLines.push_back(line);
        s_bytesOutstandingAtLine += ExeFileGetOutstandingBytes();
    }
}

// A colour clear of the back end also clears the top-left quarter of the target to the inverted colour, so
// that the picture has an orientation.
DxDdiHandler s_clear;
u32 QuarterClear(DxDeviceContext *context, const DdiCommand *cmd) {
    const u32 result = s_clear(context, cmd);
    const auto *clear = (const DdiCmdClear *)cmd;
    if (result == DDI_OK && (clear->flags & DDI_CLEAR_COLOR)) {
        const RECT quarter{0, 0, (i32)WIDTH / 2, (i32)HEIGHT / 2};
        context->device->Clear(1, &quarter, D3DCLEAR_TARGET, clear->color ^ 0x00FFFFFF, 1.0f, 0);
    }
    return result;
}

// Each frame clears the screen to a colour of its own, so that every frame differs from the one before. At
// the end of the frame the back buffer is read as the device holds it (its colour channels).
i32 PainterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const u32 n = ++s_frames;
        GrDeviceClear(s_device, DDI_CLEAR_COLOR,
                      0xFF000000 | (n * 0x2F & 0xFF) << 16 | (0x40 + n * 0x11 & 0xFF) << 8 | 0x80);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_RENDER_END) {
        s_lastFrame.assign(WIDTH * HEIGHT, 0);
        GrDeviceCaptureBackBuffer(s_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, s_lastFrame.data());
        for (u32 &pixel : s_lastFrame) pixel &= 0xFFFFFF;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The pixels of a BMP file as RGB words (no alpha); empty when it is missing or not a picture of
// the device's size.
std::vector<u32> ReadBmp(const std::string &path) {
    const std::string file = TestReadFile(path);
    u32 format = 0, levels = 0;
    ImgDims dims{};
    if (file.empty() || !ImgBmpProbe(file.data(), (u32)file.size(), &format, &dims, &levels)) return {};
    if (dims.cx != WIDTH || dims.cy != HEIGHT) return {};
    std::vector<u8> native(WIDTH * HEIGHT * 4);
    void *bits[1] = {native.data()};
    ImgBmpRead(file.data(), (u32)file.size(), format, dims, 1, bits, nullptr);
    std::vector<u32> argb(WIDTH * HEIGHT);
    void *from[1] = {native.data()};
    void *to[1] = {argb.data()};
    GrImageBlt(to, nullptr, GR_FORMAT_ARGB8888, from, nullptr, format, dims, 1, 0);
    for (u32 &pixel : argb) pixel &= 0xFFFFFF;
    return argb;
}

class FrameFileTest : public testing::Test {
protected:
    void SetUp() override {
        s_frames = 0;
        s_lastFrame.clear();
        s_frameLines.clear();
        s_bytesOutstandingAtLine = 0;
        LogSinkAdd(Sink);
        EventTestSetManualPump(true);
        EventTestReset();
        ExeTimeTestClockSet(0x10000);
        m_testDevice.Register();
        s_clear = DxDdiSetHandler(DDI_CMD_CLEAR, QuarterClear);
        s_device = m_testDevice.Create(WIDTH, HEIGHT);
        ASSERT_NE(s_device, nullptr);
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        Pass();
        ASSERT_TRUE(FrameSystemIsStarted());
        // The painter clears in the render pass, where the software cursor would be set afterwards: the
        // cursor module steps aside while the test draws (and is back for the shutdown).
        m_cursor = g_frameCursorSeam.Get();
        g_frameCursorSeam.Register(nullptr);
        // No window here: the size a window would report, so that the passes draw.
        u32 size[2] = {WIDTH, HEIGHT};
        EventInfo info{0, EVENT_WINDOW_SIZE, sizeof(size), nullptr, nullptr};
        FrameOnDisplaySize(&info, size);
        const u32 painter = FrameCreate(0, 0, 0, PainterProc, nullptr, nullptr);
        FrameRegisterMessage(painter, FRAME_MSG_RENDER);
        FrameRegisterMessage(painter, FRAME_MSG_RENDER_END);
        Pass();
        ASSERT_GT(s_frames, 0u) << "the passes draw";
    }
    void TearDown() override {
        if (m_cursor) g_frameCursorSeam.Register(m_cursor);
        frinput::StopFrameSystem(s_context);
        frinput::ResetFrameSystemSeams();
        DxDdiSetHandler(DDI_CMD_CLEAR, s_clear);
        m_testDevice.Stop();
        s_device = nullptr;
        EventTestReset();
        EventTestSetManualPump(false);
        ExeTimeTestClockClear();
        LogSinkRemove(Sink);
    }
    // One turn of the pump: a tick and an update, so one frame drawn.
    static void Pass() {
        ExeTimeTestClockAdvance(20);
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    CTestDevice m_testDevice;
    TestTempDir m_dir;
    const FrameCursorProcs *m_cursor = nullptr;
};

TEST_F(FrameFileTest, TheNextFrameIsWrittenAsTheDeviceHoldsIt) {
    const std::string path = m_dir.File("frame.bmp");
    const std::vector<u32> before = s_lastFrame;
    FrameRequestFrameFile(path.c_str());
    EXPECT_FALSE(std::filesystem::exists(path)) << "written by the frame pass, not by the request";
    const u32 framesBefore = s_frames;
    Pass();
    ASSERT_EQ(s_frames, framesBefore + 1);
    const std::vector<u32> written = ReadBmp(path);
    ASSERT_EQ(written.size(), (size_t)WIDTH * HEIGHT) << path;
    EXPECT_NE(s_lastFrame, before) << "each frame differs from the one before";
    EXPECT_TRUE(written == s_lastFrame) << "the file is the frame drawn after the request";
    // Top rows first: the top-left quarter has a colour of its own.
    EXPECT_NE(written[0], written[WIDTH * HEIGHT - 1]);
    EXPECT_EQ(written[0], written[(HEIGHT / 2 - 1) * WIDTH + WIDTH / 2 - 1]);
    EXPECT_EQ(s_frameLines, std::vector<std::string>{"Frame: frame written to " + path});
    // The file layer writes in the background: the line comes once the file is complete on disk.
    EXPECT_EQ(s_bytesOutstandingAtLine, 0u);

    // One request, one file: later frames leave it alone.
    std::filesystem::remove(path);
    Pass();
    Pass();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(s_frameLines.size(), 1u);

    // A second request writes the frame after it.
    FrameRequestFrameFile(path.c_str());
    Pass();
    EXPECT_TRUE(ReadBmp(path) == s_lastFrame);
    EXPECT_EQ(s_frameLines.size(), 2u);
}

TEST_F(FrameFileTest, WithoutARequestNothingIsWritten) {
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
    EXPECT_TRUE(s_frameLines.empty());
}

TEST_F(FrameFileTest, APathThatCantBeWrittenCostsOneLineAndTheFramesGoOn) {
    const std::string missingFolder = m_dir.File("missing/frame.bmp");
    const std::string tooLong = m_dir.File(std::string(400, 'x') + ".bmp");
    struct Case {
        std::string path, line;
    } cases[] = {
        {missingFolder, "Frame: the frame could not be written to " + missingFolder},
        {m_dir.Path(), "Frame: the frame could not be written to " + m_dir.Path()}, // a folder
        {tooLong, "Frame: the frame file's path is too long, no frame written"},
    };
    for (const Case &c : cases) {
        s_frameLines.clear();
        FrameRequestFrameFile(c.path.c_str());
        const u32 framesBefore = s_frames;
        Pass();
        Pass();
        EXPECT_EQ(s_frames, framesBefore + 2) << c.path;
        EXPECT_EQ(s_frameLines, std::vector<std::string>{c.line}) << c.path;
    }
    // Nothing was written under another name (a shortened path), and a good request works afterwards.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
    const std::string path = m_dir.File("frame.bmp");
    FrameRequestFrameFile(path.c_str());
    Pass();
    EXPECT_TRUE(ReadBmp(path) == s_lastFrame);
}

} // namespace

} // namespace frframefile_test
