// libFuzzer target of cinematic scripts: any bytes parse (what comes before a fault stays); the script is
// started with two character tokens, each of its first tracks is started in turn and it plays for a few
// seconds of frames. The camera stays finite with a field of view in range; loops stay under the cap. Nothing
// may crash, assert or leak.
#include "game/world/cinematic/cicliscript.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > CINE_MAX_SCRIPT_BYTES) return 0;
    CinematicScript script(data, (u32)size);
    script.DefineCharacter(1, 11, u"one");
    script.DefineCharacter(2, 0, u"nobody");
    script.Start();
    u32 tracks = script.TrackCount() < 6 ? script.TrackCount() : 6;
    for (u32 frame = 0; frame < 24; ++frame) {
        if (frame % 4 == 0 && frame / 4 < tracks) script.StartTrack(frame / 4);
        script.Advance(0.25f);
        if (script.ActionCount() > CINE_MAX_ACTIONS) abort();
        float position[3], lookAt[3], fov;
        script.GetCamera(position, lookAt, &fov);
        for (float v : position)
            if (!std::isfinite(v)) abort();
        if (!(fov >= 0.5235988f && fov <= 2.3561945f)) abort();
    }
    script.Skip();
    script.Stop();
    return 0;
}
