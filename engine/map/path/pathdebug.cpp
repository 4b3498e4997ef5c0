// A developer view of the path data: the walls of the ground plane as translucent vertical bands 200 units
// high around the ground's altitude, and the obstacles as cylinders, all in one colour.
#include "engine/map/path/pathdebug.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"

#include <vector>

namespace {

// A wall band reaches from a - 100 to a + 100 around the ground altitude a, while an obstacle's
// cylinder is given the pair (a - 100, a).
constexpr f32 BAND_HALF_HEIGHT = 100.0f;
constexpr f32 ALTITUDE_RADIUS = 10.0f;
// Indices are 16 bits wide. A band takes 4 vertices and 6 indices, so 60000 indices mean 10000
// bands and 40000 vertices, which still fits a u16. Raising the limit past 98304 indices would let
// the vertex numbers wrap.
constexpr u32 BATCH_MAX_INDICES = 60000;
constexpr u32 CYLINDER_SIDES = 16;
// One layer over the solid colour: its texture operation, per-layer word, and the material's flags.
constexpr u32 DEBUG_TEX_OP = 7;
constexpr u32 DEBUG_MATERIAL_FLAGS = 0x80;

// The current map's altitude; 0 without a map (a path drawn on its own).
f32 CurrentMapAltitude(const MapPoint *point, f32 radius) {
    return MapGetCurrent() ? MapGetAltitude(*point, radius) : 0;
}

// Two entries per line: readers step through the array by 2, so points must be added in pairs.
void AddLine(TArray<MathVec2> *lines, f32 x0, f32 y0, f32 x1, f32 y1) {
    lines->Add({x0, y0});
    lines->Add({x1, y1});
}

// Asks through the seam and not the map directly, so a replaced ground also moves the bands and
// cylinders.
f32 Altitude(f32 x, f32 y) {
    const MapPoint p = {x, y, 0, nullptr};
    return g_pathTerrainSeam.Get()->getAltitude(&p, ALTITUDE_RADIUS);
}

// Three packed floats, the layout that GR_FVF_POSITION announces; TakeBatch copies the vertices as
// raw bytes.
struct Vertex {
    f32 x, y, z;
};

// The gathered bands as one geoset; the arrays go to the geoset.
HGrGeoset TakeBatch(std::vector<Vertex> *vertices, std::vector<u16> *indices) {
    // The vectors own their storage and cannot give it away, so the data is copied into heap
    // blocks. The two adopt flags pass those blocks to the geoset, and nothing here frees them.
    Vertex *v = (Vertex *)ALLOC((u32)(vertices->size() * sizeof(Vertex)));
    u16 *i = (u16 *)ALLOC((u32)(indices->size() * sizeof(u16)));
    memcpy(v, vertices->data(), vertices->size() * sizeof(Vertex));
    memcpy(i, indices->data(), indices->size() * sizeof(u16));
    HGrGeoset geoset = GrGeosetCreate((u32)vertices->size(), GR_FVF_POSITION, v, (u32)indices->size(), i,
                                      GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    // Emptying both vectors together makes the next band's base index start at 0 again, matching
    // the new geoset.
    vertices->clear();
    indices->clear();
    return geoset;
}

// Expects path->debugModel to be null, because the handle is overwritten without being closed;
// PathToggleDebugDraw sees to that. It stays null when there is nothing to draw or no material.
void BuildDebugModel(PathState *path, u32 color) {
    const PathStaticData *data = path->staticData;
    if (!data->map.Count()) return;
    HGrTexture texture = GrTextureCreateSolidColor(color);
    const u32 texOp = DEBUG_TEX_OP;
    const i32 texArray = -1;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, nullptr, &texArray, nullptr, DEBUG_MATERIAL_FLAGS, 0);
    // Only the material is used from here on, so this function's own texture handle is closed at
    // once.
    if (texture) HandleClose(texture);
    TArray<MathVec2> lines(1024);
    PathDebugWallLines(data->map[0], &lines);
    std::vector<HGrGeoset> geosets;
    std::vector<Vertex> vertices;
    std::vector<u16> indices;
    for (u32 i = 0; i + 1 < lines.Count(); i += 2) {
        // Tested before the band is added: at 59994 indices one more band fits exactly (60000),
        // and the band after it starts a new batch.
        if (indices.size() + 6 > BATCH_MAX_INDICES) geosets.push_back(TakeBatch(&vertices, &indices));
        MathVec3 band[4];
        PathDebugBand(lines[i], lines[i + 1], band);
        const u16 base = (u16)vertices.size();
        for (const MathVec3 &v : band) vertices.push_back({v.x, v.y, v.z});
        // Two triangles share the diagonal from corner 0 to corner 2, in the corner order
        // PathDebugBand fills.
        for (u16 k : {0, 1, 2, 0, 2, 3}) indices.push_back((u16)(base + k));
    }
    if (!indices.empty()) geosets.push_back(TakeBatch(&vertices, &indices));
    for (u32 i = 0; i < data->grid.obstacles.Count(); ++i) {
        const PathObstacle &o = data->grid.obstacles[i];
        const f32 a = Altitude(o.x, o.y);
        geosets.push_back(
            GrGeosetCreateCylinder({o.x, o.y, 0}, o.radius, {a - BAND_HALF_HEIGHT, a}, CYLINDER_SIDES));
    }
    std::vector<const void *> geometry;
    std::vector<HGrMaterial> materials;
    // Geosets that could not be created are left out. Both arrays grow together, so each geoset
    // passed on has a material at the same index.
    for (HGrGeoset g : geosets)
        if (g) geometry.push_back(g), materials.push_back(material);
    if (!geometry.empty() && material) {
        path->debugModel =
            GrModelCreate((u32)geometry.size(), geometry.data(), materials.data(), nullptr, nullptr);
        if (path->debugModel) {
            // The vertices are already in map coordinates, so the model's transform is set while
            // the world matrix is the identity; push and pop keep the caller's matrix.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(path->debugModel, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    // These handles are released whether or not a model came out, since the function holds them
    // for the build only.
    for (HGrGeoset g : geosets)
        if (g) HandleClose(g);
    if (material) HandleClose(material);
}

} // namespace

// With constinit the seam holds its default before any dynamic initializer runs.
constinit TSeam<PathTerrainProcs> g_pathTerrainSeam{PathTerrainProcs{CurrentMapAltitude}};

void PathDebugWallLines(const PathMap &plane, TArray<MathVec2> *lines) {
    for (u32 i = 0; i < plane.trapezoidCount; ++i) {
        const PathTrapezoid &t = plane.trapezoids[i];
        const bool leftPortal = t.portalLeft != PATH_PORTAL_NONE,
                   rightPortal = t.portalRight != PATH_PORTAL_NONE;
        const bool bothPortals = leftPortal && rightPortal;
        // The second condition drops an edge that has shrunk to a point; a flat edge with
        // different x values is still drawn.
        if (!leftPortal && (t.topLeftX != t.bottomLeftX || t.topY != t.bottomY))
            AddLine(lines, t.topLeftX, t.topY, t.bottomLeftX, t.bottomY);
        if (!rightPortal && (t.topRightX != t.bottomRightX || t.topY != t.bottomY))
            AddLine(lines, t.topRightX, t.topY, t.bottomRightX, t.bottomY);
        const bool topWide = t.topLeftX != t.topRightX, bottomWide = t.bottomLeftX != t.bottomRightX;
        // Without an upper neighbour the whole top edge is wall. If the top is a single point and
        // both sides are portals, the bottom edge is drawn so that the trapezoid still shows.
        if (!t.upperLeft) {
            if (topWide)
                AddLine(lines, t.topLeftX, t.topY, t.topRightX, t.topY);
            else if (bothPortals)
                AddLine(lines, t.bottomLeftX, t.bottomY, t.bottomRightX, t.bottomY);
        }
        if (!t.lowerLeft) {
            if (bottomWide)
                AddLine(lines, t.bottomLeftX, t.bottomY, t.bottomRightX, t.bottomY);
            else if (bothPortals)
                AddLine(lines, t.topLeftX, t.topY, t.topRightX, t.topY);
        }
        // The ends may come in either order. With this top at 10..20 and the upper neighbour's
        // bottom at 5..20, the left piece runs from 10 to 5, the part of the neighbour's bottom
        // that lies beyond this trapezoid.
        auto piece = [&](f32 x0, f32 x1) {
            if (x0 != x1) AddLine(lines, x0, t.topY, x1, t.topY);
        };
        const PathTrapezoid *a = t.upperLeft, *b = t.upperRight;
        if (a && b) {
            piece(t.topLeftX, a->bottomLeftX);
            piece(a->bottomRightX, b->bottomLeftX);
            // Past this top's right end, b's bottom is wall only up to its next lower neighbour.
            // With the top ending at 20 and that neighbour starting at 24, the line is 20..24.
            piece(t.topRightX, b->lowerRight ? b->lowerRight->topLeftX : b->bottomRightX);
        } else if (a) {
            piece(t.topLeftX, a->bottomLeftX);
            // When this trapezoid is the left of two below a, the line must stop where the right
            // one begins, or it would be drawn across that opening.
            if (a->lowerLeft == &t && a->lowerRight)
                piece(t.topRightX, a->lowerRight->topLeftX);
            else
                piece(t.topRightX, a->bottomRightX);
        }
    }
}

void PathDebugBand(MathVec2 p, MathVec2 q, MathVec3 band[4]) {
    // The ground is sampled at the two ends only, so a long band runs straight between them
    // whatever the terrain does.
    const f32 a = Altitude(p.x, p.y), b = Altitude(q.x, q.y);
    band[0] = {p.x, p.y, a + BAND_HALF_HEIGHT};
    band[1] = {p.x, p.y, a - BAND_HALF_HEIGHT};
    band[2] = {q.x, q.y, b - BAND_HALF_HEIGHT};
    band[3] = {q.x, q.y, b + BAND_HALF_HEIGHT};
}

// The colour counts only when a model is built: a call with another colour while one is shown
// removes it.
void PathToggleDebugDraw(PathState *path, u32 color) {
    if (path->debugModel) {
        HandleClose(path->debugModel);
        path->debugModel = nullptr;
        return;
    }
    BuildDebugModel(path, color);
}

void PathAddDebugModel(PathState *path, TArray<HGrModel> *models) {
    if (path->debugModel) models->Add(path->debugModel);
}
