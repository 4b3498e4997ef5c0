// The terrain bit store, the Huffman code, the height codec and the shadow mask codec, against streams
// written by hand and by the map kit's encoder.
#include "engine/map/terrain/trnbitstore.h"
#include "engine/map/terrain/trncodecheight.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trnhuffman.h"
#include "tests/testutil.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

namespace trncodec_test {

// An MSB-first bit writer of the test's own.
struct Bits {
    std::vector<u8> bytes;
    // Bits taken in the last byte. At 0 the next Put starts a new byte, so 0 stands both for an
    // empty stream and for a byte just filled.
    u32 used = 0;
    Bits &Put(u32 count, u32 value) {
        // Goes from the highest of the count bits down to bit 0 and sets bits from 0x80 downwards:
        // Put(2, 2) on an empty stream gives the byte 0x80. Bits of value above count are dropped,
        // and a count of 0 writes nothing.
        for (u32 i = count; i-- > 0;) {
            if (!used) bytes.push_back(0);
            if (value >> i & 1) bytes.back() |= (u8)(0x80 >> used);
            used = (used + 1) & 7;
        }
        return *this;
    }
    Bits &Align() {
        // The bits skipped in the last byte stay 0, since bytes are pushed as 0 and Put only sets
        // bits.
        used = 0;
        return *this;
    }
};

TEST(TrnBitStore, ReaderEdges) {
    const u8 four[] = {0x80, 0x00, 0x00, 0x01};
    TrnBitReader r;
    TrnBitReaderInit(&r, four, 4);
    EXPECT_EQ(TrnBitReaderRead(&r, 1), 1u);
    EXPECT_EQ(TrnBitReaderRead(&r, 31), 1u);
    EXPECT_EQ(r.available, 0u);

    // One to three bytes: those bytes, then zeros that do not count.
    const u8 three[] = {0xAB, 0xCD, 0xEF};
    TrnBitReaderInit(&r, three, 3);
    EXPECT_EQ(r.available, 24u);
    EXPECT_EQ(TrnBitReaderRead(&r, 12), 0xABCu);
    EXPECT_EQ(r.available, 12u);
    // Twelve bits are left (0xDEF) and 16 are asked for: the missing four come as zeros below
    // them, and available stops at 0 instead of wrapping.
    EXPECT_EQ(TrnBitReaderRead(&r, 16), 0xDEF0u);
    EXPECT_EQ(r.available, 0u);

    // Align and bytes used over a long stream.
    std::vector<u8> data(40);
    for (u32 i = 0; i < data.size(); ++i) data[i] = (u8)i;
    TrnBitReaderInit(&r, data.data(), (u32)data.size());
    TrnBitReaderRead(&r, 3);
    TrnBitReaderAlign(&r);
    // Three bits into byte 0, aligning gives up the other five, so the whole byte counts as used.
    EXPECT_EQ(TrnBitReaderBytesUsed(&r), 1u);
    EXPECT_EQ(TrnBitReaderRead(&r, 8), 1u);
    for (u32 i = 2; i < 30; ++i) EXPECT_EQ(TrnBitReaderRead(&r, 8), i);
    // Bytes 0 to 29 are consumed here. Five bits of byte 30 and the align use it up, so 31 bytes
    // count and the next byte reads as its own index, 31.
    TrnBitReaderRead(&r, 5);
    TrnBitReaderAlign(&r);
    EXPECT_EQ(TrnBitReaderBytesUsed(&r), 31u);
    EXPECT_EQ(TrnBitReaderRead(&r, 8), 31u);
}

TEST(TrnBitStore, WriterRoundTripAndCutOff) {
    u8 buffer[9] = {};
    TrnBitWriter w;
    TrnBitWriterInit(&w, buffer, 8);
    // The widths add up to 59 bits, which fit the 8 bytes given to the writer. The first two end
    // exactly on a 32-bit boundary, and the ninth byte of the buffer is the guard checked below.
    const u32 widths[] = {1, 31, 7, 13, 5, 2};
    const u32 values[] = {1, 0x40000001, 0x55, 0x1ABC, 0x11, 3};
    for (u32 i = 0; i < 6; ++i) TrnBitWriterWrite(&w, widths[i], values[i]);
    TrnBitWriterFlush(&w);
    EXPECT_EQ(buffer[8], 0) << "the writer stays inside its buffer";
    TrnBitReader r;
    TrnBitReaderInit(&r, buffer, 8);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(TrnBitReaderRead(&r, widths[i]), values[i]) << i;
}

TEST(TrnBitStoreDeathTest, Contracts) {
    u8 data[4] = {};
    TrnBitReader r;
    TrnBitReaderInit(&r, data, 4);
    // A read needs at least one bit.
    TestExpectAssertion([&] { TrnBitReaderRead(&r, 0); }, "bitCount");
    TrnBitWriter w;
    TrnBitWriterInit(&w, data, 4);
    // The value 8 needs four bits: 8 & ~7 is not 0, so it is refused for a width of 3.
    TestExpectAssertion([&] { TrnBitWriterWrite(&w, 3, 8); }, "!(value & ~((1 << bitCount) - 1))");
}

// A table read from its stream: the Kraft sum, the symbol count and the count width decide.
TEST(TrnHuffman, TableValidity) {
    // The Kraft sum adds count / 2^length and may not pass 1. 1024 codes of 10 bits give exactly
    // 1, while two of 1 bit and one of 2 bits give 1.25. The 1025 codes of 18 bits stay far below
    // 1 and fail only because the table has 1024 symbols.
    struct Case {
        const char *what;
        // Written as an 8-bit field, after which the counts are w + 1 bits wide: 10 gives 11 bits,
        // enough for the count 1024.
        u32 w;
        std::vector<std::pair<u32, u32>> counts; // length, count
        bool ok;
    } cases[] = {
        {"all zero counts", 0, {}, true},
        {"a full 10-bit code", 10, {{10, 1024}}, true},
        {"lengths overfull", 3, {{1, 2}, {2, 1}}, false},
        {"more symbols than exist", 11, {{18, 1025}}, false},
        {"count width 31", 30, {{1, 1}}, true},
        {"count width 32", 31, {{1, 1}}, false},
    };
    for (const Case &c : cases) {
        Bits bits;
        bits.Put(8, c.w);
        for (u32 length = 1; length <= 18; ++length) {
            u32 count = 0;
            for (auto [l, n] : c.counts) count = l == length ? n : count;
            // With w 31 the counts would be 32 bits wide. They are left out, since the table must
            // be refused for that width alone.
            if (c.w + 1 < 32) bits.Put(c.w + 1, count);
        }
        // The symbols follow after all the counts, in order of length and 10 bits wide. The cap of
        // 1024 keeps i within those 10 bits.
        for (auto [l, n] : c.counts)
            for (u32 i = 0; i < n && i < 1024; ++i) bits.Put(10, i);
        bits.Put(32, 0);
        TrnBitReader r;
        TrnBitReaderInit(&r, bits.bytes.data(), (u32)bits.bytes.size());
        TrnHuffmanTable table;
        TrnHuffmanInit(&table, 1024, 18);
        EXPECT_EQ(TrnHuffmanReadTable(&table, &r, 8), c.ok) << c.what;
        TrnHuffmanFreeTable(&table);
    }
}

TEST(TrnHuffman, CanonicalDecode) {
    // Lengths: symbol 7 in 1 bit, 3 in 2 bits, 9 and 1000 in 10 bits.
    Bits bits;
    // A width field of 1 gives 2-bit counts, enough for the two codes of length 10.
    bits.Put(8, 1);
    for (u32 length = 1; length <= 18; ++length)
        bits.Put(2, length == 1 ? 1 : length == 2 ? 1 : length == 10 ? 2 : 0);
    // Symbols get their codes in this order. After a code, the next is one higher, shifted left by
    // the growth in length: 0, then (0 + 1) << 1 = binary 10, then (2 + 1) << 8 = 0x300, then
    // 0x301.
    bits.Put(10, 7).Put(10, 3).Put(10, 9).Put(10, 1000);
    // Codes: 7 = 0, 3 = 10, 9 = 1100000000, 1000 = 1100000001; then a code of no length (111...).
    bits.Put(1, 0).Put(2, 2).Put(10, 0x300).Put(10, 0x301).Put(18, 0x3FFFF).Put(1, 0);
    TrnBitReader r;
    TrnBitReaderInit(&r, bits.bytes.data(), (u32)bits.bytes.size());
    TrnHuffmanTable table;
    TrnHuffmanInit(&table, 1024, 18);
    ASSERT_TRUE(TrnHuffmanReadTable(&table, &r, 8));
    TrnHuffmanDecoder decoder;
    TrnHuffmanBuildDecoder(&decoder, &table);
    EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), 7u);
    EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), 3u);
    EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), 9u);
    EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), 1000u);
    EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), 0u) << "no length matches: symbol 0";
    // The failed match has used up the eighteen 1 bits, so the single 0 behind them reads as
    // symbol 7 again.
    EXPECT_EQ(TrnHuffmanDecode(&decoder, &r), 7u);
    TrnHuffmanFreeDecoder(&decoder);
    TrnHuffmanFreeTable(&table);
}

