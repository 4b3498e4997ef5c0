/*
 * Turns the height field into what is drawn and measured for a chunk: vertices at two levels of
 * detail, geosets, the error and peak fields of the box tree, and the chunk border overlay. The
 * terrain reaches it through a table of procedures registered in the geometry seam. Ordinary
 * vertices go through one static scratch buffer, with update.scratchChunk naming the chunk it
 * holds. High-detail vertices are allocated by the build and wait in update.fullDetailVertices
 * until a geoset is made from them, so the build must come first.
 */
#include "engine/map/terrain/trngeom.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnseam.h"
#include "engine/map/terrain/trnterrain.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr f32 DIST = (f32)XY_DIST;
constexpr u32 SIDE = CHUNK_SIZE + 1; // 33 points

// Shared by all chunks and overwritten by the next chunk's build. Entries are placed by
// TrnLodVertexNumber, not row by row.
TrnVertex s_scratch[TRN_LOD_VERTICES];

f32 Height(TrnTerrain *terrain, u32 gx, u32 gy) {
    return terrain->mapMgr.heights.At(gx, gy);
}

// Levels of the box tree in box order: first box and size.
constexpr u32 LEVEL_FIRST[5] = {0, 1, 5, 21, 85};

// ---- the geometry seam
// -------------------------------------------------------------------------------------------

bool SeamBuildVertices(TrnTerrain *terrain, TrnChunk *chunk) {
    // The level of detail is fetched first on both paths. The result is true when ordinary
    // vertices were built in the scratch buffer and false when high-detail ones were allocated.
    TrnLodGet(terrain, chunk);
    if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) {
        TrnChunkBuildHighDetailVertices(terrain, chunk);
        return false;
    }
    TrnChunkBuildVertices(terrain, chunk);
    return true;
}

// Both results rest on the heights and the box tables, not on the eye, so moving the view does not
// make them out of date.
void SeamComputeFields(TrnTerrain *terrain, TrnChunk *chunk) {
    TrnChunkComputeErrors(terrain, chunk);
    TrnChunkComputePeaks(terrain, chunk);
}

// For a high-detail chunk the vertices must have been built just before, and they are used up
// here: another geoset needs another build. An ordinary chunk can recover its vertices itself.
HGrGeoset SeamMakeGeoset(TrnTerrain *terrain, TrnChunk *chunk) {
    TrnUpdateState &u = terrain->update;
    if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) {
        ASSERTMSG(u.fullDetailVertices, "vertex");
        static u16 s_quadIndices[6144];
        // Each cell has four vertices of its own and two triangles: cell 1 gives 4, 5, 6 and 6, 5,
        // 7. 1024 cells make 6144 indices, and the largest, 4 * 1023 + 3 = 4095, fits 16 bits.
        for (u32 q = 0; q < 1024; ++q) {
            const u16 base = (u16)(4 * q);
            const u16 quad[6] = {
                base, (u16)(base + 1), (u16)(base + 2), (u16)(base + 2), (u16)(base + 1), (u16)(base + 3)};
            memcpy(&s_quadIndices[6 * q], quad, sizeof(quad));
        }
        HGrGeoset geoset = GrGeosetCreate(TRN_HIGH_VERTICES, TRN_HIGH_VERTEX_FVF, u.fullDetailVertices, 6144,
                                          s_quadIndices, 0);
        FREE(u.fullDetailVertices);
        // Cleared so that the next high-detail build does not free the block a second time.
        u.fullDetailVertices = nullptr;
        return geoset;
    }
    // Another chunk may have taken the scratch buffer since this one was built. The geoset is made
    // without indices.
    if (u.scratchChunk[0] != (s32)chunk->x || u.scratchChunk[1] != (s32)chunk->y)
        TrnChunkBuildVertices(terrain, chunk);
    return GrGeosetCreate(TRN_LOD_VERTICES, TRN_VERTEX_FVF, s_scratch, 0, nullptr, 0);
}

void SeamPredecimate(TrnTerrain *terrain, TrnChunk *chunk) {
    TrnChunkPredecimate(terrain, chunk, terrain->update.eye);
}

u32 SeamLeafCount(const TrnChunk *chunk) {
    return TrnChunkLeafCount(chunk);
}

