// The placement control: while the player customises the interface, a transparent frame laid over one
// movable window of the game view (its target, a sibling found by child code), drawn as an outline with
// the window's title. Dragging it moves the window, its edge and corner handles resize it, the arrow keys
// nudge it by one pixel, and every finished change is stored as the window's window preference.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Create parameter (copied at creation).
struct UiCtlPlaceCreate {
    u32 targetCode; // the target's child code in the control's parent
    u32 pref;       // the target's window preference
};

// The frame style the control adds to itself: it sits above the windows it places, unclipped.
constexpr u32 UI_CTL_PLACE_STYLES = FRAME_STYLE_POPUP;
// The target style that lets the nearest anchor be the parent's centre.
constexpr u32 UI_CTL_PLACE_TARGET_CENTERABLE = 0x800;
// Side of the square handles on the corners and edge midpoints, in UI units.
constexpr float UI_CTL_PLACE_HANDLE = 8.0f;
// Outline colours: with the key focus, under the mouse, otherwise; the title's colour.
constexpr u32 UI_CTL_PLACE_COLOR_FOCUS = 0xFFFFFF00;
constexpr u32 UI_CTL_PLACE_COLOR_HOVER = 0xFFFFFFFF;
constexpr u32 UI_CTL_PLACE_COLOR = 0xFFC8C8C8;
constexpr u32 UI_CTL_PLACE_COLOR_TITLE = 0xFFFFFF00;
// Dash pattern of the second outline drawn where the control's size differs from the target's.
constexpr u32 UI_CTL_PLACE_PATTERN_DASHED = 0x0F0F0F0F;

i32 UiCtlPlaceProc(const FrameMsgHdr &hdr, void *data, void *out);
