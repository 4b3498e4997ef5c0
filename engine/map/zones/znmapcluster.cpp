// Level-0 ground cover: the placements of each block of 4 x 4 level-0 chunks are drawn as one combined
// model, a cluster, whose textures are packed into one atlas per map. The model system gives each level-0
// file's geoset and texture (GetClusterInfo); a cluster's material samples the atlas and, on devices with
// shaders, the terrain chunk's light map, and sways with the wind. Without a graphics device no resources are
// made (level-0 placements are still populated and exported).
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/zones/znint.h"
#include "engine/map/zones/znshaders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr u32 ATLAS_CLASSES = 17; // 8 x 8 up to 2048 x 2048
constexpr u32 CLUSTER_FADE_BAND = 768;

// Capability bits of the device (GR_METRIC_CAPS): pixel and vertex shaders 1.1, and the bit of devices
// that take material programs rather than the stored material data.
constexpr u32 CAPS_PIXEL_SHADER = 0x8000;
constexpr u32 CAPS_VERTEX_SHADER = 0x800000;
constexpr u32 CAPS_PROGRAMS = 0x200;
// The map parameters' flag of maps of revision 3 and later.
constexpr u32 MAP_FLAG_NEW = 0x20;
// Material state bits of the placement map.
constexpr u32 MATERIAL_TO_VALIDATE = 0x1;
constexpr u32 MATERIAL_VALIDATED = 0x2;
// Texture coordinate codes of the combined model: with a vertex program set 1 is cleared and set 2 holds
// each placement's (x, y); without one set 1 holds it.
constexpr u32 TEXCOORDS_VERTEX_PROGRAM = 0x120;
constexpr u32 TEXCOORDS_FIXED = 0x10;
constexpr u32 CLUSTER_LAYER = 8;
// The one-layer material: the atlas blended by its alpha times the texture factor's (the fade).
constexpr u32 ONE_LAYER_OP = GR_TEXOP_BLEND_ALPHA;
constexpr u32 ONE_LAYER_ARGUMENT = GR_TEXFLAG_ARG_ALPHA_FACTOR | GR_TEXFLAG_OP_ARG_MODULATE;
constexpr u32 ONE_LAYER_FLAGS = 0x10000 | GR_MATERIAL_DISABLE_CULLING;
constexpr u32 ONE_LAYER_SORT = 10;
// A terrain chunk's side in tiles, and its light map's coordinates: texel centres 1/2048 in from each edge.
constexpr u32 TERRAIN_CHUNK_TILES = 32;
constexpr f32 LIGHT_EDGE = 1.0f / 2048;
constexpr f32 LIGHT_SPAN = 2046.0f / 2048;
// The placeholder quad of a file without geometry: upright, 16 units wide and high.
constexpr f32 PLACEHOLDER_SIDE = 16;

const char *const CONSTANT_NAMES[4] = {"znConst1", "znConst2", "znConst3", "znAfs"};
const GrVec4 CONSTANT_VALUES[3] = {{6.2831855f, -3.1415927f, 1.0f, -0.5f},
                                   {-2.523985e-7f, 2.47609e-5f, -1.3888397e-3f, 4.1666642e-2f},
                                   {0.15915494f, 0.25f, 0.001f, 0}};

u32 Log2(u32 value) {
    u32 bits = 0;
    while (value > 1) value >>= 1, ++bits;
    return bits;
}

} // namespace

