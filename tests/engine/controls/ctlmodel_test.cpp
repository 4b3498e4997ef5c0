// The model view over a model system of the test's own (one quad model facing the camera) and the drag
// model: what the view asks of the model system, its light and zone, and the pictures they draw.
#include "engine/controls/ctlmodel.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "tests/engine/controls/ctltestutil.h"

#include <string>
#include <vector>

namespace ctlmodel_test {

namespace {

// The model system of the tests: every instance shows the one quad; a file named "empty" yields an
// instance without graphics models.
struct TestModelSystem {
    struct Instance : CRefObject {
        bool empty = false;
    };
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    HGrGeoset geoset = nullptr;
    HGrModel quad = nullptr;
    std::vector<std::u16string> created;
    std::vector<u32> createFlags;
    std::vector<float> renders; // elapsed seconds of each render
    std::vector<std::pair<u32, u32>> sequences;
    u32 live = 0;

    static inline TestModelSystem *s_current = nullptr;

    // A white 2 x 2 quad about the origin in the x-z plane, facing -y, with both windings so that it shows
    // whatever the cull mode; the texture is modulated by the lit vertex colour.
    void Build() {
        std::vector<u32> bits(64, 0xFFFFFFFF);
        const void *levels[1] = {bits.data()};
        texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
        const u32 op = GR_TEXOP_LOAD;
        const u32 flags = GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX;
        const i32 transform = -1;
        material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform, 0, GR_SORT_OPAQUE);
        struct Vertex {
            f32 x, y, z, nx, ny, nz, u, v;
        };
        const Vertex vertices[4] = {{-1, 0, -1, 0, -1, 0, 0, 0},
                                    {1, 0, -1, 0, -1, 0, 1, 0},
                                    {1, 0, 1, 0, -1, 0, 1, 1},
                                    {-1, 0, 1, 0, -1, 0, 0, 1}};
        const u16 indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        geoset =
            GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, vertices, 12, indices, 0);
        quad = GrModelCreate(1, (const void *const *)&geoset, &material, nullptr, nullptr);
    }
    void Destroy() {
        HandleCloseSafe(quad);
        HandleCloseSafe(geoset);
        HandleCloseSafe(material);
        HandleCloseSafe(texture);
    }

    static HModel Create(const wchar *fileName, const GrVec3 &, u32 flags, u32) {
        s_current->created.push_back(fileName);
        s_current->createFlags.push_back(flags);
        auto *instance = new Instance;
        instance->empty = std::u16string(fileName) == u"empty";
        ++s_current->live;
        return (HModel)HandleCreate(instance, "HModel", 0, CloseInstance, nullptr);
    }
    static void CloseInstance(HandleRec *) { --s_current->live; }
    static void Render(HModel model, float elapsed, TArray<HGrModel> *models, u32) {
        s_current->renders.push_back(elapsed);
        if (!((Instance *)HandleGetObject(model, 0))->empty) models->Add(s_current->quad);
    }
    static void PlaySequence(HModel, u32 sequenceId, u32 flags) {
        s_current->sequences.push_back({sequenceId, flags});
    }
};

const CtlModelSystemProcs s_testModelSystem{TestModelSystem::Create, TestModelSystem::Render,
                                            TestModelSystem::PlaySequence};

class CtlModelTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        GrLightRegister();
        TestModelSystem::s_current = &m_system;
        m_system.Build();
        g_ctlModelSystemSeam.Register(&s_testModelSystem);
    }
    void TearDown() override {
        g_ctlModelSystemSeam.Register(nullptr);
        m_system.Destroy();
        CtlFrameTest::TearDown();
        g_grLightSeam.Register(nullptr);
        TestModelSystem::s_current = nullptr;
    }
    // A view of 100 x 100 at (100, 100) looking at the quad from 20 units in front of it.
    u32 View() {
        u32 view = Make(0, Ctl3dModelProc, {100, 100, 200, 200}, FRAME_STYLE_NORMALIZED);
        Ctl3dModelSetCamera(view, {0, -20, 0});
        Ctl3dModelSetTarget(view, {0, 0, 0});
        return view;
    }
    // The light of the view: its zone and the light in it.
    static CIGrLight *OnlyLight(CIGrLightZone *zone) {
        CIGrLight *light = zone->m_lights.Head();
        return light && !zone->m_lights.Next(light) ? light : nullptr;
    }
    std::vector<u32> Draw() {
        Render(0xFFFFFFFF);
        Render(0xFFFFFFFF); // the first render loads the texture
        return ReadPixels();
    }

    TestModelSystem m_system;
    TestLog m_log;
};

