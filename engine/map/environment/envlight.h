// The environment's lights: the sun (a directional light with the ambient colour) in the default light zone,
// a copy of it in zone B for the environment's own models, and a white fill light that follows the camera in
// zone A. Light parameters are sent to the graphics core only when they change.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"
#include "engine/gr/grlight.h"

// The light component of an environment record: colours B, G, R; intensities 0..1; the sun angle in radians
// (the sun turns in the x-z plane; negative z is up).
struct EnvLightInfo {
    u8 ambient[3];
    f32 ambientIntensity;
    u8 diffuse[3];
    f32 diffuseIntensity;
    f32 sunAngle;
};

struct EnvLights {
    HGrLight sun;
    HGrLightZone zoneA;
    HGrLight fill; // in zone A
    HGrLightZone zoneB;
    HGrLight zoneBSun;
    MathVec3 direction;
};

// The fill light's intensity is this share of the diffuse intensity.
constexpr f32 ENV_FILL_LIGHT_SHARE = 0.35f;

void EnvLightsInit(EnvLights *lights);
void EnvLightsDestroy(EnvLights *lights);
// mapRect: minX, minY, maxX, maxY.
void EnvLightsCreate(EnvLights *lights, const f32 mapRect[4], const EnvLightInfo &info);
// viewDir: the unit vector from the camera to the environment's focus point.
void EnvLightsUpdate(EnvLights *lights, const MathVec3 &viewDir, const EnvLightInfo &previous,
                     const EnvLightInfo &next);
const MathVec3 &EnvLightsGetDirection(const EnvLights *lights);
// (cos a, 0, sin a).
MathVec3 EnvLightsDirectionFromAngle(f32 angle);
// 0xFFRRGGBB from bytes B, G, R.
u32 EnvColorFromBytes(const u8 bgr[3]);
