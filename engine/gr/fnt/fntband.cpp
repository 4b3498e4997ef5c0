/*
 * Sizes the strip that text is rendered into, cuts a clipped line into overlapping pieces and
 * builds the quads that show them. FntBandInit turns the visible rectangle into pixel columns and
 * rows, and FntBandAlloc sizes the buffer from them. The piece, page and quad functions derive
 * every position from m_clip and m_bandDims, so neither may change between laying out the pages
 * and building the quads. FntBandLayoutPages counts pieces by formula while FntBandPiece steps
 * through them, and the two must keep agreeing.
 */
#include "engine/gr/fnt/fntband.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/math.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives 1 for 0. The value must be at most 2^31, the largest power a u32 holds, or the loop does
// not end.
u32 PowerOfTwoAtLeast(u32 value) {
    u32 power = 1;
    while (power < value) power <<= 1;
    return power;
}

// A pixel position computed in floats, kept within the line's extent: a line wholly outside the visible
// rectangle ends up with an empty clip instead of positions past its ends.
u32 FloorWithin(f32 value, u32 extent) {
    return value >= (f32)extent ? extent : MathFloorToUnsigned(std::max(value, 0.0f));
}
u32 CeilWithin(f32 value, u32 extent) {
    return value >= (f32)extent ? extent : MathCeilToUnsigned(std::max(value, 0.0f));
}

u32 BandsPerPage(const FntBand *band) {
    // A band 64 rows high gives 4 slots. The height must divide 256, which holds for the powers of
    // two FntBandAlloc picks with levels; a band allocated without levels can have another height
    // and cannot be paged.
    u32 bandsPerPage = std::max(FONT_MAX_CY / band->m_bandDims.cy, 1u);
    ASSERTMSG(bandsPerPage * band->m_bandDims.cy == FONT_MAX_CY,
              "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    return bandsPerPage;
}

u32 LevelBytes(const ImgDims &dims, u32 level) {
    return std::max(dims.cx >> level, 1u) * std::max(dims.cy >> level, 1u);
}

} // namespace

void FntBandInit(FntBand *band, f32 height, const GrVec2 &origin, const GrRect &clipRect,
                 const ImgDims &extent) {
    // The old pointer is dropped, not freed, so a band that still owns a buffer must go through
    // FntBandFree first.
    band->m_buffer = nullptr;
    band->m_levels = 0;
    band->m_clip = {};
    band->m_bandDims = {4, 4};
    u32 w = extent.cx, h = extent.cy;
    if (w && h) {
        f32 c = height;
        f32 d = c * (f32)w / (f32)h; // the line's width in screen units
        if (c != 0 && d != 0) {
            FntRect &clip = band->m_clip;
            clip = {0, 0, w, h};
            // Hidden screen units become pixels at w / d, rounded outward so that partly visible
            // columns stay. With w = 200, d = 100 and 10 units cut off at the left, x0 becomes 20.
            if (origin.x < clipRect.x0) clip.x0 = FloorWithin((clipRect.x0 - origin.x) * (f32)w / d, w);
            if (origin.x + d > clipRect.x1) {
                clip.x1 = CeilWithin((f32)w * std::max(clipRect.x1 - origin.x, 0.0f) / d, w);
            }
            // Screen y grows upward from the lower-left origin while rows count from the top, so
            // what is hidden below shortens y1 and what is hidden above raises y0.
            if (origin.y < clipRect.y0) clip.y1 = h - FloorWithin((clipRect.y0 - origin.y) * (f32)h / c, h);
            if (origin.y + c > clipRect.y1)
                clip.y0 = FloorWithin((origin.y + c - clipRect.y1) * (f32)h / c, h);
            if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) clip = {};
        }
    }
    FntBandAlloc(band, true);
}

