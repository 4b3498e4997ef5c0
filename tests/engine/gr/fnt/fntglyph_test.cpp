/*
 * Checks the run-length glyph format and what is built on it. Hand-written nibble sequences are
 * decoded into pixels, and the same small grey glyph then serves to test walking a range, drawing
 * into a band, ink profiles and histograms. FntGlyphInit validates a glyph and returns its size,
 * which is the step to the next glyph; only after that are its dimensions, profile and pixels
 * read. The glyph table and the pen are tested on made-up records, and the last test takes the
 * built-in font through the whole path.
 */
#include "engine/gr/fnt/fntglyph.h"

#include "base/rtl/log.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace fntglyph_test {

namespace {

// Glyph bytes from a nibble sequence, low nibble of each byte first.
std::vector<u8> Nibbles(const std::vector<u32> &nibbles) {
    // While half is set, the last byte still has its high nibble free. {1, 2, 3} becomes 0x21,
    // 0x03: an odd count leaves the last high nibble 0. Values have to be below 16, or they would
    // spill into the other half.
    std::vector<u8> bytes;
    bool half = false;
    for (u32 n : nibbles) {
        if (half) {
            bytes.back() |= (u8)(n << 4);
        } else {
            bytes.push_back((u8)n);
        }
        half = !half;
    }
    return bytes;
}

std::vector<std::string> ReadLog(LogQueue *queue) {
    std::vector<std::string> texts;
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity))
        texts.emplace_back(text, text + std::char_traits<wchar>::length(text));
    return texts;
}

// Every pixel of a glyph, row by row.
std::vector<u32> Pixels(const std::vector<u8> &bytes) {
    // The decoder is given the true end of the bytes. The loop ends both when the pixels run out
    // and on bad data, so the error field has to be checked afterwards to tell the two apart.
    FntRle rle;
    EXPECT_TRUE(FntRleBegin(&rle, bytes.data(), bytes.data() + bytes.size()));
    std::vector<u32> pixels;
    u32 level;
    while (FntRleReadPixel(&rle, &level)) pixels.push_back(level);
    EXPECT_EQ(rle.m_error, nullptr);
    return pixels;
}

// A grey glyph, 3 x 4 at top 1:
//   255   0   0
//     0 102 255
//     0   0   0
//     0 255   0
const std::vector<u8> &GreyGlyph() {
    // The header holds top 1, width less one, height less one and the type. In the grey type,
    // nibbles 0 and 15 are followed by a run length less one, while 1 to 14 stand for a single
    // pixel. So {15, 0} is one 255, {0, 2} three zeros, {1} one pixel of 102, {15, 0} one 255, {0,
    // 3} four zeros, {15, 0} one 255 and {0, 0} a last zero: 12 pixels in all.
    static const std::vector<u8> bytes =
        Nibbles({1, 2, 3, FNT_RLE_TYPE_GREY, 15, 0, 0, 2, 1, 15, 0, 0, 3, 15, 0, 0, 0});
    return bytes;
}

// A nibble below 8 is the value itself. From 8 up, its low three bits are the low bits of the
// value and the next nibble supplies the bits above: {9, 2} is 1 + 2 * 8 = 17, and {15, 15} is 7 +
// 15 * 8 = 127, the largest value tried.
TEST(FntRle, ValueNibbles) {
    struct Case {
        std::initializer_list<u32> value;
        u32 expected;
    } cases[] = {{{7}, 7}, {{8, 1}, 8}, {{15, 15}, 127}, {{0}, 0}, {{9, 2}, 17}};
    for (const Case &c : cases) {
        // The value as the glyph's top, then a 1 x 1 two-level glyph of one run.
        std::vector<u32> nibbles(c.value);
        nibbles.insert(nibbles.end(), {0, 0, 0, 0});
        std::vector<u8> bytes = Nibbles(nibbles);
        FntRle rle;
        ASSERT_TRUE(FntRleBegin(&rle, bytes.data(), bytes.data() + bytes.size()));
        EXPECT_EQ(rle.m_top, c.expected);
        EXPECT_EQ(rle.m_width, 1u);
        EXPECT_EQ(rle.m_height, 1u);
    }
}