TEST_F(CtlModelTest, TheViewDrawsItsModelInItsLight) {
    u32 view = View();
    Ctl3dModelSetModel(view, u"figure.mdl");
    EXPECT_EQ(m_system.created, std::vector<std::u16string>{u"figure.mdl"});
    EXPECT_EQ(m_system.createFlags, std::vector<u32>{CTL_3DMODEL_CREATE_FLAGS});
    EXPECT_EQ(m_system.renders, std::vector<float>{0}); // once, so that the graphics models exist
    Ctl3dModelSetLight(view, {0, 1, 0}, 0x00FF00, 1.0f, 0x000040, 1.0f);
    std::vector<u32> pixels = Draw();
    // Green from the light and blue from the ambient term in the middle of the view; the clear colour
    // outside it and in the view's corners.
    EXPECT_TRUE(Near(PixelAt(pixels, 150, 150), 0xFF00FF40)) << std::hex << PixelAt(pixels, 150, 150);
    EXPECT_TRUE(Near(PixelAt(pixels, 102, 102), 0xFFFFFFFF)) << std::hex << PixelAt(pixels, 102, 102);
    EXPECT_TRUE(Near(PixelAt(pixels, 50, 150), 0xFFFFFFFF));
    ASSERT_GE(m_system.renders.size(), 3u);
    EXPECT_GT(m_system.renders.back(), 0); // every draw advances the instance

    // A light from behind leaves the ambient term alone.
    Ctl3dModelSetLight(view, {0, -1, 0}, 0x00FF00, 1.0f, 0x000040, 1.0f);
    pixels = Draw();
    EXPECT_TRUE(Near(PixelAt(pixels, 150, 150), 0xFF000040)) << std::hex << PixelAt(pixels, 150, 150);
    FrameDestroy(view);
    EXPECT_EQ(m_system.live, 0u);
}

TEST_F(CtlModelTest, SettingTheLightTwiceReleasesTheFirstAndZeroIntensitiesLeaveNone) {
    u32 view = View();
    Ctl3dModelSetModel(view, u"figure.mdl");
    Ctl3dModelSetLight(view, {0, 1, 0}, 0xFF0000, 1.0f, 0, 0);
    Draw();
    CIGrLightZone *first = GrModelGetObject(m_system.quad)->m_lightZone;
    ASSERT_NE(first, nullptr);
    first->AddRef();
    CIGrLight *light = OnlyLight(first);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_global, 0u);             // local between draws
    EXPECT_FLOAT_EQ(light->m_diffuse[2], 1.0f); // red, blue first
    EXPECT_EQ(first->m_flags, GR_LIGHT_ZONE_SELF_CONTAINED);
    // Our reference and the model's: the view let go of its own.
    Ctl3dModelSetLight(view, {0, 1, 0}, 0x0000FF, 1.0f, 0, 0);
    Draw();
    CIGrLightZone *second = GrModelGetObject(m_system.quad)->m_lightZone;
    EXPECT_NE(second, first);
    EXPECT_EQ(OnlyLight(first), nullptr); // the first light is gone with its handle
    EXPECT_FLOAT_EQ(OnlyLight(second)->m_diffuse[0], 1.0f);
    first->Release();

    // Both intensities 0: no light, and the draw is reported and skipped.
    const u32 renders = (u32)m_system.renders.size();
    Ctl3dModelSetLight(view, {0, 1, 0}, 0xFFFFFF, 0, 0xFFFFFF, 0);
    Render();
    EXPECT_EQ(m_system.renders.size(), renders);
    // An ambient term alone is a light.
    Ctl3dModelSetLight(view, {0, 1, 0}, 0xFFFFFF, 0, 0x404040, 1.0f);
    Render();
    EXPECT_EQ(m_system.renders.size(), renders + 1);
}

