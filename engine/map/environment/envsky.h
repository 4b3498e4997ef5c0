// The sky dome: a capped cylinder around the eye at the far distance, textured with a colour ramp and up to
// two rotating cloud layers, and a celestial sprite opposite the light. Up to two records' sky components are
// blended by their shares at the focus point.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/map/environment/envselect.h"

struct Environment;
struct EnvRecordData;
struct EnvSkyComponent;

constexpr u32 ENV_SKY_RINGS = 11;
constexpr u32 ENV_SKY_RING_VERTICES = 24;
// Position, colour, one texture coordinate.
constexpr u32 ENV_SKY_VERTEX_FORMAT = 0x109;

struct EnvSkyVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

struct EnvSkyCacheNode {
    wchar *name;
    HGrTexture texture;
    THashLink link;
};

struct EnvSky {
    u32 constants[5] =
        {}; // skyBlendWeights0, skyBlendWeights1, skyCloudScroll1, skyCloudScroll2, skyHazeScale
    s32 selected[ENV_MAX_LAYERS] = {};
    u32 selectedCount = 0;
    u32 forced = 1;
    u32 thirdLayer = 0;
    f32 domeRadius = 0;
    f32 m_farDist = 0;
    u32 built = 0;
    HGrModel modelA = nullptr, modelB = nullptr;
    HGrTexture m_placeHolderTexture = nullptr;
    THashDeclare<EnvSkyCacheNode, HashKeyNone, offsetof(EnvSkyCacheNode, link)> cache;
    f32 rotation1 = 0, rotation2 = 0;
    EnvSelectList m_selectArray;
    u32 m_useShaders = 0;
    HGrModel celestial = nullptr;
    Environment *m_env = nullptr;
};

void EnvSkyInit(EnvSky *sky, Environment *environment);
void EnvSkyDestroy(EnvSky *sky);
void EnvSkySelect(EnvSky *sky, s32 index, f32 weight);
void EnvSkyNormalize(EnvSky *sky, f32 total);
void EnvSkyReselect(EnvSky *sky);
void EnvSkyPreloadTexture(EnvSky *sky, const wchar *name);
void EnvSkyUpdate(EnvSky *sky, f32 elapsedSeconds, Environment *environment, const EnvRecordData &newRecord);
void EnvSkyAddRenderModels(EnvSky *sky, const EnvSkyComponent &component, TArray<HGrModel> *models);

// The dome of radius R: all eleven rings (full) or the wall alone (rings 0..5, v stretched over 0..1).
void EnvSkyDomeGeometry(f32 radius, u32 full, TArray<EnvSkyVertex> *vertices, TArray<u16> *indices);
HGrGeoset EnvSkyCreateDome(f32 radius, u32 full);
// The cloud scroll of an accumulated rotation (radians): its fraction of a turn, in [0, 1).
f32 EnvSkyScroll(f32 rotation);
// The third layer's dome scale for sky value A.
f32 EnvSkyThirdScale(f32 valueA);
