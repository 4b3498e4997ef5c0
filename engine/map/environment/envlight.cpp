/*
 * Builds an environment's lights from a light record and keeps them in step with it.
 * EnvLightsCreate makes the sun, its twin in zone B and the white fill light in zone A.
 * EnvLightsUpdate then compares the previous and next records and sends colours, intensities and
 * the sun's direction only where they differ, while the fill's direction follows the camera and is
 * sent on every update. Creation overwrites the handles it finds, so the struct must come fresh
 * from EnvLightsInit or EnvLightsDestroy.
 */
#include "engine/map/environment/envlight.h"

#include "base/rtl/handle.h"

#include <cmath>
#include <cstring>

namespace {

GrVec3 ToGr(const MathVec3 &v) {
    return {v.x, v.y, v.z};
}

void Close(HGrLight *light) {
    if (*light) HandleClose(*light);
    *light = nullptr;
}
void Close(HGrLightZone *zone) {
    if (*zone) HandleClose(*zone);
    *zone = nullptr;
}

constexpr u32 WHITE = 0xFFFFFFFF;

} // namespace

u32 EnvColorFromBytes(const u8 bgr[3]) {
    // Alpha is forced to opaque: the bytes 0x10, 0x20, 0x30 give 0xFF302010.
    return 0xFF000000u | (u32)bgr[2] << 16 | (u32)bgr[1] << 8 | bgr[0];
}

MathVec3 EnvLightsDirectionFromAngle(f32 angle) {
    return {std::cos(angle), 0, std::sin(angle)};
}

void EnvLightsInit(EnvLights *lights) {
    *lights = {};
}

void EnvLightsDestroy(EnvLights *lights) {
    // Each zone is closed after the light that was created in it; the nulled handles make a second
    // call harmless.
    Close(&lights->sun);
    Close(&lights->fill);
    Close(&lights->zoneA);
    Close(&lights->zoneBSun);
    Close(&lights->zoneB);
    lights->direction = {};
}

void EnvLightsCreate(EnvLights *lights, const f32 mapRect[4], const EnvLightInfo &info) {
    lights->direction = EnvLightsDirectionFromAngle(info.sunAngle);
    const u32 diffuse = EnvColorFromBytes(info.diffuse);
    const u32 ambient = EnvColorFromBytes(info.ambient);
    lights->sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, diffuse, info.diffuseIntensity);
    GrLightSetDirection(lights->sun, ToGr(lights->direction), false);
    GrLightSetAmbient(lights->sun, ambient, info.ambientIntensity);
    lights->zoneA = GrLightZoneCreate(0);
    lights->fill = GrLightCreateInZone(lights->zoneA, GR_LIGHT_DIRECTIONAL, WHITE,
                                       info.diffuseIntensity * ENV_FILL_LIGHT_SHARE);
    lights->zoneB = GrLightZoneCreate(1);
    lights->zoneBSun =
        GrLightCreateInZone(lights->zoneB, GR_LIGHT_DIRECTIONAL, diffuse, info.diffuseIntensity);
    GrLightSetDirection(lights->zoneBSun, ToGr(lights->direction), false);
    GrLightSetAmbient(lights->zoneBSun, ambient, info.ambientIntensity);
    GrLightZoneSetPartition(nullptr, {mapRect[0], mapRect[1], mapRect[2], mapRect[3]}, 32);
}

void EnvLightsUpdate(EnvLights *lights, const MathVec3 &viewDir, const EnvLightInfo &previous,
                     const EnvLightInfo &next) {
    // Stored even when no lights exist, so EnvLightsGetDirection follows the record without a
    // device light.
    lights->direction = EnvLightsDirectionFromAngle(next.sunAngle);
    // The sun stands for the whole set: when it exists, the zone B twin and the fill are used
    // without a check of their own.
    if (lights->sun) {
        if (memcmp(previous.diffuse, next.diffuse, 3) || previous.diffuseIntensity != next.diffuseIntensity) {
            const u32 diffuse = EnvColorFromBytes(next.diffuse);
            GrLightSetDiffuse(lights->sun, diffuse, next.diffuseIntensity);
            GrLightSetDiffuse(lights->zoneBSun, diffuse, next.diffuseIntensity);
            GrLightSetDiffuse(lights->fill, WHITE, next.diffuseIntensity * ENV_FILL_LIGHT_SHARE);
        }
        if (memcmp(previous.ambient, next.ambient, 3) || previous.ambientIntensity != next.ambientIntensity) {
            const u32 ambient = EnvColorFromBytes(next.ambient);
            GrLightSetAmbient(lights->sun, ambient, next.ambientIntensity);
            GrLightSetAmbient(lights->zoneBSun, ambient, next.ambientIntensity);
        }
        if (previous.sunAngle != next.sunAngle) {
            GrLightSetDirection(lights->sun, ToGr(lights->direction), false);
            GrLightSetDirection(lights->zoneBSun, ToGr(lights->direction), false);
        }
    }
    // The fill light comes from above the camera's shoulder: the reversed view turned 60 degrees about the
    // horizontal axis across the view.
    if (!lights->fill) return;
    MathVec3 axis = {viewDir.y, -viewDir.x, 0};
    f32 lengthSq = axis.x * axis.x + axis.y * axis.y;
    // A view straight up or down has no horizontal part, so the axis stays zero and the reciprocal
    // root of zero is avoided.
    if (lengthSq > 0) {
        MathRsqrt(&lengthSq);
        axis = {axis.x * lengthSq, axis.y * lengthSq, 0};
    }
    MathVec3 direction;
    MathVec3RotateAxis(&direction, {-viewDir.x, -viewDir.y, -viewDir.z}, axis, 1.0471976f);
    GrLightSetDirection(lights->fill, ToGr(direction), false);
}

const MathVec3 &EnvLightsGetDirection(const EnvLights *lights) {
    return lights->direction;
}
