// The world's clients' calls into the agent view (game/agentview), which sits above them and is not built
// yet: the sound environment of the map, the hostility shown on a character. Each member says what its
// default does while there is no agent view. The agent view registers this one table from its own
// registration call. Tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameAvProcs {
    void (*avSetSoundEnvironment)(u32 environment); // AvSetSoundEnvironment. Default: nothing.
    void (*avRefreshCharHostility)(u32 agentId);    // AvRefreshCharHostility. Default: nothing.
};
extern TSeam<GameAvProcs> g_gameAvSeam;
