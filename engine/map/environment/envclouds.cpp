#include "engine/map/environment/envclouds.h"

#include "base/rtl/handle.h"
#include "engine/map/environment/envapi.h"

namespace {

void CloseModels(EnvClouds *clouds) {
    for (u32 i = 0; i < ENV_MAX_LAYERS; ++i) {
        if (clouds->models[i]) HandleClose(clouds->models[i]);
        clouds->models[i] = nullptr;
        clouds->usesAlpha[i] = 0;
    }
}

void CloseAlphaTextures(EnvClouds *clouds) {
    for (u32 i = 0; i < ENV_CLOUD_ALPHA_TEXTURES; ++i) {
        if (clouds->alphaTextures[i]) HandleClose(clouds->alphaTextures[i]);
        clouds->alphaTextures[i] = nullptr;
        clouds->alphaAltitudes[i] = 0;
    }
}

const EnvRecordData &Record(const EnvClouds *clouds, s32 index) {
    return index < 0 ? clouds->env->envGlobal : clouds->env->envArray[(u32)index]->data;
}

} // namespace

void EnvCloudsInit(EnvClouds *clouds, Environment *environment) {
    clouds->env = environment;
    clouds->forced = 1;
}

void EnvCloudsDestroy(EnvClouds *clouds) {
    CloseAlphaTextures(clouds);
    CloseModels(clouds);
    if (clouds->disc) HandleClose(clouds->disc);
    clouds->disc = nullptr;
    clouds->select.entries.Clear();
    clouds->selectedCount = 0;
    clouds->forced = 1;
}

void EnvCloudsBuildAlphaTextures(EnvClouds *clouds, TrnTerrain *) {
    CloseAlphaTextures(clouds);
    clouds->forced = 1;
}

void EnvCloudsSelect(EnvClouds *clouds, s32 index, f32 weight) {
    EnvSelectAdd(&clouds->select, index, weight);
}

void EnvCloudsNormalize(EnvClouds *clouds, f32 total) {
    EnvSelectNormalize(&clouds->select, total);
}

void EnvCloudsReselect(EnvClouds *clouds) {
    clouds->forced = 1;
}

void EnvCloudsAdvance(EnvClouds *clouds, f32 elapsedSeconds, const MathVec3 &wind) {
    EnvSelectKeepLargest(&clouds->select);
    const TArray<EnvSelection> &kept = clouds->select.entries;
    if (clouds->forced || !EnvSelectSame(clouds->select, clouds->selected, clouds->selectedCount)) {
        clouds->selectedCount = kept.Count();
        for (u32 i = 0; i < kept.Count(); ++i) clouds->selected[i] = kept[i].index;
        clouds->forced = 0;
    }
    f32 speed = 0;
    for (u32 i = 0; i < kept.Count(); ++i)
        speed += kept[i].weight * Record(clouds, kept[i].index).cloud.scrollSpeed;
    clouds->scrollX += speed * elapsedSeconds * wind.x * 0.01f;
    clouds->scrollY += speed * elapsedSeconds * wind.y * 0.01f;
}

void EnvCloudsAddRenderModels(EnvClouds *, const MathVec3 &, TArray<HGrModel> *) {}

f32 EnvCloudsTerrainAlpha(f32 altitude, f32 fadeBand, f32 height) {
    const f32 band = altitude * fadeBand * 2;
    const f32 low = altitude - band;
    if (height <= low) return 1;
    const f32 t = (height - low) / band;
    return t > 1 ? 0 : 1 - t;
}
