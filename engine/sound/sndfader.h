// A linear level with a timed fade, kept in millibels: the type faders of the sound system and the global
// occlusion ceiling. A fade goes from the current level to a target over a time; the master scale multiplies
// what the fade gives.
#pragma once

#include "base/core/types.h"

struct SndTypeFader {
    float master = 1.0f;
    float from = 1.0f;
    float to = 1.0f;
    u32 start = 0; // ms
    u32 end = 0;   // ms
    i32 level = 0; // millibels
    bool active = false;

    // A fade from the current level to scale (0..1) over ms from now.
    void Start(float scale, u32 ms, u32 now);
    // Moves the level to now; a fade that has run its time sets the target and stops.
    void Advance(u32 now);
};
