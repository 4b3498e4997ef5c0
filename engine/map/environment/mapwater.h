// The map's water surface: one flat, wavy disc centred under the camera at the water height, drawn by one of
// five techniques chosen from what the device can do and from what the environment asks for. The water does
// not decide its looks: each frame the environment blends the water components around its focus point into
// WaterParams and hands them to MapWaterUpdate, which derives the height, the technique, the colours and the
// texture animation. World z grows downward: the calm surface lies at z = -level.
//
// Techniques: 0 pattern only; 1 reflection with 32 animated noise layers; 2 reflection bent by a perturbation
// texture; 3 and 4 the shader forms (fresnel, and 4 with a sun glint).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

constexpr u32 WATER_TECHNIQUES = 5;
constexpr u32 WATER_TECHNIQUE_NONE = 5; // nothing built yet
constexpr u32 WATER_NOISE_LAYERS = 32;
constexpr f32 WATER_INITIAL_RADIUS = 28072.0f;
constexpr u32 WATER_RENDER_LAYER = 7;
// The disc: the centre and 16 rings of 24 vertices; a fan and 15 ring gaps of 46 triangles.
constexpr u32 WATER_DISC_VERTICES = 385;
constexpr u32 WATER_DISC_INDICES = 2142;

// The environment's blend of the water components for one frame.
struct WaterParams {
    f32 level;
    f32 radius;
    f32 amplitude;
    f32 noiseDetail;
    f32 perturbStrength;
    f32 perturbScroll;
    f32 patternScale;
    f32 patternScroll;
    f32 fresnel;
    f32 specular;
    f32 glintSize;
    f32 windX, windY;
    u32 absorption; // ARGB
    u32 surface;    // ARGB; also the model's colour
};

enum : u32 {
    WATER_CONSTANT_ABSORPTION,
    WATER_CONSTANT_FRESNEL,
    WATER_CONSTANT_PATTERN,
    WATER_CONSTANT_SPECULAR,
    WATER_CONSTANTS,
};

struct MapWater {
    u32 constants[WATER_CONSTANTS] = {}; // registered on the first update that needs them
    u32 allowed[WATER_TECHNIQUES] = {1, 1, 1, 1, 1};
    u32 absorption = 0xC0C0C0C0; // the colour of the absorption texture
    f32 radius = WATER_INITIAL_RADIUS;
    HGrMaterial m_material[WATER_NOISE_LAYERS] = {};
    HGrModel m_model = nullptr;
    TArray<wchar> noiseNames{64};    // 32 names, each ended by a NUL, then a NUL; or just two NULs
    TArray<wchar> patternName{16};   // ended by a NUL; empty: the solid default
    TArray<wchar> perturbName{16};   // ended by a NUL; empty: the generated texture
    u32 m_reflectQuality = 0;        // 0 low, 1 high
    f32 height = 0;                  // world z of the surface this frame
    u32 m_technique = WATER_TECHNIQUE_NONE;
    HGrTexture m_textureAbsorption = nullptr;
    HGrTexture m_textureFresnel = nullptr;
    HGrTexture m_textureNoise[WATER_NOISE_LAYERS] = {};
    HGrTexture m_texturePattern = nullptr;
    HGrTexture m_texturePerturbation = nullptr;
    HGrTexture m_textureReflection = nullptr;
    u32 reflectWidth = 0, reflectHeight = 0;
    HGrTexture m_textureSpecular = nullptr;
    u32 visible = 1;
};

// The Water chunk's load handler: an empty payload asks for high reflection quality; a payload of 5 bytes or
// more whose first word is 1 takes the quality from byte 4; anything else leaves it low. noiseNames is a block
// of names ended by an empty one (null: none); only exactly 32 non-empty names are used, else the layers are
// grey and a warning is logged.
MapWater *MapWaterCreate(u32 payloadBytes, const void *payload, const wchar *noiseNames);
MapWater *MapWaterCreateDefault();
// The chunk's reading (mapwaterdata.cpp): the reflection quality of a payload; the count of names of a block
// ended by an empty name (null: 0).
u32 MapWaterReadQuality(u32 payloadBytes, const void *payload);
u32 MapWaterCountNames(const wchar *names);
void MapWaterDestroy(MapWater *water);
void MapWaterSetReflectQuality(MapWater *water, u32 quality);
// An empty name selects the solid (pattern) or generated (perturbation) default.
void MapWaterSetPatternTexture(MapWater *water, const wchar *name);
void MapWaterSetPerturbationTexture(MapWater *water, const wchar *name);
// sunColour: B, G, R of the blended diffuse colour times its intensity; sunDirection: the environment light's.
void MapWaterUpdate(MapWater *water, f32 elapsedSeconds, const MathVec3 &focus, const MathVec3 &sunDirection,
                    const u8 sunColour[3], const WaterParams &params, u32 *reflectionWanted);
f32 MapWaterGetLevel(const MapWater *water);
void MapWaterAddRenderModel(MapWater *water, TArray<HGrModel> *models);
// The reflection pass into the water's render target; the view is already mirrored by the caller.
void MapWaterRenderReflection(MapWater *water, u32 modelCount, const HGrModel *models);

// The pieces, for tests.
// The technique the parameters ask for (1 to 4).
u32 MapWaterDesiredTechnique(const WaterParams &params);
// Whether a technique keeps the reflection target.
bool MapWaterUsesReflection(u32 technique);
// The reflection target's size for a back buffer of width x height at a quality (after the video-memory
// check): 0 x 0 when either side is below 2.
void MapWaterReflectionSize(u32 width, u32 height, u32 quality, u32 *outWidth, u32 *outHeight);
// The disc of the given radius: positions and normals (six floats per vertex) and its indices.
void MapWaterDiscGeometry(f32 radius, TArray<f32> *vertices, TArray<u16> *indices);
// Texel values of the generated textures (level 0, width w, height h).
u8 MapWaterFresnelTexel(u32 column, u32 width);
void MapWaterPerturbTexel(u32 k, u32 j, u32 w, u32 h, f32 amplitude, i8 *du, i8 *dv);
u8 MapWaterSpecularTexel(u32 k, u32 j, u32 w, u32 h);
// The module's animation state back to its start (tests).
void MapWaterResetAnimation();
