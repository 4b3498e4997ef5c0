// The target display (GmTargetProc, HUD child "Target"): while the user has a manually selected target it shows
// that agent's health bar and caption on a tip background tinted by the target's allegiance, with a small
// clear button that drops the selection. Everything is derived from the selection each time it changes.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    TARGET_CHILD_STATUS = 0,
    TARGET_CHILD_BACKGROUND = 1,
    TARGET_CHILD_CLEAR = 2,
};
// The clear button's art: 16 x 16 images (normal, under the mouse, pushed) of a 64 x 16 strip.
constexpr u32 TARGET_CLEAR_ART = 293019;

// The tint of the background for a target (0: untinted).
u32 GmTargetTint(u32 targetAgentId);
void GmTargetRefresh(u32 frameId);

i32 GmTargetProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmTargetClearBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
