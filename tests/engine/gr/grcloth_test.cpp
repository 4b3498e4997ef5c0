/*
 * Drives cloths through creation, stepping, level changes and output, and compares the particles
 * and the packed vertices with values worked out by hand. The fixture replaces the model services,
 * so bone transforms come from a vector that tests change between updates. Data runs from a
 * generated grid through GrClothUpdate into the current and previous particle arrays, and from
 * there through OutputVertices into byte buffers. A first update places the cloth at its anchor,
 * so tests of motion make one before they apply forces. Refused input is recognised by a single
 * log line and an unchanged cloth. The last test uses the real model services with a cloth and a
 * streak side by side.
 */
#include "base/rtl/log.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace grcloth_test {

namespace {

// Filled by Sink, one entry for each logged text. Tests of refused input clear it before a call
// and count the entries after it.
std::vector<std::string> s_log;
// A cloth's groups index into this vector. Changing an entry moves that bone at the next update or
// draw.
std::vector<GrMatrix> s_transforms;

// Narrows the text one character at a time, which suffices because the tests count lines and do
// not compare their wording.
void Sink(u32, const wchar *text) {
    std::string line;
    for (const wchar *c = text; *c; ++c) line += (char)*c;
    s_log.push_back(line);
}

// Hands out a pointer into the live vector and ignores which model or submodel is asked for.
// Resizing the vector makes an earlier pointer invalid.
void ModelTransforms(CIGrIdObject *, u32, u32 *count, const GrMatrix **transforms) {
    *count = (u32)s_transforms.size();
    *transforms = s_transforms.data();
}

// A distinctive value, so that finding it on a cloth shows that the update asked the model for its
// tag.
u32 ModelDebugTag(u32) {
    return 77;
}

// The matrix is stored in rows of four, so the last element of each row holds the translation.
GrMatrix Translation(f32 x, f32 y, f32 z) {
    GrMatrix m = GrMatrixIdentity();
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

// Cloths on a stand-in model whose submodel transforms are s_transforms (one per group).
class GrClothTest : public testing::Test {
protected:
    // Leaves two identity bones, matching the two groups that Grid declares, so a test starts with
    // the cloth in its own space.
    void SetUp() override {
        s_log.clear();
        LogSinkAdd(Sink);
        // Static, so that the address given to Register stays valid after SetUp returns.
        static GrModelProcs s_procs = g_grModelSeam.Defaults();
        s_procs.getTransforms = ModelTransforms;
        s_procs.getDebugTag = ModelDebugTag;
        g_grModelSeam.Register(&s_procs);
        s_transforms.assign(2, GrMatrixIdentity());
        // A bare id object is enough as a model here, because the replaced services do not look at
        // it.
        m_model = (HGrModel)HandleCreate(new CIGrIdObject(DDI_ID_MODEL), "HGrModel", GR_MODEL_ACCESS_KEY,
                                         nullptr, nullptr);
    }
    // Cloths and model are closed before the services are unregistered. The switch of
    // GrClothEnable belongs to no single cloth, so it is turned back on whatever the test did with
    // it.
    void TearDown() override {
        for (HGrCloth cloth : m_cloths) HandleClose(cloth);
        HandleClose(m_model);
        g_grModelSeam.Register(nullptr);
        LogSinkRemove(Sink);
        GrClothEnable(true);
    }

    // A w x h grid hanging in the x-z plane from its top row (z = h - 1), the top row locked to group 0;
    // texture set k of vertex i is (i, k).
    HGrCloth Grid(u32 w, u32 h, u32 flags = 0, u32 texSets = 1, bool lockTop = true) {
        // Vertices are interleaved as a position and then texSets pairs of texture coordinates,
        // numbered row by row. In a 3 x 3 grid vertex 0 is at (0, 0, 2) and vertex 8 at (2, 0, 0).
        std::vector<f32> vertices;
        std::vector<u16> indices;
        for (u32 row = 0; row < h; ++row) {
            for (u32 col = 0; col < w; ++col) {
                vertices.insert(vertices.end(), {(f32)col, 0, (f32)(h - 1 - row)});
                for (u32 k = 0; k < texSets; ++k)
                    vertices.insert(vertices.end(), {(f32)(row * w + col), (f32)k});
            }
        }
        // Two triangles per cell, wound so that their normals point along -y. A 3 x 3 grid gives 4
        // cells and 24 indices.
        for (u32 row = 0; row + 1 < h; ++row) {
            for (u32 col = 0; col + 1 < w; ++col) {
                const u16 v = (u16)(row * w + col);
                indices.insert(indices.end(),
                               {v, (u16)(v + w), (u16)(v + 1), (u16)(v + 1), (u16)(v + w), (u16)(v + w + 1)});
            }
        }
        // Locked vertices are passed as a count and not as a list, so they have to be the first
        // ones. The top row is generated first for that reason.
        const u32 locked = lockTop ? w : 0;
        // A hard lock needs a group only for the locked vertices, but a soft lock needs one for
        // every vertex, because the others are skinned as well.
        std::vector<u32> groups(flags & GR_CLOTH_SOFT_LOCK ? w * h : locked, 0);
        // Group 0 uses transform 0 and group 1 uses transform 1, one transform each.
        const u32 counts[2] = {1, 1}, transformIndices[2] = {0, 1};
        HGrCloth cloth = GrClothCreate(texSets, w * h, vertices.data(), (u32)indices.size(), indices.data(),
                                       locked, groups.data(), 2, counts, 2, transformIndices, flags);
        EXPECT_NE(cloth, nullptr);
        // Recorded so that TearDown closes the handle; tests must not close it themselves.
        m_cloths.push_back(cloth);
        return cloth;
    }
    // Structural constraints between grid neighbours at their rest length 1.
    void Constrain(HGrCloth cloth, u32 w, u32 h, u32 level = 0) {
        // Looks only right and down from each vertex, so a pair of neighbours is listed once. A 4
        // x 4 grid gives 24 pairs.
        std::vector<u16> pairs;
        for (u32 row = 0; row < h; ++row) {
            for (u32 col = 0; col < w; ++col) {
                const u16 v = (u16)(row * w + col);
                if (col + 1 < w) pairs.insert(pairs.end(), {v, (u16)(v + 1)});
                if (row + 1 < h) pairs.insert(pairs.end(), {v, (u16)(v + w)});
            }
        }
        const std::vector<f32> lengths(pairs.size() / 2, 1.0f);
        GrClothAddConstraints(cloth, level, (u32)lengths.size(), pairs.data(), lengths.data());
    }
    static CIGrCloth *Object(HGrCloth cloth) {
        return (CIGrCloth *)HandleGetObject(cloth, GR_GEOMETRY_ACCESS_KEY);
    }
    // Copies the positions of the selected detail level, so the result can be compared after later
    // steps or level changes.
    static std::vector<GrVec3> Current(HGrCloth cloth) {
        const CIGrClothParticles &ps = Object(cloth)->m_cps[Object(cloth)->m_lodLevel];
        return std::vector<GrVec3>(ps.Current(), ps.Current() + ps.GetPositionCount());
    }
    // The positions one step earlier. Where these equal the current ones the particles have no
    // velocity.
    static std::vector<GrVec3> Previous(HGrCloth cloth) {
        const CIGrClothParticles &ps = Object(cloth)->m_cps[Object(cloth)->m_lodLevel];
        return std::vector<GrVec3>(ps.Previous(), ps.Previous() + ps.GetPositionCount());
    }
    // With the default of 0 iterations the forces still move the particles, but nothing pins the
    // locked ones. Tests of constraints or shapes must pass a count.
    void Update(HGrCloth cloth, f32 elapsed, u32 iterations = 0, GrVec3 force = {0, 0, 0}, f32 mass = 1) {
        GrClothUpdate(cloth, elapsed, iterations, m_model, 0, force, mass);
    }
    // Bytes as the cloth wrote them: position at offset 0, normal at 12, texture sets from 24. The
    // accessors copy with memcpy because the buffer is plain bytes.
    struct Output {
        std::vector<u8> vertices;
        std::vector<u16> indices;
        u32 stride;
        GrVec3 Position(u32 i) const {
            GrVec3 p;
            memcpy(&p, vertices.data() + (size_t)i * stride, sizeof(p));
            return p;
        }
        GrVec3 Normal(u32 i) const {
            GrVec3 n;
            memcpy(&n, vertices.data() + (size_t)i * stride + 12, sizeof(n));
            return n;
        }
    };
    // Sizes the buffers from the counts and vertex format that the cloth itself reports, so it
    // follows the selected level and double-sided output.
    static Output Draw(HGrCloth cloth) {
        CIGrCloth *ptr = Object(cloth);
        Output out;
        out.stride = GrFvfGetCountedSize(ptr->GetFvf());
        out.vertices.resize((size_t)ptr->GetVertexCount() * out.stride);
        out.indices.resize(ptr->GetIndexCount());
        // Starts at a value that is not expected back, so that the check below proves that the
        // call wrote it.
        u32 pretransformed = 9;
        ptr->OutputVertices(ptr->GetVertexCount(), out.vertices.data(), ptr->GetFvf(),
                            (u32)out.indices.size(), out.indices.data(), s_transforms.data(), nullptr,
                            &pretransformed, 0);
        EXPECT_EQ(pretransformed, 1u);
        return out;
    }

    HGrModel m_model = nullptr;
    std::vector<HGrCloth> m_cloths;
};

// A step is due when the waiting time runs out, and 1/30 s is then added. From 0, an update of
// 0.02 leaves 0.0133, the next 0.0267 and the third 0.0067 without a step. After 0.5 s the debt is
// dropped and the time set to 0, so a long frame costs one step and not fifteen.
TEST_F(GrClothTest, StepsComeAtThirtyASecondAtMostOnePerUpdate) {
    HGrCloth cloth = Grid(3, 3);
    CIGrCloth *ptr = Object(cloth);
    struct Case {
        f32 elapsed;
        f32 timeToNextStep;
        bool steps;
    } const cases[] = {
        {0.02f, 0.0133333f, true},
        {0.02f, 0.0266667f, true},
        {0.02f, 0.0066667f, false},
        {0.5f, 0, true},
        {0, 0, false}, // no time: nothing once the reset is done
    };
    for (const Case &c : cases) {
        // A step makes another array the current one, so a change of this index shows that a step
        // was made.
        const u32 before = ptr->m_cps[0].m_currentArray;
        Update(cloth, c.elapsed);
        EXPECT_NEAR(ptr->m_timeToNextStep, c.timeToNextStep, 1e-6) << c.elapsed;
        EXPECT_EQ(ptr->m_cps[0].m_currentArray != before, c.steps) << c.elapsed;
    }
    EXPECT_FALSE(ptr->m_resetPending);
    EXPECT_EQ(ptr->GetDebugTag(), 77u);
}

// Vertex 3 starts at (1, 0, 0) and lands at (11, 20, 30).
TEST_F(GrClothTest, TheFirstStepPlacesTheClothAtItsAnchor) {
    HGrCloth cloth = Grid(2, 2);
    s_transforms[0] = Translation(10, 20, 30);
    Update(cloth, 0); // a pending reset steps even without time
    const std::vector<GrVec3> current = Current(cloth), previous = Previous(cloth);
    EXPECT_EQ(current[3].x, 11);
    EXPECT_EQ(current[3].y, 20);
    EXPECT_EQ(current[3].z, 30);
    // Both arrays get the same positions, so the cloth starts at rest. A difference would act as a
    // velocity in the next step.
    EXPECT_EQ(memcmp(current.data(), previous.data(), current.size() * sizeof(GrVec3)), 0);
    const GrBound &bound = Object(cloth)->m_bound; // in the anchor's space
    // The centre of the unmoved 1 x 1 grid. In world space it would be 10.5.
    EXPECT_EQ(bound.m_center.x, 0.5f);
    EXPECT_EQ(bound.m_center.z, 0.5f);
}

// The anchor's movement since the last step decides the path: 50 units carry the cloth along,
// while 30 turn into a force on the particles.
TEST_F(GrClothTest, AJumpOfFiftyMovesTheClothRigidlyAndThirtyPullsAtIt) {
    HGrCloth cloth = Grid(3, 3);
    Update(cloth, 0.04f); // reset
    Update(cloth, 0.04f, 0, {0, 0, -9.8f});
    // The jump is measured from this older array. The gravity step just made, about 0.011
    // downwards, is dropped by the jump, which is why z is compared with these values too.
    const std::vector<GrVec3> previous = Previous(cloth);
    s_transforms[0] = s_transforms[1] = Translation(50, 0, 0);
    Update(cloth, 0.04f, 0, {0, 0, 0});
    const std::vector<GrVec3> jumped = Current(cloth), jumpedPrevious = Previous(cloth);
    for (u32 i = 0; i < jumped.size(); ++i) {
        EXPECT_FLOAT_EQ(jumped[i].x, previous[i].x + 50) << i;
        EXPECT_FLOAT_EQ(jumped[i].z, previous[i].z) << i;
    }
    // Equal arrays mean that the jump itself leaves no velocity that would fling the cloth
    // onwards.
    EXPECT_EQ(memcmp(jumped.data(), jumpedPrevious.data(), jumped.size() * sizeof(GrVec3)), 0);
    EXPECT_EQ(Object(cloth)->m_anchorPrev.m[3], 50);

    // 30 units in one step: no teleport, the force -30 x 30 / 2 over one step squared.
    s_transforms[0] = s_transforms[1] = Translation(80, 0, 0);
    Update(cloth, 0.04f, 0, {0, 0, 0}, 2);
    const std::vector<GrVec3> pulled = Current(cloth);
    // The particles are at rest after the jump, so the force alone moves them: 450 x 0.00111 is
    // half a unit, against the direction of the anchor's movement.
    for (u32 i = 0; i < pulled.size(); ++i)
        EXPECT_NEAR(pulled[i].x, jumped[i].x - 450 * 0.0011111113f, 1e-4) << i;
    // The earlier anchor still reads 50 after the pull, whereas the jump had set it to the new
    // place.
    EXPECT_EQ(Object(cloth)->m_anchorPrev.m[3], 50);
}

TEST_F(GrClothTest, WithoutIterationsLockedVerticesStillFollowTheirBones) {
    HGrCloth cloth = Grid(3, 3);
    Update(cloth, 0.04f);
    s_transforms[0] = Translation(0, 0, 10);
    Update(cloth, 0.04f, 0, {0, 0, -30});
    // Without iterations nothing pins the locked particles, but the output places them by their group's
    // transform.
    const Output out = Draw(cloth);
    // The top row is at z = 2 in the cloth's own space, and its bone adds 10.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(out.Position(i).z, 12) << i;
    // Vertex 8 is free and began at z = 0. The lifted bone does not carry it, and it ends up
    // lower.
    EXPECT_LT(out.Position(8).z, 0);
}

TEST_F(GrClothTest, ConstraintsKeepRestLengthsAndArrivesSorted) {
    HGrCloth cloth = Grid(4, 4);
    // Given out of order on purpose. Sorting by first and then second index gives (1, 0), (1, 2),
    // (5, 9), and the rest lengths have to travel with their pairs: 3, 2, 1.
    const u16 pairs[6] = {5, 9, 1, 2, 1, 0};
    const f32 lengths[3] = {1, 2, 3};
    GrClothAddConstraints(cloth, 0, 3, pairs, lengths);
    const TArray<GrClothConstraint> &list = Object(cloth)->m_cps[0].m_constraints;
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[0].index[1], 0u);
    EXPECT_EQ(list[0].restLength, 3);
    EXPECT_EQ(list[1].index[1], 2u);
    EXPECT_EQ(list[2].index[0], 5u);

    Constrain(cloth, 4, 4);
    Update(cloth, 0.04f);
    // Three seconds of steps with 10 iterations each. Free fall over that time would be about 44
    // units, so a bottom row that stays within 0.8 of its start shows that the constraints hold.
    for (u32 frame = 0; frame < 90; ++frame) Update(cloth, 1.0f / 30, 10, {0, 0, -9.8f});
    const std::vector<GrVec3> p = Current(cloth);
    // Hanging under gravity, the constraints hold the grid together: the bottom row stays near 3 below.
    for (u32 col = 0; col < 4; ++col) {
        EXPECT_GT(p[12 + col].z, -0.8f) << col;
        EXPECT_LT(p[12 + col].z, 0.1f) << col;
    }
}

// The plane's point at z = 4 is moved by its bone to z = 5, above the whole cloth. One iteration
// has to lift the free rows from z = 1 and 0, while the locked row stays at 2, below the plane.
TEST_F(GrClothTest, APlaneLiftsEveryUnlockedParticleAboveIt) {
    HGrCloth cloth = Grid(3, 3);
    s_transforms[1] = Translation(0, 0, 1); // the plane's bone
    GrClothAddShape(cloth, GR_CLOTH_SHAPE_PLANE, 1, {0, 0, 4}, {0, 0, 1}, 0);
    Update(cloth, 0.04f, 1);
    const std::vector<GrVec3> p = Current(cloth);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(p[i].z, 2) << i; // locked
    // The axis is normalised by the table reciprocal square root, a shade short of unit length: the lift
    // stops within a percent of the plane.
    for (u32 i = 3; i < 9; ++i) EXPECT_NEAR(p[i].z, 5, 0.05f) << i;
}

// Vertex 7 starts at (1, 0, 0), 0.45 from the centre of a sphere of radius 0.5. Vertex 4 starts at
// (1, 0, 1), 0.35 from the axis of a cylinder of radius 0.4. Both are slightly inside and must be
// moved out.
TEST_F(GrClothTest, SpheresAndCylindersPushParticlesToTheirSurface) {
    struct Case {
        u32 type;
        GrVec3 centre, axis;
        f32 radius;
        u32 vertex;
        f32 distance; // from the centre (sphere) or the axis (cylinder) afterwards, about the radius
    } const cases[] = {
        {GR_CLOTH_SHAPE_SPHERE, {1, 0, 0.45f}, {0, 0, 1}, 0.5f, 7, 0.5f},
        {GR_CLOTH_SHAPE_CYLINDER, {1, 0.35f, -1}, {0, 0, 2}, 0.4f, 4, 0.4f},
    };
    for (const Case &c : cases) {
        HGrCloth cloth = Grid(3, 3);
        GrClothAddShape(cloth, c.type, 0, c.centre, c.axis, c.radius);
        Update(cloth, 0.04f, 1);
        const GrVec3 p = Current(cloth)[c.vertex];
        // The cylinder's axis runs along z, so only x and y count towards the distance from it.
        GrVec3 d = {p.x - c.centre.x, p.y - c.centre.y,
                    c.type == GR_CLOTH_SHAPE_SPHERE ? p.z - c.centre.z : 0};
        const f32 distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // From a shallow start the first-order push lands near the surface.
        EXPECT_GT(distance, c.distance * 0.9f) << c.type;
        EXPECT_LT(distance, c.distance * 1.1f) << c.type;
    }
}

// The 10 vertices and 24 indices of a 5 x 2 grid become 20 and 48. The second copy's indices are
// offset by 10 and its triangles reversed, so that they face the other way: 0, 5, 1 becomes 11,
// 15, 10.
TEST_F(GrClothTest, DoubleSidedClothsOutputEveryVertexTwice) {
    HGrCloth cloth = Grid(5, 2, GR_CLOTH_DOUBLE_SIDED);
    CIGrCloth *ptr = Object(cloth);
    EXPECT_EQ(ptr->GetVertexCount(), 20u);
    const TArray<u16> &ib = ptr->m_ib[0];
    ASSERT_EQ(ib.Count(), 48u);
    for (u32 i = 0; i < 24; i += 3) {
        EXPECT_EQ(ib[24 + i], ib[i + 2] + 10) << i;
        EXPECT_EQ(ib[24 + i + 1], ib[i + 1] + 10) << i;
        EXPECT_EQ(ib[24 + i + 2], ib[i] + 10) << i;
    }
    Update(cloth, 0.04f);
    const Output out = Draw(cloth);
    ASSERT_EQ(out.vertices.size(), 20u * 32);
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(out.Position(i + 10).x, out.Position(i).x) << i;
        EXPECT_EQ(out.Normal(i + 10).y, -out.Normal(i).y) << i;
        // The 8 bytes at offset 24 are the texture coordinates, which both sides share unchanged.
        EXPECT_EQ(memcmp(&out.vertices[(i + 10) * 32 + 24], &out.vertices[i * 32 + 24], 8), 0) << i;
    }
    // The plane faces -y: every normal of the first copy points that way.
    EXPECT_LT(out.Normal(6).y, 0);
    EXPECT_EQ(memcmp(out.indices.data(), ib.Ptr(), 48 * 2), 0);
}

