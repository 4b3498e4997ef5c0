// The camera singleton: mode requests and the controller they select, subject and target, the frame step,
// the view with look-behind and shake, fading the view agent when the eye comes close, and the skill effects.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "base/rtl/random.h"
#include "engine/map/map.h"
#include "game/agentview/avapi.h"
#include "game/char/cli/chcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcamctl.h"

#include <cmath>
#include <cstddef>

namespace {

// Allocated in GmCamAddSkillEffect and owned by the camera's table until GmCamRemoveSkillEffect or
// a reset deletes it. The table chains entries through link, so an entry has to be unlinked before
// it is freed.
struct GmCamSkillEffect {
    u32 key;
    u32 skillId;
    u32 value;
    u32 keyAgain;
    THashLink link;
};

// The view's spline shake: a cube edge the curve points are drawn from, seconds per segment, the place in the
// current segment and the three points.
struct GmCamSpline {
    // phase runs from 0 up to 1 within a segment; ShakeTiming carries whole units over into new
    // segments.
    float size = 0, period = 0, phase = 0;
    MathVec3 p0 = {}, p1 = {}, p2 = {};
};

struct CGmCamera {
    u32 m_subject = 0;
    CGmCamRig m_rig;
    // Owned by the camera. Null after a reset and for an observer kind without subject or marker;
    // callers have to test it.
    CGmCamController *m_controller = nullptr;
    MathVec2 m_mouseDelta = {};
    u32 m_fadedAgent = 0;
    // The agent and opacity last applied, so that FadeViewAgent calls into the agent view only on
    // a change.
    u8 m_fadedOpacity = 255;
    u32 m_lookAtTarget = 0;
    MathVec3 m_lastPosition = {1, 1, 1}, m_lastTarget = {};
    u32 m_marker = 0;
    i32 m_lookBehind = 0;
    struct {
        // A non-zero periodCopy marks a spline shake as running; at 0 the jitter size is used.
        // timeLeft gates both.
        float timeLeft = 0, jitterSize = 0, periodCopy = 0;
    } m_shake;
    i32 m_kind = GMCAM_KIND_FOLLOW;
    GmCamSpline m_spline;
    THashDeclare<GmCamSkillEffect, HashKeyU32, offsetof(GmCamSkillEffect, link)> m_skillEffects;
};

i32 s_mode[GMCAM_MODES];
float s_camFov = 1.309f;
float s_camRotationSpeed = 1.0f;

// The square of the distance between eye and focus below which the view agent fades, and at which it is gone.
constexpr float FADE_START_SQ = 65 * 65;
// Squares (4225 and 3025) spare FadeViewAgent a root when the eye is far off. Its ramp repeats 55
// and the width of 10 as plain numbers, so change them together.
constexpr float FADE_END_SQ = 55 * 55;

void ResetCamera(CGmCamera *camera);

// Built by the first caller. ResetCamera takes the pointer because calling Camera() from within
// this initializer would re-enter it. That first call also clears s_mode, which matters to the
// order in GmCamSetMode.
CGmCamera *Camera() {
    static CGmCamera *s_camera = [] {
        CGmCamera *camera = NEW(CGmCamera);
        ResetCamera(camera);
        return camera;
    }();
    return s_camera;
}

// Detach comes first because it still needs the living controller to put the rig's limits back.
// The pointer is cleared so that a later call finds nothing to delete.
void DestroyController(CGmCamera *camera) {
    if (!camera->m_controller) return;
    camera->m_controller->Detach(&camera->m_rig);
    delete camera->m_controller;
    camera->m_controller = nullptr;
}

void FreeSkillEffects(CGmCamera *camera) {
    while (GmCamSkillEffect *effect = camera->m_skillEffects.Head()) {
        camera->m_skillEffects.Unlink(effect);
        delete effect;
    }
}

// The controller goes before the rig is reset, so whatever its Detach writes into the rig is
// overwritten. The spline's points may stay: with periodCopy at 0 they are not read until
// GmCamShake fills them anew.
void ResetCamera(CGmCamera *camera) {
    for (i32 &mode : s_mode) mode = 0;
    DestroyController(camera);
    camera->m_subject = camera->m_marker = camera->m_lookAtTarget = 0;
    camera->m_lookBehind = 0;
    camera->m_fadedAgent = 0;
    camera->m_mouseDelta = {};
    camera->m_shake.timeLeft = camera->m_shake.jitterSize = camera->m_shake.periodCopy = 0;
    camera->m_kind = GMCAM_KIND_FOLLOW;
    camera->m_fadedOpacity = 255;
    FreeSkillEffects(camera);
    // Eye and target differ in x and y, so ComputeView has a usable fallback even before the first
    // real view.
    camera->m_lastPosition = {1, 1, 1};
    camera->m_lastTarget = {0, 0, 0};
    GmCamRigReset(&camera->m_rig, s_camFov);
}

// These are the kinds whose controllers derive from CGmCamSkillFramed. The death and skill
// controllers keep the empty SkillOn, so replaying effects to them would do nothing.
bool KindTakesSkills(i32 kind) {
    return kind == GMCAM_KIND_FOLLOW || kind == GMCAM_KIND_WALK_POINT || kind == GMCAM_KIND_WALK_KEYS ||
           kind == GMCAM_KIND_WALK_BUTTONS;
}

// The first row with a request wins, so the row order is the priority. With DEATH and WALK_KEYS
// both requested the result is the death kind; once DEATH is cleared, the walk request is still
// stored and takes over. MOUSE_CAPTURE and OUTPOST have no row and leave the follow kind.
i32 ChooseKind() {
    static const struct {
        u32 mode;
        i32 kind;
    } s_order[] = {{GMCAM_MODE_FREE, GMCAM_KIND_FREE},
                   {GMCAM_MODE_OBSERVER_AUTO, GMCAM_KIND_OBSERVER_AUTO},
                   {GMCAM_MODE_OBSERVER, GMCAM_KIND_OBSERVER},
                   {GMCAM_MODE_CINEMATIC, GMCAM_KIND_CINEMATIC},
                   {GMCAM_MODE_DEATH, GMCAM_KIND_DEATH},
                   {GMCAM_MODE_SKILL, GMCAM_KIND_SKILL},
                   {GMCAM_MODE_WALK_BUTTONS, GMCAM_KIND_WALK_BUTTONS},
                   {GMCAM_MODE_WALK_POINT, GMCAM_KIND_WALK_POINT},
                   {GMCAM_MODE_WALK_KEYS, GMCAM_KIND_WALK_KEYS}};
    for (const auto &row : s_order)
        if (s_mode[row.mode]) return row.kind;
    return GMCAM_KIND_FOLLOW;
}

void Rebuild(CGmCamera *camera) {
    // The old controller must be gone before the new one is constructed, since both write the same
    // rig. The death camera's Detach sets m_minDistance to 25, for example, and would undo the
    // limits of a successor built earlier.
    DestroyController(camera);
    const i32 kind = camera->m_kind;
    GmCamBuild build = {kind, camera->m_subject, camera->m_marker, camera->m_lookAtTarget};
    CGmCamRig *rig = &camera->m_rig;
    if (kind == GMCAM_KIND_FREE || kind == GMCAM_KIND_CINEMATIC || kind == GMCAM_KIND_OBSERVER ||
        kind == GMCAM_KIND_OBSERVER_AUTO) {
        // The free camera needs no subject, an observer needs a subject or a marker, and the
        // cinematic camera needs a valid agent.
        const bool observer = kind == GMCAM_KIND_OBSERVER || kind == GMCAM_KIND_OBSERVER_AUTO;
        if (kind == GMCAM_KIND_FREE || (observer && (build.subject || build.marker)) ||
            (kind == GMCAM_KIND_CINEMATIC && build.subject && AvValidate(build.subject))) {
            camera->m_controller = GmCamCreateFreeKind(rig, build);
            return;
        }
        if (observer) return;
    }
    if (!build.subject || !AvValidate(build.subject)) {
        // Without a valid subject the follow camera stands in; its update keeps the view as it was.
        build.kind = GMCAM_KIND_FOLLOW;
        // Only the build's kind is changed. m_kind keeps the requested one, so the next
        // GmCamSetSubject builds the proper controller.
        camera->m_controller = GmCamCreateFollowKind(rig, build);
        return;
    }
    camera->m_controller = GmCamCreateFollowKind(rig, build);
    if (!KindTakesSkills(kind)) return;
    ASSERTMSG(camera->m_controller, "m_controller");
    // A new controller starts with both skill flags off, so effects that began earlier have to be
    // announced again.
    for (GmCamSkillEffect *effect = camera->m_skillEffects.Head(); effect;
         effect = camera->m_skillEffects.Next(effect))
        camera->m_controller->SkillOn(effect->skillId);
}

// Moves the curve on by one point and draws the newest. Each coordinate is centred on zero: a draw
// of 0.75 with size 20 gives 5.
void ShakeAdvance(GmCamSpline *spline) {
    spline->p0 = spline->p1;
    spline->p1 = spline->p2;
    const float r1 = RandFloat(), r2 = RandFloat(), r3 = RandFloat();
    spline->p2 = {(r1 - 0.5f) * spline->size, (r2 - 0.5f) * spline->size, (r3 - 0.5f) * spline->size};
}

void ShakeTiming(CGmCamera *camera, float dt) {
    if (camera->m_shake.timeLeft != 0) {
        // Clamped to exactly 0, because the tests here and in ComputeView compare with 0.
        camera->m_shake.timeLeft = MathMaxFloat(camera->m_shake.timeLeft - dt, 0);
        if (camera->m_shake.periodCopy != 0) {
            GmCamSpline *spline = &camera->m_spline;
            // GmCamShake stores the same value in period and periodCopy, so the non-zero test
            // above also guards this division.
            spline->phase += dt / spline->period;
            // A long frame can cross several segments. Phase 0.4 with dt 0.05 and period 0.02
            // becomes 2.9, so two points are drawn and 0.9 remains.
            while (spline->phase >= 1) {
                ShakeAdvance(spline);
                spline->phase -= 1;
            }
        }
    } else if (camera->m_shake.periodCopy != 0) {
        // One frame after the time ran out.
        camera->m_shake.periodCopy = 0;
        camera->m_spline = GmCamSpline();
    }
}

void ShakeOffset(CGmCamera *camera, MathVec3 *offset) {
    if (camera->m_shake.periodCopy == 0) {
        const float size = camera->m_shake.jitterSize;
        // Fresh draws on every call: two reads of the view within one frame get different jitter,
        // while the spline gives both the same offset.
        const float r1 = RandFloat(), r2 = RandFloat(), r3 = RandFloat();
        *offset = {(r1 - 0.5f) * size, (r2 - 0.5f) * size, (r3 - 0.5f) * size};
        return;
    }
    const GmCamSpline &spline = camera->m_spline;
    MathVec3Spline(spline.phase, spline.p0, spline.p1, spline.p2, offset);
}

// Look-behind applies only together with withShake, so GmCamGetViewDirection without shake reports
// the rig's own direction. The fov is always the rig's current one, even when the remembered eye
// and target are returned.
void ComputeView(CGmCamera *camera, bool withShake, MathVec3 *position, MathVec3 *target, float *fov) {
    const CGmCamRig &rig = camera->m_rig;
    *position = camera->m_lookBehind && withShake ? rig.m_backPoint.current : rig.m_eyePoint.current;
    *target = rig.m_focusPoint.current;
    *fov = rig.m_fov;
    ASSERTMSG(*fov != 0.0f, "*fov != 0.0f");
    if (withShake && camera->m_shake.timeLeft != 0) {
        MathVec3 offset;
        ShakeOffset(camera, &offset);
        // The same offset goes to both points, so the shake shifts the view without turning it.
        MathVec3Add(position, *position, offset);
        MathVec3Add(target, *target, offset);
    }
    // An eye exactly above or below its target has no yaw. The last pair that had one is returned
    // and stays remembered.
    if (position->x == target->x && position->y == target->y) {
        *position = camera->m_lastPosition;
        *target = camera->m_lastTarget;
        return;
    }
    camera->m_lastPosition = *position;
    camera->m_lastTarget = *target;
}

// Opacity rises linearly from 0 at distance 55 to 255 at 65; at 57 it is 0.2 * 255 = 51. From 65
// on the candidate is 0, which restores the agent faded before.
void FadeViewAgent(CGmCamera *camera, const MathVec3 &position, const MathVec3 &target) {
    MathVec3 d;
    MathVec3Sub(&d, position, target);
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    u32 candidate = 0;
    u32 opacity = 255;
    // With a NaN distance the candidate stays 0 and the opacity 255, so a bad position ends the
    // fade instead of starting one.
    if (!std::isnan(d2)) {
        if (d2 < FADE_START_SQ) candidate = AvGetViewAgent();
        if (d2 <= FADE_END_SQ) {
            opacity = 0;
        } else if (d2 < FADE_START_SQ) {
            float distance = d2;
            MathSqrt(&distance);
            opacity = MathRoundToUnsigned((distance - 55) / 10 * 255);
            if (opacity > 255) opacity = 255;
        }
    }
    if (candidate == camera->m_fadedAgent && opacity == camera->m_fadedOpacity) return;
    const u32 previous = camera->m_fadedAgent;
    // The previous agent is restored before the new one is faded; in the other order this 0 would
    // overwrite the camera-inside state set for the new one.
    if (previous != candidate && AvValidate(previous)) {
        AvSetAgentBaseOpacity(previous, 255);
        CharCliControlledSetCameraInside(0);
    }
    if (AvValidate(candidate)) {
        AvSetAgentBaseOpacity(candidate, opacity);
        CharCliControlledSetCameraInside(opacity == 0 ? 1 : 0);
    }
    camera->m_fadedAgent = candidate;
    camera->m_fadedOpacity = (u8)opacity;
}

bool CloseViewSkillActive(const CGmCamera *camera) {
    // The table is keyed by effect, not by skill, so finding a skill takes a walk over the
    // entries.
    for (GmCamSkillEffect *effect = camera->m_skillEffects.Head(); effect;
         effect = camera->m_skillEffects.Next(effect))
        if (effect->skillId == GMCAM_SKILL_CLOSE_VIEW) return true;
    return false;
}

} // namespace

