/*
 * Decodes run-length coded glyphs, keeps them in a table by character code, and draws, measures
 * and spaces them. Every use of glyph data goes through the FntRle reader, which FntRleBegin
 * starts and the read or skip functions drain. FntGlyphInit decodes a glyph once against the end
 * of its range; drawing and measuring afterwards read without an end, so they may be given only
 * glyphs it accepted. Profiles computed from the pixels feed the pen, whose place and advance
 * calls alternate for each glyph.
 */
#include "engine/gr/fnt/fntglyph.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"

#include <algorithm>
#include <cstring>

namespace {

// A count no glyph reaches, since width and height are at most 128 each. FntRleSkip leaves it
// undiminished.
constexpr u32 SKIP_TO_END = 0xffffffff;

// Keeps the first reason and empties the reader, so every later read simply reports no more
// pixels. It returns false so that callers can pass the refusal straight on.
bool Refuse(FntRle *rle, const char *why) {
    if (!rle->m_error) rle->m_error = why;
    rle->m_remaining = 0;
    rle->m_spanCount = 0;
    return false;
}

bool ReadNibble(FntRle *rle, u32 *nibble) {
    // A null end turns the bounds check off, which only data already checked may use.
    if (rle->m_end && rle->m_data >= rle->m_end) return Refuse(rle, "it runs past the end of its range");
    // The low half of a byte comes first: 0x5A yields 10, then 5. The pointer moves on only after
    // the high half.
    if (rle->m_half) {
        *nibble = *rle->m_data++ >> 4;
        rle->m_half = 0;
    } else {
        *nibble = *rle->m_data & 15;
        rle->m_half = 1;
    }
    return true;
}

// Values below 8 take one nibble. Otherwise its low three bits are joined by a second nibble above
// them, for a range up to 127: nibbles 11 and 2 give 3 + 16 = 19.
bool ReadValue(FntRle *rle, u32 *value) {
    u32 n, m;
    if (!ReadNibble(rle, &n)) return false;
    if (n < 8) {
        *value = n;
        return true;
    }
    if (!ReadNibble(rle, &m)) return false;
    *value = (n & 7) | (m << 3);
    return true;
}

// A run length, refused as soon as it exceeds the pixels left (which also bounds the nibbles read).
bool ReadLength(FntRle *rle, u32 *length) {
    u32 n;
    if (!ReadNibble(rle, &n)) return false;
    u32 total = n + 1;
    // A nibble of 15 means another follows: 15, 15, 3 is 16 + 15 + 3 = 34, and a run of exactly 16
    // is written 15, 0.
    while (n == 15 && total <= rle->m_remaining) {
        if (!ReadNibble(rle, &n)) return false;
        total += n;
    }
    if (total > rle->m_remaining) return Refuse(rle, "a run is longer than the pixels left");
    *length = total;
    return true;
}

// Reads the run that follows the current one (the first after Begin set its opposite level).
bool NextRun(FntRle *rle) {
    u32 length = 1;
    if (rle->m_rleType == FNT_RLE_TYPE_GREY) {
        u32 nibble;
        if (!ReadNibble(rle, &nibble)) return false;
        rle->m_level = FNT_RLE_LEVELS[nibble];
        // Only the two extreme grey codes carry a length; every level between them stands for a
        // single pixel.
        if ((nibble == 0 || nibble == 15) && !ReadLength(rle, &length)) return false;
    } else {
        rle->m_level = 255 - rle->m_level;
        if (!ReadLength(rle, &length)) return false;
    }
    rle->m_spanCount = length;
    return true;
}

// Takes count pixels (at most the current run's) and moves to the next run when this one is used up.
bool Consume(FntRle *rle, u32 count) {
    rle->m_spanCount -= count;
    rle->m_remaining -= count;
    // The next run is decoded as soon as this one is used up, but nothing is read after the last
    // pixel. FntRleEnd depends on that to find where the glyph stops.
    return rle->m_spanCount || !rle->m_remaining || NextRun(rle);
}

} // namespace

