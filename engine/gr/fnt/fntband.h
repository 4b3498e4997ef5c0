// Text bands, glyph pages and text quads. A line of text is rendered piece by piece into an 8-bit strip
// buffer (the band) with its mip levels; each piece, at most 256 columns wide, goes to a slot of a glyph
// page (256 x 256 texels at most, pieces stacked vertically), and one textured quad per piece shows it.
// Pieces overlap by one column: each has one column of margin on its left. Clipping against the visible
// rectangle happens in band pixels, before anything is rendered.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/img/imgfmt.h"

constexpr u32 FONT_MAX_CX = 256; // page width, and the widest piece
constexpr u32 FONT_MAX_CY = 256; // page height

struct FntPos {
    u32 x, y;
};

struct FntBand {
    ImgDims m_bandDims; // level 0 of the strip buffer
    // One heap block: the level table (one pointer per level), then the levels' pixels, level 0 first,
    // level i max(x >> i, 1) x max(y >> i, 1) bytes with rows max(x >> i, 1) bytes apart.
    u8 **m_buffer;
    u32 m_levels;
    // The visible pixel columns and rows of the whole line (rows from the top); all 0 when nothing shows.
    FntRect m_clip;
};

// One corner of a text quad.
struct FntVertex {
    f32 x, y, z, u, v;
};

// height: the line's height in screen units; origin: its lower-left corner; clipRect: the visible
// rectangle; extent: the line's size in pixels. Computes the clip and allocates the band with levels.
void FntBandInit(FntBand *band, f32 height, const GrVec2 &origin, const GrRect &clipRect,
                 const ImgDims &extent);
// Sizes the band from its clip and (re)allocates the buffer; the level count.
u32 FntBandAlloc(FntBand *band, bool withLevels);
void FntBandFree(FntBand *band);
// Piece i: its band dims (narrower for the last piece), its clip in line pixels and the left clip column
// of the piece after it. False when the line has no piece i.
bool FntBandPiece(const FntBand *band, u32 i, ImgDims *dims, FntRect *clip, u32 *nextClipLeft);
// The page of piece i and the texel position of its slot.
void FntBandPiecePos(const FntBand *band, u32 i, u32 *page, FntPos *position);
u8 **FntBandLevels(const FntBand *band);
// Zeroes dims.cx x dims.cy bytes of level 0 and returns it.
u8 *FntBandClear(FntBand *band, const ImgDims &dims);
// The pages the line's pieces need: their count, the dims of a full page and of the last one, and the mip
// levels of each; returns the last page's levels.
u32 FntBandLayoutPages(const FntBand *band, u32 *pageCount, ImgDims *pageDims, ImgDims *lastPageDims,
                       u32 *levelsFull, u32 *levelsLast);
// One quad per piece (four vertices, six indices drawn as one batch per page) and the vertex total after
// each page (pageEnds[0] = 0). metrics.cy is the line's pixel height.
void FntGeoBuild(f32 height, const GrVec3 &origin, const GrRect &clipRect, const ImgDims &metrics,
                 const FntBand *band, u32 pieceCount, TArray<FntVertex> *vertices, TArray<u16> *indices,
                 TArray<u32> *pageEnds);
