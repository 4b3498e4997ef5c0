/*
 * Serves a path-finding library through tables of function pointers, with Detour doing the
 * geometry. PlLoadLibrary gives the module, PlGetProcByOrdinal its entry, and the entry a root;
 * the root turns "tok" bytes into meshes, which hand back collisions and paths as new objects. A
 * mesh cell is the polygon's index in the loaded data, turned into a Detour reference and back.
 * Meshes belong to their root and roots to the module, so the last PlFreeLibrary destroys both,
 * while shapes, collisions and paths last until their delete operation is called. Built without
 * TN_WITH_DETOUR, the load answers null.
 */
#include "platform/pathlib/ppathlib.h"

#include "platform/pathlib/pltest.h"

#include <cmath>
#include <cstring>
#include <vector>

#ifdef TN_WITH_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <cfloat>
#endif

// The one module the load hands out.
struct PlModuleTag {};

namespace {

PlModuleTag s_module;
bool s_present = true;
u32 s_meshCount = 0;
u32 s_loads = 0; // loads not freed

#ifdef TN_WITH_DETOUR

// Bounds the neighbour search, which compares polygons pairwise, and keeps neighbour indices below
// 0x8000, a bit Detour reads as a border mark.
constexpr u32 MAX_POLYS = 4096;
constexpr u32 NVP = DT_VERTS_PER_POLYGON;

u32 ReadU32(const u8 *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
}

i32 Round(f32 v) {
    return (i32)std::lround(v);
}

struct Shape {
    // The operations get a PlObject pointer and cast it back to the full type, so object has to
    // stay the first member here and in the structs below.
    PlObject object;
    std::vector<i32> coordinates; // kept; Detour's meshes carry no agent shapes
};

struct Path {
    PlObject object;
    std::vector<PlPosition> positions;
};

struct Collision {
    PlObject object;
    i32 edge[4];
};

struct Root;

struct Mesh {
    PlObject object;
    Root *root;
    dtNavMesh *navMesh = nullptr;
    dtNavMeshQuery *query = nullptr;
    dtPolyRef base = 0;
    u32 polyCount = 0;

    // A cell outside 0 to polyCount - 1, such as -1 for off the mesh, becomes reference 0, which
    // Detour's queries refuse.
    dtPolyRef Ref(i32 cell) const { return cell >= 0 && (u32)cell < polyCount ? base | (dtPolyRef)cell : 0; }
    i32 Cell(dtPolyRef ref) const { return ref ? (i32)navMesh->decodePolyIdPoly(ref) : -1; }
};

struct Root {
    PlObject object;
    PlObject *errorHandler;
    std::vector<Mesh *> meshes;

