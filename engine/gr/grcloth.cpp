/*
 * Simulates cloth as particles at a fixed step rate and draws it blended between the last two
 * steps. GrClothCreate checks the data and builds level 0; a coarser level, constraints, shapes
 * and soft-lock weights are then added to it. GrClothUpdate runs the step timer and calls Step,
 * which integrates, solves constraints and collisions and renews the normals, and OutputVertices
 * later blends the pairs of positions, normals and anchors that Step leaves. GrClothAddLod must
 * come before the constraints of level 1, as these are checked against that level's positions.
 */
#include "engine/gr/grcloth.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// One switch for every cloth. While it is off, the index and vertex counts are 0 and GrClothUpdate
// returns before touching the timer.
bool s_clothEnabled = true;

// (1/30 s)^2: one step of acceleration.
constexpr f32 STEP_SQUARED = 0.0011111113f;
// An anchor that moves further in one step (40 units, squared) teleports the cloth with it.
constexpr f32 JUMP_SQUARED = 1600.0f;
// A group blends at most this many transforms.
constexpr u32 MAX_GROUP_TRANSFORMS = 4;
constexpr u32 MAX_INDEXED_VERTICES = 65536;

CIGrCloth *ClothOf(HGrCloth cloth) {
    // Geosets, dynasets and streaks share the key: the id type is checked before the object is taken.
    auto *ptr = (CIGrIdObject *)HandleGetObject(cloth, GR_GEOMETRY_ACCESS_KEY);
    GrIdCheckType(ptr, DDI_ID_DYNAMIC);
    return (CIGrCloth *)ptr;
}

GrVec3 Sub(const GrVec3 &a, const GrVec3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

f32 Dot(const GrVec3 &a, const GrVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

GrVec3 Translation(const GrMatrix &m) {
    return {m.m[3], m.m[7], m.m[11]};
}

// The scale of a transform by the table square root: 1 without GR_MATRIX_SCALE, else the length of its
// first row, or of its longest row with non-uniform scale.
f32 MatrixScale(const GrMatrix &m) {
    if (!(m.flags & GR_MATRIX_SCALE)) return 1.0f;
    f32 lengthSq = m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2];
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        for (u32 row = 1; row < 3; ++row) {
            const f32 *r = m.m + 4 * row;
            lengthSq = std::max(lengthSq, r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        }
    }
    MathSqrt(&lengthSq);
    return lengthSq;
}

// Scales every level, so that the one not in use is right when GrClothSetLod turns to it. The
// factor is relative to the lengths as they stand: going from scale 2 to 3 takes 1.5.
void ScaleRestLengths(CIGrCloth *c, f32 factor) {
    for (CIGrClothParticles &ps : c->m_cps) {
        GrClothConstraint *constraint = ps.m_constraints.Ptr();
        for (u32 i = 0; i < ps.m_constraints.Count(); ++i) constraint[i].restLength *= factor;
    }
}

// The bit-trick inverse square root of the normal pass: one Newton step from a guess made of the bits.
f32 FastInverseSqrt(f32 m) {
    u32 bits;
    memcpy(&bits, &m, sizeof(bits));
    // Subtracting and halving the bits halves and negates the exponent: for 4 the bits 0x40800000
    // become 0x3F000000, a guess of 0.5, which the last line keeps. For 0 the guess is about
    // 1.4e19, large but finite, so a zero normal times the result stays zero.
    bits = (0xBE800000u - bits) / 2;
    f32 y;
    memcpy(&y, &bits, sizeof(y));
    return y * (1.47f - 0.47f * m * y * y);
}

// Sets a level's positions (both arrays), locked rest positions and index list from level 0's rest
// positions; double-sided cloths get every triangle mirrored onto the second copy of the vertices.
void BuildLevel(CIGrCloth *c, u32 level, u32 vertexCount, u32 indexCount, const u16 *indices) {
    CIGrClothParticles &ps = c->m_cps[level];
    // Both arrays get the same positions, which to the Verlet integration means that the cloth
    // starts at rest.
    for (TArray<GrVec3> &positions : ps.m_positionArray) {
        positions.SetCount(vertexCount);
        if (vertexCount)
            memcpy(positions.Ptr(), c->m_restPositions.Ptr(), (size_t)vertexCount * sizeof(GrVec3));
    }
    ps.m_currentArray = 0;
    // The locked vertices are the first ones of each level, so a level must hold at least that
    // many; GrClothCreate and GrClothAddLod check it.
    ps.m_lockedRest.Copy(c->m_restPositions.Ptr(), c->m_numLockedVerts);
    ps.m_lockedTarget.Copy(c->m_restPositions.Ptr(), c->m_numLockedVerts);
    c->m_vertexCount[level] = vertexCount;
    TArray<u16> &ib = c->m_ib[level];
    ib.Copy(indices, indexCount);
    if (c->m_doubleSided) {
        // Reversed order turns the mirrored triangle over: with 100 vertices, (0, 1, 2) gives
        // (102, 101, 100). The mirrored half follows the whole front half, and UpdateNormals
        // relies on that when it reads only the first half.
        for (u32 i = 0; i < indexCount; i += 3) {
            const u16 mirrored[3] = {(u16)(indices[i + 2] + vertexCount), (u16)(indices[i + 1] + vertexCount),
                                     (u16)(indices[i] + vertexCount)};
            ib.AddCount(mirrored, 3);
        }
    }
}

// Index lists from model files: whole triangles of vertices the level has.
bool CheckIndices(const char *what, u32 indexCount, const u16 *indices, u32 vertexCount) {
    if (indexCount % 3) {
        LogPrintfA(2, "%s refused: %u indices are no whole triangles.\n", what, indexCount);
        return false;
    }
    for (u32 i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            LogPrintfA(2, "%s refused: index %u is %u, not below the vertex count %u.\n", what, i, indices[i],
                       vertexCount);
            return false;
        }
    }
    return true;
}

