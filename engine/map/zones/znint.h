// The ground cover's records: definitions and model tables, zones with their BSP and coverage cells, the
// placement map with its level windows and pools, and the clusters of level-0 placements.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "base/rtl/pool.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "engine/services/partition/partition.h"

// ---- size levels
// --------------------------------------------------------------------------------------------
constexpr f32 ZONE_TILE = 96.0f;
// Side of a level's chunks in world units.
inline f32 ZoneChunkSide(u32 level) {
    return (f32)(96u << level);
}
// The level's reach in world units with the detail scale.
u32 ZoneLevelReach(u32 level, u32 scale);
// The level window's half-size in chunks.
u32 ZoneLevelHalfSize(u32 level, u32 scale);

// ---- definitions (zndef)
// -------------------------------------------------------------------------------------
constexpr u32 ZONE_VARIANT_NO_HEIGHT_TEST = 0x001;
constexpr u32 ZONE_VARIANT_NO_EXPORT = 0x002;
constexpr u32 ZONE_VARIANT_ALONG_NORMAL = 0x004;
constexpr u32 ZONE_VARIANT_STEEP = 0x008;
constexpr u32 ZONE_VARIANT_GENTLE = 0x010;
constexpr u32 ZONE_VARIANT_HALF_NORMAL = 0x020;
constexpr u32 ZONE_VARIANT_AT_ZONE_HEIGHT = 0x040;
constexpr u32 ZONE_VARIANT_BELOW_ZONE = 0x080;
constexpr u32 ZONE_VARIANT_FAR_BELOW_ZONE = 0x100;
constexpr u32 ZONE_VARIANT_ON_EXCLUDED_TILES = 0x200;
constexpr u32 ZONE_VARIANT_ONLY_ADMITTING_TILES = 0x400;
constexpr u32 ZONE_VARIANT_SCALE_DOWN = 0x800;
// Tile flags the placement check reads.
constexpr u32 ZONE_TILE_EXCLUDES = 0x02;
constexpr u32 ZONE_TILE_ADMITS = 0x40;
// The greatest definition id a chunk may give.
constexpr u32 ZONE_DEF_ID_MAX = 65535;
// Variants of a model are numbered in a byte.
constexpr u32 ZONE_VARIANTS_MAX = 256;

struct ZoneModelData {
    wchar *name;
    f32 collisionRadius = 0;
    f32 height = 0;
    f32 drawDistance = 3000;
    u32 solid = 0;
    THashLink link;
    const wchar *GetHashName() const { return name; }
};

struct ZoneTexture {
    wchar *name;
    u32 ordinal;
    u32 width, height;
    u32 sizeCode;
    THashLink link;
    const wchar *GetHashName() const { return name; }
};

struct ZoneDefModel {
    u32 level;
    u32 fadeClass;
    f32 fadeStart;
    f32 radius;
    f32 clearance;
    f32 density;
    f32 scale;
    u32 pattern;
    u32 variantCount;
    // Slices of the definition's per-variant arrays.
    f32 *probability;
    u32 *flags;
    const wchar **names;
    ZoneModelData **modelData;
    ZoneTexture **texture;
    f32 *drawDistance;
    u32 *fetched;
};

struct ZoneDef {
    wchar *name;
    u32 id;
    i32 refCount;
    u32 modelCount;
    ZoneDefModel *models;
    u32 variantCount;
    THashLink link;
    const wchar *GetHashName() const { return name; }
};

struct ZoneDefManager {
    TArray<ZoneDef *> m_defArray{64};
    THashDeclare<ZoneDef, HashKeyStrI, offsetof(ZoneDef, link)> names;
    TArray<u32> freeIds{64};
    u32 changeCounter = 0;
};

// The per-model arrays of one definition as the chunk gives them (n entries each) and its per-variant
// arrays (m entries each).
struct ZoneDefSource {
    u32 modelCount;
    const u32 *fadeClass;
    const f32 *radius;
    const f32 *clearance;
    const f32 *density;
    const f32 *scale;
    const u8 *pattern;
    const u32 *variantCounts;
    const f32 *probability;
    const u32 *variantFlags;
    const wchar *const *variantNames;
};

