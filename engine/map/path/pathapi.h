// The path map: where an agent may walk. Walkable ground is cut into planes, plane 0 the ground and every
// further plane a walkable surface of a prop (a bridge deck, a floor). Each plane is a trapezoid map:
// walkable space split into trapezoids with horizontal top and bottom edges, linked to their neighbours
// across those edges, with portals on the slanted left and right edges that lead into trapezoids of another
// plane. A search structure of X, Y and sink nodes (a directed acyclic graph) locates the trapezoid under a
// point.
//
// The planes never change after load; the only mutable state is the plane flags, the debug model and the
// search scratch, which every query leaves empty. A PathState belongs to the game-logic thread; its queries
// are not reentrant.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/idcache.h"
#include "base/rtl/math.h"
#include "base/rtl/pool.h"
#include "base/rtl/priq.h"
#include "engine/map/map.h"
#include "engine/map/services/msprogress.h"

#include <cstddef>

// The path payload's header.
constexpr u32 PATH_MAGIC = 0xEEFE704C;
constexpr u32 PATH_VERSION = 12;
// A sequence no published map carries.
constexpr u32 PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;

// Search-DAG node types.
constexpr u32 X_NODE = 0;
constexpr u32 Y_NODE = 1;
constexpr u32 SINK_NODE = 2;
// Node references in the payload: a range per node type; PATH_NODE_INDEX_NONE for none.
constexpr u32 FIRST_X_NODE_INDEX = 0x00000000;
constexpr u32 FIRST_Y_NODE_INDEX = 0x40000000;
constexpr u32 FIRST_SINK_NODE_INDEX = 0x80000000;
constexpr u32 PATH_NODE_INDEX_NONE = 0xFFFFFFFF;
constexpr u32 PATH_TRAPEZOID_INDEX_NONE = 0xFFFFFFFF;
constexpr u16 PATH_PORTAL_NONE = 0xFFFF;

// Trapezoid edges, clockwise: top (left to right), right (downward), bottom (right to left), left (upward).
// The opposite of edge e is (e + 2) % EDGES.
constexpr u32 EDGE_TOP = 0;
constexpr u32 EDGE_RIGHT = 1;
constexpr u32 EDGE_BOTTOM = 2;
constexpr u32 EDGE_LEFT = 3;
constexpr u32 EDGES = 4;
constexpr u32 EDGE_NONE = 4;

// Plane flags: no portal leads into a blocked plane.
constexpr u32 PATH_PLANE_FLAG_BLOCKED = 1;
// A portal whose open sides carry this bit is never crossed by the search (the walk still crosses it).
constexpr u8 PATH_PORTAL_OPEN_SIDES_NO_SEARCH = 4;

// Point location descends at most this many pops; the buffered location reaches trapezoids this far.
constexpr u32 PATH_LOCATE_MAX_POPS = 49999;
constexpr f32 PATH_LOCATE_BUFFER = 50.0f;

struct PathTrapezoid {
    u32 index; // global over all planes, in load order
    // Across the top and bottom edges; with one neighbour it is the left one.
    PathTrapezoid *upperLeft, *upperRight, *lowerLeft, *lowerRight;
    u16 portalLeft, portalRight; // this plane's portal on the edge, PATH_PORTAL_NONE for none
    f32 topLeftX, topRightX, topY;
    f32 bottomLeftX, bottomRightX, bottomY;
};

// Every search-DAG node begins with its type and an id unique over all planes (1, 2, 3 ... in load order).
struct PathDagNode {
    u32 type;
    u32 id;
};
// Segment test: the segment's start vertex and its direction (end minus start).
struct PathXNode : PathDagNode {
    f32 x, y, dx, dy;
    PathDagNode *left, *right;
};
// Point test.
struct PathYNode : PathDagNode {
    f32 x, y;
    PathDagNode *upper, *lower;
};
struct PathSinkNode : PathDagNode {
    PathTrapezoid *trapezoid;
};

// A slanted edge piece joining two planes. The trapezoid list holds the trapezoids of this portal's plane
// that touch it; crossing the edge continues in one of the trapezoids its pair lists.
struct PathPortal {
    u16 plane, other;
    u8 openSides;
    PathPortal *pair;
    u32 count;
    PathTrapezoid **references;
};
static_assert(sizeof(void *) != 8 || (offsetof(PathPortal, pair) == 8 && offsetof(PathPortal, count) == 16 &&
                                      offsetof(PathPortal, references) == 24));

