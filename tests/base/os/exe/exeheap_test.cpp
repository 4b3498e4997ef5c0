/*
 * Exercises the heap's raw calls (allocate, resize, free) and the NEW and NEWZERO macros at their
 * edges: zero bytes, null pointers, resizing in place, zero fill and the size limit.
 */
#include "base/core/heap.h"

#include "tests/testutil.h"

#include <cstring>
#include <gtest/gtest.h>

namespace exeheap_test {

namespace {

TEST(MemAlloc, ZeroBytesAndZeroFill) {
    void *empty = MemAlloc(0, 0, __FILE__, __LINE__);
    EXPECT_NE(empty, nullptr);
    MemFree(empty);
    MemFree(nullptr);

    auto *zeroed = (u8 *)MemRealloc(nullptr, 100, MEM_ZERO, __FILE__, __LINE__);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(zeroed[i], 0);
    EXPECT_GE(MemSize(zeroed), 100u);
    MemFree(zeroed);
}

TEST(MemRealloc, InPlaceOnlyNeverMovesTheBlock) {
    auto *block = (char *)MemAlloc(32, 0, __FILE__, __LINE__);
    strcpy(block, "kept");
    // Growing from 32 bytes to 1 MiB in place fails with null and leaves the old block valid, so
    // the result must not overwrite block.
    EXPECT_EQ(MemRealloc(block, 1 << 20, MEM_REALLOC_IN_PLACE, __FILE__, __LINE__), nullptr);
    EXPECT_STREQ(block, "kept");
    EXPECT_EQ(MemRealloc(block, 8, MEM_REALLOC_IN_PLACE, __FILE__, __LINE__), block); // shrinking fits
    block = (char *)MemRealloc(block, 1 << 20, 0, __FILE__, __LINE__);
    EXPECT_STREQ(block, "kept");
    MemFree(block);
}

struct PartlySet {
    PartlySet(u32 value) : m_set(value) {}
    u32 m_set;
    u32 m_left[8]; // not touched by the constructor
};

TEST(MemNew, ZeroFillHappensBeforeTheConstructor) {
    // The heap fills fresh blocks with garbage under the address sanitizer, so an unfilled block shows.
    for (int i = 0; i < 16; ++i) {
        PartlySet *object = NEWZERO(PartlySet)(7);
        // A fill that ran after the constructor would turn this 7 into 0.
        EXPECT_EQ(object->m_set, 7u);
        for (u32 word : object->m_left) ASSERT_EQ(word, 0u);
        delete object;
    }
    struct Pair {
        u32 a, b;
    };
    Pair *pair = NEW(Pair){1, 2};
    EXPECT_EQ(pair->a + pair->b, 3u);
    delete pair;
}

TEST(MemAllocDeath, RequestAtTheLimitAsserts) {
    // The limit itself is already too large: the largest request allowed is MAX_ALLOC - 1.
    TestExpectAssertion([&] { MemAlloc(MAX_ALLOC, 0, __FILE__, __LINE__); }, "bytes < MAX_ALLOC");
}

} // namespace

} // namespace exeheap_test
