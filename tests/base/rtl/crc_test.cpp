#include "base/rtl/crc.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Bit-at-a-time CRC-32, the definition the table-driven code must match.
u32 CrcReference(const u8 *data, size_t bytes) {
    u32 crc = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320 : 0);
    }
    return ~crc;
}

TEST(Crc, CheckValueWholeSplitAndContinued) {
    const char digits[] = "123456789";
    EXPECT_EQ(CrcCompute(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(CrcCompute(CrcCompute(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    u32 crc = 0;
    for (int i = 0; i < 9; ++i) crc = CrcCompute(crc, digits + i, 1);
    EXPECT_EQ(crc, 0xCBF43926u);
}

TEST(Crc, EmptyDataLeavesTheValue) {
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
    EXPECT_EQ(CrcCompute(0x12345678, nullptr, 0), 0x12345678u);
}

TEST(Crc, MatchesTheBitwiseDefinitionAtEveryLengthAndAlignment) {
    std::mt19937 random(7);
    std::vector<u8> data(300);
    for (u8 &b : data) b = (u8)random();
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t bytes = 0; bytes + offset <= data.size(); bytes += 1 + bytes / 16) {
            ASSERT_EQ(CrcCompute(0, data.data() + offset, (u32)bytes),
                      CrcReference(data.data() + offset, bytes))
                << "offset " << offset << " bytes " << bytes;
        }
    }
    // Any split point continues to the same value.
    u32 whole = CrcCompute(0, data.data(), (u32)data.size());
    for (u32 split = 0; split <= data.size(); split += 13) {
        u32 crc = CrcCompute(0, data.data(), split);
        EXPECT_EQ(CrcCompute(crc, data.data() + split, (u32)data.size() - split), whole);
    }
}

TEST(CrcDeathTest, NullDataWithBytesAsserts) {
    TestExpectAssertion([&] { CrcCompute(0, nullptr, 1); }, "data || !bytes");
}

} // namespace
