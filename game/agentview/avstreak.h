// Weapon streaks: the fading trail a swung weapon or a flying projectile leaves. The carrier model exposes
// two trail points; quads are laid between their positions at the class's rate, smoothed by a spline from
// frame to frame, and every quad fades at the class's rate. The render collection updates and draws them.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlinstseam.h"
#include "game/const/conststreak.h"

HANDLE_DECLARE(HStreak);

constexpr u32 AV_ACTION_POINT_STREAK = 0x5D820664;
// Without a handle the streak list holds the only reference.
constexpr u32 AV_STREAK_FLAG_NO_HANDLE = 0x1;
constexpr u32 AV_STREAK_VERTICES_PER_SEGMENT = 6;
constexpr u32 AV_STREAK_VERTEX_BYTES = 24; // position, colour (alpha byte), u, v

// The meaning of a class row: segments drawn over the duration, fade time in seconds, texture file id
// (0: a solid colour), hue shift (hue in hundredths of a turn, saturation and value in percent), alpha.
struct AvStreakClassInfo {
    u32 maxSegments;
    f32 fadeTime;
    u32 textureFile;
    i8 hueShift[3];
    u8 alpha;
};
AvStreakClassInfo AvStreakGetClassInfo(u32 streakClass);

// A streak drawn from the carrier's trail points for duration seconds. Returns a handle, or none with
// AV_STREAK_FLAG_NO_HANDLE; none is made for a null model, a duration not in (0, 60), or a carrier
// without two trail points (or with trail point 1 at +infinity).
HStreak AvStreakCreate(u32 streakClass, HModel carrier, f32 duration, u32 flags);
// Updates every listed streak; finished ones leave the list, the others append their model. Returns
// whether any model was appended.
bool AvStreakUpdateAll(f32 elapsedSeconds, TArray<HGrModel> *renderList);
void AvStreakShutdown();

// Diagnostics and tests.
u32 AvStreakListCount();
// The segment vertices of a streak (slots x 6 vertices of AV_STREAK_VERTEX_BYTES) and its counters.
struct AvStreakState {
    u32 slots;
    u32 created;
    i32 lastSegment;
    f32 age;
    const u8 *vertices;
    HGrModel model;
};
bool AvStreakGetState(HStreak streak, AvStreakState *out);
// The trail-point sampler (tests): fills two points, returns false when the carrier has fewer than two.
// Null puts back the model system's action points.
using AvStreakSampleProc = bool (*)(HModel carrier, GrVec3 points[2]);
void AvStreakSetSampler(AvStreakSampleProc proc);
