// The Stripped Zones payload (component 3) written byte by byte from its format: definitions with their
// names, models and variants, the level-0 texture list and the zone polygons; the variants' model file names
// go into the component's dependency chunk, in definition order.
#pragma once

#include "tools/mapgen/mapgen.h"

struct MapGenZoneVariant {
    std::u16string file;
    f32 probability = 1; // cumulative
    u32 flags = 0;
};
struct MapGenZoneModel {
    u32 fadeClass = 0;
    f32 radius = 9.5f, clearance = 0, density = 1, scale = 0;
    u32 pattern = 4;
    std::vector<MapGenZoneVariant> variants;
};
struct MapGenZoneDef {
    u32 id = 0;
    std::u16string name;
    std::vector<MapGenZoneModel> models;
};
struct MapGenZoneTexture {
    u32 variantIndex; // into every variant of every definition, in order
    u32 sizeCode;     // 0..15
};
struct MapGenZone {
    u32 defId = 0;
    u32 seed = 0;
    u32 heightCode = 32768; // height = code * 50000 / 65536 - 25000
    std::vector<std::pair<f32, f32>> vertices;
};
struct MapGenZones {
    std::vector<MapGenZoneDef> defs;
    std::vector<MapGenZoneTexture> textures;
    std::vector<MapGenZone> zones;
};

MapGenBytes MapGenZonesPayload(const MapGenZones &zones);
// The dependency names: every variant's file, in order.
std::vector<std::u16string> MapGenZonesNames(const MapGenZones &zones);
// The height code nearest a height.
u32 MapGenZoneHeightCode(f32 height);
// One line of a world's [zones] section:
//   define NAME                       a definition (ids 1, 2, ... in order)
//   model radius R clearance C density D scale S pattern P fade F variant FILE PROB FLAGS [variant ...]
//   texture FILE SIZECODE             a level-0 texture (FILE: a variant's file)
// A FILE that is a number is a file id of the kit, written as its archive path (the map's dependency names
// are archive paths); any other word is kept as it stands (payloads for tests).
//   zone NAME seed S height H polygon X,Y X,Y X,Y ...
bool MapGenZonesLine(const std::vector<std::string> &words, MapGenZones *zones, std::string *error);
