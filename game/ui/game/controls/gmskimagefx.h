// The effect frames of the skill image: one frame procedure per kind of effect, each laid over the whole
// icon, mouse-transparent, on a fixed sibling layer. The skill image creates and destroys them.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// The procedure and sibling layer of an effect child code (below GM_SKIMAGE_FX_COUNT).
FrameProc GmCtlSkImageFxGetProc(u32 child);
i32 GmCtlSkImageFxGetLayer(u32 child);
// Creates the effect child of the skill image (asserting that it does not exist): covers the image,
// mouse-transparent, on its layer.
u32 GmCtlSkImageFxCreate(u32 parentId, u32 child, void *createParam);

// Messages of the effects.
enum : u32 {
    GM_SKIMAGE_FX_MSG_SET = 70,   // adrenaline fill, countdown colour, hotkey, clock pair, failed query
    GM_SKIMAGE_FX_MSG_SET2 = 71,  // adrenaline timer, countdown pair, requirement record
    GM_SKIMAGE_FX_MSG_QUERY = 99, // out void *: the effect's instance (tests)
};
constexpr u32 GM_SKIMAGE_FX_NOTIFY_CLOCK_DONE = 6;

// The requirement overlay's record (GM_SKIMAGE_FX_MSG_SET2), answered with out u32 changed.
struct GmSkImageRequirements {
    u32 providedLink;
    u32 requiredLink;
    u32 requiredWeaponType;
    u32 failed;
};

// State of the effects (tests).
struct GmSkImageAdrenalineState {
    f32 fill;
    f32 timer;
    f32 flashThreshold;
    u32 flash;
    u32 image;
};
bool GmCtlSkImageFxGetAdrenaline(u32 frameId, GmSkImageAdrenalineState *state);
u32 GmCtlSkImageFxGetHotkey(u32 frameId);
u32 GmCtlSkImageFxGetHotkeyImage(u32 key); // -1: nothing drawn
const GmSkImageRequirements *GmCtlSkImageFxGetRequirements(u32 frameId);
class GmClock;
const GmClock *GmCtlSkImageFxGetClock(u32 frameId);
