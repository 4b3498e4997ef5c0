// The alpha table every blending converter uses.
#pragma once

#include "base/core/types.h"

// g_alphaBlendTable[k][v]: channel value v (8 bits) weighted by k / 15 (k a 4-bit weight), rounded so that
// g_alphaBlendTable[k][v] + g_alphaBlendTable[15 - k][v] = v exactly: row 0 is zero, row 15 the identity.
extern const u32 g_alphaBlendTable[16][256];
// g_alphaExpandTable[a]: a 4-bit alpha widened to 8 bits (a * 17) in bits 24-31 of an ARGB 8888 word.
extern const u32 g_alphaExpandTable[16];

// Compares both tables with the rules that define them; a mismatch is reported through the fatal-error
// handler with the text of the rule. Runs on the program's tables at start-up.
void ImgAlphaTablesCheck(const u32 (*blendTable)[256] = g_alphaBlendTable,
                         const u32 *expandTable = g_alphaExpandTable);
