#include "game/seam/avseam.h"

namespace {

void NoSoundEnvironment(u32) {}

} // namespace

constinit TSeam<GameAvProcs> g_gameAvSeam{{
    NoSoundEnvironment, // avSetSoundEnvironment
}};
