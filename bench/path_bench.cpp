// The path maps: PathFind on the corridor, maze and bridge fixtures of tools/mapgen, beside Detour's findPath
// and findStraightPath on a navigation mesh made of the same trapezoids (their edges split where two
// neighbours meet, at most 6 vertices a polygon; the bridge's planes lie side by side in two dimensions);
// PathLocate's descent beside a scan of every trapezoid; and a frame of 100 agent queries through the map's
// front ends (searches, walks and walkability tests), whose goal is under 1 ms.
#include "base/rtl/prop.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "tools/mapgen/mapgen.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef TN_BENCH_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#endif

namespace {

const u32 GUID[4] = {1, 2, 3, 4};

struct Query {
    const char *fixture;
    f32 x0, y0, x1, y1;
};
// Start and goal per fixture: along the corridor, through the whole maze, over the deck.
const Query QUERIES[] = {
    {"corridor", 500, 10, 520, 990},
    {"maze", 50, 50, 950, 13 * 100 + 12 * 10 - 50},
    {"bridge", 100, 100, 900, 900},
};

// An unknown name aborts the run, so a benchmark cannot go on with an empty fixture.
MapGenPathFixture Fixture(const char *name) {
    MapGenPathFixture fixture;
    if (!MapGenPathFixtureByName(name, &fixture)) abort();
    return fixture;
}

// Turns a fixture into a loaded path map in two steps, first its payload bytes, then PathLoad on
// them. The caller owns the result and ends it with PathDestroy; a failed load aborts.
PathState *Load(const MapGenPathFixture &fixture) {
    const MapGenBytes bytes = MapGenPathBloatedPayload(fixture);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // The rectangle is a square centred on the origin, the extent being half its side.
    const MapRect rect = {-MAPGEN_PATH_FIXTURE_EXTENT, -MAPGEN_PATH_FIXTURE_EXTENT,
                          MAPGEN_PATH_FIXTURE_EXTENT, MAPGEN_PATH_FIXTURE_EXTENT};
    PathState *path = PathLoad(GUID, rect, (u32)bytes.size(), bytes.data(), &progress);
    if (!path) abort();
    return path;
}

// Loading and destroying stay outside the timed loop, so only the search is measured. The count
// left by the last iteration goes into the label.
void BM_PathFind(benchmark::State &state) {
    const Query &q = QUERIES[state.range(0)];
    PathState *path = Load(Fixture(q.fixture));
    MapPoint points[64];
    u32 count = 0;
    for (auto _ : state) {
        // The 64 passed here is the size of the points array and must change with it.
        PathFind(path, {q.x0, q.y0, 0, nullptr}, {q.x1, q.y1, 0, nullptr}, 100000, 64, &count, points);
        benchmark::DoNotOptimize(count);
    }
    state.SetLabel(std::string(q.fixture) + ", " + std::to_string(count) + " points");
    PathDestroy(path);
}
// The argument is an index into QUERIES and both ends of the range are included, so a fourth query
// needs 3 here and at the Detour benchmark.
BENCHMARK(BM_PathFind)->DenseRange(0, 2);

#ifdef TN_BENCH_DETOUR
// The fixture's trapezoids as one Detour tile: every outline corner of another trapezoid lying on an edge
// splits that edge, so that neighbours share whole edges.
struct DetourMesh {
    dtNavMesh *mesh = nullptr;
    dtNavMeshQuery *query = nullptr;
    // Map units per step of the mesh's integer vertices: y = 1370 is stored as 2740 and comes back
    // as 2740 * 0.5. Coordinates must not be negative and must stay below 32768 to fit 16 bits.
    static constexpr f32 CELL = 0.5f;
    DetourMesh(const MapGenPathFixture &fixture) {
        // The trapezoids of all planes in one list. A trapezoid's index here is also its polygon
        // number in polys, areas and flags.
        std::vector<MapGenTrapezoid> all;
        for (const MapGenPathPlane &plane : fixture.planes)
            all.insert(all.end(), plane.trapezoids.begin(), plane.trapezoids.end());
        std::vector<unsigned short> verts;
        std::vector<unsigned short> polys;
        const int nvp = 6;
        // Returns the index of a corner, adding it only if no earlier corner has the same rounded
        // position. Neighbours thus get equal indices for a shared corner, which the linking below
        // relies on, as it compares indices and not coordinates.
        auto vertex = [&](f32 x, f32 y) {
            const unsigned short qx = (unsigned short)(x / CELL), qz = (unsigned short)(y / CELL);
            for (size_t i = 0; i < verts.size(); i += 3)
                if (verts[i] == qx && verts[i + 2] == qz) return (unsigned short)(i / 3);
            verts.insert(verts.end(), {qx, 0, qz});
            return (unsigned short)(verts.size() / 3 - 1);
        };
        for (const MapGenTrapezoid &t : all) {
            // The outline clockwise in map space; corners of the others that lie inside an edge split it.
            const f32 cx[4] = {t.topLeftX, t.topRightX, t.bottomRightX, t.bottomLeftX};
            const f32 cy[4] = {t.topY, t.topY, t.bottomY, t.bottomY};
            std::vector<unsigned short> ring;
            for (u32 e = 0; e < 4; ++e) {
                const f32 ax = cx[e], ay = cy[e], bx = cx[(e + 1) % 4], by = cy[(e + 1) % 4];
                // Each edge adds its start corner and then its splits; its end corner comes in as
                // the start of the next edge, so the ring closes without repeating a corner.
                ring.push_back(vertex(ax, ay));
                std::vector<std::pair<f32, std::pair<f32, f32>>> splits;
                for (const MapGenTrapezoid &o : all) {
                    const f32 ox[4] = {o.topLeftX, o.topRightX, o.bottomRightX, o.bottomLeftX};
                    const f32 oy[4] = {o.topY, o.topY, o.bottomY, o.bottomY};
                    for (u32 k = 0; k < 4; ++k) {
                        // Zero means that the corner lies on the edge's line. For the edge (0, 0)
                        // to (100, 0) and the corner (40, 0), cross is 0 and s is 4000 / 10000 =
                        // 0.4, so the edge is split there. The test is exact, without a tolerance.
                        const f32 cross = (bx - ax) * (oy[k] - ay) - (by - ay) * (ox[k] - ax);
                        const f32 lengthSq = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
                        // A trapezoid that narrows to a point has an edge of length zero, which
                        // would divide by zero in s.
                        if (cross != 0 || lengthSq == 0) continue;
                        const f32 s = ((ox[k] - ax) * (bx - ax) + (oy[k] - ay) * (by - ay)) / lengthSq;
                        // The strict bounds leave out the edge's own ends, which also turn up here
                        // because the inner loop visits the trapezoid itself.
                        if (s > 0 && s < 1) splits.push_back({s, {ox[k], oy[k]}});
                    }
                }
                // The splits were found in list order but must enter the ring in order along the
                // edge, which is the order of s. Sorting also brings a corner shared by several
                // trapezoids together, so that the comparison with the ring's last vertex drops
                // the repeats.
                std::sort(splits.begin(), splits.end());
                for (const auto &split : splits)
                    if (ring.back() != vertex(split.second.first, split.second.second))
                        ring.push_back(vertex(split.second.first, split.second.second));
            }
            // Removes the doubled corner that a zero-length edge leaves.
            ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
            if (ring.size() > (size_t)nvp) abort();
            // Clockwise with y north is Detour's order once map y becomes its z.
            for (int i = 0; i < 2 * nvp; ++i) polys.push_back(i < (int)ring.size() ? ring[i] : 0xFFFF);
        }
        const int polyCount = (int)all.size();
        // Neighbour links: polygons sharing an edge.
        for (int p = 0; p < polyCount; ++p) {
            unsigned short *poly = &polys[p * 2 * nvp];
            int n = 0;
            while (n < nvp && poly[n] != 0xFFFF) ++n;
            for (int e = 0; e < n; ++e) {
                const unsigned short a = poly[e], b = poly[(e + 1) % n];
                // The search ends once a neighbour is found; an edge without one keeps 0xFFFF and
                // is a border of the mesh.
                for (int q = 0; q < polyCount && poly[nvp + e] == 0xFFFF; ++q) {
                    if (q == p) continue;
                    const unsigned short *other = &polys[q * 2 * nvp];
                    int m = 0;
                    while (m < nvp && other[m] != 0xFFFF) ++m;
                    // All rings run the same way round, so two neighbours pass their shared edge
                    // in opposite directions: 3 to 7 in one is 7 to 3 in the other.
                    for (int f = 0; f < m; ++f)
                        if (other[f] == b && other[(f + 1) % m] == a) poly[nvp + e] = (unsigned short)q;
                }
            }
        }
        std::vector<unsigned char> areas(polyCount, 0);
        // The default query filter accepts a polygon only if it has at least one flag set, so zero
        // here would make the whole mesh impassable.
        std::vector<unsigned short> flags(polyCount, 1);
        dtNavMeshCreateParams params = {};
        // The parameters only point into the vectors, which must stay unchanged until
        // dtCreateNavMeshData has built its own block.
        params.verts = verts.data();
        params.vertCount = (int)(verts.size() / 3);
        params.polys = polys.data();
        params.polyAreas = areas.data();
        params.polyFlags = flags.data();
        params.polyCount = polyCount;
        params.nvp = nvp;
        // Detour adds bmin to the scaled vertices, so zero in x and z keeps map coordinates as
        // they are. The flat floor comes out at height -1.
        params.bmin[0] = 0, params.bmin[1] = -1, params.bmin[2] = 0;
        params.bmax[0] = 4096, params.bmax[1] = 1, params.bmax[2] = 4096;
        params.cs = CELL;
        params.ch = CELL;
        params.walkableHeight = 2;
        params.walkableRadius = 0;
        params.walkableClimb = 1;
        params.buildBvTree = true;
        unsigned char *data = nullptr;
        int bytes = 0;
        if (!dtCreateNavMeshData(&params, &data, &bytes)) abort();
        mesh = dtAllocNavMesh();
        // With this flag the mesh owns the data block and frees it together with itself.
        if (dtStatusFailed(mesh->init(data, bytes, DT_TILE_FREE_DATA))) abort();
        query = dtAllocNavMeshQuery();
        // The 4096 caps the nodes of one search; a search that needs more ends with a partial
        // path.
        if (dtStatusFailed(query->init(mesh, 4096))) abort();
    }
    // The query refers to the mesh and so goes first. The struct must not be copied, since each
    // copy would free both again.
    ~DetourMesh() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    // Maps the point (x, y) to Detour's (x, 0, y) and looks for a polygon in a box reaching 2
    // units each way in the plane and 4 in height, enough to meet the floor at -1. A result of 0
    // means none was found, and then point must not be used.
    dtPolyRef Nearest(f32 x, f32 y, f32 *point) const {
        const f32 center[3] = {x, 0, y}, extents[3] = {2, 4, 2};
        dtQueryFilter filter;
        dtPolyRef ref = 0;
        query->findNearestPoly(center, extents, &filter, &ref, point);
        return ref;
    }
};

void BM_DetourFindPath(benchmark::State &state) {
    const Query &q = QUERIES[state.range(0)];
    DetourMesh detour(Fixture(q.fixture));
    f32 start[3], goal[3];
    // Both ends are located once before the loop, so the timed part is the search and the
    // straightening alone.
    const dtPolyRef startRef = detour.Nearest(q.x0, q.y0, start), goalRef = detour.Nearest(q.x1, q.y1, goal);
    if (!startRef || !goalRef) abort();
    dtQueryFilter filter;
    dtPolyRef corridor[256];
    f32 straight[64 * 3];
    int corridorCount = 0, straightCount = 0;
    for (auto _ : state) {
        // The polygon corridor found here is the input of findStraightPath, so the order is fixed.
        // Its 256 entries and the 64 straight points of three floats are the sizes of the arrays
        // above.
        detour.query->findPath(startRef, goalRef, start, goal, &filter, corridor, &corridorCount, 256);
        detour.query->findStraightPath(start, goal, corridor, corridorCount, straight, nullptr, nullptr,
                                       &straightCount, 64);
        benchmark::DoNotOptimize(straightCount);
    }
    // Detour's straight path begins with the start; ours does not.
    state.SetLabel(std::string(q.fixture) + ", " + std::to_string(straightCount - 1) + " points");
}
BENCHMARK(BM_DetourFindPath)->DenseRange(0, 2);
#endif

// Point location in a maze of many rows: the search structure's descent beside a scan of every trapezoid.
std::vector<MapPoint> LocatePoints() {
    std::vector<MapPoint> points;
    // The fixed seed gives the same points on every run, so the descent and the scan are timed on
    // equal input.
    u32 seed = 12345;
    for (u32 i = 0; i < 1024; ++i) {
        seed = seed * 1103515245 + 12345;
        // The shift passes over the generator's low bits, which repeat after short periods. It
        // binds before the mask, so x is a whole number from 0 to 1023.
        const f32 x = (f32)(seed >> 8 & 1023);
        seed = seed * 1103515245 + 12345;
        // Scales 16 bits to the range from 0 to just under 22000: 32768 gives 11000.
        const f32 y = (f32)(seed >> 8 & 0xFFFF) * (110 * 200) / 65536.0f;
        points.push_back({x, y, 0, nullptr});
    }
    return points;
}

void BM_PathLocate(benchmark::State &state) {
    PathState *path = Load(MapGenPathSerpentine(200));
    const std::vector<MapPoint> points = LocatePoints();
    size_t i = 0;
    for (auto _ : state) {
        MapPoint located;
        // The mask wraps the index after 1024 points, so it must stay one less than the number
        // LocatePoints makes, itself a power of two.
        benchmark::DoNotOptimize(PathLocate(path, points[i++ & 1023], &located));
    }
    PathDestroy(path);
}
BENCHMARK(BM_PathLocate);

void BM_LocateScan(benchmark::State &state) {
    PathState *path = Load(MapGenPathSerpentine(200));
    const std::vector<MapPoint> points = LocatePoints();
    // The scan reads plane 0 in place, so the reference is good only until PathDestroy.
    const PathMap &plane = path->staticData->map[0];
    size_t i = 0;
    for (auto _ : state) {
        const MapPoint &p = points[i++ & 1023];
        const PathTrapezoid *found = nullptr;
        // The scan stops at the first hit; a point in no trapezoid costs a pass over the whole
        // array and leaves found null.
        for (u32 t = 0; t < plane.trapezoidCount && !found; ++t)
            if (PathPointInTrapezoid(plane.trapezoids[t], p.x, p.y)) found = &plane.trapezoids[t];
        benchmark::DoNotOptimize(found);
    }
    PathDestroy(path);
}
BENCHMARK(BM_LocateScan);

// One frame of 100 agents' queries on the maze map: 10 searches, 40 walks and 50 walkability tests.
void BM_AgentQueriesFrame(benchmark::State &state) {
    // The library may call this function several times while it settles the iteration count, so
    // the component is registered only if it is not yet there.
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_PATH)) PathRegister();
    const MapGenBytes bytes = MapGenPathFixtureMap(Fixture("maze"), u"maze.map");
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    MapData *map =
        MapDataLoad(MAP_TYPE_CLIENT, u"maze.map", nullptr, (u32)bytes.size(), bytes.data(), &progress);
    if (!map) abort();
    // The queries below take no map argument, so the map is put in its property slot before them.
    PropSet(PROP_SLOT_MAP, map);
    const std::vector<MapPoint> points = LocatePoints();
    MapPoint out[20];
    u32 count = 0;
    for (auto _ : state) {
        for (u32 agent = 0; agent < 100; ++agent) {
            // Agents 0 to 99 start at points 0 to 99 and aim at points 100 to 199, the same pairs
            // in each frame.
            const MapPoint &a = points[agent], &b = points[agent + 100];
            if (agent < 10) {
                MapPathFind(&a, &b, 5000, 20, &count, out);
            } else if (agent < 50) {
                // The step always has length 50, from 40 and 30; its x sign turns towards the
                // goal, and equal x values give -40.
                const f32 move[2] = {b.x - a.x > 0 ? 40.0f : -40.0f, 30};
                MapPathDir(&a, move, false, 20, &count, out);
            } else {
                count = MapIsPointWalkable(&a);
            }
            benchmark::DoNotOptimize(count);
        }
    }
    state.SetLabel("goal: under 1 ms a frame");
    // The slot is cleared first so that it does not keep a pointer to the destroyed map.
    PropSet(PROP_SLOT_MAP, nullptr);
    MapDataDestroy(map);
}
BENCHMARK(BM_AgentQueriesFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
