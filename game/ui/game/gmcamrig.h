// The camera rig: turns a controller's wishes (yaw, pitch, distance, focus height, limits) into a view. Each
// frame the controller writes the targets and calls GmCamRigStep with the focus point, a stiffness and a
// field of view; the step moves the current values toward the targets independently of the frame rate,
// places the eye on a sphere around the focus, lifts it over the terrain and out of solid obstacles and
// smooths three points (eye, back, focus) and the field of view. Unset values are +infinity.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <cmath>

constexpr float GMCAM_UNSET = HUGE_VALF;
constexpr float GMCAM_PI = 3.1415927f;
constexpr float GMCAM_TWO_PI = 6.2831855f;
constexpr float GMCAM_PITCH_LIMIT = 0.9424779f; // 54 degrees
// A target point this far from the previous one makes a point jump instead of gliding.
constexpr float GMCAM_SNAP_DISTANCE = 500;
// The rig's terrain cells (world units) and the sphere kept clear of the terrain around the eye.
constexpr float GMCAM_CELL = 96;
constexpr float GMCAM_EYE_RADIUS = 50;

// Rig flags.
constexpr u32 GMCAM_RIG_LOOK_ONLY = 0x1;
constexpr u32 GMCAM_RIG_INVERT_Y = 0x2;
constexpr u32 GMCAM_RIG_NO_OBSTACLES = 0x4;
constexpr u32 GMCAM_RIG_GROUND_CLAMP = 0x8;
constexpr u32 GMCAM_RIG_FREE = 0x10;
constexpr u32 GMCAM_RIG_PERSISTENT = 0x20;

// A smoothed point: where it is and where it goes.
struct CGmCamPoint {
    MathVec3 current = {GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET};
    MathVec3 target = {GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET};
};

class CGmCamRig {
public:
    i32 m_pitchMode = 1; // 0: the target pitch follows the pitch curve of the target distance; 1: free
    float m_farPitch = 0.5235988f, m_nearPitch = -0.3926991f;
    float m_farDistance = 900, m_nearDistance = 25;
    float m_yaw = GMCAM_UNSET, m_pitch = 0, m_distance = 400, m_height = 0;
    u32 m_flags = 0;
    // What the last controller with GMCAM_RIG_PERSISTENT wanted, for the next one to start from.
    float m_persistentAngle = GMCAM_UNSET, m_persistentPitch = 0.224f, m_persistentDistance = 400;
    float m_stiffness = 6;
    // Seconds since the last move, camera input, command, selection, reset and zoom.
    float m_sinceMove = GMCAM_UNSET, m_sinceInput = GMCAM_UNSET, m_sinceCommand = GMCAM_UNSET,
          m_sinceSelect = GMCAM_UNSET, m_sinceReset = 0, m_sinceZoom = GMCAM_UNSET;
    float m_targetYaw = GMCAM_UNSET, m_targetPitch = 0.224f, m_targetDistance = 400, m_maxDistance = 900,
          m_minDistance = 25, m_targetHeight = 0;
    CGmCamPoint m_eyePoint, m_backPoint, m_focusPoint;
    float m_fov = 1.309f, m_targetFov = 1.309f;
    TArray<MathVec3> m_lineList{64}; // scratch of the terrain profile
};

// ---- shared smoothing --------------------------------------------------------------------------------------
float GmCamSmoothValue(float current, float target, float rate, float dt);
// Into [-pi, pi]: reduced modulo 2 pi first when beyond 3 pi, then moved once.
float GmCamWrapAngle(float angle);
// The short way round.
float GmCamSmoothAngle(float current, float target, float rate, float dt);
// Moves the point toward the target at the rate, at most speedLimit x dt (0: no limit); with snapFar an unset
// point or a target at least GMCAM_SNAP_DISTANCE from the previous one jumps.
void GmCamPointStep(CGmCamPoint *point, float dt, float speedLimit, float rate, const MathVec3 &target,
                    bool snapFar);
void GmCamPointSet(CGmCamPoint *point, const MathVec3 &position);
bool GmCamPointIsSet(const CGmCamPoint &point);
// The yaw of a view from eye to focus; parts that are not numbers count as -infinity.
float GmCamViewYaw(const MathVec3 &eye, const MathVec3 &focus);

// ---- the rig -----------------------------------------------------------------------------------------------
// Clears the look-only flag, the current and persistent yaw, the focus height and the three points; the
// stiffness back to 6, the field of view to the setting.
void GmCamRigReset(CGmCamRig *rig, float fov);
void GmCamRigSetLimits(CGmCamRig *rig, float minDistance, float maxDistance);
void GmCamRigStep(CGmCamRig *rig, float dt, float stiffness, const MathVec3 &focus, const MathVec2 &fallback,
                  float fov);
void GmCamRigAddYaw(CGmCamRig *rig, float delta, bool snap);
void GmCamRigAddPitch(CGmCamRig *rig, float delta, bool snap);
void GmCamRigAddDistance(CGmCamRig *rig, float delta, bool snap);
void GmCamRigFaceDirection(CGmCamRig *rig, const MathVec2 &direction);
void GmCamRigSetTargetYaw(CGmCamRig *rig, float yaw);
void GmCamRigUnwrapYaw(CGmCamRig *rig);
// The target yaw and the target distance from the persistent values, the flag set, the yaw unwrapped.
void GmCamRigRestorePersistent(CGmCamRig *rig);
// Whether the target yaw lies within a degree of the controlled character's direction.
bool GmCamRigIsBehind(const CGmCamRig *rig);
float GmCamRigPitchForDistance(const CGmCamRig *rig, float distance);

// ---- terrain avoidance -------------------------------------------------------------------------------------
// The pitch lifted over the terrain profile from the focus toward direction u at distance r.
float GmCamRigLiftPitch(CGmCamRig *rig, const MathVec2 &u, float pitch, float r, const MathVec3 &focus);
// The slope (height change per horizontal unit, negative upward) of a ray from the focus that clears the
// profile vertices (world points along the ground line away from the focus), within the distance r.
float GmCamProfileSlope(const MathVec3 *vertices, u32 count, const MathVec3 &focus, float slope, float r);
// Raises the point so that a sphere of the radius around it does not cut the current map's terrain.
MathVec3 GmCamRigSphereClearance(const MathVec3 &point, float radius);
// The same over any height grid: heights(column, row) of the vertex grid of 96-unit cells whose column 0
// lies at rect.minX and row 0 at rect.maxY; cells holds the usable cell columns and rows (half open).
struct GmCamHeightGrid {
    float minX, minY, maxX, maxY;
    u32 cellX0, cellY0, cellX1, cellY1;
    float (*height)(void *context, u32 column, u32 row);
    void *context;
};
MathVec3 GmCamSphereClearanceOver(const GmCamHeightGrid &grid, const MathVec3 &point, float radius);
// The first contact of a sphere of the radius moving from origin along the unit direction with the triangle,
// within the travel limit: *travel. The triangle faces the side its normal (A - B) x (C - B) points to.
bool GmCamSweptSphereTriangle(const MathVec3 &origin, const MathVec3 &direction, float limit, const MathVec3 &a,
                              const MathVec3 &b, const MathVec3 &c, float radius, float *travel);
