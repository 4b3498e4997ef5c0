// Keyed tracks, quaternions and the pose walk: key search at the edges, interpolation of each kind, the
// quaternion mix across hemispheres, and the walk over generated skeletons (levels, slotless nodes,
// billboards, scale, action points, texture animations on the channel time and on the model clock). Then
// the sequences: channel time, transitions, seam smoothing, fallbacks, timed blends, deformers and the
// attachments and sound events that fire on the way.
#include "engine/gr/grbuild.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlkeys.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace mdlpose_test {

// A packed track: the times, then each key's values as floats or bytes.
MdlBytes FloatTrack(const std::vector<i32> &times, const std::vector<f32> &values) {
    MdlBytes t(4 * times.size() + 4 * values.size());
    for (size_t i = 0; i < times.size(); ++i) MdlPutU32(t.data() + 4 * i, (u32)times[i]);
    for (size_t i = 0; i < values.size(); ++i) MdlPutF32(t.data() + 4 * (times.size() + i), values[i]);
    return t;
}
MdlBytes ByteTrack(const std::vector<i32> &times, const std::vector<u8> &values) {
    MdlBytes t(4 * times.size());
    for (size_t i = 0; i < times.size(); ++i) MdlPutU32(t.data() + 4 * i, (u32)times[i]);
    t.insert(t.end(), values.begin(), values.end());
    return t;
}

TEST(MdlKeysTest, KeyFindAndKeyIndexAtTheEdgesAndInside) {
    struct Case {
        std::vector<i32> times;
        i32 time;
        u32 lower;
        f32 fraction;
        u32 index;
    } cases[] = {
        {{0, 100, 300}, -50, 0, 0.0f, 0},      // before the first key
        {{0, 100, 300}, 0, 0, 0.0f, 0},        // at the first key
        {{0, 100, 300}, 200, 1, 0.5f, 1},      // inside
        {{0, 100, 300}, 100, 1, 0.0f, 1},      // on an inner key
        {{0, 100, 300}, 300, 1, 1.0f, 2},      // at the last key
        {{0, 100, 300}, 9999, 1, 1.0f, 2},     // after it
        {{50}, 10, 0, 0.0f, 0},                // one key is a constant
        {{50}, 90, 0, 0.0f, 0},                //
        {{0, 100, 100, 200}, 100, 2, 0.0f, 2}, // equal times make a step
        {{0, 100, 100, 200}, 99, 0, 0.99f, 0},
        {{-200, -100, 0, 100, 200, 300, 400}, 350, 5, 0.5f, 5},
        {{-200, -100, 0, 100, 200, 300, 400}, -150, 0, 0.5f, 0},
    };
    for (const Case &c : cases) {
        const MdlBytes t = FloatTrack(c.times, {});
        u32 lower = 77;
        const f32 f = KeyFind(t.data(), (u32)c.times.size(), c.time, &lower);
        EXPECT_EQ(lower, c.lower) << c.time;
        EXPECT_NEAR(f, c.fraction, 1e-6f) << c.time;
        EXPECT_EQ(KeyIndex(t.data(), (u32)c.times.size(), c.time), c.index) << c.time;
    }
}

TEST(MdlKeysTest, EachKindInterpolates) {
    const MdlBytes vec = FloatTrack({0, 100, 300}, {0, 0, 0, 10, 20, 30, 30, 20, 10});
    const GrVec3 v = TrackVec3(vec.data(), 3, 200);
    EXPECT_FLOAT_EQ(v.x, 20);
    EXPECT_FLOAT_EQ(v.y, 20);
    EXPECT_FLOAT_EQ(v.z, 20);
    const GrVec3 first = TrackVec3(vec.data(), 3, -10), last = TrackVec3(vec.data(), 3, 400);
    EXPECT_FLOAT_EQ(first.x, 0);
    EXPECT_FLOAT_EQ(last.x, 30);

    const MdlBytes v4 = FloatTrack({0, 100}, {0, 1, 2, 3, 4, 5, 6, 7});
    const GrVec4 w = TrackVec4(v4.data(), 2, 25);
    EXPECT_FLOAT_EQ(w.x, 1);
    EXPECT_FLOAT_EQ(w.w, 4);

    const MdlBytes f = FloatTrack({0, 100}, {2, 4});
    EXPECT_FLOAT_EQ(TrackFloat(f.data(), 2, 75), 3.5f);
    const MdlBytes one = FloatTrack({10}, {7});
    EXPECT_FLOAT_EQ(TrackFloat(one.data(), 1, 500), 7);

    const MdlBytes b = ByteTrack({0, 100}, {0, 255});
    EXPECT_EQ(TrackByte(b.data(), 2, 50), 127); // truncated

    // B, G, R, A keys: per byte truncated, alpha multiplied by the factor.
    const MdlBytes c = ByteTrack({0, 100}, {0, 10, 200, 255, 100, 20, 0, 55});
    EXPECT_EQ(TrackColor(c.data(), 2, 50, 1.0f), 0x9B640F32u);
    EXPECT_EQ(TrackColor(c.data(), 2, 50, 0.5f), 0x4D640F32u);
    EXPECT_EQ(TrackColor(c.data(), 2, 100, 1.0f), 0x37001464u);

    const MdlBytes light = ByteTrack({0, 100}, {0, 100, 200, 100, 0, 0});
    EXPECT_EQ(TrackLightColor(light.data(), 2, 50), 0x643232u);
}

TEST(MdlKeysTest, QuaternionsMixAcrossHemispheresAndStayUnit) {
    const f32 h = std::sqrt(0.5f);
    struct Case {
        MdlQuat a, b;
        f32 t;
        MdlQuat want;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, h, h}, 1.0f, {0, 0, h, h}},
        {{0, 0, h, h}, {0, 0, -h, -h}, 0.5f, {0, 0, h, h}}, // q and -q: no flip through zero
        {{0, 0, 0, 1}, {0, 0, 0, -1}, 0.3f, {0, 0, 0, 1}},
        {{0, 0, 0, 1}, {0, 0, 1, 0}, 0.5f, {0, 0, h, h}}, // far off unit: divided by the root
        {{0, 0, 0, 2}, {0, 0, 0, 2}, 0.5f, {0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        const MdlQuat q = QuatNlerp(c.a, c.b, c.t);
        EXPECT_NEAR(q.x, c.want.x, 1e-3f);
        EXPECT_NEAR(q.y, c.want.y, 1e-3f);
        EXPECT_NEAR(q.z, c.want.z, 1e-3f);
        EXPECT_NEAR(q.w, c.want.w, 1e-3f);
    }
    // Near unit length the two Newton steps land within a few ulps of 1.
    const MdlQuat near = QuatNlerp({0.1f, 0.2f, 0.3f, 0.92f}, {0.1f, 0.2f, 0.3f, 0.92f}, 0.5f);
    EXPECT_NEAR(near.x * near.x + near.y * near.y + near.z * near.z + near.w * near.w, 1.0f, 1e-4f);

    // A quarter turn about z with a translation in the fourth column.
    f32 m[3][4];
    QuatToMatrix({0, 0, h, h}, {1, 2, 3}, m);
    const f32 want[3][4] = {{0, 1, 0, 1}, {-1, 0, 0, 2}, {0, 0, 1, 3}};
    for (u32 r = 0; r < 3; ++r)
        for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(m[r][k], want[r][k], 1e-6f) << r << k;
    QuatNlerpToMatrix({0, 0, 0, 1}, {0, 0, h, h}, 1.0f, m);
    EXPECT_NEAR(m[0][1], 1, 1e-6f);
    EXPECT_EQ(m[0][3], 0);
}

