// Level-0 ground cover: the placements of each block of 4 x 4 level-0 chunks are drawn as one combined
// model, a cluster, whose textures are packed into one atlas per map. The atlas packing lives here; the
// clusters' geosets come from the model system's cluster data (g_zonesClusterSeam), and until it answers no
// cluster is built (level-0 placements are still populated and exported).
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/map/zones/znint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr u32 ATLAS_CLASSES = 17; // 8 x 8 up to 2048 x 2048
constexpr u32 CLUSTER_FADE_BAND = 768;

bool NoClusterInfo(u32, const wchar *const *, ZoneClusterInfo *, TArray<HGrTexture> *) {
    return false;
}

u32 Log2(u32 value) {
    u32 bits = 0;
    while (value > 1) value >>= 1, ++bits;
    return bits;
}

} // namespace

constinit TSeam<ZonesClusterProcs> g_zonesClusterSeam{ZonesClusterProcs{NoClusterInfo}};

bool ZoneAtlasPack(u32 count, const u32 *widths, const u32 *heights, u32 *atlasClass,
                   ZoneAtlasRect *offsets) {
    if (!count) {
        *atlasClass = 0;
        return true;
    }
    // 1.
    std::vector<u32> classes(count), order(count);
    for (u32 i = 0; i < count; ++i) {
        const u32 w = widths[i], h = heights[i];
        const bool taken = w >= 8 && w <= 512 && h >= 8 && h <= 512 && (w == h || w == 2 * h) &&
                           !(w & (w - 1)) && !(h & (h - 1));
        classes[i] = taken ? Log2(w * h) - 6 : 0;
        order[i] = i;
    }
    // 2.
    std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return classes[a] > classes[b]; });
    // 3.
    u32 blocks[ATLAS_CLASSES] = {};
    for (u32 i = 0; i < count; ++i) ++blocks[classes[i]];
    for (u32 k = 1; k < ATLAS_CLASSES; ++k) blocks[k] += (blocks[k - 1] + 1) / 2;
    // 4.
    if (blocks[ATLAS_CLASSES - 1] >= 2) {
        LogPrintfA(2, "Maximum groundcover texture budget exceeded");
        for (u32 i = 0; i < count; ++i) offsets[i] = {0, 0};
        *atlasClass = ATLAS_CLASSES - 1;
        return false;
    }
    // 5. The smallest class from which every larger class needs one block.
    u32 top = ATLAS_CLASSES - 1;
    while (top > 0 && blocks[top - 1] == 1) --top;
    *atlasClass = top;
    std::vector<ZoneAtlasRect> free{{0, 0}};
    u32 next = 0; // in sorted order
    for (u32 c = top + 1; c-- > 0;) {
        // The textures of this class take the free blocks in order; the rest split into two of the class
        // below.
        u32 used = 0;
        while (next < count && classes[order[next]] == c && used < free.size())
            offsets[order[next++]] = free[used++];
        if (!c) break;
        u32 w, h;
        ZoneTextureSize(c, &w, &h);
        std::vector<ZoneAtlasRect> halves;
        for (u32 i = used; i < free.size(); ++i) {
            halves.push_back(free[i]);
            halves.push_back((c & 1) ? ZoneAtlasRect{free[i].x + w / 2, free[i].y}
                                     : ZoneAtlasRect{free[i].x, free[i].y + h / 2});
        }
        free.swap(halves);
    }
    return true;
}