// A run length is stored less one, and a nibble of 15 means add 15 and read on. {15, 15, 3} is 15
// + 15 + 3 + 1 = 34. A length that ends exactly on a multiple of 15 needs a closing 0, as in {15,
// 15, 0} for 31.
TEST(FntRle, LengthNibbles) {
    struct Case {
        u32 width; // one row, a single run of this length
        std::initializer_list<u32> length;
    } cases[] = {{1, {0}},          {15, {14}},        {16, {15, 0}},
                 {34, {15, 15, 3}}, {31, {15, 15, 0}}, {46, {15, 15, 15, 0}}};
    for (const Case &c : cases) {
        u32 widthLess1 = c.width - 1;
        std::vector<u32> nibbles = {0};
        // The width goes into the header in the one- or two-nibble value form: 34 is stored as 33,
        // giving 8 | 1 = 9 and then 33 >> 3 = 4.
        if (widthLess1 < 8) {
            nibbles.push_back(widthLess1);
        } else {
            nibbles.push_back(8 | (widthLess1 & 7));
            nibbles.push_back(widthLess1 >> 3);
        }
        nibbles.push_back(0);
        nibbles.push_back(FNT_RLE_TYPE_TWO_LEVEL);
        nibbles.insert(nibbles.end(), c.length);
        std::vector<u8> bytes = Nibbles(nibbles);

        FntRle rle;
        ASSERT_TRUE(FntRleBegin(&rle, bytes.data(), bytes.data() + bytes.size())) << c.width;
        // The level starts at 9 so that the 0 expected below must have been written by the call.
        u32 level = 9, count = 0;
        EXPECT_TRUE(FntRleReadSpan(&rle, &level, &count));
        EXPECT_EQ(level, 0u);
        EXPECT_EQ(count, c.width);
        // The single run used up all pixels, so a further read fails, and the end has to be
        // rounded up to a whole byte where the nibble count is odd.
        EXPECT_FALSE(FntRleReadSpan(&rle, &level, &count));
        EXPECT_EQ(FntRleEnd(&rle), bytes.data() + bytes.size()) << c.width;
    }
}

// The two-level types store run lengths only; the level flips after each run, starting at 0 or,
// for the inverse type, at 255. In the test of all grey levels, the first and last nibble pairs
// are {0, 0} and {15, 0}, runs of one, with the single-pixel nibbles 1 to 14 between them.
TEST(FntRle, TwoLevelAndGreyRuns) {
    // Type 15, 2 x 1, runs of 1 and 1: 255 then 0.
    EXPECT_EQ(Pixels(Nibbles({0, 1, 0, FNT_RLE_TYPE_TWO_LEVEL_INVERSE, 0, 0})), (std::vector<u32>{255, 0}));
    // Type 0 alternates from 0: 0, 0, 255, 0, 0, 0.
    EXPECT_EQ(Pixels(Nibbles({0, 5, 0, FNT_RLE_TYPE_TWO_LEVEL, 1, 0, 2})),
              (std::vector<u32>{0, 0, 255, 0, 0, 0}));
    EXPECT_EQ(Pixels(GreyGlyph()), (std::vector<u32>{255, 0, 0, 0, 102, 255, 0, 0, 0, 0, 255, 0}));
    // Every level nibble once.
    EXPECT_EQ(Pixels(Nibbles({0,  15, 1,  0, FNT_RLE_TYPE_GREY, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                              13, 14, 15, 0})),
              std::vector<u32>(FNT_RLE_LEVELS, FNT_RLE_LEVELS + 16));
}

