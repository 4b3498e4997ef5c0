/*
 * Answers the map calls when no map is registered: code waiting for path sync proceeds, while
 * checks for a created map fail.
 */
#include "game/seam/mapseam.h"

namespace {

bool InSync() {
    return true;
}
bool NotCreated() {
    return false;
}
void NoFade(u32, u32, float) {}
void NoFireworks(u32) {}
void Nothing() {}

} // namespace

constinit TSeam<GameMapProcs> g_gameMapSeam{{
    InSync,      // mapPathIsInSync
    NotCreated,  // mapIsCreated
    NoFade,      // mapFadeEnvironment
    NoFireworks, // mapStartFireworks
    Nothing,     // mapStopFireworks
}};