bool FntRleBegin(FntRle *rle, const u8 *data, const u8 *end) {
    *rle = {};
    rle->m_data = data;
    rle->m_end = end;
    u32 widthLess1, heightLess1;
    if (!ReadValue(rle, &rle->m_top) || !ReadValue(rle, &widthLess1) || !ReadValue(rle, &heightLess1) ||
        !ReadNibble(rle, &rle->m_rleType)) {
        return false;
    }
    rle->m_width = widthLess1 + 1;
    rle->m_height = heightLess1 + 1;
    switch (rle->m_rleType) {
    // NextRun flips the level before its first run, so this type starts with level 0 and the
    // inverse one with 255.
    case FNT_RLE_TYPE_TWO_LEVEL: rle->m_level = 255; break;
    case FNT_RLE_TYPE_TWO_LEVEL_INVERSE: rle->m_level = 0; break;
    case FNT_RLE_TYPE_GREY: break;
    default: return Refuse(rle, "its run type is not 0, 1 or 15");
    }
    // Must be set before the first run is read, because run lengths are checked against it.
    rle->m_remaining = rle->m_width * rle->m_height;
    return NextRun(rle);
}

bool FntRleReadPixel(FntRle *rle, u32 *level) {
    if (!rle->m_remaining) return false;
    *level = rle->m_level;
    // The result is ignored on purpose: the pixel just returned is good, and a fault in the
    // following run empties the reader, so the next call returns false.
    Consume(rle, 1);
    return true;
}

bool FntRleReadSpan(FntRle *rle, u32 *level, u32 *count) {
    if (!rle->m_remaining) return false;
    *level = rle->m_level;
    *count = rle->m_spanCount;
    Consume(rle, rle->m_spanCount);
    return true;
}

bool FntRleSkip(FntRle *rle, u32 count) {
    while (count && rle->m_remaining) {
        u32 take = std::min(count, rle->m_spanCount);
        if (count != SKIP_TO_END) count -= take;
        if (!Consume(rle, take)) return false;
    }
    // A refused reader also has nothing remaining, so the error has to be told apart from a normal
    // end. A finite count fails too when the glyph has fewer pixels.
    if (rle->m_error) return false;
    return count == SKIP_TO_END || !count;
}

const u8 *FntRleEnd(const FntRle *rle) {
    // A half-used byte belongs to the glyph, so the end is rounded up to a whole byte. Valid only
    // once all pixels have been taken.
    return rle->m_data + rle->m_half;
}

// Decodes the whole glyph to prove it stays within its range, and returns the bytes it takes, or 0
// when it is refused. The character code and profile stay zero for the caller to fill in.
u32 FntGlyphInit(FntGlyph *glyph, const u8 *data, const u8 *dataEnd, u32 dataOffset, u32 rangeIndex) {
    memset(glyph, 0, sizeof(*glyph));
    glyph->dataOffset = dataOffset;
    glyph->rangeIndex = rangeIndex;
    FntRle rle;
    if (dataOffset >= (u32)(dataEnd - data)) {
        rle.m_error = "it starts at or past the end of its range";
    } else if (FntRleBegin(&rle, data + dataOffset, dataEnd) && FntRleSkip(&rle, SKIP_TO_END)) {
        return (u32)(FntRleEnd(&rle) - (data + dataOffset));
    }
    LogPrintfA(2, "FntGlyphInit(): glyph at byte %u of range %u refused: %s", dataOffset, rangeIndex,
               rle.m_error);
    return 0;
}

ImgDims FntGlyphGetDims(const FntGlyph *glyph, const u8 *data) {
    FntRle rle;
    FntRleBegin(&rle, data + glyph->dataOffset, nullptr);
    return {rle.m_width, rle.m_height};
}

u32 FntGlyphUnderline(const FntGlyph *glyph, const u8 *data) {
    return FntGlyphGetDims(glyph, data).cx;
}

