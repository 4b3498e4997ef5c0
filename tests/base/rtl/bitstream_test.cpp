/*
 * Writes values of chosen bit widths into a byte array, reads them back and checks both the bytes
 * and the reader's state. The stream stores no widths, so a reader has to ask for the same widths
 * in the same order as they were written. A writer needs Init before its first Write, and Flush at
 * the end to bring out a last partial byte.
 */
#include "base/rtl/bitstream.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace bitstream_test {

namespace {

std::vector<u8> Bytes(const TArray<u8> &array) {
    return std::vector<u8>(array.Ptr(), array.Ptr() + array.Count());
}

// The second value lands above the first: 5 | 0x41 << 3 is 0x20D, stored low byte first as 0x0D,
// 0x02.
TEST(BitStream, ThreeThenSevenBitsPackLowestFirst) {
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    writer.Write(3, 5);
    writer.Write(7, 0x41);
    writer.Flush();
    EXPECT_EQ(Bytes(bytes), (std::vector<u8>{0x0D, 0x02}));

    CBitReader reader;
    reader.InitArray(bytes);
    EXPECT_EQ(reader.Read(3), 5u);
    EXPECT_FALSE(reader.IsEnd());
    EXPECT_EQ(reader.Read(7), 0x41u);
    // The last byte's six unused bits are still in the rack.
    EXPECT_EQ(reader.GetBytesRead(), 2u);
    EXPECT_FALSE(reader.IsEnd());
    EXPECT_EQ(reader.Read(6), 0u);
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_EQ(reader.m_error, 0u);
}

TEST(BitStream, ValuesOfEveryWidthReadBackInOrder) {
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    std::vector<std::pair<u32, u32>> written;
    u32 seed = 12345;
    u32 totalBits = 0;
    for (u32 round = 0; round < 3; ++round) {
        for (u32 width = 0; width <= 32; ++width) {
            seed = seed * 1664525 + 1013904223;
            // Write asserts that no bit lies above the width, so the value is masked first. Width
            // 32 is kept apart because shifting a 32-bit one by 32 is undefined.
            u32 value = width == 32 ? seed : seed & ((1u << width) - 1);
            writer.Write(width, value);
            written.push_back({width, value});
            totalBits += width;
        }
    }
    writer.Flush();
    // The widths 0 to 32 add up to 528 bits, so three rounds give 1584 bits or 198 bytes.
    EXPECT_EQ(bytes.Count(), (totalBits + 7) / 8);

    CBitReader reader;
    reader.Init(bytes.Ptr(), bytes.Count());
    for (auto [width, value] : written) ASSERT_EQ(reader.Read(width), value) << width;
    EXPECT_EQ(reader.m_error, 0u);
}

// The pending bits reach 7 + 32 = 39 here, more than a 32-bit rack could hold; they fill five
// bytes.
TEST(BitStream, ThirtyTwoBitsAfterSevenPendingFitTheRack) {
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    writer.Write(7, 0x55);
    writer.Write(32, 0xFFFFFFFF);
    writer.Flush();
    ASSERT_EQ(bytes.Count(), 5u);
    CBitReader reader;
    reader.InitArray(bytes);
    EXPECT_EQ(reader.Read(7), 0x55u);
    EXPECT_EQ(reader.Read(32), 0xFFFFFFFFu);
}

TEST(BitStream, ReadingPastTheEndGivesZerosAndSetsTheErrorFlag) {
    const u8 one = 0xA7;
    CBitReader reader;
    reader.Init(&one, 1);
    EXPECT_EQ(reader.Read(4), 0x7u);
    EXPECT_EQ(reader.m_error, 0u);
    // Only the high four bits are left: they come back in the low bits.
    EXPECT_EQ(reader.Read(8), 0xAu);
    EXPECT_EQ(reader.m_error, 1u);
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_EQ(reader.GetBytesRead(), 1u);

    CBitReader empty;
    empty.Init(nullptr, 0);
    // Reading zero bits is no overrun even with no data at all; the first real bit asked for sets
    // the flag.
    EXPECT_EQ(empty.Read(0), 0u);
    EXPECT_EQ(empty.m_error, 0u);
    EXPECT_EQ(empty.Read(1), 0u);
    EXPECT_EQ(empty.m_error, 1u);
}

TEST(BitStream, FlushWithNothingPendingWritesNothing) {
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    // Sixteen bits fill two bytes exactly, so neither Flush may append a padding byte.
    writer.Write(16, 0xBEEF);
    writer.Flush();
    writer.Flush();
    EXPECT_EQ(Bytes(bytes), (std::vector<u8>{0xEF, 0xBE}));
}

TEST(BitStreamDeathTest, MisuseIsFatal) {
    TArray<u8> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    // The value 8 needs four bits, one more than the given width.
    TestExpectAssertion([&] { writer.Write(3, 8); }, "!(value & ~MathBitMask(bitCount))");
    // This writer never gets Init, so it has no array to write to.
    CBitWriter noTarget;
    TestExpectAssertion([&] { noTarget.Write(1, 1); }, "m_targetArray");
    CBitReader reader;
    TestExpectAssertion([&] { reader.Read(33); }, "bitCount <= 32");
}

} // namespace

} // namespace bitstream_test