// A collision shape placed for the current step.
struct PlacedShape {
    u32 type;
    GrVec3 centre;
    GrVec3 axis; // unit length
    f32 radius;
    f32 radiusSq;
    f32 halfInverseRadius; // 1 / (2 radius): the (x + r^2) / (2r) approximation of the square root
};

// Pushes p out of the shape by the first-order approximation of the square root near the surface.
void Push(const PlacedShape &shape, GrVec3 *p) {
    switch (shape.type) {
    case GR_CLOTH_SHAPE_CYLINDER: {
        const GrVec3 r = Sub(*p, shape.centre);
        const f32 v = Dot(r, shape.axis);
        // The cylinder starts at its centre and runs on along the axis without end; points behind
        // the start are left alone.
        if (v < 0) return;
        const GrVec3 q = {r.x - v * shape.axis.x, r.y - v * shape.axis.y, r.z - v * shape.axis.z};
        const f32 qSq = Dot(q, q);
        if (qSq >= shape.radiusSq) return;
        // The approximate length is not shorter than the true one, so a point is pushed outwards
        // but not past the surface: at distance 1 in radius 2 the length comes out as 1.25, w as
        // 1.6 and the new distance as 1.6. Further iterations narrow the gap. A point exactly on
        // the axis has no direction and stays.
        const f32 w = shape.radius / ((qSq + shape.radiusSq) * shape.halfInverseRadius + 1e-8f);
        *p = {shape.centre.x + v * shape.axis.x + q.x * w, shape.centre.y + v * shape.axis.y + q.y * w,
              shape.centre.z + v * shape.axis.z + q.z * w};
        return;
    }
    case GR_CLOTH_SHAPE_PLANE: {
        const f32 limit = Dot(shape.centre, shape.axis), along = Dot(*p, shape.axis);
        // The plane passes through the centre and keeps points on the side its axis faces. The
        // shift is exact because the axis has unit length: limit 5 and along 3 move the point by
        // 2.
        if (along < limit) {
            p->x += shape.axis.x * (limit - along);
            p->y += shape.axis.y * (limit - along);
            p->z += shape.axis.z * (limit - along);
        }
        return;
    }
    case GR_CLOTH_SHAPE_SPHERE: {
        const GrVec3 d = Sub(*p, shape.centre);
        const f32 dSq = Dot(d, d);
        if (dSq >= shape.radiusSq) return;
        const f32 w = shape.radius / ((shape.radiusSq + dSq) * shape.halfInverseRadius + 1e-8f);
        *p = {shape.centre.x + d.x * w, shape.centre.y + d.y * w, shape.centre.z + d.z * w};
        return;
    }
    default: ASSERTMSG(false, "No valid case for switch variable 'curr->type'");
    }
}

// Moves both ends of every constraint towards its rest length: with S = L^2 + |d|^2, S / (2L) is the
// first-order approximation of |d| near L, and g = min(1, 2L / S) damps the correction of stretched pairs.
void SatisfyConstraints(CIGrClothParticles &ps) {
    // Ends are moved in place, so each constraint sees the results of those before it and the
    // order of the list affects the outcome.
    GrVec3 *p = ps.Current();
    const GrClothConstraint *constraint = ps.m_constraints.Ptr();
    for (u32 i = 0; i < ps.m_constraints.Count(); ++i) {
        GrVec3 &p0 = p[constraint[i].index[0]];
        GrVec3 &p1 = p[constraint[i].index[1]];
        const GrVec3 d = Sub(p1, p0);
        const f32 length = constraint[i].restLength;
        const f32 s = length * length + Dot(d, d);
        if (!(s > 0)) continue; // both ends on one point with no length to keep
        f32 inverseS = s;
        MathRecip(&inverseS);
        f32 f;
        // A rest length of 0 takes the first branch, where f becomes 0.5 and both ends meet
        // halfway; the second can therefore divide by L. There, L = 1 and a distance of 0.8 give S
        // = 1.64 and f = -0.09, so the ends move apart to about 0.94.
        if (2 * length * inverseS < 1) {
            // g = 2L / S: f = 0.5 g (S / (2L) - L) without dividing by L.
            f = 0.5f * s * inverseS - length * length * inverseS;
        } else {
            f32 inverseTwoL = 2 * length;
            MathRecip(&inverseTwoL);
            f = 0.5f * (s * inverseTwoL - length);
        }
        p0 = {p0.x + f * d.x, p0.y + f * d.y, p0.z + f * d.z};
        p1 = {p1.x - f * d.x, p1.y - f * d.y, p1.z - f * d.z};
    }
}

