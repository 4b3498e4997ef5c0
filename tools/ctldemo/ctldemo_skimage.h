// ctldemo: a row of skill images, each running one of the image's effects (charge, countdown, recharge
// clock, hotkey, animated overlay, hover, selection, glow, capture flourish, unusable veil, desaturated
// icon). The skills mode places it; the sample content (the mode's start) must hold the images' art.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Builds the row inside rect of the parent: square images from the left, as many as fit (at most 11).
// Answers the number of images made.
u32 CtlDemoSkillImageRow(u32 parentId, const FrameRect &rect);
// Restarts the effects that run out (countdown, recharge, flourish); call it now and then (each second).
void CtlDemoSkillImageRowRefresh();
