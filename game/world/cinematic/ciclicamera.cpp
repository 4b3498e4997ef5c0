// The script's camera: the game camera captured at the start, the three key channels with their blending,
// and the camera they give.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/world/cinematic/cicliscript.h"
#include "game/world/cinematic/cicliseam.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Computes the cut scene's camera from three separate key lists: angle, field of view and look-at
// point. Each update drops the keys that have passed, takes the one in force, blends towards the
// next if that key asks for it, and writes to m_current; without a key in force the former value
// stays. GetCamera then places the camera by going from the look-at point along yaw and pitch, so
// the updates should run before it. The camera captured from the game supplies the values of keys
// that refer back to it.
constexpr float PI = 3.14159265358979f;
// In radians, as are the two limits below: 30 degrees here, 180 for a blended value and 135 for
// the value handed out.
constexpr float MIN_FOV = 0.5235988f;
constexpr float MAX_BLEND_FOV = PI;
constexpr float MAX_OUTPUT_FOV = 2.3561945f;
// The distance the camera keeps when a key gives none.
constexpr float MIN_DISTANCE = 1.0f;

// The blend fraction between two key times, eased by the next key's flags.
float Fraction(float time, float t0, float t1, u32 flags) {
    // Keys with equal or reversed times count as fully blended, which also avoids a division by
    // zero.
    float f = 1;
    if (t1 > t0) {
        float t = time < t0 ? t0 : time > t1 ? t1 : time;
        f = (t - t0) / (t1 - t0);
    }
    // Both curves keep 0 and 1 fixed. From time 2 to 6, time 3 gives 0.25: cubed it is about
    // 0.016, a slow start, and its cube root is about 0.63, a fast one. Cubic wins when both flags
    // are set.
    if (flags & CINE_KEY_CUBIC)
        f = f * f * f;
    else if (flags & CINE_KEY_CUBE_ROOT)
        f = std::pow(f, 0.333f);
    return f;
}

float Lerp(float a, float b, float f) {
    return a + f * (b - a);
}

// Drops the keys before the latest one whose time has come; false while the first key is still ahead.
template <typename Key> bool MakeCurrent(TArray<Key> *keys, float time) {
    while (keys->Count() >= 2 && (*keys)[1].time <= time) keys->DeleteOrdered(0);
    // Relies on keys in ascending time. With times 0, 2 and 5 at time 3, the key at 0 is gone, the
    // one at 2 is current and the one at 5 waits at index 1 as the blend target.
    return keys->Count() && (*keys)[0].time <= time;
}

} // namespace

void CinematicScript::CaptureCamera() {
    // Infinity marks a value nobody has written: the receiver answers through the message's
    // pointers, so anything still infinite after the broadcast means no answer.
    const float inf = std::numeric_limits<float>::infinity();
    float position[3] = {inf, inf, inf}, fov = inf, lookAt[3] = {inf, inf, inf};
    UiMsgCinematicCamera msg = {position, &fov, lookAt};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_CAMERA, &msg, nullptr);
    // Without a game view to answer (or with a camera straight above its point) there is nothing to take: the
    // script keeps the camera it had rather than stopping the program on the server's cut scene.
    bool filled = true;
    for (u32 i = 0; i < 3; ++i) filled = filled && std::isfinite(position[i]) && std::isfinite(lookAt[i]);
    // Equal x and y leave the yaw undefined. The test also rules out a distance of 0, so the
    // divisions by d below are sound.
    if (!filled || (position[0] == lookAt[0] && position[1] == lookAt[1])) {
        LogPrintfA(2, "Cinematic camera not captured");
        return;
    }
    float v[3] = {position[0] - lookAt[0], position[1] - lookAt[1], position[2] - lookAt[2]};
    float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    m_captured.angle.distance = d;
    // The minus sign matches GetCamera, which subtracts the sine of the pitch. A camera at (3, 0,
    // -4) looking at the origin has d = 5 and a pitch with sine 0.8; GetCamera then returns z =
    // -0.8 * 5 = -4, before its offset.
    m_captured.angle.pitch = CineWrapAngle(std::asin(-v[2] / d));
    m_captured.angle.yaw = CineWrapAngle(std::atan2(v[1] / d, v[0] / d));
    m_captured.angle.code = 0;
    m_captured.fov = CINE_DEFAULT_FOV;
    memcpy(m_captured.lookAt, lookAt, sizeof(lookAt));
}

