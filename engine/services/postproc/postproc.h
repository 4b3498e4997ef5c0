// Post-processing: the 3-D scene is rendered into an off-screen texture and composed back onto the back
// buffer through full-screen passes: bloom (a blurred, brightness-weighted copy added or screen-blended on
// top), colour grading (desaturation and a tint), a wave distortion of the whole picture, and a motion
// blur that blends the previous frame over the new one. Scene code requests effects with amounts; they
// fade in and out together, and the level environment supplies base values. Every pass is a model (the
// unit quad or a 40 x 40 grid) with a material the program carries as AMAT data (pppasses.txt). When the
// device cannot run it, scenes are drawn plainly and bloom is approximated by a brightening quad.
//
// One set of globals, used from the render thread; the default device is the device.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"

// Effect bits: requested (PostProcFrame::requests) and active (PostProcFrame::active).
constexpr u32 POSTPROC_BLOOM = 0x1;
constexpr u32 POSTPROC_DISTORT = 0x2; // in the active set: the scene texture is needed by overlay models
constexpr u32 POSTPROC_MOTION_BLUR = 0x4;
constexpr u32 POSTPROC_COLOR = 0x8;
constexpr u32 POSTPROC_EFFECTS = 0xF;

// What the device must offer: render-target textures, textures of any size, and 32 MB of video memory.
constexpr u32 POSTPROC_CAPS_RENDER_TARGET_TEXTURES = 0x80000;
constexpr u32 POSTPROC_CAPS_ANY_TEXTURE_SIZE = 0x4000;
constexpr u32 POSTPROC_VIDEO_MEMORY = 33554432;

// The pass materials.
enum : u32 {
    POSTPROC_PASS_DOWNSAMPLE,
    POSTPROC_PASS_BLUR_H,
    POSTPROC_PASS_BLUR_V,
    POSTPROC_PASS_COPY,
    POSTPROC_PASS_BLOOM,
    POSTPROC_PASS_BLOOM_SCREEN,
    POSTPROC_PASS_COLOR,
    POSTPROC_PASS_TINT,
    POSTPROC_PASS_DISTORT,
    POSTPROC_PASS_MOTION_BLUR,
    POSTPROC_PASSES,
};

// Render targets: 0 is the back buffer; 1 and 2 a quarter of its size, 3 and 4 its size. Target 3 holds
// the scene image during and after a post-processed frame (overlay materials sample it).
constexpr u32 POSTPROC_TARGETS = 5;

// The results of the last PostProcUpdate.
struct PostProcFrame {
    f32 fade;
    u32 requests;
    u32 active;
    f32 bloom;
    f32 motionOpacity;
    f32 motionZoom;
    f32 tintAmount;
    f32 saturation;
    f32 tintColor[3]; // red, green, blue, 0..1
    f32 distortAmplitude;
    f32 distortFrequency;
    f32 distortTime;
};

void PostProcCheckDevice();
void PostProcReset();
bool PostProcIsInitialized();
// The effects available on the device (POSTPROC_EFFECTS or 0).
u32 PostProcGetAvailable();

void PostProcFadeIn(f32 seconds);
// 0 seconds: every effect stops at once.
void PostProcFadeOut(f32 seconds);
void PostProcSetBloom(f32 amount);
void PostProcSetDistort(f32 amplitude, f32 frequency, f32 timeSpeed);
void PostProcSetMotionBlur(f32 opacity, f32 zoom);
// color: ARGB; its red, green and blue tint the picture.
void PostProcSetColorTint(f32 tintAmount, u32 color, f32 saturation);
// screen: bloom is screen-blended instead of added.
void PostProcSetEnvironmentBloom(f32 amount, bool screen);
void PostProcSetEnvironmentTint(f32 tintAmount, u32 color, f32 saturation);
void PostProcClearEffects();

// Once per game frame before rendering: seconds since the last frame.
void PostProcUpdate(f32 seconds);
const PostProcFrame &PostProcGetFrame();

// Draws the scene models with the active effects, then the overlay models (which may sample the scene
// image of target 3); clearColor adds the colour buffer to the clear.
void PostProcRenderScene(u32 sceneCount, const HGrModel *scene, u32 overlayCount, const HGrModel *overlay,
                         bool clearColor, u32 color);
HGrTexture PostProcGetRenderTarget(u32 index);

// The AMAT data of a pass material.
const u8 *PostProcGetPassData(u32 pass, u32 *bytes);
// The pass that composed the last post-processed frame onto the back buffer, or POSTPROC_PASSES.
u32 PostProcGetComposePass();