// One plane. Its start points, trapezoids, nodes, references and portals share one storage block.
struct PathMap {
    i32 propIndex, propLayer; // -1, -1 for the ground plane
    void *storage;
    u32 startPointCount;
    MathVec2 *startPoints; // as the builder wrote them; no query reads them
    u32 trapezoidCount;
    PathTrapezoid *trapezoids;
    u32 sinkNodeCount, xNodeCount, yNodeCount;
    PathXNode *xNodes;
    PathYNode *yNodes;
    PathSinkNode *sinkNodes;
    u32 referenceCount;
    PathTrapezoid **references;
    u32 portalCount;
    PathPortal *portals;
    PathDagNode *root;
};

struct PathObstacle {
    f32 x, y, radius;
};
struct PathObstacleCell {
    u32 count;
    const PathObstacle *first;
};
// Circles in cells of 1024 x 1024 units over the map rectangle, rows from its maximum y; a circle that
// overlaps several cells is stored once per cell.
struct PathObstacleGrid {
    u32 width = 0, height = 0;
    TArray<PathObstacleCell> cells;
    TArray<PathObstacle> obstacles;
};
constexpr f32 PATH_OBSTACLE_CELL_SIZE = 1024.0f;
// The cells the grid of a map rectangle has: columns, rows.
void PathObstacleGridDims(const MapRect &rect, u32 *width, u32 *height);

// A prop plane: key prop index << 16 | layer.
struct PathPlaneProp {
    u32 key;
    THashLink link;
    u32 plane;
};

// What the planes share; destroyed with the path state and never with references left.
struct PathStaticData {
    u32 m_refCount = 0;
    u32 guid[4] = {};
    TArray<PathMap> map{8}; // one per plane, index = plane number
    PathObstacleGrid grid;
    TArray<PathPlaneProp *> planeProps{8};
    THashDeclare<PathPlaneProp, HashKeyNone, offsetof(PathPlaneProp, link)> planePropTable;
    TArray<MathVec2> startPoints{16}; // walkable seeds of a bloat run; a loaded path leaves it empty
    u32 trapezoidTotal = 0;
    u32 outOfSync = 0;
    u32 checkValue = 0; // of the planes and obstacle records as loaded (what the bloat compared)
};

namespace IPath {
// A trapezoid touched by a search.
struct PathNode {
    u32 closed;
    f32 g;                             // path length from the start to the entry point
    TFloatPriority<PathNode> priority; // f = g + heuristic; the smallest comes out first
    MapPoint entry;
    PathNode *parent; // reversed into the link toward the goal before the string is pulled
};
} // namespace IPath

// Where a found path changes plane: the shared piece of the slanted edge (top point, vector to the bottom
// point), the new plane and the trapezoid entered.
struct PathPortalCrossing {
    f32 x, y, dx, dy;
    u32 plane;
    const PathTrapezoid *trapezoid;
};
static_assert(sizeof(void *) != 8 || offsetof(PathPortalCrossing, trapezoid) == 24);

struct PathState {
    PathStaticData *staticData;
    TArray<u32> planeFlags{8};
    TArray<IPath::PathNode *> searchNodes{64}; // per trapezoid (global index); null between searches
    CIdCache nodeCache;                        // DAG node ids seen by the buffered location
    TPriQDeclare<IPath::PathNode, PriQOrderFloat, offsetof(IPath::PathNode, priority)> openList;
    CPool nodePool;
    TArray<IPath::PathNode *> liveNodes{64};
    TArray<PathPortalCrossing> crossings{10};
    TArray<const PathDagNode *> dagStack{64};
    HGrModel debugModel = nullptr; // the walls and obstacles drawn for developers
};

// An empty path (no planes) whose start points are the given ones.
PathState *PathCreate(const u32 guid[4], u32 startCount, const MathVec2 *startPoints);
void PathDestroy(PathState *path);
// Reads a Bloated path payload of the map with the rectangle; null when it is malformed (logged), which
// includes an obstacle grid whose cells do not cover the rectangle.
PathState *PathLoad(const u32 guid[4], const MapRect &rect, u32 bytes, const void *data,
                    MsProgress *progress);