void CinematicScript::UpdateAngle() {
    if (!m_hasCurrent[0] || !MakeCurrent(&m_angleKeys, m_time)) return;
    CineAngleKey &cur = m_angleKeys[0];
    // Kind 24 takes the captured angle. It is copied into the key itself, so a blend can begin or,
    // for the next key, end at the game's own camera.
    if (cur.kind == 24) cur.angle = m_captured.angle;
    if (m_angleKeys.Count() < 2 || !(m_angleKeys[1].flags & CINE_KEY_BLEND)) {
        m_current.angle = cur.angle;
        return;
    }
    CineAngleKey &next = m_angleKeys[1];
    if (next.kind == 24) next.angle = m_captured.angle;
    float start = CineWrapAngle(cur.angle.yaw), target = CineWrapAngle(next.angle.yaw);
    // Without a given direction the shorter way round is chosen. It is stored in the key, so later
    // frames of the same blend keep turning the same way.
    if (!(next.flags & (CINE_KEY_TURN_UP | CINE_KEY_TURN_DOWN))) {
        bool up = (target >= start && target - start <= PI) || (target < start && start - target > PI);
        next.flags |= up ? CINE_KEY_TURN_UP : CINE_KEY_TURN_DOWN;
    }
    // Moves the target by a full turn so that a plain blend runs in the chosen direction. With
    // start 0.5 and target 6.0 the gap of 5.5 exceeds PI, so the turn is down: the target becomes
    // about -0.28 and the yaw travels 0.78 instead of 5.5.
    if ((next.flags & CINE_KEY_TURN_UP) && target < start)
        target += 2 * PI;
    else if ((next.flags & CINE_KEY_TURN_DOWN) && target > start)
        target -= 2 * PI;
    float f = Fraction(m_time, cur.time, next.time, next.flags);
    m_current.angle.distance = Lerp(cur.angle.distance, next.angle.distance, f);
    m_current.angle.yaw = CineWrapAngle(Lerp(start, target, f));
    m_current.angle.pitch = Lerp(cur.angle.pitch, next.angle.pitch, f);
    // The code is not blended; the current key's value holds until the next key takes over.
    m_current.angle.code = cur.angle.code;
}

void CinematicScript::UpdateFov() {
    if (!m_hasCurrent[1] || !MakeCurrent(&m_fovKeys, m_time)) return;
    CineFovKey &cur = m_fovKeys[0];
    if (cur.kind == 26) cur.value = CINE_DEFAULT_FOV;
    if (m_fovKeys.Count() >= 2 && (m_fovKeys[1].flags & CINE_KEY_BLEND)) {
        const CineFovKey &next = m_fovKeys[1];
        m_current.fov = Lerp(cur.value, next.value, Fraction(m_time, cur.time, next.time, next.flags));
    } else {
        m_current.fov = cur.value;
    }
    if (m_current.fov < MIN_FOV || m_current.fov > MAX_BLEND_FOV) m_current.fov = CINE_DEFAULT_FOV;
}

void CinematicScript::UpdateLookAt() {
    // Cleared first, so that each early return below reports no blending to CinematicCliUpdate.
    m_flags &= ~CINE_FLAG_LOOKAT_BLENDING;
    if (!m_hasCurrent[2] || !MakeCurrent(&m_lookKeys, m_time)) return;
    CineLookKey &cur = m_lookKeys[0];
    const u32 follow = CINE_KEY_HOLD | CINE_KEY_RERESOLVE;
    // A key is normally resolved once. With both follow flags set it is resolved again on each
    // update, so the camera tracks a moving character.
    if (!(cur.flags & CINE_KEY_RESOLVED) || (cur.flags & follow) == follow) ResolveLook(&cur);
    // A held current key stays on its own point even if the next key asks for a blend.
    if (m_lookKeys.Count() >= 2 && (m_lookKeys[1].flags & CINE_KEY_BLEND) && !(cur.flags & CINE_KEY_HOLD)) {
        CineLookKey &next = m_lookKeys[1];
        if ((next.flags & CINE_KEY_RERESOLVE) || !(next.flags & CINE_KEY_RESOLVED)) ResolveLook(&next);
        float f = Fraction(m_time, cur.time, next.time, next.flags);
        for (u32 i = 0; i < 3; ++i) m_current.lookAt[i] = Lerp(cur.point[i], next.point[i], f);
        m_flags |= CINE_FLAG_LOOKAT_BLENDING;
        return;
    }
    memcpy(m_current.lookAt, cur.point, sizeof(cur.point));
}

