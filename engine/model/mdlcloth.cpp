/*
 * Turns shipped cloth records into larger ones that also carry springs, an optional reduced mesh
 * and the mapping of the remaining vertices onto it. Each record is first checked and copied out
 * of its packed bytes, then processed and appended to the output. The order of the steps matters:
 * building the transition mesh renumbers the vertices, so per-vertex words and weights are
 * remapped through the same table, and the springs are computed only afterwards. A reduced mesh
 * that proves unusable is dropped while the record goes on without it, whereas a bad full mesh
 * fails the whole call.
 */
#include "engine/model/mdlcloth.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlwalk.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

constexpr f32 SPRING_MIN_LENGTH = 1e-3f;
// Positions the welding of the adjacency can key (its cell key is an integer of the coordinate sum).
constexpr f32 POSITION_LIMIT = 1e8f;

// Reads just the first three floats behind each pointer, so it can be given vertices of any stride
// as long as the position comes first.
f32 Distance(const f32 *a, const f32 *b) {
    const f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Half the length of (b - a) x (c - a).
f32 Area(const f32 *a, const f32 *b, const f32 *c) {
    const f32 u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const f32 v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const f32 x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}

// Edges (smaller index, larger index) in order of first insertion.
class CEdgeSet {
public:
    void Add(u32 a, u32 b) {
        // Sorting the ends makes (7, 2) and (2, 7) the same edge, with the key 2 << 16 | 7 =
        // 131079. Both indices must be below 65536, or the key would mix them and the stored u16
        // values would be cut.
        if (a > b) std::swap(a, b);
        // The map stores the edge's position in m_edges, taken before the push. A repeated edge
        // fails the emplace and changes neither container, which keeps the insertion order free of
        // duplicates.
        if (m_seen.emplace(a << 16 | b, (u32)m_edges.size()).second) m_edges.push_back({(u16)a, (u16)b});
    }
    struct Edge {
        u16 a, b;
    };
    const std::vector<Edge> &Edges() const { return m_edges; }
    // The index of an edge in insertion order, or -1.
    i32 Find(u32 a, u32 b) const {
        if (a > b) std::swap(a, b);
        const auto it = m_seen.find(a << 16 | b);
        return it == m_seen.end() ? -1 : (i32)it->second;
    }

private:
    std::unordered_map<u32, u32> m_seen;
    std::vector<Edge> m_edges;
};

void PutF32s(TArray<u8> *out, const f32 *values, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        u8 b[4];
        MdlPutF32(b, values[i]);
        out->AddCount(b, 4);
    }
}

// One shipped record made whole in aligned arrays, or false.
struct Cloth {
    // The layout holds pointers into the shipped bytes, and BloatOne still copies some arrays
    // straight from them, so the input must outlive this object.
    MdlClothLayout l;
    // Counted in floats, not bytes: three for the position and two for each texture set, so two
    // sets give 7 floats, or 28 bytes.
    u32 floatStride = 0;
    TArray<f32> vertices;
    TArray<u16> indices;
    TArray<u32> perVertex;
};

// Does all checks on the input before any mesh work, because the later steps use the indices and
// weight vertices as array subscripts without testing them again. After a false return the object
// may be half filled and must be dropped.
bool ReadCloth(const u8 *at, u32 bytes, Cloth *c) {
    MdlClothLayout &l = c->l;
    if (!MdlWalkCloth(at, bytes, false, &l)) return false;
    const u32 v = l.vertexCount;
    // With the locked count held to at most the vertex count, the later v - lock cannot wrap
    // around.
    if (l.texSets > MDL_CLOTH_MAX_TEXTURE_SETS || l.lockCount > v || !l.indexCount || l.indexCount % 3)
        return false;
    c->floatStride = 3 + 2 * l.texSets;
    c->vertices.SetCount(v * c->floatStride);
    for (u32 i = 0; i < v * c->floatStride; ++i) c->vertices[i] = MdlGetF32(l.vertices + 4 * i);
    for (u32 i = 0; i < v; ++i)
        for (u32 k = 0; k < 3; ++k) {
            const f32 p = c->vertices[i * c->floatStride + k];
            // The negated comparison also catches NaN, which would pass a plain "greater than"
            // test.
            if (!(std::fabs(p) <= POSITION_LIMIT)) return false;
        }
    c->indices.SetCount(l.indexCount);
    for (u32 i = 0; i < l.indexCount; ++i) {
        c->indices[i] = MdlGetU16(l.indices + 2 * i);
        if (c->indices[i] >= v) return false;
    }
    c->perVertex.SetCount(l.perVertexCount);
    for (u32 i = 0; i < l.perVertexCount; ++i) c->perVertex[i] = MdlGetU32(l.perVertex + 4 * i);
    for (u32 i = 0; i < l.weightCount; ++i) {
        const u32 vertex = MdlGetU16(l.weights + MDL_CLOTH_WEIGHT_BYTES * i);
        // Weights are stored from the first unlocked vertex on, at vertex - lock. A locked vertex
        // here would make that subscript wrap.
        if (vertex < l.lockCount || vertex >= v) return false;
    }
    return true;
}

