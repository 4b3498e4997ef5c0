// The game camera: where the eye of the in-game view is, what it looks at and with which field of view. One
// module-wide camera, built at first use and reset on every map entry. The game view feeds it the subject
// (an agent, or a map marker), mode requests, mouse and key input and, once a frame, the elapsed time; it
// hands back the eye, the look-at point and the field of view. Which behaviour (controller) runs follows from
// the requested modes by a fixed priority; a rig smooths the controller's wishes and keeps the eye clear of
// the terrain. World axes: x and y on the ground, z down; angles in radians, yaw = atan2(y, x).
//
// Every call runs on the event pump's thread; nothing is locked.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"

// Mode requests (GmCamSetMode): what the game view and its neighbours ask for.
constexpr u32 GMCAM_MODE_CINEMATIC = 0;      // a cut scene plays
constexpr u32 GMCAM_MODE_DEATH = 1;          // the controlled character is dead
constexpr u32 GMCAM_MODE_FREE = 2;           // the free camera (a game-view key toggles it)
constexpr u32 GMCAM_MODE_WALK_POINT = 3;     // walking toward a point the mouse gave
constexpr u32 GMCAM_MODE_WALK_KEYS = 4;      // walking with the keyboard
constexpr u32 GMCAM_MODE_MOUSE_CAPTURE = 5;  // a mouse button over the world holds the capture (no controller)
constexpr u32 GMCAM_MODE_WALK_BUTTONS = 6;   // walking with the mouse buttons
constexpr u32 GMCAM_MODE_OBSERVER = 7;       // the player observes a game
constexpr u32 GMCAM_MODE_OBSERVER_AUTO = 8;  // observing through the automatic observer camera
constexpr u32 GMCAM_MODE_OUTPOST = 9;        // the map is an outpost (no controller)
constexpr u32 GMCAM_MODE_SKILL = 10;         // a skill effect needs the framing camera
constexpr u32 GMCAM_MODES = 11;

// Controller kinds.
constexpr i32 GMCAM_KIND_FOLLOW = 0;
constexpr i32 GMCAM_KIND_CINEMATIC = 1;
constexpr i32 GMCAM_KIND_DEATH = 2;
constexpr i32 GMCAM_KIND_FREE = 3;
constexpr i32 GMCAM_KIND_WALK_POINT = 4;
constexpr i32 GMCAM_KIND_WALK_KEYS = 5;
constexpr i32 GMCAM_KIND_WALK_BUTTONS = 6;
constexpr i32 GMCAM_KIND_OBSERVER = 7;
constexpr i32 GMCAM_KIND_OBSERVER_AUTO = 8;
constexpr i32 GMCAM_KIND_SKILL = 9;

// Skills whose effects change the framing.
constexpr u32 GMCAM_SKILL_CLOSE_VIEW = 2504;
constexpr u32 GMCAM_SKILL_LOW_VIEW = 3401;

// Input kinds of GmCamRotate: bit 4 a mouse drag (turns), bit 2 a zoom axis.
constexpr i32 GMCAM_INPUT_ZOOM = 2;
constexpr i32 GMCAM_INPUT_DRAG = 4;

// A maintained effect on the controlled character.
struct GmCamSkillEffectRecord {
    u32 skillId;
    u32 value;
    u32 effectKey;
};

// ---- modes, subject and settings ---------------------------------------------------------------------------
// Stores the request (mode < GMCAM_MODES), recomputes the controller kind and rebuilds the controller when
// the kind changes.
void GmCamSetMode(u32 mode, i32 requested);
i32 GmCamGetModeRequest(u32 mode);
i32 GmCamIsModeRequested(u32 mode);
i32 GmCamGetKind();
// Clears every request and resets the camera: no controller until the next subject, target or mode change.
void GmCamReset();
void GmCamSetSubject(u32 agentId);
void GmCamSetSubjectMarker(u32 markerId);
// Clears the subject when it is this agent; the cinematic controller stays.
void GmCamClearSubject(u32 agentId);
// An extra look-at target; 0, the subject or the current target clears it.
void GmCamSetTarget(u32 agentId);
void GmCamSetFov(float degrees);
void GmCamSetRotationSpeed(float factor);
void GmCamSetInvertY(u32 flag);
void GmCamSetKeyFlag(u32 flag);
u32 GmCamGetKeyFlag();
// Non-zero shows the view from the opposite side; ignored while the free camera is requested.
void GmCamSetLookBehind(i32 value);
// The pending mouse rotation, applied every frame until replaced.
void GmCamSetMouseDelta(float x, float y);
void GmCamRotate(i32 inputKind, float x, float y);
// steps > 0 zooms in.
void GmCamZoom(i32 steps);
void GmCamClearMove();
void GmCamResetCommandTimer();
void GmCamResetSelectTimer();

// ---- the view ----------------------------------------------------------------------------------------------
// The frame step; the outputs stay as they were while no controller runs or its update steps nothing.
void GmCamUpdate(float elapsed, MathVec3 *position, MathVec3 *target, float *fov);
// The current view with look-behind and shake (outputs required).
void GmCamGetView(MathVec3 *position, MathVec3 *target, float *fov);
void GmCamGetViewDirection(MathVec3 *direction, u32 withShake);
// The load screen's and pregame's view of a map point: 400 units away at a pitch of 0.224, looking at a point
// 80 above the terrain.
void GmCamComputeOrbitPosition(const MathVec2 &point, float yaw, MathVec3 *position, MathVec3 *target);

// ---- shake and skill effects -------------------------------------------------------------------------------
// A spline shake: points drawn from a cube of the size, one curve segment every period seconds.
void GmCamShake(float size, float period, float duration);
// A random jitter of the size for the duration (a running spline shake goes on with the new duration).
void GmCamStartJitter(float size, float duration);
void GmCamAddSkillEffect(const GmCamSkillEffectRecord &record);
void GmCamRemoveSkillEffect(u32 effectKey);
// Whether the skill calls for the skill framing camera on the current map.
bool GmCamSkillNeedsMode(u32 skillId);

// ---- free-camera keys --------------------------------------------------------------------------------------
void GmCamRegisterKeys(u32 frameId);
void GmCamHandleKeyDown(u32 key, i32 *handled);
void GmCamHandleKeyUp(u32 key, i32 *handled);
