/*
 * Converts vertex arrays between formats in which each bit stands for one field, stored in bit
 * order without padding. ConvertFvf copies equal formats whole, otherwise looks for a registered
 * fast path and falls back to ConvertFvfGeneric; both of these run ConvertVertex, so they agree
 * byte for byte. The fast paths are static objects that enter themselves into a hash table when
 * constructed and leave it when destroyed. The remaining functions size formats, transform texture
 * coordinates and measure plane distances on the same layout.
 */
#include "engine/gr/grfvf.h"

#include "base/core/assert.h"

#include <cstring>

namespace {

// Field sizes by bit: position, group, normal, diffuse, tangent, bitangent, tangent frame, (none).
constexpr u32 s_fieldBytes[8] = {12, 4, 12, 4, 12, 12, 12, 0};
constexpr u32 GR_FVF_TEXCOORD_BYTES = 8;
// The scale of the packed vectors: 0.5 - 2^-21, so that 1 maps just below the next exponent.
constexpr f32 PACK_SCALE = 0.4999995231628418f;

// Vertex data is read and written through memcpy here and below, so a vertex may start at any
// address and no aliasing rule is broken.
inline GrVec3 Load3(const u8 *p) {
    GrVec3 v;
    memcpy(&v, p, sizeof(v));
    return v;
}
inline void Store3(u8 *p, const GrVec3 &v) {
    memcpy(p, &v, sizeof(v));
}
inline u32 Load32(const u8 *p) {
    u32 v;
    memcpy(&v, p, sizeof(v));
    return v;
}
inline void Store32(u8 *p, u32 v) {
    memcpy(p, &v, sizeof(v));
}

// The matrix is stored by rows of four, with the translation in elements 3, 7 and 11.
inline GrVec3 TransformPoint(const GrMatrix &m, const GrVec3 &p) {
    const f32 *r = m.m;
    return {r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3], r[4] * p.x + r[5] * p.y + r[6] * p.z + r[7],
            r[8] * p.x + r[9] * p.y + r[10] * p.z + r[11]};
}
// Leaves the translation out and does not renormalise, so a scaling matrix changes the length of
// the vector.
inline GrVec3 TransformDirection(const GrMatrix &m, const GrVec3 &v) {
    const f32 *r = m.m;
    return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[4] * v.x + r[5] * v.y + r[6] * v.z,
            r[8] * v.x + r[9] * v.y + r[10] * v.z};
}

// Maps -1 to byte 0x00, 0 to 0x80 and 1 to 0xFF. Nothing is clamped: 1.5 becomes 2.25, which has
// another exponent, and yields 0x20, so components are expected to lie within -1 to 1.
inline u32 PackComponent(f32 c) {
    // Product and sum at double precision, one rounding to single: the byte is the top eight mantissa
    // bits of a value in [1, 2).
    f32 biased = (f32)((f64)c * (f64)PACK_SCALE + 1.5);
    u32 bits;
    memcpy(&bits, &biased, sizeof(bits));
    // The shift drops the low 15 of the 23 mantissa bits, and the mask removes the exponent.
    return (bits >> 15) & 0xFF;
}
// x is in bits 16 to 23, y in 8 to 15 and z in 0 to 7, with the top byte zero: (0, 0, 1) gives
// 0x8080FF.
inline u32 Pack(const GrVec3 &v) {
    return (PackComponent(v.x) << 16) | (PackComponent(v.y) << 8) | PackComponent(v.z);
}

// One direction field (normal, tangent, bitangent): transformed, copied or zeroed.
[[gnu::always_inline]] inline void ConvertDirection(u8 *&d, const u8 *&s, u32 bit, u32 destFvf, u32 sourceFvf,
                                                    const GrMatrix *matrix) {
    if (sourceFvf & bit) {
        if (destFvf & bit) {
            if (matrix) {
                Store3(d, TransformDirection(*matrix, Load3(s)));
            } else {
                memcpy(d, s, 12);
            }
        }
        // The source moves on even when the destination has no such field; otherwise the following
        // fields would be read from the wrong place.
        s += 12;
    } else if (destFvf & bit) {
        memset(d, 0, 12);
    }
    if (destFvf & bit) d += 12;
}

