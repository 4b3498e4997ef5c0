// Palettes: 256 ARGB 8888 entries; an entry is opaque when its alpha is 128 or more. The inverse palette
// maps every RGB 565 colour (red in bits 11-15, green 5-10, blue 0-4) to the index of a near opaque entry,
// and byte IMG_INVERSE_TRANSPARENT holds the index written for pixels whose alpha is below 128.
#pragma once

#include "base/core/types.h"

constexpr u32 IMG_INVERSE_TRANSPARENT = 65536;
constexpr u32 IMG_INVERSE_BYTES = IMG_INVERSE_TRANSPARENT + 1;

// Builds the inverse palette of a palette (IMG_INVERSE_BYTES from the heap). Each colour is matched only
// against the opaque entries listed for its cell of the colour cube; a palette without any opaque entry
// maps every colour to the transparent index.
u8 *ImgPalBuildInverse(const u32 *palette);
void ImgPalFreeInverse(u8 *inverse);
// Whether any entry has an alpha other than 255.
bool ImgPalHasAlpha(const u32 *palette);
