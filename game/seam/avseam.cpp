#include "game/seam/avseam.h"

namespace {

void NoSoundEnvironment(u32) {}
void NoHostility(u32) {}
void Nothing1(u32) {}
void Nothing2(u32, u32) {}

} // namespace

constinit TSeam<GameAvProcs> g_gameAvSeam{{
    NoSoundEnvironment, // avSetSoundEnvironment
    NoHostility,        // avRefreshCharHostility
    Nothing2,           // avItemViewCreate
    Nothing1,           // avItemViewRefresh
    Nothing1,           // avItemViewDrop
    Nothing2,           // avItemViewSetOwner
    Nothing2,           // avItemViewHandOver
    Nothing2,           // avAgentQueueValue
}};
