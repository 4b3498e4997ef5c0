/*
 * Turns keys, mouse and stick into movement orders for the controlled character. The input calls
 * mostly just record state in the single s_walk; GmWalkUpdate, called with the elapsed seconds,
 * reads it and lets one source drive: mouse hold, a turn-around, the stick, or else the keys.
 * Orders go out through small helpers that remember the last target and rotation, so repeats are
 * not sent. The WALK_CONTROL_EXTERNAL flag marks a walk ordered from elsewhere and holds back
 * orders from held keys, mouse and stick until new key or mouse input clears it. A player id of 0
 * turns the update and the walk orders off.
 */
#include "game/ui/game/hud/gmwalk.h"

#include "base/core/assert.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "game/seam/agentseam.h"
#include "game/ui/uiseam.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 KEY_FLAGS = 4;
constexpr u32 DOUBLE_TAP_MS = 200;
constexpr u32 MOUSE_HOLD_START_MS = 750;
constexpr u32 MOUSE_HOLD_REPEAT_MS = 100;
constexpr u32 STEER_REPEAT_MS = 16;
constexpr u32 TURN_AROUND_HOLD_MS = 500;
constexpr u32 LOCAL_MOVE_MS = 50;
constexpr f32 TURN_RATE = 2.0943952f;      // radians a second at full turn (120 degrees)
// Compared with squared distances, hence 256 * 256.
constexpr f32 REFRESH_DISTANCE_SQ = 65536; // a target within 256 units is refreshed
// Drift is the squared gap between two unit directions, 2 - 2cos(angle): 0.0003 is about 1 degree
// and 0.268 about 30 degrees.
constexpr f32 DRIFT_SLOW = 0.0003f;        // direction drift sent after 500 ms
constexpr f32 DRIFT_FAST = 0.268f;         // direction drift sent after 250 ms
constexpr f32 MOUSE_MOVE_MIN_SQ = 0.001f;
constexpr f32 PI = 3.14159265358979f;

// State of the one controlled character. Time stamps of 0 mean not started, which is why Now never
// returns 0.
struct WalkState {
    u32 playerId;
    u32 control;
    bool keys[KEYSTATES];
    bool pendingTaps[KEYSTATES];
    u32 tapTime[KEYSTATES];
    u32 mouseFlags;
    f32 mouse[2];
    // Start of the mouse hold, and once mouse walking runs, the time of its last step.
    u32 pressTime;
    bool mouseWalking;
    f32 stick[2];
    bool steering;
    u32 steerTime;
    bool turnAround;
    u32 turnAroundTime;
    bool walking;
    // Seconds of turning while walking, which pick the step of the turn ramp; INFINITY after a
    // turn on the spot.
    f32 turnHold;
    f32 lastTurnSent; // the last rotation the client was given
    i32 lastForward, lastLateral;
    f32 lastTurn;
    u32 lastSendTime;
    // Last target ordered. INFINITY means none, and plane -1 marks a target made from a direction
    // rather than a point.
    CharCliPoint target;
};

WalkState s_walk = {0, 0,     {}, {},    {}, 0, {}, 0, false, {}, false,
                    0, false, 0,  false, 0,  0, 0,  0, 0,     0,  {INFINITY, INFINITY, 0, 0}};

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}
const UiGameViewProcs &View() {
    return *g_uiGameViewSeam.Get();
}

// A time stamp of the game clock; 0 stands for "not started".
u32 Now() {
    // A clock reading of exactly 0 becomes 1, an error of one millisecond.
    const u32 now = TimeGetMs();
    return now ? now : 1;
}
u32 Since(u32 now, u32 then) {
    // Unsigned subtraction stays right when the clock wraps: then 0xFFFFFFF0 and now 0x10 give 32.
    return now - then;
}

bool External() {
    return (s_walk.control & WALK_CONTROL_EXTERNAL) != 0;
}

// Whether any operating-system key mapped to the action is held.
bool ActionDown(u32 action) {
    u32 index = 0, osKey = 0;
    while (FrameKeyEnumOsKeys(action, &index, &osKey))
        if (FrameIsKeyDown(osKey)) return true;
    return false;
}

// Key presses call this before they look at the taps, so a second tap 200 ms or more after the
// first counts as a new first tap.
void ExpireTaps(u32 now) {
    for (u32 k = 0; k < KEYSTATES; ++k)
        if (s_walk.pendingTaps[k] && Since(now, s_walk.tapTime[k]) >= DOUBLE_TAP_MS)
            GmWalkDoubleTapExpired(k);
}

void StartTap(u32 keyState) {
    s_walk.pendingTaps[keyState] = true;
    s_walk.tapTime[keyState] = Now();
}