void UpdateNormals(CIGrCloth *c) {
    // Only the pointers change places, so the normals of the last step survive as the previous
    // ones for blending, and the older array is cleared and summed anew.
    std::swap(c->m_normals, c->m_normalsPrev);
    ASSERTMSG(c->m_normals->Count() == c->m_normalsPrev->Count(), "a.Count() == b.Count()");
    GrVec3 *normals = c->m_normals->Ptr();
    const u32 n = c->m_normals->Count();
    if (n) memset(normals, 0, (size_t)n * sizeof(GrVec3));
    const GrVec3 *p = c->m_cps[c->m_lodLevel].Current();
    const TArray<u16> &ib = c->m_ib[c->m_lodLevel];
    // The mirrored half names vertices beyond the position and normal arrays, so only the front
    // half may be read here.
    const u32 indexCount = c->m_doubleSided ? ib.Count() / 2 : ib.Count();
    const u16 *index = ib.Ptr();
    for (u32 i = 0; i < indexCount; i += 3) {
        const u16 i0 = index[i], i1 = index[i + 1], i2 = index[i + 2];
        const GrVec3 a = Sub(p[i1], p[i0]), b = Sub(p[i2], p[i0]);
        // The cross product is not normalised, so larger triangles weigh more in a vertex's
        // normal.
        const GrVec3 face = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        for (u16 k : {i0, i1, i2}) {
            normals[k].x += face.x;
            normals[k].y += face.y;
            normals[k].z += face.z;
        }
    }
    if (c->m_flags & GR_CLOTH_NORMALIZE_NORMALS) {
        for (u32 i = 0; i < n; ++i) {
            const f32 scale = FastInverseSqrt(Dot(normals[i], normals[i]));
            normals[i] = {normals[i].x * scale, normals[i].y * scale, normals[i].z * scale};
        }
    }
}

