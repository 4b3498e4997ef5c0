// Cloth data of model geometries: the bloat of the shipped cloth records into the records the loader copies.
// A cloth is a triangle mesh whose first L vertices are locked to the model; the renderer simulates the
// others. The bloat computes its springs (edges with their rest lengths), a reduced "transition" mesh that
// is simulated instead of the full one when it holds together, and, for every vertex outside the reduced
// mesh, the triangle of it that carries the vertex (barycentric weights). Record layouts: mdlformat.h and
// the walker (mdlwalk.h).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct MeshReduceAdjacency;

// Texture coordinate sets a cloth may carry.
constexpr u32 MDL_CLOTH_MAX_TEXTURE_SETS = 4;

// Appends the bloated form of the count shipped records in the size bytes at records. False when a record
// does not fit or is not whole: a vertex or index count the others contradict (L above V, an index not
// below V, no triangles, an index count not a multiple of 3), more than 4 texture sets, a weight record's
// vertex not in L..V-1, a position not finite or beyond +-1e8, a spring whose ends coincide, or a spring
// count above 65535. The caller then fails the geometry.
bool MdlBloatCloth(u32 size, u32 count, const u8 *records, TArray<u8> *output);

// The springs of a mesh (vertices of floatStride floats, the position first): every edge of every
// triangle, and with bend the edge between the far corners of two triangles sharing an edge, in order of
// first insertion, each once, except those between two locked vertices (below lockCount); with each its
// rest length. adjacency must be that of the mesh. False when the ends of a spring lie within 1e-3 of each
// other (or their distance is not finite).
bool ClothBuildSprings(u32 vertexCount, u32 floatStride, const f32 *vertices, u32 indexCount,
                       const u16 *indices, u32 lockCount, const MeshReduceAdjacency &adjacency, bool bend,
                       TArray<u16> *springs, TArray<f32> *restLengths);

// The transition mesh: reduces the mesh to a sixth of its indices' triangles (locked vertices kept), then
// numbers the vertices anew (locked ones keep their numbers, then those of the reduced mesh in order of
// first use, then the others of the full mesh, then any that no triangle uses) and rewrites vertices,
// indices and the reduced indices; newIndex[old] gives each vertex's new number. *reducedVertexCount is the
// largest reduced index + 1 (0 for an empty reduced mesh), and the vertices from there on get their
// barycentric mapping (ClothComputeBarycentrics). adjacency must be that of the mesh before.
void ClothBuildTransitionMesh(u32 texSets, u32 vertexCount, TArray<f32> *vertices, u32 lockCount,
                              TArray<u16> *indices, const MeshReduceAdjacency &adjacency,
                              TArray<u16> *reducedIndices, u32 *reducedVertexCount, TArray<u32> *newIndex,
                              TArray<f32> *barycentricWeights, TArray<u16> *barycentricIndices);

// For each vertex P from firstVertex to vertexCount - 1: the triangle of the list whose point of P's area
// weights lies nearest to P (the first of equals), three weights and three vertex indices per vertex. A
// triangle whose three sub-areas sum to 0 is passed over; a vertex that finds none maps to (1, 0, 0) of
// the first triangle.
void ClothComputeBarycentrics(u32 floatStride, const f32 *vertices, u32 firstVertex, u32 vertexCount,
                              u32 indexCount, const u16 *indices, TArray<f32> *weights,
                              TArray<u16> *vertexIndices);

// Whether the reduced mesh can be simulated: a non-empty list of whole triangles over indices below
// reducedVertexCount, at least one locked vertex, every locked vertex used, and every edge reachable from
// a locked vertex (each edge that is not is logged).
bool ClothValidateTransitionMesh(u32 indexCount, const u16 *indices, u32 lockCount, u32 reducedVertexCount);