    void Error(const wchar *description) {
        if (errorHandler)
            PlSlot<PlErrorHandleProc>(errorHandler, PL_ERROR_HANDLE)(errorHandler, u"Error", description,
                                                                     nullptr);
    }
};

// Also cleans up after a failed load, so RootLoadMesh has to raise s_meshCount before it can get
// here.
void DestroyMesh(Mesh *mesh) {
    dtFreeNavMeshQuery(mesh->query);
    dtFreeNavMesh(mesh->navMesh);
    delete mesh;
    --s_meshCount;
}

// ---- shapes, collisions and paths
// ---------------------------------------------------------------------------

void ShapeDelete(PlObject *self, i32) {
    delete (Shape *)self;
}
void *const s_shapeSlots[] = {(void *)ShapeDelete};

void CollisionDelete(PlObject *self, i32) {
    delete (Collision *)self;
}
void CollisionEdge(PlObject *self, i32 *x0, i32 *y0, i32 *x1, i32 *y1) {
    const Collision *c = (const Collision *)self;
    *x0 = c->edge[0], *y0 = c->edge[1], *x1 = c->edge[2], *y1 = c->edge[3];
}
void *const s_collisionSlots[] = {(void *)CollisionDelete, nullptr, (void *)CollisionEdge};

void PathDelete(PlObject *self, i32) {
    delete (Path *)self;
}
u32 PathCount(PlObject *self) {
    return (u32)((Path *)self)->positions.size();
}
// Points into the path's own vector, so the result is good until the path is deleted.
const PlPosition *PathPositions(PlObject *self) {
    return ((Path *)self)->positions.data();
}
void *const s_pathSlots[] = {(void *)PathDelete,   nullptr, (void *)PathCount, nullptr, nullptr,
                             (void *)PathPositions};

// ---- meshes
// ---------------------------------------------------------------------------------------------------

PlPosition MeshLocate(PlObject *self, const PlPoint3 *point) {
    const Mesh *mesh = (const Mesh *)self;
    // Map x and y are Detour's x and z; its y is the height.
    const f32 center[3] = {(f32)point->x, (f32)point->z, (f32)point->y};
    // Half a unit sideways but a million up and down reaches polygons far above or below, and the
    // point's own height decides between stacked ones.
    const f32 extents[3] = {0.5f, 1e6f, 0.5f};
    dtQueryFilter filter;
    dtPolyRef ref = 0;
    f32 nearest[3];
    bool over = false;
    if (dtStatusFailed(mesh->query->findNearestPoly(center, extents, &filter, &ref, nearest, &over)) || !over)
        ref = 0;
    return {point->x, point->y, mesh->Cell(ref)};
}

f32 MeshHeight(PlObject *self, PlPosition position) {
    const Mesh *mesh = (const Mesh *)self;
    const f32 pos[3] = {(f32)position.x, 0, (f32)position.y};
    f32 height = 0;
    // Cell -1 gives reference 0, the query fails, and the answer is 0, the same as for ground at
    // height 0.
    if (dtStatusFailed(mesh->query->getPolyHeight(mesh->Ref(position.cell), pos, &height))) return 0;
    return height;
}

void MeshPrepare(PlObject *, PlObject *, const char *const *) {}

// The height under a position, for Detour's three-dimensional rays.
void DetourPoint(const Mesh *mesh, PlPosition p, f32 out[3]) {
    out[0] = (f32)p.x, out[2] = (f32)p.y;
    out[1] = MeshHeight((PlObject *)mesh, p);
}

// Casts a ray from the start cell and returns the wall edge it meets, or null when nothing blocks
// it. Null also covers a start off the mesh and a failed query; cell tells these apart, since it
// stays -1 there and otherwise gets the last polygon the ray entered.
PlObject *MeshFirstCollision(PlObject *self, PlObject *, PlObject *, PlPosition from, i32 toX, i32 toY,
                             i32 *cell) {
    const Mesh *mesh = (const Mesh *)self;
    if (cell) *cell = -1;
    const dtPolyRef start = mesh->Ref(from.cell);
    if (!start) return nullptr;
    f32 a[3], b[3];
    DetourPoint(mesh, from, a);
    b[0] = (f32)toX, b[1] = a[1], b[2] = (f32)toY;
    dtQueryFilter filter;
    dtPolyRef visited[256];
    dtRaycastHit hit = {};
    hit.path = visited;
    hit.maxPath = 256;
    if (dtStatusFailed(mesh->query->raycast(start, a, b, &filter, 0, &hit))) return nullptr;
    const dtPolyRef last = hit.pathCount ? visited[hit.pathCount - 1] : start;
    if (cell) *cell = mesh->Cell(last);
    // Detour sets t to FLT_MAX when the ray reaches its end without meeting a wall.
    if (hit.t == FLT_MAX) return nullptr;
    const dtMeshTile *tile = nullptr;
    const dtPoly *poly = nullptr;
    if (dtStatusFailed(mesh->navMesh->getTileAndPolyByRef(last, &tile, &poly)) || hit.hitEdgeIndex < 0)
        return nullptr;
    // Edge i joins vertex i and the next one, wrapping at the end: with 4 vertices, edge 3 joins
    // vertices 3 and 0.
    const f32 *v0 = &tile->verts[poly->verts[hit.hitEdgeIndex] * 3];
    const f32 *v1 = &tile->verts[poly->verts[(hit.hitEdgeIndex + 1) % poly->vertCount] * 3];
    // Reported with the walkable side on its left: the edge runs against the outline's clockwise order.
    Collision *c =
        new Collision{{s_collisionSlots}, {Round(v1[0]), Round(v1[2]), Round(v0[0]), Round(v0[2])}};
    return &c->object;
}

// Works in two stages: findPath gives the corridor of polygons from start towards goal, then
// findStraightPath pulls a line through it and yields the corner points. Both cells must be on the
// mesh, and the buffers hold 256 entries per stage.
PlObject *MeshFindPath(PlObject *self, PlObject *, PlObject *, PlPosition start, PlPosition goal) {
    const Mesh *mesh = (const Mesh *)self;
    const dtPolyRef startRef = mesh->Ref(start.cell), goalRef = mesh->Ref(goal.cell);
    if (!startRef || !goalRef) return nullptr;
    f32 a[3], b[3];
    DetourPoint(mesh, start, a);
    DetourPoint(mesh, goal, b);
    dtQueryFilter filter;
    dtPolyRef corridor[256];
    int corridorCount = 0;
    if (dtStatusFailed(
            mesh->query->findPath(startRef, goalRef, a, b, &filter, corridor, &corridorCount, 256)) ||
        !corridorCount)
        return nullptr;
    f32 straight[256 * 3];
    dtPolyRef refs[256];
    int count = 0;
    if (dtStatusFailed(mesh->query->findStraightPath(a, b, corridor, corridorCount, straight, nullptr, refs,
                                                     &count, 256)))
        return nullptr;
    Path *path = new Path{{s_pathSlots}, {}};
    for (int i = 0; i < count; ++i)
        path->positions.push_back({Round(straight[3 * i]), Round(straight[3 * i + 2]), mesh->Cell(refs[i])});
    return &path->object;
}

// Smoothing keeps the path as found: Detour's straight path is already pulled tight.
PlObject *MeshSmoothPath(PlObject *, PlObject *, PlObject *, PlObject *path, i32, i32, i32, f32, f32) {
    if (!path) return nullptr;
    Path *copy = new Path{{s_pathSlots}, ((Path *)path)->positions};
    return &copy->object;
}

void *const *MeshSlots() {
    // One table serves all meshes; 71 entries reach position 70, the highest used, and those not
    // set stay null.
    static void *slots[71] = {};
    slots[PL_MESH_LOCATE] = (void *)MeshLocate;
    slots[PL_MESH_HEIGHT] = (void *)MeshHeight;
    slots[PL_MESH_PREPARE_COLLISION] = (void *)MeshPrepare;
    slots[PL_MESH_PREPARE_PATHS] = (void *)MeshPrepare;
    slots[PL_MESH_FIRST_COLLISION] = (void *)MeshFirstCollision;
    slots[PL_MESH_FIND_PATH] = (void *)MeshFindPath;
    slots[PL_MESH_SMOOTH_PATH] = (void *)MeshSmoothPath;
    return slots;
}

// ---- the root
// -------------------------------------------------------------------------------------------------

PlObject *RootCreateShape(PlObject *, i32 vertexCount, const i32 *coordinates) {
    Shape *shape = new Shape{{s_shapeSlots}, {}};
    if (vertexCount > 0 && coordinates) shape->coordinates.assign(coordinates, coordinates + 2 * vertexCount);
    return &shape->object;
}

// The "tok" stand-in: vertices and convex polygons, every count and index checked against the bytes.
PlObject *RootLoadMesh(PlObject *self, const char *format, const void *data, u32 bytes, const char *const *) {
    Root *root = (Root *)self;
    if (!format || strcmp(format, "tok")) {
        root->Error(u"unknown mesh format");
        return nullptr;
    }
    const u8 *p = (const u8 *)data, *end = p + bytes;
    if (!data || bytes < 12 || memcmp(p, "TOK1", 4)) {
        root->Error(u"not a tok mesh");
        return nullptr;
    }
    const u32 vertexCount = ReadU32(p + 4), polyCount = ReadU32(p + 8);
    p += 12;
    // The product is taken in 64 bits because a large vertexCount times 12 would wrap in 32 bits
    // and slip under the limit.
    if (!vertexCount || !polyCount || polyCount > MAX_POLYS || (u64)vertexCount * 12 > (u64)(end - p)) {
        root->Error(u"mesh counts out of range");
        return nullptr;
    }
    std::vector<i32> vertices(3 * vertexCount);
    i32 lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (u32 i = 0; i < vertexCount; ++i, p += 12) {
        // Map x, y and height to Detour's x, z and y.
        const i32 x = (i32)ReadU32(p), y = (i32)ReadU32(p + 4), h = (i32)ReadU32(p + 8);
        const i32 d[3] = {x, h, y};
        for (u32 k = 0; k < 3; ++k) {
            vertices[3 * i + k] = d[k];
            lo[k] = d[k] < lo[k] ? d[k] : lo[k];
            hi[k] = d[k] > hi[k] ? d[k] : hi[k];
        }
    }
    // Vertices are stored as 16-bit offsets from the lowest corner, so a span of up to 65534 per
    // axis fits. The subtraction is 64-bit because the span can exceed an i32.
    for (u32 k = 0; k < 3; ++k)
        if ((i64)hi[k] - lo[k] > 65534) {
            root->Error(u"mesh too large");
            return nullptr;
        }
    // A polygon takes 2 * NVP entries: vertex indices first, then the neighbour across each edge.
    // 0xFFFF marks an unused vertex slot, and also an edge with no neighbour, which Detour treats
    // as a wall.
    std::vector<unsigned short> verts(3 * vertexCount), polys(2 * NVP * polyCount, 0xFFFF);
    for (u32 i = 0; i < 3 * vertexCount; ++i) verts[i] = (unsigned short)(vertices[i] - lo[i % 3]);
    std::vector<u8> counts(polyCount);
    for (u32 i = 0; i < polyCount; ++i) {
        // Needs the count byte plus two bytes per vertex, so a triangle takes 7 bytes.
        if (p >= end || *p < 3 || *p > NVP || (u64)1 + 2 * *p > (u64)(end - p)) {
            root->Error(u"bad polygon");
            return nullptr;
        }
        const u32 n = *p++;
        counts[i] = (u8)n;
        for (u32 k = 0; k < n; ++k, p += 2) {
            const u32 index = p[0] | p[1] << 8;
            if (index >= vertexCount) {
                root->Error(u"polygon vertex out of range");
                return nullptr;
            }
            // Clockwise with y north is Detour's order once y becomes its z.
            polys[i * 2 * NVP + k] = (unsigned short)index;
        }
    }
    // Neighbours: polygons that share an edge, in opposite directions.
    for (u32 i = 0; i < polyCount; ++i)
        for (u32 e = 0; e < counts[i]; ++e) {
            // With equal winding, an edge from 5 to 6 in polygon 0 appears in polygon 1 as 6 to 5,
            // and each stores the other's index. The 0xFFFF test ends the search once a polygon
            // has matched.
            const unsigned short a = polys[i * 2 * NVP + e], b = polys[i * 2 * NVP + (e + 1) % counts[i]];
            for (u32 j = 0; j < polyCount && polys[i * 2 * NVP + NVP + e] == 0xFFFF; ++j) {
                if (j == i) continue;
                for (u32 f = 0; f < counts[j]; ++f)
                    if (polys[j * 2 * NVP + f] == b && polys[j * 2 * NVP + (f + 1) % counts[j]] == a)
                        polys[i * 2 * NVP + NVP + e] = (unsigned short)j;
            }
        }
    std::vector<u8> areas(polyCount, 0);
    // The flag has to be non-zero: the default dtQueryFilter used by the queries passes over
    // polygons whose flags are 0.
    std::vector<unsigned short> flags(polyCount, 1);
    dtNavMeshCreateParams params = {};
    params.verts = verts.data();
    params.vertCount = (int)vertexCount;
    params.polys = polys.data();
    params.polyAreas = areas.data();
    params.polyFlags = flags.data();
    params.polyCount = (int)polyCount;
    params.nvp = NVP;
    for (u32 k = 0; k < 3; ++k) params.bmin[k] = (f32)lo[k], params.bmax[k] = (f32)hi[k];
    // Gives a flat mesh, whose lowest and highest heights are equal, a bounding box with some
    // height.
    params.bmax[1] += 1;
    // Cells of size 1 keep map units: with a lowest x of 100, a vertex at 105 is stored as 5 and
    // comes back as 100 + 5 * 1.
    params.cs = 1;
    params.ch = 1;
    params.walkableHeight = 2;
    params.walkableRadius = 0;
    params.walkableClimb = 1;
    params.buildBvTree = true;
    unsigned char *navData = nullptr;
    int navBytes = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navBytes)) {
        root->Error(u"the mesh does not build");
        return nullptr;
    }
    Mesh *mesh = new Mesh{{MeshSlots()}, root};
    mesh->navMesh = dtAllocNavMesh();
    mesh->query = dtAllocNavMeshQuery();
    ++s_meshCount;
    // DT_TILE_FREE_DATA hands navData to the mesh, which frees it with its tile.
    if (dtStatusFailed(mesh->navMesh->init(navData, navBytes, DT_TILE_FREE_DATA)) ||
        dtStatusFailed(mesh->query->init(mesh->navMesh, 2048))) {
        DestroyMesh(mesh);
        root->Error(u"the mesh does not build");
        return nullptr;
    }
    // The cast picks the const getTile, the public overload. The data was built as one tile, so
    // index 0 holds the whole mesh.
    mesh->base = mesh->navMesh->getPolyRefBase(((const dtNavMesh *)mesh->navMesh)->getTile(0));
    mesh->polyCount = polyCount;
    root->meshes.push_back(mesh);
    return &mesh->object;
}

