// Mesh adjacency and simplification of indexed triangle meshes (u16 indices), as the model bloat makes its
// coarser detail levels and cloth its transition meshes.
//
// Adjacency: for every edge of every triangle, the triangle across it, once on the exact vertex indices and
// once after welding vertices whose positions lie within a tolerance, so that a true border (no neighbour
// even welded) can be told from a seam (a neighbour only welded: the sides share positions, not vertices);
// and the weld groups themselves.
//
// Simplification: quadric-error edge collapse. The vertex array is never changed: a new index list over the
// same vertices is made. The error mixes the plane-distance error with a texture-coordinate error, weighted
// by area; borders and seams are held by heavy constraint planes; vertices that share a position (copies
// split by a seam) collapse together; a collapse that would turn a face over or lose more than 40 percent of
// the texture area costs four times as much; listed vertices (and their seam copies) are locked.
//
// Every call works on state of its own: simplifications may run on several threads at once.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct MeshReduceAdjacency {
    // 3 per triangle: entry 3t + k is the triangle across edge k of triangle t (from corner k to corner
    // (k + 1) mod 3), -1 when none.
    TArray<i32> exact;
    TArray<i32> welded;
    // For every weld group of two or more vertices, in the order the groups were made: its member count,
    // then its members, the most recently welded first.
    TArray<u16> weldGroups;
};

// The slot limit of the working hash tables of a mesh of count elements: they start small and double as the
// base library's tables do, but up to a slot per element rather than the default limit (a 20 000-triangle
// mesh has 60 000 directed edges: at 1024 slots its lookups walked lists of sixty).
u32 MeshReduceTableSlots(u32 count);

// The weld tolerance of the model bloat and the cloth bloat.
constexpr f32 MESH_REDUCE_WELD_TOLERANCE = 0.1f;

// Fills result (its arrays replaced) for the mesh; the position is the first 12 bytes of each vertex.
// Returns 1 when some directed welded edge is used by two triangles (a surface that is not a manifold, or
// doubled), else 0. The mesh must be well formed (assertions): a vertex at least 12 bytes, vertices and
// indices present, an index count that is a multiple of 3, every index below the vertex count.
u32 MeshReduceBuildAdjacency(u32 vertexSize, u32 vertexCount, const void *vertices, u32 indexCount,
                             const u16 *indices, f32 tolerance, MeshReduceAdjacency *result);

// The welding step: weldMap[v] receives the weld group (numbered in the order made) of every vertex, and
// groupOrder the members of each group, groupStart[g]..groupStart[g + 1] (most recently welded first). A
// vertex joins the first group, among those stored under the cells key - 1, key and key + 1 of key =
// trunc((x + y + z) / (10 x tolerance)), whose first position lies within the tolerance; else it starts one.
void MeshReduceWeld(u32 vertexSize, u32 vertexCount, const void *vertices, f32 tolerance,
                    TArray<u32> *weldMap, TArray<u32> *groupStart, TArray<u16> *groupOrder);

// Collapses edges while the cheapest costs less than threshold; appends the remaining triangles (in source
// order) to out. vertexFormat is the graphics vertex format (the first texture set gives the texture
// error); lockedIndices must be below vertexCount (assertion). adjacency must be that of this mesh, and the
// model bloat passes weights 100 and 100. A triangle with two equal indices is dropped.
void MeshReduceToError(u32 vertexFormat, u32 vertexCount, const void *vertices, u32 indexCount,
                       const u16 *indices, u32 lockCount, const u16 *lockedIndices,
                       const MeshReduceAdjacency &adjacency, f32 threshold, f32 borderWeight, f32 seamWeight,
                       TArray<u16> *out);
// The same, making (indexCount / 3 - triangleTarget) / 2 collapses (each removes about two triangles).
void MeshReduceByCount(u32 vertexFormat, u32 vertexCount, const void *vertices, u32 indexCount,
                       const u16 *indices, u32 lockCount, const u16 *lockedIndices,
                       const MeshReduceAdjacency &adjacency, u32 triangleTarget, f32 borderWeight,
                       f32 seamWeight, TArray<u16> *out);