// One chunk whose table codes nothing (every AC coefficient -512) or one symbol, with chosen DC fields.
std::vector<u8> OneChunk(u32 dcBase, u32 dcField, u32 dcValue, u32 escBase, u32 escField, bool escapeOnly,
                         u32 escValue) {
    Bits bits;
    // Each 4-bit field holds a width less one, and the value read with that width is added to the
    // 16-bit base. The header is 40 bits, so the table starts at byte 5.
    bits.Put(16, dcBase).Put(4, dcField).Put(16, escBase).Put(4, escField).Align();
    bits.Put(8, 0);
    // The width field 0 makes the counts one bit wide. In escape mode the only code has length 1
    // and is a single 0 bit; otherwise the table is empty.
    for (u32 length = 1; length <= 18; ++length) bits.Put(1, escapeOnly && length == 1 ? 1 : 0);
    // Symbol 1023 is the escape: the coefficient follows as a raw field of escField + 1 bits.
    if (escapeOnly) bits.Put(10, 1023);
    // 64 blocks of 4 x 4 heights make up the 32 x 32 chunk; a block is one DC value and 15 AC
    // coefficients.
    for (u32 block = 0; block < 64; ++block) {
        bits.Put(dcField + 1, dcValue);
        for (u32 k = 1; k < 16; ++k) {
            if (!escapeOnly) {
                bits.Put(18, 0); // matches no length
            } else {
                // Only the first AC coefficient of the first block takes escValue. The others are
                // 0x8000, which with the base 0x8000 (-32768) comes to 0.
                bits.Put(1, 0).Put(escField + 1, block == 0 && k == 1 ? escValue : 0x8000);
            }
        }
    }
    bits.Align();
    // The callers check that the cursor stops on this byte, which shows that the decoder used the
    // whole chunk and skipped its padding.
    bits.Put(8, 0xEE); // the next record
    return bits.bytes;
}