// ---- the walk ------------------------------------------------------------------------------------------

MdlGenNode Node(f32 x, f32 y, f32 z, u32 flags) {
    MdlGenNode n;
    n.pivot[0] = x, n.pivot[1] = y, n.pivot[2] = z;
    n.flags = flags;
    return n;
}
constexpr u32 AP1 = 1 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;

class MdlPoseTest : public MdlArchiveTest {
protected:
    static constexpr u32 WIDTH = 32, HEIGHT = 32;
    void SetUp() override {
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
    }
    void TearDown() override {
        for (HModel model : m_models) HandleCloseSafe(model);
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        m_testDevice.Close();
        g_grMaterialDataSeam.Register(nullptr);
        m_testDevice.Unregister();
        MdlArchiveTest::TearDown();
    }
    CModel *Create(u32 fileId, const MdlGenModel &gen) {
        const MdlTestBloated bloated = MdlTestBloatInMemory(MdlTestBuild(gen));
        EXPECT_TRUE(bloated.ok);
        Put(fileId, MDL_STREAM_MODEL, bloated.model);
        // Blit slot 0 gives the material its colour.
        HGrTexture colour = GrTextureCreateSolidColor(0xFFFFFFFF);
        HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {colour};
        HModel model = ModelCreate(ArchiveName(fileId).c_str(), {0, 0, 0}, 0, slots);
        HandleClose(colour);
        m_models.push_back(model);
        CModel *m = ModelGetInstance(model);
        EXPECT_TRUE(m->m_flags & MODEL_FLAG_BUILT);
        return m;
    }
    // The pose at the first channel's time, walked from the identity; the walk leaves the stack as it was.
    void Pose(CModel *m, i32 time, f32 weight = 0, i32 time2 = 0) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const GrTransformStackState before = GrTransformGetStackState(GR_TRANSFORM_WORLD);
        m->m_channels[0].time = (u32)time;
        m->m_channels[1].time = (u32)time2;
        m->AnimateSkeleton(weight);
        const GrTransformStackState after = GrTransformGetStackState(GR_TRANSFORM_WORLD);
        EXPECT_EQ(after.pushIndex, before.pushIndex);
    }

    CTestDevice m_testDevice{TEST_DEVICE_LIGHT};
    HGrDevice m_device = nullptr;
    std::vector<HModel> m_models;
};

// A root moving along x, a child, a slotless sibling of that child and its scaled child, each carrying an
// action point.
MdlGenModel Chain() {
    MdlGenModel m = MdlTestPreset("box");
    m.nodes = {Node(0, 0, 0, 0), Node(0, 0, -10, AP1), Node(0, 0, -20, 1 | AP1 | MDL_NODE_FLAG_SLOTLESS),
               Node(0, 5, -20, AP1)};
    m.nodes[0].translationTimes = {0, 100};
    m.nodes[0].translations = {0, 0, 0, 10, 0, 0};
    m.nodes[3].scaleTimes = {0, 100};
    m.nodes[3].scales = {1, 1, 1, 3, 3, 3};
    m.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
    m.skeleton.actionPoints = {{1, {0, 0, 0}, {0, 0}}, {2, {0, 0, 1}, {0, 0}}, {3, {0, 1, 0}, {0, 0}}};
    return m;
}

TEST_F(MdlPoseTest, LevelsSlotlessNodesAndScalePlaceTheActionPoints) {
    CModel *m = Create(0x3001, Chain());
    struct Case {
        i32 time;
        GrVec3 points[3];
    } cases[] = {
        {-100, {{0, 0, -10}, {0, 0, -19}, {0, 6, -20}}},    {0, {{0, 0, -10}, {0, 0, -19}, {0, 6, -20}}},
        {50, {{5, 0, -10}, {5, 0, -19}, {5, 7, -20}}},      {100, {{10, 0, -10}, {10, 0, -19}, {10, 8, -20}}},
        {5000, {{10, 0, -10}, {10, 0, -19}, {10, 8, -20}}},
    };
    for (const Case &c : cases) {
        Pose(m, c.time);
        for (u32 i = 0; i < 3; ++i) {
            const GrVec3 &p = m->m_actionPoints[i].position;
            EXPECT_NEAR(p.x, c.points[i].x, 1e-4f) << c.time << " point " << i;
            EXPECT_NEAR(p.y, c.points[i].y, 1e-4f) << c.time << " point " << i;
            EXPECT_NEAR(p.z, c.points[i].z, 1e-4f) << c.time << " point " << i;
        }
    }
}

