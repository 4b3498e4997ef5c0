#include "game/main/mainmap.h"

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

void FireworksStop() {
    if (MapIsCreated()) MapStopFireworks();
}

} // namespace

void MainMapRegister() {
    // The start of the fireworks waits for their particle show and the kit's fireworks textures.
    static const GameMapProcs s_procs = [] {
        GameMapProcs procs = g_gameMapSeam.Defaults();
        procs.mapPathIsInSync = PathInSync;
        procs.mapIsCreated = MapIsCreated;
        procs.mapFadeEnvironment = Fade;
        procs.mapFireworksStop = FireworksStop;
        return procs;
    }();
    g_gameMapSeam.Register(&s_procs);
}
