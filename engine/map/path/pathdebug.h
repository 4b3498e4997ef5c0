// The path's developer view: the ground plane's walls as bands and the obstacles as cylinders.
#pragma once

#include "base/core/seam.h"
#include "base/rtl/array.h"
#include "engine/gr/grmodel.h"
#include "engine/map/path/pathapi.h"

// What the debug view asks of the map: the ground's altitude at the point within the radius, 0 when nothing
// is found. Default: MapGetAltitude on the current map, 0 without one; tests put a ground of their own here.
struct PathTerrainProcs {
    f32 (*getAltitude)(const MapPoint *point, f32 radius);
};
extern TSeam<PathTerrainProcs> g_pathTerrainSeam;

// The wall lines of a plane, in pairs of points: the slanted edges without a portal, the top and bottom edges
// without a neighbour, and the pieces of a top edge that no upper neighbour covers.
void PathDebugWallLines(const PathMap &plane, TArray<MathVec2> *lines);
// The band of a wall line (p, q): 100 units above and below the ground's altitude at each end, in the order
// p high, p low, q low, q high (triangles 0 1 2 and 0 2 3).
void PathDebugBand(MathVec2 p, MathVec2 q, MathVec3 band[4]);
// Builds the debug model in the colour (ARGB) when there is none, else releases it. A path without planes
// builds nothing.
void PathToggleDebugDraw(PathState *path, u32 color);
// Appends the debug model when there is one.
void PathAddDebugModel(PathState *path, TArray<HGrModel> *models);
