/*
 * Blends requested screen effects with the environment's own values and draws the scene through
 * them. The PostProcSet calls store targets in the shared state, PostProcUpdate smooths them and
 * writes the frame, and PostProcRenderScene reads that frame to choose its passes. With effects
 * on, the scene ends up in target 3, a blurred quarter-size copy is made in target 1 when bloom or
 * colour is active, and a final pass writes the back buffer. PostProcCheckDevice has to run first:
 * until it finds a capable device, scenes are drawn plainly. PostProcReset releases everything and
 * requires that check again.
 */
#include "engine/services/postproc/postproc.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/pppasses.inc"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 PI = 3.14159265358979f;
// Amounts at or below this are nothing.
constexpr f32 EPSILON = 1.0f / 512.0f;
// How fast the effects' own amounts follow their targets, in seconds.
constexpr f32 EFFECT_SMOOTH_TIME = 0.5f;
// Saturation below this is colour grading.
constexpr f32 SATURATION_ACTIVE_BELOW = 0.98f;
// Gives 1600 vertices, whose indices fit the u16 index buffer.
constexpr u32 GRID_SIDE = 40;

// Clear flags of the device.
constexpr u32 CLEAR_COLOR = 0x1;
constexpr u32 CLEAR_DEPTH = 0x2;
// Render flags: the pass models are drawn keeping the depth tables; overlays are the sort-16 pass.
constexpr u32 RENDER_PASS = 0x1;
constexpr u32 RENDER_OVERLAY = 0x2;

// Pass slots: each keeps one model.
constexpr u32 SLOT_COMPOSE = 0;
// Apart from SLOT_COMPOSE because this pass draws the grid: in a shared slot, each switch between
// the two would rebuild the material and change the geometry.
constexpr u32 SLOT_DISTORT = 1;
constexpr u32 SLOT_BLUR_H = 2;
constexpr u32 SLOT_BLUR_V = 3;
constexpr u32 SLOT_COPY = 6;
constexpr u32 SLOT_DOWNSAMPLE = 8;
constexpr u32 SLOT_MOTION_BLUR = 10;
constexpr u32 SLOTS = 11;

// Requested-target bits.
constexpr u32 TARGET_BIT_1 = 0x2, TARGET_BIT_2 = 0x4, TARGET_BIT_3 = 0x8;

struct PassMaterial {
    const u8 *bytes;
    u32 size;
};
// Indexed by the POSTPROC_PASS constants, so the order must match theirs.
const PassMaterial s_passes[POSTPROC_PASSES] = {
    {ppgen::downsample, sizeof(ppgen::downsample)}, {ppgen::blurh, sizeof(ppgen::blurh)},
    {ppgen::blurv, sizeof(ppgen::blurv)},           {ppgen::copy, sizeof(ppgen::copy)},
    {ppgen::bloom, sizeof(ppgen::bloom)},           {ppgen::bloomscreen, sizeof(ppgen::bloomscreen)},
    {ppgen::color, sizeof(ppgen::color)},           {ppgen::tint, sizeof(ppgen::tint)},
    {ppgen::distort, sizeof(ppgen::distort)},       {ppgen::motionblur, sizeof(ppgen::motionblur)},
};

// N values smoothed towards their targets by the interface's critically damped spring (base/rtl/math.h);
// a smooth time of 0 or less reaches the target at once.
template <u32 N> struct Smoother {
    // Step sends whatever is not one or two values to the three-value spring, so a larger N would
    // leave values unsmoothed.
    static_assert(N >= 1 && N <= 3, "one to three values");
    f32 time = EFFECT_SMOOTH_TIME;
    f32 value[N] = {};
    f32 target[N] = {};
    f32 velocity[N] = {};

    // Copies the values into the spring type the maths library expects, advances it and copies
    // value and velocity back. The velocity must persist between calls or the motion would restart
    // from rest at each step.
    void Step(f32 seconds) {
        if (time <= 0) {
            // Clearing the velocity makes a later smoothed move start from rest.
            for (u32 i = 0; i < N; ++i) value[i] = target[i], velocity[i] = 0;
            return;
        }
        if constexpr (N == 1) {
            SmoothDamp spring = {time, value[0], target[0], velocity[0]};
            SmoothDampUpdate(&spring, seconds);
            value[0] = spring.value;
            velocity[0] = spring.velocity;
        } else if constexpr (N == 2) {
            SmoothDamp2 spring = {
                time, {value[0], value[1]}, {target[0], target[1]}, {velocity[0], velocity[1]}};
            SmoothDampUpdate2(&spring, seconds);
            for (u32 i = 0; i < N; ++i) value[i] = spring.value[i], velocity[i] = spring.velocity[i];
        } else {
            SmoothDamp3 spring = {time,
                                  {value[0], value[1], value[2]},
                                  {target[0], target[1], target[2]},
                                  {velocity[0], velocity[1], velocity[2]}};
            MathSmoothDampVec3(&spring, seconds);
            value[0] = spring.value.x, value[1] = spring.value.y, value[2] = spring.value.z;
            velocity[0] = spring.velocity.x, velocity[1] = spring.velocity.y, velocity[2] = spring.velocity.z;
        }
    }
};

