/*
 * Turns vertex and index arrays into geosets and answers ray, cone and cylinder hits against them.
 * A geoset holds a counted reference to a data block; creation checks the geometry before building
 * the block, and replacing the indices swaps in a second block. A query carries the active
 * vertices into a frame where the ray runs along +z, rejects triangles by outcode and facing, then
 * measures depth along z. Its positions and outcodes sit in shared scratch arrays, so one query
 * must finish before the next begins. Other functions report counts and bounds or append a geoset
 * to merged arrays.
 */
#include "engine/gr/grgeoset.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr f32 INFINITE_DISTANCE = std::numeric_limits<f32>::infinity();
// How far below its nearest vertex a cylinder or cone hit may come out by rounding.
constexpr f32 TOLERANCE = 0.1f;

// Outcode bits.
constexpr u8 OUT_LEFT = 0x01, OUT_RIGHT = 0x02, OUT_BELOW = 0x04, OUT_ABOVE = 0x08, OUT_BEHIND = 0x10,
             OUT_BEYOND = 0x20;
// Starting value of the running AND in RunQuery: a bit survives only if every vertex has it set.
constexpr u8 OUT_ALL = 0x3F;

// The position is the lowest format bit and so sits at offset 0. It is copied out with memcpy
// because the array is raw bytes.
GrVec3 Position(const CIGrGeosetData &data, u32 vertex) {
    GrVec3 p;
    memcpy(&p, data.m_vertex.Ptr() + (size_t)vertex * data.m_stride, sizeof(p));
    return p;
}

// Valid only for formats with GR_FVF_GROUP: the group index then follows the 12 bytes of the
// position.
u32 GroupIndex(const CIGrGeosetData &data, u32 vertex) {
    u32 group;
    memcpy(&group, data.m_vertex.Ptr() + (size_t)vertex * data.m_stride + 12, sizeof(group));
    return group;
}

// Takes a block the caller hands over, or copies it.
template <typename T> void TakeBlock(TArray<T> &array, const void *block, u32 count, bool adopt) {
    // An adopted block becomes the array's own storage without a copy, so the caller must not free
    // or reuse it afterwards.
    if (adopt) {
        array.Attach((void *)block, count);
    } else {
        array.SetCount(count);
        if (count) memcpy(array.Ptr(), block, (size_t)count * sizeof(T));
    }
}

// Adoption holds on refusal too: the caller has given the blocks up, so a creation that fails must
// free them here or they leak.
void FreeAdopted(const void *vertices, const u16 *indices, u32 flags) {
    if (flags & GR_GEOSET_ADOPT_VERTICES) MemFree((void *)vertices);
    if (flags & GR_GEOSET_ADOPT_INDICES) MemFree((void *)indices);
}

// The checks of geometry from files; logs and returns false on the first fault.
bool CheckGeometry(u32 vertexCount, u32 fvf, const void *vertices, u32 stride, u32 indexCount,
                   const u16 *indices, u32 groupCount, const u32 *groupTransformCounts) {
    if (vertexCount > GR_GEOSET_MAX_VERTICES) {
        LogPrintfA(2, "Geoset refused: %u vertices, more than %u.\n", vertexCount, GR_GEOSET_MAX_VERTICES);
        return false;
    }
    // This bound lets RunQuery index its scratch arrays by these values without a test of its own.
    for (u32 i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            LogPrintfA(2, "Geoset refused: index %u is %u, not below the vertex count %u.\n", i, indices[i],
                       vertexCount);
            return false;
        }
    }
    const u8 *v = (const u8 *)vertices;
    for (u32 i = 0; i < vertexCount; ++i, v += stride) {
        f32 p[3];
        memcpy(p, v, sizeof(p));
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            LogPrintfA(2, "Geoset refused: vertex %u has a non-finite position.\n", i);
            return false;
        }
        // The group index is used as a subscript into the per-group vertex counts, so it must be
        // below the group count before CreateData tallies the vertices.
        if (fvf & GR_FVF_GROUP) {
            u32 group;
            memcpy(&group, v + 12, sizeof(group));
            if (group >= groupCount) {
                LogPrintfA(2, "Geoset refused: vertex %u is in group %u of %u.\n", i, group, groupCount);
                return false;
            }
        }
    }
    if (groupTransformCounts) {
        for (u32 group = 0; group < groupCount; ++group) {
            u32 count = groupTransformCounts[group];
            if (!count || count > GR_GEOSET_MAX_GROUP_TRANSFORMS) {
                LogPrintfA(2, "Geoset refused: group %u uses %u transforms.\n", group, count);
                return false;
            }
        }
    }
    return true;
}

