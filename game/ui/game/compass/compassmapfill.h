// The compass minimap's block copies: rectangles of the wrap-around DXT1 window filled from the world-map
// chunks, a map's own image or the fill image, whole 8-byte blocks at a time without decoding. Kept apart
// from the compass objects (no device, no archive) so that the fuzz target and the benchmark call it as is.
//
// Texel coordinates are minimap texels (one map pixel each) relative to the map's minimum x and maximum y;
// every rectangle has coordinates that are multiples of 4. Texel (x, y) lives in block ((y mod D) / 4,
// (x mod D) / 4) of the window, by Euclidean modulo, so that negative coordinates near the map's minimum
// edges wrap like the rest.
#pragma once

#include "base/core/types.h"

constexpr u32 COMPASS_MAP_SIZE = 128;    // the window's side in texels
constexpr u32 COMPASS_WORLD_CHUNK = 512; // a world-map chunk's side in map pixels
constexpr u32 COMPASS_DXT1_BLOCK = 8;    // bytes of a 4 x 4 block

struct CompassTexRect {
    i32 x0, y0, x1, y1;
};
// A DXT1 image: (width + 3) / 4 x (height + 3) / 4 blocks, row-major.
struct CompassDxtImage {
    const u8 *bits;
    u32 width, height;
};

i32 CompassEuclidMod(i32 value, i32 modulus);
// Whether an image can be tiled (bits and both sides non-zero).
bool CompassDxtImageUsable(const CompassDxtImage &image);
// Fills the rectangle of the window (side d, d * d / 2 bytes) from an image tiled over texel space, texel
// (x, y) taking the image's texel (x + shiftX, y + shiftY) modulo its size. An unusable image fills nothing.
void CompassMapFillTiled(u8 *window, u32 d, const CompassTexRect &rect, const CompassDxtImage &image,
                         i32 shiftX, i32 shiftY);

// The chunk source of a fill: the chunk image at chunk (x, y) of the world, null bits when there is none.
struct CompassChunkSource {
    void *context;
    CompassDxtImage (*get)(void *context, u32 chunkX, u32 chunkY);
};
// Whether a chunk image can be copied from: 512 x 512.
bool CompassChunkUsable(const CompassDxtImage &image);
// Fills a rectangle lying inside the map from the world-map chunks: texel (x, y) is world-map pixel
// (x + areaLeft, y + areaTop); the rectangle is cut at the chunk borders and each piece copied from its
// chunk, or from the fill image where the chunk is missing or not 512 square. areaLeft and areaTop are
// multiples of 4 and the rectangle's world-map pixels are not negative.
void CompassMapFillChunks(u8 *window, u32 d, const CompassTexRect &rect, u32 areaLeft, u32 areaTop,
                          const CompassChunkSource &chunks, const CompassDxtImage &fill);
