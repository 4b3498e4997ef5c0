// Little-endian fields of component payloads: readers over byte pointers (any alignment) and writers that
// append to a growable byte array. Readers never check bounds; the payload readers check before they read.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

#include <cstring>

inline u8 MsReadU8(const u8 *p) {
    return p[0];
}
inline u16 MsReadU16(const u8 *p) {
    return (u16)(p[0] | p[1] << 8);
}
inline u32 MsReadU32(const u8 *p) {
    return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}
inline i32 MsReadI32(const u8 *p) {
    return (i32)MsReadU32(p);
}
inline f32 MsReadF32(const u8 *p) {
    u32 bits = MsReadU32(p);
    f32 value;
    memcpy(&value, &bits, 4);
    return value;
}

inline void MsAppendBytes(TArray<u8> *buffer, const void *data, u32 bytes) {
    if (bytes) buffer->AddCount((const u8 *)data, bytes);
}
inline void MsAppendU8(TArray<u8> *buffer, u32 value) {
    buffer->Add((u8)value);
}
inline void MsAppendU16(TArray<u8> *buffer, u32 value) {
    const u8 bytes[2] = {(u8)value, (u8)(value >> 8)};
    MsAppendBytes(buffer, bytes, 2);
}
inline void MsAppendU32(TArray<u8> *buffer, u32 value) {
    const u8 bytes[4] = {(u8)value, (u8)(value >> 8), (u8)(value >> 16), (u8)(value >> 24)};
    MsAppendBytes(buffer, bytes, 4);
}
inline void MsAppendF32(TArray<u8> *buffer, f32 value) {
    u32 bits;
    memcpy(&bits, &value, 4);
    MsAppendU32(buffer, bits);
}
inline void MsPutU32(u8 *p, u32 value) {
    p[0] = (u8)value, p[1] = (u8)(value >> 8), p[2] = (u8)(value >> 16), p[3] = (u8)(value >> 24);
}