void ClearTap(u32 keyState) {
    s_walk.pendingTaps[keyState] = false;
    s_walk.tapTime[keyState] = 0;
}

void SetCameraMode(u32 mode, bool on) {
    View().gmCamSetMode(mode, on ? 1 : 0);
}

// The camera's view direction in the ground plane, normalised; false for a view straight up or down.
bool ViewDirection(f32 out[2]) {
    f32 view[3];
    View().gmCamGetViewDirection(view, 0);
    // On false, out is {0, 0}, not a direction; callers skip their turn in that case.
    return MathNormalize2dFast(out, view);
}

// The map point under a screen point.
bool RayHit(const f32 screen[2], f32 hit[3], i32 *plane) {
    // The point is projected on the near and the far end of the view, and the line between the two
    // gives the ray.
    const GrVec3 nearPoint = GrTransformScreenToWorld(screen[0], screen[1], false);
    const GrVec3 farPoint = GrTransformScreenToWorld(screen[0], screen[1], true);
    f32 dir[3] = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const f32 length = sqrtf(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length > 0) || !std::isfinite(length)) return false;
    for (f32 &d : dir) d /= length;
    const f32 start[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
    return g_uiMapSeam.Get()->mapIntersectRay(start, dir, hit, plane) && std::isfinite(hit[0]) &&
           std::isfinite(hit[1]);
}

// Squared difference between move and the unit direction to the last target. With no target, or
// when standing on it, the answer is INFINITY, which passes both drift limits.
f32 DriftFrom(const f32 position[2], const f32 move[2]) {
    if (!std::isfinite(s_walk.target.x) || !std::isfinite(s_walk.target.y)) return INFINITY;
    const f32 target[2] = {s_walk.target.x, s_walk.target.y};
    f32 toTarget[2], unit[2];
    MathVec2Sub(toTarget, target, position);
    if (!MathNormalize2dFast(unit, toTarget)) return INFINITY;
    f32 diff[2];
    MathVec2Sub(diff, move, unit);
    return diff[0] * diff[0] + diff[1] * diff[1];
}

// Walks to a point the given distance away along the direction. With send false the stored target
// stays as it was, so later drift is still measured against the last order that was sent.
void GmWalkMoveAlong(const f32 position[2], const f32 direction[2], f32 distance, i32 forward, i32 lateral,
                     bool send) {
    f32 d[2];
    if (!MathNormalize2dFast(d, direction)) return; // no direction: nothing to walk along
    f32 step[2], target[2];
    MathVec2Scale(step, d, distance);
    MathVec2Add(target, position, step);
    // The same target as last time needs no new order.
    if (target[0] == s_walk.target.x && target[1] == s_walk.target.y && s_walk.target.plane == -1) return;
    if (send) s_walk.target = {target[0], target[1], -1, 0};
    Char().charCliControlledWalkDirection(d, distance, forward, lateral, send ? 1 : 0);
}

// Plane takes part in the comparison, so the same x and y on another plane is a new order.
void GmWalkMoveToPoint(const CharCliPoint &point) {
    if (point.x == s_walk.target.x && point.y == s_walk.target.y && point.plane == s_walk.target.plane)
        return;
    s_walk.target = point;
    Char().charCliControlledWalkTo(&point);
}

void GmWalkSetRotation(f32 value) {
    // The client is told only about changes, so callers may pass the current value in every
    // update.
    if (value == s_walk.lastTurnSent) return;
    s_walk.lastTurnSent = value;
    Char().charCliControlledTurn(value);
}

void GmWalkHalt() {
    // Forgetting the target matters: otherwise an order to the same spot after the stop would be
    // dropped as a repeat.
    s_walk.target = {INFINITY, INFINITY, 0, 0};
    Char().charCliControlledStop();
}

// Ends mouse walking: the character faces along the view, the camera leaves mode 6, the character stops.
void EndMouseWalking() {
    f32 facing[2];
    // The facing is taken while the camera is still in the mouse mode.
    if (ViewDirection(facing)) Char().charCliControlledSetDirection(facing[0], facing[1]);
    SetCameraMode(WALK_CAMERA_MOUSE, false);
    s_walk.mouseWalking = false;
    GmWalkHalt();
}

// Only notes the request; the next update carries it out in TurnAroundStep. It is ignored while a
// mouse button or hold is active. The time stamp also keeps the walking camera on for a while
// afterwards.
void GmWalkTurnAround() {
    ClearTap(WALK_KEY_BACKWARD);
    if (s_walk.mouseFlags & (WALK_MOUSE_HOLD | WALK_MOUSE_BUTTON1 | WALK_MOUSE_BUTTON2)) return;
    s_walk.turnAround = true;
    s_walk.turnAroundTime = Now();
}