// One vertex, field by field. Every path runs this: the generic one with run-time formats, each fast path
// with its formats as constants, so that both write the same bytes by construction. Returns the source
// position after the vertex's fields.
[[gnu::always_inline]] inline const u8 *ConvertVertex(u8 *d, u32 destFvf, const u8 *s, u32 sourceFvf,
                                                      bool transform, const GrMatrix *transforms) {
    const GrMatrix *matrix = nullptr;
    // Read before s moves: the group field follows the 12 bytes of the position, and its first
    // byte selects the transform. A source without groups uses the first one. A null matrix below
    // means plain copying.
    if (transform) matrix = (sourceFvf & GR_FVF_GROUP) ? &transforms[s[12]] : &transforms[0];

    if (sourceFvf & GR_FVF_POSITION) {
        if (destFvf & GR_FVF_POSITION) {
            if (matrix) {
                Store3(d, TransformPoint(*matrix, Load3(s)));
            } else {
                memcpy(d, s, 12);
            }
        }
        s += 12;
    } else if (destFvf & GR_FVF_POSITION) {
        memset(d, 0, 12);
    }
    if (destFvf & GR_FVF_POSITION) d += 12;

    if (sourceFvf & GR_FVF_GROUP) {
        if (destFvf & GR_FVF_GROUP) memcpy(d, s, 4);
        s += 4;
    } else if (destFvf & GR_FVF_GROUP) {
        Store32(d, 0);
    }
    if (destFvf & GR_FVF_GROUP) d += 4;

    // The separate vectors, kept for a tangent frame the destination may pack from them.
    const u8 *normal = s;
    ConvertDirection(d, s, GR_FVF_NORMAL, destFvf, sourceFvf, matrix);

    if (sourceFvf & GR_FVF_DIFFUSE) {
        if (destFvf & GR_FVF_DIFFUSE) memcpy(d, s, 4);
        s += 4;
    } else if (destFvf & GR_FVF_DIFFUSE) {
        Store32(d, 0);
    }
    if (destFvf & GR_FVF_DIFFUSE) d += 4;

    const u8 *tangent = s;
    ConvertDirection(d, s, GR_FVF_TANGENT, destFvf, sourceFvf, matrix);
    const u8 *bitangent = s;
    ConvertDirection(d, s, GR_FVF_BITANGENT, destFvf, sourceFvf, matrix);

    constexpr u32 vectors = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    if (destFvf & GR_FVF_TANGENT_FRAME) {
        if (sourceFvf & GR_FVF_TANGENT_FRAME) {
            memcpy(d, s, 12); // never transformed: the packed bytes pass as they are
        } else if ((sourceFvf & vectors) == vectors) {
            // Loaded from the source again rather than from d, since the destination need not
            // carry the separate vectors. They are transformed before packing, because a packed
            // frame can no longer be.
            GrVec3 n = Load3(normal), t = Load3(tangent), b = Load3(bitangent);
            if (matrix) {
                n = TransformDirection(*matrix, n);
                t = TransformDirection(*matrix, t);
                b = TransformDirection(*matrix, b);
            }
            Store32(d, Pack(n));
            Store32(d + 4, Pack(t));
            Store32(d + 8, Pack(b));
        } else {
            // One or two of the three vectors are not enough for a frame; it is then zeroed.
            memset(d, 0, 12);
        }
        d += 12;
    }
    // Outside the block above, so that a frame the destination does not want is still stepped
    // over.
    if (sourceFvf & GR_FVF_TANGENT_FRAME) s += 12;

    // Texture sets match by bit, not by position.
    for (u32 bit = GR_FVF_TEXCOORD0; bit & GR_FVF_TEXCOORD_MASK; bit <<= 1) {
        // From 0x0301 to 0x0101, set 0 is copied and the 8 bytes of set 1 are skipped; the other
        // way round, set 1 is written as zeros.
        if (sourceFvf & bit) {
            if (destFvf & bit) memcpy(d, s, GR_FVF_TEXCOORD_BYTES);
            s += GR_FVF_TEXCOORD_BYTES;
        } else if (destFvf & bit) {
            memset(d, 0, GR_FVF_TEXCOORD_BYTES);
        }
        if (destFvf & bit) d += GR_FVF_TEXCOORD_BYTES;
    }
    return s;
}

i32 ConverterLinkOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return (i32)offsetof(CIGrFvfConverter, m_link);
#pragma GCC diagnostic pop
}

// The registry exists before the first converter registers (a function-local static) and outlives them.
struct FvfRegistry {
    THash<CIGrFvfConverter> table;
    // The offset has to be known before the first Add, as the table chains converters through
    // their own m_link.
    FvfRegistry() { table.SetLinkOffset(ConverterLinkOffset()); }
};
THash<CIGrFvfConverter> &Registry() {
    static FvfRegistry s_registry;
    return s_registry.table;
}

