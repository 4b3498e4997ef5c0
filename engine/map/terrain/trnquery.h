// The terrain's spatial queries: the altitude under a disc (on the full height grid or on the drawn mesh),
// segment and ray crossings from above, surface normals, and the mapping between world units and the height
// grid's vertices. Every query splits a cell along its north-east to south-west diagonal. Axes: x east, y
// north, z down, so the highest surface point has the least z.
//
// Queries read the terrain and never change it; they run on the thread that owns the map and are not
// reentrant (the mesh form borrows the chunk module's work stacks).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnmap.h"

struct TrnTerrain;

// The vertex rectangle (half-open columns and rows) and the chunk rectangle a circle covers; false when the
// circle misses the world rectangle. The radius must not be 0.
bool TerrainCircleCoverage(const TrnTerrain *terrain, const MathCircle &circle, TrnRect *vertexRect,
                           TrnRect *chunkRect);
// The least z of the terrain over the disc (radius below 1 counts as 1) and, when asked, the normalised sum
// of the unit normals of the triangles the disc touches. Outside the world rectangle: false, altitude 0,
// normal untouched. With the floor flag a surface below z = 0 answers 0 and (0, 0, -1).
bool TerrainQueryAltitude(TrnTerrain *terrain, const MathCircle &circle, f32 *altitude, MathVec3 *normal);
// The same altitude on the mesh each chunk draws at present (the grid where a chunk has no record).
bool TerrainQueryAltitudeMesh(TrnTerrain *terrain, const MathCircle &circle, f32 *altitude);

// Where the segment first crosses the terrain from above: *t in [0, 1]. A segment whose projection misses
// the terrain leaves *t as it was.
bool TerrainIntersectSegment(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &end, f32 *t);
// The ray start + direction x length, the length first lowered to at most 40000; on a hit the length
// becomes the distance along the ray in multiples of direction.
bool TerrainIntersectRay(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &direction, f32 *length);

// The weighted normal over a disc; below a radius of 96 the normal of the triangle under the point.
void TerrainQueryNormal(TrnTerrain *terrain, const MathCircle &circle, MathVec3 *normal);
void TerrainQueryPointNormal(TrnTerrain *terrain, const MathVec2 &point, MathVec3 *normal);

// Grid elements: 0 a chunk, 1 a cell.
constexpr u32 TRN_ELEMENT_CHUNK = 0;
constexpr u32 TRN_ELEMENT_CELL = 1;
void TerrainGetElementSize(u32 element, MathVec2 *size);
// The vertices of a world rectangle snapped to the vertex grid, its bounds aligned to a power of two when
// alignment is above 1; the centre vertex and the size in vertices before clipping when asked. Whether the
// result is not empty.
bool TerrainWorldRectToVertexRect(TrnTerrain *terrain, const TrnWorldRect &worldRect, u32 alignment,
                                  TrnRect *vertexRect, TrnCoord *centre, TrnCoord *size);
// {0, 0, dims.x + 1, dims.y + 1}.
void TerrainGetVertexRect(const TrnTerrain *terrain, TrnRect *vertexRect);
// The vertex nearest the point; points up to half a cell outside map to the border vertices.
bool TerrainNearestVertex(const TrnTerrain *terrain, const MathVec2 &point, TrnCoord *coord);
// Whether the chunk's light map shows full light at the point; false without a light map.
bool TerrainIsPointLit(TrnTerrain *terrain, const MathVec2 &point);

// The greatest ray length the terrain tests.
constexpr f32 TRN_RAY_MAX_LENGTH = 40000.0f;

// The straight horizontal line from start to end draped over the drawn mesh: the start at its altitude, a
// vertex where the line crosses each triangle edge, and the end; near-equal neighbours merged. Appends to
// vertices; at least the two end points at z 0. Whether the line meets the terrain.
bool TerrainQueryLine(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &end,
                      TArray<MathVec3> *vertices);

// Decal geometry: the terrain triangles under a circle or a convex quadrilateral (corners clockwise seen from
// above), from the drawn mesh where a chunk has a record and from the full grid elsewhere, as a geoset of
// positions. The checksum of the collected vertices lets an unchanged result keep the caller's geoset
// (*changed false); an empty result closes it and zeroes the checksum.
void TerrainGeometryCircle(TrnTerrain *terrain, const MathCircle &circle, HGrGeoset *geoset, u32 *checksum,
                           bool *changed);
void TerrainGeometryQuad(TrnTerrain *terrain, const MathVec2 corners[4], HGrGeoset *geoset, u32 *checksum,
                         bool *changed);
// The chunks a world rectangle touches, within the terrain's chunk window.
void TerrainRectChunkCoverage(TrnTerrain *terrain, const TrnWorldRect &rect, TrnRect *chunks);
// A new array 0, 1, ..., count - 1, padded to an even count (a geoset adopts it, or FREE).
u16 *TerrainMakeSequentialIndices(u32 count);
