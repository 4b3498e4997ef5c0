// The text label: one coded or plain text laid out in the frame's text style. It takes no mouse input,
// measures itself from its text and follows language changes. With CTLTEXT_STYLE_MODEL it keeps its text
// models so that their colour changes without a new layout.
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctldef.h"

constexpr u32 CTLTEXT_STYLE_CENTER_H = 0x4000;
constexpr u32 CTLTEXT_STYLE_RIGHT = 0x8000;
constexpr u32 CTLTEXT_STYLE_BOTTOM = 0x10000;
constexpr u32 CTLTEXT_STYLE_CENTER_V = 0x20000;
constexpr u32 CTLTEXT_STYLE_SINGLE_LINE = 0x80000;
constexpr u32 CTLTEXT_STYLE_MODEL = 0x100000;

// Class messages.
enum : u32 {
    CTLTEXT_MSG_GET_CODED_TEXT = 70,   // out: TArray<wchar> *
    CTLTEXT_MSG_GET_COLOR = 71,        // out: u32 ARGB
    CTLTEXT_MSG_GET_DECODED_TEXT = 72, // out: TArray<wchar> *
    CTLTEXT_MSG_SET_MODEL_COLOR = 73,  // data: const u32 * ARGB (CTLTEXT_STYLE_MODEL only)
    CTLTEXT_MSG_SET_COLOR = 74,        // data: const u32 * ARGB
    CTLTEXT_MSG_SET_TEXT_FLAGS = 75,   // data: the text flags
    CTLTEXT_MSG_SET_CODED_TEXT = 76,   // data: coded text
    CTLTEXT_MSG_SET_TEXT = 77,         // data: plain text
};

// Create parameter: the coded text, or null.
i32 CtlTextProc(const FrameMsgHdr &hdr, void *data, void *out);

// The coded (or plain) text with its terminator; empty when there is none.
void CtlTextGetCodedText(u32 frameId, TArray<wchar> *codedText);
// The decoded text with its terminator; empty while decoding is pending.
void CtlTextGetDecodedText(u32 frameId, TArray<wchar> *decodedText);
void CtlTextSetCodedText(u32 frameId, const wchar *codedText);
void CtlTextSetText(u32 frameId, const wchar *text);