// What the screen shows when nothing is requested, and what requests fade from and back to. The
// defaults change nothing: no bloom, no blur opacity, zoom 1, no tint, full saturation.
struct Environment {
    f32 bloom = 0;
    f32 motion[2] = {0, 1}; // opacity, zoom
    f32 tint[2] = {0, 1};   // tint amount, saturation
    f32 color[3] = {1, 1, 1};
};

// One cached model with its material. The data, sources and grid fields record what it was built
// from, and DrawPass compares them to decide on a rebuild. The source textures belong to Targets
// and are not closed here.
struct Pass {
    HGrModel model = nullptr;
    HGrMaterial material = nullptr;
    const u8 *data = nullptr;
    HGrTexture sources[2] = {};
    bool grid = false;
};

// Entry 0 of the textures stays null and stands for the back buffer. The width and height are
// those of the back buffer at the last check, not of each texture.
struct Targets {
    // Stops further attempts by CheckTargets until PostProcCheckDevice or PostProcReset clears it.
    bool failed = false;
    u32 width = 0, height = 0;
    HGrTexture textures[POSTPROC_TARGETS] = {};
    u32 resetCount = 0;
    // Bit n asks CheckTargets for texture n.
    u32 requested = 0;
};

struct State {
    // Starts with a smooth time of 0, so the fade jumps to its target until PostProcFadeIn or
    // PostProcFadeOut sets another time.
    Smoother<1> fade{0};
    // Effects asked for by a PostProcSet call. A bit stays on until the fade has run out or the
    // effects are cleared.
    u32 requests = 0;
    Smoother<1> bloom;
    Smoother<3> distort; // amplitude, frequency, time speed
    f32 distortTime = 0;
    Smoother<2> motion; // opacity, zoom
    Smoother<2> tint;   // tint amount, saturation
    Smoother<3> color;
    Environment environment;
    PostProcFrame frame = {};
    u32 available = 0;
    bool initialized = false;
    HGrGeoset quad = nullptr, grid = nullptr;
    Pass passes[SLOTS];
    // POSTPROC_PASSES means that no final pass was drawn.
    u32 composePass = POSTPROC_PASSES;
    u32 constants[10] = {};
    HGrModel fallback = nullptr;
    HGrMaterial fallbackMaterial = nullptr;
    HGrTexture fallbackTexture = nullptr;
};

// Indexes both s.constants and s_constantNames, so all three must keep the same order and length.
enum : u32 {
    C_BLOOM_AMOUNT,
    C_BLUR_PARAMS,
    C_DISTORT_AFT,
    C_MOTION_BLUR,
    C_LEVELS,
    C_SATURATION,
    C_SCREEN_DIMS_INV,
    C_TINT_COLOR,
    C_TINT_COLOR_COMP,
    C_TRANSFER_AMOUNT,
};
const char *const s_constantNames[10] = {"BloomAmount",
                                         "BlurParams",
                                         "DistortAFT",
                                         "MotionBlur",
                                         "Levels",
                                         "PostProcSaturation",
                                         "ScreenDimsInv",
                                         "PostProcTintColor",
                                         "PostProcTintColorComp",
                                         "TransferAmount"};

State s;
Targets s_renderTargets;
u32 s_activeRenderTarget; // the target set on the device; 0 the back buffer
bool s_bloomAddSmooth;    // the environment's bloom is screen-blended instead of added

f32 Lerp(f32 a, f32 b, f32 t) {
    return a + (b - a) * t;
}

void ColorBytes(u32 color, f32 out[3]) {
    // Reads red, green and blue from the top down and ignores the highest byte: 0xFF8000 gives 1,
    // 0.502, 0.
    for (u32 i = 0; i < 3; ++i) out[i] = (f32)((color >> (16 - 8 * i)) & 0xFF) / 255.0f;
}

// The handles in s.constants are filled in by PostProcCheckDevice, so it has to run before this is
// used.
void SetConstant(u32 which, f32 x, f32 y, f32 z, f32 w) {
    GrDeviceSetMaterialConstant(nullptr, s.constants[which], GrVec4{x, y, z, w});
}

// Geometry