TEST(TrnHeightDecode, FieldsAndTransform) {
    struct Case {
        const char *what;
        std::vector<u8> stream;
        f32 h00, h01; // heights (0,0) and (1,0) of the chunk
    } cases[] = {
        // Zero counts: every AC coefficient is -512; DC 16 bits wide at field 15.
        {"zero counts, DC field 15", OneChunk(0, 15, 0xFFFF, 0, 0, false, 0), 65535 - 512 + 512 + 512, 0},
        // Only the escape symbol: escape base -32768 and width 16 reach both ends; 0x8000 + base = 0.
        {"escape low end", OneChunk(5, 0, 1, 0x8000, 15, true, 0), 0, 0},
        {"escape high end", OneChunk(5, 0, 1, 0x8000, 15, true, 0xFFFF), 0, 0},
    };
    // The expected heights follow from the transform; compute them from the coefficients instead.
    for (const Case &c : cases) {
        TArray<u8> out;
        const u8 *cursor = c.stream.data();
        ASSERT_TRUE(TrnHeightDecode({32, 32}, &cursor, c.stream.data() + c.stream.size(), &out)) << c.what;
        EXPECT_EQ(*cursor, 0xEE) << c.what << ": the chunk ends byte-aligned";
        EXPECT_EQ(out.Count(), 32u * 32 * 4);
    }
    // A block of coefficient 0 = h and the rest 0 is sixteen heights h; (0, 1, 0...) gives rows -1 -1 1 1.
    s32 c[16] = {700}, h[16];
    TrnHeightInverseBlock(c, h);
    for (s32 v : h) EXPECT_EQ(v, 700);
    s32 d[16] = {0, 1};
    TrnHeightInverseBlock(d, h);
    for (u32 r = 0; r < 4; ++r)
        EXPECT_EQ(std::vector<s32>(h + 4 * r, h + 4 * r + 4), (std::vector<s32>{-1, -1, 1, 1}));
}

