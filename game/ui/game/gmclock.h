// The clock overlay: a dark wedge over the part of a square icon whose time has not elapsed yet. Its edge
// sweeps around the centre from the middle of the top (y1) edge towards x1 as time passes. Each clock owns
// a small dynamic triangle mesh; every clock draws it with one shared half-transparent black material.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"

class GmClock {
public:
    struct Rect {
        f32 x0, y0, x1, y1; // x0 <= x1, y0 <= y1
    };

    explicit GmClock(f32 seconds);
    ~GmClock();
    GmClock(const GmClock &) = delete;
    GmClock &operator=(const GmClock &) = delete;

    // Stores the rectangle, rebuilds the mesh and returns a new model of it (the caller closes it): the
    // shared material, identity world transform, render layer 6.
    HGrModel SetRect(const Rect &rect);
    void Set(f32 elapsedSeconds, f32 seconds);
    // Moves the clock on (never past its total); true while it still runs.
    bool Advance(f32 seconds);

    f32 GetElapsed() const { return m_elapsed; }
    f32 GetTotal() const { return m_seconds; }
    // The mesh's triangle corners as last built, (x, y) pairs (tests).
    u32 GetVertexCount() const { return m_vertexCount; }
    const f32 *GetVertexPoints() const { return m_points; }
    static u32 GetLiveCount() { return s_count; }

private:
    void Rebuild();
    void EdgePoint(u32 side, f32 value, f32 *x, f32 *y) const;

    static constexpr u32 MAX_VERTICES = 15; // five triangles
    HGrDynaset m_dynaset;
    f32 m_elapsed = 0;
    Rect m_rect = {0, 0, 0, 0};
    f32 m_seconds;
    u32 m_vertexCount = 0;
    f32 m_points[2 * MAX_VERTICES] = {};

    static u32 s_count;
    static HGrMaterial s_material;
};
