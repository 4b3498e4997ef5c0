/*
 * Drives a pool through Alloc, Free and FreeAll and uses the growth count to see how many elements
 * each new block holds. One test uses up block after block and then empties the pool; the other
 * frees two elements and checks the order in which they come back.
 */
#include "base/rtl/pool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace pool_test {

namespace {

TEST(Pool, BlocksDoubleBetweenTheirLimits) {
    struct Case {
        u32 elementBytes;
        std::vector<u32> blocks; // elements per block, in allocation order
    };
    // First blocks fill 256 bytes (16 x 16, 64 x 4) but hold at least one element. The two small
    // sizes stop doubling at 32768 bytes (2048 x 16, 8192 x 4), the two large ones at 512
    // elements. The repeated last entry shows that the limit holds.
    const Case cases[] = {
        {16, {16, 32, 64, 128, 256, 512, 1024, 2048, 2048}},
        {4, {64, 128, 256, 512, 1024, 2048, 4096, 8192, 8192}},
        {1000, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
        {256, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.elementBytes);
        CPool pool;
        std::set<void *> handedOut;
        for (u32 expected : test.blocks) {
            // The first element of each new block, then the rest of it.
            handedOut.insert(pool.Alloc(test.elementBytes, "PoolTest"));
            // The count already describes the new block after its first element, and must not move
            // until that block is used up.
            EXPECT_EQ(pool.GetGrowthCount(), expected);
            for (u32 i = 1; i < expected; ++i) handedOut.insert(pool.Alloc(test.elementBytes, "PoolTest"));
            EXPECT_EQ(pool.GetGrowthCount(), expected);
        }
        u32 total = 0;
        for (u32 n : test.blocks) total += n;
        EXPECT_EQ(handedOut.size(), total); // all distinct
        pool.FreeAll("PoolTest");
        EXPECT_EQ(pool.GetGrowthCount(), 0u);
        EXPECT_EQ(pool.m_freeList, nullptr);
        EXPECT_EQ(pool.m_blocks, nullptr);
    }
}

TEST(Pool, FreedElementsAreReusedLastFreedFirst) {
    CPool pool;
    void *a = pool.Alloc(24, "PoolTest");
    void *b = pool.Alloc(24, "PoolTest");
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.Alloc(24, "PoolTest"), b);
    EXPECT_EQ(pool.Alloc(24, "PoolTest"), a);
    EXPECT_EQ(pool.GetGrowthCount(), 10u); // 256 / 24: one block so far
    pool.FreeAll("PoolTest");
}

} // namespace

} // namespace pool_test
