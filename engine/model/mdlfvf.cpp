/*
 * Turns model format words into graphics ones, sizes the vertices they describe and fills those
 * vertices from separate streams. MdlFvfBuild picks the bits and gets the size through
 * MdlFvfToGrFvf; the interleaving and the seam comparison then take the graphics word. Attribute
 * offsets past the position come from GrFvfGetSize on the format bits that lie ahead of the
 * attribute, so bit order and memory order must agree. Nothing is kept between calls.
 */
#include "engine/model/mdlfvf.h"

#include "base/core/assert.h"
#include "engine/gr/grfvf.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 TEXCOORD_TOLERANCE = 1.0f / 256;

// Copies one attribute of every vertex: bytes of each from source, at offset within each stride.
void Scatter(u8 *dest, u32 stride, u32 offset, u32 vertexCount, const void *source, u32 bytes) {
    // Checked once ahead of the loop, since offset and size are the same for each vertex; a wider
    // attribute would run into the next vertex.
    ASSERTMSG(offset + bytes <= stride, "destOffset + sourceSize <= destStride");
    const u8 *s = (const u8 *)source;
    for (u32 i = 0; i < vertexCount; ++i)
        memcpy(dest + (size_t)i * stride + offset, s + (size_t)i * bytes, bytes);
}

} // namespace

u32 MdlFvfToGrFvf(u32 modelFvf) {
    // The masks drop what the shifts drag along. Model word 0x1015 gives 0x10 for the tangent, 0x5
    // for position and normal and 0x10100 for the rest, which the final mask cuts to 0x100: the
    // result is 0x115.
    return ((((modelFvf >> 12) << 4) & 0x3F) | (modelFvf & 0xF) | ((modelFvf >> 4) << 8)) & 0xFFFF;
}

u32 MdlFvfBuild(bool hasNormal, bool hasTangent, bool hasBitangent, bool forceGroup, u32 textureSetCount,
                u32 groupCount, u32 *modelFvf, u32 *vertexSize) {
    // The set count comes from a file; more sets than the format word holds would shift into the tangent
    // bits (and past 31 be undefined).
    if (textureSetCount > MDL_FVF_MAX_TEXTURE_SETS) {
        *modelFvf = 0;
        *vertexSize = 0;
        return 0;
    }
    // The shift binds tighter than the or: two sets give 3 << 4 = 0x30, and 0x31 with the
    // position.
    u32 fvf = MDL_FVF_POSITION | ((1u << textureSetCount) - 1) << 4;
    if (hasNormal) fvf |= MDL_FVF_NORMAL;
    if (hasTangent) fvf |= MDL_FVF_TANGENT;
    if (hasBitangent) fvf |= MDL_FVF_BITANGENT;
    if (forceGroup || groupCount > 1) fvf |= MDL_FVF_GROUP;
    *modelFvf = fvf;
    *vertexSize = GrFvfGetSize(MdlFvfToGrFvf(fvf));
    return *vertexSize;
}

void MdlFvfInterleave(void *dest, u32 grFvf, u32 stride, u32 vertexCount, const f32 *positions,
                      const f32 *normals, const f32 *tangents, const f32 *bitangents,
                      const f32 *const *textureSets, u32 groupCount, const u16 *groupVertexCounts) {
    u8 *d = (u8 *)dest;
    if (grFvf & GR_FVF_POSITION) Scatter(d, stride, 0, vertexCount, positions, 12);
    // The group index sits between position and normal, so its size counts here although it is
    // written last.
    if (grFvf & GR_FVF_NORMAL)
        Scatter(d, stride, GrFvfGetSize(grFvf & (GR_FVF_POSITION | GR_FVF_GROUP)), vertexCount, normals, 12);
    if (grFvf & GR_FVF_TANGENT) Scatter(d, stride, GrFvfGetSize(grFvf & 0xF), vertexCount, tangents, 12);
    if (grFvf & GR_FVF_BITANGENT) Scatter(d, stride, GrFvfGetSize(grFvf & 0x1F), vertexCount, bitangents, 12);
    const u32 texOffset = GrFvfGetSize(grFvf & 0xFF);
    // Ends at the first absent set, so a set beyond a gap in the bits is not written.
    for (u32 set = 0; set < 8 && (grFvf & (GR_FVF_TEXCOORD0 << set)); ++set)
        Scatter(d, stride, texOffset + 8 * set, vertexCount, textureSets[set], 8);
    if (grFvf & GR_FVF_GROUP) {
        const u32 offset = GrFvfGetSize(grFvf & GR_FVF_POSITION);
        ASSERTMSG(offset + 4 <= stride, "destOffset + sourceSize <= destStride");
        u32 index = 0;
        for (u32 group = 0; group < groupCount; ++group) {
            for (u32 k = 0; k < groupVertexCounts[group]; ++k, ++index) {
                ASSERTMSG(index < vertexCount, "index < vertexCount");
                memcpy(d + (size_t)index * stride + offset, &group, 4);
            }
        }
    }
}

u32 MdlFvfTexCoordsEqual(u32 grFvf, u32 vertexSize, const void *a, const void *b) {
    ASSERTMSG(GR_FVF_TEXCOORDS(8) & grFvf, "GR_FVF_TEXCOORDS(8) & grFvf");
    const u8 *pa = (const u8 *)a, *pb = (const u8 *)b;
    for (u32 offset = GrFvfGetSize(grFvf & 0xFF); offset + 8 <= vertexSize; offset += 8) {
        f32 ua[2], ub[2];
        memcpy(ua, pa + offset, 8);
        memcpy(ub, pb + offset, 8);
        if (std::fabs(ua[0] - ub[0]) > TEXCOORD_TOLERANCE || std::fabs(ua[1] - ub[1]) > TEXCOORD_TOLERANCE)
            return 0;
    }
    return 1;
}

f32 MdlImpostorDefaultDistance(f32 radius, f32 top) {
    // A top of 1000 with a small radius gives about 6788. Sizes below about 442 end at the lower
    // limit and those above about 2357 at the upper one.
    const f32 d = std::fmax(2 * radius, top) * 5.2083335f / 0.767327f;
    if (d < 3000) return 3000;
    if (d > 16000) return 16000;
    return d;
}

f32 MathTriangleArea(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c) {
    const f32 ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const f32 vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    // Points on one line or coinciding give a zero cross product, hence area 0.
    const f32 x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}