// Appends to the output only once nothing can fail any more, so a record that returns false leaves
// none of its own bytes behind. It changes the cloth it is given: vertices, indices and per-vertex
// words may come out in a new order.
bool BloatOne(Cloth &c, TArray<u8> *out) {
    const MdlClothLayout &l = c.l;
    const u32 v = l.vertexCount, lock = l.lockCount, stride = 4 * c.floatStride;
    u32 flags = l.flags;
    // A cloth whose vertices are all locked has nothing to simulate, so it gets no reduced mesh.
    // The flag is set in the local copy that is written out, while l.flags keeps the shipped
    // value.
    bool transition = !(flags & MDL_CLOTH_FLAG_NO_TRANSITION) && v != lock;
    if (!transition) flags |= MDL_CLOTH_FLAG_NO_TRANSITION;

    MeshReduceAdjacency adjacency;
    MeshReduceBuildAdjacency(stride, v, c.vertices.Ptr(), l.indexCount, c.indices.Ptr(),
                             MESH_REDUCE_WELD_TOLERANCE, &adjacency);
    TArray<u16> reduced;
    TArray<u32> newIndex;
    TArray<f32> barycentricWeights;
    TArray<u16> barycentricIndices;
    u32 m = 0;
    if (transition) {
        ClothBuildTransitionMesh(l.texSets, v, &c.vertices, lock, &c.indices, adjacency, &reduced, &m,
                                 &newIndex, &barycentricWeights, &barycentricIndices);
        if (l.flags & MDL_CLOTH_FLAG_ALL_VERTICES) {
            TArray<u32> moved;
            moved.SetCount(v);
            // Each word follows its vertex: if vertex 5 became number 3, word 5 moves to slot 3. A
            // second array is needed because writing in place would overwrite words not yet moved.
            for (u32 i = 0; i < v; ++i) moved[newIndex[i]] = c.perVertex[i];
            c.perVertex = moved;
        }
    }
    // Weights of the unlocked vertices, by their new numbers.
    TArray<f32> weights;
    if (l.weightCount && v > lock) {
        // Starts from zero, so an unlocked vertex that no weight record names gets weight 0.
        weights.SetCount(v - lock);
        weights.ZeroRange(0, v - lock);
        for (u32 i = 0; i < l.weightCount; ++i) {
            const u8 *record = l.weights + MDL_CLOTH_WEIGHT_BYTES * i;
            u32 vertex = MdlGetU16(record);
            // Renumbering keeps locked vertices below lock and unlocked ones at or above it, so
            // the subscript vertex - lock stays in range after the mapping too.
            if (transition) vertex = newIndex[vertex];
            // Maps the byte range 0..255 to 0..1: 255 gives 1.0 and 51 gives 0.2. If two records
            // name the same vertex, the later one wins.
            weights[vertex - lock] = (f32)record[2] / 255.0f;
        }
    }
    MeshReduceAdjacency finalAdjacency;
    // The first adjacency describes the mesh before renumbering. The springs need the one that
    // belongs to the vertices and indices as they stand now.
    MeshReduceBuildAdjacency(stride, v, c.vertices.Ptr(), l.indexCount, c.indices.Ptr(),
                             MESH_REDUCE_WELD_TOLERANCE, &finalAdjacency);
    TArray<u16> springs;
    TArray<f32> restLengths;
    // The spring count is written as a 16-bit field, hence the limit on the number of rest
    // lengths.
    if (!ClothBuildSprings(v, c.floatStride, c.vertices.Ptr(), l.indexCount, c.indices.Ptr(), lock,
                           finalAdjacency, l.bend != 0, &springs, &restLengths) ||
        restLengths.Count() > 0xFFFF)
        return false;
    TArray<u16> transitionSprings;
    TArray<f32> transitionRestLengths;
    if (transition) {
        bool valid = m && reduced.Count();
        if (valid) {
            MeshReduceAdjacency reducedAdjacency;
            // The reduced mesh shares the full mesh's vertex array. Renumbering put its vertices
            // at the front, so passing m as the vertex count is enough to cut it out.
            MeshReduceBuildAdjacency(stride, m, c.vertices.Ptr(), reduced.Count(), reduced.Ptr(),
                                     MESH_REDUCE_WELD_TOLERANCE, &reducedAdjacency);
            // Springs of coinciding ends in the reduced mesh only cost it its transition mesh.
            valid = ClothBuildSprings(m, c.floatStride, c.vertices.Ptr(), reduced.Count(), reduced.Ptr(),
                                      lock, reducedAdjacency, l.bend != 0, &transitionSprings,
                                      &transitionRestLengths) &&
                    transitionRestLengths.Count() <= 0xFFFF &&
                    ClothValidateTransitionMesh(reduced.Count(), reduced.Ptr(), lock, m);
        }
        // Only the reduced mesh and what hangs on it are discarded. The new vertex order stays,
        // since the vertices, indices, weights, per-vertex words and springs already agree on it.
        // Clearing the arrays makes the counts written below come out as 0.
        if (!valid) {
            transition = false;
            flags |= MDL_CLOTH_FLAG_NO_TRANSITION;
            m = 0;
            reduced.Clear();
            transitionSprings.Clear();
            transitionRestLengths.Clear();
            barycentricWeights.Clear();
            barycentricIndices.Clear();
        }
    }
    // Every vertex from m on needs three weights and three indices. With 100 vertices and m = 30,
    // that is 70 vertices and 210 entries in each array.
    const u32 transitionCount = transition ? v - m : 0;
    ASSERTMSG(barycentricWeights.Count() == 3 * transitionCount, "barycentric.Count() == transitionCount");
    ASSERTMSG(barycentricIndices.Count() == transitionCount * 3,
              "barycentricVertIndex.Count() == transitionCount * 3");
    ASSERTMSG(l.indexCount == c.indices.Count(), "pCloth->indexCount == indexBuffer0.Count()");
    ASSERTMSG(stride * v == c.vertices.Bytes(), "vertexSize * pCloth->vertexCount == vertexBuffer.Bytes()");

    // From here on the order and width of each write are the record format: first the counts, then
    // the arrays they size, with no padding. A change here must be matched by whatever reads the
    // bloated record.
    MdlAppendU32(out, l.a);
    MdlAppendU32(out, l.b);
    MdlAppendU32(out, l.value);
    out->Add((u8)flags);
    u8 parameter[4];
    MdlPutF32(parameter, l.parameter);
    out->AddCount(parameter, 4);
    out->Add((u8)l.clothByte);
    out->Add((u8)l.bend);
    out->Add((u8)l.texSets);
    MdlAppendU16(out, v);
    MdlAppendU32(out, l.indexCount);
    MdlAppendU32(out, lock);
    MdlAppendU32(out, l.record36Count);
    MdlAppendU16(out, weights.Count());
    // Counts springs, not spring indices. Ten springs are written as 10 here, but the index array
    // further down holds 20 entries, two ends for each.
    MdlAppendU16(out, restLengths.Count());
    MdlAppendU16(out, transitionRestLengths.Count());
    MdlAppendU16(out, m);
    MdlAppendU32(out, reduced.Count());
    out->AddCount(l.wordsA, 4 * l.a);
    out->AddCount(l.wordsB, 4 * l.b);
    for (u32 i = 0; i < c.perVertex.Count(); ++i) MdlAppendU32(out, c.perVertex[i]);
    PutF32s(out, c.vertices.Ptr(), c.vertices.Count());
    MdlAppendU16s(out, c.indices.Ptr(), c.indices.Count());
    out->AddCount(l.records36, MDL_CLOTH_RECORD36_BYTES * l.record36Count);
    PutF32s(out, weights.Ptr(), weights.Count());
    MdlAppendU16s(out, springs.Ptr(), springs.Count());
    PutF32s(out, restLengths.Ptr(), restLengths.Count());
    MdlAppendU16s(out, transitionSprings.Ptr(), transitionSprings.Count());
    PutF32s(out, transitionRestLengths.Ptr(), transitionRestLengths.Count());
    MdlAppendU16s(out, reduced.Ptr(), reduced.Count());
    PutF32s(out, barycentricWeights.Ptr(), barycentricWeights.Count());
    MdlAppendU16s(out, barycentricIndices.Ptr(), barycentricIndices.Count());
    return true;
}

} // namespace

