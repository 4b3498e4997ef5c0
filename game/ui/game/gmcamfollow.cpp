// The controllers that frame a living or dead subject: follow, the three walking styles, death and skill
// framing; and the rotate and zoom behaviour every controller builds on.
#include "base/core/assert.h"
#include "engine/agent/agapi.h"
#include "game/agentview/avapi.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclireq.h"
#include "game/const/programmer/constpref.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcamctl.h"

#include <cmath>

namespace {

constexpr float TURN_PER_PIXEL = -0.0013962634f;
constexpr float ZOOM_NOTCH = 93.75f;
constexpr float FOCUS_FACTOR = 0.92f;
constexpr float FOCUS_FACTOR_LOW = 0.33f;
// When set on the subject, the follow camera looks at a third of the height instead of 0.92 of it.
constexpr u32 CHAR_FLAG_LOW_FOCUS = 1u << 13;
// The skill framing camera's partner: a team token of the bytes 'c', 'n', 'o', 'n' in memory order.
constexpr u32 PARTNER_TEAM_TOKEN = 0x6E6F6E63;

// The close view (limits 1 to 2) and the outward notches counted inside it.
bool s_closeView = false;
// Both values are module-wide, so the close view survives a rebuild, for instance when following
// changes to walking with the keys.
float s_closeViewNotches = 0;

bool SwingBehind() {
    return PrefGetFlag(PrefFlag::CameraSwingBehind) != 0;
}

MathVec2 Facing(u32 agentId) {
    f32 facing[2] = {0, 0};
    AvGetAgentFacing(facing, agentId);
    return {facing[0], facing[1]};
}

MathVec2 ControlledDirection() {
    MathVec2 direction = {0, 0};
    CharCliControlledGetDirection(&direction.x, &direction.y);
    return direction;
}

bool Valid(u32 agentId) {
    return agentId && AvValidate(agentId);
}

// The limits outside the close view. It ignores s_closeView on purpose of its callers: leaving the
// close view and detaching both need the wide range back.
void SkillLimits(CGmCamRig *rig, bool closeViewSkill) {
    if (closeViewSkill)
        GmCamRigSetLimits(rig, 400, 550);
    else
        GmCamRigSetLimits(rig, 25, 900);
}

// The close view takes precedence over the skill's range. Controllers call this every frame before
// the step, so a change of either state takes hold at once.
void FollowLimits(CGmCamRig *rig, bool closeViewSkill) {
    if (s_closeView)
        GmCamRigSetLimits(rig, 1, 2);
    else
        SkillLimits(rig, closeViewSkill);
}

// The character moved after the last camera input and the last command.
bool Moving(const CGmCamRig *rig) {
    // A smaller timer means a more recent event. Moved 0.1 seconds ago with input 2 and a command
    // 5 seconds ago is moving; input 0.05 seconds ago makes it false.
    return rig->m_sinceInput > rig->m_sinceMove && rig->m_sinceCommand > rig->m_sinceMove;
}

bool SettledAfterInput(const CGmCamRig *rig, float seconds) {
    return rig->m_sinceInput > seconds && rig->m_sinceReset > seconds;
}

// The rig looks along its current view and keeps it.
void ViewDirectionSnap(CGmCamRig *rig, bool closeViewSkill) {
    // Takes the yaw from the smoothed eye and focus actually shown and writes it as both target
    // and current yaw, so no unfinished turn is left to run on.
    const float yaw = GmCamViewYaw(rig->m_eyePoint.current, rig->m_focusPoint.current);
    GmCamRigSetTargetYaw(rig, yaw);
    rig->m_yaw = yaw;
    SkillLimits(rig, closeViewSkill);
}

// The camera turns toward the look-at target; false when there is none to aim at.
bool Aim(CGmCamRig *rig, u32 subject, u32 target) {
    if (!Valid(target)) return false;
    GrVec3 from, to;
    AvGetAgentPosition(&from, subject);
    AvGetAgentPosition(&to, target);
    // Only the ground plane counts: a target straight along +y gives a yaw of pi/2. atan2 jumps
    // between pi and -pi, hence the unwrapping right after.
    GmCamRigSetTargetYaw(rig, std::atan2(to.y - from.y, to.x - from.x));
    GmCamRigUnwrapYaw(rig);
    return true;
}

// Creeps in at 5 units a second, down to 275, as long as m_sinceZoom is unset; GmCamBaseZoom sets
// it and so ends the creep. Both candidates are negative and the larger is the shorter step: at
// 275.2 with dt 0.1 it picks -0.2 over -0.5 and lands on 275 without overshooting.
void IdleZoomIn(CGmCamRig *rig, float dt) {
    if (rig->m_sinceSelect > 60 && rig->m_sinceCommand >= 60 && rig->m_sinceZoom == GMCAM_UNSET &&
        rig->m_targetDistance > 275)
        GmCamRigAddDistance(rig, MathMaxFloat(-5 * dt, 275 - rig->m_targetDistance), false);
}

// Other skill ids leave both flags as they are.
void SetSkillFlags(u32 skillId, bool on, bool *closeView, bool *lowView) {
    if (skillId == GMCAM_SKILL_CLOSE_VIEW) *closeView = on;
    if (skillId == GMCAM_SKILL_LOW_VIEW) *lowView = on;
}

// The walking styles' and the follow camera's shared state: the two skill framings.
class CGmCamSkillFramed : public CGmCamController {
public:
    void SkillOn(u32 skillId) override { SetSkillFlags(skillId, true, &m_closeViewSkill, &m_lowViewSkill); }
    void SkillOff(u32 skillId) override { SetSkillFlags(skillId, false, &m_closeViewSkill, &m_lowViewSkill); }

protected:
    // The focus by the skills: 180 above and 150 ahead under the close-view skill, 80 above under the low-view
    // one, else the factor of the model's height.
    bool Focus(u32 subject, float factor, MathVec3 *focus) const {
        // With both skills active the close-view framing wins. A false result means a position
        // that is not finite, and the callers then skip the whole step.
        if (!m_closeViewSkill && !m_lowViewSkill) return GmCamSubjectFocus(subject, factor, focus);
        GrVec3 position;
        AvGetAgentPosition(&position, subject);
        *focus = {position.x, position.y, position.z - (m_closeViewSkill ? 180.0f : 80.0f)};
        if (m_closeViewSkill) {
            const MathVec2 facing = Facing(subject);
            focus->x += 150 * facing.x;
            focus->y += 150 * facing.y;
        }
        return GmCamIsFinite(*focus);
    }
    // While in the close view more than two outward notches leave it, one notch out; otherwise the count
    // decays by half a notch a second.
    void CloseViewTick(CGmCamRig *rig, float dt) {
        if (!s_closeView) return;
        // The count must exceed 2: three quick steps leave the view, while two decay to nothing in
        // four seconds.
        if (s_closeViewNotches > 2) {
            s_closeViewNotches = 0;
            s_closeView = false;
            // The wide limits come back before the outward step, which would otherwise be taken
            // under the limits of 1 to 2.
            SkillLimits(rig, m_closeViewSkill);
            GmCamBaseZoom(rig, -1);
        } else if (s_closeViewNotches > 0) {
            s_closeViewNotches = MathMaxFloat(s_closeViewNotches - 0.5f * dt, 0);
        }
    }
    // Zoom outside the close view, counted notches inside it.
    void NotchZoom(CGmCamRig *rig, i32 steps) {
        if (s_closeView) {
            // Only outward steps count; zooming in further has no effect here.
            if (steps < 0) s_closeViewNotches += (float)-steps;
            return;
        }
        GmCamBaseZoom(rig, steps);
    }
    // Turns the controlled character along the target yaw, not the smoothed one, so it does not
    // lag behind the drag. Under the look-only flag the camera turns alone.
    void FaceWhereTheCameraLooks(const CGmCamRig *rig) {
        if (!(rig->m_flags & GMCAM_RIG_LOOK_ONLY))
            CharCliControlledSetDirection(std::cos(rig->m_targetYaw), std::sin(rig->m_targetYaw));
    }

