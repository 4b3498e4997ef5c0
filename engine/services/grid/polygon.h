// Point-in-polygon and bounding circle of 2-D polygons: growable arrays of vertices, implicitly closed.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

// Non-zero when the point lies inside by the non-zero winding rule. An edge counts for a point level with its
// lower end, not its upper end; a point whose signed area against an edge is below 1 in magnitude lies on
// that edge's line. The polygon must have a vertex.
int PolygonContainsPoint(const MathVec2 &point, const TArray<MathVec2> &polygon);
// Centre = mean of the vertices; *radiusSq = the largest squared distance from a vertex to it.
void PolygonCenterRadius(const TArray<MathVec2> &polygon, MathVec2 *center, f32 *radiusSq);