void SeamTriangulate(TrnTerrain *terrain, TrnChunk *chunk) {
    // A chunk put on the list before it had a level of detail (its first build) triangulates now.
    chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    TrnChunkTriangulate(terrain, chunk);
}

void SeamSendSplits(TrnTerrain *terrain, TrnChunk *chunk, TrnChunk *neighbour, u32 direction) {
    TrnChunkSendSplits(terrain, chunk, neighbour, direction);
}

// Sets the flag itself before modeling, so the caller need not have done so.
void SeamBuildIndices(TrnTerrain *terrain, TrnChunk *chunk) {
    chunk->flags |= CHUNK_FLAG_AWAITING_MODELING;
    TrnChunkModel(terrain, chunk);
}

// ---- overlay
// -------------------------------------------------------------------------------------------------------

// A V-shaped trough of 32 segments along a line of points from (x, y) stepping (dx, dy) cells.
void AddStrip(TrnTerrain *terrain, const TrnChunk *chunk, u32 x, u32 y, u32 dx, u32 dy,
              TArray<MathVec3> *verts, TArray<u16> *indices) {
    // The offset runs across the line: a strip along x is widened in y and a strip along y in x.
    const f32 px = dy ? 12.0f : 0.0f, py = dx ? 12.0f : 0.0f; // across the line
    for (u32 k = 0; k < CHUNK_SIZE; ++k) {
        const u32 ax = x + k * dx, ay = y + k * dy, bx = ax + dx, by = ay + dy;
        const MathVec3 a = {chunk->worldX0 + DIST * (f32)ax, chunk->worldTop - DIST * (f32)ay,
                            Height(terrain, chunk->x * CHUNK_SIZE + ax, chunk->y * CHUNK_SIZE + ay)};
        const MathVec3 b = {chunk->worldX0 + DIST * (f32)bx, chunk->worldTop - DIST * (f32)by,
                            Height(terrain, chunk->x * CHUNK_SIZE + bx, chunk->y * CHUNK_SIZE + by)};
        // Segments share no vertices. Each adds two points on the ground line, then four that are
        // 12 to either side and 50 less in z, so a strip has 32 * 6 = 192 vertices and 384
        // indices.
        const u16 base = (u16)verts->Count();
        verts->Add(a);
        verts->Add(b);
        verts->Add({a.x - px, a.y - py, a.z - 50});
        verts->Add({a.x + px, a.y + py, a.z - 50});
        verts->Add({b.x - px, b.y - py, b.z - 50});
        verts->Add({b.x + px, b.y + py, b.z - 50});
        // Four triangles, each with the corner a: two walls of the trough on either side of the line.
        const u16 tri[12] = {base, (u16)(base + 1), (u16)(base + 4), base, (u16)(base + 4), (u16)(base + 2),
                             base, (u16)(base + 5), (u16)(base + 1), base, (u16)(base + 3), (u16)(base + 5)};
        for (u16 i : tri) indices->Add(i);
    }
}

} // namespace

// Maps 0 to 32 onto 1/2048 to 2047/2048, with 16 at 0.5, which keeps the coordinates just inside
// the texture's edges.
f32 TrnTexCoord(u32 k) {
    return 1.0f / 2048 + ((f32)k / 32.0f) * (2047.0f / 2048 - 1.0f / 2048);
}

// Takes the slope from the neighbours on either side. The differences span two cells but are
// divided by one, and the -2 in z makes up for that. The vector is not of unit length: flat ground
// gives (0, 0, -2). At the terrain's border the point's own height stands in for the missing
// neighbour. y is hU - hD because world y falls as the row number rises.
MathVec3 TrnPointNormal(TrnTerrain *terrain, u32 gx, u32 gy) {
    const f32 h = Height(terrain, gx, gy);
    const f32 hR = gx + 1 <= terrain->dims.x ? Height(terrain, gx + 1, gy) : h;
    const f32 hL = gx >= 1 ? Height(terrain, gx - 1, gy) : h;
    const f32 hU = gy >= 1 ? Height(terrain, gx, gy - 1) : h;
    const f32 hD = gy + 1 <= terrain->dims.y ? Height(terrain, gx, gy + 1) : h;
    return {(hR - hL) / DIST, (hU - hD) / DIST, -2.0f};
}

