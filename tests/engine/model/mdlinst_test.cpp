// Model instances over files mdlgen writes, bloated in memory and stored in an archive, on the software
// device: the placeholder of a missing file, what instances of one file share, the material sets that
// opacity selects, effect ids, the tint, links and action points, views and placement, the collision
// queries and the readers of collision and sight data.
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grshader.h"
#include "engine/model/mdlbuild.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"

#include <cmath>
#include <string>
#include <vector>

namespace mdlinst_test {

std::vector<std::string> s_log;
void Sink(u32, const wchar *text) {
    const std::u16string wide(text);
    s_log.emplace_back(wide.begin(), wide.end());
}
bool Logged(const std::string &part) {
    for (const std::string &line : s_log)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

MdlBytes Replace(const MdlBytes &file, u32 id, const MdlBytes &chunk) {
    u32 type;
    std::vector<MdlChunkRef> chunks;
    EXPECT_TRUE(MdlListChunks(file.data(), (u32)file.size(), &type, &chunks));
    std::vector<std::pair<u32, MdlBytes>> out;
    for (const MdlChunkRef &c : chunks)
        out.emplace_back(c.id, c.id == id ? chunk : MdlBytes(c.data, c.data + c.bytes));
    return MdlTestFile(type, out);
}

MdlTestBloated Bloated(const std::string &preset) {
    return MdlTestBloatInMemory(MdlTestBuild(MdlTestPreset(preset)));
}

// The model stream of the preset with its skeleton changed.
template <typename Change> MdlBytes WithSkeleton(const std::string &preset, Change change) {
    const MdlBytes model = Bloated(preset).model;
    const MdlBytes chunk = MdlTestChunk(model, MDL_CHUNK_BLOATED_SKELETON);
    MdlSkeleton s;
    EXPECT_TRUE(MdlReadSkeleton(chunk.data(), (u32)chunk.size(), true, &s));
    change(&s);
    MdlBytes out;
    MdlWriteSkeleton(s, true, &out);
    return Replace(model, MDL_CHUNK_BLOATED_SKELETON, out);
}

class MdlInstTest : public MdlArchiveTest {
protected:
    static constexpr u32 WIDTH = 32, HEIGHT = 32;
    void SetUp() override {
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
        s_log.clear();
        LogSinkAdd(Sink);
        m_instances = MdlInstanceCount();
    }
    void TearDown() override {
        for (HModel model : m_models) HandleCloseSafe(model);
        LogSinkRemove(Sink);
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
    HModel Create(u32 fileId, const MdlBytes &model, u32 flags = 0) {
        Put(fileId, MDL_STREAM_MODEL, model);
        return Keep(ModelCreate(ArchiveName(fileId).c_str(), {0, 0, 0}, flags, nullptr));
    }
    HModel Keep(HModel model) {
        m_models.push_back(model);
        return model;
    }
    // The drawn picture of the instance's graphics model, seen along +z from above, as a mask of lit
    // pixels ('#') row by row.
    std::string Picture(HModel model, f32 halfSide, std::vector<u32> *out = nullptr) {
        HGrModel gr = ModelGetGrModel(model);
        // The transform calls compose with the current transform.
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{-halfSide, -halfSide, halfSide, halfSide}, 1000);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, 200});
        GrModelSetTransform(gr, 0);
        GrModelCaptureView(gr);
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF000000);
        GrDeviceRenderModels(m_device, 1, &gr, 0);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceEndFrame(m_device);
        if (out) *out = pixels;
        std::string mask;
        for (u32 y = 0; y < HEIGHT; ++y) {
            for (u32 x = 0; x < WIDTH; ++x) mask += (pixels[y * WIDTH + x] & 0xFFFFFF) ? '#' : '.';
            mask += '\n';
        }
        return mask;
    }

    CTestDevice m_testDevice{TEST_DEVICE_LIGHT};
    HGrDevice m_device = nullptr;
    std::vector<HModel> m_models;
    u32 m_instances = 0;
};

// Lit pixels of a mask, and the columns of its widest row.
u32 Lit(const std::string &mask) {
    return (u32)std::count(mask.begin(), mask.end(), '#');
}

TEST_F(MdlInstTest, AFileThatNamesNothingIsTheWhiteCylinder) {
    HModel model = Keep(ModelCreateBasic(ArchiveName(0x1234).c_str(), {0, 0, 0}));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(ModelHasGeometry(model), 0u);
    CIGrModel *gr = GrModelGetObject(ModelGetGrModel(model));
    ASSERT_EQ(gr->m_submodel.Count(), 1u);
    // Radius 36 with four segments: a square of half-diagonal 36 seen from above, white on black.
    const std::string mask = Picture(model, 40);
    EXPECT_EQ(mask[(HEIGHT / 2) * (WIDTH + 1) + WIDTH / 2], '#');
    EXPECT_EQ(mask[0], '.');
    EXPECT_EQ(mask[(HEIGHT / 2) * (WIDTH + 1) + 0], '.');
    // A square of diagonal 72 in a view 80 wide covers about half the picture.
    const f32 share = (f32)Lit(mask) / (WIDTH * HEIGHT);
    EXPECT_NEAR(share, 0.5f * (72.0f / 80) * (72.0f / 80), 0.06f) << mask;
}

TEST_F(MdlInstTest, TheBoxIsDrawnAndTwoInstancesShareItsGeosetsAndTextures) {
    const MdlBytes box = Bloated("box").model;
    HModel a = Create(0x2001, box);
    HModel b = Keep(ModelCreateBasic(ArchiveName(0x2001).c_str(), {0, 0, 0}));
    ASSERT_EQ(ModelHasGeometry(a), 1u);
    ASSERT_EQ(ModelHasGeometry(b), 1u);
    CModel *ma = ModelGetInstance(a), *mb = ModelGetInstance(b);
    EXPECT_EQ(ma->m_geom, mb->m_geom);
    EXPECT_EQ(ma->m_geom->m_contents.baseTexs, mb->m_geom->m_contents.baseTexs);
    EXPECT_EQ(IGrModelGetSubmodelGeometry(GrModelGetObject(ma->m_grModel), 0),
              IGrModelGetSubmodelGeometry(GrModelGetObject(mb->m_grModel), 0));
    // The default parameter 3 colours the submodels 0xFF66667F.
    EXPECT_EQ(GrModelGetObject(ma->m_grModel)->m_submodel[0].color, 0xFF66667Fu);
}

// The box's material takes its texture from blit slot 0 and modulates it by the vertex colour that lighting
// makes: in a light zone, the zone's ambient light plus the directional light on the face seen (its normal
// points at the viewer); outside any zone no light reaches it and it is black.
TEST_F(MdlInstTest, TheBoxIsDrawnLitByItsZone) {
    HGrTexture colour = GrTextureCreateSolidColor(0xFF4080C0);
    HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {colour};
    // The box's layer modulates its texture by the vertex colour, which lighting makes.
    MdlGenModel lit = MdlTestPreset("box");
    lit.geometry.materials[0].textures[0].flags = 0x2 | 0x8;
    Put(0x2070, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(lit)).model);
    HModel model = Keep(ModelCreate(ArchiveName(0x2070).c_str(), {0, 0, 0}, 0, slots));
    HandleClose(colour);
    ASSERT_EQ(ModelHasGeometry(model), 1u);
    HGrModel gr = ModelGetGrModel(model);
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_SELF_CONTAINED);
    HGrLight ambient = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 0xFF000000, 0);
    GrLightSetAmbient(ambient, 0xFF404040, 1.0f);
    HGrLight sun = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 0xFF808080, 1.0f);
    struct Case {
        bool inZone;
        GrVec3 sunTravels;
        u32 centre;
    };
    const Case cases[] = {
        {false, {0, 0, 1}, 0x000000},
        {true, {0, 0, 1}, 0x306090},  // 1/4 ambient + 1/2 sun
        {true, {0, 0, -1}, 0x102030}, // the sun behind the face: ambient alone
    };
    for (const Case &c : cases) {
        GrLightSetDirection(sun, c.sunTravels, false);
        GrModelSetLightZone(1, &gr, c.inZone ? zone : nullptr);
        std::vector<u32> pixels;
        // A 40-unit box in a view 80 units wide: a quarter of the picture, centred.
        const std::string mask = Picture(model, 40, &pixels);
        EXPECT_EQ(Lit(mask), c.inZone ? WIDTH * HEIGHT / 4 : 0) << mask;
        const u32 centre = pixels[(HEIGHT / 2) * WIDTH + WIDTH / 2] & 0xFFFFFF;
        for (u32 shift : {0u, 8u, 16u})
            EXPECT_NEAR((f32)((centre >> shift) & 0xFF), (f32)((c.centre >> shift) & 0xFF), 2)
                << std::hex << centre << " in zone " << c.inZone;
        // The face is evenly coloured.
        EXPECT_EQ(pixels[(HEIGHT / 2 - 6) * WIDTH + WIDTH / 2 + 6] & 0xFFFFFF, centre);
    }
    GrModelSetLightZone(1, &gr, nullptr);
    HandleClose(sun);
    HandleClose(ambient);
    HandleClose(zone);
}

// A file's layer that asks to sample no texture but gives no argument to take its colour from (flag 0x10
// alone, or with an operation and no argument) is drawn with its texture like any other layer.
TEST_F(MdlInstTest, ALayerThatSamplesNoTextureWithoutAnArgumentDrawsItsTexture) {
    HGrTexture colour = GrTextureCreateSolidColor(0xFF4080C0);
    HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {colour};
    u32 fileId = 0x20C0;
    for (u16 flags : {(u16)0x10, (u16)(0x10 | 0x1), (u16)(0x10 | 0x2 | 0x20)}) {
        MdlGenModel box = MdlTestPreset("box");
        box.geometry.materials[0].textures[0].flags = flags;
        Put(++fileId, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(box)).model);
        HModel model = Keep(ModelCreate(ArchiveName(fileId).c_str(), {0, 0, 0}, 0, slots));
        ASSERT_EQ(ModelHasGeometry(model), 1u) << std::hex << flags;
        std::vector<u32> pixels;
        EXPECT_EQ(Lit(Picture(model, 40, &pixels)), WIDTH * HEIGHT / 4) << std::hex << flags;
        const u32 centre = pixels[(HEIGHT / 2) * WIDTH + WIDTH / 2];
        for (u32 shift : {0u, 8u, 16u})
            EXPECT_NEAR((f32)((centre >> shift) & 0xFF), (f32)((0x4080C0u >> shift) & 0xFF), 2)
                << std::hex << centre << " flags " << flags;
    }
    HandleClose(colour);
}

