#include "base/compress/cmphuff.h"

#include <gtest/gtest.h>

#include <vector>

namespace cmphuff_test {

namespace {

// Writes the code's table and every symbol once, then reads the table back and decodes them.
void ExpectTableAndSymbolsRoundTrip(const CmpEncodeCode &code, const std::vector<u32> &freq) {
    std::vector<u8> buffer(64 * 1024);
    CmpBitWriter writer;
    writer.Init(buffer.data(), (u32)buffer.size() / 4);
    CmpHuffWriteTable(&writer, &code);
    for (u32 s = 0; s < freq.size(); ++s) {
        if (freq[s]) CmpHuffWriteSymbol(&writer, &code, s);
    }
    writer.Flush();
    ASSERT_FALSE(writer.m_overflow);

    CmpBitReader reader;
    reader.Init(buffer.data(), writer.Bytes());
    CmpDecodeTable table;
    ASSERT_TRUE(CmpHuffReadTable(&reader, &table, CMP_MAX_TABLE_SYMBOLS));
    for (u32 s = 0; s < freq.size(); ++s) {
        if (!freq[s]) continue;
        reader.Refill();
        EXPECT_EQ(CmpHuffDecode(&reader, &table), s);
    }
}

TEST(CmpHuff, SkewedFrequenciesAreLimitedTo31BitsAndStayComplete) {
    // Fibonacci weights make a Huffman tree as deep as there are symbols.
    std::vector<u32> freq(45, 0);
    u32 a = 1, b = 1;
    for (u32 s = 0; s < freq.size(); ++s) {
        freq[s] = a;
        u32 next = a + b;
        a = b;
        b = next;
    }
    CmpEncodeCode code;
    CmpHuffBuildCode(&code, freq.data(), (u32)freq.size());
    EXPECT_EQ(code.symbols, freq.size());
    long double kraft = 0;
    for (u32 s = 0; s < freq.size(); ++s) {
        ASSERT_GE(code.lengths[s], 1);
        ASSERT_LE(code.lengths[s], MAX_CODE_BITS);
        kraft += 1.0L / (long double)(1ull << code.lengths[s]);
        // A more frequent symbol never gets a longer code.
        if (s) {
            EXPECT_LE(code.lengths[s], code.lengths[s - 1]);
        }
    }
    EXPECT_EQ(kraft, 1.0L);
    EXPECT_EQ(code.lengths[0], MAX_CODE_BITS);
    ExpectTableAndSymbolsRoundTrip(code, freq);
}

TEST(CmpHuff, TrailingUnusedSymbolsAreLeftOutAndOneSymbolHasNoBits) {
    std::vector<u32> freq(CMP_DISTANCE_SYMBOLS, 0);
    CmpEncodeCode code;
    CmpHuffBuildCode(&code, freq.data(), (u32)freq.size());
    EXPECT_EQ(code.symbols, 0u);

    freq[5] = 9;
    CmpHuffBuildCode(&code, freq.data(), (u32)freq.size());
    EXPECT_EQ(code.symbols, 6u);
    EXPECT_EQ(code.lengths[5], 0);
    ExpectTableAndSymbolsRoundTrip(code, freq);

    freq[2] = 3;
    freq[29] = 1;
    CmpHuffBuildCode(&code, freq.data(), (u32)freq.size());
    EXPECT_EQ(code.symbols, 30u);
    EXPECT_EQ(code.lengths[5], 1);
    EXPECT_EQ(code.lengths[2], 2);
    EXPECT_EQ(code.lengths[29], 2);
    // The most frequent symbol of the shortest length has the all-ones code.
    EXPECT_EQ(code.codes[5], 1u);
    EXPECT_EQ(code.codes[2], 1u);
    EXPECT_EQ(code.codes[29], 0u);
    ExpectTableAndSymbolsRoundTrip(code, freq);
}

TEST(CmpHuff, FullAlphabetWithLongCodesDecodesThroughTheSlowPath) {
    // Widely spread weights give codes from 2 to well over 8 bits.
    std::vector<u32> freq(CMP_LITLEN_SYMBOLS_DELTA);
    for (u32 s = 0; s < freq.size(); ++s) freq[s] = 1 + (s * s * 7919u) % 5000 / (1 + s % 17);
    freq[100] = 200000;
    CmpEncodeCode code;
    CmpHuffBuildCode(&code, freq.data(), (u32)freq.size());
    u32 longest = 0;
    for (u32 s = 0; s < freq.size(); ++s) longest = std::max<u32>(longest, code.lengths[s]);
    EXPECT_GT(longest, HASH_BITS);
    ExpectTableAndSymbolsRoundTrip(code, freq);
}

} // namespace

} // namespace cmphuff_test
