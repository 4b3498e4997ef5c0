// Bounds: a box and a sphere around one centre, carried by every piece of geometry the core culls. The
// view test decides visibility against a view snapshot's planes and gives the depth the render queue
// sorts by. World space has z up; x and y span the ground.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatrix.h"

// Seven f32. Invariant of the constructors: the radius plus 1 is at least one of the half extents. The
// empty bound is all zeros.
struct GrBound {
    GrVec3 m_center;
    f32 m_sphereRadius;
    GrVec3 m_boxExtent; // half sizes of the axis-aligned box
};

// Spheres passed between modules: centre and radius.
using GrSphere = GrVec4;

GrBound GrBoundFromBox(const GrVec3 &boxMin, const GrVec3 &boxMax);
// The box of count points, each stride bytes after the previous; the radius is the largest distance from
// the box centre to a point. No points: the empty bound.
GrBound GrBoundFromPoints(u32 count, const GrVec3 *first, u32 stride);
// The union of the spheres' boxes; the empty bound when that breaks the invariant (non-finite input).
GrBound GrBoundFromSpheres(u32 count, const GrSphere *spheres);
f32 GrBoundPlaneDistance(const GrBound &bound, const GrPlane &plane);
// Strict on every axis: boxes that only touch do not intersect.
bool GrBoundIntersectsBox(const GrBound &bound, const GrVec3 &boxMin, const GrVec3 &boxMax);
// Whether the sphere reaches into the cone from apex along the unit axis, radius slope per unit of length.
bool GrBoundIntersectsCone(const GrSphere &sphere, const GrVec3 &apex, const GrVec3 &axis, f32 slope);
// Whether the bound may be visible in the frustum of five planes (left, bottom, right, top, far) whose
// near limit lies depthSpan before the far plane, and outside every occluder (five planes each). *depth
// receives the nearest point of the sphere mapped onto [1/1024, 1], or 0 when culled.
bool GrBoundTestView(const GrBound &bound, const GrPlane *viewPlanes, f32 depthSpan, u32 occluderPlaneCount,
                     const GrPlane *occluderPlanes, f32 *depth);
// The smallest vertical cylinder around (x, y) holding every transformed sphere of the models: its radius
// and its z range (+infinity, -infinity when there is no sphere).
void GrBoundModelsCylinder(u32 count, const HGrModel *models, const GrVec2 &point, f32 *radius,
                           f32 zRange[2]);
