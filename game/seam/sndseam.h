// The game's calls into the part of the sound system (engine/sound) that is not built yet: the bridge to
// the optional outside music library, whose state the options' Sound page shows. Everything else of the
// sound system the game calls directly. Tests register recording tables and put the defaults back with
// Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameSoundProcs {
    // ArtistryGetState: 0 not installed, 1 installed but not usable, 2 ready, 3 playing. Default: 0 (no
    // outside music library).
    u32 (*artistryGetState)();
};
extern TSeam<GameSoundProcs> g_gameSoundSeam;