// The order matters: reset and teleport settle the positions first, then the anchor pair is
// renewed for the inertia, and only then are the particles integrated. Constraints, shapes and
// pins follow, and the bound and normals are taken from the finished positions. The transforms
// must number at least m_transformsNeeded, which GrClothUpdate checks.
void Step(CIGrCloth *c, u32 iterations, const GrMatrix *transforms, GrVec3 force, f32 mass) {
    // The anchor is the transform of the first vertex's group, or transform 0 for a cloth with no
    // group entries.
    const GrMatrix &anchor = transforms[c->m_vertGroups.Count() ? c->m_vertGroups[0] : 0];
    CIGrClothParticles &ps = c->m_cps[c->m_lodLevel];
    const u32 n = ps.GetPositionCount();
    bool teleport = false;

    // While a reset is pending the positions are still rest positions in model space and the rest
    // lengths are unscaled, so both are taken to the world here. Only the active level is moved;
    // GrClothSetLod carries the positions over to the other.
    if (c->m_resetPending) {
        c->m_anchor = c->m_anchorPrev = anchor;
        c->m_scale = MatrixScale(anchor);
        if (c->m_scale != 1) ScaleRestLengths(c, c->m_scale);
        for (TArray<GrVec3> &positions : ps.m_positionArray) {
            for (u32 i = 0; i < n; ++i) positions[i] = GrMatrixTransformPoint(anchor, positions[i]);
        }
        c->m_resetPending = false;
        teleport = true;
    }

    const GrVec3 jump = Sub(Translation(anchor), Translation(c->m_anchor));
    if (Dot(jump, jump) > JUMP_SQUARED) {
        // The cloth moves rigidly with its anchor and keeps no velocity.
        GrVec3 *current = ps.Current(), *previous = ps.Previous();
        for (u32 i = 0; i < n; ++i) {
            previous[i] = {previous[i].x + jump.x, previous[i].y + jump.y, previous[i].z + jump.z};
            current[i] = previous[i];
        }
        teleport = true;
    }

    // After a teleport both anchors are the same, so no inertia arises below and OutputVertices
    // does not blend across the jump.
    c->m_anchorPrev = teleport ? anchor : c->m_anchor;
    c->m_anchor = anchor;
    const f32 scale = MatrixScale(anchor);
    if (std::fabs(scale - c->m_scale) > 1e-8f) {
        ScaleRestLengths(c, scale / c->m_scale);
        c->m_scale = scale;
    }

    // Inertia: the anchor's velocity over one step, against the cloth, divided by the mass.
    const GrVec3 moved = Sub(Translation(c->m_anchor), Translation(c->m_anchorPrev));
    f32 distance = Dot(moved, moved);
    if (distance > 0) MathSqrt(&distance);
    if (distance > 1e-8f && !teleport) {
        // Mass divides only this inertia term; the caller's force acts as an acceleration,
        // whatever the mass.
        force = {force.x - GR_CLOTH_STEP_RATE * moved.x / mass, force.y - GR_CLOTH_STEP_RATE * moved.y / mass,
                 force.z - GR_CLOTH_STEP_RATE * moved.z / mass};
    }

    // Verlet integration: the new positions overwrite the previous ones, which become the current.
    ASSERTMSG(c->m_vertGroups.Count() >= c->m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    {
        // The difference of the two arrays serves as the velocity: with 1 before, 3 now and a push
        // of 0.5 the new value is 2 * 3 - 1 + 0.5 = 5.5. Each element reads only its own old
        // value, so it can be overwritten in place.
        const GrVec3 *current = ps.Current();
        GrVec3 *next = ps.Previous();
        const GrVec3 push = {force.x * STEP_SQUARED, force.y * STEP_SQUARED, force.z * STEP_SQUARED};
        for (u32 i = 0; i < n; ++i) {
            next[i] = {2 * current[i].x - next[i].x + push.x, 2 * current[i].y - next[i].y + push.y,
                       2 * current[i].z - next[i].z + push.z};
        }
        ps.m_currentArray ^= 1;
    }

    const u32 locked = c->m_numLockedVerts;
    GrVec3 *target = ps.m_lockedTarget.Ptr();
    for (u32 i = 0; i < locked; ++i)
        target[i] = GrMatrixTransformPoint(transforms[c->m_vertGroups[i]], ps.m_lockedRest[i]);

    if (iterations) {
        // The bones do not move during the iterations: place the shapes once.
        static TArray<PlacedShape> s_shapes{8};
        // The array is static and shared by every cloth, so its contents are replaced in full on
        // each use, and two steps must not run at once.
        s_shapes.SetCount(c->m_shapes.Count());
        for (u32 k = 0; k < c->m_shapes.Count(); ++k) {
            const GrClothShape &shape = c->m_shapes[k];
            const GrMatrix &bone = transforms[shape.bone];
            PlacedShape &placed = s_shapes[k];
            placed.type = shape.type;
            placed.centre = GrMatrixTransformPoint(bone, shape.centre);
            GrVec3 axis = GrMatrixTransformVector(bone, shape.axis);
            f32 inverseLength = Dot(axis, axis);
            MathRsqrt(&inverseLength);
            placed.axis = {axis.x * inverseLength, axis.y * inverseLength, axis.z * inverseLength};
            placed.radius = shape.radius * MatrixScale(bone);
            placed.radiusSq = placed.radius * placed.radius;
            placed.halfInverseRadius = 1 / (2 * placed.radius);
        }
        // Each pass satisfies the constraints, pushes the free vertices out of the shapes and then
        // puts back the locked ones, which the constraints may have pulled along. A later shape
        // can override an earlier one. With no iterations the locked vertices are not put back
        // here, but OutputVertices places them itself.
        for (u32 iteration = 0; iteration < iterations; ++iteration) {
            SatisfyConstraints(ps);
            GrVec3 *p = ps.Current();
            for (u32 k = 0; k < s_shapes.Count(); ++k)
                for (u32 i = locked; i < n; ++i) Push(s_shapes[k], &p[i]);
            if (locked) memcpy(p, target, (size_t)locked * sizeof(GrVec3));
        }
    }

    // Drops the velocity that this step's push and corrections left, so the cloth is drawn in its
    // new place without blending from the old one.
    if (teleport && n) memcpy(ps.Previous(), ps.Current(), (size_t)n * sizeof(GrVec3));

    // The bound, in the anchor's space.
    if (n) {
        const GrVec3 *p = ps.Current();
        GrVec3 lo = p[0], hi = p[0];
        for (u32 i = 1; i < n; ++i) {
            lo = {std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z)};
            hi = {std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z)};
        }
        // The general inverse: a model may be scaled unevenly. A turned anchor may swap the corners'
        // coordinates.
        const GrMatrix inverse = GrMatrixInverse(anchor);
        const GrVec3 a = GrMatrixTransformPoint(inverse, lo), b = GrMatrixTransformPoint(inverse, hi);
        IGrDynSetBoundFromBox(c, {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                              {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
    } else {
        c->m_bound = GrBound{};
    }

    UpdateNormals(c);
}

// Packers, one per texture-set count and sign, in one table that exists before the first registers.
i32 PackerLinkOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return (i32)offsetof(CIGrClothVertexPacker, m_link);
#pragma GCC diagnostic pop
}

struct PackerRegistry {
    THash<CIGrClothVertexPacker> table;
    PackerRegistry() { table.SetLinkOffset(PackerLinkOffset()); }
};

// Built on the first call, so packers defined as globals can register during static initialisation
// in any order. The registry is complete before the first packer is, and so is destroyed after it,
// which the Unlink in the destructor needs.
THash<CIGrClothVertexPacker> &Packers() {
    static PackerRegistry s_registry;
    return s_registry.table;
}

// Keys may coincide: 2 sets plain and 1 set negated both give 2. A lookup must therefore compare
// both fields along the chain, as GrClothFindPacker does.
u32 PackerKey(u32 texSetCount, bool negated) {
    return texSetCount << (negated ? 1 : 0);
}

template <u32 Count, bool Negated> class CGrClothPacker final : public CIGrClothVertexPacker {
public:
    CGrClothPacker() : CIGrClothVertexPacker(Count, Negated) {}
    // Writes position, normal and Count coordinate pairs per vertex with no padding, 24 + 8 *
    // Count bytes: 32 for one set, 48 for three. Source coordinates are packed the same way, Count
    // pairs per vertex.
    void Pack(void *dest, const GrVec3 *positions, const GrVec3 *normals, const f32 *texCoords,
              u32 count) const override {
        auto *out = (u8 *)dest;
        constexpr f32 sign = Negated ? -1.0f : 1.0f;
        for (u32 i = 0; i < count; ++i) {
            const f32 vertex[6] = {positions[i].x,      positions[i].y,      positions[i].z,
                                   sign * normals[i].x, sign * normals[i].y, sign * normals[i].z};
            memcpy(out, vertex, sizeof(vertex));
            memcpy(out + sizeof(vertex), texCoords + (size_t)i * Count * 2, Count * 2 * sizeof(f32));
            out += sizeof(vertex) + Count * 2 * sizeof(f32);
        }
    }
};

CGrClothPacker<1, false> s_packer1;
CGrClothPacker<2, false> s_packer2;
CGrClothPacker<3, false> s_packer3;
CGrClothPacker<4, false> s_packer4;
CGrClothPacker<1, true> s_packer1Negated;
CGrClothPacker<2, true> s_packer2Negated;
CGrClothPacker<3, true> s_packer3Negated;
CGrClothPacker<4, true> s_packer4Negated;

} // namespace