// The generated models the character view places things on: every action point is carried by a node, so a
// pose puts each one somewhere finite (an uncarried point would stay unplaced for ever), and points on a
// moving node follow it: the hero's hands lean with the torso as it dies, the dropped item's point falls
// with its pebble, the chest's launch point stays above the lid.
TEST_F(MdlPoseTest, GeneratedCharacterPresetsPlaceEveryActionPoint) {
    constexpr i32 S = (i32)MDL_TICKS_PER_SECOND;
    struct Point {
        u32 index;
        GrVec3 at;
    };
    struct Case {
        const char *preset;
        i32 time;
        std::vector<Point> points; // each within 0.01 of its place
        u32 below; // a point that is at most 60 above the ground (up is -z) at this time, or ~0u
    } cases[] = {
        {"char/hero",
         0,
         {{0, {0, -8, 0}},
          {1, {0, 8, 0}},
          {2, {0, 22, -80}},
          {3, {0, -22, -80}},
          {4, {0, 0, -70}},
          {5, {0, 14, -86}}},
         ~0u},
        {"char/hero", 7 * S, {}, 5},
        {"char/hero", 7 * S, {{0, {0, -8, 0}}, {1, {0, 8, 0}}}, 2},
        {"char/hero", 7 * S, {}, 4},
        {"gadget/chest", 3 * S + 3 * S / 10, {{0, {0, 0, -45}}}, ~0u},
        {"item/drop", 0, {{0, {0, 0, -60}}}, ~0u},
        {"item/drop", 3 * S / 4, {{0, {0, 0, 0}}}, ~0u},
        {"fx/arrow", S / 2, {{0, {0, -18, -4}}, {1, {0, -18, 4}}}, ~0u},
    };
    u32 fileId = 0x3240;
    for (const Case &c : cases) {
        const MdlGenModel gen = MdlTestPreset(c.preset);
        ASSERT_FALSE(gen.skeleton.actionPoints.empty()) << c.preset;
        CModel *m = Create(fileId++, gen);
        Pose(m, c.time);
        for (u32 i = 0; i < gen.skeleton.actionPoints.size(); ++i) {
            const GrVec3 &p = m->m_actionPoints[i].position;
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                << c.preset << " at " << c.time << ": point " << i << " is not placed";
        }
        for (const Point &want : c.points) {
            const GrVec3 &p = m->m_actionPoints[want.index].position;
            EXPECT_NEAR(p.x, want.at.x, 0.01f) << c.preset << " at " << c.time << ": point " << want.index;
            EXPECT_NEAR(p.y, want.at.y, 0.01f) << c.preset << " at " << c.time << ": point " << want.index;
            EXPECT_NEAR(p.z, want.at.z, 0.01f) << c.preset << " at " << c.time << ": point " << want.index;
        }
        if (c.below != ~0u)
            EXPECT_GT(m->m_actionPoints[c.below].position.z, -60.0f) << c.preset << ": point " << c.below;
    }
}

TEST_F(MdlPoseTest, BillboardsFaceTheViewAndTheVerticalFlagWins) {
    struct Case {
        u32 flags;
        GrVec3 direction;
    } cases[] = {
        {0, {1, 0, 0}},
        {MDL_NODE_FLAG_BILLBOARD, {-std::sqrt(0.5f), 0, std::sqrt(0.5f)}},
        {MDL_NODE_FLAG_BILLBOARD_VERTICAL, {-1, 0, 0}},
        {MDL_NODE_FLAG_BILLBOARD | MDL_NODE_FLAG_BILLBOARD_VERTICAL, {-1, 0, 0}},
    };
    ModelPushView();
    ModelSetView(0, 0, 0, 1, 0, -1);
    u32 id = 0x3010;
    for (const Case &c : cases) {
        MdlGenModel gen = MdlTestPreset("box");
        // A rotated node: the billboard drops its rotation, a plain node keeps it.
        gen.nodes = {Node(0, 0, 0, AP1 | c.flags)};
        gen.nodes[0].rotationTimes = {0, 100};
        const f32 h = std::sqrt(0.5f);
        gen.nodes[0].rotations = {0, 0, 0, 1, 0, 0, 0, 1};
        if (!c.flags) gen.nodes[0].rotations = {0, 0, h, h, 0, 0, h, h};
        gen.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
        gen.skeleton.actionPoints = {{1, {0, 0, 0}, {0, 0}}};
        CModel *m = Create(id++, gen);
        Pose(m, 50);
        const GrVec3 &d = m->m_actionPoints[0].direction;
        EXPECT_NEAR(d.x, c.direction.x, 1e-4f) << c.flags;
        EXPECT_NEAR(d.y, c.direction.y, 1e-4f) << c.flags;
        EXPECT_NEAR(d.z, c.direction.z, 1e-4f) << c.flags;
    }
    ModelPopView();
}

TEST_F(MdlPoseTest, BlendedChannelsAndWeightZeroReadOnlyTheFirst) {
    MdlGenModel gen = Chain();
    // A second sequence on the same nodes; the first channel plays [0, 100), the second [200, 300).
    gen.nodes[0].translationTimes = {0, 100, 200, 300};
    gen.nodes[0].translations = {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 20, 0};
    CModel *m = Create(0x3020, gen);
    m->m_channels[1].sequence = 0;
    struct Case {
        f32 weight;
        GrVec3 point;
    } cases[] = {{0, {10, 0, -10}}, {0.25f, {7.5f, 5, -10}}, {1, {0, 20, -10}}};
    for (const Case &c : cases) {
        Pose(m, 100, c.weight, 300);
        const GrVec3 &p = m->m_actionPoints[0].position;
        EXPECT_NEAR(p.x, c.point.x, 1e-4f) << c.weight;
        EXPECT_NEAR(p.y, c.point.y, 1e-4f) << c.weight;
        EXPECT_NEAR(p.z, c.point.z, 1e-4f) << c.weight;
    }
}

TEST_F(MdlPoseTest, NodeOverridesCompoundOnTheirNode) {
    CModel *m = Create(0x3030, Chain());
    // Two records on the root: each mixes the first channel's node with the record's time.
    m->m_nodeOverrides.Add({{0, 100, 0}, 0, 0.5f});
    m->m_nodeOverrides.Add({{0, 100, 0}, 0, 1.0f});
    Pose(m, 0);
    // 0.5 x 10 from the first, then 10 more from the second.
    EXPECT_NEAR(m->m_actionPoints[0].position.x, 15, 1e-4f);
    m->m_nodeOverrides.Clear();
    Pose(m, 0);
    EXPECT_NEAR(m->m_actionPoints[0].position.x, 0, 1e-4f);
}

TEST_F(MdlPoseTest, TextureAnimationsFollowTheChannelOrTheModelClock) {
    MdlGenModel gen = MdlTestPreset("box");
    gen.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_TEXTURE_ANIMS;
    gen.skeleton.textureAnims.resize(2);
    for (MdlTextureAnim &a : gen.skeleton.textureAnims) {
        a.tracks[0].times = {0, 50000};
        a.tracks[0].values = {0, 0, 0, 1, 0, 0};
        a.tracks[1].times = {0, 30000};
        a.tracks[1].values = {1, 1, 1, 1, 1, 1};
    }
    gen.skeleton.textureAnims[1].flags = 0x08000000; // on the model clock
    CModel *m = Create(0x3040, gen);
    struct Case {
        u32 clock;
        i32 time, time2;
        f32 weight;
        f32 channelX, clockX; // translation of each animation's texture transform
    } cases[] = {
        {0, 25000, 0, 0, 0.0f, -0.5f},
        {75000, 25000, 0, 0, 0.0f, 0.0f},
        {100000, 0, 0, 0, -0.5f, -0.5f},
        {0xFFFFFFFFu - 0xFFFFFFFFu % 50000 + 25000 - 50000, 0, 0, 0, -0.5f, 0.0f},
        // During a transition the first channel alone decides; a whole weight blends to the second.
        {0, 25000, 50000, 0.5f, 0.0f, -0.5f},
        {0, 25000, 50000, 1.0f, 0.5f, -0.5f},
    };
    for (const Case &c : cases) {
        s_modelClock = c.clock;
        Pose(m, c.time, c.weight, c.time2);
        const CIGrModel *gr = GrModelGetObject(m->m_grModel);
        ASSERT_GE(gr->m_textureTransform.Count(), 2u);
        EXPECT_NEAR(gr->m_textureTransform[0].m[3], c.channelX, 1e-5f) << c.clock << " " << c.weight;
        EXPECT_NEAR(gr->m_textureTransform[1].m[3], c.clockX, 1e-5f) << c.clock;
    }
    s_modelClock = 0;
}