TEST(FntRle, SpansSkipsAndTheEnd) {
    const std::vector<u8> &bytes = GreyGlyph();
    FntRle rle;
    ASSERT_TRUE(FntRleBegin(&rle, bytes.data(), bytes.data() + bytes.size()));
    EXPECT_EQ(rle.m_top, 1u);
    EXPECT_EQ(rle.m_width, 3u);
    EXPECT_EQ(rle.m_height, 4u);
    EXPECT_EQ(rle.m_rleType, FNT_RLE_TYPE_GREY);
    // Into the middle of the zero run, then the rest of that run.
    EXPECT_TRUE(FntRleSkip(&rle, 2));
    u32 level, count;
    EXPECT_TRUE(FntRleReadSpan(&rle, &level, &count));
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(FntRleReadPixel(&rle, &level));
    EXPECT_EQ(level, 102u);
    // More than is left: false; then nothing remains.
    EXPECT_FALSE(FntRleSkip(&rle, 100));
    EXPECT_FALSE(FntRleReadPixel(&rle, &level));
    // 17 nibbles: the half-used last byte belongs to the glyph.
    EXPECT_EQ(FntRleEnd(&rle), bytes.data() + 9);

    // Here the end is null and the count is 0xffffffff. The skip returns true although the glyph
    // has only 12 pixels, and the end of the glyph is found at the same byte 9.
    ASSERT_TRUE(FntRleBegin(&rle, bytes.data(), nullptr));
    EXPECT_TRUE(FntRleSkip(&rle, 0xffffffff));
    EXPECT_EQ(FntRleEnd(&rle), bytes.data() + 9);
}

TEST(FntGlyph, InitWalksARangeAndRefusesBadGlyphs) {
    std::vector<u8> range = GreyGlyph();
    std::vector<u8> second = Nibbles({0, 1, 0, FNT_RLE_TYPE_TWO_LEVEL_INVERSE, 0, 0});
    range.insert(range.end(), second.begin(), second.end());
    FntGlyph glyph;
    // The return value is the glyph's size in bytes, so a caller adds it to the offset to reach
    // the next glyph; 0 is the refusal. The range index is stored as given, and the profile stays
    // invalid until it is computed.
    EXPECT_EQ(FntGlyphInit(&glyph, range.data(), range.data() + range.size(), 0, 3), 9u);
    EXPECT_EQ(glyph.dataOffset, 0u);
    EXPECT_EQ(glyph.rangeIndex, 3u);
    EXPECT_EQ(glyph.profile.valid, 0u);
    // Six nibbles make 3 bytes. The second glyph starts on a whole byte because the first one's
    // spare half byte counts as its own.
    EXPECT_EQ(FntGlyphInit(&glyph, range.data(), range.data() + range.size(), 9, 3), 3u);
    EXPECT_EQ(glyph.dataOffset, 9u);
    ImgDims dims = FntGlyphGetDims(&glyph, range.data());
    EXPECT_EQ(dims.cx, 2u);
    EXPECT_EQ(dims.cy, 1u);
    EXPECT_EQ(FntGlyphUnderline(&glyph, range.data()), 2u);

    // Each entry breaks one rule. A 2-pixel glyph with a first run of 3 is too long, and so is a
    // 3-pixel glyph with runs of 1 and 3, where only 2 pixels are left for the second. "runs past
    // the end" stops at a length nibble of 15, which calls for another nibble. "header past the
    // end" has room for the top value only.
    struct Refused {
        const char *what;
        std::vector<u8> bytes;
        u32 offset;
    } refused[] = {
        {"type 5", Nibbles({0, 0, 0, 5, 0, 0}), 0},
        {"type 14", Nibbles({0, 0, 0, 14, 0, 0}), 0},
        {"a run longer than the pixels", Nibbles({0, 1, 0, FNT_RLE_TYPE_TWO_LEVEL, 2, 0}), 0},
        {"a grey run too long", Nibbles({0, 1, 0, FNT_RLE_TYPE_GREY, 15, 15, 15, 15}), 0},
        {"a second run too long", Nibbles({0, 2, 0, FNT_RLE_TYPE_TWO_LEVEL, 0, 2}), 0},
        {"runs past the end", Nibbles({0, 7, 7, FNT_RLE_TYPE_GREY, 0, 15}), 0},
        {"header past the end", Nibbles({8}), 0},
        {"starts at the end", GreyGlyph(), 9},
        {"starts past the end", GreyGlyph(), 40},
    };
    for (const Refused &r : refused) {
        LogQueue *queue = LogQueueCreate(0);
        const std::vector<u8> &bytes = r.bytes;
        EXPECT_EQ(FntGlyphInit(&glyph, bytes.data(), bytes.data() + bytes.size(), r.offset, 1), 0u) << r.what;
        std::vector<std::string> log = ReadLog(queue);
        // A refusal logs exactly one line, naming the byte offset and range index. The size is
        // asserted first because log[0] is read next.
        ASSERT_EQ(log.size(), 1u) << r.what;
        EXPECT_NE(
            log[0].find("FntGlyphInit(): glyph at byte " + std::to_string(r.offset) + " of range 1 refused"),
            std::string::npos)
            << log[0];
        LogQueueDestroy(queue);
    }
}

