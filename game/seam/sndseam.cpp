/*
 * Fills the sound seam's default table, so calls reach the sound system until another table is
 * registered.
 */
#include "game/seam/sndseam.h"

#include "engine/sound/artistry/artistry.h"
#include "engine/sound/sndmain.h"

namespace {

void PlayOnce(const wchar *fileName, u32 flags) {
    SndPlay(fileName, flags);
}

} // namespace

constinit TSeam<GameSoundProcs> g_gameSoundSeam{{
    ArtistryGetState, // artistryGetState
    PlayOnce,         // sndPlay
}};
