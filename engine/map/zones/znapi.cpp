// The zones record's life: creation (empty or from a bloated payload), the whole-map export, the terrain
// and environment it reads, and destruction.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/map/zones/znint.h"

#include <cmath>

namespace {

// Creates a zones record, fills it from a payload or leaves it empty, walks the whole map to
// export placements, and takes the record apart. Both ways of creating one go through
// ZonesAllocate, which copies the detail scale below into the record, so a later change of the
// setting does not touch records already made. Loading imports first and sets up the placement
// windows only on success.
u32 s_detailScale = 1;

} // namespace

void ZonesSetDetailScale(u32 scale) {
    s_detailScale = scale ? scale : 1;
}

u32 ZonesGetDetailScale() {
    return s_detailScale;
}

ZonesData *ZonesAllocate(const f32 mapRect[4], u32 mapFlags) {
    ZonesData *zones = NEW(ZonesData);
    ZoneDefManagerInit(&zones->defs);
    // Registering no textures still creates the null entry at ordinal 0.
    ZoneTexturesRegister(&zones->tables, 0, nullptr, nullptr);
    zones->map.detailScale = s_detailScale;
    zones->map.mapFlags = mapFlags;
    ZoneStoreInit(&zones->store, mapRect);
    ZoneGroundSetTerrain(&zones->store.ground, nullptr, mapRect);
    return zones;
}

ZonesData *ZonesCreateDefault(const f32 mapRect[4], u32 mapFlags) {
    ZonesData *zones = ZonesAllocate(mapRect, mapFlags);
    ZonePlacementMapInit(zones, mapRect, zones->map.detailScale);
    return zones;
}

ZonesData *ZonesLoad(const f32 mapRect[4], u32 mapFlags, u32 bloatDataLength, const void *bloatData,
                     const wchar *dependencyNames) {
    ASSERTMSG(!bloatDataLength || bloatData, "!bloatDataLength || bloatData");
    ZonesData *zones = ZonesAllocate(mapRect, mapFlags);
    // Import computes the definitions' fade starts from the detail scale ZonesAllocate has set. A
    // failed import can leave some definitions and zones behind, so the whole record is destroyed.
    if (!ZonesImport(zones, bloatDataLength, (const u8 *)bloatData, dependencyNames)) {
        ZonesDestroy(zones);
        return nullptr;
    }
    // The windows once the payload has read well.
    ZonePlacementMapInit(zones, mapRect, zones->map.detailScale);
    ZoneClusterResourcesBuild(zones);
    ZoneWindowsRefill(zones);
    return zones;
}

void ZonesDestroy(ZonesData *zones) {
    ASSERTMSG(zones, "zones");
    // ZoneDefManagerDestroy purges only unreferenced definitions and asserts that none is left, so
    // the store goes before the definitions.
    ZoneStoreClear(&zones->store, &zones->defs);
    ZonePlacementMapDestroy(zones);
    ZoneStoreDestroy(&zones->store, &zones->defs);
    ZoneModelTablesDestroy(&zones->tables);
    ZoneDefManagerDestroy(&zones->defs);
    ZoneExportEnd(zones);
    delete zones;
}

void ZonesSetTerrain(ZonesData *zones, TrnTerrain *terrain) {
    ASSERTMSG(zones, "zones");
    zones->store.terrain = terrain;
    ZoneGroundSetTerrain(&zones->store.ground, terrain, zones->store.mapRect);
}

void ZonesSetEnvironment(ZonesData *zones, Environment *environment) {
    ASSERTMSG(zones, "zones");
    zones->store.environment = environment;
}

void ZonesExportPlacements(ZonesData *zones, u32 minMipLevel, u32 skipZeroScale,
                           TArray<ZoneExportRecord> *placementArray) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(minMipLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERTMSG(placementArray, "placementArray");
    // 1-2.
    ZoneExportBegin(zones, placementArray, skipZeroScale);
    ZoneWindowsRelease(zones, minMipLevel);
    // 3. The finest window steps across the map by its own size; the coarser ones follow it.
    const ZoneLevelWindow &w = zones->map.windows[minMipLevel];
    const i32 d = (i32)w.halfSize;
    const f32 side = ZoneChunkSide(minMipLevel);
    // Centres lie one window width, 2 * d chunks, apart, and the last window may reach past the
    // edge. With a range of 0 to 100 and d = 20 they are 20, 60 and 100, covering 0 to 120.
    for (i32 cy = w.range[1] + d; cy - d < w.range[3]; cy += 2 * d)
        for (i32 cx = w.range[0] + d; cx - d < w.range[2]; cx += 2 * d) {
            const f32 x = side * (f32)cx, y = side * (f32)cy;
            for (u32 level = ZONE_LEVEL_COUNT; level-- > minMipLevel;) {
                const f32 f = ZoneChunkSide(level);
                // Rounding down rather than toward zero keeps negative coordinates in the right
                // chunk: -0.5 gives -1, not 0.
                ZoneLevelMove(zones, level, (i32)std::floor(x / f), (i32)std::floor(y / f));
            }
        }
    // 4.
    ZoneExportEnd(zones);
    ZoneWindowsRefill(zones);
    zones->map.m_propsInvalid = 1;
}
