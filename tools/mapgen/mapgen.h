// Map files from world descriptions: the payloads of the map's chunks written byte by byte from their
// formats (independently of the client's readers, which the tests hold against them), Stripped map files
// as the file servers deliver them, and the world files of tools/mapgen/worlds. Sections of a world whose
// chunk has no writer yet are kept as they are and reported as pending.
#pragma once

#include "base/core/types.h"

#include <map>
#include <string>
#include <vector>

using MapGenBytes = std::vector<u8>;

// Little-endian fields appended to a payload.
void MapGenPut8(MapGenBytes *out, u32 v);
void MapGenPut16(MapGenBytes *out, u32 v);
void MapGenPut32(MapGenBytes *out, u32 v);
void MapGenPutF32(MapGenBytes *out, f32 v);

// ---- payloads
// ------------------------------------------------------------------------------------------------

struct MapGenStart {
    u32 kind;  // 0..2
    i32 x, y;  // kind 2: the bits of two floats
    i8 angle;  // -127..127 is -pi..pi (kinds 0 and 1)
    u32 value; // kinds 0 and 1
};
struct MapGenLight {
    i32 x, y, z;
    u32 nearDist, farDist;
    u8 red, green, blue;
    u8 intensity; // 128 is 0, each step 0.234375
};
struct MapGenVertex {
    i32 x, y;
    u8 flags; // 1, 2: the vertex starts a portal edge
};
struct MapGenLocation {
    u32 kind; // 0 or 1
    f32 x, y;
    u8 angle; // 256 steps a turn
    u16 value;
};

MapGenBytes MapGenHeaderPayload(u32 magic = 0x39871124, u32 version = 3);
// The GUID words are XOR-ed with the key of keyName (the name the client loads the map by).
MapGenBytes MapGenParamsPayload(f32 minX, f32 minY, f32 maxX, f32 maxY, u32 flags, const u32 guid[4],
                                const std::u16string &keyName);
u32 MapGenFileKey(const std::u16string &name);
// Start lists of kinds 0 and 1 always; kind 2 only when withKind2.
MapGenBytes MapGenMissionPayload(const f32 eye[3], const f32 target[3],
                                 const std::vector<MapGenStart> &starts, bool withKind2);
MapGenBytes MapGenLightPayload(const std::vector<MapGenLight> &lights);
MapGenBytes MapGenCollisionPayload(const std::vector<std::vector<MapGenVertex>> &polygons);
// Stripped: tag-only records, one list per kind, and the end record.
MapGenBytes MapGenLocationsPayload(const std::vector<MapGenLocation> &locations);
// The Sound payload ("dnsm", version 2): the default ambient and music names (0xFFFF none) and the sources.
constexpr u16 MAPGEN_SOUND_NONE = 0xFFFF;
struct MapGenSoundSource {
    u16 ambient = 0xFFFF, music = 0xFFFF;
    f32 x = 0, y = 0;
    u32 inner = 0, outer = 0, middle = 0;
};
MapGenBytes MapGenSoundPayload(u16 defaultAmbient, u16 defaultMusic,
                               const std::vector<MapGenSoundSource> &sources);
MapGenBytes MapGenDependenciesPayload(const std::vector<std::u16string> &names);
// The archive path of a file id (two UTF-16 units).
std::u16string MapGenArchivePath(u32 fileId);

// ---- chunk files
// ---------------------------------------------------------------------------------------------

struct MapGenChunk {
    u32 id;
    MapGenBytes data;
};
u32 MapGenChunkId(u32 component, u32 chunkType, u32 stage);
// "ffvk", the type byte and the chunks in order.
MapGenBytes MapGenChunkFile(u32 riffType, const std::vector<MapGenChunk> &chunks);

// ---- worlds
// --------------------------------------------------------------------------------------------------

struct MapGenMeshVertex {
    i32 x, y, height;
};

struct MapGenWorld {
    std::string name;
    u32 id = 0; // the archive file id of the sample content
    u32 chunksX = 0, chunksY = 0;
    u32 revision = 3;
    u32 flags = 0; // bits 0-23
    u32 guid[4] = {0, 0, 0, 0};
    bool hasMission = false;
    f32 eye[3] = {0, 0, 0}, target[3] = {0, 0, 0};
    std::vector<MapGenStart> starts;
    bool hasLights = false;
    std::vector<MapGenLight> lights;
    bool hasCollision = false;
    std::vector<std::vector<MapGenVertex>> polygons;
    bool hasLocations = false;
    std::vector<MapGenLocation> locations;
    bool hasPath = false;
    std::vector<std::pair<f32, f32>> pathStarts;
    u32 pathCheck = 0;
    bool hasPathEngine = false;
    std::vector<MapGenMeshVertex> meshVertices;
    std::vector<std::vector<u16>> meshPolygons;
    // [terrain]: recipe lines (words) applied in order, and the tile textures' archive file ids.
    bool hasTerrain = false;
    std::vector<std::vector<std::string>> terrainRecipes;
    std::vector<u32> tileFiles;
    // [sound]: ambient sources {file id of the sound, x, y, radius}.
    bool hasSound = false;
    struct Sound {
        u32 fileId;
        f32 x, y;
        u32 radius;
    };
    std::vector<Sound> sounds;
    // [props] (tools/mapgen/mapgenprops.h): kit props, cube map samples, occlusion quads.
    bool hasProps = false;
    struct Prop {
        std::string model;
        f32 x, y, facing, scale;
        i32 key; // -1: none
        u32 flags;
        bool hasZ = false; // false: the prop stands on the terrain at (x, y)
        f32 z = 0;
    };
    std::vector<Prop> props;
    struct Cube {
        f32 x, y, z;
        u32 color, flags;
    };
    std::vector<Cube> cubes;
    struct Occluder {
        f32 corners[4][3];
        u32 value;
    };
    std::vector<Occluder> occluders;
    // [environment]: its lines (words), written by MapGenEnvironmentPreset.
    bool hasEnvironment = false;
    std::vector<std::vector<std::string>> environmentLines;
    bool hasWater = false;
    std::vector<std::vector<std::string>> waterLines; // tools/mapgen/mapgenwater.h
    // [zones]: the lines of tools/mapgen/mapgenzones.h.
    bool hasZones = false;
    std::vector<std::vector<std::string>> zoneLines;
    // [shore]: the lines of tools/mapgen/mapgenwater.h.
    bool hasShore = false;
    std::vector<std::vector<std::string>> shoreLines;
    // Sections without a writer yet: their lines, by section name, in file order.
    std::map<std::string, std::vector<std::string>> pending;
};