void FntGlyphTableInit(FntGlyphTable *table) {
    table->m_glyphs.Clear();
    table->m_glyphs.m_chunkSize = 4;
    table->m_mask = 2047;
}

// Call before the first insertion: the home slots are allocated from the mask then, and later
// lookups must use the same mask.
void FntGlyphTableSetMask(FntGlyphTable *table, u32 n) {
    u32 size = 1;
    while (size < n) size <<= 1;
    // n itself when it is a power of two, else the next one above it.
    table->m_mask = size - 1;
}

// Home slots come first in the array and displaced glyphs follow. With mask 2047, codes 0x41 and
// 0x841 share slot 65: inserting the second moves the first to index 2048 and links to it. A code
// inserted twice leaves both records, and the newer one is found. The code must fit in 16 bits.
void FntGlyphTableInsert(FntGlyphTable *table, u32 code, const FntGlyph *source) {
    // Code 0 marks an empty slot.
    ASSERTMSG(code, "ch");
    TArray<FntGlyph> &glyphs = table->m_glyphs;
    if (!glyphs.Count()) {
        glyphs.SetCount(table->m_mask + 1);
        glyphs.ZeroRange(0, table->m_mask + 1);
    }
    u32 home = code & table->m_mask;
    if (glyphs[home].charCode) {
        // The occupant moves to a new record that keeps its own next index; the new glyph heads the chain.
        FntGlyph occupant = glyphs[home];
        u32 moved = glyphs.Add(occupant);
        glyphs[home].next = moved;
    }
    // Taken only after the addition, which may move the array. Pointers handed out earlier are
    // likewise not to be kept across an insertion.
    FntGlyph &slot = glyphs[home];
    slot.dataOffset = source->dataOffset;
    slot.profile = source->profile;
    slot.rangeIndex = source->rangeIndex;
    slot.charCode = (u16)code;
}

FntGlyph *FntGlyphTableFind(FntGlyphTable *table, u32 code) {
    if (!code || !table->m_glyphs.Count()) return nullptr;
    FntGlyph *glyph = &table->m_glyphs[code & table->m_mask];
    while (glyph->charCode != code) {
        // 0 can end a chain because index 0 is a home slot and displaced glyphs always lie beyond
        // those.
        if (!glyph->next) return nullptr;
        glyph = &table->m_glyphs[glyph->next];
    }
    return glyph;
}

// Walks the array, so the order is by home slot, then displaced glyphs by age, not by character
// code.
FntGlyph *FntGlyphTableNext(FntGlyphTable *table, const FntGlyph *previous, u32 *code) {
    FntGlyph *glyph =
        previous ? table->m_glyphs.Ptr() + (previous - table->m_glyphs.Ptr() + 1) : table->m_glyphs.Ptr();
    for (; glyph < table->m_glyphs.Term(); ++glyph) {
        if (glyph->charCode) {
            *code = glyph->charCode;
            return glyph;
        }
    }
    return nullptr;
}

// The clip is in the glyph's own cell, and dest is the pixel at the clip's upper-left corner. Only
// pixels inside the clip are touched.
void FntGlyphDraw(const FntGlyph *glyph, u8 *dest, const u8 *data, u32 destPitch, const FntRect &clip) {
    FntRle rle;
    FntRleBegin(&rle, data + glyph->dataOffset, nullptr);
    u32 columnEnd = std::min(clip.x1, rle.m_width);
    u32 rowBegin = std::max(clip.y0, rle.m_top);
    u32 rowEnd = std::min(clip.y1, rle.m_top + rle.m_height);
    if (clip.x0 >= columnEnd || rowBegin >= rowEnd) return;
    // Pixel index in the glyph of the first drawn row and of the end of the last.
    u32 pixel = (rowBegin - rle.m_top) * rle.m_width;
    u32 pixelEnd = (rowEnd - rle.m_top) * rle.m_width;
    FntRleSkip(&rle, pixel);
    u32 level, count;
    while (pixel < pixelEnd && FntRleReadSpan(&rle, &level, &count)) {
        u32 spanEnd = std::min(pixel + count, pixelEnd);
        if (level) {
            while (pixel < spanEnd) {
                u32 row = pixel / rle.m_width, column = pixel % rle.m_width;
                // Cuts the span at the row end. In a glyph 10 wide, a span from pixel 7 to 25 is
                // drawn as columns 7 to 9, then 0 to 9, then 0 to 4.
                u32 rowStop = std::min(spanEnd - pixel + column, rle.m_width);
                u8 *out = dest + (size_t)(rle.m_top + row - clip.y0) * destPitch;
                for (u32 x = std::max(column, clip.x0); x < std::min(rowStop, columnEnd); ++x) {
                    // The larger coverage wins, so overlapping glyphs do not erase each other. The
                    // strip must be zeroed before the first glyph.
                    if (out[x - clip.x0] < level) out[x - clip.x0] = (u8)level;
                }
                pixel += rowStop - column;
            }
        }
        pixel = spanEnd;
    }
}