void PressForward() {
    bool *keys = s_walk.keys;
    // Without double tap, a press simply walks and takes back auto-run and backward.
    if (!(s_walk.control & WALK_CONTROL_DOUBLE_TAP)) {
        keys[WALK_KEY_FORWARD] = true;
        keys[WALK_KEY_AUTO_RUN] = keys[WALK_KEY_BACKWARD] = false;
        return;
    }
    if (s_walk.pendingTaps[WALK_KEY_FORWARD]) {
        // The second tap: auto-run.
        ClearTap(WALK_KEY_FORWARD);
        keys[WALK_KEY_AUTO_RUN] = true;
        // Auto-run now carries the movement, so releasing the key, which clears only forward, does
        // not stop the character.
        keys[WALK_KEY_FORWARD] = false;
    } else {
        StartTap(WALK_KEY_FORWARD);
        keys[WALK_KEY_FORWARD] = true;
        keys[WALK_KEY_AUTO_RUN] = false;
    }
    keys[WALK_KEY_BACKWARD] = false;
}

void PressBackward() {
    bool *keys = s_walk.keys;
    if (!(s_walk.control & WALK_CONTROL_DOUBLE_TAP)) {
        keys[WALK_KEY_BACKWARD] = true;
        keys[WALK_KEY_AUTO_RUN] = keys[WALK_KEY_FORWARD] = false;
        return;
    }
    if (s_walk.pendingTaps[WALK_KEY_BACKWARD]) {
        // The key states are left alone on the second tap, so it turns the character instead of
        // walking it backward.
        GmWalkTurnAround();
        return;
    }
    StartTap(WALK_KEY_BACKWARD);
    keys[WALK_KEY_BACKWARD] = true;
    keys[WALK_KEY_AUTO_RUN] = keys[WALK_KEY_FORWARD] = false;
}

// One key of a pair pressed: it goes on and its partner off.
void PressPair(u32 on, u32 off) {
    s_walk.keys[on] = true;
    s_walk.keys[off] = false;
}

// One key of a pair released: it goes off and its partner follows its own keys.
void ReleasePair(u32 off, u32 partner, u32 partnerAction) {
    s_walk.keys[off] = false;
    // With left held, pressing right switches to right, and releasing right goes back to left if a
    // key for it is still down.
    s_walk.keys[partner] = ActionDown(partnerAction);
}

// Hands control to an outside walk order. The update with zero elapsed time lets the walk state
// and the camera settle before the caller gives its order.
void Yield() {
    s_walk.control |= WALK_CONTROL_EXTERNAL;
    s_walk.keys[WALK_KEY_AUTO_RUN] = false;
    GmWalkUpdate(0);
}

// Steps of the update by the kind of input that drives it; each returns whether the character moves.
void MouseHoldStep(u32 now, const f32 position[2]) {
    if (!External()) {
        f32 hit[3];
        i32 plane = 0;
        if (RayHit(s_walk.mouse, hit, &plane)) {
            // The cursor point gives only the direction. The character is sent a fixed distance
            // that way, so it keeps walking while the button is held.
            const f32 toHit[2] = {hit[0] - position[0], hit[1] - position[1]};
            GmWalkMoveAlong(position, toHit, WALK_MOVE_DISTANCE, 1, 0, true);
        }
    }
    if (!s_walk.mouseWalking) SetCameraMode(WALK_CAMERA_MOUSE, true);
    s_walk.mouseWalking = true;
    // Restarts the interval, so with mouseWalking set the next step follows 100 ms later.
    s_walk.pressTime = now;
}

void TurnAroundStep(const f32 position[2]) {
    // Cleared first, so that the request is used up even when the view has no ground direction.
    s_walk.turnAround = false;
    f32 view[2];
    if (!ViewDirection(view)) return; // no ground direction to turn from
    const f32 facing[2] = {-view[0], -view[1]};
    GmWalkSetRotation(0);
    // A walk of only 2 units, against the view: a view of (1, 0) sends the character towards (-1,
    // 0) and then faces it that way.
    GmWalkMoveAlong(position, facing, 2, 1, 0, true);
    Char().charCliControlledSetDirection(facing[0], facing[1]);
}

