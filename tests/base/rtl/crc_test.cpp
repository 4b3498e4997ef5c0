#include "base/rtl/crc.h"

#include "base/rtl/cpu.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/testutil.h"

namespace crc_test {

namespace {

// Bit-at-a-time CRC-32, the definition the table-driven code must match; register is the value before
// the first byte (the complement of the CRC being continued).
u32 CrcReference(const u8 *data, size_t bytes, u32 reg = 0xFFFFFFFF) {
    u32 crc = reg;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320 : 0);
    }
    return ~crc;
}

// Every case runs on both roads: carry-less multiplication when the processor has it, and the portable
// tables.
class CrcRoads : public CpuRoadsTest {};

INSTANTIATE_TEST_SUITE_P(Roads, CrcRoads, testing::Bool(), CpuRoadName);

TEST_P(CrcRoads, CheckValueWholeSplitAndContinued) {
    const char digits[] = "123456789";
    EXPECT_EQ(CrcCompute(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(CrcCompute(CrcCompute(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    u32 crc = 0;
    for (int i = 0; i < 9; ++i) crc = CrcCompute(crc, digits + i, 1);
    EXPECT_EQ(crc, 0xCBF43926u);
}

TEST_P(CrcRoads, EmptyDataLeavesTheValue) {
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
    EXPECT_EQ(CrcCompute(0x12345678, nullptr, 0), 0x12345678u);
}

TEST_P(CrcRoads, MatchesTheBitwiseDefinitionAtEveryLengthAndAlignment) {
    std::mt19937 random(7);
    std::vector<u8> data(320);
    for (u8 &b : data) b = (u8)random();
    // Every length up to 300 at a random offset, continuing a random value.
    for (size_t bytes = 0; bytes <= 300; ++bytes) {
        size_t offset = random() % 16;
        u32 start = (u32)random();
        u32 reference = CrcReference(data.data() + offset, bytes, ~start);
        ASSERT_EQ(CrcCompute(start, data.data() + offset, (u32)bytes), reference)
            << "offset " << offset << " bytes " << bytes;
    }
    // Longer data reaches the loops over many chunks and stretches, with every tail length after them.
    std::vector<u8> big(20000);
    for (u8 &b : big) b = (u8)random();
    for (int i = 0; i < 40; ++i) {
        size_t offset = random() % 16;
        size_t bytes = i < 16 ? 768 * (size_t)(i % 4 + 1) + (size_t)i : random() % (big.size() - offset);
        ASSERT_EQ(CrcCompute(0, big.data() + offset, (u32)bytes), CrcReference(big.data() + offset, bytes))
            << "offset " << offset << " bytes " << bytes;
    }
    // Any split point continues to the same value.
    u32 whole = CrcCompute(0, data.data(), (u32)data.size());
    for (u32 split = 0; split <= data.size(); split += 13) {
        u32 crc = CrcCompute(0, data.data(), split);
        EXPECT_EQ(CrcCompute(crc, data.data() + split, (u32)data.size() - split), whole);
    }
}

TEST(Crc, BothRoadsAgreeOnLongData) {
    std::mt19937 random(8);
    std::vector<u8> data(300000);
    for (u8 &b : data) b = (u8)random();
    for (int i = 0; i < 20; ++i) {
        size_t offset = random() % 64, bytes = random() % (data.size() - offset);
        u32 start = (u32)random();
        CpuForcePortable(true);
        u32 portable = CrcCompute(start, data.data() + offset, (u32)bytes);
        CpuForcePortable(false);
        ASSERT_EQ(CrcCompute(start, data.data() + offset, (u32)bytes), portable) << bytes;
    }
    if (!CpuHas(CPU_FEATURE_PCLMUL))
        GTEST_SKIP() << "this processor has no carry-less multiply: one road only";
}

TEST(CrcDeathTest, NullDataWithBytesAsserts) {
    TestExpectAssertion([&] { CrcCompute(0, nullptr, 1); }, "data || !bytes");
}

} // namespace

} // namespace crc_test
