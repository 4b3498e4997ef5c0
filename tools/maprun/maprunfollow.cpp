#include "tools/maprun/maprunfollow.h"

#include "engine/map/map.h"

#include <cmath>

namespace {

// A walker's pace (units per second) and the height of the point the camera looks at above its feet (the
// follow camera's focus on a character of about 110 units).
constexpr f32 WALK_SPEED = 290;
constexpr f32 FOCUS_HEIGHT = 0.92f * 110;
// The follow camera's distance limits and its smoothing stiffness at rest.
constexpr f32 MIN_DISTANCE = 25, MAX_DISTANCE = 900, STIFFNESS = 6;
constexpr f32 FOV = 1.309f;

} // namespace

MapRunFollow::MapRunFollow() {
    MapRect rect;
    MapGetRect(&rect);
    m_cx = (rect.minX + rect.maxX) / 2;
    m_cy = (rect.minY + rect.maxY) / 2;
    m_radius = 0.78f * std::fmin(rect.maxX - rect.minX, rect.maxY - rect.minY) / 2;
    GmCamRigReset(&m_rig, FOV);
    GmCamRigSetLimits(&m_rig, MIN_DISTANCE, MAX_DISTANCE);
    m_rig.m_pitchMode = 1;
}

MathVec3 MapRunFollow::WalkerAt(f32 seconds) const {
    // A loop whose radius swells and shrinks three times a round, so that the walk climbs and descends
    // across the terrain rather than keeping one contour.
    const f32 a = WALK_SPEED * seconds / m_radius;
    const f32 r = m_radius * (1 + 0.2f * std::sin(3 * a));
    const MathVec2 p = {m_cx + r * std::cos(a), m_cy + r * std::sin(a)};
    return {p.x, p.y, MapGetTerrainAltitude(p, 0)};
}

MapRunFollowView MapRunFollow::Step(f32 elapsed) {
    const MathVec3 before = WalkerAt(m_seconds);
    m_seconds += elapsed;
    const MathVec3 feet = WalkerAt(m_seconds);
    MathVec2 facing = {feet.x - before.x, feet.y - before.y};
    if (facing.x == 0 && facing.y == 0) facing = {1, 0};
    // Walking: the camera swings behind the walker.
    GmCamRigFaceDirection(&m_rig, facing);
    const MathVec3 focus = {feet.x, feet.y, feet.z - FOCUS_HEIGHT};
    GmCamRigStep(&m_rig, elapsed, STIFFNESS, focus, facing, FOV);
    MapRunFollowView view;
    view.walker = feet;
    view.eye = m_rig.m_eyePoint.current;
    view.target = m_rig.m_focusPoint.current;
    view.eyeHeight = MapGetTerrainAltitude({view.eye.x, view.eye.y}, 0) - view.eye.z;
    return view;
}
