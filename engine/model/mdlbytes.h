// Little-endian fields of model files. Records are packed with no padding, so a 32-bit field may lie at any
// byte offset: every field is read and written through memcpy, never through a cast to a record type.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

#include <cstring>
#include <vector>

inline u8 MdlGetU8(const u8 *p) {
    return *p;
}
inline u16 MdlGetU16(const u8 *p) {
    return (u16)(p[0] | p[1] << 8);
}
inline u32 MdlGetU32(const u8 *p) {
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}
inline i16 MdlGetI16(const u8 *p) {
    return (i16)MdlGetU16(p);
}
inline f32 MdlGetF32(const u8 *p) {
    const u32 bits = MdlGetU32(p);
    f32 value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// count fields from p.
inline std::vector<u16> MdlGetU16s(const u8 *p, u32 count) {
    std::vector<u16> v(count);
    for (u32 i = 0; i < count; ++i) v[i] = MdlGetU16(p + 2 * i);
    return v;
}
inline std::vector<f32> MdlGetF32s(const u8 *p, u32 count) {
    std::vector<f32> v(count);
    for (u32 i = 0; i < count; ++i) v[i] = MdlGetF32(p + 4 * i);
    return v;
}

inline void MdlPutU16(u8 *p, u32 value) {
    p[0] = (u8)value;
    p[1] = (u8)(value >> 8);
}
inline void MdlPutU32(u8 *p, u32 value) {
    p[0] = (u8)value;
    p[1] = (u8)(value >> 8);
    p[2] = (u8)(value >> 16);
    p[3] = (u8)(value >> 24);
}
inline void MdlPutF32(u8 *p, f32 value) {
    u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    MdlPutU32(p, bits);
}

// Fields appended to a growing byte array.
inline void MdlAppendU16(TArray<u8> *out, u32 value) {
    u8 b[2];
    MdlPutU16(b, value);
    out->AddCount(b, 2);
}
inline void MdlAppendU32(TArray<u8> *out, u32 value) {
    u8 b[4];
    MdlPutU32(b, value);
    out->AddCount(b, 4);
}
inline void MdlAppendU16s(TArray<u8> *out, const u16 *values, u32 count) {
    for (u32 i = 0; i < count; ++i) MdlAppendU16(out, values[i]);
}

// A bounded read cursor over chunk bytes. Every Take checks that the piece fits before the end; a piece
// that does not fit leaves the cursor where it was and answers null.
class CMdlCursor {
public:
    CMdlCursor(const u8 *begin, const u8 *end) : m_begin(begin), m_at(begin), m_end(end) {}

    const u8 *Begin() const { return m_begin; }
    const u8 *At() const { return m_at; }
    const u8 *End() const { return m_end; }
    u32 Offset() const { return (u32)(m_at - m_begin); }
    u32 Left() const { return (u32)(m_end - m_at); }
    bool AtEnd() const { return m_at == m_end; }
    void Seek(const u8 *at) { m_at = at; }

    // count x size bytes, or null when they do not fit (the product is taken in 64 bits).
    const u8 *Take(u64 count, u64 size) {
        const u64 bytes = count * size;
        if (size && count > 0xFFFFFFFFull / size) return nullptr;
        if (bytes > (u64)(m_end - m_at)) return nullptr;
        const u8 *piece = m_at;
        m_at += bytes;
        return piece;
    }
    const u8 *Take(u64 bytes) { return Take(bytes, 1); }
    bool TakeU8(u8 *value) {
        const u8 *p = Take(1);
        if (p) *value = *p;
        return p != nullptr;
    }
    bool TakeU16(u16 *value) {
        const u8 *p = Take(2);
        if (p) *value = MdlGetU16(p);
        return p != nullptr;
    }
    bool TakeU32(u32 *value) {
        const u8 *p = Take(4);
        if (p) *value = MdlGetU32(p);
        return p != nullptr;
    }

private:
    const u8 *m_begin;
    const u8 *m_at;
    const u8 *m_end;
};
