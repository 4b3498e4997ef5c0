// The frame demo's input scene and its scripted user (tools/framedemo/framedemo_input.cpp).
#pragma once

#include "base/core/types.h"
#include "engine/event/event.h"

// Takes "--input-scene" (the input scene, driven by a scripted user in a live run, the same scene without
// the script in a playback) or "--interactive" (the input scene in a window on the display, for the user
// to try mouse, keys and pad); false for other options.
bool FrameDemoInputOption(const char *name);
bool FrameDemoInputEnabled();
bool FrameDemoInputInteractive();
// At the start, once the frame system runs on the device.
void FrameDemoInputStart(HGrDevice device);
void FrameDemoBuildInputScene();
// After each drawn frame: the scripted user's next step (live runs with --input-scene only).
void FrameDemoInputOnFrame(u32 drawn);
