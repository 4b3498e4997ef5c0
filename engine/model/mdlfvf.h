// Model vertex formats: the 16-bit format word of model files and its conversion to the graphics core's
// vertex format, the format of vertices rebuilt from separate attribute streams and their interleaving, the
// texture-coordinate comparison of seam welding, and two small numeric helpers of the loaders.
//
// Model format word: 0x1 position, 0x2 group, 0x4 normal, 0x8 diffuse, 0xFF0 texture sets 0-7, 0x1000
// tangent, 0x2000 bitangent; bits 14 and 15 are not carried into the graphics format.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"

constexpr u32 MDL_FVF_POSITION = 0x0001;
constexpr u32 MDL_FVF_GROUP = 0x0002;
constexpr u32 MDL_FVF_NORMAL = 0x0004;
constexpr u32 MDL_FVF_DIFFUSE = 0x0008;
constexpr u32 MDL_FVF_TEXCOORD0 = 0x0010; // set k is MDL_FVF_TEXCOORD0 << k
constexpr u32 MDL_FVF_TANGENT = 0x1000;
constexpr u32 MDL_FVF_BITANGENT = 0x2000;
constexpr u32 MDL_FVF_MAX_TEXTURE_SETS = 8;

// Bits 0-3 unchanged, 0x1000 and 0x2000 to the graphics tangent and bitangent, texture sets from bits 4-11
// to bits 8-15; 16 bits.
u32 MdlFvfToGrFvf(u32 modelFvf);
// The model format of vertices with a position, textureSetCount texture sets, a normal, tangent and
// bitangent when asked, and a group when forced or with more than one group; *vertexSize is its graphics
// vertex size, also returned. More than 8 texture sets cannot be carried: 0 is returned, both outputs 0.
u32 MdlFvfBuild(bool hasNormal, bool hasTangent, bool hasBitangent, bool forceGroup, u32 textureSetCount,
                u32 groupCount, u32 *modelFvf, u32 *vertexSize);
// Fills vertexCount vertices of the graphics format grFvf, stride bytes apart, from separate streams: each
// attribute only when its bit is in the format (positions, normals, tangents and bitangents 12 bytes per
// vertex, texture set i 8 bytes from textureSets[i], sets contiguous from set 0). Group indices (u32) are
// written in runs: groupVertexCounts[0] vertices get 0, the next groupVertexCounts[1] get 1, ...; vertices
// after the runs keep their bytes. The runs must fit the vertices and every attribute the stride
// (assertions: the caller checks file data first). Diffuse colours and tangent frames are not written.
void MdlFvfInterleave(void *dest, u32 grFvf, u32 stride, u32 vertexCount, const f32 *positions,
                      const f32 *normals, const f32 *tangents, const f32 *bitangents,
                      const f32 *const *textureSets, u32 groupCount, const u16 *groupVertexCounts);
// 1 when every texture coordinate of the two vertices (all sets) differs by at most 1/256, else 0. The
// format must carry a texture set.
u32 MdlFvfTexCoordsEqual(u32 grFvf, u32 vertexSize, const void *a, const void *b);
// The distance from which a skeleton's model may be drawn as an impostor when its file gives none, from
// the first two floats (radius, top) of its first bounding cylinder: max(2 radius, top) x 125/24 / tan
// 37.5°, kept within 3000..16000.
f32 MdlImpostorDefaultDistance(f32 radius, f32 top);
// Half the length of (b - a) x (c - a).
f32 MathTriangleArea(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c);