// Records the leftmost ink column and the ink width for each quarter of the cell's height. Without
// pixels, all quarters get the full glyph width and the profile is marked invalid, which makes the
// pen treat the glyph as a box.
void FntGlyphComputeProfile(FntGlyph *glyph, const u8 *data, const ImgDims &cellDims, u32 threshold,
                            bool fromPixels) {
    FntRle rle;
    FntRleBegin(&rle, data + glyph->dataOffset, nullptr);
    FntProfile &profile = glyph->profile;
    if (!fromPixels) {
        for (u32 q = 0; q < 4; ++q) {
            profile.minX[q] = 0;
            profile.width[q] = rle.m_width;
        }
        profile.valid = 0;
        return;
    }
    u32 maxX[4] = {};
    for (u32 q = 0; q < 4; ++q) profile.minX[q] = 0xffffffff;
    // Above, glyph and below rows add up to the cell height, so a row's quarter is 4 (top + r) / cell height;
    // rows at or below the cell's bottom have no quarter and are left out.
    u32 pixel = 0, level, count;
    while (FntRleReadSpan(&rle, &level, &count)) {
        u32 spanEnd = pixel + count;
        if (level >= threshold) {
            while (pixel < spanEnd) {
                u32 row = pixel / rle.m_width, column = pixel % rle.m_width;
                u32 rowStop = std::min(spanEnd - pixel + column, rle.m_width);
                u32 cellRow = rle.m_top + row;
                if (cellRow >= cellDims.cy) break;
                // In a cell 32 rows high, row 9 gives 36 / 32, so quarter 1.
                u32 q = 4 * cellRow / cellDims.cy;
                profile.minX[q] = std::min(profile.minX[q], column);
                maxX[q] = std::max(maxX[q], rowStop - 1);
                pixel += rowStop - column;
            }
        }
        pixel = spanEnd;
    }
    for (u32 q = 0; q < 4; ++q) {
        // A quarter without ink keeps minX at 0xffffffff and gets width 0, so the width must be
        // tested before minX is used.
        profile.width[q] = maxX[q] >= profile.minX[q] ? maxX[q] - profile.minX[q] + 1 : 0;
    }
    profile.valid = 1;
}

void FntPenInit(FntPen *pen, u32 x) {
    pen->x = x;
    for (u32 &edge : pen->edge) edge = x;
}

void FntPenClear(FntPen *pen) {
    FntPenInit(pen, 0);
}