TEST_F(MdlInstTest, OpacityBelow255SwapsToTheTransparentSetAndBack) {
    HModel model = Create(0x2002, Bloated("box").model);
    CModel *m = ModelGetInstance(model);
    CIGrModel *gr = GrModelGetObject(m->m_grModel);
    ASSERT_TRUE(m->m_iFadeMtls && m->m_iOpaqueMtls);
    auto drawn = [&] { return gr->m_submodel[0].material; };
    auto of = [&](CModelMtls *set) { return GrMaterialGetObject(set->m_mtls[0].mtl); };
    EXPECT_EQ(drawn(), of(m->m_iOpaqueMtls));
    m->SetAppliedOpacity(254);
    EXPECT_EQ(drawn(), of(m->m_iFadeMtls));
    m->SetAppliedOpacity(255);
    EXPECT_EQ(drawn(), of(m->m_iOpaqueMtls));
    // The opaque view never takes the transparent set.
    m->m_flags |= MODEL_FLAG_OPAQUE_VIEW;
    m->SetAppliedOpacity(100);
    EXPECT_EQ(drawn(), of(m->m_iOpaqueMtls));
    // Setting the target to the value it has changes nothing.
    m->m_flags &= ~0x24000000u;
    ModelSetOpacity(model, 255);
    EXPECT_EQ(m->m_flags & 0x24000000u, 0u);
}

TEST_F(MdlInstTest, EffectIdsStaySortedLargestFirst) {
    HModel model = Create(0x2003, Bloated("box").model);
    CModel *m = ModelGetInstance(model);
    struct Step {
        bool add;
        u32 id;
        u8 ids[4];
    };
    const Step steps[] = {
        {true, 9, {9, 0, 0, 0}},  {true, 5, {9, 5, 0, 0}},  {true, 7, {9, 7, 5, 0}}, {true, 5, {9, 7, 5, 0}},
        {false, 7, {9, 5, 0, 0}}, {false, 4, {9, 5, 0, 0}}, {true, 7, {9, 7, 5, 0}}, {true, 3, {9, 7, 5, 3}},
        {true, 1, {9, 7, 5, 3}},  {true, 8, {9, 8, 7, 5}},
    };
    for (const Step &s : steps) {
        if (s.add)
            ModelEffectAdd(model, s.id);
        else
            ModelEffectRemove(model, s.id);
        EXPECT_EQ(std::vector<u8>(m->m_effectIds, m->m_effectIds + 4), std::vector<u8>(s.ids, s.ids + 4))
            << (s.add ? "add " : "remove ") << s.id;
    }
    EXPECT_EQ(m->EffectKey(), 0x05070809u);
    // An instance that is not built keeps its ids.
    HModel none = Keep(ModelCreateBasic(ArchiveName(0x1235).c_str(), {0, 0, 0}));
    ModelEffectAdd(none, 7);
    EXPECT_EQ(ModelGetInstance(none)->EffectKey(), 0u);
}

TEST_F(MdlInstTest, TheTintColoursTheSubmodelsFromParameterZero) {
    HModel model = Create(0x2004, Bloated("box").model);
    CModel *m = ModelGetInstance(model);
    m->m_flags |= MODEL_FLAG_OPAQUE_VIEW;
    ModelSetParam(model, 0, 1.0f, 0.5f, 0.0f, 0.25f);
    EXPECT_EQ(GrModelGetObject(m->m_grModel)->m_submodel[0].color, 0xFFFF7F00u);
    // Parameter 3 only asks the animation to send the colours again.
    m->m_flags &= ~MODEL_FLAG_RESEND_COLORS;
    ModelSetParam(model, 3, 1, 1, 1, 1);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_RESEND_COLORS);
}

TEST_F(MdlInstTest, BlitSlotTwoSetToNullTakesTheGeometrysTextureAgain) {
    HModel model = Create(0x2005, Bloated("box").model);
    CModel *m = ModelGetInstance(model);
    HGrTexture red = GrTextureCreateSolidColor(0xFFFF0000);
    ModelSetBlitTexture(model, 2, red);
    EXPECT_NE(m->m_blitTexs[2], nullptr);
    ModelSetBlitTexture(model, 2, nullptr);
    // The box names no blit slot: the slot stays empty, and the sets are held again.
    EXPECT_EQ(m->m_blitTexs[2], nullptr);
    EXPECT_TRUE(m->m_iOpaqueMtls && m->m_iFadeMtls);
    HandleClose(red);
}

TEST_F(MdlInstTest, ActionPointsOfOneIdAndLinks) {
    const MdlBytes parentFile = WithSkeleton("box", [](MdlSkeleton *s) {
        s->header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
        s->actionPoints = {{7, {0, 0, -5}, {0, 0}}, {9, {0, 0, -1}, {0, 0}}, {7, {1, 0, -5}, {0, 0}}};
    });
    HModel parent = Create(0x2010, parentFile);
    ModelSetPosition(parent, {10, 20, 30}, {0, 1, 0});
    TArray<GrVec3> positions, directions;
    ModelGetActionPoint(parent, 7, &positions, &directions);
    ASSERT_EQ(positions.Count(), 2u);
    EXPECT_EQ(positions[0].x, 10);
    EXPECT_EQ(directions[1].y, 1);
    TArray<u32> ids;
    ModelGetActionPointIds(parent, &ids);
    EXPECT_EQ(std::vector<u32>(ids.Ptr(), ids.Term()), (std::vector<u32>{7, 9, 7}));

    // The link goes to the first point of the id; a second link of the same model is refused.
    HModel child = ModelCreateBasic(ArchiveName(0x2010).c_str(), {0, 0, 0});
    CModel *p = ModelGetInstance(parent), *c = ModelGetInstance(child);
    ModelSetOpacity(parent, 200);
    ModelLink(parent, 7, child, 0);
    ASSERT_NE(p->m_actionPoints[0].links, nullptr);
    EXPECT_EQ(p->m_actionPoints[0].links->Count(), 1u);
    EXPECT_EQ(p->m_actionPoints[2].links, nullptr);
    EXPECT_EQ(p->m_linkedCount, 1u);
    EXPECT_EQ(c->m_opacityTarget, 200u);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_OPACITY_FOLLOWS);
    ModelLink(parent, 9, child, 0);
    EXPECT_TRUE(Logged("Trying to link model that is already linked"));
    // An id the skeleton lacks does nothing.
    ModelUnlink(parent, 5, child);
    EXPECT_EQ(p->m_linkedCount, 1u);
    // A placeholder cannot be linked with option 1: refused with its line, no assertion.
    HModel missing = ModelCreateBasic(ArchiveName(0x1236).c_str(), {0, 0, 0});
    ModelLink(parent, 9, missing, MODEL_LINK_NEEDS_GEOMETRY);
    EXPECT_TRUE(Logged("invalid model file cannot be linked"));
    EXPECT_EQ(p->m_linkedCount, 1u);
    HandleClose(missing);

    // With the handle closed the link holds the last reference: unlinking destroys the child.
    const u32 before = MdlInstanceCount();
    HandleClose(child);
    EXPECT_EQ(MdlInstanceCount(), before);
    MdlInstanceUnlink(p, 7, c);
    EXPECT_EQ(MdlInstanceCount(), before - 1);
    EXPECT_EQ(p->m_linkedCount, 0u);
}

TEST_F(MdlInstTest, TheCollisionGeosetChangesOnlyWithItsChecksum) {
    HModel model = Create(0x2020, Bloated("collide").model);
    HGrGeoset geoset = nullptr;
    u32 checksum = 0, changed = 0;
    EXPECT_EQ(ModelGetCollisionGeoset(model, {0, 0, 0}, 1, 5, &geoset, &checksum, &changed), 1u);
    EXPECT_EQ(changed, 1u);
    ASSERT_NE(geoset, nullptr);
    const u32 first = checksum;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(ModelGetCollisionGeoset(model, {0, 0, 0}, 1, 5, &geoset, &checksum, &changed), 0u);
    EXPECT_EQ(checksum, first);
    // Moved, the same triangles lie elsewhere.
    ModelSetPositionOnly(model, {3, 0, 0});
    EXPECT_EQ(ModelGetCollisionGeoset(model, {3, 0, 0}, 1, 5, &geoset, &checksum, &changed), 1u);
    EXPECT_NE(checksum, first);
    // Beside the box nothing is met: no geoset, checksum 0.
    EXPECT_EQ(ModelGetCollisionGeoset(model, {500, 0, 0}, 1, 5, &geoset, &checksum, &changed), 1u);
    EXPECT_EQ(geoset, nullptr);
    EXPECT_EQ(checksum, 0u);

    f32 dist = 1000;
    u32 layer = 7;
    EXPECT_EQ(ModelIntersectRay(model, {3, 0, -100}, {0, 0, 1}, 0, &dist, &layer), 1u);
    EXPECT_EQ(layer, 1u);
    EXPECT_NEAR(dist, 60, 0.01f); // the box's top is at z = -40
    dist = 10;
    EXPECT_EQ(ModelIntersectRay(model, {3, 0, -100}, {0, 0, 1}, 0, &dist, &layer), 0u);
    EXPECT_EQ(layer, 0u);
    f32 height = 0;
    EXPECT_EQ(ModelQueryAltitude(model, {3, 0, 0}, 1, 0, &height), 1u);
    EXPECT_NEAR(height, -40, 0.01f);
    EXPECT_EQ(ModelQueryAltitude(model, {3, 0, 0}, 2, 0, &height), 0u);
}

// ---- views and placement ----------------------------------------------------------------------------------

TEST(MdlViewTest, ViewRotationsFollowTheDirection) {
    ModelPushView();
    ModelSetView(0, 0, 0, 0, 1, 0);
    const ModelView v = ModelGetView();
    const f32 camera[3][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}};
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(v.camera[r][c], camera[r][c]) << r << c;
            EXPECT_FLOAT_EQ(v.vertical[r][c], camera[r][c]) << r << c;
        }
    // Straight down: the eye moves, the rotations stay.
    ModelSetView(5, 6, 7, 0, 0, 1);
    EXPECT_EQ(ModelGetView().eye.x, 5);
    EXPECT_FLOAT_EQ(ModelGetView().camera[0][0], -1);
    // Along +x: r = (0, 1).
    ModelSetView(0, 0, 0, 1, 0, 0);
    EXPECT_FLOAT_EQ(ModelGetView().vertical[0][0], 0);
    EXPECT_FLOAT_EQ(ModelGetView().vertical[1][0], 1);
    ModelPopView();
}

TEST(MdlViewTest, NinePushesReachTheLimit) {
    const u32 base = ModelGetViewDepth();
    ASSERT_EQ(base, 1u);
    for (u32 i = 0; i < 8; ++i) ModelPushView();
    EXPECT_EQ(ModelGetViewDepth(), 9u);
    EXPECT_DEATH(ModelPushView(), "");
    for (u32 i = 0; i < 8; ++i) ModelPopView();
    EXPECT_DEATH(ModelPopView(), "");
}

