// Footprints and the visited-point grid. A footprint is a small textured quad laid on the terrain, cut along
// the terrain's triangle grid so that it follows the ground, and appended to one shared mesh per 3072-unit
// square of the world. At most 256 squares keep meshes (the least recently used goes first); a full mesh
// drops its oldest prints and reuses their vertices. The visited-point grid is a coarse record of where the
// player's character has walked on the current map, read by the world map.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

constexpr f32 AV_FOOTPRINT_CHUNK_SIZE = 3072.0f;
constexpr u32 AV_FOOTPRINT_CHUNK_VERTICES = 512;
constexpr u32 AV_FOOTPRINT_MAX_CHUNKS = 256;
constexpr f32 AV_FOOTPRINT_GRID = 96.0f;
constexpr f32 AV_FOOTPRINT_VISITED_CELL = 1152.0f;
// Vertex formats: the lit path carries the ground frame, the plain path only the position and (u, v).
constexpr u32 AV_FOOTPRINT_FVF_LIT = 0x135;
constexpr u32 AV_FOOTPRINT_FVF_PLAIN = 0x101;

// A vertex of a print while it is cut: position and texture coordinates.
struct AvFootprintVertex {
    GrVec3 position;
    f32 u, v;
};

void AvFootprintInitialize();
void AvFootprintShutdown();
// surface: {x, y} of the agent and its plane; foot: where the print goes; facing: horizontal (x, y); scale:
// the model's; kind 0..3 (first or second print style, left or right foot).
void AvFootprintAdd(const GrVec3 &surface, u32 plane, const GrVec3 &foot, const f32 facing[2], f32 scale,
                    u32 kind);
void AvFootprintMarkVisited(f32 x, f32 y);
void AvFootprintGetVisitedGrid(u32 *width, u32 *height, const u16 **cells);
// Appends the meshes of the 3 x 3 squares around the camera (no new references).
void AvFootprintCollectModels(TArray<HGrModel> *models);

// The cut of one print without a map: the quad of vertices v[4] split along the 96-unit grid and its
// diagonals; ground(x, y) gives the ground z for new vertices. Appends the pieces' fan triangles (indices
// from base) and the vertices; returns the number of pieces emitted.
u32 AvFootprintCut(const AvFootprintVertex quad[4], f32 (*ground)(f32 x, f32 y), u32 base,
                   TArray<AvFootprintVertex> *vertices, TArray<u16> *indices);

// The lit material over the print texture (its own reference to the texture), or null when the device
// cannot run its program; the plain path draws then.
HGrMaterial AvFootprintCreateLitMaterial(HGrTexture texture);

// State, for tests and the benchmark.
bool AvFootprintIsLit();
u32 AvFootprintChunkCount();
// The chunk holding (x, y), or false when it has none: its vertex count, ring write position, index count
// and number of prints.
struct AvFootprintChunkInfo {
    u32 vertexCount, vertexIndex, indexCount, prints, freeVertices;
};
bool AvFootprintGetChunk(f32 x, f32 y, AvFootprintChunkInfo *info);
// The chunk's index list and vertex positions as they stand.
void AvFootprintGetChunkMesh(f32 x, f32 y, TArray<u16> *indices, TArray<GrVec3> *positions);