// Returns a block with no reference taken yet; the CIGrGeoset constructor takes the first one. On
// null the adopted inputs have already been freed, so callers just pass the null on.
CIGrGeosetData *CreateData(u32 vertexCount, u32 vertexFvf, const void *vertices, u32 indexCount,
                           const u16 *indices, u32 groupCount, const u32 *groupTransformCounts,
                           u32 transformIndexCount, const u32 *transformIndices, u32 flags) {
    // Misuse by the caller, not faults of the data.
    ASSERT((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP));
    ASSERT(vertexFvf & GR_FVF_POSITION);
    // A group count of 0 means one group, which keeps the per-group arrays at one entry or more.
    if (!groupCount) groupCount = 1;
    // The counted size reserves room for every texture set up to the highest one in the format.
    // The caller's vertices must be laid out with this stride.
    const u32 stride = GrFvfGetCountedSize(vertexFvf);
    if (!(vertexFvf & GR_FVF_GROUP) || !vertexCount) ASSERT(groupCount == 1);
    if (!CheckGeometry(vertexCount, vertexFvf, vertices, stride, indexCount, indices, groupCount,
                       groupTransformCounts)) {
        FreeAdopted(vertices, indices, flags);
        return nullptr;
    }

    CIGrGeosetData *geo = NEW(CIGrGeosetData);
    geo->m_vertexFvf = vertexFvf;
    geo->m_vertexCount = vertexCount;
    geo->m_activeVertexCount = vertexCount;
    geo->m_stride = stride;
    // The vertex array is kept as bytes, hence a count of vertices times stride.
    TakeBlock(geo->m_vertex, vertices, vertexCount * stride, flags & GR_GEOSET_ADOPT_VERTICES);
    TakeBlock(geo->m_index, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);

    geo->m_groupCount = groupCount;
    geo->m_groupVertexCount.SetCount(groupCount);
    geo->m_groupVertexCount.ZeroRange(0, groupCount);
    if (vertexCount && (vertexFvf & GR_FVF_GROUP)) {
        // RunQuery and IGrGeosetComputeGroupBounds read these counts as consecutive runs starting
        // at vertex 0, so the vertices must be sorted by group.
        for (u32 i = 0; i < vertexCount; ++i) ++geo->m_groupVertexCount[GroupIndex(*geo, i)];
    } else {
        geo->m_groupVertexCount[0] = vertexCount;
    }

    geo->m_groupTransformCount.SetCount(groupCount);
    for (u32 group = 0; group < groupCount; ++group) {
        // Without a table from the caller each group uses exactly one transform.
        geo->m_groupTransformCount[group] = groupTransformCounts ? groupTransformCounts[group] : 1;
        ASSERTMSG(geo->m_groupTransformCount[group], "geo->groupTransformCount[group]");
    }

    // The table gets at least one entry per group, and entries the caller did not supply become 0.
    // Four groups with the indices {2, 5} give 2, 5, 0, 0 and a transform count of 6.
    const u32 transformEntries = transformIndexCount > groupCount ? transformIndexCount : groupCount;
    geo->m_transformIndex.SetCount(transformEntries);
    u32 largest = 0;
    for (u32 i = 0; i < transformEntries; ++i) {
        u32 index = transformIndices && i < transformIndexCount ? transformIndices[i] : 0;
        geo->m_transformIndex[i] = index;
        if (index > largest) largest = index;
    }
    geo->m_transformCount = largest + 1;
    return geo;
}

// Every array and scalar of src into a fresh, unreferenced dst.
void CopyData(CIGrGeosetData *dst, const CIGrGeosetData &src) {
    ASSERT(dst != &src);
    ASSERT(dst->GetRefCount() == 0);
    dst->m_index = src.m_index;
    dst->m_groupCount = src.m_groupCount;
    dst->m_activeVertexCount = src.m_activeVertexCount;
    dst->m_vertex = src.m_vertex;
    dst->m_groupVertexCount = src.m_groupVertexCount;
    dst->m_groupTransformCount = src.m_groupTransformCount;
    dst->m_transformIndex = src.m_transformIndex;
    dst->m_vertexFvf = src.m_vertexFvf;
    dst->m_vertexCount = src.m_vertexCount;
    dst->m_stride = src.m_stride;
    dst->m_transformCount = src.m_transformCount;
}

// Used when new indices arrive for existing vertices. The limit is the active vertex count, not
// the stored one, because queries transform only the active vertices.
bool CheckIndices(u32 indexCount, const u16 *indices, u32 limit) {
    for (u32 i = 0; i < indexCount; ++i) {
        if (indices[i] >= limit) {
            LogPrintfA(2, "Geoset indices refused: index %u is %u, not below %u.\n", i, indices[i], limit);
            return false;
        }
    }
    return true;
}