// ---- settings the controllers read -------------------------------------------------------------------------

float GmCamFovSetting() {
    // The controllers hand this to the rig at every step, so a new setting takes effect with the
    // next step, without a rebuild.
    return s_camFov;
}

float GmCamRotationSpeed() {
    return s_camRotationSpeed;
}

// ---- modes, subject and settings ---------------------------------------------------------------------------

void GmCamSetMode(u32 mode, i32 requested) {
    ASSERTMSG(mode < GMCAM_MODES, "mode < arrsize(s_mode)");
    // Fetch the camera before storing the request: the very first Camera() call resets s_mode and
    // would wipe a value written earlier.
    CGmCamera *camera = Camera();
    s_mode[mode] = requested;
    const i32 kind = ChooseKind();
    // An unchanged kind keeps the running controller and its state. Otherwise m_kind is stored
    // first, because Rebuild reads it.
    if (kind == camera->m_kind) return;
    camera->m_kind = kind;
    Rebuild(camera);
}

i32 GmCamGetModeRequest(u32 mode) {
    ASSERTMSG(mode < GMCAM_MODES, "mode < arrsize(s_mode)");
    return s_mode[mode];
}

i32 GmCamIsModeRequested(u32 mode) {
    return GmCamGetModeRequest(mode);
}