// Records lie back to back, and the length of one is known only after it has been read, so they
// must be taken in order. On failure the output still holds the records already finished.
bool MdlBloatCloth(u32 size, u32 count, const u8 *records, TArray<u8> *output) {
    const u8 *at = records, *end = records + size;
    for (u32 i = 0; i < count; ++i) {
        Cloth cloth;
        if (!ReadCloth(at, (u32)(end - at), &cloth) || !BloatOne(cloth, output)) return false;
        at += cloth.l.bytes;
    }
    return true;
}

bool ClothBuildSprings(u32 vertexCount, u32 floatStride, const f32 *vertices, u32 indexCount,
                       const u16 *indices, u32 lockCount, const MeshReduceAdjacency &adjacency, bool bend,
                       TArray<u16> *springs, TArray<f32> *restLengths) {
    springs->Clear();
    restLengths->Clear();
    CEdgeSet edges;
    for (u32 t = 0; 3 * t + 2 < indexCount; ++t) {
        const u16 *tri = indices + 3 * t;
        for (u32 k = 0; k < 3; ++k) edges.Add(tri[k], tri[(k + 1) % 3]);
        if (!bend) continue;
        for (u32 k = 0; k < 3; ++k) {
            // The adjacency has one entry per triangle edge: slot 3 * t + k names the triangle
            // across the edge from corner k to the next, and a negative value means there is none.
            const i32 across = adjacency.exact[3 * t + k];
            if (across < 0) continue;
            // The neighbour holds the edge the other way round; its third corner faces this one's.
            const u16 a = tri[k], b = tri[(k + 1) % 3], far = tri[(k + 2) % 3];
            const u16 *other = indices + 3 * across;
            for (u32 j = 0; j < 3; ++j) {
                // Looks for the shared edge running from b to a. For triangles (0, 1, 2) and (2,
                // 1, 3), the edge 1-2 is found at j = 0, the far corners are 0 and 3, and the
                // spring 0-3 is added. The second triangle finds the same pair again, and the edge
                // set drops it.
                if (other[j] != b || other[(j + 1) % 3] != a) continue;
                const u16 opposite = other[(j + 2) % 3];
                ASSERTMSG(opposite < vertexCount, "face[0] < vertexCount");
                // Two triangles on the same three corners, back to back, share their far corner.
                // Adding it would make an edge from a vertex to itself, whose zero length fails
                // the whole build.
                if (opposite != far) edges.Add(far, opposite);
                break;
            }
        }
    }
    for (const CEdgeSet::Edge &e : edges.Edges()) {
        // Skipped before the length test, so locked vertices that coincide do not make the build
        // fail.
        if (e.a < lockCount && e.b < lockCount) continue;
        const f32 distance = Distance(vertices + e.a * floatStride, vertices + e.b * floatStride);
        // Written as a negated range so that a NaN distance is refused along with short and
        // infinite ones. Springs found before the failing one stay in the output arrays.
        if (!(distance > SPRING_MIN_LENGTH && distance < HUGE_VALF)) return false;
        springs->Add(e.a);
        springs->Add(e.b);
        restLengths->Add(distance);
    }
    return true;
}