// Different triples may share a hash, so GrFvfFindConverter compares all three values. For 0x0005
// from 0x0007 with transform 1 it is 0x00 ^ 0x0E ^ 0x01 ^ 0x05 = 0x0A.
u32 RegistryHash(u32 destFvf, u32 sourceFvf, u32 transform) {
    return (destFvf >> 4) ^ (sourceFvf << 1) ^ transform ^ destFvf;
}

} // namespace

// Format 0x0105 (position, normal, one texture set) gives 12 + 12 + 8 = 32. Bits above 15 add
// nothing.
u32 GrFvfGetSize(u32 fvf) {
    u32 size = 0;
    for (u32 bit = 0; bit < 8; ++bit)
        if (fvf & (1u << bit)) size += s_fieldBytes[bit];
    for (u32 bit = 8; bit < 16; ++bit)
        if (fvf & (1u << bit)) size += GR_FVF_TEXCOORD_BYTES;
    return size;
}

// Takes the number of texture sets from GR_FVF_TEXCOORD_COUNT, so it agrees with GrFvfGetSize only
// where that count equals the number of texture bits set.
u32 GrFvfGetCountedSize(u32 fvf) {
    return GrFvfGetSize(fvf & ~GR_FVF_TEXCOORD_MASK) + GR_FVF_TEXCOORD_BYTES * GR_FVF_TEXCOORD_COUNT(fvf);
}

// A single group needs no index in the vertex, since an ungrouped source uses the first transform
// anyway.
void GrFvfMake(bool hasNormal, u32 texCoordCount, u32 groupCount, u32 *fvf, u32 *size) {
    *fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount) | (hasNormal ? GR_FVF_NORMAL : 0) |
           (groupCount > 1 ? GR_FVF_GROUP : 0);
    *size = GrFvfGetSize(*fvf);
}

u32 GrFvfPackVector(const GrVec3 &vector) {
    return Pack(vector);
}

void GrMatrixRotateVector(const GrMatrix &matrix, GrVec3 *out, const GrVec3 &in) {
    *out = TransformDirection(matrix, in);
}

void GrFvfTransformTexCoords(void *vertices, u32 firstVertex, u32 fvf, u32 texCoord, u32 count,
                             const GrMatrix &matrix) {
    const u32 destFvf = fvf;
    ASSERT(texCoord < GR_FVF_TEXCOORD_COUNT(destFvf));
    const f32 *m = matrix.m;
    // Flags of zero are treated as no scale or rotation; with no translation either, the
    // coordinates would not change.
    if (!matrix.flags && m[3] == 0 && m[7] == 0) return;
    const u32 stride = GrFvfGetSize(fvf);
    if (!count || !stride) return;
    // For format 0x0305 and set 1 the offset is 24 + 8 = 32 within a stride of 40. texCoord counts
    // the stored sets, starting at 0.
    u8 *p = (u8 *)vertices + (size_t)firstVertex * stride + GrFvfGetSize(fvf & ~GR_FVF_TEXCOORD_MASK) +
            (size_t)texCoord * GR_FVF_TEXCOORD_BYTES;
    for (u32 i = 0; i < count; ++i, p += stride) {
        f32 uv[2];
        memcpy(uv, p, sizeof(uv));
        // Kept apart because uv[0] is overwritten before the last case computes v from both.
        f32 u = uv[0], v = uv[1];
        if (!matrix.flags) {
            uv[0] = u + m[3];
            uv[1] = v + m[7];
        } else if (matrix.flags == GR_MATRIX_SCALE) {
            uv[0] = m[0] * u + m[3];
            uv[1] = m[5] * v + m[7];
        } else {
            uv[0] = m[0] * u + m[1] * v + m[3];
            uv[1] = m[4] * u + m[5] * v + m[7];
        }
        memcpy(p, uv, sizeof(uv));
    }
}

void ConvertFvfGeneric(void *dest, u32 destIndex, u32 destFvf, const void *source, u32 sourceFvf, u32 count,
                       const GrMatrix *transforms, bool transform) {
    const u32 stride = GrFvfGetSize(destFvf);
    // destIndex moves only the destination; reading starts at the first source vertex.
    u8 *d = (u8 *)dest + (size_t)destIndex * stride;
    const u8 *s = (const u8 *)source;
    // Dropping the group index loses the link to the transform, so it has to be applied now,
    // whatever the caller asked.
    transform = transform || ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP));
    // Group indices are consumed by transforming, never passed through a transform.
    if (transform) ASSERT(!(destFvf & GR_FVF_GROUP));
    for (u32 i = 0; i < count; ++i, d += stride)
        s = ConvertVertex(d, destFvf, s, sourceFvf, transform, transforms);
}