HGrGeoset CreateQuad() {
    static const f32 s_vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Both triangles wind the same way, so culling would treat them alike.
    static const u16 s_indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION, s_vertices, 6, s_indices, 0);
}

HGrGeoset CreateGrid() {
    // The arrays are static because some 37 KB would be a lot for the stack.
    static f32 s_vertices[GRID_SIDE * GRID_SIDE][3];
    static u16 s_indices[(GRID_SIDE - 1) * (GRID_SIDE - 1) * 6];
    for (u32 j = 0; j < GRID_SIDE; ++j)
        for (u32 i = 0; i < GRID_SIDE; ++i) {
            f32 *v = s_vertices[j * GRID_SIDE + i];
            // Divided by the number of gaps, 39, so the last vertex lands exactly on 1 and the
            // grid covers the same unit square as the quad.
            v[0] = (f32)i / (GRID_SIDE - 1);
            v[1] = (f32)j / (GRID_SIDE - 1);
            v[2] = 0;
        }
    u32 at = 0;
    for (u32 j = 0; j + 1 < GRID_SIDE; ++j)
        for (u32 i = 0; i + 1 < GRID_SIDE; ++i) {
            // The cell's first corner. Cell 0 becomes the triangles 0, 1, 40 and 40, 1, 41, wound
            // like those of the quad.
            const u16 c = (u16)(j * GRID_SIDE + i);
            const u16 cell[6] = {c,
                                 (u16)(c + 1),
                                 (u16)(c + GRID_SIDE),
                                 (u16)(c + GRID_SIDE),
                                 (u16)(c + 1),
                                 (u16)(c + GRID_SIDE + 1)};
            for (u16 index : cell) s_indices[at++] = index;
        }
    return GrGeosetCreate(GRID_SIDE * GRID_SIDE, GR_FVF_POSITION, s_vertices, at, s_indices, 0);
}

// Targets

ImgDims TargetDims(u32 index) {
    // The two blur targets are a quarter of the size each way: 480 x 270 for a 1920 x 1080 screen.
    // A side under 4 pixels gives 0, which CheckTargets treats as a failure.
    if (index == 1 || index == 2) return {s_renderTargets.width / 4, s_renderTargets.height / 4};
    return {s_renderTargets.width, s_renderTargets.height};
}

void ReleaseTargets() {
    for (HGrTexture &texture : s_renderTargets.textures) {
        if (texture) HandleClose(texture);
        texture = nullptr;
    }
    // With the size zeroed, the next check sees a mismatch and builds the targets again.
    s_renderTargets.width = s_renderTargets.height = 0;
}

// Makes a target active on the device, flushing first when it changes; passes draw with a depth buffer only
// on the back buffer.
void SetActive(u32 index, bool depth) {
    if (index != s_activeRenderTarget) GrDeviceFlush(nullptr);
    // Index 0 passes a null texture, which selects the back buffer.
    GrDeviceSetRenderTarget(nullptr, s_renderTargets.textures[index], depth);
    s_activeRenderTarget = index;
}

// Binds every existing target once, then the back buffer; false when the device refuses one.
bool BindTargets() {
    static const u32 s_order[4] = {3, 4, 1, 2};
    GrDeviceFlush(nullptr); // a target is set outside a sub-frame
    for (u32 index : s_order) {
        // Target 4 is never requested here, so it has no texture and is skipped.
        if (!s_renderTargets.textures[index]) continue;
        GrDeviceSetRenderTarget(nullptr, s_renderTargets.textures[index], false);
        // The flush is where a refused target shows up, so each one is flushed separately.
        if (!GrDeviceFlush(nullptr)) return false;
    }
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_activeRenderTarget = 0;
    return GrDeviceFlush(nullptr);
}

// Gives up on the targets and puts the back buffer in place again, so plain drawing can go on. It
// returns false so that callers can return its result directly.
bool TargetsFail() {
    s_renderTargets.failed = true;
    ReleaseTargets();
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_activeRenderTarget = 0;
    return false;
}