TEST(MdlViewTest, CountingSwitchesCountBelowZero) {
    const i32 before = ModelImpostorsDisabledCount();
    ModelDisableImpostors(false);
    EXPECT_EQ(ModelImpostorsDisabledCount(), before - 1);
    ModelDisableImpostors(true);
    ModelForceFullDetail(true);
    EXPECT_EQ(ModelFullDetailCount(), 1);
    ModelForceFullDetail(false);
}

TEST_F(MdlInstTest, AxesOfTheWrongLengthAreLogged) {
    HModel model = Keep(ModelCreateBasic(ArchiveName(0x1237).c_str(), {0, 0, 0}));
    CModel *m = ModelGetInstance(model);
    struct Case {
        GrVec3 forward, up;
        bool logged;
        GrVec3 placedForward;
    };
    const f32 a = std::sqrt(1.009f), b = std::sqrt(1.011f);
    const Case cases[] = {
        {{0, a, 0}, {0, 0, -1}, false, {0, a, 0}},
        {{0, b, 0}, {0, 0, -1}, true, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -2}, true, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        s_log.clear();
        ModelSetPositionUp(model, {1, 2, 3}, c.forward, c.up);
        EXPECT_EQ(Logged("ModelSetPosition: Invalid forward"), c.logged) << c.forward.y;
        EXPECT_EQ(m->m_forward.x, c.placedForward.x);
        EXPECT_EQ(m->m_forward.y, c.placedForward.y);
        EXPECT_EQ(m->m_position.z, 3);
    }
    s_log.clear();
    ModelSetPosition(model, {0, 0, 0}, {0, b, 0});
    EXPECT_TRUE(Logged("ModelSetPosition: Invalid forward"));
    ModelSetPositionOnly(model, {4, 0, 0});
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_AXES);
    ModelSetScale(model, 2);
    EXPECT_EQ(ModelGetScale(model), 2);
    EXPECT_DEATH(ModelSetScale(model, NAN), "");
}

// ---- the readers of collision and sight data --------------------------------------------------------------

class MdlCollisionReadTest : public testing::Test {
protected:
    HFile Open(const std::vector<std::pair<u32, MdlBytes>> &chunks) {
        const MdlBytes bytes = MdlTestFile(MDL_RIFF_TYPE_MODEL, chunks);
        const std::string path = m_dir.File("c.bin");
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        const std::u16string wide(path.begin(), path.end());
        return FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
    }
    static void Plane(MdlBytes *out, f32 d) {
        const f32 p[4] = {0, 0, 1, d};
        out->insert(out->end(), (const u8 *)p, (const u8 *)p + 16);
    }
    TestTempDir m_dir;
};

TEST_F(MdlCollisionReadTest, SightKindsBecomeFlagsAndAnUnknownKindEndsTheReading) {
    MdlBytes hulls = MdlTestWords({MDL_CHUNK_VERSION, 7});
    for (u32 kind = 0; kind < 5; ++kind) {
        const MdlBytes head = MdlTestWords({kind, 1});
        hulls.insert(hulls.end(), head.begin(), head.end());
        Plane(&hulls, (f32)kind);
    }
    const MdlBytes bad = MdlTestWords({5, 1});
    hulls.insert(hulls.end(), bad.begin(), bad.end());
    Plane(&hulls, 5);
    const MdlBytes after = MdlTestWords({0, 1});
    hulls.insert(hulls.end(), after.begin(), after.end());
    Plane(&hulls, 6);
    HFile file = Open({{MDL_CHUNK_BLOATED_HULLS, hulls}});
    ASSERT_NE(file, nullptr);
    TArray<u8> flags;
    TArray<u32> counts;
    TArray<GrPlane> planes;
    ModelReadSightPlanes(file, &flags, &counts, &planes);
    EXPECT_EQ(std::vector<u8>(flags.Ptr(), flags.Term()), (std::vector<u8>{12, 13, 14, 4, 8}));
    EXPECT_EQ(counts.Count(), 5u);
    ASSERT_EQ(planes.Count(), 5u);
    EXPECT_EQ(planes[4].w, 4);
    HandleClose(file);
}

TEST_F(MdlCollisionReadTest, CollisionInfoTakesOnlyWholeChunksOfTheirVersion) {
    MdlBytes records = MdlTestWords({MDL_COLLISION_VERSION, 2});
    Plane(&records, 1);
    Plane(&records, 2);
    MdlBytes cylinders = MdlTestWords({MDL_CHUNK_VERSION, 3}); // three announced, one there
    Plane(&cylinders, 3);
    HFile file = Open({{MDL_CHUNK_BLOATED_CLASS_FLAGS, MdlTestWords({MDL_CHUNK_VERSION, 0x11, 0x22})},
                       {MDL_CHUNK_BLOATED_COLLISION, records},
                       {MDL_CHUNK_BLOATED_CYLINDERS, cylinders}});
    ASSERT_NE(file, nullptr);
    u32 skelFlags = 9, geomFlags = 9;
    TArray<ModelCollisionRecord> planes, cyls;
    ModelReadCollisionInfo(file, &skelFlags, &geomFlags, &planes, &cyls);
    EXPECT_EQ(skelFlags, 0x22u);
    EXPECT_EQ(geomFlags, 0x11u);
    EXPECT_EQ(planes.Count(), 2u);
    EXPECT_EQ(cyls.Count(), 0u);
    HandleClose(file);
    // No file: the outputs are 0.
    ModelReadCollisionInfo(nullptr, &skelFlags, &geomFlags, nullptr, nullptr);
    EXPECT_EQ(skelFlags, 0u);
}

} // namespace mdlinst_test

