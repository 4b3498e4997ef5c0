/*
 * Draws the sky as a dome around the eye, an optional inner dome for the third texture and a quad
 * for the celestial body. Each frame the records' shares are collected with EnvSkySelect,
 * EnvSkyUpdate builds the models on first use, keeps the two heaviest records and changes
 * materials when that choice changes, and EnvSkyAddRenderModels sets the scroll and haze and lists
 * the models. Two roads run through the code, chosen once in Build by m_useShaders: shader
 * materials fed by constants, or a fixed-function material fed by model colour and texture
 * transform.
 */
#include "engine/map/environment/envsky.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envshaders.h"

#include <cmath>

namespace {

// One ring of dome vertices: height and radius as fractions of the dome radius, and the texture's
// v coordinate.
struct Ring {
    f32 h, r, v;
};
// The first six rings climb a straight wall at full radius; the others shrink at full height and
// close the lid at radius 0.
constexpr Ring RINGS[ENV_SKY_RINGS] = {
    {0, 1, 1},          {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},   {0.125f, 1, 0.875f},
    {0.25f, 1, 0.75f},  {1, 1, 0.25f},           {1, 0.5f, 0.125f},       {1, 0.25f, 0.0625f},
    {1, 0.125f, 0.03125f}, {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f},
};
constexpr u32 WALL_RINGS = 6;
constexpr f32 TWO_PI = 6.28318530717958647692f;
constexpr u32 SKY_LAYER = 4;
// The fixed-function dome lies at the far plane, where the device's haze would cover it whole: it goes
// without (the shader road writes its own fog factor from the ramp's height).
constexpr u32 SKY_MATERIAL_FLAGS = GR_MATERIAL_NO_DEPTH_WRITE | GR_MATERIAL_DISABLE_CULLING | GR_MATERIAL_NO_FOG;

// Indices into EnvSky's constants, in the same order as CONSTANT_NAMES.
enum : u32 { BLEND0, BLEND1, SCROLL1, SCROLL2, HAZE };
const char *const CONSTANT_NAMES[5] = {"skyBlendWeights0", "skyBlendWeights1", "skyCloudScroll1",
                                       "skyCloudScroll2", "skyHazeScale"};

const EnvRecordData &Record(const EnvSky *sky, s32 index) {
    return index < 0 ? sky->m_env->envGlobal : sky->m_env->envArray[(u32)index]->data;
}

MathVec3 Cross(const MathVec3 &a, const MathVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Null matches only null, so null and an empty name count as different.
bool SameName(const wchar *a, const wchar *b) {
    if (!a || !b) return a == b;
    return !StrCmp(a, b);
}

// Returns a handle of its own, so callers can close it just like a loaded texture.
HGrTexture Placeholder(EnvSky *sky) {
    return (HGrTexture)HandleDuplicate(sky->m_placeHolderTexture);
}

// A texture of the fixed path: the image converted to 16-bit colour with its levels.
HGrTexture LoadConverted(const wchar *name) {
    void **levels = nullptr;
    u32 *palette = nullptr, format = 0;
    ImgDims dims{};
    u32 levelCount = 0;
    if (!GrImageLoad(name, &levels, &palette, &format, &dims, &levelCount)) return nullptr;
    void **converted = GrImageAlloc(GR_FORMAT_RGB565, dims, levelCount, nullptr);
    GrImageBlt(converted, nullptr, GR_FORMAT_RGB565, levels, palette, format, dims, levelCount, 0);
    // The converted block passes to the texture.
    HGrTexture texture =
        GrTextureCreate(converted, GR_FORMAT_RGB565, dims, levelCount, GR_TEXTURE_TRANSFER_OWNERSHIP);
    GrImageFree(levels);
    return texture;
}

EnvSkyCacheNode *CacheFind(EnvSky *sky, const wchar *name) {
    const u32 hash = StrHash(name);
    // Different names can share a hash, so the name itself decides.
    for (EnvSkyCacheNode *node = sky->cache.FindHash(hash); node; node = sky->cache.FindHashNext(node, hash))
        if (!StrCmp(node->name, name)) return node;
    return nullptr;
}

// Finds or loads the texture of a name. The node keeps its own copy of the name and one texture
// handle, both released in EnvSkyDestroy. On the fixed road a failed load is stored as the
// placeholder, so it is not tried again.
EnvSkyCacheNode *CacheEntry(EnvSky *sky, const wchar *name) {
    if (EnvSkyCacheNode *node = CacheFind(sky, name)) return node;
    auto *node = new EnvSkyCacheNode{};
    node->name = StrDup(name);
    if (sky->m_useShaders) {
        node->texture = GrTextureLoad(name, 0);
    } else {
        node->texture = LoadConverted(name);
        if (!node->texture) node->texture = Placeholder(sky);
    }
    sky->cache.Add(node, StrHash(name));
    return node;
}

void CloseModel(HGrModel *model) {
    if (*model) HandleClose(*model);
    *model = nullptr;
}

HGrMaterial FixedMaterial(u32 count, const HGrTexture *textures) {
    // Ramp, cloud layer (scrolled by slot 0), and for a second record its ramp and layer blended in by the
    // model colour's alpha (255 - the first record's share).
    const u32 ops[4] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA, GR_TEXOP_BLEND_ALPHA};
    const u32 second = GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_ALPHA_FACTOR;
    const u32 flags[4] = {GR_TEXFLAG_CLAMP_V, GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_CLAMP_V | second,
                          GR_TEXFLAG_TRANSFORM | second};
    // Stages with -1 have no transform; both cloud stages share slot 0, so the two records' clouds
    // scroll together.
    const i32 transforms[4] = {-1, 0, -1, 0};
    return GrMaterialCreate(count, textures, ops, flags, nullptr, transforms, SKY_MATERIAL_FLAGS,
                            GR_SORT_OPAQUE);
}

// Rebuilds the dome materials for the kept records, with the heaviest record first. Missing names
// and failed loads become the placeholder, so every stage of a kept record has a texture.
void Reselect(EnvSky *sky) {
    const TArray<EnvSelection> &kept = sky->m_selectArray.entries;
    ASSERTMSG(kept.Count(), "m_selectArray.Count()");
    ASSERTMSG(kept.Count() <= ENV_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    const u32 count = kept.Count();
    HGrTexture textures[ENV_MAX_LAYERS][3] = {};
    sky->thirdLayer = 0;
    for (u32 i = 0; i < count; ++i) {
        const EnvSkyComponent &component = Record(sky, kept[i].index).sky;
        for (u32 t = 0; t < 3; ++t) {
            const wchar *name = component.layers[t];
            if (!name || !name[0]) {
                textures[i][t] = Placeholder(sky);
                continue;
            }
            // One kept record that names a third texture is enough to show the inner dome.
            if (t == 2) sky->thirdLayer = 1;
            if (t == 0) {
                // Ramps of sky records were cached by Build, which spares a load when the
                // selection changes during play.
                if (EnvSkyCacheNode *node = CacheFind(sky, name)) {
                    textures[i][t] = (HGrTexture)HandleDuplicate(node->texture);
                    continue;
                }
            }
            textures[i][t] = GrTextureLoad(name, 0);
            if (!textures[i][t]) textures[i][t] = Placeholder(sky);
        }
    }
    // Ramp and cloud of the first record, then of the second: the order of FixedMaterial's stages.
    // With one record only the first two are read.
    const HGrTexture layersA[4] = {textures[0][0], textures[0][1], textures[1][0], textures[1][1]};
    HGrMaterial materialA = nullptr;
    if (sky->m_useShaders) {
        materialA = count == 1 ? EnvShaderMaterialCreate(ENV_SHADER_SKY_DOME_ONE, 2, layersA)
                               : EnvShaderMaterialCreate(ENV_SHADER_SKY_DOME_TWO, 4, layersA);
    }
    // Reached without shader support and also when the device refused the shader material.
    if (!materialA) materialA = FixedMaterial(count * 2, layersA);
    GrModelSetMaterial(sky->modelA, materialA);
    HandleClose(materialA);
    if (sky->modelB) {
        ASSERTMSG(sky->m_useShaders, "m_useShaders");
        const HGrTexture third[2] = {textures[0][2], textures[1][2]};
        HGrMaterial materialB = count == 1 ? EnvShaderMaterialCreate(ENV_SHADER_SKY_THIRD_ONE, 1, third)
                                           : EnvShaderMaterialCreate(ENV_SHADER_SKY_THIRD_TWO, 2, third);
        if (materialB) {
            GrModelSetMaterial(sky->modelB, materialB);
            HandleClose(materialB);
        } else {
            // Without a new material the inner dome would be drawn with whatever it had before, so
            // it is left out of the render list.
            sky->thirdLayer = 0;
        }
    }
    // The handles here are this function's own; with a single record the second row is still null.
    for (auto &record : textures)
        for (HGrTexture texture : record)
            if (texture) HandleClose(texture);
}

// Replaces the quad of the celestial body. The old model is closed first, so a record without a
// texture name or with size 0 leaves none. The position is baked into the vertices, which is why
// EnvSkyUpdate calls this again when the sun angle changes.
void BuildCelestial(EnvSky *sky, const EnvSkyComponent &component) {
    CloseModel(&sky->celestial);
    if (!component.celestial || !component.celestial[0] || component.celestialSize == 0) return;
    const MathVec3 &light = EnvGetSunDirection(sky->m_env);
    // The body sits against the direction in which the light travels. For a sun angle of 90
    // degrees the light is (0, 0, 1), downwards, and the centre lies straight overhead at z =
    // -domeRadius.
    const MathVec3 centre = {-light.x * sky->domeRadius, -light.y * sky->domeRadius, -light.z * sky->domeRadius};
    // Axes perpendicular to the direction and to straight up.
    MathVec3 a = Cross(light, {0, 0, -1});
    // With the light vertical the cross product vanishes and could not be normalised, so any
    // horizontal axis will do.
    if (a.x * a.x + a.y * a.y + a.z * a.z < 1e-12f) a = {1, 0, 0};
    MathNormalize3dInPlace(&a);
    MathVec3 b = Cross(light, a);
    MathNormalize3dInPlace(&b);
    // Half the edge in world units, independent of the dome radius: size 0.1 gives 2500, a quad
    // 5000 wide.
    const f32 half = component.celestialSize * 25000;
    a = {a.x * half, a.y * half, a.z * half};
    b = {b.x * half, b.y * half, b.z * half};
    EnvSkyVertex quad[4];
    const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (u32 i = 0; i < 4; ++i) {
        const f32 s = corners[i][0], t = corners[i][1];
        quad[i] = {centre.x + s * a.x + t * b.x, centre.y + s * a.y + t * b.y, centre.z + s * a.z + t * b.z,
                   0xFFFFFFFF, (s + 1) / 2, (t + 1) / 2};
    }
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, ENV_SKY_VERTEX_FORMAT, quad, 6, indices, 0);
    HGrTexture texture = GrTextureLoad(component.celestial, 0);
    if (!texture) texture = Placeholder(sky);
    const u32 op = GR_TEXOP_LOAD, flags = 0;
    const i32 transform = -1;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform,
                                            SKY_MATERIAL_FLAGS, GR_SORT_TRANSLUCENT);
    sky->celestial = GrModelCreate(1, (const void *const *)&geoset, &material, nullptr, nullptr);
    GrModelSetLayer(sky->celestial, SKY_LAYER);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(sky->celestial, 0);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
}