// The strip seen face on (its plane y = 0 turned to face the camera, its height upwards) posed at a time, as
// a mask of lit pixels.
std::string StripPicture(HGrDevice device, CModel *m, i32 time) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{-32, -32, 32, 32}, 1000);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const f32 r0[4] = {1, 0, 0, 0}, r1[4] = {0, 0, 1, 30}, r2[4] = {0, -1, 0, 200};
    GrTransformLoad(GR_TRANSFORM_WORLD, GrMatrixFromRows(r0, r1, r2));
    m->m_channels[0].time = (u32)time;
    m->AnimateSkeleton(0);
    GrModelCaptureView(m->m_grModel);
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF000000);
    GrDeviceRenderModels(device, 1, &m->m_grModel, 0);
    std::vector<u32> pixels(32 * 32);
    GrDeviceCaptureBackBuffer(device, GR_FORMAT_ARGB8888, ImgDims{32, 32}, pixels.data());
    GrDeviceEndFrame(device);
    std::string mask;
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 32; ++x) mask += (pixels[y * 32 + x] & 0xFFFFFF) ? '#' : '.';
        mask += '\n';
    }
    return mask;
}

// The strip at its first three keys (0, 1 and 2 seconds of its walk), side by side: straight; the lower half
// tilted and the upper half swung sideways; the upper half turned away edge-on.
TEST_F(MdlPoseTest, TheStripBendsWithItsNodes) {
    const char *golden =
        "................................|................................|................................\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|..............#####.............|..............#####.............\n"
        "..............#####.............|.............#####..............|..............#####.............\n"
        "..............#####.............|............######..............|..............#####.............\n"
        "..............#####.............|...........######...............|................#...............\n"
        "..............#####.............|..........######................|................................\n"
        "..............#####.............|........#######.................|................................\n"
        "..............#####.............|.......#######..................|................................\n"
        "..............#####.............|......#######...................|................................\n"
        "..............#####.............|.....#######....................|................................\n"
        "..............#####.............|.....######.....................|................................\n"
        "..............#####.............|......####......................|................................\n"
        "..............#####.............|.......##.......................|................................\n"
        "..............#####.............|................................|................................\n"
        "..............#####.............|................................|................................\n"
        "..............#####.............|................................|................................\n"
        "..............#####.............|................................|................................\n"
        "..............#####.............|................................|................................\n"
        "................................|................................|................................"
        "\n";
    CModel *m = Create(0x3050, MdlTestPreset("strip"));
    std::vector<std::string> masks;
    for (i32 time : {0, 100000, 200000}) masks.push_back(StripPicture(m_device, m, time));
    std::string joined;
    for (u32 row = 0; row < 32; ++row)
        for (u32 k = 0; k < 3; ++k) joined += masks[k].substr(33 * row, 32) + (k < 2 ? "|" : "\n");
    EXPECT_EQ(joined, golden) << joined;
}


// Body, head and hands combined on the parts' skeleton, seen from the side on a device of its own size.
class MdlComposedPictureTest : public MdlPoseTest {
protected:
    static constexpr u32 SIDE = 64;
    void SetUp() override {
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
    }
    // The instance combined from the three parts for the skeleton, skinned white through blit slot 0.
    CModel *Compose(const MdlGenModel &skeleton) {
        Put(0x3300, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(skeleton)).model);
        std::vector<std::u16string> names;
        for (const char *part : {"parts/body", "parts/head", "parts/hands"}) {
            const u32 id = 0x3301 + (u32)names.size();
            Put(id, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(MdlTestPreset(part))).model);
            names.push_back(ArchiveName(id));
        }
        HGrTexture white = GrTextureCreateSolidColor(0xFFFFFFFF);
        HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {white};
        HModel model = ModelCreateFromSkeleton(ArchiveName(0x3300).c_str(), {0, 0, 0}, 0, slots);
        HandleClose(white);
        m_models.push_back(model);
        const wchar *files[3] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
        ModelSetGeometry(model, 3, files, nullptr);
        EXPECT_EQ(ModelHasGeometry(model), 1u);
        return ModelGetInstance(model);
    }
    // The posed instance seen along +y (heights, which are negative z, upwards; 2 units a pixel), as a mask
    // of lit pixels.
    std::string Picture(CModel *m, i32 time) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{-64, -64, 64, 64}, 1000);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        const f32 r0[4] = {1, 0, 0, 0}, r1[4] = {0, 0, -1, -55}, r2[4] = {0, -1, 0, 200};
        GrTransformLoad(GR_TRANSFORM_WORLD, GrMatrixFromRows(r0, r1, r2));
        m->m_channels[0].time = (u32)time;
        m->AnimateSkeleton(0);
        GrModelCaptureView(m->m_grModel);
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF000000);
        GrDeviceRenderModels(m_device, 1, &m->m_grModel, 0);
        std::vector<u32> pixels(SIDE * SIDE);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{SIDE, SIDE}, pixels.data());
        GrDeviceEndFrame(m_device);
        std::string mask;
        for (u32 y = 0; y < SIDE; ++y) {
            for (u32 x = 0; x < SIDE; ++x) mask += (pixels[y * SIDE + x] & 0xFFFFFF) ? '#' : '.';
            mask += '\n';
        }
        return mask;
    }
};

// Rows of the mask whose lit pixels are not one run: a gap inside the silhouette.
std::vector<u32> SplitRows(const std::string &mask, u32 side) {
    std::vector<u32> rows;
    for (u32 y = 0; y < side; ++y) {
        const std::string row = mask.substr((size_t)(side + 1) * y, side);
        const size_t first = row.find('#'), last = row.rfind('#');
        if (first != std::string::npos && row.find('.', first) < last) rows.push_back(y);
    }
    return rows;
}