void ClothBuildTransitionMesh(u32 texSets, u32 vertexCount, TArray<f32> *vertices, u32 lockCount,
                              TArray<u16> *indices, const MeshReduceAdjacency &adjacency,
                              TArray<u16> *reducedIndices, u32 *reducedVertexCount, TArray<u32> *newIndex,
                              TArray<f32> *barycentricWeights, TArray<u16> *barycentricIndices) {
    const u32 floatStride = 3 + 2 * texSets;
    // Sets one texture coordinate bit for each set: for two sets, (1 << 2) - 1 = 3 sets the first
    // two. The assert below checks that the format's size agrees with the stride.
    const u32 format = GR_FVF_POSITION | ((1u << texSets) - 1) * GR_FVF_TEXCOORD0;
    ASSERT(GrFvfGetSize(format) == 4 * floatStride);
    TArray<u16> locked;
    for (u32 i = 0; i < lockCount; ++i) locked.Add((u16)i);
    reducedIndices->Clear();
    // The division is an integer one: 600 indices pass 100, and a single triangle passes 0. An
    // empty result is allowed and leads to a reduced vertex count of 0.
    MeshReduceByCount(format, vertexCount, vertices->Ptr(), indices->Count(), indices->Ptr(), lockCount,
                      locked.Ptr(), adjacency, indices->Count() / 6, 100, 100, reducedIndices);

    // New numbers: locked vertices first, then by first use in the reduced list, the full list, the rest.
    constexpr u32 NONE = 0xFFFFFFFF;
    newIndex->SetCount(vertexCount);
    for (u32 i = 0; i < vertexCount; ++i) (*newIndex)[i] = i < lockCount ? i : NONE;
    u32 next = lockCount;
    auto place = [&](u32 old) {
        // The first use decides the number. With two locked vertices and a reduced list 5, 1, 3,
        // vertex 5 becomes 2, vertex 1 keeps its number and vertex 3 stays 3.
        if ((*newIndex)[old] == NONE) (*newIndex)[old] = next++;
    };
    // The reduced list must go first: it packs the reduced mesh's vertices right behind the locked
    // ones, so that this mesh uses only the front of the vertex array.
    for (u32 i = 0; i < reducedIndices->Count(); ++i) place((*reducedIndices)[i]);
    for (u32 i = 0; i < indices->Count(); ++i) place((*indices)[i]);
    // Numbers the vertices no triangle uses as well, so the table is a complete permutation and no
    // vertex is lost in the move.
    for (u32 i = 0; i < vertexCount; ++i) place(i);
    ASSERTMSG(next == vertexCount, "index == vb->Count() / stride");
    TArray<f32> moved;
    moved.SetCount(vertices->Count());
    for (u32 i = 0; i < vertexCount; ++i)
        memcpy(moved.Ptr() + (*newIndex)[i] * floatStride, vertices->Ptr() + i * floatStride,
               4 * floatStride);
    *vertices = moved;
    // Taken from the indices really used, so it can fall below the locked count when the reduced
    // mesh leaves out the last locked vertices. The validation refuses such a mesh.
    u32 largest = 0;
    for (u32 i = 0; i < reducedIndices->Count(); ++i) {
        (*reducedIndices)[i] = (u16)(*newIndex)[(*reducedIndices)[i]];
        largest = std::max<u32>(largest, (*reducedIndices)[i] + 1u);
    }
    for (u32 i = 0; i < indices->Count(); ++i) (*indices)[i] = (u16)(*newIndex)[(*indices)[i]];
    *reducedVertexCount = largest;
    barycentricWeights->Clear();
    barycentricIndices->Clear();
    // Must come after both the vertices and the reduced indices have their new numbers, because it
    // looks one up through the other.
    if (reducedIndices->Count())
        ClothComputeBarycentrics(floatStride, vertices->Ptr(), largest, vertexCount, reducedIndices->Count(),
                                 reducedIndices->Ptr(), barycentricWeights, barycentricIndices);
}