void StickStep(u32 now, const f32 position[2]) {
    const bool stickOn = s_walk.stick[0] != 0 || s_walk.stick[1] != 0;
    // A steerTime of 0 lets the first order out at once; later ones wait at least 16 ms.
    if (!External() && stickOn && (!s_walk.steerTime || Since(now, s_walk.steerTime) >= STEER_REPEAT_MS)) {
        f32 view[3];
        View().gmCamGetViewDirection(view, 0);
        // Stick up, (0, 1), is 90 degrees and cancels the subtraction, so the character walks
        // along the view. Stick right, (1, 0), gives 90 degrees clockwise from it.
        const f32 angle = atan2f(view[1], view[0]) + atan2f(s_walk.stick[1], s_walk.stick[0]) - PI / 2;
        const f32 direction[2] = {cosf(angle), sinf(angle)};
        GmWalkMoveAlong(position, direction, WALK_MOVE_DISTANCE, 1, 0, true);
        s_walk.steerTime = now;
    }
    if (!s_walk.steering) {
        SetCameraMode(WALK_CAMERA_STEER, true);
        s_walk.steering = true;
    } else if (!stickOn) {
        f32 facing[2];
        if (ViewDirection(facing)) Char().charCliControlledSetDirection(facing[0], facing[1]);
        SetCameraMode(WALK_CAMERA_STEER, false);
        GmWalkHalt();
        s_walk.steering = false;
        s_walk.steerTime = 0;
    }
}

// The walking keys; false when nothing moves now nor moved last time (the update ends there).
bool KeyStep(u32 now, f32 elapsed, const f32 position[2], f32 facing[2], bool *moving) {
    const bool *keys = s_walk.keys;
    const bool external = External();
    const bool button2 = (s_walk.mouseFlags & WALK_MOUSE_BUTTON2) != 0;
    const bool lookOnly = View().gmCamGetKeyFlag() != 0;
    // a. Signs.
    i32 forward = 0;
    // Auto-run, the forward key and mouse hold with button 2 all mean forward, and any of them
    // wins over backward.
    if (keys[WALK_KEY_AUTO_RUN] || keys[WALK_KEY_FORWARD] ||
        ((s_walk.mouseFlags & WALK_MOUSE_HOLD) && button2))
        forward = 1;
    else if (keys[WALK_KEY_BACKWARD])
        forward = -1;
    i32 lateral = (i32)keys[WALK_KEY_STRAFE_RIGHT] - (i32)keys[WALK_KEY_STRAFE_LEFT];
    f32 turn = 0;
    // While button 2 is held the turn keys strafe instead, and turn stays 0.
    if (button2 && !lookOnly) {
        lateral += (i32)keys[WALK_KEY_TURN_RIGHT] - (i32)keys[WALK_KEY_TURN_LEFT];
    } else {
        // b. Turning, while a sign is set or the character stands still.
        bool still = forward == 0 && lateral == 0;
        if (still) {
            // Turn keys alone work only once the character really stands: no velocity and no move
            // order running. While it still moves without walking keys, they are ignored.
            f32 velocity[2];
            g_uiAvSeam.Get()->avGetAgentVelocity(velocity, Char().charCliPlayerGetAgent(s_walk.playerId));
            still = velocity[0] == 0 && velocity[1] == 0 && !Char().charCliControlledIsMoving();
        }
        if (forward || lateral || still)
            turn = (f32)keys[WALK_KEY_TURN_LEFT] - (f32)keys[WALK_KEY_TURN_RIGHT];
    }
    // Nothing moves now nor moved last time: the update ends, unless a turn-around still holds the walking
    // camera, which must be let go once its time is over.
    if (!forward && !lateral && turn == 0 && !s_walk.lastForward && !s_walk.lastLateral &&
        s_walk.lastTurn == 0 && !s_walk.turnAroundTime)
        return false;
    // c. A turn that starts clears the camera's pending move.
    if (turn != 0 && s_walk.lastTurn == 0) View().gmCamClearMove();
    // d.
    *moving = forward || lateral || turn != 0;
    // Turning alone is moving but not a sign: it needs rotation, not a walking target.
    const bool signs = forward || lateral;
    // e. Walking starts along the view.
    if (!external && signs && !s_walk.walking && !lookOnly) {
        f32 view[2];
        if (ViewDirection(view)) {
            Char().charCliControlledSetDirection(view[0], view[1]);
            // The local facing must follow, because the turn and the move direction below are
            // computed from it.
            facing[0] = view[0];
            facing[1] = view[1];
        }
    }
    // f. The turn ramp.
    if (turn == 0) {
        s_walk.turnHold = 0;
    } else if (!signs) {
        // Turning on the spot runs at the full rate. If walking starts during that turn, the
        // INFINITY stays and the ramp is skipped.
        s_walk.turnHold = INFINITY;
    } else {
        const f32 hold = s_walk.turnHold;
        // Example: after 0.6 seconds of turning while walking the factor is 0.565, so 120 degrees
        // a second become 67.8.
        turn *= hold < 0.5f ? 0.425f : hold < 0.75f ? 0.565f : hold < 1.0f ? 0.752f : 1.0f;
        s_walk.turnHold += elapsed;
    }
    // g. Turning the facing.
    if (!external && turn != 0) {
        // A positive turn, the left key, raises the angle. The step is scaled by the elapsed time,
        // so the rate does not depend on how often updates come.
        const f32 angle = atan2f(facing[1], facing[0]) + turn * elapsed * TURN_RATE;
        facing[0] = cosf(angle);
        facing[1] = sinf(angle);
        Char().charCliControlledSetDirection(facing[0], facing[1]);
    }
    // h. The move direction.
    f32 move[2] = {0, 0};
    const f32 f[2] = {facing[0] * (f32)forward, facing[1] * (f32)forward};
    // Perpendicular to the facing: with (1, 0) and lateral 1 this is (0, -1), the character's
    // right.
    const f32 r[2] = {facing[1] * (f32)lateral, -facing[0] * (f32)lateral};
    if (forward && !lateral) {
        move[0] = f[0];
        move[1] = f[1];
    } else if (lateral && !forward) {
        move[0] = r[0];
        move[1] = r[1];
    } else if (forward && lateral) {
        // Forward weighs double against strafing. Facing (1, 0) and going right gives (2, -1),
        // about 27 degrees off the facing, while backward with a strafe gives 45 degrees.
        const f32 scale = forward == 1 ? 2.0f : 1.0f;
        const f32 both[2] = {f[0] * scale + r[0], f[1] * scale + r[1]};
        MathNormalize2dFast(move, both);
    }
    // i.
    const bool turnChanged = turn != s_walk.lastTurn;
    bool sent = false;
    if (!external) {
        // Letting go of a turn key counts as a change of keys, so the else branch sends a fresh
        // order, or a stop when no walking key is held.
        const bool stopped = turn == 0 && s_walk.lastTurn != 0;
        const bool sameKeys = forward == s_walk.lastForward && lateral == s_walk.lastLateral && !stopped;
        bool send = false;
        if (sameKeys) {
            // j.
            if (!signs) {
                // Turning on the spot sends the rotation alone and leaves the target as it is.
                if (turnChanged) GmWalkSetRotation(turn);
            } else {
                const f32 dx = s_walk.target.x - position[0], dy = s_walk.target.y - position[1];
                // The longer the last order is past, the smaller the drift that triggers a new
                // one. A changed turn or a target nearer than 256 units triggers it at once.
                const u32 since = Since(now, s_walk.lastSendTime);
                const f32 drift = DriftFrom(position, move);
                send = turnChanged || dx * dx + dy * dy < REFRESH_DISTANCE_SQ ||
                       (since >= 500 && drift >= DRIFT_SLOW) || (since >= 250 && drift >= DRIFT_FAST);
            }
        } else {
            // k.
            if (turnChanged) GmWalkSetRotation(turn);
            // Changed keys send at once, without waiting for time or drift.
            send = true;
        }
        // l.
        if (send) {
            if (!signs)
                GmWalkHalt();
            else
                GmWalkMoveAlong(position, move, WALK_MOVE_DISTANCE, forward, lateral, true);
            sent = true;
        }
        // m. The client walks the drifted direction locally between sends.
        if (!sent && signs && Since(now, s_walk.lastSendTime) >= LOCAL_MOVE_MS &&
            DriftFrom(position, move) >= DRIFT_SLOW)
            GmWalkMoveAlong(position, move, WALK_MOVE_DISTANCE, forward, lateral, false);
    }
    // n.
    if (turnChanged || sent) s_walk.lastSendTime = now;
    // Kept also while external control holds the orders back, so the next update compares with the
    // keys as they were, not with the last order.
    s_walk.lastForward = forward;
    s_walk.lastLateral = lateral;
    s_walk.lastTurn = turn;
    return true;
}

} // namespace

