// What the Environment chunk fuzzer links beyond the environment, the partition and the runtime library: the
// graphics core's lights, haze and post-processing, which the reader never reaches (each aborts), and the
// handle closing of the parts (the rest comes from tests/fuzz/fuzz_support.cpp). The sky, the cloud layers
// and the fireworks are not linked: an environment the reader makes and frees only starts and ends them
// empty, as these stand-ins do; the rest of them aborts.
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envfireworks.h"
#include "engine/map/environment/mapwater.h"
#include "engine/services/postproc/postproc.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Reached(const char *what) {
    fprintf(stderr, "env fuzzer: the reader reached %s\n", what);
    abort();
}

} // namespace

bool GrDeviceExists() {
    Reached("the device");
}
void GrDeviceSetHaze(HGrDevice, u32, f32, f32) {
    Reached("the haze");
}
void GrDeviceSetHazeHeight(HGrDevice, f32, f32) {
    Reached("the haze");
}
void PostProcSetEnvironmentBloom(f32, bool) {
    Reached("post-processing");
}
void PostProcSetEnvironmentTint(f32, u32, f32) {
    Reached("post-processing");
}
void PostProcUpdate(f32) {
    Reached("post-processing");
}
void PostProcClearEffects() {
    Reached("post-processing");
}
HGrLight GrLightCreate(u32, const u32 &, f32) {
    Reached("the lights");
}
HGrLight GrLightCreateInZone(HGrLightZone, u32, const u32 &, f32) {
    Reached("the lights");
}
void GrLightSetDiffuse(HGrLight, const u32 &, f32) {
    Reached("the lights");
}
void GrLightSetAmbient(HGrLight, const u32 &, f32) {
    Reached("the lights");
}
void GrLightSetDirection(HGrLight, const GrVec3 &, bool) {
    Reached("the lights");
}
HGrLightZone GrLightZoneCreate(u32) {
    Reached("the lights");
}
void GrLightZoneSelect(HGrLightZone) {
    Reached("the lights");
}
void GrLightZoneSelectDefault() {
    Reached("the lights");
}
void GrLightZoneSetPartition(HGrLightZone, const PartitionRect &, u32) {
    Reached("the lights");
}

void EnvSkyInit(EnvSky *sky, Environment *environment) {
    sky->m_env = environment;
}
void EnvSkyDestroy(EnvSky *sky) {
    sky->m_selectArray.entries.Clear();
}
void EnvSkySelect(EnvSky *, s32, f32) {
    Reached("the sky");
}
void EnvSkyNormalize(EnvSky *, f32) {
    Reached("the sky");
}
void EnvSkyReselect(EnvSky *) {
    Reached("the sky");
}
void EnvSkyPreloadTexture(EnvSky *, const wchar *) {
    Reached("the sky");
}
void EnvSkyUpdate(EnvSky *, f32, Environment *, const EnvRecordData &) {
    Reached("the sky");
}
void EnvSkyAddRenderModels(EnvSky *, const EnvSkyComponent &, TArray<HGrModel> *) {
    Reached("the sky");
}
void EnvCloudsInit(EnvClouds *clouds, Environment *environment) {
    clouds->env = environment;
}
void EnvCloudsDestroy(EnvClouds *clouds) {
    clouds->select.entries.Clear();
}
void EnvCloudsBuildAlphaTextures(EnvClouds *, TrnTerrain *) {
    Reached("the cloud layers");
}
void EnvCloudsSelect(EnvClouds *, s32, f32) {
    Reached("the cloud layers");
}
void EnvCloudsNormalize(EnvClouds *, f32) {
    Reached("the cloud layers");
}
void EnvCloudsAdvance(EnvClouds *, f32, const MathVec3 &) {
    Reached("the cloud layers");
}
void EnvCloudsReselect(EnvClouds *) {
    Reached("the cloud layers");
}
void EnvCloudsAddRenderModels(EnvClouds *, const MathVec3 &, TArray<HGrModel> *) {
    Reached("the cloud layers");
}
EnvFireworks *EnvFireworksCreate(const wchar *, const wchar *, const wchar *, const wchar *, const wchar *, u32) {
    Reached("the fireworks");
}
void EnvFireworksDestroy(EnvFireworks *fireworks) {
    if (fireworks) Reached("the fireworks");
}
void EnvFireworksUpdate(EnvFireworks *, f32, const MathVec3 &, const MathVec3 &) {
    Reached("the fireworks");
}
void EnvFireworksAddRenderModel(EnvFireworks *, TArray<HGrModel> *) {
    Reached("the fireworks");
}

// The reader's environments have no water.
void MapWaterSetPatternTexture(MapWater *, const wchar *) {
    Reached("the water");
}
void MapWaterSetPerturbationTexture(MapWater *, const wchar *) {
    Reached("the water");
}
void MapWaterUpdate(MapWater *, f32, const MathVec3 &, const MathVec3 &, const u8 *, const WaterParams &, u32 *) {
    Reached("the water");
}
