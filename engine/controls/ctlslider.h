// The slider: picks an integer from a range by dragging a thumb, by holding a click on the track (which
// pages the thumb towards the pointer with auto-repeat) or with the arrow keys. The position is a fraction
// of the track; the value is the fraction scaled to the range and rounded. Notifications: 6 the left
// button went down; 7 a user action changed the value (value1); 8 the button was released (value1).
// Messages 71 (set value) and 72 (get value) go through the shared wrappers CtlBtnSetChecked and
// CtlBtnIsChecked.
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_SLIDER_STYLE_VERTICAL = 0x2000;

// Create parameter (optional) and data of message 70.
struct CtlSliderRange {
    i32 min, max;
};
// Answer of the metrics hook (message 73), default {4, 16, 8}.
struct CtlSliderMetrics {
    float trackThickness, thumbHeight, thumbWidth;
};

i32 CtlSliderProc(const FrameMsgHdr &hdr, void *data, void *out);
