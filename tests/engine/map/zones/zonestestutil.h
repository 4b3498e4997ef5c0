// Shared pieces of the ground-cover tests: zones records loaded from Stripped payloads that mapgen writes
// (bloated by the client), and a synthetic ground whose tiles, heights, normals and light the tests set.
#pragma once

#include "engine/map/zones/znint.h"
#include "tests/engine/map/maptestutil.h"
#include "tools/mapgen/mapgenzones.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zonestest {

// A 12 x 12-chunk map centred on the origin (36864 units a side).
constexpr f32 MAP_RECT[4] = {-18432, -18432, 18432, 18432};

inline std::vector<wchar> DependencyBlock(const std::vector<std::u16string> &names) {
    std::vector<wchar> block;
    for (const std::u16string &name : names) {
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

inline bool Bloat(const MapGenZones &zones, TArray<u8> *out, const f32 *rect = MAP_RECT) {
    const MapGenBytes stripped = MapGenZonesPayload(zones);
    return ZonesBloat(rect, 0, (u32)stripped.size(), stripped.data(), out);
}

// The record of the payload (null when it does not bloat or load).
inline ZonesData *Load(const MapGenZones &zones, const f32 *rect = MAP_RECT) {
    TArray<u8> bloated(4096);
    if (!Bloat(zones, &bloated, rect)) return nullptr;
    const std::vector<wchar> names = DependencyBlock(MapGenZonesNames(zones));
    return ZonesLoad(rect, 0, bloated.Count(), bloated.Ptr(), names.data());
}

// Zones keep their inside on the positive side of every edge: clockwise with x east and y north.
inline std::vector<std::pair<f32, f32>> Square(f32 x0, f32 y0, f32 x1, f32 y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// One definition of one model with one variant, and one zone of it.
inline MapGenZones OneModel(const MapGenZoneModel &model, const std::vector<std::pair<f32, f32>> &polygon,
                            u32 seed = 7, f32 height = 0) {
    MapGenZones zones;
    zones.defs.push_back({1, u"cover", {model}});
    zones.zones.push_back({1, seed, MapGenZoneHeightCode(height), polygon});
    return zones;
}

inline MapGenZoneModel Model(f32 radius, u32 pattern, f32 density, u32 flags = 0, f32 scale = 0,
                             const std::u16string &file = u"cover.mdl") {
    MapGenZoneModel model;
    model.radius = radius;
    model.pattern = pattern;
    model.density = density;
    model.scale = scale;
    model.variants = {{file, 1.0f, flags}};
    return model;
}

// A ground of tiles over the map: heights (z down) per grid value, flags per tile, one normal, lit or not.
struct Ground {
    f32 height = 0;
    u32 tileFlags = 0;
    MathVec3 normal = {0, 0, -1};
    bool lit = false;
    std::map<std::pair<u32, u32>, u32> flagsAt;
    std::function<f32(u32, u32)> heightAt;

    void Attach(ZonesData *zones) {
        zones->store.ground = {this,
                               [](void *c, u32 x, u32 y, u32 *flags) {
                                   const Ground *g = (const Ground *)c;
                                   const auto it = g->flagsAt.find({x, y});
                                   *flags = it == g->flagsAt.end() ? g->tileFlags : it->second;
                                   return true;
                               },
                               [](void *c, u32 x, u32 y, f32 *h) {
                                   const Ground *g = (const Ground *)c;
                                   *h = g->heightAt ? g->heightAt(x, y) : g->height;
                                   return true;
                               },
                               [](void *c, f32, f32, MathVec3 *n) { *n = ((const Ground *)c)->normal; },
                               [](void *c, f32, f32) { return ((const Ground *)c)->lit; },
                               [](void *c, f32, f32) { return ((const Ground *)c)->height; }};
    }
};

// The placements an export of the levels from minLevel finds.
inline std::vector<ZoneExportRecord> Export(ZonesData *zones, u32 minLevel, u32 skipZero = 0) {
    TArray<ZoneExportRecord> records(256);
    ZonesExportPlacements(zones, minLevel, skipZero, &records);
    return std::vector<ZoneExportRecord>(records.Ptr(), records.Ptr() + records.Count());
}

// A chunk's placements, populated into a window around it.
inline std::vector<ZonePlacement> Chunk(ZonesData *zones, u32 level, i32 cx, i32 cy) {
    ZonePlacement *first;
    u32 mask;
    const u32 count = ZoneChunkPlacements(zones, level, cx, cy, &first, &mask);
    return std::vector<ZonePlacement>(first, first + count);
}

} // namespace zonestest
