#include "game/seam/avseam.h"

namespace {

void NoSoundEnvironment(u32) {}
void NoHostility(u32) {}

} // namespace

constinit TSeam<GameAvProcs> g_gameAvSeam{{
    NoSoundEnvironment, // avSetSoundEnvironment
    NoHostility,        // avRefreshCharHostility
}};
