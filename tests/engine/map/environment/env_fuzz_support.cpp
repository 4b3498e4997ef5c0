// What the Environment chunk fuzzer links beyond the environment, the partition and the runtime library: the
// graphics core's lights, haze and post-processing, which the reader never reaches (each aborts), and the
// handle closing of the parts (the rest comes from tests/fuzz/fuzz_support.cpp).
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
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