// Returns at once if the scratch buffer already holds this chunk. After a change of heights
// scratchChunk must therefore be reset, or the old vertices stay in use.
void TrnChunkBuildVertices(TrnTerrain *terrain, TrnChunk *chunk) {
    TrnUpdateState &u = terrain->update;
    if (u.scratchChunk[0] == (s32)chunk->x && u.scratchChunk[1] == (s32)chunk->y) return;
    for (u32 j = 0; j < SIDE; ++j)
        for (u32 i = 0; i < SIDE; ++i) {
            const u32 gx = CHUNK_SIZE * chunk->x + i, gy = CHUNK_SIZE * chunk->y + j;
            // Numbered as the level-of-detail code numbers points, so indices made with
            // TrnLodVertexNumber fit this buffer.
            TrnVertex &v = s_scratch[TrnLodVertexNumber(i, j)];
            v.position = {chunk->worldX0 + DIST * (f32)i, chunk->worldTop - DIST * (f32)j,
                          Height(terrain, gx, gy)};
            v.normal = TrnPointNormal(terrain, gx, gy);
            v.u = TrnTexCoord(i);
            v.v = TrnTexCoord(j);
        }
    // Claimed only once all 33 x 33 points are written.
    u.scratchChunk[0] = (s32)chunk->x;
    u.scratchChunk[1] = (s32)chunk->y;
}

// The content changes with the next TrnChunkBuildVertices for another chunk, so it should be used
// before that.
const TrnVertex *TrnChunkScratchVertices() {
    return s_scratch;
}

// Gives each of the 1024 cells four vertices of its own, 4096 in all, because corners that meet at
// one point can need different layer coordinates in each cell. The block stays in
// update.fullDetailVertices for SeamMakeGeoset to use and free.
void TrnChunkBuildHighDetailVertices(TrnTerrain *terrain, TrnChunk *chunk) {
    TrnUpdateState &u = terrain->update;
    // A block is still here if an earlier build was never made into a geoset.
    if (u.fullDetailVertices) FREE(u.fullDetailVertices);
    TrnHighVertex *vertices = (TrnHighVertex *)ALLOC(sizeof(TrnHighVertex) * TRN_HIGH_VERTICES);
    u.fullDetailVertices = vertices;
    const TrnTextureProcs *texture = g_trnTextureSeam.Get();
    texture->prepare(terrain, chunk);
    // Worked out once for the 33 x 33 points, since up to four cells use the same one.
    MathVec3 *normals = (MathVec3 *)ALLOC(sizeof(MathVec3) * SIDE * SIDE);
    for (u32 j = 0; j < SIDE; ++j)
        for (u32 i = 0; i < SIDE; ++i)
            normals[j * SIDE + i] =
                TrnPointNormal(terrain, CHUNK_SIZE * chunk->x + i, CHUNK_SIZE * chunk->y + j);
    const f32 step = 1.0f / 32.0f;
    for (u32 j = 0; j < CHUNK_SIZE; ++j)
        for (u32 i = 0; i < CHUNK_SIZE; ++i) {
            // Indexed by corner, layer, then u and v.
            f32 layers[4][3][2];
            texture->cellLayerCoords(terrain, chunk, i, j, layers);
            TrnHighVertex *quad = &vertices[4 * (32 * j + i)];
            for (u32 c = 0; c < 4; ++c) {
                // Bit 0 of the corner number steps in x and bit 1 in y, so corner 2 is (i, j + 1).
                // The index pattern in SeamMakeGeoset depends on this order.
                const u32 ci = i + (c & 1), cj = j + (c >> 1);
                TrnHighVertex &v = quad[c];
                v.position = {chunk->worldX0 + DIST * (f32)ci, chunk->worldTop - DIST * (f32)cj,
                              Height(terrain, CHUNK_SIZE * chunk->x + ci, CHUNK_SIZE * chunk->y + cj)};
                v.normal = normals[cj * SIDE + ci];
                for (u32 k = 0; k < 3; ++k) v.uv[k][0] = layers[c][k][0], v.uv[k][1] = layers[c][k][1];
                // The fourth set runs evenly from 0 to 1 over the chunk, without the inset of
                // TrnTexCoord.
                v.uv[3][0] = (f32)i * step + (c & 1 ? step : 0);
                v.uv[3][1] = (f32)j * step + (c >> 1 ? step : 0);
            }
        }
    FREE(normals);
}