// The spine and the neck bend by the test's keys; the parts meet at the waist and the neck, where their seam
// rings were welded onto one transform each, so the bent body shows no gap.
TEST_F(MdlComposedPictureTest, CombinedPartsBendWithoutACrack) {
    MdlGenModel skeleton = MdlTestPreset("parts/skel");
    // Unbent at 0, turned 0.6 radians about y at one second.
    const f32 half = 0.3f;
    for (u32 node : {2u, 3u}) {
        skeleton.nodes[node].rotationTimes = {0, MDL_TICKS_PER_SECOND};
        skeleton.nodes[node].rotations = {0, 0, 0, 1, 0, std::sin(half), 0, std::cos(half)};
    }
    CModel *m = Compose(skeleton);
    const std::string straight = Picture(m, 0), bent = Picture(m, 100000);
    EXPECT_EQ(SplitRows(straight, SIDE), std::vector<u32>{}) << straight;
    EXPECT_EQ(SplitRows(bent, SIDE), std::vector<u32>{}) << bent;
    EXPECT_NE(straight, bent);
    const char *golden =
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "............................................####................\n"
        ".......................................#########................\n"
        ".....................................############...............\n"
        "....................................#############...............\n"
        "...................................###############..............\n"
        "..................................################..............\n"
        ".................................###############................\n"
        "................................###############.................\n"
        "...............................##############...................\n"
        "..............................#############.....................\n"
        "..............................############......................\n"
        ".............................#############......................\n"
        "............................#############.......................\n"
        "...........................##############.......................\n"
        "...........................##############.......................\n"
        "...........................#############........................\n"
        "...........................############.........................\n"
        "...........................############.........................\n"
        "...........................###########..........................\n"
        "...........................###########..........................\n"
        "..........................############..........................\n"
        "..........................############..........................\n"
        "..........................#############.........................\n"
        ".........................##############.........................\n"
        "........................##############..........................\n"
        ".......................###############..........................\n"
        ".....................################...........................\n"
        ".................####################...........................\n"
        ".................###################............................\n"
        "................####################............................\n"
        "................##################..............................\n"
        "...............##################...............................\n"
        "...............################.................................\n"
        "...............##############...................................\n"
        "..............##############....................................\n"
        "..............#############.....................................\n"
        ".............#############......................................\n"
        ".............############.......................................\n"
        "............############........................................\n"
        "............###########.........................................\n"
        "...........###########..........................................\n"
        "...........##########...........................................\n"
        ".............#######............................................\n"
        "..............#####.............................................\n"
        "................##..............................................\n"
        ".................#..............................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n"
        "................................................................\n";
    EXPECT_EQ(bent, golden) << bent;
}

} // namespace mdlpose_test

namespace mdlseq_test {

using mdlpose_test::MdlPoseTest;
constexpr u32 S = 100000; // ticks of a second

// Sound events started through the instance's sound seam: the file names, in order.
std::vector<std::string> s_played;
HSound RecordSound(const wchar *fileName, u32, const MathVec3 &, float) {
    const std::u16string wide(fileName);
    s_played.emplace_back(wide.begin(), wide.end());
    return nullptr;
}
bool NoMove(HSound, const MathVec3 &) {
    return false;
}
void NoVariable(HSound, u32, i32) {}
const MdlSoundProcs s_recorder = {RecordSound, NoMove, NoVariable};

MdlSoundEvent Event(u32 sequenceId, u32 time, u32 path) {
    MdlSoundEvent e;
    e.sequenceId = sequenceId;
    e.time = time;
    e.pathIndex = path;
    e.value = 100;
    return e;
}

// The box with four sequences: a loop of one second, a clip played once, a loop whose loop starts 0.1 s in
// and an empty one; sound events on the third.
MdlGenModel Sequences() {
    MdlGenModel m = MdlTestPreset("box");
    MdlSkeleton &k = m.skeleton;
    k.sequences = {{0, 0x10, 0, S, 0, 0, 0, 0},
                   {0, 0x20, S, 2 * S, 0, 0, 0, 0},
                   {0, 0x30, 2 * S, 3 * S, 0, 0, 0, S / 10},
                   {0, 0x40, 3 * S, 3 * S, 0, 0, 0, 0}};
    m.soundNames = {u"a.wav", u"b.wav", u"c.wav"};
    k.header.sectionFlags |= MDL_SKEL_SECTION_SOUND_EVENTS;
    k.soundEvents = {Event(0x30, 5, 0), Event(0x30, S / 10 + 10, 1), Event(0x30, S - 5, 2)};
    return m;
}

class MdlSeqTest : public MdlPoseTest {
protected:
    void SetUp() override {
        MdlPoseTest::SetUp();
        g_mdlSoundSeam.Register(&s_recorder);
        s_played.clear();
    }
    void TearDown() override {
        g_mdlSoundSeam.Register(nullptr);
        MdlPoseTest::TearDown();
    }
};

TEST_F(MdlSeqTest, ChannelsLoopPlayOnceFreezeAndFireTheirSoundWindows) {
    CModel *m = Create(0x3100, Sequences());
    struct Case {
        u32 sequence, flags, time;
        i32 dt;
        u32 wantTime;
        bool changed;
        std::vector<std::string> sounds;
    } cases[] = {
        {0, 0, 10, 30, 40, true, {}},
        {0, 0, S - 10, 30, 20, true, {}},                                      // loop offset 0
        {2, 0, 3 * S - 10, 30, 2 * S + S / 10 + 20, true, {"c.wav", "b.wav"}}, // wraps to L + 20
        {2, 0, 3 * S - 10, 10, 2 * S + S / 10, true, {"c.wav"}},               // reaching the end is L
        {2, 0, 2 * S, 10, 2 * S + 10, true, {"a.wav"}},
        {1, MODEL_PLAY_ONCE, 2 * S - 10, 30, 2 * S, true, {}},
        {1, MODEL_PLAY_ONCE, 2 * S, 30, 2 * S, false, {}}, // at its end: no change, nothing fired
        {1, MODEL_PLAY_FROZEN, S + 7, 30, S + 7, true, {}},
        {3, MODEL_PLAY_FROZEN, 3 * S, 30, 3 * S, false, {}},
        {3, 0, 3 * S, 30, 3 * S + 30, false, {}}, // an empty sequence never changes
    };
    for (const Case &c : cases) {
        s_played.clear();
        MdlChannel channel = {c.flags, c.time, c.sequence};
        EXPECT_EQ(m->AdvanceChannel(&channel, c.dt), c.changed) << c.sequence << " " << c.time;
        EXPECT_EQ(channel.time, c.wantTime) << c.sequence << " " << c.time;
        EXPECT_EQ(s_played, c.sounds) << c.sequence << " " << c.time;
    }
}

TEST_F(MdlSeqTest, RestartsTransitionFromTheOldPose) {
    CModel *m = Create(0x3102, Sequences());
    HModel h = m_models.back();
    ModelPlaySequence(h, 0x20, 0);
    EXPECT_EQ(m->m_channels[0].sequence, 1u);
    EXPECT_EQ(m->m_channels[0].time, S);
    EXPECT_EQ(m->m_channels[1].sequence, 0u); // the old pose fades out over 0.2 s
    EXPECT_EQ(m->m_blendTime, 20000);
    EXPECT_NEAR(m->AdvanceAnimation(5000), 0.75f, 1e-6f);
    // Keeping the time: only the flags change.
    ModelPlaySequence(h, 0x20, MODEL_PLAY_KEEP_TIME | MODEL_PLAY_FROZEN);
    EXPECT_EQ(m->m_channels[0].time, S + 5000);
    EXPECT_EQ(m->m_channels[0].flags, MODEL_PLAY_KEEP_TIME | MODEL_PLAY_FROZEN);
    // A start while the old pose weighs 0.75 keeps the running transition.
    ModelPlaySequence(h, 0x30, 0);
    EXPECT_EQ(m->m_channels[1].sequence, 0u);
    EXPECT_EQ(m->m_blendElapsed, 5000);
    // Once it weighs below 0.5 a start fades out the pose it replaces.
    EXPECT_NEAR(m->AdvanceAnimation(10000), 0.25f, 1e-6f);
    ModelPlaySequence(h, 0x10, 0);
    EXPECT_EQ(m->m_channels[1].sequence, 2u);
    EXPECT_EQ(m->m_blendElapsed, 0);
    // Without a transition the blend state is cleared.
    ModelPlaySequence(h, 0x20, MODEL_PLAY_NO_TRANSITION | MODEL_PLAY_AT_END);
    EXPECT_EQ(m->m_blendTime, 0);
    EXPECT_EQ(m->m_channels[0].time, 2 * S);
}

TEST_F(MdlSeqTest, LoopSeamsBlendWithTheOtherEnd) {
    MdlGenModel gen = Sequences();
    gen.skeleton.sequences[0].end = S; // 100000 ticks, loop offset 0
    CModel *m = Create(0x3103, gen);
    struct Case {
        u32 time;
        f32 weight;
        u32 secondTime;
    } cases[] = {{5000, 0.25f, S}, {15000, 0, 0}, {S - 15000, 0, 0}, {S - 5000, 0.25f, 0}, {0, 0.5f, S}};
    for (const Case &c : cases) {
        m->m_channels[0] = {0, c.time, 0};
        m->m_channels[1] = {0, 0, 0};
        m->m_blendTime = 0;
        EXPECT_NEAR(m->AdvanceAnimation(0), c.weight, 1e-6f) << c.time;
        EXPECT_EQ(m->m_channels[1].time, c.secondTime) << c.time;
    }
}

TEST_F(MdlSeqTest, FallbacksTakeOneStepThenTheFirstSequence) {
    const u32 pairs[][2] = {{0x99, 0x20}, {0x98, 0x97}, {0x96, 0xFFFFFFFF}};
    ModelSetSequenceFallbacks(3, pairs);
    CModel *m = Create(0x3104, Sequences());
    HModel h = m_models.back();
    struct Case {
        u32 id, sequence;
    } cases[] = {{0x30, 2}, {0x99, 1}, {0x98, 0}, {0x96, 0}, {0x77, 0}};
    for (const Case &c : cases) {
        ModelPlaySequence(h, 0x30, MODEL_PLAY_NO_TRANSITION);
        ModelPlaySequence(h, c.id, MODEL_PLAY_NO_TRANSITION);
        EXPECT_EQ(m->m_channels[0].sequence, c.sequence) << std::hex << c.id;
    }
    u32 count = 9, first = 9;
    ModelGetSequenceRange(h, 0x25, &count, &first);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, 2u);
    ModelGetSequenceRange(h, 0x20, &count, &first);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 1u);
    ModelSequenceInfo info;
    ModelGetSequenceInfo(h, 2, &info);
    EXPECT_EQ(info.id, 0x30u);
    EXPECT_FLOAT_EQ(info.duration, 1.0f);
}

