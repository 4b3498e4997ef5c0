// The shadow mask codec: a run-length code over the bit rows of a chunk's shadow mask, written as bytes.
// Every row starts with a run of 0 bits; a byte 1..254 is a run after which the bit flips, 255 a run of 254
// after which it does not, 0 an empty run (only first in a row that begins with a 1 bit).
#pragma once

#include "base/core/types.h"

struct TrnBitReader;
struct TrnBitWriter;

// The terrain's masks: 272 rows of 272 bits (a chunk's 32 cells and one on each side, 8 texels a cell).
constexpr u32 TRN_SHADOW_ROW_BITS = 272;
constexpr u32 TRN_SHADOW_ROW_PITCH = 34;
constexpr u32 TRN_SHADOW_ROWS = 272;
constexpr u32 TRN_SHADOW_MASK_BYTES = TRN_SHADOW_ROW_PITCH * TRN_SHADOW_ROWS; // 9248

// Compresses every row; bytes past the capacity are dropped and *outBytes says what was written.
bool TrnShadowEncode(const void *mask, u32 rowBits, u32 rowPitch, u32 rowCount, u8 *output, u32 capacity,
                     u32 *outBytes);
void TrnShadowEncodeRow(TrnBitReader *reader, u32 rowBits, u8 **cursor, u8 *end);
void TrnShadowPutRun(u32 run, u8 **cursor, u8 *end);
// False when a row's runs overshoot its width or the data ends before a row is complete.
bool TrnShadowDecode(const void *data, u32 bytes, void *mask, u32 rowBits, u32 rowPitch, u32 rowCount);
bool TrnShadowDecodeRow(const u8 **cursor, const u8 *end, u32 rowBits, TrnBitWriter *writer);