// Wraps a geoset in a handle under the geometry key, the same key that the lookups pass to
// HandleGetObject.
HGrGeoset RegisterHandle(CIGrGeoset *geoset) {
    ASSERT(PropIsInteractive());
    return (HGrGeoset)HandleCreate(geoset, "HGrGeoset", GR_GEOMETRY_ACCESS_KEY, nullptr, nullptr);
}

const CIGrGeoset *DerefGeoset(u32 id) {
    return (const CIGrGeoset *)GrIdDeref(DDI_ID_GEOSET, id);
}

// Queries

enum EQuery { QUERY_RAY, QUERY_CYLINDER, QUERY_CONE };

// Scratch of the queries, reused from query to query; grows to the largest geoset seen.
TArray<GrVec3> s_framePositions{256};
// Runs parallel to s_framePositions: entry i is the outcode of position i, and both are resized
// together.
TArray<u8> s_outcodes{256};

f32 CrossZ(f32 ax, f32 ay, f32 bx, f32 by) {
    return ax * by - ay * bx;
}

// Whether (px, py) lies inside the projected triangle: every edge function at most 0.
bool InsideProjected(const GrVec3 *t, f32 px, f32 py) {
    for (u32 i = 0; i < 3; ++i) {
        const GrVec3 &a = t[i], &b = t[(i + 1) % 3];
        if (CrossZ(b.x - a.x, b.y - a.y, px - a.x, py - a.y) > 0) return false;
    }
    return true;
}

// Marks the sides of the volume a point is outside of; a bit shared by all three corners rejects
// the triangle. The sides form a square around the round volume, so a point near a corner of the
// square may pass and is left to the exact test.
u8 Outcode(EQuery query, f32 size, f32 far, const GrVec3 &p) {
    u8 code = 0;
    if (query == QUERY_CYLINDER) {
        if (p.x < -size) code |= OUT_LEFT;
        if (p.x > size) code |= OUT_RIGHT;
        if (p.y < -size) code |= OUT_BELOW;
        if (p.y > size) code |= OUT_ABOVE;
        if (p.z < 0) code |= OUT_BEHIND;
    } else if (query == QUERY_CONE && p.z > 0) {
        // The cone's half-width grows with depth: with size 0.5 a point at z 4 has w 2, so x 3 is
        // marked OUT_RIGHT.
        const f32 w = size * p.z;
        if (p.x < -w) code |= OUT_LEFT;
        if (p.x > w) code |= OUT_RIGHT;
        if (p.y < -w) code |= OUT_BELOW;
        if (p.y > w) code |= OUT_ABOVE;
    } else {
        // The thin ray, and the cone behind its apex.
        code |= p.x < 0 ? OUT_LEFT : OUT_RIGHT;
        code |= p.y < 0 ? OUT_BELOW : OUT_ABOVE;
        if (p.z < 0 || query == QUERY_CONE) code |= OUT_BEHIND;
    }
    if (p.z > far) code |= OUT_BEYOND;
    return code;
}

// The thin ray along +z through the origin of the ray frame.
void RayTriangle(const GrVec3 *t, f32 *distance) {
    // The ray is the z axis of this frame, so it hits exactly when the projected triangle contains
    // (0, 0).
    if (!InsideProjected(t, 0, 0)) return;
    GrVec3 e1 = {t[2].x - t[1].x, t[2].y - t[1].y, t[2].z - t[1].z};
    GrVec3 e2 = {t[0].x - t[1].x, t[0].y - t[1].y, t[0].z - t[1].z};
    GrVec3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    f32 scale = n.x * n.x + n.y * n.y + n.z * n.z;
    // Replaces the squared length with its reciprocal square root in place, so the next line
    // scales n to unit length.
    MathRsqrt(&scale);
    n = {n.x * scale, n.y * scale, n.z * scale};
    const f32 minDepth = std::fmin(t[0].z, std::fmin(t[1].z, t[2].z));
    const f32 maxDepth = std::fmax(t[0].z, std::fmax(t[1].z, t[2].z));
    f32 z;
    if (n.z != 0) {
        // Depth of the triangle's plane at x = y = 0, from n·p = n·t[0].
        z = (n.x * t[0].x + n.y * t[0].y + n.z * t[0].z) / n.z;
        // Values beyond single precision leave no depth to compare: the triangle gives no hit.
        if (std::isnan(z)) return;
        // For a nearly edge-on triangle the division magnifies rounding, so the depth is held
        // between the nearest and farthest corner. The NaN test must come first, because fmax
        // would turn a NaN into minDepth.
        z = std::fmin(std::fmax(z, minDepth), maxDepth);
    } else if (std::isnan(n.z)) {
        return;
    } else {
        // Edge-on to the ray there is no single plane depth, so the nearest corner stands for the
        // triangle.
        z = minDepth;
    }
    if (z < *distance) *distance = z;
}