namespace mdlinst_test {

// The sounds the instances start.
struct SoundCall {
    std::string file;
    u32 flags;
    MathVec3 position;
    float distance;
};
std::vector<SoundCall> s_sounds;
u32 s_soundVariables = 0;

TEST_F(MdlInstTest, SoundEventsOfNoSequenceStartUnlessTheCreateFlagSaysNo) {
    const MdlBytes file = WithSkeleton("strip", [](MdlSkeleton *s) {
        s->header.sectionFlags |= MDL_SKEL_SECTION_SOUND_EVENTS;
        MdlSoundEvent inSequence, ambient;
        inSequence.sequenceIndex = 0;
        inSequence.pathIndex = 0;
        ambient.sequenceIndex = MDL_SOUND_NO_SEQUENCE;
        ambient.pathIndex = 1;
        ambient.value = 250;
        ambient.words[0] = 10;
        ambient.words[1] = 0;
        ambient.words[2] = (u16)(i16)-20;
        s->soundEvents = {inSequence, ambient};
    });
    static const MdlSoundProcs s_procs = {
        [](const wchar *name, u32 flags, const MathVec3 &at, float distance) {
            const std::u16string wide(name);
            s_sounds.push_back({std::string(wide.begin(), wide.end()), flags, at, distance});
            return (HSound) nullptr;
        },
        [](HSound, const MathVec3 &) { return false; }, [](HSound, u32, i32) { ++s_soundVariables; }};
    g_mdlSoundSeam.Register(&s_procs);
    s_sounds.clear();
    Put(0x2030, MDL_STREAM_MODEL, file);
    Keep(ModelCreate(ArchiveName(0x2030).c_str(), {100, 200, 300}, MODEL_CREATE_NO_AMBIENT_SOUNDS, nullptr));
    EXPECT_TRUE(s_sounds.empty());
    HModel model = Keep(ModelCreate(ArchiveName(0x2030).c_str(), {100, 200, 300}, 0, nullptr));
    ASSERT_EQ(ModelHasGeometry(model), 1u);
    ASSERT_EQ(s_sounds.size(), 1u);
    EXPECT_EQ(s_sounds[0].file, "strip_hum.wav");
    EXPECT_EQ(s_sounds[0].flags, 0x811u);
    EXPECT_EQ(s_sounds[0].distance, 250);
    // Model space (x, y, z) lies at position + (x, y, z) under the default axes.
    EXPECT_EQ(s_sounds[0].position.x, 110);
    EXPECT_EQ(s_sounds[0].position.z, 280);
    g_mdlSoundSeam.Register(nullptr);
}

// The box with two action points, one cloud and one streak whose emitters sit on the points given, and a
// lightning {flags byte, bolt's point, branch's point}.
MdlBytes BoxWithEmitters(const std::vector<u8> &cloudPoints, const std::vector<u32> &streakPoints,
                         const std::vector<u32> &lightning = {}) {
    MdlGenModel m = MdlTestPreset("box");
    m.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
    m.skeleton.actionPoints = {{7, {0, 0, -5}, {0, 0}}, {9, {0, 0, -1}, {0, 0}}};
    if (!cloudPoints.empty()) {
        const u32 tracks = (u32)cloudPoints.size();
        m.geometry.header.sectionFlags |= MDL_GEOM_SECTION_CLOUDS;
        m.geometry.clouds.cloudCount = 1;
        m.geometry.clouds.trackCount = tracks;
        MdlBytes &b = m.geometry.clouds.block;
        b.assign(MDL_CLOUD_BYTES + (MDL_CLOUD_TRACK_BYTES + 4 * MDL_CLOUD_VALUE_RECORD_BYTES) * tracks, 0);
        MdlPutU32(&b[MDL_CLOUD_OFS_NODE], 0xFFFFFFFF);
        MdlPutF32(&b[MDL_CLOUD_OFS_SCALE], 1);
        MdlPutF32(&b[MDL_CLOUD_OFS_LIFETIME], 1);
        MdlPutF32(&b[MDL_CLOUD_OFS_LIFETIME + 4], 1);
        MdlPutU32(&b[MDL_CLOUD_OFS_TRACK_COUNT], tracks);
        for (u32 i = 0; i < tracks; ++i) {
            u8 *t = &b[MDL_CLOUD_BYTES + MDL_CLOUD_TRACK_BYTES * i];
            t[MDL_CLOUD_TRACK_OFS_SORT_KEY] = cloudPoints[i];
            MdlPutF32(t + MDL_CLOUD_TRACK_OFS_PERIOD, 1);
            MdlPutF32(t + MDL_CLOUD_TRACK_OFS_MASS, 1);
            MdlPutF32(t + MDL_CLOUD_TRACK_OFS_MASS + 4, 1);
        }
    }
    if (!streakPoints.empty()) {
        m.geometry.header.sectionFlags |= MDL_GEOM_SECTION_STREAKS;
        m.geometry.streaks.streaks.assign(MDL_STREAK_BYTES, 0);
        MdlPutU32(&m.geometry.streaks.streaks[MDL_STREAK_OFS_NODE], 0xFFFFFFFF);
        MdlBytes &e = m.geometry.streaks.emitters;
        e.assign(MDL_STREAK_EMITTER_BYTES * streakPoints.size(), 0);
        for (u32 i = 0; i < streakPoints.size(); ++i) {
            u8 *r = &e[MDL_STREAK_EMITTER_BYTES * i];
            MdlPutU32(r + MDL_STREAK_EMITTER_OFS_NUMBER, i);
            MdlPutU32(r + MDL_STREAK_EMITTER_OFS_ACTION_POINT, streakPoints[i]);
            MdlPutF32(r + MDL_STREAK_EMITTER_OFS_LIFETIME, 1);
            MdlPutF32(r + MDL_STREAK_EMITTER_OFS_DROP_PERIOD, 0.1f);
        }
    }
    if (!lightning.empty()) {
        m.geometry.header.sectionFlags |= MDL_GEOM_SECTION_LIGHTNINGS;
        MdlLightnings &l = m.geometry.lightnings;
        l.records.assign(MDL_LIGHTNING_BYTES, 0);
        l.records[0] = (u8)lightning[0];
        MdlPutU32(&l.records[MDL_LIGHTNING_OFS_SEGMENT_COUNT], 4);
        MdlPutU32(&l.records[MDL_LIGHTNING_OFS_BOLT_COUNT], 1);
        MdlPutU32(&l.records[MDL_LIGHTNING_OFS_BRANCH_COUNT], 1);
        l.bolts.assign(MDL_LIGHTNING_BOLT_BYTES, 0);
        MdlPutU32(&l.bolts[0], lightning[1]);
        MdlPutF32(&l.bolts[MDL_LIGHTNING_BOLT_OFS_PERIOD], 1);
        l.branches.assign(MDL_LIGHTNING_BRANCH_BYTES, 0);
        MdlPutU32(&l.branches[0], lightning[2]);
    }
    MdlTestBloated bloated = MdlTestBloatInMemory(MdlTestBuild(m));
    EXPECT_TRUE(bloated.ok);
    return bloated.model;
}

TEST_F(MdlInstTest, EmittersOnMissingActionPointsRefuseTheBuild) {
    struct Case {
        std::vector<u8> cloud;
        std::vector<u32> streak;
        bool built;
        const char *logged;
        std::vector<u32> lightning = {};
    };
    const Case cases[] = {
        {{1, 0}, {}, true, nullptr},
        {{}, {0, 1, 1}, true, nullptr},
        {{0, 2}, {}, false, "cloud emitter 1 names action point 2 of 2"},
        {{}, {0, 2}, false, "streak emitter 1 names action point 2 of 2"},
        {{}, {1, 0}, false, "streak emitter 1 names action point 0 of 2"},
        {{}, {}, true, nullptr, {0, 1, 0}},
        {{}, {}, false, "lightning 0 names action point 2 of 2", {0, 0, 2}},
        {{}, {}, false, "lightning 0 names action point 7 of 2", {0, 7, 1}},
        // Placed by the instance's parameters, its points are not read.
        {{}, {}, true, nullptr, {MDL_LIGHTNING_FLAG_FROM_PARAMETERS, 7, 7}},
    };
    u32 fileId = 0x2060;
    for (const Case &c : cases) {
        s_log.clear();
        HModel model = Create(fileId++, BoxWithEmitters(c.cloud, c.streak, c.lightning));
        const MdlGeomContents &g = ModelGetInstance(model)->m_geom->m_contents;
        ASSERT_EQ(g.cloudTrackCount, (u32)c.cloud.size());
        ASSERT_EQ(g.streakEmitterCount, (u32)c.streak.size());
        ASSERT_EQ(g.lightningCount, c.lightning.empty() ? 0u : 1u);
        EXPECT_EQ(ModelHasGeometry(model), c.built ? 1u : 0u) << fileId;
        if (c.logged) EXPECT_TRUE(Logged(c.logged)) << c.logged;
    }
}

// mdlgen's cape with its vertex groups changed: every vertex in group 0, which follows transform 0.
MdlGenModel CapeOfOneGroup() {
    MdlGenModel m = MdlTestPreset("cape");
    MdlCloth &cloth = m.geometry.cloths[0];
    cloth.wordsA = {1};
    cloth.wordsB = {0};
    std::fill(cloth.perVertex.begin(), cloth.perVertex.end(), 0u);
    return m;
}

TEST_F(MdlInstTest, ClothsAreBuiltAfterTheSubmodelsOrRefuseTheBuild) {
    HModel cape = Create(0x2080, MdlTestBloatInMemory(MdlTestBuild(CapeOfOneGroup())).model);
    ASSERT_EQ(ModelHasGeometry(cape), 1u);
    CModel *m = ModelGetInstance(cape);
    ASSERT_EQ(m->m_iCloths.Count(), 1u);
    CIGrModel *gr = GrModelGetObject(m->m_grModel);
    ASSERT_EQ(gr->m_submodel.Count(), 1u);
    EXPECT_EQ(gr->m_submodel[0].material, GrMaterialGetObject(m->m_iOpaqueMtls->m_mtls[0].mtl));
    // The cloth's component takes the transparent set with the submodels.
    m->SetAppliedOpacity(100);
    EXPECT_EQ(gr->m_submodel[0].material, GrMaterialGetObject(m->m_iFadeMtls->m_mtls[0].mtl));
    EXPECT_FALSE(Logged("not drawn"));

    struct Case {
        const char *why;
        void (*change)(MdlCloth *);
    };
    const Case refused[] = {
        {"groups that need more transforms than the cloth names",
         [](MdlCloth *c) {
             c->wordsA = {1, 2};
         }},
        {"a material the geometry lacks", [](MdlCloth *c) { c->value = 1; }},
    };
    u32 fileId = 0x2081;
    for (const Case &c : refused) {
        MdlGenModel m = CapeOfOneGroup();
        c.change(&m.geometry.cloths[0]);
        s_log.clear();
        HModel model = Create(fileId++, MdlTestBloatInMemory(MdlTestBuild(m)).model);
        EXPECT_EQ(ModelHasGeometry(model), 0u) << c.why;
        EXPECT_EQ(ModelGetInstance(model)->m_iCloths.Count(), 0u) << c.why;
        EXPECT_TRUE(Logged("cloth 0 cannot be made")) << c.why;
    }
}

// mdlgen's fx: a cloud, a lightning and a streak, no submodel. The cloud takes its size ramp from the
// skeleton's float track, its colour ramp from its vertex-coloured material's colour track, its flipbook,
// its obstacle and its ball emitter; the lightning its sources and target; the streak its emitter with the
// emitter's colour track.
TEST_F(MdlInstTest, TheEffectsOfFxAreBuiltWhole) {
    HModel model = Create(0x2085, Bloated("fx").model);
    ASSERT_EQ(ModelHasGeometry(model), 1u);
    CModel *m = ModelGetInstance(model);
    ASSERT_EQ(m->m_clouds.Count(), 1u);
    ASSERT_EQ(m->m_lightnings.Count(), 1u);
    ASSERT_EQ(m->m_streaks.Count(), 1u);
    EXPECT_EQ(GrModelGetObject(m->m_grModel)->m_submodel.Count(), 3u);
    const MdlGeomContents &c = m->m_geom->m_contents;
    EXPECT_EQ(((const MdlMaterialRecord *)c.materials)[0].colorTrack, 1u);
    EXPECT_EQ(((const MdlMaterialRecord *)c.materials)[1].colorTrack, 0u);

    const CIGrCloud *cloud = IGrCloudGetObject(m->m_clouds[0]);
    EXPECT_TRUE(cloud->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    EXPECT_EQ(cloud->m_particleSize, 8.0f); // the largest key of the size track
    EXPECT_GT(cloud->m_scales.Count(), 1u);
    ASSERT_GT(cloud->m_colors.Count(), 1u);
    EXPECT_EQ(cloud->m_colors[0], 0xFFFFA020u);
    ASSERT_NE(cloud->m_textureAnimation, nullptr);
    EXPECT_EQ(cloud->m_textureAnimation->columns, 2u);
    EXPECT_EQ(cloud->m_textureAnimation->frameCount, 4u);
    ASSERT_EQ(cloud->m_obstacles.Count(), 1u);
    EXPECT_EQ(cloud->m_obstacles[0].type, GR_CLOUD_BOUNCE);
    EXPECT_EQ(cloud->m_obstacles[0].plane.z, -1.0f);
    ASSERT_EQ(cloud->m_emitters.Count(), 1u);
    EXPECT_EQ(cloud->m_emitters[0]->shape, GR_CLOUD_BALL); // kind 3
    EXPECT_EQ(cloud->m_emitters[0]->period, 0.05f);

    const CIGrLightning *lightning = IGrLightningGetObject(m->m_lightnings[0]);
    EXPECT_EQ(lightning->m_segmentCount, 8u);
    ASSERT_EQ(lightning->m_sources.Count(), 2u);
    EXPECT_EQ(lightning->m_sources[1].ep.shape, GR_LIGHTNING_HEMISPHERE);
    EXPECT_EQ(lightning->m_sources[0].ep.position.x, -100.0f);
    ASSERT_EQ(lightning->m_targets.Count(), 1u);
    EXPECT_EQ(lightning->m_targets[0].ep.shape, GR_LIGHTNING_SPHERE);
    EXPECT_EQ(lightning->m_targets[0].ep.position.x, 100.0f);

    ASSERT_EQ(m->m_streakEmitters.Count(), 1u);
    EXPECT_EQ(m->m_streakEmitters[0].colorTrack, 1u);
    EXPECT_EQ(m->m_streakEmitters[0].offset.z, -10.0f);
    EXPECT_EQ(m->m_streakEmitters[0].direction.z, -1.0f);
    EXPECT_FALSE(Logged("cannot be made"));
    EXPECT_FALSE(Logged("missing cloud scale anim"));
}

// fx drawn from above after its effects ran as the animation would run them (the cloud's emitter on the
// action point, the lightning's ends to either side, the streak's two points swept along x): the cloud's
// particles are drawn.
TEST_F(MdlInstTest, TheEffectsOfFxAreDrawn) {
    HModel model = Create(0x208F, Bloated("fx").model);
    ASSERT_EQ(ModelHasGeometry(model), 1u);
    CModel *m = ModelGetInstance(model);
    RandCrtSeed(7);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 20, -20});
    GrCloudSetEmitterTransform(m->m_clouds[0], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    const u32 enabled = 1;
    for (u32 i = 0; i < 10; ++i) GrCloudUpdate(m->m_clouds[0], 0.05f, nullptr, 1, &enabled);
    for (u32 j = 0; j < 2; ++j)
        GrLightningSetSource(m->m_lightnings[0], j, j, 0.1f, {0, 4}, {-45, -20 + 8.0f * (f32)j, -20}, 1);
    GrLightningSetTarget(m->m_lightnings[0], 0, 2, {0, 4}, {45, -10, -20});
    for (u32 i = 0; i < 3; ++i) GrLightningUpdate(m->m_lightnings[0], 0.05f, 3, 1);
    for (u32 i = 0; i <= 10; ++i) {
        const f32 x = -45 + 9.0f * (f32)i;
        GrStreakUpdateEmitter(m->m_streaks[0], 0, 0.02f, {x, -50, -20}, {450, 0, 0}, {x, -40, -20}, {450, 0, 0});
    }
    GrStreakUpdateBound(m->m_streaks[0]);
    EXPECT_GT(Lit(Picture(model, 60)), 4u);
}

// fx's cloud under the render step alone: each frame's effects step feeds it from its action point, so after
// twelve frames of 50 ms its particles rise as a patch above the model's centre.
TEST_F(MdlInstTest, TheRenderStepGrowsFxsCloud) {
    const char *golden =
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        ".............##..###............\n"
        ".............#######............\n"
        "................#.#.............\n"
        "................###.............\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n"
        "................................\n";
    MdlGenModel fx = MdlTestPreset("fx"); // the cloud alone: the bolts draw their own random numbers
    fx.geometry.header.sectionFlags &= ~(MDL_GEOM_SECTION_STREAKS | MDL_GEOM_SECTION_LIGHTNINGS);
    HModel model = Create(0x2090, MdlTestBloatInMemory(MdlTestBuild(fx)).model);
    ASSERT_EQ(ModelHasGeometry(model), 1u);
    CModel *m = ModelGetInstance(model);
    RandCrtSeed(7);
    s_modelClock = 0;
    for (u32 i = 0; i < 12; ++i) {
        TArray<HGrModel> queue{4};
        ModelRender(model, 0.05f, &queue, 0);
        EXPECT_EQ(queue.Count(), 1u);
    }
    EXPECT_TRUE(m->m_flags & 0x10000000); // the clouds are alive
    EXPECT_EQ(Picture(model, 60), golden);
    // The particles' time left is answered without stopping; stopping keeps the particles.
    const f32 left = ModelStopEmitters(model, false);
    EXPECT_GT(left, 0.0f);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_EMITTERS_STOPPED);
    EXPECT_EQ(ModelStopEmitters(model, true), left);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_EMITTERS_STOPPED);
}

