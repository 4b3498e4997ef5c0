// Cloud layers: horizontal sheets of cloud texture at a record's altitude, drawn as a disc under the eye that
// fades toward its rim and near the eye's own height. At most two are drawn: the records with the largest
// shares at the focus point, blended by their shares. Where the terrain rises toward a layer, an alpha
// texture computed once from the heights fades it out (at most five altitudes a map).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/map/environment/envselect.h"

struct Environment;
struct TrnTerrain;
struct EnvRecordData;

constexpr u32 ENV_CLOUD_ALPHA_TEXTURES = 5;
// Disc radius and the world span of texture coordinate 1 (world units).
constexpr f32 ENV_CLOUD_DISC_RADIUS = 28072.0f;
constexpr f32 ENV_CLOUD_TEXTURE_SPAN = 56144.0f;

constexpr u32 ENV_CLOUD_DISC_RINGS = 6; // rings 0..6 around the centre
constexpr u32 ENV_CLOUD_RING_VERTICES = 24;
// Position, colour, one texture coordinate.
constexpr u32 ENV_CLOUD_VERTEX_FORMAT = 0x109;

struct EnvCloudVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

struct EnvClouds {
    HGrTexture alphaTextures[ENV_CLOUD_ALPHA_TEXTURES] = {};
    f32 alphaAltitudes[ENV_CLOUD_ALPHA_TEXTURES] = {};
    s32 selected[ENV_MAX_LAYERS] = {};
    u32 selectedCount = 0;
    u32 forced = 1;
    f32 scrollX = 0, scrollY = 0;
    Environment *env = nullptr;
    HGrGeoset disc = nullptr;
    HGrModel models[ENV_MAX_LAYERS] = {};
    u32 usesAlpha[ENV_MAX_LAYERS] = {};
    EnvSelectList select;
    u32 constants[2] = {}; // cloudTexture0, cloudTexture1: the layer shaders' texture maps
};

void EnvCloudsInit(EnvClouds *clouds, Environment *environment);
void EnvCloudsDestroy(EnvClouds *clouds);
void EnvCloudsBuildAlphaTextures(EnvClouds *clouds, TrnTerrain *terrain);
void EnvCloudsAddAlphaTexture(EnvClouds *clouds, const EnvRecordData &record, TrnTerrain *terrain);
void EnvCloudsSelect(EnvClouds *clouds, s32 index, f32 weight);
void EnvCloudsNormalize(EnvClouds *clouds, f32 total);
void EnvCloudsAdvance(EnvClouds *clouds, f32 elapsedSeconds, const MathVec3 &windDirection);
void EnvCloudsReselect(EnvClouds *clouds);
void EnvCloudsAddRenderModels(EnvClouds *clouds, const MathVec3 &eye, TArray<HGrModel> *models);
// The disc: its centre and seven rings, alpha fading toward the rim; 169 vertices, 897 indices.
void EnvCloudsDiscGeometry(TArray<EnvCloudVertex> *vertices, TArray<u16> *indices);
// The alpha byte of a layer seen from eye height eyeZ (negative up): fading out within 500 units of it.
u32 EnvCloudsLayerAlpha(f32 eyeZ, f32 altitude, f32 opacity, f32 weight);
// The alpha of a layer texel: 1 below the band, fading to 0 where the terrain height g reaches the layer.
f32 EnvCloudsTerrainAlpha(f32 altitude, f32 fadeBand, f32 height);