// Vertex 3 carries (3, k) in set k, so a set written in the wrong place or order shows up in
// either number. The stride grows from 32 bytes for one set to 56 for four.
TEST_F(GrClothTest, PackersWriteTheTextureSetsOfEveryCount) {
    for (u32 sets = 1; sets <= 4; ++sets) {
        HGrCloth cloth = Grid(2, 2, GR_CLOTH_NORMALIZE_NORMALS, sets);
        Update(cloth, 0.04f);
        const Output out = Draw(cloth);
        EXPECT_EQ(out.stride, 24 + 8 * sets);
        for (u32 k = 0; k < sets; ++k) {
            f32 uv[2];
            memcpy(uv, &out.vertices[3 * out.stride + 24 + 8 * k], sizeof(uv));
            EXPECT_EQ(uv[0], 3) << sets;
            EXPECT_EQ(uv[1], (f32)k) << sets;
        }
        // Normalised by the bit-trick inverse square root: within a few percent of unit length.
        const GrVec3 n = out.Normal(0);
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1, 0.05f) << sets;
    }
    // Packers exist for one to four sets. Other counts give null, which a caller has to handle.
    for (u32 sets : {0u, 5u}) EXPECT_EQ(GrClothFindPacker(sets, false), nullptr);
    EXPECT_TRUE(GrClothFindPacker(1, true)->m_negated);
    EXPECT_EQ(GrClothFindPacker(2, false)->m_texSetCount, 2u);
}

