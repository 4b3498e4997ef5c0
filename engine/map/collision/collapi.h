// The Collision chunk (component 14): collision polygons the client needs only while it bloats a map, as
// input to path-map building. The loaded map keeps an empty set; the bloat parses the payload into the bloat
// state for the path bloat.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

struct MapData;
struct MapBloatState;
class MsProgress;

constexpr u32 COLLISION_MAGIC = 0xfa9a8550;
constexpr u32 COLLISION_VERSION = 0;
constexpr u32 COLLISION_HEADER_BYTES = 9;
constexpr u32 COLLISION_VERTEX_BYTES = 9;
// Vertex flags: the vertex starts a portal edge open on one side, or on the other.
constexpr u8 COLLISION_VERTEX_PORTAL_A = 1;
constexpr u8 COLLISION_VERTEX_PORTAL_B = 2;

struct CollisionVertex {
    f32 x, y;
    u8 flags;
};

struct CollisionPolygon {
    u32 index;  // the polygon's place in the payload
    u32 count;  // vertices
    u32 first;  // first vertex in the set's vertex array
    u32 closed; // always 1
};

struct CollisionSet {
    TArray<CollisionPolygon> polygons{64};
    TArray<CollisionVertex> vertices{21};
};

// A source polyline record of path-map building (six 32-bit words). Consecutive records form a polyline; a
// record without PATH_SOURCE_LAST starts a segment that ends at the next record's point.
struct PathSourceRecord {
    f32 x, y;
    u32 unused;
    u32 map;   // map index (16 bits)
    u32 flags; // PATH_SOURCE_*
    u16 pair;  // pair id of a portal
    u16 otherMap;
};
constexpr u32 PATH_SOURCE_START = 1;
constexpr u32 PATH_SOURCE_LAST = 2;
constexpr u32 PATH_SOURCE_PORTAL = 4;
constexpr u32 PATH_SOURCE_OPEN_A = 8;
constexpr u32 PATH_SOURCE_OPEN_B = 16;
// The pair ids of one conversion count up from here.
constexpr u16 COLLISION_FIRST_PAIR_ID = 0x8000;

// A set with every polygon of the payload (a polygon without a vertex is skipped), or null when it does not
// read.
CollisionSet *CollisionParse(u32 bytes, const void *data);
void CollisionDestroy(CollisionSet *set);
// Appends the polygons' vertices, in order, as source records of path building, and the points of the portal
// edges, in pairs: a portal vertex and the vertex converted after it.
void CollisionToPathInput(const CollisionSet *set, TArray<PathSourceRecord> *vertices,
                          TArray<MathVec2> *edges);

// Component handlers.
void CollisionCreateHandler(const f32 dims[2], u32 mapType, u32 stage, MsProgress *progress, MapData *map);
void CollisionDestroyHandler(u32 stage, MapData *map);
bool CollisionLoadHandler(u32 stage, const wchar *fileName, u32 mapType, void *loadParam, u32 dataBytes,
                          const void *data, const wchar *dependencyNames, MsProgress *progress, MapData *map);
bool CollisionBloatHandler(u32 stage, u32 mapType, u32 srcBytes, const void *srcData,
                           const wchar *dependencyNames, MapBloatState *state, MsProgress *progress,
                           TArray<u8> *dst);
void CollisionReleaseHandler(MapBloatState *state);
