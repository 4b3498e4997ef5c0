/*
 * Packs the tile images of a terrain into one texture and works out which parts of it a ground
 * cell draws. TrnAtlasReset comes first, as it sizes the grid and fills slot 0; TrnAtlasPlaceTile
 * then takes the slots in order, so the tile with index i lies in slot i + 1. For drawing,
 * TrnCellLayerCodes turns a cell's corner tiles into layer codes, and TrnCellLayerCoords turns the
 * codes into texture coordinates through the placed records.
 */
#include "engine/map/terrain/trnatlas.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/map/terrain/trndata.h"

#include <cstring>

namespace {

constexpr u32 ROTATED = 0x8000;
// Has the ROTATED bit set as well, so a piece must be compared with NONE before its bits are taken
// apart.
constexpr u32 NONE = 0xFFFF;

// Quadrant codes of each corner mask: the first and the second (NONE when one suffices).
const u16 s_pieces[16][2] = {
    {ROTATED | 0, 0},         {ROTATED | 3, NONE}, {1, NONE},          {ROTATED | 0, NONE},
    {ROTATED | 1, NONE},      {2, NONE},           {ROTATED | 1, 1},   {2, 1},
    {3, NONE},                {ROTATED | 3, 3},    {ROTATED | 2, NONE}, {ROTATED | 0, 3},
    {0, NONE},                {0, ROTATED | 3},    {0, 1},             {ROTATED | 2, 2},
};

void CloseTexture(HGrTexture *texture) {
    if (*texture) HandleClose(*texture);
    *texture = nullptr;
}

// Each record is torn down in two steps, its contents first and then its memory, so a record
// handed to the atlas must come from the heap that FREE serves.
void DestroyRecords(TrnAtlas *atlas) {
    for (u32 i = 0; i < atlas->tiles.Count(); ++i) {
        TrnTileTextureDestroy(atlas->tiles[i]);
        FREE(atlas->tiles[i]);
    }
    atlas->tiles.SetCount(0);
}

// Goes right, then down: in a grid of 4 x 2 slots, x = 3 is followed by x = 0 in the next row.
// After the last slot y equals the row count, which BlitIntoSlot asserts against.
void Advance(TrnAtlas *atlas) {
    if (++atlas->m_advTilePos.x >= atlas->m_tileDims.x) {
        atlas->m_advTilePos.x = 0;
        ++atlas->m_advTilePos.y;
    }
    atlas->nextU = (f32)atlas->m_advTilePos.x * atlas->slotU;
    atlas->nextV = (f32)atlas->m_advTilePos.y * atlas->slotV;
}

// Blits a 256 x 256 DXT3 image of 9 levels into the next slot; the image passes to a texture made for it.
void BlitIntoSlot(TrnAtlas *atlas, void **image) {
    ASSERTMSG(atlas->m_advTilePos.x < atlas->m_tileDims.x, "m_advTilePos.x < m_tileDims.x");
    ASSERTMSG(atlas->m_advTilePos.y < atlas->m_tileDims.y, "m_advTilePos.y < m_tileDims.y");
    if (!atlas->texture || !image) {
        // The image belongs to this function on every path, so it is freed here when there is no
        // atlas texture to copy it to.
        if (image) GrImageFree(image);
        return;
    }
    HGrTexture source = GrTextureCreate(image, GR_FORMAT_DXT3, ImgDims{HTILE_TEXEL_CX, HTILE_TEXEL_CY},
                                        TRN_TILE_LEVELS,
                                        GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS |
                                            GR_TEXTURE_BLIT_SOURCE);
    if (!source) return;
    GrTextureBlt(atlas->texture,
                 ImgPoint{(u32)atlas->m_advTilePos.x * HTILE_TEXEL_CX, (u32)atlas->m_advTilePos.y * HTILE_TEXEL_CY},
                 source, 0);
    HandleClose(source);
}

} // namespace

