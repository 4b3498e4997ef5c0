/*
 * Turns footsteps into textured quads that follow the terrain, and batches them in one dynamic
 * mesh per square chunk of the map. AvFootprintAdd filters a step, builds a quad in the ground
 * plane, has AvFootprintCut split it along the terrain's triangles, then writes the result into
 * its chunk, recycling old prints when space runs out. AvFootprintCollectModels hands out the
 * chunks around the camera and so decides which are evicted last. A separate coarse grid remembers
 * visited points. Everything shares one Module; AvFootprintInitialize must run first, because it
 * picks the lit or plain path that fixes the vertex format.
 */
#include "game/agentview/avfootprint.h"

#include "base/core/assert.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "game/agentview/avmanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Half extents at scale 1, so an unscaled print is 14 units long and 7 wide.
constexpr f32 PRINT_HALF_LENGTH = 7.0f;
constexpr f32 PRINT_HALF_WIDTH = 3.5f;
// Squared minimum step of 3 units, compared with a squared distance to save the root.
constexpr f32 SPACING_SQUARED = 9.0f;
// One over the square root of two. It gives the diagonal planes unit normals, so their distances
// are in map units like those of the axis planes and share one epsilon.
constexpr f32 DIAGONAL = 0.70710677f;
// Vertices this close to a plane count as lying on it, which keeps a cut from producing sliver
// pieces beside an existing vertex.
constexpr f32 SPLIT_EPSILON = 1e-8f;
constexpr u32 POLY_CAPACITY = 24;
// Bytes per vertex: lit is 3 position, 9 frame and 2 texture floats (14 * 4 = 56), plain is 3 + 2
// floats (5 * 4 = 20). PutVertex must write exactly this layout.
constexpr u32 LIT_STRIDE = 56, PLAIN_STRIDE = 20;
// Capability bits of the lit path: vertex and pixel shaders 1.1, and not the fixed-function-only bit.
constexpr u32 CAPS_VERTEX_SHADER_11 = 0x800000, CAPS_PIXEL_SHADER_11 = 0x8000, CAPS_FIXED_ONLY = 0x200;
// The print textures (archive references).
const wchar LIT_TEXTURE[3] = {0xEEBE, 0x0102, 0};
const wchar PLAIN_TEXTURE[3] = {0x57FB, 0x0101, 0};
constexpr u32 TEXTURE_FLAGS = 16;
// The plain material: one layer modulated twice, drawn after the ground.
constexpr u32 PLAIN_TEXOP = 14, PLAIN_LAYER_FLAGS = 384, PLAIN_MATERIAL_FLAGS = 64, PLAIN_SORT = 4;
constexpr u32 RENDER_LAYER = 2;

// Sizes alone are enough to retire a print: index blocks are appended in queue order, so the
// oldest print's indices are at the front.
struct Print {
    u32 indexCount, vertexCount;
};

// The vertex and index arrays are the master copy in memory; Upload sends them to the dynaset
// after each change.
struct Chunk {
    i32 cx, cy;
    HGrDynaset dynaset;
    HGrModel model;
    TArray<Print> queue{16};
    // Position of the oldest live print in the queue. Retiring advances it instead of shifting the
    // array.
    u32 queueHead = 0;
    // Vertices of retired prints that new prints have not used up yet.
    u32 freeVertices = 0;
    f32 minZ = 0, maxZ = 0;
    u32 indexCount = 0;
    u32 vertexCount = 0;
    // Slot that receives the next recycled vertex; it wraps to 0 at vertexCount.
    u32 vertexIndex = 0;
    TArray<u8> vertices{4096};
    TArray<u16> indices{1024};
    TLink lruLink;
};

// A polygon as vertex indices in perimeter order. Whether they are absolute or relative to the
// print's first vertex depends on the caller.
struct Poly {
    u32 count = 0;
    u32 index[POLY_CAPACITY];
    void Add(u32 i) {
        ASSERTMSG(count < POLY_CAPACITY, "poly.Count() < capacity");
        index[count++] = i;
    }
};

// A vertical plane, nx * x + ny * y + d = 0. Height plays no part in the cutting.
struct Plane {
    f32 nx, ny, d;
};

