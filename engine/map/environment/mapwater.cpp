/*
 * Simulates and draws a disc of water: four summed sine waves set its height, and materials blend
 * a reflection, a noise or perturbation texture and a drifting pattern on it. Each update advances
 * the waves, then settles on the highest of five techniques that the parameters ask for and the
 * device accepts, building textures, materials and model as needed. It then writes transforms,
 * colours and constants into that model, so the update must run before the model is collected for
 * drawing. The reflection is a separate pass into a texture the materials sample, worth running
 * only when the update asks for it. Scroll offsets and phases are shared by all waters, while
 * handles belong to each one.
 */
#include "engine/map/environment/mapwater.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envshaders.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 TWO_PI = 6.2831855f;
// Below this amount UpdateReflectionTarget lowers reflection quality 1 to 0.
constexpr u32 VIDEO_MEMORY_FOR_HIGH = 0x4000000;
constexpr u32 SOLID_TEXTURE_FLAGS = 64;
constexpr u32 MATERIAL_FLAGS = GR_MATERIAL_DISABLE_CULLING | GR_MATERIAL_NO_DEPTH_WRITE;

// Shared by every water record: one surface is animated at a time.
struct Animation {
    // Offsets accumulate over updates, so a change of wind or scroll speed alters the drift from
    // there on without a jump.
    f32 patternX = 0, patternY = 0;
    f32 perturbX = 0, perturbY = 0;
    // Counted in frames, within [0, 32).
    f32 noisePhase = 0;
    // The noise layer the model shows now; DrawState swaps the material only when the frame
    // differs from this.
    u32 noiseFrame = 0;
    // Radians, one phase per wave.
    f32 wavePhase[4] = {};
};
Animation s_anim;

// Radians per second; wave i takes entry i + 1.
const f32 WAVE_SPEED[5] = {0, 4.586267f, 2.3271058f, 0.9336085f, 0.2861196f};

// The order must match the WATER_CONSTANT_ indices, because DrawState registers name i into
// constants[i] and later looks the ids up by those indices.
const char *const CONSTANT_NAMES[WATER_CONSTANTS] = {"waterAbsorption", "waterFresnel", "waterPattern",
                                                     "waterSpecularColor"};

// Nulling the handle makes a second call harmless, so release paths may overlap.
void Close(HGrTexture *texture) {
    if (*texture) HandleClose(*texture);
    *texture = nullptr;
}

// Drops the model and its materials but keeps textures and technique, which lets Choose rebuild
// just these around a new reflection target.
void ReleaseModel(MapWater *water) {
    if (water->m_model) HandleClose(water->m_model);
    water->m_model = nullptr;
    for (HGrMaterial &material : water->m_material) {
        if (material) HandleClose(material);
        material = nullptr;
    }
}

void ReleaseTextures(MapWater *water) {
    Close(&water->m_textureAbsorption);
    Close(&water->m_textureFresnel);
    for (HGrTexture &noise : water->m_textureNoise) Close(&noise);
    Close(&water->m_texturePattern);
    Close(&water->m_texturePerturbation);
    Close(&water->m_textureReflection);
    // The sizes describe the target, so they are cleared along with it.
    water->reflectWidth = water->reflectHeight = 0;
    Close(&water->m_textureSpecular);
}

// Model, technique and textures go; the next update builds everything anew.
void Reset(MapWater *water) {
    ReleaseModel(water);
    water->m_technique = WATER_TECHNIQUE_NONE;
    ReleaseTextures(water);
}

// A null name is stored like an empty one. The terminator is stored too, so Ptr() can be read as a
// string even when there is no name.
void SetName(TArray<wchar> *target, const wchar *name) {
    target->Clear();
    for (const wchar *c = name; c && *c; ++c) target->Add(*c);
    target->Add(0);
}

// The stored terminator counts as one element, so an empty name has a count of 1.
bool HasName(const TArray<wchar> &name) {
    return name.Count() > 1;
}

// For 1920 this doubles up to 1024 and stops, as 2048 is too large. Zero gives 1, so callers must
// deal with empty sizes themselves.
u32 LargestPowerOfTwo(u32 value) {
    u32 p = 1;
    while (p * 2 <= value) p *= 2;
    return p;
}