void ConvertFvf(void *dest, u32 destIndex, u32 destFvf, const void *source, u32 sourceFvf, u32 count,
                const GrMatrix *transforms, bool transform) {
    const u32 stride = GrFvfGetSize(destFvf);
    u8 *start = (u8 *)dest + (size_t)destIndex * stride;
    // Equal formats without a transform are copied whole, group indices included.
    if (!transform && destFvf == sourceFvf) {
        if (count) memcpy(start, source, (size_t)count * stride);
        return;
    }
    // Settled before the lookup, because fast paths from a grouped to an ungrouped format are
    // registered under transform 1 only.
    transform = transform || ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP));
    ASSERT(!transform || !(destFvf & GR_FVF_GROUP));
    if (const CIGrFvfConverter *converter = GrFvfFindConverter(destFvf, sourceFvf, transform)) {
        converter->Convert(start, start + (size_t)count * stride, (const u8 *)source, count, transforms);
        return;
    }
    // No fast path: the generic path writes the same bytes, only slower. Nothing is traced.
    if (!count) return;
    ConvertFvfGeneric(dest, destIndex, destFvf, source, sourceFvf, count, transforms, transform);
}

// Although it passes false, a grouped source going to an ungrouped destination is still
// transformed. That is the one case in which transforms is read.
void IGrConvertFvf(void *dest, u32 destFvf, const void *source, u32 sourceFvf, u32 count,
                   const GrMatrix *transforms) {
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, transforms, false);
}

void IGrVerticesPlaneDistance(f32 *distances, const void *vertices, u32 fvf, u32 count,
                              const GrPlane *planes) {
    const u32 stride = GrFvfGetSize(fvf);
    const u8 *p = (const u8 *)vertices;
    for (u32 i = 0; i < count; ++i, p += stride) {
        // The group index is the 32-bit word after the position, so planes needs an entry for the
        // largest index used. Ungrouped vertices are all measured against the first plane.
        const GrPlane &plane = (fvf & GR_FVF_GROUP) ? planes[Load32(p + 12)] : planes[0];
        GrVec3 v = Load3(p);
        distances[i] = plane.x * v.x + plane.y * v.y + plane.z * v.z + plane.w;
    }
}

CIGrFvfConverter::CIGrFvfConverter(u32 destFvf, u32 sourceFvf, u32 transform)
    : m_destFvf(destFvf), m_sourceFvf(sourceFvf), m_transform(transform) {
    // A grouped source into an ungrouped destination is always looked up with transform.
    ASSERT(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP));
    // The table holds a pointer to this object until the destructor unlinks it, so a converter
    // must stay at its address.
    Registry().Add(this, RegistryHash(destFvf, sourceFvf, transform));
}

CIGrFvfConverter::~CIGrFvfConverter() {
    Registry().Unlink(this);
}

const CIGrFvfConverter *GrFvfFindConverter(u32 destFvf, u32 sourceFvf, u32 transform) {
    const THash<CIGrFvfConverter> &registry = Registry();
    const u32 hash = RegistryHash(destFvf, sourceFvf, transform);
    for (const CIGrFvfConverter *curr = registry.FindHash(hash); curr;
         curr = registry.FindHashNext(curr, hash)) {
        // transform is compared as a number: paths are registered with 0 or 1, which is what a
        // bool argument becomes.
        if (curr->m_destFvf == destFvf && curr->m_sourceFvf == sourceFvf && curr->m_transform == transform)
            return curr;
    }
    return nullptr;
}

const CIGrFvfConverter *GrFvfFirstConverter() {
    return Registry().Head();
}

const CIGrFvfConverter *GrFvfNextConverter(const CIGrFvfConverter *converter) {
    return Registry().Next(converter);
}

