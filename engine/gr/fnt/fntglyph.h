// Glyphs of the bitmap fonts: run-length encoded 8-bit coverage, one range of consecutive character codes
// per file (plus one range compiled into the program). The decoder, the per-range glyph table, drawing a
// glyph into a text band, the glyph profiles and the pen that kerns by them, and coverage histograms.
//
// Encoding: 4-bit nibbles, the low nibble of a byte first. A glyph is top (value), width - 1 (value),
// height - 1 (value), the run type (one nibble: 0 or 15 two-level, 1 grey), then runs covering width x
// height pixels row by row from the top. Two-level runs are lengths, alternating level 0 and 255 from 0
// (type 0) or 255 (type 15); a grey run is a level nibble, followed by a length when it is 0 or 15 and
// otherwise one pixel. A glyph occupies whole bytes; the next glyph of a range starts at the next byte.
// Range data comes from downloaded files: decoding is bounded by the range's end and refuses bad glyphs.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Coverage of the 16 level nibbles.
constexpr u8 FNT_RLE_LEVELS[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                   198, 206, 214, 222, 231, 239, 247, 255};
constexpr u32 FNT_RLE_TYPE_TWO_LEVEL = 0;
constexpr u32 FNT_RLE_TYPE_GREY = 1;
constexpr u32 FNT_RLE_TYPE_TWO_LEVEL_INVERSE = 15;
// Largest top, width and height a value can hold.
constexpr u32 FNT_RLE_MAX_VALUE = 127;

// A rectangle of pixels, ends exclusive. Band pieces carry a margin column left of their first column,
// so the first piece's x0 is 0xffffffff (-1 in unsigned arithmetic).
struct FntRect {
    u32 x0, y0, x1, y1;
};

struct FntRle {
    const u8 *m_data; // the byte holding the next nibble
    const u8 *m_end;  // end of the range's data; null for a glyph FntGlyphInit accepted
    u32 m_half;       // 1 when the high nibble of *m_data is next
    u32 m_top;        // rows between the cell's top and the glyph's first row
    u32 m_width;
    u32 m_height;
    u32 m_remaining;     // pixels not yet read, the current run's included
    u32 m_spanCount;     // pixels left in the current run
    u32 m_level;         // coverage of the current run
    u32 m_rleType;       // FNT_RLE_TYPE_...
    const char *m_error; // why the glyph is refused; null while it decodes
};

// Reads the header and the first run. False (with m_error) when the header runs past end or the type is
// not 0, 1 or 15.
bool FntRleBegin(FntRle *rle, const u8 *data, const u8 *end);
// False when no pixels remain or the glyph was refused.
bool FntRleReadPixel(FntRle *rle, u32 *level);
// The rest of the current run at once.
bool FntRleReadSpan(FntRle *rle, u32 *level, u32 *count);
// Skips count pixels across runs (0xffffffff: to the end). False when the pixels ran out first or the glyph
// was refused; a skip to the end answers whether it got there.
bool FntRleSkip(FntRle *rle, u32 count);
// The byte after the glyph's data, a half-used last byte included.
const u8 *FntRleEnd(const FntRle *rle);

// Per quarter of the cell's height: the leftmost inked column (0xffffffff without ink) and the number of
// columns from it to the rightmost inked one (0 without ink).
struct FntProfile {
    u32 minX[4];
    u32 width[4];
    u32 valid; // 1 when computed from the pixels, 0 for a plain box
};

struct FntGlyph {
    u32 dataOffset; // byte offset of the encoded glyph in its range's data
    FntProfile profile;
    u32 rangeIndex; // which range of the font holds the data
    u16 charCode;   // 0 marks an empty slot
    u32 next;       // table index of the next record of the same chain; 0 ends it
};

// The glyphs of one range by character code: home slots 0 .. mask (code & mask), chains continuing in
// records appended after them.
struct FntGlyphTable {
    TArray<FntGlyph> m_glyphs{4};
    u32 m_mask = 2047;
};

// The encoded size in bytes of the glyph at dataOffset, whose record is filled (profile cleared); 0 (with a
// log line) when the glyph runs past dataEnd or does not decode.
u32 FntGlyphInit(FntGlyph *glyph, const u8 *data, const u8 *dataEnd, u32 dataOffset, u32 rangeIndex);
ImgDims FntGlyphGetDims(const FntGlyph *glyph, const u8 *data);
// How wide a line under the glyph is drawn (a mnemonic's underline): the glyph's width.
u32 FntGlyphUnderline(const FntGlyph *glyph, const u8 *data);

// Empty, with 2048 home slots; frees the records of a table used before.
void FntGlyphTableInit(FntGlyphTable *table);
// The mask for n entries: n - 1 for a power of two, else the next power of two above n, less 1. Set before
// the first insertion.
void FntGlyphTableSetMask(FntGlyphTable *table, u32 n);
// Enters the source's dataOffset, profile and rangeIndex under code (not 0), at the head of its chain.
void FntGlyphTableInsert(FntGlyphTable *table, u32 code, const FntGlyph *source);
FntGlyph *FntGlyphTableFind(FntGlyphTable *table, u32 code);
// The record after previous (or the first) with a code; null at the end.
FntGlyph *FntGlyphTableNext(FntGlyphTable *table, const FntGlyph *previous, u32 *code);

// Draws the glyph into an 8-bit band, keeping the larger of the band's value and the glyph's: glyph columns
// clip.x0 <= x < min(clip.x1, width), cell rows max(clip.y0, top) <= row < min(clip.y1, top + height).
// dest addresses glyph column clip.x0 in cell row clip.y0.
void FntGlyphDraw(const FntGlyph *glyph, u8 *dest, const u8 *data, u32 destPitch, const FntRect &clip);
// With fromPixels, the profile of the pixels at or above threshold, by quarter of the cell (rows below the
// cell are left out); otherwise a plain box of the glyph's width.
void FntGlyphComputeProfile(FntGlyph *glyph, const u8 *data, const ImgDims &cellDims, u32 threshold,
                            bool fromPixels);

// The pen: the next placement position and the rightmost inked position reached in each quarter.
struct FntPen {
    u32 x;
    u32 edge[4];
};

void FntPenInit(FntPen *pen, u32 x);
void FntPenClear(FntPen *pen);
// Where the next glyph's cell goes: tucked under the previous ink quarter by quarter, never more than a
// third of its own ink width left of any edge.
u32 FntPenPlace(FntPen *pen, const FntProfile &profile, u32 gap, bool force);
// The furthest edge after the glyph.
u32 FntPenAdvance(FntPen *pen, const FntProfile &profile, u32 spacing);
// Where a blank of width starts (characters without a glyph).
u32 FntPenSkip(FntPen *pen, u32 width);

// Coverage histograms: 256 counts by level. Counts the pixels of the glyphs between first and end, which
// follow each other as in a range file; stops at a glyph that does not decode within end and answers false.
bool FntHistBuild(u32 counts[256], const u8 *first, const u8 *end);
// The level in first .. last with the largest count, the lowest on a tie.
u32 FntHistMode(const u32 counts[256], u32 first, u32 last);
// The level at which percent % of the pixels in first .. last are reached.
u32 FntHistPercentile(const u32 counts[256], u32 first, u32 last, u32 percent);

// The range compiled into the program: its first character code, its encoded glyphs and the cell dims of
// the default font.
void FntGetBuiltinFont(u32 *firstCode, const u8 **data, u32 *bytes, ImgDims *metrics);