struct Module {
    bool initialized = false;
    bool lit = false;
    HGrMaterial material = nullptr;
    std::unordered_map<u64, Chunk *> chunks;
    TListDeclare<Chunk, offsetof(Chunk, lruLink)> lru;
    u32 chunkCount = 0;
    // Starts far outside any map so that the first step passes the spacing test.
    GrVec3 last{1e30f, 1e30f, 1e30f};
    // The arrays from here to the pieces are scratch space, kept between prints to avoid
    // allocating for each step.
    TArray<AvFootprintVertex> bufferVertex{64};
    TArray<u16> bufferIndex{128};
    TArray<Plane> planes{16};
    TArray<Poly> pieces{16};
    TArray<u8> packed{1024};
    // The visited-point grid.
    MapRect rect{};
    u32 width = 0, height = 0;
    // One entry per cell: 0 is empty, otherwise bit 15 is set and the low 12 bits hold the point's
    // place within the cell.
    TArray<u16> visited{256};
};
Module &M() {
    static Module m;
    return m;
}

u64 Key(i32 cx, i32 cy) {
    // The inner cast to u32 stops a negative cy from sign-extending over cx: (1, -1) becomes
    // 0x00000001FFFFFFFF.
    return ((u64)(u32)cx << 32) | (u32)cy;
}

// Leaves the entry in the chunks map alone, so callers must remove it themselves or it dangles.
void ChunkDestroy(Chunk *c) {
    HandleCloseSafe(c->model);
    HandleCloseSafe(c->dynaset);
    c->lruLink.Unlink();
    delete c;
}

// Negative z is up here, as the default normal in AvFootprintAdd shows, so subtracting 1 lifts the
// print slightly off the ground.
f32 MapGround(f32 x, f32 y) {
    return MapGetAltitude(MapPoint{x, y, 0, nullptr}, 0) - 1;
}

// The signed distance side of each vertex: 1 in front, -1 behind, 0 on the plane.
i32 Side(f32 distance) {
    return distance > SPLIT_EPSILON ? 1 : distance < -SPLIT_EPSILON ? -1 : 0;
}

// Splits the polygon by the plane; false (nothing changed) when it lies on one side.
bool SplitPoly(const Poly &poly, const Plane &plane, f32 (*ground)(f32, f32),
               TArray<AvFootprintVertex> *verts, Poly *front, Poly *back) {
    f32 distance[POLY_CAPACITY];
    bool anyFront = false, anyBack = false;
    for (u32 i = 0; i < poly.count; ++i) {
        const GrVec3 &p = (*verts)[poly.index[i]].position;
        distance[i] = plane.nx * p.x + plane.ny * p.y + plane.d;
        anyFront |= Side(distance[i]) > 0;
        anyBack |= Side(distance[i]) < 0;
    }
    // Vertices on the plane count for neither side, so a polygon that merely touches it stays
    // whole.
    if (!anyFront || !anyBack) return false;
    front->count = back->count = 0;
    for (u32 i = 0; i < poly.count; ++i) {
        const u32 next = (i + 1) % poly.count;
        const i32 side = Side(distance[i]), nextSide = Side(distance[next]);
        // A vertex on the plane belongs to both halves and needs no new point.
        if (side == 0) {
            front->Add(poly.index[i]);
            back->Add(poly.index[i]);
            continue;
        }
        (side > 0 ? front : back)->Add(poly.index[i]);
        // The edge crosses the plane strictly. With distances 3 and -1, t is 3 / 4, so the new
        // vertex lies three quarters of the way to the next one.
        if (nextSide != 0 && nextSide != side) {
            const f32 t = distance[i] / (distance[i] - distance[next]);
            // Copied rather than referenced, since the Add below may reallocate the array.
            const AvFootprintVertex a = (*verts)[poly.index[i]], b = (*verts)[poly.index[next]];
            AvFootprintVertex v;
            v.position.x = a.position.x + (b.position.x - a.position.x) * t;
            v.position.y = a.position.y + (b.position.y - a.position.y) * t;
            // The height is sampled from the ground, not interpolated, which is what makes the cut
            // print bend with the terrain.
            v.position.z = ground(v.position.x, v.position.y);
            v.u = a.u + (b.u - a.u) * t;
            v.v = a.v + (b.v - a.v) * t;
            const u32 at = verts->Add(v);
            // Both halves share the one new vertex, so no gap can open between them.
            front->Add(at);
            back->Add(at);
        }
    }
    return true;
}

