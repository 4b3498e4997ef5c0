/*
 * Builds a fan of triangles around the centre of a rectangle that covers the part of the sweep
 * still to come. SetRect, Set and Advance each store their values and rebuild the mesh from the
 * elapsed share of the total. SetRect must come first for a visible wedge, as the rectangle starts
 * out empty.
 */
#include "game/ui/game/gmclock.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 CLOCK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr u32 CLOCK_COLOR = 0xA0000000;
constexpr u32 CLOCK_MATERIAL_FLAGS = 0x3E0;
constexpr u32 CLOCK_MODEL_LAYER = 6;
constexpr f32 PI = 3.14159265358979f;

struct ClockVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// The sweep, clockwise from the top middle: the angle at which each leg ends, the edge value that ends it
// and the rectangle side it runs along (0 x0, 1 y0, 2 x1, 3 y1).
struct SweepRow {
    f32 angle;
    f32 value;
    u32 side;
};
// The angles are those of a square's corners, and each value is the tangent there. Along y0 and y1
// the tangent's size is at most 1, along x0 and x1 at least 1, which keeps the divisions in
// EdgePoint away from zero.
const SweepRow SWEEP[5] = {
    {PI / 4, 1, 3}, {3 * PI / 4, -1, 2}, {5 * PI / 4, 1, 1}, {7 * PI / 4, -1, 0}, {2 * PI, 0, 3},
};

bool RectIsValid(const GmClock::Rect &rect) {
    return rect.x0 <= rect.x1 && rect.y0 <= rect.y1;
}

} // namespace

u32 GmClock::s_count = 0;
HGrMaterial GmClock::s_material = nullptr;

GmClock::GmClock(f32 seconds) : m_dynaset(GrDynasetCreate(CLOCK_FVF, 0)), m_seconds(seconds) {
    // The first clock creates the shared material and the last one destroyed closes it, so it
    // exists for as long as any clock does.
    if (!s_count++) s_material = GrMaterialCreateSolidColorFlags(CLOCK_COLOR, CLOCK_MATERIAL_FLAGS, 0);
}

GmClock::~GmClock() {
    HandleClose(m_dynaset);
    ASSERTMSG(s_count, "s_count");
    if (!--s_count) {
        HandleClose(s_material);
        s_material = nullptr;
    }
}

HGrModel GmClock::SetRect(const Rect &rect) {
    m_rect = rect;
    Rebuild();
    const void *geometry[1] = {m_dynaset};
    HGrModel model = GrModelCreate(1, geometry, &s_material, nullptr, nullptr);
    ASSERTMSG(model, "model");
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetLayer(model, CLOCK_MODEL_LAYER);
    return model;
}

void GmClock::Set(f32 elapsedSeconds, f32 seconds) {
    ASSERTMSG(elapsedSeconds <= seconds, "elapsedSeconds <= seconds");
    m_elapsed = elapsedSeconds;
    m_seconds = seconds;
    Rebuild();
}

bool GmClock::Advance(f32 seconds) {
    // Capped at the total: from 9.5 of 10, advancing by 1 gives 10 and returns false.
    m_elapsed = std::min(m_seconds, m_elapsed + seconds);
    Rebuild();
    return m_elapsed < m_seconds;
}

void GmClock::EdgePoint(u32 side, f32 value, f32 *x, f32 *y) const {
    ASSERTMSG(RectIsValid(m_rect), "MathRectIsValid(rect)");
    const f32 cx = (m_rect.x0 + m_rect.x1) / 2, cy = (m_rect.y0 + m_rect.y1) / 2;
    const f32 w = (m_rect.x1 - m_rect.x0) / 2, h = (m_rect.y1 - m_rect.y0) / 2;
    switch (side) {
    case 0: *x = m_rect.x0, *y = cy - w / value; break;
    case 1: *x = cx - h * value, *y = m_rect.y0; break;
    case 2: *x = m_rect.x1, *y = cy + w / value; break;
    case 3: *x = cx + h * value, *y = m_rect.y1; break;
    default: FATAL("No valid case for switch variable 'side'");
    }
}

void GmClock::Rebuild() {
    const f32 theta = 2 * PI * m_elapsed / m_seconds;
    // Finds the leg the hand is on. At 2.5 of 10 seconds theta is pi / 2, so row is 1, the hand
    // points at the middle of the x1 side, and four triangles remain.
    u32 row = 0;
    while (row < 5 && !(SWEEP[row].angle > theta)) ++row;
    if (row == 5) return; // run out (or no total): the mesh stays as it was
    const f32 cx = (m_rect.x0 + m_rect.x1) / 2, cy = (m_rect.y0 + m_rect.y1) / 2;
    f32 px, py;
    EdgePoint(SWEEP[row].side, std::tan(theta), &px, &py);
    const u32 count = 3 * (5 - row);
    auto *vertices = (ClockVertex *)GrDynasetLockVertices(m_dynaset, count);
    u32 n = 0;
    auto put = [&](f32 x, f32 y) {
        vertices[n] = {x, y, 0, 0xFFFFFFFF, 0.5f, 0.5f};
        m_points[2 * n] = x;
        m_points[2 * n + 1] = y;
        ++n;
    };
    for (; row < 5; ++row) {
        f32 x, y;
        EdgePoint(SWEEP[row].side, SWEEP[row].value, &x, &y);
        put(cx, cy);
        put(px, py);
        put(x, y);
        // The end of this leg starts the next, so the triangles join without a gap.
        px = x, py = y;
    }
    m_vertexCount = count;
    GrDynasetUnlockVertices(m_dynaset, GrVec3{m_rect.x0, m_rect.y0, 0}, GrVec3{m_rect.x1, m_rect.y1, 0});
}
