/*
 * Provides the model table's defaults, so game code can drive models that do not exist. Setters
 * discard their arguments, and the queries report zero results.
 */
#include "game/seam/mdlseam.h"

namespace {

void Nothing() {}
void NothingU32(u32) {}
void NothingFloat(float) {}
void NothingView(const float *, const float *) {}
void NoPosition(HModel, const GrVec3 &, const GrVec3 &) {}
void NoScale(HModel, float) {}
// Neither array is touched, so entries from an earlier call stay; rely on the returned 0.
u32 NoActionPoint(HModel, u32, TArray<GrVec3> *, TArray<GrVec3> *) {
    return 0;
}
void NoBlit(HModel, u32, HGrTexture) {}
void NoWind(const GrVec3 &) {}
u32 NoMaterialMode() {
    return 0;
}
// Writes both outputs unconditionally, so neither pointer may be null. With count 0 the range is
// empty and index 0 names no sequence.
void NoSequences(HModel, u32, u32 *count, u32 *firstIndex) {
    *count = 0;
    *firstIndex = 0;
}
void NoSequencePlay(HModel, u32, u32) {}

} // namespace

// Order matters: several entries share NothingU32, so a misplaced one still compiles.
constinit TSeam<GameModelProcs> g_gameModelSeam{{
    NothingU32,     // modelSetFileCaching
    NothingU32,     // modelDisableImpostors
    NothingU32,     // modelForceFullDetail
    Nothing,        // modelSystemFlush
    Nothing,        // modelImpostorInit
    Nothing,        // modelImpostorShutdown
    NothingU32,     // modelLoadEffects
    NothingU32,     // modelSetSyncLoad
    NothingView,    // modelSetView
    NoPosition,     // modelSetPosition
    NoScale,        // modelSetScale
    NoActionPoint,  // modelGetActionPoint
    NoBlit,         // modelSetBlitTexture
    NothingFloat,   // modelSystemUpdate
    NothingU32,     // modelSetMaterialMode
    NoWind,         // modelSetWind
    NoMaterialMode, // modelGetMaterialMode
    NoSequences,    // modelGetSequenceRange
    NoSequencePlay, // modelPlaySequenceIndex
}};