// A texture of a full mip chain from a texel function of (k, j, level width, level height, level).
template <typename Texel>
HGrTexture Generated(u32 format, u32 bytesPerTexel, const ImgDims &dims, const Texel &texel) {
    const u32 levels = GrImageCalcLevelCount(dims);
    void **image = GrImageAlloc(format, dims, levels, nullptr);
    u32 w = dims.cx, h = dims.cy;
    // Each level is computed afresh by the texel function at its own size rather than filtered
    // down from the level above, which lets a function vary its result by level.
    for (u32 level = 0; level < levels; ++level) {
        u8 *bits = (u8 *)image[level];
        for (u32 j = 0; j < h; ++j)
            for (u32 k = 0; k < w; ++k) texel(k, j, w, h, level, bits + (j * w + k) * bytesPerTexel);
        // Sides halve but stop at 1, so a 256 x 4 image goes 128 x 2, 64 x 1, 32 x 1 and so on.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    HGrTexture texture = GrTextureCreate(image, format, dims, levels, 0);
    GrImageFree(image);
    return texture;
}

// The value depends on the column alone, so the four rows are identical and only u matters when
// sampling.
HGrTexture BuildFresnel() {
    return Generated(GR_FORMAT_A8, 1, {256, 4}, [](u32 k, u32, u32 w, u32, u32, u8 *out) {
        *out = MapWaterFresnelTexel(k, w);
    });
}

HGrTexture BuildPerturbation() {
    return Generated(GR_FORMAT_VU88, 2, {256, 256}, [](u32 k, u32 j, u32 w, u32 h, u32 level, u8 *out) {
        i8 du, dv;
        // The amplitude falls to three quarters with each level (1, 0.75, 0.5625, ...), so the
        // smaller levels used for distant water bend the reflection less.
        MapWaterPerturbTexel(k, j, w, h, std::pow(0.75f, (f32)level), &du, &dv);
        out[0] = (u8)du;
        out[1] = (u8)dv;
    });
}

HGrTexture BuildSpecular() {
    return Generated(GR_FORMAT_L8, 1, {256, 256}, [](u32 k, u32 j, u32 w, u32 h, u32, u8 *out) {
        *out = MapWaterSpecularTexel(k, j, w, h);
    });
}

// Reads water->absorption, so a new colour must be stored there before the call.
void RefreshAbsorption(MapWater *water) {
    HGrTexture solid = GrTextureCreateSolidColorFlags(water->absorption, SOLID_TEXTURE_FLAGS);
    if (!water->m_textureAbsorption) {
        // On the first call the new texture itself is kept and must stay open; later calls only
        // copy from it and close it.
        water->m_textureAbsorption = solid;
        return;
    }
    // Blitted into the texture the materials hold.
    GrTextureBlt(water->m_textureAbsorption, {0, 0}, solid, 0);
    HandleClose(solid);
}

// The back buffer's size and the video memory decide the target; a target of the right size stays. True when
// a new one was made.
bool UpdateReflectionTarget(MapWater *water) {
    // The lowered quality is stored in the water, so a later request for quality 1 counts as a
    // change and resets the water.
    if (water->m_reflectQuality == 1 &&
        GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) < VIDEO_MEMORY_FOR_HIGH)
        water->m_reflectQuality = 0;
    u32 width, height;
    MapWaterReflectionSize(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT),
                           water->m_reflectQuality, &width, &height);
    if (water->m_textureReflection && width == water->reflectWidth && height == water->reflectHeight)
        return false;
    Close(&water->m_textureReflection);
    water->reflectWidth = width, water->reflectHeight = height;
    // A back buffer under 2 pixels on a side yields a zero size and no target. This still reports
    // a change, and BuildMaterials then refuses the techniques that need a reflection.
    if (!width || !height) return true;
    water->m_textureReflection = GrTextureCreateRenderTarget({width, height}, 0);
    if (!water->m_textureReflection) return true;
    GrDevicePreloadTextures(nullptr, 1, &water->m_textureReflection);
    // A new target holds nothing defined until the first reflection pass: it starts black.
    GrDeviceSetRenderTarget(nullptr, water->m_textureReflection, true);
    const u32 black = 0xFF000000;
    GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, black);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    return true;
}

// Makes the textures for all techniques, since which one the device will accept is not known yet;
// ReleaseUnused drops the surplus afterwards. The slots checked by the assertions must be empty on
// entry, or their handles would be overwritten.
void BuildTextures(MapWater *water) {
    RefreshAbsorption(water);
    ASSERTMSG(!water->m_textureFresnel, "!m_textureFresnel");
    water->m_textureFresnel = BuildFresnel();
    // The names lie end to end, each with its own terminator, and an empty string closes the list.
    // An empty first name therefore means there are no noise textures.
    const wchar *name = water->noiseNames.Ptr();
    const bool named = name[0] != 0;
    // Mid grey is neutral here: the noise stage modulates by two, and 2 * 128 / 255 is about 1, so
    // the reflection passes almost unchanged.
    HGrTexture grey = named ? nullptr : GrTextureCreateSolidColor(0xFF808080);
    for (u32 layer = 0; layer < WATER_NOISE_LAYERS; ++layer) {
        ASSERTMSG(!water->m_textureNoise[layer], "!m_textureNoise[layer]");
        if (named) {
            ASSERTMSG(name[0], "currFilename[0]");
            water->m_textureNoise[layer] = GrTextureLoad(name, 0);
            // Steps over the name and its terminator to the start of the next one.
            name += StrLen(name) + 1;
        } else {
            // Each layer gets a handle of its own, so the layers can be closed one by one like
            // loaded textures, and the first handle is closed after the loop.
            water->m_textureNoise[layer] = grey ? (HGrTexture)HandleDuplicate(grey) : nullptr;
        }
    }
    if (grey) HandleClose(grey);
    ASSERTMSG(!water->m_texturePattern, "!m_texturePattern");
    water->m_texturePattern = HasName(water->patternName) ? GrTextureLoad(water->patternName.Ptr(), 0)
                                                          : GrTextureCreateSolidColor(0xFF000000);
    water->m_texturePerturbation =
        HasName(water->perturbName) ? GrTextureLoad(water->perturbName.Ptr(), 0) : BuildPerturbation();
    // The result can be ignored, as materials are built from these textures only afterwards.
    UpdateReflectionTarget(water);
    water->m_textureSpecular = BuildSpecular();
}