void MathVec2Scale(f32 out[2], const f32 v[2], f32 scale) {
    out[0] = v[0] * scale;
    out[1] = v[1] * scale;
}

void MathVec2Sub(f32 out[2], const f32 a[2], const f32 b[2]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
}

void MathVec2Add(f32 out[2], const f32 a[2], const f32 b[2]) {
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
}

// Lengths up to 0.0001, and values that are not finite, give {0, 0} and false. Otherwise (3, 4)
// has squared length 25, scale 0.2 and result (0.6, 0.8).
bool MathNormalize2dFast(f32 out[2], const f32 v[2]) {
    const f32 lengthSq = v[0] * v[0] + v[1] * v[1];
    if (!(lengthSq > 1e-8f) || !std::isfinite(lengthSq)) {
        out[0] = out[1] = 0;
        return false;
    }
    const f32 scale = 1.0f / sqrtf(lengthSq);
    out[0] = v[0] * scale;
    out[1] = v[1] * scale;
    return true;
}

// Drops all held input and leaves the camera modes that are on. It gives the character no stop
// order, and it keeps the player id, the control flags, the last target and the last values sent.
void GmWalkClearState() {
    // The flags tell which camera modes to leave, so this has to come before they are cleared at
    // the end.
    if (s_walk.walking) SetCameraMode(WALK_CAMERA_WALK, false);
    if (s_walk.mouseWalking) SetCameraMode(WALK_CAMERA_MOUSE, false);
    if (s_walk.steering) SetCameraMode(WALK_CAMERA_STEER, false);
    memset(s_walk.keys, 0, sizeof(s_walk.keys));
    memset(s_walk.pendingTaps, 0, sizeof(s_walk.pendingTaps));
    memset(s_walk.tapTime, 0, sizeof(s_walk.tapTime));
    s_walk.turnAround = false;
    s_walk.turnAroundTime = 0;
    s_walk.mouse[0] = s_walk.mouse[1] = 0;
    s_walk.mouseFlags = 0;
    s_walk.pressTime = 0;
    s_walk.stick[0] = s_walk.stick[1] = 0;
    s_walk.steerTime = 0;
    s_walk.walking = s_walk.mouseWalking = s_walk.steering = false;
}