// Whether the targets are ready for a post-processed frame; creates, resizes and rebinds them as needed.
bool CheckTargets() {
    Targets &t = s_renderTargets;
    if (t.failed) return false;
    const u32 width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const u32 height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    const u32 resetCount = GrDeviceGetResetCount(nullptr);
    if (width == t.width && height == t.height) {
        // Same size and no device reset since the last check: the usual case, which costs only
        // three queries.
        if (resetCount == t.resetCount) return true;
        // After a reset at an unchanged size, binding the targets again may be enough. If that
        // fails, they are resized or created below.
        if (BindTargets()) {
            t.resetCount = resetCount;
            return true;
        }
    }
    // Stored before the loop because TargetDims works from these values.
    t.width = width;
    t.height = height;
    t.resetCount = resetCount;
    if (!width || !height) return false;
    for (u32 index = 1; index < POSTPROC_TARGETS; ++index) {
        if (!(t.requested & (1u << index))) continue;
        const ImgDims dims = TargetDims(index);
        if (!dims.cx || !dims.cy) return TargetsFail();
        if (t.textures[index])
            GrTextureResizeRenderTarget(t.textures[index], dims, GR_FORMAT_XRGB8888);
        else
            t.textures[index] = GrTextureCreateRenderTargetFormat(dims, GR_FORMAT_XRGB8888, 0);
        if (!t.textures[index]) return TargetsFail();
    }
    if (!BindTargets()) return TargetsFail();
    GrDeviceReset(nullptr);
    // Read again after the reset above, so that a count raised by it does not cause another rebind
    // on the next frame.
    t.resetCount = GrDeviceGetResetCount(nullptr);
    return true;
}

// Passes

void ReleasePass(Pass &pass) {
    if (pass.model) HandleClose(pass.model);
    if (pass.material) HandleClose(pass.material);
    // Clearing the record along with the handles makes the next DrawPass build the slot anew.
    pass = Pass{};
}

// Draws a pass material over the destination target with the sources as its textures. The slot's model is
// kept while its material data, sources and geometry stay the same.
void DrawPass(u32 sourceA, u32 sourceB, u32 destination, u32 slot, u32 material) {
    // Callers pass POSTPROC_TARGETS as the second source when there is none, and must not name the
    // destination as a source.
    Pass &pass = s.passes[slot];
    const PassMaterial &data = s_passes[material];
    const bool grid = material == POSTPROC_PASS_DISTORT;
    HGrTexture sources[2] = {s_renderTargets.textures[sourceA],
                             sourceB < POSTPROC_TARGETS ? s_renderTargets.textures[sourceB] : nullptr};
    const u32 sourceCount = sources[1] ? 2 : 1;
    // Built on first use, since only the distort pass draws with it.
    if (grid && !s.grid) s.grid = CreateGrid();
    HGrGeoset geoset = grid ? s.grid : s.quad;
    if (!pass.model || pass.data != data.bytes || pass.sources[0] != sources[0] ||
        pass.sources[1] != sources[1] || pass.grid != grid) {
        HGrMaterial created =
            GrMaterialCreateFromData(data.size, data.bytes, sourceCount, sources, 0, nullptr, 0);
        ASSERT(created);
        // A slot that already has a model only swaps its material, and its geometry if that
        // changed. The transforms captured at creation stay valid.
        if (pass.model) {
            GrModelSetMaterial(pass.model, created);
            if (pass.grid != grid) GrModelSetGeometry(pass.model, 1, (const void *const *)&geoset);
        } else {
            pass.model = GrModelCreate(1, (const void *const *)&geoset, &created, nullptr, nullptr);
            // Identity transforms: the vertex shaders place the unit square over the target themselves.
            GrTransformPush(GR_TRANSFORM_PROJECTION);
            GrTransformPush(GR_TRANSFORM_VIEW);
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(pass.model, 0);
            // Has to run while the identity transforms are still pushed, as the pops below bring
            // back the caller's.
            GrModelCaptureView(pass.model);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrTransformPop(GR_TRANSFORM_VIEW, 1);
            GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        }
        // The old material is closed only after the model has been given the new one.
        if (pass.material) HandleClose(pass.material);
        pass.material = created;
        pass.data = data.bytes;
        pass.sources[0] = sources[0];
        pass.sources[1] = sources[1];
        pass.grid = grid;
    }
    SetActive(destination, destination == 0);
    GrDeviceRenderModels(nullptr, 1, &pass.model, RENDER_PASS);
    // Flushed at once so that the pass is submitted before the next one changes the constants or
    // reads this target.
    GrDeviceFlush(nullptr);
}

// The brightening quad of devices without post-processing.
HGrModel FallbackModel() {
    // Built once and kept until PostProcReset; later calls only return it.
    if (s.fallback) return s.fallback;
    static const u32 s_white[16] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const void *bits[1] = {s_white};
    s.fallbackTexture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    const u32 op = GR_TEXOP_MODULATE_2X, flags = 0x1A;
    const i32 noTransform = -1;
    s.fallbackMaterial =
        GrMaterialCreate(1, &s.fallbackTexture, &op, &flags, nullptr, &noTransform, 0x3E0, 15);
    // On a device without post-processing PostProcCheckDevice makes no quad, so it may have to be
    // made here.
    if (!s.quad) s.quad = CreateQuad();
    s.fallback = GrModelCreate(1, (const void *const *)&s.quad, &s.fallbackMaterial, nullptr, nullptr);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Maps 0 to 1 onto the whole view, so the unit quad covers the screen without a vertex shader
    // to place it.
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, 1, 1}, 1);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s.fallback, 0);
    GrModelCaptureView(s.fallback);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    return s.fallback;
}

