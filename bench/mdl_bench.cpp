// The model system's frame: ModelSystemUpdate and ModelRender of 2000 instances, three static boxes to one
// animated skeleton of 30 or 60 nodes (limbs of five under the root), with the allocator's count of heap
// calls per frame (the goal is none); and one chain's pose walk beside the same keys slerped and chained with
// Eigen (when libeigen3-dev is installed).
#include "base/core/heapcount.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "bench/benchdevice.h"
#include "bench/benchmodel.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "tools/mdlgen/mdlgen.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef TN_BENCH_EIGEN
#include <Eigen/Geometry>
#endif

namespace {

constexpr u32 INSTANCES = 2000;
constexpr u32 ANIMATED_EVERY = 4; // one instance in four is animated: static:animated 3:1
constexpr f32 FRAME_SECONDS = 1.0f / 60;
constexpr u32 SECOND = MDL_TICKS_PER_SECOND;
constexpr u32 CHAIN_KEYS = 5; // rotation keys a node over the two-second walk


// The rotation (angle about x) of a node's key k: each node swings to its own amplitude and back.
f32 KeyAngle(u32 node, u32 key) {
    const f32 phase = (f32)key / (CHAIN_KEYS - 1);
    return 0.05f * (f32)(1 + node % 7) * std::sin(6.2831853f * phase);
}
u32 KeyTime(u32 key) {
    return 2 * SECOND * key / (CHAIN_KEYS - 1);
}
constexpr f32 NODE_SPACING = 4;
// Nodes hang from the root in limbs of five (each node the child of the one before in its limb), as
// skeletons are trees: a chain of 30 would outgrow the transform stack.
constexpr u32 LIMB = 5;
bool StartsLimb(u32 node) {
    return (node - 1) % LIMB == 0;
}
f32 PivotX(u32 node) {
    return 6.0f * (f32)((node - 1) / LIMB);
}
f32 PivotZ(u32 node) {
    return -NODE_SPACING * (f32)((node - 1) % LIMB);
}

// A strip of quads standing on the origin bent by the limbs' nodes: row j of the strip on node j (row 0 on
// node 1), each node turning about x at its pivot; a looping walk of two seconds.
MdlGenModel Chain(u32 nodes) {
    MdlGenModel m;
    if (!MdlGenPreset("strip", &m)) abort();
    m.soundNames.clear();
    m.skeleton.soundEvents.clear();
    m.skeleton.markers.clear();
    m.skeleton.actionPoints.clear();
    m.skeleton.header.sectionFlags &=
        ~(MDL_SKEL_SECTION_ACTION_POINTS | MDL_SKEL_SECTION_MARKERS | MDL_SKEL_SECTION_SOUND_EVENTS);
    m.skeleton.sequences.resize(1);
    m.skeleton.sequences[0].firstMarker = m.skeleton.sequences[0].markerEnd = 0;
    MdlGenMesh mesh;
    for (u32 j = 0; j < nodes; ++j)
        for (u32 i = 0; i < 2; ++i) {
            mesh.positions.insert(mesh.positions.end(), {i ? 2.0f : -2.0f, 0, -NODE_SPACING * (f32)j});
            mesh.normals.insert(mesh.normals.end(), {0, -1, 0});
            mesh.uvs.insert(mesh.uvs.end(), {(f32)i, (f32)j / (f32)nodes});
        }
    for (u32 j = 0; j + 1 < nodes; ++j) {
        const u16 a = (u16)(2 * j), b = (u16)(a + 1), c = (u16)(a + 2), d = (u16)(a + 3);
        mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
    }
    MdlGenSubmodel s = MdlGenSubmodelFromMesh(mesh, 0);
    s.groupCounts = {4};
    s.groupBytes = {1};
    s.bones = {1};
    for (u32 j = 2; j < nodes; ++j) {
        s.groupCounts.push_back(2);
        s.groupBytes.push_back(1);
        s.bones.push_back((u8)j);
    }
    m.submodels = {s};
    m.nodes.assign(nodes, MdlGenNode{});
    for (u32 n = 1; n < nodes; ++n) {
        MdlGenNode &node = m.nodes[n];
        node.pivot[0] = PivotX(n);
        node.pivot[2] = PivotZ(n);
        if (StartsLimb(n) && n > 1) node.flags = LIMB; // back up to the root
        for (u32 k = 0; k < CHAIN_KEYS; ++k) {
            const f32 half = KeyAngle(n, k) / 2;
            node.rotationTimes.push_back(KeyTime(k));
            node.rotations.insert(node.rotations.end(), {std::sin(half), 0, 0, std::cos(half)});
        }
    }
    return m;
}

// A loose bloated model file, written once under /tmp for the run.
struct LooseModel {
    std::string path;
    std::u16string wide;
    explicit LooseModel(const MdlGenModel &m, const char *name) {
        const MdlBytes shipped = BenchModelBuild(m);
        HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)shipped.size(), shipped.data());
        HRiff model = RiffCreate(RiffGetType((u32)shipped.size(), shipped.data()));
        HRiff collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
        if (!MdlBloatChunks(u"\x01FF\x0100", source, model, collision)) abort();
        TArray<u8> bytes;
        RiffSave(model, &bytes);
        HandleClose(source);
        HandleClose(model);
        HandleClose(collision);
        path = "/tmp/mdl_bench_" + std::to_string(getpid()) + "_" + name + ".mdl";
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.Ptr(), 1, bytes.Count(), f);
        fclose(f);
        wide.assign(path.begin(), path.end());
    }
    ~LooseModel() { remove(path.c_str()); }
};