// No vertex is locked, because locked ones are placed by their bone and would not show the blend.
TEST_F(GrClothTest, OutputInterpolatesBetweenTheLastTwoSteps) {
    HGrCloth cloth = Grid(2, 2, 0, 1, false);
    Update(cloth, 0.04f);
    // The force of -900 times the step squared, 1/900, is -1. The first update left no waiting
    // time, so this one steps at once and then has half an interval left. A vertex that went from
    // z = 1 to 0 is drawn at 0.5.
    Update(cloth, 0.5f / 30, 0, {0, 0, -900}); // one step, every particle 1 lower; half the next to wait
    const std::vector<GrVec3> current = Current(cloth), previous = Previous(cloth);
    const Output out = Draw(cloth);
    for (u32 i = 0; i < 4; ++i) EXPECT_NEAR(out.Position(i).z, (current[i].z + previous[i].z) / 2, 1e-4) << i;
}

// Switching to a coarser level keeps the leading vertices. Switching back computes the missing
// ones as weighted sums of three vertices that the coarser level has.
TEST_F(GrClothTest, LevelsKeepTheirCommonVerticesAndRebuildTheOthers) {
    HGrCloth cloth = Grid(2, 3);
    CIGrCloth *ptr = Object(cloth);
    GrClothSetLod(cloth, 1); // one level only: stays at level 0
    EXPECT_EQ(ptr->m_lodLevel, 0u);

    // Level 1: the top four vertices; vertices 4 and 5 halfway below 2 and 3.
    const u16 indices[6] = {0, 2, 1, 1, 2, 3};
    // Three weights and three indices for each rebuilt vertex. Vertex 4 is 1.5 x vertex 2 - 0.5 x
    // vertex 0, at rest 1.5 x 1 - 0.5 x 2 = 0.5. The weights add up to 1, so moving the whole
    // cloth moves the rebuilt vertices equally.
    const f32 weights[6] = {1.5f, -0.5f, 0, 0, -0.5f, 1.5f};
    const u16 triples[6] = {2, 0, 1, 1, 1, 3};
    GrClothAddLod(cloth, 4, 6, indices, weights, triples);
    EXPECT_EQ(ptr->m_numLodLevels, 2u);
    Update(cloth, 0.04f);
    GrClothSetLod(cloth, 1);
    EXPECT_EQ(ptr->m_lodLevel, 1u);
    EXPECT_EQ(ptr->GetVertexCount(), 4u);
    EXPECT_EQ(ptr->GetIndexCount(), 6u);
    // No time is left to wait, so the short update that follows makes a step at level 1 and gives
    // the return to level 0 moved positions to start from.
    EXPECT_EQ(ptr->m_timeToNextStep, 0);
    Update(cloth, 0.01f, 0, {0, 0, -900});
    GrClothSetLod(cloth, 0);
    EXPECT_EQ(ptr->m_lodLevel, 0u);
    const std::vector<GrVec3> p = Current(cloth);
    ASSERT_EQ(p.size(), 6u);
    // At rest level 0 has vertex 4 at z = 0, which the weights do not give, so a match shows that
    // it was rebuilt and not merely kept.
    EXPECT_NEAR(p[4].z, 1.5f * p[2].z - 0.5f * p[0].z, 1e-5);
    EXPECT_NEAR(p[5].x, -0.5f * p[1].x + 1.5f * p[3].x, 1e-5);
    // The normals must grow back with the level, or drawing six vertices would run past four
    // entries.
    EXPECT_EQ(ptr->m_normals->Count(), 6u);
    EXPECT_EQ(Draw(cloth).vertices.size(), 6u * 32);
}