// The fallback's grey: a quarter (an eighth when screen-blended) of the bloom over mid grey.
u32 FallbackColor(f32 bloom, bool screen) {
    // A bloom of 1 gives floor(63.75 + 128) = 191, or 159 when screen-blended. Added bloom reaches
    // the upper limit at 2.
    const f32 c = floorf(bloom * (screen ? 0.125f : 0.25f) * 255.0f + 128.0f);
    const u32 value = c >= 255.0f ? 255u : c <= 0.0f ? 0u : (u32)c;
    // Copies the byte into all four channels, alpha included: 191 becomes 0xBFBFBFBF.
    return value * 0x01010101u;
}

void RenderPlain(u32 sceneCount, const HGrModel *scene, u32 clearFlags, u32 color) {
    static TArray<HGrModel> s_models{16};
    const HGrModel *models = scene;
    u32 count = sceneCount;
    if (s.frame.bloom > 0 && GrDeviceGetDebugMode(nullptr) <= 1) {
        HGrModel fallback = FallbackModel();
        GrModelSetColor(fallback, FallbackColor(s.frame.bloom, s_bloomAddSmooth));
        s_models.Truncate(0);
        // The caller's list is const, so it is copied and the brightening quad goes last, over the
        // scene.
        s_models.AddCount(scene, sceneCount);
        s_models.Add(fallback);
        models = s_models.Ptr();
        ++count;
    }
    GrDeviceClear(nullptr, clearFlags, color);
    GrDeviceRenderModels(nullptr, count, models, 0);
    GrDeviceFlush(nullptr);
}

// Turns the scene in target 3 into the final picture on the back buffer. Target 1 receives the
// quarter-size copy, the blur goes back and forth between 1 and 2 and ends in 1, and the last pass
// reads both 3 and 1.
void Compose(u32 effects) {
    const PostProcFrame &f = s.frame;
    const u32 width = s_renderTargets.width, height = s_renderTargets.height;
    SetConstant(C_SCREEN_DIMS_INV, 1.0f / (f32)width, 1.0f / (f32)height, 0, 0);
    DrawPass(3, POSTPROC_TARGETS, 1, SLOT_DOWNSAMPLE, POSTPROC_PASS_DOWNSAMPLE);
    // The pixel size of the quarter-size targets, since the blur reads those and not the full-size
    // scene.
    SetConstant(C_BLUR_PARAMS, 1.0f / (f32)(width / 4), 1.0f / (f32)(height / 4), 0, 1);
    // Blurring the result a second time widens the blur without another material.
    for (u32 round = 0; round < 2; ++round) {
        DrawPass(1, POSTPROC_TARGETS, 2, SLOT_BLUR_H, POSTPROC_PASS_BLUR_H);
        DrawPass(2, POSTPROC_TARGETS, 1, SLOT_BLUR_V, POSTPROC_PASS_BLUR_V);
    }
    // Squeezes 0 to 1 into 0.008 to 0.988, so neither constant is exactly 0 or 1 at the ends.
    const f32 bloom = f.bloom * 0.98f + 0.008f, saturation = f.saturation * 0.98f + 0.008f;
    SetConstant(C_BLOOM_AMOUNT, bloom, bloom, bloom, bloom);
    SetConstant(C_SATURATION, saturation, saturation, saturation, saturation);
    SetConstant(C_TINT_COLOR, f.tintColor[0], f.tintColor[1], f.tintColor[2], f.tintAmount);
    // The complement of the tint: 1, 0.5, 0 gives 0, 0.5, 1.
    SetConstant(C_TINT_COLOR_COMP, 1 - f.tintColor[0], 1 - f.tintColor[1], 1 - f.tintColor[2], f.tintAmount);
    // The amplitude is scaled by the fade here because PostProcUpdate stores it unscaled, unlike
    // bloom, motion blur and tint, which it has already blended.
    SetConstant(C_DISTORT_AFT, f.distortAmplitude * f.fade, f.distortFrequency * PI, f.distortTime, 0);
    u32 pass;
    // One final pass is chosen, in order of precedence: distortion, then colour, then bloom alone.
    if (s.requests & POSTPROC_DISTORT) {
        pass = POSTPROC_PASS_DISTORT;
    } else if (effects & POSTPROC_COLOR) {
        // Colour passes have no variant for screen-blended bloom, so the two must not be combined.
        ASSERTMSG(!s_bloomAddSmooth, "!s_bloomAddSmooth");
        pass = f.tintAmount > 0 ? POSTPROC_PASS_TINT : POSTPROC_PASS_COLOR;
    } else {
        pass = s_bloomAddSmooth ? POSTPROC_PASS_BLOOM_SCREEN : POSTPROC_PASS_BLOOM;
    }
    s.composePass = pass;
    DrawPass(3, 1, 0, pass == POSTPROC_PASS_DISTORT ? SLOT_DISTORT : SLOT_COMPOSE, pass);
}

} // namespace