CIGrClothVertexPacker::CIGrClothVertexPacker(u32 texSetCount, bool negated)
    : m_texSetCount(texSetCount), m_negated(negated) {
    Packers().Add(this, PackerKey(texSetCount, negated));
}

CIGrClothVertexPacker::~CIGrClothVertexPacker() {
    Packers().Unlink(this);
}

const CIGrClothVertexPacker *GrClothFindPacker(u32 texSetCount, bool negated) {
    const THash<CIGrClothVertexPacker> &packers = Packers();
    const u32 key = PackerKey(texSetCount, negated);
    for (const CIGrClothVertexPacker *curr = packers.FindHash(key); curr;
         curr = packers.FindHashNext(curr, key))
        if (curr->m_texSetCount == texSetCount && curr->m_negated == negated) return curr;
    return nullptr;
}

u32 CIGrCloth::GetIndexCount() const {
    return s_clothEnabled ? m_ib[m_lodLevel].Count() : 0;
}

u32 CIGrCloth::GetVertexCount() const {
    if (!s_clothEnabled) return 0;
    // The index list already holds the mirrored triangles, while m_vertexCount holds one copy
    // only, so just the vertex count is doubled.
    return m_vertexCount[m_lodLevel] * (m_doubleSided ? 2 : 1);
}

// Simulated points are blended between two steps, taken into the anchor's space and placed by the
// first transform, while locked points come straight from their groups' transforms. The output is
// flagged as pretransformed because the transforms are already applied.
void CIGrCloth::OutputVertices(u32, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                               const GrMatrix *transforms, const CIGrView *, u32 *pretransformed, u32) {
    // The back end asks with what slots 10 to 12 told it; anything else is its fault.
    ASSERTMSG(vertexFvf == m_fvf, "vertexFvf == m_fvf");
    *pretransformed = 1;
    if (!s_clothEnabled) {
        ASSERTMSG(indexCount == 0, "indexCount == 0");
        return;
    }
    ASSERTMSG(indexCount == m_ib[m_lodLevel].Count(), "indexCount == m_ib[m_lodLevel].Count()");
    const u32 verts = m_vertexCount[m_lodLevel];
    ASSERTMSG(verts <= m_restPositions.Count(), "verts <= m_restPositions.Count()");
    ASSERTMSG(verts == m_normals->Count() && verts == m_normalsPrev->Count(),
              "verts == m_normals.Count() && verts == m_normalsPrev.Count()");

    // The fraction of the step interval that has passed since the last step.
    const f32 t = 1 - m_timeToNextStep * GR_CLOTH_STEP_RATE;
    GrMatrix a;
    // t is 0 just after a step and 1 when the next is due, so drawing runs up to one step behind
    // the simulation. Blending the elements may skew a turning matrix, so its general inverse is
    // taken below.
    for (u32 k = 0; k < 12; ++k) a.m[k] = m_anchorPrev.m[k] + t * (m_anchor.m[k] - m_anchorPrev.m[k]);
    a.flags = m_anchorPrev.flags | m_anchor.flags;
    // Simulated world positions into the anchor's space, then placed by the draw's transform.
    const GrMatrix m = GrMatrixMultiply(transforms[0], GrMatrixInverse(a));

    // Not reentrant: the output runs on the rendering thread only.
    static TArray<GrVec3> s_positions{64}, s_normals{64};
    s_positions.SetCount(verts);
    s_normals.SetCount(verts);
    GrVec3 *out = s_positions.Ptr();
    const CIGrClothParticles &ps = m_cps[m_lodLevel];
    const GrVec3 *current = ps.Current(), *previous = ps.Previous();
    const GrVec3 *rest = m_restPositions.Ptr();
    const u32 locked = std::min(m_numLockedVerts, verts);
    // Locked vertices use the draw's own transforms and no blending, so they stay on the skeleton
    // even between steps.
    for (u32 i = 0; i < locked; ++i) out[i] = GrMatrixTransformPoint(transforms[m_vertGroups[i]], rest[i]);
    for (u32 i = locked; i < verts; ++i) {
        const GrVec3 p = {previous[i].x + t * (current[i].x - previous[i].x),
                          previous[i].y + t * (current[i].y - previous[i].y),
                          previous[i].z + t * (current[i].z - previous[i].z)};
        out[i] = GrMatrixTransformPoint(m, p);
    }
    // Soft lock needs its weights and a vertex group for every vertex; a cloth created with the flag but
    // never given weights draws as plain cloth.
    if ((m_flags & GR_CLOTH_SOFT_LOCK) && m_softLock.Count()) {
        ASSERTMSG(m_vertGroups.Count() >= verts, "m_vertGroups.Count() >= verts");
        ASSERTMSG(m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts,
                  "m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts");
        // A weight of 0 keeps the simulated position and 1 gives the rigidly attached one; 0.25
        // goes a quarter of the way. Weights start at the first unlocked vertex, hence i - locked,
        // and level 1 uses the front of the list.
        for (u32 i = locked; i < verts; ++i) {
            const GrVec3 s = GrMatrixTransformPoint(transforms[m_vertGroups[i]], rest[i]);
            const f32 w = m_softLock[i - locked];
            out[i] = {out[i].x + w * (s.x - out[i].x), out[i].y + w * (s.y - out[i].y),
                      out[i].z + w * (s.z - out[i].z)};
        }
    }

    GrVec3 *normalsOut = s_normals.Ptr();
    const GrVec3 *normals = m_normals->Ptr(), *normalsPrev = m_normalsPrev->Ptr();
    for (u32 i = 0; i < verts; ++i) {
        GrVec3 normal = normals[i];
        if (m_lodLevel == 0) {
            normal = {normalsPrev[i].x + t * (normals[i].x - normalsPrev[i].x),
                      normalsPrev[i].y + t * (normals[i].y - normalsPrev[i].y),
                      normalsPrev[i].z + t * (normals[i].z - normalsPrev[i].z)};
        }
        normalsOut[i] = GrMatrixTransformVector(m, normal);
    }

    const CIGrClothVertexPacker *packer = GrClothFindPacker(m_texSetCount, false);
    ASSERTMSG(packer, "output");
    if (!packer) return;
    packer->Pack(vertices, out, normalsOut, m_texCoords.Ptr(), verts);
    // The second copy follows the first in the buffer, with the same positions and negated
    // normals; the mirrored indices, offset by the vertex count, point into it.
    if (m_doubleSided) {
        const CIGrClothVertexPacker *negating = GrClothFindPacker(m_texSetCount, true);
        ASSERTMSG(negating, "output");
        if (negating)
            negating->Pack((u8 *)vertices + (size_t)verts * m_stride, out, normalsOut, m_texCoords.Ptr(),
                           verts);
    }
    if (indexCount) memcpy(indices, m_ib[m_lodLevel].Ptr(), (size_t)indexCount * sizeof(u16));
}