void RootDeleteMeshes(PlObject *self) {
    Root *root = (Root *)self;
    for (Mesh *mesh : root->meshes) DestroyMesh(mesh);
    root->meshes.clear();
}

void *const *RootSlots() {
    static void *slots[19] = {};
    slots[PL_ROOT_CREATE_SHAPE] = (void *)RootCreateShape;
    slots[PL_ROOT_LOAD_MESH] = (void *)RootLoadMesh;
    slots[PL_ROOT_DELETE_MESHES] = (void *)RootDeleteMeshes;
    return slots;
}

// A root per entry call, each with its caller's error handler; they go when the last load is freed.
std::vector<Root *> s_roots;

PlObject *Entry(PlObject *errorHandler) {
    Root *root = new Root{{RootSlots()}, errorHandler, {}};
    s_roots.push_back(root);
    return &root->object;
}

void FreeRoots() {
    // Meshes go before their root, which holds plain pointers and would not free them itself.
    for (Root *root : s_roots) {
        RootDeleteMeshes(&root->object);
        delete root;
    }
    s_roots.clear();
}

constexpr bool ENGINE_BUILT = true;

#else

constexpr bool ENGINE_BUILT = false;

#endif

} // namespace

PlModule PlLoadLibrary(const char *name) {
    if (!ENGINE_BUILT || !s_present || !name || strcmp(name, "PathEngine.dll")) return nullptr;
    ++s_loads;
    return &s_module;
}

void *PlGetProcByOrdinal(PlModule module, u32 ordinal) {
#ifdef TN_WITH_DETOUR
    if (module == &s_module && ordinal == 1) return (void *)Entry;
#else
    (void)module, (void)ordinal;
#endif
    return nullptr;
}

void PlFreeLibrary(PlModule module) {
    // Another handle, or a free with no load open, is ignored, which keeps s_loads from wrapping
    // below 0. With two loads open, the first free keeps the roots and the second destroys them.
    if (module != &s_module || !s_loads) return;
#ifdef TN_WITH_DETOUR
    if (!--s_loads) FreeRoots();
#endif
}

bool PlTestEngineBuilt() {
    return ENGINE_BUILT;
}

void PlTestSetLibraryPresent(bool present) {
    s_present = present;
}

u32 PlTestMeshCount() {
    return s_meshCount;
}