void EmitPoly(const Poly &poly, u32 base, TArray<u16> *indices) {
    if (poly.count < 3) return;
    // Fans out from the first vertex, which suits the convex pieces: five vertices give (0,1,2),
    // (0,2,3) and (0,3,4). The sum with base must fit in 16 bits.
    for (u32 i = 1; i + 1 < poly.count; ++i) {
        indices->Add((u16)(base + poly.index[0]));
        indices->Add((u16)(base + poly.index[i]));
        indices->Add((u16)(base + poly.index[i + 1]));
    }
}

} // namespace

// Appends the cut quad to both arrays and returns the number of polygon pieces, not triangles.
// Emitted indices are base plus the position within this print, so base should be the slot where
// the caller will place the first vertex.
u32 AvFootprintCut(const AvFootprintVertex quad[4], f32 (*ground)(f32, f32), u32 base,
                   TArray<AvFootprintVertex> *vertices, TArray<u16> *indices) {
    Module &m = M();
    const u32 first = vertices->Count();
    Poly poly;
    f32 minX = quad[0].position.x, maxX = minX, minY = quad[0].position.y, maxY = minY;
    for (u32 i = 0; i < 4; ++i) {
        poly.Add(vertices->Add(quad[i]) - first);
        minX = std::min(minX, quad[i].position.x);
        maxX = std::max(maxX, quad[i].position.x);
        minY = std::min(minY, quad[i].position.y);
        maxY = std::max(maxY, quad[i].position.y);
    }
    ASSERTMSG(poly.count, "poly.Count()");
    // Indices inside the cut are relative to the first vertex of this print.
    TArray<AvFootprintVertex> &verts = *vertices;
    // Range of grid lines around the quad: one spanning 1.2 to 2.5 cells in x gives X0 = 1 and X1
    // = 3.
    const i32 X0 = (i32)std::floor(minX / AV_FOOTPRINT_GRID), Y0 = (i32)std::floor(minY / AV_FOOTPRINT_GRID);
    const i32 X1 = (i32)std::ceil(maxX / AV_FOOTPRINT_GRID), Y1 = (i32)std::ceil(maxY / AV_FOOTPRINT_GRID);
    m.planes.Truncate(0);
    // Inside a single cell only the diagonal from corner (X0, Y0) to (X0 + 1, Y0 + 1) can cross
    // the quad.
    if (X1 - X0 <= 1 && Y1 - Y0 <= 1) {
        m.planes.Add(Plane{-DIAGONAL, DIAGONAL, DIAGONAL * AV_FOOTPRINT_GRID * (f32)(X0 - Y0)});
    } else {
        for (i32 i = X0; i <= X1; ++i) m.planes.Add(Plane{1, 0, -AV_FOOTPRINT_GRID * (f32)i});
        for (i32 j = Y0; j <= Y1; ++j) m.planes.Add(Plane{0, 1, -AV_FOOTPRINT_GRID * (f32)j});
        // Each k is the diagonal through grid point (k, Y0). The range starts left of X0 because
        // cells in higher rows have diagonals that meet row Y0 further left: cell (0, 1) with Y0 =
        // 0 lies on k = -1.
        for (i32 k = X0 - (Y1 - Y0); k <= X0 + (X1 - X0) - 1; ++k)
            m.planes.Add(Plane{-DIAGONAL, DIAGONAL, DIAGONAL * AV_FOOTPRINT_GRID * (f32)(k - Y0)});
    }
    // Work on indices relative to `first` by splitting over a view of the tail of the array.
    TArray<AvFootprintVertex> &scratch = verts;
    m.pieces.Truncate(0);
    m.pieces.Add(poly);
    for (u32 p = 0; p < m.planes.Count(); ++p) {
        // Fixed before the pass, because the back halves appended during it already lie on one
        // side of this plane.
        const u32 present = m.pieces.Count();
        for (u32 i = 0; i < present; ++i) {
            // Absolute indices for the split, relative ones kept in the pieces.
            Poly absolute = m.pieces[i];
            for (u32 k = 0; k < absolute.count; ++k) absolute.index[k] += first;
            Poly front, back;
            if (!SplitPoly(absolute, m.planes[p], ground, &scratch, &front, &back)) continue;
            for (u32 k = 0; k < front.count; ++k) front.index[k] -= first;
            for (u32 k = 0; k < back.count; ++k) back.index[k] -= first;
            // The front half replaces the piece and the back half goes to the end, to be tested
            // against the later planes.
            m.pieces[i] = front;
            m.pieces.Add(back);
        }
    }
    for (u32 i = 0; i < m.pieces.Count(); ++i) EmitPoly(m.pieces[i], base, indices);
    return m.pieces.Count();
}

