// The cinematic effects: what a running cut scene adds to the screen. Two black letterbox bars, a skip button
// with the count of skip votes, subtitles, captions (on-screen labels) and a full-screen colour that fades
// the picture to a colour and back. The cinematic client drives it through game UI messages; the game view
// creates it as its child 1 (style 0x1080 when the view starts under a cut scene: it starts black).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    CHILD_BUTTON_SKIP = 0,
    CHILD_IMAGE_BAR_BOTTOM = 1,
    CHILD_IMAGE_BAR_TOP = 2,
    CHILD_IMAGE_OVERLAY = 3,
    CHILD_CAPTION = 4,
    CHILD_TEXT_SKIP_COUNT = 5,
    CHILD_TEXT_SUBTITLE = 6,
};
constexpr u32 GM_CINEMATIC_STYLE_BLACK = 0x1000; // starts with an opaque black overlay
constexpr u32 GM_CINEMATIC_DEV_KEY = 66;         // with Ctrl and Shift, for developers: the bars
constexpr u32 GM_CINEMATIC_DEV_MODIFIERS = 6;

i32 GmCinematicEffectsProc(const FrameMsgHdr &hdr, void *data, void *out);
// The height of each letterbox bar on a root of width x height: the picture keeps 1.85:1 when it can, and
// the bars together cover between an eighth and a half of the height.
f32 GmCinematicBarHeight(f32 width, f32 height);
// {0, bar height, 0, bar height} for the current screen.
FrameInsets GmCinematicGetBarMargins();