void ZoneDefManagerInit(ZoneDefManager *manager);
void ZoneDefManagerDestroy(ZoneDefManager *manager);
// The definition; the caller has checked the id is free, the scale variances in [0, 0.5], the patterns
// known and the variant counts below 256.
ZoneDef *ZoneDefCreate(ZoneDefManager *manager, u32 id, const wchar *name, const ZoneDefSource &source,
                       u32 detailScale);
void ZoneDefAddRef(ZoneDefManager *manager, ZoneDef *def);
void ZoneDefRelease(ZoneDefManager *manager, ZoneDef *def);
void ZoneDefPurge(ZoneDefManager *manager);
ZoneDef *ZoneDefFind(const ZoneDefManager *manager, u32 id);
// The level of a model radius and the fade start of a level, fade class and detail scale.
u32 ZoneDefLevel(f32 radius);
f32 ZoneDefFadeStart(u32 level, u32 fadeClass, u32 detailScale);

struct ZoneModelTables {
    THashDeclare<ZoneTexture, HashKeyStrI, offsetof(ZoneTexture, link)> textures;
    TArray<ZoneTexture *> byOrdinal{16}; // entry 0 empty
    THashDeclare<ZoneModelData, HashKeyStrI, offsetof(ZoneModelData, link)> modelData;
};
void ZoneModelTablesDestroy(ZoneModelTables *tables);
void ZoneTexturesRegister(ZoneModelTables *tables, u32 count, const wchar *const *names, const u8 *sizeCodes);
ZoneTexture *ZoneTextureFind(const ZoneModelTables *tables, const wchar *name);
// Created and read from the model file's collision data on first use (znmodel).
ZoneModelData *ZoneModelDataGet(ZoneModelTables *tables, const wchar *fileName);
// The draw distance of a bounding entry's values.
f32 ZoneModelDrawDistance(f32 a, f32 b);
// Width and height of a texture size code (0 to 15; 16 is 2048 x 2048).
void ZoneTextureSize(u32 sizeCode, u32 *width, u32 *height);

// ---- zones, BSP and coverage (znzone, znzonebsp)
// ------------------------------------------------------------
constexpr f32 ZONE_COVERAGE_CELL = 192.0f;
constexpr u32 ZONE_COVERAGE_OUTSIDE = 0;
constexpr u32 ZONE_COVERAGE_BORDER = 1;
constexpr u32 ZONE_COVERAGE_INSIDE = 3;
constexpr u32 ZONE_VERTICES_MAX = 100;
constexpr u32 ZONE_PARTITION_TILES = 16;

struct ZoneBspNode {
    MathVec2 origin;
    MathVec2 direction;
    i32 front;
    i32 back;
};

namespace IZones {
struct Zone {
    u32 coverageOffset;
    i32 coverage[4]; // x0, y0, x1, y1 in coverage cells
    u32 bspRoot;
    ZoneDef *def;
    PartitionEntry entry;
    u32 seed;
    f32 height;
    u32 vertexCount;
    u32 firstVertex;
    u32 defId;
};
struct CPlacementChunk {
    u32 level;
    i32 cx, cy;
    CPlacementChunk *next;
};
} // namespace IZones

struct ZoneSegmentPart {
    i32 node;
    MathVec2 start, vector;
};

// What population asks of the ground: the terrain by default, a synthetic ground in tests. Tiles and height
// grid values are addressed by column from the map's minimum x and row from its maximum y.
struct ZoneGround {
    void *context;
    // The tile's flags; false when the tile is not on the terrain.
    bool (*tileFlags)(void *context, u32 column, u32 row, u32 *flags);
    // The height grid's value; false off the grid.
    bool (*gridHeight)(void *context, u32 column, u32 row, f32 *height);
    void (*pointNormal)(void *context, f32 x, f32 y, MathVec3 *normal);
    bool (*pointLit)(void *context, f32 x, f32 y);
    f32 (*altitude)(void *context, f32 x, f32 y);
};

