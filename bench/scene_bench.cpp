// The map's scene components: the line-of-sight segment test over 2,000 box placements beside Bullet's
// btCollisionWorld::rayTest over the same boxes (when libbullet-dev is installed), and the props' per-frame
// gather of a partition holding 2,000 props.
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "bench/benchmodel.h"
#include "engine/map/props/props.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/sight/stapi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef TN_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

// Times a sight segment test and a prop gather over one fixed random layout of boxes. Places and
// Segments draw from constant seeds, so the sight build and the Bullet world get identical boxes
// and rays, and their "blocked" counters can be compared. The sight path generates a box model,
// writes its collision stream to a temporary file, builds a sight block from that file and loads
// it back. Setup stays outside the timed loops, and a failed setup step there aborts the process.
constexpr u32 PLACEMENTS = 2000;
constexpr f32 EXTENT = 36864;
const f32 RECT[4] = {0, 0, EXTENT, EXTENT};
constexpr f32 HALF = 20, HEIGHT = 40; // the box: 40 x 40 x 40 from the ground up

struct Place {
    f32 x, y;
};

// The seed is constant, so each call returns the same 2,000 positions in the same order. The 500
// unit margin keeps a box of half width 20 well inside RECT.
std::vector<Place> Places() {
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> at(500, EXTENT - 500);
    std::vector<Place> out(PLACEMENTS);
    for (Place &p : out) p = {at(random), at(random)};
    return out;
}

// Segments at the boxes' mid height, 3,000 units long in random directions.
std::vector<std::pair<MathVec3, MathVec3>> Segments() {
    std::mt19937 random(11);
    // Starts keep 2,000 units from the edge but segments are 3,000 long, so an end can lie up to
    // 1,000 outside RECT: x = 2000 heading along -x ends at -1000.
    std::uniform_real_distribution<f32> at(2000, EXTENT - 2000), turn(0, 6.2831853f);
    std::vector<std::pair<MathVec3, MathVec3>> out(256);
    for (auto &s : out) {
        // Separate declarators are evaluated in order, which fixes the draws as x, y, then angle.
        const f32 x = at(random), y = at(random), a = turn(random);
        s = {{x, y, -HEIGHT / 2}, {x + 3000 * std::cos(a), y + 3000 * std::sin(a), -HEIGHT / 2}};
    }
    return out;
}

// The box model's collision stream (its sight hull) as a disk file; the sight build opens it by path.
std::string BoxCollisionFile() {
    MdlGenModel m;
    if (!MdlGenPreset("collide", &m)) abort();
    MdlHull hull;
    // Four floats a plane, normal then offset, with the inside where n·p + d <= 0. The first gives
    // x <= 20; the last two give z <= 0 and z >= -40, so up is negative z.
    hull.planes = {1, 0,  0, -HALF, -1, 0, 0, -HALF, 0, 1, 0,  -HALF,
                   0, -1, 0, -HALF, 0,  0, 1, 0,     0, 0, -1, -HEIGHT};
    m.hulls = {hull};
    const MdlBytes shipped = BenchModelBuild(m);
    HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)shipped.size(), shipped.data());
    HRiff model = RiffCreate(RiffGetType((u32)shipped.size(), shipped.data()));
    HRiff collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
    if (!source || !MdlBloatChunks(u"\x01FF\x0100", source, model, collision)) abort();
    TArray<u8> bytes;
    RiffSave(collision, &bytes);
    // The source was opened in place on the bytes of shipped, so it is closed while that buffer is
    // still alive.
    HandleClose(source), HandleClose(model), HandleClose(collision);
    char path[] = "/tmp/scene_bench_XXXXXX";
    const int fd = mkstemp(path);
    // A short write also aborts, so a truncated file never reaches the build.
    if (fd < 0 || write(fd, bytes.Ptr(), bytes.Count()) != (ssize_t)bytes.Count()) abort();
    close(fd);
    return path;
}

