// The environment of a map: the air and light around the camera. One global record applies everywhere; local
// records, circles or polygons with a soft edge, take over near their centres. Every frame EnvUpdate weighs
// the records at the focus point (the point the camera looks at), blends their components with the global
// record's and drives haze, post-processing, model wind, the lights, the cloud layers, the sky, the fireworks
// and the water. Tagged records can be swapped in by EnvFade (scripted weather or time of day).
//
// Component flags of a record: bit 0 cloud layer, 1 post-process, 2 haze, 3 light, 5 component 4, 6 sky,
// 7 water, 8 wind (bit 4 is never set). A clear bit leaves the component to the global record, whose flags
// are all set.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"
#include "engine/map/environment/envclouds.h"
#include "engine/map/environment/envlight.h"
#include "engine/map/environment/envsky.h"
#include "engine/services/partition/partition.h"

struct MapWater;
struct TrnTerrain;
struct EnvFireworks;

constexpr u32 ENV_FLAG_CLOUDS = 1u << 0;
constexpr u32 ENV_FLAG_POSTPROCESS = 1u << 1;
constexpr u32 ENV_FLAG_HAZE = 1u << 2;
constexpr u32 ENV_FLAG_LIGHT = 1u << 3;
constexpr u32 ENV_FLAG_COMPONENT4 = 1u << 5;
constexpr u32 ENV_FLAG_SKY = 1u << 6;
constexpr u32 ENV_FLAG_WATER = 1u << 7;
constexpr u32 ENV_FLAG_WIND = 1u << 8;
constexpr u32 ENV_FLAG_ALL = 0xFFFFFFFF;

constexpr u32 ENV_INDEX_NONE = 0xFFFFFFFF;
// The sky's far distance and the water's disc radius (world units).
constexpr f32 ENV_FAR_DISTANCE = 33941.0f;

// Component 0.
struct EnvCloudComponent {
    f32 opacity, fadeBand, altitude, tiling, scrollSpeed;
    const wchar *texture;
};
// Component 1; tint B, G, R.
struct EnvPostComponent {
    f32 bloom, tintAmount, saturation;
    u8 tint[3];
};
// Component 2; colour B, G, R.
struct EnvHazeComponent {
    u8 color[3];
    f32 start, end, rampStart, rampEnd;
};
// Component 5.
struct EnvSkyComponent {
    f32 valueA, valueB, valueC;
    const wchar *layers[3]; // ramp, cloud layer 1, cloud layer 2
    f32 rotation1, rotation2;
    f32 celestialSize;
    const wchar *celestial;
};
// Component 6; colours ARGB.
struct EnvWaterComponent {
    u32 kind, flags;
    f32 level, amplitude, noiseDetail, perturbStrength, perturbScroll, patternScale, patternScroll, fresnel,
        specular, glintSize;
    u32 absorption, surface;
    const wchar *pattern, *perturbation;
};
// Component 7; angles in radians.
struct EnvWindComponent {
    f32 azimuth, elevation, gust, speed;
};

// The copyable part of a record: copied as one block. Names point into the interned-name table.
struct EnvRecordData {
    f32 x, y;
    f32 innerSq; // polygon: the square of its blend width
    f32 outerSq; // polygon: the largest squared distance of a vertex from (x, y)
    u32 flags;
    EnvCloudComponent cloud;
    EnvPostComponent post;
    EnvHazeComponent haze;
    EnvLightInfo light;
    const wchar *component4;
    EnvSkyComponent sky;
    EnvWaterComponent water;
    EnvWindComponent wind;
};

struct EnvTagNode {
    u32 tagId;
    u32 index; // in envArray; ENV_INDEX_NONE the global record
    u32 flags; // bit 0: takes no part in positional blending
    THashLink link;
};
constexpr u32 ENV_TAG_NO_BLEND = 1;

struct EnvRecord {
    EnvRecordData data;
    u32 index = ENV_INDEX_NONE;
    PartitionEntry partitionEntry;
    u32 gatherStamp = 0;
    EnvTagNode *tag = nullptr;
    TArray<MathVec2> polygon{8}; // empty for a circle
};