// The checks that refuse input come before the allocation, so a refusal leaves nothing to free.
// The vertices are read as position and texture coordinates without normals, and a null
// vertexGroups puts everything in group 0.
HGrCloth GrClothCreate(u32 texSetCount, u32 vertexCount, const void *vertices, u32 indexCount,
                       const u16 *indices, u32 lockedCount, const u32 *vertexGroups, u32 groupCount,
                       const u32 *groupTransformCounts, u32 transformIndexCount, const u32 *transformIndices,
                       u32 flags) {
    ASSERT(PropIsInteractive());
    ASSERT(vertices || !vertexCount);
    ASSERT(indices || !indexCount);
    // The checks of cloth from model files; each refusal logs one line.
    if (!GrClothFindPacker(texSetCount, false)) {
        LogPrintfA(2, "Cloth refused: no vertex packer for %u texture sets (1 to %u).\n", texSetCount,
                   GR_CLOTH_MAX_TEXTURE_SETS);
        return nullptr;
    }
    const u32 copies = flags & GR_CLOTH_DOUBLE_SIDED ? 2 : 1;
    // Widened to 64 bits, because 0x80000000 vertices doubled would wrap to 0 in 32 bits and pass.
    if ((u64)vertexCount * copies > MAX_INDEXED_VERTICES) {
        LogPrintfA(2, "Cloth refused: %u vertices, %u output, beyond 16-bit indices.\n", vertexCount,
                   vertexCount * copies);
        return nullptr;
    }
    if (!CheckIndices("Cloth", indexCount, indices, vertexCount)) return nullptr;
    if (lockedCount > vertexCount) {
        LogPrintfA(2, "Cloth refused: %u locked vertices of %u.\n", lockedCount, vertexCount);
        return nullptr;
    }
    const u32 groups = groupCount ? groupCount : 1;
    u32 groupTransforms = groups;
    if (groupTransformCounts) {
        groupTransforms = 0;
        for (u32 group = 0; group < groups; ++group) {
            const u32 count = groupTransformCounts[group];
            if (!count || count > MAX_GROUP_TRANSFORMS) {
                LogPrintfA(2, "Cloth refused: group %u uses %u transforms.\n", group, count);
                return nullptr;
            }
            groupTransforms += count;
        }
    }
    // Three groups with counts 2, 1 and 2 use 5 indices and are refused when only 4 are given. The
    // limit does not fall below the group count, so one transform per group passes even without an
    // index list.
    if (groupTransforms > std::max(transformIndexCount, groups)) {
        LogPrintfA(2, "Cloth refused: its groups use %u transform indices of %u.\n", groupTransforms,
                   std::max(transformIndexCount, groups));
        return nullptr;
    }
    // Soft lock places every vertex by its group, so it needs an entry for each; otherwise only
    // the locked ones do.
    const u32 groupEntries = flags & GR_CLOTH_SOFT_LOCK ? vertexCount : lockedCount;
    for (u32 i = 0; vertexGroups && i < groupEntries; ++i) {
        if (vertexGroups[i] >= groups) {
            LogPrintfA(2, "Cloth refused: vertex %u is in group %u of %u.\n", i, vertexGroups[i], groups);
            return nullptr;
        }
    }

    auto *c = NEW(CIGrCloth)(groupCount, groupTransformCounts, transformIndexCount, transformIndices);
    c->m_flags = flags & (GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE_NORMALS | GR_CLOTH_SOFT_LOCK);
    c->m_doubleSided = (flags & GR_CLOTH_DOUBLE_SIDED) != 0;
    c->m_texSetCount = texSetCount;
    c->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texSetCount);
    c->m_stride = GrFvfGetCountedSize(c->m_fvf);
    c->m_numLockedVerts = lockedCount;

    const u32 sourceStride = 12 + 8 * texSetCount;
    c->m_restPositions.SetCount(vertexCount);
    c->m_texCoords.SetCount(vertexCount * texSetCount * 2);
    const auto *source = (const u8 *)vertices;
    for (u32 i = 0; i < vertexCount; ++i, source += sourceStride) {
        memcpy(&c->m_restPositions[i], source, sizeof(GrVec3));
        memcpy(c->m_texCoords.Ptr() + (size_t)i * texSetCount * 2, source + 12, 8 * texSetCount);
    }
    for (TArray<GrVec3> &normals : c->m_normalArray) {
        normals.SetCount(vertexCount);
        if (vertexCount) memset(normals.Ptr(), 0, (size_t)vertexCount * sizeof(GrVec3));
    }
    c->m_vertGroups.SetCount(groupEntries);
    if (groupEntries) {
        if (vertexGroups) {
            memcpy(c->m_vertGroups.Ptr(), vertexGroups, (size_t)groupEntries * sizeof(u32));
        } else {
            memset(c->m_vertGroups.Ptr(), 0, (size_t)groupEntries * sizeof(u32));
        }
    }
    for (u32 i = 0; i < groupEntries; ++i)
        c->m_transformsNeeded = std::max(c->m_transformsNeeded, c->m_vertGroups[i] + 1);
    // Comes after the fields above, since it reads the rest positions, the locked count and the
    // double-sided flag from the cloth.
    BuildLevel(c, 0, vertexCount, indexCount, indices);
    return (HGrCloth)HandleCreate(c, "HGrCloth", GR_GEOMETRY_ACCESS_KEY, nullptr, nullptr);
}

