// The map file: a world map bloated from its downloaded form and loaded from the archive (MapBloatFile, then
// MapLoad of its archive path), beside what the same bytes cost to read from the archive and to open as a
// chunk file; the same with every component of the client and the map kit's files (wall time and the
// process's resident memory with the map loaded). A frame of the hills: MapUpdate and MapRender on no device
// and on the software device, and the whole frame drawn, beside GrDeviceRenderModels of the same model list
// alone. MapIntersectRay over 2,000 drawn props beside Bullet's btCollisionWorld::rayTest over their bounding
// cylinders (when libbullet-dev is installed). The grid walker beside a scan of every cell of the grid for the ones a segment crosses.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/services/grid/gridwalker.h"
#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgenprops.h"
#include "tools/mapgen/mapgentiles.h"
#include "tools/maprun/maprun.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trntex.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef TN_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

const char *const WORLDS[] = {"meadow", "hills", "bridge", "grove"};
constexpr u32 MAP_FILE_ID = 500001;

// A fresh archive in a temporary folder, the default archive while it lives.
struct Archive {
    std::string m_folder;
    HArchive m_archive = nullptr;
    Archive() {
        char pattern[] = "/tmp/tn-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        const std::string path = m_folder + "/maps.arc";
        const std::u16string wide(path.begin(), path.end());
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(m_archive);
    }
    ~Archive() {
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
        const std::string command = "rm -rf '" + m_folder + "'";
        if (system(command.c_str())) {
        }
    }
};

MapGenBytes Stripped(u32 world) {
    MapGenWorld parsed;
    std::string error;
    if (!MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/" + WORLDS[world] + ".txt", &parsed, &error))
        abort();
    wchar path[3];
    MakeArchiveFilePath(MAP_FILE_ID, path);
    return MapGenWriteWorld(parsed, path);
}

void BM_MapBloatFileAndLoad(benchmark::State &state) {
    Archive archive;
    const MapGenBytes stripped = Stripped((u32)state.range(0));
    wchar path[3];
    MakeArchiveFilePath(MAP_FILE_ID, path);
    for (auto _ : state) {
        if (!MapBloatFile(MAP_FILE_ID, (u32)stripped.size(), stripped.data(), nullptr, nullptr, nullptr))
            abort();
        MapLoad(path, nullptr, nullptr, nullptr);
        if (!MapLoadedFile()) abort();
    }
    MapDestroy();
    state.SetLabel(WORLDS[state.range(0)]);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stripped.size());
}
BENCHMARK(BM_MapBloatFileAndLoad)->DenseRange(0, 3);

// The process's resident memory in MB.
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    u64 pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double)resident * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Every component of the client's map, with the terrain's own texturing.
void RegisterAll() {
    MapRunRegister();
    TrnTextureRegister();
}

