/*
 * Turns a plain DXT3 tile image into tile file bytes, and tile file bytes into the images of a
 * TrnTileTexture. TrnTexFileBloat decodes the image, builds its mips, composes the piece sheet and
 * the average colour from them, and writes image, container and trailer in that order.
 * TrnTileFileParse goes the other way: it starts from the trailer at the end, follows its offset
 * to the container, and takes the image at the front last. Pieces are turned and reordered as
 * whole 16-byte blocks, which keeps their texels exact. TrnTileTextureGetPiece then finds a piece
 * by arithmetic alone.
 */
#include "engine/map/terrain/trntexfile.h"

#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"

#include <cstring>

namespace {

constexpr u32 BLOCK_BYTES = 16;       // DXT3
constexpr u32 SHEET_PIECE_BLOCKS = 8; // a piece of level 0 is 8 x 8 blocks
constexpr u32 CHUNK_PIECES = 1, CHUNK_COLOR = 2;
constexpr ImgDims SHEET_DIMS = {LTILE_TEXEL_CX, LTILE_TEXEL_CY};
constexpr ImgDims TILE_DIMS = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
constexpr ImgDims SOURCE_DIMS = {64, 64}; // level 2 of the tile

// Built byte by byte, so p needs no alignment; the trailer can start at any offset.
u32 Read32(const u8 *p) {
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

void Append32(TArray<u8> *out, u32 v) {
    const u8 b[4] = {(u8)v, (u8)(v >> 8), (u8)(v >> 16), (u8)(v >> 24)};
    out->AddCount(b, 4);
}

// Blocks per row of a DXT level.
u32 BlocksWide(const ImgDims &dims, u32 level) {
    // A level narrower than 4 texels still occupies a whole block: 256 >> 7 is 2 texels and counts
    // as 1 block. Only cx is read, so callers that also use the result for rows need square
    // images.
    const u32 w = dims.cx >> level;
    return w < 4 ? 1 : w / 4;
}

void FillSolid(void **levels, const ImgDims &dims, u32 levelCount) {
    static const u8 s_block[BLOCK_BYTES] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0x00, 0x00, 0,    0,    0,    0};
    for (u32 m = 0; m < levelCount; ++m) {
        // Squaring the width is right because both DIMS passed in are square; level 0 of the 256
        // texel tile has 64 * 64 = 4096 blocks.
        const u32 blocks = BlocksWide(dims, m) * BlocksWide(dims, m);
        for (u32 b = 0; b < blocks; ++b) memcpy((u8 *)levels[m] + b * BLOCK_BYTES, s_block, BLOCK_BYTES);
    }
}

// Clears the pointers after release, since the record stays in use and may be filled or destroyed
// later.
void FreeImages(TrnTileTexture *record) {
    GrImageFree(record->pieces);
    GrImageFree(record->hiRes);
    record->pieces = record->hiRes = nullptr;
}

// Reverses a DXT3 block's sixteen alphas and sixteen colour indices (the block turned by 180 degrees).
void TurnBlock(const u8 *in, u8 *out) {
    u64 alphas = 0, turned = 0;
    memcpy(&alphas, in, 8);
    // Texel t moves to 15 - t, which reverses row and column together: texel 1 (row 0, column 1)
    // lands at 14 (row 3, column 2). The alphas take 4 bits each, with texel 0 in the lowest, as a
    // little-endian u64 holds them.
    for (u32 t = 0; t < 16; ++t) turned |= (alphas >> (4 * t) & 0xF) << (4 * (15 - t));
    memcpy(out, &turned, 8);
    // The two end colours stay in place, because the moved indices still refer to them by the same
    // numbers.
    memcpy(out + 8, in + 8, 4);
    const u32 indices = Read32(in + 12);
    u32 reversed = 0;
    for (u32 t = 0; t < 16; ++t) reversed |= (indices >> (2 * t) & 3) << (2 * (15 - t));
    memcpy(out + 12, &reversed, 4);
}

// Sheet piece table: the first and, when not -1, second quadrant; sources 0 plain, 1 turned.
struct PieceSource {
    u8 source, quadrant;
};
struct PieceRecipe {
    PieceSource first;
    i8 secondSource; // -1 none
    u8 secondQuadrant;
};
constexpr u8 PLAIN = 0, TURNED = 1;
// The index is the piece number, and BlendCell uses its corner mask as that number, so entries
// must not be reordered. Entries 12, 2, 5 and 8 are the plain quadrants 0 to 3 alone, which
// BASE_PIECE relies on. Entry 0 lays turned quadrant 0 first and blends plain quadrant 0 over it.
const PieceRecipe PIECES[TRN_TILE_PIECES] = {
    {{TURNED, 0}, PLAIN, 0}, {{TURNED, 3}, -1, 0},    {{PLAIN, 1}, -1, 0},     {{TURNED, 0}, -1, 0},
    {{TURNED, 1}, -1, 0},    {{PLAIN, 2}, -1, 0},     {{TURNED, 1}, PLAIN, 1}, {{PLAIN, 2}, PLAIN, 1},
    {{PLAIN, 3}, -1, 0},     {{TURNED, 3}, PLAIN, 3}, {{TURNED, 2}, -1, 0},    {{TURNED, 0}, PLAIN, 3},
    {{PLAIN, 0}, -1, 0},     {{PLAIN, 0}, TURNED, 3}, {{PLAIN, 0}, PLAIN, 1},  {{TURNED, 2}, PLAIN, 2},
};

ImgRect Quadrant(u32 q) {
    // Bit 0 selects the column and bit 1 the row: quadrant 2 gives x 0, y 32, and so the rectangle
    // 0, 32 to 32, 64.
    const u32 x = (q & 1) * 32, y = (q >> 1) * 32;
    return {x, y, x + 32, y + 32};
}

// The raster sheet (128 x 128, 4 levels) composed from the plain and the turned source.
void ComposeSheet(void *const *sheet, void *const *plain, void *const *turned) {
    // The order must match the values of PLAIN and TURNED, which index this array.
    void *const *sources[2] = {plain, turned};
    for (u32 i = 0; i < TRN_TILE_PIECES; ++i) {
        const PieceRecipe &r = PIECES[i];
        // Four pieces to a row of the sheet: piece 6 goes to texel 64, 32.
        const ImgPoint at = {(i % 4) * 32, (i / 4) * 32};
        GrImageBltRect(sheet, nullptr, GR_FORMAT_DXT3, at, SHEET_DIMS, sources[r.first.source], nullptr,
                       GR_FORMAT_DXT3, Quadrant(r.first.quadrant), SOURCE_DIMS, TRN_TILE_PIECE_LEVELS, 0);
        // Must follow the first blit, which copies without GR_BLT_BLEND and would overwrite this
        // one.
        if (r.secondSource >= 0)
            GrImageBltRect(sheet, nullptr, GR_FORMAT_DXT3, at, SHEET_DIMS, sources[r.secondSource], nullptr,
                           GR_FORMAT_DXT3, Quadrant(r.secondQuadrant), SOURCE_DIMS, TRN_TILE_PIECE_LEVELS,
                           GR_BLT_BLEND);
    }
}

// The raster sheet's blocks in piece order.
void ToPieceOrder(void *const *raster, void *const *pieces) {
    for (u32 m = 0; m < TRN_TILE_PIECE_LEVELS; ++m) {
        // At level 3 a piece is down to one block, so four levels are the most that keep pieces
        // apart on block borders.
        const u32 side = SHEET_PIECE_BLOCKS >> m, wide = BlocksWide(SHEET_DIMS, m);
        u8 *out = (u8 *)pieces[m];
        for (u32 p = 0; p < TRN_TILE_PIECES; ++p)
            for (u32 y = 0; y < side; ++y)
                for (u32 x = 0; x < side; ++x, out += BLOCK_BYTES) {
                    // Piece 5 of level 0 starts at block column 8, row 8 of the raster, block 8 *
                    // 32 + 8 = 264, and is written from block 5 * 64 = 320 on.
                    const u32 bx = (p % 4) * side + x, by = (p / 4) * side + y;
                    memcpy(out, (const u8 *)raster[m] + (by * wide + bx) * BLOCK_BYTES, BLOCK_BYTES);
                }
    }
}

// The piece sheet of a tile with all its levels, in piece order.
void **MakePieces(void *const *tile) {
    // Skipping two levels of the 256 texel tile makes its 64 x 64 level the level 0 of the source,
    // so the tile's mips must be filled before this call.
    void *const *plain = tile + 2;
    void **turned = GrImageAlloc(GR_FORMAT_DXT3, SOURCE_DIMS, 0, nullptr);
    // Each 32 x 32 quadrant (8 x 8 blocks) turned in place.
    const u32 wide = BlocksWide(SOURCE_DIMS, 0);
    for (u32 by = 0; by < wide; ++by)
        for (u32 bx = 0; bx < wide; ++bx) {
            const u32 qx = bx / 8 * 8, qy = by / 8 * 8;
            // Mirrors the block's position inside its own quadrant: column 10 lies in the quadrant
            // starting at 8 and goes to 8 + 7 - 2 = 13. TurnBlock reverses the texels inside the
            // block; the half turn needs both.
            const u32 tx = qx + 7 - (bx - qx), ty = qy + 7 - (by - qy);
            TurnBlock((const u8 *)plain[0] + (by * wide + bx) * BLOCK_BYTES,
                      (u8 *)turned[0] + (ty * wide + tx) * BLOCK_BYTES);
        }
    // Only level 0 of the turned image was written above, while ComposeSheet reads four levels of
    // it.
    GrImageBuildMips(turned, nullptr, GR_FORMAT_DXT3, SOURCE_DIMS, 1, 0, 0);
    void **raster = GrImageAlloc(GR_FORMAT_DXT3, SHEET_DIMS, TRN_TILE_PIECE_LEVELS, nullptr);
    ComposeSheet(raster, plain, turned);
    // A second image is needed because the blits work on an ordinary raster, and piece order can
    // only be made once all blending is done.
    void **pieces = GrImageAlloc(GR_FORMAT_DXT3, SHEET_DIMS, TRN_TILE_PIECE_LEVELS, nullptr);
    ToPieceOrder(raster, pieces);
    GrImageFree(raster);
    GrImageFree(turned);
    return pieces;
}

// Texel 0 of the 1 x 1 level's block, through the 8-bit palette and back to 565.
u16 AverageColor(void *const *tile) {
    // The colour half of a DXT3 block follows its 8 alpha bytes.
    const u8 *block = (const u8 *)tile[TRN_TILE_LEVELS - 1] + 8;
    const u16 c[2] = {(u16)(block[0] | block[1] << 8), (u16)(block[2] | block[3] << 8)};
    u32 ch[2][3];
    for (u32 i = 0; i < 2; ++i) {
        const u32 r = c[i] >> 11, g = c[i] >> 5 & 0x3F, b = c[i] & 0x1F;
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 |
        // 7 = 255.
        ch[i][0] = r << 3 | r >> 2, ch[i][1] = g << 2 | g >> 4, ch[i][2] = b << 3 | b >> 2;
    }
    u32 texel[3];
    const u32 index = block[4] & 3;
    for (u32 k = 0; k < 3; ++k) {
        const u32 a = ch[0][k], b = ch[1][k];
        // DXT3 colour uses the four-colour palette whatever the order of the two end colours, so
        // they are not compared.
        const u32 palette[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        texel[k] = palette[index];
    }
    // Taking off texel / 32 before rounding keeps the top value in its field: 255 gives (255 - 7 +
    // 4) / 8 = 31, where plain rounding would give 32 and spill into the next channel.
    const u32 r = (texel[0] - texel[0] / 32 + 4) / 8, g = (texel[1] - texel[1] / 64 + 2) / 4,
              b = (texel[2] - texel[2] / 32 + 4) / 8;
    return (u16)(r << 11 | g << 5 | b);
}

// A decoded image of the format and dims with at least `levels` stored levels; null otherwise.
void **DecodeExact(u32 bytes, const void *data, const ImgDims &dims, u32 levels) {
    void **image = nullptr;
    u32 format = 0, levelCount = 0;
    ImgDims got = {};
    if (!GrImageDecode(bytes, data, &image, nullptr, &format, &got, &levelCount)) return nullptr;
    // Extra levels are accepted, fewer are not. A rejected image is freed here because the caller
    // receives only null; an accepted one is the caller's to free.
    if (format != GR_FORMAT_DXT3 || got.cx != dims.cx || got.cy != dims.cy || levelCount < levels) {
        GrImageFree(image);
        return nullptr;
    }
    return image;
}

} // namespace

// Releases what the record held, so its pointers must be null or owned on entry. The atlas
// position is left alone.
void TrnTileTextureCreateSolid(TrnTileTexture *record) {
    if (record->name) FREE(record->name);
    record->name = StrDup(u"SolidWhite");
    FreeImages(record);
    record->pieces = GrImageAlloc(GR_FORMAT_DXT3, SHEET_DIMS, TRN_TILE_PIECE_LEVELS, nullptr);
    FillSolid(record->pieces, SHEET_DIMS, TRN_TILE_PIECE_LEVELS);
    record->hiRes = GrImageAlloc(GR_FORMAT_DXT3, TILE_DIMS, TRN_TILE_LEVELS, nullptr);
    FillSolid(record->hiRes, TILE_DIMS, TRN_TILE_LEVELS);
    record->averageColor = TRN_TILE_SOLID_COLOR;
}

bool TrnTileFileParse(TrnTileTexture *record, u32 bytes, const void *data) {
    const u8 *p = (const u8 *)data;
    // The length test comes first, as it keeps the two reads from the end inside the data.
    if (bytes < TRN_TILE_TRAILER_BYTES || Read32(p + bytes - 4) != TRN_TILE_FILE_TAG || Read32(p + bytes - 8))
        return false;
    const u32 end = bytes - TRN_TILE_TRAILER_BYTES, offset = Read32(p + end);
    // Also keeps end - offset from wrapping below zero: with 1000 bytes, end is 988 and an offset
    // of 988 or more is refused.
    if (offset >= end) return false;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, end - offset, p + offset);
    if (!riff) return false;
    void **pieces = nullptr, **hiRes = nullptr;
    u16 color = 0;
    u32 sheetBytes = 0, colorBytes = 0;
    if (const void *sheet = RiffChunkReadLock(riff, CHUNK_PIECES, &sheetBytes)) {
        pieces = DecodeExact(sheetBytes, sheet, SHEET_DIMS, TRN_TILE_PIECE_LEVELS);
        RiffChunkReadUnlock(riff, CHUNK_PIECES);
    }
    if (const void *c = RiffChunkReadLock(riff, CHUNK_COLOR, &colorBytes)) {
        // Zero is a valid colour, so the chunk size and not the value decides later whether a
        // colour was read.
        if (colorBytes == 2) color = (u16)(((const u8 *)c)[0] | ((const u8 *)c)[1] << 8);
        RiffChunkReadUnlock(riff, CHUNK_COLOR);
    }
    HandleClose(riff);
    // The ATTX image at the start of the file; its decoder reads no further than its own bytes.
    if (pieces && colorBytes == 2) hiRes = DecodeExact(offset, p, TILE_DIMS, TRN_TILE_LEVELS);
    if (!hiRes) {
        GrImageFree(pieces);
        return false;
    }
    // The old images go only now that nothing can fail, which leaves the record unchanged on every
    // false return. The name is not touched.
    FreeImages(record);
    record->pieces = pieces;
    record->hiRes = hiRes;
    record->averageColor = color;
    return true;
}

