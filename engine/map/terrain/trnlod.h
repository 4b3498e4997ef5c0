// Chunk level of detail. A chunk's 33 x 33 vertices are drawn through an index list with only the triangles
// the view needs. The chunk is covered by a quadtree of boxes (32 cells down to 1); the boxes near the eye
// or over rough ground are split; each leaf box is triangulated by a tree of triangle bisections refined
// only along its edges, exactly as far as finer neighbouring boxes demand, so no crack opens between boxes
// of different size, inside a chunk or across chunk borders (splits cross chunk borders as stitch requests).
//
// Box numbering: box 0 is the chunk; the children of box i are 4i + 1 .. 4i + 4 (top-left, top-right,
// bottom-left, bottom-right; cell y grows downward). Boxes 0..340 can split; 341..1364 are single cells.
// Triangle tree of a box of size s, in the 32-cell reference square: roots 0 = (TL, TR, BL) and
// 1 = (BR, BL, TR); the children of t are 2t + 2 and 2t + 3 with their right angle at the midpoint of t's
// hypotenuse; a box of size s uses the first 4s^2 - 2 triangles, scaled by s / 32.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/trnchain.h"
#include "engine/map/terrain/trnchunk.h"

struct TrnTerrain;

constexpr u32 TRN_LOD_BOXES = 1365;
constexpr u32 TRN_LOD_SPLITTABLE_BOXES = 341; // (4^5 - 1) / 3
constexpr u32 TRN_LOD_TRIANGLES = 4094;
constexpr u32 TRN_LOD_VERTICES = 1089;
constexpr u32 TRN_BOX_BITS_BYTES = 172;
constexpr u32 TRN_BOX_MAP_BYTES = 684; // box bits, then 4096 triangle bits

// Edge codes: bit 0x10 marks vertical edges, bit 0x20 horizontal ones.
constexpr u32 EDGE_VERTICAL = 0x10;
constexpr u32 EDGE_HORIZONTAL = 0x20;
constexpr u32 EDGE_LEFT = 17;
constexpr u32 EDGE_RIGHT = 18;
constexpr u32 EDGE_TOP = 36;
constexpr u32 EDGE_BOTTOM = 40;

// The distance at which a box error over this splits a box one level below the distance's choice, and the
// greatest drop of error from parent to child that still merges four children.
constexpr u32 TRN_LOD_ERROR_LIMIT = 40;
constexpr u32 TRN_LOD_MERGE_LIMIT = 6;

struct TrnLodTriangle {
    u8 ax, ay, bx, by, cx, cy; // right angle at a, hypotenuse b..c; reference coordinates 0..32
    u8 depth;
    u8 border;   // box borders an edge of the triangle lies on: 1 left, 2 right, 4 top, 8 bottom
    u16 partner; // the triangle sharing the hypotenuse; itself when that lies on the box border
};

struct TrnLodBoxInfo {
    u8 size, log2Size, x, y;   // cells
    u16 neighbour[DIRECTIONS]; // the box of the same size across each edge (mirrored into the next chunk)
    u8 onBorder;               // bit d: edge d lies on the chunk border
    u8 borderMask;             // 1 left, 2 right, 4 top, 8 bottom
    u8 slot;                   // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    u8 pattern;                // the order its children are listed in
    u16 bitOffset;             // first triangle bit
    u16 parent;
};

struct TrnBoxMap {
    u32 leafCount; // 1 + 3 x the split boxes
    TrnChain chain;
    u8 *data;
    u32 hash;
    u8 *triBits; // data + 172
};

struct TrnSplitNode {
    u16 box;
    TrnSplitNode *next;
};

// The level-of-detail state of a chunk: the map built by the last predecimation (newBoxes), the one before
// (oldBoxes), the one drawn until the next triangulation ends (currentBoxes), and the split lists: per
// direction, the neighbour's boxes whose edges must carry this chunk's vertices.
struct TrnChunkLod {
    TrnBoxMap newBoxes, oldBoxes;
    TrnBoxMap *currentBoxes;
    TrnSplitNode *splits[DIRECTIONS];
    u8 data[2][TRN_BOX_MAP_BYTES];
};

// Builds the start-up tables once; later calls do nothing.
void TrnLodTablesInit();
const TrnLodTriangle &TrnLodTriangleAt(u32 t);
const TrnLodBoxInfo &TrnLodBox(u32 box);
// Vertex number of cell point (x, y), 0..32 each, and the point of a vertex number.
u16 TrnLodVertexNumber(u32 x, u32 y);
TrnCoord TrnLodVertexCell(u32 vertex);
// The edge code of a direction, and the direction of an edge code.
u32 TrnLodEdgeOfDirection(u32 direction);
u32 TrnLodDirectionOfEdge(u32 edge);

// Box map bits.
void TrnBoxMapReset(TrnBoxMap *map);
void TrnBoxMapSetFullMesh(TrnBoxMap *map);
bool TrnBoxMapExists(const TrnBoxMap &map, u32 box);
bool TrnBoxMapIsSplit(const TrnBoxMap &map, u32 box);
void TrnBoxMapSplit(TrnBoxMap *map, u32 box);
u32 TrnBoxMapFindLeaf(const TrnBoxMap &map, u32 box);
bool TrnBoxMapTriangleExists(const TrnBoxMap &map, u32 box, u32 t);
bool TrnBoxMapTriangleSplit(const TrnBoxMap &map, u32 box, u32 t);

// The chunk's LOD state, made on first use and freed by TrnLodDestroyChunk.
TrnChunkLod *TrnLodGet(TrnTerrain *terrain, TrnChunk *chunk);
const TrnBoxMap *TrnLodCurrentBoxes(const TrnChunk *chunk);
void TrnLodDestroyChunk(TrnChunk *chunk);

// The task steps.
void TrnChunkPredecimate(TrnTerrain *terrain, TrnChunk *chunk, const MathVec3 &eye);
void TrnChunkTriangulate(TrnTerrain *terrain, TrnChunk *chunk);
void TrnChunkSendSplits(TrnTerrain *terrain, TrnChunk *chunk, TrnChunk *neighbour, u32 direction);
void TrnChunkModel(TrnTerrain *terrain, TrnChunk *chunk);
u32 TrnChunkLeafCount(const TrnChunk *chunk);

// The leaf boxes of the chunk's current map in listing order (a Hilbert curve over the chunk).
void TrnLodLeaves(const TrnChunk *chunk, TArray<u16> *leaves);
// The vertex numbers of a leaf box's triangles, three per triangle, as modeling writes them.
void TrnLodBoxTriangles(const TrnBoxMap &map, u32 box, TArray<u16> *indices);

// Work stacks shared by the chunk module's tree walks; taking one that is held is an internal error.
TArray<u32> *TrnLodTakeStack(u32 index);
void TrnLodGiveStack(u32 index);