TEST_F(GrClothTest, SoftLockPullsOutputTowardsTheSkinnedPosition) {
    HGrCloth cloth = Grid(2, 2, GR_CLOTH_SOFT_LOCK);
    // One weight for each unlocked vertex, so 2 for this grid of 4 with its top row locked.
    const f32 weights[2] = {0, 1};
    GrClothSetSoftLock(cloth, 2, weights);
    Update(cloth, 0.04f);
    // A whole interval passes after a step that left no waiting time, so the output shows the
    // newest positions without blending.
    Update(cloth, 1.0f / 30, 0, {0, 0, -900}); // every particle 1 lower
    const Output out = Draw(cloth);
    EXPECT_NEAR(out.Position(2).z, -1, 1e-4); // weight 0: where the simulation put it
    EXPECT_NEAR(out.Position(3).z, 0, 1e-4);  // weight 1: its skinned position
}

// A cloth that is off reports no vertices or indices, so there is nothing to draw. An update
// leaves the pending reset and the waiting time alone, so the cloth is still placed at its anchor
// by the first step after it is switched on.
TEST_F(GrClothTest, SwitchedOffClothsNeitherStepNorDraw) {
    HGrCloth cloth = Grid(3, 3);
    GrClothEnable(false);
    EXPECT_EQ(Object(cloth)->GetVertexCount(), 0u);
    EXPECT_EQ(Object(cloth)->GetIndexCount(), 0u);
    Update(cloth, 0.5f);
    EXPECT_TRUE(Object(cloth)->m_resetPending);
    EXPECT_EQ(Object(cloth)->m_timeToNextStep, 0);
    GrClothEnable(true);
    EXPECT_EQ(Object(cloth)->GetVertexCount(), 9u);
    EXPECT_EQ(IGrDynGetVertexCount(Object(cloth)->GetId()), 9u);
    EXPECT_EQ(IGrDynGetFvf(Object(cloth)->GetId()), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0);
}

