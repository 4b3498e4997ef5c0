// Cloth simulation: one step of a 32 x 32 cloth hanging from its top row, structural and shear constraints,
// 10 iterations, in steps per second (items/s), beside Bullet's soft-body cloth patch of the same size and
// iterations (libbullet-dev) when it is installed. The output of one cloth (interpolation, normals and
// packing) is measured on its own.
#include "bench/benchpair.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#ifdef TN_BENCH_BULLET
#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr u32 SIDE = 32;
constexpr u32 ITERATIONS = 10;
constexpr f32 STEP = 1.0f / 30;

// Static because ModelTransforms hands out a pointer to it; the output benchmark passes the same
// array directly.
GrMatrix s_transforms[1] = {GrMatrixIdentity()};

void ModelTransforms(CIGrIdObject *, u32, u32 *count, const GrMatrix **transforms) {
    *count = 1;
    *transforms = s_transforms;
}

u32 ModelDebugTag(u32) {
    return 0;
}

// The cloth and the stand-in model it follows.
struct ClothScene {
    HGrCloth cloth;
    HGrModel model;

    // The procs table is static, so the pointer given to the seam stays valid after the
    // constructor returns. It starts from the seam's defaults, and just the two procs below are
    // replaced.
    ClothScene() {
        static GrModelProcs s_procs = g_grModelSeam.Defaults();
        s_procs.getTransforms = ModelTransforms;
        s_procs.getDebugTag = ModelDebugTag;
        g_grModelSeam.Register(&s_procs);
        model = (HGrModel)HandleCreate(NEW(CIGrIdObject)(DDI_ID_MODEL), "HGrModel", GR_MODEL_ACCESS_KEY,
                                       nullptr, nullptr);
        std::vector<f32> vertices;
        std::vector<u16> indices, pairs;
        std::vector<f32> lengths;
        // Rest length of a unit cell's diagonal, the square root of 2, so the shear links start
        // unstretched.
        const f32 diagonal = 1.41421356f;
        for (u32 row = 0; row < SIDE; ++row) {
            for (u32 col = 0; col < SIDE; ++col) {
                // Five floats a vertex: the position, then col and row. Row 0 lies at z = 31 and
                // row 31 at z = 0, with neighbours exactly 1 apart.
                vertices.insert(vertices.end(), {(f32)col, 0, (f32)(SIDE - 1 - row), (f32)col, (f32)row});
                const u16 v = (u16)(row * SIDE + col);
                auto link = [&](u32 other, f32 length) {
                    pairs.insert(pairs.end(), {v, (u16)other});
                    lengths.push_back(length);
                };
                // Links go only right and downwards, so no edge is added twice. The bounds checks
                // keep the last column and row from linking outside the grid.
                if (col + 1 < SIDE) link(v + 1, 1);
                if (row + 1 < SIDE) link(v + SIDE, 1);
                if (col + 1 < SIDE && row + 1 < SIDE) {
                    link(v + SIDE + 1, diagonal);
                    // Two triangles a cell; for v = 0 they are 0, 32, 1 and 1, 32, 33.
                    indices.insert(indices.end(), {v, (u16)(v + SIDE), (u16)(v + 1), (u16)(v + 1),
                                                   (u16)(v + SIDE), (u16)(v + SIDE + 1)});
                }
                // The other diagonal, to the vertex below and to the left. Without the col check,
                // v + 31 in column 0 would be the last vertex of the same row.
                if (col > 0 && row + 1 < SIDE) link(v + SIDE - 1, diagonal);
            }
        }
        cloth = GrClothCreate(1, SIDE * SIDE, vertices.data(), (u32)indices.size(), indices.data(), SIDE,
                              nullptr, 1, nullptr, 0, nullptr, GR_CLOTH_NORMALIZE_NORMALS);
        // The count is that of links, so pairs must hold exactly two indices for each length.
        GrClothAddConstraints(cloth, 0, (u32)lengths.size(), pairs.data(), lengths.data());
    }
    ~ClothScene() {
        HandleClose(cloth);
        HandleClose(model);
        g_grModelSeam.Register(nullptr);
    }
    // Elapsed time above the step interval: every call takes exactly one step.
    void Step() { GrClothUpdate(cloth, 0.05f, ITERATIONS, model, 0, {0.5f, 1, -9.8f}, 1); }
};

void BM_ClothStep(benchmark::State &state) {
    ClothScene scene;
    // The scene is built once outside the timing, and each step continues from the shape the last
    // one left.
    for (auto _ : state) scene.Step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClothStep)->Unit(benchmark::kMicrosecond);

void BM_ClothOutput(benchmark::State &state) {
    ClothScene scene;
    // Untimed steps, so that the output is measured on a cloth that has moved and not on the flat
    // starting grid.
    for (u32 i = 0; i < 30; ++i) scene.Step();
    auto *ptr = (CIGrCloth *)HandleGetObject(scene.cloth, GR_GEOMETRY_ACCESS_KEY);
    std::vector<u8> vertices((size_t)ptr->GetVertexCount() * GrFvfGetCountedSize(ptr->GetFvf()));
    std::vector<u16> indices(ptr->GetIndexCount());
    for (auto _ : state) {
        u32 pretransformed;
        ptr->OutputVertices(ptr->GetVertexCount(), vertices.data(), ptr->GetFvf(), (u32)indices.size(),
                            indices.data(), s_transforms, nullptr, &pretransformed, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClothOutput)->Unit(benchmark::kMicrosecond);

#ifdef TN_BENCH_BULLET
// Bullet's cloth patch of the same size, top row pinned, shear links generated, 10 position
// iterations, stepped at the same fixed 1/30 s.
void BM_BulletClothStep(benchmark::State &state) {
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDefaultSoftBodySolver softSolver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration, &softSolver);
    world.setGravity(btVector3(0.5f, 1, -9.8f));
    btSoftBodyWorldInfo &info = world.getWorldInfo();
    // Soft bodies take their gravity from the world info, so setGravity on the world alone would
    // not give the patch this value.
    info.m_gravity = btVector3(0.5f, 1, -9.8f);
    info.m_sparsesdf.Initialize();
    const btScalar top = SIDE - 1;
    btSoftBody *patch =
        btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, top), btVector3(top, 0, top), btVector3(0, 0, 0),
                                       btVector3(top, 0, 0), SIDE, SIDE, 0, true);
    patch->m_cfg.piterations = ITERATIONS;
    // 1024 spread over 1024 nodes is a mass of 1 each. This comes before the pinning below, while
    // all nodes still share the total.
    patch->setTotalMass((btScalar)(SIDE * SIDE));
    for (u32 i = 0; i < SIDE; ++i) patch->setMass((int)i, 0); // the top row is pinned, as ours is locked
    world.addSoftBody(patch);
    // With 0 as the substep limit Bullet takes a single step of exactly STEP, with no splitting or
    // accumulated time.
    for (auto _ : state) world.stepSimulation(STEP, 0);
    state.SetItemsProcessed(state.iterations());
    // The world does not own the patch, so it is taken out before being deleted here.
    world.removeSoftBody(patch);
    delete patch;
}
BENCHMARK(BM_BulletClothStep)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

int main(int argc, char **argv) {
#ifndef TN_BENCH_BULLET
    fprintf(stderr, "Bullet (libbullet-dev) not found: the soft-body cloth comparison is skipped\n");
#endif
    // The pair is given by benchmark name, so renaming either function means changing the string
    // here too.
    return BenchRunPairs(argc, argv, {{"BM_ClothStep", "BM_BulletClothStep"}});
}
