// Props with model instances over files mdlgen writes, on the software device: instances made on first
// sight, animation steps, the fade of a prop that blocks the view, and the props' ray, bound and altitude
// answers.
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grshader.h"
#include "engine/map/props/props.h"
#include "engine/map/props/propsseam.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"

#include <cmath>
#include <string>
#include <vector>

namespace props_test {

// Every render call: the elapsed time it was given and its mode.
std::vector<std::pair<f32, u32>> s_renders;
void RecordRender(HModel model, f32 elapsed, TArray<HGrModel> *models, u32 mode) {
    s_renders.emplace_back(elapsed, mode);
    g_propsModelSeam.Defaults().render(model, elapsed, models, mode);
}

// A box 40 x 40 wide, from z 0 up to z -40, with one collision layer; cylinder radius 30, top 40.
constexpr u32 MODEL_FILE = 0x2A0100;

class PropsModelTest : public MdlArchiveTest {
protected:
    void SetUp() override {
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(32, 32);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
        m_instances = MdlInstanceCount();
        Put(MODEL_FILE, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(MdlTestPreset("collide"))).model);
        m_name = ArchiveName(MODEL_FILE);
        static const PropsModelProcs s_procs{RecordRender, g_propsModelSeam.Defaults().playSequence};
        g_propsModelSeam.Register(&s_procs);
        s_renders.clear();
        const f32 rect[4] = {0, 0, 36864, 36864};
        m_props = PropsCreate(rect);
    }
    void TearDown() override {
        PropsDestroy(m_props);
        g_propsModelSeam.Register(nullptr);
        EXPECT_EQ(MdlInstanceCount(), m_instances);
        ModelPreloadShutdown();
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        m_testDevice.Close();
        g_grMaterialDataSeam.Register(nullptr);
        m_testDevice.Unregister();
        MdlArchiveTest::TearDown();
    }
    Prop *Place(f32 x, f32 y, u32 flags = 0) {
        return PropsPlace(m_props, {m_name.c_str(), {x, y, 0}, {0, 0, -1}, {0, 1, 0}, 1, 0, flags});
    }
    // The gather with every cell seen, then the main pass.
    void Frame(const MathVec3 &eye, const MathVec3 &target, f32 elapsed, u32 frame) {
        std::vector<u32> bits(50 * 2, ~0u);
        PropsGather(m_props, eye, target, 1e9f, {0, 0, {bits.data(), bits.data()}, 2, 50});
        m_models.Clear();
        PropsAnimate(m_props, 0, elapsed, frame, &m_models, nullptr);
    }

    CTestDevice m_testDevice;
    HGrDevice m_device = nullptr;
    u32 m_instances = 0;
    std::u16string m_name;
    Props *m_props = nullptr;
    TArray<HGrModel> m_models;
};