i32 GmCamGetKind() {
    return Camera()->m_kind;
}

void GmCamReset() {
    ResetCamera(Camera());
}

void GmCamSetSubject(u32 agentId) {
    CGmCamera *camera = Camera();
    camera->m_subject = agentId;
    // Subject and marker exclude each other; setting either clears the other.
    camera->m_marker = 0;
    Rebuild(camera);
}

void GmCamSetSubjectMarker(u32 markerId) {
    CGmCamera *camera = Camera();
    camera->m_subject = 0;
    camera->m_marker = markerId;
    Rebuild(camera);
}

void GmCamClearSubject(u32 agentId) {
    CGmCamera *camera = Camera();
    // A late clear for an agent that is no longer the subject must not drop the current one.
    if (agentId != camera->m_subject) return;
    camera->m_subject = 0;
    if (camera->m_kind != GMCAM_KIND_CINEMATIC) Rebuild(camera);
}

void GmCamSetTarget(u32 agentId) {
    CGmCamera *camera = Camera();
    // Naming the current target again switches it off: after 7, a second 7 gives 0. With no target
    // set, a clearing call returns without a rebuild.
    if (agentId == 0 || agentId == camera->m_subject || agentId == camera->m_lookAtTarget) {
        if (camera->m_lookAtTarget == 0) return;
        camera->m_lookAtTarget = 0;
    } else {
        camera->m_lookAtTarget = agentId;
    }
    Rebuild(camera);
}

