#include "tools/grdemo/grdemofx.h"

#include "base/core/heap.h"
#include "base/rtl/random.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "tools/grdemo/grdemo_streakcloth.h"

#include <cmath>
#include <vector>

namespace {

constexpr f32 FRAME_SECONDS = 1.0f / 60;
constexpr u32 TEXTURE_SIZE = 32;
constexpr u32 CLOTH_COLOR = 0xFFB03A2E; // the banner's red

struct Effect {
    HGrModel model; // null when the effect owns and places its models itself
    void *effect;
    GrDemoFxStepProc step;
    GrDemoFxCloseProc close;
};

// A texture of TEXTURE_SIZE squared white pixels whose alpha is the shape.
HGrTexture ShapeTexture(f32 (*alpha)(f32 u, f32 v)) {
    std::vector<u32> pixels(TEXTURE_SIZE * TEXTURE_SIZE);
    for (u32 y = 0; y < TEXTURE_SIZE; ++y) {
        for (u32 x = 0; x < TEXTURE_SIZE; ++x) {
            const f32 a = alpha(((f32)x + 0.5f) / TEXTURE_SIZE, ((f32)y + 0.5f) / TEXTURE_SIZE);
            const u32 level = (u32)(255 * (a < 0 ? 0 : a > 1 ? 1 : a));
            pixels[y * TEXTURE_SIZE + x] = level << 24 | 0xFFFFFF;
        }
    }
    const void *levels[1] = {pixels.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, {TEXTURE_SIZE, TEXTURE_SIZE}, 1, 0);
}

f32 Glow(f32 u, f32 v) {
    const f32 r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2;
    return (1 - r) * (1 - r);
}

f32 Ribbon(f32, f32 v) {
    const f32 d = std::fabs(v - 0.5f) * 2;
    return 1 - d * d;
}

// Added to the frame by the texture's alpha, tinted by the vertex colour.
HGrMaterial AdditiveMaterial(HGrTexture texture) {
    const u32 op = GR_TEXOP_ADD_ALPHA;
    const u32 flags = GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX | GR_TEXFLAG_ARG_ALPHA_VERTEX;
    const i32 transform = -1;
    return GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform,
                            GR_MATERIAL_NO_DEPTH_WRITE | GR_MATERIAL_DISABLE_CULLING, GR_SORT_TRANSLUCENT);
}

void CloseHandle(void *effect) {
    HandleClose(effect);
}

// A fountain of glowing quads from a ring, falling back onto a floor they bounce off, fading from white
// through orange to dark red as they grow.
void StepFountain(void *effect, u32, f32 seconds) {
    static const u32 on[1] = {1};
    GrCloudUpdate((HGrCloud)effect, seconds, nullptr, 1, on);
}

bool FountainSetup(GrDemoFxScene *scene) {
    HGrCloud cloud = GrCloudCreate(0, 0.35f, {0, 0, 0}, {0, 0, -7}, 0.4f, {1.0f, 1.6f}, 0, nullptr,
                                   GR_CLOUD_QUAD_GEOMETRY);
    if (!cloud) return false;
    GrCloudAddEmitter(cloud, GR_CLOUD_RING, 0.004f, {0.2f, 0.4f}, {0, 0, 6}, {0, 0}, {1, 2}, {0, 1},
                      {1, 1.5f});
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {-3, 0, 0});
    GrCloudSetEmitterTransform(cloud, 0);
    const f32 times[3] = {0, 0.5f, 1.6f};
    const u32 colors[3] = {0xFFFFF0C0, 0xC0FF8020, 0x00600000};
    const f32 scales[3] = {0.4f, 0.8f, 1.3f};
    GrCloudSetScaleRamp(cloud, 3, times, scales);
    GrCloudSetColorRamp(cloud, 3, times, colors);
    const GrPlane floor = {0, 0, 1, 0};
    const u32 bounce = GR_CLOUD_BOUNCE;
    const f32 damping = 0.4f;
    GrCloudSetObstacles(cloud, 1, &floor, &bounce, &damping);
    GrDemoFxAdd(scene, cloud, GrDemoFxGlowMaterial(scene), cloud, StepFountain, CloseHandle);
    return true;
}

