// The segment test: a walk of the k-d tree that follows the part of the segment on each side of a split, and
// the clipping of the whole segment against the solids of each placement met (each placement once a query).
#include "base/core/assert.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/sight/stint.h"

#include <cmath>

namespace {

constexpr f32 SIGHT_EPSILON = 1e-8f;

struct Vec {
    f32 v[3];
};

Vec Lerp(const Vec &a, const Vec &b, f32 s) {
    return {{a.v[0] + (b.v[0] - a.v[0]) * s, a.v[1] + (b.v[1] - a.v[1]) * s, a.v[2] + (b.v[2] - a.v[2]) * s}};
}

Vec ToLocal(const f32 m[12], const MathVec3 &p) {
    return {{m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
             m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]}};
}

// The hit fraction of F -> T against a solid's planes, or a negative value for no hit.
f32 Clip(const u8 *planes, u32 count, const Vec &f, const Vec &t, f32 radius) {
    f32 enter = -1, leave = 1;
    bool startInside = true, endInside = true;
    for (u32 i = 0; i < count; ++i) {
        const u8 *p = planes + SIGHT_PLANE_BYTES * i;
        const f32 nx = MsReadF32(p), ny = MsReadF32(p + 4), nz = MsReadF32(p + 8),
                  d = MsReadF32(p + 12) - radius;
        const f32 tF = nx * f.v[0] + ny * f.v[1] + nz * f.v[2] + d;
        const f32 tT = nx * t.v[0] + ny * t.v[1] + nz * t.v[2] + d;
        if (tF > 0 && tT > 0) return -1;
        if (tF > 0) startInside = false;
        if (tT > 0) endInside = false;
        if (tF < 0 && tT < 0) continue;
        // With a radius only the planes the segment runs into narrow the interval.
        if (radius > 0 && tT - tF >= 0) continue;
        if (tF > tT)
            enter = std::fmax(enter, (tF - SIGHT_EPSILON) / (tF - tT));
        else if (tF < tT)
            leave = std::fmin(leave, (tF + SIGHT_EPSILON) / (tF - tT));
    }
    if (startInside) return radius > 0 ? 0 : -1;
    if ((enter >= leave && !endInside) || enter <= -1) return -1;
    return std::fmax(enter, 0.0f);
}

void TestPlacement(SightInstance *sight, u32 index, const MathVec3 &from, const MathVec3 &to, u32 mask,
                   f32 radius, f32 *fraction) {
    if (sight->stamps[index] == sight->queryCounter) return;
    sight->stamps[index] = sight->queryCounter;
    const SightData *data = sight->data;
    const StPlacement &placement = data->placements[index];
    const Vec f = ToLocal(placement.m, from), t = ToLocal(placement.m, to);
    const u8 *model = data->models.Ptr() + placement.modelOffset;
    const u32 solids = MsReadU32(model), state = sight->states[index];
    for (u32 s = 0; s < solids; ++s) {
        const u8 *solid = data->models.Ptr() + MsReadU32(model + 4 + 4 * s);
        const u32 flags = MsReadU32(solid);
        if (!(flags & mask & (SIGHT_SOLID_CLASS_4 | SIGHT_SOLID_CLASS_8))) continue;
        if ((flags & SIGHT_SOLID_STATE_1) && state != 1) continue;
        if ((flags & SIGHT_SOLID_STATE_2) && state != 2) continue;
        const f32 hit = Clip(solid + SIGHT_SOLID_HEAD_BYTES, MsReadU32(solid + 4), f, t, radius);
        if (hit >= 0 && hit < *fraction) *fraction = hit;
    }
}

struct Visit {
    u32 node, axis;
    Vec from, to;
};

} // namespace

bool SightIntersect(SightInstance *sight, const MathVec3 &from, const MathVec3 &to, u32 mask, f32 *fraction,
                    f32 radius) {
    ASSERTMSG(sight, "sight");
    *fraction = 1;
    const SightData *data = sight->data;
    if (!data || !data->nodes.Count()) return false;
    if (!mask) mask = SIGHT_DEFAULT_MASK;
    ++sight->queryCounter;
    // Depth first, child A before child B.
    TArray<Visit> pending(32);
    pending.Add({0, 0, {{from.x, from.y, from.z}}, {{to.x, to.y, to.z}}});
    while (pending.Count()) {
        const Visit visit = pending.Pop();
        const u8 *node = data->nodes.Ptr() + visit.node;
        const u32 count = MsReadU32(node + 12);
        for (u32 i = 0; i < count; ++i)
            TestPlacement(sight, MsReadU32(node + SIGHT_NODE_HEAD_BYTES + 4 * i), from, to, mask, radius,
                          fraction);
        const u32 childA = MsReadU32(node), childB = MsReadU32(node + 4), next = visit.axis ^ 1;
        const f32 split = MsReadF32(node + 8);
        const f32 t = visit.from.v[visit.axis] - split, v = visit.to.v[visit.axis] - split;
        // Pushed B first, so that A is searched first.
        auto both = [&](const Vec &aFrom, const Vec &aTo, const Vec &bFrom, const Vec &bTo) {
            if (childB) pending.Add({childB, next, bFrom, bTo});
            if (childA) pending.Add({childA, next, aFrom, aTo});
        };
        if (t > radius && v > radius) {
            if (childB) pending.Add({childB, next, visit.from, visit.to});
        } else if (radius > 0 ? t <= -radius && v <= -radius : t <= 0 && v <= 0) {
            if (childA) pending.Add({childA, next, visit.from, visit.to});
        } else if (radius > 0) {
            // Within the band of the radius, both sides may hold a solid the grown segment meets.
            both(visit.from, visit.to, visit.from, visit.to);
        } else {
            const Vec cut = Lerp(visit.from, visit.to, t / (t - v));
            if (t <= 0)
                both(visit.from, cut, cut, visit.to);
            else
                both(cut, visit.to, visit.from, cut);
        }
    }
    return *fraction < 1;
}