TEST(FntGlyph, TableInsertsChainsAndFinds) {
    FntGlyphTable table;
    FntGlyphTableInit(&table);
    EXPECT_EQ(table.m_mask, 2047u);
    EXPECT_EQ(FntGlyphTableFind(&table, 65), nullptr);
    struct Mask {
        u32 n, mask;
    } masks[] = {{8, 7}, {9, 15}, {1, 0}, {95, 127}, {128, 127}, {129, 255}};
    // The mask is the count rounded up to a power of two, less one: 9 needs 16 slots and gives 15,
    // while 8 and 128 fit exactly.
    for (const Mask &m : masks) {
        FntGlyphTableSetMask(&table, m.n);
        EXPECT_EQ(table.m_mask, m.mask) << m.n;
    }

    FntGlyphTableSetMask(&table, 8);
    FntGlyph source = {};
    // With mask 7 all three codes fall into home slot 1, since 65, 73 and 81 each leave 1 when
    // divided by 8.
    for (u32 code : {65u, 73u, 81u}) {
        source.dataOffset = code * 10;
        source.rangeIndex = code;
        source.profile.valid = 1;
        source.profile.minX[2] = code;
        FntGlyphTableInsert(&table, code, &source);
    }
    // Eight home slots and two chain records. The newest code takes the home slot, and the record
    // it displaces is appended at the end: 65 moves to index 8 when 73 arrives, and 73 to index 9
    // when 81 arrives. A next of 0 ends the chain, as index 0 is a home slot. Since inserting
    // moves records, a pointer from an earlier find may afterwards show another code.
    ASSERT_EQ(table.m_glyphs.Count(), 10u);
    const FntGlyph *g = table.m_glyphs.Ptr();
    EXPECT_EQ(g[1].charCode, 81);
    EXPECT_EQ(g[1].next, 9u);
    EXPECT_EQ(g[9].charCode, 73);
    EXPECT_EQ(g[9].next, 8u);
    EXPECT_EQ(g[8].charCode, 65);
    EXPECT_EQ(g[8].next, 0u);
    for (u32 code : {65u, 73u, 81u}) {
        FntGlyph *found = FntGlyphTableFind(&table, code);
        ASSERT_NE(found, nullptr) << code;
        // The source's charCode was 0 throughout, so the code found here was set by the insertion;
        // the remaining fields are copied.
        EXPECT_EQ(found->charCode, code);
        EXPECT_EQ(found->dataOffset, code * 10);
        EXPECT_EQ(found->rangeIndex, code);
        EXPECT_EQ(found->profile.minX[2], code);
    }
    EXPECT_EQ(FntGlyphTableFind(&table, 89), nullptr); // same home slot, not in the chain
    EXPECT_EQ(FntGlyphTableFind(&table, 66), nullptr); // an empty home slot
    EXPECT_EQ(FntGlyphTableFind(&table, 0), nullptr);

    // In record order: the home slots, then the chain records.
    std::vector<u32> codes;
    u32 code;
    // Passing null starts the walk, and passing the last glyph continues it. Empty home slots are
    // skipped, so the order is slot 1, then records 8 and 9, not the order of insertion.
    for (FntGlyph *glyph = FntGlyphTableNext(&table, nullptr, &code); glyph;
         glyph = FntGlyphTableNext(&table, glyph, &code)) {
        codes.push_back(code);
    }
    EXPECT_EQ(codes, (std::vector<u32>{81, 65, 73}));

    // Two codes of one home slot in a table of the default size.
    FntGlyphTableInit(&table);
    // Initialising a used table empties it and brings back the default mask, so the first
    // insertion makes 2048 slots and the colliding second one adds record 2048.
    EXPECT_EQ(table.m_glyphs.Count(), 0u);
    FntGlyphTableInsert(&table, 65, &source);
    FntGlyphTableInsert(&table, 65 + 2048, &source);
    EXPECT_EQ(table.m_glyphs.Count(), 2049u);
    EXPECT_EQ(table.m_glyphs[65].charCode, 65 + 2048);
    EXPECT_EQ(table.m_glyphs[65].next, 2048u);
    EXPECT_EQ(table.m_glyphs[2048].charCode, 65);
    EXPECT_NE(FntGlyphTableFind(&table, 65), nullptr);
    EXPECT_NE(FntGlyphTableFind(&table, 65 + 2048), nullptr);
    // 65 + 4096 has the same home slot as the two entered codes, so the chain has to be followed
    // to its end before it is reported missing.
    EXPECT_EQ(FntGlyphTableFind(&table, 65 + 2 * 2048), nullptr);

    TestExpectAssertion([&] { FntGlyphTableInsert(&table, 0, &source); }, "ch");
}