bool InsideVolume(EQuery query, f32 size, const GrVec3 &p) {
    const f32 limit = query == QUERY_CYLINDER ? size : size * p.z;
    return p.x * p.x + p.y * p.y <= limit * limit;
}

// One edge of a cylinder or cone test: the nearest depth of the part of the edge inside the volume.
void EdgeContribution(EQuery query, f32 size, const GrVec3 &p, const GrVec3 &end, f32 *distance) {
    // Points of the edge are p + t * e with t from 0 to 1. Putting them into x² + y² = size² for
    // the cylinder, or x² + y² = size² z² for the cone, gives a t² + b t + c = 0, whose roots are
    // the crossings with the surface.
    const GrVec3 e = {end.x - p.x, end.y - p.y, end.z - p.z};
    f32 a, b, c;
    const f32 k2 = size * size;
    if (query == QUERY_CYLINDER) {
        a = e.x * e.x + e.y * e.y;
        b = 2 * (e.x * p.x + e.y * p.y);
        c = p.x * p.x + p.y * p.y - k2;
        if (a == 0) {
            // Parallel to the axis: its lower end when it lies within the radius.
            if (c <= 0) *distance = std::fmin(*distance, std::fmin(p.z, end.z));
            return;
        }
    } else {
        a = e.x * e.x + e.y * e.y - k2 * e.z * e.z;
        b = 2 * (e.x * p.x + e.y * p.y - k2 * e.z * p.z);
        c = p.x * p.x + p.y * p.y - k2 * p.z * p.z;
    }
    const f32 discriminant = b * b - 4 * a * c;
    // Written as a negation so that a NaN leaves here as well as a line that misses the surface.
    if (!(discriminant >= 0)) return;
    const f32 root = sqrtf(discriminant);
    f32 t1, t2;
    if (a == 0) {
        // With a at 0 the equation is linear and root is |b|, so both branches give -c / b without
        // dividing by a. If b is 0 too, the result is infinite or NaN and fails both range tests
        // below.
        t1 = t2 = b > 0 ? 2 * c / (-b - root) : 2 * c / (-b + root);
    } else {
        t1 = (-b - root) / (2 * a);
        t2 = (-b + root) / (2 * a);
        if (t1 > t2) std::swap(t1, t2);
    }
    // Example on a cylinder of radius 1, from (0,0,5) to (4,0,1): a is 16, b 0, c -1, so t1 is
    // -0.25 and t2 is 0.25. Only t2 lies on the edge, the start is inside, and as e.z is -4 the
    // nearest depth is 5 - 1 = 4.
    const bool in1 = t1 >= 0 && t1 <= 1, in2 = t2 >= 0 && t2 <= 1;
    f32 depth;
    if (in1 && in2) {
        depth = e.z > 0 ? p.z + e.z * t1 : p.z + e.z * t2;
    } else if (in1) {
        depth = e.z < 0 ? p.z + e.z : p.z + e.z * t1;
    } else if (in2) {
        depth = e.z < 0 ? p.z + e.z * t2 : p.z;
    } else {
        // On a cylinder such an edge is wholly outside or wholly inside. If inside, its nearer end
        // also belongs to an edge that crosses the surface, because VolumeTriangle has already
        // dealt with three inside corners.
        return;
    }
    *distance = std::fmin(*distance, depth);
}

