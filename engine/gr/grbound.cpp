/*
 * Builds bounds from boxes, points or spheres and tests them against boxes, cones and view planes.
 * Box and sphere input share one min/max helper whose radius reaches the box corners, while points
 * get a tighter radius from a second pass. The view test runs from cheap to costly: sphere against
 * planes, box corner against the planes still in doubt, then occluders, and only a survivor gets a
 * depth. Plane distances are positive outside and negative inside throughout that test. No state
 * is kept between calls.
 */
#include "engine/gr/grbound.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr f32 TOLERANCE = 1.0f;
// Depths map onto the projection's w range [1/1024, 1].
constexpr f32 DEPTH_NEAR = 0.0009765625f;
// 1 - 1/1024, so that scaling a fraction of 1 and adding DEPTH_NEAR ends at 1.
constexpr f32 DEPTH_SCALE = 0.99902344f;

// One axis is enough to pass. A NaN radius fails all three comparisons, which is how bad input
// shows up here.
bool InvariantHolds(const GrBound &b) {
    return (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.x) ||
           (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.y) ||
           (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.z);
}

void AssertInvariant(const GrBound &b) {
    ASSERTMSG(InvariantHolds(b),
              "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || (m_sphereRadius + TOLERANCE >= "
              "m_boxExtent.y) || (m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

GrBound FromMinMax(const GrVec3 &lo, const GrVec3 &hi) {
    GrBound b;
    b.m_center = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    b.m_boxExtent = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
    const GrVec3 &e = b.m_boxExtent;
    f32 radius = e.x * e.x + e.y * e.y + e.z * e.z;
    // The squared length is replaced by its root in place; zero and NaN skip the call and stay as
    // they are.
    if (radius > 0) MathSqrt(&radius);
    b.m_sphereRadius = radius;
    return b;
}

// A true distance only when the plane's normal has unit length; the view test compares the result
// with radii and relies on that.
f32 Dist(const GrPlane &p, const GrVec3 &v) {
    return p.x * v.x + p.y * v.y + p.z * v.z + p.w;
}

} // namespace

GrBound GrBoundFromBox(const GrVec3 &boxMin, const GrVec3 &boxMax) {
    GrBound b = FromMinMax(boxMin, boxMax);
    AssertInvariant(b);
    return b;
}

GrBound GrBoundFromPoints(u32 count, const GrVec3 *first, u32 stride) {
    if (!count) return GrBound{};
    // stride counts bytes, so points can be read out of larger vertex records; the index is
    // widened before multiplying.
    auto point = [&](u32 i) { return *(const GrVec3 *)((const u8 *)first + (size_t)i * stride); };
    GrVec3 lo = point(0), hi = lo;
    for (u32 i = 1; i < count; ++i) {
        GrVec3 p = point(i);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    GrBound b;
    b.m_center = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    b.m_boxExtent = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
    // Measured to the points rather than the box corners: (1,0,0), (-1,0,0), (0,1,0) and (0,-1,0)
    // give radius 1, where the corners would give about 1.41.
    f32 farthest = 0;
    for (u32 i = 0; i < count; ++i) {
        GrVec3 p = point(i);
        f32 dx = p.x - b.m_center.x, dy = p.y - b.m_center.y, dz = p.z - b.m_center.z;
        farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
    }
    b.m_sphereRadius = sqrtf(farthest);
    AssertInvariant(b);
    return b;
}

GrBound GrBoundFromSpheres(u32 count, const GrSphere *spheres) {
    // The first sphere seeds lo and hi, so an empty list is not allowed, unlike for points.
    ASSERT(count);
    GrVec3 lo = {spheres[0].x - spheres[0].w, spheres[0].y - spheres[0].w, spheres[0].z - spheres[0].w};
    GrVec3 hi = {spheres[0].x + spheres[0].w, spheres[0].y + spheres[0].w, spheres[0].z + spheres[0].w};
    for (u32 i = 1; i < count; ++i) {
        const GrSphere &s = spheres[i];
        lo = {std::min(lo.x, s.x - s.w), std::min(lo.y, s.y - s.w), std::min(lo.z, s.z - s.w)};
        hi = {std::max(hi.x, s.x + s.w), std::max(hi.y, s.y + s.w), std::max(hi.z, s.z + s.w)};
    }
    // The radius covers the corners of the union box, so a single sphere of radius 1 comes back
    // with about 1.73.
    GrBound b = FromMinMax(lo, hi);
    return InvariantHolds(b) ? b : GrBound{};
}

f32 GrBoundPlaneDistance(const GrBound &bound, const GrPlane &plane) {
    return Dist(plane, bound.m_center);
}

bool GrBoundIntersectsBox(const GrBound &bound, const GrVec3 &boxMin, const GrVec3 &boxMax) {
    const f32 c[3] = {bound.m_center.x, bound.m_center.y, bound.m_center.z};
    const f32 e[3] = {bound.m_boxExtent.x, bound.m_boxExtent.y, bound.m_boxExtent.z};
    const f32 lo[3] = {boxMin.x, boxMin.y, boxMin.z}, hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (int i = 0; i < 3; ++i)
        if (!(std::max(c[i] - e[i], lo[i]) < std::min(c[i] + e[i], hi[i]))) return false;
    return true;
}

bool GrBoundIntersectsCone(const GrSphere &sphere, const GrVec3 &apex, const GrVec3 &axis, f32 slope) {
    GrVec3 d = {sphere.x - apex.x, sphere.y - apex.y, sphere.z - apex.z};
    f32 t = d.x * axis.x + d.y * axis.y + d.z * axis.z;
    // A centre behind the apex is measured from the apex itself, where the cone's radius is 0.
    if (t <= 0) t = 0;
    GrVec3 q = {d.x - t * axis.x, d.y - t * axis.y, d.z - t * axis.z};
    f32 distance = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z);
    // t * slope is the cone's radius beside the sphere's centre: at t = 10, slope 0.5 and radius
    // 1, centres up to 6 off the axis are accepted.
    return t * slope + sphere.w >= distance;
}

bool GrBoundTestView(const GrBound &bound, const GrPlane *viewPlanes, f32 depthSpan, u32 occluderPlaneCount,
                     const GrPlane *occluderPlanes, f32 *depth) {
    *depth = 0;
    const GrVec3 &c = bound.m_center;
    const GrVec3 &e = bound.m_boxExtent;
    const f32 r = bound.m_sphereRadius;
    // A ball of this radius fits inside the box, so a plane no further than this from the centre
    // is always reached by the box and needs no corner test.
    const f32 minBoxDist = std::min(e.x, std::min(e.y, e.z));
    ASSERTMSG(minBoxDist <= r, "minBoxDist <= m_sphereRadius");

    // The far plane also stands for the near limit, which lies parallel to it depthSpan nearer.
    u32 boxPlanes = 0;
    const f32 d4 = Dist(viewPlanes[4], c);
    // With depthSpan 100 and radius 5, centres more than 5 beyond the far plane or more than 105
    // before it are culled.
    if (d4 > r || d4 < -depthSpan - r) return false;
    if (d4 > minBoxDist) boxPlanes |= 0x10;

    // Of each opposite pair only the first plane is tested unless the sphere lies wholly inside it.
    for (u32 first = 0; first < 2; ++first) {
        const f32 d = Dist(viewPlanes[first], c);
        if (d > r) return false;
        // The sphere straddles this plane, so the opposite one is skipped; that can only keep a
        // bound, not cull one wrongly.
        if (d >= -r) {
            if (d > minBoxDist) boxPlanes |= 1u << first;
            continue;
        }
        const f32 opposite = Dist(viewPlanes[first + 2], c);
        if (opposite > r) return false;
        if (opposite > minBoxDist) boxPlanes |= 1u << (first + 2);
    }

    // Planes the sphere straddles deeper than its smallest half extent: the box corner nearest the inside.
    for (u32 plane = 0; plane < 5; ++plane) {
        if (!(boxPlanes & (1u << plane))) continue;
        const GrPlane &p = viewPlanes[plane];
        // Each component moves against the normal's sign. With normal (0.6, 0.8, 0) and extents
        // (1, 5, 1) the corner lies 4.6 further in than the centre, so a centre 4.8 outside is
        // culled.
        const GrVec3 corner = {c.x + (p.x > 0 ? -e.x : e.x), c.y + (p.y > 0 ? -e.y : e.y),
                               c.z + (p.z > 0 ? -e.z : e.z)};
        if (Dist(p, corner) > 0) return false;
    }

    // Occluders: culled when the sphere lies wholly inside all five planes of one.
    for (u32 first = 0; first + 5 <= occluderPlaneCount; first += 5) {
        // Counts the planes passed and stops at the first one the sphere crosses; reaching 5 means
        // fully hidden.
        u32 plane = 0;
        while (plane < 5 && Dist(occluderPlanes[first + plane], c) <= -r) ++plane;
        if (plane == 5) return false;
    }

    // depthSpan + d4 is the centre's distance past the near limit. With depthSpan 100, d4 = -50
    // and r = 10 the result is about 0.4006. A zero span can give 0/0, which the next line turns
    // into DEPTH_NEAR.
    f32 mapped = ((depthSpan + d4 - r) * DEPTH_SCALE) / depthSpan + DEPTH_NEAR;
    *depth = std::isnan(mapped) ? DEPTH_NEAR : mapped;
    return true;
}

void GrBoundModelsCylinder(u32 count, const HGrModel *models, const GrVec2 &point, f32 *radius,
                           f32 zRange[2]) {
    *radius = 0;
    // Reversed infinities let the first sphere set both ends.
    zRange[0] = std::numeric_limits<f32>::infinity();
    zRange[1] = -std::numeric_limits<f32>::infinity();
    for (u32 i = 0; i < count; ++i) {
        auto *ptr = (CIGrIdObject *)HandleGetObject(models[i], GR_MODEL_ACCESS_KEY);
        GrIdCheckType(ptr, DDI_ID_MODEL);
        u32 sphereCount = 0;
        const GrSphere *spheres = nullptr;
        g_grModelSeam.Get()->getSpheres(ptr, &sphereCount, &spheres);
        for (u32 s = 0; s < sphereCount; ++s) {
            const GrSphere &sphere = spheres[s];
            // Spheres of zero radius count for nothing, not even their position.
            if (sphere.w == 0) continue;
            f32 dx = sphere.x - point.x, dy = sphere.y - point.y;
            // The axis stays at point, so the reach is the ground distance plus the radius: a
            // centre 3 and 4 away with radius 2 needs 7.
            f32 h = dx * dx + dy * dy;
            if (h > 0) MathSqrt(&h);
            *radius = std::max(*radius, h + sphere.w);
            zRange[0] = std::min(zRange[0], sphere.z - sphere.w);
            zRange[1] = std::max(zRange[1], sphere.z + sphere.w);
        }
    }
}