bool ZoneAtlasTaken(u32 w, u32 h) {
    return w >= 8 && w <= 512 && h >= 8 && h <= 512 && (w == h || w == 2 * h) && !(w & (w - 1)) && !(h & (h - 1));
}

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
        classes[i] = ZoneAtlasTaken(w, h) ? Log2(w * h) - 6 : 0;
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
    if (!GrDeviceExists()) return;
    // 1. The level-0 files of the referenced definitions, first of equal names only; a file whose name is
    // not in the texture list is skipped.
    TArray<const wchar *> files(16);
    TArray<ZoneTexture *> fileTextures(16);
    for (u32 id = 1; id < zones->defs.m_defArray.Count(); ++id) {
        const ZoneDef *def = zones->defs.m_defArray[id];
        if (!def || !def->refCount) continue;
        for (u32 j = 0; j < def->modelCount; ++j) {
            const ZoneDefModel &model = def->models[j];
            if (model.level) continue;
            for (u32 v = 0; v < model.variantCount; ++v) {
                bool seen = false;
                for (u32 i = 0; i < files.Count() && !seen; ++i) seen = !StrCmpI(files[i], model.names[v]);
                ZoneTexture *texture = seen ? nullptr : ZoneTextureFind(&zones->tables, model.names[v]);
                if (!texture) continue;
                files.Add(model.names[v]);
                fileTextures.Add(texture);
            }
        }
    }
    if (!files.Count()) return;
    // 2. The model system's cluster data; a file without a geoset gets the placeholder quad and a white
    // texture of its size of its own.
    const u32 n = files.Count();
    std::vector<HGrGeoset> geosets(n, nullptr);
    std::vector<HGrTexture> textures(n, nullptr);
    std::vector<u32> indices(n, 0), flags(n, 0);
    u32 textureCount = 0;
    GetClusterInfo(n, files.Ptr(), geosets.data(), &textureCount, indices.data(), textures.data(), flags.data());
    textures.resize(textureCount);
    std::vector<u32> widths(textureCount, 0), heights(textureCount, 0);
    for (u32 i = 0; i < n; ++i) {
        if (!geosets[i]) {
            geosets[i] = ZoneClusterPlaceholderGeoset();
            indices[i] = (u32)textures.size();
            textures.push_back(ZoneClusterWhiteTexture(fileTextures[i]->width, fileTextures[i]->height));
            widths.push_back(0);
            heights.push_back(0);
        }
        ASSERTMSG(indices[i] < textures.size(), "texIndex[index] < texCount");
        // A texture shared by several files takes the size the first of them gives.
        if (!widths[indices[i]]) {
            widths[indices[i]] = fileTextures[i]->width;
            heights[indices[i]] = fileTextures[i]->height;
        }
    }
    // 3. The atlas: each texture copied to its offset (one the packer counts as 8 x 8 gives its top-left
    // 8 x 8 texels).
    const u32 count = (u32)textures.size();
    std::vector<ZoneAtlasRect> offsets(count);
    u32 atlasClass = 0;
    ZoneAtlasPack(count, widths.data(), heights.data(), &atlasClass, offsets.data());
    u32 atlasW, atlasH;
    ZoneTextureSize(atlasClass, &atlasW, &atlasH);
    map.atlasWidth = atlasW;
    map.atlasHeight = atlasH;
    map.atlas = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {atlasW, atlasH}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    for (u32 t = 0; t < count; ++t) {
        if (!ZoneAtlasTaken(widths[t], heights[t])) widths[t] = heights[t] = 8;
        if (textures[t])
            GrTextureBltRect(map.atlas, {offsets[t].x, offsets[t].y}, textures[t], {0, 0, widths[t], heights[t]},
                             0, 0);
    }
    // 4. The texture table by ordinal (entry 0 holds nothing).
    map.clusterTextures.SetCount(zones->tables.byOrdinal.Count());
    for (u32 i = 0; i < map.clusterTextures.Count(); ++i) map.clusterTextures[i] = ZoneClusterTexture{};
    for (u32 i = 0; i < n; ++i) {
        const u32 t = indices[i];
        map.clusterTextures[fileTextures[i]->ordinal] = {geosets[i], offsets[t].x, offsets[t].y, widths[t],
                                                         heights[t], flags[i]};
    }
    for (HGrTexture texture : textures)
        if (texture) HandleClose(texture);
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
    ZonePlacementMap &map = zones->map;
    *cluster = ZoneCluster{};
    // 2. Reference point.
    cluster->x = 96.0f * (f32)(bx * 4) + 192.0f;
    cluster->y = 96.0f * (f32)(by * 4) + 192.0f;
    cluster->opacity = 255;
    // Without the atlas (no device) the block keeps no model.
    if (!map.atlas) return;
    // 1. The placements of the 16 chunks, row by row, then in slot order; those without a texture entry
    // are left out.
    static TArray<ZonePlacement *> s_placements(256);
    s_placements.Truncate(0);
    for (i32 cy = by * 4; cy < by * 4 + 4; ++cy)
        for (i32 cx = bx * 4; cx < bx * 4 + 4; ++cx) {
            ZonePlacement *first = nullptr;
            u32 mask = 0;
            const u32 count = ZoneChunkPlacements(zones, 0, cx, cy, &first, &mask);
            for (u32 i = 0; i < count; ++i) {
                const u32 ordinal = first[i].textureOrdinal;
                if (ordinal < map.clusterTextures.Count() && map.clusterTextures[ordinal].geoset)
                    s_placements.Add(&first[i]);
            }
        }
    const u32 n = s_placements.Count();
    if (!n) return;
    // 2. Average height and light-map origin.
    f32 height = 0;
    for (u32 i = 0; i < n; ++i) height += s_placements[i]->position.z;
    cluster->height = height / (f32)n;
    const f32 column = std::floor((cluster->x - map.rect[0]) / ZONE_TILE);
    const f32 row = std::floor((map.rect[3] - cluster->y) / ZONE_TILE);
    const u32 firstColumn = column > 0 ? (u32)column / TERRAIN_CHUNK_TILES * TERRAIN_CHUNK_TILES : 0;
    const u32 firstRow = row > 0 ? (u32)row / TERRAIN_CHUNK_TILES * TERRAIN_CHUNK_TILES : 0;
    cluster->lightU = -ZONE_TILE * (f32)firstColumn;
    cluster->lightV = -ZONE_TILE * (f32)firstRow;
    // 3. World and atlas rows per placement (the placement's scale on the model axes).
    std::vector<HGrGeoset> geosets(n);
    std::vector<std::array<f32, 4>> xRows(n), yRows(n), zRows(n);
    std::vector<std::array<f32, 3>> uRows(n), vRows(n);
    const f32 aw = (f32)map.atlasWidth, ah = (f32)map.atlasHeight;
    for (u32 i = 0; i < n; ++i) {
        const ZonePlacement &p = *s_placements[i];
        const ZoneClusterTexture &t = map.clusterTextures[p.textureOrdinal];
        const MathVec3 &f = p.forward, &u = p.up;
        const MathVec3 side = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
        const f32 s = p.scale;
        xRows[i] = {-side.x * s, side.y * s, -side.z * s, p.position.x};
        yRows[i] = {-f.x * s, f.y * s, -f.z * s, p.position.y};
        zRows[i] = {-u.x * s, u.y * s, -u.z * s, p.position.z};
        uRows[i] = {(f32)t.width / aw, 0, (f32)t.x / aw};
        vRows[i] = {0, (f32)t.height / ah, (f32)t.y / ah};
        geosets[i] = t.geoset;
    }
    // 4. Material.
    HGrTexture lightMap = nullptr;
    if (TrnTerrain *terrain = zones->store.terrain; terrain && firstColumn < terrain->dims.x &&
                                                      firstRow < terrain->dims.y) {
        s32 level = 0;
        lightMap = TrnGetChunkLightMap(terrain, firstColumn, firstRow, &level);
    }
    HGrMaterial material = ZoneClusterMaterial(zones, cluster, lightMap, true);
    if (lightMap) HandleClose(lightMap);
    if (!material) return;
    // 5. The combined model.
    cluster->model = GrModelCreateCombined(
        n, geosets.data(), material, (const f32(*)[4])xRows.data(), (const f32(*)[4])yRows.data(),
        (const f32(*)[4])zRows.data(), (const f32(*)[3])uRows.data(), (const f32(*)[3])vRows.data(),
        (cluster->flags & CLUSTER_FLAG_VERTEX_PROGRAM) ? TEXCOORDS_VERTEX_PROGRAM : TEXCOORDS_FIXED);
    HandleClose(material);
    if (!cluster->model) return;
    GrModelSetSubmodelColor(cluster->model, 0, 0xFFFFFFFF);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetLayer(cluster->model, CLUSTER_LAYER);
}

