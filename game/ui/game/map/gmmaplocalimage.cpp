// The mission map's local image cut into tiles of 256 x 256 DXT1 texels without re-encoding.
#include "engine/gr/img/imgfmt.h"
#include "game/ui/game/map/gmmapwindow.h"

#include <algorithm>
#include <cstring>

// Returns true only with a full set of tiles, stored row after row; on bad input it returns false
// with both counts 0 and the array empty.
bool GmMapLocalImageCutTiles(u32 format, u32 width, u32 height, const void *texels, u32 *tilesX, u32 *tilesY,
                             TArray<u8> *tiles) {
    *tilesX = *tilesY = 0;
    tiles->Truncate(0);
    if (format != GR_FORMAT_DXT1 || !width || !height || !texels) return false;
    // Both divisions round up so partial blocks and tiles survive. A width of 300 gives 75 blocks
    // and 2 tiles; the second tile then copies 75 - 64 = 11 blocks per row.
    const u32 blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const u32 tx = (width + GM_MAP_LOCAL_TILE - 1) / GM_MAP_LOCAL_TILE, ty = (height + GM_MAP_LOCAL_TILE - 1) / GM_MAP_LOCAL_TILE;
    constexpr u32 TILE_BLOCKS = GM_MAP_LOCAL_TILE / 4, BLOCK = 8;
    tiles->SetCount(tx * ty * GM_MAP_LOCAL_TILE_BYTES);
    // Tiles on the right and bottom edges may be only partly covered by the copy, and the rest
    // must hold defined blocks.
    memset(tiles->Ptr(), 0, tiles->Count());
    const u8 *source = (const u8 *)texels;
    for (u32 y = 0; y < ty; ++y) {
        for (u32 x = 0; x < tx; ++x) {
            u8 *tile = tiles->Ptr() + (size_t)(y * tx + x) * GM_MAP_LOCAL_TILE_BYTES;
            for (u32 row = 0; row < TILE_BLOCKS; ++row) {
                const u32 sy = y * TILE_BLOCKS + row;
                if (sy >= blocksY) break;
                const u32 sx = x * TILE_BLOCKS;
                const u32 count = std::min(TILE_BLOCKS, blocksX - sx);
                memcpy(tile + (size_t)row * TILE_BLOCKS * BLOCK, source + ((size_t)sy * blocksX + sx) * BLOCK,
                       (size_t)count * BLOCK);
            }
        }
    }
    *tilesX = tx;
    *tilesY = ty;
    return true;
}