// ---- materials
// Texture coordinates come from the view-space position through the model's texture transforms: 0 the pattern,
// 1 the projective reflection, 2 the noise or perturbation, 3 the sun glint.

constexpr u32 TEX = 3; // colour and alpha arguments from the stage's texture
// The texture (argument 1) modulated by the texture factor, the model colour (argument 2), in colour and alpha.
constexpr u32 TEX_BY_FACTOR = 0x303;
constexpr u32 TRANSFORMED = GR_TEXFLAG_TRANSFORM;
constexpr u32 BY_FACTOR = GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_FACTOR | GR_TEXFLAG_ARG_ALPHA_FACTOR;
// Clamping makes coordinates pushed past the edge of the view repeat the border texels instead of
// fetching from the opposite side.
constexpr u32 REFLECTED = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_PROJECTED | GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;

// Takes over the handle: a refused material is closed here. Null passes through, so callers need
// one null test for both failed creation and failed validation.
HGrMaterial Validated(HGrMaterial material) {
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// The pattern alone, tinted and faded by the surface colour (the model colour).
HGrMaterial PatternMaterial(MapWater *water) {
    const u32 op = GR_TEXOP_BLEND_ALPHA, flags = TRANSFORMED | BY_FACTOR;
    const i32 source = GR_TEXARRAY_GENERATED_1, transform = 0;
    return GrMaterialCreate(1, &water->m_texturePattern, &op, &flags, &source, &transform, MATERIAL_FLAGS,
                            GR_SORT_TRANSLUCENT);
}

// Pass 1: the reflection shaped by the noise layer and tinted by the absorption colour, blended by its alpha.
// Pass 2: the pattern in the surface colour over it.
HGrMaterial NoiseMaterial(MapWater *water, u32 layer) {
    // The four-entry arrays below run through both passes: entries 0 to 2 are the stages of pass 1
    // and entry 3 is the single stage of pass 2.
    const u32 bufferOp[2] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA}, stageCount[2] = {3, 1};
    const u32 argFlags[4] = {TEX, TEX, TEX, TEX_BY_FACTOR};
    const HGrTexture textures[4] = {water->m_textureReflection, water->m_textureNoise[layer],
                                    water->m_textureAbsorption, water->m_texturePattern};
    // Pass 1 yields reflection * noise * 2 * absorption. With 0.5, 0.5 and 0.2 that is 0.5 * 0.5 *
    // 2 * 0.2 = 0.1. Its alpha is loaded from the absorption texture alone.
    const u32 colorOps[4] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE_2X, GR_TEXOP_MODULATE, GR_TEXOP_MODULATE};
    const u32 alphaOps[4] = {GR_TEXOP_CURRENT, GR_TEXOP_CURRENT, GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
    const u32 flags[4] = {REFLECTED, TRANSFORMED, 0, TRANSFORMED};
    const i32 sources[4] = {GR_TEXARRAY_GENERATED_1, GR_TEXARRAY_GENERATED_1, 0, GR_TEXARRAY_GENERATED_1};
    // These are the model's texture transform slots and must agree with those DrawState fills. The
    // absorption texture is one solid colour, so it needs none.
    const i32 transforms[4] = {1, 2, -1, 0};
    return GrMaterialCreateFromPasses(2, bufferOp, stageCount, 4, argFlags, textures, colorOps, alphaOps, flags,
                                      sources, transforms, MATERIAL_FLAGS, GR_SORT_TRANSLUCENT);
}

// As the noise material, the reflection's coordinates bent by the perturbation (the bump matrix of stage 0 is
// the model's bump transform 2).
HGrMaterial PerturbMaterial(MapWater *water) {
    const u32 bufferOp[2] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA}, stageCount[2] = {3, 1};
    const u32 argFlags[4] = {TEX, TEX, TEX, TEX_BY_FACTOR};
    const HGrTexture textures[4] = {water->m_texturePerturbation, water->m_textureReflection,
                                    water->m_textureAbsorption, water->m_texturePattern};
    // The bump stage has to come directly before the reflection, because it offsets the
    // coordinates of the stage that follows it.
    const u32 colorOps[4] = {GR_TEXOP_BUMP, GR_TEXOP_LOAD, GR_TEXOP_MODULATE, GR_TEXOP_MODULATE};
    const u32 alphaOps[4] = {GR_TEXOP_BUMP, GR_TEXOP_CURRENT, GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
    const u32 flags[4] = {TRANSFORMED | GR_TEXFLAG_BUMP_MATRIX, REFLECTED, 0, TRANSFORMED};
    const i32 g = GR_TEXARRAY_GENERATED_1;
    const i32 sources[4] = {g, g, 0, g};
    const i32 transforms[4] = {2, 1, -1, 0};
    return GrMaterialCreateFromPasses(2, bufferOp, stageCount, 4, argFlags, textures, colorOps, alphaOps, flags,
                                      sources, transforms, MATERIAL_FLAGS, GR_SORT_TRANSLUCENT);
}