void AvFootprintInitialize() {
    Module &m = M();
    // Without a device the caps are 0 and no texture loads, so the material stays null and
    // AvFootprintAdd ignores steps.
    const u32 caps = GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
    m.lit = (caps & CAPS_VERTEX_SHADER_11) && (caps & CAPS_PIXEL_SHADER_11) && !(caps & CAPS_FIXED_ONLY);
    HGrTexture texture =
        GrDeviceExists() ? GrTextureLoad(m.lit ? LIT_TEXTURE : PLAIN_TEXTURE, TEXTURE_FLAGS) : nullptr;
    if (texture) {
        if (m.lit) {
            m.material = AvFootprintCreateLitMaterial(texture);
            // Without the lit material the plain path draws.
            if (!m.material) {
                m.lit = false;
                HandleClose(texture);
                texture = GrTextureLoad(PLAIN_TEXTURE, TEXTURE_FLAGS);
            }
        }
        if (!m.lit && texture) {
            const u32 op = PLAIN_TEXOP, flags = PLAIN_LAYER_FLAGS;
            m.material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, PLAIN_MATERIAL_FLAGS,
                                          PLAIN_SORT);
        }
        HandleCloseSafe(texture);
    }
    m.planes.Reserve(16);
    m.pieces.Reserve(16);
    // Forgets the last step, so a print at the same place after a restart is not taken for a
    // repeat.
    m.last = GrVec3{1e30f, 1e30f, 1e30f};
    m.rect = MapRect{};
    m.width = m.height = 0;
    m.visited.Clear();
    // With no map the width stays 0, which the visited-point functions read as having no grid.
    if (MapIsCreated()) {
        MapGetRect(&m.rect);
        // One more than the whole cells in the extent: 10.5 cells give 11 columns, so the partial
        // cell at the edge has an entry too.
        m.width = (u32)std::floor((m.rect.maxX - m.rect.minX) / AV_FOOTPRINT_VISITED_CELL) + 1;
        m.height = (u32)std::floor((m.rect.maxY - m.rect.minY) / AV_FOOTPRINT_VISITED_CELL) + 1;
        m.visited.SetCount(m.width * m.height);
        // Zero is the empty mark, so the cells must be cleared before the first point is recorded.
        m.visited.ZeroRange(0, m.visited.Count());
    }
    m.initialized = true;
}

// Releases the chunks before the material they were built with. The Module object itself persists,
// so AvFootprintInitialize can set it up again.
void AvFootprintShutdown() {
    Module &m = M();
    m.visited.Clear();
    m.width = m.height = 0;
    m.bufferVertex.Clear();
    m.bufferIndex.Clear();
    m.planes.Clear();
    m.pieces.Clear();
    m.packed.Clear();
    for (auto &entry : m.chunks) ChunkDestroy(entry.second);
    m.chunks.clear();
    m.chunkCount = 0;
    HandleCloseSafe(m.material);
    m.material = nullptr;
    m.initialized = false;
}