// Decides whether the device can run the effects and prepares what they need. It may be called
// again, which also lifts an earlier target failure.
void PostProcCheckDevice() {
    s.available = 0;
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const u32 videoMemory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
    if ((caps & POSTPROC_CAPS_RENDER_TARGET_TEXTURES) && (caps & POSTPROC_CAPS_ANY_TEXTURE_SIZE) &&
        videoMemory >= POSTPROC_VIDEO_MEMORY) {
        s.available = POSTPROC_EFFECTS;
        // Must come before CheckTargets, which creates only the requested targets.
        s_renderTargets.requested |= TARGET_BIT_1 | TARGET_BIT_2 | TARGET_BIT_3;
        if (!s.quad) s.quad = CreateQuad();
        s_renderTargets.failed = false;
        // The result is not needed here: PostProcRenderScene checks again for each frame with
        // effects and draws plainly if the targets are not ready.
        CheckTargets();
        for (u32 i = 0; i < 10; ++i) s.constants[i] = GrMaterialConstantRegister1(s_constantNames[i]);
    }
    // Set for an unsuitable device too; PostProcGetAvailable tells the two cases apart.
    s.initialized = true;
}

void PostProcReset() {
    for (Pass &pass : s.passes) ReleasePass(pass);
    if (s.quad) HandleClose(s.quad);
    if (s.grid) HandleClose(s.grid);
    s.quad = s.grid = nullptr;
    ReleaseTargets();
    // Also drops the requested bits, so no target is created again until PostProcCheckDevice asks
    // for them.
    s_renderTargets = Targets{};
    s_activeRenderTarget = 0;
    PostProcClearEffects();
    s.available = 0;
    s.initialized = false;
    s.composePass = POSTPROC_PASSES;
    if (s.fallback) HandleClose(s.fallback);
    if (s.fallbackMaterial) HandleClose(s.fallbackMaterial);
    if (s.fallbackTexture) HandleClose(s.fallbackTexture);
    s.fallback = nullptr;
    s.fallbackMaterial = nullptr;
    s.fallbackTexture = nullptr;
}

bool PostProcIsInitialized() {
    return s.initialized;
}

u32 PostProcGetAvailable() {
    return s.available;
}

// Only sets the goal; the fade moves on from wherever it stands in PostProcUpdate. The seconds are
// the spring's smooth time and not an exact duration.
void PostProcFadeIn(f32 seconds) {
    s.fade.time = seconds;
    s.fade.target[0] = 1;
}

// Requests stay on while the fade falls, so the effects blend away. PostProcUpdate drops them once
// it has run out.
void PostProcFadeOut(f32 seconds) {
    s.fade.target[0] = 0;
    if (seconds != 0)
        s.fade.time = seconds;
    else
        s.fade.value[0] = 0;
}

void PostProcSetBloom(f32 amount) {
    // The target is updated on each call, but the start value is set only on the first, so
    // repeated calls do not restart the movement.
    s.bloom.target[0] = amount;
    if (s.requests & POSTPROC_BLOOM) return;
    // Starts from the environment's bloom, so the change glides instead of jumping.
    s.bloom.value[0] = s.environment.bloom;
    s.requests |= POSTPROC_BLOOM;
}

void PostProcSetDistort(f32 amplitude, f32 frequency, f32 timeSpeed) {
    s.distort.target[0] = amplitude;
    s.distort.target[1] = frequency;
    s.distort.target[2] = timeSpeed;
    if (s.requests & POSTPROC_DISTORT) return;
    // Only the amplitude grows from 0. Frequency and speed start at their targets, since sweeping
    // them would show as a change in the waves themselves.
    s.distort.value[0] = 0;
    s.distort.value[1] = frequency;
    s.distort.value[2] = timeSpeed;
    s.distortTime = 0;
    s.requests |= POSTPROC_DISTORT;
}

void PostProcSetMotionBlur(f32 opacity, f32 zoom) {
    s.motion.target[0] = opacity;
    s.motion.target[1] = zoom;
    if (s.requests & POSTPROC_MOTION_BLUR) return;
    // Starts at the target, leaving the fade alone to bring the first request in. Later calls are
    // smoothed.
    s.motion.value[0] = opacity;
    s.motion.value[1] = zoom;
    s.requests |= POSTPROC_MOTION_BLUR;
}

