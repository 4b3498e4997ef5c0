/*
 * Picks which records' cloud layers to draw, builds a model for each and moves their texture with
 * the wind. During a frame, EnvCloudsSelect and EnvCloudsNormalize fill the selection list,
 * EnvCloudsAdvance trims it and rebuilds the models when the choice changed or a rebuild is
 * forced, and EnvCloudsAddRenderModels then places and colours them. Layers are held as record
 * indices and looked up in the owning Environment, so opacity, tiling and altitude take effect at
 * once, while the texture and the choice of shader are fixed until the next rebuild. The terrain
 * alpha textures are made separately, and a rebuild picks among them by altitude.
 */
#include "engine/map/environment/envclouds.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envshaders.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trnquery.h"

#include <cmath>

namespace {

constexpr u32 CLOUD_LAYER = 4;
constexpr f32 TWO_PI = 6.28318530717958647692f;

void CloseModels(HGrModel *models) {
    for (u32 i = 0; i < ENV_MAX_LAYERS; ++i) {
        if (models[i]) HandleClose(models[i]);
        models[i] = nullptr;
    }
}

void CloseAlphaTextures(EnvClouds *clouds) {
    for (u32 i = 0; i < ENV_CLOUD_ALPHA_TEXTURES; ++i) {
        if (clouds->alphaTextures[i]) HandleClose(clouds->alphaTextures[i]);
        clouds->alphaTextures[i] = nullptr;
        clouds->alphaAltitudes[i] = 0;
    }
}

// A negative index stands for the global record; others index envArray, so a kept selection is
// valid only while those records stay in place.
const EnvRecordData &Record(const EnvClouds *clouds, s32 index) {
    return index < 0 ? clouds->env->envGlobal : clouds->env->envArray[(u32)index]->data;
}

bool HasTexture(const EnvCloudComponent &cloud) {
    return cloud.texture && cloud.texture[0];
}

// Altitude alone is the key, so records at the same altitude share the texture, and with it the
// fade band, of the first one added. The exact float comparison works because the stored altitude
// is an unchanged copy of the record's.
HGrTexture AlphaTextureFor(const EnvClouds *clouds, f32 altitude) {
    for (u32 i = 0; i < ENV_CLOUD_ALPHA_TEXTURES; ++i)
        if (clouds->alphaTextures[i] && clouds->alphaAltitudes[i] == altitude) return clouds->alphaTextures[i];
    return nullptr;
}

HGrTexture BuildAlphaTexture(f32 altitude, f32 fadeBand, TrnTerrain *terrain) {
    TrnRect vertices;
    TerrainGetVertexRect(terrain, &vertices);
    const u32 w = vertices.x1 - vertices.x0, h = vertices.y1 - vertices.y0;
    // About one texel for every second vertex; the graphics core takes power-of-two textures of 4 texels
    // or more, so the halves round down to a power of two (the texture spans the map all the same).
    const auto size = [](u32 half) {
        // Gives the largest power of two not above half, but at least 4: a side of 193 vertices
        // has half 96 and gets 64 texels.
        u32 p = 4;
        while (p * 2 <= half) p *= 2;
        return p;
    };
    const ImgDims dims{size(w / 2), size(h / 2)};
    const u32 levels = GrImageCalcLevelCount(dims);
    void **image = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    u32 *texels = (u32 *)image[0];
    for (u32 j = 0; j < dims.cy; ++j) {
        for (u32 i = 0; i < dims.cx; ++i) {
            // Spreads the texels over the vertices: with 193 vertices and 64 texels, texel 10
            // reads vertex 10 * 193 / 64 = 30.
            const u32 x = std::min(i * w / dims.cx, w - 1), y = std::min(j * h / dims.cy, h - 1);
            TrnHeightIter iter;
            TerrainMapIterInit(&iter, terrain, {x, y, x + 1, y + 1});
            const f32 z = iter.Valid() ? iter.Value() : 0;
            // Terrain z is negative upward, so it is negated to compare with the altitude, which
            // is positive upward. A vertex without a value counts as height 0.
            const f32 alpha = EnvCloudsTerrainAlpha(altitude, fadeBand, -z);
            texels[j * dims.cx + i] = (u32)(alpha * 255) << 24 | 0x00FFFFFF;
        }
    }
    // Mip levels are built from the uncompressed texels, and only then is the whole chain
    // compressed to DXT5, whose separate alpha block keeps the gradient.
    GrImageBuildMips(image, nullptr, GR_FORMAT_ARGB8888, dims, 1, levels, 0);
    void **compressed = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    GrImageBlt(compressed, nullptr, GR_FORMAT_DXT5, image, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    HGrTexture texture = GrTextureCreate(compressed, GR_FORMAT_DXT5, dims, levels, 0);
    GrImageFree(compressed);
    GrImageFree(image);
    return texture;
}

void BuildDisc(EnvClouds *clouds) {
    TArray<EnvCloudVertex> vertices;
    TArray<u16> indices;
    EnvCloudsDiscGeometry(&vertices, &indices);
    clouds->disc = GrGeosetCreate(vertices.Count(), ENV_CLOUD_VERTEX_FORMAT, vertices.Ptr(), indices.Count(),
                                  indices.Ptr(), 0);
}

// The plain layer of a device without the cloud shaders: the cloud texture blended in with its alpha
// scaled by the model colour's.
HGrMaterial FixedMaterial(HGrTexture cloud) {
    const u32 op = GR_TEXOP_BLEND_ALPHA,
              flags = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_ALPHA_FACTOR;
    const i32 transform = 0;
    HGrMaterial material =
        GrMaterialCreate(1, &cloud, &op, &flags, nullptr, &transform,
                         GR_MATERIAL_NO_DEPTH_WRITE | GR_MATERIAL_DISABLE_CULLING, GR_SORT_TRANSLUCENT);
    // A material the device refuses is closed here; Rebuild then leaves that layer without a model
    // and it is not drawn.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// Makes one model for each selected record, falling back from the faded shader to the plain shader
// to the fixed material. Slot i of models and usesAlpha always belongs to selected[i], so a layer
// that cannot be built leaves a null slot instead of moving the next one up.
void Rebuild(EnvClouds *clouds) {
    // Without a device (a map loaded to be inspected, not drawn) no layer is built.
    if (GrDeviceGetDefaultId() == DDI_INVALID_ID) return;
    if (!clouds->disc) BuildDisc(clouds);
    clouds->constants[0] = GrMaterialConstantRegister1("cloudTexture0");
    clouds->constants[1] = GrMaterialConstantRegister1("cloudTexture1");
    // The old models are set aside and closed only after the new ones are made, so resources
    // common to both sets are not let go in between.
    HGrModel old[ENV_MAX_LAYERS] = {clouds->models[0], clouds->models[1]};
    for (u32 i = 0; i < ENV_MAX_LAYERS; ++i) {
        clouds->models[i] = nullptr;
        clouds->usesAlpha[i] = 0;
    }
    for (u32 i = 0; i < clouds->selectedCount; ++i) {
        const EnvCloudComponent &cloud = Record(clouds, clouds->selected[i]).cloud;
        if (!HasTexture(cloud)) continue;
        HGrTexture texture = GrTextureLoad(cloud.texture, 0);
        if (!texture) continue;
        HGrMaterial material = nullptr;
        if (HGrTexture alpha = AlphaTextureFor(clouds, cloud.altitude)) {
            const HGrTexture both[2] = {alpha, texture};
            material = EnvShaderMaterialCreate(ENV_SHADER_CLOUD_FADED, 2, both);
            // Set only when the faded material really exists, because EnvCloudsAddRenderModels
            // uses it to decide whether to supply the second texture map.
            if (material) clouds->usesAlpha[i] = 1;
        }
        if (!material) material = EnvShaderMaterialCreate(ENV_SHADER_CLOUD_PLAIN, 1, &texture);
        if (!material) material = FixedMaterial(texture);
        if (material) {
            clouds->models[i] = GrModelCreate(1, (const void *const *)&clouds->disc, &material, nullptr, nullptr);
            GrModelSetLayer(clouds->models[i], CLOUD_LAYER);
            // The local handles to material and texture are closed once passed on; the model and
            // material must hold their own references.
            HandleClose(material);
        }
        HandleClose(texture);
    }
    CloseModels(old);
}

} // namespace

void EnvCloudsDiscGeometry(TArray<EnvCloudVertex> *vertices, TArray<u16> *indices) {
    vertices->Clear();
    indices->Clear();
    vertices->Add({0, 0, 0, 0xFFFFFFFF, 0, 0});
    for (u32 k = 0; k <= ENV_CLOUD_DISC_RINGS; ++k) {
        const f32 r = (f32)k / ENV_CLOUD_DISC_RINGS;
        // Opacity falls with the square of the radius: ring 3 has r = 0.5 and alpha 0.75 * 255,
        // rounded to 191.
        const u32 alpha = (u32)std::lround((1 - r * r) * 255);
        for (u32 i = 0; i < ENV_CLOUD_RING_VERTICES; ++i) {
            // Dividing by 23, one less than the vertices in a ring, puts the last vertex on top of
            // the first, so the ring closes without indices that wrap around.
            const f32 theta = (f32)i * TWO_PI / 23;
            const f32 c = std::cos(theta), s = std::sin(theta);
            vertices->Add({r * ENV_CLOUD_DISC_RADIUS * c, r * ENV_CLOUD_DISC_RADIUS * s, 0,
                           alpha << 24 | 0x00FFFFFF, 0.5f * r * c, 0.5f * r * s});
        }
    }
    for (u16 i = 0; i < ENV_CLOUD_RING_VERTICES - 1; ++i) {
        indices->Add(0);
        indices->Add((u16)(i + 1));
        indices->Add((u16)(i + 2));
    }
    for (u32 k = 0; k < ENV_CLOUD_DISC_RINGS; ++k) {
        // Vertex 0 is the centre, so ring k starts at 1 + 24k. For k = 1, a is 25 and b is 49, and
        // the first quad is the triangles 25, 49, 50 and 25, 50, 26.
        const u16 a = (u16)(1 + k * ENV_CLOUD_RING_VERTICES), b = (u16)(a + ENV_CLOUD_RING_VERTICES);
        for (u16 i = 0; i < ENV_CLOUD_RING_VERTICES - 1; ++i) {
            const u16 quad[6] = {(u16)(a + i), (u16)(b + i),     (u16)(b + i + 1),
                                 (u16)(a + i), (u16)(b + i + 1), (u16)(a + i + 1)};
            for (u16 index : quad) indices->Add(index);
        }
    }
}

// Keeps a plain pointer to the environment, which must outlive the clouds. Setting forced makes
// the first EnvCloudsAdvance build the models.
void EnvCloudsInit(EnvClouds *clouds, Environment *environment) {
    clouds->env = environment;
    clouds->forced = 1;
}

void EnvCloudsDestroy(EnvClouds *clouds) {
    CloseAlphaTextures(clouds);
    CloseModels(clouds->models);
    for (u32 &uses : clouds->usesAlpha) uses = 0;
    if (clouds->disc) HandleClose(clouds->disc);
    clouds->disc = nullptr;
    clouds->select.entries.Clear();
    clouds->selectedCount = 0;
    clouds->forced = 1;
}

// Starts over from empty slots, with the global record first so that it gets a slot before the
// local ones. The forced rebuild is needed because existing models still use the materials chosen
// earlier.
void EnvCloudsBuildAlphaTextures(EnvClouds *clouds, TrnTerrain *terrain) {
    CloseAlphaTextures(clouds);
    EnvCloudsAddAlphaTexture(clouds, clouds->env->envGlobal, terrain);
    for (u32 i = 0; i < clouds->env->envArray.Count(); ++i)
        EnvCloudsAddAlphaTexture(clouds, clouds->env->envArray[i]->data, terrain);
    clouds->forced = 1;
}

void EnvCloudsAddAlphaTexture(EnvClouds *clouds, const EnvRecordData &record, TrnTerrain *terrain) {
    const EnvCloudComponent &cloud = record.cloud;
    // A record without its own cloud component is skipped, and so is a zero fade band, which asks
    // for no fade and would make the band width a divisor of zero.
    if (!(record.flags & ENV_FLAG_CLOUDS) || !HasTexture(cloud) || cloud.fadeBand == 0) return;
    if (AlphaTextureFor(clouds, cloud.altitude)) return;
    for (u32 i = 0; i < ENV_CLOUD_ALPHA_TEXTURES; ++i) {
        if (clouds->alphaTextures[i]) continue;
        clouds->alphaAltitudes[i] = cloud.altitude;
        // Models already built do not use the new texture until the next rebuild, which
        // EnvCloudsReselect can force.
        clouds->alphaTextures[i] = BuildAlphaTexture(cloud.altitude, cloud.fadeBand, terrain);
        return;
    }
    // Reached when every slot is taken by another altitude; this record's layer is then drawn with
    // the plain material, without the terrain fade.
    LogPrintfA(1, "Maps can have a maximum of %d cloud alpha textures.", (int)ENV_CLOUD_ALPHA_TEXTURES);
}

void EnvCloudsSelect(EnvClouds *clouds, s32 index, f32 weight) {
    EnvSelectAdd(&clouds->select, index, weight);
}

void EnvCloudsNormalize(EnvClouds *clouds, f32 total) {
    EnvSelectNormalize(&clouds->select, total);
}

// Needed after a selected record's texture changes in place: the saved selection holds only
// indices, so the change would otherwise go unnoticed.
void EnvCloudsReselect(EnvClouds *clouds) {
    clouds->forced = 1;
}

// Expects normalised weights, since they also average the scroll speed: shares 0.75 and 0.25 of
// speeds 4 and 8 give 5.
void EnvCloudsAdvance(EnvClouds *clouds, f32 elapsedSeconds, const MathVec3 &wind) {
    EnvSelectKeepLargest(&clouds->select);
    const TArray<EnvSelection> &kept = clouds->select.entries;
    if (clouds->forced || !EnvSelectSame(clouds->select, clouds->selected, clouds->selectedCount)) {
        clouds->selectedCount = kept.Count();
        for (u32 i = 0; i < kept.Count(); ++i) clouds->selected[i] = kept[i].index;
        clouds->forced = 0;
        Rebuild(clouds);
    }
    f32 speed = 0;
    for (u32 i = 0; i < kept.Count(); ++i)
        speed += kept[i].weight * Record(clouds, kept[i].index).cloud.scrollSpeed;
    // The offset is accumulated, so a change of speed bends the motion without a jump, and all
    // layers share it. It counts texture spans before tiling: speed 2 for 0.5 s along x adds 0.01,
    // about 561 world units.
    clouds->scrollX += speed * elapsedSeconds * wind.x * 0.01f;
    clouds->scrollY += speed * elapsedSeconds * wind.y * 0.01f;
}

void EnvCloudsAddRenderModels(EnvClouds *clouds, const MathVec3 &eye, TArray<HGrModel> *models) {
    const TArray<EnvSelection> &kept = clouds->select.entries;
    const f32 *rect = clouds->env->mapRect;
    // The weight comes from the list but the record and model from the last rebuild, so this must
    // follow EnvCloudsAdvance, which brings them into step.
    for (u32 i = 0; i < kept.Count() && i < clouds->selectedCount; ++i) {
        const EnvCloudComponent &cloud = Record(clouds, clouds->selected[i]).cloud;
        HGrModel model = clouds->models[i];
        if (!HasTexture(cloud) || !model) continue;
        // Texture transforms 0 (the cloud texture) and 1 (the terrain alpha texture); the layer shaders
        // read the same maps as constants.
        const f32 s = cloud.tiling;
        // The disc travels with the eye, so the eye's position is added to the texture offset to
        // keep the pattern fixed in the world. The scroll is multiplied by the tiling too, which
        // makes the drift in world units independent of it.
        const GrVec4 cloudMap = {s, s, (clouds->scrollX + eye.x / ENV_CLOUD_TEXTURE_SPAN) * s,
                                 (clouds->scrollY + eye.y / ENV_CLOUD_TEXTURE_SPAN) * s};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, {cloudMap.x, cloudMap.y, 0}, {cloudMap.z, cloudMap.w, 0});
        GrModelSetTextureTransform(model, 0);
        GrModelSetSubmodelConstant(model, 0, clouds->constants[0], cloudMap);
        if (clouds->usesAlpha[i]) {
            const f32 w = rect[2] - rect[0], h = rect[3] - rect[1];
            // Turns disc coordinates into a 0 to 1 position across the map rectangle. The second
            // axis is flipped, so the first texel row lies at the largest y.
            const GrVec4 alphaMap = {ENV_CLOUD_TEXTURE_SPAN / w, -ENV_CLOUD_TEXTURE_SPAN / h, (eye.x - rect[0]) / w,
                                     1 - (eye.y - rect[1]) / h};
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, {alphaMap.x, alphaMap.y, 0},
                                      {alphaMap.z, alphaMap.w, 0});
            GrModelSetTextureTransform(model, 1);
            GrModelSetSubmodelConstant(model, 0, clouds->constants[1], alphaMap);
        }
        const u32 alpha = EnvCloudsLayerAlpha(eye.z, cloud.altitude, cloud.opacity, kept[i].weight);
        if (!alpha) return;
        GrModelSetSubmodelColor(model, 0, alpha << 24 | 0x00FFFFFF);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Only the height is set here, negated because up is negative z; x and y enter through the
        // texture maps alone.
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, -cloud.altitude});
        GrModelSetTransform(model, 0);
        models->Add(model);
    }
}

u32 EnvCloudsLayerAlpha(f32 eyeZ, f32 altitude, f32 opacity, f32 weight) {
    const f32 a = std::min(std::fabs(-eyeZ - altitude) / 500, 1.0f);
    return (u32)std::lround(a * a * opacity * weight * 255);
}

// The band is a fraction of the altitude: altitude 1000 and fadeBand 0.1 give a band of 200
// starting at 800, so height 900 yields 0.5 and anything from 1000 up yields 0.
f32 EnvCloudsTerrainAlpha(f32 altitude, f32 fadeBand, f32 height) {
    const f32 band = altitude * fadeBand * 2;
    const f32 low = altitude - band;
    if (height <= low) return 1;
    const f32 t = (height - low) / band;
    return t > 1 ? 0 : 1 - t;
}