// Replaces the level's constraints rather than adding to them. All pairs are checked before the
// list is touched, so a refusal changes nothing. Lengths are stored as given and Step scales the
// ones it finds, so constraints belong before the first update.
void GrClothAddConstraints(HGrCloth cloth, u32 level, u32 count, const u16 *indexPairs,
                           const f32 *restLengths) {
    CIGrCloth *c = ClothOf(cloth);
    ASSERT(count == 0 || (indexPairs && restLengths));
    if (level >= 2) {
        LogPrintfA(2, "Cloth constraints refused: level %u of 2.\n", level);
        return;
    }
    CIGrClothParticles &ps = c->m_cps[level];
    const u32 positions = ps.GetPositionCount();
    for (u32 i = 0; i < 2 * count; ++i) {
        if (indexPairs[i] >= positions) {
            LogPrintfA(2, "Cloth constraints refused: constraint %u names vertex %u of %u.\n", i / 2,
                       indexPairs[i], positions);
            return;
        }
    }
    ps.m_constraints.SetCount(count);
    GrClothConstraint *constraint = ps.m_constraints.Ptr();
    for (u32 i = 0; i < count; ++i)
        constraint[i] = {{indexPairs[2 * i], indexPairs[2 * i + 1]}, restLengths[i]};
    // Fixes the solving order by vertex pair whatever the order of the input; the stable sort
    // keeps equal pairs in the order given.
    std::stable_sort(constraint, constraint + count,
                     [](const GrClothConstraint &a, const GrClothConstraint &b) {
                         return a.index[0] != b.index[0] ? a.index[0] < b.index[0] : a.index[1] < b.index[1];
                     });
}

// Level 1 keeps the first vertexCount vertices of level 0, and each vertex it lacks is described
// by three of its own and their weights. With 100 vertices in level 0 and 60 here, 40 such records
// are read, or 120 weights and 120 indices. Only one level can be added, and it may not drop a
// locked vertex.
void GrClothAddLod(HGrCloth cloth, u32 vertexCount, u32 indexCount, const u16 *indices, const f32 *weights,
                   const u16 *indexTriples) {
    CIGrCloth *c = ClothOf(cloth);
    const u32 fine = c->m_cps[0].GetPositionCount();
    if (c->m_numLodLevels != 1 || vertexCount < c->m_numLockedVerts || vertexCount > fine) {
        LogPrintfA(2, "Cloth level refused: %u vertices (%u locked, %u in level 0, %u levels).\n",
                   vertexCount, c->m_numLockedVerts, fine, c->m_numLodLevels);
        return;
    }
    ASSERT(indices || !indexCount);
    ASSERT((weights && indexTriples) || vertexCount == fine);
    if (!CheckIndices("Cloth level", indexCount, indices, vertexCount)) return;
    const u32 expanded = fine - vertexCount;
    for (u32 i = 0; i < 3 * expanded; ++i) {
        if (indexTriples[i] >= vertexCount) {
            LogPrintfA(2, "Cloth level refused: vertex %u is rebuilt from vertex %u of %u.\n",
                       vertexCount + i / 3, indexTriples[i], vertexCount);
            return;
        }
    }
    c->m_expansion.SetCount(expanded);
    for (u32 k = 0; k < expanded; ++k) {
        CIGrCloth::Expansion &e = c->m_expansion[k];
        for (u32 j = 0; j < 3; ++j) {
            e.weight[j] = weights[3 * k + j];
            e.index[j] = indexTriples[3 * k + j];
        }
    }
    BuildLevel(c, 1, vertexCount, indexCount, indices);
    c->m_numLodLevels = 2;
}