// Tries every triangle for every vertex, so the cost grows with the product of the two counts.
void ClothComputeBarycentrics(u32 floatStride, const f32 *vertices, u32 firstVertex, u32 vertexCount,
                              u32 indexCount, const u16 *indices, TArray<f32> *weights,
                              TArray<u16> *vertexIndices) {
    ASSERT(indexCount >= 3);
    for (u32 p = firstVertex; p < vertexCount; ++p) {
        const f32 *P = vertices + p * floatStride;
        f32 best = HUGE_VALF, bestWeights[3] = {1, 0, 0};
        const u16 *bestTriangle = indices;
        for (u32 t = 0; 3 * t + 2 < indexCount; ++t) {
            const u16 *tri = indices + 3 * t;
            const f32 *A = vertices + tri[0] * floatStride, *B = vertices + tri[1] * floatStride,
                      *C = vertices + tri[2] * floatStride;
            // Each weight is the area of the triangle P forms with the opposite edge. Areas have
            // no sign, so for P outside the triangle the weighted point still falls inside it.
            // With A (0,0,0), B (1,0,0), C (0,1,0) and P (1,1,0), all three areas are 0.5, the
            // point is (1/3, 1/3, 0) and the squared distance about 0.89. For P inside, the
            // distance is 0 apart from rounding.
            f32 w[3] = {Area(P, B, C), Area(P, C, A), Area(P, A, B)};
            const f32 sum = w[0] + w[1] + w[2];
            // Guards the division below, and passes over a NaN sum too.
            if (!(sum > 0)) continue;
            f32 distance = 0;
            for (u32 k = 0; k < 3; ++k) w[k] /= sum;
            for (u32 k = 0; k < 3; ++k) {
                const f32 d = w[0] * A[k] + w[1] * B[k] + w[2] * C[k] - P[k];
                distance += d * d;
            }
            if (distance < best) {
                best = distance;
                bestTriangle = tri;
                memcpy(bestWeights, w, sizeof(w));
            }
        }
        weights->AddCount(bestWeights, 3);
        vertexIndices->AddCount(bestTriangle, 3);
    }
}