// A cylinder of radius size, or a cone of spread size, along +z.
void VolumeTriangle(EQuery query, f32 size, const GrVec3 *t, f32 *distance) {
    const f32 minDepth = std::fmin(t[0].z, std::fmin(t[1].z, t[2].z));
    // No point of a triangle is nearer than its nearest corner, so this one cannot improve the
    // result. The negated form also drops a NaN.
    if (!(minDepth < *distance)) return;
    if (InsideVolume(query, size, t[0]) && InsideVolume(query, size, t[1]) &&
        InsideVolume(query, size, t[2])) {
        *distance = minDepth;
        return;
    }
    // Kept so that the tolerance check at the end applies only when the edges of this triangle
    // changed the distance.
    const f32 before = *distance;
    MathPlane plane;
    MathPlaneFromPoints(&plane, {t[0].x, t[0].y, t[0].z}, {t[1].x, t[1].y, t[1].z}, {t[2].x, t[2].y, t[2].z});
    const f32 pa = plane.normal.x, pb = plane.normal.y, pc = plane.normal.z, pd = plane.dist;
    if (pc != 0) {
        // The point of the triangle's plane nearest along the axis that still lies within the volume.
        f32 px = 0, py = 0, depth;
        const f32 lateral = sqrtf(pa * pa + pb * pb);
        if (lateral != 0) {
            // t0 is the depth where the axis meets the plane, and g the change in depth per unit
            // moved sideways against the normal's x and y. Cylinder of size 2, normal (0.6, 0,
            // -0.8), dist 8: t0 is 10, g is -0.75, the point is at x -2 and its depth is 8.5.
            const f32 t0 = -pd / pc, g = lateral / pc;
            // On a cone the radius depends on the depth sought: rho = size * (t0 + g * rho),
            // solved for rho. With t0 10, g -0.75 and size 1, rho and the depth both come to about
            // 5.71.
            const f32 rho = query == QUERY_CYLINDER ? size : t0 * size / (1 - g * size);
            px = -pa / lateral * rho;
            py = -pb / lateral * rho;
            depth = query == QUERY_CYLINDER ? -(pa * px + pb * py + pd) / pc : t0 + g * rho;
        } else {
            // For a unit normal along the axis pc is 1 or -1, so multiplying by it equals dividing
            // by it.
            depth = -pc * pd;
        }
        // This is the best the whole plane can offer inside the volume, so the edges, which lie in
        // that plane, need no test.
        if (!(depth < *distance)) return;
        if (InsideProjected(t, px, py)) {
            *distance = depth;
            return;
        }
    }
    for (u32 i = 0; i < 3; ++i) EdgeContribution(query, size, t[i], t[(i + 1) % 3], distance);
    // Rounding far from the origin can put a hit further below the nearest vertex than the tolerance: the
    // triangle then counts at its nearest vertex.
    if (*distance != before && !(minDepth <= *distance + TOLERANCE)) *distance = minDepth;
}

// The shared steps of every query. Transforms the active vertices into the ray frame group by group and
// calls hit(triangle index, frame positions) for every triangle not rejected by outcodes or as a back face.
// groupMatrices holds one matrix per group, or null for the single world matrix.
template <typename Hit>
void RunQuery(const CIGrGeosetData &data, const GrMatrix *groupMatrices, const GrMatrix &world, EQuery query,
              f32 size, const GrVec3 &origin, const GrVec3 &direction, f32 far, Hit hit) {
    // The helper axis must not be parallel to the direction: a direction along y takes the x axis,
    // one along x or z takes the y axis.
    const GrVec3 aux = std::fabs(direction.y) > std::fabs(direction.x) ? GrVec3{1, 0, 0} : GrVec3{0, 1, 0};
    const GrMatrix frame = GrMatrixLookAlong(origin, direction, aux);

    const u32 active = data.m_activeVertexCount;
    // The scratch arrays only grow, so entries past the active count may be left over from an
    // earlier query. Triangles must therefore index active vertices only.
    if (s_framePositions.Count() < active) {
        s_framePositions.SetCount(active);
        s_outcodes.SetCount(active);
    }
    GrVec3 *positions = s_framePositions.Ptr();
    u8 *codes = s_outcodes.Ptr();
    u8 all = OUT_ALL;
    u32 vertex = 0;
    for (u32 group = 0; group < data.m_groupCount && vertex < active; ++group) {
        // One combined matrix per group takes its vertices straight from model space into the ray
        // frame.
        const GrMatrix toFrame = GrMatrixMultiply(frame, groupMatrices ? groupMatrices[group] : world);
        u32 end = vertex + data.m_groupVertexCount[group];
        // The last group may reach past the active vertices, because GrGeosetReplaceIndices leaves
        // the group sizes uncut. With sizes 10, 20 and 30 and 15 active, the second group ends at
        // 15 instead of 30.
        if (end > active) end = active;
        for (; vertex < end; ++vertex) {
            positions[vertex] = GrMatrixTransformPoint(toFrame, Position(data, vertex));
            codes[vertex] = Outcode(query, size, far, positions[vertex]);
            all &= codes[vertex];
        }
    }
    // A bit still set here means every vertex lies outside the same side, so no triangle can be
    // hit.
    if (all || !active) return;

    const u16 *index = data.m_index.Ptr();
    // One or two indices left over at the end form no triangle and are skipped.
    for (u32 i = 0; i + 3 <= data.m_index.Count(); i += 3) {
        const u32 i0 = index[i], i1 = index[i + 1], i2 = index[i + 2];
        if (codes[i0] & codes[i1] & codes[i2] & OUT_ALL) continue;
        const GrVec3 t[3] = {positions[i0], positions[i1], positions[i2]};
        // Corners (0,0), (0,1), (1,0) give -1 and are kept; the reverse winding is dropped. A
        // triangle seen edge-on gives 0 and stays, which is why the hit tests handle a normal
        // without a z part.
        if (CrossZ(t[2].x - t[1].x, t[2].y - t[1].y, t[0].x - t[1].x, t[0].y - t[1].y) > 0)
            continue; // faces away
        hit(i, t);
    }
}

