// Gathering what the path maps are built from (the terrain's walls, the collision regions' and props'
// polylines, the start points) from the bloat run, and the builder's registration with the path bloat.
#include "base/rtl/log.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathbuildmap.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trnterrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void NoPlacements(ZonesData *, TrnTerrain *, TArray<PathPlacement> *) {}

// The seam's builder over the run's terrain, collision regions, props and zones.
bool BuildPlanes(const MapBloatState *state, u32 revision, u32 flags, u32 startCount,
                 const MathVec2 *startPoints, MsProgress *progress, TArray<u8> *planes,
                 TArray<u16> *propList) {
    PathBuildInput input;
    MsProgressPushTask(progress, 0.2f);
    const bool gathered = PathBuildGather(state, revision, flags, startCount, startPoints, &input);
    MsProgressPopTask(progress);
    if (!gathered) return false;
    propList->Copy(input.planeProps.Ptr(), input.planeProps.Count());
    MsProgressPushTask(progress, 0.8f);
    const bool built = PathBuildMaps(input, progress, planes);
    MsProgressPopTask(progress);
    return built;
}

bool BuildObstacleGrid(const MapBloatState *state, TArray<u8> *out) {
    TArray<PathPlacement> placements(256);
    if (state->zones) g_pathZonesSeam.Get()->exportPlacements(state->zones, state->terrain, &placements);
    const MapRect rect = {state->params.minX, state->params.minY, state->params.maxX, state->params.maxY};
    PathObstacleGrid grid;
    if (!PathObstacleGridBuild(rect, placements.Count(), placements.Ptr(), &grid)) return false;
    PathObstacleGridWrite(grid, out);
    return true;
}

constexpr PathBuildProcs PATH_BUILDER{BuildPlanes, BuildObstacleGrid};

} // namespace

constinit TSeam<PathZonesProcs> g_pathZonesSeam{PathZonesProcs{NoPlacements}};

const PathBuildProcs *PathBuilder() {
    return &PATH_BUILDER;
}

bool PathBuildGather(const MapBloatState *state, u32 revision, u32 flags, u32 startCount,
                     const MathVec2 *startPoints, PathBuildInput *input) {
    if (!state->terrain) {
        LogPrintfA(2, "Path build: the map has no terrain");
        return false;
    }
    // 2. The path chunk's start points, on a 4-unit grid.
    TArray<MathVec2> starts(64);
    for (u32 i = 0; i < startCount; ++i) {
        if (!PathStartInRange(startPoints[i].x, startPoints[i].y)) {
            LogPrintfA(2, "Path build: start point (%g, %g) lies beyond the map's coordinates",
                       startPoints[i].x, startPoints[i].y);
            return false;
        }
        const MathVec2 p = {PathSnapStart(startPoints[i].x), PathSnapStart(startPoints[i].y)};
        starts.Add(p);
        input->starts.Add({p.x, p.y, 0});
    }
    // The polylines of the collision regions, then of the props; their segments are the flood's outlines.
    TArray<PathSourceRecord> records(256);
    TArray<MathVec2> edges(64);
    if (state->collision) CollisionToPathInput(state->collision, &records, &edges);
    const PathPropsProcs *props = g_pathPropsSeam.Get();
    if (state->props && props->getCollisionData) props->getCollisionData(state->props, &records, &edges);
    TArray<MathVec2> outlines(256);
    for (u32 i = 0; i + 1 < records.Count(); ++i) {
        const PathSourceRecord &r = records[i];
        if (r.flags & (PATH_SOURCE_START | PATH_SOURCE_LAST)) continue;
        outlines.Add({r.x, r.y});
        outlines.Add({records[i + 1].x, records[i + 1].y});
    }
    // 1. The terrain's walls.
    TrnTerrain *terrain = state->terrain;
    TrnDims dims;
    TArray<f32> heights(65536);
    TrnGetHeights(&terrain->mapMgr, &dims, &heights);
    const PathTerrainInput t = {revision,           dims.x,   dims.y, heights.Ptr(), state->params.minX,
                                state->params.maxY, flags & 1};
    if (!PathTerrainFloodBuild(t, starts.Count(), starts.Ptr(), outlines.Count(), outlines.Ptr(),
                               &input->segments))
        return false;
    if (!input->segments.Count()) {
        LogPrintfA(2, "Path build: the terrain has no walkable area around the start points");
        return false;
    }
    // 4. One plane per entry of the props' plane table; 3. the polylines as walls of their maps.
    if (state->props && props->getPolygonProps) props->getPolygonProps(state->props, &input->planeProps);
    if (!input->planeProps.Count()) input->planeProps.Add(0);
    return PathBuildAddPolylines(records.Count(), records.Ptr(), input->planeProps.Count(), input);
}