void TrnAtlasLayout(TrnAtlas *atlas, u32 count) {
    ASSERTMSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    // One slot more than the tiles, for the empty one, rounded up to a power of two. Five tiles
    // need 6 slots, so k = 3 and the grid is 4 x 2; an odd k gives the extra doubling to the
    // width.
    u32 n = count + 1, k = 0;
    while ((1u << k) < n) ++k;
    atlas->m_tileDims = {(s32)(1u << (k - k / 2)), (s32)(1u << (k / 2))};
    const f32 tx = (f32)atlas->m_tileDims.x, ty = (f32)atlas->m_tileDims.y;
    atlas->slotU = 1.0f / tx;
    atlas->slotV = 1.0f / ty;
    atlas->texelU = 1.0f / (256.0f * tx);
    atlas->texelV = 1.0f / (256.0f * ty);
    // Half a slot less 8.5 texels on both sides, 17 in all: (128 - 17) / 256 of a slot. The inset
    // helps keep filtered samples from reaching into the neighbouring quadrant.
    atlas->du = (0.5f - 17.0f / 256.0f) / tx;
    atlas->dv = (0.5f - 17.0f / 256.0f) / ty;
    const f32 t = 8.5f * atlas->texelU, s = 8.5f * atlas->texelV;
    const f32 halfU = 0.5f / tx, halfV = 0.5f / ty;
    // Quadrants run 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; the two low bits of a
    // piece index this table.
    const f32 q[4][2] = {{t, s}, {halfU + t, s}, {t, halfV + s}, {halfU + t, halfV + s}};
    memcpy(atlas->quadrant, q, sizeof(q));
    atlas->m_advTilePos = {0, 0};
    atlas->nextU = atlas->nextV = 0;
    atlas->emptyU = atlas->emptyV = 0;
    atlas->emptyCentreU = atlas->emptyU + halfU;
    atlas->emptyCentreV = atlas->emptyV + halfV;
}

void TrnAtlasReset(TrnAtlas *atlas, u32 count) {
    CloseTexture(&atlas->texture);
    DestroyRecords(atlas);
    // The layout must precede the texture, whose size comes from the grid, and it also rewinds the
    // next slot to 0 for the empty tile.
    TrnAtlasLayout(atlas, count);
    const ImgDims dims = {HTILE_TEXEL_CX * (u32)atlas->m_tileDims.x, HTILE_TEXEL_CY * (u32)atlas->m_tileDims.y};
    atlas->texture = GrTextureCreateEmpty(GR_FORMAT_DXT3, dims, TRN_ATLAS_LEVELS,
                                          GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL);
    // The transparent mid-grey tile: alphas 0, colour 0x8410 twice, indices 0.
    const ImgDims tile = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    void **empty = GrImageAlloc(GR_FORMAT_DXT3, tile, TRN_TILE_LEVELS, nullptr);
    static const u8 s_block[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};
    for (u32 level = 0; level < TRN_TILE_LEVELS; ++level) {
        // A DXT3 block covers 4 x 4 texels, so level 0 has 64 blocks a side, and levels of 2 or 1
        // texels still take one whole block.
        const u32 side = (HTILE_TEXEL_CX >> level) < 4 ? 1 : (HTILE_TEXEL_CX >> level) / 4;
        u8 *blocks = (u8 *)empty[level];
        for (u32 b = 0; b < side * side; ++b) memcpy(blocks + 16 * b, s_block, 16);
    }
    BlitIntoSlot(atlas, empty);
    // The empty tile uses up a slot but gets no record, which is why tile indices run one behind
    // the slots.
    Advance(atlas);
}

// The slot is noted before Advance moves on. The record's image pointer is cleared because
// BlitIntoSlot takes the image over. A record without an image still uses its slot, so indices and
// slots stay in step.
void TrnAtlasPlaceTile(TrnAtlas *atlas, TrnTileTexture *record) {
    record->u = atlas->nextU;
    record->v = atlas->nextV;
    void **image = record->hiRes;
    record->hiRes = nullptr;
    BlitIntoSlot(atlas, image);
    atlas->tiles.Add(record);
    Advance(atlas);
}

void TrnAtlasDestroy(TrnAtlas *atlas) {
    CloseTexture(&atlas->texture);
    DestroyRecords(atlas);
}