void TriangleDistance(EQuery query, f32 size, const GrVec3 *t, f32 *distance) {
    if (query == QUERY_RAY) {
        RayTriangle(t, distance);
    } else {
        VolumeTriangle(query, size, t, distance);
    }
}

// *distance is both limit and result: it comes in as the farthest depth of interest and is lowered
// to the nearest hit. The result is true only if it changed, so a hit exactly at the limit does
// not count.
bool NearestHit(const CIGrGeosetData &data, const GrMatrix *groupMatrices, EQuery query, f32 size,
                const GrVec3 &origin, const GrVec3 &direction, f32 *distance) {
    if (query != QUERY_RAY) ASSERTMSG(size != 0, "r");
    const f32 start = *distance;
    RunQuery(data, groupMatrices, *GrTransformGetCurrent(GR_TRANSFORM_WORLD), query, size, origin, direction,
             start, [&](u32, const GrVec3 *t) { TriangleDistance(query, size, t, distance); });
    return *distance != start;
}

const CIGrGeosetData &DataOf(HGrGeoset geoset) {
    return *IGrGeosetGetObject(geoset)->m_data;
}

} // namespace

// Takes one reference on the block, given back by the destructor. GrGeosetReplaceIndices keeps
// this balance when it exchanges blocks.
CIGrGeoset::CIGrGeoset(CIGrGeosetData *data) : CIGrIdObject(DDI_ID_GEOSET), m_data(data) {
    m_data->AddRef();
}

CIGrGeoset::~CIGrGeoset() {
    m_data->Release();
}

CIGrGeoset *IGrGeosetGetObject(HGrGeoset geoset) {
    // Dynasets share the key: the id type is checked before the object is taken as a geoset.
    auto *ptr = (CIGrIdObject *)HandleGetObject(geoset, GR_GEOMETRY_ACCESS_KEY);
    GrIdCheckType(ptr, DDI_ID_GEOSET);
    return (CIGrGeoset *)ptr;
}

// Makes a geoset of a single group without a handle. The object is returned with a reference
// already added for the caller, or null if the geometry is refused.
CIGrGeoset *IGrGeosetCreate(u32 vertexCount, u32 vertexFvf, const void *vertices, u32 indexCount,
                            const u16 *indices, u32 flags) {
    CIGrGeosetData *data =
        CreateData(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags);
    if (!data) return nullptr;
    auto *geoset = NEW(CIGrGeoset)(data);
    geoset->AddRef();
    return geoset;
}

HGrGeoset GrGeosetCreate(u32 vertexCount, u32 vertexFvf, const void *vertices, u32 indexCount,
                         const u16 *indices, u32 flags) {
    return GrGeosetCreateGrouped(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0,
                                 nullptr, flags);
}

HGrGeoset GrGeosetCreateGrouped(u32 vertexCount, u32 vertexFvf, const void *vertices, u32 indexCount,
                                const u16 *indices, u32 groupCount, const u32 *groupTransformCounts,
                                u32 transformIndexCount, const u32 *transformIndices, u32 flags) {
    CIGrGeosetData *data = CreateData(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                                      groupTransformCounts, transformIndexCount, transformIndices, flags);
    if (!data) return nullptr;
    return RegisterHandle(NEW(CIGrGeoset)(data));
}

// The new geoset takes over the source's vertices, groups and active count but gets its own
// indices, which must stay below that active count.
HGrGeoset GrGeosetCreateCopy(HGrGeoset source, u32 indexCount, const u16 *indices, u32 flags) {
    auto *sourcePtr = (CIGrIdObject *)HandleGetObject(source, GR_GEOMETRY_ACCESS_KEY);
    ASSERT(sourcePtr);
    GrIdCheckType(sourcePtr, DDI_ID_GEOSET);
    const CIGrGeosetData &src = *((CIGrGeoset *)sourcePtr)->m_data;
    if (!CheckIndices(indexCount, indices, src.m_activeVertexCount)) {
        if (flags & GR_GEOSET_ADOPT_INDICES) MemFree((void *)indices);
        return nullptr;
    }
    CIGrGeosetData *data = NEW(CIGrGeosetData);
    CopyData(data, src);
    // Replaces the source's indices that CopyData has just put in place.
    TakeBlock(data->m_index, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);
    return RegisterHandle(NEW(CIGrGeoset)(data));
}