// The shader forms (envshaders.txt): the fresnel form of one pass and the glint form of two, over the model's
// four texture transforms; validated.
HGrMaterial ShaderMaterial(MapWater *water, u32 technique) {
    // The order is that of the shader's textures. The fresnel form takes the first four; the glint
    // form takes all six, with the perturbation listed again before the specular map.
    const HGrTexture textures[6] = {water->m_texturePerturbation, water->m_textureReflection,
                                    water->m_textureFresnel,      water->m_texturePattern,
                                    water->m_texturePerturbation, water->m_textureSpecular};
    return technique == 3 ? EnvShaderMaterialCreate(ENV_SHADER_WATER_FRESNEL, 4, textures, 4)
                          : EnvShaderMaterialCreate(ENV_SHADER_WATER_GLINT, 6, textures, 4);
}

// Builds and validates a technique's materials; false (nothing kept) when the device refuses them.
bool BuildMaterials(MapWater *water, u32 technique) {
    // Techniques 1 to 4 sample the reflection, so without a target they fail here before any
    // material is made.
    switch (technique) {
    case 0: water->m_material[0] = PatternMaterial(water); return water->m_material[0] != nullptr;
    case 1:
        if (!water->m_textureReflection) return false;
        // Validating one layer is enough, since the layers differ only in their noise texture.
        water->m_material[0] = Validated(NoiseMaterial(water, 0));
        if (!water->m_material[0]) return false;
        for (u32 layer = 1; layer < WATER_NOISE_LAYERS; ++layer) water->m_material[layer] = NoiseMaterial(water, layer);
        return true;
    case 2:
        if (!water->m_textureReflection) return false;
        water->m_material[0] = Validated(PerturbMaterial(water));
        return water->m_material[0] != nullptr;
    case 3:
    case 4:
        if (!water->m_textureReflection) return false;
        water->m_material[0] = ShaderMaterial(water, technique);
        return water->m_material[0] != nullptr;
    default: FATAL("No valid case for switch variable 'm_technique'");
    }
}

// Needs m_material[0] and the radius in place and no model held, as the handle is overwritten.
void BuildModel(MapWater *water) {
    TArray<f32> vertices;
    TArray<u16> indices;
    MapWaterDiscGeometry(water->radius, &vertices, &indices);
    HGrGeoset disc = GrGeosetCreate(WATER_DISC_VERTICES, GR_FVF_POSITION | GR_FVF_NORMAL, vertices.Ptr(),
                                    indices.Count(), indices.Ptr(), 0);
    water->m_model = GrModelCreate(1, (const void *const *)&disc, water->m_material, nullptr, nullptr);
    HandleClose(disc);
    GrModelSetLayer(water->m_model, WATER_RENDER_LAYER);
    // A new model starts with m_material[0]. A stale frame number would make DrawState believe
    // another layer was already showing and skip the swap.
    s_anim.noiseFrame = 0;
}

// Releases what the chosen technique does not keep.
void ReleaseUnused(MapWater *water, u32 technique) {
    // Zeroing the size together with the target keeps the two in step.
    if (!MapWaterUsesReflection(technique)) {
        Close(&water->m_textureReflection);
        water->reflectWidth = water->reflectHeight = 0;
    }
    // The shader techniques receive the absorption colour as a constant, so only 1 and 2 need it
    // as a texture.
    if (technique != 1 && technique != 2) Close(&water->m_textureAbsorption);
    if (technique != 1)
        for (HGrTexture &noise : water->m_textureNoise) Close(&noise);
    if (technique < 2) Close(&water->m_texturePerturbation);
    if (technique < 3) Close(&water->m_textureFresnel);
    if (technique != 4) Close(&water->m_textureSpecular);
}

void Choose(MapWater *water, const WaterParams &params) {
    const u32 desired = MapWaterDesiredTechnique(params);
    // A different technique forces a rebuild only while it is still allowed. If 4 was refused and
    // 2 is running, allowed[4] is 0, so the wish for 4 does not reset the water on every update.
    if ((desired != water->m_technique && water->allowed[desired]) || params.radius != water->radius) {
        Reset(water);
        water->radius = params.radius;
    }
    if (water->m_model) {
        // With a model in place, only a change of back buffer size or reflection quality can still
        // call for work, and only if the technique reflects.
        if (!MapWaterUsesReflection(water->m_technique) || !UpdateReflectionTarget(water)) return;
        // The materials hold the old target, so they and the model are rebuilt, while the other
        // textures stay.
        ReleaseModel(water);
        if (BuildMaterials(water, water->m_technique)) {
            BuildModel(water);
            return;
        }
        water->allowed[water->m_technique] = 0;
        water->m_technique = WATER_TECHNIQUE_NONE;
    }
    BuildTextures(water);
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if (!(caps & DX_CAPS_RENDER_TARGET_TEXTURES))
        for (u32 t = 1; t < WATER_TECHNIQUES; ++t) water->allowed[t] = 0;
    // Both shader forms need vertex and pixel shaders, so lacking either rules out both.
    if (!(caps & DX_CAPS_PIXEL_SHADER_11) || !(caps & DX_CAPS_VERTEX_SHADER_11))
        water->allowed[3] = water->allowed[4] = 0;
    water->m_technique = WATER_TECHNIQUE_NONE;
    for (u32 t = 4; t >= 1 && water->m_technique == WATER_TECHNIQUE_NONE; --t) {
        // Nothing above the desired technique is tried: a wish for 3 tries 3, 2, 1, and a wish for
        // 1 tries only 1.
        if (t > 1 && desired < t) continue;
        if (!water->allowed[t]) continue;
        if (BuildMaterials(water, t))
            water->m_technique = t;
        else
            water->allowed[t] = 0;
    }
    if (water->m_technique == WATER_TECHNIQUE_NONE) {
        // The plain pattern is the last resort, as it needs neither a reflection nor shaders.
        BuildMaterials(water, 0);
        water->m_technique = 0;
    }
    // This must wait until the technique is settled, because a fallback may use textures the
    // refused technique did not, such as the absorption texture when 4 gives way to 2.
    ReleaseUnused(water, water->m_technique);
    BuildModel(water);
}