HGrMaterial ZoneClusterMaterial(ZonesData *zones, ZoneCluster *cluster, HGrTexture lightMap,
                                bool vertexProgram) {
    ZonePlacementMap &map = zones->map;
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const bool shaders = (caps & CAPS_VERTEX_SHADER) && (caps & CAPS_PIXEL_SHADER) && lightMap;
    u32 &state = map.clusterMaterialState;
    // 1-2. The stored data on devices without material programs, the programs on the others; either is
    // validated once per placement map, and a refusal leaves the one-layer material for good.
    if (shaders && (state & (MATERIAL_TO_VALIDATE | MATERIAL_VALIDATED))) {
        const bool programs = (caps & CAPS_PROGRAMS) != 0;
        const bool withVertexProgram = !programs || (vertexProgram && (caps & CAPS_VERTEX_SHADER));
        HGrMaterial material = programs ? ZoneProgramMaterialCreate(withVertexProgram, map.atlas, lightMap)
                                        : ZoneShaderMaterialCreate(map.mapFlags & MAP_FLAG_NEW, map.atlas,
                                                                   lightMap);
        if (material && (state & MATERIAL_TO_VALIDATE)) {
            state &= ~MATERIAL_TO_VALIDATE;
            if (GrDeviceValidateMaterial(nullptr, material)) {
                state |= MATERIAL_VALIDATED;
                for (u32 i = 0; i < 3; ++i)
                    GrDeviceSetMaterialConstant(nullptr, GrMaterialConstantRegister1(CONSTANT_NAMES[i]),
                                                CONSTANT_VALUES[i]);
                ZoneClusterPublishWind(zones);
            } else {
                HandleClose(material);
                material = nullptr;
            }
        }
        if (material) {
            cluster->flags = CLUSTER_FLAG_MULTITEXTURED | (withVertexProgram ? CLUSTER_FLAG_VERTEX_PROGRAM : 0);
            return material;
        }
    }
    // 3.
    cluster->flags = 0;
    const HGrTexture texture = map.atlas;
    const u32 op = ONE_LAYER_OP, argument = ONE_LAYER_ARGUMENT;
    const i32 array = 0, transform = -1;
    return GrMaterialCreate(1, &texture, &op, &argument, &array, &transform, ONE_LAYER_FLAGS, ONE_LAYER_SORT);
}