void PostProcSetColorTint(f32 tintAmount, u32 color, f32 saturation) {
    ColorBytes(color, s.color.target);
    s.tint.target[0] = tintAmount;
    s.tint.target[1] = saturation;
    if (s.requests & POSTPROC_COLOR) return;
    // As with motion blur, the first request takes its values at once and later ones are smoothed.
    memcpy(s.color.value, s.color.target, sizeof(s.color.value));
    memcpy(s.tint.value, s.tint.target, sizeof(s.tint.value));
    s.requests |= POSTPROC_COLOR;
}

void PostProcSetEnvironmentBloom(f32 amount, bool screen) {
    s.environment.bloom = amount;
    // Selects the screen-blended pass in Compose and the weaker grey in FallbackColor.
    s_bloomAddSmooth = screen;
}

void PostProcSetEnvironmentTint(f32 tintAmount, u32 color, f32 saturation) {
    s.environment.tint[0] = tintAmount;
    s.environment.tint[1] = saturation;
    ColorBytes(color, s.environment.color);
}

// Ends all effects without a fade. The smoothers keep their old numbers, which does no harm
// because the first request after this sets the start values again. The published frame changes
// only at the next PostProcUpdate.
void PostProcClearEffects() {
    s.fade.value[0] = s.fade.target[0] = 0;
    s.environment = Environment{};
    s_bloomAddSmooth = false;
    s.requests = 0;
}

void PostProcUpdate(f32 seconds) {
    PostProcFrame &f = s.frame;
    const Environment &e = s.environment;
    f.active = 0;
    s.fade.Step(seconds);
    bool colorDone = false;
    // Testing the target as well lets a fade-in start from 0, where the value alone would look
    // finished.
    if (s.fade.value[0] > EPSILON || s.fade.target[0] > 0) {
        s.fade.Step(seconds);
        const f32 fade = s.fade.value[0];
        if (s.requests & POSTPROC_DISTORT) {
            s.distort.Step(seconds);
            // Time is summed up at the current speed rather than computed as speed times total
            // time, so a change of speed does not make the waves jump.
            s.distortTime += seconds * s.distort.value[2];
        }
        f.bloom = e.bloom;
        if (s.requests & POSTPROC_BLOOM) {
            s.bloom.Step(seconds);
            // With an environment bloom of 0.2, a request at 1 and a fade of 0.5, the frame gets
            // 0.2 + 0.8 * 0.5 = 0.6.
            f.bloom = e.bloom + (s.bloom.value[0] - e.bloom) * fade;
        }
        f.motionOpacity = e.motion[0];
        f.motionZoom = e.motion[1];
        if (s.requests & POSTPROC_MOTION_BLUR) {
            s.motion.Step(seconds);
            f.motionOpacity = Lerp(e.motion[0], s.motion.value[0], fade);
            f.motionZoom = Lerp(e.motion[1], s.motion.value[1], fade);
        }
        if (s.requests & POSTPROC_COLOR) {
            s.tint.Step(seconds);
            s.color.Step(seconds);
            f.tintAmount = Lerp(e.tint[0], s.tint.value[0], fade);
            f.saturation = Lerp(e.tint[1], s.tint.value[1], fade);
            // Blends from the frame's own last colour and not from the environment's. While no
            // colour is requested, the copy further down keeps the two equal.
            for (u32 i = 0; i < 3; ++i) f.tintColor[i] += (s.color.value[i] - f.tintColor[i]) * fade;
            colorDone = true;
        }
    } else {
        f.bloom = e.bloom;
        f.motionOpacity = e.motion[0];
        f.motionZoom = e.motion[1];
        // The fade has run out, so requests are forgotten and the next PostProcSet call counts as
        // a first one again.
        s.requests = 0;
    }
    // Without a colour request the environment's tint applies in full, whatever the fade is.
    if (!colorDone) {
        f.tintAmount = e.tint[0];
        f.saturation = e.tint[1];
        memcpy(f.tintColor, e.color, sizeof(f.tintColor));
    }
    // Thresholds keep the passes from running for amounts too small to see. Distortion sets no bit
    // here: its request only picks the final pass in Compose.
    if (f.bloom > EPSILON) f.active |= POSTPROC_BLOOM;
    if (f.motionOpacity > EPSILON) f.active |= POSTPROC_MOTION_BLUR;
    if (f.tintAmount > EPSILON || f.saturation < SATURATION_ACTIVE_BELOW) f.active |= POSTPROC_COLOR;
    f.fade = s.fade.value[0];
    f.requests = s.requests;
    // Copied even when no distortion is requested, so readers should check the requests first.
    f.distortAmplitude = s.distort.value[0];
    f.distortFrequency = s.distort.value[1];
    f.distortTime = s.distortTime;
}