void GmCamSetFov(float degrees) {
    // 75 degrees give the initial 1.309.
    s_camFov = degrees * 3.1415927f / 180;
}

void GmCamSetRotationSpeed(float factor) {
    // The floor keeps the factor positive, so a zero or negative setting can neither stop a drag
    // nor reverse it.
    s_camRotationSpeed = MathMaxFloat(factor, 0.001f);
}

void GmCamSetInvertY(u32 flag) {
    CGmCamRig &rig = Camera()->m_rig;
    rig.m_flags = flag ? rig.m_flags | GMCAM_RIG_INVERT_Y : rig.m_flags & ~GMCAM_RIG_INVERT_Y;
}

void GmCamSetKeyFlag(u32 flag) {
    CGmCamRig &rig = Camera()->m_rig;
    rig.m_flags = flag ? rig.m_flags | GMCAM_RIG_LOOK_ONLY : rig.m_flags & ~GMCAM_RIG_LOOK_ONLY;
}

u32 GmCamGetKeyFlag() {
    return (Camera()->m_rig.m_flags & GMCAM_RIG_LOOK_ONLY) ? 1 : 0;
}

void GmCamSetLookBehind(i32 value) {
    // Only switching on is refused; a 0 still gets through while the free camera is requested.
    if (value && s_mode[GMCAM_MODE_FREE]) return;
    Camera()->m_lookBehind = value;
}

