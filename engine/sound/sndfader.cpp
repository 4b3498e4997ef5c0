/*
 * Turns clock times into a volume level: Start records a fade's end points, and Advance
 * interpolates linearly between them and stores millibels.
 */
#include "engine/sound/sndfader.h"

#include "engine/sound/sndmain.h"

#include <algorithm>

void SndTypeFader::Start(float scale, u32 ms, u32 now) {
    start = now;
    end = now + ms;
    from = SndMbToLinear(level);
    to = scale;
    active = true;
}

void SndTypeFader::Advance(u32 now) {
    // Times compare by signed difference: the clock wraps.
    if ((i32)(now - end) <= 0 && (i32)(start - end) < 0) {
        // The span is above zero here: a fade of 0 ms fails the test above and jumps to its
        // target.
        const float span = (float)(end - start);
        const float t = (float)(now - start) / span;
        level =
            SndLinearToMb(std::clamp(master * std::clamp(from + t * (to - from), 0.0f, 1.0f), 0.0f, 1.0f));
    } else {
        level = SndLinearToMb(std::clamp(to * master, 0.0f, 1.0f));
        active = false;
    }
}
