/*
 * Drives the growable array, its exact-capacity variant and the bit array, and compares counts,
 * capacities and contents with values worked out by hand. Many checks read the fields m_alloc,
 * m_chunkSize and m_data directly, so they pin down the growth policy as well as the visible
 * contents. The first test covers the growth rule alone; the later ones reach the same rule
 * through Add and SetCount. The order of calls inside a test matters, because each step starts
 * from the count and capacity the previous one left.
 */
#include "base/rtl/array.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace array_test {

namespace {

// In the last case 1024 is 16 * 64, so the step becomes 128 first and 1025 then rounds up to 9 *
// 128 = 1152.
TEST(ArrayCalcAlloc, FollowsTheGrowthRule) {
    struct Case {
        u32 requested, current, chunk, expected, chunkAfter;
    } cases[] = {
        {5, 0, 64, 5, 64},           // from nothing: exactly the request
        {3, 2, 64, 4, 64},           // below the step: doubles
        {100, 2, 64, 100, 64},       // beyond twice and the step: the request
        {65, 64, 64, 128, 64},       // C = S: one step more
        {129, 128, 64, 192, 64},     // one step more
        {200, 128, 64, 256, 64},     // beyond C + S: rounded up to the step
        {1025, 1024, 64, 1152, 128}, // at 16 steps the step doubles first
    };
    for (const Case &c : cases) {
        // The call may raise the step in place, so each case works on its own copy and the table
        // stays unchanged.
        u32 chunk = c.chunk;
        EXPECT_EQ(ArrayCalcAlloc(c.requested, c.current, chunk), c.expected)
            << c.requested << "/" << c.current;
        EXPECT_EQ(chunk, c.chunkAfter) << c.requested << "/" << c.current;
    }
}

TEST(TArray, AddGrowsByDoublingUpToTheStep) {
    TArray<u32> array;
    EXPECT_EQ(array.m_data, nullptr);
    std::vector<u32> capacities;
    for (u32 i = 0; i < 65; ++i) {
        EXPECT_EQ(array.Add(i), i);
        // A capacity is recorded only when it differs from the last one, which leaves the sequence
        // of growths. The 65th Add finds 64 slots full and brings the final 128.
        if (capacities.empty() || capacities.back() != array.m_alloc) capacities.push_back(array.m_alloc);
    }
    EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 4, 8, 16, 32, 64, 128}));
    for (u32 i = 0; i < 65; ++i) EXPECT_EQ(array[i], i);
}

TEST(TArray, StepDoublesOnceRequestsReachSixteenSteps) {
    TArray<u8> array(64);
    // Starting from nothing the capacity is exactly the request, so the array is full at 1024 and
    // the next call has to grow it.
    array.SetCount(1024);
    array.SetCount(1025);
    EXPECT_EQ(array.m_alloc, 1152u);
    EXPECT_EQ(array.m_chunkSize, 128u);
}

TEST(TArray, EditingKeepsOrderAsDescribed) {
    TArray<int> array;
    for (int v : {10, 20, 30, 40}) array.Add(v);
    array.DeleteUnordered(3); // the last: count only
    EXPECT_EQ(array.Count(), 3u);
    array.DeleteUnordered(0); // the last moves into the hole
    EXPECT_EQ(std::vector<int>(array.Ptr(), array.Term()), (std::vector<int>{30, 20}));
    // The value comes first and the index second: 5 goes to the front and 30 and 20 move up by
    // one.
    array.Insert(5, 0);
    array.Insert(99, array.Count()); // at the end: like Add
    EXPECT_EQ(std::vector<int>(array.Ptr(), array.Term()), (std::vector<int>{5, 30, 20, 99}));
    array.DeleteOrdered(1);
    EXPECT_EQ(std::vector<int>(array.Ptr(), array.Term()), (std::vector<int>{5, 20, 99}));
    EXPECT_EQ(array.Pop(), 99);
    array.Add(array[0]); // an element of the array itself survives the move of the block
    EXPECT_EQ(std::vector<int>(array.Ptr(), array.Term()), (std::vector<int>{5, 20, 5}));
    array.Clear();
    EXPECT_EQ(array.m_data, nullptr);
    EXPECT_EQ(array.m_alloc, 0u);
}

TEST(TArray, GrowingKeepsTheElementsAndMayAddOneOfItsOwn) {
    TArray<u64> array;
    for (u64 i = 0; i < 100000; ++i) {
        // The second condition leaves out the empty array, where Count() - 1 would wrap round to a
        // huge index.
        if (array.Count() == array.m_alloc && array.Count()) {
            // Full: the element passed in lives in the block that is about to move.
            array.Add(array[array.Count() - 1]);
            EXPECT_EQ(array.Top(), array[array.Count() - 2]);
            // The extra copy is dropped again so that the Add below stores i * 3 at index i, which
            // the final loop relies on.
            array.Truncate(array.Count() - 1);
        }
        array.Add(i * 3);
    }
    for (u32 i = 0; i < 100000; ++i) ASSERT_EQ(array[i], (u64)i * 3) << i;
    array.SetAlloc(10, 10); // shrinking keeps the first elements
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(array[i], (u64)i * 3);
}

