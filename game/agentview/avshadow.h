// Shadows of the agents. The nearest characters get a fitted shadow: their model is rendered from the sun
// as a white silhouette into a small render-target texture that a ground overlay stretches away from the
// sun; all others, and models too large for a texture, get a blob overlay. How many textures there are
// depends on the shadow level (the agent view's shadow preference). Textures go by distance to the view
// agent; when that order changes, the shadows involved fade out for 0.25 s, swap and fade in again.
// Every shadow fades with the distance to the camera and takes its tone from the map's light.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapoverlay.h"
#include "engine/model/mdlinstseam.h"

HANDLE_DECLARE(HShadow);

constexpr u32 AV_SHADOW_LEVELS = 5;
// Models whose scaled bounding cylinder reaches this far across or up always get a blob.
constexpr f32 AV_SHADOW_MAX_RADIUS = 150.0f;
constexpr f32 AV_SHADOW_MAX_HEIGHT = 200.0f;
// The fade of a proximity transition: 0.25 s out, 0.25 s in.
constexpr f32 AV_SHADOW_TRANSITION_RATE = 4.0f;
// Calls without growth before a fitted box shrinks to what was measured.
constexpr u32 AV_SHADOW_SHRINK_CALLS = 500;
// The shared render target every fitted shadow is drawn into first.
constexpr u32 AV_SHADOW_SHARED_SIZE = 256;
// The overlay layers: the white silhouette (or the blob's dark disc) darkens the ground by the overlay
// colour, so a colour of 0 leaves the ground as it is.
constexpr u32 AV_SHADOW_LAYER_FLAGS = MAP_OVERLAY_LAYER_MODULATE | MAP_OVERLAY_LAYER_INVERSE;

class AvShadow : public CRefObject {
public:
    ~AvShadow() override;

    f32 m_boxWidth = 0, m_boxHeight = 0; // half-size across and height along the sun
    f32 m_widest = 0, m_tallest = 0;     // measured since the last fit
    u32 m_fitCount = 0;
    f32 m_fade = 1;     // 0..1
    f32 m_fadeRate = 0; // per second: positive fades out, negative in
    HMapOverlay m_overlay = nullptr;
    GrVec3 m_position{};
    f32 m_distanceKey = 0;
    bool m_refit = false;
    i32 m_group = -1;        // -1: blob
    i32 m_textureIndex = -1; // into the module's textures, -1 none
    i32 m_transitionTarget = -1;
    bool m_inProximityTransition = false;
    bool m_priority = false; // the view agent's: always first
    bool m_listed = false;   // takes part in the distance order
    u32 m_color = 0;         // the overlay colour last set (ARGB)
};

void AvShadowInitialize();
void AvShadowShutdown();
bool AvShadowIsInitialized();
u32 AvShadowGetLevel();
void AvShadowSetLevel(u32 level);

HShadow AvShadowCreate(HModel model, const GrVec3 &position, bool priority);
AvShadow *AvShadowGet(HShadow shadow);
// Whether the shadow advanced the model's animation this frame (the caller then renders the model with 0
// seconds).
bool AvShadowUpdate(HShadow shadow, HModel model, const GrVec3 &position, u32 plane, f32 elapsedSeconds,
                    f32 speed, f32 cameraDistance);
void AvShadowSetFadeTime(HShadow shadow, f32 seconds);
void AvShadowBeginTransition(const GrVec3 &point);
void AvShadowFinishTransition();
// The distance beyond which characters keep no shadow: 2500 at the highest level, else 1500.
f32 AvShadowMaxDistance();

// Once per frame with the view agent's position: the order and the transitions.
void AvShadowUpdateViewer();
// The fade and tone of one shadow for a frame of t seconds at distance d from the view point; whether it
// shows at all.
bool AvShadowTone(AvShadow *shadow, f32 elapsedSeconds, f32 distance);
// The overlay colour of a tone: base colour (B, G, R bytes), light (B, G, R bytes), light intensity, base
// darkness and the fade factor g.
u32 AvShadowToneColor(const u8 base[3], const u8 light[3], f32 intensity, f32 baseDarkness, f32 fade);

// The module's state, for tests and the benchmark.
u32 AvShadowListCount();
AvShadow *AvShadowListAt(u32 index);
u32 AvShadowTransitionCount();
u32 AvShadowTextureCount();
u32 AvShadowFreeCount(u32 group);
f32 AvShadowGetSunElevation();
// Shadows rendered into textures since start-up.
u32 AvShadowRenderCount();