void GmCamSetMouseDelta(float x, float y) {
    CGmCamera *camera = Camera();
    // The inversion is applied here, once. GmCamUpdate passes the stored delta straight to the
    // controller, since going through GmCamRotate would flip y back.
    camera->m_mouseDelta = {x, (camera->m_rig.m_flags & GMCAM_RIG_INVERT_Y) ? -y : y};
}

void GmCamRotate(i32 inputKind, float x, float y) {
    CGmCamera *camera = Camera();
    if (camera->m_controller) {
        if (camera->m_rig.m_flags & GMCAM_RIG_INVERT_Y) y = -y;
        camera->m_controller->Rotate(&camera->m_rig, inputKind, x, y);
    }
    // The timer restarts even without a controller, so one built later still sees recent input and
    // holds off its automatic turning.
    camera->m_rig.m_sinceInput = 0;
}

void GmCamZoom(i32 steps) {
    CGmCamera *camera = Camera();
    if (camera->m_controller) camera->m_controller->Zoom(&camera->m_rig, steps);
    camera->m_rig.m_sinceInput = 0;
}

void GmCamClearMove() {
    Camera()->m_rig.m_sinceMove = 0;
}

void GmCamResetCommandTimer() {
    Camera()->m_rig.m_sinceCommand = 0;
}

void GmCamResetSelectTimer() {
    Camera()->m_rig.m_sinceSelect = 0;
}

// ---- the view ----------------------------------------------------------------------------------------------

void GmCamUpdate(float elapsed, MathVec3 *position, MathVec3 *target, float *fov) {
    CGmCamera *camera = Camera();
    // Runs before the controller test, so a shake also expires while no controller exists.
    ShakeTiming(camera, elapsed);
    if (!camera->m_controller) return;
    if (camera->m_mouseDelta.x != 0 || camera->m_mouseDelta.y != 0) {
        // Scaling by the elapsed time makes the turn independent of the frame rate: a delta of 0.1
        // over 0.05 seconds counts as 8 pixels.
        camera->m_controller->Rotate(&camera->m_rig, GMCAM_INPUT_DRAG, camera->m_mouseDelta.x * elapsed * 1600,
                                     camera->m_mouseDelta.y * elapsed * 1600);
        camera->m_rig.m_sinceInput = 0;
    }
    // The update may end a cut scene, which rebuilds the controller: nothing of it is used afterwards.
    if (!camera->m_controller->Update(&camera->m_rig, elapsed, camera->m_subject)) return;
    ComputeView(camera, true, position, target, fov);
    if (CloseViewSkillActive(camera)) return;
    FadeViewAgent(camera, *position, *target);
}

