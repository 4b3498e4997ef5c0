// Gathering what the path maps are built from (the terrain's walls, the collision regions' and props'
// polylines, the start points), the loop over the maps, the obstacle grid, and the builder's registration
// with the path bloat.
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

constexpr f32 COORD_LIMIT = 131071.0f;
constexpr f32 OBSTACLE_MARGIN = 100.0f;
constexpr u32 OBSTACLE_CELL_MAX = 255;
constexpr u32 OBSTACLE_TOTAL_MAX = 65535;

bool InRange(f32 x, f32 y) {
    return x < COORD_LIMIT && x > -COORD_LIMIT && y < COORD_LIMIT && y > -COORD_LIMIT;
}

void NoPlacements(ZonesData *, TArray<PathPlacement> *) {}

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
    if (state->zones) g_pathZonesSeam.Get()->exportPlacements(state->zones, &placements);
    const MapRect rect = {state->params.minX, state->params.minY, state->params.maxX, state->params.maxY};
    PathObstacleGrid grid;
    if (!PathObstacleGridBuild(rect, placements.Count(), placements.Ptr(), &grid)) return false;
    PathObstacleGridWrite(grid, out);
    return true;
}

constexpr PathBuildProcs PATH_BUILDER{BuildPlanes, BuildObstacleGrid};

} // namespace

constinit TSeam<PathZonesProcs> g_pathZonesSeam{PathZonesProcs{NoPlacements}};

f32 PathSnapStart(f32 v) {
    const i32 rounded = MathRoundToInt(v);
    return (f32)(4 * (i32)(i16)(rounded / 4));
}

const PathBuildProcs *PathBuilder() {
    return &PATH_BUILDER;
}

