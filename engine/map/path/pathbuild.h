// Building the path maps while a downloaded map is bloated: the walls of the ground plane from the terrain's
// walkability flood, the segment partition that splits the walls where they meet, and the obstacle grid.
//
// Every step is repeatable byte for byte: the client compares its build with the map publisher's through a
// check value, so no output order follows hash or pointer order and the sources build without contracted
// floating-point operations. A step that meets data it cannot build from logs a line and fails (the map's
// path chunk is then corrupt); it never asserts on content.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/path/pathapi.h"

// One wall of a path map: start above end (greater y; on equal y the greater x), vector = end - start.
struct PathSegment {
    f64 startX, startY, endX, endY, vectorX, vectorY;
    u16 map;
    i16 portal; // index among the portal records of its map, -1 for none
};

// A portal edge of a map: the other map it leads to, the pair id both share, the sides it opens on (1 along
// the segment's direction's left, 2 its right; 4 kept from the search).
struct PathPortalRecord {
    u16 map, otherMap, pairId;
    u8 openSides;
    f32 zero[2];
};

// ---- the terrain's walkability flood
// ------------------------------------------------------------------------

// Slope limits in radians by the map's revision.
struct PathSlopeLimits {
    f32 walk, block, step;
};
PathSlopeLimits PathSlopeLimitsForRevision(u32 revision);

// Class word of a flood triangle.
constexpr u32 PATH_TRI_BLOCKED = 0x1;
constexpr u32 PATH_TRI_STEEP = 0x2;
constexpr u32 PATH_TRI_FLOODED = 0x4;
constexpr u32 PATH_TRI_OUTLINE = 0x10;
constexpr u32 PATH_TRI_NEAR_OUTLINE = 0x20;
// A loop vertex flag: the separator after each loop.
constexpr u32 PATH_LOOP_SEPARATOR = 0x40;

struct PathFloodTri {
    f32 angle;
    u32 cls;
};
// Two triangles per lattice cell: upper-left (U) then lower-right (L).
struct PathFloodCell {
    PathFloodTri u, l;
};
struct PathLoopVertex {
    f32 x, y;
    u32 flags;
};

// The flood grid over the terrain with a one-cell ring around it; lattice vertex (i, j) lies at world
// (x0 + 96 i, y1 - 96 j).
struct PathFloodGrid {
    u32 width = 0, height = 0;
    f32 x0 = 0, y1 = 0;
    TArray<PathFloodCell> cells{65536};
    PathFloodCell &At(u32 c, u32 r) { return cells[r * width + c]; }
};

struct PathTerrainInput {
    u32 revision;
    u32 columns, rows;  // height samples per row, rows
    const f32 *heights; // row-major, rows from the terrain's maximum y
    f32 minX, maxY;     // the terrain's corner
    u32 checkFlag;      // the map's bit 0: a height at or below 0 is the floor, always walkable
};

// The whole flood: classifies the terrain, floods from the start points, traces the outline of the flooded
// area into simplified loops and appends their edges as walls of map 0, shuffled with a fixed seed.
// outlinePoints are pairs (outlines of props and collision objects) whose cells the simplification keeps.
// False (logged) when the data cannot be built from.
bool PathTerrainFloodBuild(const PathTerrainInput &terrain, u32 startCount, const MathVec2 *startPoints,
                           u32 outlineCount, const MathVec2 *outlinePoints, TArray<PathSegment> *segments);

// The steps of the flood, for the tests.
void PathClassifyTiles(const PathTerrainInput &terrain, const PathSlopeLimits &limits, PathFloodGrid *grid);
PathFloodTri PathClassifyTriangle(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c,
                                  const PathSlopeLimits &limits, u32 checkFlag);
// Simplifies a closed loop in place (v[n - 1] == v[0]); the new count, 0 when the loop is dropped, -1 on a
// degenerate loop. grid may be null (no outline cells then).
i32 PathSimplifyLoop(PathLoopVertex *v, u32 n, const PathFloodGrid *grid);

// Turns the source pair (r, q) into a wall; a portal edge adds a portal record. portalBase: the index of the
// map's first portal record. False when the pair has zero length (logged, nothing added).
bool PathAppendSegment(const PathSourceRecord &r, const PathSourceRecord &q, u32 portalBase,
                       TArray<PathSegment> *segments, TArray<PathPortalRecord> *portals);

// ---- the segment partition
// ----------------------------------------------------------------------------------

struct PathBspSegment {
    f64 startX, startY, endX, endY, vectorX, vectorY;
    i16 portal;
};
struct PathBspParam {
    f64 t;
    u32 newVertex;
};
struct PathBsp;
PathBsp *PathBspCreate();
// Inserts the segment; params receives the points along it where it meets earlier segments (t from 0 at
// the start to 1 at the end), empty when the segment lies wholly on inserted ones. clipped: the part of the
// segment that is not covered, from the first to the last parameter.
void PathBspInsert(PathBsp *tree, const PathBspSegment &segment, PathBspSegment *clipped,
                   TArray<PathBspParam> *params);
void PathBspDestroy(PathBsp *tree);
// The nodes the tree holds: a wall is stored once in every leaf region it has points in.
u32 PathBspNodeCount(const PathBsp *tree);

// ---- the obstacle grid
// --------------------------------------------------------------------------------------

// A placed ground-cover object: only its position and scaled collision radius are read.
struct PathPlacement {
    f32 x, y, radius;
};
// Builds the grid of the placements over the rectangle; false (logged) when the stored form cannot hold it.
bool PathObstacleGridBuild(const MapRect &rect, u32 count, const PathPlacement *placements,
                           PathObstacleGrid *grid);
// Appends the obstacle record's payload.
void PathObstacleGridWrite(const PathObstacleGrid &grid, TArray<u8> *out);