void GmWalkSetAgent(u32 playerId) {
    // The old player's keys and camera modes are cleared before the new id is taken, so none of
    // them carries over.
    GmWalkClearState();
    s_walk.playerId = playerId;
}

void GmWalkReset() {
    GmWalkClearState();
    // This also drops the double-tap setting, which GmWalkSetDoubleTap must then set again.
    s_walk.control = 0;
    s_walk.playerId = 0;
}

void GmWalkSetDoubleTap(u32 on) {
    if (on) {
        s_walk.control |= WALK_CONTROL_DOUBLE_TAP;
        return;
    }
    s_walk.control &= ~WALK_CONTROL_DOUBLE_TAP;
    // Pending taps are dropped, so none is left over for the time the setting is turned on again.
    for (u32 k = 0; k < KEYSTATES; ++k) ClearTap(k);
}

void GmWalkRegisterKeys(u32 frameId) {
    for (u32 action :
         {WALK_ACTION_STRAFE_LEFT, WALK_ACTION_STRAFE_RIGHT, WALK_ACTION_TURN_LEFT, WALK_ACTION_TURN_RIGHT,
          WALK_ACTION_BACKWARD, WALK_ACTION_REVERSE, WALK_ACTION_FORWARD, WALK_ACTION_AUTO_RUN})
        FrameRegisterKey(frameId, action, KEY_FLAGS);
}

void GmWalkDoubleTapExpired(u32 keyState) {
    // The code is used as an array index, so it must be below KEYSTATES.
    ASSERTMSG(keyState < KEYSTATES, "evt.code < KEYSTATES");
    ClearTap(keyState);
}

void GmWalkKeyDown(u32 action, u32 *handled) {
    // Runs before the switch, because PressForward and PressBackward read the pending taps.
    ExpireTaps(Now());
    u32 done = 1;
    switch (action) {
    case WALK_ACTION_STRAFE_LEFT: PressPair(WALK_KEY_STRAFE_LEFT, WALK_KEY_STRAFE_RIGHT); break;
    case WALK_ACTION_STRAFE_RIGHT: PressPair(WALK_KEY_STRAFE_RIGHT, WALK_KEY_STRAFE_LEFT); break;
    case WALK_ACTION_TURN_LEFT: PressPair(WALK_KEY_TURN_LEFT, WALK_KEY_TURN_RIGHT); break;
    case WALK_ACTION_TURN_RIGHT: PressPair(WALK_KEY_TURN_RIGHT, WALK_KEY_TURN_LEFT); break;
    case WALK_ACTION_BACKWARD: PressBackward(); break;
    case WALK_ACTION_FORWARD: PressForward(); break;
    case WALK_ACTION_REVERSE: GmWalkTurnAround(); break;
    case WALK_ACTION_AUTO_RUN:
        // Auto-run is a toggle. Forward and backward are cleared both ways, so switching it off
        // leaves neither of them walking.
        s_walk.keys[WALK_KEY_AUTO_RUN] = !s_walk.keys[WALK_KEY_AUTO_RUN];
        s_walk.keys[WALK_KEY_FORWARD] = s_walk.keys[WALK_KEY_BACKWARD] = false;
        break;
    default: done = 0; break;
    }
    // A walking key takes control back from an outside walk order; an unknown action leaves it.
    if (done) s_walk.control &= ~WALK_CONTROL_EXTERNAL;
    if (handled) *handled = done;
}