void GrClothSetSoftLock(HGrCloth cloth, u32 count, const f32 *weights) {
    CIGrCloth *c = ClothOf(cloth);
    const u32 positions = c->m_cps[0].GetPositionCount();
    if (count != positions - c->m_numLockedVerts || c->m_vertGroups.Count() < positions) {
        LogPrintfA(2, "Cloth soft lock refused: %u weights for %u unlocked vertices, %u vertex groups.\n",
                   count, positions - c->m_numLockedVerts, c->m_vertGroups.Count());
        return;
    }
    ASSERT(weights || !count);
    c->m_softLock.Copy(weights, count);
    c->m_flags |= GR_CLOTH_SOFT_LOCK;
}

void GrClothAddShape(HGrCloth cloth, u32 type, u32 bone, const GrVec3 &centre, const GrVec3 &axis,
                     f32 radius) {
    CIGrCloth *c = ClothOf(cloth);
    if (type > GR_CLOTH_SHAPE_SPHERE || bone >= c->m_groupCount) {
        LogPrintfA(2, "Cloth shape refused: type %u on bone %u of %u.\n", type, bone, c->m_groupCount);
        return;
    }
    c->m_shapes.Add({type, bone, centre, axis, radius});
    c->m_transformsNeeded = std::max(c->m_transformsNeeded, bone + 1);
}

void GrClothSetLod(HGrCloth cloth, u32 level) {
    CIGrCloth *c = ClothOf(cloth);
    level = std::min(level, c->m_numLodLevels - 1);
    const u32 old = c->m_lodLevel;
    if (level == old) return;
    // The next update steps at once.
    c->m_timeToNextStep = 0;
    const u32 oldCount = c->m_vertexCount[old], newCount = c->m_vertexCount[level];
    // Both arrays take the new count, which OutputVertices asserts. Added vertices have zero
    // normals until the next step.
    for (TArray<GrVec3> &normals : c->m_normalArray) {
        normals.SetCount(newCount);
        if (newCount > oldCount)
            memset(normals.Ptr() + oldCount, 0, (size_t)(newCount - oldCount) * sizeof(GrVec3));
    }
    CIGrClothParticles &from = c->m_cps[old], &to = c->m_cps[level];
    const u32 common = std::min(oldCount, newCount);
    // Copied by role and not by array number, as the two levels may have flipped a different
    // number of times. Carrying both positions keeps the velocity.
    GrVec3 *toArrays[2] = {to.Current(), to.Previous()};
    const GrVec3 *fromArrays[2] = {from.Current(), from.Previous()};
    for (u32 k = 0; k < 2; ++k) {
        if (common) memcpy(toArrays[k], fromArrays[k], (size_t)common * sizeof(GrVec3));
        // Refining: the vertices level 1 lacks are rebuilt from its positions by their weights.
        for (u32 i = common; i < newCount; ++i) {
            // The weights apply to current and previous alike, so a rebuilt vertex also gets a
            // blended velocity. Weights 0.5, 0.25 and 0.25 on x values 4, 8 and 0 give 4.
            const CIGrCloth::Expansion &e = c->m_expansion[i - common];
            const GrVec3 &p0 = fromArrays[k][e.index[0]], &p1 = fromArrays[k][e.index[1]],
                         &p2 = fromArrays[k][e.index[2]];
            toArrays[k][i] = {e.weight[0] * p0.x + e.weight[1] * p1.x + e.weight[2] * p2.x,
                              e.weight[0] * p0.y + e.weight[1] * p1.y + e.weight[2] * p2.y,
                              e.weight[0] * p0.z + e.weight[1] * p1.z + e.weight[2] * p2.z};
        }
    }
    c->m_lodLevel = level;
}

void GrClothUpdate(HGrCloth cloth, f32 elapsed, u32 iterations, HGrModel model, u32 submodel,
                   const GrVec3 &force, f32 mass) {
    CIGrCloth *c = ClothOf(cloth);
    // A pending reset gets past the test even with no time elapsed, so that the cloth can be
    // placed in the world.
    if (!s_clothEnabled || (elapsed < 1e-8f && !c->m_resetPending)) return;
    // A fixed rate: at most one step per call.
    c->m_timeToNextStep -= elapsed;
    if (c->m_timeToNextStep > 0) return;
    c->m_timeToNextStep += 1 / GR_CLOTH_STEP_RATE;
    // Time beyond one interval is dropped: when three intervals pass in one call, a timer at 0
    // goes to -2 intervals and is set to 0, so the next call steps again but the rest is not made
    // up.
    if (c->m_timeToNextStep < 0) c->m_timeToNextStep = 0;

    if (mass == 0) mass = 1e-8f;
    auto *modelPtr = (CIGrIdObject *)HandleGetObject(model, GR_MODEL_ACCESS_KEY);
    ASSERT(modelPtr);
    if (!modelPtr) return;
    GrIdCheckType(modelPtr, DDI_ID_MODEL);
    c->m_debugTag = g_grModelSeam.Get()->getDebugTag(modelPtr->GetId());
    u32 count = 0;
    const GrMatrix *transforms = nullptr;
    g_grModelSeam.Get()->getTransforms(modelPtr, submodel, &count, &transforms);
    // The vertex groups and shapes were checked against the cloth's groups; the submodel must be this
    // cloth's, with a transform per group.
    ASSERTMSG(c->m_transformsNeeded <= count, "index < m_count");
    // Stops Step from reading past the transforms: with group 5 as the highest in use, six are
    // needed.
    if (c->m_transformsNeeded > count) return;
    Step(c, iterations, transforms, force, mass);
}

// Positions are kept while cloth is off. When it is on again they go on from there, and an anchor
// more than 40 units away makes Step carry the cloth along.
void GrClothEnable(bool enable) {
    s_clothEnabled = enable;
}
