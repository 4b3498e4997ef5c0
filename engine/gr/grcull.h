// Culling of content on a regular ground grid: the current view frustum is projected straight down onto
// the ground plane (z up), its outline described by at most five 2-D lines, and for every grid row the
// range of cells the outline may touch is returned.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmatrix.h"

constexpr u32 MAX_LINE_COUNT = 5;

// First and one-past-last grid row.
struct GrCullRowRange {
    i32 min, max;
};
// The cells of one row, first and last; both 0 for rows outside the outline.
struct GrCullRowCells {
    i32 first, last;
};
// a x + b y + c = 0 with (a, b) of unit length pointing out of the outline; a is never 0.
struct GrCullLine {
    f32 a, b, c;
};

// Row ranges of the cells the current view may see: rows gridRows.min to max - 1 into horzLineData
// (entry r - min), and with overallBounds the cell rectangle {x0, y0, x1, y1} of the outline's box.
void GrCullGridRows(const GrVec2 &gridStep, const GrCullRowRange &horzLineRange, GrCullRowCells *horzLineData,
                    i32 *overallBounds);
// Adds the 2-D line of one frustum edge when it lies on the outline seen from above. The edge record holds
// plane A, plane B, point 0, point 1 and two witness corners for each plane.
void GrCullSilhouetteLine(u32 *lineCount, GrCullLine *lines, const GrPlane *planes, const GrVec3 *corners,
                          const i32 edge[8]);