struct ZoneExportState {
    TArray<ZoneExportRecord> *array = nullptr;
    u32 skipZeroScale = 0;
    u32 active = 0;
    TArray<IZones::CPlacementChunk *> slots; // hash slots
    CPool pool;
    u32 count = 0;
};

struct ZoneStore {
    CPool zonePool;
    TArray<IZones::Zone *> zones{64};
    TArray<MathVec2> vertices{16384};
    TArray<ZoneBspNode> nodes{16384};
    TArray<u8> coverage{16384};
    Partition partition;
    f32 mapRect[4] = {0, 0, 0, 0};
    TArray<ZoneSegmentPart> segmentStack{64};
    TArray<u32> nodeStack{64};
    TrnTerrain *terrain = nullptr;
    Environment *environment = nullptr;
    ZoneGround ground{};
    TArray<void *> m_reusableZoneArray{64};
    struct Layer {
        IZones::Zone *zone;
        ZoneDefModel *model;
        u32 coverage;
    };
    TArray<Layer> m_reusableLayerArray{64};
    ZoneExportState exportState;
};

void ZoneStoreInit(ZoneStore *store, const f32 mapRect[4]);
// Clears the zones (ZoneStoreClear) and frees everything.
void ZoneStoreDestroy(ZoneStore *store, ZoneDefManager *manager);
// coverageOffset -1 computes the coverage map (bloating). Null when the zone has fewer than 3 vertices.
IZones::Zone *ZoneCreate(ZoneStore *store, ZoneDefManager *manager, u32 defId, u32 vertexCount,
                         const MathVec2 *vertices, u32 seed, f32 height, u32 coverageOffset,
                         const i32 coverageRect[4]);
void ZoneStoreClear(ZoneStore *store, ZoneDefManager *manager);
bool ZonePointInside(ZoneStore *store, const IZones::Zone *zone, const MathVec2 &point);
void ZoneSegmentCrossing(ZoneStore *store, const IZones::Zone *zone, const MathVec2 &start,
                         const MathVec2 &vector, bool *someInside, bool *allInside);
bool ZoneCircleInside(ZoneStore *store, const IZones::Zone *zone, const MathVec2 &centre, f32 radius);
u32 ZoneChunkCoverage(const ZoneStore *store, const IZones::Zone *zone, u32 level, i32 cx, i32 cy);
// The zone's 2-bit code of coverage cell (i, j); 0 outside its rectangle.
u32 ZoneCoverageCell(const ZoneStore *store, const IZones::Zone *zone, i32 i, i32 j);
// BSP building and walks over the shared node array.
u32 ZoneBspBuild(ZoneStore *store, u32 firstVertex, u32 vertexCount);

// ---- placement map (znmap)
// ----------------------------------------------------------------------------------
struct ZonePlacement {
    HModel model;       // levels 1 to 4, null while exporting
    u32 textureOrdinal; // level 0
    u8 level;
    u8 variant;
    u8 lit;
    u8 pad;
    MathVec3 position;
    MathVec3 forward;
    MathVec3 up;
    f32 seeThrough;
    f32 opacity;
    f32 scale;
    ZoneDefModel *defModel;
    i32 lastFrame;
};

struct ZoneLevelWindow {
    i32 active[4] = {0, 0, 0, 0}; // x0, y0, x1, y1 (x1, y1 exclusive)
    i32 range[4] = {0, 0, 0, 0};  // the map's chunk range
    TArray<u32> words{64};
    u32 size = 0;     // W = H
    u32 halfSize = 0; // d
    i32 origin[2] = {0, 0};
    u32 offset[2] = {0, 0};
};

struct ZonePool {
    TArray<ZonePlacement> placements{8192};
    i32 freeHead = -1;
};