// Texture transform 3 mapping the view-space rectangle at unit depth onto the unit square, projective.
void ProjectiveSlot(const GrVec2 &offset, const GrVec2 &scale) {
    // The rectangle spans what the camera sees at depth 1, so after the divide by depth a surface
    // point samples the texture at its own place on the screen. The result is left in the texture
    // transform for the caller to store in a model slot.
    const GrVec2 fov = GrTransformGetFovTangents();
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformRectToRect(GR_TRANSFORM_TEXTURE, {-fov.x, -fov.y, fov.x, fov.y}, {0, 0, 1, 1}, offset, scale, true);
}

// Writes this update's state into the model that Choose left in place. Texture slots 0 to 3 are
// filled only as far as the technique uses them.
void DrawState(MapWater *water, f32 elapsed, const MathVec3 &focus, const MathVec3 &sunDirection,
               const u8 sunColour[3], const WaterParams &params) {
    HGrModel model = water->m_model;
    const u32 technique = water->m_technique;
    // 1.
    GrModelSetSubmodelColor(model, 0, params.surface);
    water->visible = (params.absorption >> 24) != 0 || (params.surface >> 24) != 0;
    // Hidden water returns before the scroll offsets and noise phase advance, so they resume where
    // they stopped; the waves have already moved on in MapWaterUpdate.
    if (!water->visible) return;
    // 2.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, water->height});
    GrModelSetTransform(model, 0);
    // 3.
    const f32 patternStep = elapsed * 0.01f * params.patternScroll;
    // With 0.5 s elapsed, a scroll of 2 and a wind of 10, the step is 0.01 and the offset grows by
    // 0.1.
    s_anim.patternX += params.windX * patternStep;
    s_anim.patternY += params.windY * patternStep;
    // A scale of 4 gives 0.001, one repeat of the pattern every 1000 units.
    const f32 patternScale = params.patternScale * 0.00025f;
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {s_anim.patternX, s_anim.patternY, 0});
    GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {patternScale, patternScale, patternScale});
    GrModelSetTextureTransform(model, 0);
    // Technique 0 has a single stage reading slot 0, so nothing further applies.
    if (technique == 0) return;
    // 4.
    ProjectiveSlot({0, 0}, {1, 1});
    GrModelSetTextureTransform(model, 1);
    // 5. The sun's reflection: the point as far beyond the focus as the disc reaches, mirrored in the water.
    if (technique == 4) {
        GrVec3 p = {focus.x - sunDirection.x * params.radius, focus.y - sunDirection.y * params.radius,
                    focus.z - sunDirection.z * params.radius};
        // Mirrors z about the water height: at height 10, a point at -90 goes to 110.
        p.z = water->height - (p.z - water->height);
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
        GrVec4 q = {p.x, p.y, p.z, 1};
        GrTransformProjectPoints(1, &q);
        // A point with w of 0 has no projection; zero is used rather than dividing.
        const f32 x = q.w != 0 ? q.x / q.w : 0, y = q.w != 0 ? q.y / q.w : 0;
        // The glint size must not be zero. A size of 0.5 gives a scale of 1, and 0.25 gives 2, so
        // a larger size means a broader glint.
        const f32 s = 1 / (2 * params.glintSize);
        ProjectiveSlot({-0.5f * s * x, -0.5f * s * y}, {s, s});
        GrModelSetTextureTransform(model, 3);
    }
    // 6.
    if (technique >= 2) {
        const f32 step = elapsed * 0.02f * params.perturbScroll;
        // The sign is opposite to the pattern's, so the two layers drift against each other along
        // the wind, the perturbation twice as fast for equal scroll values.
        s_anim.perturbX -= params.windX * step;
        s_anim.perturbY -= params.windY * step;
        const f32 detail = params.noiseDetail * 0.0005f;
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {s_anim.perturbX, s_anim.perturbY, 0});
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {detail, detail, detail});
        GrModelSetTextureTransform(model, 2);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE2);
        // The device takes bump matrices of elements within -1 ... 1: a stronger perturbation saturates.
        const f32 bump = std::min(std::max(params.perturbStrength * 0.04f, -1.0f), 1.0f);
        // Saturation begins at a strength of 25: 30 * 0.04 is 1.2, which is held to 1.
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE2, {bump, bump, bump});
        if (technique == 2) {
            GrModelSetBumpTransform(model, 2);
        } else {
            GrModelSetBumpTransform(model, 1);
            GrModelSetBumpTransform(model, 0);
            if (technique == 4) GrModelSetBumpTransform(model, 3);
        }
    } else {
        // The noise has no offset of its own; its motion comes from swapping layers in step 9.
        const f32 detail = params.noiseDetail * 0.001f;
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {detail, detail, detail});
        GrModelSetTextureTransform(model, 2);
    }
    // 7.
    u32 alpha = params.absorption >> 24;
    // The alpha used for shading stays within 1 to 254, while the visibility and reflection tests
    // look at the unlimited value.
    alpha = alpha == 0 ? 1 : alpha == 255 ? 254 : alpha;
    const u32 absorption = (params.absorption & 0x00FFFFFF) | alpha << 24;
    // Comparing with the stored colour, limited alpha included, avoids making and copying a
    // texture on every update.
    if ((technique == 1 || technique == 2) && absorption != water->absorption) {
        water->absorption = absorption;
        RefreshAbsorption(water);
    }
    // 8.
    if (technique >= 3) {
        // Ids are looked up once and kept, with zero meaning not yet registered.
        for (u32 i = 0; i < WATER_CONSTANTS; ++i)
            if (!water->constants[i]) water->constants[i] = GrMaterialConstantRegister1(CONSTANT_NAMES[i]);
        // Alpha is passed separately so the limited value can replace the one in the colour. For
        // 0x00FF8000 and 254 the result is about (1, 0.5, 0, 1).
        const auto channels = [](u32 c, u32 a) {
            return GrVec4{(f32)((c >> 16) & 0xFF) / 255, (f32)((c >> 8) & 0xFF) / 255, (f32)(c & 0xFF) / 255,
                          (f32)a / 255};
        };
        GrModelSetSubmodelConstant(model, 0, water->constants[WATER_CONSTANT_ABSORPTION],
                                   channels(params.absorption, alpha));
        GrModelSetSubmodelConstant(model, 0, water->constants[WATER_CONSTANT_PATTERN],
                                   channels(params.surface, params.surface >> 24));
        const f32 f = params.fresnel;
        GrModelSetSubmodelConstant(model, 0, water->constants[WATER_CONSTANT_FRESNEL], {f, f, f, f});
        if (technique == 4) {
            const f32 s = params.specular / 255;
            // The sun's colour bytes are taken in reverse, as element 2 fills the first channel,
            // the one that channels() fills with red.
            GrModelSetSubmodelConstant(model, 0, water->constants[WATER_CONSTANT_SPECULAR],
                                       {sunColour[2] * s, sunColour[1] * s, sunColour[0] * s, 1});
        }
    }
    // 9. 32 frames every 3 seconds.
    if (technique == 1 && params.noiseDetail != 0) {
        // The phase counts frames: 0.3 s adds 3.2, so 31 becomes 34.2, wraps to 2.2 and shows
        // frame 2. A noise detail of zero maps the whole surface to one texel, so swapping is
        // skipped.
        s_anim.noisePhase = std::fmod(s_anim.noisePhase + elapsed * 32 / 3, 32.0f);
        const u32 frame = (u32)std::floor(s_anim.noisePhase) % WATER_NOISE_LAYERS;
        if (frame != s_anim.noiseFrame) {
            s_anim.noiseFrame = frame;
            // Only layer 0 is checked when the materials are built, so a later layer that failed
            // to be created shows up here.
            ASSERTMSG(water->m_material[frame], "m_material[layer]");
            GrModelSetSubmodelMaterial(model, 0, water->m_material[frame]);
        }
    }
}