void TrnCellLayerCodes(const u32 cornerTiles[4], const u8 *tileTypes, u32 typeCount, u8 cornerOrder,
                       u32 variation, CRandom *random, u32 codes[TRN_CELL_LAYERS]) {
    ASSERTMSG(tileTypes, "tileType");
    u32 corner[4], tile[4], type[4];
    for (u32 k = 0; k < 4; ++k) {
        // Two bits per step, lowest first: 0xE4 visits the corners 0, 1, 2, 3. The first corner
        // visited supplies the base layer.
        corner[k] = (cornerOrder >> (2 * k)) & 3;
        tile[k] = cornerTiles[corner[k]];
        type[k] = tile[k] < typeCount ? tileTypes[tile[k]] : 0;
    }
    // Drawn even when the variation is given, so one cell's setting does not shift the values
    // later cells get.
    const u32 next = random->Next();
    if (!variation) variation = next % 4;
    // The base layer is a whole quadrant picked by the variation. The tile number is not masked,
    // so it must fit in 16 bits.
    codes[0] = tile[0] | (variation & 3) << 16;
    codes[1] = codes[2] = TRN_LAYER_EMPTY;
    u32 layer = 1;
    auto emit = [&](u32 groupTile, u32 mask) {
        for (u32 i = 0; i < 2; ++i) {
            // The mask has one bit per corner number. Mask 12, corners 2 and 3, needs only
            // quadrant 0, while mask 6, the diagonal 1 and 2, needs quadrant 1 both turned and
            // unturned and so uses two layers.
            const u32 code = s_pieces[mask][i];
            if (code == NONE) break;
            // A layer that does not fit is dropped: such cells are invalid content.
            if (layer >= TRN_CELL_LAYERS) return;
            codes[layer++] = groupTile | (code & 3) << 16 | (code & ROTATED ? TRN_LAYER_ROTATED : 0);
        }
    };
    // Leading corners of the base type are already covered by layer 0; a cell of one type ends
    // here with a single layer.
    u32 i = 1;
    while (i < 4 && type[i] == type[0]) ++i;
    if (i == 4) return;
    u32 groupTile = tile[i], groupType = type[i], mask = 1u << corner[i];
    // Groups are runs in the visiting order, so corners of equal type share a layer only when the
    // order puts them side by side. A group draws the tile of its first corner.
    for (u32 j = i + 1; j < 4; ++j) {
        if (type[j] == groupType) {
            mask |= 1u << corner[j];
        } else {
            emit(groupTile, mask);
            groupTile = tile[j], groupType = type[j], mask = 1u << corner[j];
        }
    }
    // The last run has no change of type after it to trigger its output.
    emit(groupTile, mask);
}

void TrnCellLayerCoords(const TrnAtlas &atlas, const u32 codes[TRN_CELL_LAYERS], f32 uv[4][3][2]) {
    const u32 count = atlas.tiles.Count();
    for (u32 k = 0; k < TRN_CELL_LAYERS; ++k) {
        const u32 code = codes[k];
        const u32 index = code & 0xFFFF;
        // The empty code has 0 in its index bits and would show tile 0 without the first test. The
        // second catches tiles that were not placed. Both sample a patch one texel wide in the
        // middle of slot 0.
        if (code >= TRN_LAYER_EMPTY || index >= count) {
            const f32 e = atlas.emptyCentreU, f = atlas.emptyCentreV, t = atlas.texelU, s = atlas.texelV;
            const f32 c[4][2] = {{e, f}, {e + t, f}, {e, f + s}, {e + t, f + s}};
            for (u32 v = 0; v < 4; ++v) uv[v][k][0] = c[v][0], uv[v][k][1] = c[v][1];
            continue;
        }
        const TrnTileTexture *record = atlas.tiles[index];
        const u32 q = (code >> 16) & 3;
        const f32 a = record->u + atlas.quadrant[q][0], b = record->v + atlas.quadrant[q][1];
        const f32 du = atlas.du, dv = atlas.dv;
        if (code & TRN_LAYER_ROTATED) {
            // Both axes are swapped, which turns the quadrant by 180 degrees; swapping one would
            // mirror it.
            const f32 c[4][2] = {{a + du, b + dv}, {a, b + dv}, {a + du, b}, {a, b}};
            for (u32 v = 0; v < 4; ++v) uv[v][k][0] = c[v][0], uv[v][k][1] = c[v][1];
        } else {
            const f32 c[4][2] = {{a, b}, {a + du, b}, {a, b + dv}, {a + du, b + dv}};
            for (u32 v = 0; v < 4; ++v) uv[v][k][0] = c[v][0], uv[v][k][1] = c[v][1];
        }
    }
}