// fx with one record changed: what the renderer refuses leaves the placeholder (logged); a scale key the
// skeleton lacks is logged and the cloud keeps its size.
TEST_F(MdlInstTest, EffectsTheRendererRefusesLeaveThePlaceholder) {
    struct Case {
        const char *logged;
        bool built;
        void (*change)(MdlGenModel *);
    };
    const Case cases[] = {
        {"missing cloud scale anim", true,
         [](MdlGenModel *m) { MdlPutU32(&m->geometry.clouds.block[MDL_CLOUD_OFS_SCALE_KEY], 0x56); }},
        {"cloud 0 cannot be made", false,
         [](MdlGenModel *m) { MdlPutF32(&m->geometry.clouds.block[MDL_CLOUD_OFS_LIFETIME], 0); }},
        {"cloud emitter track 0 cannot be made", false,
         [](MdlGenModel *m) {
             MdlPutF32(&m->geometry.clouds.block[MDL_CLOUD_BYTES + MDL_CLOUD_TRACK_OFS_PERIOD], 0);
         }},
        {"lightning 0 cannot be made", false,
         [](MdlGenModel *m) { MdlPutU32(&m->geometry.lightnings.records[MDL_LIGHTNING_OFS_SEGMENT_COUNT], 0); }},
        {"lightning bolt 1 cannot be made", false,
         [](MdlGenModel *m) {
             MdlPutF32(&m->geometry.lightnings.bolts[MDL_LIGHTNING_BOLT_BYTES + MDL_LIGHTNING_BOLT_OFS_RANGE], 9);
         }},
        {"streak emitter 0 cannot be made", false,
         [](MdlGenModel *m) { MdlPutF32(&m->geometry.streaks.emitters[MDL_STREAK_EMITTER_OFS_LIFETIME], 0); }},
    };
    u32 fileId = 0x2090;
    for (const Case &c : cases) {
        MdlGenModel fx = MdlTestPreset("fx");
        c.change(&fx);
        s_log.clear();
        HModel model = Create(fileId++, MdlTestBloatInMemory(MdlTestBuild(fx)).model);
        EXPECT_EQ(ModelHasGeometry(model), c.built ? 1u : 0u) << c.logged;
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        CModel *m = ModelGetInstance(model);
        if (!c.built) EXPECT_EQ(m->m_clouds.Count() + m->m_lightnings.Count() + m->m_streaks.Count(), 0u);
        if (c.built) EXPECT_EQ(IGrCloudGetObject(m->m_clouds[0])->m_particleSize, 6.0f);
    }
}

// The second table's texture transforms {flags, hash} of a box whose skeleton has two texture animations:
// a hash names its animation, a transform without one the identity slot after the animations (2) or, with
// flag bit 0, the projection slot after that (3).
TEST_F(MdlInstTest, SecondTableTransformsFindTheirSlots) {
    auto box = [](bool reserveProjection) {
        MdlGenModel m = MdlTestPreset("box");
        m.geometry.materials2 = {{0, 0, 0, 0, 0, 4}};
        m.geometry.transforms = {{0, 0xBEEF}, {0, 0xCAFE}, {0, 0}, {1, 0}};
        if (reserveProjection) m.geometry.header.classFlags |= 0x10000;
        m.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_TEXTURE_ANIMS;
        m.skeleton.textureAnims.resize(2);
        m.skeleton.textureAnims[0].hash = 0xCAFE;
        m.skeleton.textureAnims[1].hash = 0xBEEF;
        return MdlTestBloatInMemory(MdlTestBuild(m)).model;
    };
    HModel model = Create(0x2086, box(true));
    ASSERT_EQ(ModelHasGeometry(model), 1u);
    const MdlGeomContents &c = ModelGetInstance(model)->m_geom->m_contents;
    ASSERT_EQ(c.transformCount, 4u);
    const auto *t = (const MdlMaterialTransform *)c.transforms;
    EXPECT_EQ(t[0].word1, 1u);
    EXPECT_EQ(t[1].word1, 0u);
    EXPECT_EQ(t[2].word1, 2u);
    EXPECT_EQ(t[3].word1, 3u);
    // A second instance finds them resolved.
    HModel again = Keep(ModelCreateBasic(ArchiveName(0x2086).c_str(), {0, 0, 0}));
    EXPECT_EQ(ModelHasGeometry(again), 1u);
    EXPECT_EQ(t[3].word1, 3u);

    // Without the projection slot reserved the build is refused.
    HModel refused = Create(0x2087, box(false));
    EXPECT_EQ(ModelHasGeometry(refused), 0u);
    EXPECT_TRUE(Logged("texture transform 3 asks for a projection"));
}

TEST_F(MdlInstTest, MoreLightNodesThanLightsRefuseTheBuild) {
    HModel model =
        Create(0x2031, WithSkeleton("box", [](MdlSkeleton *s) { s->nodes[0].flags |= MDL_NODE_FLAG_LIGHT; }));
    EXPECT_EQ(ModelHasGeometry(model), 0u);
    EXPECT_TRUE(Logged("1 light nodes for 0 lights"));
}

TEST_F(MdlInstTest, ARebuildFromPartsKeepsTheLinksOfActionPointsThatRemain) {
    Put(0x2040, MDL_STREAM_MODEL, Bloated("parts/skel").model);
    Put(0x2041, MDL_STREAM_MODEL, Bloated("parts/body").model);
    HModel composed = Keep(ModelCreateFromSkeleton(ArchiveName(0x2040).c_str(), {0, 0, 0}, 0, nullptr));
    CModel *m = ModelGetInstance(composed);
    EXPECT_TRUE(m->m_flags & MODEL_CREATE_NO_IMPOSTOR);
    EXPECT_EQ(ModelHasGeometry(composed), 0u);
    HModel child = Create(0x2042, Bloated("box").model);
    ModelLink(composed, 3001, child, 0);
    // The composited skeleton names parents in its nodes' level bytes; it loads.
    EXPECT_TRUE(m->m_skel->IsValid());
    ASSERT_EQ(m->m_linkedCount, 1u);
    // A second child whose cloud emits from the surface of the model it is linked to.
    MdlGenModel fx = MdlTestPreset("fx");
    fx.geometry.clouds.block[MDL_CLOUD_BYTES + MDL_CLOUD_TRACK_OFS_KIND] = 2;
    HModel surface = Create(0x2044, MdlTestBloatInMemory(MdlTestBuild(fx)).model);
    ASSERT_EQ(ModelHasGeometry(surface), 1u);
    ModelLink(composed, 3001, surface, 0);
    const GrCloudEmitter *emitter = IGrCloudGetObject(ModelGetInstance(surface)->m_clouds[0])->m_emitters[0];
    ASSERT_EQ(emitter->shape, GR_CLOUD_MODEL_SURFACE);
    EXPECT_EQ(emitter->model, nullptr); // the placeholder has no surface to emit from

    // Zero usable files (a name that loads nothing): the placeholder again, the link kept.
    const std::u16string none = ArchiveName(0x2043);
    const wchar *missing[1] = {none.c_str()};
    ModelSetGeometry(composed, 1, missing, nullptr);
    EXPECT_EQ(ModelHasGeometry(composed), 0u);
    ASSERT_NE(m->m_actionPoints[0].links, nullptr);
    EXPECT_EQ(m->m_actionPoints[0].links->Count(), 2u);
    EXPECT_EQ(GrModelGetObject(m->m_grModel)->m_layer, 1u);
    // The placeholder has no surface: the emitter lets the old model go.
    EXPECT_EQ(emitter->model, nullptr);

    // Rebuilding again and again leaves no handle and no material set behind.
    const std::u16string body = ArchiveName(0x2041);
    const wchar *parts[1] = {body.c_str()};
    // The body is combined into the private geometry; the first combination's textures settle in the
    // texture table by the second.
    ModelSetGeometry(composed, 1, parts, nullptr);
    EXPECT_EQ(ModelHasGeometry(composed), 1u);
    // The rebuild binds the surface emitter to the new graphics model.
    EXPECT_EQ(emitter->model, GrModelGetObject(m->m_grModel));
    ModelSetGeometry(composed, 1, parts, nullptr);
    const u32 handles = HandleGetAllocCount(), sets = ModelMtlsCount(), instances = MdlInstanceCount();
    for (u32 i = 0; i < 1000; ++i) ModelSetGeometry(composed, 1, parts, nullptr);
    EXPECT_EQ(HandleGetAllocCount(), handles);
    EXPECT_EQ(ModelMtlsCount(), sets);
    EXPECT_EQ(MdlInstanceCount(), instances);
    EXPECT_EQ(m->m_actionPoints[0].links->Count(), 2u);
    EXPECT_EQ(emitter->model, GrModelGetObject(m->m_grModel));

    // A body with a cloud and a cloth: the combination takes both, the build makes them, and rebuilding
    // again and again leaves none behind.
    MdlGenModel effects = MdlTestPreset("parts/body");
    MdlGeometry &g = effects.geometry;
    g.header.sectionFlags |= MDL_GEOM_SECTION_CLOUDS | MDL_GEOM_SECTION_CLOTHS;
    g.clouds.cloudCount = 1;
    g.clouds.trackCount = 1;
    MdlBytes &b = g.clouds.block;
    b.assign(MDL_CLOUD_BYTES + MDL_CLOUD_TRACK_BYTES + 4 * MDL_CLOUD_VALUE_RECORD_BYTES, 0);
    MdlPutU32(&b[MDL_CLOUD_OFS_NODE], 2);
    MdlPutF32(&b[MDL_CLOUD_OFS_SCALE], 4);
    MdlPutF32(&b[MDL_CLOUD_OFS_LIFETIME], 1);
    MdlPutF32(&b[MDL_CLOUD_OFS_LIFETIME + 4], 1);
    MdlPutU32(&b[MDL_CLOUD_OFS_TRACK_COUNT], 1);
    u8 *track = &b[MDL_CLOUD_BYTES];
    MdlPutU32(track + MDL_CLOUD_TRACK_OFS_TRANSFORM, 1);
    MdlPutF32(track + MDL_CLOUD_TRACK_OFS_PERIOD, 0.1f);
    MdlPutF32(track + MDL_CLOUD_TRACK_OFS_MASS, 1);
    MdlPutF32(track + MDL_CLOUD_TRACK_OFS_MASS + 4, 1);
    MdlCloth cloth = CapeOfOneGroup().geometry.cloths[0];
    cloth.wordsB = {2};
    g.cloths = {cloth};
    Put(0x2045, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(effects)).model);
    const std::u16string effectsName = ArchiveName(0x2045);
    const wchar *withEffects[1] = {effectsName.c_str()};
    ModelSetGeometry(composed, 1, withEffects, nullptr);
    ModelSetGeometry(composed, 1, withEffects, nullptr);
    ASSERT_EQ(ModelHasGeometry(composed), 1u);
    EXPECT_EQ(m->m_clouds.Count(), 1u);
    EXPECT_EQ(m->m_iCloths.Count(), 1u);
    EXPECT_EQ(GrModelGetObject(m->m_grModel)->m_submodel.Count(), 3u);
    const u32 handlesFx = HandleGetAllocCount(), setsFx = ModelMtlsCount();
    for (u32 i = 0; i < 1000; ++i) ModelSetGeometry(composed, 1, withEffects, nullptr);
    EXPECT_EQ(HandleGetAllocCount(), handlesFx);
    EXPECT_EQ(ModelMtlsCount(), setsFx);
    EXPECT_EQ(m->m_linkedCount, 2u);
    ModelUnlink(composed, 3001, surface);
    EXPECT_EQ(emitter->model, nullptr);
    ModelUnlink(composed, 3001, child);
    EXPECT_EQ(m->m_linkedCount, 0u);
}