TEST_F(PropsModelTest, InstancesAreMadeOnFirstSightAndStepOncePerFrame) {
    Place(1000, 35000);
    Place(1100, 35000);
    EXPECT_EQ(PropsGetModelName(m_props, 0), nullptr);
    EXPECT_EQ(PropsDuplicateModel(m_props, 0), nullptr);
    Frame({1000, 34000, -20}, {1000, 34500, -20}, 0.1f, 1);
    ASSERT_NE(PropsGetModelName(m_props, 0), nullptr);
    EXPECT_EQ(std::u16string(PropsGetModelName(m_props, 0)), m_name);
    EXPECT_EQ(m_models.Count(), 2u);
    const PropModelData *model = m_props->propArray[0]->modelData;
    EXPECT_EQ(model->flags & PROP_MODEL_CYLINDER_KNOWN, PROP_MODEL_CYLINDER_KNOWN);
    EXPECT_FLOAT_EQ(model->radius, 30);
    EXPECT_FLOAT_EQ(model->top, 40);
    // Frame 1: factors [(1 + i) % 7] = 1.04, 1.01; the same frame again steps by 0; frame 2: 1.01, 1.05.
    Frame({1000, 34000, -20}, {1000, 34500, -20}, 0.1f, 1);
    Frame({1000, 34000, -20}, {1000, 34500, -20}, 0.1f, 2);
    const f32 expected[] = {0.104f, 0.101f, 0, 0, 0.101f, 0.105f};
    ASSERT_EQ(s_renders.size(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_NEAR(s_renders[i].first, expected[i], 1e-6f) << i;
        EXPECT_EQ(s_renders[i].second, PROPS_RENDER_MAIN);
    }
    HModel copy = PropsDuplicateModel(m_props, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ModelGetGrModel(copy), m_models[1]);
    HandleClose(copy);
    // The reflection pass renders the reflection list in mode 2 without a second step in the same frame.
    s_renders.clear();
    std::vector<u32> bits(50 * 2, ~0u);
    PropsGather(m_props, {1000, 34000, -20}, {1000, 34500, -20}, 1e9f,
                {0, 0, {bits.data(), bits.data()}, 2, 50});
    TArray<HGrModel> reflected;
    PropsAnimate(m_props, 1, 0.1f, 2, &reflected, nullptr);
    ASSERT_EQ(s_renders.size(), 2u);
    EXPECT_EQ(s_renders[0], std::make_pair(0.0f, PROPS_RENDER_REFLECTION));
    EXPECT_EQ(reflected.Count(), 2u);
}

TEST_F(PropsModelTest, ABlockingPropFadesAndReturns) {
    Place(1000, 35000);
    // The eye looks through the box at its middle height; frames of 1/8 s.
    const MathVec3 eye = {700, 35000, -20}, target = {1300, 35000, -20};
    u32 frame = 0;
    auto run = [&](u32 frames, const MathVec3 &to) {
        for (u32 i = 0; i < frames; ++i) Frame(eye, to, 0.125f, ++frame);
        return m_props->propArray[0]->opacity;
    };
    EXPECT_FLOAT_EQ(run(12, target), 1.0f) << "the first 1.5 s wait";
    EXPECT_FLOAT_EQ(run(2, target), 0.5f) << "down by 2 per second";
    EXPECT_FLOAT_EQ(run(2, target), 0.2f) << "held at 0.2";
    // Looking past it: 0.5 s wait, then up by 4 per second.
    const MathVec3 aside = {1300, 36000, -20};
    EXPECT_FLOAT_EQ(run(4, aside), 0.2f);
    EXPECT_FLOAT_EQ(run(1, aside), 0.7f);
    EXPECT_FLOAT_EQ(run(1, aside), 1.0f);
    EXPECT_FLOAT_EQ(m_props->propArray[0]->fadeTimer, 1.5f);
    // Faded again, then suspended: it returns although it still blocks.
    EXPECT_FLOAT_EQ(run(16, target), 0.2f);
    PropsSetUpdatesEnabled(m_props, false);
    EXPECT_FLOAT_EQ(run(6, target), 1.0f);
    // An eye on its target blocks nothing.
    PropsSetUpdatesEnabled(m_props, true);
    EXPECT_FLOAT_EQ(run(16, eye), 1.0f);
}

TEST_F(PropsModelTest, RaysBoundsAndAltitudes) {
    // Two props on one line, the nearer one placed last; a third off the line; one never drawn.
    Place(2000, 35000);
    Place(1000, 35000);
    Place(1000, 34000);
    Place(30000, 33000);
    f32 dist = 25000;
    u32 index = 9, layer = 9;
    EXPECT_FALSE(PropsIntersectRay(m_props, {0, 35000, -20}, {1, 0, 0}, &dist, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(PropsQueryAltitude(m_props, 1, 0, {1000, 35000, 500}, 0, &dist)) << "not drawn yet";
    EXPECT_FALSE(PropIntersectModels(m_props, 1, {0, 35000, -20}, {1, 0, 0}, &dist));
    // Drawn from 15000 every prop lies within the draw distance.
    Frame({15000, 35000, -20}, {15100, 35000, -20}, 0.1f, 1);
    ASSERT_NE(m_props->propArray[3]->model, nullptr);
    struct Case {
        const char *what;
        MathVec3 start, direction;
        f32 dist;
        bool hit;
        u32 index;
        f32 at;
    };
    const Case cases[] = {
        {"the nearer of two on the line", {0, 35000, -20}, {1, 0, 0}, 25000, true, 1, 980},
        {"from the far side", {3000, 35000, -20}, {-1, 0, 0}, 25000, true, 0, 980},
        {"down onto the third", {1000, 34000, -500}, {0, 0, 1}, 25000, true, 2, 460},
        {"over the boxes", {0, 35000, -60}, {1, 0, 0}, 25000, false, 0, 25000},
        {"a prop beyond the ray's reach", {0, 33000, -20}, {1, 0, 0}, 25000, false, 0, 25000},
    };
    for (const Case &c : cases) {
        f32 d = c.dist;
        EXPECT_EQ(PropsIntersectRay(m_props, c.start, c.direction, &d, &index, &layer), c.hit) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(layer, c.hit ? 1u : 0u) << c.what;
        EXPECT_NEAR(d, c.at, 0.01f) << c.what;
    }
    // The bounding cylinder (radius 30, from z -40 to 0): crossing heights both above it miss.
    struct Bound {
        const char *what;
        MathVec3 start, direction;
        f32 dist;
        bool hit;
        f32 entry;
    };
    const Bound bounds[] = {
        {"through the middle", {900, 35000, -20}, {1, 0, 0}, 500, true, 70},
        {"above", {900, 35000, -50}, {1, 0, 0}, 500, false, 500},
        {"below the base", {900, 35000, 10}, {1, 0, 0}, 500, false, 500},
        {"short of it", {900, 35000, -20}, {1, 0, 0}, 60, false, 60},
        {"a distance below 0.1", {1000, 35000, -20}, {1, 0, 0}, 0.05f, false, 0.05f},
    };
    for (const Bound &b : bounds) {
        f32 d = b.dist;
        EXPECT_EQ(PropIntersectBounds(m_props, 1, b.start, b.direction, &d), b.hit) << b.what;
        EXPECT_NEAR(d, b.entry, 0.01f) << b.what;
    }
    // The layer's surface 500 units above the terrain under it; a layer the model lacks gives false.
    f32 altitude = 1;
    EXPECT_TRUE(PropsQueryAltitude(m_props, 1, 0, {1000, 35000, 500}, 0, &altitude));
    EXPECT_NEAR(altitude, -40, 0.01f);
    EXPECT_FALSE(PropsQueryAltitude(m_props, 1, 1, {1000, 35000, 500}, 0, &altitude));
    EXPECT_EQ(altitude, 0);
    // The drawn models of the last main pass answer the pick.
    f32 pick = 25000;
    EXPECT_TRUE(PropIntersectModels(m_props, 1, {0, 35000, -20}, {1, 0, 0}, &pick));
    EXPECT_NEAR(pick, 980, 0.01f);
}

} // namespace props_test
