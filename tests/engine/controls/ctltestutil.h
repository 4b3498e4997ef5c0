// Shared helpers of the control tests: a log reader, stand-in materials and the fixture.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grmaterial.h"
#include "tests/engine/text/txtestutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A handle that the walk only duplicates and closes: a bare reference-counted object.
inline HGrMaterial TestMaterial() {
    struct Object : CRefObject {};
    return (HGrMaterial)HandleCreate(new Object, "HGrMaterial", 0, nullptr, nullptr);
}

// A text style with the markup tag name, on a font slot of its own with the built-in glyphs at the line
// height (in pixels, one UI unit each).
inline i32 TestTextStyle(u32 style, const wchar *name, u32 lineHeight) {
    const u32 extents[2] = {8, lineHeight};
    FrameFontDefine(0, 0, style, 0, extents, 0, nullptr, nullptr);
    const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    FrameTextStyleSet(style, style, 0, white, name);
    return FrameTextStyleFind(name);
}

// The frame core on an 800 x 600 screen of one unit a pixel, and the log read back.
class CtlTest : public testing::Test {
protected:
    void SetUp() override { FrameCoreStartup(800, 600, 1); }
    void TearDown() override {
        FrameCoreShutdown();
        FrameFontShutdown();
        FrameTextReset();
    }
    TestLog m_log;
};

// ---- Controls on the whole frame system: the software device in hidden mode at one UI unit a pixel, the
// render cache (whose draw order the hit tests walk), content, timer and text modules, the input layers,
// the built-in font, and the text engine with string files held in memory (string n of file 0 is the
// n-th text given to Strings). Input goes to the frame system's input handlers as the event pump hands it.
#include "base/rtl/time.h"
#include "engine/controls/ctldef.h"
#include "engine/event/event.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "tests/engine/frame/frinputtest.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/text/txtestutil.h"

class CtlFrameTest : public TextTest {
protected:
    static constexpr u32 WIDTH = 400, HEIGHT = 300;

    void SetUp() override {
        TextTest::SetUp();
        // The text engine's property context keeps a clock of its own: a fixed one, so pictures repeat.
        TimeSetContextClock(0x1000000, 0);
        frinput::g_msgs.clear();
        frinput::g_behaviour.clear();
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FrameCacheRegister();
        FrameContentRegister();
        FrameTimerRegister();
        FrameTextRegister();
        FrameCursorRegister();
        FrameCacheSetDevice(m_device);
        FrameCoreStartup((float)WIDTH, (float)HEIGHT, 1);
        FrameInputRegisterHooks();
        const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        FrameTextStyleSet(0, 0, 0, white, u"normal");
        CtlStartup();
    }
    void TearDown() override {
        FrameCoreShutdown();
        FrameInputReset();
        FrameFontShutdown();
        FrameTextReset();
        FrameModelFlushArt();
        FrameCacheSetDevice(nullptr);
        g_frameInputSeam.Register(nullptr);
        g_frameMouseSeam.Register(nullptr);
        g_frameKeySeam.Register(nullptr);
        g_frameGamepadSeam.Register(nullptr);
        g_frameNonClientSeam.Register(nullptr);
        g_frameCacheSeam.Register(nullptr);
        g_frameContentSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
        g_frameTextStyleSeam.Register(nullptr);
        g_frameCursorPartSeam.Register(nullptr);
        FrameRegisterMarkerImage(nullptr);
        m_testDevice.Stop();
        m_device = nullptr;
        TextTest::TearDown();
    }

    // String file 0 of language 0 holding these texts as strings 0, 1, ...; coded strings by Coded(n).
    void Strings(const std::vector<std::u16string> &texts, u32 language = 0) {
        SetFiles(language, 1);
        std::vector<std::vector<u8>> records;
        for (const std::u16string &text : texts) records.push_back(TestPlainRecord(text));
        PutFile(language, 0, records);
    }
    static const wchar *Coded(u32 stringId) { return TextEncodeId(stringId); }
    // Lets pending decodes finish.
    static void Decode() { TextCacheUpdate(100); }

