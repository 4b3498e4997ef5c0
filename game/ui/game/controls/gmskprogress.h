// The skill progress control: a skill being used over time. The skill's icon, and beside or below it an
// action bar labelled with the skill's name that fills during the use; when the use ends the owner says
// whether it succeeded or was interrupted, and short flourishes fade over the icon. Style 0x1000 keeps the
// bar alone.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 GM_CTL_SKPROGRESS_STYLE_BAR_ONLY = 0x1000;

enum : u32 {
    GM_CTL_SKPROGRESS_MSG_SUCCEEDED = 70,
    GM_CTL_SKPROGRESS_MSG_SUCCEEDED_FULL = 71,
    GM_CTL_SKPROGRESS_MSG_INTERRUPTED = 72,
    GM_CTL_SKPROGRESS_MSG_GET_SKILL = 73, // out u32
    GM_CTL_SKPROGRESS_MSG_SET_SKILL = 74, // skill id (by value)
    GM_CTL_SKPROGRESS_MSG_START = 75,     // const f32 seconds
    GM_CTL_SKPROGRESS_MSG_QUERY = 99,     // out void *: the instance (tests)
};

// Child codes.
enum : u32 {
    GM_SKPROGRESS_CHILD_ICON = 0,
    GM_SKPROGRESS_CHILD_SUCCESS = 1,
    GM_SKPROGRESS_CHILD_INTERRUPTED = 2,
    GM_SKPROGRESS_CHILD_INTERRUPTED_GLOW = 3,
    GM_SKPROGRESS_CHILD_BAR = 4,
};

// A flourish's create parameter.
struct GmCtlSkProgressArtParam {
    const wchar *artworkStaticFilename;
    u32 artSize[2];
    f32 borders[4];
    f32 fadeInSeconds;
    f32 fadeInOpacity;
    f32 fadeOutSeconds; // +infinity: stays
};

i32 GmCtlSkProgressProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmCtlSkProgressArtProc(const FrameMsgHdr &hdr, void *data, void *out);
// Whether the control counts as sitting in the lower half of the screen (tests).
u32 GmCtlSkProgressIsLowerHalf(u32 frameId);
