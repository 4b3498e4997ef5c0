// The effects replay: from the same seed of the effects' generator, one effect of each kind stepped through
// the same frames gives the same vertex and index bytes at every frame.
#include "base/rtl/random.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "tests/engine/gr/grfxtest.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace grfx_test {

namespace {

// With FRAME_SECONDS this makes a run 2 seconds long: 120 / 60.
constexpr u32 FRAMES = 120;
constexpr f32 FRAME_SECONDS = 1.0f / 60;

// One kind of effect: made from nothing, stepped one frame (frame number and seconds), drawn, closed.
struct FxKind {
    // Printed with a failed check, since one test body serves each kind.
    const char *name;
    // Returns the effect's handle as void *, so that cloud and lightning handles fit one table.
    // The other two functions cast it back, so they must belong to the same kind.
    std::function<void *()> create;
    std::function<void(void *, u32, f32)> step;
    // Gives the object behind the handle, which FxOutputOf reads directly, without a render queue.
    std::function<CIGrDynGeometry *(void *)> geometry;
};

// The order of the GrCloudAddEmitter calls sets the numbers StepCloud uses: the ring is emitter 0,
// the ball emitter 1. The caller closes the handle.
void *MakeCloud() {
    HGrCloud cloud =
        GrCloudCreate(0, 0.5f, {0, 0, -2}, {0, 0, 1}, 0.3f, {1, 2}, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    GrCloudAddEmitter(cloud, GR_CLOUD_RING, 0.02f, {0.5f, 1}, {0, 0, 2}, {0.5f, 1}, {0.2f, 0.4f}, {0, 1},
                      {1, 2});
    GrCloudAddEmitter(cloud, GR_CLOUD_BALL, 0.05f, {0, 0.5f}, {1, 0, 0}, {0, 0}, {1, 1}, {0.5f, 1}, {1, 1});
    const f32 times[3] = {0, 0.5f, 2};
    const u32 colors[3] = {0xFFFFE080, 0xC0FF8020, 0x00400000};
    const f32 scales[3] = {0.3f, 1, 2};
    GrCloudSetColorRamp(cloud, 3, times, colors);
    GrCloudSetScaleRamp(cloud, 3, times, scales);
    GrCloudSetTextureAnimation(cloud, 4, 4, 0, 16, 12);
    const GrPlane floor = {0, 0, 1, 1};
    const u32 bounce = GR_CLOUD_BOUNCE;
    const f32 damping = 0.3f;
    // Plane, flag and damping are parallel arrays of one element here, hence the addresses of
    // single values.
    GrCloudSetObstacles(cloud, 1, &floor, &bounce, &damping);
    return cloud;
}

void StepCloud(void *effect, u32 frame, f32 seconds) {
    // The emitter circles, so particles follow a curved path.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The circle has radius 3 around (0, 10, 0), in front of the fixture's camera. Frame 0 gives
    // (3, 10, 0), and at 0.1 radian a frame one turn takes about 63 frames.
    GrTransformTranslate(GR_TRANSFORM_WORLD,
                         {std::cos((f32)frame * 0.1f) * 3, 10 + std::sin((f32)frame * 0.1f) * 3, 0});
    // Both emitters take the world transform set just above, so that has to come first. The
    // translation is still in force when the function returns.
    GrCloudSetEmitterTransform((HGrCloud)effect, 0);
    GrCloudSetEmitterTransform((HGrCloud)effect, 1);
    // One switch per emitter. The ball stops at frame 90, so the last 30 of the 120 frames also
    // replay a cloud with one emitter off.
    const u32 on[2] = {1, frame < 90};
    GrCloudUpdate((HGrCloud)effect, seconds, nullptr, 2, on);
}

void *MakeLightning() {
    const GrRange life = {0.1f, 0.3f};
    HGrLightning lightning = GrLightningCreate(0, &life, 20, 12, 2, 3, 0.2f, 1.5f, GR_LIGHTNING_RANDOM_PHASE);
    GrLightningAddTarget(lightning, GR_LIGHTNING_RING, {0.5f, 1}, {4, 12, 0});
    GrLightningAddTarget(lightning, GR_LIGHTNING_SPHERE, {0, 1}, {4, 12, 4});
    // This is source 0, which StepLightning sets again at each frame; source 1 keeps the place
    // given here.
    GrLightningAddSource(lightning, GR_LIGHTNING_HEMISPHERE, 0.05f, {0, 0.5f}, {-4, 12, 2}, 3);
    GrLightningAddSource(lightning, GR_LIGHTNING_SPHERE, 0.08f, {0.2f, 0.2f}, {-4, 12, -2}, 2);
    const f32 times[2] = {0, 0.3f};
    const u32 colors[2] = {0xFFFFFFFF, 0x004060FF};
    GrLightningSetColors(lightning, 2, times, colors);
    return lightning;
}

void StepLightning(void *effect, u32 frame, f32 seconds) {
    // Only z differs from what MakeLightning gave source 0. It climbs from 2 at frame 0 to 4.9 at
    // frame 29 and jumps back to 2 at frame 30, so the replay covers both a steady move and a
    // sudden one.
    GrLightningSetSource((HGrLightning)effect, 0, GR_LIGHTNING_HEMISPHERE, 0.05f, {0, 0.5f},
                         {-4, 12, 2 + (f32)(frame % 30) / 10}, 3);
    // The third argument is 3 for frames 0 to 34 of each 40 and 1 for frames 35 to 39, so a run of
    // 120 frames changes it several times.
    GrLightningUpdate((HGrLightning)effect, seconds, frame % 40 < 35 ? 3 : 1, 3);
}

// A row added here is replayed by the first test with no other change, provided its vertices can
// be read as CloudVertex.
const FxKind s_kinds[] = {
    {"cloud", MakeCloud, StepCloud,
     [](void *e) -> CIGrDynGeometry * { return IGrCloudGetObject((HGrCloud)e); }},
    {"lightning", MakeLightning, StepLightning,
     [](void *e) -> CIGrDynGeometry * { return IGrLightningGetObject((HGrLightning)e); }},
};

class GrFxReplayTest : public GrFxTest {};

TEST_F(GrFxReplayTest, TheSameSeedGivesTheSameVerticesEveryFrame) {
    for (const FxKind &kind : s_kinds) {
        // One byte block per frame for each of the two runs, compared only once both are complete.
        std::vector<std::vector<u8>> runs[2];
        for (auto &frames : runs) {
            // Seeding comes before create, so random numbers drawn while the effect is made are
            // repeated too. Without it the second run would go on from where the first left the
            // generator.
            RandCrtSeed(RAND_CRT_DEFAULT_SEED);
            void *effect = kind.create();
            ASSERT_NE(effect, nullptr) << kind.name;
            for (u32 frame = 0; frame < FRAMES; ++frame) {
                kind.step(effect, frame, FRAME_SECONDS);
                // Blended draws sort the particles in place, so a replay must give them in the same order.
                frames.push_back(
                    FxOutputOf<CloudVertex>(kind.geometry(effect), GrMatrixIdentity(), 0x40000).Bytes());
            }
            HandleClose(effect);
        }
        // Two runs that draw nothing would compare equal, so more than 60 of the 120 frames must
        // have given some bytes.
        u32 drawn = 0;
        for (u32 frame = 0; frame < FRAMES; ++frame) {
            // Bytes() holds vertices followed by indices, so a differing count fails as well; the
            // pretransformed flag is not part of it.
            EXPECT_EQ(runs[0][frame], runs[1][frame]) << kind.name << " frame " << frame;
            drawn += !runs[0][frame].empty();
        }
        EXPECT_GT(drawn, FRAMES / 2) << kind.name;
    }
}

// The effects drawn as models: the render queue culls them by the bounds their updates publish and records
// them as dynamic draws, and the back end's services give their vertices by the recorded ids.
TEST_F(GrFxReplayTest, EffectsReachTheRenderQueueAsDynamicDraws) {
    GrMaterialRegister();
    GrModelRegister();
    GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
    GrDeviceValidate(m_device);
    std::vector<DdiCmdDrawGeometry> draws;
    m_backEnd.m_onCommand = [&](DxDeviceContext *, const DdiCommand *cmd) {
        // Draws arrive packed in a batch: the first item follows the header, and each item's size
        // leads to the next until batchBytes is reached. Dynamic draws are copied out by value.
        if (cmd->type != DDI_CMD_DRAW_BATCH) return;
        const auto *header = (const DdiCmdDrawBatch *)cmd;
        for (u32 at = header->size; at < header->batchBytes;) {
            const auto *item = (const DdiCommand *)((const u8 *)cmd + at);
            if (item->type == DDI_CMD_DRAW_DYNAMIC) draws.push_back(*(const DdiCmdDrawGeometry *)item);
            at += item->size;
        }
    };
    // A bare object with a texture id stands in for a texture, enough to make the material from.
    HGrTexture texture = (HGrTexture)HandleCreate(new CIGrIdObject(DDI_ID_TEXTURE), "HGrTexture",
                                                  GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
    const u32 op = GR_TEXOP_ADD_ALPHA, texFlags = GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX;
    const i32 texTransform = -1;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, &texTransform,
                                            GR_MATERIAL_NO_DEPTH_WRITE, GR_SORT_TRANSLUCENT);
    void *effects[2] = {MakeCloud(), MakeLightning()};
    HGrModel models[2];
    for (u32 k = 0; k < 2; ++k) {
        models[k] = GrModelCreate(1, (const void *const *)&effects[k], &material, nullptr, nullptr);
        ASSERT_NE(models[k], nullptr);
    }
    // Half a second of stepping gives both effects something to draw before the models are
    // rendered.
    for (u32 frame = 0; frame < 30; ++frame) {
        StepCloud(effects[0], frame, FRAME_SECONDS);
        StepLightning(effects[1], frame, FRAME_SECONDS);
    }
    // StepCloud left its last translation in the world transform; it must not carry over into the
    // models' placement.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (HGrModel model : models) GrModelSetTransform(model, 0);
    GrModelCaptureViewArray(2, models);
    GrDeviceClear(m_device, DDI_CLEAR_COLOR, 0);
    GrDeviceRenderModels(m_device, 2, models, 0);
    GrDeviceFlush(m_device);

    ASSERT_EQ(draws.size(), 2u);
    for (const DdiCmdDrawGeometry &draw : draws) {
        // The recorded id is turned back into its object to tell which effect was drawn, so the
        // test doesn't depend on the order of the two draws.
        CIGrDynGeometry *geometry = (CIGrDynGeometry *)GrIdDeref(DDI_ID_DYNAMIC, draw.geometryId);
        const bool cloud = geometry == IGrCloudGetObject((HGrCloud)effects[0]);
        EXPECT_TRUE(cloud || geometry == IGrLightningGetObject((HGrLightning)effects[1]));
        const u32 vertexCount = IGrDynGetVertexCount(draw.geometryId);
        const u32 indexCount = IGrDynGetIndexCount(draw.geometryId);
        EXPECT_EQ(IGrDynGetFvf(draw.geometryId), 0x109u);
        EXPECT_GT(vertexCount, 0u);
        std::vector<CloudVertex> vertices(vertexCount);
        std::vector<u16> indices(indexCount);
        u32 count;
        const GrMatrix *transforms =
            IGrModelGetSubmodelTransforms(GrModelGetObject(models[cloud ? 0 : 1]), 0, &count);
        // Neither 0 nor 1, so a flag that was not written fails the check below for either effect.
        u32 pretransformed = 2;
        IGrDynOutputVertices(vertexCount, vertices.data(), 0x109, indexCount, indices.data(), draw.geometryId,
                             draw.viewId, transforms, &pretransformed, draw.materialFlags);
        EXPECT_EQ(pretransformed, cloud ? 1u : 0u);
        for (u16 index : indices) EXPECT_LT(index, vertexCount);
    }
    for (u32 k = 0; k < 2; ++k) {
        HandleClose(models[k]);
        HandleClose(effects[k]);
    }
    HandleClose(material);
    HandleClose(texture);
    // The callback refers to the local draws, while the back end lives on in the fixture through
    // TearDown.
    m_backEnd.m_onCommand = nullptr;
    g_grMaterialSeam.Register(nullptr);
    g_grModelSeam.Register(nullptr);
}

} // namespace

} // namespace grfx_test