struct ZoneCluster {
    f32 x = 0, y = 0;
    f32 height = 0;
    f32 lightU = 0, lightV = 0;
    HGrModel model = nullptr;
    u32 opacity = 0;
    u32 flags = 0;
};
constexpr u32 CLUSTER_FLAG_VERTEX_PROGRAM = 0x1;
constexpr u32 CLUSTER_FLAG_MULTITEXTURED = 0x2;

// The level-0 resources: per texture ordinal its geoset, atlas rectangle and cluster flags.
struct ZoneClusterTexture {
    HGrGeoset geoset;
    u32 x, y, width, height;
    u32 flags;
};

struct ZonePlacementMap {
    f32 rect[4] = {0, 0, 0, 0};
    ZoneLevelWindow windows[ZONE_LEVEL_COUNT];
    ZonePool pools[SLOTS_PER_CHUNK];
    MathVec3 eye{}, target{};
    MathVec3 viewDir{};
    f32 viewDistance = 0;
    u32 m_propsInvalid = 1;
    u32 updatesSuspended = 0;
    u32 detailScale = 1;
    f32 windPhase = 0;
    u32 mapFlags = 0;
    TArray<ZoneClusterTexture> clusterTextures{16};
    HGrTexture atlas = nullptr;
    u32 atlasWidth = 0, atlasHeight = 0;
    u32 clusterMaterialState = 1;
    TArray<ZoneCluster> clusters{16};
    u32 clusterGridW = 0;
    TArray<ZonePlacement *> visible[2]{TArray<ZonePlacement *>(64), TArray<ZonePlacement *>(64)};
    TArray<ZoneCluster *> visibleClusters[2]{TArray<ZoneCluster *>(64), TArray<ZoneCluster *>(64)};
};

// ---- the record
// -----------------------------------------------------------------------------------------------
struct ZonesData {
    ZoneDefManager defs;
    ZoneModelTables tables;
    ZonePlacementMap map;
    ZoneStore store;
    // The dependency names the variants point into, copied at load, and the variants' names in reading order.
    TArray<wchar> nameBlock{256};
    TArray<const wchar *> variantNames{64};
};

constexpr u32 ZONE_SLOT_INDEX_MASK = 0x00FFFFFF;
constexpr u32 ZONE_SLOT_MASK_SHIFT = 24;
constexpr u32 ZONE_SLOT_COUNT_SHIFT = 29;

void ZonePlacementMapInit(ZonesData *zones, const f32 mapRect[4], u32 detailScale);
void ZonePlacementMapDestroy(ZonesData *zones);
void ZoneLevelMove(ZonesData *zones, u32 level, i32 cx, i32 cy);
// Populates (row by row) or releases the chunks of a rectangle {x0, y0, x1, y1} of a level's window.
void ZoneChunksPopulate(ZonesData *zones, u32 level, const i32 rect[4]);
void ZoneChunksRelease(ZonesData *zones, u32 level, const i32 rect[4]);
// Releases every window (levels 4 down to minLevel).
void ZoneWindowsRelease(ZonesData *zones, u32 minLevel);
// Releases and repopulates every window around the stored eye.
void ZoneWindowsRefill(ZonesData *zones);
void ZonePlacementsStore(ZonesData *zones, u32 level, i32 cx, i32 cy, u32 count, u32 slotMask,
                         const ZonePlacement *placements);
// The chunk's placements: count, first placement (null when none) and slot mask; 0 when the chunk is not in
// the level's window.
u32 ZoneChunkPlacements(ZonesData *zones, u32 level, i32 cx, i32 cy, ZonePlacement **first, u32 *slotMask);
bool ZoneChunkInWindow(const ZonesData *zones, u32 level, i32 cx, i32 cy);
// The distance fade of a placement at ground distance d.
f32 ZonePlacementFade(const ZonesData *zones, const ZonePlacement &placement, f32 distance);
// The level's chunk range of the map: edges divided by the chunk side, rounded.
i32 ZoneRound(f32 value);

