// The bundle drop button (GmBundleProc, HUD child "Bundle"): a tip-window button shown while the controlled
// character carries a bundle; a click drops it. It fades in when a bundle is picked up and out when dropped.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 BUNDLE_TEXT_CAPTION = 762;
constexpr u32 BUNDLE_CHILD_BUTTON = 0;
// The bundle the button shows (0: none).
u32 GmBundleGetItem(u32 frameId);

i32 GmBundleProc(const FrameMsgHdr &hdr, void *data, void *out);
