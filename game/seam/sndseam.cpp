#include "game/seam/sndseam.h"

#include "engine/sound/artistry/artistry.h"

constinit TSeam<GameSoundProcs> g_gameSoundSeam{{
    ArtistryGetState, // artistryGetState
}};