u32 FntBandAlloc(FntBand *band, bool withLevels) {
    // Two extra columns, one of them the left margin, and one extra row. An empty clip therefore
    // still gets a small buffer.
    u32 width = band->m_clip.x1 - band->m_clip.x0 + 2;
    u32 height = band->m_clip.y1 - band->m_clip.y0 + 1;
    u32 levels;
    if (withLevels) {
        // A clip 300 wide and 40 high gives 302 and 41, hence a band of 256 x 64 that the line
        // passes through in pieces. Without levels the strip keeps the full width, and one piece
        // holds the line.
        width = std::max(PowerOfTwoAtLeast(std::min(width, FONT_MAX_CX)), 4u);
        height = std::max(PowerOfTwoAtLeast(std::min(height, FONT_MAX_CY)), 4u);
        levels = std::max(MathHighBitPos(width), MathHighBitPos(height)) + 1;
    } else {
        width = std::max(width, 4u);
        height = std::max(height, 4u);
        levels = 1;
    }
    band->m_bandDims = {width, height};
    band->m_levels = levels;
    u32 pixelBytes = 0;
    for (u32 i = 0; i < levels; ++i) pixelBytes += LevelBytes(band->m_bandDims, i);
    if (!pixelBytes) {
        FntBandFree(band);
        return levels;
    }
    u32 tableBytes = levels * (u32)sizeof(u8 *);
    band->m_buffer = (u8 **)REALLOC(band->m_buffer, tableBytes + pixelBytes);
    // The block may have moved and the table may have changed length, so every level pointer is
    // rebuilt. Pointers and pixels from before the call are void.
    u8 *pixels = (u8 *)band->m_buffer + tableBytes;
    for (u32 i = 0; i < levels; ++i) {
        band->m_buffer[i] = pixels;
        pixels += LevelBytes(band->m_bandDims, i);
    }
    return levels;
}

void FntBandFree(FntBand *band) {
    FREE(band->m_buffer);
    band->m_buffer = nullptr;
}

bool FntBandPiece(const FntBand *band, u32 i, ImgDims *dims, FntRect *clip, u32 *nextClipLeft) {
    ASSERTMSG(dims || clip || nextClipLeft, "bandDims || bandClip || nextClipLeft");
    const FntRect &line = band->m_clip;
    ImgDims pieceDims = band->m_bandDims;
    // Pieces advance by one column less than their width, which makes the overlap. For columns 0
    // to 300 and a band 256 wide, piece 0 has a = 0, piece 1 has a = 255, and 510 is past the end.
    u32 a = line.x0 + i * (pieceDims.cx - 1);
    if (a >= line.x1 + 1) return false;
    u32 end;
    if (a + pieceDims.cx - 3 < line.x1) {
        end = a + pieceDims.cx - 1;
    } else {
        end = line.x1 + 1;
        // The last piece shrinks to the power of two that holds its columns: with x1 = 300 and a =
        // 255 it needs 47 and gets 64.
        pieceDims.cx = std::max(PowerOfTwoAtLeast(line.x1 - a + 2), 4u);
    }
    if (dims) *dims = pieceDims;
    // When a is 0 the left column wraps to 0xffffffff. The width x1 - x0 still comes out right in
    // unsigned arithmetic, but the column must not be compared or used as an index.
    if (clip) *clip = {a - 1, line.y0, end, line.y1};
    if (nextClipLeft) *nextClipLeft = end - 1;
    return true;
}

void FntBandPiecePos(const FntBand *band, u32 i, u32 *page, FntPos *position) {
    u32 perPage = BandsPerPage(band);
    *page = i / perPage;
    *position = {0, (i % perPage) * band->m_bandDims.cy};
}

u8 **FntBandLevels(const FntBand *band) {
    return band->m_buffer;
}

u8 *FntBandClear(FntBand *band, const ImgDims &dims) {
    ASSERT(dims.cx <= band->m_bandDims.cx && dims.cy <= band->m_bandDims.cy);
    // Rows are packed dims.cx apart, not the band's width, so a narrower last piece fills the
    // front of level 0. The smaller levels keep their old bytes.
    memset(band->m_buffer[0], 0, (size_t)dims.cx * dims.cy);
    return band->m_buffer[0];
}

