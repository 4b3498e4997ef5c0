// Projectiles: models (arrows, bolts, thrown things) that fly from a start to an end point in a given time
// on an arc fitted locally over the terrain between them, optionally trailing a weapon streak, and sound
// their impact on arrival. Records are recycled between an active and a free list.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlinstseam.h"

constexpr f32 AV_PROJ_GRAVITY = 720.0f;
constexpr f32 AV_PROJ_MAX_GRAVITY = 7200.0f;
constexpr f32 AV_PROJ_MAX_VERTICAL_SPEED = 5000.0f;
constexpr f32 AV_PROJ_MIN_DISTANCE_SQ = 144.0f;      // 12 units
constexpr f32 AV_PROJ_MAX_DISTANCE_SQ = 25000000.0f; // 5000 units
constexpr f32 AV_PROJ_STEEPEN_TIME = 0.25f;          // shorter flights are never steepened
constexpr u32 AV_PROJ_FLAG_BACKWARDS = 0x1;          // the model's forward axis is reversed
constexpr u32 AV_PROJ_FLIGHT_SEQUENCE = 0xF60D3909;

struct AvProj {
    HModel model;
    GrVec3 start;
    GrVec3 end;
    f32 flightTime;
    f32 vx, vy;
    f32 vz; // initial vertical speed (z grows downward)
    u32 flags;
    f32 age;
    f32 a; // z(t) = start.z + vz t + a t^2
    i32 streakClass;
    TLink link;
};

// Launches a projectile; none (nothing made) for a zero or broken flight time, a model not preloaded yet,
// an infinite start or end, a horizontal distance under 12 or over 5000 units, start equal to end, or a
// terrain profile that does not give an arc.
AvProj *AvProjCreate(const wchar *modelFile, const GrVec3 &start, const GrVec3 &end, f32 flightTime,
                     u32 flags);
void AvProjSetStreakClass(AvProj *projectile, u32 streakClass);
bool AvProjUpdateAll(f32 elapsedSeconds, TArray<HGrModel> *renderList);
void AvProjShutdown();

// The arc of a record whose start, end and flight time are set, over the terrain profile (points of
// (distance from the start, 0, height relative to start.z), first and last included). Returns whether it
// gives a flight.
bool AvProjFitPath(AvProj *projectile, const TArray<MathVec3> &profile);
// The position and forward axis at age t.
void AvProjPlace(const AvProj *projectile, f32 t, GrVec3 *position, GrVec3 *forward);

u32 AvProjActiveCount();
u32 AvProjFreeCount();
AvProj *AvProjFirstActive();
// Impact sounds asked for since start (arrivals in time).
u32 AvProjImpactCount();
// The terrain line under start..end (tests); null puts back the map's query.
using AvProjTerrainProc = bool (*)(const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices);
void AvProjSetTerrainQuery(AvProjTerrainProc proc);