    // Both start off; Rebuild announces the running effects to a new controller.
    bool m_closeViewSkill = false;
    bool m_lowViewSkill = false;
};

class CGmCamFollow : public CGmCamSkillFramed {
public:
    CGmCamFollow(CGmCamRig *rig, u32 target) : m_target(target) {
        GmCamRigRestorePersistent(rig);
        // The camera lines up with the character only if the user has left it alone for a quarter
        // second; otherwise the chosen view is kept.
        if (SettledAfterInput(rig, 0.25f)) {
            const MathVec2 direction = ControlledDirection();
            GmCamRigSetTargetYaw(rig, std::atan2(direction.y, direction.x));
        }
    }
    u32 Update(CGmCamRig *rig, float dt, u32 subject) override {
        if (!Valid(subject)) return 0;
        // Comes before the focus and limits, so leaving the close view already shows in this
        // frame's step.
        CloseViewTick(rig, dt);
        const float factor = (AvGetCharFlags(subject) & CHAR_FLAG_LOW_FOCUS) ? FOCUS_FACTOR_LOW : FOCUS_FACTOR;
        MathVec3 focus;
        if (!Focus(subject, factor, &focus)) return 0;
        const MathVec2 facing = Facing(subject);
        float stiffness = 6;
        // A look-at target replaces the automatic turning entirely and is followed with stiffness
        // 3 instead of 6.
        if (m_target && Aim(rig, subject, m_target)) {
            stiffness = 3;
        } else {
            const bool moving = Moving(rig);
            // While moving, the lock latches: once the camera has been behind, it stays locked
            // until the movement ends. Standing still, it just mirrors the present position.
            m_lock = moving ? (m_lock || GmCamRigIsBehind(rig)) : GmCamRigIsBehind(rig);
            const bool swing = SwingBehind();
            if (swing || (moving && m_lock)) {
                CharCliControlledSetDirection(facing.x, facing.y);
                // Without the swing preference the camera turns along only after a recent move;
                // with it, always.
                if (swing || CharCliControlledIsMoveRecent()) GmCamRigFaceDirection(rig, facing);
            }
        }
        FollowLimits(rig, m_closeViewSkill);
        GmCamRigStep(rig, dt, stiffness, focus, facing, GmCamFovSetting());
        return 1;
    }
    // Gives the next controller the wide limits. s_closeView stays set, so a follow or walking
    // controller narrows them again in its first step.
    void Detach(CGmCamRig *rig) override { SkillLimits(rig, m_closeViewSkill); }
    void Rotate(CGmCamRig *rig, i32 inputKind, float x, float y) override {
        GmCamBaseRotate(rig, inputKind, x, y);
        // Has to follow the rotation, since it reads the target yaw that the rotation changes.
        FaceWhereTheCameraLooks(rig);
    }
    void Zoom(CGmCamRig *rig, i32 steps) override {
        if (s_closeView) {
            NotchZoom(rig, steps);
            return;
        }
        GmCamBaseZoom(rig, steps);
        FaceWhereTheCameraLooks(rig);
        // 25 is the ordinary lower limit, so zooming in all the way enters the close view; the
        // next update sets its limits.
        if (rig->m_targetDistance == 25) {
            s_closeView = true;
            s_closeViewNotches = 0;
        }
    }

private:
    u32 m_target;
    // Starts locked, so a controller built while the character is already moving keeps it locked.
    bool m_lock = true;
};

// Rotate and Zoom are not overridden here, so input does not move the rig directly. It still
// restarts the input timer, which holds off the turn behind the character for a quarter second.
class CGmCamWalkButtons : public CGmCamSkillFramed {
public:
    explicit CGmCamWalkButtons(CGmCamRig *rig) { GmCamRigRestorePersistent(rig); }
    u32 Update(CGmCamRig *rig, float dt, u32 subject) override {
        if (!Valid(subject)) return 0;
        MathVec3 focus;
        if (!Focus(subject, FOCUS_FACTOR, &focus)) return 0;
        const MathVec2 facing = Facing(subject);
        if (SettledAfterInput(rig, 0.25f)) GmCamRigFaceDirection(rig, facing);
        IdleZoomIn(rig, dt);
        FollowLimits(rig, m_closeViewSkill);
        GmCamRigStep(rig, dt, 0.8f, focus, facing, GmCamFovSetting());
        return 1;
    }
    // The low stiffness lets the shown view trail its target; snapping to the shown view lets the
    // next controller start from what the player sees.
    void Detach(CGmCamRig *rig) override { ViewDirectionSnap(rig, m_closeViewSkill); }
};

class CGmCamWalkPoint : public CGmCamWalkButtons {
public:
    CGmCamWalkPoint(CGmCamRig *rig, u32 target) : CGmCamWalkButtons(rig), m_target(target) {
        // Taken at the start, so a controller that begins in the hold does not snap in its first
        // frame.
        m_hold = NeedsHold(rig) ? 1 : 0;
    }
    u32 Update(CGmCamRig *rig, float dt, u32 subject) override {
        if (!Valid(subject)) return 0;
        MathVec3 focus;
        if (!Focus(subject, FOCUS_FACTOR, &focus)) return 0;
        const MathVec2 facing = Facing(subject);
        float stiffness = 0.7f;
        if (m_target && Aim(rig, subject, m_target)) {
            stiffness = 3;
        } else {
            const u32 need = NeedsHold(rig) ? 1 : 0;
            if (!need) {
                GmCamRigFaceDirection(rig, facing);
            } else {
                // Snaps only on entering the hold, which stops a turn still under way. The
                // stiffness then goes from 0.7 to 8, so the camera answers the user promptly.
                if (!m_hold) ViewDirectionSnap(rig, m_closeViewSkill);
                stiffness = 8;
            }
            m_hold = need;
        }
        FollowLimits(rig, m_closeViewSkill);
        GmCamRigStep(rig, dt, stiffness, focus, facing, GmCamFovSetting());
        return 1;
    }
    void Rotate(CGmCamRig *rig, i32, float x, float y) override {
        // With a target, Update sets the yaw anew every frame, so a drag is ignored.
        if (m_target) return;
        GmCamRigAddYaw(rig, GmCamRotationSpeed() * x * TURN_PER_PIXEL, false);
        GmCamRigAddPitch(rig, GmCamRotationSpeed() * y * TURN_PER_PIXEL, false);
    }

private:
    // The camera holds its direction unless it swings behind on its own and the user left it alone a second.
    static bool NeedsHold(const CGmCamRig *rig) {
        // With the preference on, 1.5 seconds since input and 0.4 since the reset still hold; both
        // must reach 1.
        return !(SwingBehind() && rig->m_sinceInput >= 1 && rig->m_sinceReset >= 1);
    }
    u32 m_target;
    u32 m_hold;
};

class CGmCamWalkKeys : public CGmCamSkillFramed {
public:
    explicit CGmCamWalkKeys(CGmCamRig *rig) { GmCamRigRestorePersistent(rig); }
    u32 Update(CGmCamRig *rig, float dt, u32 subject) override {
        if (!Valid(subject)) return 0;
        CloseViewTick(rig, dt);
        MathVec3 focus;
        if (!Focus(subject, FOCUS_FACTOR, &focus)) return 0;
        // Uses the controlled character's direction where the other walking styles use the
        // subject's facing.
        const MathVec2 direction = ControlledDirection();
        if (SettledAfterInput(rig, 0.25f) && !(rig->m_flags & GMCAM_RIG_LOOK_ONLY))
            GmCamRigFaceDirection(rig, direction);
        m_elapsed += dt;
        IdleZoomIn(rig, dt);
        FollowLimits(rig, m_closeViewSkill);
        GmCamRigStep(rig, dt, 8, focus, direction, GmCamFovSetting());
        return 1;
    }
    void Detach(CGmCamRig *rig) override { SkillLimits(rig, m_closeViewSkill); }
    void Rotate(CGmCamRig *rig, i32 inputKind, float x, float y) override {
        GmCamBaseRotate(rig, inputKind, x, y);
        FaceWhereTheCameraLooks(rig);
    }
    // Steps can help leave the close view here, but unlike the follow camera this one never enters
    // it.
    void Zoom(CGmCamRig *rig, i32 steps) override { NotchZoom(rig, steps); }

private:
    float m_elapsed = 0;
};

class CGmCamDeath : public CGmCamController {
public:
    // Starts from the yaw now on screen and draws back to 700. The two pitch points are 15 degrees
    // at distance 150 and 45 degrees at 700.
    CGmCamDeath(CGmCamRig *rig, u32 subject) {
        rig->m_minDistance = 150;
        rig->m_flags &= ~GMCAM_RIG_PERSISTENT;
        rig->m_nearPitch = 0.2617994f;
        rig->m_nearDistance = 150;
        rig->m_farPitch = 0.7853982f;
        rig->m_farDistance = 700;
        rig->m_pitchMode = 0;
        rig->m_targetHeight = 0;
        const float viewYaw = GmCamViewYaw(rig->m_eyePoint.current, rig->m_focusPoint.current);
        rig->m_targetYaw = viewYaw;
        rig->m_targetDistance = 700;
        GmCamRigUnwrapYaw(rig);
        const MathVec2 facing = Facing(subject);
        // Wrapping picks the shorter way round: a facing of 3.0 against a view of -3.0 differs by
        // 6, which wraps to about -0.28, so the orbit runs in the negative direction. An exact 0
        // also counts as negative.
        const float turn = GmCamWrapAngle(std::atan2(facing.y, facing.x) - viewYaw);
        m_orbitSign = turn > 0 ? 1.0f : -1.0f;
    }
    u32 Update(CGmCamRig *rig, float dt, u32 subject) override {
        if (!Valid(subject)) return 0;
        GrVec3 position;
        AvGetAgentPosition(&position, subject);
        const MathVec3 focus = {position.x, position.y, position.z};
        if (!GmCamIsFinite(focus)) return 0;
        // 0.04 radians a second, a full circle in about 157 seconds.
        if (m_orbitFactor != 0) GmCamRigAddYaw(rig, dt * 0.04f * m_orbitSign, false);
        AvCharStatus status;
        AvGetCharStatus(subject, &status);
        const float wanted = (status.flags & AV_CHAR_STATUS_DEAD) ? 0 : -FOCUS_FACTOR * AvGetAgentHeight(subject);
        const float most = 100 * dt;
        // The height moves by at most 100 units a second: with dt 0.05 by 5 at a time. It sinks to
        // the ground for a dead subject and rises to the usual focus for a living one.
        m_height += MathMaxFloat(-most, MathMinFloat(most, wanted - m_height));
        rig->m_targetHeight = m_height;
        GmCamRigStep(rig, dt, 0.2f, focus, Facing(subject), GmCamFovSetting());
        return 1;
    }
    // Undoes the constructor's 150, the ordinary minimum being 25.
    void Detach(CGmCamRig *rig) override { rig->m_minDistance = 25; }
    void Rotate(CGmCamRig *rig, i32 inputKind, float x, float y) override {
        StopOrbit(rig);
        GmCamBaseRotate(rig, inputKind, x, y);
    }
    void Zoom(CGmCamRig *rig, i32 steps) override {
        StopOrbit(rig);
        GmCamBaseZoom(rig, steps);
    }

private:
    // Any drag or zoom ends the orbit for as long as this controller lives; nothing sets the
    // factor back to 1.
    void StopOrbit(CGmCamRig *rig) {
        m_orbitFactor = 0;
        rig->m_pitchMode = 1;
    }
    float m_orbitSign = 1;
    float m_orbitFactor = 1;
    float m_height = 0;
};

class CGmCamSkill : public CGmCamController {
public:
    explicit CGmCamSkill(CGmCamRig *rig) {
        GmCamRigRestorePersistent(rig);
        GmCamRigSetLimits(rig, 25, 900);
    }
    u32 Update(CGmCamRig *rig, float dt, u32 subject) override {
        if (!Valid(subject)) return 0;
        MathVec3 focus;
        if (!GmCamSubjectFocus(subject, FOCUS_FACTOR, &focus)) return 0;
        const MathVec2 facing = Facing(subject);
        const bool moving = Moving(rig);
        m_lock = moving ? (m_lock || GmCamRigIsBehind(rig)) : GmCamRigIsBehind(rig);
        // Searched anew every frame, so the framing follows a partner that appears, vanishes or
        // becomes invalid.
        const u32 partner = FindPartner();
        if (!partner) {
            GmCamRigSetLimits(rig, 25, 900);
            if (moving && m_lock) CharCliControlledSetDirection(facing.x, facing.y);
            GmCamRigStep(rig, dt, 6, focus, facing, GmCamFovSetting());
            return 1;
        }
        GmCamRigSetLimits(rig, 600, 800);
        GrVec3 other;
        AvGetAgentPosition(&other, partner);
        // The subject's height raises both points, so a partner of another size does not tilt the
        // line between them.
        const float raise = FOCUS_FACTOR * AvGetAgentHeight(subject);
        const MathVec3 partnerPoint = {other.x, other.y, other.z - raise};
        const MathVec3 middle = {(focus.x + partnerPoint.x) / 2, (focus.y + partnerPoint.y) / 2,
                                 (focus.z + partnerPoint.z) / 2};
        const float dx = partnerPoint.x - focus.x, dy = partnerPoint.y - focus.y;
        // Turns the direction to the partner by -11.5 degrees, so the view runs slightly across
        // the line between the two: (100, 0) becomes about (98, -20).
        const float turn = -0.2007129f, c = std::cos(turn), s = std::sin(turn);
        const MathVec2 direction = {dx * c - dy * s, dx * s + dy * c};
        // The yaw is corrected only while the character moves and the user has left the camera
        // alone.
        if (moving && SettledAfterInput(rig, 0.25f)) {
            GmCamRigSetTargetYaw(rig, std::atan2(direction.y, direction.x));
            GmCamRigUnwrapYaw(rig);
        }
        GmCamRigStep(rig, dt, 6, middle, direction, GmCamFovSetting());
        return 1;
    }
    void Rotate(CGmCamRig *rig, i32 inputKind, float x, float y) override {
        rig->m_pitchMode = 1;
        GmCamBaseRotate(rig, inputKind, x, y);
    }
    void Zoom(CGmCamRig *rig, i32 steps) override {
        rig->m_pitchMode = 1;
        GmCamBaseZoom(rig, steps);
    }

private:
    // Prefers an agent with the team token from the first query, else takes the first valid one of
    // the second; 0 means none. The list is emptied before each query, so no earlier results are
    // left in it.
    u32 FindPartner() {
        m_agents.Truncate(0);
        AvQueryAgents(0x80, &m_agents);
        for (u32 i = 0; i < m_agents.Count(); ++i)
            if (Valid(m_agents[i]) && AgentGetTeamToken(m_agents[i]) == PARTNER_TEAM_TOKEN) return m_agents[i];
        m_agents.Truncate(0);
        AvQueryAgents(8, &m_agents);
        for (u32 i = 0; i < m_agents.Count(); ++i)
            if (Valid(m_agents[i])) return m_agents[i];
        return 0;
    }
    TArray<u32> m_agents;
    bool m_lock = false;
};

} // namespace