// Counts and indices from a model file are checked before they are used. A refusal returns null or
// leaves the cloth as it was, and logs one line without asserting.
TEST_F(GrClothTest, ModelFileValuesOutsideTheArraysAreRefused) {
    const f32 vertices[4 * 5] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0};
    const u16 good[3] = {0, 1, 2}, bad[3] = {0, 1, 4};
    // The far group belongs to vertex 1. With one locked vertex only a soft lock covers that
    // entry, which is why the soft-lock case locks one vertex and the other case two.
    const u32 groups[4] = {0, 1, 0, 0}, farGroups[4] = {0, 2, 0, 0};
    const u32 counts[2] = {1, 1}, zeroCounts[2] = {1, 0}, fiveCounts[2] = {5, 1}, indices[2] = {0, 1};
    struct Case {
        const char *what;
        u32 texSets, vertexCount, indexCount;
        const u16 *indices;
        u32 locked;
        const u32 *groups, *counts;
        u32 flags;
    } const cases[] = {
        {"no texture sets", 0, 4, 3, good, 2, groups, counts, 0},
        {"five texture sets", 5, 4, 3, good, 2, groups, counts, 0},
        {"an index past the vertices", 1, 4, 3, bad, 2, groups, counts, 0},
        {"a partial triangle", 1, 4, 2, good, 2, groups, counts, 0},
        {"more locked than vertices", 1, 4, 3, good, 5, groups, counts, 0},
        {"a vertex group past the groups", 1, 4, 3, good, 2, farGroups, counts, 0},
        {"soft-lock groups past the groups", 1, 4, 3, good, 1, farGroups, counts, GR_CLOTH_SOFT_LOCK},
        {"a group of no transforms", 1, 4, 3, good, 2, groups, zeroCounts, 0},
        {"a group of five transforms", 1, 4, 3, good, 2, groups, fiveCounts, 0},
        {"more vertices than 16-bit indices reach twice", 1, 40000, 0, good, 0, groups, counts, 1},
    };
    // Backs the case of 40000 vertices, which doubled would be 80000, more than the 65536 that a
    // 16-bit index can name.
    std::vector<f32> many(40000 * 5, 0.0f);
    for (const Case &c : cases) {
        s_log.clear();
        // The small array holds four vertices of one texture set, 20 floats. Five sets would need
        // 52, so that count has to be refused before the vertices are read.
        const void *data = c.vertexCount > 4 ? (const void *)many.data() : (const void *)vertices;
        EXPECT_EQ(GrClothCreate(c.texSets, c.vertexCount, data, c.indexCount, c.indices, c.locked, c.groups,
                                2, c.counts, 2, indices, c.flags),
                  nullptr)
            << c.what;
        EXPECT_EQ(s_log.size(), 1u) << c.what;
    }
    s_log.clear();
    // The same arrays with no bad value among them are accepted silently, so the refusals above
    // come from the one value that each case changes.
    HGrCloth cloth = GrClothCreate(1, 4, vertices, 3, good, 2, groups, 2, counts, 2, indices, 0);
    ASSERT_NE(cloth, nullptr);
    m_cloths.push_back(cloth);
    EXPECT_TRUE(s_log.empty());
    CIGrCloth *ptr = Object(cloth);

    // The first pair is valid and the second names vertex 4 of 4. The call must be refused as a
    // whole, with no first constraint left behind.
    const u16 pairs[4] = {0, 3, 1, 4};
    const f32 lengths[2] = {1, 1};
    const f32 weights[3] = {0.5f, 0.5f, 0.5f};
    // A level of 3 vertices leaves one to rebuild, which uses the first triple. The far triple
    // names vertex 3, which such a level does not have.
    const u16 triples[6] = {0, 1, 2, 0, 1, 2}, farTriples[6] = {0, 1, 3, 0, 1, 2};
    const std::vector<std::pair<const char *, std::function<void()>>> setters = {
        {"a constraint past the vertices", [&] { GrClothAddConstraints(cloth, 0, 2, pairs, lengths); }},
        {"constraints of level 2", [&] { GrClothAddConstraints(cloth, 2, 1, pairs, lengths); }},
        {"constraints of a level not built", [&] { GrClothAddConstraints(cloth, 1, 1, pairs, lengths); }},
        {"a level with fewer vertices than locked",
         [&] { GrClothAddLod(cloth, 1, 0, good, weights, triples); }},
        {"a level with more vertices than level 0",
         [&] { GrClothAddLod(cloth, 5, 0, good, weights, triples); }},
        {"a level rebuilt from a vertex it lacks",
         [&] { GrClothAddLod(cloth, 3, 3, good, weights, farTriples); }},
        {"a level with an index past it", [&] { GrClothAddLod(cloth, 2, 3, good, weights, triples); }},
        {"soft-lock weights for another count", [&] { GrClothSetSoftLock(cloth, 3, weights); }},
        {"soft lock without a group per vertex", [&] { GrClothSetSoftLock(cloth, 2, weights); }},
        {"a shape of type 3",
         [&] {
             GrClothAddShape(cloth, 3, 0, {}, {0, 0, 1}, 1);
         }},
        {"a shape on a bone past the groups",
         [&] {
             GrClothAddShape(cloth, 0, 2, {}, {0, 0, 1}, 1);
         }},
    };
    // The setters share one cloth, so a refused call that changed something could alter the
    // outcome of a later one.
    for (const auto &[what, call] : setters) {
        s_log.clear();
        call();
        EXPECT_EQ(s_log.size(), 1u) << what;
    }
    // Vertex indices, levels, weights and shapes were all refused above, and none may have left a
    // trace.
    EXPECT_EQ(ptr->m_cps[0].m_constraints.Count(), 0u);
    EXPECT_EQ(ptr->m_numLodLevels, 1u);
    EXPECT_EQ(ptr->m_softLock.Count(), 0u);
    EXPECT_EQ(ptr->m_shapes.Count(), 0u);
    // What fits is taken.
    GrClothAddLod(cloth, 3, 3, good, weights, triples);
    EXPECT_EQ(ptr->m_numLodLevels, 2u);
    GrClothAddLod(cloth, 3, 3, good, weights, triples); // a second time
    // One line is left from the last refused setter and one comes from adding the level a second
    // time. The accepted level logged nothing.
    EXPECT_EQ(s_log.size(), 2u);
}