HGrModel DomeModel(f32 radius, HGrMaterial material) {
    HGrGeoset geoset = EnvSkyCreateDome(radius, 1);
    HGrModel model = GrModelCreate(1, (const void *const *)&geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    GrModelSetLayer(model, SKY_LAYER);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

// Makes everything that needs a device. The order matters: the placeholder and m_useShaders must
// be set before BuildCelestial and CacheEntry, which rely on them. The far distance is read here
// as the dome radius and must already be known.
void Build(EnvSky *sky, const EnvSkyComponent &component) {
    ASSERTMSG(sky->m_farDist != 0, "m_farDist != 0");
    sky->domeRadius = sky->m_farDist;
    if (!sky->m_placeHolderTexture) sky->m_placeHolderTexture = GrTextureCreateSolidColor(0x00000000);
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    sky->m_useShaders = (caps & DX_CAPS_PIXEL_SHADER_11) && (caps & DX_CAPS_VERTEX_SHADER_11);
    // Both domes start with this fully transparent colour as their material until Reselect gives
    // them real ones.
    HGrMaterial clear = GrMaterialCreateSolidColorFlags(0x00000000, SKY_MATERIAL_FLAGS, 0);
    sky->modelA = DomeModel(sky->domeRadius, clear);
    if (sky->m_useShaders) {
        sky->modelB = DomeModel(sky->domeRadius, clear);
        for (u32 i = 0; i < 5; ++i) sky->constants[i] = GrMaterialConstantRegister1(CONSTANT_NAMES[i]);
    }
    HandleClose(clear);
    BuildCelestial(sky, component);
    // Loads the ramps of all sky records up front, not just of those selected now.
    for (u32 i = 0; i < sky->m_env->envArray.Count(); ++i) {
        const EnvRecordData &record = sky->m_env->envArray[i]->data;
        if ((record.flags & ENV_FLAG_SKY) && record.sky.layers[0] && record.sky.layers[0][0])
            CacheEntry(sky, record.sky.layers[0]);
    }
    sky->built = 1;
}

// Rounds down rather than towards zero, so negative input also lands in the range from 0 to 1:
// -0.25 gives 0.75.
f32 Frac(f32 x) {
    return x - std::floor(x);
}

} // namespace

// Fills the arrays ring by ring from the horizon up, with all rings when full is set and otherwise
// the wall alone. Earlier contents are dropped.
void EnvSkyDomeGeometry(f32 radius, u32 full, TArray<EnvSkyVertex> *vertices, TArray<u16> *indices) {
    const u32 rings = full ? ENV_SKY_RINGS : WALL_RINGS;
    vertices->Clear();
    indices->Clear();
    for (u32 k = 0; k < rings; ++k) {
        const Ring &ring = RINGS[k];
        // The wall alone ends at v = 0.25, so its range is stretched to reach 0 at the top: 0.25
        // becomes 0 and 1 stays 1.
        const f32 v = full ? ring.v : (ring.v - 0.25f) / 0.75f;
        // The grey rises towards the zenith and never falls below 1: v = 1 gives 1, v = 0.25 gives
        // 143.
        const f32 shade = std::max((1 - v) * (1 - v) * 255, 1.0f);
        const u32 grey = (u32)std::lround(shade);
        const u32 color = 0xFF000000 | grey << 16 | grey << 8 | grey;
        for (u32 i = 0; i < ENV_SKY_RING_VERTICES; ++i) {
            // At i = 23 the angle is a full turn, so the vertex lies on that of i = 0 but has u =
            // 0 instead of 1. The seam needs both.
            const f32 theta = (f32)i * TWO_PI / 23;
            vertices->Add({radius * ring.r * std::cos(theta), radius * ring.r * std::sin(theta),
                           -radius * ring.h, color, 1 - (f32)i / 23, v});
        }
    }
    for (u32 k = 0; k + 1 < rings; ++k) {
        const u16 a = (u16)(k * ENV_SKY_RING_VERTICES), b = (u16)((k + 1) * ENV_SKY_RING_VERTICES);
        for (u16 i = 0; i < ENV_SKY_RING_VERTICES - 1; ++i) {
            // Two triangles join each pair of neighbours on rings k and k + 1. At the lid's centre
            // the upper vertices coincide and the second triangle has no area.
            const u16 tri[6] = {(u16)(a + i), (u16)(b + i + 1), (u16)(a + i + 1),
                                (u16)(a + i), (u16)(b + i),     (u16)(b + i + 1)};
            for (u16 index : tri) indices->Add(index);
        }
    }
}

HGrGeoset EnvSkyCreateDome(f32 radius, u32 full) {
    TArray<EnvSkyVertex> vertices;
    TArray<u16> indices;
    EnvSkyDomeGeometry(radius, full, &vertices, &indices);
    return GrGeosetCreate(vertices.Count(), ENV_SKY_VERTEX_FORMAT, vertices.Ptr(), indices.Count(),
                          indices.Ptr(), 0);
}

// Setting forced makes the first update store its selection whatever selected holds.
void EnvSkyInit(EnvSky *sky, Environment *environment) {
    sky->m_env = environment;
    sky->forced = 1;
}

void EnvSkyDestroy(EnvSky *sky) {
    for (EnvSkyCacheNode *node = sky->cache.Head(); node;) {
        // The successor is read before the node is unlinked and deleted.
        EnvSkyCacheNode *next = sky->cache.Next(node);
        sky->cache.Unlink(node);
        if (node->texture) HandleClose(node->texture);
        FREE(node->name);
        delete node;
        node = next;
    }
    for (HGrModel *model : {&sky->modelA, &sky->modelB, &sky->celestial}) CloseModel(model);
    if (sky->m_placeHolderTexture) HandleClose(sky->m_placeHolderTexture);
    sky->m_placeHolderTexture = nullptr;
    sky->m_selectArray.entries.Clear();
    sky->selectedCount = 0;
    sky->thirdLayer = 0;
    // m_env is kept and built is cleared, so a later EnvSkyUpdate can build the sky anew.
    sky->built = 0;
    sky->forced = 1;
}

void EnvSkySelect(EnvSky *sky, s32 index, f32 weight) {
    EnvSelectAdd(&sky->m_selectArray, index, weight);
}

void EnvSkyNormalize(EnvSky *sky, f32 total) {
    EnvSelectNormalize(&sky->m_selectArray, total);
}

void EnvSkyReselect(EnvSky *sky) {
    // EnvSelectSame compares indices only, so a record whose textures changed under the same index
    // needs this to reach the materials.
    sky->forced = 1;
}

void EnvSkyPreloadTexture(EnvSky *sky, const wchar *name) {
    // The placeholder appears in Build, so a call before that does nothing.
    if (!name || !sky->m_placeHolderTexture) return;
    CacheEntry(sky, name);
}

// Advances the sky by one frame. environment->current must still hold the previous record, since
// changes are found by comparing it with newRecord. The selection list is not emptied here;
// weights added to a list left over from the last frame would pile up on the old ones.
void EnvSkyUpdate(EnvSky *sky, f32 elapsedSeconds, Environment *environment, const EnvRecordData &newRecord) {
    ASSERTMSG(sky->m_env, "m_env");
    const EnvSkyComponent &was = environment->current.sky, &now = newRecord.sky;
    // Without a device (a map loaded to be inspected, not drawn) nothing is built.
    const bool device = GrDeviceGetDefaultId() != DDI_INVALID_ID;
    if (!sky->built) {
        if (device) Build(sky, now);
    } else if (was.celestialSize != now.celestialSize || !SameName(was.celestial, now.celestial) ||
               environment->current.light.sunAngle != newRecord.light.sunAngle) {
        // Reads EnvGetSunDirection, so the lights must have taken the new angle before this runs.
        BuildCelestial(sky, now);
    }
    // Sorting comes before the comparison because a mere swap of the two records also calls for
    // new materials.
    EnvSelectKeepLargest(&sky->m_selectArray);
    const TArray<EnvSelection> &kept = sky->m_selectArray.entries;
    if (sky->forced || !EnvSelectSame(sky->m_selectArray, sky->selected, sky->selectedCount)) {
        sky->selectedCount = kept.Count();
        for (u32 i = 0; i < kept.Count(); ++i) sky->selected[i] = kept[i].index;
        sky->forced = 0;
        if (kept.Count() && sky->built) Reselect(sky);
    }
    if (kept.Count() > 1 && sky->built) {
        ASSERTMSG(kept.Count() <= ENV_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
        const f32 w0 = kept[0].weight;
        if (sky->m_useShaders) {
            GrDeviceSetMaterialConstant(nullptr, sky->constants[BLEND0], {0, 0, 0, w0});
            GrDeviceSetMaterialConstant(nullptr, sky->constants[BLEND1], {0, 0, 0, kept[1].weight});
        } else {
            // The second record's share as a byte: a first weight of 0.75 gives 255 - 191 = 64,
            // which the alpha-factor stages use to blend it in.
            const u32 c = 255 - (u32)std::floor(w0 * 255);
            GrModelSetColor(sky->modelA, c << 24 | c << 16 | c << 8 | c);
        }
    }
    // Uses the previous record's rates, in 1/32 radian per second: a rate of 32 turns one radian
    // each second.
    sky->rotation1 += was.rotation1 * elapsedSeconds / 32;
    sky->rotation2 += was.rotation2 * elapsedSeconds / 32;
}

void EnvSkyAddRenderModels(EnvSky *sky, const EnvSkyComponent &component, TArray<HGrModel> *models) {
    if (!sky->built) return;
    if (sky->m_useShaders) {
        const f32 c = component.valueC;
        // The inverse square of valueC, so 0.5 gives 4; zero gets a huge finite number in place of
        // a division by zero.
        const f32 scale = c == 0 ? 100000000.0f : 1 / (c * c);
        GrDeviceSetMaterialConstant(nullptr, sky->constants[HAZE], {scale, -component.valueB, 0, 0});
    }
    const f32 s1 = EnvSkyScroll(sky->rotation1);
    if (sky->m_useShaders) {
        GrDeviceSetMaterialConstant(nullptr, sky->constants[SCROLL1], {s1, 0, 0, 0});
        if (sky->modelB)
            GrDeviceSetMaterialConstant(nullptr, sky->constants[SCROLL2], {EnvSkyScroll(sky->rotation2), 0, 0, 0});
    } else {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {s1, 0, 0});
        // Slot 0 is the one FixedMaterial assigns to its cloud stages.
        GrModelSetTextureTransform(sky->modelA, 0);
    }
    models->Add(sky->modelA);
    if (sky->modelB && sky->thirdLayer) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Both domes are built with the same radius; scaling this one down puts it inside the
        // first.
        GrTransformScale(GR_TRANSFORM_WORLD, EnvSkyThirdScale(component.valueA));
        GrModelSetTransform(sky->modelB, 0);
        models->Add(sky->modelB);
    }
    if (sky->celestial) models->Add(sky->celestial);
}

f32 EnvSkyScroll(f32 rotation) {
    // A full turn is one texture width, so the offset wraps without a jump: pi gives 0.5.
    return Frac(rotation / TWO_PI);
}

f32 EnvSkyThirdScale(f32 valueA) {
    // The cap at 0.95 limits the scale to 0.975, so the inner dome stays clear of the outer one;
    // valueA 0.5 gives 0.75.
    return std::min(valueA, 0.95f) * 0.5f + 0.5f;
}
