// GR vertex formats: a bit set naming the fields every vertex of an array carries. Fields lie in the order
// of increasing bit value, tightly packed: position, group, normal, diffuse, tangent, bitangent, tangent
// frame, then the texture-coordinate sets in bit order. Only the low 16 bits are used.
//
// ConvertFvf rewrites a vertex array from one format into another, optionally through group transforms.
// Fast paths are global converter objects, one per (destination, source, transform) triple, registered
// at start-up; every other triple runs the generic field-by-field path, which writes the same bytes.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"
#include "engine/gr/grmatrix.h"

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

// Vertex size in bytes: the sum of the sizes of the set bits.
u32 GrFvfGetSize(u32 fvf);
// Vertex size with the texture sets counted by GR_FVF_TEXCOORD_COUNT, as geosets, dynasets and the back
// end's buffers size their arrays; equal to GrFvfGetSize for every format without gaps in its sets.
u32 GrFvfGetCountedSize(u32 fvf);
// The format of model geometry: position, the texture sets, a normal when asked and a group index when
// there is more than one group; *size receives its vertex size.
void GrFvfMake(bool hasNormal, u32 texCoordCount, u32 groupCount, u32 *fvf, u32 *size);
// One element of a tangent frame: x in bits 16-23, y in 8-15, z in 0-7, each floor(256 (0.5 + s c)) with
// s the single-precision 0.5 - 2^-21, formed in double and rounded once to single precision.
u32 GrFvfPackVector(const GrVec3 &vector);
// The direction transform of the conversions: the 3x3 part only, not renormalised.
void GrMatrixRotateVector(const GrMatrix &matrix, GrVec3 *out, const GrVec3 &in);
// Applies a texture matrix in place to texture set texCoord of count vertices from the first one. Flags 0
// translate only, GR_MATRIX_SCALE alone scales and translates, anything else is the full 2-D affine map.
void GrFvfTransformTexCoords(void *vertices, u32 firstVertex, u32 fvf, u32 texCoord, u32 count,
                             const GrMatrix &matrix);

// Writes count vertices in destFvf at dest + destIndex strides, from count packed source vertices.
// Transforms are indexed by the low byte of the source's group index (else [0]); they apply when transform
// is set or when the source has groups and the destination has none. Transforming into a grouped format
// is an assertion failure.
void ConvertFvf(void *dest, u32 destIndex, u32 destFvf, const void *source, u32 sourceFvf, u32 count,
                const GrMatrix *transforms, bool transform);
// The generic path alone, as ConvertFvf runs it on a registry miss (for tests and the format tool).
void ConvertFvfGeneric(void *dest, u32 destIndex, u32 destFvf, const void *source, u32 sourceFvf, u32 count,
                       const GrMatrix *transforms, bool transform);

// Services slot 15: ConvertFvf at index 0 without a forced transform.
void IGrConvertFvf(void *dest, u32 destFvf, const void *source, u32 sourceFvf, u32 count,
                   const GrMatrix *transforms);
// Services slot 14: a·x + b·y + c·z + d per vertex; with GR_FVF_GROUP the vertex's 32-bit group index
// picks its plane, else planes[0] serves all.
void IGrVerticesPlaneDistance(f32 *distances, const void *vertices, u32 fvf, u32 count,
                              const GrPlane *planes);

// A fast path for one (destination, source, transform) triple. Instances are globals: constructing one
// registers it, and the registry never changes after start-up.
class CIGrFvfConverter {
public:
    CIGrFvfConverter(u32 destFvf, u32 sourceFvf, u32 transform);
    virtual ~CIGrFvfConverter();
    CIGrFvfConverter(const CIGrFvfConverter &) = delete;
    CIGrFvfConverter &operator=(const CIGrFvfConverter &) = delete;

    // Writes count vertices from dest up to destTerm exactly.
    virtual void Convert(u8 *dest, const u8 *destTerm, const u8 *source, u32 count,
                         const GrMatrix *transforms) const = 0;

    u32 m_destFvf;
    u32 m_sourceFvf;
    u32 m_transform; // 0 or 1
    THashLink m_link;
};

// The registered fast path of a triple, or null.
const CIGrFvfConverter *GrFvfFindConverter(u32 destFvf, u32 sourceFvf, u32 transform);
// The registered fast paths in the order of registration.
const CIGrFvfConverter *GrFvfFirstConverter();
const CIGrFvfConverter *GrFvfNextConverter(const CIGrFvfConverter *converter);
