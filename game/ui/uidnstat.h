// The network and download status icon "DnStat": a 16 x 16 picture of the connection's quality by the last
// ping (good, medium, bad, none), an animated download picture over it while content downloads, and a
// tooltip with the frame time, the pings, the game server's address and what is left to download. The
// pregame and the game view create it.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

i32 DnStatProc(const FrameMsgHdr &hdr, void *data, void *out);
// Whether the download picture may show; 0 also ends an open tracking run. On at start.
void DnStatSetEnabled(u32 enabled);
u32 DnStatIsEnabled();
// Registers the icon as the pregame's network status icon (g_uiDnStatSeam, game/ui/uiseam.h).
void DnStatRegister();

// The image of a ping (ms): 0 good below 250, 1 medium below 750, 2 bad, 3 none when both are 0.
constexpr u32 DNSTAT_QUALITY_NONE = 3;
u32 DnStatQuality(u32 lastPing, u32 averagePing);
// The tooltip's text: frame time (ms), the pings, the server address (empty: none) and the progress in
// bytes (0: none).
void DnStatBuildTip(u32 frameMs, u32 lastPing, u32 averagePing, const wchar *address, u32 progress,
                    TArray<TextCoded> *text);
