// GR vertex formats: a bit set naming the fields every vertex of an array carries. Fields lie in the order
// of increasing bit value, tightly packed: position, group, normal, diffuse, tangent, bitangent, tangent
// frame, then the texture-coordinate sets in bit order. Only the low 16 bits are used.
#pragma once

#include "base/core/types.h"

constexpr u32 GR_FVF_POSITION = 0x0001;      // 12 bytes: x, y, z floats
constexpr u32 GR_FVF_GROUP = 0x0002;         // 4 bytes: group index (follows the position)
constexpr u32 GR_FVF_NORMAL = 0x0004;        // 12 bytes
constexpr u32 GR_FVF_DIFFUSE = 0x0008;       // 4 bytes: colour
constexpr u32 GR_FVF_TANGENT = 0x0010;       // 12 bytes
constexpr u32 GR_FVF_BITANGENT = 0x0020;     // 12 bytes
constexpr u32 GR_FVF_TANGENT_FRAME = 0x0040; // 12 bytes: normal, tangent, bitangent packed in 4 bytes each
constexpr u32 GR_FVF_TEXCOORD0 = 0x0100;     // texture-coordinate set k is GR_FVF_TEXCOORD0 << k, 8 bytes
constexpr u32 GR_FVF_TEXCOORD_MASK = 0xFF00;

// The mask of the n lowest texture-coordinate sets.
constexpr u32 GR_FVF_TEXCOORDS(u32 count) {
    return ((1u << count) - 1) << 8;
}

// The index of the highest texture-coordinate bit plus one: the set count of a format without gaps.
constexpr u32 GR_FVF_TEXCOORD_COUNT(u32 fvf) {
    u32 sets = fvf & GR_FVF_TEXCOORD_MASK, count = 0;
    while (sets >> (8 + count)) ++count;
    return count;
}