// The lists start out terminated so they can be read at once: two zeros make an empty list of
// names, and one zero makes an empty name.
MapWater *Alloc() {
    MapWater *water = NEW(MapWater)();
    water->noiseNames.Add(0);
    water->noiseNames.Add(0);
    water->patternName.Add(0);
    water->perturbName.Add(0);
    return water;
}

} // namespace

// ---- pieces
// -------------------------------------------------------------------------------------------------

u32 MapWaterDesiredTechnique(const WaterParams &params) {
    // Fresnel takes precedence over the perturbation: with fresnel at 0 and a perturbation
    // strength of 0.5 the answer is 2. This is only the wish; Choose may settle lower.
    if (params.fresnel > 0) return params.specular != 0 ? 4 : 3;
    return params.perturbStrength > 0 ? 2 : 1;
}

// Values above 4 are fatal, so ask only once a technique has been settled.
bool MapWaterUsesReflection(u32 technique) {
    switch (technique) {
    case 0: return false;
    case 1:
    case 2:
    case 3:
    case 4: return true;
    default: FATAL("No valid case for switch variable 'm_technique'");
    }
}

void MapWaterReflectionSize(u32 width, u32 height, u32 quality, u32 *outWidth, u32 *outHeight) {
    *outWidth = *outHeight = 0;
    // A zero size tells the caller to make no target. Past this point both halves are at least 1.
    if (width < 2 || height < 2) return;
    const u32 pw = LargestPowerOfTwo(width), ph = LargestPowerOfTwo(height);
    u32 w, h;
    switch (quality) {
    // A 1920 x 1080 back buffer has powers 1024 and 1024, giving 512 x 256 here and 1024 x 512 at
    // quality 1.
    case 0: w = std::min(pw / 2, 512u), h = std::min(ph / 2, 256u); break;
    case 1: w = std::min(pw, 1024u), h = std::min(ph, 512u); break;
    default: FATAL("No valid case for switch variable 'm_reflectQuality'");
    }
    // Keeps the target no taller than wide and at most eight times as wide as high: 256 x 512
    // becomes 256 x 256, and 1024 x 64 becomes 512 x 64.
    if (w < h)
        h = w;
    else if (8 * h < w)
        w = 8 * h;
    *outWidth = w, *outHeight = h;
}