// The map kit's tile textures, prop models and environment textures in the default archive.
void WriteKit() {
    std::vector<std::pair<u32, MapGenBytes>> files = MapGenTileKit();
    for (auto &file : MapGenPropKit()) files.push_back(std::move(file));
    for (auto &file : MapGenEnvironmentKit()) files.push_back(std::move(file));
    for (const auto &[id, bytes] : files) {
        HFile file = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
        if (!file) abort();
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
}

// MapBloatFile and MapLoad with every component and the kit at hand; a world whose bloat fails says so.
void BM_MapBloatFileAndLoadFull(benchmark::State &state) {
    RegisterAll();
    Archive archive;
    WriteKit();
    const MapGenBytes stripped = Stripped((u32)state.range(0));
    wchar path[3];
    MakeArchiveFilePath(MAP_FILE_ID, path);
    const double before = ResidentMb();
    for (auto _ : state) {
        if (!MapBloatFile(MAP_FILE_ID, (u32)stripped.size(), stripped.data(), nullptr, nullptr, nullptr)) {
            state.SkipWithError("the world's map does not bloat");
            break;
        }
        MapLoad(path, nullptr, nullptr, nullptr);
        if (!MapLoadedFile()) {
            state.SkipWithError("the world's map does not load");
            break;
        }
    }
    state.counters["rss_mb"] = ResidentMb();
    state.counters["rss_growth_mb"] = ResidentMb() - before;
    MapDestroy();
    state.SetLabel(WORLDS[state.range(0)]);
}
BENCHMARK(BM_MapBloatFileAndLoadFull)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The hills loaded with every component, on a hidden 640 x 480 software device or none, the camera
// orbiting the map's centre a degree a frame; the terrain's work unbudgeted until every chunk is built.
struct HillsFrame {
    Archive archive;
    HGrDevice device = nullptr;
    TArray<HGrModel> models{256};
    MapRect rect = {};
    u32 frame = 0;
    explicit HillsFrame(bool withDevice) {
        RegisterAll();
        WriteKit();
        if (withDevice) {
            device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
            GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, 640);
            GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, 480);
            GrDeviceSetMode(device, GR_MODE_HIDDEN);
            if (!GrDeviceValidate(device)) abort();
        }
        const MapGenBytes stripped = Stripped(1);
        wchar path[3];
        MakeArchiveFilePath(MAP_FILE_ID, path);
        if (!MapBloatFile(MAP_FILE_ID, (u32)stripped.size(), stripped.data(), nullptr, nullptr, nullptr)) abort();
        MapLoad(path, nullptr, nullptr, nullptr);
        if (!MapLoadedFile()) abort();
        MapGetRect(&rect);
        MapSetTerrainBudget(2);
        for (u32 i = 0; i < 4; ++i) Step(false);
        MapSetTerrainBudget(0);
    }
    ~HillsFrame() {
        MapDestroy();
        if (device) HandleClose(device);
    }
    // One frame's update and model lists; draw: cleared, drawn and ended on the device.
    void Step(bool draw) {
        const f32 a = 0.017453292f * (f32)(frame++ % 360);
        const MathVec3 eye = {7000 * std::cos(a), 7000 * std::sin(a), -2500}, target = {0, 0, 400},
                       up = {0, 0, -1};
        if (device) {
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 60000, 640.0f / 480.0f,
                                   GR_PERSPECTIVE_HORIZONTAL);
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {target.x, target.y, target.z},
                              {up.x, up.y, up.z});
        }
        MathVec3 viewDir;
        MapUpdate(1.0f / 30, eye, target, up, &viewDir);
        models.Truncate(0);
        if (!device) return;
        u32 clear = 0, clearColor = 0xFF808080;
        MapRender(1.0f / 30, &models, nullptr, &clear, &clearColor);
        if (draw) Draw(clearColor);
    }
    void Draw(u32 clearColor) {
        GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, clearColor);
        if (models.Count()) GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        GrDeviceEndFrame(device);
    }
};

// MapUpdate (and with a device MapRender) per frame: 0 no device, 1 the software device (nothing drawn).
void BM_MapUpdateRender(benchmark::State &state) {
    HillsFrame hills(state.range(0) != 0);
    for (auto _ : state) hills.Step(false);
    state.SetLabel(state.range(0) ? "software device" : "no device");
}
BENCHMARK(BM_MapUpdateRender)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole frame on the software device: update, model lists and drawing.
void BM_MapFrameDrawn(benchmark::State &state) {
    HillsFrame hills(true);
    for (auto _ : state) hills.Step(true);
    state.counters["models"] = (double)hills.models.Count();
}
BENCHMARK(BM_MapFrameDrawn)->Unit(benchmark::kMillisecond);

// GrDeviceRenderModels of one frame's model list alone, drawn again and again.
void BM_MapModelsRenderedAlone(benchmark::State &state) {
    HillsFrame hills(true);
    hills.Step(false);
    for (auto _ : state) hills.Draw(0xFF808080);
    state.counters["models"] = (double)hills.models.Count();
}
BENCHMARK(BM_MapModelsRenderedAlone)->Unit(benchmark::kMillisecond);

