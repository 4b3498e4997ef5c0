// The edge-collapse reducer. Every structure is sized up front from the vertex and index counts: the corners
// of the faces (their vertex uses, and the edge uses that start at them), the faces, the face keys (one per
// distinct vertex triple) and the edges, with free lists for removed edges and face keys. Rings (a vertex's
// uses, an edge's uses, a key's faces) are doubly linked through index arrays.
#include "base/core/assert.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "base/rtl/priq.h"
#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr u32 NONE = 0xFFFFFFFF;
constexpr u32 EDGE_BORDER = 2; // no neighbour across it even after welding
constexpr u32 EDGE_SEAM = 4;   // the welded neighbour differs from the exact one
constexpr f32 INFINITE_COST = std::numeric_limits<f32>::infinity();
constexpr f32 FLIP_PENALTY = 4;
constexpr f32 TEXTURE_AREA_KEPT = 0.6f;
constexpr f32 NORMAL_EPSILON = 0.001f;

// The fast square root of a cost, normal or area; 0 for what is not positive.
f32 FastSqrt(f32 value) {
    if (!(value > 0)) return 0;
    MathSqrt(&value);
    return value;
}

// A range over a scratch array's elements.
struct Items {
    const TArray<u32> &array;
    const u32 *begin() const { return array.Ptr(); }
    const u32 *end() const { return array.Ptr() + array.Count(); }
};