void GmWalkKeyUp(u32 action, u32 *handled) {
    u32 done = 1;
    switch (action) {
    case WALK_ACTION_STRAFE_LEFT:
        ReleasePair(WALK_KEY_STRAFE_LEFT, WALK_KEY_STRAFE_RIGHT, WALK_ACTION_STRAFE_RIGHT);
        break;
    case WALK_ACTION_STRAFE_RIGHT:
        ReleasePair(WALK_KEY_STRAFE_RIGHT, WALK_KEY_STRAFE_LEFT, WALK_ACTION_STRAFE_LEFT);
        break;
    case WALK_ACTION_TURN_LEFT:
        ReleasePair(WALK_KEY_TURN_LEFT, WALK_KEY_TURN_RIGHT, WALK_ACTION_TURN_RIGHT);
        break;
    case WALK_ACTION_TURN_RIGHT:
        ReleasePair(WALK_KEY_TURN_RIGHT, WALK_KEY_TURN_LEFT, WALK_ACTION_TURN_LEFT);
        break;
    case WALK_ACTION_BACKWARD: ReleasePair(WALK_KEY_BACKWARD, WALK_KEY_FORWARD, WALK_ACTION_FORWARD); break;
    case WALK_ACTION_FORWARD: ReleasePair(WALK_KEY_FORWARD, WALK_KEY_BACKWARD, WALK_ACTION_BACKWARD); break;
    // Reverse and auto-run act on the press only, so their release is reported as not handled.
    default: done = 0; break;
    }
    if (handled) *handled = done;
}

void GmWalkSetButtons(u32 buttons, u32 force) {
    // Only the two button bits come from the caller; the hold bit belongs to the mouse down, hold
    // and stop calls.
    s_walk.mouseFlags =
        (s_walk.mouseFlags & WALK_MOUSE_HOLD) | (buttons & (WALK_MOUSE_BUTTON1 | WALK_MOUSE_BUTTON2));
    // With force the buttons take control back. Without it, under external control, the bits are
    // stored and nothing else happens.
    if (force)
        s_walk.control &= ~WALK_CONTROL_EXTERNAL;
    else if (External())
        return;
    if ((s_walk.mouseFlags & (WALK_MOUSE_BUTTON1 | WALK_MOUSE_BUTTON2)) && s_walk.mouseWalking)
        EndMouseWalking();
}

void GmWalkMouseDown(const f32 screen[2]) {
    if (!s_walk.playerId) return;
    // Yield clears up the previous movement, and the flag it sets is taken back on the next line
    // because this click is the player's own.
    Yield();
    s_walk.control &= ~WALK_CONTROL_EXTERNAL;
    s_walk.mouseFlags |= WALK_MOUSE_HOLD;
    s_walk.mouse[0] = screen[0];
    s_walk.mouse[1] = screen[1];
    s_walk.pressTime = Now();
    s_walk.keys[WALK_KEY_AUTO_RUN] = false;
    s_walk.turnAround = false;
    s_walk.turnAroundTime = 0;
    f32 hit[3];
    i32 plane = 0;
    // Off the ground no order goes out, but the hold is already recorded and can still become
    // mouse walking.
    if (!RayHit(screen, hit, &plane)) return;
    g_uiAvSeam.Get()->avShowTargetCursor(hit);
    GmWalkMoveToPoint({hit[0], hit[1], plane, 0});
}

void GmWalkMouseHoldBegin() {
    if (!s_walk.playerId) return;
    s_walk.control &= ~WALK_CONTROL_EXTERNAL;
    s_walk.mouseFlags |= WALK_MOUSE_HOLD;
    s_walk.mouse[0] = s_walk.mouse[1] = 0;
    // A pressTime of 0 keeps mouse walking from starting until GmWalkMouseMove sees the cursor
    // move.
    s_walk.pressTime = 0;
    s_walk.turnAround = false;
    s_walk.turnAroundTime = 0;
    s_walk.keys[WALK_KEY_AUTO_RUN] = false;
}

void GmWalkMouseMove(const f32 screen[2]) {
    const f32 dx = screen[0] - s_walk.mouse[0], dy = screen[1] - s_walk.mouse[1];
    if (dx * dx + dy * dy < MOUSE_MOVE_MIN_SQ) return;
    // The position is kept even without a hold; only a held button goes on to start the timer and
    // take control.
    s_walk.mouse[0] = screen[0];
    s_walk.mouse[1] = screen[1];
    if (!(s_walk.mouseFlags & WALK_MOUSE_HOLD)) return;
    if (!s_walk.pressTime) s_walk.pressTime = Now();
    s_walk.control &= ~WALK_CONTROL_EXTERNAL;
    s_walk.keys[WALK_KEY_AUTO_RUN] = false;
}