bool ClothValidateTransitionMesh(u32 indexCount, const u16 *indices, u32 lockCount, u32 reducedVertexCount) {
    if (!indexCount || !indices || indexCount % 3 || !lockCount || lockCount > reducedVertexCount)
        return false;
    // Sized by the reduced vertex count, so the range test in the loop must come before the index
    // is used as a subscript.
    std::vector<bool> used(reducedVertexCount, false);
    for (u32 i = 0; i < indexCount; ++i) {
        if (indices[i] >= reducedVertexCount) return false;
        used[indices[i]] = true;
    }
    for (u32 i = 0; i < lockCount; ++i)
        if (!used[i]) return false;
    CEdgeSet edges;
    for (u32 i = 0; i < indexCount; i += 3)
        for (u32 k = 0; k < 3; ++k) edges.Add(indices[i + k], indices[i + (k + 1) % 3]);
    const std::vector<CEdgeSet::Edge> &list = edges.Edges();
    // Lists for each vertex the edges that touch it, so the search below need not scan the whole
    // edge list. An edge with two equal ends is entered once.
    std::vector<std::vector<u32>> edgesOf(reducedVertexCount);
    for (u32 e = 0; e < list.size(); ++e) {
        edgesOf[list[e].a].push_back(e);
        if (list[e].b != list[e].a) edgesOf[list[e].b].push_back(e);
    }
    std::vector<bool> marked(list.size(), false), reached(reducedVertexCount, false);
    std::vector<u32> stack;
    // Floods outward from each locked vertex not yet reached. A vertex is flagged when it is
    // pushed, not when it is popped, so it enters the stack at most once and the loop ends.
    for (u32 start = 0; start < lockCount; ++start) {
        if (reached[start]) continue;
        reached[start] = true;
        stack.push_back(start);
        while (!stack.empty()) {
            const u32 vertex = stack.back();
            stack.pop_back();
            for (u32 e : edgesOf[vertex]) {
                // Marks edges rather than vertices, including those leading back to a vertex
                // already reached; otherwise the closing edge of a triangle would be reported as
                // loose.
                marked[e] = true;
                const u32 other = list[e].a == vertex ? list[e].b : list[e].a;
                if (!reached[other]) {
                    reached[other] = true;
                    stack.push_back(other);
                }
            }
        }
    }
    bool valid = true;
    for (u32 e = 0; e < list.size(); ++e) {
        // An edge left unmarked belongs to a piece with no locked vertex, such as a separate
        // triangle (4, 5, 6) when only 0 and 1 are locked. The loop carries on after the first one
        // so that each is logged.
        if (marked[e]) continue;
        LogPrintfA(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", (u32)list[e].a,
                   (u32)list[e].b);
        valid = false;
    }
    return valid;
}