namespace {

Chunk *ChunkFind(i32 cx, i32 cy) {
    auto found = M().chunks.find(Key(cx, cy));
    return found == M().chunks.end() ? nullptr : found->second;
}

// Returns the existing chunk or creates one, evicting another if the limit is passed. A hit does
// not refresh the chunk's place in the list; AvFootprintCollectModels does that.
Chunk *ChunkGet(i32 cx, i32 cy) {
    Module &m = M();
    if (Chunk *c = ChunkFind(cx, cy)) return c;
    Chunk *c = new Chunk;
    c->cx = cx;
    c->cy = cy;
    c->dynaset = GrDynasetCreate(m.lit ? AV_FOOTPRINT_FVF_LIT : AV_FOOTPRINT_FVF_PLAIN, 0);
    const void *geometry[1] = {c->dynaset};
    c->model = GrModelCreate(1, geometry, &m.material, nullptr, nullptr);
    GrModelSetLayer(c->model, RENDER_LAYER);
    // Vertices are stored in world coordinates, so the model takes an identity transform; the push
    // and pop preserve the caller's matrix.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(c->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    m.chunks[Key(cx, cy)] = c;
    if (++m.chunkCount > AV_FOOTPRINT_MAX_CHUNKS) {
        m.chunkCount = AV_FOOTPRINT_MAX_CHUNKS;
        // The new chunk is not linked yet, so the head is an older one and the chunk about to be
        // returned cannot be evicted.
        Chunk *oldest = m.lru.Head();
        // Must precede the destruction, which frees the coordinates the key is made from.
        m.chunks.erase(Key(oldest->cx, oldest->cy));
        ChunkDestroy(oldest);
    }
    m.lru.LinkTail(c);
    return c;
}

GrVec3 Cross(const GrVec3 &a, const GrVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Writes one vertex of the chunk's format at the slot.
void PutVertex(Chunk *c, u32 slot, const AvFootprintVertex &v, const GrVec3 frame[3]) {
    const u32 stride = M().lit ? LIT_STRIDE : PLAIN_STRIDE;
    // Grows only when the slot is new; recycled slots are overwritten in place.
    if (c->vertices.Count() < (slot + 1) * stride) c->vertices.SetCount((slot + 1) * stride);
    f32 *out = (f32 *)(c->vertices.Ptr() + slot * stride);
    *out++ = v.position.x;
    *out++ = v.position.y;
    *out++ = v.position.z;
    // The frame is the same for all vertices of a print, so the whole print is lit from the one
    // ground normal sampled for the step.
    if (M().lit)
        for (u32 k = 0; k < 3; ++k) {
            *out++ = frame[k].x;
            *out++ = frame[k].y;
            *out++ = frame[k].z;
        }
    *out++ = v.u;
    *out = v.v;
}

// Sends the complete chunk, not just the new print. The bounds are the chunk's square with the
// height range gathered so far.
void Upload(Chunk *c) {
    const u32 stride = M().lit ? LIT_STRIDE : PLAIN_STRIDE;
    void *out = GrDynasetLockVertices(c->dynaset, c->vertexCount);
    std::memcpy(out, c->vertices.Ptr(), c->vertexCount * stride);
    const f32 x0 = (f32)c->cx * AV_FOOTPRINT_CHUNK_SIZE, y0 = (f32)c->cy * AV_FOOTPRINT_CHUNK_SIZE;
    GrDynasetUnlockVertices(c->dynaset, GrVec3{x0, y0, c->minZ},
                            GrVec3{x0 + AV_FOOTPRINT_CHUNK_SIZE, y0 + AV_FOOTPRINT_CHUNK_SIZE, c->maxZ});
    // Passes indexCount, since the array may still hold stale entries past it after prints were
    // retired.
    GrDynasetSetIndices(c->dynaset, c->indexCount, c->indices.Ptr());
}

} // namespace

// The surface point serves the surface type and normal lookups, while foot sets the position,
// spacing and chunk. Facing need not be normalized.
void AvFootprintAdd(const GrVec3 &surface, u32 plane, const GrVec3 &foot, const f32 facing[2], f32 scale,
                    u32 kind) {
    Module &m = M();
    if (!m.initialized || !m.material || !MapIsCreated()) return;
    const f32 r = PRINT_HALF_LENGTH * scale;
    MapRect rect;
    MapGetRect(&rect);
    // Keeps a half length of margin to the map edge. The negated form also rejects NaN
    // coordinates.
    if (!(foot.x - r >= rect.minX && foot.x + r <= rect.maxX && foot.y - r >= rect.minY &&
          foot.y + r <= rect.maxY))
        return;
    const f32 dx = foot.x - m.last.x, dy = foot.y - m.last.y, dz = foot.z - m.last.z;
    // The last step is shared by all callers, not kept per walker.
    if (dx * dx + dy * dy + dz * dz < SPACING_SQUARED) return;
    // Updated before the plane and surface tests, so steps that leave no print still count for the
    // spacing.
    m.last = foot;
    if (plane != 0) return;
    const MapPoint point{surface.x, surface.y, plane, nullptr};
    const u32 s = MapGetSurfaceType(point);
    // These surface types take no print.
    if (s == 8 || s == 12 || s == 28 || s == 40) return;
    // Row of the print sheet and strength of the relief, by surface.
    static const f32 STRENGTH[13] = {0.0f, 1.0f, 1.0f, 4.0f, 4.0f,  1.0f, 0.1f,
                                     4.0f, 1.0f, 1.0f, 2.0f, 0.15f, 4.0f};
    u32 row = 0;
    f32 strength = 1.0f;
    if (m.lit) {
        // The table has one entry per four type values: type 44 reads entry 11, a relief of 0.15.
        // Types from 52 up keep strength 1 and row 0.
        if (s / 4 < 13) {
            strength = STRENGTH[s / 4];
            row = s == 48 ? 1 : 0;
        }
    } else {
        // The plain sheet has its own row assignment, so the two branches cannot share one.
        row = (s == 24 || s == 44 || s == 48) ? 0 : 1;
    }
    // Floor rather than a plain cast, which would round towards zero and merge the chunks on
    // either side of the origin.
    const i32 cx = (i32)std::floor(foot.x / AV_FOOTPRINT_CHUNK_SIZE);
    const i32 cy = (i32)std::floor(foot.y / AV_FOOTPRINT_CHUNK_SIZE);
    Chunk *c = ChunkGet(cx, cy);
    // The ground frame: the facing laid into the ground plane.
    MathVec3 normal{0, 0, -1};
    MapGetSurfaceNormal(point, 0, &normal);
    const GrVec3 n{normal.x, normal.y, normal.z};
    const GrVec3 d{facing[0], facing[1], 0};
    // The double cross product removes the part of the facing along the normal. On flat ground, n
    // = (0,0,-1) and d = (1,0,0) give back (1,0,0); on a slope the result tilts with it.
    GrVec3 forward = Cross(n, Cross(d, n));
    const f32 length = forward.x * forward.x + forward.y * forward.y + forward.z * forward.z;
    // This is still the squared length. It is zero for a zero facing or one parallel to the
    // normal, and the return avoids dividing by it.
    if (!(length > 0)) return;
    const f32 inv = 1.0f / std::sqrt(length);
    forward = {forward.x * inv, forward.y * inv, forward.z * inv};
    // The quad.
    const GrVec3 nf = Cross(n, forward);
    // Side and len are half-extent vectors that already include the scale, so the corners are
    // plain sums of them.
    const GrVec3 side{nf.x * PRINT_HALF_WIDTH * scale, nf.y * PRINT_HALF_WIDTH * scale,
                      nf.z * PRINT_HALF_WIDTH * scale};
    const GrVec3 len{forward.x * PRINT_HALF_LENGTH * scale, forward.y * PRINT_HALF_LENGTH * scale,
                     forward.z * PRINT_HALF_LENGTH * scale};
    // The sheet has four columns of 0.25: kinds 0 and 1 use the right half, others the left, and a
    // random bit picks one of two variants. Kind 3 with an odd draw gets 0.25 to 0.5, then swapped
    // by the mirroring.
    f32 uBase = kind <= 1 ? 0.5f : 0.0f;
    if (RandNext() & 1) uBase += 0.25f;
    const bool mirrored = kind == 1 || kind == 3;
    f32 uA = uBase, uB = uBase + 0.25f;
    if (mirrored) std::swap(uA, uB);
    const f32 vA = row == 0 ? 0.0f : 0.5f, vB = row == 0 ? 0.5f : 1.0f;
    const auto corner = [&](f32 sSide, f32 sLen, f32 u, f32 v) {
        AvFootprintVertex out;
        out.position.x = foot.x + sSide * side.x + sLen * len.x;
        out.position.y = foot.y + sSide * side.y + sLen * len.y;
        // Slope affects a corner's x and y, but its height is taken from the ground below it.
        out.position.z = MapGround(out.position.x, out.position.y);
        out.u = u;
        out.v = v;
        return out;
    };
    // In perimeter order, as the cut needs. The front edge, along forward, gets vA and the rear
    // edge vB.
    const AvFootprintVertex quad[4] = {corner(-1, 1, uA, vA), corner(1, 1, uB, vA), corner(1, -1, uB, vB),
                                       corner(-1, -1, uA, vB)};
    m.bufferVertex.Truncate(0);
    m.bufferIndex.Truncate(0);
    AvFootprintCut(quad, MapGround, c->vertexCount, &m.bufferVertex, &m.bufferIndex);
    const u32 newVertices = m.bufferVertex.Count(), newIndices = m.bufferIndex.Count();
    if (!newVertices) return;
    // Normal, then the directions in which u and v grow. Mirroring reverses u, so the side axis
    // flips with it, and v grows towards the rear, hence the negated len.
    GrVec3 frame[3] = {n, mirrored ? GrVec3{-side.x, -side.y, -side.z} : side, {-len.x, -len.y, -len.z}};
    // Scaling the two surface axes but not the normal sets how strongly the relief tilts the
    // lighting.
    if (m.lit)
        for (u32 k = 1; k < 3; ++k)
            frame[k] = {frame[k].x * strength, frame[k].y * strength, frame[k].z * strength};
    c->minZ = std::min(c->minZ, foot.z - PRINT_HALF_LENGTH);
    c->maxZ = std::max(c->maxZ, foot.z + PRINT_HALF_LENGTH);
    // While the limit allows, the print goes at the end, and its indices are already right because
    // vertexCount was the base of the cut.
    if (c->vertexCount + newVertices <= AV_FOOTPRINT_CHUNK_VERTICES) {
        for (u32 i = 0; i < newVertices; ++i) PutVertex(c, c->vertexCount + i, m.bufferVertex[i], frame);
        c->vertexCount += newVertices;
        if (c->indices.Count() < c->indexCount + newIndices) c->indices.SetCount(c->indexCount + newIndices);
        std::memcpy(c->indices.Ptr() + c->indexCount, m.bufferIndex.Ptr(), newIndices * sizeof(u16));
        c->indexCount += newIndices;
    } else {
        // A print as large as the ring would wrap onto its own slots.
        ASSERTMSG(newVertices < c->vertexCount, "s_bufferVertex.Count() < chunk->vertexCount");
        u32 dropped = 0;
        // Retires the oldest prints until enough vertices are released. With 2 free and 9 needed,
        // prints of 4 and 6 vertices both go, giving 12, and 3 remain free afterwards.
        while (c->freeVertices < newVertices && c->queueHead < c->queue.Count()) {
            const Print &oldest = c->queue[c->queueHead++];
            c->freeVertices += oldest.vertexCount;
            dropped += oldest.indexCount;
        }
        // Maps each vertex of the new print to its slot, since a print may wrap: with vertexCount
        // 100 and vertexIndex 98, three vertices take 98, 99 and 0.
        u32 slots[AV_FOOTPRINT_CHUNK_VERTICES];
        for (u32 i = 0; i < newVertices; ++i) {
            ASSERTMSG(c->vertexIndex < c->vertexCount, "chunk->vertexIndex < chunk->vertexCount");
            slots[i] = c->vertexIndex;
            PutVertex(c, c->vertexIndex, m.bufferVertex[i], frame);
            if (++c->vertexIndex == c->vertexCount) c->vertexIndex = 0;
        }
        // The oldest prints' triangles go; the new ones are appended through their slots.
        c->indices.Move(0, dropped, c->indexCount - dropped);
        c->indexCount -= dropped;
        if (c->indices.Count() < c->indexCount + newIndices) c->indices.SetCount(c->indexCount + newIndices);
        // Subtracting vertexCount undoes the base added by the cut and leaves the position within
        // the print, which selects the slot.
        for (u32 i = 0; i < newIndices; ++i)
            c->indices[c->indexCount + i] = (u16)slots[m.bufferIndex[i] - c->vertexCount];
        c->indexCount += newIndices;
        c->freeVertices -= newVertices;
        // Keep the queue's storage small.
        if (c->queueHead >= 64) {
            c->queue.Move(0, c->queueHead, c->queue.Count() - c->queueHead);
            c->queue.Truncate(c->queue.Count() - c->queueHead);
            c->queueHead = 0;
        }
    }
    // Both paths append indices at the end, so adding here keeps the queue in the order of the
    // index blocks.
    c->queue.Add(Print{newIndices, newVertices});
    Upload(c);
}

// Records a point unless its cell is taken or a recorded point lies nearer than one cell size,
// which thins the trail to spaced points.
void AvFootprintMarkVisited(f32 x, f32 y) {
    Module &m = M();
    if (!m.width || !(x >= m.rect.minX && x < m.rect.maxX && y >= m.rect.minY && y < m.rect.maxY)) return;
    const f32 fx = (x - m.rect.minX) / AV_FOOTPRINT_VISITED_CELL,
              fy = (y - m.rect.minY) / AV_FOOTPRINT_VISITED_CELL;
    const u32 column = (u32)std::floor(fx), row = (u32)std::floor(fy);
    // The range checks catch rounding at the far edge; a cell holds one point and keeps its first.
    if (column >= m.width || row >= m.height || m.visited[column + row * m.width]) return;
    // The neighbouring cells suffice, because a point closer than one cell size cannot lie further
    // away. The upper bounds are exclusive and clamped to the grid.
    const u32 c0 = column ? column - 1 : 0, c1 = std::min(column + 2, m.width);
    const u32 r0 = row ? row - 1 : 0, r1 = std::min(row + 2, m.height);
    for (u32 r = r0; r < r1; ++r)
        for (u32 c = c0; c < c1; ++c) {
            const u16 cell = m.visited[c + r * m.width];
            if (!cell) continue;
            // Decodes the stored point: bits 0 to 5 are the x fraction in 63rds and bits 6 to 11
            // the y fraction.
            const f32 px = m.rect.minX + ((f32)c + (f32)(cell & 63) / 63) * AV_FOOTPRINT_VISITED_CELL;
            const f32 py = m.rect.minY + ((f32)r + (f32)((cell >> 6) & 63) / 63) * AV_FOOTPRINT_VISITED_CELL;
            const f32 dx = px - x, dy = py - y;
            if (dx * dx + dy * dy < AV_FOOTPRINT_VISITED_CELL * AV_FOOTPRINT_VISITED_CELL) return;
        }
    // Bit 15 keeps a point at the cell's origin from reading as empty. Fractions 0.5 and 0.25
    // become 31 and 15, stored as 0x8000 | 15 << 6 | 31 = 0x83DF.
    m.visited[column + row * m.width] = (u16)(0x8000 | ((u32)std::floor((fy - (f32)row) * 63) << 6) |
                                              (u32)std::floor((fx - (f32)column) * 63));
}

// Hands out the module's own array, or null without a grid, so the pointer is good only until the
// next initialize or shutdown.
void AvFootprintGetVisitedGrid(u32 *width, u32 *height, const u16 **cells) {
    Module &m = M();
    *width = m.width;
    *height = m.height;
    *cells = m.width ? m.visited.Ptr() : nullptr;
}

// Appends the models of the three by three chunks around the camera without clearing the list.
void AvFootprintCollectModels(TArray<HGrModel> *models) {
    Module &m = M();
    if (m.chunks.empty()) return;
    const GrVec3 &eye = ManagerGetCameraEye();
    const i32 cx = (i32)std::floor(eye.x / AV_FOOTPRINT_CHUNK_SIZE);
    const i32 cy = (i32)std::floor(eye.y / AV_FOOTPRINT_CHUNK_SIZE);
    for (i32 y = cy - 1; y <= cy + 1; ++y)
        for (i32 x = cx - 1; x <= cx + 1; ++x)
            if (Chunk *c = ChunkFind(x, y)) {
                models->Add(c->model);
                // Moving the chunk to the tail marks it as recently shown, so eviction starts with
                // those the camera left longest ago.
                c->lruLink.Unlink();
                m.lru.LinkTail(c);
            }
}

bool AvFootprintIsLit() {
    return M().lit;
}
u32 AvFootprintChunkCount() {
    return M().chunkCount;
}
// Returns false and leaves info untouched where no chunk exists. The print count excludes retired
// queue entries.
bool AvFootprintGetChunk(f32 x, f32 y, AvFootprintChunkInfo *info) {
    const Chunk *c =
        ChunkFind((i32)std::floor(x / AV_FOOTPRINT_CHUNK_SIZE), (i32)std::floor(y / AV_FOOTPRINT_CHUNK_SIZE));
    if (!c) return false;
    *info = {c->vertexCount, c->vertexIndex, c->indexCount, c->queue.Count() - c->queueHead, c->freeVertices};
    return true;
}
// Both outputs are emptied first, so a missing chunk yields an empty mesh.
void AvFootprintGetChunkMesh(f32 x, f32 y, TArray<u16> *indices, TArray<GrVec3> *positions) {
    indices->Truncate(0);
    positions->Truncate(0);
    const Chunk *c =
        ChunkFind((i32)std::floor(x / AV_FOOTPRINT_CHUNK_SIZE), (i32)std::floor(y / AV_FOOTPRINT_CHUNK_SIZE));
    if (!c) return;
    const u32 stride = M().lit ? LIT_STRIDE : PLAIN_STRIDE;
    for (u32 i = 0; i < c->indexCount; ++i) indices->Add(c->indices[i]);
    // Copies every slot, including those of retired prints, so the chunk's indices can be used
    // unchanged. Position comes first in both formats, and only the stride differs.
    for (u32 i = 0; i < c->vertexCount; ++i) {
        const f32 *p = (const f32 *)(c->vertices.Ptr() + i * stride);
        positions->Add(GrVec3{p[0], p[1], p[2]});
    }
}
