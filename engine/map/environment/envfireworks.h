// Sky fireworks: a particle show over the half of the sky with negative y. Shells rise from the ground
// under random sky points, burst into rings or spheres of coloured stars and leave smoke puffs behind;
// white flashes pop up on their own. The show's one light takes the colour of the flash or burst star that
// carries it. Positions are relative to the eye in x and y, absolute in z (negative up).
//
// The count of live shells and flashes and the rows' texture table are process-wide: one show at a time.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/sound/sndmain.h"

// Rows: 0 ring stars and flashes, 1 sphere stars, 2 smoke puffs, 3 (drawn, never emitted into).
constexpr u32 ENV_FIREWORKS_ROWS = 4;
constexpr u32 ENV_FIREWORKS_LAUNCHERS = 3;
// Shells and flashes alive at once, the newly launched one counted.
constexpr u32 ENV_FIREWORKS_MAX_SHELLS = 20;
constexpr f32 ENV_FIREWORKS_FLIGHT_TIME = 1.0f;
constexpr f32 ENV_FIREWORKS_SKY_DISTANCE = 14036.0f;
constexpr u32 ENV_FIREWORKS_RING_STARS = 60;
constexpr u32 ENV_FIREWORKS_SPHERE_STARS = 100;

struct EnvFireworksParticle {
    MathVec3 position, velocity, acceleration;
    f32 age, lifetime, startSize, endSize;
    u32 color;
    u32 lightCarrier;
    f32 fadeIn, hold;
};

struct EnvFireworks;

// A shell in flight or a sky flash; Update returns whether it stays alive.
class EnvFireworksShell {
public:
    explicit EnvFireworksShell(EnvFireworks *owner);
    virtual ~EnvFireworksShell();
    virtual bool Update(f32 elapsedSeconds) = 0;

    EnvFireworks *m_owner;
};

struct EnvFireworksRow {
    HGrDynaset dynaset = nullptr;
    TArray<EnvFireworksParticle> particles{3};
};

struct EnvFireworks {
    EnvFireworksRow rows[ENV_FIREWORKS_ROWS];
    HGrModel model = nullptr;
    HGrLight light = nullptr;
    u32 lightCarried = 0;
    TArray<EnvFireworksShell *> shells{8};
    f32 timers[ENV_FIREWORKS_LAUNCHERS] = {};
    HSound sound = nullptr;
    u32 palette = 0;
    // Bounding box of the live particles of the last update.
    MathVec3 boxMin{}, boxMax{};
};

EnvFireworks *EnvFireworksCreate(const wchar *texture0, const wchar *texture1, const wchar *texture2,
                                 const wchar *texture3, const wchar *soundName, u32 alternatePalette);
void EnvFireworksDestroy(EnvFireworks *fireworks);
// focus: the point the camera looks at; viewDir: the unit vector from the camera to it.
void EnvFireworksUpdate(EnvFireworks *fireworks, f32 elapsedSeconds, const MathVec3 &focus,
                        const MathVec3 &viewDir);
void EnvFireworksAddRenderModel(EnvFireworks *fireworks, TArray<HGrModel> *models);

// Adds a copy of the particle to a row; a possible carrier takes the light when no particle holds it.
void EnvFireworksAddParticle(EnvFireworks *fireworks, u32 row, const EnvFireworksParticle &particle,
                             bool possibleCarrier);
// The launches of each kind: 0 a sky flash, 1 a ring shell, 2 a sphere shell. The shell joins the list
// unless 20 would then be alive, in which case it is dropped at once.
void EnvFireworksLaunch(EnvFireworks *fireworks, u32 launcher);
// Shells and flashes alive in the process.
u32 EnvFireworksLiveShells();
// A random sky point; a random vector (not normalised, straight up when too short).
MathVec3 EnvFireworksSkyPoint();
MathVec3 EnvFireworksRandomVector();
// The opacity of a particle at life fraction j with fade-in f and hold h.
f32 EnvFireworksOpacity(f32 j, f32 fadeIn, f32 hold);
// The row's texture name of the newest show.
const wchar *EnvFireworksRowTexture(u32 row);
