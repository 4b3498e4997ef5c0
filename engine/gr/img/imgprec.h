// Channel precision table: every widening and narrowing of a channel value between 4, 5, 6 and 8 bits,
// shared by the pixel conversion, colour adjustment, blitters, mip filters and codecs so that all of them
// round alike. Index with the sub-table's first entry plus the source value.
#pragma once

#include "base/core/types.h"

// First entries of the sub-tables. UP_n_m widens m bits to n, DN_n_m narrows m bits to n.
constexpr u32 IMG_PREC_UP_5_4 = 0;
constexpr u32 IMG_PREC_UP_6_4 = 16;
constexpr u32 IMG_PREC_UP_8_4 = 32;
constexpr u32 IMG_PREC_DN_4_5 = 48;
constexpr u32 IMG_PREC_UP_6_5 = 80;
constexpr u32 IMG_PREC_UP_8_5 = 112;
constexpr u32 IMG_PREC_DN_4_6 = 144;
constexpr u32 IMG_PREC_DN_5_6 = 208;
constexpr u32 IMG_PREC_UP_8_6 = 272;
constexpr u32 IMG_PREC_DN_4_8 = 336;
constexpr u32 IMG_PREC_DN_5_8 = 592;
constexpr u32 IMG_PREC_DN_6_8 = 848;
constexpr u32 IMG_PREC_ENTRIES = 1104;

extern const u32 g_imgPrecTable[IMG_PREC_ENTRIES];

// The 8-bit sub-tables by what they do: s_expandN widens an N-bit channel to 8 bits, s_reduceN narrows an
// 8-bit channel to N bits. Reducing an expanded value gives back the value it was expanded from.
inline const u32 *const s_expand4 = g_imgPrecTable + IMG_PREC_UP_8_4;
inline const u32 *const s_expand5 = g_imgPrecTable + IMG_PREC_UP_8_5;
inline const u32 *const s_expand6 = g_imgPrecTable + IMG_PREC_UP_8_6;
inline const u32 *const s_reduce4 = g_imgPrecTable + IMG_PREC_DN_4_8;
inline const u32 *const s_reduce5 = g_imgPrecTable + IMG_PREC_DN_5_8;
inline const u32 *const s_reduce6 = g_imgPrecTable + IMG_PREC_DN_6_8;

// Compares every entry of a table with the rules that define it; a mismatch is reported through the
// fatal-error handler with the text of its sub-table. Runs on g_imgPrecTable at start-up.
void ImgPrecTableCheck(const u32 *table);
