// The options' Sound page's look at the sound system's bridge to the optional outside music library, and
// the chat log's one sound. The defaults are the sound system itself; the seam stays so that tests can show
// each state and count the sounds. Everything else of the sound system the game calls directly. Tests
// register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct GameSoundProcs {
    // ArtistryGetState: 0 not installed, 1 installed but not usable, 2 ready, 3 playing. Default: the
    // bridge's own state (ArtistryGetState).
    u32 (*artistryGetState)();
    // Plays a sound file once by its archive path. Default: SndPlay.
    void (*sndPlay)(const wchar *fileName, u32 flags);
};
extern TSeam<GameSoundProcs> g_gameSoundSeam;
