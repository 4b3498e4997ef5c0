#include "game/seam/sndseam.h"

namespace {

u32 NotInstalled() {
    return 0;
}

} // namespace

constinit TSeam<GameSoundProcs> g_gameSoundSeam{{
    NotInstalled, // artistryGetState
}};
