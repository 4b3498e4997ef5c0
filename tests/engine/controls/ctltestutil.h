// Shared helpers of the control tests: a log reader, stand-in materials and the fixture.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grmaterial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::string Utf8(const wchar *text) {
    std::string out(StrUtf8Bytes(text), '\0');
    out.resize(StrToUtf8(out.data(), text, (u32)out.size()));
    return out;
}

class CtlTestLog {
public:
    CtlTestLog() : m_queue(LogQueueCreate(0)) {}
    ~CtlTestLog() { LogQueueDestroy(m_queue); }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        u32 severity;
        while (const wchar *text = LogQueueRead(m_queue, &severity)) lines.push_back(Utf8(text));
        return lines;
    }

private:
    LogQueue *m_queue;
};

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
    CtlTestLog m_log;
};
