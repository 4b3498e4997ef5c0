// What the block blitters share: each block format's codec pair, walks over rows of 4 x 4 blocks, and
// the gathering of 16 pixels from a pixel rectangle. Shared by the blitter sources only.
#pragma once

#include "base/core/assert.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgpix.h"

namespace imgpix {

// How a block format is coded: alphaEnc and mode of the codec, and bytes per block.
struct DxtPair {
    u32 alphaEnc, mode, bytes;
};

constexpr DxtPair DxtPairOf(u32 format) {
    switch (format) {
    case GR_FORMAT_DXT1: return {BLT_KIND_COLOR, BLT_MODE_PLAIN, 8};
    case GR_FORMAT_DXT2: return {BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PREMULTIPLIED, 16};
    case GR_FORMAT_DXT3: return {BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PLAIN, 16};
    case GR_FORMAT_DXT4: return {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PREMULTIPLIED, 16};
    case GR_FORMAT_DXT5: return {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN, 16};
    case GR_FORMAT_DXTA: return {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_ALPHA_ONLY, 8};
    case GR_FORMAT_DXTL: return {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE, 16};
    default: return {BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN, 16}; // DXTN, red moved into alpha
    }
}

// The part of a block inside the rectangle: w columns of h rows (1 to 4 each).
struct BlockExtent {
    u32 w, h;
};

// Calls op(block, pixel, extent) for every 4 x 4 block of a rectangle of dims pixels, rows of blocks from
// the top and blocks from the left; pixel is the block's top-left pixel on the other side.
template <u32 BLOCK_BYTES, u32 PIXEL_BYTES, typename Block, typename Pixel, typename Op>
inline void ForEachBlockOverPixels(Block *blocks, u32 blockPitch, Pixel *pixels, u32 pixelPitch,
                                   const ImgDims &dims, Op op) {
    auto *blockRow = (u8 *)blocks;
    auto *pixelRow = (u8 *)pixels;
    for (u32 y = 0; y < dims.cy; y += 4, blockRow += blockPitch, pixelRow += (u64)pixelPitch * 4) {
        u8 *block = blockRow, *pixel = pixelRow;
        BlockExtent extent = {0, dims.cy - y < 4 ? dims.cy - y : 4};
        for (u32 x = 0; x < dims.cx; x += 4, block += BLOCK_BYTES, pixel += 4 * PIXEL_BYTES) {
            extent.w = dims.cx - x < 4 ? dims.cx - x : 4;
            op(block, pixel, extent);
        }
    }
}

// Calls op(dest block, source block) for every pair of blocks at the same position.
template <u32 DEST_BYTES, u32 SOURCE_BYTES, typename Op>
inline void ForEachBlockPair(void *destBits, u32 destPitch, const void *sourceBits, u32 sourcePitch,
                             const ImgDims &dims, Op op) {
    u32 blocksWide = (u32)(((u64)dims.cx + 3) >> 2), blockRows = (u32)(((u64)dims.cy + 3) >> 2);
    auto *destRow = (u8 *)destBits;
    auto *sourceRow = (const u8 *)sourceBits;
    for (u32 y = 0; y < blockRows; ++y, destRow += destPitch, sourceRow += sourcePitch) {
        u8 *d = destRow;
        const u8 *s = sourceRow;
        for (u32 x = 0; x < blocksWide; ++x, d += DEST_BYTES, s += SOURCE_BYTES) op(d, s);
    }
}

// The 16 pixels of a block from a pixel rectangle in row-major order; a position outside the extent
// repeats the pixel gathered just before it.
template <typename Format>
inline void GatherBlock(u32 *block, const u8 *pixel, u32 pitch, const BlockExtent &extent) {
    u32 last = 0;
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) {
            if (x < extent.w && y < extent.h)
                last = Format::Read(pixel + y * pitch + x * Format::BYTES, nullptr);
            block[4 * y + x] = last;
        }
    }
}

inline void StoreWords(u8 *block, const u32 *words, u32 count) {
    memcpy(block, words, count * 4);
}

// The encoder's output for a pair that must give one 8-byte block.
inline void EncodeDxt1(u8 *block, u32 *pixels, u32 alphaEnc, u32 mode) {
    u32 words[4], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, pixels, alphaEnc, mode);
    ASSERTMSG(resultCount == 2, "resultCount == 2");
    StoreWords(block, words, 2);
}

// Whole-block tests on the end points and index words.
inline bool Dxt1FourColor(const u8 *color) {
    return Load16(color) > Load16(color + 2);
}
inline bool ExplicitAlphaOpaque(const u8 *alpha) {
    return Load32(alpha) == 0xFFFFFFFF && Load32(alpha + 4) == 0xFFFFFFFF;
}
inline bool ExplicitAlphaTransparent(const u8 *alpha) {
    return !Load32(alpha) && !Load32(alpha + 4);
}
// Interpolated alpha: a0 = 255 with every index 0, or six-value mode with every index 7.
inline bool InterpAlphaOpaque(const u8 *alpha) {
    u32 low = Load24(alpha + 2), high = Load24(alpha + 5);
    return (alpha[0] == 255 && !low && !high) ||
           (alpha[0] <= alpha[1] && low == 0xFFFFFF && high == 0xFFFFFF);
}
// a1 = 0 with every index 1, or a0 = 0 with every index 0.
inline bool InterpAlphaTransparent(const u8 *alpha) {
    u32 low = Load24(alpha + 2), high = Load24(alpha + 5);
    return (alpha[1] == 0 && low == 0x249249 && high == 0x249249) || (alpha[0] == 0 && !low && !high);
}

} // namespace imgpix