void ZoneClusterResourcesBuild(ZonesData *zones) {
    ZonePlacementMap &map = zones->map;
    // 1. The level-0 files of the referenced definitions, first of equal names only.
    TArray<const wchar *> files(16);
    for (u32 id = 1; id < zones->defs.m_defArray.Count(); ++id) {
        const ZoneDef *def = zones->defs.m_defArray[id];
        if (!def || !def->refCount) continue;
        for (u32 j = 0; j < def->modelCount; ++j) {
            const ZoneDefModel &model = def->models[j];
            if (model.level) continue;
            for (u32 v = 0; v < model.variantCount; ++v) {
                bool seen = false;
                for (u32 i = 0; i < files.Count() && !seen; ++i) seen = !StrCmpI(files[i], model.names[v]);
                if (!seen && ZoneTextureFind(&zones->tables, model.names[v])) files.Add(model.names[v]);
            }
        }
    }
    if (!files.Count()) return;
    // 2. The model system's cluster data; without it no cluster is built.
    std::vector<ZoneClusterInfo> infos(files.Count());
    TArray<HGrTexture> textures(16);
    if (!g_zonesClusterSeam.Get()->getClusterInfo(files.Count(), files.Ptr(), infos.data(), &textures))
        return;
    for (u32 i = 0; i < textures.Count(); ++i) HandleClose(textures[i]);
    for (ZoneClusterInfo &info : infos)
        if (info.geoset) HandleClose(info.geoset);
    LogPrintfA(1, "Zones: the clusters' atlas and combined models are not built yet");
    map.m_propsInvalid = 1;
}

void ZoneClusterResourcesRelease(ZonesData *zones) {
    ZonePlacementMap &map = zones->map;
    for (u32 i = 0; i < map.clusters.Count(); ++i) ZoneClusterRelease(&map.clusters[i]);
    for (u32 i = 0; i < map.clusterTextures.Count(); ++i)
        if (map.clusterTextures[i].geoset) HandleClose(map.clusterTextures[i].geoset);
    map.clusterTextures.Clear();
    if (map.atlas) HandleClose(map.atlas);
    map.atlas = nullptr;
    map.m_propsInvalid = 1;
}

ZoneCluster *ZoneClusterAt(ZonesData *zones, i32 bx, i32 by) {
    const i32 g = (i32)zones->map.clusterGridW;
    if (!g) return nullptr;
    const i32 x = (bx % g + g) % g, y = (by % g + g) % g;
    return &zones->map.clusters[(u32)(x + g * y)];
}

void ZoneClusterBuild(ZonesData *zones, i32 bx, i32 by, ZoneCluster *cluster) {
    // 2. Reference point.
    *cluster = ZoneCluster{};
    cluster->x = 96.0f * (f32)(bx * 4) + 192.0f;
    cluster->y = 96.0f * (f32)(by * 4) + 192.0f;
    // 1. Without the atlas (no cluster data from the model system) the block keeps no model.
    if (!zones->map.atlas) return;
}

void ZoneClusterRelease(ZoneCluster *cluster) {
    if (cluster->model) HandleClose(cluster->model);
    *cluster = ZoneCluster{};
}

u32 ZoneClusterFadeEnd(u32 detailScale) {
    const u32 reach = detailScale < 2 ? detailScale * 1920 : detailScale * 3840;
    return (reach / 96 + 3) * 96;
}

void ZoneClusterFade(ZonesData *zones, ZoneCluster *cluster) {
    const f32 end = (f32)ZoneClusterFadeEnd(zones->map.detailScale);
    const f32 start = end - (f32)CLUSTER_FADE_BAND;
    const f32 dx = cluster->x - zones->map.eye.x, dy = cluster->y - zones->map.eye.y;
    const f32 d = std::sqrt(dx * dx + dy * dy);
    u32 opacity = 255;
    if (d >= end) {
        opacity = 0;
    } else if (d > start) {
        const f32 o = 1 - (d - start) / (f32)CLUSTER_FADE_BAND;
        opacity = (u32)std::lround(255 * (o > 0 ? o : 0));
    }
    if (opacity != cluster->opacity && cluster->model)
        GrModelSetSubmodelColor(cluster->model, 0, opacity << 24 | 0xFFFFFF);
    cluster->opacity = opacity;
}

void ZoneClusterPublishWind(ZonesData *) {
    // The wind phase reaches the clusters' programs once a validated material exists (with the clusters).
}