    // A frame of a control procedure at a rect of its parent (0: the root), positioned at once.
    u32 Make(u32 parent, FrameProc proc, FrameRect rect, u32 styles = 0, void *createParam = nullptr,
             u32 code = 0) {
        u32 id = FrameCreate(parent, styles, code, proc, createParam, nullptr);
        FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return id;
    }
    // A parent that records the notifications of its children.
    u32 Parent(FrameRect rect = {0, 0, (float)WIDTH, (float)HEIGHT}) {
        u32 id = FrameCreate(0, 0, 0, frinput::Proc, nullptr, nullptr);
        FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return id;
    }
    // Control notifications {code, value1} the frame's parent got from it, in order.
    static std::vector<std::pair<u32, u32>> Notes(u32 childId) {
        std::vector<std::pair<u32, u32>> out;
        for (const NoteRecord &n : s_notes)
            if (n.childId == childId && n.code >= FRAME_NOTIFY_EX) out.push_back({n.code, n.value1});
        return out;
    }
    struct NoteRecord {
        u32 childId, code, value1;
        unsigned_ptr value2;
    };
    static inline std::vector<NoteRecord> s_notes;
    // Records FRAME_MSG_NOTIFY on the parent made by Parent().
    void RecordNotes(u32 parentId) {
        s_notes.clear();
        frinput::g_behaviour[parentId] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const FrameNotifyData &n = *(const FrameNotifyData *)data;
                s_notes.push_back({n.childId, n.notifyId, n.value1, n.value2});
            }
            return 0;
        };
    }

    // One update's positions, content and drawing over a cleared screen.
    void Render(u32 clear = 0xFF000000) {
        FrameRectUpdatePass();
        GrDeviceValidate(m_device);
        FrameContentUpdate(1.0f / 60);
        GrDeviceClear(m_device, 3, clear);
        FrameCacheRender(1.0f / 60);
        GrDeviceEndFrame(m_device);
    }
    // The back buffer, of the test screen's size unless a fixture resized the device.
    std::vector<u32> ReadPixels(u32 width = WIDTH, u32 height = HEIGHT) {
        std::vector<u32> pixels(width * height);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{width, height}, pixels.data());
        GrDeviceFlush(m_device);
        return pixels;
    }
    // The pixel at UI position (x, y): y grows upward in UI units, downward in the picture.
    static u32 PixelAt(const std::vector<u32> &pixels, u32 x, u32 y) {
        return pixels[(HEIGHT - 1 - y) * WIDTH + x] | 0xFF000000;
    }

    // Whether two colours differ by at most 2 in every channel: the software device's colour arithmetic
    // turns 0x40 into 0x3F and 0x80 into 0x7E.
    static bool Near(u32 a, u32 b) {
        for (u32 shift = 0; shift < 32; shift += 8) {
            int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
            if (d < -2 || d > 2) return false;
        }
        return true;
    }

    // Input as the event pump hands it to the frame system.
    static void Event(u32 id, const void *data, u32 bytes) {
        int handled = 0;
        EventInfo info{0, id, bytes, &handled, nullptr};
        switch (id) {
        case EVENT_MOUSE_DOWN: FrameMouseOnDown(&info, data); break;
        case EVENT_MOUSE_UP: FrameMouseOnUp(&info, data); break;
        case EVENT_MOUSE_MOVE: FrameMouseOnMove(&info, data); break;
        case EVENT_KEY_DOWN: FrameKeyOnDown(&info, data); break;
        case EVENT_KEY_UP: FrameKeyOnUp(&info, data); break;
        default: FAIL() << "event " << id;
        }
    }
    static void Mouse(u32 id, u32 button, float x, float y, u32 buttons) {
        FrameMouseEvent evt{button, 0, x / (float)WIDTH, y / (float)HEIGHT, buttons, 0};
        Event(id, &evt, sizeof(evt));
    }
    static void Move(float x, float y, u32 buttons = 0) { Mouse(EVENT_MOUSE_MOVE, 5, x, y, buttons); }
    static void Down(float x, float y) { Mouse(EVENT_MOUSE_DOWN, 0, x, y, 1); }
    static void Up(float x, float y) { Mouse(EVENT_MOUSE_UP, 0, x, y, 0); }
    static void Click(float x, float y) {
        Move(x, y);
        Down(x, y);
        Up(x, y);
    }
    static void Key(u32 key, u32 modifiers = 0) {
        u32 words[3] = {key, 0, modifiers};
        Event(EVENT_KEY_DOWN, words, sizeof(words));
        Event(EVENT_KEY_UP, words, sizeof(words));
    }

    CTestDevice m_testDevice{TEST_DEVICE_FONT};
    HGrDevice m_device = nullptr;
};
