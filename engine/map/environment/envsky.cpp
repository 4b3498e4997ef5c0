#include "engine/map/environment/envsky.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/map/environment/envapi.h"

void EnvSkyInit(EnvSky *sky, Environment *environment) {
    sky->m_env = environment;
    sky->forced = 1;
}

void EnvSkyDestroy(EnvSky *sky) {
    for (EnvSkyCacheNode *node = sky->cache.Head(); node;) {
        EnvSkyCacheNode *next = sky->cache.Next(node);
        sky->cache.Unlink(node);
        if (node->texture) HandleClose(node->texture);
        FREE(node->name);
        delete node;
        node = next;
    }
    for (HGrModel *model : {&sky->modelA, &sky->modelB, &sky->celestial}) {
        if (*model) HandleClose(*model);
        *model = nullptr;
    }
    if (sky->m_placeHolderTexture) HandleClose(sky->m_placeHolderTexture);
    sky->m_placeHolderTexture = nullptr;
    sky->m_selectArray.entries.Clear();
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
    sky->forced = 1;
}

void EnvSkyPreloadTexture(EnvSky *, const wchar *) {}

void EnvSkyUpdate(EnvSky *sky, f32 elapsedSeconds, Environment *environment, const EnvRecordData &) {
    ASSERTMSG(sky->m_env, "m_env");
    EnvSelectKeepLargest(&sky->m_selectArray);
    const TArray<EnvSelection> &kept = sky->m_selectArray.entries;
    if (sky->forced || !EnvSelectSame(sky->m_selectArray, sky->selected, sky->selectedCount)) {
        sky->selectedCount = kept.Count();
        for (u32 i = 0; i < kept.Count(); ++i) sky->selected[i] = kept[i].index;
        sky->forced = 0;
    }
    sky->rotation1 += environment->current.sky.rotation1 * elapsedSeconds / 32;
    sky->rotation2 += environment->current.sky.rotation2 * elapsedSeconds / 32;
}

void EnvSkyAddRenderModels(EnvSky *, const EnvSkyComponent &, TArray<HGrModel> *) {}
