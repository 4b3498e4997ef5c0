// Walking: the user's movement input turned into moves of the controlled character. The walking keys
// (forward, backward, strafing, turning, auto-run, reverse), holding a mouse button on the ground, a click on
// the ground, an analog stick and walk-to-point commands of the interface drive one module-wide state; the
// game view forwards the input and calls GmWalkUpdate once a frame, and the character client moves the
// character and sends the moves (game/seam/charseam.h). Camera modes: 3 stick steering, 4 walking, 6 mouse
// walking (requested and released here, meant by the camera).
//
// A move whose direction is about zero (the ground hit at the character's feet, a view straight down) is
// skipped: no direction that is not a finite unit vector reaches the client.
#pragma once

#include "base/core/types.h"
#include "game/seam/charseam.h"

// Key actions of the remap table the module handles.
constexpr u32 WALK_ACTION_STRAFE_LEFT = 145;
constexpr u32 WALK_ACTION_STRAFE_RIGHT = 146;
constexpr u32 WALK_ACTION_TURN_LEFT = 162;
constexpr u32 WALK_ACTION_TURN_RIGHT = 163;
constexpr u32 WALK_ACTION_BACKWARD = 172;
constexpr u32 WALK_ACTION_FORWARD = 173;
constexpr u32 WALK_ACTION_REVERSE = 177;
constexpr u32 WALK_ACTION_AUTO_RUN = 183;

// Key states.
enum : u32 {
    WALK_KEY_AUTO_RUN,
    WALK_KEY_FORWARD,
    WALK_KEY_BACKWARD,
    WALK_KEY_STRAFE_LEFT,
    WALK_KEY_STRAFE_RIGHT,
    WALK_KEY_TURN_LEFT,
    WALK_KEY_TURN_RIGHT,
    KEYSTATES
};

// Control flags.
constexpr u32 WALK_CONTROL_DOUBLE_TAP = 0x1;
constexpr u32 WALK_CONTROL_EXTERNAL = 0x2;
// Mouse flags: bit 0 mouse-hold walking, bits 1 and 2 the game view's buttons (2 steers the camera).
constexpr u32 WALK_MOUSE_HOLD = 0x1;
constexpr u32 WALK_MOUSE_BUTTON1 = 0x2;
constexpr u32 WALK_MOUSE_BUTTON2 = 0x4;

// Camera modes the walking holds.
constexpr u32 WALK_CAMERA_STEER = 3;
constexpr u32 WALK_CAMERA_WALK = 4;
constexpr u32 WALK_CAMERA_MOUSE = 6;

constexpr f32 WALK_DOUBLE_TAP_SECONDS = 0.2f;
constexpr f32 WALK_MOVE_DISTANCE = 768;

void GmWalkSetAgent(u32 playerId);
void GmWalkReset();
void GmWalkClearState();
void GmWalkSetDoubleTap(u32 on);
void GmWalkRegisterKeys(u32 frameId);
void GmWalkKeyDown(u32 action, u32 *handled);
void GmWalkKeyUp(u32 action, u32 *handled);
void GmWalkSetButtons(u32 buttons, u32 force);
// Screen points are clip coordinates (-1 and 1 at the edges of the view).
void GmWalkMouseDown(const f32 screen[2]);
void GmWalkMouseHoldBegin();
void GmWalkMouseMove(const f32 screen[2]);
void GmWalkStop();
void GmWalkSetStick(const f32 stick[2]);
void GmWalkYield();
void GmWalkAutoRunOff();
void GmWalkToPoint(const CharCliPoint &point);
void GmWalkToScreenPoint(const f32 screen[2]);
void GmWalkToMapPoint(u32 index);
void GmWalkUpdate(f32 elapsedSeconds);
// A pending double tap of a key state that lapsed.
void GmWalkDoubleTapExpired(u32 keyState);

// The state as tests and the bench read it.
struct GmWalkStatus {
    u32 playerId;
    u32 controlFlags;
    bool keys[KEYSTATES];
    bool pendingTaps[KEYSTATES];
    u32 mouseFlags;
    bool mouseWalking, steering, turnAround, walking;
    f32 turnHold;
    CharCliPoint target;
};
GmWalkStatus GmWalkGetStatus();

// 2-D vectors.
void MathVec2Scale(f32 out[2], const f32 v[2], f32 scale);
void MathVec2Sub(f32 out[2], const f32 a[2], const f32 b[2]);
void MathVec2Add(f32 out[2], const f32 a[2], const f32 b[2]);
// The unit vector along v; false (out (0, 0)) when v is about zero or not finite.
bool MathNormalize2dFast(f32 out[2], const f32 v[2]);
