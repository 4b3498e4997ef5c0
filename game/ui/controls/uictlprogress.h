// The game's progress bars: four skins over the engine progress bar (CtlProgressProc), which keeps the
// values, animates the fill and asks its top class to build the models (CTL_PROGRESS_MSG_DRAW_BAR) and to
// redraw (CTL_PROGRESS_MSG_INVALIDATE).
//   Action: casting-style bars with four textured skins, a skin cross-fade and two flashes.
//   Fill: one fill texture and a border, both tinted by colours that blend over half a second, with rate
//   arrows.
//   Rect: a plain one-pixel-framed rectangle whose highlight decays like a critically damped spring.
//   Stat: health and energy style bars with ten textured skins, eight team-coloured ones, a secondary
//   value, rate arrows, text and overlay markers.
// Each registered procedure jumps to its instance procedure; all four name CtlProgressProc as their base.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 UI_CTL_PROGRESS_ACTION_SKINS = 4; // also "no skin"
constexpr u32 UI_CTL_PROGRESS_STAT_SKINS = 9;   // also "no skin"
constexpr u32 COLOR_IDS = 8;                    // also "no team colour"
constexpr u32 FILL_SOURCE_INDICES = 18;         // stat sources; this index means no texture

// Class messages of the action bar.
constexpr u32 UI_CTL_PROGRESS_ACTION_MSG_FLASH_0 = 80;
constexpr u32 UI_CTL_PROGRESS_ACTION_MSG_FLASH_1 = 81;
constexpr u32 UI_CTL_PROGRESS_ACTION_MSG_SKIN = 82; // data: skin 0..4
// Class messages of the fill bar.
constexpr u32 UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR = 80; // data: pointer to ARGB
constexpr u32 UI_CTL_PROGRESS_FILL_MSG_FILL_COLOR = 81;   // data: pointer to ARGB
constexpr u32 UI_CTL_PROGRESS_FILL_MSG_RATE_ARROWS = 82;  // data: signed count
// Class messages of the rect bar.
constexpr u32 UI_CTL_PROGRESS_RECT_MSG_HIGHLIGHT = 80;
constexpr u32 UI_CTL_PROGRESS_RECT_MSG_COLOR = 81; // data: pointer to ARGB (alpha ignored)
// Class messages of the stat bar.
constexpr u32 UI_CTL_PROGRESS_STAT_MSG_MARKER_0 = 80;   // data: flag
constexpr u32 UI_CTL_PROGRESS_STAT_MSG_SECONDARY = 81;  // data: value (0xFFFFFFFF none)
constexpr u32 UI_CTL_PROGRESS_STAT_MSG_RATE_ARROWS = 82; // data: signed count
constexpr u32 UI_CTL_PROGRESS_STAT_MSG_MARKER_1 = 83;   // data: flag
constexpr u32 UI_CTL_PROGRESS_STAT_MSG_SKIN = 84;       // data: skin 0..9
constexpr u32 UI_CTL_PROGRESS_STAT_MSG_COLOR_ID = 85;   // data: team colour 0..8
// Styles of the stat bar.
constexpr u32 UI_CTL_PROGRESS_STAT_STYLE_TEXT = 0x8000;    // text always drawn, never clipped horizontally
constexpr u32 UI_CTL_PROGRESS_STAT_STYLE_WIDE = 0x10000;   // wide border, no insets
constexpr u32 UI_CTL_PROGRESS_STAT_STYLE_DIMMED = 0x20000; // every model alpha 60, no cross-fade

i32 UiCtlProgressActionProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlProgressFillProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlProgressRectProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlProgressStatProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlProgressActionInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlProgressFillInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlProgressRectInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlProgressStatInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- The arithmetic of the skins ------------------------------------------------------------------------

// Smooth step over an animation of length T with t seconds left: rises from 0 (t = T) to 1 (t = 0).
float UiCtlProgressSmoothStep(float t, float T);
// The fill bar's colour blend from oldColor to newColor with t of the 0.5 s left.
u32 UiCtlProgressBlendColor(u32 oldColor, u32 newColor, float t);

// One quad of a fill-source bar: x from x0 to x1, texture u from u0 to u1.
struct UiCtlProgressQuad {
    float x0, x1, u0, u1;
};
// A fill source's image placement: texture rectangle, image size in pixels and fill-edge columns.
struct UiCtlProgressImage {
    float s0, t0, s1, t1;
    u32 width, height;
    i32 a, b;
};
// The quads (up to 3, answered as the count) of a fill-source bar over rect for current of max.
u32 UiCtlProgressFillQuads(const FrameRect &rect, const UiCtlProgressImage &image, u32 current, u32 max,
                           UiCtlProgressQuad quads[3]);
// The rate arrows (count n, signed: below 0 they point left) of height h beside a text of width tw
// centred in rect; answers how many fit (at most room are written).
u32 UiCtlProgressRateArrows(const FrameRect &rect, i32 n, float h, float tw, FrameRect *arrows, u32 room);
// One step of the rect bar's highlight spring towards target (smooth time 0.5 s).
void UiCtlProgressSpring(float *value, float *velocity, float target, float dt);
