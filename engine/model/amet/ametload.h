// Reading the effects table file (format: ametformat.h).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

// Opens the file by name for reading and appends it to dataBuffer (callers pass an empty array); true when
// it was read and is a valid table: header, and every offset, count and code inside it (AmetValidate).
// *data then points at the start of the array; otherwise it is null.
bool AmetLoad(const wchar *fileName, TArray<u8> *dataBuffer, const u8 **data);
// Whether bytes hold a valid table: more than 12 bytes with the magic, version 1 and the size word below
// the byte count; then the whole header, every array inside the data, every string terminated inside it,
// texType at most 2, texIndex below its count, texture slots not below -3, entry kinds and indices within
// their tables, and the arrays AmetConvertTextures rewrites sharing no byte with any other piece.
bool AmetValidate(const u8 *data, u32 bytes);
// Turns every layer's stage code, texture flag word and texture slot into the graphics core's texture
// operation, texture flags and coordinate source, in place. The table must have passed AmetValidate.
void AmetConvertTextures(u8 *data);

// The target of the self-relative offset field at data + fieldOffset.
inline u32 AmetTarget(const u8 *data, u32 fieldOffset) {
    return fieldOffset + (u32)(data[fieldOffset] | data[fieldOffset + 1] << 8 | data[fieldOffset + 2] << 16 |
                               (u32)data[fieldOffset + 3] << 24);
}
