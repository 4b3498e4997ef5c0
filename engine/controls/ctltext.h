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

// Create parameter: the coded text, or null.
i32 CtlTextProc(const FrameMsgHdr &hdr, void *data, void *out);

// The coded (or plain) text with its terminator; empty when there is none.
void CtlTextGetCodedText(u32 frameId, TArray<wchar> *codedText);
// The decoded text with its terminator; empty while decoding is pending.
void CtlTextGetDecodedText(u32 frameId, TArray<wchar> *decodedText);
void CtlTextSetCodedText(u32 frameId, const wchar *codedText);
void CtlTextSetText(u32 frameId, const wchar *text);
