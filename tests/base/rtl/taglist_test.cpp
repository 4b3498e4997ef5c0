/*
 * Checks the order, entry reuse and growth of a linked list that stores pointers to values.
 * Walking it from both ends after changes shows that the links agree in each direction. A list
 * must be empty when it is destroyed, so the ordinary tests remove what is left before they end.
 */
#include "base/rtl/taglist.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace taglist_test {

namespace {

std::vector<int> Forward(const TTagList<int> &list) {
    std::vector<int> values;
    for (auto it = list.Head(); it; it = it.Next()) values.push_back(*it.Value());
    return values;
}

std::vector<int> Backward(const TTagList<int> &list) {
    std::vector<int> values;
    for (auto it = list.Tail(); it; it = it.Prev()) values.push_back(*it.Value());
    return values;
}

TEST(TagList, InsertAndRemoveKeepBothDirections) {
    int v[6] = {0, 1, 2, 3, 4, 5};
    TTagList<int> list;
    auto i0 = list.Insert(&v[0]);
    auto i2 = list.Insert(&v[2]);
    // With an iterator, `Insert` places the value directly behind it; without one, it appends at
    // the tail.
    list.Insert(&v[1], i0);
    auto i3 = list.Insert(&v[3], i2);
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Backward(list), (std::vector<int>{3, 2, 1, 0}));
    list.Remove(i0);
    list.Remove(i3);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(Backward(list), (std::vector<int>{2, 1}));
    auto i4 = list.Insert(&v[4]); // reuses a spare entry
    // The entry freed last is reused first: `i3` was removed after `i0`.
    EXPECT_TRUE(i4 == i3);
    list.Remove(i2);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 4}));
    while (auto head = list.Head()) list.Remove(head);
    EXPECT_TRUE(!list.Head() && !list.Tail());
}

TEST(TagList, BlocksDoubleFrom21UpTo2730) {
    int value = 0;
    TTagList<int> list;
    std::vector<u32> sizes;
    u32 last = 0;
    for (u32 i = 0; i < 8000; ++i) {
        list.Insert(&value);
        // Only changes are recorded, so repeated blocks of 2730 appear once. Doubling 2688 would
        // give 5376, above the limit.
        if (list.m_blockSize != last) sizes.push_back(last = list.m_blockSize);
    }
    EXPECT_EQ(sizes, (std::vector<u32>{21, 42, 84, 168, 336, 672, 1344, 2688, 2730}));
    while (auto head = list.Head()) list.Remove(head);
}

TEST(TagListDeathTest, DestroyingANonEmptyListAsserts) {
    TestExpectAssertion(
        [&] {
            int value = 0;
            TTagList<int> list;
            list.Insert(&value);
        },
        "!m_head");
    TestExpectAssertion(
        [&] {
            TTagList<int> list;
            // A default iterator points to no entry, so there is nothing to remove.
            list.Remove(TTagList<int>::Iterator());
        },
        "iterator.m_ptr");
}

} // namespace

} // namespace taglist_test
