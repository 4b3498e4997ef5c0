/*
 * Checks a set of 32-bit ids held in a power-of-two array of slots, where an id that finds its
 * slot taken moves on to the next and wraps past the end. The tests follow the set from sizing
 * through growth, collisions and clearing, and look into its slots and mask directly. AddArray can
 * rebuild a bigger table before it stores, while Add works with the slots there are.
 */
#include "base/rtl/idcache.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace idcache_test {

namespace {

// The slot count is twice n rounded up to a power of two: 5 gives 10, then 16, and 9 gives 18,
// then 32. With n = 0 there is still one slot, with mask 0.
TEST(IdCache, InitSizesOnlyAnEmptySet) {
    struct Case {
        u32 n, slots;
    };
    const Case cases[] = {{5, 16}, {8, 16}, {9, 32}, {1, 2}, {0, 1}, {1000, 2048}};
    for (const Case &test : cases) {
        CIdCache cache;
        cache.Init(test.n);
        EXPECT_EQ(cache.GetSlotCount(), test.slots) << test.n;
        EXPECT_EQ(cache.m_mask, test.slots - 1);
    }
    CIdCache cache;
    cache.Init(5);
    u32 id = 42;
    cache.AddArray(1, &id);
    cache.Init(100); // not empty: ignored
    EXPECT_EQ(cache.GetSlotCount(), 16u);
    EXPECT_TRUE(cache.Contains(42));
}

// Adding by array rebuilds when (count + n) * 3 would reach twice the slot count.
TEST(IdCache, RebuildsAtTwoThirds) {
    struct Case {
        u32 stored, slotsBefore, added, slotsAfter; // stored by a first array into 16 slots
    };
    const Case cases[] = {
        {10, 16, 1, 32},                  // 11 * 3 = 33 is not below 32: 2 * 11 rounds up to 32
        {9, 16, 1, 16},                   // 30 is below 32
        {0, 16, 11, 32}, {11, 32, 5, 32}, // the first array already rebuilt: 16 * 3 is below 64
        {20, 64, 1, 64},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.stored);
        CIdCache cache;
        cache.Init(8);
        std::vector<u32> ids;
        // Starting at 1 keeps 0 out, and the multiples are distinct, so the final count must equal
        // stored + added.
        for (u32 i = 1; i <= test.stored + test.added; ++i) ids.push_back(i * 977);
        // For the last case, 20 * 3 = 60 is not below 32, so this call already rebuilds to 64, and
        // 21 * 3 = 63 then stays well below 128.
        cache.AddArray(test.stored, ids.data());
        EXPECT_EQ(cache.GetSlotCount(), test.slotsBefore);
        cache.AddArray(test.added, ids.data() + test.stored);
        EXPECT_EQ(cache.GetSlotCount(), test.slotsAfter);
        EXPECT_EQ(cache.Count(), test.stored + test.added);
        for (u32 id : ids) EXPECT_TRUE(cache.Contains(id)) << id;
    }
}

TEST(IdCache, DuplicatesAreCountedOnce) {
    CIdCache cache;
    const u32 ids[] = {7, 7, 9, 7};
    cache.AddArray(4, ids); // a rebuild from no slots
    EXPECT_EQ(cache.Count(), 2u);
    cache.AddArray(1, ids);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Add(9), 0u);
}

TEST(IdCache, CollidingIdsWrapPastTheLastSlot) {
    CIdCache cache;
    cache.Init(8);                      // 16 slots
    const u32 ids[] = {15, 31, 47, 63}; // all start at slot 15
    cache.AddArray(4, ids);
    EXPECT_EQ(cache.GetSlotCount(), 16u);
    EXPECT_EQ(cache.m_slots[15], 15u);
    EXPECT_EQ(cache.m_slots[0], 31u);
    EXPECT_EQ(cache.m_slots[1], 47u);
    EXPECT_EQ(cache.m_slots[2], 63u);
    for (u32 id : ids) EXPECT_TRUE(cache.Contains(id));
    // 79 also starts at slot 15. The search passes 15, 0, 1 and 2 and stops at empty slot 3, so a
    // miss needs at least one free slot to end.
    EXPECT_FALSE(cache.Contains(79));
}

TEST(IdCache, ZeroAndEmptySets) {
    CIdCache cache;
    EXPECT_FALSE(cache.Contains(5)); // no slots, no probing
    const u32 ids[] = {0, 4, 0};
    cache.AddArray(3, ids);
    EXPECT_EQ(cache.Count(), 1u); // 0 is never stored
    EXPECT_FALSE(cache.Contains(0));
    EXPECT_TRUE(cache.Contains(4));
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_FALSE(cache.Contains(4));
    // Clear keeps the slots. There are 8 because the rebuild counted the array's full length,
    // zeros included: 2 * 3 = 6 rounds up to 8.
    EXPECT_EQ(cache.GetSlotCount(), 8u);
}

TEST(IdCache, RandomIdsMatchASet) {
    std::mt19937 random(5);
    CIdCache cache;
    std::set<u32> model;
    for (int round = 0; round < 200; ++round) {
        std::vector<u32> batch(random() % 40);
        // Ids run from 1 to 5000, so batches repeat ids within themselves and across rounds but
        // never contain 0.
        for (u32 &id : batch) id = (u32)(random() % 5000) + 1;
        cache.AddArray((u32)batch.size(), batch.data());
        model.insert(batch.begin(), batch.end());
        ASSERT_EQ(cache.Count(), model.size());
        ASSERT_LT((u64)cache.Count() * 3, (u64)cache.GetSlotCount() * 2 + 3 * 40);
    }
    for (u32 id = 1; id <= 5000; ++id) ASSERT_EQ(cache.Contains(id), model.count(id) == 1) << id;
}

TEST(IdCacheDeathTest, AFullTableAsserts) {
    TestExpectAssertion(
        [&] {
            CIdCache cache;
            cache.Init(1); // 2 slots
            cache.Add(1);
            cache.Add(2);
            // 1 takes slot 1 and 2 takes slot 0, so the search for 3 returns to its start. Add
            // does not grow the table; the caller must have sized it.
            cache.Add(3);
        },
        "index != start");
}

} // namespace

} // namespace idcache_test