// Builds a new block instead of editing the old one, so code that still holds a reference to the
// old block keeps seeing consistent data. On refusal the geoset is unchanged and adopted indices
// are freed.
bool GrGeosetReplaceIndices(HGrGeoset geoset, u32 indexCount, const u16 *indices, u32 activeVertexCount,
                            u32 flags) {
    CIGrGeoset *ptr = IGrGeosetGetObject(geoset);
    CIGrGeosetData *old = ptr->m_data;
    if (activeVertexCount > old->m_vertexCount || !CheckIndices(indexCount, indices, activeVertexCount)) {
        // CheckIndices logs its own refusals, so only an excessive active count is reported here.
        if (activeVertexCount > old->m_vertexCount)
            LogPrintfA(2, "Geoset indices refused: %u active vertices of %u.\n", activeVertexCount,
                       old->m_vertexCount);
        if (flags & GR_GEOSET_ADOPT_INDICES) MemFree((void *)indices);
        return false;
    }
    CIGrGeosetData *data = NEW(CIGrGeosetData);
    CopyData(data, *old);
    TakeBlock(data->m_index, indices, indexCount, flags & GR_GEOSET_ADOPT_INDICES);
    data->m_activeVertexCount = activeVertexCount;
    // Keep the groups that start at or before the active count.
    u32 groups = 0, start = 0;
    // With group sizes 10, 20 and 30 and 10 active vertices, two groups remain: the second starts
    // exactly at 10 and is kept although it has no active vertex.
    while (groups < data->m_groupCount && start <= activeVertexCount)
        start += data->m_groupVertexCount[groups++];
    if (!groups) groups = 1;
    data->m_groupCount = groups;
    // The new block gets its reference before the geoset points to it, and the old one is released
    // last, since that may free it.
    data->AddRef();
    ptr->m_data = data;
    old->Release();
    // The back end's copies still show the old data.
    GrIdRelease(DDI_ID_GEOSET, ptr->GetId());
    return true;
}

bool GrGeosetIntersectRay(HGrGeoset geoset, const GrVec3 &origin, const GrVec3 &direction, f32 spread,
                          f32 *distance) {
    return NearestHit(DataOf(geoset), nullptr, spread != 0 ? QUERY_CONE : QUERY_RAY, spread, origin,
                      direction, distance);
}

bool GrGeosetIntersectCylinder(HGrGeoset geoset, const GrVec3 &origin, const GrVec3 &direction, f32 radius,
                               f32 *distance) {
    return NearestHit(DataOf(geoset), nullptr, radius != 0 ? QUERY_CYLINDER : QUERY_RAY, radius, origin,
                      direction, distance);
}

// Adds to the array without clearing it. Three corners are added per hit triangle, in the geoset's
// own coordinates rather than in world space.
void GrGeosetCollectHits(HGrGeoset geoset, const GrVec3 &origin, const GrVec3 &direction, f32 radius,
                         TArray<GrVec3> *points) {
    const CIGrGeosetData &data = DataOf(geoset);
    const EQuery query = radius != 0 ? QUERY_CYLINDER : QUERY_RAY;
    RunQuery(data, nullptr, *GrTransformGetCurrent(GR_TRANSFORM_WORLD), query, radius, origin, direction,
             INFINITE_DISTANCE, [&](u32 first, const GrVec3 *t) {
                 // Starting afresh for each triangle reports every hit; a distance shared between
                 // them would hide triangles behind a nearer one.
                 f32 distance = INFINITE_DISTANCE;
                 TriangleDistance(query, radius, t, &distance);
                 if (!std::isfinite(distance)) return;
                 for (u32 k = 0; k < 3; ++k) points->Add(Position(data, data.m_index[first + k]));
             });
}

u32 IGrGeosetGetGroupCount(const CIGrGeoset *geoset) {
    return geoset->m_data->m_groupCount;
}

u32 IGrGeosetGetIndexCount(const CIGrGeoset *geoset) {
    return geoset->m_data->m_index.Count();
}

u32 IGrGeosetGetVertexCount(const CIGrGeoset *geoset) {
    return geoset->m_data->m_activeVertexCount;
}

u32 IGrGeosetGetTransformCount(const CIGrGeoset *geoset) {
    return geoset->m_data->m_transformCount;
}

u32 IGrGeosetGetId(const CIGrGeoset *geoset) {
    return geoset->GetId();
}

void IGrGeosetGetGroupTransforms(const CIGrGeoset *geoset, const u32 **groupTransformCounts,
                                 const u32 **transformIndices) {
    *groupTransformCounts = geoset->m_data->m_groupTransformCount.Ptr();
    *transformIndices = geoset->m_data->m_transformIndex.Ptr();
}