// Whites for the materials' blit slot 0.
struct White {
    HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {};
    White() { slots[0] = GrTextureCreateSolidColor(0xFFFFFFFF); }
    ~White() { HandleClose(slots[0]); }
};

// 2000 instances on a grid in front of the eye, every fourth one the chain (playing its walk from its own
// start time), the rest boxes; each frame advances the clock and renders every instance into one queue.
void BM_ModelRenderFrame(benchmark::State &state) {
    const u32 nodes = (u32)state.range(0);
    BenchModelDevice device;
    MdlGenModel box;
    if (!MdlGenPreset("box", &box)) abort();
    LooseModel boxFile(box, "box"), chainFile(Chain(nodes), ("chain" + std::to_string(nodes)).c_str());
    White white;
    std::vector<HModel> models;
    for (u32 i = 0; i < INSTANCES; ++i) {
        const bool animated = i % ANIMATED_EVERY == 0;
        const GrVec3 position = {(f32)(i % 50) * 40 - 1000, 200 + (f32)(i / 50) * 40, 0};
        HModel model = ModelCreate((animated ? chainFile : boxFile).wide.c_str(), position, 0, white.slots);
        if (animated) {
            if (!ModelHasGeometry(model)) abort();
            ModelPlaySequence(model, 0x10, 0);
        }
        models.push_back(model);
    }
    ModelSetView(0, -200, -100, 0, 1, 0.3f);
    TArray<HGrModel> queue{INSTANCES};
    // Two frames first: materials settle, the queue reaches its size, the poses are made once.
    for (u32 warm = 0; warm < 2; ++warm) {
        queue.Truncate(0);
        ModelSystemUpdate(FRAME_SECONDS);
        for (HModel model : models) ModelRender(model, FRAME_SECONDS, &queue, 0);
    }
    const u64 before = MemAllocCount();
    for (auto _ : state) {
        queue.Truncate(0);
        ModelSystemUpdate(FRAME_SECONDS);
        for (HModel model : models) ModelRender(model, FRAME_SECONDS, &queue, 0);
        benchmark::DoNotOptimize(queue.Ptr());
    }
    state.counters["heap_calls_per_frame"] =
        benchmark::Counter((double)(MemAllocCount() - before) / (double)state.iterations());
    state.counters["us_per_instance"] = benchmark::Counter(
        (double)state.iterations() * INSTANCES, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["queued"] = (double)queue.Count();
    for (HModel model : models) HandleClose(model);
}
BENCHMARK(BM_ModelRenderFrame)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

// One chain's pose at a moving time: the model system's walk of the keyed rotations into the graphics
// model's transforms.
void BM_ChainPose(benchmark::State &state) {
    const u32 nodes = (u32)state.range(0);
    BenchModelDevice device;
    LooseModel chainFile(Chain(nodes), ("pose" + std::to_string(nodes)).c_str());
    White white;
    HModel model = ModelCreate(chainFile.wide.c_str(), {0, 0, 0}, 0, white.slots);
    if (!ModelHasGeometry(model)) abort();
    ModelPlaySequence(model, 0x10, 0);
    TArray<HGrModel> queue{4};
    ModelRender(model, 0, &queue, 0);
    CModel *m = ModelGetInstance(model);
    u32 time = 0;
    for (auto _ : state) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        m->m_channels[0].time = time;
        time = (time + 1667) % (2 * SECOND);
        m->AnimateSkeleton(0);
    }
    HandleClose(model);
}
BENCHMARK(BM_ChainPose)->Arg(30)->Arg(60);

#ifdef TN_BENCH_EIGEN
// The same keys with Eigen: per node the key pair around the time, a slerp, the rotation about the pivot,
// chained onto the parent's matrix (the root's for the first node of a limb).
void BM_ChainPoseEigen(benchmark::State &state) {
    const u32 nodes = (u32)state.range(0);
    std::vector<std::vector<Eigen::Quaternionf>> keys(nodes);
    for (u32 n = 1; n < nodes; ++n)
        for (u32 k = 0; k < CHAIN_KEYS; ++k)
            keys[n].emplace_back(Eigen::AngleAxisf(KeyAngle(n, k), Eigen::Vector3f::UnitX()));
    std::vector<Eigen::Affine3f> world(nodes, Eigen::Affine3f::Identity());
    u32 time = 0;
    for (auto _ : state) {
        for (u32 n = 1; n < nodes; ++n) {
            u32 k = 0;
            while (k + 2 < CHAIN_KEYS && KeyTime(k + 1) <= time) ++k;
            const f32 t = (f32)(time - KeyTime(k)) / (f32)(KeyTime(k + 1) - KeyTime(k));
            const Eigen::Quaternionf q = keys[n][k].slerp(t, keys[n][k + 1]);
            const Eigen::Vector3f pivot(PivotX(n), 0, PivotZ(n));
            Eigen::Affine3f local = Eigen::Translation3f(pivot) * q * Eigen::Translation3f(-pivot);
            world[n] = (StartsLimb(n) ? world[0] : world[n - 1]) * local;
        }
        benchmark::DoNotOptimize(world.back().data());
        time = (time + 1667) % (2 * SECOND);
    }
}
BENCHMARK(BM_ChainPoseEigen)->Arg(30)->Arg(60);
#endif

} // namespace

BENCHMARK_MAIN();
