// The text button: a caption that acts as a button, drawn in its hover colour under the mouse. Notifies
// 6 on a click (value2: the double-click bit when clicks are reported on press), 7 with 1 or 0 when the
// mouse enters or leaves it, 8 with the decoding parameter when its decoded caption arrives.
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_TEXTBTN_STYLE_CLICK_ON_PRESS = 0x2000;
constexpr u32 CTL_TEXTBTN_STYLE_KEEP_MODELS = 0x4000;

// Class messages.
enum : u32 {
    CTL_TEXTBTN_MSG_CLICK = 70,
    CTL_TEXTBTN_MSG_GET_COLOR = 71,       // out: u32
    CTL_TEXTBTN_MSG_GET_HOVER_COLOR = 72, // out: u32
    CTL_TEXTBTN_MSG_GET_TEXT = 73,        // data: CtlTextBtnTextData
    CTL_TEXTBTN_MSG_GET_TEXT_LENGTH = 74, // out: u32
    CTL_TEXTBTN_MSG_SET_COLOR = 75,       // data: const u32 * colour
    CTL_TEXTBTN_MSG_SET_TEXT_STYLE = 76,  // data: the text style
    CTL_TEXTBTN_MSG_SET_HOVER_COLOR = 77, // data: const u32 * colour
    CTL_TEXTBTN_MSG_SET_MODEL_COLOR = 78, // data: const u32 * colour
    CTL_TEXTBTN_MSG_SET_CODED_TEXT = 79,  // data: const wchar *const *, the coded caption
    CTL_TEXTBTN_MSG_SET_TEXT = 80,        // data: CtlTextBtnPlainData
};

// Data of CTL_TEXTBTN_MSG_GET_TEXT.
struct CtlTextBtnTextData {
    wchar *buffer;
    u32 bufferChars;
};
// Data of CTL_TEXTBTN_MSG_SET_TEXT.
struct CtlTextBtnPlainData {
    const wchar *text;
    u32 maxChars;
};

// Create parameter: the coded caption, or null.
i32 CtlTextBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
void CtlTextBtnGetText(u32 frameId, wchar *text, u32 bufferChars);
void CtlTextBtnSetFont(u32 frameId, u32 value);
void CtlTextBtnSetCodedText(u32 frameId, const wchar *codedText);
void CtlTextBtnSetText(u32 frameId, const wchar *text, u32 maxChars);