u32 FntBandLayoutPages(const FntBand *band, u32 *pageCount, ImgDims *pageDims, ImgDims *lastPageDims,
                       u32 *levelsFull, u32 *levelsLast) {
    u32 width = band->m_clip.x1 - band->m_clip.x0 + 2;
    // The first piece covers 256 columns and each further one adds 255, so this is (width - 1) /
    // 255 rounded up: 256 gives 1, 257 gives 2.
    u32 pieces = (width + 253) / 255;
    u32 perPage = BandsPerPage(band);
    u32 bandHeight = band->m_bandDims.cy;
    *pageCount = (pieces + perPage - 1) / perPage;
    // Runs from 1 to perPage, never 0: with 4 slots per page, 5 pieces leave 1 on the last page
    // and 4 pieces leave 4.
    u32 onLast = (pieces + perPage - 1) % perPage + 1;
    // What remains is the width of the last piece, 302 - 255 = 47, the same number FntBandPiece
    // finds.
    if (width > FONT_MAX_CX) width -= (pieces - 1) * 255;

    ImgDims last;
    if (onLast <= 1) {
        last = {std::max({PowerOfTwoAtLeast(width), bandHeight, 4u}), bandHeight};
    } else {
        // With two or more pieces here, at least one is full width, so the page cannot be
        // narrowed.
        last = {FONT_MAX_CX, std::max(PowerOfTwoAtLeast(onLast * bandHeight), 4u)};
    }
    // No page narrower than 8:1.
    while (MathHighBitPos(last.cx) > MathHighBitPos(last.cy) + 3) last.cy *= 2;
    *lastPageDims = last;
    *pageDims = *pageCount > 1 ? ImgDims{FONT_MAX_CX, FONT_MAX_CY} : last;

    // A last page can be smaller than the band is wide, so the levels are limited by both: a 128 x
    // 128 page under a 256-wide band has one level fewer.
    u32 lastLevels = std::min(band->m_levels, std::max(MathHighBitPos(last.cx), MathHighBitPos(last.cy)) + 1);
    if (levelsLast) *levelsLast = lastLevels;
    if (levelsFull) *levelsFull = *pageCount > 1 ? band->m_levels : lastLevels;
    return lastLevels;
}

void FntGeoBuild(f32 height, const GrVec3 &origin, const GrRect &clipRect, const ImgDims &metrics,
                 const FntBand *band, u32 pieceCount, TArray<FntVertex> *vertices, TArray<u16> *indices,
                 TArray<u32> *pageEnds) {
    u32 pageCount;
    ImgDims pageDims, lastPageDims;
    FntBandLayoutPages(band, &pageCount, &pageDims, &lastPageDims, nullptr, nullptr);
    vertices->SetCount(4 * pieceCount);
    indices->SetCount(6 * pieceCount);
    pageEnds->SetCount(pageCount + 1);
    pageEnds->ZeroRange(0, pageCount + 1);

    // The hidden part was already cut away in pixels, so the quads start at the visible corner.
    // The clip rectangle must be the one given to FntBandInit.
    f32 startX = std::max(origin.x, clipRect.x0);
    f32 startY = std::max(origin.y, clipRect.y0);
    f32 z = origin.z;
    f32 scale = height / (f32)metrics.cy; // screen units per band pixel
    u32 lastPage = 0, base = 0;
    for (u32 i = 0; i < pieceCount; ++i) {
        FntRect clip;
        bool exists = FntBandPiece(band, i, nullptr, &clip, nullptr);
        ASSERT(exists);
        u32 w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
        // The quad spans one column less than its texels because the next piece repeats the last
        // column; x1 is then the next quad's left edge, leaving no gap.
        f32 x1 = startX + scale * (f32)(w - 1);
        f32 top = startY + scale * (f32)h;
        u32 page;
        FntPos pos;
        FntBandPiecePos(band, i, &page, &pos);
        ASSERTMSG(page >= lastPage, "page >= lastPage");
        const ImgDims &dims = page == pageCount - 1 ? lastPageDims : pageDims;
        f32 uLeft = (f32)pos.x / (f32)dims.cx, uRight = (f32)(pos.x + w) / (f32)dims.cx;
        f32 vTop = (f32)pos.y / (f32)dims.cy, vBottom = (f32)(pos.y + h) / (f32)dims.cy;
        FntVertex *v = vertices->Ptr() + 4 * i;
        // Row 0 of the slot is the top of the text, so the smaller v belongs to the upper screen
        // edge.
        v[0] = {startX, top, z, uLeft, vTop};
        v[1] = {x1, top, z, uRight, vTop};
        v[2] = {startX, startY, z, uLeft, vBottom};
        v[3] = {x1, startY, z, uRight, vBottom};

        // Indices count from the first vertex of their page: one draw per page.
        if (page != lastPage) base = 0;
        u16 *index = indices->Ptr() + 6 * i;
        const u32 order[6] = {0, 1, 2, 2, 1, 3};
        for (u32 k = 0; k < 6; ++k) index[k] = (u16)(base + order[k]);
        base += 4;
        lastPage = page;
        (*pageEnds)[page + 1] = 4 * (i + 1);
        startX = x1;
    }
}