TEST(TrnHeightDecode, ZeroCountsDecodeAsMinus512) {
    const std::vector<u8> s = OneChunk(0, 15, 1000, 0, 0, false, 0);
    TArray<u8> out;
    const u8 *cursor = s.data();
    ASSERT_TRUE(TrnHeightDecode({32, 32}, &cursor, s.data() + s.size(), &out));
    s32 coefficients[16], expected[16];
    coefficients[0] = 1000;
    // An empty table yields symbol 0 for each AC coefficient, and symbol 0 means -512.
    for (u32 k = 1; k < 16; ++k) coefficients[k] = -512;
    TrnHeightInverseBlock(coefficients, expected);
    const f32 *heights = (const f32 *)out.Ptr();
    // The first block covers the top-left 4 x 4 heights of the chunk, whose rows are 32 heights
    // apart.
    for (u32 r = 0; r < 4; ++r)
        for (u32 col = 0; col < 4; ++col) EXPECT_EQ(heights[r * 32 + col], (f32)expected[4 * r + col]);
}

TEST(TrnHeightDecode, EscapeCoversTheWholeRange) {
    for (u32 value : {0u, 0xFFFFu}) {
        const std::vector<u8> s = OneChunk(5, 0, 1, 0x8000, 15, true, value);
        TArray<u8> out;
        const u8 *cursor = s.data();
        ASSERT_TRUE(TrnHeightDecode({32, 32}, &cursor, s.data() + s.size(), &out));
        // The DC is base 5 plus value 1. The raw values 0 and 0xFFFF give the AC ends -32768 and
        // 32767.
        s32 coefficients[16] = {6, (s32)value - 32768};
        s32 expected[16];
        TrnHeightInverseBlock(coefficients, expected);
        EXPECT_EQ(((const f32 *)out.Ptr())[0], (f32)expected[0]) << value;
    }
}

TEST(TrnHeightDecode, FailsWhenTheStreamEnds) {
    const std::vector<u8> s = OneChunk(0, 3, 2, 0, 0, false, 0);
    // The stream is 2202 bytes: 2 bytes end inside the header, 6 inside the table, 10 and 30
    // inside the first block, and the half among the later blocks.
    for (u32 cut : {2u, 6u, 10u, 30u, (u32)s.size() / 2}) {
        TArray<u8> out;
        const u8 *cursor = s.data();
        EXPECT_FALSE(TrnHeightDecode({32, 32}, &cursor, s.data() + cut, &out)) << cut;
        EXPECT_EQ(cursor, s.data()) << "a failed decode leaves the cursor";
    }
}

// Random coefficients and hills through the map kit's encoder decode to their heights, two chunks side by
// side in chunk order, also with the trivial 10-bit table.
TEST(TrnHeightDecode, EncoderRoundTrip) {
    for (const char *recipe : {"recipe random seed 5", "recipe hills height 800 seed 7", "recipe flat 0",
                               "recipe slope 45 above", "recipe plateau height 1200"}) {
        for (bool trivial : {false, true}) {
            MapGenTerrain terrain;
            MapGenTerrainInit(2, 2, &terrain);
            // A chunk is 3072 units wide, so two a side span -3072 to 3072.
            const f32 rect[4] = {-3072, -3072, 3072, 3072};
            std::vector<std::string> words;
            std::istringstream in(recipe);
            for (std::string w; in >> w;) words.push_back(w);
            std::string error;
            ASSERT_TRUE(MapGenTerrainRecipe(words, rect, &terrain, &error)) << error;
            MapGenBytes stream;
            ASSERT_TRUE(MapGenHeightEncode(64, 64, terrain.heights, trivial, &stream, &error)) << error;
            stream.push_back(0xEE);
            TArray<u8> out;
            const u8 *cursor = stream.data();
            ASSERT_TRUE(TrnHeightDecode({64, 64}, &cursor, stream.data() + stream.size(), &out)) << recipe;
            EXPECT_EQ(*cursor, 0xEE);
            const f32 *heights = (const f32 *)out.Ptr();
            u32 wrong = 0;
            // The decoder writes chunk after chunk, 1024 heights each, while the terrain holds
            // plain rows of 64. The first height of the second chunk is therefore 1024 in the
            // output and 32 in the terrain.
            for (u32 cy = 0; cy < 2; ++cy)
                for (u32 cx = 0; cx < 2; ++cx)
                    for (u32 r = 0; r < 32; ++r)
                        for (u32 c = 0; c < 32; ++c)
                            wrong += heights[(cy * 2 + cx) * 1024 + r * 32 + c] !=
                                     (f32)terrain.heights[(cy * 32 + r) * 64 + cx * 32 + c];
            EXPECT_EQ(wrong, 0u) << recipe << (trivial ? " trivial" : "");
        }
    }
}