TEST_F(MdlInstTest, ThePreloadBuildsInstancesAndLetsTheOldestGo) {
    ModelSystemRegister();
    const MdlBytes box = Bloated("box").model;
    const u32 before = MdlInstanceCount();
    for (u32 i = 0; i < 33; ++i) {
        Put(0xB00 + i, MDL_STREAM_MODEL, box);
        ModelPreload(ArchiveName(0xB00 + i).c_str());
    }
    ModelPreloadTestWait();
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    EXPECT_EQ(MdlInstanceCount(), before + 32);
    ModelPreloadShutdown();
    EXPECT_EQ(MdlInstanceCount(), before);
    g_mdlInstanceSeam.Register(nullptr);
}

// A layer's texture slot names a blit slot only: whatever the slot, the layer reads the vertices' one set of
// texture coordinates, so a material whose only texture is in a high slot builds its opaque and transparent
// sets and draws the instance's texture.
TEST_F(MdlInstTest, ALayerInAnyBlitSlotReadsTheFirstTextureCoordinates) {
    HGrTexture colour = GrTextureCreateSolidColor(0xFF4080C0);
    struct Case {
        i8 slot;
        u8 opacity;
    };
    const Case cases[] = {{0, 255}, {0, 128}, {3, 255}, {5, 255}, {5, 128}};
    u32 fileId = 0x20A0;
    for (const Case &c : cases) {
        MdlGenModel box = MdlTestPreset("box");
        box.geometry.materials[0].textures[0].texArray = c.slot;
        HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {};
        slots[c.slot] = colour;
        Put(++fileId, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(box)).model);
        HModel model = Keep(ModelCreate(ArchiveName(fileId).c_str(), {0, 0, 0}, 0, slots));
        ASSERT_EQ(ModelHasGeometry(model), 1u) << (int)c.slot;
        CModel *m = ModelGetInstance(model);
        ASSERT_TRUE(m->m_iOpaqueMtls && m->m_iFadeMtls);
        m->SetAppliedOpacity(c.opacity);
        CModelMtls *drawn = c.opacity < 255 ? m->m_iFadeMtls : m->m_iOpaqueMtls;
        EXPECT_EQ(GrModelGetObject(m->m_grModel)->m_submodel[0].material,
                  GrMaterialGetObject(drawn->m_mtls[0].mtl));
        std::vector<u32> pixels;
        const std::string mask = Picture(model, 40, &pixels);
        EXPECT_EQ(Lit(mask), WIDTH * HEIGHT / 4) << "slot " << (int)c.slot << "\n" << mask;
        const u32 centre = pixels[(HEIGHT / 2) * WIDTH + WIDTH / 2];
        for (u32 shift : {0u, 8u, 16u})
            EXPECT_NEAR((f32)((centre >> shift) & 0xFF), (f32)((0x4080C0u >> shift) & 0xFF), 2)
                << std::hex << centre << " slot " << (int)c.slot << " opacity " << (int)c.opacity;
    }
    HandleClose(colour);
    // The pregame's mirror: one upright quad whose texture is blit slot 5.
    HModel mirror = Create(0x20B0, Bloated("scene/mirror").model);
    EXPECT_EQ(ModelHasGeometry(mirror), 1u);
    EXPECT_TRUE(ModelGetInstance(mirror)->m_iFadeMtls);
}

// ---- debug views ------------------------------------------------------------------------------------------

u32 GeosetVertices(const void *geoset) {
    return geoset ? IGrGeosetGetObject((HGrGeoset)geoset)->m_data->m_vertexCount : 0;
}

TEST(MdlDebugTest, HullFacesAreTheSquaresThePlanesLeave) {
    // The six planes of a cube of side 40 (facing out): six squares of four vertices.
    const GrPlane cube[6] = {{1, 0, 0, -20},  {-1, 0, 0, -20}, {0, 1, 0, -20},
                             {0, -1, 0, -20}, {0, 0, 1, -20},  {0, 0, -1, -20}};
    HGrGeoset g = ModelHullGeosetCreate(cube, 6);
    ASSERT_NE(g, nullptr);
    const CIGrGeosetData *d = IGrGeosetGetObject(g)->m_data;
    EXPECT_EQ(d->m_vertexCount, 24u);
    EXPECT_EQ(d->m_index.Count(), 36u);
    const f32 *v = (const f32 *)d->m_vertex.Ptr();
    for (u32 i = 0; i < 24; ++i)
        for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(std::fabs(v[8 * i + k]), 20, 1e-3f) << i;
    HandleClose(g);
    // A plane no other plane cuts stays the 200000-unit square.
    const GrPlane one = {0, 0, 1, -5};
    g = ModelHullGeosetCreate(&one, 1);
    d = IGrGeosetGetObject(g)->m_data;
    ASSERT_EQ(d->m_vertexCount, 4u);
    v = (const f32 *)d->m_vertex.Ptr();
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(std::fabs(v[8 * i]), 100000);
        EXPECT_FLOAT_EQ(std::fabs(v[8 * i + 1]), 100000);
        EXPECT_FLOAT_EQ(v[8 * i + 2], 5);
    }
    HandleClose(g);
    // A normal that is not of unit length leaves the hull out.
    const GrPlane longer = {0, 0, 2, -5};
    EXPECT_EQ(ModelHullGeosetCreate(&longer, 1), nullptr);
}

TEST(MdlDebugTest, ClippingKeepsThePointsOnThePlaneAndAddsEdgePoints) {
    TArray<GrVec3> square{8};
    for (const GrVec3 &p : {GrVec3{-1, -1, 0}, GrVec3{1, -1, 0}, GrVec3{1, 1, 0}, GrVec3{-1, 1, 0}})
        square.Add(p);
    TArray<GrVec3> polygon{8};
    auto clip = [&](const GrPlane &plane) {
        polygon.SetCount(0);
        for (u32 i = 0; i < square.Count(); ++i) polygon.Add(square[i]);
        ModelClipPolygon(&polygon, plane);
        return polygon.Count();
    };
    EXPECT_EQ(clip({1, 0, 0, 5}), 4u);  // all in front
    EXPECT_EQ(clip({1, 0, 0, -5}), 0u); // all behind
    EXPECT_EQ(clip({1, 0, 0, 0}), 4u);  // half: two kept, two edge points
    for (u32 i = 0; i < polygon.Count(); ++i) EXPECT_GE(polygon[i].x, 0);
    EXPECT_EQ(clip({1, 1, 0, 0}), 3u); // the diagonal: two corners on the plane, one in front
    EXPECT_EQ(clip({1, 0, 0, 1}), 4u); // an edge on the plane, nothing behind
}

TEST(MdlDebugTest, ComplexityColoursRunFromWhiteThroughGreenAndYellowToRed) {
    const std::pair<u32, u32> cases[] = {{0, 0xFFFFFFFF},  {3, 0xFF66FF66},  {5, 0xFF00FF00},
                                         {8, 0xFF99FF00},  {10, 0xFFFFFF00}, {13, 0xFFFF6600},
                                         {15, 0xFFFF0000}, {20, 0xFFFF0000}};
    for (const auto &[n, color] : cases) EXPECT_EQ(MdlComplexityColor(n), color) << n;
}