SightInstance *BuildSight() {
    const std::string path = BoxCollisionFile();
    // Widening byte by byte is enough because the path is plain ASCII. The source records keep
    // pointers into this string, so it must outlive SightBuild.
    const std::u16string name(path.begin(), path.end());
    std::vector<SightSourceRecord> sources;
    for (const Place &p : Places())
        sources.push_back({(const wchar *)name.c_str(), {p.x, p.y, 0}, {0, 1, 0}, {0, 0, -1}, 1, -1});
    TArray<u8> buffer;
    MsAppendU32(&buffer, SIGHT_MAGIC), MsAppendU32(&buffer, SIGHT_VERSION);
    SightBuild(RECT, (u32)sources.size(), sources.data(), &buffer);
    MsAppendU8(&buffer, 255), MsAppendU32(&buffer, 0);
    // The file can go only after SightBuild, which opens it by path.
    unlink(path.c_str());
    SightInstance *sight = SightLoad(buffer.Count(), buffer.Ptr());
    // A lost placement would make the test cheaper than Bullet's, so the count must match exactly.
    if (!sight || sight->data->placements.Count() != PLACEMENTS) abort();
    return sight;
}

void SightSegments(benchmark::State &state) {
    SightInstance *sight = BuildSight();
    const auto segments = Segments();
    // Radius 0 is the case to set beside Bullet's ray, which has no thickness; 16 widens the
    // segment.
    const f32 radius = (f32)state.range(0);
    u32 blocked = 0;
    for (auto _ : state)
        for (const auto &[from, to] : segments) {
            f32 fraction;
            blocked += SightIntersect(sight, from, to, 0, &fraction, radius);
        }
    state.SetItemsProcessed((i64)state.iterations() * (i64)segments.size());
    // Divided by iterations, this is the number of the 256 segments blocked in one pass, whatever
    // the iteration count.
    state.counters["blocked"] = (f64)blocked / (f64)state.iterations();
    SightDestroy(sight);
}
BENCHMARK(SightSegments)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);

#ifdef TN_BENCH_BULLET
// The same boxes in Bullet's collision world (its own broadphase), the same segments through rayTest.
void SightSegmentsBullet(benchmark::State &state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    btBoxShape box(btVector3(HALF, HALF, HEIGHT / 2));
    // Sized once and never grown, since the world keeps pointers to the elements.
    std::vector<btCollisionObject> objects(PLACEMENTS);
    const auto places = Places();
    for (u32 i = 0; i < PLACEMENTS; ++i) {
        objects[i].setCollisionShape(&box);
        // Bullet centres a box on its origin, so z = -20 with half height 20 spans -40 to 0, like
        // the sight hull.
        objects[i].getWorldTransform().setOrigin(btVector3(places[i].x, places[i].y, -HEIGHT / 2));
        world.addCollisionObject(&objects[i]);
    }
    world.updateAabbs();
    const auto segments = Segments();
    u32 blocked = 0;
    for (auto _ : state)
        for (const auto &[from, to] : segments) {
            const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
            btCollisionWorld::ClosestRayResultCallback hit(a, b);
            world.rayTest(a, b, hit);
            blocked += hit.hasHit();
        }
    state.SetItemsProcessed((i64)state.iterations() * (i64)segments.size());
    state.counters["blocked"] = (f64)blocked / (f64)state.iterations();
    // The objects are destroyed before the world, being declared later, so they must leave it
    // first.
    for (btCollisionObject &o : objects) world.removeCollisionObject(&o);
}
BENCHMARK(SightSegmentsBullet)->Unit(benchmark::kMicrosecond);
#endif

// The props' gather: 2,000 props in the partition, every cell seen, the eye walking across the map.
void PropsGatherFrame(benchmark::State &state) {
    Props *props = PropsCreate(RECT);
    for (const Place &p : Places())
        PropsPlace(props, {u"bench.mdl", {p.x, p.y, 0}, {0, 0, -1}, {0, 1, 0}, 1, 300, 0});
    std::vector<u32> bits(64 * 32, ~0u);
    // Both bit pointers share one array of ones, so neither set hides a cell.
    const PropsVisWindow window{0, 0, {bits.data(), bits.data()}, 2, 32};
    f32 x = 0;
    for (auto _ : state) {
        // The eye goes 97, 194, up to 36957, the first value past EXTENT, then back to 0: a cycle
        // of 382 frames.
        x = x > EXTENT ? 0 : x + 97;
        PropsGather(props, {x, EXTENT / 2, -500}, {x + 100, EXTENT / 2, 0}, 1e9f, window);
        benchmark::DoNotOptimize(props->mainList.Count());
    }
    PropsDestroy(props);
}
BENCHMARK(PropsGatherFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
