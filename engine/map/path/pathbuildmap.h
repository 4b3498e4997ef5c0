// The loop over the path maps of one bloat run: what the builder gathers and how each map is built.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/services/msprogress.h"

#include <map>

// A portal edge a map registered, under (map << 16) | pair id: its top and bottom points.
struct PathPortalEdge {
    f32 topX, topY, bottomX, bottomY;
};
using PathPortalEdgeTable = std::map<u32, PathPortalEdge>;

struct PathStartPoint {
    f64 x, y;
    u32 map;
};

// What a build gathers: the walls, portal records and start points grouped by ascending map index, and the
// plane-to-prop table (one prop index per plane, entry 0 for the ground).
struct PathBuildInput {
    TArray<PathSegment> segments{65536};
    TArray<PathPortalRecord> portals{64};
    TArray<PathStartPoint> starts{64};
    TArray<u16> planeProps{16};
};

// Builds one map and appends its ten records; false (logged) when it cannot be built.
bool PathBuildMap(u32 mapIndex, const PathSegment *segments, u32 segmentCount,
                  const PathPortalRecord *portalRecords, u32 portalCount, const MathVec2 *startPoints,
                  u32 startCount, PathPortalEdgeTable *edges, MsProgress *progress, TArray<u8> *out);
// Builds every map: the map count, then each map's records.
bool PathBuildMaps(const PathBuildInput &input, MsProgress *progress, TArray<u8> *out);
struct MapBloatState;
// Whether a point lies within the coordinates the build takes (beyond +-131071 fails the build).
bool PathStartInRange(f32 x, f32 y);
// A start point's coordinate as the build uses it: rounded to the unit, then toward zero to a multiple of 4.
f32 PathSnapStart(f32 v);
// Gathers the input of the run's maps: the terrain's walls from the flood over the (snapped) start points,
// then the collision regions' and props' polylines. False (logged) when the data cannot be built from.
bool PathBuildGather(const MapBloatState *state, u32 revision, u32 flags, u32 startCount,
                     const MathVec2 *startPoints, PathBuildInput *input);
// Adds the source polyline records (collision regions, props) to the input, in order; a portal edge into a
// map at or beyond planeCount becomes a plain wall.
bool PathBuildAddPolylines(u32 count, const PathSourceRecord *records, u32 planeCount, PathBuildInput *input);