// ---- population (znzonepop)
// ---------------------------------------------------------------------------------
void ZonePopulateChunk(ZonesData *zones, u32 level, i32 cx, i32 cy);
// The noise of a pattern at integer coordinates.
f32 ZoneNoise(f32 frequency, i32 a, i32 b);
void ZoneExportBegin(ZonesData *zones, TArray<ZoneExportRecord> *array, u32 skipZeroScale);
void ZoneExportEnd(ZonesData *zones);
// The ground over the terrain.
void ZoneGroundSetTerrain(ZoneGround *ground, TrnTerrain *terrain, const f32 mapRect[4]);

// ---- clusters (znmapcluster)
// -------------------------------------------------------------------------------------------------------
// Atlas packing: the atlas's size class and one offset (x, y) per texture; false (logged) when the textures
// need more than 2048 x 2048, every offset then (0, 0).
struct ZoneAtlasRect {
    u32 x, y;
};
bool ZoneAtlasPack(u32 count, const u32 *widths, const u32 *heights, u32 *atlasClass, ZoneAtlasRect *offsets);
// Whether the packer takes a texture of this size as it is (else it counts as 8 x 8).
bool ZoneAtlasTaken(u32 width, u32 height);
void ZoneClusterResourcesBuild(ZonesData *zones);
void ZoneClusterResourcesRelease(ZonesData *zones);
void ZoneClusterBuild(ZonesData *zones, i32 bx, i32 by, ZoneCluster *cluster);
// The cluster's material over the atlas and the light map (null when there is none) by the device's
// capabilities; sets the cluster's material flags. A new reference.
HGrMaterial ZoneClusterMaterial(ZonesData *zones, ZoneCluster *cluster, HGrTexture lightMap, bool vertexProgram);
// Texture transform 0 of a multitextured cluster's model: world (x, y) onto its terrain chunk's light map.
void ZoneClusterBindLightMap(ZonesData *zones, ZoneCluster *cluster);
// What a level-0 file without geometry draws: an upright quad and an opaque white texture of its size.
HGrGeoset ZoneClusterPlaceholderGeoset();
HGrTexture ZoneClusterWhiteTexture(u32 width, u32 height);
void ZoneClusterRelease(ZoneCluster *cluster);
void ZoneClusterFade(ZonesData *zones, ZoneCluster *cluster);
// The cluster grid entry of a block of 4 x 4 level-0 chunks in the level-0 window, or null.
ZoneCluster *ZoneClusterAt(ZonesData *zones, i32 bx, i32 by);
// Publishes the wind phase to the clusters' programs ("znAfs").
void ZoneClusterPublishWind(ZonesData *zones);
// The fade end of clusters with the detail scale.
u32 ZoneClusterFadeEnd(u32 detailScale);

// ---- the chunk (zndataimport, zndatabloat)
// ------------------------------------------------------------------
constexpr u32 ZONES_MAGIC = 0x59220320;
constexpr u32 ZONES_VERSION = 10;
constexpr u32 ZONES_TAG_DEFS = 1;
constexpr u32 ZONES_TAG_TEXTURES = 2;
constexpr u32 ZONES_TAG_ZONES = 3;
constexpr u32 ZONES_TAG_COVERAGE = 4;
constexpr u32 ZONES_TAG_END = 255;
// Bytes of a definition's per-model and per-variant fields.
constexpr u32 ZONES_DEF_MODEL_BYTES = 25;
constexpr u32 ZONES_DEF_VARIANT_BYTES = 8;
// A stripped height code's scale and offset.
constexpr f32 ZONES_HEIGHT_SCALE = 0.762939453125f;
constexpr f32 ZONES_HEIGHT_OFFSET = 25000.0f;

// Reads a bloated payload into an empty record (definitions, textures, zones, coverage); false when it is
// malformed (logged).
bool ZonesImport(ZonesData *zones, u32 bytes, const u8 *data, const wchar *dependencyNames);
// A zones record without its windows: the definitions, tables and store (the placement map is set up by
// ZonePlacementMapInit).
ZonesData *ZonesAllocate(const f32 mapRect[4], u32 mapFlags);