// Measures how badly two triangles stand in for the box's (s + 1)^2 points: 4 * sqrt(sum of
// squared plane values) / (s + 1)^2, rounded. For s = 2 with a single point off by 9, that is 4 *
// 9 / 9 = 4.
u32 TrnBoxError(TrnTerrain *terrain, u32 bx, u32 by, u32 s) {
    const f32 w = DIST * (f32)s;
    const GrVec3 p00 = {0, 0, Height(terrain, bx, by)}, p10 = {w, 0, Height(terrain, bx + s, by)};
    const GrVec3 p01 = {0, -w, Height(terrain, bx, by + s)}, p11 = {w, -w, Height(terrain, bx + s, by + s)};
    const GrPlane a = GrPlaneFromPoints(p00, p10, p01), b = GrPlaneFromPoints(p01, p10, p11);
    f32 sum = 0;
    for (u32 j = 0; j <= s; ++j)
        for (u32 i = 0; i <= s; ++i) {
            // The diagonal from the upper right to the lower left corner splits the box. Points on
            // it satisfy i + j == s and go to the first plane, though it lies in both.
            const GrPlane &plane = i + j <= s ? a : b;
            const f32 x = DIST * (f32)i, y = -DIST * (f32)j, z = Height(terrain, bx + i, by + j);
            const f32 d = plane.x * x + plane.y * y + plane.z * z + plane.w;
            sum += d * d;
        }
    f32 root = sum;
    if (root > 0) MathSqrt(&root);
    f32 scale = (f32)((s + 1) * (s + 1));
    MathRecip(&scale);
    const f32 error = 4 * root * scale;
    // Capped at 255 because TrnChunkComputeErrors stores the result in a byte.
    return error >= 255 ? 255 : MathRoundToUnsigned(error);
}

void TrnChunkComputeErrors(TrnTerrain *terrain, TrnChunk *chunk) {
    for (u32 box = 0; box < TRN_LOD_SPLITTABLE_BOXES; ++box) {
        const TrnLodBoxInfo &info = TrnLodBox(box);
        chunk->m_errorField[box] = (u8)TrnBoxError(terrain, CHUNK_SIZE * chunk->x + info.x,
                                                   CHUNK_SIZE * chunk->y + info.y, info.size);
    }
}

// Finds for each box the vertex with the smallest height value, working from the smallest boxes
// up, and takes the chunk's z range on the way. A peak is the least z here, in keeping with
// normals that point to negative z.
void TrnChunkComputePeaks(TrnTerrain *terrain, TrnChunk *chunk) {
    f32 least[TRN_LOD_SPLITTABLE_BOXES];
    chunk->maxZ = -FLT_MAX;
    chunk->minZ = FLT_MAX;
    // The smallest boxes span two cells, so each looks at 3 x 3 points. Points on shared edges are
    // seen more than once, which does no harm to a minimum or maximum.
    for (u32 box = LEVEL_FIRST[4]; box < TRN_LOD_SPLITTABLE_BOXES; ++box) {
        const TrnLodBoxInfo &info = TrnLodBox(box);
        f32 best = FLT_MAX;
        u16 peak = 0;
        for (u32 j = 0; j <= 2; ++j)
            for (u32 i = 0; i <= 2; ++i) {
                const f32 h =
                    Height(terrain, CHUNK_SIZE * chunk->x + info.x + i, CHUNK_SIZE * chunk->y + info.y + j);
                // The strict comparison keeps the first point found when heights are equal.
                if (h < best) best = h, peak = TrnLodVertexNumber(info.x + i, info.y + j);
                if (h > chunk->maxZ) chunk->maxZ = h;
                if (h < chunk->minZ) chunk->minZ = h;
            }
        least[box] = best;
        chunk->m_peakField[box] = peak;
    }
    // Goes from level 3 up to the root, because a box needs its children's results.
    for (s32 level = 3; level >= 0; --level)
        for (u32 box = LEVEL_FIRST[level]; box < LEVEL_FIRST[level + 1]; ++box) {
            // The children of a box are 4 * box + 1 to 4 * box + 4: box 5 has 21 to 24. The parent
            // takes over the least child's height and vertex without reading the heights again.
            u32 best = 4 * box + 1;
            for (u32 c = 4 * box + 2; c <= 4 * box + 4; ++c)
                if (least[c] < least[best]) best = c;
            least[box] = least[best];
            chunk->m_peakField[box] = chunk->m_peakField[best];
        }
}

