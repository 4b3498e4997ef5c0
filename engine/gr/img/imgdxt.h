// The DXT block codec: 4 x 4 blocks of ARGB 8888 pixels (row-major, pixel 0 top left) to compressed
// blocks and back. Blocks are read and written as little-endian 32-bit words.
//
// Block parts: a colour block (two RGB 565 end points, then 2-bit indices, pixel 0 lowest), an explicit
// alpha block (sixteen 4-bit alphas) and an interpolated alpha block (two 8-bit end points, then 3-bit
// indices). DXT1 is a colour block; DXT2/DXT3 an explicit alpha block then a colour block; DXT4/DXT5,
// DXTL and DXTN an interpolated alpha block then a colour block; DXTA an interpolated alpha block alone.
// Whether a colour block has three colours and a transparent index or four colours follows its end-point
// order in every format.
#pragma once

#include "base/core/types.h"

// The alpha part of a block (alphaEnc). 0: no alpha block, every pixel taken as opaque.
constexpr u32 BLT_KIND_COLOR = 1;              // colour block only; alpha below 128 is transparent
constexpr u32 BLT_KIND_EXPLICIT_ALPHA = 2;     // explicit alpha block, then colour block
constexpr u32 BLT_KIND_INTERPOLATED_ALPHA = 3; // interpolated alpha block, then colour block

// How colour and alpha are stored.
constexpr u32 BLT_MODE_PLAIN = 0;
constexpr u32 BLT_MODE_PREMULTIPLIED = 1; // colour multiplied by alpha
constexpr u32 BLT_MODE_LUMINANCE = 2;     // alpha holds max(R, G, B), colour divided by it; reads opaque
constexpr u32 BLT_MODE_ALPHA_ONLY = 3;    // the alpha block alone

constexpr u32 DXT_BLOCK_PIXELS = 16;

// Encodes 16 pixels (a scratch copy the call may change) into words: the alpha block's two words for
// alphaEnc 2 and 3, then the colour block's end-point word (first end point low) and index word unless the
// mode is BLT_MODE_ALPHA_ONLY. resultCount receives the number of words written, 2 or 4.
void ImgDxtEncodeBlock(u32 *words, u32 *resultCount, u32 *pixels, u32 alphaEnc, u32 mode);
// Decodes one block (8 or 16 bytes, as alphaEnc and the mode say) into 16 pixels.
void ImgDxtDecodeBlock(u32 *pixels, const void *block, u32 alphaEnc, u32 mode);
// The interpolated alpha block of the pixels' alpha bytes.
void ImgDxtEncodeAlphaBlock(u32 *words, const u32 *pixels);
// Sets each pixel's alpha byte from an interpolated alpha block; the colour bytes stay.
void ImgDxtDecodeAlphaBlock(u32 *pixels, const void *block);
// The interpolated alpha block whose 16 pixels all read as alpha (0 to 255).
void ImgDxtSolidAlphaBlock(u32 *words, u32 alpha);
// A colour block whose 16 pixels all use one index and read as close to colour (0x00RRGGBB) as the block
// can; three-colour mode only when allowThreeColor.
void ImgDxtEncodeSolid(u32 *words, u32 color, bool allowThreeColor);

// The encoder's luma-chroma space back to RGB (alpha 0), each channel clamped to 0..255.
u32 ImgDxtYuvToRgb(u32 y, u32 u, u32 v);

// The colour search without its early stop (an error below 2^19 per opaque pixel ends the refinement):
// for measuring what the stop saves. Otherwise as ImgDxtEncodeBlock.
void ImgDxtEncodeBlockExhaustive(u32 *words, u32 *resultCount, u32 *pixels, u32 alphaEnc, u32 mode);