// Turns what the key refers to into a point. On failure the key is left as it was: one never
// resolved is tried again at the next update, and one resolved earlier keeps its last point.
bool CinematicScript::ResolveLook(CineLookKey *key) {
    const CinematicAvProcs *av = g_cinematicAvSeam.Get();
    float point[3];
    memcpy(point, m_current.lookAt, sizeof(point));
    switch (key->kind) {
    case 29:
    case 33: {
        const CharToken *c = FindChar(key->a);
        if (!c) {
            LogPrintfA(2, "Character token %d unavailable for resolution", (int)key->a);
            return false;
        }
        if (!av->avValidate(c->agent) || !av->avGetAgentPosition(c->agent, point)) return false;
        // Aims at the body rather than the agent's position, shifting the point towards negative
        // z: a height of 80 at z = 0 gives -60.
        point[2] -= 0.75f * av->avGetAgentHeight(c->agent);
        break;
    }
    case 30:
        if (!PositionToken(key->a, point)) {
            LogPrintfA(2, "Position token %d unavailable for resolution", (int)key->a);
            return false;
        }
        break;
    case 31: {
        if (!PositionToken(key->a, point)) {
            LogPrintfA(2, "Position token %d unavailable for resolution", (int)key->a);
            return false;
        }
        // Here key->a names the position and key->c the character whose full height is subtracted,
        // not three quarters of it as above.
        const CharToken *c = FindChar(key->c);
        if (!c) {
            LogPrintfA(2, "Relative token %d unavailable for resolution", (int)key->c);
            return false;
        }
        point[2] -= av->avGetAgentHeight(c->agent);
        break;
    }
    case 32: memcpy(point, m_captured.lookAt, sizeof(point)); break;
    default: return false;
    }
    memcpy(key->point, point, sizeof(point));
    key->flags |= CINE_KEY_RESOLVED;
    return true;
}

void CinematicScript::GetCamera(float position[3], float lookAt[3], float *fov) {
    memcpy(lookAt, m_current.lookAt, sizeof(float) * 3);
    float d = m_current.angle.distance, y = m_current.angle.yaw, p = m_current.angle.pitch;
    // A key of distance 0 would put the camera onto its look-at point: it keeps a small distance instead.
    if (!(d >= MIN_DISTANCE)) {
        LogPrintfA(2, "Cinematic Camera: t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d), flags=%x", (double)m_time,
                   (double)lookAt[0], (double)lookAt[1], (double)lookAt[2], (double)y, (double)p,
                   (int)m_current.angle.code, m_flags);
        // The negated comparison also brings a NaN distance here, which d < MIN_DISTANCE would let
        // through.
        d = MIN_DISTANCE;
    }
    position[0] = lookAt[0] + std::cos(y) * std::cos(p) * d;
    position[1] = lookAt[1] + std::sin(y) * std::cos(p) * d;
    // The offset shifts the camera alone and not the look-at point, so it also changes the slope
    // of the view.
    position[2] = lookAt[2] - std::sin(p) * d - m_cameraOffset;
    *fov = m_current.fov;
    // An out-of-range value becomes the default, not the nearest limit: 2.8 passes the wider check
    // in UpdateFov but is replaced here.
    if (*fov < MIN_FOV || *fov > MAX_OUTPUT_FOV) *fov = CINE_DEFAULT_FOV;
}

u32 CinematicScript::KeysAhead() const {
    u32 ahead = 0;
    // Each comparison adds 0 or 1. A key whose time equals m_time is not ahead, in line with
    // MakeCurrent, which treats it as reached.
    for (u32 i = 0; i < m_angleKeys.Count(); ++i) ahead += m_angleKeys[i].time > m_time;
    for (u32 i = 0; i < m_fovKeys.Count(); ++i) ahead += m_fovKeys[i].time > m_time;
    for (u32 i = 0; i < m_lookKeys.Count(); ++i) ahead += m_lookKeys[i].time > m_time;
    return ahead;
}
