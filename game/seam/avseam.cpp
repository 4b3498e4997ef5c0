#include "game/seam/avseam.h"

namespace {

void NoSoundEnvironment(u32) {}
void NoHostility(u32) {}
void Nothing1(u32) {}
void Nothing2(u32, u32) {}
void NoPlayerView(u32, u32, u32) {}
void NoPoolPair(u32, u32, float, float) {}
void NoGain(u32, i32) {}
void NoCounterGain(u32, u32, i32) {}
u32 NoCondition(u32) {
    return 0;
}
// Runs proc before returning, so the caller must have its state ready beforehand; proc must not be
// null.
void RunAtOnce(void (*proc)()) {
    proc();
}

} // namespace

// Entries go by position. Nothing1 and Nothing2 fill several members, so a misplaced entry can
// still compile.
constinit TSeam<GameAvProcs> g_gameAvSeam{{
    NoSoundEnvironment, // avSetSoundEnvironment
    NoHostility,        // avRefreshCharHostility
    Nothing2,           // avItemViewCreate
    Nothing1,           // avItemViewRefresh
    Nothing1,           // avItemViewDrop
    Nothing2,           // avItemViewSetOwner
    Nothing2,           // avItemViewHandOver
    Nothing2,           // avAgentQueueValue
    Nothing2,           // avCreateChar
    NoPlayerView,       // avCreatePlayerChar
    Nothing1,           // avRemoveAgent
    Nothing1,           // avOnTeamChanged
    Nothing2,           // avSetAllegiance
    NoPoolPair,         // avSetPoolPair
    NoGain,             // avShowExperienceGain
    NoCounterGain,      // avShowCounterGain
    Nothing1,           // avSetViewAgent
    NoCondition,        // avQueryCondition
    RunAtOnce,          // avQueueCallback
    [] {},              // avRefreshAllCharHostility
}};
