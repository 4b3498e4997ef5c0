/*
 * Glides a camera's yaw, pitch, distance and focus height toward their targets and turns them into
 * three smoothed points: the eye, a mirror point beyond the focus, and the focus. The setters
 * write targets, and the current value too when asked to snap. GmCamRigStep then works in a fixed
 * order: fill unset yaws, clamp, smooth, place the points, lift them over terrain, apply the
 * height floor, pull the eye in front of solids, smooth the points. z grows downward, so a smaller
 * z is higher and a positive pitch raises the eye.
 */
#include "game/ui/game/gmcamrig.h"

#include "base/core/assert.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trnmapapi.h"
#include "game/char/cli/chcliapi.h"

#include <cmath>

namespace {

// The eye never sinks more than this below the focus, nor the focus above z = -20.
constexpr float BELOW_FOCUS_MAX = 60;
constexpr float HEIGHT_FLOOR = -20;
// Obstacle and terrain-sphere tests run only beyond this distance.
constexpr float OBSTACLE_DISTANCE = 55;
// The terrain profile is lifted by a clearance growing to this at the full distance, and vertices nearer the
// focus than the near limit do not bend the ray.
constexpr float PROFILE_CLEARANCE = 40;
constexpr float PROFILE_NEAR = 25;
// The sphere drop's start above the point and its travel.
constexpr float DROP_HEIGHT = 10000;

float Clamp01(float value) {
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

float Dot(const MathVec3 &a, const MathVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MathVec3 Cross(const MathVec3 &a, const MathVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Once into [-pi, pi].
float WrapOnce(float angle) {
    if (angle > GMCAM_PI) return angle - GMCAM_TWO_PI;
    if (angle < -GMCAM_PI) return angle + GMCAM_TWO_PI;
    return angle;
}

// Without a map or its terrain the step still produces a view, only without ground clamp, terrain
// lift or obstacle tests.
bool MapReady() {
    const MapData *map = MapGetCurrent();
    return map && map->terrain;
}

// Reads one vertex through an iterator over a 1 x 1 rectangle of the current map. An empty
// iterator gives z 0, which lies below the height floor of -20.
float MapHeight(void *, u32 column, u32 row) {
    TrnHeightIter iter;
    MapTerrainIterInit(&iter, {column, row, column + 1, row + 1});
    return iter.Valid() ? iter.Value() : 0;
}

// The quadratics run in double precision: the sphere starts 10000 units away, where the squares of floats
// lose the tenths of a unit the contact needs.
struct Vec3d {
    double x, y, z;
};
Vec3d Diff(const MathVec3 &a, const MathVec3 &b) {
    return {(double)a.x - b.x, (double)a.y - b.y, (double)a.z - b.z};
}
double Dotd(const Vec3d &a, const Vec3d &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The first t >= 0 at which |origin + t direction - centre| = radius (direction a unit vector).
bool SweptSpherePoint(const MathVec3 &origin, const MathVec3 &direction, const MathVec3 &centre, float radius,
                      double *t) {
    const Vec3d oc = Diff(origin, centre), d = {direction.x, direction.y, direction.z};
    const double half = Dotd(d, oc), rest = Dotd(oc, oc) - (double)radius * radius;
    const double disc = half * half - rest;
    if (disc < 0) return false;
    // The smaller root is the moment of first touch. It is negative when the origin is already
    // inside the sphere or past it, and both count as no contact.
    const double first = -half - std::sqrt(disc);
    if (first < 0) return false;
    *t = first;
    return true;
}

// The first contact of the moving sphere with the segment: its side (a cylinder about the segment) or an end.
bool SweptSphereSegment(const MathVec3 &origin, const MathVec3 &direction, const MathVec3 &p, const MathVec3 &q,
                        float radius, double *t) {
    bool hit = false;
    double best = HUGE_VAL, candidate;
    // The ends are tried first, so a segment of zero length still gets its contact; the side
    // replaces it only when it is hit earlier.
    if (SweptSpherePoint(origin, direction, p, radius, &candidate)) best = candidate, hit = true;
    if (SweptSpherePoint(origin, direction, q, radius, &candidate) && candidate < best) best = candidate, hit = true;
    const Vec3d e = Diff(q, p), m = Diff(origin, p), d = {direction.x, direction.y, direction.z};
    const double ee = Dotd(e, e);
    if (ee > 0) {
        // |m + t d|^2 - ((m + t d) . e)^2 / ee = radius^2.
        const double md = Dotd(m, d), me = Dotd(m, e), de = Dotd(d, e);
        // Coefficients of qa t^2 + 2 qb t + qc = 0, the distance to the endless line through p and
        // q. qa falls to 0 for motion parallel to the segment, where an end is hit first and the
        // division below must not run.
        const double qa = Dotd(d, d) - de * de / ee, qb = md - me * de / ee,
                     qc = Dotd(m, m) - me * me / ee - (double)radius * radius;
        const double disc = qb * qb - qa * qc;
        if (qa > 1e-12 && disc >= 0) {
            const double first = (-qb - std::sqrt(disc)) / qa;
            // Position of the contact along the segment, 0 at p and 1 at q. Outside that range the
            // endless cylinder was hit past an end, which the end tests cover.
            const double along = (me + first * de) / ee;
            if (first >= 0 && along >= 0 && along <= 1 && first < best) best = first, hit = true;
        }
    }
    if (hit) *t = best;
    return hit;
}

} // namespace

// ---- shared smoothing --------------------------------------------------------------------------------------

float GmCamSmoothValue(float current, float target, float rate, float dt) {
    // The clamped fraction cannot overshoot: at rate 6 a step of 1/60 s closes a tenth of the gap,
    // and one of 1/6 s or longer lands on the target.
    return current + (target - current) * Clamp01(rate * dt);
}

float GmCamWrapAngle(float angle) {
    // Up to 3 pi a single turn leads back into range. Beyond that fmod first leaves less than a
    // full turn, with the sign kept.
    if (std::fabs(angle) > 9.424778f) angle = std::fmod(angle, GMCAM_TWO_PI);
    return WrapOnce(angle);
}

float GmCamSmoothAngle(float current, float target, float rate, float dt) {
    current = GmCamWrapAngle(current);
    target = GmCamWrapAngle(target);
    // The smaller angle is moved up a turn when the gap exceeds half a turn. From 3.0 to -3.0 the
    // target becomes about 3.283, so the angle moves 0.283 forward instead of 6 back. The result
    // may exceed pi; the next call wraps it.
    if (target - current > GMCAM_PI)
        current += GMCAM_TWO_PI;
    else if (current - target > GMCAM_PI)
        target += GMCAM_TWO_PI;
    return current + (target - current) * Clamp01(rate * dt);
}

void GmCamPointSet(CGmCamPoint *point, const MathVec3 &position) {
    point->current = point->target = position;
}

bool GmCamPointIsSet(const CGmCamPoint &point) {
    return point.current.x != GMCAM_UNSET && point.current.y != GMCAM_UNSET && point.current.z != GMCAM_UNSET;
}

void GmCamPointStep(CGmCamPoint *point, float dt, float speedLimit, float rate, const MathVec3 &target,
                    bool snapFar) {
    if (snapFar) {
        MathVec3 jump;
        // Measured from the previous target, not the current position, so a point lagging far
        // behind a steadily moving target keeps gliding.
        MathVec3Sub(&jump, target, point->target);
        // An unset previous target or current position gives infinite or NaN parts: it jumps too.
        const float d2 = Dot(jump, jump);
        if (!GmCamPointIsSet(*point) || !(d2 < GMCAM_SNAP_DISTANCE * GMCAM_SNAP_DISTANCE)) {
            GmCamPointSet(point, target);
            return;
        }
    }
    point->target = target;
    MathVec3 step;
    MathVec3Sub(&step, target, point->current);
    MathVec3Scale(&step, step, Clamp01(rate * dt));
    // Caps the length of the smoothed step and keeps its direction: with a limit of 100 per second
    // and 0.1 s, a step of 40 shrinks to 10.
    const float limit = speedLimit * dt;
    if (speedLimit > 0 && Dot(step, step) > limit * limit) {
        Vec3Normalize(&step, step);
        MathVec3Scale(&step, step, limit);
    }
    MathVec3Add(&point->current, point->current, step);
}

float GmCamViewYaw(const MathVec3 &eye, const MathVec3 &focus) {
    float dx = focus.x - eye.x, dy = focus.y - eye.y;
    // Two unset coordinates subtract to NaN. With -infinity instead, atan2 still gives a defined
    // angle, -3 pi / 4 when both parts are replaced.
    if (std::isnan(dx)) dx = -HUGE_VALF;
    if (std::isnan(dy)) dy = -HUGE_VALF;
    return std::atan2(dy, dx);
}

// ---- the rig -----------------------------------------------------------------------------------------------

void GmCamRigReset(CGmCamRig *rig, float fov) {
    rig->m_flags &= ~GMCAM_RIG_LOOK_ONLY;
    rig->m_yaw = GMCAM_UNSET;
    rig->m_persistentAngle = GMCAM_UNSET;
    rig->m_stiffness = 6;
    rig->m_sinceReset = 0;
    rig->m_targetHeight = 0;
    rig->m_fov = rig->m_targetFov = fov;
    rig->m_eyePoint = rig->m_backPoint = rig->m_focusPoint = CGmCamPoint();
}

void GmCamRigSetLimits(CGmCamRig *rig, float minDistance, float maxDistance) {
    rig->m_minDistance = minDistance;
    rig->m_maxDistance = maxDistance;
}

// Moves the current yaw, not the target, by one turn so that at most half a turn remains. That
// holds only while the two are no more than 3 pi apart.
void GmCamRigUnwrapYaw(CGmCamRig *rig) {
    if (rig->m_yaw == GMCAM_UNSET) return;
    if (rig->m_yaw - rig->m_targetYaw > GMCAM_PI)
        rig->m_yaw -= GMCAM_TWO_PI;
    else if (rig->m_targetYaw - rig->m_yaw > GMCAM_PI)
        rig->m_yaw += GMCAM_TWO_PI;
}

void GmCamRigSetTargetYaw(CGmCamRig *rig, float yaw) {
    rig->m_targetYaw = yaw;
    if (rig->m_flags & GMCAM_RIG_PERSISTENT) rig->m_persistentAngle = yaw;
}

void GmCamRigAddYaw(CGmCamRig *rig, float delta, bool snap) {
    // One wrap is enough for a delta of up to a full turn from a target in [-pi, pi]. An unset
    // target stays infinite through the sum and the wrap, so the step still fills it from the
    // fallback.
    GmCamRigSetTargetYaw(rig, WrapOnce(rig->m_targetYaw + delta));
    if (snap)
        rig->m_yaw = rig->m_targetYaw;
    else
        GmCamRigUnwrapYaw(rig);
}

void GmCamRigAddPitch(CGmCamRig *rig, float delta, bool snap) {
    // Mode 1 makes the change last: in mode 0 the step overwrites the target pitch from the curve.
    rig->m_pitchMode = 1;
    float pitch = rig->m_targetPitch + delta;
    pitch = pitch < -GMCAM_PITCH_LIMIT ? -GMCAM_PITCH_LIMIT : pitch > GMCAM_PITCH_LIMIT ? GMCAM_PITCH_LIMIT : pitch;
    rig->m_targetPitch = pitch;
    if (rig->m_flags & GMCAM_RIG_PERSISTENT) rig->m_persistentPitch = pitch;
    if (snap) rig->m_pitch = pitch;
}

void GmCamRigAddDistance(CGmCamRig *rig, float delta, bool snap) {
    float distance = rig->m_targetDistance + delta;
    // The upper limit is applied last, so it wins if the two limits cross.
    distance = MathMinFloat(MathMaxFloat(distance, rig->m_minDistance), rig->m_maxDistance);
    rig->m_targetDistance = distance;
    if (rig->m_flags & GMCAM_RIG_PERSISTENT) rig->m_persistentDistance = distance;
    if (snap) rig->m_distance = distance;
}

void GmCamRigFaceDirection(CGmCamRig *rig, const MathVec2 &direction) {
    GmCamRigSetTargetYaw(rig, std::atan2(direction.y, direction.x));
    GmCamRigUnwrapYaw(rig);
}

void GmCamRigRestorePersistent(CGmCamRig *rig) {
    rig->m_flags |= GMCAM_RIG_PERSISTENT;
    rig->m_targetYaw = rig->m_persistentAngle;
    rig->m_targetDistance = rig->m_persistentDistance;
    GmCamRigUnwrapYaw(rig);
}

bool GmCamRigIsBehind(const CGmCamRig *rig) {
    float x = 0, y = 0;
    CharCliControlledGetDirection(&x, &y);
    // The wrap makes directions on either side of the pi seam compare as close: 3.14 and -3.14
    // differ by 6.28, which becomes about -0.003. An unset target yaw gives false.
    return std::fabs(WrapOnce(rig->m_targetYaw - std::atan2(y, x))) <= 0.017453292f;
}

float GmCamRigPitchForDistance(const CGmCamRig *rig, float distance) {
    const float near = rig->m_nearDistance;
    float t;
    if (!(distance > near)) {
        t = 0;
    } else {
        // The power makes the pitch change quickly near the focus and slowly far out, and the + 1
        // makes q equal 1 at the near distance, so t starts at 0. With the default values,
        // distance 400 gives q about 7.97 against 10.71, t about 0.72 and a pitch of about 0.265.
        const float q = std::pow(distance + 1 - near, 0.35f), qFar = std::pow(rig->m_farDistance + 1 - near, 0.35f);
        t = q >= qFar ? 1 : (q - 1) / (qFar - 1);
    }
    return rig->m_nearPitch + (rig->m_farPitch - rig->m_nearPitch) * t;
}

void GmCamRigStep(CGmCamRig *rig, float dt, float stiffness, const MathVec3 &focus, const MathVec2 &fallback,
                  float fov) {
    // The target yaw must be filled first, since the other two are copied from it. An infinite yaw
    // would become NaN in the fmod of the angle smoothing.
    if (rig->m_targetYaw == GMCAM_UNSET) rig->m_targetYaw = std::atan2(fallback.y, fallback.x);
    if (rig->m_yaw == GMCAM_UNSET) rig->m_yaw = rig->m_targetYaw;
    if (rig->m_persistentAngle == GMCAM_UNSET) rig->m_persistentAngle = rig->m_targetYaw;
    ASSERTMSG(rig->m_persistentAngle != (float)HUGE_VAL, "m_persistentAngle != (float)HUGE_VAL");

    // A controller that briefly asked for another stiffness glides back to 6 within about a second.
    if (stiffness == 6.0f)
        rig->m_stiffness += (6 - rig->m_stiffness) * Clamp01(dt);
    else
        rig->m_stiffness = stiffness;
    const float k = rig->m_stiffness;

    // Clamped before the pitch curve reads it, and on each step because the limits can change
    // after the target was set.
    rig->m_targetDistance = MathMinFloat(MathMaxFloat(rig->m_targetDistance, rig->m_minDistance), rig->m_maxDistance);
    if (rig->m_pitchMode == 0) rig->m_targetPitch = GmCamRigPitchForDistance(rig, rig->m_targetDistance);

    rig->m_yaw = GmCamSmoothAngle(rig->m_yaw, rig->m_targetYaw, k, dt);
    rig->m_pitch = GmCamSmoothAngle(rig->m_pitch, rig->m_targetPitch, k, dt);
    rig->m_distance = GmCamSmoothValue(rig->m_distance, rig->m_targetDistance, k, dt);
    rig->m_height = GmCamSmoothValue(rig->m_height, rig->m_targetHeight, k, dt);
    if (rig->m_pitchMode == 1 && rig->m_pitch < 0) {
        // cos(pitch + pi / 2) is the sine of the downward angle, so this is the distance at which
        // the eye hangs 60 below the focus: 60 / 0.5 = 120 at -30 degrees. The 0.001 guards
        // against dividing by zero near level, and the minimum distance still wins.
        const float most = BELOW_FOCUS_MAX / MathMaxFloat(std::cos(rig->m_pitch + GMCAM_PI / 2), 0.001f);
        rig->m_distance = MathMaxFloat(rig->m_minDistance, MathMinFloat(rig->m_distance, most));
    }

    MathVec3 centre = {focus.x, focus.y, focus.z + rig->m_height};
    if (centre.z > HEIGHT_FLOOR) centre.z = HEIGHT_FLOOR;

    const float yaw = rig->m_yaw, r = rig->m_distance;
    const MathVec2 u = {std::cos(yaw), std::sin(yaw)};
    float eyePitch = rig->m_pitch, backPitch = rig->m_pitch;
    // Each side gets its own lift, because the terrain differs before and behind the focus. Ground
    // clamp uses the plain height limit further down instead, and free mode skips both.
    if (!(rig->m_flags & (GMCAM_RIG_GROUND_CLAMP | GMCAM_RIG_FREE))) {
        eyePitch = GmCamRigLiftPitch(rig, u, rig->m_pitch, r, centre);
        backPitch = GmCamRigLiftPitch(rig, {-u.x, -u.y}, rig->m_pitch, r, centre);
    }
    MathVec3 eye = {centre.x - r * u.x * std::cos(eyePitch), centre.y - r * u.y * std::cos(eyePitch),
                    centre.z - r * std::sin(eyePitch)};
    MathVec3 back = {centre.x + r * u.x * std::cos(backPitch), centre.y + r * u.y * std::cos(backPitch),
                     centre.z - r * std::sin(backPitch)};

    const bool mapReady = MapReady();
    if ((rig->m_flags & GMCAM_RIG_GROUND_CLAMP) && !(rig->m_flags & GMCAM_RIG_FREE) && mapReady) {
        // The minimum picks the higher position, so each point stays at least 100 above the
        // altitude the map reports there.
        eye.z = MathMinFloat(eye.z, MapGetAltitude({eye.x, eye.y, 0, nullptr}, 0) - 100);
        back.z = MathMinFloat(back.z, MapGetAltitude({back.x, back.y, 0, nullptr}, 0) - 100);
    }

    // All three points rise by the larger correction, which keeps the view angles: with the eye at
    // 10 and the back point at -5 the shift is -30, not -15.
    float shift = 0;
    if (eye.z > HEIGHT_FLOOR) shift = HEIGHT_FLOOR - eye.z;
    if (back.z > HEIGHT_FLOOR) shift = MathMinFloat(shift, HEIGHT_FLOOR - back.z);
    eye.z += shift;
    back.z += shift;
    centre.z += shift;

    // Comes after the shift, because the ray has to start at the final centre.
    if (!(rig->m_flags & GMCAM_RIG_NO_OBSTACLES) && r > OBSTACLE_DISTANCE && mapReady) {
        float t = 1;
        if (MapIntersectSolid(centre, eye, 4, &t, 0)) {
            MathVec3 toEye;
            MathVec3Sub(&toEye, eye, centre);
            // t is a fraction of the way from the centre: 0.4 leaves the eye at 40 percent of its
            // distance.
            MathVec3Scale(&toEye, toEye, t);
            MathVec3Add(&eye, centre, toEye);
        }
        // Follows the pull-in, since the nearer eye stands over different ground.
        eye = GmCamRigSphereClearance(eye, GMCAM_EYE_RADIUS);
    }

    // A second smoothing at a fixed rate softens sudden changes that terrain, obstacles and the
    // focus bring in after the first one.
    GmCamPointStep(&rig->m_eyePoint, dt, 0, 10, eye, true);
    GmCamPointStep(&rig->m_backPoint, dt, 0, 10, back, true);
    GmCamPointStep(&rig->m_focusPoint, dt, 0, 10, centre, true);
    rig->m_targetFov = fov;
    rig->m_fov = GmCamSmoothValue(rig->m_fov, fov, 10, dt);

    // A timer that is still unset stays infinite under addition and so reads as infinitely long
    // ago.
    rig->m_sinceMove += dt;
    rig->m_sinceInput += dt;
    rig->m_sinceCommand += dt;
    rig->m_sinceSelect += dt;
    rig->m_sinceReset += dt;
    rig->m_sinceZoom += dt;
}

// ---- terrain avoidance -------------------------------------------------------------------------------------

float GmCamRigLiftPitch(CGmCamRig *rig, const MathVec2 &u, float pitch, float r, const MathVec3 &focus) {
    if ((u.x == 0 && u.y == 0) || (rig->m_flags & GMCAM_RIG_FREE)) return pitch;
    // Up is negative, so a pitch of 45 degrees becomes a slope of -1.
    const float slope = -std::tan(pitch);
    if (r == 0 || !MapReady()) return pitch;
    rig->m_lineList.Truncate(0);
    MapQueryTerrainLine(focus, {focus.x - r * u.x, focus.y - r * u.y, focus.z}, &rig->m_lineList);
    const float lifted = GmCamProfileSlope(rig->m_lineList.Ptr(), rig->m_lineList.Count(), focus, slope, r);
    // An unchanged slope hands back the given pitch itself, free of rounding through tan and atan.
    return lifted != slope ? -std::atan(lifted) : pitch;
}

float GmCamProfileSlope(const MathVec3 *vertices, u32 count, const MathVec3 &focus, float s, float r) {
    // A profile the terrain could not give (fewer than two vertices) leaves the slope as it is.
    if (r == 0 || count < 2) return s;
    auto m = [&](u32 i) {
        const float dx = vertices[i].x - focus.x, dy = vertices[i].y - focus.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    // Height relative to the focus, raised in proportion to the distance: with r = 100 a vertex 50
    // away counts as 20 higher than it is.
    auto h = [&](u32 i, float mi) { return vertices[i].z - PROFILE_CLEARANCE * mi / r - focus.z; };
    // Vertices within reach steepen the slope one by one, and the first one out of reach settles
    // the answer. From slope 0 with r = 100, a vertex 50 away and 10 above the focus has h = -30
    // and gives -0.6.
    for (u32 i = 1; i < count; ++i) {
        const float mi = m(i), hi = h(i, mi);
        const float z = MathMinFloat(s * mi, hi);
        if (mi * mi + z * z < r * r) {
            if (mi >= PROFILE_NEAR) s = MathMinFloat(s, hi / mi);
            continue;
        }
        // Vertices at equal distance form a vertical step. Skipping them gives the segment a width
        // above zero to divide by.
        u32 j = i;
        while (j < count && m(j) == m(j - 1)) ++j;
        if (j == count) return s;
        const float prevM = m(j - 1), a = m(j);
        // A profile that turns back toward the focus answers the slope it has reached.
        if (!(a > prevM)) return s;
        const float b = h(j, a), prevH = h(j - 1, prevM);
        if (s * a <= b) return s;
        const float c = (b - prevH) / (a - prevM), b0 = b - a * c;
        // Where the ray meets the line of the segment. If that is r or more along the ray, the eye
        // stops before the ground and the slope stands.
        const float crossing = s == c ? a : b0 / (s - c);
        if (crossing * crossing * (1 + s * s) >= r * r) return s;
        // Otherwise the eye goes where the line h = c m + b0 cuts the circle m^2 + h^2 = r^2. With
        // r = 100, slope 0, one vertex at the focus and one 200 away and 120 higher: h = -200, c =
        // -1, b0 = 0, mStar is about 70.7 and the slope becomes -1.
        const float qa = c * c + 1, qb = 2 * c * b0, qc = b0 * b0 - r * r;
        const float disc = qb * qb - 4 * qa * qc;
        if (disc < 0) return s;
        const float mStar = (std::sqrt(disc) - qb) / (2 * qa);
        if (!(mStar > 0)) return s;
        return (c * mStar + b0) / mStar;
    }
    return s;
}

bool GmCamSweptSphereTriangle(const MathVec3 &origin, const MathVec3 &direction, float limit, const MathVec3 &a,
                              const MathVec3 &b, const MathVec3 &c, float radius, float *travel) {
    MathVec3 ab, cb, n;
    MathVec3Sub(&ab, a, b);
    MathVec3Sub(&cb, c, b);
    Vec3Normalize(&n, Cross(ab, cb));
    // The face the sphere comes from.
    if (Dot(n, direction) > 0) MathVec3Scale(&n, n, -1);
    MathVec3 rel;
    MathVec3Sub(&rel, origin, a);
    const float start = Dot(n, rel);
    // A sphere that already touches or has crossed the plane reports no contact.
    if (start < radius) return false;
    const float approach = -Dot(n, direction);
    if (approach <= 0) return false;
    const float faceTravel = (start - radius) / approach;
    // No edge or corner can be touched before the plane they lie in, so this rules them out as
    // well.
    if (faceTravel >= limit) return false;
    const MathVec3 contact = {origin.x - radius * n.x + faceTravel * direction.x,
                              origin.y - radius * n.y + faceTravel * direction.y,
                              origin.z - radius * n.z + faceTravel * direction.z};
    // Barycentric coordinates of the contact point on the plane.
    MathVec3 e0, e1, w;
    MathVec3Sub(&e0, b, a);
    MathVec3Sub(&e1, c, a);
    MathVec3Sub(&w, contact, a);
    const float d00 = Dot(e0, e0), d01 = Dot(e0, e1), d11 = Dot(e1, e1), d20 = Dot(w, e0), d21 = Dot(w, e1);
    const float denom = d00 * d11 - d01 * d01;
    if (denom != 0) {
        // u is the weight of b and v that of c. Points on the side b-c, where u + v = 1, are left
        // to the edge tests.
        const float u = (d11 * d20 - d01 * d21) / denom, v = (d00 * d21 - d01 * d20) / denom;
        if (u >= 0 && v >= 0 && u + v < 1) {
            *travel = faceTravel;
            return true;
        }
    }
    // Outside the face the sphere first meets an edge or a corner: the earliest of those contacts.
    const MathVec3 *corners[3] = {&a, &b, &c};
    bool hit = false;
    double best = limit;
    for (u32 i = 0; i < 3; ++i) {
        double t;
        if (SweptSphereSegment(origin, direction, *corners[i], *corners[(i + 1) % 3], radius, &t) && t < best)
            best = t, hit = true;
    }
    if (hit) *travel = (float)best;
    return hit;
}

// Drops a sphere from far above and rests it on the first triangle it meets. Over flat ground at z
// 0 with radius 50, a point at -30 starts at -10030, travels 9980 and ends at -50. The travel
// limit equals the drop height, so a sphere that reaches the point unhindered leaves it unchanged.
MathVec3 GmCamSphereClearanceOver(const GmCamHeightGrid &grid, const MathVec3 &point, float radius) {
    if (!(point.x > grid.minX && point.x < grid.maxX && point.y > grid.minY && point.y < grid.maxY)) return point;
    auto cell = [](float offset, bool up) {
        // Negative offsets become 0 before the cast, as converting a negative float to unsigned is
        // undefined.
        const float v = MathMaxFloat(offset, 0) / GMCAM_CELL;
        return (u32)(up ? std::ceil(v) : std::floor(v));
    };
    auto clampTo = [](u32 v, u32 lo, u32 hi) { return v < lo ? lo : v > hi ? hi : v; };
    const float ex = point.x - grid.minX, sy = grid.maxY - point.y;
    // Half-open range of cells under the sphere, with rows counted down from maxY. At 100 from
    // minX with radius 50 it spans 50 to 150, which is columns 0 and 1.
    const u32 c0 = clampTo(cell(ex - radius, false), grid.cellX0, grid.cellX1);
    const u32 c1 = clampTo(cell(ex + radius, true), grid.cellX0, grid.cellX1);
    const u32 r0 = clampTo(cell(sy - radius, false), grid.cellY0, grid.cellY1);
    const u32 r1 = clampTo(cell(sy + radius, true), grid.cellY0, grid.cellY1);
    if (c0 >= c1 || r0 >= r1) return point;

    const MathVec3 origin = {point.x, point.y, point.z - DROP_HEIGHT};
    const MathVec3 down = {0, 0, 1};
    float best = DROP_HEIGHT;
    bool hit = false;
    for (u32 row = r0; row < r1; ++row) {
        const float yT = grid.maxY - GMCAM_CELL * (float)row, yB = yT - GMCAM_CELL;
        for (u32 column = c0; column < c1; ++column) {
            const float x0 = grid.minX + GMCAM_CELL * (float)column, x1 = x0 + GMCAM_CELL;
            const MathVec3 nw = {x0, yT, grid.height(grid.context, column, row)};
            const MathVec3 ne = {x1, yT, grid.height(grid.context, column + 1, row)};
            const MathVec3 sw = {x0, yB, grid.height(grid.context, column, row + 1)};
            const MathVec3 se = {x1, yB, grid.height(grid.context, column + 1, row + 1)};
            float travel;
            // Each cell is split along its sw-ne diagonal. Passing best as the limit lets
            // triangles that cannot be met earlier drop out at the plane test.
            if (GmCamSweptSphereTriangle(origin, down, best, nw, ne, sw, radius, &travel) && travel < best)
                best = travel, hit = true;
            if (GmCamSweptSphereTriangle(origin, down, best, sw, ne, se, radius, &travel) && travel < best)
                best = travel, hit = true;
        }
    }
    if (!hit) return point;
    return {point.x, point.y, origin.z + best};
}

MathVec3 GmCamRigSphereClearance(const MathVec3 &point, float radius) {
    if (!MapReady()) return point;
    MapRect rect;
    MapGetRect(&rect);
    TrnRect vertices;
    MapGetTerrainVertexRect(&vertices);
    // A cell needs the vertex after it, so its end is one less than the vertex end and column + 1
    // stays below x1.
    GmCamHeightGrid grid = {rect.minX,     rect.minY,       rect.maxX, rect.maxY, vertices.x0, vertices.y0,
                            vertices.x1 - 1, vertices.y1 - 1, MapHeight, nullptr};
    return GmCamSphereClearanceOver(grid, point, radius);
}