// The caller supplies one bound per group. Whole groups are measured, including vertices beyond
// the active count.
void IGrGeosetComputeGroupBounds(const CIGrGeoset *geoset, GrBound *bounds) {
    const CIGrGeosetData &data = *geoset->m_data;
    u32 first = 0;
    for (u32 group = 0; group < data.m_groupCount; ++group) {
        const u32 count = data.m_groupVertexCount[group];
        bounds[group] = GrBoundFromPoints(
            count, (const GrVec3 *)(data.m_vertex.Ptr() + (size_t)first * data.m_stride), data.m_stride);
        first += count;
    }
}

// Same test as GrGeosetIntersectRay, but a non-null groupMatrices places each group by its own
// matrix instead of the current world matrix.
bool IGrGeosetIntersect(const CIGrGeoset *geoset, const GrMatrix *groupMatrices, const GrVec3 &origin,
                        const GrVec3 &direction, f32 spread, f32 *distance) {
    return NearestHit(*geoset->m_data, groupMatrices, spread != 0 ? QUERY_CONE : QUERY_RAY, spread, origin,
                      direction, distance);
}

// Appends at the two offsets and then advances them, so successive calls pack several geosets into
// the same arrays. The caller must provide room for the active vertices and all indices.
void IGrGeosetAppendVertices(const CIGrGeoset *geoset, void *dest, u32 destFvf, u16 *indexOutput,
                             u32 *vertexOffset, u32 *indexOffset, const GrMatrix *world,
                             const GrMatrix &texture) {
    const CIGrGeosetData &data = *geoset->m_data;
    const u32 count = data.m_activeVertexCount;
    ConvertFvf(dest, *vertexOffset, destFvf, data.m_vertex.Ptr(), data.m_vertexFvf, count, world,
               world != nullptr);
    if (destFvf & GR_FVF_TEXCOORD_MASK)
        GrFvfTransformTexCoords(dest, *vertexOffset, destFvf, 0, count, texture);
    // Indices are rebased by the vertices already written: index 3 at offset 100 becomes 103. The
    // sum must fit in 16 bits, or the cast wraps it.
    for (u32 i = 0; i < data.m_index.Count(); ++i)
        indexOutput[*indexOffset + i] = (u16)(data.m_index[i] + *vertexOffset);
    *vertexOffset += count;
    *indexOffset += data.m_index.Count();
}

namespace {

// Gives the vertices of a merged array a constant coordinate where the geoset has no such set of
// its own; a set it does have is left as converted. The pointer must be at the geoset's first
// vertex in the merged array.
void WriteTexCoord(const CIGrGeoset *geoset, void *vertices, u32 mergedFvf, u32 stride, const GrVec2 &uv,
                   u32 texCoord) {
    const CIGrGeosetData &data = *geoset->m_data;
    const u32 texCount = GR_FVF_TEXCOORD_COUNT(mergedFvf);
    ASSERT(texCoord < texCount);
    if (data.m_vertexFvf & (GR_FVF_TEXCOORD0 << texCoord)) return;
    // Texture sets come last in a vertex, 8 bytes each. With position, normal and two sets, set 1
    // starts at 24 + 8 = 32.
    u8 *p = (u8 *)vertices + GrFvfGetSize(mergedFvf & ~GR_FVF_TEXCOORD_MASK) + 8 * texCoord;
    for (u32 i = 0; i < data.m_activeVertexCount; ++i, p += stride) memcpy(p, &uv, sizeof(uv));
}

} // namespace

void IGrGeosetFillTexCoord(const CIGrGeoset *geoset, void *vertices, u32 mergedFvf, u32 stride,
                           const GrVec2 &uv, u32 texCoord) {
    WriteTexCoord(geoset, vertices, mergedFvf, stride, uv, texCoord);
}

void IGrGeosetClearTexCoord(const CIGrGeoset *geoset, void *vertices, u32 mergedFvf, u32 stride,
                            u32 texCoord) {
    WriteTexCoord(geoset, vertices, mergedFvf, stride, {0, 0}, texCoord);
}

// The pointer leads into the current data block, so it must not be kept across
// GrGeosetReplaceIndices, which releases that block.
void IGrGeosetGetIndices(u32 geosetId, u32 *indexCount, const u16 **indices, u32 *activeVertexCount) {
    const CIGrGeosetData &data = *DerefGeoset(geosetId)->m_data;
    *indexCount = data.m_index.Count();
    *indices = data.m_index.Ptr();
    *activeVertexCount = data.m_activeVertexCount;
}

// Reports the stored vertex count, which can exceed the active count given by IGrGeosetGetIndices
// after the indices were replaced.
void IGrGeosetGetVertices(u32 geosetId, u32 *vertexCount, const void **vertices, u32 *fvf) {
    const CIGrGeosetData &data = *DerefGeoset(geosetId)->m_data;
    *vertexCount = data.m_vertexCount;
    *vertices = data.m_vertex.Ptr();
    *fvf = data.m_vertexFvf;
}