// The collide preset with path records: (wide), (narrow, end), (point), (wide), (wide, end).
MdlGenModel PathModel() {
    MdlGenModel m = MdlTestPreset("collide");
    struct Rec {
        u8 flags, kind;
        f32 x, y, z;
    };
    const Rec recs[] = {
        {0, 0, 0, 0, 0}, {2, 1, 100, 0, 0}, {1, 0, 50, 50, -10}, {0, 0, 0, 100, 0}, {2, 0, 0, 200, 0}};
    m.collisionRecords.assign(sizeof recs / sizeof recs[0] * MDL_COLLISION_RECORD_BYTES, 0);
    for (u32 i = 0; i < 5; ++i) {
        u8 *r = m.collisionRecords.data() + MDL_COLLISION_RECORD_BYTES * i;
        r[1] = recs[i].flags;
        r[2] = recs[i].kind;
        memcpy(r + 4, &recs[i].x, 4);
        memcpy(r + 8, &recs[i].y, 4);
        memcpy(r + 12, &recs[i].z, 4);
    }
    return m;
}

TEST_F(MdlInstTest, EffectModelsShowHullsPathsCylindersAndNothingForMissingData) {
    const MdlTestBloated bloated = MdlTestBloatInMemory(MdlTestBuild(PathModel()));
    Put(0x2301, MDL_STREAM_COLLISION, bloated.collision);
    HModel model = Create(0x2301, bloated.model);
    ASSERT_EQ(ModelHasGeometry(model), 1u);
    CModel *m = ModelGetInstance(model);
    const MdlDebugGeosets &d = m->m_geom->m_contents.debug;
    auto submodels = [&] {
        return m->m_grEffectModel ? GrModelGetObject(m->m_grEffectModel)->m_submodel.Count() : 0u;
    };
    // 1: the cube hull, green at alpha 0x60 (flags 1).
    ModelSetEffectModelKind(model, 1);
    ASSERT_EQ(submodels(), 1u);
    EXPECT_EQ(GeosetVertices(d.m_collisionHulls.geosets[0]), 24u);
    EXPECT_EQ(GrModelGetObject(m->m_grEffectModel)->m_submodel[0].color, 0x6000FF00u);
    EXPECT_EQ(GrModelGetObject(m->m_grEffectModel)->m_debugTag, 0x2301u | 0xD0000000);
    // 2: the collision layer and the two wide walls in one geoset (a segment takes its first record's kind).
    ModelSetEffectModelKind(model, 2);
    EXPECT_EQ(submodels(), 2u);
    EXPECT_EQ(GeosetVertices(d.m_pathGeosets[0]), 8u);
    EXPECT_EQ(d.m_pathGeosets[1], nullptr);
    ModelSetEffectModelKind(model, 3);
    EXPECT_EQ(submodels(), 3u);
    // 4: two flat wide segments and one point square.
    ModelSetEffectModelKind(model, 4);
    EXPECT_EQ(submodels(), 2u);
    EXPECT_EQ(GeosetVertices(d.m_pathFlatGeosets[0]), 8u);
    EXPECT_EQ(d.m_pathFlatGeosets[1], nullptr);
    EXPECT_EQ(GeosetVertices(d.m_pathFlatGeosets[2]), 4u);
    // 5, 6: the instance again, its submodel as lines (one normal each: two vertices a vertex), bones.
    ModelSetEffectModelKind(model, 5);
    ASSERT_EQ(submodels(), 1u);
    const u32 vertices = GeosetVertices(m->m_geom->m_contents.submodelGeosets[0]);
    EXPECT_EQ(GeosetVertices(d.m_normalGeosets[0]), 2 * vertices);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_EFFECT_MODEL_BONES);
    ModelSetEffectModelKind(model, 6);
    EXPECT_EQ(GeosetVertices(d.m_boneCountGeosets[0]), vertices);
    EXPECT_EQ(IGrGeosetGetObject(d.m_boneCountGeosets[0])->m_data->m_vertexFvf, 0xBu);
    // 7: cylinder (30, 40, 0) from -40 to 0.
    ModelSetEffectModelKind(model, 7);
    ASSERT_EQ(submodels(), 1u);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_EFFECT_MODEL_BONES);
    const CIGrGeosetData *cyl =
        ((CIGrGeoset *)IGrModelGetSubmodelGeometry(GrModelGetObject(m->m_grEffectModel), 0))->m_data;
    f32 lo = 1e30f, hi = -1e30f;
    for (u32 i = 0; i < cyl->m_vertexCount; ++i) {
        const f32 z = ((const f32 *)(cyl->m_vertex.Ptr() + i * cyl->m_stride))[2];
        lo = std::fmin(lo, z);
        hi = std::fmax(hi, z);
    }
    EXPECT_FLOAT_EQ(lo, -40);
    EXPECT_FLOAT_EQ(hi, 0);
    // 9 without lights and 10 without markers make no model; 11 is no type.
    ModelSetEffectModelKind(model, 9);
    EXPECT_EQ(m->m_grEffectModel, nullptr);
    ModelSetEffectModelKind(model, 10);
    EXPECT_EQ(m->m_grEffectModel, nullptr);
    EXPECT_FALSE(m->CreateEffectModel(11));
    // A rebuild builds the effect model again.
    ModelSetEffectModelKind(model, 1);
    HGrModel before = m->m_grEffectModel;
    m->CloseGraphics();
    m->Build();
    EXPECT_NE(m->m_grEffectModel, nullptr);
    EXPECT_NE(m->m_grEffectModel, before);
    ModelSetEffectModelKind(model, 0);
    EXPECT_EQ(m->m_grEffectModel, nullptr);
}

TEST_F(MdlInstTest, AnOpenPathChainIsLoggedAndEndsTheWalk) {
    MdlGenModel path = PathModel();
    path.collisionRecords.resize(2 * MDL_COLLISION_RECORD_BYTES); // (wide), (narrow, end)
    path.collisionRecords[MDL_COLLISION_RECORD_BYTES + 1] = 0;    // the chain is left open
    const MdlTestBloated bloated = MdlTestBloatInMemory(MdlTestBuild(path));
    Put(0x2302, MDL_STREAM_COLLISION, bloated.collision);
    HModel model = Create(0x2302, bloated.model);
    ModelSetEffectModelKind(model, 4);
    CModel *m = ModelGetInstance(model);
    // The segment to the last record is taken; the last record starts a segment to nothing.
    EXPECT_EQ(GeosetVertices(m->m_geom->m_contents.debug.m_pathFlatGeosets[0]), 4u);
    EXPECT_TRUE(Logged("not ended"));
}

// The hull view from above: the hull's square (40 x 40 in a view 80 wide) in its colour.
TEST_F(MdlInstTest, TheHullViewIsDrawn) {
    const MdlTestBloated bloated = Bloated("collide");
    Put(0x2303, MDL_STREAM_COLLISION, bloated.collision);
    HModel model = Create(0x2303, bloated.model);
    ModelSetEffectModelKind(model, 1);
    CModel *m = ModelGetInstance(model);
    ASSERT_NE(m->m_grEffectModel, nullptr);
    std::swap(m->m_grModel, m->m_grEffectModel);
    std::vector<u32> pixels;
    const std::string mask = Picture(model, 40, &pixels);
    std::swap(m->m_grModel, m->m_grEffectModel);
    EXPECT_EQ(Lit(mask), WIDTH * HEIGHT / 4) << mask;
    const u32 centre = pixels[(HEIGHT / 2) * WIDTH + WIDTH / 2] & 0xFFFFFF;
    EXPECT_EQ(centre >> 16, 0u) << std::hex << centre;
    EXPECT_GT((centre >> 8) & 0xFF, 0x20u) << std::hex << centre;
    EXPECT_EQ(mask[0], '.');
}

TEST_F(MdlInstTest, MaterialViewsSwapTheSetsAndColourByComplexity) {
    HModel model = Create(0x2304, Bloated("box").model);
    CModel *m = ModelGetInstance(model);
    CModelMtls *normal = m->m_iOpaqueMtls;
    const u32 normalColor = GrModelGetObject(m->m_grModel)->m_submodel[0].color;
    ModelSetMaterialType(model, 1);
    EXPECT_EQ(m->m_materialView, 1u);
    EXPECT_EQ(m->m_iOpaqueMtls->m_key, MDL_KEY_MIP_VIEW);
    EXPECT_EQ(GrModelGetObject(m->m_grModel)->m_submodel[0].material,
              GrMaterialGetObject(m->m_iOpaqueMtls->m_mtls[0].mtl));
    // One submodel: 255 - 51 = 0xCC.
    ModelSetMaterialType(model, 2);
    EXPECT_EQ(m->m_iOpaqueMtls->m_key, MDL_KEY_WHITE_VIEW);
    EXPECT_EQ(GrModelGetObject(m->m_grModel)->m_submodel[0].color, 0xFFCCFFCCu);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_OPAQUE_VIEW);
    // Another mode changes nothing.
    EXPECT_FALSE(m->SetMaterialView(3));
    EXPECT_EQ(m->m_materialView, 2u);
    // Back to normal: the effect key's set; the colours and the tint flag stay.
    ModelSetMaterialType(model, 0);
    EXPECT_EQ(m->m_iOpaqueMtls->m_key, m->EffectKey());
    EXPECT_EQ(m->m_iOpaqueMtls, normal);
    EXPECT_EQ(GrModelGetObject(m->m_grModel)->m_submodel[0].color, 0xFFCCFFCCu);
    EXPECT_NE(normalColor, 0xFFCCFFCCu);
    // A rebuild keeps the view.
    ModelSetMaterialType(model, 1);
    m->CloseGraphics();
    m->Build();
    EXPECT_EQ(m->m_iOpaqueMtls->m_key, MDL_KEY_MIP_VIEW);
}

// ---- impostors
// ---------------------------------------------------------------------------------------------

TEST(MdlImpostorTest, PictureSizesAndSectors) {
    struct Size {
        MdlBoundCylinder cylinder;
        u32 width, height;
    };
    // Small first: radius 10 and height 60 is small although tall.
    const Size sizes[] = {{{40, 80, 0}, 32, 32},  {{100, 40, 0}, 64, 32}, {{10, 60, 0}, 32, 32},
                          {{20, 100, 0}, 32, 64}, {{60, 100, 0}, 64, 64}, {{45, 0, -90}, 32, 32}};
    for (const Size &c : sizes) {
        u32 w = 0, h = 0;
        MdlImpostorPictureSize(c.cylinder, &w, &h);
        EXPECT_EQ(w, c.width) << c.cylinder.radius << " " << c.cylinder.top;
        EXPECT_EQ(h, c.height) << c.cylinder.radius << " " << c.cylinder.top;
    }
    const std::pair<GrVec2, u32> sectors[] = {
        {{0.1f, 1}, 2},  {{-0.1f, 1}, 1}, {{0.1f, -1}, 5},  {{-0.1f, -1}, 6}, {{1, 0.1f}, 3},
        {{-1, 0.1f}, 0}, {{1, -0.1f}, 4}, {{-1, -0.1f}, 7}, {{1, 1}, 2},      {{0, 0}, 5}};
    for (const auto &[d, sector] : sectors)
        EXPECT_EQ(MdlImpostorSector(d.x, d.y), sector) << d.x << " " << d.y;
}