// Every section a world file may hold, in the order the files keep.
const std::vector<std::string> &MapGenSections();
bool MapGenParseWorld(const std::string &text, MapGenWorld *world, std::string *error);
bool MapGenReadWorld(const std::string &path, MapGenWorld *world, std::string *error);
// The world's rectangle: centred on the origin as the client's default map is.
void MapGenWorldRect(const MapGenWorld &world, f32 rect[4]);
// The Stripped client map of the world; keyName keys the GUID. *written receives the chunk count. Empty
// (with *error) when the world's terrain cannot be encoded.
MapGenBytes MapGenWriteWorld(const MapGenWorld &world, const std::u16string &keyName, u32 *written = nullptr,
                             std::string *error = nullptr);
// The Stripped Terrain payload of the world's [terrain] section.
bool MapGenWorldTerrain(const MapGenWorld &world, MapGenBytes *payload, std::string *error);

// ---- path payloads
// -------------------------------------------------------------------------------------------

// A trapezoid of a hand-made path plane; neighbours across the top and bottom edges are found by the writer.
struct MapGenTrapezoid {
    f32 topY, bottomY, topLeftX, topRightX, bottomLeftX, bottomRightX;
    u16 portalLeft = 0xFFFF, portalRight = 0xFFFF;
};
struct MapGenPathPortal {
    u16 count, first; // the plane's references from first on
    u16 other, pairId;
    u8 openSides;
};
struct MapGenPathPlane {
    std::vector<MapGenTrapezoid> trapezoids;
    std::vector<u32> references; // trapezoid indices of the plane
    std::vector<MapGenPathPortal> portals;
    std::vector<std::pair<f32, f32>> startPoints;
};
struct MapGenObstacle {
    f32 x, y, radius;
};
// The fixtures' map: two by two chunks around the origin, from -3072 to 3072 on both axes; its obstacle grid
// has 6 x 6 cells of 1024 units.
constexpr f32 MAPGEN_PATH_FIXTURE_EXTENT = 3072;
constexpr u32 MAPGEN_PATH_FIXTURE_CELLS = 6;
struct MapGenPathFixture {
    std::vector<MapGenPathPlane> planes;
    std::vector<u32> props; // a prop index per plane, plane 0 first
    MapGenBytes grid;       // the obstacle record's payload; empty for an empty grid over the fixtures' map
    u8 mismatch = 0;
};

MapGenBytes MapGenPathStrippedPayload(const std::vector<std::pair<f32, f32>> &startPoints, u32 expected,
                                      u32 sequence = 1);
// The planes record's payload: the plane count and each plane's ten records.
MapGenBytes MapGenPathPlanesPayload(const std::vector<MapGenPathPlane> &planes);
// The obstacle record's payload: cells row-major, each with its circles.
MapGenBytes MapGenPathGridPayload(u32 width, u32 height,
                                  const std::vector<std::vector<MapGenObstacle>> &cells);
MapGenBytes MapGenPathBloatedPayload(const MapGenPathFixture &fixture, u32 sequence = 1);
// Rows 100 high over the width 0..1000 joined by connectors 10 high at alternating ends (the first east): a
// path from the bottom row to the top one turns two corners at every connector.
MapGenPathFixture MapGenPathSerpentine(u32 connectors);
// The named fixtures: square, corridor, L, strip (600 trapezoids in a column), maze (the serpentine of 12
// connectors), bridge (a deck, plane 1, over a gap between two banks), closed-deck (the bridge with its west
// portal closed to the search).
const std::vector<std::string> &MapGenPathFixtureNames();
bool MapGenPathFixtureByName(const std::string &name, MapGenPathFixture *fixture);
// A Bloated client map of 2 x 2 chunks around the origin holding the fixture's path.
MapGenBytes MapGenPathFixtureMap(const MapGenPathFixture &fixture, const std::u16string &keyName);

// The outside path library's mesh in its stand-in "tok" form: "TOK1", the counts, the vertices {x, y,
// height} and the polygons (a vertex count, then the indices).
MapGenBytes MapGenPathEngineMesh(const std::vector<MapGenMeshVertex> &vertices,
                                 const std::vector<std::vector<u16>> &polygons);