struct Environment {
    EnvClouds clouds;
    EnvFireworks *fireworks = nullptr;
    u32 fireworksRunning = 0;
    EnvLights lights{};
    EnvSky sky;
    EnvRecordData current{}; // the last blend result
    u32 reflectionWanted = 0;
    f32 hazeScaleInUse = 1;
    MathVec3 windDirection = {1, 0, 0};
    EnvRecordData envGlobal{};
    TArray<EnvRecord *> envArray{16};
    EnvRecordData fireworksBackup{};
    Partition partition;
    THashDeclare<EnvTagNode, HashKeyU32, offsetof(EnvTagNode, link)> tags;
    f32 mapRect[4] = {0, 0, 0, 0};
    TArray<void *> gathered{16}; // scratch of EnvUpdate
};

// The built-in record of a map without an Environment chunk.
const EnvRecordData &EnvGetDefaultRecord();

// A new environment with its parts initialised and envGlobal the built-in default (the caller runs EnvSetup).
Environment *EnvAlloc();
Environment *EnvCreateDefault(const f32 mapRect[4]);
// The Environment chunk's payload (EnvImport) set up over the map; null when the payload is corrupt.
Environment *EnvLoad(const f32 mapRect[4], u32 payloadBytes, const void *payload, const wchar *names,
                     TrnTerrain *terrain, MapWater *water);
void EnvSetup(Environment *environment, const f32 mapRect[4], TrnTerrain *terrain, MapWater *water);
void EnvDestroy(Environment *environment);
// focus: the camera's look-at target; viewDir: the unit vector from the camera to it.
void EnvUpdate(Environment *environment, MapWater *water, f32 elapsedSeconds, const MathVec3 &focus,
               const MathVec3 &viewDir);
// eye: the camera position.
void EnvAddRenderModels(Environment *environment, const MathVec3 &eye, TArray<HGrModel> *models);
// Copies the components of toTag's record into fromTag's (or envGlobal); the change is immediate.
void EnvFade(Environment *environment, u32 fromTag, u32 toTag, f32 seconds);
void EnvStartFireworks(Environment *environment, const wchar *texture0, const wchar *texture1,
                       const wchar *texture2, const wchar *texture3, const wchar *skyTexture,
                       const wchar *soundName, u32 alternatePalette);
void EnvStopFireworks(Environment *environment);
// 0 the default light zone, 1 zone A (fill light), 2 zone B (the environment models' sun).
void EnvSelectLightZone(Environment *environment, u32 zone);
void EnvSetHazeScale(f32 scale);
f32 EnvGetHazeScale();

f32 EnvGetWaterLevel(const Environment *environment);
f32 EnvGetFarDistance(const Environment *environment);
// B, G, R.
const u8 *EnvGetHazeColor(const Environment *environment);
const EnvLightInfo &EnvGetLightInfo(const Environment *environment);
const EnvLightInfo &EnvGetGlobalLightInfo(const Environment *environment);
const MathVec3 &EnvGetSunDirection(const Environment *environment);
u32 EnvGetWaterFlags(const Environment *environment);
u32 EnvGetWaterKind(const Environment *environment);
u32 EnvGetReflectionWanted(const Environment *environment);
f32 EnvGetWindStrength(const Environment *environment);

// The record's weight at the point; false when it does not apply there.
bool EnvRecordWeight(const MathVec2 &point, const EnvRecord &record, f32 *weight);
// One reference on each of the record's eight names, the pointers replaced by the interned ones; and back.
void EnvRecordAcquireNames(EnvRecordData *record);
void EnvRecordReleaseNames(EnvRecordData *record);
// Interned-name table (for tests): the reference count of a name, 0 when it is not interned.
u32 EnvNameRefCount(const wchar *name);
// Rounds float channels B, G, R (and A) to bytes; each must be below 255.5.
void EnvColorToBytes(const f32 color[3], u8 out[3]);
void EnvColorToBytes4(const f32 color[4], u8 out[4]);

// The Environment row of the map's component table and the map's environment calls; once per process.
void EnvRegister();