class MdlImpostorDeviceTest : public MdlInstTest {
protected:
    void SetUp() override {
        MdlInstTest::SetUp();
        ModelSystemRegister();
        MdlImpostorRegister();
    }
    void TearDown() override {
        for (HModel model : m_models) HandleCloseSafe(model);
        m_models.clear();
        ModelImpostorsRelease();
        g_mdlImpostorSeam.Register(nullptr);
        g_mdlImpostorFrameSeam.Register(nullptr);
        g_mdlInstanceSeam.Register(nullptr);
        g_mdlAnimationSeam.Register(nullptr);
        MdlInstTest::TearDown();
    }
    // Two boxes side by side (two submodels, so that the loader keeps the impostor), switching at 500.
    HModel CreateImpostorModel(u32 fileId, const GrVec3 &forward) {
        MdlGenModel m = MdlTestPreset("box");
        m.submodels.push_back(m.submodels[0]);
        m.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_IMPOSTOR_A;
        m.skeleton.header.impostorDistance = 500;
        if (!ArchiveHasStream(nullptr, fileId, MDL_STREAM_MODEL))
            Put(fileId, MDL_STREAM_MODEL, MdlTestBloatInMemory(MdlTestBuild(m)).model);
        HModel model = Keep(ModelCreate(ArchiveName(fileId).c_str(), {0, 0, 0}, 0, nullptr));
        ModelSetPosition(model, {0, 0, 0}, forward);
        return model;
    }
    // The queue drawn from the eye of Frame at the distance: the pixels it covers, row by row.
    static constexpr u32 CLEAR = 0xFF3050A0;
    std::vector<bool> Seen(const TArray<HGrModel> &queue, f32 distance) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.15f, 4000, 1, 0);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -distance, -76}, {0, 0, -20}, {0, 0, -1});
        GrModelCaptureViewArray(queue.Count(), queue.Ptr());
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, CLEAR);
        GrDeviceRenderModels(m_device, queue.Count(), queue.Ptr(), 0);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceEndFrame(m_device);
        std::vector<bool> lit(WIDTH * HEIGHT);
        for (u32 i = 0; i < WIDTH * HEIGHT; ++i) lit[i] = (pixels[i] | 0xFF000000) != CLEAR;
        return lit;
    }
    // Renders the instance from an eye at the distance along -y, the model clock advanced by the ticks.

    TArray<HGrModel> Frame(HModel model, f32 distance, f32 seconds) {
        ModelSystemUpdate(seconds);
        ModelSetView(0, -distance, -76, 0, 1, 0);
        TArray<HGrModel> queue{4};
        ModelRender(model, seconds, &queue, 0);
        return queue;
    }
};

TEST_F(MdlImpostorDeviceTest, WithoutSheetsEveryInstanceStaysItsFullModel) {
    HModel model = CreateImpostorModel(0x2401, {0, 1, 0});
    CModel *m = ModelGetInstance(model);
    ASSERT_NE(m->m_impostorId, 0u);
    EXPECT_FALSE(ModelImpostorsAvailable());
    TArray<HGrModel> queue = Frame(model, 2000, 0.1f);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue[0], m->m_grModel);
}

TEST_F(MdlImpostorDeviceTest, InstancesShareTheTargetSetOfTheirSector) {
    HModel a = CreateImpostorModel(0x2402, {0.1f, 1, 0}); // sector 2
    HModel b = CreateImpostorModel(0x2402, {1, 0.1f, 0}); // sector 3
    HModel c = CreateImpostorModel(0x2402, {0.2f, 1, 0}); // sector 2
    const u32 ia = ModelGetInstance(a)->m_impostorId, ib = ModelGetInstance(b)->m_impostorId,
              ic = ModelGetInstance(c)->m_impostorId;
    EXPECT_EQ(ModelImpostorGetTargetSet(ia), ModelImpostorGetTargetSet(ic));
    EXPECT_NE(ModelImpostorGetTargetSet(ia), ModelImpostorGetTargetSet(ib));
    EXPECT_EQ(ModelImpostorTargetSetCount(), 2u);
    // Turned into the other's sector, b moves to the shared set and its own goes.
    ModelSetPosition(b, {0, 0, 0}, {0.1f, 1, 0});
    EXPECT_EQ(ModelImpostorGetTargetSet(ib), ModelImpostorGetTargetSet(ia));
    EXPECT_EQ(ModelImpostorTargetSetCount(), 1u);
    HandleClose(c);
    m_models.pop_back();
    EXPECT_EQ(ModelImpostorTargetSetCount(), 1u);
}

TEST_F(MdlImpostorDeviceTest, CrossingTheSwitchDistanceFadesAndTheAlphasAddUpToTheOpacity) {
    const u32 caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    ASSERT_TRUE(caps & MDL_IMPOSTOR_CAPS_RENDER_TARGET_ALPHA) << std::hex << caps;
    ModelImpostorsInit();
    ASSERT_TRUE(ModelImpostorsAvailable());
    HModel model = CreateImpostorModel(0x2403, {0, 1, 0});
    CModel *m = ModelGetInstance(model);
    const u32 id = m->m_impostorId;
    // Near: the full model; the first update sets the fade at once.
    TArray<HGrModel> queue = Frame(model, 300, 0.1f);
    EXPECT_EQ(ModelImpostorGetFade(id), 0);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue[0], m->m_grModel);
    // Far (the eye on -y sees the picture of sector 2): the picture is asked for, given a rectangle by the
    // next frame's pass and drawn on first use.
    queue = Frame(model, 2000, 0.1f);
    EXPECT_EQ(ModelImpostorPictureStatus(id, 2), (u32)IMP_STATUS_NOT_AVAILABLE);
    const u32 drawn = ModelImpostorPicturesRendered();
    queue = Frame(model, 2000, 0.1f);
    EXPECT_EQ(ModelImpostorPictureStatus(id, 2), (u32)IMP_STATUS_RENDERED);
    EXPECT_EQ(ModelImpostorPicturesRendered(), drawn + 1);
    // The fade grows by the frame's ticks; both models are drawn until it is complete.
    for (u32 step = 1; step <= 16; ++step) {
        const i32 fade = ModelImpostorGetFade(id);
        u32 full = 0;
        const u32 done = ModelImpostorFade(id, 200, &full);
        const u32 alpha = (u32)(200.0f * (f32)fade / 150000.0f);
        EXPECT_EQ(alpha + full, 200u);
        EXPECT_EQ(done, fade >= 150000 ? 1u : 0u);
        queue = Frame(model, 2000, 0.01f);
        EXPECT_EQ(ModelImpostorGetFade(id), std::min(fade + 1000, 150000));
        EXPECT_EQ(queue[0], ModelImpostorGetModel(id));
        EXPECT_EQ(queue.Count(), ModelImpostorGetFade(id) >= 150000 ? 1u : 2u);
    }
    // A reset of the device draws every drawn picture again.
    const u32 before = ModelImpostorPicturesRendered();
    GrDeviceReset(m_device);
    ModelSystemUpdate(0.01f);
    EXPECT_EQ(ModelImpostorPicturesRendered(), before + 1);
}

// The impostor beside its full model at the switch distance: once the picture is drawn and the fade is
// complete the impostor's quad alone is queued, and seen from the eye it shows the model where the model
// stands (left: the impostor, right: the full model of the same instance, the same camera).
TEST_F(MdlImpostorDeviceTest, AtTheSwitchDistanceTheImpostorShowsItsModel) {
    const char *golden =
        ".......##################....... ................................\n"
        ".#########################...... ................................\n"
        ".##########################..... ................................\n"
        ".###########################.... ................................\n"
        ".############################... .....#######################....\n"
        ".############################... .....#######################....\n"
        ".#############################.. ....#########################...\n"
        ".#############################.. ....#########################...\n"
        ".#############################.. ....#########################...\n"
        ".#############################.. ....#########################...\n"
        ".#############################.. ....#########################...\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        ".#############################.. .....#######################....\n"
        "..############################.. .....#######################....\n"
        "....##########################.. .....#######################....\n"
        ".....#########################.. .....#######################....\n"
        "......########################.. .....#######################....\n"
        "........################........ .....#######################....\n"
        ".........#######................ .....#######################....\n"
        "................................ .....#######################....\n"
        "................................ ................................\n"
        "................................ ................................\n";
    ModelImpostorsInit();
    ASSERT_TRUE(ModelImpostorsAvailable());
    HModel model = CreateImpostorModel(0x2404, {0, 1, 0});
    CModel *m = ModelGetInstance(model);
    const u32 id = m->m_impostorId;
    constexpr f32 DISTANCE = 520;
    for (u32 i = 0; i < 20 && ModelImpostorGetFade(id) < 150000; ++i) Frame(model, DISTANCE, 0.1f);
    ASSERT_EQ(ModelImpostorGetFade(id), 150000);
    TArray<HGrModel> queue = Frame(model, DISTANCE, 0);
    ASSERT_EQ(queue.Count(), 1u);
    ASSERT_EQ(queue[0], ModelImpostorGetModel(id));
    const std::vector<bool> impostor = Seen(queue, DISTANCE);
    ModelDisableImpostors(true);
    queue = Frame(model, DISTANCE, 0);
    ModelDisableImpostors(false);
    ASSERT_EQ(queue.Count(), 1u);
    ASSERT_EQ(queue[0], m->m_grModel);
    const std::vector<bool> full = Seen(queue, DISTANCE);
    std::string picture;
    u32 both = 0, covered = 0, shown = 0;
    for (u32 y = 0; y < HEIGHT; ++y) {
        for (u32 x = 0; x < WIDTH; ++x) picture += impostor[y * WIDTH + x] ? '#' : '.';
        picture += ' ';
        for (u32 x = 0; x < WIDTH; ++x) picture += full[y * WIDTH + x] ? '#' : '.';
        picture += '\n';
    }
    for (u32 i = 0; i < WIDTH * HEIGHT; ++i) {
        both += impostor[i] && full[i];
        covered += full[i];
        shown += impostor[i];
    }
    // The picture is taken from the nearest of the eight angles (22.5 degrees aside and from above), so it
    // shows a little more of the box: it covers nearly all of the model and not much beside it.
    EXPECT_GT(covered, 200u) << picture;
    EXPECT_GE(both * 10, covered * 9) << picture;
    EXPECT_LE(shown * 10, covered * 13) << picture;
    EXPECT_EQ(picture, golden) << picture;
}

} // namespace mdlinst_test

