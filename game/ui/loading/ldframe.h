// The loading screen: the full-screen frame that covers the interface while the client enters a map. It
// shows the map's name, a background picture (a capture of the map being re-entered, or the loading art of
// the map's region), a download bar with a status line and a file count, and the game server's address.
// The game frame creates it as its child 0 when a map load begins and sends it LD_FRAME_MSG_FADE_OUT once
// the game view exists. One exists at a time; its state lives in this module.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// Create parameter (passed by pointer).
struct LdFrameCreateParam {
    u32 mapId;    // index into the maps' client data
    u32 mapShown; // non-zero: the current map is already created and is being re-entered
    u32 tracking; // first flag of DownloadTrackBegin
};

// Fade out (no data).
constexpr u32 LD_FRAME_MSG_FADE_OUT = 70;
// The map that never gets a capture.
constexpr u32 LD_FRAME_MAP_NO_CAPTURE = 855;

i32 LdFrameProc(const FrameMsgHdr &hdr, void *data, void *out);
// The bottom bar overlay (child 8).
i32 LdFrameArtProc(const FrameMsgHdr &hdr, void *data, void *out);

// The loading screen's frame id, 0 when none.
u32 LdFrameGetId();

// The status line and count line of a download status: phase, bytes received, rate (bytes a second) and
// files remaining ((u32)-1 unknown).
void LdFrameFormatStatus(u32 phase, u32 bytes, u32 rate, u32 remaining, TArray<TextCoded> *status,
                         TArray<TextCoded> *count);
// The size of the capture texture for a screen: each side rounded up to a power of two, at most 1024.
u32 LdFrameCaptureSide(u32 pixels);
// The loading art of a region index (any unknown index: the first).
u32 LdFrameRegionArt(u32 loadingArt);