// A NaN or infinity must not reach the rig, where smoothing would carry it from frame to frame.
bool GmCamIsFinite(const MathVec3 &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool GmCamSubjectFocus(u32 subject, float heightFactor, MathVec3 *focus) {
    GrVec3 position;
    AvGetAgentPosition(&position, subject);
    *focus = {position.x, position.y, position.z - heightFactor * AvGetAgentHeight(subject)};
    return GmCamIsFinite(*focus);
}

bool GmCamInCloseView() {
    return s_closeView;
}

void GmCamBaseRotate(CGmCamRig *rig, i32 inputKind, float x, float y) {
    // A drag takes precedence when both bits are set.
    if (inputKind & GMCAM_INPUT_DRAG) {
        if (x != 0) GmCamRigAddYaw(rig, GmCamRotationSpeed() * x * TURN_PER_PIXEL, true);
        if (y != 0) GmCamRigAddPitch(rig, GmCamRotationSpeed() * y * TURN_PER_PIXEL, true);
        return;
    }
    if ((inputKind & GMCAM_INPUT_ZOOM) && y != 0) {
        // Zooming in slows down near the subject: factor 1 from distance 400 on, 0.5 at 212.5 and
        // never below 0.2. Zooming out runs at full speed.
        const float factor = y > 0 ? MathMaxFloat(0.2f, MathMinFloat(1, (rig->m_targetDistance - 25) / 375)) : 1;
        GmCamRigAddDistance(rig, -y * 750 * factor, true);
        rig->m_sinceZoom = 0;
    }
}

void GmCamBaseZoom(CGmCamRig *rig, i32 steps) {
    // Returning early leaves m_sinceZoom untouched, so an empty step does not end the idle zoom.
    if (steps == 0) return;
    GmCamRigAddDistance(rig, -(float)steps * ZOOM_NOTCH, true);
    rig->m_sinceZoom = 0;
}

// The death camera's constructor already reads the subject's facing, so the subject must be valid
// by then; Rebuild checks that and otherwise asks for the follow kind.
CGmCamController *GmCamCreateFollowKind(CGmCamRig *rig, const GmCamBuild &build) {
    switch (build.kind) {
    case GMCAM_KIND_DEATH: return NEW(CGmCamDeath)(rig, build.subject);
    case GMCAM_KIND_WALK_POINT: return NEW(CGmCamWalkPoint)(rig, build.lookAtTarget);
    case GMCAM_KIND_WALK_KEYS: return NEW(CGmCamWalkKeys)(rig);
    case GMCAM_KIND_WALK_BUTTONS: return NEW(CGmCamWalkButtons)(rig);
    case GMCAM_KIND_SKILL: return NEW(CGmCamSkill)(rig);
    default: return NEW(CGmCamFollow)(rig, build.lookAtTarget);
    }
}
