#include "game/main/mainmap.h"

#include "base/rtl/file.h"
#include "engine/map/map.h"
#include "engine/map/path/pathmap.h"
#include "game/seam/mapseam.h"

namespace {

bool PathInSync() {
    return !MapIsCreated() || MapPathIsInSync();
}

void Fade(u32 environment, u32 value, float seconds) {
    if (MapIsCreated()) MapFadeEnvironment(environment, value, seconds);
}

// The client's fireworks: the kit's star (rings, spheres and the fourth row) and smoke puff, and its night
// sky ramp, by archive path. The show plays no sound of its own.
constexpr u32 FIREWORKS_STAR = 500113, FIREWORKS_SMOKE = 500114, FIREWORKS_SKY = 500115;

void FireworksStart(u32 mode) {
    if (!MapIsCreated()) return;
    wchar star[3], smoke[3], sky[3];
    MakeArchiveFilePath(FIREWORKS_STAR, star);
    MakeArchiveFilePath(FIREWORKS_SMOKE, smoke);
    MakeArchiveFilePath(FIREWORKS_SKY, sky);
    const wchar *const textures[4] = {star, star, smoke, star};
    MapStartFireworks(textures, sky, nullptr, mode);
}

void FireworksStop() {
    if (MapIsCreated()) MapStopFireworks();
}

} // namespace

void MainMapRegister() {
    static const GameMapProcs s_procs = [] {
        GameMapProcs procs = g_gameMapSeam.Defaults();
        procs.mapPathIsInSync = PathInSync;
        procs.mapIsCreated = MapIsCreated;
        procs.mapFadeEnvironment = Fade;
        procs.mapStartFireworks = FireworksStart;
        procs.mapStopFireworks = FireworksStop;
        return procs;
    }();
    g_gameMapSeam.Register(&s_procs);
}
