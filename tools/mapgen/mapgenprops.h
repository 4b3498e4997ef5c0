// The map kit's props: the [props] lines of the world files (props, cube map samples, occlusion quads), the
// Props, Sight, CubeMap and Occluders payloads written from their formats, and the kit's prop model files
// (mdlgen's map presets) under their file ids.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <string>
#include <utility>
#include <vector>

// The kit's prop models by name and archive file id.
struct MapGenKitProp {
    const char *name;
    u32 fileId;
};
const std::vector<MapGenKitProp> &MapGenKitProps();
// The kit's level-0 ground-cover model files and their textures.
constexpr u32 MAPGEN_KIT_COVER_GRASS = 500300, MAPGEN_KIT_COVER_FLOWERS = 500301,
              MAPGEN_KIT_COVER_GRASS_TEXTURE = 500310, MAPGEN_KIT_COVER_FLOWERS_TEXTURE = 500311;
// The coarser ground cover, one model a size level (mdlgen's "map/cover_NAME" presets): fern (level 1), bush
// (2), pine and oak (3), boulder (4); each model's texture is its file id + 10.
constexpr u32 MAPGEN_KIT_COVER_FERN = 500302, MAPGEN_KIT_COVER_BUSH = 500303, MAPGEN_KIT_COVER_PINE = 500304,
              MAPGEN_KIT_COVER_OAK = 500305, MAPGEN_KIT_COVER_BOULDER = 500306, MAPGEN_KIT_COVER_TEXTURE_OFFSET = 10;
// The model files of the kit's props (mdlgen's "map/NAME" presets) and of its ground cover with their
// textures, by file id.
std::vector<std::pair<u32, MapGenBytes>> MapGenPropKit();

// A line of a world's [props] section:
//   prop NAME at X Y facing DEGREES scale S [key K] [flags F]   (NAME a kit prop; it stands on the terrain)
//   cube X Y Z COLOR [kind1]                                     (a 4 x 4 cube map sample of one ARGB colour)
//   occluder X,Y,Z X,Y,Z X,Y,Z X,Y,Z [VALUE]                     (an occlusion quad)
bool MapGenPropsLine(const std::vector<std::string> &words, MapGenWorld *world, std::string *error);

// The Stripped payloads.
struct MapGenPropRecord {
    u16 model;
    f32 x, y, z;
    u8 rotation[3], scaleCode, flags;
    std::vector<std::pair<i16, i16>> extra;
};
MapGenBytes MapGenPropsPayload(const std::vector<MapGenPropRecord> &props,
                               const std::vector<std::pair<u16, u16>> &keys);
MapGenBytes MapGenSightPayload();
MapGenBytes MapGenOccludersPayload(const std::vector<MapGenWorld::Occluder> &occluders);
MapGenBytes MapGenCubeMapPayload(const std::vector<MapGenWorld::Cube> &cubes);
// A DDS cube image of side x side texels of one colour (ARGB 8888, one level).
MapGenBytes MapGenDdsCube(u32 side, u32 color);

// Appends the Props (with its dependency names), Sight, CubeMap and Occluders chunks of a world with a
// [props] section; rect is the world's rectangle.
void MapGenWorldProps(const MapGenWorld &world, const f32 rect[4], std::vector<MapGenChunk> *chunks);
