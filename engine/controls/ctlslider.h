// The slider: picks an integer from a range by dragging a thumb, by holding a click on the track (which
// pages the thumb towards the pointer with auto-repeat) or with the arrow keys. The position is a fraction
// of the track; the value is the fraction scaled to the range and rounded. Notifications: 6 the left
// button went down; 7 a user action changed the value (value1); 8 the button was released (value1).
// CTL_SLIDER_MSG_SET_VALUE and _GET_VALUE go through the shared wrappers CtlBtnSetChecked and
// CtlBtnIsChecked.
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_SLIDER_STYLE_VERTICAL = 0x2000;

// Class messages.
enum : u32 {
    CTL_SLIDER_MSG_SET_RANGE = 70, // data: const CtlSliderRange *
    CTL_SLIDER_MSG_SET_VALUE = 71, // data: the value, within the range
    CTL_SLIDER_MSG_GET_VALUE = 72, // out: i32
    CTL_SLIDER_MSG_METRICS = 73,   // sent to itself; out: CtlSliderMetrics
};

// Create parameter (optional) and data of CTL_SLIDER_MSG_SET_RANGE.
struct CtlSliderRange {
    i32 min, max;
};
// Answer of CTL_SLIDER_MSG_METRICS, default {4, 16, 8}.
struct CtlSliderMetrics {
    float trackThickness, thumbHeight, thumbWidth;
};

i32 CtlSliderProc(const FrameMsgHdr &hdr, void *data, void *out);
