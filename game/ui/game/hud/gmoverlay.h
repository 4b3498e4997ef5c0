// The screen flash: a full-screen translucent colour over the game view that the agent view asks for. The
// game view creates it (child 9) with the message's record as create parameter and fades it out; the frame
// only draws its colour and takes no mouse input.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// UI_MSG_OVERLAY_SHOW's record and the create parameter.
struct GmOverlayShow {
    u32 color; // ARGB
    u32 value; // 1
};
constexpr u32 GM_OVERLAY_CONTENT_LAYER = 8;

i32 GmOverlayProc(const FrameMsgHdr &hdr, void *data, void *out);
// A one-layer material of a solid colour with the texture operation, texture flags 18 and material flags 992
// (the flash and the cinematic fade share it).
HGrMaterial GmSolidColorMaterial(u32 color, u32 texOp);
