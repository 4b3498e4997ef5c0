// The agents' sounds and the combat music (see avsound.cpp). Play calls take the caller's loud flag (the
// character's priority); every sound plays on unowned.
#pragma once

#include "base/core/types.h"
#include "base/rtl/file.h"
#include "engine/gr/grmatrix.h"
#include "engine/model/mdlinstseam.h"

// The archive path of a file id (sound and model files are archive references).
inline wchar *AvArchivePath(u32 fileId, wchar path[3]) {
    MakeArchiveFilePath(fileId, path);
    return path;
}

// The table decisions (file ids and model sound ids; 0: none).
u32 AvSoundImpactFile(u32 cls, u32 materialBit);
u32 AvSoundTileId(u32 foot, u32 cls, u32 tileType);
u32 AvSoundGearFile(u32 side, u32 equipmentFlags);
i32 AvSoundLandingValue(f32 airSeconds);
// One of the set bits at random (the lowest of those left after dropping a random count of the lowest).
u32 AvSoundChooseMaterialBit(u32 bits);
// Counts an impact at the agent view's clock; returns the impacts within the window.
u32 AvSoundCountImpact(f64 now);

const wchar *AvSoundPickModelFile(HModel model, u32 soundId);
void *AvPlayModelSound(HModel model, u32 kind, const GrVec3 &position, bool loud);
void AvPlayImpactSound(HModel model, u32 cls, u32 materialBits, const GrVec3 &position, f32 distance,
                       bool first, bool second, bool loud);
void AvPlayGearSound(u32 side, u32 equipmentFlags, const GrVec3 &position, bool loud);
void AvPlayLandingSound(f32 airSeconds, const GrVec3 &start, const GrVec3 &end, bool loud);
void AvPlaySoundFile(const wchar *file, const GrVec3 &position, bool loud);
void AvPlayEffectSound(u32 effect, const GrVec3 &position, bool loud);
void AvPlayTileSound(HModel model, u32 foot, u32 cls, u32 tileType, const GrVec3 &position, bool loud);
void AvPlaySwingSound(u32 cls, u32 materialBit, u32 value, const GrVec3 &position, bool loud);
void AvSoundInitialize();
void AvSoundShutdown();

void AvMusicUpdate(f32 elapsedSeconds);
void AvMusicResetCombatTimer();
void AvMusicCombatEndCallback();
void AvSetSoundEnvironment(u32 index);
void AvMusicInitialize();
void AvMusicShutdown();
bool AvMusicInCombat();
f32 AvMusicIntensity();
