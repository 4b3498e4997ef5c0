// The world's clients' calls into the map (engine/map): whether its path data is in step with the server,
// whether a map is created, the environment's fades and fireworks. The map sits in the engine below the
// game; the game joins it to these calls once its module registers the table. Each member says what its
// default does while there is no map. Tests register recording tables and put the defaults back with
// Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameMapProcs {
    bool (*mapPathIsInSync)(); // MapPathIsInSync. Default: in step (true).
    bool (*mapIsCreated)();    // MapIsCreated. Default: no map created (false).
    // MapFadeEnvironment(environment tag, value, seconds). Default: nothing.
    void (*mapFadeEnvironment)(u32 environment, u32 value, float seconds);
    // MapStartFireworks(mode) with the client's fixed fireworks texts; MapStopFireworks. Defaults: nothing.
    void (*mapStartFireworks)(u32 mode);
    void (*mapStopFireworks)();
};
extern TSeam<GameMapProcs> g_gameMapSeam;