TEST(FntGlyph, DrawKeepsTheLargerValueInsideTheClip) {
    const std::vector<u8> &bytes = GreyGlyph();
    FntGlyph glyph;
    ASSERT_EQ(FntGlyphInit(&glyph, bytes.data(), bytes.data() + bytes.size(), 0, 0), 9u);
    struct Case {
        // Columns count from the glyph's left edge, but rows count from the top of the cell, so
        // the glyph's top of 1 shifts its rows to cell rows 1 to 4. The clip's upper left corner
        // lands on the first byte of the band.
        FntRect clip;
        std::vector<u8> band; // 4 x 6, pitch 4, before: 120 everywhere
    } cases[] = {
        // Glyph columns 1 .. 2, cell rows 2 .. 4 (glyph rows 1 .. 3); 102 stays under 120.
        {{1, 2, 3, 5}, {120, 255, 120, 120, /**/ 120, 120, 120, 120, /**/ 255, 120, 120, 120, /**/
                        120, 120, 120, 120, /**/ 120, 120, 120, 120, /**/ 120, 120, 120, 120}},
        // The whole glyph from cell row 0: its first row lands in band row 1.
        {{0, 0, 8, 8}, {120, 120, 120, 120, /**/ 255, 120, 120, 120, /**/ 120, 120, 255, 120, /**/
                        120, 120, 120, 120, /**/ 120, 255, 120, 120, /**/ 120, 120, 120, 120}},
        // Rows outside the glyph and an empty column range draw nothing.
        {{0, 5, 3, 8}, std::vector<u8>(24, 120)},
        {{3, 0, 8, 8}, std::vector<u8>(24, 120)},
        {{1, 1, 1, 8}, std::vector<u8>(24, 120)},
    };
    for (const Case &c : cases) {
        // The fill of 120 lies between the glyph's 102 and 255, which tells keeping the larger
        // value apart from overwriting and from adding. The clip of 8 x 8 is wider than the pitch,
        // so the draw must cut it to the glyph or the columns would wrap.
        std::vector<u8> band(24, 120);
        FntGlyphDraw(&glyph, band.data(), bytes.data(), 4, c.clip);
        EXPECT_EQ(band, c.band) << c.clip.x0 << "," << c.clip.y0 << "," << c.clip.x1 << "," << c.clip.y1;
    }
}