TEST_F(GrClothTest, MisuseIsAsserted) {
    TestExpectAssertion(
        [this] {
            // The shape sits on bone 1, so the update has to look up a second transform in an
            // array that now holds one.
            HGrCloth cloth = Grid(3, 3);
            s_transforms.resize(1); // the submodel has fewer transforms than the cloth's groups
            GrClothAddShape(cloth, GR_CLOTH_SHAPE_SPHERE, 1, {}, {0, 0, 1}, 1);
            Update(cloth, 0.04f);
        },
        "index < m_count");
    TestExpectAssertion(
        [this] {
            HGrCloth cloth = Grid(3, 3);
            // Room for 9 vertices of 32 bytes and the grid's 24 indices, so the vertex format is
            // the one argument that does not match.
            u8 out[9 * 32];
            u16 indices[24];
            u32 pretransformed;
            Object(cloth)->OutputVertices(9, out, GR_FVF_POSITION, 24, indices, s_transforms.data(), nullptr,
                                          &pretransformed, 0);
        },
        "vertexFvf == m_fvf");
}

// Two runs with the same input must agree to the byte, with constraints, a shape, a moving anchor,
// blending and both options involved. State carried over from one cloth to the next would show up
// here.
TEST_F(GrClothTest, ReplaysGiveTheSameVertexBytes) {
    auto run = [this] {
        HGrCloth cloth = Grid(6, 6, GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE_NORMALS, 2);
        Constrain(cloth, 6, 6);
        GrClothAddShape(cloth, GR_CLOTH_SHAPE_SPHERE, 1, {2.5f, 1, 1}, {0, 0, 1}, 1.5f);
        // At 1/60 s per frame about every second update makes a step, so waiting time and blending
        // are covered as well.
        for (u32 frame = 0; frame < 120; ++frame) {
            s_transforms[0] = Translation(std::sin((f32)frame * 0.05f) * 2, 0, 0);
            Update(cloth, 1.0f / 60, 4, {0.5f, 2, -9.8f}, 1);
        }
        return Draw(cloth).vertices;
    };
    const std::vector<u8> first = run();
    s_transforms.assign(2, GrMatrixIdentity());
    // 36 vertices doubled, each of 24 bytes plus two texture sets of 8.
    EXPECT_EQ(first.size(), 72u * 40);
    EXPECT_EQ(first, run());
}

} // namespace

