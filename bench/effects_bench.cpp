// Particle clouds. CloudsUpdate: one 60 Hz frame of 100 clouds in their steady state (two emitters each,
// about 250 particles a cloud: advance, two obstacle planes, emission along the emitter's path); items/s
// are particles. CloudDepthSort: the blended draw's far-to-near sort of the same 100 clouds' particles
// (the cloud's quicksort with its explicit stack, moving the 52-byte particles with their depths), against
// std::sort of the same depths carrying the same particles. Both restore the unsorted order first.
#include "base/rtl/random.h"
#include "bench/benchpair.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grvec.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr u32 CLOUDS = 100;
constexpr f32 FRAME_SECONDS = 1.0f / 60;

struct Clouds {
    std::vector<HGrCloud> clouds;
    u32 frame = 0;

    Clouds() {
        GrTransformInit();
        RandCrtSeed(RAND_CRT_DEFAULT_SEED);
        for (u32 i = 0; i < CLOUDS; ++i) {
            HGrCloud cloud = GrCloudCreate(0, 0.4f, {0, 0, -3}, {0, 0, 0.5f}, 0.2f, {1, 2}, 0, nullptr,
                                           GR_CLOUD_QUAD_GEOMETRY);
            GrCloudAddEmitter(cloud, GR_CLOUD_RING, 0.01f, {0.5f, 1}, {0, 0, 3}, {0, 0}, {0.5f, 1}, {0, 0.5f},
                              {1, 2});
            GrCloudAddEmitter(cloud, GR_CLOUD_BALL, 0.02f, {0, 1}, {0, 0, 1}, {0, 0}, {0, 0}, {0.5f, 1},
                              {1, 1});
            const GrPlane planes[2] = {{0, 0, 1, 2}, {1, 0, 0, 3}};
            const u32 types[2] = {GR_CLOUD_BOUNCE, GR_CLOUD_KILL};
            const f32 damping[2] = {0.3f, 0};
            GrCloudSetObstacles(cloud, 2, planes, types, damping);
            clouds.push_back(cloud);
        }
        // Two seconds: every particle of the first emissions has died and been replaced.
        for (u32 f = 0; f < 120; ++f) Step();
    }
    ~Clouds() {
        for (HGrCloud cloud : clouds) HandleClose(cloud);
    }
    void Step() {
        static const u32 on[2] = {1, 1};
        for (u32 i = 0; i < CLOUDS; ++i) {
            // Each emitter moves on a circle of its own, so emission follows a curved path.
            const f32 angle = (f32)(frame + 7 * i) * 0.05f;
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, {std::cos(angle) * 2, std::sin(angle) * 2, 0});
            GrCloudSetEmitterTransform(clouds[i], 0);
            GrCloudSetEmitterTransform(clouds[i], 1);
            GrCloudUpdate(clouds[i], FRAME_SECONDS, nullptr, 2, on);
        }
        ++frame;
    }
    u32 Particles() const {
        u32 count = 0;
        for (HGrCloud cloud : clouds) count += IGrCloudGetObject(cloud)->m_particleArray.Count();
        return count;
    }
};

Clouds &SharedClouds() {
    static Clouds s_clouds;
    return s_clouds;
}

// The view's depth axis in the clouds' space: a camera looking along +y, tilted down.
const GrVec3 DEPTH_AXIS = {0, 0.96f, -0.28f};

// The particles of every cloud in their unsorted order, restored before each sort.
struct Unsorted {
    std::vector<std::vector<GrCloudParticle>> particles;
    Unsorted() {
        Clouds &clouds = SharedClouds();
        for (HGrCloud cloud : clouds.clouds) {
            const TArray<GrCloudParticle> &array = IGrCloudGetObject(cloud)->m_particleArray;
            particles.emplace_back(array.Ptr(), array.Ptr() + array.Count());
        }
    }
    u32 Count() const {
        u32 count = 0;
        for (const auto &p : particles) count += (u32)p.size();
        return count;
    }
};

// Taken once, after the warm-up, so that both sorts always sort the same particles.
const Unsorted &SharedUnsorted() {
    static const Unsorted s_unsorted;
    return s_unsorted;
}

void BM_CloudsUpdate(benchmark::State &state) {
    Clouds &clouds = SharedClouds();
    SharedUnsorted(); // the sorts' particles, before any update moves them
    u64 particles = 0;
    for (auto _ : state) {
        clouds.Step();
        particles += clouds.Particles();
    }
    state.SetItemsProcessed((i64)particles);
}

void BM_CloudDepthSort(benchmark::State &state) {
    Clouds &clouds = SharedClouds();
    const Unsorted &unsorted = SharedUnsorted();
    for (auto _ : state) {
        for (u32 i = 0; i < CLOUDS; ++i) {
            CIGrCloud *cloud = IGrCloudGetObject(clouds.clouds[i]);
            cloud->m_particleArray.SetCount((u32)unsorted.particles[i].size());
            memcpy(cloud->m_particleArray.Ptr(), unsorted.particles[i].data(),
                   unsorted.particles[i].size() * sizeof(GrCloudParticle));
            cloud->SortByDepth(DEPTH_AXIS);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((i64)state.iterations() * unsorted.Count());
}

void BM_StdSortDepths(benchmark::State &state) {
    const Unsorted &unsorted = SharedUnsorted();
    struct Keyed {
        f32 depth;
        GrCloudParticle particle;
    };
    std::vector<std::vector<Keyed>> keyed(CLOUDS);
    for (auto _ : state) {
        for (u32 i = 0; i < CLOUDS; ++i) {
            std::vector<Keyed> &items = keyed[i];
            items.resize(unsorted.particles[i].size());
            for (size_t k = 0; k < items.size(); ++k)
                items[k] = {GrVec3Dot(unsorted.particles[i][k].position, DEPTH_AXIS),
                            unsorted.particles[i][k]};
            std::sort(items.begin(), items.end(),
                      [](const Keyed &a, const Keyed &b) { return a.depth > b.depth; });
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((i64)state.iterations() * unsorted.Count());
}

BENCHMARK(BM_CloudsUpdate);
BENCHMARK(BM_CloudDepthSort);
BENCHMARK(BM_StdSortDepths);

} // namespace

BENCH_MAIN_PAIRS({"BM_CloudDepthSort", "BM_StdSortDepths"})