void GmCamGetView(MathVec3 *position, MathVec3 *target, float *fov) {
    ASSERTMSG(position, "position");
    ASSERTMSG(target, "target");
    ASSERTMSG(fov, "fov");
    *position = {};
    *target = {};
    *fov = 0;
    ComputeView(Camera(), true, position, target, fov);
}

void GmCamGetViewDirection(MathVec3 *direction, u32 withShake) {
    MathVec3 position, target;
    float fov;
    ComputeView(Camera(), withShake != 0, &position, &target, &fov);
    // The result is not normalized; its length is the distance from eye to target.
    MathVec3Sub(direction, target, position);
}

void GmCamComputeOrbitPosition(const MathVec2 &point, float yaw, MathVec3 *position, MathVec3 *target) {
    // Before a map exists the ground counts as z = 0.
    const float ground = MapIsCreated() ? MapGetTerrainAltitude(point, 0) : 0;
    *target = {point.x, point.y, ground - 80};
    // For yaw 0 the eye lies about 390 back along x and 89 above the target; z points down, hence
    // the subtraction.
    const float pitch = 0.224f;
    *position = {target->x - 400 * std::cos(pitch) * std::cos(yaw), target->y - 400 * std::cos(pitch) * std::sin(yaw),
                 target->z - 400 * std::sin(pitch)};
}

// ---- shake and skill effects -------------------------------------------------------------------------------

void GmCamShake(float size, float period, float duration) {
    CGmCamera *camera = Camera();
    GmCamSpline *spline = &camera->m_spline;
    spline->size = size;
    spline->period = period;
    spline->phase = 0;
    spline->p0 = spline->p1 = spline->p2 = {};
    // Three rounds replace all the zeros, so the curve starts on drawn points.
    for (int i = 0; i < 3; ++i) ShakeAdvance(spline);
    camera->m_shake.jitterSize = 0;
    camera->m_shake.timeLeft = duration;
    camera->m_shake.periodCopy = period;
}

void GmCamStartJitter(float size, float duration) {
    CGmCamera *camera = Camera();
    camera->m_shake.jitterSize = size;
    camera->m_shake.timeLeft = duration;
}

bool GmCamSkillNeedsMode(u32 skillId) {
    const u32 mapId = MissionCliGetMapId();
    // Off these maps no skill asks for the mode. Both ranges include their ends; 2409 is left out.
    if (mapId != 686 && mapId != 687 && mapId != 688) return false;
    return (skillId >= 2310 && skillId <= 2327) || (skillId >= 2401 && skillId <= 2408) || skillId == 2410;
}

void GmCamAddSkillEffect(const GmCamSkillEffectRecord &record) {
    CGmCamera *camera = Camera();
    if (GmCamSkillNeedsMode(record.skillId)) GmCamSetMode(GMCAM_MODE_SKILL, 1);
    GmCamSkillEffect *effect = NEW(GmCamSkillEffect){record.effectKey, record.skillId, record.value, record.effectKey, {}};
    // Find later searches by effect key, so the entry has to be filed under the hash of that same
    // key.
    camera->m_skillEffects.Add(effect, HashU32(record.effectKey));
    if (camera->m_controller) camera->m_controller->SkillOn(record.skillId);
}

void GmCamRemoveSkillEffect(u32 effectKey) {
    CGmCamera *camera = Camera();
    GmCamSkillEffect *effect = camera->m_skillEffects.Find(effectKey);
    if (!effect) return;
    // Copied out because the effect is deleted before the last use.
    const u32 skillId = effect->skillId;
    if (camera->m_controller) camera->m_controller->SkillOff(skillId);
    camera->m_skillEffects.Unlink(effect);
    delete effect;
    // The mode is cleared last: it may rebuild into a follow or walking controller, and the replay
    // there must no longer find the removed effect.
    if (GmCamSkillNeedsMode(skillId)) GmCamSetMode(GMCAM_MODE_SKILL, 0);
}

const CGmCamRig &GmCamGetRig() {
    return Camera()->m_rig;
}