TEST_F(CtlModelTest, SequencesAndMissingModels) {
    u32 view = View();
    // Without a model, a sequence and a draw are reported and do nothing.
    Ctl3dModelPlaySequence(view, 7, 2);
    EXPECT_TRUE(m_system.sequences.empty());
    Ctl3dModelSetLight(view, {0, 1, 0}, 0xFFFFFF, 1, 0, 0);
    Render();
    EXPECT_TRUE(m_system.renders.empty());

    Ctl3dModelSetModel(view, u"figure.mdl");
    Ctl3dModelPlaySequence(view, 7, 2);
    EXPECT_EQ(m_system.sequences, (std::vector<std::pair<u32, u32>>{{7, 2}}));
    // A new model closes the old instance; one that yields no graphics model is reported.
    Ctl3dModelSetModel(view, u"empty");
    EXPECT_EQ(m_system.live, 1u);
    Render();

    // Without a model system, setting a model logs and leaves none.
    g_ctlModelSystemSeam.Register(nullptr);
    Ctl3dModelSetModel(view, u"figure.mdl");
    EXPECT_EQ(m_system.live, 0u);
    bool logged = false;
    for (const std::string &line : m_log.Lines()) logged |= line.find("no model system") != std::string::npos;
    EXPECT_TRUE(logged);
    Ctl3dModelPlaySequence(view, 8, 0);
    EXPECT_EQ(m_system.sequences.size(), 1u);
}

TEST_F(CtlModelTest, TheDragModelShowsItsModelAndNeverTakesTheMouse) {
    u32 parent = Parent();
    RecordNotes(parent);
    HGrMaterial red = GrMaterialCreateSolidColorFlags(0xFFFF0000, 0x3E0, 0);
    // A red quad made as frame content elsewhere: the drag model shows a model its caller made.
    HGrModel model = nullptr;
    u32 maker = Make(parent, frinput::Proc, {300, 200, 340, 240});
    frinput::g_behaviour[maker] = [&](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId == FRAME_MSG_PAINT && !model) {
            const FramePaintData &paint = *(const FramePaintData *)data;
            FrameAddTexture(hdr.frameId, {0, 0, 20, 20}, red, {1, 1}, {0, 0}, 4, &model);
            (void)paint;
        }
        return 0;
    };
    Render();
    ASSERT_NE(model, nullptr);
    FrameDestroy(maker);

    u32 drag = Make(parent, CtlDragModelProc, {40, 40, 80, 80}, 0, &model);
    std::vector<u32> pixels = (Render(), ReadPixels());
    EXPECT_TRUE(Near(PixelAt(pixels, 50, 50), 0xFFFF0000)) << std::hex << PixelAt(pixels, 50, 50);
    // The mouse goes through it to what lies below.
    Move(50, 50);
    Render();
    EXPECT_FALSE(FrameIsMouseOver(drag));
    EXPECT_TRUE(FrameIsMouseOver(parent));

    // Set to none, it lets go of the model and shows nothing.
    CtlDragModelSetModel(drag, nullptr);
    pixels = (Render(), ReadPixels());
    EXPECT_TRUE(Near(PixelAt(pixels, 50, 50), 0xFF000000)) << std::hex << PixelAt(pixels, 50, 50);
    HandleClose(model);
    HandleClose(red);

    // Made without a model it shows nothing.
    u32 empty = Make(parent, CtlDragModelProc, {100, 40, 140, 80});
    pixels = (Render(), ReadPixels());
    EXPECT_TRUE(Near(PixelAt(pixels, 110, 50), 0xFF000000));
    FrameDestroy(empty);
    FrameDestroy(drag);
}

} // namespace

} // namespace ctlmodel_test