TEST_F(MdlSeqTest, TimedBlendsIgnoreASecondCall) {
    CModel *m = Create(0x3105, Sequences());
    HModel h = m_models.back();
    ModelBlendSequence(h, 2, 0.5f, 0.4f, 0.1f, 0.1f, 0.5f);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_TIMED_BLEND);
    EXPECT_EQ(m->m_channels[1].time, 2 * S + S / 2);
    ModelBlendSequence(h, 1, 0, 0.2f, 0, 0, 1.0f);
    EXPECT_EQ(m->m_channels[1].sequence, 2u);
    // Ramping in over 0.1 s: a quarter of the way, a quarter of the ratio.
    EXPECT_NEAR(m->AdvanceAnimation(2500), 0.125f, 1e-6f);
    EXPECT_NEAR(m->AdvanceAnimation(20000), 0.5f, 1e-6f);
    EXPECT_NEAR(m->AdvanceAnimation(17500), 0, 1e-6f); // ended: the flag is cleared
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_TIMED_BLEND);
}

TEST_F(MdlSeqTest, DeformersOverrideTheirNodesUntilStopped) {
    MdlGenModel gen = Sequences();
    gen.nodes = {mdlpose_test::Node(0, 0, 0, 0), mdlpose_test::Node(0, 0, 0, 0),
                 mdlpose_test::Node(0, 0, 0, 0)};
    MdlCounted list;
    list.head.assign(16, 0);
    MdlPutU32(list.head.data() + 4, 0x30);
    list.words = {3, 1};
    gen.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_INDEX_LISTS;
    gen.skeleton.indexLists = {list};
    CModel *m = Create(0x3106, gen);
    HModel h = m_models.back();
    ModelPlayDeformers(h, 0x30, 2.0f, 0);
    ASSERT_EQ(m->m_nodeOverrides.Count(), 2u);
    EXPECT_EQ(m->m_nodeOverrides[0].node, 0u); // sorted by node
    EXPECT_EQ(m->m_nodeOverrides[1].node, 2u);
    EXPECT_EQ(m->m_nodeOverrides[0].weight, 1.0f);
    ModelSetDeformerPosition(h, 0x30, 0.5f);
    EXPECT_EQ(m->m_nodeOverrides[1].channel.time, 2 * S + S / 2);
    ModelPlayDeformers(h, 0x30, 1.0f, MODEL_PLAY_KEEP_TIME);
    EXPECT_EQ(m->m_nodeOverrides[1].channel.time, 2 * S + S / 2);
    ModelPlayDeformers(h, 0x30, 1.0f, MODEL_PLAY_ONCE);
    EXPECT_EQ(m->m_nodeOverrides[1].channel.time, 2 * S);
    EXPECT_EQ(m->m_nodeOverrides.Count(), 2u);
    // A play-once override that reached its end goes.
    m->AdvanceAnimation(S);
    EXPECT_EQ(m->m_nodeOverrides.Count(), 2u);
    m->AdvanceAnimation(1);
    EXPECT_EQ(m->m_nodeOverrides.Count(), 0u);
    ModelPlayDeformers(h, 0x30, 1.0f, 0);
    ModelStopDeformers(h, 0x30);
    EXPECT_EQ(m->m_nodeOverrides.Count(), 0u);
}

