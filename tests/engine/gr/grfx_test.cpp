// The effects replay: from the same seed of the effects' generator, one effect of each kind stepped through
// the same frames gives the same vertex and index bytes at every frame.
#include "base/rtl/random.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "tests/engine/gr/grfxtest.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr u32 FRAMES = 120;
constexpr f32 FRAME_SECONDS = 1.0f / 60;

// One kind of effect: made from nothing, stepped one frame (frame number and seconds), drawn, closed.
struct FxKind {
    const char *name;
    std::function<void *()> create;
    std::function<void(void *, u32, f32)> step;
    std::function<CIGrDynGeometry *(void *)> geometry;
};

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
    GrCloudSetObstacles(cloud, 1, &floor, &bounce, &damping);
    return cloud;
}

void StepCloud(void *effect, u32 frame, f32 seconds) {
    // The emitter circles, so particles follow a curved path.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD,
                         {std::cos((f32)frame * 0.1f) * 3, 10 + std::sin((f32)frame * 0.1f) * 3, 0});
    GrCloudSetEmitterTransform((HGrCloud)effect, 0);
    GrCloudSetEmitterTransform((HGrCloud)effect, 1);
    const u32 on[2] = {1, frame < 90};
    GrCloudUpdate((HGrCloud)effect, seconds, nullptr, 2, on);
}

void *MakeLightning() {
    const GrRange life = {0.1f, 0.3f};
    HGrLightning lightning = GrLightningCreate(0, &life, 20, 12, 2, 3, 0.2f, 1.5f, GR_LIGHTNING_RANDOM_PHASE);
    GrLightningAddTarget(lightning, GR_LIGHTNING_RING, {0.5f, 1}, {4, 12, 0});
    GrLightningAddTarget(lightning, GR_LIGHTNING_SPHERE, {0, 1}, {4, 12, 4});
    GrLightningAddSource(lightning, GR_LIGHTNING_HEMISPHERE, 0.05f, {0, 0.5f}, {-4, 12, 2}, 3);
    GrLightningAddSource(lightning, GR_LIGHTNING_SPHERE, 0.08f, {0.2f, 0.2f}, {-4, 12, -2}, 2);
    const f32 times[2] = {0, 0.3f};
    const u32 colors[2] = {0xFFFFFFFF, 0x004060FF};
    GrLightningSetColors(lightning, 2, times, colors);
    return lightning;
}

void StepLightning(void *effect, u32 frame, f32 seconds) {
    GrLightningSetSource((HGrLightning)effect, 0, GR_LIGHTNING_HEMISPHERE, 0.05f, {0, 0.5f},
                         {-4, 12, 2 + (f32)(frame % 30) / 10}, 3);
    GrLightningUpdate((HGrLightning)effect, seconds, frame % 40 < 35 ? 3 : 1, 3);
}

const FxKind s_kinds[] = {
    {"cloud", MakeCloud, StepCloud,
     [](void *e) -> CIGrDynGeometry * { return IGrCloudGetObject((HGrCloud)e); }},
    {"lightning", MakeLightning, StepLightning,
     [](void *e) -> CIGrDynGeometry * { return IGrLightningGetObject((HGrLightning)e); }},
};

class GrFxReplayTest : public GrFxTest {};

TEST_F(GrFxReplayTest, TheSameSeedGivesTheSameVerticesEveryFrame) {
    for (const FxKind &kind : s_kinds) {
        std::vector<std::vector<u8>> runs[2];
        for (auto &frames : runs) {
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
        u32 drawn = 0;
        for (u32 frame = 0; frame < FRAMES; ++frame) {
            EXPECT_EQ(runs[0][frame], runs[1][frame]) << kind.name << " frame " << frame;
            drawn += !runs[0][frame].empty();
        }
        EXPECT_GT(drawn, FRAMES / 2) << kind.name;
    }
}

} // namespace