TEST(TArray, FindSortedGivesTheLowerBound) {
    struct Entry {
        u32 key;
        int value;
    };
    TArray<Entry> array;
    // Starting at 99 proves that a search in an empty array still writes the index.
    u32 index = 99;
    EXPECT_EQ(array.FindSorted(7, &index), nullptr);
    EXPECT_EQ(index, 0u);
    // The entries go in already ascending by key, as a search for a lower bound needs. On a miss
    // the index tells where the key would be inserted: 1 for key 2, and 5, the count, for
    // 0xFFFFFFFF.
    for (Entry e : {Entry{1, 0}, Entry{3, 1}, Entry{3, 2}, Entry{3, 3}, Entry{0x80000000u, 4}}) array.Add(e);
    Entry *found = array.FindSorted(3, &index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, 1); // the first among equals
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(array.FindSorted(2, &index), nullptr);
    EXPECT_EQ(index, 1u);
    EXPECT_NE(array.FindSorted(0x80000000u, &index), nullptr); // keys compare unsigned
    EXPECT_EQ(array.FindSorted(0xFFFFFFFFu, &index), nullptr);
    EXPECT_EQ(index, 5u);
}

// Keeps a running number of living objects: both constructors add one, the destructor takes one
// away and assignment leaves it alone. A skipped or doubled construction or destruction in the
// array therefore shows up in s_live.
struct Counted {
    static int s_live;
    int m_value = 0;
    Counted() { ++s_live; }
    Counted(const Counted &other) : m_value(other.m_value) { ++s_live; }
    Counted &operator=(const Counted &) = default;
    ~Counted() { --s_live; }
};
int Counted::s_live = 0;

TEST(TArray, ElementsWithConstructorsAreBuiltAndDestroyed) {
    {
        TArray<Counted> array;
        array.SetCount(3);
        EXPECT_EQ(Counted::s_live, 3);
        array[2].m_value = 7;
        // Each temporary dies at the end of its statement, so only the 3 + 100 stored elements
        // remain counted.
        for (int i = 0; i < 100; ++i) array.Add(Counted()); // moves the block several times
        EXPECT_EQ(Counted::s_live, 103);
        EXPECT_EQ(array[2].m_value, 7);
        array.SetCount(1);
        EXPECT_EQ(Counted::s_live, 1);
        // The copy's capacity is the source's count of 1, although the source has grown far beyond
        // that.
        TArray<Counted> copy(array);
        EXPECT_EQ(copy.m_alloc, 1u);
        EXPECT_EQ(Counted::s_live, 2);
    }
    EXPECT_EQ(Counted::s_live, 0);

    TArray<TArray<int>> nested;
    nested.SetCount(2);
    // A step of 64 shows that SetCount ran the inner array's constructor.
    EXPECT_EQ(nested[1].m_chunkSize, 64u);
    nested[1].Add(3);
    nested.Add(nested[1]);
    EXPECT_EQ(nested[2][0], 3);
}

TEST(TFArray, CapacityIsExactlyTheRequest) {
    TFArray<u16> array;
    for (u16 i = 0; i < 5; ++i) array.Add(i);
    EXPECT_EQ(array.m_alloc, 5u);
    // The first argument is the capacity and the second the count, so of five elements the first
    // two remain.
    array.SetCount(8, 2);
    EXPECT_EQ(array.m_alloc, 8u);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_EQ(array[1], 1);
}

TEST(CBitArray, TrimsTrailingZeroWords) {
    CBitArray bits;
    EXPECT_EQ(bits.FindSet(0, 0xFFFFFFFF), -1);
    // Read as little-endian words this is 1, 0x80 and 0. The third word is trimmed, and the set
    // bits are 0 and 32 + 7 = 39.
    const u8 bytes[] = {0x01, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
    bits.SetBytes(bytes, sizeof(bytes));
    EXPECT_EQ(bits.Count(), 2u);
    EXPECT_EQ(bits.FindSet(0, 0xFFFFFFFF), 0);
    // The second argument masks the first word searched; with bit 0 masked out the search runs on
    // to 39.
    EXPECT_EQ(bits.FindSet(0, 0xFFFFFFFE), 39);
    EXPECT_EQ(bits.FindClear(0, 0xFFFFFFFF), 1);
    const u8 zeros[8] = {};
    bits.SetBytes(zeros, sizeof(zeros));
    EXPECT_EQ(bits.Count(), 0u);
}

TEST(CBitArray, FieldsSpanWordsAndOrMerges) {
    CBitArray bits;
    bits.SetField(28, 8, 0xAB); // 4 bits in word 0, 4 in word 1
    EXPECT_EQ(bits.Count(), 2u);
    EXPECT_EQ(bits[0], 0xB0000000u);
    EXPECT_EQ(bits[1], 0xAu);
    bits.SetField(28, 8, 0);
    EXPECT_EQ(bits.Count(), 0u); // the field touched the last word: trimmed
    bits.SetBit(3);
    CBitArray other;
    // Bit 70 is bit 6 of word 2, so Or has to extend the one-word array to three words.
    other.SetBit(70);
    bits.Or(other);
    EXPECT_EQ(bits.Count(), 3u);
    EXPECT_TRUE(bits.TestBit(3));
    EXPECT_TRUE(bits.TestBit(70));
    // The search starts at word 1, which passes over bit 3 in word 0.
    EXPECT_EQ(bits.FindSet(1, 0xFFFFFFFF), 70);
}

TEST(TArrayDeath, EmptyAccessAsserts) {
    TestExpectAssertion(
        [&] {
            TArray<int> array;
            array.Pop();
        },
        "this->m_count");
    TestExpectAssertion(
        [&] {
            // With one element, index 1 equals the count and is the first index out of range.
            TArray<int> array;
            array.Add(1);
            (void)array[1];
        },
        "index < m_count");
}

} // namespace

} // namespace array_test