// Sparks from a ball emitter circling at the right: camera-facing triangles laid along the emitter's
// curved path, blue-white and short-lived.
void StepSparks(void *effect, u32 frame, f32 seconds) {
    const f32 angle = (f32)frame * 0.08f;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {3 + std::cos(angle) * 1.5f, std::sin(angle) * 1.5f, 2.5f});
    GrCloudSetEmitterTransform((HGrCloud)effect, 0);
    static const u32 on[1] = {1};
    GrCloudUpdate((HGrCloud)effect, seconds, nullptr, 1, on);
}

bool SparksSetup(GrDemoFxScene *scene) {
    HGrCloud cloud = GrCloudCreate(0, 0.2f, {0, 0, 0}, {0, 0, -2}, 1.5f, {0.4f, 0.8f}, 0, nullptr, 0);
    if (!cloud) return false;
    GrCloudAddEmitter(cloud, GR_CLOUD_BALL, 0.003f, {0, 0.15f}, {0, 0, 0.5f}, {0.2f, 0.5f}, {0, 0}, {0, 1.5f},
                      {1, 1});
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {4.5f, 0, 2.5f});
    GrCloudSetEmitterTransform(cloud, 0);
    const f32 times[2] = {0, 0.8f};
    const u32 colors[2] = {0xFFC0E0FF, 0x002040FF};
    GrCloudSetColorRamp(cloud, 2, times, colors);
    GrDemoFxAdd(scene, cloud, GrDemoFxGlowMaterial(scene), cloud, StepSparks, CloseHandle);
    return true;
}

// Lightning between two sources on the left and three targets on the right, flickering, its colour
// fading from white to violet over each bolt's life.
void StepLightning(void *effect, u32 frame, f32 seconds) {
    // The middle source bobs, carrying its live bolts with it.
    const f32 z = 4.5f + std::sin((f32)frame * 0.1f) * 0.5f;
    GrLightningSetSource((HGrLightning)effect, 1, GR_LIGHTNING_HEMISPHERE, 0.09f, {0, 0.2f}, {-1.5f, 2, z},
                         0x6);
    GrLightningUpdate((HGrLightning)effect, seconds, 0x3, 0x7);
}

bool LightningSetup(GrDemoFxScene *scene) {
    const GrRange life = {0.15f, 0.35f};
    HGrLightning lightning =
        GrLightningCreate(0, &life, 15, 16, 1.5f, 2, 0.12f, 0.8f, GR_LIGHTNING_RANDOM_PHASE);
    if (!lightning) return false;
    GrLightningAddSource(lightning, GR_LIGHTNING_SPHERE, 0.07f, {0, 0.3f}, {-2, 2, 6}, 0x3);
    GrLightningAddSource(lightning, GR_LIGHTNING_HEMISPHERE, 0.09f, {0, 0.2f}, {-1.5f, 2, 4.5f}, 0x6);
    GrLightningAddTarget(lightning, GR_LIGHTNING_RING, {0.3f, 0.6f}, {2.5f, 2, 6.5f});
    GrLightningAddTarget(lightning, GR_LIGHTNING_SPHERE, {0.2f, 0.4f}, {3, 2, 5});
    GrLightningAddTarget(lightning, GR_LIGHTNING_HEMISPHERE, {0, 0.3f}, {2, 2, 3.5f});
    const f32 times[3] = {0, 0.15f, 0.35f};
    const u32 colors[3] = {0xFFFFFFFF, 0xE0A080FF, 0x004000A0};
    GrLightningSetColors(lightning, 3, times, colors);
    GrDemoFxAdd(scene, lightning, GrDemoFxRibbonMaterial(scene), lightning, StepLightning, CloseHandle);
    return true;
}

// A particle streak trailing a swung blade and a cloth banner on a swaying pole; they place their own
// models, from the world transform at the identity.
void StreakClothStep(void *effect, u32 frame, f32) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrDemoStreakClothUpdate((GrDemoStreakCloth *)effect, frame);
}

void StreakClothClose(void *effect) {
    GrDemoStreakClothDestroy((GrDemoStreakCloth *)effect);
}

