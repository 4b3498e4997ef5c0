// The colour picker: one colour of a fixed palette, shown as a grid of swatches. Each swatch is a button
// whose face is a grey base image tinted by the colour's shift (a guild colour or an item dye colour); it
// grows smoothly from 85 % to full size while hovered, focused, pressed or selected. A click selects the
// swatch and notifies the owner (6 with the index).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 GM_COLOR_PICK_ART = 0x2AC13; // 128 x 32: frames 0 (idle) and 2 (active), grey base 3
constexpr float GM_COLOR_SWATCH_IDLE = 0.85f;
constexpr float GM_COLOR_SWATCH_SMOOTHING = 0.075f; // seconds

struct GmCtlColorPickCreate {
    const u32 *palette; // packed colours
    u32 guild;          // guild colours instead of item dye colours
    u32 hideFirst;      // the first swatch shows no colour image
    u32 m_colorCount;
    u32 rows;
    u32 selection; // initial index
};
// Class messages of the picker.
enum : u32 {
    GM_CTL_COLOR_PICK_MSG_GET_SELECTION = 70, // out: u32
    GM_CTL_COLOR_PICK_MSG_SELECT = 71,        // data: index; presses that swatch
    GM_CTL_COLOR_PICK_MSG_FILL = 72,          // data: const GmCtlColorPickFill *
};
// Class messages of a swatch, above the button's.
enum : u32 {
    GM_CTL_COLOR_SWATCH_MSG_SET_IMAGES = 81, // data: the picker's art and swatch lists and the hide flag
    GM_CTL_COLOR_SWATCH_MSG_GET_SCALE = 82,  // out: float[2] {scale, target}
};

// Data of GM_CTL_COLOR_PICK_MSG_FILL.
struct GmCtlColorPickFill {
    const u32 *palette;
    u32 selection;
};

i32 GmCtlColorPickProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmCtlColorSwatchProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmCtlColorSwatchBaseProc(const FrameMsgHdr &hdr, void *data, void *out);

// A swatch's current and target scale, for tests.
void GmCtlColorSwatchGetScale(u32 swatchId, float *scale, float *target);
