// The height codec: per 32 x 32 chunk, a Huffman table and 64 blocks of 4 x 4 integer transform
// coefficients (a two-level Haar pyramid in each direction). The program only decodes; map tools encode.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

// Heights per chunk side.
constexpr u32 CHUNK_SIZE = 32;
constexpr u32 CHUNK_SIZE_LOG2 = 5;
// Symbols of the coefficient code: 0..1022 are the values -512..510, 1023 the escape.
constexpr u32 TRN_HEIGHT_SYMBOLS = 1024;
constexpr u32 TRN_HEIGHT_SYMBOL_BIAS = 512;
constexpr u32 TRN_HEIGHT_ESCAPE = 1023;
constexpr u32 TRN_HEIGHT_MAX_CODE_LENGTH = 18;

struct TrnDims {
    u32 x, y;
};

// Appends dims.x * dims.y heights (integers as floats) to output, 1024 per chunk, chunk rows from row 0 and
// each row's chunks from column 0, each chunk row-major. On success the cursor moves past the bytes used; on
// failure the output keeps what was decoded.
bool TrnHeightDecode(const TrnDims &dims, const u8 **cursor, const u8 *end, TArray<u8> *output);
// The inverse of the block transform: 16 coefficients (row-major 4 x 4) to 16 heights (row-major).
void TrnHeightInverseBlock(const s32 coefficients[16], s32 heights[16]);
