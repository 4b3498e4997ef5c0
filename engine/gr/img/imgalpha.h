// The alpha table every blending converter uses.
#pragma once

#include "base/core/types.h"

// g_alphaBlendTable[k][v]: channel value v (8 bits) weighted by k / 15 (k a 4-bit weight), rounded so that
// g_alphaBlendTable[k][v] + g_alphaBlendTable[15 - k][v] = v exactly: row 0 is zero, row 15 the identity.
extern const u32 g_alphaBlendTable[16][256];