TEST_F(MdlSeqTest, AttachmentsOfTheWindowAreCreatedAndLinked) {
    // The attached model names its link point; the parent carries that point.
    MdlGenModel child = MdlTestPreset("box");
    child.skeleton.header.linkActionPoint = 77;
    const MdlTestBloated bloated = MdlTestBloatInMemory(MdlTestBuild(child));
    Put(0x3107, MDL_STREAM_MODEL, bloated.model);
    MdlGenModel gen = Sequences();
    gen.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS | MDL_SKEL_SECTION_PAIRS;
    gen.skeleton.actionPoints = {{77, {0, 0, 0}, {0, 0}}};
    gen.nodes[0].flags |= mdlpose_test::AP1;
    gen.skeleton.pairs.words = {100, 5000};
    gen.skeleton.pairs.first = {0, 0};
    gen.skeleton.pairs.second = {0, 0};
    gen.skeletonNames2 = {ArchiveName(0x3107)};
    CModel *m = Create(0x3108, gen);
    struct Case {
        u32 from, to, linked;
    } cases[] = {{200, 4990, 0}, {4990, 5010, 1}, {5010, 6000, 1}, {0, 101, 2}};
    for (const Case &c : cases) {
        m->SpawnAttachments((i32)c.from, (i32)c.to, {0, 0, 0});
        EXPECT_EQ(m->m_linkedCount, c.linked) << c.from;
    }
}

} // namespace mdlseq_test

namespace mdlrender_test {

using mdlpose_test::MdlPoseTest;

// The box of the default cylinder {36, 72, 0}: the detail measure is the squared distance itself.
MdlGenModel DefaultBox() {
    MdlGenModel m = mdlseq_test::Sequences();
    m.skeleton.cylinders = {{0, 36, 72, 0}};
    return m;
}

TEST_F(MdlPoseTest, TheClockAdvancesInWholeTicks) {
    const u32 before = s_modelClock;
    ModelSystemUpdate(0.1f);
    EXPECT_EQ(s_modelClock - before, 10000u);
    ModelSystemUpdate(0.000019f);
    EXPECT_EQ(s_modelClock - before, 10001u); // truncated
    s_modelClock = before;
}

TEST_F(MdlPoseTest, DetailLevelsFollowTheDistance) {
    CModel *m = Create(0x3200, DefaultBox());
    HModel h = m_models.back();
    struct Case {
        f32 distance;
        bool forced;
        u32 level;
    } cases[] = {{499, false, 1},  {501, false, 2}, {1249, false, 2},
                 {1251, false, 4}, {5000, true, 1}, {10, false, 1}};
    ModelPushView();
    for (const Case &c : cases) {
        ModelSetView(0, -c.distance, 0, 0, 1, 0);
        if (c.forced) ModelForceFullDetail(true);
        TArray<HGrModel> queue{4};
        ModelRender(h, 0, &queue, 0);
        if (c.forced) ModelForceFullDetail(false);
        EXPECT_EQ(m->m_flags2 & 7, c.level) << c.distance;
        EXPECT_EQ(queue.Count(), 1u);
    }
    ModelPopView();
}

TEST_F(MdlPoseTest, RenderFlagsHideForOneFrameAndANullQueueOnlyAdvances) {
    CModel *m = Create(0x3201, DefaultBox());
    HModel h = m_models.back();
    const CIGrModel *gr = GrModelGetObject(m->m_grModel);
    TArray<HGrModel> queue{4};
    ModelRender(h, 0, &queue, MODEL_RENDER_NO_GEOSETS);
    EXPECT_EQ(gr->m_submodel[0].visible, 0u);
    ModelRender(h, 0, &queue, 0);
    EXPECT_NE(gr->m_submodel[0].visible, 0u);
    ModelRender(h, 0, &queue, MODEL_RENDER_EVALUATE_ONLY);

    // A null queue: the sequence moves on, nothing is evaluated or queued.
    m->m_flags &= ~MODEL_FLAG_ANIMATED;
    m->m_flags |= MODEL_FLAG_MOVED;
    const u32 time = m->m_channels[0].time;
    const u32 count = queue.Count();
    ModelRender(h, 0.001f, nullptr, 0);
    EXPECT_EQ(m->m_channels[0].time, time + 100);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_ANIMATED);
    EXPECT_EQ(queue.Count(), count);
}

TEST_F(MdlPoseTest, TheFadeInCountsAcrossTheClocksWrap) {
    CModel *m = Create(0x3202, DefaultBox());
    HModel h = m_models.back();
    struct Case {
        u32 since;
        u32 opacity;
        bool fading;
    } cases[] = {{10000, 63, true}, {20000, 127, true}, {40000, 255, false}};
    for (const Case &c : cases) {
        m->m_fadeStart = 0xFFFFF000u;
        m->m_flags2 |= 0x10 | 0x20;
        s_modelClock = m->m_fadeStart + c.since; // past 2^32: wrapped
        m->m_flags |= MODEL_FLAG_MOVED;
        TArray<HGrModel> queue{4};
        ModelRender(h, 0, &queue, 0);
        EXPECT_EQ(m->m_opacity, c.opacity) << c.since;
        EXPECT_EQ((m->m_flags2 & 0x10) != 0, c.fading) << c.since;
    }
    s_modelClock = 0;
}