const PostProcFrame &PostProcGetFrame() {
    return s.frame;
}

void PostProcRenderScene(u32 sceneCount, const HGrModel *scene, u32 overlayCount, const HGrModel *overlay,
                         bool clearColor, u32 color) {
    s.composePass = POSTPROC_PASSES;
    // The distort bit comes only from having overlays, which need the effect path even when
    // nothing else is active.
    u32 effects = (s.frame.active | (overlayCount ? POSTPROC_DISTORT : 0)) & s.available;
    // Higher debug modes and devices without shader quality take the plain path.
    if (GrDeviceGetDebugMode(nullptr) > 1 || !GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY))
        effects = 0;
    if (effects) {
        // CheckTargets may bind the targets and finish on the back buffer, so another active
        // target would be lost.
        ASSERTMSG(!s_activeRenderTarget, "!s_activeRenderTarget");
        if (!CheckTargets()) effects = 0;
    }
    const u32 clearFlags = CLEAR_DEPTH | (clearColor ? CLEAR_COLOR : 0);
    // The plain path draws the scene only and leaves the overlays out.
    if (!effects) {
        RenderPlain(sceneCount, scene, clearFlags, color);
        return;
    }
    const bool motionBlur = (effects & POSTPROC_MOTION_BLUR) != 0;
    // The scene can go straight into target 3 only without multisampling and motion blur.
    // Otherwise it is drawn on the back buffer and copied, as motion blur still needs the old
    // contents of target 3.
    if (!GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE) && !motionBlur) {
        SetActive(3, true);
        GrDeviceClear(nullptr, clearFlags, color);
        GrDeviceRenderModels(nullptr, sceneCount, scene, 0);
    } else {
        SetActive(0, true);
        GrDeviceClear(nullptr, clearFlags, color);
        GrDeviceRenderModels(nullptr, sceneCount, scene, 0);
        if (motionBlur) {
            const f32 zoom = s.frame.motionZoom;
            // Set here as well because Compose, which also sets it, may not run in this frame.
            SetConstant(C_SCREEN_DIMS_INV, 1.0f / (f32)s_renderTargets.width,
                        1.0f / (f32)s_renderTargets.height, 0, 0);
            // A zoom of 1 gives offset 0 and scale 1. A zoom of 1.1 gives offset 0.05 and scale
            // 0.9, leaving the same margin on both sides.
            SetConstant(C_MOTION_BLUR, (zoom - 1) / 2, 2 - zoom, 0, s.frame.motionOpacity);
            // Target 3 still holds the last scene stored there, so it is drawn over the new one
            // before the copy below replaces it. Since the copy includes this blend, the trails
            // build up from frame to frame.
            DrawPass(3, POSTPROC_TARGETS, 0, SLOT_MOTION_BLUR, POSTPROC_PASS_MOTION_BLUR);
        }
        GrDeviceFlush(nullptr); // a copy starts no sub-frame of its own
        GrDeviceCopyBackBuffer(nullptr, s_renderTargets.textures[3]);
    }
    if (effects & (POSTPROC_BLOOM | POSTPROC_COLOR)) {
        // Needs the scene in target 3, which both branches above provide.
        Compose(effects);
    } else if (effects == POSTPROC_DISTORT) {
        // With overlays alone the scene still has to reach the back buffer. Motion blur needs no
        // such copy, because its scene was drawn there already.
        DrawPass(3, POSTPROC_TARGETS, 0, SLOT_COPY, POSTPROC_PASS_COPY);
        s.composePass = POSTPROC_PASS_COPY;
    }
    // Overlays go on top of the finished picture, with target 3 holding the scene without them.
    SetActive(0, true);
    if (overlayCount) {
        GrDeviceRenderModels(nullptr, overlayCount, overlay, RENDER_OVERLAY);
        GrDeviceFlush(nullptr);
    }
}

// Null for index 0 and for a target that does not exist. The texture stays owned here and is
// closed when the targets are released.
HGrTexture PostProcGetRenderTarget(u32 index) {
    ASSERT(index < POSTPROC_TARGETS);
    return s_renderTargets.textures[index];
}

const u8 *PostProcGetPassData(u32 pass, u32 *bytes) {
    ASSERT(pass < POSTPROC_PASSES);
    *bytes = s_passes[pass].size;
    return s_passes[pass].bytes;
}

// Describes the last PostProcRenderScene call. It is POSTPROC_PASSES after a plain frame or one
// with motion blur but neither bloom nor colour.
u32 PostProcGetComposePass() {
    return s.composePass;
}
