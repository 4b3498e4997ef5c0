/*
 * Checks the pooling rules of CSpace and of the shared pair SpaceAlloc and SpaceFree. A freed
 * block is kept as a spare, the next request takes the largest spare and enlarges it if needed,
 * and blocks above a size limit bypass the spares. The CSpace tests watch a local allocator
 * through BlockCount, SpareCount and BlockSize. Blocks have to be freed before their CSpace is
 * destroyed, since its destructor asserts on any still in use.
 */
#include "base/services/space.h"

#include "tests/testutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace space_test {

namespace {

TEST(Space, SmallRequestsReuseTheLargestSpareBlock) {
    CSpace space;
    void *a = space.Alloc(4000);
    space.Free(a);
    EXPECT_EQ(space.SpareCount(), 1u);
    void *b = space.Alloc(100);
    EXPECT_EQ(b, a);
    EXPECT_EQ(space.BlockSize(b), 4000u); // the recorded size stays
    EXPECT_EQ(space.SpareCount(), 0u);
    space.Free(b);
}

TEST(Space, SpareBlockGrowsForALargerRequest) {
    CSpace space;
    void *a = space.Alloc(4000);
    space.Free(a);
    void *b = space.Alloc(8000);
    EXPECT_EQ(space.BlockSize(b), 8000u);
    // A count of 1 shows that the 4000-byte spare was enlarged, not left beside a second block.
    EXPECT_EQ(space.BlockCount(), 1u);
    memset(b, 0x5A, 8000); // all of it is usable
    space.Free(b);
    EXPECT_EQ(space.SpareCount(), 1u);
    EXPECT_EQ(space.Alloc(6000), b);
    space.Free(b);
}

TEST(Space, LargeBlocksAreNeverKept) {
    CSpace space;
    void *big = space.Alloc(100000);
    EXPECT_EQ(space.BlockCount(), 1u);
    space.Free(big);
    EXPECT_EQ(space.BlockCount(), 0u);
    EXPECT_EQ(space.SpareCount(), 0u);

    // A request above the limit never takes a spare block.
    void *small = space.Alloc(100);
    space.Free(small);
    void *large = space.Alloc(70000);
    EXPECT_NE(large, small);
    EXPECT_EQ(space.SpareCount(), 1u);
    space.Free(large);
    EXPECT_EQ(space.BlockCount(), 1u);
}

TEST(Space, LargestSpareIsTakenFirst) {
    CSpace space;
    // The order is mixed on purpose of the lookup; 65536 must still be kept as a spare, whereas
    // 70000 above is not.
    const u32 sizes[] = {300, 5000, 100, 65536, 2000, 40};
    void *blocks[6];
    for (u32 i = 0; i < 6; ++i) blocks[i] = space.Alloc(sizes[i]);
    for (void *block : blocks) space.Free(block);
    EXPECT_EQ(space.SpareCount(), 6u);
    // Each request gets the largest spare block, whatever it asks for.
    const u32 order[] = {65536, 5000, 2000, 300, 100, 40};
    // Blocks stay taken until the loop ends; freeing one inside it would make 65536 the answer
    // each time.
    std::vector<void *> taken;
    for (u32 expected : order) {
        void *p = space.Alloc(10);
        EXPECT_EQ(space.BlockSize(p), expected);
        taken.push_back(p);
    }
    for (void *p : taken) space.Free(p);
}

TEST(Space, GlobalAllocatorZeroFillsAndIsSharedByThreads) {
    void *dirty = SpaceAlloc(256, false);
    memset(dirty, 0xFF, 256);
    SpaceFree(dirty);
    // This request can land in the block just filled with 0xFF, so the zeros have to come from the
    // flag.
    auto *clean = (u8 *)SpaceAlloc(200, true);
    for (u32 i = 0; i < 200; ++i) ASSERT_EQ(clean[i], 0) << i;
    SpaceFree(clean);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                // Sizes lie between 16 and 9015 and differ between threads at the same step: t =
                // 1, i = 0 gives 117.
                u32 bytes = 16 + (u32)((i * 37 + t * 101) % 9000);
                auto *p = (u8 *)SpaceAlloc(bytes, false);
                memset(p, t, bytes);
                SpaceFree(p);
            }
        });
    }
    for (auto &thread : threads) thread.join();
}

TEST(SpaceDeathTest, Misuse) {
    TestExpectAssertion([&] { SpaceAlloc(0, false); }, "bytes > 0");
    TestExpectAssertion(
        [&] {
            CSpace space;
            void *p = space.Alloc(10);
            space.Free(p);
            space.Free(p);
        },
        "space");
    TestExpectAssertion(
        [&] {
            CSpace space;
            int local;
            space.Free(&local);
        },
        "space");
    // A block still in use when the allocator goes away.
    TestExpectAssertion(
        [&] {
            CSpace space;
            space.Alloc(10);
        },
        "spaceReleased");
}

} // namespace

} // namespace space_test