TEST(FntGlyph, ProfilesByQuarterOfTheCell) {
    const std::vector<u8> &bytes = GreyGlyph();
    FntGlyph glyph;
    ASSERT_EQ(FntGlyphInit(&glyph, bytes.data(), bytes.data() + bytes.size(), 0, 0), 9u);
    struct Case {
        // A row's quarter is row * 4 / cell height: in a cell of 8, row 4 gives 2; in a cell of 3,
        // row 2 gives 2. Per quarter, minX is the leftmost pixel reaching the threshold and width
        // the extent from there. Lowering the threshold from 128 to 100 lets the 102 count, which
        // widens quarter 1 from {2, 1} to {1, 2}. A quarter without ink has minX 0xffffffff and
        // width 0.
        ImgDims cell;
        u32 threshold;
        FntProfile profile;
    } cases[] = {
        // Cell rows 1 .. 4 of 8 fall in quarters 0, 1, 1, 2.
        {{8, 8}, 128, {{0, 2, 1, 0xffffffff}, {1, 1, 1, 0}, 1}},
        {{8, 8}, 100, {{0, 1, 1, 0xffffffff}, {1, 2, 1, 0}, 1}},
        // Rows 3 and 4 lie below a cell of 3 rows and are left out; rows 1 and 2 fall in quarters 1 and 2.
        {{8, 3}, 100, {{0xffffffff, 0, 1, 0xffffffff}, {0, 1, 2, 0}, 1}},
        // No row inside the cell.
        {{8, 1}, 1, {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, {0, 0, 0, 0}, 1}},
    };
    for (const Case &c : cases) {
        FntGlyphComputeProfile(&glyph, bytes.data(), c.cell, c.threshold, true);
        for (u32 q = 0; q < 4; ++q) {
            EXPECT_EQ(glyph.profile.minX[q], c.profile.minX[q])
                << c.cell.cy << " " << c.threshold << " " << q;
            EXPECT_EQ(glyph.profile.width[q], c.profile.width[q])
                << c.cell.cy << " " << c.threshold << " " << q;
        }
        EXPECT_EQ(glyph.profile.valid, 1u);
    }
    // With the last argument false no ink is looked at: each quarter gets the full glyph width of
    // 3, and valid goes back to 0, although the calls before had set it.
    FntGlyphComputeProfile(&glyph, bytes.data(), {8, 8}, 128, false);
    for (u32 q = 0; q < 4; ++q) {
        EXPECT_EQ(glyph.profile.minX[q], 0u);
        EXPECT_EQ(glyph.profile.width[q], 3u);
    }
    EXPECT_EQ(glyph.profile.valid, 0u);
}

FntProfile Box(u32 width, bool valid) {
    return {{0, 0, 0, 0}, {width, width, width, width}, valid};
}

TEST(FntPen, PlacesAdvancesAndSkips) {
    FntPen pen;
    FntPenInit(&pen, 5);
    EXPECT_EQ(pen.x, 5u);
    for (u32 edge : pen.edge) EXPECT_EQ(edge, 5u);
    FntPenClear(&pen);
    EXPECT_EQ(pen.x, 0u);
    for (u32 edge : pen.edge) EXPECT_EQ(edge, 0u);

    // A box glyph of 4 columns at 0, then spacing 1.
    EXPECT_EQ(FntPenPlace(&pen, Box(4, true), 0, false), 0u);
    // Each edge becomes 0 + 4 + 1 = 5, and the return value is the furthest edge. The pen's x
    // moves on by the spacing alone, from 0 to 1.
    EXPECT_EQ(FntPenAdvance(&pen, Box(4, true), 1), 5u);
    EXPECT_EQ(pen.x, 1u);
    for (u32 edge : pen.edge) EXPECT_EQ(edge, 5u);

    // Ink only in the lower half tucks under an overhang, but never more than a third of its ink width
    // (6 / 3 = 2) left of any edge.
    FntProfile lower = {{0xffffffff, 0xffffffff, 0, 0}, {0, 0, 6, 6}, 1};
    // Quarters 2 and 3 would allow x = 2, but the furthest edge is 10 and the overlap is limited
    // to 2, so the glyph goes to 8. In the next case the limit does not bind, and the lower edge 2
    // plus spacing 1 gives 3.
    pen = {1, {10, 10, 2, 2}};
    EXPECT_EQ(FntPenPlace(&pen, lower, 0, false), 8u);
    pen = {1, {3, 3, 2, 2}};
    EXPECT_EQ(FntPenPlace(&pen, lower, 1, false), 3u);
    // Ink starting right of an edge: that quarter asks only for the edge itself.
    FntProfile inset = {{5, 5, 5, 5}, {1, 1, 1, 1}, 1};
    pen = {0, {4, 4, 4, 4}};
    EXPECT_EQ(FntPenPlace(&pen, inset, 0, false), 4u);

    // Advance with a profile: per quarter x + ink end, or edge + spacing when further.
    pen = {8, {9, 20, 3, 3}};
    EXPECT_EQ(FntPenAdvance(&pen, lower, 2), 22u);
    EXPECT_EQ(pen.x, 10u);
    EXPECT_EQ(pen.edge[0], 11u);
    EXPECT_EQ(pen.edge[1], 22u);
    EXPECT_EQ(pen.edge[2], 16u);
    EXPECT_EQ(pen.edge[3], 16u);

    // Without a profile: edge 0 only, unless forced.
    pen = {2, {5, 9, 9, 9}};
    EXPECT_EQ(FntPenPlace(&pen, Box(4, false), 1, false), 6u);
    pen = {2, {5, 9, 9, 9}};
    EXPECT_EQ(FntPenPlace(&pen, Box(4, false), 1, true), 10u);
    pen = {2, {5, 9, 9, 9}};
    // All edges become 2 + 4 + 1 = 7, also those that stood further right at 9.
    EXPECT_EQ(FntPenAdvance(&pen, Box(4, false), 1), 7u);
    for (u32 edge : pen.edge) EXPECT_EQ(edge, 7u);

    // A blank starts after every edge.
    pen = {3, {7, 9, 4, 4}};
    // The blank starts at the furthest edge, 9, and its width of 6 brings x and all edges to 15,
    // so nothing that follows can tuck under what came before it.
    EXPECT_EQ(FntPenSkip(&pen, 6), 9u);
    EXPECT_EQ(pen.x, 15u);
    for (u32 edge : pen.edge) EXPECT_EQ(edge, 15u);
}