// One centre vertex and 16 rings of 24 make 385 vertices, a count that must equal
// WATER_DISC_VERTICES, since BuildModel passes that constant. The indices number 72 + 15 * 23 * 6
// = 2142.
void MapWaterDiscGeometry(f32 radius, TArray<f32> *vertices, TArray<u16> *indices) {
    vertices->Clear();
    indices->Clear();
    const auto add = [vertices](f32 x, f32 y) {
        // Position, then normal, matching the vertex format in BuildModel. The normal shows that
        // up is -z.
        const f32 v[6] = {x, y, 0, 0, 0, -1};
        for (f32 f : v) vertices->Add(f);
    };
    add(0, 0);
    for (u32 a = 0; a < 16; ++a) {
        // Squared spacing packs rings near the centre: ring 8 lies at 64 / 225, about 0.28 of the
        // radius, and ring 15 at the full radius. Ring 0 has radius 0 and coincides with the
        // centre.
        const f32 r = (f32)(a * a) / 225.0f * radius;
        for (u32 d = 0; d < 24; ++d) {
            // Dividing by 23 puts the last vertex of a ring on top of the first, closing the
            // circle.
            const f32 angle = (f32)d / 23 * TWO_PI;
            add(r * std::cos(angle), r * std::sin(angle));
        }
    }
    for (u16 i = 0; i < 23; ++i) {
        indices->Add(0);
        indices->Add((u16)(i + 2));
        indices->Add((u16)(i + 1));
    }
    indices->Add(0);
    indices->Add(1);
    indices->Add(24);
    for (u32 c = 0; c < 15; ++c) {
        // 23 quads go all the way round, since columns 0 and 23 share a position.
        for (u32 e = 0; e < 23; ++e) {
            // For c = 0 and e = 0 the corners are 1, 2, 26 and 25, giving triangles 1, 2, 26 and
            // 1, 26, 25.
            const u16 f = (u16)(24 * c + e + 1), g = (u16)(24 * c + (e + 1) % 24 + 1),
                      m = (u16)(24 * c + 25 + (e + 1) % 24), n = (u16)(e + 24 * c + 25);
            const u16 tri[6] = {f, g, m, f, m, n};
            for (u16 index : tri) indices->Add(index);
        }
    }
}

u8 MapWaterFresnelTexel(u32 column, u32 width) {
    // t runs from 1 to just under 2, so the ramp falls steeply: 255 at column 0, 9 halfway (1.5 to
    // the 8th is about 25.6) and 1 at the end of a 256 texel row.
    const f64 t = 1 + (f64)column / width;
    return (u8)std::floor(255 / std::pow(t, 8));
}

// The amplitudes sum to 112 at e = 1, so the result fits an i8 as long as e does not exceed 1. At
// the centre u and v are 0, which gives du = 112 and dv = 0.
void MapWaterPerturbTexel(u32 k, u32 j, u32 w, u32 h, f32 e, i8 *du, i8 *dv) {
    const f32 u = (f32)k / w - 0.5f, v = (f32)j / h - 0.5f;
    const f32 a = (v + u) * 55, b = (0.85f * v - u) * 80, c = (v + u) * 140, d = (0.85f * u - v) * 150;
    *du = (i8)std::lround(32 * e * std::cos(a) + 32 * e * std::cos(b) + 24 * e * std::cos(c) + 24 * e * std::cos(d));
    *dv = (i8)std::lround(32 * e * std::sin(a) + 32 * e * std::sin(b) + 24 * e * std::sin(c) + 24 * e * std::sin(d));
}

u8 MapWaterSpecularTexel(u32 k, u32 j, u32 w, u32 h) {
    const f32 u = (f32)k / w - 0.5f, v = (f32)j / h - 0.5f;
    // Brightness is 255 at the centre and about 109 at a distance of 0.06, and floors to 0 from
    // 0.3 on. In the corners the base turns slightly negative, but the even power keeps the value
    // tiny and positive.
    const f32 base = 1 - std::sqrt(u * u + v * v) / 0.6f;
    const f32 value = std::floor(255 * std::pow(base, 8.0f));
    return (u8)std::min(std::max(value, 0.0f), 255.0f);
}

// Affects every water, since they share this state.
void MapWaterResetAnimation() {
    s_anim = Animation{};
}

// ---- lifecycle
// ----------------------------------------------------------------------------------------------