// The effects of a frame: clouds gather their time until 500 ticks, cloths switch their reduced mode once
// per change of detail level, and a visibility track toggles its objects at its keys.
TEST_F(MdlPoseTest, EffectsGatherCloudTimeSwitchClothsAndToggleVisibility) {
    CModel *fx = Create(0x3210, MdlTestPreset("fx"));
    ASSERT_EQ(fx->m_clouds.Count(), 1u);
    const i32 gathered[] = {200, 400, 0}; // three frames of 200 ticks: one step of 0.006 s on the third
    for (i32 expected : gathered) {
        fx->AnimateClouds(200);
        EXPECT_EQ(fx->m_cloudTicks, expected);
    }

    MdlGenModel capeGen = MdlTestPreset("cape"); // every vertex in group 0, which follows transform 0
    capeGen.geometry.cloths[0].wordsA = {1};
    capeGen.geometry.cloths[0].wordsB = {0};
    std::fill(capeGen.geometry.cloths[0].perVertex.begin(), capeGen.geometry.cloths[0].perVertex.end(), 0u);
    CModel *cape = Create(0x3211, capeGen);
    ASSERT_EQ(cape->m_iCloths.Count(), 1u);
    struct ClothCase {
        u32 level;
        bool allowed, reduced;
    } cloths[] = {{1, true, false}, {2, true, true}, {2, true, true}, {4, false, true}, {1, false, true},
                  {1, true, false}};
    for (const ClothCase &c : cloths) {
        cape->m_flags2 = (cape->m_flags2 & ~7u) | c.level;
        cape->AnimateCloths(100, c.allowed);
        EXPECT_EQ((cape->m_flags2 & 0x8) != 0, c.reduced) << c.level;
        const auto *cloth = (const CIGrCloth *)HandleGetObject(cape->m_iCloths[0], GR_GEOMETRY_ACCESS_KEY);
        EXPECT_EQ(cloth->m_lodLevel, c.reduced ? cloth->m_numLodLevels - 1 : 0u) << c.level;
    }
    struct ForceCase {
        GrVec3 wind;
        f32 mass;
        GrVec3 force;
    } forces[] = {{{0, 0, 0}, 2, {0, 0, 1960}}, {{10, -20, 30}, 2, {5, -10, 1975}}, {{3, 0, 0}, 0.5f, {6, 0, 490}}};
    for (const ForceCase &c : forces) {
        const GrVec3 f = MdlClothForce(c.wind, c.mass);
        EXPECT_FLOAT_EQ(f.x, c.force.x);
        EXPECT_FLOAT_EQ(f.y, c.force.y);
        EXPECT_FLOAT_EQ(f.z, c.force.z);
    }

    MdlGenModel gen = DefaultBox();
    gen.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_SPANS;
    MdlCounted span;
    span.head.assign(12, 0);
    MdlPutU32(span.head.data(), 5);     // gated by mask bit 5 (no track clears it)
    MdlPutU32(span.head.data() + 4, 3); // three keys, phase 0
    span.words = {0, 100, 200};
    gen.skeleton.spans = {span};
    gen.geometry.header.sectionFlags |= MDL_GEOM_SECTION_LIST_RECORDS;
    gen.geometry.listRecords = {MdlBytes(MDL_LIST_ENTRY_BYTES, 0)}; // submodel 0
    CModel *m = Create(0x3212, gen);
    // Without clouds and links nothing is left, and the instance is still marked stopped.
    EXPECT_EQ(ModelStopEmitters(m_models.back(), true), 0.0f);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_EMITTERS_STOPPED);
    m->m_flags &= ~MODEL_FLAG_EMITTERS_STOPPED;
    const CIGrModel *gr = GrModelGetObject(m->m_grModel);
    struct VisCase {
        i32 time;
        bool shown;
    } vis[] = {{0, false}, {99, false}, {100, true}, {199, true}, {200, false}, {5000, false}, {150, true}};
    for (const VisCase &c : vis) {
        m->m_channels[0].time = (u32)c.time;
        m->AnimateVisibility();
        EXPECT_EQ(gr->m_submodel[0].visible != 0, c.shown) << c.time;
        EXPECT_EQ((m->m_visMask & 1) != 0, c.shown) << c.time;
    }
}

// Colours: fx's cloud (component 0) has a texture-animated material with a colour track, which the cloud
// animates itself; the instance colour (parameter 3) reaches it once after a change and then never again.
TEST_F(MdlPoseTest, TheInstanceColourIsResentOnceAndTextureAnimatedCloudsKeepTheirOwn) {
    CModel *fx = Create(0x3213, MdlTestPreset("fx"));
    ASSERT_EQ(fx->SubmodelCount(), 0u);
    const CIGrModel *gr = GrModelGetObject(fx->m_grModel);
    struct Case {
        bool changed;
        GrVec4 colour;
        u32 expected;
    } cases[] = {
        {false, {0, 0, 0, 0}, 0x12345678},    // the colour track is the cloud's own
        {true, {1, 0.5f, 0, 0}, 0xFFFF7F00},  // a change is sent: R, G, B from the first three values
        {false, {0, 1, 1, 0}, 0x12345678},    // once
        {true, {0.2f, 0.2f, 1, 0}, 0xFF3333FF},
    };
    for (const Case &c : cases) {
        GrModelSetSubmodelColor(fx->m_grModel, 0, 0x12345678);
        fx->m_params[3] = c.colour;
        if (c.changed) fx->m_flags |= MODEL_FLAG_RESEND_COLORS;
        fx->AnimateColors();
        EXPECT_EQ(gr->m_submodel[0].color, c.expected) << std::hex << c.expected;
        EXPECT_FALSE(fx->m_flags & MODEL_FLAG_RESEND_COLORS);
    }
}

// Lightning ends: on their action points, from the instance parameters 1 and 2 (brought into model space),
// or with only the targets' heights taken from parameter 2.
TEST_F(MdlPoseTest, LightningEndsFollowTheirActionPointsOrTheParameters) {
    struct Case {
        u8 flags;
        GrVec3 source, target;
    } cases[] = {
        {0, {3, 4, 5}, {3, 4, 5}},
        {MDL_LIGHTNING_FLAG_TARGET_HEIGHTS, {3, 4, 5}, {3, 4, 12}},
        {MDL_LIGHTNING_FLAG_FROM_PARAMETERS, {7, 8, 9}, {10, 11, 12}},
        {MDL_LIGHTNING_FLAG_FROM_PARAMETERS | MDL_LIGHTNING_FLAG_TARGET_HEIGHTS, {7, 8, 9}, {10, 11, 12}},
    };
    u32 fileId = 0x3220;
    for (const Case &c : cases) {
        MdlGenModel gen = MdlTestPreset("fx");
        gen.geometry.lightnings.records[0] = c.flags;
        CModel *m = Create(fileId++, gen);
        ASSERT_EQ(m->m_lightnings.Count(), 1u);
        m->m_actionPoints[0].position = {3, 4, 5};
        m->m_actionPoints[0].valid = 1;
        m->m_params[1] = {7, 8, 9, 0};
        m->m_params[2] = {10, 11, 12, 0};
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        m->AnimateLightnings(0);
        const CIGrLightning *l = IGrLightningGetObject(m->m_lightnings[0]);
        ASSERT_EQ(l->m_sources.Count(), 2u);
        ASSERT_EQ(l->m_targets.Count(), 1u);
        for (const GrLightningEndpoint &ep : {l->m_sources[0].ep, l->m_sources[1].ep}) {
            EXPECT_FLOAT_EQ(ep.position.x, c.source.x) << (u32)c.flags;
            EXPECT_FLOAT_EQ(ep.position.z, c.source.z) << (u32)c.flags;
        }
        EXPECT_EQ(l->m_sources[1].ep.shape, 1u);
        const GrVec3 &p = l->m_targets[0].ep.position;
        EXPECT_FLOAT_EQ(p.x, c.target.x) << (u32)c.flags;
        EXPECT_FLOAT_EQ(p.y, c.target.y) << (u32)c.flags;
        EXPECT_FLOAT_EQ(p.z, c.target.z) << (u32)c.flags;
        EXPECT_EQ(l->m_targets[0].ep.shape, 2u);
    }
}

} // namespace mdlrender_test