// Finds the x at which the glyph clears earlier ink in every quarter. With edges 100, 100, 60, 60
// and ink only in the lower two quarters, columns 2 to 29, x becomes 58, or 59 with a gap of 1.
// The tuck limit of 30 / 3 = 10 then raises it to 90.
u32 FntPenPlace(FntPen *pen, const FntProfile &profile, u32 gap, bool force) {
    if (!profile.valid && !force) {
        pen->x = std::max(pen->x, pen->edge[0]) + gap;
        return pen->x;
    }
    u32 inkEnd = 0;
    for (u32 q = 0; q < 4; ++q) {
        if (!profile.width[q]) continue;
        // Ink starting further right than the edge itself would make the difference wrap, so the
        // edge is used instead.
        u32 c = profile.minX[q] <= pen->edge[q] ? pen->edge[q] - profile.minX[q] : pen->edge[q];
        pen->x = std::max(pen->x, c);
        inkEnd = std::max(inkEnd, profile.minX[q] + profile.width[q]);
    }
    pen->x += gap;
    // A glyph may slip under its neighbour by at most a third of its own ink extent.
    u32 tuck = inkEnd / 3;
    for (u32 edge : pen->edge) {
        if (edge >= tuck) pen->x = std::max(pen->x, edge - tuck);
    }
    return pen->x;
}

// Follows FntPenPlace. x stays at the glyph's origin plus spacing, and the edges carry the ink
// ends. After placing at 90 with spacing 2, ink ending at 30 moves its quarters' edges to 122,
// while the empty quarters go from 100 to 102. Returns the furthest edge.
u32 FntPenAdvance(FntPen *pen, const FntProfile &profile, u32 spacing) {
    pen->x += spacing;
    if (!profile.valid) {
        u32 edge = std::max(pen->edge[0] + spacing, pen->x + profile.width[0]);
        for (u32 &e : pen->edge) e = edge;
        return edge;
    }
    u32 furthest = pen->x;
    for (u32 q = 0; q < 4; ++q) {
        u32 end = profile.width[q] ? profile.minX[q] + profile.width[q] : 0;
        pen->edge[q] = std::max(pen->edge[q] + spacing, pen->x + end);
        furthest = std::max(furthest, pen->edge[q]);
    }
    return furthest;
}

// Starts behind all ink so far, returns that start and levels the edges, so nothing placed later
// can tuck under the skipped width.
u32 FntPenSkip(FntPen *pen, u32 width) {
    u32 x = pen->x;
    for (u32 edge : pen->edge) x = std::max(x, edge);
    pen->x = x + width;
    for (u32 &edge : pen->edge) edge = pen->x;
    return x;
}

// Glyphs must lie back to back, each starting on a whole byte. On false the counts hold whatever
// was read up to the bad glyph.
bool FntHistBuild(u32 counts[256], const u8 *first, const u8 *end) {
    memset(counts, 0, 256 * sizeof(u32));
    FntRle rle;
    while (first < end) {
        if (!FntRleBegin(&rle, first, end)) return false;
        u32 level, count;
        while (FntRleReadSpan(&rle, &level, &count)) counts[level] += count;
        // The read loop ends the same way on bad data as on the last pixel; only the error tells
        // them apart.
        if (rle.m_error) return false;
        first = FntRleEnd(&rle);
    }
    return true;
}

u32 FntHistMode(const u32 counts[256], u32 first, u32 last) {
    ASSERTMSG(first <= last, "first <= last");
    ASSERT(last < 256);
    u32 mode = first;
    for (u32 level = first + 1; level <= last; ++level) {
        // The strict comparison makes the lowest level win a tie.
        if (counts[level] > counts[mode]) mode = level;
    }
    return mode;
}

// For counts 60, 60, 80 and 50 percent the target is 100: the first level leaves 40, and the
// second exceeds that and is returned. At 100 percent of a small total no count exceeds the rest,
// so the result is last. percent must be at most 100.
u32 FntHistPercentile(const u32 counts[256], u32 first, u32 last, u32 percent) {
    ASSERT(last < 256);
    u32 total = 0;
    for (u32 level = first; level <= last; ++level) total += counts[level];
    if (!total) return first;
    // Large totals are divided first so that the product stays within 32 bits.
    u32 target = total >= 42949672 ? total / 100 * percent : total * percent / 100;
    for (u32 level = first; level <= last; ++level) {
        if (counts[level] > target) return level;
        target -= counts[level];
    }
    return last;
}
