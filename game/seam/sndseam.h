// The options' Sound page's look at the sound system's bridge to the optional outside music library. The
// default is the bridge itself; the seam stays so that tests can show each of its states. Everything else
// of the sound system the game calls directly. Tests register recording tables and put the defaults back
// with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameSoundProcs {
    // ArtistryGetState: 0 not installed, 1 installed but not usable, 2 ready, 3 playing. Default: the
    // bridge's own state (ArtistryGetState).
    u32 (*artistryGetState)();
};
extern TSeam<GameSoundProcs> g_gameSoundSeam;
