/*
 * Copies whole DXT1 blocks into a square window that wraps on both axes. CompassMapFillChunks
 * moves a map rectangle into world-map pixels, cuts it at the chunk borders and hands each piece,
 * back in map texels, to CompassMapFillTiled, which does the copying. Neither keeps any state: the
 * caller owns the window and the image bits.
 */
#include "game/ui/game/compass/compassmapfill.h"

#include "base/core/assert.h"

#include <algorithm>
#include <cstring>

// The % operator gives the remainder the sign of the dividend, so a negative one is raised by one
// modulus: -4 with 128 gives -4, then 124. The modulus must be positive.
i32 CompassEuclidMod(i32 value, i32 modulus) {
    const i32 r = value % modulus;
    return r < 0 ? r + modulus : r;
}

bool CompassDxtImageUsable(const CompassDxtImage &image) {
    return image.bits && image.width && image.height;
}

bool CompassChunkUsable(const CompassDxtImage &image) {
    return image.bits && image.width == COMPASS_WORLD_CHUNK && image.height == COMPASS_WORLD_CHUNK;
}

void CompassMapFillTiled(u8 *window, u32 d, const CompassTexRect &rect, const CompassDxtImage &image,
                         i32 shiftX, i32 shiftY) {
    ASSERTMSG((rect.x0 & 3) == 0, "(rect.x0 & 3) == 0");
    ASSERTMSG((rect.x1 & 3) == 0, "(rect.x1 & 3) == 0");
    ASSERTMSG((rect.y0 & 3) == 0, "(rect.y0 & 3) == 0");
    ASSERTMSG((rect.y1 & 3) == 0, "(rect.y1 & 3) == 0");
    // Has to come before the block counts are used, since an image with a zero side would make the
    // modulo divide by zero.
    if (!CompassDxtImageUsable(image) || rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
    const i32 imageBlocksX = (i32)((image.width + 3) / 4), imageBlocksY = (i32)((image.height + 3) / 4);
    const i32 windowBlocks = (i32)d / 4;
    for (i32 y = rect.y0; y < rect.y1; y += 4) {
        const i32 sy = CompassEuclidMod((y + shiftY) >> 2, imageBlocksY);
        const u8 *sourceRow = image.bits + (size_t)sy * imageBlocksX * COMPASS_DXT1_BLOCK;
        u8 *destRow = window + (size_t)(CompassEuclidMod(y, (i32)d) / 4) * windowBlocks * COMPASS_DXT1_BLOCK;
        // Runs that stay within one source row and one window row go as one copy.
        for (i32 x = rect.x0; x < rect.x1;) {
            const i32 sx = CompassEuclidMod((x + shiftX) >> 2, imageBlocksX);
            const i32 dx = CompassEuclidMod(x, (i32)d) / 4;
            // At least one block, as x1 - x is a positive multiple of 4, so the loop moves on.
            // With d = 128 and x from 120 to 136, window block 30 leaves two blocks to the edge;
            // the next run starts at block 0.
            const i32 run = std::min({(rect.x1 - x) / 4, imageBlocksX - sx, windowBlocks - dx});
            memcpy(destRow + (size_t)dx * COMPASS_DXT1_BLOCK, sourceRow + (size_t)sx * COMPASS_DXT1_BLOCK,
                   (size_t)run * COMPASS_DXT1_BLOCK);
            x += run * 4;
        }
    }
}

void CompassMapFillChunks(u8 *window, u32 d, const CompassTexRect &rect, u32 areaLeft, u32 areaTop,
                          const CompassChunkSource &chunks, const CompassDxtImage &fill) {
    const CompassTexRect world{rect.x0 + (i32)areaLeft, rect.y0 + (i32)areaTop, rect.x1 + (i32)areaLeft,
                               rect.y1 + (i32)areaTop};
    ASSERTMSG((world.x0 & 3) == 0, "(worldTexRect.x0 & 3) == 0");
    ASSERTMSG((world.x1 & 3) == 0, "(worldTexRect.x1 & 3) == 0");
    ASSERTMSG((world.y0 & 3) == 0, "(worldTexRect.y0 & 3) == 0");
    ASSERTMSG((world.y1 & 3) == 0, "(worldTexRect.y1 & 3) == 0");
    if (world.x1 <= world.x0 || world.y1 <= world.y0) return;
    ASSERT(world.x0 >= 0 && world.y0 >= 0);
    const i32 chunk = (i32)COMPASS_WORLD_CHUNK;
    for (i32 sy = world.y0; sy < world.y1;) {
        ASSERTMSG(sy < world.y1, "sy < worldTexRect.y1");
        // The next chunk border below sy: 500 gives 512, and 512 gives 1024, so each step
        // advances.
        const i32 ey = std::min(world.y1, (sy / chunk + 1) * chunk);
        for (i32 sx = world.x0; sx < world.x1;) {
            const i32 ex = std::min(world.x1, (sx / chunk + 1) * chunk);
            const CompassTexRect piece{sx - (i32)areaLeft, sy - (i32)areaTop, ex - (i32)areaLeft,
                                       ey - (i32)areaTop};
            ASSERTMSG(piece.x1 - piece.x0 > 0, "(int)rect.x1 - (int)rect.x0 > 0");
            ASSERTMSG(piece.y1 - piece.y0 > 0, "(int)rect.y1 - (int)rect.y0 > 0");
            const CompassDxtImage image = chunks.get(chunks.context, (u32)(sx / chunk), (u32)(sy / chunk));
            // The shift restores the world-map pixel, which the tiling reduces to a pixel inside
            // the chunk: areaLeft 1000 and texel 100 make pixel 1100, chunk 2, pixel 76. The fill
            // image takes no shift, so its pattern is anchored to map texels.
            if (CompassChunkUsable(image))
                CompassMapFillTiled(window, d, piece, image, (i32)areaLeft, (i32)areaTop);
            else
                CompassMapFillTiled(window, d, piece, fill, 0, 0);
            sx = ex;
        }
        sy = ey;
    }
}
