// The controllers that do not simply follow the subject: the cut scene's camera, the free camera flown with
// keys, and the two observer cameras, the automatic one turning and zooming by itself toward the fighting.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/agentview/avapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliquest.h"
#include "game/char/cli/chclireq.h"
#include "game/comm/commcli.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcamctl.h"
#include "game/world/cinematic/cicliapi.h"

#include <cmath>

namespace {

// Builds the cameras that move on their own terms and steps the shared rig for them.
// GmCamCreateFreeKind picks the controller; its constructor prepares the rig's flags and limits,
// Update then moves the rig each frame, and Detach undoes the flags. Update returns 0 to leave the
// view as it is and 1 once it has stepped the rig. Key handlers at the end write two file-level
// variables, the held-key bits and the speed factor, which the free camera reads in its next
// Update. World z grows downward, so raising a point means subtracting from z.
constexpr float FREE_FOV = 1.309f;
// Turn speed uses the same 50 to 5000 scale as movement, and this factor converts it to radians:
// at 50 the view turns 0.044 rad (2.5 degrees) a second, at 5000 about 4.36 rad (250 degrees).
constexpr float FREE_TURN_PER_SECOND = 0.0008726647f;
constexpr float FREE_MOVE_MIN = 50, FREE_MOVE_MAX = 5000, FREE_RAMP_UP = 1750, FREE_RAMP_DOWN = 3500;
constexpr float FOV_SMALLEST = 0.01f;
constexpr float RAD_TO_DEG = 57.295776f;
constexpr u32 TEXT_LITERAL = 8;
constexpr u32 PRINT_CHANNEL = 10;

// Held free-camera keys.
constexpr u32 KEY_FORWARD = 0x1, KEY_BACK = 0x2, KEY_LEFT = 0x4, KEY_RIGHT = 0x8, KEY_UP = 0x10, KEY_DOWN = 0x20,
              KEY_PRINT = 0x40, KEY_YAW_UP = 0x80, KEY_YAW_DOWN = 0x100, KEY_PITCH_UP = 0x200,
              KEY_PITCH_DOWN = 0x400;
// These masks decide which ramp a held key feeds. KEY_PRINT (0x40) is in neither, so printing the
// view does not speed anything up.
constexpr u32 KEYS_MOVE = 0x3F, KEYS_TURN = 0x780;

// Lives outside the controller, so the held bits and the speed factor carry over when a free
// camera is destroyed and another is built.
u32 s_freeCamKeys = 0;
float s_freeCamSpeedFactor = 1.0f;

// Engine key codes and what they do in the free camera: a bit set while held (and its opposite cleared), or
// a change of the speed factor.
struct FreeKey {
    u32 code;
    u32 bit;
    u32 opposite;
};
// A code appears once, since the lookup stops at the first match. KEY_PRINT has no opposite, and
// its 0 clears nothing.
const FreeKey s_freeKeys[] = {{87, KEY_FORWARD, KEY_BACK},     {65, KEY_LEFT, KEY_RIGHT},
                              {83, KEY_BACK, KEY_FORWARD},     {68, KEY_RIGHT, KEY_LEFT},
                              {81, KEY_YAW_UP, KEY_YAW_DOWN},  {69, KEY_YAW_DOWN, KEY_YAW_UP},
                              {50, KEY_PITCH_UP, KEY_PITCH_DOWN}, {90, KEY_PITCH_DOWN, KEY_PITCH_UP},
                              {27, KEY_UP, KEY_DOWN},          {26, KEY_DOWN, KEY_UP},
                              {0, KEY_PRINT, 0}};
// The two speed codes are not in s_freeKeys because they act once per key-down and hold no bit;
// their key-up therefore finds no entry and is ignored.
constexpr u32 KEY_CODE_ALT = 0, KEY_CODE_SLOWER = 7, KEY_CODE_FASTER = 8;

const FreeKey *FindFreeKey(u32 code) {
    for (const FreeKey &key : s_freeKeys)
        if (key.code == code) return &key;
    return nullptr;
}

// Id 0 means "no agent" throughout and is rejected before AvValidate is asked.
bool Valid(u32 agentId) {
    return agentId && AvValidate(agentId);
}

float Length(const MathVec3 &v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void FaceWhereTheCameraLooks(const CGmCamRig *rig) {
    // Uses the target yaw, not the smoothed view, so the character faces the final direction at
    // once while the camera is still easing toward it. The cosine and sine form a unit vector.
    if (!(rig->m_flags & GMCAM_RIG_LOOK_ONLY))
        CharCliControlledSetDirection(std::cos(rig->m_targetYaw), std::sin(rig->m_targetYaw));
}

void PrintView(const CGmCamRig *rig) {
    const MathVec3 &focus = rig->m_focusPoint.current, &eye = rig->m_eyePoint.current;
    MathVec3 d;
    MathVec3Sub(&d, focus, eye);
    const float distance = Length(d);
    // Subtracting half a turn reports the bearing from the focus back to the eye, brought into 0
    // to 360. Looking along +x gives 0 - 180 = -180, printed as 180; looking along -x gives 0.
    float yaw = (std::atan2(d.y, d.x) - GMCAM_PI) * RAD_TO_DEG;
    if (yaw < 0) yaw += 360;
    // Positive when the camera looks down, because z grows downward. The test avoids dividing by
    // zero when eye and focus coincide.
    const float pitch = std::asin(distance > 0 ? d.z / distance : 0) * RAD_TO_DEG;
    wchar text[256];
    StrPrintf(text, 256,
              u"TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, %.0f)    "
              u"ViewDistance: (%.0f)    Fov: (%.0f)",
              focus.x, focus.y, focus.z, eye.x, eye.y, eye.z, yaw, pitch, distance, rig->m_fov * RAD_TO_DEG);
    CommCliWriteChannel(PRINT_CHANNEL, TextEncode(TEXT_LITERAL, {TextParamText(7, text)}));
}

// ---- cinematic ---------------------------------------------------------------------------------------------

// Moves the point around the centre in spherical form (distance, yaw the short way, elevation) toward the
// position; a position this far from the previous target jumps.
void OrbitPointStep(CGmCamPoint *point, float dt, const MathVec3 &position, const MathVec3 &centre) {
    // The jump is measured from the previous target, not from the current point, so a point that
    // merely lags behind is not snapped. The negated comparison also sends a NaN distance to the
    // snap branch.
    MathVec3 jump;
    MathVec3Sub(&jump, position, point->target);
    if (!GmCamPointIsSet(*point) || !(Length(jump) < GMCAM_SNAP_DISTANCE)) {
        GmCamPointSet(point, position);
        return;
    }
    point->target = position;
    MathVec3 from, to;
    MathVec3Sub(&from, point->current, centre);
    MathVec3Sub(&to, position, centre);
    // The share of the remaining way covered this frame: 0.16 at dt 0.016, and the whole way from
    // dt 0.1 upward, so a long frame cannot overshoot.
    const float f = MathMinFloat(MathMaxFloat(10 * dt, 0), 1);
    const float fromDistance = Length(from), toDistance = Length(to);
    // Blending distance apart from the angles keeps the point on its orbit. Going from (100,0) to
    // (0,100) around the origin, a straight blend would pass 70.7 from the centre; this one stays
    // at 100.
    const float distance = fromDistance + (toDistance - fromDistance) * f;
    const float yaw = GmCamSmoothAngle(std::atan2(from.y, from.x), std::atan2(to.y, to.x), 10, dt);
    // Taking atan2 against the horizontal length keeps elevation within a quarter turn either way,
    // so it can be blended linearly without the wrapping that yaw needs.
    const float fromElevation = std::atan2(from.z, std::sqrt(from.x * from.x + from.y * from.y));
    const float toElevation = std::atan2(to.z, std::sqrt(to.x * to.x + to.y * to.y));
    const float elevation = fromElevation + (toElevation - fromElevation) * f;
    point->current = {centre.x + distance * std::cos(elevation) * std::cos(yaw),
                      centre.y + distance * std::cos(elevation) * std::sin(yaw),
                      centre.z + distance * std::sin(elevation)};
}

// Holds no state of its own: the script's progress lives behind CinematicCliUpdate, and the
// smoothing state is in the rig's points.
class CGmCamCinematic : public CGmCamController {
public:
    u32 Update(CGmCamRig *rig, float dt, u32) override {
        // A cinematic mode without a script to play keeps the view.
        if (!CinematicCliIsPlaying()) return 0;
        // Starting at 0 means that a field of view the script leaves unset falls into the
        // replacement below.
        float eye[3], look[3], fov = 0;
        u32 flags = 0;
        CinematicCliUpdate(dt, eye, look, &fov, &flags);
        // Written as !(fov > 0) so that NaN is caught along with zero and negatives; the second
        // test catches infinity.
        if (!(fov > 0) || !std::isfinite(fov)) {
            // A script's field of view the view cannot use becomes the smallest one it can.
            LogPrintfA(1, "Cinematic camera: field of view %g replaced by %g", (double)fov, (double)FOV_SMALLEST);
            fov = FOV_SMALLEST;
        }
        const MathVec3 eyePoint = {eye[0], eye[1], eye[2]}, lookAt = {look[0], look[1], look[2]};
        // The eye mirrored through the look-at point horizontally, at the eye's own height: eye
        // (0,0,-50) looking at (100,0,0) gives (200,0,-50).
        const MathVec3 back = {2 * lookAt.x - eyePoint.x, 2 * lookAt.y - eyePoint.y, eyePoint.z};
        // Without blending this is a cut: points and field of view are set outright, with current
        // and target fov equal so no easing is left over. With blending, eye and back point orbit
        // the look-at point, while the focus, being that centre, is stepped directly.
        if (!(flags & CINEMATIC_UPDATE_LOOKAT_BLENDING)) {
            GmCamPointSet(&rig->m_eyePoint, eyePoint);
            GmCamPointSet(&rig->m_backPoint, back);
            GmCamPointSet(&rig->m_focusPoint, lookAt);
            rig->m_fov = rig->m_targetFov = fov;
        } else {
            OrbitPointStep(&rig->m_eyePoint, dt, eyePoint, lookAt);
            OrbitPointStep(&rig->m_backPoint, dt, back, lookAt);
            GmCamPointStep(&rig->m_focusPoint, dt, 0, 10, lookAt, true);
            rig->m_targetFov = fov;
            rig->m_fov = GmCamSmoothValue(rig->m_fov, fov, 10, dt);
        }
        // The end of the script rebuilds the controller: nothing of this one is touched afterwards.
        if (flags & CINEMATIC_UPDATE_ENDED) GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
        return 1;
    }
};

// ---- free ---------------------------------------------------------------------------------------------------

class CGmCamFree : public CGmCamController {
public:
    // The flight point starts where the eye is now. The initializer reads it before the body
    // restores the persistent rig settings. It may not be finite if no view exists yet; Update
    // then replaces it.
    explicit CGmCamFree(CGmCamRig *rig) : m_focus(rig->m_eyePoint.current) {
        GmCamRigRestorePersistent(rig);
        rig->m_targetHeight = 0;
        rig->m_flags |= GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_FREE;
        // Stays suspended for the whole flight until Detach sets the playing budget again.
        if (MapIsCreated()) MapSetTerrainBudget(MAP_TERRAIN_BUDGET_SUSPENDED);
    }
    // A valid subject is required although the flight does not follow it; without one the view
    // stays put and held keys have no effect.
    u32 Update(CGmCamRig *rig, float dt, u32 subject) override {
        if (!Valid(subject)) return 0;
        // Before any view exists the flight starts at the subject.
        if (!GmCamIsFinite(m_focus) && !GmCamSubjectFocus(subject, 0.92f, &m_focus)) return 0;
        const u32 keys = s_freeCamKeys;
        const float turn = dt * m_turnSpeed * FREE_TURN_PER_SECOND;
        if (keys & KEY_YAW_UP) GmCamRigAddYaw(rig, turn, true);
        if (keys & KEY_YAW_DOWN) GmCamRigAddYaw(rig, -turn, true);
        if (keys & KEY_PITCH_UP) GmCamRigAddPitch(rig, turn, true);
        if (keys & KEY_PITCH_DOWN) GmCamRigAddPitch(rig, -turn, true);

        MathVec3 forward;
        // Taken from the current points, so flight goes where the view points now, not where this
        // frame's turn will lead it.
        MathVec3Sub(&forward, rig->m_focusPoint.current, rig->m_eyePoint.current);
        Vec3Normalize(&forward, forward);
        // If eye and focus coincide there is no direction; zero then disables the four directional
        // keys, while up and down still work.
        if (!GmCamIsFinite(forward)) forward = {0, 0, 0};
        const float step = m_moveSpeed * dt;
        MathVec3 move = {0, 0, 0};
        if (keys & KEY_FORWARD) MathVec3Add(&move, move, forward);
        if (keys & KEY_BACK) MathVec3Sub(&move, move, forward);
        // Forward rotated a quarter turn in the horizontal plane. It is not renormalized, so
        // sideways speed shrinks with pitch: looking 60 degrees down, it is half.
        if (keys & KEY_LEFT) MathVec3Add(&move, move, {-forward.y, forward.x, 0});
        if (keys & KEY_RIGHT) MathVec3Add(&move, move, {forward.y, -forward.x, 0});
        MathVec3Scale(&move, move, step);
        // Up subtracts because z grows downward. Vertical flight runs at a fifth of the move
        // speed, at most 1000 a second at factor 1.
        if (keys & KEY_UP) move.z -= step * 0.2f;
        if (keys & KEY_DOWN) move.z += step * 0.2f;
        MathVec3Add(&m_focus, m_focus, move);

        const float factor = s_freeCamSpeedFactor;
        // Ramped after use, so this frame moved at the speed reached earlier and the new speed
        // counts from the next Update.
        m_moveSpeed = Ramp(m_moveSpeed, (keys & KEYS_MOVE) != 0, dt, factor);
        m_turnSpeed = Ramp(m_turnSpeed, (keys & KEYS_TURN) != 0, dt, factor);
        GmCamRigSetLimits(rig, 25, 900);
        if (keys & KEY_PRINT) {
            // m_printed limits output to one line per press: it stays set while the key is held
            // and is cleared by the first Update without it.
            if (!m_printed) PrintView(rig);
            m_printed = true;
        } else {
            m_printed = false;
        }
        GmCamRigStep(rig, dt, 6, m_focus, {1, 0}, FREE_FOV);
        return 1;
    }
    // Has to run before another controller's constructor touches the rig, since the observers set
    // the same GMCAM_RIG_NO_OBSTACLES bit and this would clear it.
    void Detach(CGmCamRig *rig) override {
        if (MapIsCreated()) MapSetTerrainBudget(MAP_TERRAIN_BUDGET_PLAYING);
        rig->m_flags &= ~(GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_FREE);
    }
    void Rotate(CGmCamRig *rig, i32 inputKind, float x, float y) override {
        // The base call goes first so that the character is turned to the yaw it leaves behind.
        GmCamBaseRotate(rig, inputKind, x, y);
        FaceWhereTheCameraLooks(rig);
    }
    void Zoom(CGmCamRig *rig, i32 steps) override {
        GmCamBaseZoom(rig, steps);
        FaceWhereTheCameraLooks(rig);
    }

private:
    // Up to 5000 (times the factor) while held, back down to 50 at twice the rate.
    static float Ramp(float speed, bool held, float dt, float factor) {
        // At factor 1 the climb from 50 to 5000 takes about 2.8 seconds and the fall about 1.4.
        // The limits scale too, so lowering the factor to 0.75 at full speed drops a held key to
        // 3750 on the next frame.
        if (held) return MathMinFloat(speed + FREE_RAMP_UP * dt * factor, FREE_MOVE_MAX * factor);
        return MathMaxFloat(speed - FREE_RAMP_DOWN * dt * factor, FREE_MOVE_MIN * factor);
    }
    MathVec3 m_focus;
    float m_moveSpeed = FREE_MOVE_MIN;
    float m_turnSpeed = FREE_MOVE_MIN;
    bool m_printed = false;
};

// ---- observers ---------------------------------------------------------------------------------------------

struct ObserverShape {
    // Pitches are in radians. The near and far pairs describe the two ends of the zoom range;
    // minDistance and maxDistance become the rig's limits.
    float nearPitch, farPitch, nearDistance, farDistance, targetDistance, minDistance, maxDistance;
};
const ObserverShape s_observer = {0.2617994f, 0.6283185f, 150, 1400, 700, 150, 1400};
const ObserverShape s_observerAuto = {0.3926991f, 0.7853982f, 500, 2250, 500, 500, 2250};

// Where an observer starts: the subject's position, or the marker's on the ground; raised by 100. False when
// neither is known.
bool ObserverStart(u32 subject, u32 marker, MathVec3 *start) {
    if (subject) {
        // A given subject decides alone: if it is invalid the start fails, without falling back to
        // the marker.
        if (!Valid(subject)) return false;
        GrVec3 position;
        AvGetAgentPosition(&position, subject);
        *start = {position.x, position.y, position.z - 100};
        return GmCamIsFinite(*start);
    }
    CharMarker found;
    if (!CharCliMarkerGet(marker, &found)) return false;
    // The marker supplies only x and y; height comes from the terrain, or is 0 when no map exists.
    const float ground = MapIsCreated() ? MapGetAltitude({found.x, found.y, 0, nullptr}, 0) : 0;
    *start = {found.x, found.y, ground - 100};
    return GmCamIsFinite(*start);
}

// Watches either one agent or, with subject 0, a fixed marker position, gliding m_point toward it
// and stepping the rig around that point.
class CGmCamObserver : public CGmCamController {
public:
    CGmCamObserver(CGmCamRig *rig, u32 subject, const MathVec3 &start, const ObserverShape &shape)
        : m_agent(subject) {
        GmCamRigSetLimits(rig, shape.minDistance, shape.maxDistance);
        rig->m_flags |= GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_GROUND_CLAMP;
        // The shape is applied only when coming from a rig still marked persistent. Clearing the
        // flag lets a following observer keep the pitch and zoom in use, while the limits above
        // are set every time. Yaw is taken from the present view so that the switch does not swing
        // the camera.
        if (rig->m_flags & GMCAM_RIG_PERSISTENT) {
            rig->m_nearPitch = shape.nearPitch;
            rig->m_farPitch = shape.farPitch;
            rig->m_pitchMode = 0;
            rig->m_nearDistance = shape.nearDistance;
            rig->m_farDistance = shape.farDistance;
            rig->m_flags &= ~GMCAM_RIG_PERSISTENT;
            rig->m_targetHeight = 0;
            rig->m_targetYaw = GmCamViewYaw(rig->m_eyePoint.current, rig->m_focusPoint.current);
            rig->m_targetDistance = shape.targetDistance;
            GmCamRigUnwrapYaw(rig);
        }
        // Starting from the rig's present focus makes the view glide to the new place; without a
        // view it begins there directly.
        m_point.current = GmCamPointIsSet(rig->m_focusPoint) ? rig->m_focusPoint.current : start;
        m_point.target = start;
    }
    u32 Update(CGmCamRig *rig, float dt, u32 agent) override {
        // The controller is bound to the subject it was built with; another subject needs a new
        // controller.
        ASSERTMSG(agent == m_agent, "agent == m_agent");
        MathVec3 target = m_point.target;
        // With agent 0 the stored target, the marker's position, is used again.
        if (agent && !SubjectPoint(agent, &target)) return 0;
        GmCamPointStep(&m_point, dt, 0, 2.5f, target, false);
        GmCamRigStep(rig, dt, 6, m_point.current, {0, 1}, GmCamFovSetting());
        return 1;
    }
    void Detach(CGmCamRig *rig) override {
        rig->m_flags &= ~(GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_GROUND_CLAMP);
        // Puts back the same 25 to 900 range that the free camera uses.
        GmCamRigSetLimits(rig, 25, 900);
    }
    void Rotate(CGmCamRig *rig, i32 inputKind, float x, float y) override { GmCamBaseRotate(rig, inputKind, x, y); }
    void Zoom(CGmCamRig *rig, i32 steps) override { GmCamBaseZoom(rig, steps); }

protected:
    // The subject's position raised by 100; false when the subject gives none.
    static bool SubjectPoint(u32 agent, MathVec3 *point) {
        if (!Valid(agent)) return false;
        GrVec3 position;
        AvGetAgentPosition(&position, agent);
        *point = {position.x, position.y, position.z - 100};
        return GmCamIsFinite(*point);
    }
    u32 m_agent;
    CGmCamPoint m_point;
};

// Each Update finds the group near the subject, looks for agents 1000 to 2000 away, then eases
// yaw, pitch and distance toward a view of both. The easing pauses after user input and fades back
// in.
class CGmCamObserverAuto : public CGmCamObserver {
public:
    CGmCamObserverAuto(CGmCamRig *rig, u32 subject, const MathVec3 &start)
        : CGmCamObserver(rig, subject, start, s_observerAuto) {}
    u32 Update(CGmCamRig *rig, float dt, u32 agent) override {
        ASSERTMSG(agent == m_agent, "agent == m_agent");
        MathVec3 base = m_point.target;
        if (agent) {
            if (!Valid(agent)) return 0;
            GrVec3 position;
            AvGetAgentPosition(&position, agent);
            base = {position.x, position.y, position.z};
            if (!GmCamIsFinite(base)) return 0;
        }
        MathVec3 friends = AverageAgents(base, 0, 168, 0);
        // AverageAgents returns its centre unchanged when nobody qualifies. For a marker that
        // centre is the already raised target, and raising it again would lift the camera by 100
        // every Update, hence the exact comparison.
        if (friends.x != m_point.target.x || friends.y != m_point.target.y || friends.z != m_point.target.z)
            friends.z -= 100;
        // With no subject no team is excluded, so anyone in the ring counts.
        const MathVec3 enemies = AverageAgents(friends, 1000, 2000, agent ? AgentGetTeamToken(agent) : 0);

        MathVec3 aim = friends;
        const float ex = enemies.x - friends.x, ey = enemies.y - friends.y;
        const float spread2 = ex * ex + ey * ey;
        // Each agent counted is at least 1000 away, but their average need not be: two on opposite
        // sides cancel out, give no clear direction, and leave the aim on the group.
        if (spread2 > 1000.0f * 1000.0f) {
            float inverse = spread2;
            MathRsqrt(&inverse);
            const float angle = std::atan2(ey * inverse, ex * inverse);
            // Snapping to eighths of a turn keeps small enemy movements from shifting the aim. An
            // angle of 0.5 rad becomes 0.785, moving the aim by about 424 on both axes.
            const float snapped = (float)MathRoundToInt(angle / 0.7853982f) * 0.7853982f;
            aim.x += 600 * std::cos(snapped);
            aim.y += 600 * std::sin(snapped);
        }
        const MathVec3 &eye = rig->m_eyePoint.current;
        const float wantedYaw = std::atan2(aim.y - eye.y, aim.x - eye.x);
        MathVec3 apart;
        MathVec3Sub(&apart, m_point.current, friends);
        const float separation = Length(apart);
        // When the smoothed point lags 2000 or more behind the group the camera zooms out to the
        // far limit, otherwise in to the near one.
        const float wantedDistance = separation >= 2000 ? 2250.0f : 500.0f;
        const float wantedPitch = GmCamRigPitchForDistance(rig, wantedDistance);

        // A rig without a target yaw yet starts from the wanted one.
        if (rig->m_targetYaw == GMCAM_UNSET || !std::isfinite(rig->m_targetYaw))
            GmCamRigSetTargetYaw(rig, std::isfinite(wantedYaw) ? wantedYaw : 0);
        const float yawError = GmCamWrapAngle(wantedYaw - rig->m_targetYaw);
        // Outside 11.25 degrees the turn speed builds up by 1 a second to at most 2; inside, it
        // runs down to 0, so the camera comes to rest instead of chasing small errors.
        if (std::fabs(yawError) > 0.19634955f)
            m_turnSpeed = MathMinFloat(m_turnSpeed + dt, 2);
        else
            m_turnSpeed = MathMaxFloat(m_turnSpeed - dt, 0);
        // The automatic motion fades in between 2 and 7 seconds after the last user input.
        const float gain = rig->m_sinceInput >= 7 ? 1 : MathMaxFloat(0, rig->m_sinceInput - 2) * 0.2f;
        if (std::isfinite(yawError)) {
            // Closes a share of the error: at speed 2, full gain and dt 0.016 that is 3.2 percent.
            // The cap of 1 prevents overshoot on long frames.
            GmCamRigSetTargetYaw(rig, GmCamWrapAngle(rig->m_targetYaw +
                                                     MathMinFloat(m_turnSpeed * gain * dt, 1) * yawError));
            GmCamRigUnwrapYaw(rig);
        }
        rig->m_pitchMode = 1;
        const float blend = MathMinFloat(gain * dt, 1);
        rig->m_targetPitch = MathMaxFloat(-GMCAM_PITCH_LIMIT,
                                          MathMinFloat(GMCAM_PITCH_LIMIT,
                                                       rig->m_targetPitch + blend * (wantedPitch - rig->m_targetPitch)));
        rig->m_targetDistance =
            MathMaxFloat(rig->m_minDistance, MathMinFloat(rig->m_maxDistance, rig->m_targetDistance +
                                                                                  blend * (wantedDistance - rig->m_targetDistance)));
        // Within 168 of the group the follow speed runs down to 0; farther away it builds up again
        // to 2.
        if (separation < 168)
            m_focusSpeed = MathMaxFloat(m_focusSpeed - dt, 0);
        else
            m_focusSpeed = MathMinFloat(m_focusSpeed + dt, 2);
        // The value passed on grows with the square of the zoom: 300 at distance 500, 1200 at
        // 1000, and capped at 1800 from about 1225.
        const float zoom = rig->m_targetDistance / 500;
        GmCamPointStep(&m_point, dt, MathMinFloat(zoom * zoom, 6) * 300, m_focusSpeed * 0.8f, friends, false);
        GmCamRigStep(rig, dt, 6, m_point.current, {0, 1}, GmCamFovSetting());
        return 1;
    }

private:
    // The centre of the agents between inner and outer (horizontally) from the centre, leaving out a team;
    // the centre itself when none qualify.
    MathVec3 AverageAgents(const MathVec3 &centre, float inner, float outer, u32 excludedTeam) {
        // The array must be empty on entry. Update calls this twice per frame, so it is emptied
        // below before either return.
        ASSERTMSG(!m_reusableAgentArray.Count(), "!m_reusableAgentArray.Count()");
        const f32 rect[4] = {centre.x - outer, centre.y - outer, centre.x + outer, centre.y + outer};
        AvQueryAgentsInRect(rect, 0x88, &m_reusableAgentArray);
        MathVec3 sum = {0, 0, 0};
        u32 count = 0;
        for (u32 i = 0; i < m_reusableAgentArray.Count(); ++i) {
            const u32 id = m_reusableAgentArray[i];
            if (!Valid(id)) continue;
            GrVec3 position;
            AvGetAgentPosition(&position, id);
            const float dx = position.x - centre.x, dy = position.y - centre.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The query covers a square whose corners lie 1.41 times outer away, so the true
            // distance is checked here.
            if (d < inner || d > outer) continue;
            if (excludedTeam && AgentGetTeamToken(id) == excludedTeam) continue;
            MathVec3Add(&sum, sum, {position.x, position.y, position.z});
            ++count;
        }
        m_reusableAgentArray.Truncate(0);
        if (!count) return centre;
        MathVec3Scale(&sum, sum, 1.0f / (float)count);
        return sum;
    }
    float m_turnSpeed = 1;
    float m_focusSpeed = 1;
    // Kept as a member so that its storage can be reused between queries.
    TArray<u32> m_reusableAgentArray{64};
};

} // namespace

// Returns a newly allocated controller, or null for an unknown kind or an observer without a start
// position. Constructors change the rig at once, so the start is resolved before one is built.
CGmCamController *GmCamCreateFreeKind(CGmCamRig *rig, const GmCamBuild &build) {
    switch (build.kind) {
    case GMCAM_KIND_CINEMATIC: return NEW(CGmCamCinematic)();
    case GMCAM_KIND_FREE: return NEW(CGmCamFree)(rig);
    case GMCAM_KIND_OBSERVER:
    case GMCAM_KIND_OBSERVER_AUTO: {
        // An observer whose subject or marker is not known keeps the previous view.
        MathVec3 start;
        if (!ObserverStart(build.subject, build.marker, &start)) {
            LogPrintfA(1, "Observer camera: no position for agent %u or marker %u", build.subject, build.marker);
            return nullptr;
        }
        if (build.kind == GMCAM_KIND_OBSERVER) return NEW(CGmCamObserver)(rig, build.subject, start, s_observer);
        return NEW(CGmCamObserverAuto)(rig, build.subject, start);
    }
    default: return nullptr;
    }
}

// ---- free-camera keys --------------------------------------------------------------------------------------

void GmCamRegisterKeys(u32 frameId) {
    // Holds the codes of s_freeKeys plus the two speed codes; a key added to the table needs its
    // code here as well.
    static const u32 s_codes[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};
    for (u32 code : s_codes) FrameRegisterKey(frameId, code, 4);
}

void GmCamHandleKeyDown(u32 key, i32 *handled) {
    if (key == KEY_CODE_SLOWER || key == KEY_CODE_FASTER) {
        // Slower and faster are exact inverses: two slower presses give 0.5625, and two faster
        // ones return to 1, apart from rounding.
        s_freeCamSpeedFactor = key == KEY_CODE_SLOWER ? s_freeCamSpeedFactor * 0.75f : s_freeCamSpeedFactor / 0.75f;
        *handled = 1;
        return;
    }
    const FreeKey *entry = FindFreeKey(key);
    if (!entry) return;
    // The latest press wins: with forward held (0x1), pressing back gives (0x1 | 0x2) & ~0x1 =
    // 0x2. Opposite bits are thus never both set.
    s_freeCamKeys = (s_freeCamKeys | entry->bit) & ~entry->opposite;
    // Alt sets its bit but is left unmarked, so the caller can still treat it as unhandled.
    // *handled is only ever set to 1 here, so the caller must initialize it.
    if (key != KEY_CODE_ALT) *handled = 1;
}

void GmCamHandleKeyUp(u32 key, i32 *handled) {
    const FreeKey *entry = FindFreeKey(key);
    if (!entry) return;
    // Clears only its own bit. Releasing back does not revive a forward key that it had displaced;
    // that takes another key-down.
    s_freeCamKeys &= ~entry->bit;
    if (key != KEY_CODE_ALT) *handled = 1;
}
