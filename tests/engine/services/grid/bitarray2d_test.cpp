/*
 * Tests a block-based array of 32-bit words by using it as a square table of 2-bit fields. The
 * helpers split a row into a block number (row / 16) and a bit pair (row % 16), and take the
 * column as the word index. AddIndex has to cover an index before a field there is read or
 * written, because asking for a block that was not added asserts.
 */
#include "engine/services/grid/bitarray2d.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace bitarray2d_test {

namespace {

// The owner's use: a 2-bit field per (row, column), 16 rows a block.
u32 GetField(BitArray2d *array, u32 row, u32 column) {
    // Row 21, column 5 is block 1, word 5, shifted right by 10.
    return ((*BitArray2dGetRowBlock(array, row / 16))[column] >> (2 * (row % 16))) & 3;
}
void SetField(BitArray2d *array, u32 row, u32 column, u32 value) {
    u32 &word = (*BitArray2dGetRowBlock(array, row / 16))[column];
    // The value is not masked, so it has to be 0 to 3; a larger one would spill into the next
    // row's field.
    word = (word & ~(3u << (2 * (row % 16)))) | value << (2 * (row % 16));
}
void AddIndex(BitArray2d *array, u32 index) {
    BitArray2dEnsureColumn(array, index);
    BitArray2dAddRowBlocks(array, index / 16);
}

TEST(BitArray2dTest, BlockZeroIsTheEmbeddedOne) {
    BitArray2d array;
    EXPECT_EQ(BitArray2dGetRowBlock(&array, 0), &array.first.words);
    EXPECT_EQ(array.first.next, nullptr);
}

TEST(BitArray2dTest, BlocksAndColumnsGrowWithZeroWords) {
    BitArray2d array;
    BitArray2dEnsureColumn(&array, 9);
    EXPECT_EQ(array.first.words.Count(), 10u);
    // A block added later takes the first block's current width.
    BitArray2dAddRowBlocks(&array, 2);
    for (u32 n = 0; n <= 2; ++n) {
        TArray<u32> *words = BitArray2dGetRowBlock(&array, n);
        ASSERT_EQ(words->Count(), 10u);
        for (u32 i = 0; i < words->Count(); ++i) EXPECT_EQ((*words)[i], 0u);
    }
    // Columns grow in every block; existing blocks are kept.
    (*BitArray2dGetRowBlock(&array, 1))[3] = 0xABCD;
    BitArray2dAddRowBlocks(&array, 1); // blocks that exist stay as they are
    BitArray2dEnsureColumn(&array, 40);
    for (u32 n = 0; n <= 2; ++n) EXPECT_EQ(BitArray2dGetRowBlock(&array, n)->Count(), 41u);
    EXPECT_EQ((*BitArray2dGetRowBlock(&array, 1))[3], 0xABCDu);
    EXPECT_EQ((*BitArray2dGetRowBlock(&array, 2))[40], 0u);
}

TEST(BitArray2dTest, PairwiseFieldsOfAGrowingIndexSet) {
    BitArray2d array;
    for (u32 i = 0; i < 40; ++i) AddIndex(&array, i);
    for (u32 r = 0; r < 40; ++r)
        for (u32 c = 0; c < 40; ++c) SetField(&array, r, c, (r * 7 + c) & 3);
    // The jump from 39 to 70 adds blocks 3 and 4 together; block 3 has to exist too, since rows 48
    // to 63 are read below.
    AddIndex(&array, 70);
    for (u32 r = 0; r < 71; ++r) {
        for (u32 c = 0; c < 71; ++c) {
            const u32 want = r < 40 && c < 40 ? (r * 7 + c) & 3 : 0;
            ASSERT_EQ(GetField(&array, r, c), want) << r << "," << c;
        }
    }
}

TEST(BitArray2dTest, AMissingBlockIsFatal) {
    TestExpectAssertion(
        [] {
            // Adding up to 1 gives blocks 0 and 1, so 2 is the first one absent.
            BitArray2d array;
            BitArray2dAddRowBlocks(&array, 1);
            BitArray2dGetRowBlock(&array, 2);
        },
        "array");
}

} // namespace

} // namespace bitarray2d_test