// MapIntersectRay over 2,000 props: the grove with 2,000 of the kit's trees and stumps strewn over it
// (without their ground outlines, so that the path map stays the grove's own), drawn
// from high above the map's centre until every prop has its model instance and was drawn in the last main
// pass (only those answer rays); rays at the trees' middle height in random directions, the map's whole
// query (props, then the terrain up to the nearer hit).
struct CrowdedGrove {
    Archive archive;
    HGrDevice device = nullptr;
    std::vector<std::pair<MathVec3, MathVec3>> rays;
    CrowdedGrove() {
        RegisterAll();
        WriteKit();
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, 64);
        GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, 64);
        GrDeviceSetMode(device, GR_MODE_HIDDEN);
        if (!GrDeviceValidate(device)) abort();
        MapGenWorld world;
        std::string error;
        if (!MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/grove.txt", &world, &error)) abort();
        u32 seed = 99;
        auto next = [&] {
            seed = seed * 1664525 + 1013904223;
            return (f32)(seed >> 8) / (f32)(1 << 24);
        };
        world.props.clear();
        for (u32 i = 0; i < PROPS; ++i)
            world.props.push_back({"bridge", -5800 + 11600 * next(), -5800 + 11600 * next(), 0, 0.2f, -1,
                                   PROP_FLAG_NO_COLLISION});
        wchar path[3];
        MakeArchiveFilePath(MAP_FILE_ID, path);
        const MapGenBytes stripped = MapGenWriteWorld(world, path);
        if (!MapBloatFile(MAP_FILE_ID, (u32)stripped.size(), stripped.data(), nullptr, nullptr, nullptr)) abort();
        MapLoad(path, nullptr, nullptr, nullptr);
        if (!MapLoadedFile()) abort();
        TArray<HGrModel> models(4096);
        for (u32 i = 0; i < 2; ++i) {
            const MathVec3 eye = {0, -10, -12000}, target = {0, 0, 0}, up = {0, 0, -1};
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 60000, 1, GR_PERSPECTIVE_HORIZONTAL);
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {target.x, target.y, target.z},
                              {up.x, up.y, up.z});
            MathVec3 viewDir;
            MapUpdate(1.0f / 30, eye, target, up, &viewDir);
            models.Truncate(0);
            u32 clear = 0, color = 0;
            MapRender(1.0f / 30, &models, nullptr, &clear, &color);
            GrDeviceEndFrame(device);
        }
        const Props *props = MapGetCurrent()->props;
        u32 drawn = 0;
        for (u32 i = 0; i < props->propArray.Count(); ++i) {
            const IProps::Prop *prop = props->propArray[i];
            drawn += prop->model && prop->lastStamp == props->updateStamp;
        }
        if (drawn != PROPS) {
            fprintf(stderr, "map_bench: %u of %u props drawn\n", drawn, PROPS);
            abort();
        }
        for (u32 i = 0; i < 256; ++i) {
            const f32 a = 6.2831853f * next();
            rays.push_back({{-5000 + 10000 * next(), -5000 + 10000 * next(), -2000},
                            {0.70710678f * std::cos(a), 0.70710678f * std::sin(a), 0.70710678f}});
        }
    }
    ~CrowdedGrove() {
        MapDestroy();
        HandleClose(device);
    }
    static constexpr u32 PROPS = 2000;
};

void BM_MapIntersectRayOverProps(benchmark::State &state) {
    CrowdedGrove grove;
    // The share of rays that meet a deck before the ground: hits above the terrain there.
    u32 onDecks = 0;
    for (const auto &[start, direction] : grove.rays) {
        MathVec3 hit;
        u32 plane = 0;
        if (MapIntersectRay(start, direction, &hit, &plane))
            onDecks += hit.z < MapGetTerrainAltitude({hit.x, hit.y}, 0) - 1;
    }
    state.counters["deck_share"] = (double)onDecks / (double)grove.rays.size();
    u64 hits = 0;
    for (auto _ : state)
        for (const auto &[start, direction] : grove.rays) {
            MathVec3 hit;
            u32 plane = 0;
            hits += MapIntersectRay(start, direction, &hit, &plane);
        }
    state.counters["hit_share"] = (double)hits / (double)(state.iterations() * grove.rays.size());
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)grove.rays.size());
}
BENCHMARK(BM_MapIntersectRayOverProps)->Unit(benchmark::kMicrosecond);

#ifdef TN_BENCH_BULLET
// The same decks as Bullet collision objects (boxes 360 x 80 and 1 thick, their tops where the decks' layers
// lie), the same rays as long as the map's (25,000 units) through rayTest with its own broadphase; Bullet
// has no terrain here, so its misses fly on where the map's query meets the ground.
void BM_MapIntersectRayOverPropsBullet(benchmark::State &state) {
    CrowdedGrove grove;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    const Props *props = MapGetCurrent()->props;
    btBoxShape deck(btVector3(900 * 0.2f, 200 * 0.2f, 0.5f));
    std::vector<btCollisionObject> objects(props->propArray.Count());
    for (u32 i = 0; i < props->propArray.Count(); ++i) {
        const IProps::Prop *prop = props->propArray[i];
        objects[i].setCollisionShape(&deck);
        objects[i].getWorldTransform().setOrigin(
            btVector3(prop->position.x, prop->position.y, prop->position.z - 60 * prop->scale + 0.5f));
        world.addCollisionObject(&objects[i]);
    }
    world.updateAabbs();
    u64 hits = 0;
    for (auto _ : state)
        for (const auto &[start, direction] : grove.rays) {
            const btVector3 a(start.x, start.y, start.z);
            const btVector3 b = a + 25000 * btVector3(direction.x, direction.y, direction.z);
            btCollisionWorld::ClosestRayResultCallback hit(a, b);
            world.rayTest(a, b, hit);
            hits += hit.hasHit();
        }
    state.counters["hit_share"] = (double)hits / (double)(state.iterations() * grove.rays.size());
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)grove.rays.size());
    for (btCollisionObject &o : objects) world.removeCollisionObject(&o);
}
BENCHMARK(BM_MapIntersectRayOverPropsBullet)->Unit(benchmark::kMicrosecond);
#endif