TEST(FntHist, BuildModeAndPercentile) {
    std::vector<u8> range = GreyGlyph();
    std::vector<u8> second = Nibbles({0, 1, 0, FNT_RLE_TYPE_TWO_LEVEL_INVERSE, 0, 0});
    range.insert(range.end(), second.begin(), second.end());
    u32 counts[256];
    // The first glyph has 8 zeros, one 102 and three 255s; the second adds one 0 and one 255. The
    // counts sum to the 12 + 2 pixels of both glyphs.
    EXPECT_TRUE(FntHistBuild(counts, range.data(), range.data() + range.size()));
    EXPECT_EQ(counts[0], 9u);
    EXPECT_EQ(counts[102], 1u);
    EXPECT_EQ(counts[255], 4u);
    // A glyph running past the end stops the count after the glyphs before it.
    EXPECT_FALSE(FntHistBuild(counts, range.data(), range.data() + range.size() - 1));
    EXPECT_EQ(counts[0], 8u);
    EXPECT_EQ(counts[255], 3u);
    std::vector<u8> badType = Nibbles({0, 0, 0, 3, 0, 0});
    range.insert(range.begin(), badType.begin(), badType.end());
    // With the bad glyph in front, counting stops at once and the good glyphs behind it are not
    // reached.
    EXPECT_FALSE(FntHistBuild(counts, range.data(), range.data() + range.size()));
    EXPECT_EQ(counts[0] + counts[255], 0u);

    u32 mode[256] = {5, 7, 7};
    // On a tie the lowest level wins, so levels 1 and 2 with 7 each give 1. An empty stretch
    // returns its first level.
    EXPECT_EQ(FntHistMode(mode, 0, 2), 1u);
    EXPECT_EQ(FntHistMode(mode, 2, 2), 2u);
    EXPECT_EQ(FntHistMode(mode, 3, 255), 3u);
    TestExpectAssertion([&] { FntHistMode(mode, 2, 1); }, "first <= last");

    u32 tens[256] = {};
    tens[1] = 10;
    tens[2] = 10;
    // The result is the first level at which the running count exceeds the given share of the
    // total. Of 20, 40 percent is 8, passed at level 1; 50 percent is 10, which level 1 only
    // equals, so the answer is 2. At 100 percent nothing exceeds the total and the last level is
    // returned, while a stretch without counts gives its first.
    struct Case {
        u32 first, last, percent, expected;
    } cases[] = {{1, 2, 50, 2}, {1, 2, 40, 1}, {1, 2, 100, 2}, {0, 2, 0, 1}, {3, 9, 50, 3}, {1, 1, 100, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(FntHistPercentile(tens, c.first, c.last, c.percent), c.expected) << c.percent;
    }
    // Totals of 42949672 and more are divided before the multiplication.
    u32 large[256] = {};
    large[10] = 50000000;
    large[20] = 50000000;
    // 100000000 * 49 would not fit in 32 bits. With the division done first the share is 49000000,
    // passed at level 10; at 50 percent level 10 only equals the share, so level 20 is the answer.
    EXPECT_EQ(FntHistPercentile(large, 0, 255, 49), 10u);
    EXPECT_EQ(FntHistPercentile(large, 0, 255, 50), 20u);
}

TEST(FntGlyph, BuiltinRangeHoldsTheGlyphsOfItsCodes) {
    u32 first, bytes;
    const u8 *data;
    ImgDims cell;
    FntGetBuiltinFont(&first, &data, &bytes, &cell);
    EXPECT_EQ(first, 33u);
    EXPECT_EQ(cell.cx, 18u);
    EXPECT_EQ(cell.cy, 21u);

    FntGlyphTable table;
    FntGlyphTableInit(&table);
    // 95 is rounded up to 128 slots, so codes 33 to 126 each get a home slot of their own.
    FntGlyphTableSetMask(&table, 95);
    u32 offset = 0, count = 0, pixels = 0;
    while (offset < bytes) {
        FntGlyph glyph;
        u32 size = FntGlyphInit(&glyph, data, data + bytes, offset, 0);
        // This has to stop the test: a size of 0 would leave the offset where it is and the loop
        // would not end.
        ASSERT_NE(size, 0u) << offset;
        ImgDims dims = FntGlyphGetDims(&glyph, data);
        FntRle rle;
        FntRleBegin(&rle, data + offset, data + bytes);
        // Top plus height must fit the cell, since rows below it would be left out of the
        // profiles.
        EXPECT_LE(rle.m_top + dims.cy, cell.cy) << count;
        EXPECT_TRUE(rle.m_rleType == FNT_RLE_TYPE_GREY || rle.m_rleType == FNT_RLE_TYPE_TWO_LEVEL ||
                    rle.m_rleType == FNT_RLE_TYPE_TWO_LEVEL_INVERSE);
        pixels += dims.cx * dims.cy;
        FntGlyphTableInsert(&table, first + count, &glyph);
        offset += size;
        ++count;
    }
    // Glyphs carry no code of their own; the code is the first code plus the position in the
    // range. 94 glyphs from 33 on therefore end at 126.
    EXPECT_EQ(count, 94u);
    EXPECT_EQ(offset, bytes);

    u32 counts[256];
    EXPECT_TRUE(FntHistBuild(counts, data, data + bytes));
    u32 total = 0, inked = 0;
    for (u32 level = 0; level < 256; ++level) {
        total += counts[level];
        if (level) inked += counts[level];
    }
    // The histogram decodes the range by itself, so its total must match the pixels summed from
    // the dimensions during the walk.
    EXPECT_EQ(total, pixels);
    EXPECT_GT(inked, pixels / 4);

    // Every code is found and its glyph has ink.
    for (u32 code = 33; code <= 126; ++code) {
        FntGlyph *glyph = FntGlyphTableFind(&table, code);
        ASSERT_NE(glyph, nullptr) << code;
        // A threshold of 1 counts any pixel above 0 as ink. The profile is written into the
        // table's own record.
        FntGlyphComputeProfile(glyph, data, cell, 1, true);
        bool ink = false;
        for (u32 q = 0; q < 4; ++q) ink |= glyph->profile.width[q] != 0;
        EXPECT_TRUE(ink) << code;
    }
    EXPECT_EQ(FntGlyphTableFind(&table, 32), nullptr);
    EXPECT_EQ(FntGlyphTableFind(&table, 127), nullptr);
}

} // namespace

} // namespace fntglyph_test