// Brings the overlay model in line with the terrain's chunkBorders switch. An existing model is
// kept as it is, so changed heights show only after it has been closed and built anew.
void TrnChunkUpdateOverlay(TrnChunk *chunk, TrnTerrain *terrain) {
    if (!terrain->chunkBorders) {
        if (chunk->overlayModel) HandleClose(chunk->overlayModel);
        chunk->overlayModel = nullptr;
        return;
    }
    if (chunk->overlayModel) return;
    const u32 lastX = terrain->chunkDims.x - 1, lastY = terrain->chunkDims.y - 1;
    // Picks the chunks one in from the border, without the outermost ring. With 8 chunks a side,
    // middleRow holds for rows 1 and 6 at columns 1 to 6; these get an extra line through their
    // middle.
    const bool middleRow = (chunk->y == 1 || chunk->y + 1 == lastY) && chunk->x != 0 && chunk->x != lastX;
    const bool middleColumn = (chunk->x == 1 || chunk->x + 1 == lastX) && chunk->y != 0 && chunk->y != lastY;
    HGrGeoset geosets[3];
    HGrMaterial materials[3];
    u32 count = 0;
    for (u32 group = 0; group < 3; ++group) {
        // Group 0, the chunk's first row and first column of points, is built for every chunk, so
        // count is at least 1. The far edges are drawn by the neighbours.
        if ((group == 1 && !middleRow) || (group == 2 && !middleColumn)) continue;
        TArray<MathVec3> verts(64);
        TArray<u16> indices(64);
        if (group == 0) {
            AddStrip(terrain, chunk, 0, 0, 1, 0, &verts, &indices);
            AddStrip(terrain, chunk, 0, 0, 0, 1, &verts, &indices);
        } else if (group == 1) {
            AddStrip(terrain, chunk, 0, CHUNK_SIZE / 2, 1, 0, &verts, &indices);
        } else {
            AddStrip(terrain, chunk, CHUNK_SIZE / 2, 0, 0, 1, &verts, &indices);
        }
        geosets[count] =
            GrGeosetCreate(verts.Count(), GR_FVF_POSITION, verts.Ptr(), indices.Count(), indices.Ptr(), 0);
        HGrTexture colour = GrTextureCreateSolidColor(group == 0 ? 0x6000FF00 : 0x600F0FFF);
        const u32 op = GR_TEXOP_BLEND_ALPHA, flags = 0;
        materials[count] = GrMaterialCreate(1, &colour, &op, &flags, nullptr, nullptr, 0, 0);
        if (colour) HandleClose(colour);
        ++count;
    }
    const void *geometry[3] = {geosets[0], geosets[1], geosets[2]};
    chunk->overlayModel = GrModelCreate(count, geometry, materials, nullptr, nullptr);
    if (chunk->overlayModel) {
        // The strip's points are already in world coordinates, so the model gets an identity
        // transform.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(chunk->overlayModel, 0);
    }
    // Runs whether or not the model was made, so the handles taken in the loop are released on
    // both paths.
    for (u32 i = 0; i < count; ++i) {
        if (geosets[i]) HandleClose(geosets[i]);
        if (materials[i]) HandleClose(materials[i]);
    }
}

// The level-of-detail tables are set up before the procedures are registered, because the vertex
// numbers and boxes they use come from there. Table entries are matched by position.
void TrnGeometryRegister() {
    TrnLodTablesInit();
    static const TrnGeometryProcs s_procs = {SeamBuildVertices, SeamComputeFields, SeamMakeGeoset,
                                             SeamPredecimate,   SeamLeafCount,     SeamTriangulate,
                                             SeamSendSplits,    SeamBuildIndices,  TrnLodDestroyChunk};
    g_trnGeometrySeam.Register(&s_procs);
}