namespace {

// Cloth and streaks as the geometry of real models: the model's world transform reaches the cloth through
// the model's transform services, and the back end's services read both kinds.
TEST(GrClothModelTest, ModelsCarryClothAndStreaks) {
    GrTransformInit();
    GrMaterialRegister();
    GrModelRegister();
    HGrTexture texture = (HGrTexture)HandleCreate(new CIGrIdObject(DDI_ID_TEXTURE), "HGrTexture",
                                                  GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
    const u32 op = GR_TEXOP_LOAD, flags = 0;
    const i32 texTransform = -1;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, &texTransform, 0, GR_SORT_OPAQUE);

    const f32 vertices[4 * 5] = {0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1};
    const u16 indices[6] = {0, 2, 1, 1, 2, 3};
    // Without group arrays the cloth has a single group, so both locked vertices follow the
    // submodel's one transform.
    HGrCloth cloth = GrClothCreate(1, 4, vertices, 6, indices, 2, nullptr, 1, nullptr, 0, nullptr, 0);
    HGrStreak streak = GrStreakCreate(0);
    GrStreakAddEmitter(streak, 1, 0.1f, 1, 0);
    const void *geometry[2] = {cloth, streak};
    const HGrMaterial materials[2] = {material, material};
    HGrModel model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    GrModelSetDebugTag(model, 5);
    // The identity comes first, so that the translation by 7 is all the world matrix holds when
    // the model takes it over.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 7, 0});
    GrModelSetTransform(model, 0);

    // Comes after GrModelSetTransform, because the update reads the model's transforms. Gravity
    // acts along z only, so y stays exactly 7.
    GrClothUpdate(cloth, 0.04f, 2, model, 0, {0, 0, -9.8f}, 1);
    auto *clothPtr = (CIGrCloth *)HandleGetObject(cloth, GR_GEOMETRY_ACCESS_KEY);
    EXPECT_EQ(clothPtr->GetDebugTag(), 5u);
    EXPECT_EQ(clothPtr->m_cps[0].Current()[3].y, 7);
    EXPECT_EQ(clothPtr->m_anchor.m[7], 7);
    GrStreakUpdateEmitter(streak, 0, 0.25f, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    // The bound is brought up to date after the emitter has moved, before its extent is checked
    // below.
    GrStreakUpdateBound(streak);

    u32 count = 0;
    const GrMatrix *transforms = IGrModelGetSubmodelTransforms(GrModelGetObject(model), 0, &count);
    ASSERT_EQ(count, 1u);
    const u32 clothId = clothPtr->GetId();
    // Sizes the buffers through the id-based services, so these must find the cloth and agree with
    // the 4 vertices and 6 indices passed below.
    std::vector<u8> out((size_t)IGrDynGetVertexCount(clothId) * GrFvfGetCountedSize(IGrDynGetFvf(clothId)));
    std::vector<u16> outIndices(IGrDynGetIndexCount(clothId));
    u32 pretransformed = 0;
    clothPtr->OutputVertices(4, out.data(), IGrDynGetFvf(clothId), 6, outIndices.data(), transforms, nullptr,
                             &pretransformed, 0);
    f32 locked[3];
    memcpy(locked, out.data(), sizeof(locked)); // vertex 0, locked: placed by the model's transform
    EXPECT_EQ(locked[1], 7);
    EXPECT_EQ(locked[2], 1);
    auto *streakPtr = (CIGrStreak *)HandleGetObject(streak, GR_GEOMETRY_ACCESS_KEY);
    EXPECT_EQ(IGrDynGetVertexCount(streakPtr->GetId()), 6u);
    EXPECT_EQ(IGrDynGetIndexCount(streakPtr->GetId()), 12u);
    EXPECT_EQ(streakPtr->m_bound.m_boxExtent.x, 0.5f);

    // Handles are closed while the material and model services are still registered, the model
    // before the geometry and material it was built from.
    HandleClose(model);
    HandleClose(cloth);
    HandleClose(streak);
    HandleClose(material);
    HandleClose(texture);
    g_grMaterialSeam.Register(nullptr);
    g_grModelSeam.Register(nullptr);
    GrTransformInit();
}

} // namespace

} // namespace grcloth_test