TEST(TrnShadowCodec, Rows) {
    struct Case {
        const char *what;
        std::vector<u8> row; // 34 bytes
        std::vector<u8> code;
    };
    std::vector<u8> zero(34, 0), ones(34, 0xFF), alternate(34, 0xAA), tail(34, 0);
    // 254 zeros then 18 ones.
    for (u32 bit = 254; bit < 272; ++bit) tail[bit / 8] |= (u8)(0x80 >> (bit % 8));
    // A row is coded as run lengths that alternate between zeros and ones, zeros first. A byte of
    // 255 adds 254 and carries the run on, so 272 zeros are 255, 18 (254 + 18). A row starting
    // with a 1 opens with an empty run, 0.
    const Case cases[] = {
        {"all zero", zero, {255, 18}},
        {"all one", ones, {0, 255, 18}},
        {"254 zeros and 18 ones", tail, {254, 18}},
        {"alternating", alternate, std::vector<u8>(1, 0)},
    };
    for (const Case &c : cases) {
        u8 out[600];
        u32 bytes = 0;
        TrnShadowEncode(c.row.data(), 272, 34, 1, out, sizeof(out), &bytes);
        std::vector<u8> got(out, out + bytes);
        if (std::string(c.what) == "alternating") {
            // Starts with a 1 bit: an empty run, then 272 runs of 1.
            std::vector<u8> expected(273, 1);
            expected[0] = 0;
            EXPECT_EQ(got, expected) << c.what;
        } else {
            EXPECT_EQ(got, c.code) << c.what;
        }
        // Filled with a pattern so that a byte the decoder leaves unwritten shows up, also in the
        // all-zero row.
        std::vector<u8> back(34, 0x5A);
        EXPECT_TRUE(TrnShadowDecode(out, bytes, back.data(), 272, 34, 1)) << c.what;
        EXPECT_EQ(back, c.row) << c.what;
    }
    // Runs: 254, 255 as 255 1, 508 as 255 254.
    for (auto [run, code] :
         std::vector<std::pair<u32, std::vector<u8>>>{{254, {254}}, {255, {255, 1}}, {508, {255, 254}}}) {
        u8 out[4];
        u8 *cursor = out;
        // 508 is 254 + 254 and ends on a plain 254, so no closing 0 is needed.
        TrnShadowPutRun(run, &cursor, out + 4);
        EXPECT_EQ(std::vector<u8>(out, cursor), code) << run;
    }
}

TEST(TrnShadowCodec, MasksAndFailures) {
    std::vector<u8> mask(TRN_SHADOW_MASK_BYTES, 0), out(TRN_SHADOW_MASK_BYTES * 2);
    u32 bytes = 0;
    TrnShadowEncode(mask.data(), 272, 34, 272, out.data(), (u32)out.size(), &bytes);
    EXPECT_EQ(bytes, 544u) << "an all-zero mask is 255, 18 per row";
    std::mt19937 random(3);
    // About two bytes in three are zero, which mixes long runs with short ones; the fixed seed
    // gives the same mask on every run.
    for (u8 &b : mask) b = random() % 3 ? 0 : (u8)random();
    TrnShadowEncode(mask.data(), 272, 34, 272, out.data(), (u32)out.size(), &bytes);
    std::vector<u8> back(TRN_SHADOW_MASK_BYTES, 0xCC);
    EXPECT_TRUE(TrnShadowDecode(out.data(), bytes, back.data(), 272, 34, 272));
    EXPECT_EQ(back, mask);
    // Without its last byte the final row stays short of 272 bits, which must fail.
    EXPECT_FALSE(TrnShadowDecode(out.data(), bytes - 1, back.data(), 272, 34, 272)) << "data ends early";
    const u8 overshoot[] = {255, 255};
    EXPECT_FALSE(TrnShadowDecode(overshoot, 2, back.data(), 272, 34, 1)) << "508 bits in a row of 272";
    EXPECT_TRUE(TrnShadowDecode(overshoot, 0, back.data(), 272, 34, 0)) << "no rows";
    // A bad row is cut off at its own 34 bytes.
    std::vector<u8> two(68, 0);
    // An empty run of zeros, then 508 ones: if the run spilled past the first row, set bits would
    // show in the second, which starts out as zeros.
    const u8 longRow[] = {0, 255, 255};
    TrnShadowDecode(longRow, 3, two.data(), 272, 34, 1);
    EXPECT_EQ(std::count(two.begin() + 34, two.end(), 0), 34);
}

} // namespace trncodec_test