bool TrnTexFileBloat(const void *data, u32 bytes, TArray<u8> *out) {
    // One stored level is enough, because the lower ones are built from level 0 next.
    void **tile = DecodeExact(bytes, data, TILE_DIMS, 1);
    if (!tile) return false;
    GrImageBuildMips(tile, nullptr, GR_FORMAT_DXT3, TILE_DIMS, 1, 0, 0);
    TArray<u8> file;
    if (!GrImageEncode(&file, u"attx", tile, nullptr, GR_FORMAT_DXT3, TILE_DIMS, TRN_TILE_LEVELS)) {
        GrImageFree(tile);
        return false;
    }
    void **pieces = MakePieces(tile);
    const u16 color = AverageColor(tile);
    // Both the pieces and the average colour are read from the tile's mips, so it can be freed
    // only here.
    GrImageFree(tile);
    HRiff riff = RiffCreate(TRN_TILE_RIFF_TYPE);
    TArray<u8> *chunk = RiffChunkWriteLock(riff, CHUNK_PIECES);
    // The result is kept and tested after the container is closed, so that both outcomes pass
    // through the same unlock, free and close.
    const bool encoded =
        GrImageEncode(chunk, u"dds", pieces, nullptr, GR_FORMAT_DXT3, SHEET_DIMS, TRN_TILE_PIECE_LEVELS) != 0;
    RiffChunkWriteUnlock(riff, CHUNK_PIECES);
    GrImageFree(pieces);
    chunk = RiffChunkWriteLock(riff, CHUNK_COLOR);
    const u8 c[2] = {(u8)color, (u8)(color >> 8)};
    chunk->AddCount(c, 2);
    RiffChunkWriteUnlock(riff, CHUNK_COLOR);
    // Taken while the file holds just the encoded image; its size is where the container begins.
    const u32 offset = file.Count();
    RiffSave(riff, &file);
    HandleClose(riff);
    if (!encoded) return false;
    Append32(&file, offset);
    Append32(&file, 0);
    Append32(&file, TRN_TILE_FILE_TAG);
    // The caller's array grows only on full success, and what it already held stays in front.
    out->AddCount(file.Ptr(), file.Count());
    return true;
}

void TrnTileTextureDestroy(TrnTileTexture *record) {
    FreeImages(record);
    if (record->name) FREE(record->name);
    record->name = nullptr;
}

// Piece 5 at level 1 has 4 x 4 blocks and starts at byte 5 * 16 * 16 = 1280. Neither piece nor
// level is checked, and the pointer lasts only as long as the record's images.
const u8 *TrnTileTextureGetPiece(const TrnTileTexture *record, u32 piece, u32 level) {
    const u32 side = SHEET_PIECE_BLOCKS >> level;
    return (const u8 *)record->pieces[level] + piece * side * side * BLOCK_BYTES;
}
