// Shared fixture of the edit control tests: edits on the whole frame system, typing and pasting as the
// input handlers deliver them, and readers of the text, the clipboard and the text hook.
#pragma once

#include "base/os/osgamepad.h"
#include "base/rtl/array.h"
#include "engine/controls/ctledit.h"
#include "platform/clipboard/pctest.h"
#include "platform/window/pwtest.h"
#include "tests/engine/controls/ctltestutil.h"

#include <string>

class CtlEditFixture : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        PcTestReset();
        PwTestReset();
        s_textRects.clear();
        s_texts.clear();
    }
    void TearDown() override {
        PcTestReset();
        PwTestReset();
        CtlFrameTest::TearDown();
    }

    u32 MakeEdit(u32 styles = 0, u32 parent = 0, FrameRect rect = {10, 100, 218, 130}) {
        return Make(parent, CtlEditProc, rect, styles);
    }
    // Each character as the keyboard brings it: its key goes down (to the focus), the character follows.
    static void Type(const wchar *text) {
        for (const wchar *c = text; *c; ++c) {
            FrameKeyOnDown(KEY_TYPING, 0, 0);
            FrameKeyOnChar(FrameCharMsg{*c, 0, 0});
            FrameKeyOnUp(KEY_TYPING, 0, 0);
        }
    }
    static void Paste(const wchar *text) {
        OsClipboardSetText(text);
        Key(86, FRAME_MODIFIER_CTRL);
    }
    static std::u16string Text(u32 edit) {
        wchar buffer[512];
        CtlEditGetText(edit, 512, buffer);
        return buffer;
    }
    static std::u16string Clipboard() {
        TArray<wchar> text;
        const wchar *got = OsClipboardGetText(512, &text);
        return got ? std::u16string(got) : std::u16string();
    }
    static float TextWidth(u32 frameId, const wchar *text) {
        if (!*text) return 0;
        return FrameMeasureText(frameId, text, (u32)-1, {0, 0, 100000, 100}, FRAME_TEXT_SINGLE_LINE, -1, 0, nullptr)
            .x;
    }
    // The client rectangle in screen units.
    static FrameRect ClientRect(u32 frameId) { return FrameGetClientRect(frameId); }
    // A left press on the edit's centre, a double click when asked.
    static void MouseDown(u32 edit, u32 doubleClick) {
        const FrameRect c = ClientRect(edit);
        const float x = (c.x0 + c.x1) / 2, y = (c.y0 + c.y1) / 2;
        Move(x, y);
        FrameMouseEvent down{0, doubleClick, x / (float)WIDTH, y / (float)HEIGHT, 1, 0};
        FrameMouseOnDown(down);
        FrameMouseEvent up{0, 0, x / (float)WIDTH, y / (float)HEIGHT, 0, 0};
        FrameMouseOnUp(up);
    }
    static void AdvanceFades(float seconds) {
        FrameContentUpdate(seconds);
        FrameContentUpdate(seconds);
    }
    // Source over destination with the source's alpha.
    static u32 Blend(u32 src, u32 dst) {
        const u32 a = src >> 24;
        u32 out = 0xFF000000;
        for (u32 shift = 0; shift < 24; shift += 8) {
            const u32 s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
            out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
        }
        return out;
    }

    // Records the text hook's rectangles and texts, then lets the edit draw.
    static void RecordTextHook(u32 edit) { FrameSubclass(edit, TextHook, 0); }
    static i32 TextHook(const FrameMsgHdr &hdr, void *data, void *out) {
        if (hdr.msgId == CTL_EDIT_MSG_DRAW_TEXT) {
            const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
            s_textRects.push_back(text.rect);
            const u32 n = text.textStyle == (u32)-1 ? (u32)std::char_traits<char16_t>::length(text.text)
                                                   : text.textStyle;
            s_texts.push_back(std::u16string(text.text, n));
        }
        return FrameCallBaseProc(hdr, data, out);
    }
    static inline std::vector<FrameRect> s_textRects;
    static inline std::vector<std::u16string> s_texts;

    static constexpr u32 KEY_TYPING = 65; // a letter key the edit does not act on without Ctrl
};