bool StreakClothSetup(GrDemoFxScene *scene) {
    GrDemoStreakCloth *effect =
        GrDemoStreakClothCreate(GrDemoFxRibbonMaterial(scene), GrDemoFxClothMaterial(scene));
    if (!effect) return false;
    u32 count;
    const HGrModel *models = GrDemoStreakClothModels(effect, &count);
    GrDemoFxAddModels(scene, count, models, effect, StreakClothStep, StreakClothClose);
    return true;
}

// The scene's effects, in drawing order.
const GrDemoFxSetup s_setups[] = {FountainSetup, SparksSetup, LightningSetup, StreakClothSetup};

} // namespace

struct GrDemoFxScene {
    HGrDevice device;
    HGrTexture glowTexture;
    HGrTexture ribbonTexture;
    HGrMaterial glow;
    HGrMaterial ribbon;
    HGrMaterial cloth;
    std::vector<Effect> effects;
    std::vector<HGrModel> models;       // every model the scene draws
    std::vector<HGrModel> placedModels; // those the scene stands at world identity each frame
};

HGrMaterial GrDemoFxGlowMaterial(GrDemoFxScene *scene) {
    return scene->glow;
}

HGrMaterial GrDemoFxRibbonMaterial(GrDemoFxScene *scene) {
    return scene->ribbon;
}

HGrMaterial GrDemoFxClothMaterial(GrDemoFxScene *scene) {
    return scene->cloth;
}

void GrDemoFxAdd(GrDemoFxScene *scene, const void *geometry, HGrMaterial material, void *effect,
                 GrDemoFxStepProc step, GrDemoFxCloseProc close) {
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    scene->effects.push_back({model, effect, step, close});
    scene->models.push_back(model);
    scene->placedModels.push_back(model);
}

void GrDemoFxAddModels(GrDemoFxScene *scene, u32 count, const HGrModel *models, void *effect,
                       GrDemoFxStepProc step, GrDemoFxCloseProc close) {
    scene->effects.push_back({nullptr, effect, step, close});
    scene->models.insert(scene->models.end(), models, models + count);
}

GrDemoFxScene *GrDemoFxCreate(HGrDevice device) {
    GrMaterialRegister();
    GrModelRegister();
    RandCrtSeed(RAND_CRT_DEFAULT_SEED);
    auto *scene = NEW(GrDemoFxScene)();
    scene->device = device;
    scene->glowTexture = ShapeTexture(Glow);
    scene->ribbonTexture = ShapeTexture(Ribbon);
    scene->glow = AdditiveMaterial(scene->glowTexture);
    scene->ribbon = AdditiveMaterial(scene->ribbonTexture);
    scene->cloth = GrMaterialCreateSolidColor(CLOTH_COLOR);
    for (GrDemoFxSetup setup : s_setups) {
        if (!setup(scene)) {
            GrDemoFxDestroy(scene);
            return nullptr;
        }
    }
    return scene;
}

void GrDemoFxFrame(GrDemoFxScene *scene, u32 frame) {
    // Building operations append to the stacks; the identity starts each frame's matrices afresh.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, 1.0f, 100, GR_PERSPECTIVE_VERTICAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -12, 4}, {0, 0, 3}, {0, 0, 1});
    for (const Effect &effect : scene->effects) effect.step(effect.effect, frame, FRAME_SECONDS);
    // Emitters moved the world transform: the models stand at the identity.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (HGrModel model : scene->placedModels) GrModelSetTransform(model, 0);
    GrModelCaptureViewArray((u32)scene->models.size(), scene->models.data());
    GrDeviceRenderModels(scene->device, (u32)scene->models.size(), scene->models.data(), 0);
}

void GrDemoFxDestroy(GrDemoFxScene *scene) {
    GrDeviceFlush(scene->device); // drops the render lists that hold the models
    for (const Effect &effect : scene->effects) {
        if (effect.model) HandleClose(effect.model);
        effect.close(effect.effect);
    }
    HandleClose(scene->glow);
    HandleClose(scene->ribbon);
    HandleClose(scene->cloth);
    HandleClose(scene->glowTexture);
    HandleClose(scene->ribbonTexture);
    delete scene;
}