// Fast paths. Each triple is its own class: the shared vertex routine with the formats as constants, so the
// compiler drops every test of a field the pair does not carry.
namespace {

template <u32 DestFvf, u32 SourceFvf, u32 Transform> class CGrFvfPath final : public CIGrFvfConverter {
public:
    CGrFvfPath() : CIGrFvfConverter(DestFvf, SourceFvf, Transform) {}
    void Convert(u8 *dest, const u8 *destTerm, const u8 *source, u32 count,
                 const GrMatrix *transforms) const override {
        constexpr u32 destStride = Size(DestFvf);
        for (u32 i = 0; i < count; ++i, dest += destStride)
            source = ConvertVertex(dest, DestFvf, source, SourceFvf, Transform != 0, transforms);
        // The caller computed destTerm with GrFvfGetSize, so this checks that the compile-time
        // stride agrees with it.
        ASSERT(dest == destTerm);
    }

private:
    // Must give the same result as GrFvfGetSize; it is repeated here to be usable in a constant
    // expression.
    static constexpr u32 Size(u32 fvf) {
        u32 size = 0;
        for (u32 bit = 0; bit < 8; ++bit)
            if (fvf & (1u << bit)) size += s_fieldBytes[bit];
        for (u32 bit = 8; bit < 16; ++bit)
            if (fvf & (1u << bit)) size += GR_FVF_TEXCOORD_BYTES;
        return size;
    }
};

// In registration order: (destination, source, transform).
const CGrFvfPath<0x0001, 0x0005, 0> s_path1;
// The source has no normal, so the destination's is written as zeros.
const CGrFvfPath<0x0005, 0x0001, 0> s_path2;
// Grouped source, ungrouped destination: each vertex is transformed by its group's matrix and the
// index is dropped.
const CGrFvfPath<0x0005, 0x0007, 1> s_path3;
const CGrFvfPath<0x0101, 0x0105, 0> s_path4;
const CGrFvfPath<0x0105, 0x0101, 0> s_path5;
const CGrFvfPath<0x0105, 0x0105, 1> s_path6;
const CGrFvfPath<0x0101, 0x0103, 1> s_path7;
const CGrFvfPath<0x0105, 0x0107, 1> s_path8;
const CGrFvfPath<0x0301, 0x0305, 0> s_path9;
const CGrFvfPath<0x0305, 0x0301, 0> s_path10;
const CGrFvfPath<0x0305, 0x0305, 1> s_path11;
const CGrFvfPath<0x0305, 0x0307, 1> s_path12;
const CGrFvfPath<0x0701, 0x0705, 0> s_path13;
const CGrFvfPath<0x0705, 0x0701, 0> s_path14;
const CGrFvfPath<0x0705, 0x0705, 1> s_path15;
const CGrFvfPath<0x0705, 0x0707, 1> s_path16;
const CGrFvfPath<0x0f01, 0x0f05, 0> s_path17;
const CGrFvfPath<0x0f05, 0x0f01, 0> s_path18;
const CGrFvfPath<0x0f05, 0x0f05, 1> s_path19;
const CGrFvfPath<0x0f05, 0x0f07, 1> s_path20;
// From here to s_path28 the texture sets are dropped, with and without groups.
const CGrFvfPath<0x0005, 0x0105, 0> s_path21;
const CGrFvfPath<0x0005, 0x0305, 0> s_path22;
const CGrFvfPath<0x0005, 0x0705, 0> s_path23;
const CGrFvfPath<0x0005, 0x0f05, 0> s_path24;
const CGrFvfPath<0x0005, 0x0107, 1> s_path25;
const CGrFvfPath<0x0005, 0x0307, 1> s_path26;
const CGrFvfPath<0x0005, 0x0707, 1> s_path27;
const CGrFvfPath<0x0005, 0x0f07, 1> s_path28;
// The destination has more texture sets than the source; the added ones are zeroed.
const CGrFvfPath<0x0705, 0x0105, 0> s_path29;
const CGrFvfPath<0x0705, 0x0305, 0> s_path30;
const CGrFvfPath<0x0105, 0x0305, 0> s_path31;
const CGrFvfPath<0x0705, 0x0105, 1> s_path32;
const CGrFvfPath<0x0705, 0x0305, 1> s_path33;
const CGrFvfPath<0x0105, 0x0305, 1> s_path34;
// From here on, separate normal, tangent and bitangent are packed into a tangent frame, 36 bytes
// becoming 12.
const CGrFvfPath<0x0141, 0x0135, 0> s_path35;
const CGrFvfPath<0x0341, 0x0335, 0> s_path36;
const CGrFvfPath<0x0341, 0x0337, 1> s_path37;
// Both formats are grouped, so the index is copied and the vectors are packed untransformed: 68
// bytes a vertex become 44.
const CGrFvfPath<0x0343, 0x0337, 0> s_path38;
const CGrFvfPath<0x0741, 0x0735, 0> s_path39;
const CGrFvfPath<0x0741, 0x0737, 1> s_path40;
const CGrFvfPath<0x0743, 0x0737, 0> s_path41;
const CGrFvfPath<0x0f41, 0x0f37, 1> s_path42;
const CGrFvfPath<0x0f43, 0x0f37, 0> s_path43;
const CGrFvfPath<0x0f41, 0x0f35, 0> s_path44;

} // namespace