void GmWalkStop() {
    s_walk.mouseFlags &= ~WALK_MOUSE_HOLD;
    s_walk.mouse[0] = s_walk.mouse[1] = 0;
    s_walk.pressTime = 0;
    // A short click never set mouseWalking, so the walk to the clicked point goes on after the
    // release.
    if (!External() && s_walk.mouseWalking) EndMouseWalking();
}

// Only stored; the next update acts on it, and a stick back at {0, 0} ends the steering there.
void GmWalkSetStick(const f32 stick[2]) {
    s_walk.stick[0] = stick[0];
    s_walk.stick[1] = stick[1];
}

void GmWalkYield() {
    Yield();
}

void GmWalkAutoRunOff() {
    s_walk.keys[WALK_KEY_AUTO_RUN] = false;
}

void GmWalkToPoint(const CharCliPoint &point) {
    if (!s_walk.playerId) return;
    // Leaves external control set, so held keys do not override this walk; the next walking key
    // pressed takes over.
    Yield();
    GmWalkMoveToPoint(point);
}

void GmWalkToScreenPoint(const f32 screen[2]) {
    if (!s_walk.playerId) return;
    f32 hit[3];
    i32 plane = 0;
    if (!RayHit(screen, hit, &plane)) return;
    const CharCliPoint point{hit[0], hit[1], plane, 0};
    // Goes straight to the client: neither the stored target nor the control flags change.
    Char().charCliSendWalkToPoint(&point);
}

void GmWalkToMapPoint(u32 index) {
    if (!s_walk.playerId) return;
    f32 at[2];
    // An index without a start point gives no order.
    if (!g_uiMapSeam.Get()->mapGetStartPoint(1, index, at)) return;
    const CharCliPoint point{at[0], at[1], 0, 0};
    Char().charCliSendWalkToPoint(&point);
}

// One input source acts per call, in the order tested below; taps expire and the walking camera is
// settled around it.
void GmWalkUpdate(f32 elapsedSeconds) {
    // 1.
    if (!s_walk.playerId) return;
    const u32 agent = Char().charCliPlayerGetAgent(s_walk.playerId);
    if (!agent || !g_uiAvSeam.Get()->avValidate(agent)) return;
    const u32 now = Now();
    ExpireTaps(now);
    MapPoint at{};
    g_gameAgentSeam.Get()->agentGetPosition(&at, agent);
    const f32 position[2] = {at.x, at.y};
    f32 facing[2];
    Char().charCliControlledGetDirection(&facing[0], &facing[1]);
    // Stays false for mouse and stick walking, which use camera modes of their own; only the keys
    // or a recent turn-around raise it.
    bool moving = false;
    // An exact comparison: if a mouse button is held as well, this branch is skipped, and KeyStep
    // can read hold with button 2 as forward.
    if (s_walk.mouseFlags == WALK_MOUSE_HOLD && s_walk.pressTime) {
        // 2. Mouse-hold walking.
        const u32 since = Since(now, s_walk.pressTime);
        // A press at 1000 ms starts walking at 1750. That step restarts pressTime, so the next one
        // comes at 1850.
        if (since >= MOUSE_HOLD_START_MS || (s_walk.mouseWalking && since >= MOUSE_HOLD_REPEAT_MS))
            MouseHoldStep(now, position);
    } else if (s_walk.turnAround) {
        // 3.
        TurnAroundStep(position);
    } else if (s_walk.steering || s_walk.stick[0] != 0 || s_walk.stick[1] != 0) {
        // 4.
        StickStep(now, position);
    } else if (!KeyStep(now, elapsedSeconds, position, facing, &moving)) {
        // 5.
        return;
    }
    // 6. The walking camera stays for a while after turning round.
    if (s_walk.turnAroundTime) {
        if (Since(now, s_walk.turnAroundTime) < TURN_AROUND_HOLD_MS)
            moving = true;
        else
            s_walk.turnAroundTime = 0;
    }
    // 7.
    if (moving != s_walk.walking) {
        // The camera is told only when the state changes, not in every update.
        SetCameraMode(WALK_CAMERA_WALK, moving);
        s_walk.walking = moving;
    }
}

// Returns a copy, so later input does not change a status already taken.
GmWalkStatus GmWalkGetStatus() {
    GmWalkStatus status{};
    status.playerId = s_walk.playerId;
    status.controlFlags = s_walk.control;
    memcpy(status.keys, s_walk.keys, sizeof(status.keys));
    memcpy(status.pendingTaps, s_walk.pendingTaps, sizeof(status.pendingTaps));
    status.mouseFlags = s_walk.mouseFlags;
    status.mouseWalking = s_walk.mouseWalking;
    status.steering = s_walk.steering;
    status.turnAround = s_walk.turnAround;
    status.walking = s_walk.walking;
    status.turnHold = s_walk.turnHold;
    status.target = s_walk.target;
    return status;
}
