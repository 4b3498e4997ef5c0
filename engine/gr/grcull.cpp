#include "engine/gr/grcull.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "engine/gr/grtrans.h"

#include <algorithm>

namespace {

// The frustum's eight edges: planes A and B (left, bottom, right, top, far), the corner points (0 the
// eye, 1 to 4 the far corners) and, per plane, two witness corners for when that plane is vertical.
constexpr i32 s_edges[8][8] = {
    {0, 1, 0, 1, 4, 4, 2, 2}, {1, 2, 0, 2, 1, 1, 3, 3}, {2, 3, 0, 3, 2, 2, 4, 4}, {3, 0, 0, 4, 3, 3, 1, 1},
    {0, 4, 1, 4, 0, 0, 3, 2}, {1, 4, 2, 1, 0, 0, 4, 4}, {2, 4, 3, 2, 0, 0, 1, 4}, {3, 4, 4, 3, 0, 0, 2, 1},
};

f32 DistSq(const GrVec3 &a, const GrVec3 &b) {
    f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// In a vertical face only the longest edge counts: no witness may lie farther from either end.
bool LongestInFace(const GrVec3 &p0, const GrVec3 &p1, const GrVec3 &w1, const GrVec3 &w2) {
    f32 length = DistSq(p0, p1);
    return !(DistSq(p0, w1) > length || DistSq(p1, w1) > length || DistSq(p0, w2) > length ||
             DistSq(p1, w2) > length);
}

} // namespace

void GrCullSilhouetteLine(u32 *lineCount, GrCullLine *lines, const GrPlane *planes, const GrVec3 *corners,
                          const i32 edge[8]) {
    const GrVec3 &p0 = corners[edge[2]], &p1 = corners[edge[3]];
    if (p0.x == p1.x && p0.y == p1.y) return; // a vertical edge projects to a point
    const GrPlane &planeA = planes[edge[0]], &planeB = planes[edge[1]];
    const f32 zA = planeA.z, zB = planeB.z;
    if ((zA < 0 && zB < 0) || (zA > 0 && zB > 0)) return; // both faces seen from the same side
    if (zA == 0 && !LongestInFace(p0, p1, corners[edge[4]], corners[edge[5]])) return;
    if (zB == 0 && !LongestInFace(p0, p1, corners[edge[6]], corners[edge[7]])) return;

    GrCullLine line = {p0.y - p1.y, p1.x - p0.x, 0};
    f32 scale = line.a * line.a + line.b * line.b;
    MathRsqrt(&scale);
    line.a *= scale;
    line.b *= scale;
    line.c = -(line.a * p0.x + line.b * p0.y);
    if (line.a == 0) return;

    // The normal must point out of the outline, to the side the two planes' normals point to.
    const f32 sx = planeA.x + planeB.x, sy = planeA.y + planeB.y;
    const f32 ex = p1.x - p0.x, ey = p1.y - p0.y;
    const bool planesSide = sx * ey - sy * ex > 0;
    const bool lineSide = line.a * ey - line.b * ex > 0;
    if (planesSide != lineSide) line = {-line.a, -line.b, -line.c};

    for (u32 i = 0; i < *lineCount; ++i)
        if (lines[i].a == line.a && lines[i].b == line.b && lines[i].c == line.c) return;
    ASSERT(*lineCount < MAX_LINE_COUNT);
    lines[(*lineCount)++] = line;
}

void GrCullGridRows(const GrVec2 &gridStep, const GrCullRowRange &horzLineRange, GrCullRowCells *horzLineData,
                    i32 *overallBounds) {
    ASSERT(gridStep.x > 0);
    ASSERT(gridStep.y > 0);
    if (!horzLineData) {
        ASSERT(horzLineData || (horzLineRange.min == horzLineRange.max));
        ASSERT(horzLineData || overallBounds);
    }
    const GrPlane *planes;
    const GrVec3 *corners;
    IGrViewGetFrustum(IGrViewGetCurrent(), &planes, &corners);

    f32 xmin = corners[0].x, xmax = xmin, ymin = corners[0].y, ymax = ymin;
    for (u32 i = 1; i < 5; ++i) {
        xmin = std::min(xmin, corners[i].x);
        xmax = std::max(xmax, corners[i].x);
        ymin = std::min(ymin, corners[i].y);
        ymax = std::max(ymax, corners[i].y);
    }
    const i32 x0 = MathFloorToInt(xmin / gridStep.x), y0 = MathFloorToInt(ymin / gridStep.y);
    const i32 x1 = MathCeilToInt(xmax / gridStep.x), y1 = MathCeilToInt(ymax / gridStep.y);

    GrCullLine lines[MAX_LINE_COUNT];
    u32 lineCount = 0;
    for (const i32 *edge : s_edges) GrCullSilhouetteLine(&lineCount, lines, planes, corners, edge);

    if (horzLineData) {
        for (i32 row = horzLineRange.min; row < horzLineRange.max; ++row) {
            GrCullRowCells &cells = horzLineData[row - horzLineRange.min];
            if (row < y0 || row >= y1) {
                cells = {0, 0};
                continue;
            }
            // For each line the y within the row that needs the widest x range.
            const f32 yLow = (f32)row * gridStep.y, yHigh = yLow + gridStep.y;
            f32 rowMin = xmin, rowMax = xmax;
            for (u32 i = 0; i < lineCount; ++i) {
                const GrCullLine *curr = &lines[i];
                ASSERTMSG(curr->a != 0, "curr->x");
                const f32 y = curr->b > 0 ? yLow : yHigh;
                const f32 x = (-curr->b * y - curr->c) / curr->a;
                if (curr->a > 0) {
                    rowMax = std::min(rowMax, x);
                } else {
                    rowMin = std::max(rowMin, x);
                }
            }
            constexpr f32 TOLERANCE = 0.1f;
            ASSERTMSG(rowMax + TOLERANCE >= rowMin, "x1 + TOLERANCE >= x0");
            cells = {MathFloorToInt(rowMin / gridStep.x), MathCeilToInt(rowMax / gridStep.x)};
        }
    }
    if (overallBounds) {
        overallBounds[0] = x0;
        overallBounds[1] = y0;
        overallBounds[2] = x1;
        overallBounds[3] = y1;
    }
}