void ZoneClusterBindLightMap(ZonesData *zones, ZoneCluster *cluster) {
    ASSERTMSG(cluster->flags & CLUSTER_FLAG_MULTITEXTURED, "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    // The light-map origin's translation, from world (x, y) through the map's corner (terrain rows run from
    // its maximum y down) onto the chunk's texel centres.
    const ZonePlacementMap &map = zones->map;
    const f32 scale = LIGHT_SPAN / ((f32)TERRAIN_CHUNK_TILES * ZONE_TILE);
    const GrMatrix m = GrMatrixFromRows2d({scale, 0, (cluster->lightU - map.rect[0]) * scale + LIGHT_EDGE},
                                          {0, -scale, (cluster->lightV + map.rect[3]) * scale + LIGHT_EDGE});
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoad(GR_TRANSFORM_TEXTURE, m);
    GrModelSetTextureTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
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

void ZoneClusterPublishWind(ZonesData *zones) {
    if (!(zones->map.clusterMaterialState & MATERIAL_VALIDATED) || !GrDeviceExists()) return;
    GrDeviceSetMaterialConstant(nullptr, GrMaterialConstantRegister1(CONSTANT_NAMES[3]),
                                {16.0f, 0.2f, 0, zones->map.windPhase});
}

HGrGeoset ZoneClusterPlaceholderGeoset() {
    struct Vertex {
        f32 x, y, z, u, v;
    };
    const f32 h = PLACEHOLDER_SIDE / 2;
    const Vertex vertices[4] = {{-h, 0, 0, 0, 1}, {h, 0, 0, 1, 1}, {h, 0, -PLACEHOLDER_SIDE, 1, 0},
                                {-h, 0, -PLACEHOLDER_SIDE, 0, 0}};
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, indices, 0);
}

HGrTexture ZoneClusterWhiteTexture(u32 width, u32 height) {
    // Opaque white DXT1 blocks: both colours white, every index 0.
    const u32 blocks = ((width + 3) / 4) * ((height + 3) / 4);
    std::vector<u8> bits((size_t)blocks * 8, 0);
    for (u32 b = 0; b < blocks; ++b) bits[(size_t)b * 8 + 0] = bits[(size_t)b * 8 + 1] = bits[(size_t)b * 8 + 2] =
        bits[(size_t)b * 8 + 3] = 0xFF;
    const void *level[1] = {bits.data()};
    return GrTextureCreate(level, GR_FORMAT_DXT1, {width, height}, 1, GR_TEXTURE_BLIT_SOURCE);
}