struct Vec3 {
    f32 x, y, z;
};
Vec3 Sub(const Vec3 &a, const Vec3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(const Vec3 &a, const Vec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
f32 Dot(const Vec3 &a, const Vec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 FastUnit(const Vec3 &v) {
    f32 lengthSq = Dot(v, v);
    if (!(lengthSq > 0)) return {0, 0, 0};
    MathRsqrt(&lengthSq);
    return {v.x * lengthSq, v.y * lengthSq, v.z * lengthSq};
}

// The plane quadric: a², ab, ac, ad, b², bc, bd, c², cd, d², and its weight.
struct Quadric {
    f32 c[10];
    f32 w;
    void Add(const Quadric &q) {
        for (u32 i = 0; i < 10; ++i) c[i] += q.c[i];
        w += q.w;
    }
    static Quadric Plane(const Vec3 &n, f32 d, f32 scale, f32 weight) {
        const f32 p[4] = {n.x, n.y, n.z, d};
        Quadric q;
        u32 k = 0;
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = i; j < 4; ++j) q.c[k++] = p[i] * p[j] * scale;
        q.w = weight;
        return q;
    }
    // |p' Q p| with p = (x, y, z, 1).
    f32 Evaluate(const Vec3 &p) const {
        const f32 x = p.x, y = p.y, z = p.z;
        return std::fabs(c[0] * x * x + 2 * c[1] * x * y + 2 * c[2] * x * z + 2 * c[3] * x + c[4] * y * y +
                         2 * c[5] * y * z + 2 * c[6] * y + c[7] * z * z + 2 * c[8] * z + c[9]);
    }
};

// The texture quadric: W, W u, W v, W (u² + v²).
struct TexQuadric {
    f32 w, su, sv, s2;
    void Add(const TexQuadric &t) {
        w += t.w;
        su += t.su;
        sv += t.sv;
        s2 += t.s2;
    }
    f32 Error(f32 u, f32 v) const {
        if (!(w > 0)) return 0;
        const f32 r = FastSqrt((w * (u * u + v * v) - 2 * (u * su + v * sv) + s2) / w);
        return FastSqrt(w * r * 1.4142135f / 6.2831855f);
    }
};

struct Vertex {
    TexQuadric tex;
    u32 index;
    bool locked;
    bool merged; // collapsed into another vertex: no uses left
    Vec3 position;
    Quadric quadric;
    i32 shared;  // its shared-vertex group, -1 for none
    u32 useHead; // first corner of its ring of vertex uses
};

struct Edge {
    u32 key; // min << 16 | max of its vertex indices
    THashLink link;
    TFloatPriority<Edge> priority;
    u32 flags;
    u32 v[2]; // as the face that made it first walks it
    u32 collapseVertex;
    u32 visit;
    u32 euPtr; // its ring of edge uses: the first corner whose use (from corner k to k + 1) lies on it
    u32 useCount;
    u32 nextFree;
};

struct FaceKey {
    u32 key0, key1; // hi << 16 | lo and mid << 8 of the sorted triple
    THashLink link;
    u32 faceHead;
    u32 faceCount;
    u32 nextFree;
};

// Ring links held in index arrays: an element's next and previous.
struct Ring {
    TArray<u32> next, prev;
    void Init(u32 count) {
        next.SetCount(count);
        prev.SetCount(count);
    }
    void Link(u32 *head, u32 element) {
        if (*head == NONE) {
            *head = element;
            next[element] = prev[element] = element;
            return;
        }
        const u32 tail = prev[*head];
        next[tail] = element;
        prev[element] = tail;
        next[element] = *head;
        prev[*head] = element;
    }
    void Unlink(u32 *head, u32 element) {
        if (next[element] == element) {
            *head = NONE;
        } else {
            next[prev[element]] = next[element];
            prev[next[element]] = prev[element];
            if (*head == element) *head = next[element];
        }
        next[element] = prev[element] = NONE;
    }
    // The ring's elements in order (the walk may change the ring, so it works on a copy).
    void Collect(u32 head, TArray<u32> *out) const {
        out->SetCount(0);
        if (head == NONE) return;
        u32 e = head;
        do {
            out->Add(e);
            e = next[e];
        } while (e != head);
    }
};

class MeshReducer {
public:
    MeshReducer(u32 vertexFormat, u32 vertexCount, const void *vertices, u32 indexCount, const u16 *indices);
    void MeshReducerSetup(const MeshReduceAdjacency &adjacency, f32 borderWeight, f32 seamWeight);
    void Lock(u32 count, const u16 *indices);
    void MeshReducerRun(f32 threshold, u32 collapseTarget, bool byCount);
    void MeshReducerOutput(TArray<u16> *out) const;

private:
    // Vertex corners of face f: 3f, 3f + 1, 3f + 2; the edge use of corner c runs from c to Following(c).
    static u32 Following(u32 c) { return c % 3 == 2 ? c - 2 : c + 1; }
    static u32 Preceding(u32 c) { return c % 3 == 0 ? c + 2 : c - 1; }
    static u32 vuPtr(u32 use, u32 end) { return end ? Following(use) : use; }
    static u32 EdgeKey(u32 a, u32 b) { return a < b ? a << 16 | b : b << 16 | a; }

    Edge *FindEdge(u32 a, u32 b) const { return m_edgeTable.Find(EdgeKey(a, b)); }
    Edge *FindOrCreateEdge(u32 from, u32 to);
    void LinkEdgeUse(u32 corner, Edge *edge);
    void UnlinkEdgeUse(u32 corner);
    void FreeEdge(Edge *edge);
    void LinkFace(u32 face);
    void UnlinkFace(u32 face);
    void RemoveFace(u32 face);
    bool IsDegenerate(u32 face) const;

    const Vec3 &Position(u32 v) const { return m_vertices[v].position; }
    void TexCoords(u32 v, f32 *u, f32 *w) const;
    f32 TexArea(u32 a, u32 b, u32 c) const;
    f32 FaceArea(u32 face, Vec3 *unitNormal) const;

    void MeshReducerEdgeCost(Edge *edge);
    bool MeshReducerCollapseValid(u32 v, u32 k);
    void ParallelEdges(Edge *edge, TArray<u32> *pairs);
    void MeshReducerCollapseEdge(u32 collapse, u32 kept);
    void MeshReducerMergeVertex(u32 v, u32 k);

    // Source.
    const u8 *m_vertexData;
    u32 m_vertexSize, m_texOffset;
    u32 m_vertexCount, m_faceCount;
    // Vertices and their shared-vertex groups (count, members).
    std::unique_ptr<Vertex[]> m_vertices;
    TArray<u32> m_groupStart, m_groupCount;
    TArray<u16> m_groupMembers;
    // Corners (vertex uses): vPtr, the vertex of each; the ring of the vertex's uses; the edge of the
    // corner's edge use and the ring of the edge's uses. The two vertex uses of edge use c are vuPtr(c, 0)
    // and vuPtr(c, 1).
    TArray<u32> vPtr, m_cornerEdge;
    Ring m_vertexUses, m_edgeUses;
    // Faces: alive, face key, ring of the key's faces, visit stamp.
    TArray<u8> m_faceAlive;
    TArray<u32> m_faceKey, m_faceVisit;
    Ring m_keyFaces;
    // Edges and face keys with their free lists; the edge array is never reallocated.
    std::unique_ptr<Edge[]> m_edges;
    u32 m_edgeCapacity, m_edgeCount = 0, m_edgeFree = NONE;
    std::unique_ptr<FaceKey[]> m_faceKeys;
    u32 m_faceKeyCount = 0, m_faceKeyFree = NONE;
    // Declared after the arrays whose elements they link (they are destroyed first).
    TPriQDeclare<Edge, PriQOrderFloat, offsetof(Edge, priority)> m_queue;
    THashDeclare<Edge, HashKeyU32, offsetof(Edge, link)> m_edgeTable;
    THashDeclare<FaceKey, HashKeyNone, offsetof(FaceKey, link)> m_faceTable;
    // The walk stamp and the scratch lists of this reducer.
    u32 m_visit = 0;
    TArray<u32> m_scratch, m_scratch2, m_uses, m_pairs;
};

MeshReducer::MeshReducer(u32 vertexFormat, u32 vertexCount, const void *vertices, u32 indexCount,
                         const u16 *indices)
    : m_vertexData((const u8 *)vertices), m_vertexSize(GrFvfGetSize(vertexFormat)),
      m_vertexCount(vertexCount), m_faceCount(indexCount / 3), m_edgeCapacity(indexCount) {
    ASSERT(m_vertexSize >= 12);
    m_texOffset = (vertexFormat & GR_FVF_TEXCOORD_MASK) ? GrFvfGetSize(vertexFormat & 0xFF) : 0;
    m_vertices.reset(new Vertex[vertexCount]);
    for (u32 i = 0; i < vertexCount; ++i) {
        Vertex &v = m_vertices[i];
        memset(&v, 0, sizeof(v));
        v.index = i;
        v.shared = -1;
        v.useHead = NONE;
        memcpy(&v.position, m_vertexData + (size_t)i * m_vertexSize, 12);
    }
    vPtr.SetCount(indexCount);
    m_cornerEdge.SetCount(indexCount);
    m_vertexUses.Init(indexCount);
    m_edgeUses.Init(indexCount);
    for (u32 c = 0; c < indexCount; ++c) {
        ASSERT(indices[c] < vertexCount);
        vPtr[c] = indices[c];
        m_cornerEdge[c] = NONE;
    }
    m_faceAlive.SetCount(m_faceCount);
    m_faceKey.SetCount(m_faceCount);
    m_faceVisit.SetCount(m_faceCount);
    m_keyFaces.Init(m_faceCount);
    m_edges.reset(new Edge[m_edgeCapacity ? m_edgeCapacity : 1]);
    m_edgeTable.m_maxSlotCount = MeshReduceTableSlots(indexCount);
    m_faceTable.m_maxSlotCount = MeshReduceTableSlots(m_faceCount);
    m_faceKeys.reset(new FaceKey[m_faceCount ? m_faceCount : 1]);
}

void MeshReducer::TexCoords(u32 v, f32 *u, f32 *w) const {
    f32 uv[2] = {0, 0};
    if (m_texOffset) memcpy(uv, m_vertexData + (size_t)v * m_vertexSize + m_texOffset, 8);
    *u = uv[0];
    *w = uv[1];
}

f32 MeshReducer::TexArea(u32 a, u32 b, u32 c) const {
    if (!m_texOffset) return 0;
    f32 ua, va, ub, vb, uc, vc;
    TexCoords(a, &ua, &va);
    TexCoords(b, &ub, &vb);
    TexCoords(c, &uc, &vc);
    return 0.5f * std::fabs((ub - ua) * (vc - va) - (vb - va) * (uc - ua));
}

// The face's area (full-precision root) and unit normal.
f32 MeshReducer::FaceArea(u32 face, Vec3 *unitNormal) const {
    const Vec3 &p0 = Position(vPtr[3 * face]);
    const Vec3 n = Cross(Sub(Position(vPtr[3 * face + 1]), p0), Sub(Position(vPtr[3 * face + 2]), p0));
    const f32 length = std::sqrt(Dot(n, n));
    *unitNormal = length > 0 ? Vec3{n.x / length, n.y / length, n.z / length} : Vec3{0, 0, 0};
    return length / 2;
}

bool MeshReducer::IsDegenerate(u32 face) const {
    const u32 a = vPtr[3 * face], b = vPtr[3 * face + 1], c = vPtr[3 * face + 2];
    return a == b || b == c || a == c;
}

Edge *MeshReducer::FindOrCreateEdge(u32 from, u32 to) {
    if (Edge *edge = FindEdge(from, to)) return edge;
    Edge *edge;
    if (m_edgeFree != NONE) {
        edge = &m_edges[m_edgeFree];
        m_edgeFree = edge->nextFree;
    } else {
        // At most one edge per live edge use: the reserve is never outgrown.
        ASSERTMSG(m_edgeCount < m_edgeCapacity, "oldPtr == newPtr");
        edge = &m_edges[m_edgeCount++];
    }
    edge->key = EdgeKey(from, to);
    edge->flags = 0;
    edge->v[0] = from;
    edge->v[1] = to;
    edge->collapseVertex = to;
    edge->visit = 0;
    edge->euPtr = NONE;
    edge->useCount = 0;
    edge->nextFree = NONE;
    edge->priority.SetPriority(0);
    m_edgeTable.Add(edge, HashU32(edge->key));
    return edge;
}

void MeshReducer::FreeEdge(Edge *edge) {
    edge->priority.Unlink();
    m_edgeTable.Unlink(edge);
    edge->nextFree = m_edgeFree;
    m_edgeFree = (u32)(edge - m_edges.get());
}

void MeshReducer::LinkEdgeUse(u32 corner, Edge *edge) {
    m_cornerEdge[corner] = (u32)(edge - m_edges.get());
    m_edgeUses.Link(&edge->euPtr, corner);
    ++edge->useCount;
}

void MeshReducer::UnlinkEdgeUse(u32 corner) {
    const u32 index = m_cornerEdge[corner];
    if (index == NONE) return;
    Edge *edge = &m_edges[index];
    m_edgeUses.Unlink(&edge->euPtr, corner);
    m_cornerEdge[corner] = NONE;
    if (!--edge->useCount) FreeEdge(edge);
}

void MeshReducer::LinkFace(u32 face) {
    u32 t[3] = {vPtr[3 * face], vPtr[3 * face + 1], vPtr[3 * face + 2]};
    if (t[0] > t[1]) std::swap(t[0], t[1]);
    if (t[1] > t[2]) std::swap(t[1], t[2]);
    if (t[0] > t[1]) std::swap(t[0], t[1]);
    const u32 key0 = t[2] << 16 | t[0], key1 = t[1] << 8;
    const u32 hash = key0 ^ key1;
    FaceKey *key = m_faceTable.FindHash(hash);
    while (key && (key->key0 != key0 || key->key1 != key1)) key = m_faceTable.FindHashNext(key, hash);
    if (!key) {
        if (m_faceKeyFree != NONE) {
            key = &m_faceKeys[m_faceKeyFree];
            m_faceKeyFree = key->nextFree;
        } else {
            ASSERT(m_faceKeyCount < m_faceCount);
            key = &m_faceKeys[m_faceKeyCount++];
        }
        key->key0 = key0;
        key->key1 = key1;
        key->faceHead = NONE;
        key->faceCount = 0;
        key->nextFree = NONE;
        m_faceTable.Add(key, hash);
    }
    m_faceKey[face] = (u32)(key - m_faceKeys.get());
    m_keyFaces.Link(&key->faceHead, face);
    ++key->faceCount;
}

void MeshReducer::UnlinkFace(u32 face) {
    FaceKey *key = &m_faceKeys[m_faceKey[face]];
    m_keyFaces.Unlink(&key->faceHead, face);
    if (!--key->faceCount) {
        m_faceTable.Unlink(key);
        key->nextFree = m_faceKeyFree;
        m_faceKeyFree = (u32)(key - m_faceKeys.get());
    }
    m_faceKey[face] = NONE;
}

void MeshReducer::RemoveFace(u32 face) {
    for (u32 c = 3 * face; c < 3 * face + 3; ++c) {
        UnlinkEdgeUse(c);
        m_vertexUses.Unlink(&m_vertices[vPtr[c]].useHead, c);
    }
    UnlinkFace(face);
    m_faceAlive[face] = 0;
}

void MeshReducer::MeshReducerSetup(const MeshReduceAdjacency &adjacency, f32 borderWeight, f32 seamWeight) {
    // Shared-vertex groups from the weld groups.
    const TArray<u16> &groups = adjacency.weldGroups;
    for (u32 at = 0; at < groups.Count(); at += 1 + groups[at]) {
        const u32 group = m_groupStart.Count(), count = groups[at];
        ASSERT(at + count < groups.Count());
        m_groupStart.Add(m_groupMembers.Count());
        m_groupCount.Add(count);
        for (u32 i = 0; i < count; ++i) {
            const u16 member = groups[at + 1 + i];
            ASSERT(member < m_vertexCount);
            Vertex &v0 = m_vertices[member];
            ASSERTMSG(v0.shared < 0, "v0->shared == NULL");
            v0.shared = (i32)group;
            m_groupMembers.Add(member);
        }
    }
    // Faces, edges and plane quadrics.
    ASSERT(adjacency.exact.Count() >= 3 * m_faceCount && adjacency.welded.Count() >= 3 * m_faceCount);
    for (u32 f = 0; f < m_faceCount; ++f) {
        if (IsDegenerate(f)) {
            m_faceAlive[f] = 0;
            m_faceKey[f] = NONE;
            continue;
        }
        m_faceAlive[f] = 1;
        for (u32 k = 0; k < 3; ++k) {
            const u32 c = 3 * f + k;
            Edge *edge = FindOrCreateEdge(vPtr[c], vPtr[Following(c)]);
            if (adjacency.welded[c] < 0) edge->flags |= EDGE_BORDER;
            if (adjacency.exact[c] != adjacency.welded[c]) edge->flags |= EDGE_SEAM;
            LinkEdgeUse(c, edge);
            m_vertexUses.Link(&m_vertices[vPtr[c]].useHead, c);
        }
        LinkFace(f);
        Vec3 n;
        const f32 area = FaceArea(f, &n);
        const Quadric q = Quadric::Plane(n, -Dot(n, Position(vPtr[3 * f])), area, area);
        for (u32 k = 0; k < 3; ++k) m_vertices[vPtr[3 * f + k]].quadric.Add(q);
    }
    // Texture quadrics, weighted by the area of each vertex's faces.
    if (m_texOffset) {
        for (u32 i = 0; i < m_vertexCount; ++i) {
            Vertex &v = m_vertices[i];
            f32 u, w;
            TexCoords(i, &u, &w);
            const f32 weight = v.quadric.w;
            v.tex = {weight, weight * u, weight * w, weight * (u * u + w * w)};
        }
    }
    // Constraint planes along borders and seams: through the edge, perpendicular to each face on it.
    for (Edge *edge = m_edgeTable.Head(); edge; edge = m_edgeTable.Next(edge)) {
        if (!(edge->flags & (EDGE_BORDER | EDGE_SEAM))) continue;
        const f32 scale =
            ((edge->flags & EDGE_BORDER) ? borderWeight : 0) + ((edge->flags & EDGE_SEAM) ? seamWeight : 0);
        m_edgeUses.Collect(edge->euPtr, &m_scratch);
        for (const u32 &c : Items{m_scratch}) {
            Vec3 n;
            const f32 area = FaceArea(c / 3, &n);
            const Vec3 &first = Position(vPtr[vuPtr(c, 0)]);
            const Vec3 m = FastUnit(Cross(n, Sub(Position(vPtr[vuPtr(c, 1)]), first)));
            const Quadric q = Quadric::Plane(m, -Dot(m, first), area * scale, area);
            m_vertices[edge->v[0]].quadric.Add(q);
            m_vertices[edge->v[1]].quadric.Add(q);
        }
    }
    // The members of a shared group share the sums of their quadrics.
    for (u32 g = 0; g < m_groupStart.Count(); ++g) {
        Quadric q{};
        TexQuadric t{};
        for (u32 i = 0; i < m_groupCount[g]; ++i) {
            const Vertex &v = m_vertices[m_groupMembers[m_groupStart[g] + i]];
            q.Add(v.quadric);
            t.Add(v.tex);
        }
        for (u32 i = 0; i < m_groupCount[g]; ++i) {
            Vertex &v = m_vertices[m_groupMembers[m_groupStart[g] + i]];
            v.quadric = q;
            v.tex = t;
        }
    }
}

void MeshReducer::Lock(u32 count, const u16 *indices) {
    for (u32 i = 0; i < count; ++i) {
        ASSERT(indices[i] < m_vertexCount);
        Vertex &v = m_vertices[indices[i]];
        v.locked = true;
        // Seam copies collapse together: a locked vertex locks its copies, so that none of them is chosen to
        // disappear through a parallel edge.
        if (v.shared >= 0) {
            const u32 g = (u32)v.shared;
            for (u32 k = 0; k < m_groupCount[g]; ++k)
                m_vertices[m_groupMembers[m_groupStart[g] + k]].locked = true;
        }
    }
}

bool MeshReducer::MeshReducerCollapseValid(u32 v, u32 k) {
    ++m_visit;
    f32 oldArea = 0, oldTexArea = 0, newTexArea = 0;
    for (u32 c = m_vertices[v].useHead, first = c; c != NONE;) {
        const u32 face = c / 3;
        if (m_faceVisit[face] != m_visit) {
            m_faceVisit[face] = m_visit;
            u32 t[3], moved[3];
            for (u32 i = 0; i < 3; ++i) {
                t[i] = vPtr[3 * face + i];
                moved[i] = t[i] == v ? k : t[i];
            }
            const Vec3 n = Cross(Sub(Position(t[1]), Position(t[0])), Sub(Position(t[2]), Position(t[0])));
            oldArea += FastSqrt(Dot(n, n));
            oldTexArea += TexArea(t[0], t[1], t[2]);
            if (moved[0] != moved[1] && moved[1] != moved[2] && moved[0] != moved[2]) {
                const Vec3 m = Cross(Sub(Position(moved[1]), Position(moved[0])),
                                     Sub(Position(moved[2]), Position(moved[0])));
                if (FastSqrt(Dot(m, m)) < NORMAL_EPSILON && oldArea >= NORMAL_EPSILON) return false;
                if (Dot(n, m) < NORMAL_EPSILON) return false;
                newTexArea += TexArea(moved[0], moved[1], moved[2]);
            }
        }
        c = m_vertexUses.next[c];
        if (c == first) break;
    }
    return !(oldTexArea * TEXTURE_AREA_KEPT > newTexArea);
}

void MeshReducer::MeshReducerEdgeCost(Edge *edge) {
    const Vertex &a = m_vertices[edge->v[0]], &b = m_vertices[edge->v[1]];
    Quadric q = a.quadric;
    q.Add(b.quadric);
    TexQuadric t = a.tex;
    t.Add(b.tex);
    const f32 w = q.w, wt = t.w;
    // The cost of keeping `keep` while `gone` disappears.
    auto cost = [&](const Vertex &gone, const Vertex &keep) {
        if (gone.locked) return INFINITE_COST;
        const f32 geo = (w > 0 ? FastSqrt(q.Evaluate(keep.position) / w) : 0) * w;
        f32 tex = 0;
        if (m_texOffset) {
            f32 u, v;
            TexCoords(keep.index, &u, &v);
            tex = t.Error(u, v) * wt;
        }
        return wt + w > 0 ? (tex + geo) / (wt + w) : 0;
    };
    const f32 costB = cost(a, b), costA = cost(b, a);
    f32 value;
    if (costA > costB) {
        value = costB;
        edge->collapseVertex = edge->v[0];
    } else {
        value = costA;
        edge->collapseVertex = edge->v[1];
    }
    if (value != INFINITE_COST) {
        const u32 gone = edge->collapseVertex, kept = edge->v[0] == gone ? edge->v[1] : edge->v[0];
        bool valid = MeshReducerCollapseValid(gone, kept);
        const i32 g = m_vertices[gone].shared;
        for (u32 i = 0; valid && g >= 0 && i < m_groupCount[(u32)g]; ++i) {
            const u32 member = m_groupMembers[m_groupStart[(u32)g] + i];
            if (member != gone && !m_vertices[member].merged) valid = MeshReducerCollapseValid(member, kept);
        }
        if (!valid) value *= FLIP_PENALTY;
    }
    if (edge->priority.GetPriority() != value || !edge->priority.IsLinked())
        edge->priority.SetPriority(value);
}

// The edges that collapse together with this one, as (collapse vertex, kept vertex) pairs: the edge alone,
// or every edge between a member of one end's shared group and a member of the other's.
void MeshReducer::ParallelEdges(Edge *edge, TArray<u32> *pairs) {
    pairs->SetCount(0);
    const u32 a = edge->v[0], b = edge->v[1];
    const i32 ga = m_vertices[a].shared, gb = m_vertices[b].shared;
    const bool collapseA = edge->collapseVertex == a;
    if ((ga < 0 && gb < 0) || ga == gb) {
        pairs->Add(edge->collapseVertex);
        pairs->Add(collapseA ? b : a);
        return;
    }
    const u32 countA = ga >= 0 ? m_groupCount[(u32)ga] : 1, countB = gb >= 0 ? m_groupCount[(u32)gb] : 1;
    for (u32 i = 0; i < countA; ++i) {
        const u32 x = ga >= 0 ? m_groupMembers[m_groupStart[(u32)ga] + i] : a;
        for (u32 j = 0; j < countB; ++j) {
            const u32 y = gb >= 0 ? m_groupMembers[m_groupStart[(u32)gb] + j] : b;
            if (!FindEdge(x, y)) continue;
            pairs->Add(collapseA ? x : y);
            pairs->Add(collapseA ? y : x);
        }
    }
}

void MeshReducer::MeshReducerCollapseEdge(u32 collapse, u32 kept) {
    // An earlier collapse of the same step may have taken this edge or this vertex already.
    Edge *edge = FindEdge(collapse, kept);
    if (!edge || m_vertices[collapse].merged) return;
    ASSERTMSG(!m_vertices[collapse].locked, "!v0->locked");
    m_edgeUses.Collect(edge->euPtr, &m_scratch2);
    for (const u32 &c : Items{m_scratch2})
        if (m_faceAlive[c / 3]) RemoveFace(c / 3);
    MeshReducerMergeVertex(collapse, kept);
}

void MeshReducer::MeshReducerMergeVertex(u32 v, u32 k) {
    if (v == k || m_vertices[v].merged) return;
    TArray<u32> &uses = m_uses;
    m_vertexUses.Collect(m_vertices[v].useHead, &uses);
    for (const u32 &c : Items{uses}) {
        const u32 face = c / 3;
        if (!m_faceAlive[face]) continue;
        vPtr[c] = k;
        if (IsDegenerate(face)) {
            // The face held both ends: it vanishes with the collapse.
            vPtr[c] = v;
            RemoveFace(face);
            continue;
        }
        m_vertexUses.Unlink(&m_vertices[v].useHead, c);
        m_vertexUses.Link(&m_vertices[k].useHead, c);
        for (const u32 use : {c, Preceding(c)}) {
            UnlinkEdgeUse(use);
            LinkEdgeUse(use, FindOrCreateEdge(vPtr[use], vPtr[Following(use)]));
        }
        UnlinkFace(face);
        LinkFace(face);
    }
    Vertex &gone = m_vertices[v], &kept = m_vertices[k];
    kept.quadric.Add(gone.quadric);
    kept.tex.Add(gone.tex);
    gone.merged = true;
    // Re-cost every edge around the kept vertex, each once.
    ++m_visit;
    const u32 stamp = m_visit;
    m_vertexUses.Collect(kept.useHead, &uses);
    for (const u32 &c : Items{uses}) {
        for (const u32 use : {c, Preceding(c)}) {
            Edge *edge = &m_edges[m_cornerEdge[use]];
            if (edge->visit == stamp) continue;
            edge->visit = stamp;
            MeshReducerEdgeCost(edge);
            if (!edge->priority.IsLinked()) m_queue.Add(edge);
        }
    }
}

void MeshReducer::MeshReducerRun(f32 threshold, u32 collapseTarget, bool byCount) {
    for (Edge *edge = m_edgeTable.Head(); edge; edge = m_edgeTable.Next(edge)) {
        MeshReducerEdgeCost(edge);
        if (!edge->priority.IsLinked()) m_queue.Add(edge);
    }
    u32 collapses = 0;
    for (;;) {
        Edge *edge = m_queue.Root();
        if (!edge) break;
        if (byCount ? collapses >= collapseTarget : edge->priority.GetPriority() >= threshold) break;
        m_queue.Dequeue();
        const f32 cost = edge->priority.GetPriority();
        if (cost == INFINITE_COST) break;
        // Ready only when no edge that collapses with it costs more.
        ParallelEdges(edge, &m_pairs);
        f32 highest = cost;
        for (u32 i = 0; i < m_pairs.Count(); i += 2) {
            const Edge *other = FindEdge(m_pairs[i], m_pairs[i + 1]);
            if (other && other->priority.GetPriority() > highest) highest = other->priority.GetPriority();
        }
        if (highest > cost) {
            edge->priority.SetPriority(highest);
            m_queue.Add(edge);
            continue;
        }
        const u32 gone = edge->collapseVertex;
        ASSERT(gone == edge->v[0] || gone == edge->v[1]);
        const u32 kept = gone == edge->v[0] ? edge->v[1] : edge->v[0];
        for (u32 i = 0; i < m_pairs.Count(); i += 2) MeshReducerCollapseEdge(m_pairs[i], m_pairs[i + 1]);
        // The copies of the vanished vertex go to the copy of the kept one nearest in texture space.
        const i32 g = m_vertices[gone].shared, gk = m_vertices[kept].shared;
        for (u32 i = 0; g >= 0 && i < m_groupCount[(u32)g]; ++i) {
            const u32 member = m_groupMembers[m_groupStart[(u32)g] + i];
            if (m_vertices[member].merged || m_vertices[member].locked) continue;
            u32 target = kept;
            if (gk >= 0 && gk != g) {
                f32 u, v, best = INFINITE_COST;
                TexCoords(member, &u, &v);
                for (u32 j = 0; j < m_groupCount[(u32)gk]; ++j) {
                    const u32 candidate = m_groupMembers[m_groupStart[(u32)gk] + j];
                    if (m_vertices[candidate].merged) continue;
                    f32 cu, cv;
                    TexCoords(candidate, &cu, &cv);
                    const f32 d = (cu - u) * (cu - u) + (cv - v) * (cv - v);
                    if (d < best) {
                        best = d;
                        target = candidate;
                    }
                }
            }
            if (target != member) MeshReducerMergeVertex(member, target);
        }
        ++collapses;
    }
}

void MeshReducer::MeshReducerOutput(TArray<u16> *out) const {
    for (u32 f = 0; f < m_faceCount; ++f) {
        if (!m_faceAlive[f]) continue;
        for (u32 k = 0; k < 3; ++k) out->Add((u16)vPtr[3 * f + k]);
    }
}

void Reduce(u32 vertexFormat, u32 vertexCount, const void *vertices, u32 indexCount, const u16 *indices,
            u32 lockCount, const u16 *lockedIndices, const MeshReduceAdjacency &adjacency, f32 threshold,
            u32 collapses, bool byCount, f32 borderWeight, f32 seamWeight, TArray<u16> *out) {
    ASSERT(indexCount % 3 == 0);
    MeshReducer reducer(vertexFormat, vertexCount, vertices, indexCount, indices);
    reducer.MeshReducerSetup(adjacency, borderWeight, seamWeight);
    reducer.Lock(lockCount, lockedIndices);
    reducer.MeshReducerRun(threshold, collapses, byCount);
    reducer.MeshReducerOutput(out);
}

} // namespace

void MeshReduceToError(u32 vertexFormat, u32 vertexCount, const void *vertices, u32 indexCount,
                       const u16 *indices, u32 lockCount, const u16 *lockedIndices,
                       const MeshReduceAdjacency &adjacency, f32 threshold, f32 borderWeight, f32 seamWeight,
                       TArray<u16> *out) {
    Reduce(vertexFormat, vertexCount, vertices, indexCount, indices, lockCount, lockedIndices, adjacency,
           threshold, 0, false, borderWeight, seamWeight, out);
}

void MeshReduceByCount(u32 vertexFormat, u32 vertexCount, const void *vertices, u32 indexCount,
                       const u16 *indices, u32 lockCount, const u16 *lockedIndices,
                       const MeshReduceAdjacency &adjacency, u32 triangleTarget, f32 borderWeight,
                       f32 seamWeight, TArray<u16> *out) {
    const u32 triangles = indexCount / 3;
    const u32 collapses = triangles > triangleTarget ? (triangles - triangleTarget) / 2 : 0;
    Reduce(vertexFormat, vertexCount, vertices, indexCount, indices, lockCount, lockedIndices, adjacency, 0,
           collapses, true, borderWeight, seamWeight, out);
}