u32 PathGetPlaneCount(const PathState *path);
// The trapezoid under the point, exactly, or null (the pop limit logs and finds nothing).
const PathTrapezoid *PathFindTrapezoid(PathState *path, f32 x, f32 y, u32 plane);
// The trapezoid under the point or, failing that, the nearest within 50 units; null when none.
const PathTrapezoid *PathFindBufferTrapezoid(PathState *path, f32 x, f32 y, u32 plane);
// FindTrapezoid, else FindBufferTrapezoid with the point snapped onto the trapezoid's outline. *located gets
// the point (the query point with a null trapezoid when none was found).
const PathTrapezoid *PathLocate(PathState *path, const MapPoint &point, MapPoint *located);
// Inside: strictly between the top and bottom lines, on or inside the slanted edges.
bool PathPointInTrapezoid(const PathTrapezoid &trapezoid, f32 x, f32 y);
// 0 inside, else the least squared distance to the outline.
f32 PathTrapezoidDistSq(const PathTrapezoid &trapezoid, f32 x, f32 y);

// Located exactly (not snapped in from the buffer) and inside no obstacle.
bool PathIsPointWalkable(PathState *path, const MapRect &rect, const MapPoint &point);
// Located exactly or within the buffer.
bool PathIsPointOnMap(PathState *path, const MapPoint &point);
// The prop index and layer of a plane (-1, -1 for the ground). A plane the path does not have (planes come
// from server data) logs a rate-limited warning and answers the ground's -1, -1.
void PathGetProp(const PathState *path, u32 plane, i32 *propIndex, i32 *propLayer);
// The plane of a prop's layer; 0 (the ground) when none.
u32 PathFindPropPlane(const PathState *path, i32 propIndex, i32 layer);
void PathSetPlaneBlocked(PathState *path, u32 plane, bool blocked);
bool PathIsPlaneBlocked(const PathState *path, u32 plane);
bool PathIsInSync(const PathState *path);
// Walkability per 96-unit tile of the rectangle, rows from its maximum y: 0 where a ground trapezoid touches
// the tile, 1 elsewhere. tileDims receives {columns, rows}.
void PathGetTileMap(const PathState *path, const MapRect &rect, u32 tileDims[2], TArray<u8> *tileMap);
// Marks with 0 the tiles of a w x h tile map (origin: the map's minimum x and maximum y) that a ground
// trapezoid touches; tiles beyond the map are left alone.
void PathRasterizeGround(const PathState *path, f32 originX, f32 originY, u32 w, u32 h, u8 *tiles);

// Walks from start along the unit direction for the distance, sliding along walls unless straight (which
// stops at the first wall). At most maxCount points (the start not among them); *pathCount 0 on failure.
void PathDir(PathState *path, const MapPoint &start, MathVec2 direction, f32 distance, bool straight,
             u32 maxCount, u32 *pathCount, MapPoint *pathArray);
// A walking path from start to goal no longer than maxLength: corner points, a point where the plane changes,
// the goal last. When the goal cannot be reached, the path into the reached trapezoid holding the goal, else
// the straight walk toward it.
void PathFind(PathState *path, const MapPoint &start, const MapPoint &goal, f32 maxLength, u32 maxCount,
              u32 *pathCount, MapPoint *pathArray);

// The obstacle grid (the payload's obstacle record): false when it is malformed.
bool PathObstacleGridRead(const u8 **cursor, const u8 *end, PathObstacleGrid *grid);
// Strictly inside some circle of the point's cell.
bool PathPointInObstacle(const PathObstacleGrid &grid, const MapRect &rect, f32 x, f32 y);
// When a circle of the radius moving from start along move first touches an obstacle, in units of move
// (+infinity for none, 0 when it touches one already), looking in the cells covering searchRect.
f32 PathObstacleQuery(const PathObstacleGrid &grid, const MapRect &rect, MathVec2 start, MathVec2 move,
                      f32 radius, const MapRect &searchRect, MathVec2 *obstacleCenter, f32 *obstacleRadius);

// The walk's limit message is written once per process; tests start it afresh.
void PathDirResetLimitLog();

// PathObstacleQuery on the path's obstacle grid.
f32 PathQueryObstacle(const PathState *path, const MapRect &rect, MathVec2 start, MathVec2 move, f32 radius,
                      const MapRect &searchRect, MathVec2 *obstacleCenter, f32 *obstacleRadius);

// The game's number of the loaded map for the path's log lines (0 without a map).
u32 PathLogMapId();
