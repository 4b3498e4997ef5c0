// The game's skins of the engine controls: one thin procedure on top of each engine control that names
// the engine procedure as its base and answers its requests for content, insets, text drawing, metrics
// and child procedures with the game's art, colours and sizes. Everything else goes to the base.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Text colours of the skins.
constexpr u32 UI_COLOR_TEXT = 0xFFF0F0F0;
constexpr u32 UI_COLOR_TEXT_DISABLED = 0xFFA0A0A0;
constexpr u32 UI_COLOR_TEXT_SELECTED = 0xFFFFEAB8;
constexpr u32 UI_COLOR_CAPTION_HOVER = 0xFFFFFFFF;

i32 UiCtlTextProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlTitleProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlLabelProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlListProc(const FrameMsgHdr &hdr, void *data, void *out);
// The opened list of a game drop list.
i32 UiCtlDropListListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlDropListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlSliderProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlScrollProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlViewProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlPageProc(const FrameMsgHdr &hdr, void *data, void *out);
// The page body and the tab classes the page control puts on its pages and tabs.
i32 UiCtlPageBodyProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlTabProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlTextSelectableProc(const FrameMsgHdr &hdr, void *data, void *out);

// Background and highlight art by the frame's state, as a child or a pushed class. Class flags:
constexpr u32 UI_HIGHLIGHT_OVERLAY = 0x01; // the overlay art on layer 9 instead
constexpr u32 UI_HIGHLIGHT_ART_2 = 0x02;
constexpr u32 UI_HIGHLIGHT_ART_4 = 0x04;
constexpr u32 UI_HIGHLIGHT_ART_8 = 0x08;
constexpr u32 UI_HIGHLIGHT_ART_10 = 0x10;
constexpr u32 UI_HIGHLIGHT_TINT = 0x20;
i32 UiCtlHighlightProc(const FrameMsgHdr &hdr, void *data, void *out);

// Edit boxes: the skins of the edit and the auto-complete edit push the edit-box class, which draws the
// background, caret, selection and input-method indicator and names the input-method windows.
i32 UiCtlEditProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlEditAutoCompleteProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlEditAutoCompleteListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlEditBoxProc(const FrameMsgHdr &hdr, void *data, void *out);
// The input-method candidate and reading windows and the candidate window's entries and page label.
i32 UiCtlImeCandProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlImeReadingProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlImeCandEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlImeCandTextProc(const FrameMsgHdr &hdr, void *data, void *out);

// A drawing class that paints a title strip with the frame's title over the top 20 units.
i32 UiCtlTitledPanelProc(const FrameMsgHdr &hdr, void *data, void *out);
