// The announcement window ("Announcement"): one marked-up announcement text the character client handed to
// the game view, in a scroll view. It keeps no state and sends nothing.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 ANNOUNCEMENT_CHILD_VIEW = 0;
constexpr u32 ANNOUNCEMENT_VIEW_STYLES = 0x20080;

// Create parameter: the coded announcement text.
i32 GmAnnouncementProc(const FrameMsgHdr &hdr, void *data, void *out);