bool PathBuildAddPolylines(u32 count, const PathSourceRecord *records, u32 planeCount,
                           PathBuildInput *input) {
    // The index of each map's first portal record: maps come in ascending order.
    u32 portalBase = input->portals.Count(), baseMap = 0xFFFFFFFF;
    for (u32 i = 0; i < count; ++i) {
        const PathSourceRecord &r = records[i];
        if (!InRange(r.x, r.y)) {
            LogPrintfA(2, "Path build: a polyline point (%g, %g) lies beyond the map's coordinates", r.x,
                       r.y);
            return false;
        }
        if (r.flags & PATH_SOURCE_START) {
            input->starts.Add({r.x, r.y, r.map & 0xFFFF});
            continue;
        }
        if ((r.flags & PATH_SOURCE_LAST) || i + 1 >= count) continue;
        if ((r.map & 0xFFFF) != baseMap) {
            baseMap = r.map & 0xFFFF;
            portalBase = input->portals.Count();
            for (u32 k = 0; k < input->portals.Count(); ++k)
                if (input->portals[k].map == baseMap) {
                    portalBase = k;
                    break;
                }
        }
        // A portal joins two planes: one into its own map or into a plane the map does not have (its prop is
        // not there) could never pair with another, and is a plain wall.
        PathSourceRecord wall = r;
        if ((r.flags & PATH_SOURCE_PORTAL) && (r.otherMap >= planeCount || r.otherMap == (r.map & 0xFFFF))) {
            LogPrintfA(1,
                       "Path build: the portal edge at (%g, %g) of map %u leads to map %u, which it cannot "
                       "join; it is a wall",
                       r.x, r.y, r.map & 0xFFFF, r.otherMap);
            wall.flags &= ~(u32)PATH_SOURCE_PORTAL;
        }
        PathAppendSegment(wall, records[i + 1], portalBase, &input->segments, &input->portals);
    }
    return true;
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
        if (!InRange(startPoints[i].x, startPoints[i].y)) {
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

bool PathBuildMaps(const PathBuildInput &input, MsProgress *progress, TArray<u8> *out) {
    const u32 countAt = out->Count();
    MsAppendU32(out, 0);
    PathPortalEdgeTable edges;
    u32 seg = 0, portal = 0, start = 0, maps = 0;
    const u32 segCount = input.segments.Count();
    for (u32 k = 0; seg < segCount; ++k) {
        const u32 segFirst = seg, portalFirst = portal;
        if (input.segments[seg].map != k) {
            LogPrintfA(2, "Path build: the walls of map %u are out of order", k);
            LogPrintfA(2, "Failed to build path map for map index %d", (int)k);
            return false;
        }
        while (seg < segCount && input.segments[seg].map == k) ++seg;
        while (portal < input.portals.Count() && input.portals[portal].map == k) ++portal;
        TArray<MathVec2> starts(16);
        while (start < input.starts.Count() && input.starts[start].map == k) {
            starts.Add({(f32)input.starts[start].x, (f32)input.starts[start].y});
            ++start;
        }
        MsProgressPushTask(progress, k == 0 ? 1.0f : 0.0f);
        const bool built = PathBuildMap(k, input.segments.Ptr() + segFirst, seg - segFirst,
                                        input.portals.Ptr() + portalFirst, portal - portalFirst, starts.Ptr(),
                                        starts.Count(), &edges, progress, out);
        MsProgressPopTask(progress);
        if (!built) {
            LogPrintfA(2, "Failed to build path map for map index %d", (int)k);
            return false;
        }
        ++maps;
    }
    out->Ptr()[countAt] = (u8)maps;
    out->Ptr()[countAt + 1] = (u8)(maps >> 8);
    out->Ptr()[countAt + 2] = (u8)(maps >> 16);
    out->Ptr()[countAt + 3] = (u8)(maps >> 24);
    if (maps < input.planeProps.Count()) {
        LogPrintfA(
            2,
            "This map has %u pathable props but only %u pathing maps were built. This can happen when "
            "there are props that have nothing but degenerate pathing segments. Check for props that have "
            "been placed in ways that would invalidate their pathing.  For example a horizontal walkable "
            "plane that has been rotated making it vertical would cause this error. The log lists the "
            "locations of the degenerate pathing data.",
            input.planeProps.Count(), maps);
        return false;
    }
    return true;
}

// ---- the obstacle grid ------------------------------------------------------------------------------------

bool PathObstacleGridBuild(const MapRect &rect, u32 count, const PathPlacement *placements,
                           PathObstacleGrid *grid) {
    const u32 w = (u32)std::ceil((rect.maxX - rect.minX) / PATH_OBSTACLE_CELL_SIZE);
    const u32 h = (u32)std::ceil((rect.maxY - rect.minY) / PATH_OBSTACLE_CELL_SIZE);
    std::vector<std::vector<PathObstacle>> cells((size_t)w * h);
    for (u32 i = 0; i < count; ++i) {
        const PathPlacement &p = placements[i];
        if (p.radius == 0) continue;
        if (!(p.radius >= 0) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.radius)) {
            LogPrintfA(2, "Path build: an obstacle at (%g, %g) has the radius %g", p.x, p.y, p.radius);
            return false;
        }
        const f32 reach = p.radius + OBSTACLE_MARGIN;
        const f32 x0 = std::fmax(p.x - reach, rect.minX), x1 = std::fmin(p.x + reach, rect.maxX);
        const f32 y0 = std::fmax(p.y - reach, rect.minY), y1 = std::fmin(p.y + reach, rect.maxY);
        // Beyond the rectangle, or touching it only along a line: no cell holds it.
        if (!(x0 < x1 && y0 < y1)) continue;
        const u32 r0 = (u32)std::floor((rect.maxY - y1) / PATH_OBSTACLE_CELL_SIZE);
        const u32 r1 = std::min(h, (u32)std::ceil((rect.maxY - y0) / PATH_OBSTACLE_CELL_SIZE));
        const u32 c0 = (u32)std::floor((x0 - rect.minX) / PATH_OBSTACLE_CELL_SIZE);
        const u32 c1 = std::min(w, (u32)std::ceil((x1 - rect.minX) / PATH_OBSTACLE_CELL_SIZE));
        for (u32 r = r0; r < r1; ++r)
            for (u32 c = c0; c < c1; ++c) cells[(size_t)r * w + c].push_back({p.x, p.y, p.radius});
    }
    // The stored form counts a cell's circles in a byte and the grid's in 16 bits.
    size_t total = 0;
    for (const std::vector<PathObstacle> &cell : cells) {
        if (cell.size() > OBSTACLE_CELL_MAX) {
            LogPrintfA(2, "Path build: a cell of the obstacle grid holds %zu obstacles (at most %u)",
                       cell.size(), OBSTACLE_CELL_MAX);
            return false;
        }
        total += cell.size();
    }
    if (total > OBSTACLE_TOTAL_MAX || w > 0xFFFF || h > 0xFFFF) {
        LogPrintfA(2, "Path build: the obstacle grid holds %zu entries (at most %u)", total,
                   OBSTACLE_TOTAL_MAX);
        return false;
    }
    grid->width = w;
    grid->height = h;
    grid->obstacles.SetCount((u32)total);
    grid->cells.SetCount(w * h);
    u32 next = 0;
    for (u32 i = 0; i < w * h; ++i) {
        grid->cells[i] = {(u32)cells[i].size(), grid->obstacles.Ptr() + next};
        for (const PathObstacle &o : cells[i]) grid->obstacles[next++] = o;
    }
    return true;
}

void PathObstacleGridWrite(const PathObstacleGrid &grid, TArray<u8> *out) {
    MsAppendU16(out, (u16)grid.width);
    MsAppendU16(out, (u16)grid.height);
    MsAppendU16(out, (u16)grid.obstacles.Count());
    for (u32 i = 0; i < grid.width * grid.height; ++i) {
        MsAppendU8(out, (u8)grid.cells[i].count);
        MsAppendU16(out, (u16)(grid.cells[i].first - grid.obstacles.Ptr()));
    }
    for (u32 i = 0; i < grid.obstacles.Count(); ++i) {
        MsAppendF32(out, grid.obstacles[i].x);
        MsAppendF32(out, grid.obstacles[i].y);
        MsAppendF32(out, grid.obstacles[i].radius);
    }
}