// Reading the bloated file from the archive alone: open, background read, lock, close.
void BM_MapReadStream(benchmark::State &state) {
    Archive archive;
    const MapGenBytes stripped = Stripped((u32)state.range(0));
    MapBloatFile(MAP_FILE_ID, (u32)stripped.size(), stripped.data(), nullptr, nullptr, nullptr);
    for (auto _ : state) {
        HFile file = FileOpenInArchive(nullptr, MAP_FILE_ID, 1, FILE_OPEN_READ, nullptr);
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        benchmark::DoNotOptimize(data);
        FileUnlockData(file, data);
        HandleClose(file);
    }
    state.SetLabel(WORLDS[state.range(0)]);
}
BENCHMARK(BM_MapReadStream)->DenseRange(0, 3);

// Opening the bloated bytes as a chunk file in place, every chunk found.
void BM_MapRiffOpen(benchmark::State &state) {
    const MapGenBytes stripped = Stripped((u32)state.range(0));
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<u8> bloated;
    MapDataBloat(u"bench.map", (u32)stripped.size(), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                 &progress, &bloated);
    for (auto _ : state) {
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bloated.Count(), bloated.Ptr());
        benchmark::DoNotOptimize(riff);
        HandleClose(riff);
    }
    state.SetLabel(WORLDS[state.range(0)]);
    state.SetBytesProcessed((int64_t)state.iterations() * bloated.Count());
}
BENCHMARK(BM_MapRiffOpen)->DenseRange(0, 3);

// Segments across a square grid of N x N cells of 96 units: random ends, a few cells to the whole width long.
struct Segments {
    GridRect grid;
    std::vector<MathVec2> ends;
    explicit Segments(u32 cells) {
        const f32 side = 96.0f * (f32)cells;
        grid = {-side / 2, -side / 2, side / 2, side / 2};
        u32 seed = 12345;
        auto next = [&] {
            seed = seed * 1664525 + 1013904223;
            return (f32)(seed >> 8) / (f32)(1 << 24);
        };
        for (u32 i = 0; i < 256; ++i) {
            const MathVec2 a = {grid.minX + next() * side, grid.minY + next() * side};
            const f32 length = 96.0f * (1 + next() * (f32)cells), angle = next() * 6.2831853f;
            ends.push_back(a);
            ends.push_back({a.x + length * std::cos(angle), a.y + length * std::sin(angle)});
        }
    }
};

void BM_GridWalkerSegments(benchmark::State &state) {
    const u32 cells = (u32)state.range(0);
    const Segments segments(cells);
    u64 visited = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < segments.ends.size(); i += 2) {
            GridWalker walker;
            GridWalkerInit(&walker, segments.grid, {(i32)cells, (i32)cells});
            if (!GridWalkerStartSegment(&walker, segments.ends[i], segments.ends[i + 1])) continue;
            do ++visited;
            while (GridWalkerNextCell(&walker));
        }
    }
    benchmark::DoNotOptimize(visited);
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)segments.ends.size() / 2);
}
BENCHMARK(BM_GridWalkerSegments)->Arg(64)->Arg(256);

// Whether the segment meets the rectangle (Liang-Barsky clipping).
bool SegmentMeetsRect(MathVec2 a, MathVec2 b, const GridRect &r) {
    f32 t0 = 0, t1 = 1;
    const f32 dx = b.x - a.x, dy = b.y - a.y;
    const f32 p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - r.minX, r.maxX - a.x, a.y - r.minY, r.maxY - a.y};
    for (u32 i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const f32 t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::fmax(t0, t);
        else
            t1 = std::fmin(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

void BM_BruteForceCellScan(benchmark::State &state) {
    const u32 cells = (u32)state.range(0);
    const Segments segments(cells);
    u64 visited = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < segments.ends.size(); i += 2) {
            for (u32 row = 0; row < cells; ++row) {
                for (u32 column = 0; column < cells; ++column) {
                    const GridRect cell = {segments.grid.minX + 96.0f * (f32)column,
                                           segments.grid.maxY - 96.0f * (f32)(row + 1),
                                           segments.grid.minX + 96.0f * (f32)(column + 1),
                                           segments.grid.maxY - 96.0f * (f32)row};
                    visited += SegmentMeetsRect(segments.ends[i], segments.ends[i + 1], cell);
                }
            }
        }
    }
    benchmark::DoNotOptimize(visited);
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)segments.ends.size() / 2);
}
BENCHMARK(BM_BruteForceCellScan)->Arg(64)->Arg(256);

} // namespace

BENCHMARK_MAIN();