MapWater *MapWaterCreate(u32 payloadBytes, const void *payload, const wchar *noiseNames) {
    // Only stores settings; device objects are made by the first update that finds a device.
    MapWater *water = Alloc();
    water->m_reflectQuality = MapWaterReadQuality(payloadBytes, payload);
    const u32 count = MapWaterCountNames(noiseNames);
    // Only an exact count is accepted. Otherwise the empty list from Alloc stays and BuildTextures
    // makes the layers grey, silently when no names were given at all.
    if (count == WATER_NOISE_LAYERS) {
        water->noiseNames.Clear();
        const wchar *c = noiseNames;
        for (u32 i = 0; i < count; ++i)
            for (;;) {
                // The terminator is copied before the test, so each name keeps its own; the zero
                // added after the loop closes the list.
                water->noiseNames.Add(*c);
                if (!*c++) break;
            }
        water->noiseNames.Add(0);
    } else if (count) {
        LogPrintfA(2, "Water has %u noise textures (expected %u); its noise layers are grey.", count,
                   WATER_NOISE_LAYERS);
    }
    return water;
}

MapWater *MapWaterCreateDefault() {
    return Alloc();
}

void MapWaterDestroy(MapWater *water) {
    if (!water) return;
    ReleaseModel(water);
    ReleaseTextures(water);
    delete water;
}

// An unchanged quality returns early, sparing a full rebuild.
void MapWaterSetReflectQuality(MapWater *water, u32 quality) {
    if (quality == water->m_reflectQuality) return;
    water->m_reflectQuality = quality;
    Reset(water);
}

// Resets even when the name is the same, so call it on a change rather than per frame. The texture
// is loaded by the next update.
void MapWaterSetPatternTexture(MapWater *water, const wchar *name) {
    Reset(water);
    SetName(&water->patternName, name);
}

void MapWaterSetPerturbationTexture(MapWater *water, const wchar *name) {
    Reset(water);
    SetName(&water->perturbName, name);
}

// Call once per frame, as it advances the shared animation. A reflection is asked for only if it
// would show: absorption alpha 0 makes its pass invisible, and surface alpha 255 lets the pattern
// cover it.
void MapWaterUpdate(MapWater *water, f32 elapsedSeconds, const MathVec3 &focus, const MathVec3 &sunDirection,
                    const u8 sunColour[3], const WaterParams &params, u32 *reflectionWanted) {
    // 1. Waves.
    f32 sum = 0;
    for (i32 i = 3; i >= 0; --i) {
        f32 &phase = s_anim.wavePhase[i];
        phase += WAVE_SPEED[i + 1] * elapsedSeconds;
        // One subtraction is enough for steps up to about 1.37 s, the time the fastest wave needs
        // for a full turn.
        if (phase >= TWO_PI) phase -= TWO_PI;
        // The weights are 0, 0.25, 0.5 and 0.75, with the slowest wave the strongest, so the sum
        // stays within 1.5 either way.
        sum += std::sin(phase) * ((f32)i * 0.25f);
    }
    // The swing is at most three amplitudes: level 10 and amplitude 1 keep the height between -13
    // and -7. The level is subtracted because up is -z.
    water->height = 2 * sum * params.amplitude - params.level;
    // 2. Without a device (a map loaded to be inspected, not drawn) nothing is built.
    *reflectionWanted = 0;
    if (GrDeviceGetDefaultId() == DDI_INVALID_ID) {
        water->visible = 0;
        return;
    }
    // Choose comes first because it may replace the model DrawState writes into.
    Choose(water, params);
    DrawState(water, elapsedSeconds, focus, sunDirection, sunColour, params);
    // 3.
    *reflectionWanted = water->visible && MapWaterUsesReflection(water->m_technique) &&
                                (params.absorption >> 24) != 0 && (params.surface >> 24) != 255
                            ? 1
                            : 0;
}

// Returns the z of the last update with the waves included, not the level parameter.
f32 MapWaterGetLevel(const MapWater *water) {
    return water->height;
}

void MapWaterAddRenderModel(MapWater *water, TArray<HGrModel> *models) {
    // Water that is hidden or has no device may have no model, so this test must precede the
    // assertion.
    if (!water->visible) return;
    ASSERTMSG(water->m_model, "m_model");
    models->Add(water->m_model);
}

void MapWaterRenderReflection(MapWater *water, u32 modelCount, const HGrModel *models) {
    if (!water->m_textureReflection) return;
    GrDeviceSetRenderTarget(nullptr, water->m_textureReflection, true);
    // Keeps points with z up to height + 1, that is everything above the water and one unit below
    // it, so geometry at the waterline is not cut off exactly at the surface.
    const GrPlane plane = {0, 0, -1, water->height + 1};
    GrDeviceSetClipPlanes(nullptr, 1, &plane);
    const u32 black = 0;
    // Only depth is cleared, so earlier colour remains wherever the models do not draw.
    GrDeviceClear(nullptr, DDI_CLEAR_DEPTH, black);
    if (modelCount) GrDeviceRenderModels(nullptr, modelCount, models, 0);
    // Both the target and the clip plane must be undone, or later drawing would land in the
    // texture or be cut at the water.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}
